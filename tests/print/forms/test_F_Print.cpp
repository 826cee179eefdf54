#include "print/forms/F_Print.h"

#include "foundation/controls/C_Memo.h"
#include "foundation/controls/C_PELKButton.h"
#include "model/ConfigData.h"
#include "print/PrintTypes.h"
#include "tests/model/forms/modal_support.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class PrintDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeepSettingsInTemp();
        EnsureApp();
        ConfigFile().HeaderLeft() = QStringList{QStringLiteral("Firma AB"), QStringLiteral("Avdelning")};
        ConfigFile().HeaderRight() = QStringList{QStringLiteral("Sida ##")};
    }
};

// The tree as lines "depth text state number".
QStringList TreeLines(QTreeWidget* ATree)
{
    QStringList lines;
    for (QTreeWidgetItemIterator it(ATree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p != nullptr; p = p->parent())
            ++depth;
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(depth)
                     .arg((*it)->text(0))
                     .arg((*it)->data(0, TfrmPrint::StateRole).toInt())
                     .arg((*it)->data(0, TfrmPrint::NumberRole).toInt());
    }
    return lines;
}

QTreeWidgetItem* Entry(QTreeWidget* ATree, const QString& AText)
{
    const auto found = ATree->findItems(AText, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

void ClickEntry(QTreeWidget* ATree, const QString& AText)
{
    QTreeWidgetItem* item = Entry(ATree, AText);
    ASSERT_NE(item, nullptr) << AText.toStdString();
    QTest::mouseClick(ATree->viewport(), Qt::LeftButton, {}, ATree->visualItemRect(item).center());
}

TEST_F(PrintDialog, TreeOfAFixtureAndCloseStoresEverything)
{
    TPrintSettings s;
    s.Measurements().SetPrint(false);
    s.Model().SetContourLegend(false);
    s.Model().LegendFont().SetFontName("Arial");
    s.Model().LegendFont().SetSize(6);
    s.NoiseDose().Font().SetFontName("Courier New");
    s.NoiseDose().Font().SetSize(9);
    s.Font().SetFontName("Liberation Sans");
    s.Font().SetSize(12);
    s.Views().New("Hall");
    s.Views().New("Kontor");
    s.Model().Views() = QStringList{"Kontor"};
    s.Headers().Left() = QStringList{"Projekt X"};

    TfrmPrint form;
    OnModal<TfrmPrint>([](TfrmPrint* F) {
        EXPECT_EQ(F->windowTitle(), QStringLiteral("Skriva ut"));
        EXPECT_EQ(F->PageControl()->currentIndex(), 0);
        // The project's header lines, or the program's when it has none.
        EXPECT_EQ(F->memoLeft->toPlainText(), QStringLiteral("Projekt X"));
        EXPECT_EQ(F->memoRight->toPlainText(), QStringLiteral("Sida ##"));
        F->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/print_dialog_printer.png"));
        F->PageControl()->setCurrentIndex(1);
        ProcessEvents();
        const QStringList expected = {
            "0 Projekt Information 2 1",
            "0 Mätningar 1 3",
            "0 Källor 2 11",
            "0 Typ 2 4",
            "1 Historik 1 5",
            "2 Typsnitt: Arial storlek = 6 3 7",
            "1 Typsnitt 0 0",
            "2 (Nuvarande åsikt) 1 0",
            "2 Hall 1 0",
            "2 Kontor 2 0",
            "1 Buller Dos 2 8",
            "1 Typsnitt: Courier New storlek = 9 3 10",
        };
        EXPECT_EQ(TreeLines(F->treeSelection), expected);
        F->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/print_dialog_selection.png"));

        // Clicks switch entries on and off.
        ClickEntry(F->treeSelection, "Mätningar");
        ClickEntry(F->treeSelection, "Källor");
        ClickEntry(F->treeSelection, "Hall");
        ClickEntry(F->treeSelection, "Kontor");
        ClickEntry(F->treeSelection, "Historik");
        EXPECT_EQ(Entry(F->treeSelection, "Mätningar")->data(0, TfrmPrint::StateRole).toInt(), 2);
        // The user cannot collapse the tree.
        EXPECT_FALSE(F->treeSelection->itemsExpandable());
        F->memoLeft->setPlainText("Ny rad 1\nNy rad 2");
        QTest::mouseClick(F->btnClose, Qt::LeftButton);
    });
    TPrintOption option = poPreview;
    EXPECT_FALSE(form.Execute(s, option));
    EXPECT_EQ(option, poPrinter);
    // "Stäng" stores all the same.
    EXPECT_TRUE(s.Measurements().Print());
    EXPECT_FALSE(s.Sources().Print());
    EXPECT_TRUE(s.Model().ContourLegend());
    EXPECT_EQ(s.Model().Views(), QStringList{"Hall"});
    EXPECT_EQ(s.Headers().Left(), (QStringList{"Ny rad 1", "Ny rad 2"}));
    EXPECT_EQ(ConfigFile().HeaderLeft(), (QStringList{"Ny rad 1", "Ny rad 2"}));
    // Lines left as shown stay the program's, which the report prints for
    // a project without lines of its own.
    EXPECT_TRUE(s.Headers().Right().isEmpty());
    EXPECT_EQ(ConfigFile().HeaderRight(), QStringList{"Sida ##"});
    // The project information and noise dose fonts become the report font.
    EXPECT_EQ(s.ProjectInfo().Font().FontName(), "Liberation Sans");
    EXPECT_EQ(s.NoiseDose().Font().Size(), 12);
}

TEST_F(PrintDialog, EmptyViewListSelectsTheCurrentViewAndButtonsAnswer)
{
    TPrintSettings s;
    s.Views().New("Hall");
    TfrmPrint form;
    struct Case {
        TPelkButton* TfrmPrint::*Button;
        bool Answer;
        TPrintOption Option;
    };
    for (const Case c : {Case{&TfrmPrint::btnPreview, true, poPreview}, Case{&TfrmPrint::btnPdf, true, poFile},
                         Case{&TfrmPrint::btnPrint, true, poPrinter}}) {
        OnModal<TfrmPrint>([c](TfrmPrint* F) {
            EXPECT_EQ(Entry(F->treeSelection, "(Nuvarande åsikt)")->data(0, TfrmPrint::StateRole).toInt(), 2);
            EXPECT_EQ(Entry(F->treeSelection, "Hall")->data(0, TfrmPrint::StateRole).toInt(), 1);
            QTest::mouseClick(F->*c.Button, Qt::LeftButton);
        });
        TPrintOption option = poPrinter;
        EXPECT_EQ(form.Execute(s, option), c.Answer);
        EXPECT_EQ(option, c.Option);
        EXPECT_TRUE(s.Model().Views().isEmpty()) << "no view chosen still stands for the current view";
    }
}

// Opened and left without a change, by each of its buttons: the project's
// print settings are the same bytes as before, for a project's first print
// (no views chosen, no header lines of its own while the program has some)
// and for settings with their own choices.
TEST_F(PrintDialog, LeftWithoutAChangeTheSettingsStayTheSame)
{
    const auto Bytes = [](TPrintSettings& S) {
        QBuffer B;
        B.open(QIODevice::WriteOnly);
        S.WriteToStream(&B);
        return B.data();
    };
    TPrintSettings Fresh;
    TPrintSettings Own;
    Own.Views().New("Hall");
    Own.Model().Views() = QStringList{"Hall"};
    Own.Headers().Left() = QStringList{"Projekt X"};
    Own.Measurements().SetPrint(false);
    TfrmPrint form;
    for (TPrintSettings* S : {&Fresh, &Own}) {
        for (TPelkButton* TfrmPrint::*Button : {&TfrmPrint::btnClose, &TfrmPrint::btnPdf, &TfrmPrint::btnPreview}) {
            const QByteArray Before = Bytes(*S);
            OnModal<TfrmPrint>([Button](TfrmPrint* F) {
                F->PageControl()->setCurrentIndex(1);
                ProcessEvents();
                QTest::mouseClick(F->*Button, Qt::LeftButton);
            });
            TPrintOption option = poPrinter;
            form.Execute(*S, option);
            EXPECT_EQ(Bytes(*S), Before);
        }
    }
    EXPECT_EQ(ConfigFile().HeaderLeft(), (QStringList{"Firma AB", "Avdelning"})) << "the program's lines stay";
}

TEST_F(PrintDialog, AChosenLogoIsTheProgramsLogoAtOnce)
{
    QTemporaryDir dir;
    const QString logo = dir.filePath("logo.bmp");
    QImage img(80, 40, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(logo, "BMP"));
    ConfigFile().SetLogoFile(dir.filePath("missing.bmp"));  // not shown, no message
    TPrintSettings s;
    TfrmPrint form;
    OnModal<TfrmPrint>([&logo](TfrmPrint* F) {
        EXPECT_TRUE(F->imgLogo->pixmap().isNull());
        F->SetLogo(logo);
        EXPECT_EQ(ConfigFile().LogoFile(), logo);
        EXPECT_FALSE(F->imgLogo->pixmap().isNull());
        EXPECT_EQ(F->imgLogo->toolTip(), logo);
        // Kept proportionally inside the box.
        EXPECT_EQ(F->imgLogo->pixmap().width(), 2 * F->imgLogo->pixmap().height());
        QTest::mouseClick(F->btnClose, Qt::LeftButton);
    });
    TPrintOption option;
    EXPECT_FALSE(form.Execute(s, option));
    EXPECT_EQ(ConfigFile().LogoFile(), logo);
    // The next dialog shows the logo from the start.
    TfrmPrint next;
    OnModal<TfrmPrint>([](TfrmPrint* F) {
        EXPECT_FALSE(F->imgLogo->pixmap().isNull());
        QTest::mouseClick(F->btnClose, Qt::LeftButton);
    });
    next.Execute(s, option);
    ConfigFile().SetLogoFile(QString());
}

// Runs AAction on the first modal window other than AOwner once it is up.
void OnModalAbove(QWidget* AOwner, std::function<void(QWidget*)> AAction)
{
    auto Poll = std::make_shared<std::function<void()>>();
    *Poll = [AOwner, AAction, Poll]() {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr || w == AOwner || !w->isVisible()) {
            QTimer::singleShot(5, *Poll);
            return;
        }
        AAction(w);
        *Poll = nullptr;
    };
    QTimer::singleShot(0, *Poll);
}

TEST_F(PrintDialog, AFontEntryOpensTheFontDialogAndKeepsItsState)
{
    TPrintSettings s;
    s.Model().LegendFont().SetFontName("Arial");
    s.Model().LegendFont().SetSize(6);
    TfrmPrint form;
    bool fontDialog = false;
    OnModal<TfrmPrint>([&fontDialog](TfrmPrint* F) {
        F->PageControl()->setCurrentIndex(1);
        ProcessEvents();
        OnModalAbove(F, [&fontDialog](QWidget* D) {
            fontDialog = true;
            static_cast<QDialog*>(D)->reject();
        });
        ClickEntry(F->treeSelection, "Typsnitt: Arial storlek = 6");
        QTreeWidgetItem* entry = Entry(F->treeSelection, "Typsnitt: Arial storlek = 6");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->data(0, TfrmPrint::StateRole).toInt(), TfrmPrint::esFont);
        QTest::mouseClick(F->btnClose, Qt::LeftButton);
    });
    TPrintOption option;
    form.Execute(s, option);
    EXPECT_TRUE(fontDialog);
    EXPECT_EQ(s.Model().LegendFont().Size(), 6);
}

} // namespace

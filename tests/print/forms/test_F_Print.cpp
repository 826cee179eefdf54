#include "print/forms/F_Print.h"

#include "foundation/controls/C_Memo.h"
#include "foundation/controls/C_PELKButton.h"
#include "model/ConfigData.h"
#include "print/PrintTypes.h"
#include "tests/model/forms/modal_support.h"
#include "tests/print/cups_test_support.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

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

// The widgets whose places a check of a form's layout looks at: every
// visible widget inside the form, except the parts that a composite Qt
// widget places inside itself by its own rules (the viewport, scroll bars
// and corner of a scroll area such as a text edit, the line edit and popup
// of a combo box or spin box, the scroll buttons of a tab bar). Those parts
// belong to their widget, which is looked at as a whole.
QList<QWidget*> PlacedWidgets(QWidget* AForm)
{
    const auto Composite = [](const QWidget* W) {
        return qobject_cast<const QAbstractScrollArea*>(W) != nullptr || qobject_cast<const QComboBox*>(W) != nullptr
               || qobject_cast<const QAbstractSpinBox*>(W) != nullptr || qobject_cast<const QTabBar*>(W) != nullptr;
    };
    QList<QWidget*> Placed;
    for (QWidget* W : AForm->findChildren<QWidget*>()) {
        if (W->isWindow() || !W->isVisibleTo(AForm))
            continue;
        bool bPart = false;
        for (QWidget* P = W->parentWidget(); P != AForm && P != nullptr; P = P->parentWidget())
            bPart = bPart || Composite(P);
        if (!bPart)
            Placed << W;
    }
    return Placed;
}

// The least size a layout gives a widget, by the rules of QSizePolicy: its
// own minimum size where it has one; else, in each direction, nothing for an
// ignored size, the minimum size hint where it may shrink, the size hint
// where it may not.
QSize LeastSize(const QWidget* W)
{
    const auto Least = [](int AOwn, QSizePolicy::Policy APolicy, int AHint, int AMinHint) {
        if (AOwn > 0)
            return AOwn;
        if (APolicy == QSizePolicy::Ignored)
            return 0;
        return (APolicy & QSizePolicy::ShrinkFlag) != 0 ? AMinHint : AHint;
    };
    const QSizePolicy P = W->sizePolicy();
    return {Least(W->minimumWidth(), P.horizontalPolicy(), W->sizeHint().width(), W->minimumSizeHint().width()),
            Least(W->minimumHeight(), P.verticalPolicy(), W->sizeHint().height(), W->minimumSizeHint().height())};
}

QString Named(const QWidget* W)
{
    return QStringLiteral("%1 \"%2\" %3,%4 %5x%6")
        .arg(QLatin1String(W->metaObject()->className()), W->objectName())
        .arg(W->x())
        .arg(W->y())
        .arg(W->width())
        .arg(W->height());
}

// What is wrong with a form's layout: two of its placed widgets lying over
// each other (a widget and the widgets inside it aside), a widget outside
// its parent or the form, a widget smaller than its least size (or, where
// its height follows its width, lower than the height it needs at its
// width). Empty when the layout is whole.
QStringList LayoutFaults(QWidget* AForm)
{
    QStringList Faults;
    const QList<QWidget*> Placed = PlacedWidgets(AForm);
    const auto InForm = [AForm](const QWidget* W) { return QRect(W->mapTo(AForm, QPoint(0, 0)), W->size()); };
    for (const QWidget* W : Placed) {
        if (!W->parentWidget()->rect().contains(W->geometry()))
            Faults << Named(W) + QStringLiteral(" outside its parent");
        if (!AForm->rect().contains(InForm(W)))
            Faults << Named(W) + QStringLiteral(" outside the form");
        const QSize Least = LeastSize(W);
        if (W->width() < Least.width() || W->height() < Least.height())
            Faults << Named(W) + QStringLiteral(" smaller than %1x%2").arg(Least.width()).arg(Least.height());
        if (W->sizePolicy().hasHeightForWidth() && W->height() < W->heightForWidth(W->width()))
            Faults << Named(W) + QStringLiteral(" lower than %1").arg(W->heightForWidth(W->width()));
    }
    for (qsizetype i = 0; i < Placed.size(); ++i)
        for (qsizetype j = i + 1; j < Placed.size(); ++j) {
            const QWidget* A = Placed[i];
            const QWidget* B = Placed[j];
            if (!A->isAncestorOf(B) && !B->isAncestorOf(A) && InForm(A).intersects(InForm(B)))
                Faults << Named(A) + QStringLiteral(" over ") + Named(B);
        }
    return Faults;
}

// A picture's most frequent colour: its background.
QRgb Background(const QImage& AImage)
{
    QMap<QRgb, int> Count;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            ++Count[AImage.pixel(x, y)];
    QRgb Most = 0;
    for (auto It = Count.cbegin(); It != Count.cend(); ++It)
        if (It.value() > Count.value(Most))
            Most = It.key();
    return Most;
}

// The ink of a text in a picture: the darkness of its pixels against the
// background, summed.
double Ink(const QImage& AImage, QRgb ABackground)
{
    double Sum = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            Sum += std::max(0, qGray(ABackground) - qGray(AImage.pixel(x, y)));
    return Sum;
}

// The dialog's layout is whole (see LayoutFaults) once Qt's layouts have
// passed on the changes (a wait whose bound guards a hang: in the sanitizer
// build under a CPU load of twice the cores it was whole after 0.09 s at
// most), and its notice, one line of which would be wider than the dialog,
// is shown whole inside it: as much ink as the text drawn in one line. A
// screenshot goes to AShot.
void ExpectNoticeShownWhole(TfrmPrint* F, const QString& AShot)
{
    const bool bWhole = QTest::qWaitFor([F] { return LayoutFaults(F).isEmpty(); }, 5000);
    EXPECT_TRUE(bWhole) << LayoutFaults(F).join(QLatin1Char('\n')).toStdString();
    const QImage Picture = F->grab().toImage();
    EXPECT_TRUE(Picture.save(QStringLiteral(QIR_TEST_BINARY_DIR "/") + AShot));
    EXPECT_LE(F->frameGeometry().width(), F->screen()->availableGeometry().width());
    const QLabel* Notice = F->lblPrinterState;
    const QFontMetrics Metrics(Notice->font());
    EXPECT_GT(Metrics.horizontalAdvance(Notice->text()), F->width());
    const QImage Shown = Picture.copy(QRect(Notice->mapTo(F, QPoint(0, 0)), Notice->size()));
    const QRgb Paper = Background(Shown);
    QImage Line(Metrics.horizontalAdvance(Notice->text()) + 20, Metrics.height() + 10, QImage::Format_RGB32);
    Line.fill(Paper);
    QPainter P(&Line);
    P.setFont(Notice->font());
    P.setPen(Notice->palette().color(Notice->foregroundRole()));
    P.drawText(10, 5 + Metrics.ascent(), Notice->text());
    P.end();
    const double Whole = Ink(Line, Paper);
    EXPECT_GT(Ink(Shown, Paper), 0.97 * Whole) << "the notice is cut";
    EXPECT_LT(Ink(Shown, Paper), 1.03 * Whole);
}

// With no print system the dialog tells so above "Rubrik". The notice, with
// a short cause and with one that holds a server's path far wider than the
// dialog, is broken into lines within the dialog's width and takes no room
// from the widgets below it: none lies over another, each has its least
// size; also once the dialog is made as narrow as it goes, where the notice
// needs more lines.
TEST_F(PrintDialog, TheNoticeOfNoPrintSystemKeepsTheLayoutWhole)
{
    struct TCase {
        const char* Name;
        QString Server;
    };
    const std::vector<TCase> Cases = {
        {"nothing listens at the server's address", QStringLiteral("127.0.0.1:%1").arg(TTestCupsd::FreePort())},
        {"a server's path wider than the dialog",
         QStringLiteral("/ingen/mapp/") + QStringLiteral("utskriftssystemetsuttag").repeated(9)
             + QStringLiteral(".sock")},
    };
    std::vector<int> Widths;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        qputenv("CUPS_SERVER", Case.Server.toUtf8());
        TPrintSettings s;
        TfrmPrint form;
        OnModal<TfrmPrint>([&](TfrmPrint* F) {
            const int Shot = int(Widths.size()) + 1;
            Widths.push_back(F->width());
            QLabel* Notice = F->lblPrinterState;
            ASSERT_TRUE(Notice->isVisible());
            EXPECT_TRUE(Notice->text().startsWith(QStringLiteral("Ingen skrivare är installerad")))
                << Notice->text().toStdString();
            EXPECT_TRUE(Notice->text().contains(Case.Server)) << Notice->text().toStdString();
            ExpectNoticeShownWhole(F, QStringLiteral("print_dialog_no_print_system_%1.png").arg(Shot));
            F->resize(F->minimumWidth(), F->height());
            ExpectNoticeShownWhole(F, QStringLiteral("print_dialog_no_print_system_%1_narrow.png").arg(Shot));
            QTest::mouseClick(F->btnClose, Qt::LeftButton);
        });
        TPrintOption option;
        form.Execute(s, option);
    }
    qunsetenv("CUPS_SERVER");
    ASSERT_EQ(Widths.size(), Cases.size());
    EXPECT_EQ(Widths[1], Widths[0]) << "the long cause widened the dialog";
}

} // namespace

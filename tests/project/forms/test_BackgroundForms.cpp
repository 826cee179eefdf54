/*
 * Tests of the background PDF read-options form, the line and label element forms and the colour
 * selector, driven by keys and clicks as a user would. Each test registers a callback with
 * WhenModal for the form type, then calls the method that opens the form (Execute, Edit, Load,
 * AddLabel). The callback types, chooses and closes, and the assertions after the call check the
 * returned flag and what was stored. TInstalled keeps the background dialog hooks installed only
 * for one test's lifetime, and screenshots are written to the test binary directory.
 */
#include "foundation/controls/C_ColourSelector.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "project/BG_Image.h"
#include "project/DrawingElements.h"
#include "project/forms/BackgroundDialogs.h"
#include "project/forms/F_BackgroundPDF.h"
#include "project/forms/F_LabelElement.h"
#include "project/forms/F_LineElement.h"
#include "tests/app/app_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

void Shot(QWidget* W, const QString& AName)
{
    EXPECT_TRUE(W->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/") + AName));
}

void TypeInto(QLineEdit* E, const QString& AText)
{
    E->setFocus();
    // Selecting all and pressing Backspace empties the field first, so the typed text replaces the
    // old one; an empty AText leaves the field blank.
    E->selectAll();
    QTest::keyClick(E, Qt::Key_Backspace);
    QTest::keyClicks(E, AText);
}

// Picks an entry of a drop-down list with the keyboard, as a user would.
void ChooseEntry(QComboBox* C, int AIndex)
{
    C->setFocus();
    // Each key press moves one entry, so the loops stop exactly on AIndex.
    while (C->currentIndex() < AIndex)
        QTest::keyClick(C, Qt::Key_Down);
    while (C->currentIndex() > AIndex)
        QTest::keyClick(C, Qt::Key_Up);
}

struct TInstalled {
    TInstalled() { InstallBackgroundDialogs(); }
    // Resets the three hooks to empty so later tests do not inherit the installed dialogs.
    ~TInstalled()
    {
        SetPdfOptionsQuestion({});
        SetRenderWaiter({});
        SetDrawingElementEditors({}, {});
    }
};

TGeometry Point(double x, double y)
{
    TGeometry G(gsPoint, hdRelative);
    // One vertex at (x, y), with ground level and height 0.
    G.Add(TRPoint{x, y}, 0, 0);
    return G;
}

} // namespace

TEST(BackgroundPdfForm, TypedPageAndChosenResolutionAreStored)
{
    EnsureApp();
    TfrmBackgroundPDF Form;
    WhenModal<TfrmBackgroundPDF>([](TfrmBackgroundPDF* F) {
        EXPECT_EQ(F->windowTitle(), QStringLiteral("PDF read options"));
        // The range reflects the page count of 5 passed to Execute below.
        EXPECT_EQ(F->lblPageCount->text(), QStringLiteral("(1 - 5)"));
        EXPECT_EQ(F->edPage->text(), QStringLiteral("1"));
        EXPECT_EQ(F->cbDPI->currentText(), QStringLiteral("200 dpi"));
        TypeInto(F->edPage, "3");
        // Index 0 is 200 dpi (the default), 1 is 400 and 2 is 800.
        ChooseEntry(F->cbDPI, 2);
        EXPECT_EQ(F->cbDPI->currentText(), QStringLiteral("800 dpi"));
        Shot(F, "form_background_pdf.png");
        QTest::mouseClick(F->btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(Form.Execute(5));
    // The field shows 1-based pages while PageNr is zero-based: typed 3 is stored as 2.
    EXPECT_EQ(Form.PageNr(), 2);
    EXPECT_EQ(Form.Resolution(), 800);

    // Cancelled: false; no pages: false without showing anything.
    WhenModal<TfrmBackgroundPDF>([](TfrmBackgroundPDF* F) { QTest::mouseClick(F->btnCancel, Qt::LeftButton); });
    // The callback above clicks Cancel, so Execute returns false.
    EXPECT_FALSE(Form.Execute(2));
    EXPECT_FALSE(Form.Execute(0));
}

TEST(BackgroundPdfForm, LoadingAPdfAsksThroughTheInstalledDialog)
{
    EnsureApp();
    TInstalled Installed;
    QTemporaryDir Dir;
    {
        // The writer's own first page plus newPage makes two pages, finished when P and W leave
        // scope.
        QPdfWriter W(Dir.filePath("two.pdf"));
        QPainter P(&W);
        W.newPage();
    }
    TBackgroundIMAGE I;
    WhenModal<TfrmBackgroundPDF>([](TfrmBackgroundPDF* F) {
        TypeInto(F->edPage, "2");
        ChooseEntry(F->cbDPI, 1);
        // Return triggers the form's default button and accepts it like OK.
        QTest::keyClick(F, Qt::Key_Return);
    });
    ASSERT_TRUE(I.Load(Dir.filePath("two.pdf")));
    // Typed page 2 of the two-page file becomes zero-based 1.
    EXPECT_EQ(I.PageNr(), 1);
    EXPECT_EQ(I.Resolution(), 400);
}

TEST(LineElementForm, ClosedByTheWindowsCloseButtonStillAppliesColourAndWidth)
{
    EnsureApp();
    TGeometry G(gsPolyline, hdRelative);
    G.Add(TRPoint{0, 0}, 0, 0);
    G.Add(TRPoint{1, 1}, 0, 0);
    TLineElement Line(G);
    TfrmLineElement Form;
    EXPECT_FALSE(Form.btnCancel->isVisibleTo(&Form));
    WhenModal<TfrmLineElement>([](TfrmLineElement* F) {
        EXPECT_EQ(F->windowTitle(), QStringLiteral("Linje"));
        EXPECT_EQ(F->edWidth->text(), QStringLiteral("1"));
        ChooseEntry(F->selColor, 9);  // red
        TypeInto(F->edWidth, "5");
        Shot(F, "form_line_element.png");
        // close() acts like the title bar's close button, since Cancel is hidden.
        F->close();  // the window's close button
    });
    // Edit reports true even though OK was never clicked.
    EXPECT_TRUE(Form.Edit(Line));
    EXPECT_EQ(Line.Color(), QColorToColor(QColor(Qt::red)));
    EXPECT_EQ(Line.Width(), 5);
}

TEST(LineElementForm, OtherColourComesFromTheColourChooser)
{
    EnsureApp();
    TScopedQueuedDialogs Dialogs;
    Dialogs->ColourAnswers = {QColor(0x12, 0x34, 0x56)};
    TColourSelector S;
    S.SetSelectedColor(Qt::blue);
    S.show();
    // Stepping onto the last entry with the keyboard opens the chooser.
    S.setFocus();
    // End steps onto the last entry, the chooser entry, which opens the colour dialog.
    QTest::keyClick(&S, Qt::Key_End);
    EXPECT_EQ(Dialogs->ColourCalls, 1);
    EXPECT_EQ(S.SelectedColor(), QColor(0x12, 0x34, 0x56));
    // After a choice the selection leaves the chooser entry, so End can open the dialog again.
    EXPECT_NE(S.currentIndex(), S.ChooserIndex());
    // A cancelled chooser keeps the selection.
    QTest::keyClick(&S, Qt::Key_End);
    EXPECT_EQ(Dialogs->ColourCalls, 2);
    EXPECT_EQ(S.SelectedColor(), QColor(0x12, 0x34, 0x56));
}

TEST(LabelElementForm, TextIsTrimmedAndABlankTextIsNotAdded)
{
    EnsureApp();
    TInstalled Installed;
    TDrawingElements E;
    WhenModal<TfrmLabelElement>([](TfrmLabelElement* F) {
        EXPECT_EQ(F->windowTitle(), QStringLiteral("Text"));
        EXPECT_EQ(F->btnFont->toolTip(), QStringLiteral("Ändra Typsnitt"));
        EXPECT_FALSE(F->edAngle->isVisibleTo(F));
        TypeInto(F->edLabel, "  Verkstad  ");
        Shot(F, "form_label_element.png");
        QTest::mouseClick(F->btnOK, Qt::LeftButton);
    });
    // Surrounding spaces are trimmed, so the stored text is "Verkstad".
    EXPECT_TRUE(E.AddLabel(Point(3, 4)));
    ASSERT_EQ(E.Count(), 1);
    EXPECT_EQ(E.GetElement(0)->Details(), QStringLiteral("Verkstad"));

    WhenModal<TfrmLabelElement>([](TfrmLabelElement* F) {
        TypeInto(F->edLabel, "   ");
        QTest::mouseClick(F->btnOK, Qt::LeftButton);
    });
    // Three spaces trim to nothing, so no label is added and the count stays 1.
    EXPECT_FALSE(E.AddLabel(Point(5, 6)));
    EXPECT_EQ(E.Count(), 1);

    // Editing an existing text to blank keeps its old text.
    auto* Label = static_cast<TLabelElement*>(E.GetElement(0));
    WhenModal<TfrmLabelElement>([](TfrmLabelElement* F) {
        EXPECT_EQ(F->edLabel->text(), QStringLiteral("Verkstad"));
        TypeInto(F->edLabel, "");
        F->close();
    });
    // A blank edit returns false and leaves the label's text unchanged.
    EXPECT_FALSE(Label->Edit(nullptr));
    EXPECT_EQ(Label->Text(), QStringLiteral("Verkstad"));
}

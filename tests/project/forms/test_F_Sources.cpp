/*
 * Drives the source side form the way a user does, with key clicks, mouse clicks and typed cells,
 * and checks the section, the model element list, the observer's selection and the grid against
 * each other. The fixture builds a TSourceSection inside a shown dock widget. Each test adds point
 * sources through AddSource, which hands them to the section and zeroes the command counters.
 * Modal dialogs are worked by callbacks installed before the click that opens them. Message boxes
 * are recorded in the queued dialogs so tests can count and read them.
 */
#include "project/forms/F_Sources.h"

#include "containers/L_GENList.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"
#include "model/forms/F_ModelQuestions.h"
#include "model/forms/F_SelectFields.h"
#include "model/ModelQuestions.h"
#include "foundation/L_GDIField.h"
#include "foundation/controls/C_PELKButton.h"
#include "tests/foundation/controls/qt_app.h"
#include "tests/project/forms/form_test_support.h"
#include "tests/model/forms/modal_support.h"
#include "view/L_Clipboard.h"
#include "view/forms/F_Viewer.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A source section with its side form docked in a window, over an empty
// model; the observer's zoom-extents and calculate-all commands are counted
// and every message box is answered from a queue.
struct SourceForm : ::testing::Test {
    // Declared first, so it is constructed before and destroyed after every other member; boxes
    // raised in SetUp or TearDown are still captured.
    TScopedQueuedDialogs Dialogs;
    std::unique_ptr<QWidget> Dock;
    std::unique_ptr<TSourceSection> Section;
    TfrmSources* Form = nullptr;
    int CalculateAll = 0, ZoomExtents = 0;
    // Owns the two observer registrations made in SetUp; TearDown clears them first, while the
    // counters they increment still exist.
    std::vector<std::unique_ptr<TObserverMethod>> Handlers;

    void SetUp() override
    {
        EnsureApp();
        // Settings go to a temporary place, and the model list and ID counter restart, so IDs and
        // stored choices do not carry from one test into the next.
        KeepSettingsInTemp();
        GetModelElements().Clear();
        ResetElementIDs();
        InstallSourceForm();
        InstallModelQuestions();
        Dock = std::make_unique<QWidget>();
        Dock->resize(330, 420);
        Section = std::make_unique<TSourceSection>();
        Section->Initialize(Dock.get());
        // The section creates its form inside the dock; the cast fails the test if that form is
        // not a TfrmSources.
        Form = dynamic_cast<TfrmSources*>(Section->Form());
        ASSERT_NE(Form, nullptr);
        ASSERT_TRUE(ShowActive(Dock.get()));
        // Registered after the section is built, so nothing issued while it initializes is
        // counted.
        Handlers.push_back(
            GetObserver().RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod([this] { ++CalculateAll; })));
        Handlers.push_back(
            GetObserver().RegisterMethod(omtExecuteZoomExtents, TOnCommandMethod([this] { ++ZoomExtents; })));
    }
    void TearDown() override
    {
        Handlers.clear();
        // The selection is cleared while the section still exists; the section goes before its
        // dock, and the model list is emptied last.
        GetObserver().ExecuteDeselectAll();
        Section.reset();
        Dock.reset();
        GetModelElements().Clear();
        SetDeleteQuestion(nullptr);
    }

    // Point source at (x, y) with relative height 1, emission Q and Total = 80 + x / 10, so (10,
    // 10) gives 81 and (60, 15) gives 86. The section takes it through AddItem, and both counters
    // are zeroed so a test counts only what follows.
    TSourceED* AddSource(const QString& AName, double x, double y, int Q = 2)
    {
        auto s = std::make_unique<TSourceED>(0);
        s->SetShortName(AName);
        s->Geometry()->SetShape(gsPoint);
        s->Geometry()->Add(x, y, 1.0, 0);
        TSourceAttr E = s->GetEmission();
        E.Q = Q;
        E.Total = 80 + x / 10;
        s->SetEmission(E);
        TSourceED* p = s.release();
        Section->AddItem(p);
        CalculateAll = ZoomExtents = 0;
        return p;
    }
    TpelkGrid* Grid() const { return Form->Grid(); }
    // Reads each column's field name from the TGDIField held in header row 0, so the list follows
    // the grid's column order.
    QStringList ColumnNames() const
    {
        QStringList Names;
        for (int c = 0; c < Grid()->ColCount(); ++c)
            Names << static_cast<TGDIField*>(Grid()->Objects(c, 0))->FieldName();
        return Names;
    }
    void TypeInCell(int ACol, int ARow, const QString& AText) { TypeInGridCell(Grid(), ACol, ARow, AText); }
    void PutOnClipboard(const QString& AText)
    {
        TClipboardGrid Block;
        Block.ReadFromText(AText);
        Block.WriteToClipboard();
    }
    // "Fält" opened by a right click on the header; AOnDialog works the
    // dialog and closes it.
    void RightClickHeader(std::function<void(TfrmSelectFields*)> AOnDialog)
    {
        // Installed before the click because the dialog runs modally; the click returns only after
        // AOnDialog has closed it.
        OnModal<TfrmSelectFields>(std::move(AOnDialog));
        QWidget* Header = Grid()->horizontalHeader()->viewport();
        QTest::mouseClick(Header, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    }
    static void ClickItem(TfrmSelectFields* D, int AIndex)
    {
        QListWidgetItem* Item = D->clFields->item(AIndex);
        // Scrolled into view first so the item's rectangle lies inside the viewport and the click
        // reaches it.
        D->clFields->scrollToItem(Item);
        QTest::mouseClick(D->clFields->viewport(), Qt::LeftButton, Qt::NoModifier,
                          D->clFields->visualItemRect(Item).center());
    }
};

TEST_F(SourceForm, ANewProjectShowsNameQTotalLevelAndHeight)
{
    // A new section shows four columns and only the header row, has nothing to delete, and starts
    // with a calculation height of 1.5.
    EXPECT_EQ(ColumnNames(), QStringList({"IDENT", "Q", "LW", "HEIGHT"}));
    EXPECT_EQ(Grid()->Cells(0, 0), QStringLiteral("Namn"));
    EXPECT_EQ(Grid()->RowCount(), 1);
    EXPECT_FALSE(Form->DeleteButton()->isEnabled());
    EXPECT_DOUBLE_EQ(Section->CalcHeight(), 1.5);
    EXPECT_EQ(Form->LabelFieldList()->itemText(0), QStringLiteral("<inget>"));
}

// A band ticked in "Fält" becomes a column and is stored with the record;
// unticking every field keeps the first.
TEST_F(SourceForm, FieldsChosenInFaltBecomeColumnsAndAreStored)
{
    // Index of DB_125HZ in the section's field status, or -1 if there is none; ClickItem uses it
    // as the item's row in the dialog's list.
    const int Band = Section->FieldStatus()->GetByName(QStringLiteral("DB_125HZ"))
                         ? [&] {
                               for (int i = 0; i < Section->FieldStatus()->Count(); ++i)
                                   if (Section->FieldStatus()->GetStatus(i)->FieldName() == QStringLiteral("DB_125HZ"))
                                       return i;
                               return -1;
                           }()
                         : -1;
    ASSERT_GE(Band, 0);
    RightClickHeader([&](TfrmSelectFields* D) {
        ClickItem(D, Band);
        D->btnOK->click();
    });
    // Columns follow the record's flat field order: its own fields, then the
    // spectrum's.
    EXPECT_EQ(ColumnNames(), QStringList({"IDENT", "Q", "LW", "HEIGHT", "DB_125HZ"}));

    // Written to a memory buffer and read into a fresh section, so the visible fields must come
    // back from the stream alone: 4 default columns plus DB_125HZ make 5.
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    Section->SaveToStream(&b);
    TSourceSection Copy;
    b.close();
    // Reopening read-only starts reading at the first byte written.
    b.open(QIODevice::ReadOnly);
    ASSERT_TRUE(Copy.ReadFromStream(&b)) << Copy.ReadError().toStdString();
    ASSERT_NE(Copy.FieldStatus()->GetByName(QStringLiteral("DB_125HZ")), nullptr);
    EXPECT_TRUE(Copy.FieldStatus()->GetByName(QStringLiteral("DB_125HZ"))->Visible());
    EXPECT_EQ(Copy.FieldStatus()->NrFieldsVisible(), 5);

    RightClickHeader([&](TfrmSelectFields* D) {
        // Clicks every ticked item to untick them all; the form still keeps IDENT as the one
        // column.
        for (int i = 0; i < D->clFields->count(); ++i)
            if (D->clFields->item(i)->checkState() == Qt::Checked)
                ClickItem(D, i);
        D->btnOK->click();
    });
    EXPECT_EQ(ColumnNames(), QStringList({"IDENT"}));
}

// A block of 3 rows and 2 cells pasted at row 1, column 0 of a grid with one
// source: that source updated, two new ones, the range selected, one zoom to
// the extents and one calculation.
TEST_F(SourceForm, PastingABlockUpdatesAddsAndCalculatesOnce)
{
    // S1 gets number 5 so that the pasted new sources can be checked to take 6 and 7.
    AddSource(QStringLiteral("S1"), 10, 10)->SetNumber(5);
    Grid()->setFocus();
    Grid()->FocusCell(0, 1);
    // Zeroed after focusing so only the paste itself is counted.
    CalculateAll = 0;
    // Three rows of two cells at row 1, column 0: row 1 rewrites S1 as A with Q 1, and rows 2 and
    // 3 become new sources B and C.
    PutOnClipboard(QStringLiteral("A\t1\r\nB\t4\r\nC\t8"));
    QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);

    TSourceList* L = Section->Sources();
    ASSERT_EQ(L->Count(), 3);
    EXPECT_EQ(GetModelElements().Count(), 3);
    const QString Names[] = {"A", "B", "C"};
    const int Qs[] = {1, 4, 8};
    const int Numbers[] = {5, 6, 7};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(L->GetSource(i)->ShortName(), Names[i]);
        EXPECT_EQ(L->GetSource(i)->GetEmission().Q, Qs[i]);
        EXPECT_EQ(L->GetSource(i)->Number(), Numbers[i]);
        EXPECT_EQ(Grid()->Cells(0, i + 1), Names[i]);
    }
    EXPECT_EQ(Grid()->Selection(), QRect(QPoint(0, 1), QPoint(1, 3)));
    EXPECT_EQ(ZoomExtents, 1);
    EXPECT_EQ(CalculateAll, 1);
    EXPECT_FALSE(Section->Pasting());
    EXPECT_TRUE(Dialogs->Boxes.empty());
    // Typed values are checked again after a paste.
    TypeInCell(1, 2, QStringLiteral("x"));
    EXPECT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(L->GetSource(1)->GetEmission().Q, 4);
    Grid()->HideInplaceEdit();
    Dialogs->Boxes.clear();

    // Cells to the right of the last column are dropped.
    Grid()->FocusCell(2, 2);
    // Four cells from column 2 of a four-column grid: 91 goes to column 2 (LW), 3.5 to column 3
    // (HEIGHT), and X and Y have no column, so the selection spans only columns 2 and 3 of row 2.
    PutOnClipboard(QStringLiteral("91\t3.5\tX\tY"));
    QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(L->Count(), 3);
    EXPECT_DOUBLE_EQ(L->GetSource(1)->GetEmission().Total, 91);
    EXPECT_DOUBLE_EQ(L->GetSource(1)->Geometry()->HeightRelative(0), 3.5);
    EXPECT_EQ(L->GetSource(1)->ShortName(), QStringLiteral("B"));
    EXPECT_EQ(Grid()->ColCount(), 4);
    EXPECT_EQ(Grid()->Selection(), QRect(QPoint(2, 2), QPoint(3, 2)));

    // Copy gives the selected cells as shown.
    Grid()->SetSelection(QRect(QPoint(0, 1), QPoint(1, 2)));
    QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
    TClipboardGrid Copied;
    // GetCellText takes the column first: (0, 1) is the name in the second copied row, B.
    ASSERT_TRUE(Copied.ReadFromClipboard());
    EXPECT_EQ(Copied.RowCount(), 2);
    EXPECT_EQ(Copied.GetCellText(0, 1), QStringLiteral("B"));
    EXPECT_EQ(Copied.GetCellText(1, 0), Grid()->Cells(1, 1));
}

// Typed values: a refused one is explained in one information box and the
// source keeps its value; an accepted one is stored and calculated once.
TEST_F(SourceForm, TypedValuesAreCheckedByTheField)
{
    TSourceED* s = AddSource(QStringLiteral("S1"), 10, 10);
    // 500 in the HEIGHT column is refused; the box text starts with the field's caption, and the
    // source keeps height 1 with nothing calculated.
    TypeInCell(3, 1, QStringLiteral("500"));
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Icon, TBoxIcon::Information);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.startsWith(QStringLiteral("Height [m] - "))) << Dialogs->Boxes[0].Text.toStdString();
    EXPECT_DOUBLE_EQ(s->Geometry()->HeightRelative(0), 1.0);
    EXPECT_EQ(CalculateAll, 0);
    Grid()->HideInplaceEdit();
    Dialogs->Boxes.clear();

    TypeInCell(3, 1, QStringLiteral("3"));
    EXPECT_TRUE(Dialogs->Boxes.empty());
    EXPECT_DOUBLE_EQ(s->Geometry()->HeightRelative(0), 3.0);
    // An accepted height is shown with two decimals and starts exactly one calculation.
    EXPECT_EQ(Grid()->Cells(3, 1), QStringLiteral("3.00"));
    EXPECT_EQ(CalculateAll, 1);
}

// Delete with cells of rows 2 to 4 selected asks once; No keeps them all,
// Yes deletes those three.
TEST_F(SourceForm, DeleteOfTheSelectedRowsAsksOnce)
{
    for (int i = 1; i <= 5; ++i)
        AddSource(QStringLiteral("S%1").arg(i), 10 * i, 10);
    Grid()->setFocus();
    // Cells of columns 1 to 2 in rows 2 to 4 mark three rows, S2 to S4.
    Grid()->SetSelection(QRect(QPoint(1, 2), QPoint(2, 4)));
    // One answer is queued per question; No keeps five sources and six grid rows, header included.
    Dialogs->BoxAnswers = {QMessageBox::No};
    QTest::keyClick(Grid(), Qt::Key_Delete);
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("Radera valda poster?"));
    EXPECT_EQ(Section->Sources()->Count(), 5);
    EXPECT_EQ(Grid()->RowCount(), 6);

    Grid()->setFocus();
    Grid()->SetSelection(QRect(QPoint(1, 2), QPoint(2, 4)));
    // Yes removes S2, S3 and S4, leaving S1 and S5 in rows 1 and 2.
    Dialogs->BoxAnswers = {QMessageBox::Yes};
    QTest::keyClick(Grid(), Qt::Key_Delete);
    EXPECT_EQ(Dialogs->Boxes.size(), 2u);
    ASSERT_EQ(Section->Sources()->Count(), 2);
    EXPECT_EQ(GetModelElements().Count(), 2);
    EXPECT_EQ(Grid()->RowCount(), 3);
    EXPECT_EQ(Grid()->Cells(0, 1), QStringLiteral("S1"));
    EXPECT_EQ(Grid()->Cells(0, 2), QStringLiteral("S5"));
}

// Rows and the view's selection in step; "Visa" off selects nothing and
// disables input and labels.
TEST_F(SourceForm, RowsAndSelectionAndVisa)
{
    TSourceED* a = AddSource(QStringLiteral("S1"), 10, 10);
    TSourceED* b = AddSource(QStringLiteral("S2"), 20, 10);
    EXPECT_EQ(Grid()->Row(), 2);  // the new source's row
    GetObserver().ExecuteDeselectAll();
    Grid()->FocusCell(0, 1);
    auto Selected = GetObserver().RequestElementsSelected();
    ASSERT_EQ(Selected->Count(), 1);
    EXPECT_EQ(Selected->GetElementData(0), a);

    // Selecting one element in the view makes its row current; row 2 is b's row.
    GetObserver().ExecuteSelectElement(b->ElementId());
    EXPECT_EQ(Grid()->Row(), 2);
    // Two selected: the grid stays where it is.
    TIDObjectList Both(false);
    Both.Add(a->ElementId());
    Both.Add(b->ElementId());
    GetObserver().ExecuteSetSelection(&Both);
    EXPECT_EQ(Grid()->Row(), 2);

    // The click near the left edge hits the check box and turns drawing off, which disables input,
    // label field and decimals.
    QTest::mouseClick(Form->DisplayCheck(), Qt::LeftButton, Qt::NoModifier, QPoint(8, Form->DisplayCheck()->height() / 2));
    EXPECT_FALSE(Section->AllowDraw());
    EXPECT_FALSE(Form->InputAction()->isEnabled());
    EXPECT_FALSE(Form->InputButton()->isEnabled());
    EXPECT_FALSE(Form->LabelFieldList()->isEnabled());
    EXPECT_FALSE(Form->DecimalsList()->isEnabled());
    // With drawing off, focusing a row no longer selects its source in the view.
    GetObserver().ExecuteDeselectAll();
    Grid()->FocusCell(0, 1);
    EXPECT_EQ(GetObserver().RequestElementsSelected()->Count(), 0);
}

// A block longer than the grid may become is cut, with one message.
TEST_F(SourceForm, APasteNeverMakesMoreRowsThanAClipboardTableHas)
{
    AddSource(QStringLiteral("S1"), 10, 10);
    AddSource(QStringLiteral("S2"), 20, 10);
    Grid()->setFocus();
    // MaxRows lines pasted from row 2 would keep S1 and end with MaxRows + 1 sources; the last
    // line is cut and one box reports it.
    Grid()->FocusCell(0, 2);
    QStringList Lines;
    for (int i = 0; i < TClipboardGrid::MaxRows; ++i)
        Lines << QStringLiteral("P%1\t2").arg(i);
    PutOnClipboard(Lines.join(QStringLiteral("\r\n")));
    QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Section->Sources()->Count(), TClipboardGrid::MaxRows);
    EXPECT_EQ(Grid()->RowCount(), TClipboardGrid::MaxRows + 1);
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.startsWith(QStringLiteral("1 rader"))) << Dialogs->Boxes[0].Text.toStdString();
    EXPECT_EQ(CalculateAll, 1);
    EXPECT_EQ(ZoomExtents, 1);
}

// Label field and decimals, and the calculation height, chosen as a user does.
TEST_F(SourceForm, LabelSettingsAndCalculationHeight)
{
    QComboBox* Fields = Form->LabelFieldList();
    Fields->setFocus();
    // Steps down until the item whose data is LW is current, as a user would with the arrow keys.
    while (Fields->currentData().toString() != QStringLiteral("LW"))
        QTest::keyClick(Fields, Qt::Key_Down);
    EXPECT_EQ(Section->LabelField(), QStringLiteral("LW"));
    QTest::keyClick(Form->DecimalsList(), Qt::Key_Up);
    EXPECT_EQ(Section->LabelDecimals(), Form->DecimalsList()->currentIndex());

    TPelkDoubleEdit* Height = Form->CalcHeightEdit();
    Height->setFocus();
    // Selecting all first makes 2.25 replace the 1.5 shown; moving focus to the grid commits it
    // and starts one calculation.
    Height->selectAll();
    QTest::keyClicks(Height, QStringLiteral("2.25"));
    Grid()->setFocus();
    EXPECT_DOUBLE_EQ(Section->CalcHeight(), 2.25);
    EXPECT_EQ(CalculateAll, 1);
    // Leaving it unchanged calculates nothing.
    Height->setFocus();
    Grid()->setFocus();
    EXPECT_EQ(CalculateAll, 1);
}

// "Ny källa" is in the drawing view's pop-up menu while the form lives.
TEST_F(SourceForm, NewSourceIsOfferedInTheViewsPopUpMenu)
{
    // A view of its own, made the global ViewForm for this test and put back at the end; the form
    // adds its entry to this view's pop-up menu.
    QWidget Owner;
    Owner.resize(300, 200);
    auto* View = new TViewForm(&Owner, TRRect{0, 0, 100, 75});
    TViewForm* OldView = ViewForm;
    ViewForm = View;
    auto* Menu = View->findChild<QMenu*>();
    ASSERT_NE(Menu, nullptr);
    const qsizetype Before = Menu->actions().size();
    {
        // The extra form adds its input action to the menu when constructed and takes it out when
        // destroyed, so the count is Before again after the block.
        TfrmSources Extra;
        EXPECT_EQ(Menu->actions().size(), Before + 1);
        EXPECT_TRUE(Menu->actions().contains(Extra.InputAction()));
        EXPECT_EQ(Extra.InputAction()->text(), QString::fromUtf8("Ny källa"));
        Extra.SetDrawPoints(false);
        EXPECT_FALSE(Extra.InputAction()->isEnabled());
    }
    EXPECT_EQ(Menu->actions().size(), Before);
    ViewForm = OldView;
}

TEST_F(SourceForm, ScreenshotWithThreeRows)
{
    AddSource(QStringLiteral("Fläkt"), 10, 10, 2);
    AddSource(QStringLiteral("Kompressor"), 25, 40, 4);
    AddSource(QStringLiteral("Press 3"), 60, 15, 8);
    Form->SetFieldLabel(QStringLiteral("LW"));
    // Lets pending layout and paint events run so the grab shows the finished form.
    QApplication::processEvents();
    EXPECT_TRUE(Dock->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/F_Sources.png")));
}

} // namespace

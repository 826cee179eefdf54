/*
 * Tests the editable grid control by driving it through real key presses, mouse clicks and drags
 * from QTest, then reading back cell text, validity, colours, selection, focus and geometry.
 * GridForm builds a window holding a grid and a string edit below it, and hands typed edit links
 * to grid columns 1 to 3 through OnGetEditorType. GridTest makes sure the application exists, lets
 * a validation error keep the focus, and forces US English number formatting for every test. Tests
 * that need focus or hit-testing first assert that Show succeeded, because only a visible, active
 * window gets keyboard and mouse input.
 */
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/C_Validate.h"
#include "tests/foundation/controls/qt_app.h"

#include <QLocale>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A form with a 4 x 4 grid (one fixed row and column) and an edit below it.
// Column 1 has double cells (0..100, 1 decimal), column 2 integer cells
// (1..10), column 3 string cells that must be filled.
struct GridForm {
    // Declared first so it is built before the members below, which pass window.get() as their
    // parent; the window's destruction then deletes every parented widget.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TpelkGrid* grid = new TpelkGrid(window.get());
    TpelkStringEdit* edit = new TpelkStringEdit(window.get());
    TpelkGridDoubleEdit* doubles = new TpelkGridDoubleEdit(window.get());
    TpelkGridIntegerEdit* ints = new TpelkGridIntegerEdit(window.get());
    TpelkGridStringEdit* strings = new TpelkGridStringEdit(window.get());

    GridForm()
    {
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(grid);
        layout->addWidget(edit);
        // Four columns and four rows including the fixed ones, so data cells run from (1,1) to
        // (3,3).
        grid->SetColCount(4);
        grid->SetRowCount(4);
        grid->SetEditing(true);
        // No minimum is set here; the first test shows the unset lower bound printing as empty
        // text in the tooltip.
        doubles->SetMaxValue(100);
        doubles->SetNumberOfDecimals(1);
        ints->SetMinValue(1);
        ints->SetMaxValue(10);
        strings->SetMustBeFilled(true);
        // Called per cell to pick its editor. The row is ignored, so every row of a column gets
        // the same link, and column 0 gets no link and keeps its default editor type. The table
        // covers exactly the four columns 0 to 3.
        grid->OnGetEditorType = [this](int c, int, TEditorType& e) {
            TEditLink* links[] = {nullptr, doubles, ints, strings};
            if (links[c]) {
                grid->SetEditLink(links[c]);
                e = edCustom;
            }
        };
        // Every data row starts with values inside the limits: 1.0 lies in 0..100, 1 in 1..10, and
        // "x" is filled. So the grid is valid until a test breaks a cell.
        for (int r = 1; r < 4; ++r) {
            grid->SetCells(1, r, QStringLiteral("1.0"));
            grid->SetCells(2, r, QStringLiteral("1"));
            grid->SetCells(3, r, QStringLiteral("x"));
        }
    }
    bool Show() { return ShowActive(window.get()); }
    // Reads the background the grid would paint for an unselected cell, with no state flags, after
    // all its own colour rules.
    QColor Brush(int c, int r)
    {
        QBrush b;
        QColor font;
        QFont f;
        grid->GetCellColor(c, r, QStyle::State_None, b, font, f);
        return b.color();
    }
    QColor Font(int c, int r)
    {
        QBrush b;
        // Starts as black so that an unchanged result shows the grid left the text colour alone;
        // the multi-edit test relies on this.
        QColor font = Qt::black;
        QFont f;
        grid->GetCellColor(c, r, QStyle::State_None, b, font, f);
        return font;
    }
    void ClickCell(int c, int r)
    {
        // The model holds no fixed row or column, so the grid's (c, r) maps to model index (r - 1,
        // c - 1). For example, cell (2,3) is model row 2, column 1.
        const QRect rect = grid->visualRect(grid->model()->index(r - 1, c - 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // The validator is shared across tests, so each test starts with errors keeping the focus;
        // one test switches this off for its second half.
        Validator().SetErrorKeepsFocus(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // saved is default-built when the fixture is constructed, before SetUp runs, so it holds the
    // locale that was in force before the test.
    void TearDown() override { QLocale::setDefault(saved); }
    QLocale saved;
};

} // namespace

TEST_F(GridTest, InvalidDoubleCellTurnsRedAndKeepsTheSelection)
{
    GridForm f;
    ASSERT_TRUE(f.Show());
    const QColor normalSelection = f.grid->SelectionColor();
    f.grid->setFocus();
    f.grid->FocusCell(1, 1);
    // The first key opens the editor and becomes its first character, so typing "50" next yields
    // "150"; Tab then commits the text.
    QTest::keyClick(f.grid, Qt::Key_1); // starts the cell editor
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("50"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ProcessEvents();
    // 150 is above the maximum of 100, so the text is stored but the cell and the whole grid are
    // invalid.
    EXPECT_EQ(f.grid->Cells(1, 1), QStringLiteral("150"));
    EXPECT_FALSE(f.grid->IsCellValid(1, 1));
    EXPECT_FALSE(f.grid->IsValid());
    EXPECT_EQ(f.Brush(1, 1), Visualizer().ErrorColor());
    // Only the invalid cell takes the error colour; its neighbour keeps the palette's base colour.
    EXPECT_EQ(f.Brush(1, 2), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(f.grid->SelectionColor(), Visualizer().ErrorColor());
    // The lower bound equals the empty value and shows as the empty text.
    EXPECT_EQ(f.grid->toolTip(), QStringLiteral(" <= Value <= 100.0"));
    EXPECT_EQ(f.grid->Col(), 1);
    EXPECT_EQ(f.grid->Row(), 1);

    // Neither keys, the mouse nor Tab move the selection away.
    f.grid->HideInplaceEdit();
    f.grid->setFocus();
    QTest::keyClick(f.grid, Qt::Key_Down);
    f.ClickCell(2, 3);
    EXPECT_EQ(f.grid->Col(), 1);
    EXPECT_EQ(f.grid->Row(), 1);
    // Selecting any other cell is refused, while re-selecting the invalid cell is still allowed.
    EXPECT_FALSE(f.grid->SelectCell(2, 2));
    EXPECT_TRUE(f.grid->SelectCell(1, 1));

    // Once mended the selection moves and the colours return.
    f.grid->SetCells(1, 1, QStringLiteral("99.9"));
    f.ClickCell(2, 3);
    EXPECT_EQ(f.grid->Col(), 2);
    EXPECT_EQ(f.grid->Row(), 3);
    EXPECT_EQ(f.grid->SelectionColor(), normalSelection);
    EXPECT_EQ(f.grid->toolTip(), QString());
}

TEST_F(GridTest, ErrorTextsOfTypedCells)
{
    GridForm f;
    // With a minimum set, the range text shows "-5.0" where the first test showed nothing.
    f.doubles->SetMinValue(-5);
    f.grid->SetCells(1, 2, QStringLiteral("x"));
    f.grid->SetCells(2, 2, QStringLiteral("11"));
    f.grid->SetCells(3, 2, QString());
    struct Case { int col; const char* error; };
    // Row 2 now fails each column in its own way: "x" is no number, 11 is above 10, and the empty
    // string cell must be filled. That last case only reports the generic text.
    const Case cases[] = {{1, "-5.0 <= Value <= 100.0"}, {2, "1 <= Value <= 10"}, {3, "Invalid value"}};
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(f.grid->IsCellValid(c.col, 2, error));
        EXPECT_EQ(error, QString::fromLatin1(c.error));
    }
    // Fixed and plain cells are always valid.
    f.grid->SetCells(1, 0, QStringLiteral("abc"));
    EXPECT_TRUE(f.grid->IsCellValid(1, 0));
    // With no editor handler every cell is plain, so row 2's bad texts no longer make the grid
    // invalid.
    f.grid->OnGetEditorType = nullptr;
    EXPECT_TRUE(f.grid->IsValid());
}

TEST_F(GridTest, TypedCellAccessFormatsAndRefusesBadText)
{
    GridForm f;
    f.doubles->SetNumberOfDecimals(2);
    // Text the integer link refuses, either as not a number or as out of range, leaves the
    // previous "1" in place. "007" is accepted and stored as "7".
    f.grid->SetCellPELK(2, 1, QStringLiteral("abc"));
    EXPECT_EQ(f.grid->Cells(2, 1), QStringLiteral("1"));
    f.grid->SetCellPELK(2, 1, QStringLiteral("11")); // out of range
    EXPECT_EQ(f.grid->Cells(2, 1), QStringLiteral("1"));
    f.grid->SetCellPELK(2, 1, QStringLiteral("007"));
    EXPECT_EQ(f.grid->Cells(2, 1), QStringLiteral("7"));
    // The double link reformats to its current two decimals, so "42" becomes "42.00".
    f.grid->SetCellPELK(1, 1, QStringLiteral("42"));
    EXPECT_EQ(f.grid->Cells(1, 1), QStringLiteral("42.00"));
    EXPECT_DOUBLE_EQ(f.grid->GetFloats(1, 1), 42.0);
    f.grid->SetFloats(1, 2, 12.345);
    EXPECT_EQ(f.grid->Cells(1, 2), QStringLiteral("12.35"));
    // Unlike a refused SetCellPELK, which keeps the old text, an out-of-range SetFloats stores the
    // empty text.
    f.grid->SetFloats(1, 2, 150); // outside the bounds: the empty text
    EXPECT_EQ(f.grid->Cells(1, 2), QString());
    f.grid->SetInts(2, 2, 9);
    EXPECT_EQ(f.grid->GetInts(2, 2), 9);
    f.grid->SetCellPELK(3, 1, QString()); // string cells take any text
    EXPECT_EQ(f.grid->Cells(3, 1), QString());

    // Plain cells go through the grid's own float format.
    f.grid->SetCellPELK(0, 1, QStringLiteral("row 1"));
    EXPECT_EQ(f.grid->Cells(0, 1), QStringLiteral("row 1"));
    f.grid->OnGetEditorType = nullptr;
    // With no links, SetFloats uses the grid's own format, whose default gives two decimals here.
    // It is printf-style, so "%.3f" gives three.
    f.grid->SetFloats(1, 3, 2.5);
    EXPECT_EQ(f.grid->Cells(1, 3), QStringLiteral("2.50"));
    f.grid->SetFloatFormat(QStringLiteral("%.3f"));
    f.grid->SetFloats(1, 3, 2.5);
    EXPECT_EQ(f.grid->Cells(1, 3), QStringLiteral("2.500"));
    EXPECT_DOUBLE_EQ(f.grid->GetFloats(1, 3), 2.5);
    f.grid->SetInts(2, 3, -4);
    EXPECT_EQ(f.grid->GetInts(2, 3), -4);
}

TEST_F(GridTest, ReadOnlyCellsKeepTheReadOnlyColourEvenWhenInvalid)
{
    GridForm f;
    // 150 makes both cells invalid. One is read-only by its flag, the other because OnCanEditCell
    // refuses to edit it; the read-only colour still wins over the error colour.
    f.grid->SetCells(1, 1, QStringLiteral("150"));
    f.grid->SetCells(1, 2, QStringLiteral("150"));
    f.grid->SetCellReadOnly(1, 1, true);
    f.grid->OnCanEditCell = [](int c, int r, bool& canEdit) { canEdit = !(c == 1 && r == 2); };
    EXPECT_EQ(f.Brush(1, 1), f.grid->ReadOnlyColor());
    EXPECT_EQ(f.Brush(1, 2), f.grid->ReadOnlyColor());
    EXPECT_EQ(f.grid->ReadOnlyColor(), Visualizer().ReadOnlyColor());
    // With editing off, every cell, even a valid one like (2,3), shows the read-only colour.
    f.grid->SetEditing(false);
    EXPECT_EQ(f.Brush(2, 3), f.grid->ReadOnlyColor());
    f.grid->SetEditing(true);
    EXPECT_EQ(f.Brush(2, 3), QApplication::palette().color(QPalette::Base));
    // The form's colour handler has the last word.
    f.grid->OnGetCellColor = [](int, int, QStyle::State, QBrush& b, QColor&, QFont&) { b = QColor(Qt::yellow); };
    EXPECT_EQ(f.Brush(2, 3), QColor(Qt::yellow));
}

TEST_F(GridTest, DifferenceMarksHideTextAndCountAsModifiedOnceCleared)
{
    GridForm f;
    // Modifications are registered from this point, so the later GetCellModified checks compare
    // against the text the cells hold now.
    f.grid->StartRegisteringModifications();
    EXPECT_FALSE(f.grid->InMultiEditMode());
    // Each value is compared with the cell's current text: 1.0 matches "1.0", while 2 differs from
    // "1" and "X" differs from "x". A cell whose values differ is marked.
    f.grid->AddMultiEditValue(1, 1, 1.0);
    f.grid->AddMultiEditValue(2, 1, 2);
    f.grid->AddMultiEditValue(3, 1, QStringLiteral("X"));
    EXPECT_TRUE(f.grid->InMultiEditMode());
    EXPECT_FALSE(f.grid->GetDifferentValues(1, 1));
    EXPECT_TRUE(f.grid->GetDifferentValues(2, 1));
    EXPECT_TRUE(f.grid->GetDifferentValues(3, 1)); // case-sensitive
    EXPECT_EQ(f.Brush(1, 1), Visualizer().DifferenceColor());
    // A marked cell's text colour becomes the difference colour, the same colour the multi-edit
    // background takes, so its text is hidden. The unmarked cell (1,1) keeps black.
    EXPECT_EQ(f.Font(2, 1), Visualizer().DifferenceColor()); // hidden
    EXPECT_EQ(f.Font(1, 1), QColor(Qt::black));
    // A mark is only ever set by a later value, never cleared, even when that value matches the
    // text.
    f.grid->AddMultiEditValue(2, 1, 1); // stays marked
    EXPECT_TRUE(f.grid->GetDifferentValues(2, 1));
    EXPECT_FALSE(f.grid->GetDifferentValues(40, 40));
    f.grid->SetDifferentValues(40, 40, true); // outside the grid: no mark, no crash
    EXPECT_FALSE(f.grid->GetDifferentValues(40, 40));

    // Same text: not modified; a cleared mark: modified whatever the text.
    f.grid->SetCells(1, 1, QStringLiteral("1.0"));
    EXPECT_FALSE(f.grid->GetCellModified(1, 1));
    f.grid->SetCells(1, 2, QStringLiteral("2.0"));
    EXPECT_TRUE(f.grid->GetCellModified(1, 2));
    f.grid->SetDifferentValues(2, 1, false);
    EXPECT_TRUE(f.grid->GetCellModified(2, 1));
    EXPECT_TRUE(f.grid->GetCellModified(9, 9));

    // Ending multi-edit mode drops every mark and returns the backgrounds to the base colour.
    f.grid->ResetDifferentValues();
    EXPECT_FALSE(f.grid->InMultiEditMode());
    EXPECT_FALSE(f.grid->GetDifferentValues(3, 1));
    EXPECT_EQ(f.Brush(1, 1), QApplication::palette().color(QPalette::Base));
}

TEST_F(GridTest, EditingAMarkedCellShowsTheDifferingStateAndClearsTheMark)
{
    GridForm f;
    ASSERT_TRUE(f.Show());
    f.grid->StartRegisteringModifications();
    f.grid->SetDifferentValues(2, 1, true);
    f.grid->setFocus();
    f.grid->FocusCell(2, 1);
    QTest::keyClick(f.grid, Qt::Key_F2);
    // F2 on the integer column opens its editor, which must be the integer edit that carries the
    // cell's mark.
    auto* editor = qobject_cast<TPelkIntegerEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->DifferentValues());
    editor->selectAll();
    // The retyped "1" equals the old text; only the cleared mark makes the cell count as modified.
    QTest::keyClicks(editor, QStringLiteral("1"));
    QTest::keyClick(editor, Qt::Key_Return);
    ProcessEvents();
    EXPECT_FALSE(f.grid->GetDifferentValues(2, 1));
    EXPECT_TRUE(f.grid->GetCellModified(2, 1)); // same text, but the mark was cleared
}

TEST_F(GridTest, LeavingAnInvalidGridReturnsTheFocus)
{
    GridForm f;
    ASSERT_TRUE(f.Show());
    // 50 is above the integer column's maximum of 10, so the grid is invalid before the focus
    // tries to leave it.
    f.grid->SetCells(2, 2, QStringLiteral("50"));
    f.grid->setFocus();
    // A Tab-style focus change to the edit is pulled back to the invalid grid while errors keep
    // the focus.
    f.edit->setFocus(Qt::TabFocusReason);
    ProcessEvents();
    EXPECT_EQ(QApplication::focusWidget(), f.grid);

    Validator().SetErrorKeepsFocus(false);
    f.edit->setFocus(Qt::TabFocusReason);
    ProcessEvents();
    EXPECT_EQ(QApplication::focusWidget(), f.edit);
}

TEST_F(GridTest, FormValidationCountsGrids)
{
    GridForm f;
    auto* bad = new TPelkIntegerEdit(f.window.get());
    f.window->layout()->addWidget(bad);
    // The edit holds 9 against a maximum of 5 and is flagged modified, so the form fails even
    // though the grid is valid.
    bad->SetMaxValue(5);
    bad->setText(QStringLiteral("9"));
    bad->setModified(true);
    EXPECT_FALSE(Validator().ValidateControls(f.window.get())); // valid grid after an invalid edit
    bad->setText(QStringLiteral("3"));
    bad->setModified(true);
    EXPECT_TRUE(Validator().ValidateControls(f.window.get()));
    // Emptying a must-be-filled string cell makes the grid alone fail the form. No first control
    // is recorded for it.
    f.grid->SetCells(3, 3, QString());
    EXPECT_FALSE(Validator().ValidateControls(f.window.get()));
    EXPECT_EQ(Validator().FirstControl(), nullptr);
}

TEST_F(GridTest, FixedCellsAreTheHeadersAndCarryObjects)
{
    TpelkGrid g;
    // A grid built with no settings has five columns and five rows.
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.RowCount(), 5);
    // Texts of row 0 and column 0 go to the header items, shifted by the fixed cell. For example,
    // grid column 2 is horizontal header 1 and grid row 3 is vertical header 2; the corner text is
    // kept as well.
    g.SetCells(2, 0, QStringLiteral("Name"));
    g.SetCells(0, 3, QStringLiteral("3"));
    g.SetCells(0, 0, QStringLiteral("corner"));
    int tag = 7;
    // Each cell can carry a pointer; cells never given one return nullptr.
    g.SetObjects(2, 0, &tag);
    EXPECT_EQ(g.horizontalHeaderItem(1)->text(), QStringLiteral("Name"));
    EXPECT_EQ(g.verticalHeaderItem(2)->text(), QStringLiteral("3"));
    EXPECT_EQ(g.Cells(0, 0), QStringLiteral("corner"));
    EXPECT_EQ(g.Objects(2, 0), &tag);
    EXPECT_EQ(g.Objects(2, 1), nullptr);
    EXPECT_TRUE(g.IsFixedCell(2, 0));
    EXPECT_FALSE(g.SelectCell(2, 0));
    // Reads outside the grid return empty text, and writes outside it are dropped without growing
    // the grid.
    EXPECT_EQ(g.Cells(9, 9), QString()); // outside: empty, nothing stored
    g.SetCells(9, 9, QStringLiteral("x"));
    EXPECT_EQ(g.ColCount(), 5);

    // The display handler changes only what GetCellPELK returns; Cells keeps the stored text.
    g.OnGetDisplText = [](int c, int, QString& v) { if (c == 1) v = v.toUpper(); };
    g.SetCells(1, 1, QStringLiteral("abc"));
    EXPECT_EQ(g.GetCellPELK(1, 1), QStringLiteral("ABC"));
    EXPECT_EQ(g.Cells(1, 1), QStringLiteral("abc"));

    // Dropping the fixed row keeps the row count and turns row 0 into an ordinary cell row.
    g.SetFixedRows(0);
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_FALSE(g.IsFixedCell(1, 0));
}

TEST_F(GridTest, ColumnWidthsChangedEventAndColumnFit)
{
    TpelkGrid g;
    g.SetColCount(4);
    g.resize(400, 200);
    g.show();
    ProcessEvents();
    int changes = 0;
    // The handler fires once per width change, so the three calls count three.
    g.OnColWidthsChanged = [&](QObject*) { ++changes; };
    for (int c = 1; c < 4; ++c)
        g.SetColWidths(c, 90);
    EXPECT_EQ(changes, 3);

    struct Case { int excess; int width; int expected; };
    const Case cases[] = {
        {30, 50, 20},   // 30 wider than the client area: narrowed by 30
        {30, 40, 40},   // would keep only 10 pixels: untouched
        {-25, 60, 85},  // narrower: widened to fill
    };
    for (const Case& c : cases) {
        g.SetColWidths(1, c.width);
        const int others = g.ColWidths(0) + g.ColWidths(2) + g.ColWidths(3);
        // Column 3 takes the rest so that the sum is the client width plus the excess.
        g.SetColWidths(3, g.ClientWidth() + c.excess - (others - g.ColWidths(3)) - c.width);
        FitColumnToClientWidth(&g, 1);
        EXPECT_EQ(g.ColWidths(1), c.expected) << c.width;
    }
    // Hidden columns do not count.
    g.setColumnHidden(2 - g.FixedCols(), true); // grid column 2
    g.SetColWidths(1, 100);
    FitColumnToClientWidth(&g, 1);
    // With column 2 hidden, only the visible widths must add up to the client width.
    EXPECT_EQ(g.ColWidths(0) + g.ColWidths(1) + g.ColWidths(3), g.ClientWidth());
}

TEST_F(GridTest, AdjustHeightFitsTheRowsWithinTheParent)
{
    QWidget parent;
    parent.resize(300, 1000);
    TpelkGrid g(&parent);
    g.move(0, 10);
    g.SetRowCount(4);
    g.resize(200, 500);
    parent.show();
    ProcessEvents();
    g.AdjustHeight();
    int rows = 0;
    for (int r = 0; r < g.RowCount(); ++r)
        rows += g.RowHeights(r);
    // Both sides share g.height(), so this checks that the client height equals the sum of all row
    // heights.
    EXPECT_EQ(g.height() - g.ClientHeight(), g.height() - rows);
    g.SetRowCount(200);
    g.AdjustHeight();
    // 200 rows will not fit, so the height is capped at what the parent leaves below the grid:
    // 1000 - 10 = 990.
    EXPECT_EQ(g.height(), 990);
}

TEST_F(GridTest, FormEventsValidateEditsAndRefuseRowChanges)
{
    GridForm f;
    f.grid->OnGetEditorType = nullptr; // plain cells
    QStringList done;
    // The handler may rewrite the value and may reject it: " ab " is trimmed and stored as "ab",
    // while "no" is refused and "ab" stays.
    f.grid->OnCellValidate = [](int, int, QString& value, bool& valid) {
        valid = value != u"no";
        value = value.trimmed();
    };
    f.grid->OnEditCellDone = [&](int c, int r) { done << QStringLiteral("%1,%2").arg(c).arg(r); };
    ASSERT_TRUE(f.Show());
    f.grid->setFocus();
    f.grid->FocusCell(2, 2);
    struct Case { const char* typed; const char* stored; };
    const Case cases[] = {{" ab ", "ab"}, {"no", "ab"}};
    for (const Case& c : cases) {
        QTest::keyClick(f.grid, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        ProcessEvents();
        EXPECT_EQ(f.grid->Cells(2, 2), QString::fromLatin1(c.stored)) << c.typed;
    }
    // Only the accepted edit reports done; the refused "no" adds no entry.
    EXPECT_EQ(done, QStringList{QStringLiteral("2,2")});

    // The form may refuse to change rows; moves within the row go on.
    f.grid->OnRowChanging = [](int oldRow, int newRow, bool& allow) { allow = !(oldRow == 2 && newRow == 3); };
    QTest::keyClick(f.grid, Qt::Key_Down);
    EXPECT_EQ(f.grid->Row(), 2);
    QTest::keyClick(f.grid, Qt::Key_Right);
    EXPECT_EQ(f.grid->Col(), 3);
    QTest::keyClick(f.grid, Qt::Key_Up);
    EXPECT_EQ(f.grid->Row(), 1);
}

// A fixed footer row stays below the rows while they scroll; it is a fixed
// cell that the selection never reaches.
TEST_F(GridTest, FixedFooterRowStaysInViewWhileRowsScroll)
{
    GridForm f;
    f.grid->OnGetEditorType = nullptr;
    // Row 0 is the header and row 100 becomes the footer, leaving body rows 1 to 99.
    f.grid->SetRowCount(101);
    f.grid->SetFixedFooters(1);
    for (int r = 1; r < 100; ++r)
        f.grid->SetCells(1, r, QString::number(r));
    f.grid->SetCells(1, 100, QStringLiteral("Summa"));
    f.window->resize(400, 300);
    ASSERT_TRUE(f.Show());
    EXPECT_TRUE(f.grid->IsFixedCell(1, 100));
    EXPECT_FALSE(f.grid->SelectCell(1, 100));

    QRect footer;
    for (int row : {1, 50, 99}) {
        // Model rows omit the header, so grid row r scrolls as model row r - 1.
        f.grid->scrollTo(f.grid->model()->index(row - 1, 0));
        ProcessEvents();
        const QRect r = f.grid->CellRect(1, 100);
        ASSERT_FALSE(r.isEmpty()) << row;
        // The first footer rectangle is the reference; every later scroll position must give the
        // same rectangle.
        if (footer.isNull())
            footer = r;
        EXPECT_EQ(r, footer) << row;
        // Below every row shown, inside the grid.
        EXPECT_TRUE(f.grid->rect().contains(r)) << row;
        const QRect shown = f.grid->CellRect(1, row);
        ASSERT_FALSE(shown.isEmpty()) << row;
        EXPECT_LE(shown.bottom(), r.top()) << row;
    }
    // The last body row is reached above the footer, and the footer's text
    // is painted there.
    EXPECT_FALSE(f.grid->CellRect(1, 99).isEmpty());
    const QImage image = f.grid->grab().toImage();
    const QRect body = f.grid->CellRect(1, 99);
    bool footerInk = false;
    // Looks for any dark pixel inside the footer, skipping its top and bottom edge rows, to prove
    // that "Summa" was painted rather than only laid out.
    for (int x = footer.left(); x <= footer.right() && !footerInk; ++x)
        for (int y = footer.top() + 2; y < footer.bottom() - 1 && !footerInk; ++y)
            footerInk = qGray(image.pixel(x, y)) < 128;
    EXPECT_TRUE(footerInk);
    EXPECT_LT(body.bottom(), footer.top());

    // Without the footer the last row is an ordinary row again.
    f.grid->SetFixedFooters(0);
    EXPECT_FALSE(f.grid->IsFixedCell(1, 100));
    EXPECT_TRUE(f.grid->SelectCell(1, 100));
}

// Enter moves on to the next cell, from the grid and from an open editor,
// and not away from an invalid cell.
TEST_F(GridTest, EnterAdvancesWhenAsked)
{
    GridForm f;
    ASSERT_TRUE(f.Show());
    f.grid->setFocus();
    f.grid->FocusCell(2, 1);
    // Advancing is off by default, so Return leaves the column at 2.
    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_EQ(f.grid->Col(), 2) << "Enter moves only when asked";
    f.grid->SetAdvanceOnEnter(true);
    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_EQ(f.grid->Col(), 3);
    EXPECT_EQ(f.grid->Row(), 1);
    // From the last column, 3, the keypad Enter wraps to column 1 of the next row.
    QTest::keyClick(f.grid, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(f.grid->Col(), 1) << "on to the next row";
    EXPECT_EQ(f.grid->Row(), 2);

    // From the editor: the value is kept, then the next cell is current.
    QTest::keyClick(f.grid, Qt::Key_F2);
    auto* editor = QApplication::focusWidget();
    ASSERT_NE(editor, f.grid);
    // End and three Backspaces remove the three characters of "1.0" before "42.5" is typed.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QStringLiteral("42.5"));
    QTest::keyClick(editor, Qt::Key_Return);
    ProcessEvents();
    EXPECT_EQ(f.grid->Cells(1, 2), QStringLiteral("42.5"));
    // Return in the editor first commits the value, then advances to the next cell.
    EXPECT_EQ(f.grid->Col(), 2);
    EXPECT_EQ(f.grid->Row(), 2);

    // An invalid cell keeps the selection.
    f.grid->SetCells(2, 2, QStringLiteral("99"));
    f.grid->setFocus();
    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_EQ(f.grid->Col(), 2);
    EXPECT_EQ(f.grid->Row(), 2);
}

// Ranges are selected with Shift and by dragging; while a cell is invalid
// the range cannot be moved or stretched away from it.
TEST_F(GridTest, RangeSelectionFollowsTheSelectionTest)
{
    GridForm f;
    f.grid->SetRangeSelect(true);
    ASSERT_TRUE(f.Show());
    f.grid->setFocus();
    f.grid->FocusCell(1, 1);
    QTest::keyClick(f.grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(f.grid, Qt::Key_Right, Qt::ShiftModifier);
    // Selections are in grid coordinates: starting at (1,1), Shift+Down and Shift+Right span (1,1)
    // to (2,2).
    EXPECT_EQ(f.grid->Selection(), QRect(QPoint(1, 1), QPoint(2, 2)));

    const auto centre = [&](int c, int r) { return f.grid->visualRect(f.grid->model()->index(r - 1, c - 1)).center(); };
    // Presses the left button on one cell, drags to another and lets go.
    const auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(f.grid->viewport(), Qt::LeftButton, {}, from);
        // The move event reports the left button as held in its buttons, with no button of its
        // own, so the view takes it as part of a drag.
        QMouseEvent move(QEvent::MouseMove, to, f.grid->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(f.grid->viewport(), &move);
        QTest::mouseRelease(f.grid->viewport(), Qt::LeftButton, {}, to);
    };
    drag(centre(1, 1), centre(3, 3));
    EXPECT_EQ(f.grid->Selection(), QRect(QPoint(1, 1), QPoint(3, 3)));

    f.grid->SetSelection(QRect(QPoint(2, 1), QPoint(3, 2)));
    EXPECT_EQ(f.grid->Selection(), QRect(QPoint(2, 1), QPoint(3, 2)));

    // An invalid current cell: no stretching by keys or by dragging.
    f.grid->FocusCell(2, 1);
    // The cell is made invalid after it becomes current, so the range collapses to that one cell
    // and cannot be stretched by keys or by dragging.
    f.grid->SetCells(2, 1, QStringLiteral("99"));
    f.grid->setFocus();
    QTest::keyClick(f.grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(f.grid->Selection(), QRect(QPoint(2, 1), QSize(1, 1)));
    drag(centre(2, 1), centre(3, 3));
    EXPECT_EQ(f.grid->Selection(), QRect(QPoint(2, 1), QSize(1, 1)));
    EXPECT_EQ(f.grid->Col(), 2);
    EXPECT_EQ(f.grid->Row(), 1);
}

// Floats written to plain cells round an exact half away from zero.
TEST_F(GridTest, FloatFormatRoundsHalvesAwayFromZero)
{
    GridForm f;
    f.grid->OnGetEditorType = nullptr;
    const struct {
        double value;
        const char* format;
        const char* text;
    } cases[] = {{0.125, "%.2f", "0.13"}, {-1.25, "%.1f", "-1.3"}, {2.5, "%.0f", "3"},
                 {2.675, "%.2f", "2.67"}, {85.25, "%8.1f", "    85.3"}, {0.125, "%g", "0.125"}};
    for (const auto& c : cases) {
        f.grid->SetFloatFormat(QString::fromLatin1(c.format));
        f.grid->SetFloats(1, 1, c.value);
        EXPECT_EQ(f.grid->Cells(1, 1), QString::fromLatin1(c.text)) << c.format << " " << c.value;
    }
}

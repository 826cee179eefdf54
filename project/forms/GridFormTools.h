#pragma once
// Pieces shared by the side forms whose grid lists the elements of a section,
// one element per data row below a header row of field names: the copy of
// the selected cells, the paste of a clipboard table into the rows (making
// new elements past the last one), the rows a delete concerns, the label
// lists, and small helpers of the forms' construction and filling.

#include <QRect>
#include <QString>

#include <functional>
#include <set>

class QComboBox;
class QPushButton;
class QToolButton;
class QWidget;
class TClipboardGrid;
class TElementData;
class TGDIElementDataAbstract;
class TGDIField;
class TGDIRecord;
class TpelkGrid;

// Sets a flag for the lifetime of the object and gives it back its former
// value afterwards, whatever happens meanwhile.
struct TFlagScope {
    bool& Flag;
    bool Old;
    explicit TFlagScope(bool& AFlag) : Flag(AFlag), Old(AFlag) { Flag = true; }
    ~TFlagScope() { Flag = Old; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;
};

// A push button that never becomes the dialog's default button.
QPushButton* NewButton(const QString& ACaption, QWidget* AParent);
// The flat button "A" that opens a label's font dialog.
QToolButton* NewFontButton(QWidget* AParent);

// A label's field list: "<inget>" (no field) and the short description of
// every field of the record, each item carrying its field name; "<inget>"
// chosen.
void FillFieldList(QComboBox* AList, const TGDIRecord& ARecord);
// Chooses the first item whose field name equals AName without regard to
// case; "<inget>" when none does.
void ChooseField(QComboBox* AList, const QString& AName);
// A label's decimals: "0", "1" and "2".
void FillDecimalsList(QComboBox* AList);
void ChooseDecimals(QComboBox* AList, int AValue);

// The selected cells, as the grid shows them, to the clipboard as a table.
void CopyGridSelection(TpelkGrid* AGrid);

// The data rows (grid numbering) with at least one selected cell; the current
// row when nothing is selected.
std::set<int> SelectedGridRows(const TpelkGrid* AGrid);

// Reads the clipboard's table into ABlock: false when it holds none; a table
// larger than the program takes is refused with a warning over AParent.
bool ReadClipboardTable(TClipboardGrid& ABlock, QWidget* AParent);

// What a grid of elements offers a paste.
struct TGridPasteTarget {
    TpelkGrid* Grid = nullptr;
    // The record the cells go through; a cell its field refuses leaves the
    // field as it was, silently.
    TGDIElementDataAbstract* Record = nullptr;
    std::function<int()> ItemCount;
    // Makes one more element at the end of the rows.
    std::function<void()> AddNewItem;
    std::function<TElementData*(int ARow)> RowElement;
    std::function<TGDIField*(int ACol)> ColumnField;
};

struct TGridPasteResult {
    QRect Range;      // the cells written, grid numbering; empty when none
    int LeftOut = 0;  // table rows beyond the most rows a grid takes
};

// Writes the table's rows into the elements of the rows from the current
// cell on (row 1, column 0 in a grid of only its header row); cells right of
// the last column are dropped.
TGridPasteResult PasteTableIntoGrid(const TClipboardGrid& ABlock, const TGridPasteTarget& ATarget);

// The information that ALeftOut rows of a pasted table were left out.
void ReportRowsLeftOut(int ALeftOut, const QString& ACaption, QWidget* AParent);

#pragma once
// The program's table control: a string grid with typed cells.
//
// Cells are addressed (column, row) counting the fixed cells: with one fixed
// row and one fixed column (the default), row 0 is the column header row and
// column 0 the row header column; they are shown as the table's headers and
// do not scroll. A cell becomes typed when the form's OnGetEditorType handler
// sets the editor type edCustom and leaves one of the links of C_TCtrls in
// the grid's EditLink; a typed cell is edited with a validating edit, checked
// against the link's bounds, painted in the error colour while invalid, and
// the selection cannot leave an invalid cell. Read-only cells are painted in
// the read-only colour. The grid keeps marks of values that differ between
// several edited objects and a snapshot for telling modified cells.

#include "foundation/controls/C_TCtrls.h"

#include <QBrush>
#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QTableWidget>

#include <functional>
#include <vector>

class TpelkGridDelegate;

class TpelkGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TpelkGrid(QWidget* AOwner = nullptr);
    ~TpelkGrid() override;

    // ---- Shape (counts and indexes include the fixed row and column)
    int ColCount() const { return columnCount() + FFixedCols; }
    void SetColCount(int Value);
    int RowCount() const { return rowCount() + FFixedRows; }
    void SetRowCount(int Value);
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int Value); // 0 or 1
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int Value); // 0 or 1
    // Fixed footer rows: the last row of the grid (1) or none (0). A footer
    // row is a fixed cell row that stays in view below the rows while they
    // scroll.
    int FixedFooters() const { return FFixedFooters; }
    void SetFixedFooters(int Value); // 0 or 1
    // Enter moves to the next cell (to the right, then on to the next row),
    // through the same selection test as every other move; an open editor
    // keeps its value first.
    bool AdvanceOnEnter() const { return FAdvanceOnEnter; }
    void SetAdvanceOnEnter(bool Value) { FAdvanceOnEnter = Value; }
    // Range selection: a rectangle of cells is selected by dragging or with
    // Shift; the selection test still refuses moves away from invalid cells.
    bool RangeSelect() const;
    void SetRangeSelect(bool Value);
    // The selected rectangle of cells (grid coordinates); the current cell
    // alone without range selection.
    QRect Selection() const;
    void SetSelection(const QRect& ACells);
    // Where the cell is shown, in the grid's coordinates (a footer cell in
    // the footer); empty for a cell out of view.
    QRect CellRect(int ACol, int ARow) const;
    // The current cell; RowEx is the current row as stored (the grid neither
    // sorts nor hides rows, so it equals Row).
    int Col() const;
    int Row() const;
    int RowEx() const { return Row(); }
    // Makes the cell current without the selection test (program use).
    void FocusCell(int ACol, int ARow);
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int Value);
    int RowHeights(int ARow) const;
    void SetRowHeights(int ARow, int Value);
    bool IsHiddenColumn(int ACol) const;
    // The area that shows cells, fixed cells included.
    int ClientWidth() const;
    int ClientHeight() const;

    // ---- Plain cell access
    QString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const QString& Value);
    void* Objects(int ACol, int ARow) const;
    void SetObjects(int ACol, int ARow, void* Value);
    bool CellReadOnly(int ACol, int ARow) const;
    void SetCellReadOnly(int ACol, int ARow, bool Value);
    // Cells may be edited at all (off by default).
    bool Editing() const { return FEditing; }
    void SetEditing(bool Value);
    // printf-style format of floats written to plain cells ("%.2f").
    QString FloatFormat() const { return FFloatFormat; }
    void SetFloatFormat(const QString& Value) { FFloatFormat = Value; }
    QColor SelectionColor() const;
    void SetSelectionColor(const QColor& Value);
    QColor ReadOnlyColor() const { return FReadOnlyColor; }
    void SetReadOnlyColor(const QColor& Value) { FReadOnlyColor = Value; viewport()->update(); }
    TEditLink* EditLink() const { return FEditLink; }
    void SetEditLink(TEditLink* Value) { FEditLink = Value; }
    // Closes the open cell editor, keeping what was typed.
    void HideInplaceEdit();

    // ---- The grid's tests and steps
    virtual bool IsFixedCell(int ACol, int ARow) const;
    virtual bool CanEditCell(int ACol, int ARow);
    // Whether the cell may become the current cell.
    virtual bool SelectCell(int ACol, int ARow);
    virtual void GetCellColor(int ACol, int ARow, QStyle::State AState, QBrush& ABrush, QColor& AFontColor,
                              QFont& AFont);
    virtual void GetCellAlignment(int ACol, int ARow, Qt::Alignment& AAlignment);
    // The cell's text as shown (OnGetDisplText applied).
    QString GetCellEx(int ACol, int ARow) const;

    // ---- Typed cells
    bool IsValid();
    bool IsCellValid(int ACol, int ARow);
    bool IsCellValid(int ACol, int ARow, QString& ErrorStr);
    QString GetCellPELK(int c, int r) const { return GetCellEx(c, r); }
    void SetCellPELK(int c, int r, const QString& Value);
    int GetInts(int ACol, int ARow);
    void SetInts(int ACol, int ARow, int Value);
    double GetFloats(int ACol, int ARow);
    void SetFloats(int ACol, int ARow, double Value);

    // ---- Multi-object editing
    bool GetDifferentValues(int ACol, int ARow) const;
    void SetDifferentValues(int ACol, int ARow, bool Value);
    void AddMultiEditValue(int ACol, int ARow, const QString& AValue);
    void AddMultiEditValue(int ACol, int ARow, int AValue);
    void AddMultiEditValue(int ACol, int ARow, double AValue);
    void ResetDifferentValues();
    bool InMultiEditMode() const { return FMultiEditMode; }

    // ---- Modification snapshot
    void StartRegisteringModifications();
    bool GetCellModified(int ACol, int ARow) const;

    // Fits the height to the rows, within the parent's client area.
    void AdjustHeight();

    // ---- Events
    std::function<void(int ACol, int ARow, TEditorType& AEditor)> OnGetEditorType;
    std::function<void(int ACol, int ARow, bool& CanEdit)> OnCanEditCell;
    std::function<void(int ACol, int ARow, bool& IsFixed)> OnIsFixedCell;
    std::function<void(int ACol, int ARow, bool& CanSelect)> OnSelectCell;
    std::function<void(int OldRow, int NewRow, bool& Allow)> OnRowChanging;
    std::function<void(int ACol, int ARow, QStyle::State AState, QBrush& ABrush, QColor& AFontColor, QFont& AFont)>
        OnGetCellColor;
    std::function<void(int ACol, int ARow, Qt::Alignment& AAlignment)> OnGetAlignment;
    std::function<void(int ACol, int ARow, QString& Value)> OnGetDisplText;
    std::function<void(int ACol, int ARow, bool& IsFloat, QString& FloatFormat)> OnGetFloatFormat;
    // Asked when an edited value is to be stored: Value may be replaced;
    // Valid false keeps the cell's former text.
    std::function<void(int ACol, int ARow, QString& Value, bool& Valid)> OnCellValidate;
    std::function<void(int ACol, int ARow)> OnEditCellDone;
    std::function<void(QPainter* Canvas, int ACol, int ARow, QStyle::State AState, const QRect& ARect,
                       bool Printing)>
        OnCustomCellDraw;
    std::function<void(int ACol, int ARow, QString& HintStr)> OnGridHint;
    // Asked before a user resize of a column; Allow false undoes it.
    std::function<void(int ACol, bool& Allow)> OnColumnSize;
    std::function<void(QObject* Sender)> OnColWidthsChanged;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool viewportEvent(QEvent* e) override;

private:
    friend class TpelkGridDelegate;

    void GetCellEditLink(int ACol, int ARow, TEditorType& AEditor, TEditLink*& ALink);
    // Steps 2 to 4 of the selection test: hint and selection colour follow
    // the invalid cells; false when another cell than the target is invalid.
    bool CheckSelection(int ACol, int ARow);
    QTableWidgetItem* CellItem(int ACol, int ARow, bool Create) const;
    bool InRange(int ACol, int ARow) const { return ACol >= 0 && ARow >= 0 && ACol < ColCount() && ARow < RowCount(); }
    // Whether a mouse event's cell may be selected (false: the event is eaten).
    bool MouseTargetAllowed(QMouseEvent* e);
    void CommitCell(int ACol, int ARow, const QString& Value);
    void FocusChanged(QWidget* Old, QWidget* Now);
    void EnsureHeaderItems();
    void ColumnResized(int Section, int OldSize, int NewSize);
    QString FormatFloat(int ACol, int ARow, double Value);
    // Moves to the cell after the current one, when the selection test
    // allows it.
    void AdvanceCell();
    // The footer view follows the grid's rows, columns and scrolling.
    void UpdateFooter();
    int FooterHeight() const;

    bool FDestroying = false;
    int FFixedFooters = 0;
    bool FAdvanceOnEnter = false;
    QTableView* FFooter = nullptr;
    int FFooterHiddenRow = -1; // the model row hidden in the body for the footer
    int FFixedRows = 1;
    int FFixedCols = 1;
    bool FEditing = false;
    QString FFloatFormat = QStringLiteral("%.2f");
    QString FCornerText;
    void* FCornerObject = nullptr;
    QPointer<TEditLink> FEditLink;
    TpelkGridDelegate* FDelegate = nullptr;
    bool FRefusedPress = false;
    QMetaObject::Connection FFocusConnection;
    bool FProgramResize = false;

    QColor FReadOnlyColor;
    QColor FOrgSelectionColor;
    int FDifRows = 0;
    int FDifCols = 0;
    std::vector<std::vector<bool>> FDifferentValues; // [column][row]
    bool FMultiEditMode = false;
    int FOrigCols = 0;
    int FOrigRows = 0;
    QStringList FOriginalValues; // column * FOrigRows + row
};

// Makes column Index take up the slack (or give up the excess) so that the
// visible columns fill the grid's client width, while it keeps more than 10
// pixels.
void FitColumnToClientWidth(TpelkGrid* Grid, int Index);

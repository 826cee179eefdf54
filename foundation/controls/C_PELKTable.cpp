/*
 * Builds the program's grid on a QTableWidget and addresses cells in grid coordinates, in which
 * the first column and row may be fixed and are shown as the vertical and horizontal headers, so
 * each method subtracts FFixedCols and FFixedRows before it reaches the model. A delegate asks the
 * grid, through OnGetEditorType and FEditLink, which typed edit link serves a cell, makes that
 * editor and paints each cell with the grid's display text, colours and alignment. Cell texts are
 * checked with the link's rules: an invalid cell turns the selection to the error colour, stops
 * moves to other valid cells and holds the focus when the grid is left. An optional footer view,
 * which shares the model and delegate, shows the last row in a strip below the body while the body
 * hides that row. Per-cell multi-edit marks and a snapshot of the original texts let forms show
 * differing values and find modified cells.
 */
#include "foundation/controls/C_PELKTable.h"

#include "foundation/controls/C_Validate.h"
#include "foundation/L_Strings.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <cmath>

namespace {
// Item data roles for the per-cell pointer and the read-only flag; they lie past Qt::UserRole so
// they do not clash with the standard roles.
constexpr int ObjectRole = Qt::UserRole + 1;
constexpr int ReadOnlyRole = Qt::UserRole + 2;
// Dynamic property on a made editor that holds its edit link, so setEditorData and setModelData
// can find the link again.
const char* const LinkProperty = "pelkEditLink";
} // namespace

// ---------------------------------------------------------------------------
// Delegate: typed editors from the links, and the grid's colours, alignment
// and display text when painting.

class TpelkGridDelegate : public QStyledItemDelegate {
public:
    explicit TpelkGridDelegate(TpelkGrid* Grid) : QStyledItemDelegate(Grid), FGrid(Grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Model indices leave out the fixed column and row, so they are added back: with one fixed
        // column and row, model row 0, column 2 is grid cell (3, 1).
        const int c = index.column() + FGrid->FFixedCols;
        const int r = index.row() + FGrid->FFixedRows;
        TEditorType type = edNormal;
        TEditLink* link = nullptr;
        FGrid->GetCellEditLink(c, r, type, link);
        // Only the custom editor type with a link gets the link's editor. The link learns its grid
        // cell before it makes the editor and sets its properties after; other cells get the
        // default editor.
        if (type == edCustom && link) {
            link->SetCell(FGrid, c, r);
            QWidget* editor = link->CreateEditor(parent);
            link->SetProperties();
            editor->setProperty(LinkProperty, QVariant::fromValue<QObject*>(link));
            return editor;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // A linked editor gets the grid's stored cell text through the link rather than the
        // model's display data.
        if (TEditLink* link = LinkOf(editor)) {
            link->SetEditorValue(FGrid->Cells(index.column() + FGrid->FFixedCols, index.row() + FGrid->FFixedRows));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // The text goes to CommitCell rather than into the model, so OnCellValidate can change or
    // refuse it. An editor that is neither linked nor a line edit is read through a "text"
    // property, which gives an empty text if it has none.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        QString value;
        if (TEditLink* link = LinkOf(editor))
            value = link->GetEditorValue();
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            value = line->text();
        else
            value = editor->property("text").toString();
        FGrid->CommitCell(index.column() + FGrid->FFixedCols, index.row() + FGrid->FFixedRows, value);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // OnCustomCellDraw draws over the standard painting. Save and restore stop its pen, brush
        // and clip changes from reaching the next cell.
        if (FGrid->OnCustomCellDraw) {
            painter->save();
            FGrid->OnCustomCellDraw(painter, index.column() + FGrid->FFixedCols, index.row() + FGrid->FFixedRows,
                                    option.state, option.rect, false);
            painter->restore();
        }
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The shown text comes from GetCellEx, so OnGetDisplText can change it, not from the
        // item's text. Colour, font and alignment start from the style's values and pass through
        // the grid's rules and handlers.
        QStyledItemDelegate::initStyleOption(option, index);
        const int c = index.column() + FGrid->FFixedCols;
        const int r = index.row() + FGrid->FFixedRows;
        option->text = FGrid->GetCellEx(c, r);
        QBrush brush = option->backgroundBrush;
        QColor fontColor = option->palette.color(QPalette::Text);
        QFont font = option->font;
        FGrid->GetCellColor(c, r, option->state, brush, fontColor, font);
        option->backgroundBrush = brush;
        option->palette.setColor(QPalette::Text, fontColor);
        option->font = font;
        Qt::Alignment align = option->displayAlignment;
        FGrid->GetCellAlignment(c, r, align);
        option->displayAlignment = align;
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Enter in an editor that stands for differing values first accepts
        // the shown value in the editor itself, then ends the edit.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            auto* edit = qobject_cast<TValidateEdit*>(object);
            if (edit && edit->DifferentValues() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
                static_cast<QObject*>(edit)->event(event);
        }
        // The base filter then handles the same Enter: it commits the editor's text and ends the
        // edit, which reaches TpelkGrid::closeEditor.
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    static TEditLink* LinkOf(QWidget* editor)
    {
        // Null for editors the base delegate made, since they have no link property.
        return qobject_cast<TEditLink*>(editor->property(LinkProperty).value<QObject*>());
    }

    TpelkGrid* FGrid;
};

// ---------------------------------------------------------------------------
// TpelkGrid

TpelkGrid::TpelkGrid(QWidget* AOwner) : QTableWidget(AOwner)
{
    FDelegate = new TpelkGridDelegate(this);
    setItemDelegate(FDelegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    // No edit trigger at first; SetEditing turns the triggers on.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont headerFont = horizontalHeader()->font();
    headerFont.setBold(false);
    horizontalHeader()->setFont(headerFont);
    verticalHeader()->setFont(headerFont);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setHighlightSections(false);
    // The normal highlight colour is kept so CheckSelection can put it back after showing the
    // error colour.
    FOrgSelectionColor = palette().color(QPalette::Active, QPalette::Highlight);
    FReadOnlyColor = Visualizer().ReadOnlyColor();
    // Every inserted row or column gets an empty header item, so the fixed row and column can be
    // read and written like other cells.
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this] { EnsureHeaderItems(); });
    connect(model(), &QAbstractItemModel::columnsInserted, this, [this] { EnsureHeaderItems(); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int s, int o, int n) { ColumnResized(s, o, n); });
    // The connection is kept so the destructor can cut it first.
    FFocusConnection =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* o, QWidget* n) { FocusChanged(o, n); });
    // The counts are in grid terms, any fixed column or row included.
    SetColCount(5);
    SetRowCount(5);
}

TpelkGrid::~TpelkGrid()
{
    FDestroying = true;
    // The base destructor moves the focus away from the children: this part
    // of the grid must not hear of it any more.
    disconnect(FFocusConnection);
    // Cutting the model and header signals keeps notices sent during teardown from reaching
    // UpdateFooter and ColumnResized.
    disconnect(model(), nullptr, this, nullptr);
    disconnect(horizontalHeader(), nullptr, this, nullptr);
    if (FFooter)
        disconnect(horizontalHeader(), nullptr, FFooter, nullptr);
    // FDestroying is already set, so the reset clears the marks without updating the viewport.
    ResetDifferentValues();
}

void TpelkGrid::EnsureHeaderItems()
{
    for (int c = 0; c < columnCount(); ++c)
        if (!horizontalHeaderItem(c))
            setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
    for (int r = 0; r < rowCount(); ++r)
        if (!verticalHeaderItem(r))
            setVerticalHeaderItem(r, new QTableWidgetItem(QString()));
}

void TpelkGrid::SetColCount(int Value)
{
    // The model holds only the non-fixed part: SetColCount(5) with one fixed column gives 4 model
    // columns, and a count below the fixed count gives 0.
    setColumnCount(qMax(0, Value - FFixedCols));
    EnsureHeaderItems();
}

void TpelkGrid::SetRowCount(int Value)
{
    setRowCount(qMax(0, Value - FFixedRows));
    EnsureHeaderItems();
    // The footer shows the last row, so its row moves whenever the row count changes.
    UpdateFooter();
}

void TpelkGrid::SetFixedFooters(int Value)
{
    // Only one footer row is supported; larger values count as 1.
    Value = qBound(0, Value, 1);
    if (Value == FFixedFooters)
        return;
    FFixedFooters = Value;
    if (Value > 0 && !FFooter) {
        // A second view of the same cells, below the body, that shows the
        // last row only.
        FFooter = new QTableView(this);
        // Sharing the model and delegate makes the footer show the same texts and colours as the
        // body.
        FFooter->setModel(model());
        FFooter->setItemDelegate(FDelegate);
        FFooter->horizontalHeader()->hide();
        FFooter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FFooter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FFooter->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        FFooter->setHorizontalScrollMode(horizontalScrollMode());
        FFooter->setFocusPolicy(Qt::NoFocus);
        FFooter->setSelectionMode(QAbstractItemView::NoSelection);
        FFooter->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FFooter->setFrameShape(QFrame::NoFrame);
        FFooter->setFont(font());
        FFooter->verticalHeader()->setFont(verticalHeader()->font());
        FFooter->verticalHeader()->setHighlightSections(false);
        // The footer follows the body's horizontal scrolling and column widths, so its cells stay
        // under their columns.
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, FFooter->horizontalScrollBar(),
                &QScrollBar::setValue);
        connect(horizontalHeader(), &QHeaderView::sectionResized, FFooter,
                [this](int section, int, int size) { FFooter->setColumnWidth(section, size); });
        // Rows added or removed move the last row, so the footer is set up again after each
        // change.
        connect(model(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateFooter(); });
        connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { UpdateFooter(); });
        connect(model(), &QAbstractItemModel::columnsInserted, this, [this] { UpdateFooter(); });
    }
    UpdateFooter();
}

int TpelkGrid::FooterHeight() const
{
    // A footer is 1 pixel taller than its row: a 22-pixel last row gives 23.
    if (!FFooter || FFixedFooters == 0 || rowCount() == 0)
        return 0;
    return FFooter->rowHeight(rowCount() - 1) + 1;
}

void TpelkGrid::UpdateFooter()
{
    if (FDestroying)
        return;
    // With a footer, the last model row is hidden in the body and shown in the footer; -1 means no
    // row is hidden.
    const int footerRow = FFixedFooters > 0 ? rowCount() - 1 : -1;
    if (FFooterHiddenRow != footerRow) {
        // The row hidden before is shown again only if it still exists, since rows may have been
        // removed.
        if (FFooterHiddenRow >= 0 && FFooterHiddenRow < rowCount())
            setRowHidden(FFooterHiddenRow, false);
        if (footerRow >= 0)
            setRowHidden(footerRow, true);
        FFooterHiddenRow = footerRow;
    }
    if (!FFooter)
        return;
    FFooter->setVisible(footerRow >= 0);
    if (footerRow >= 0) {
        // Whether the row headers are shown, not whether the grid is: a grid
        // filled before it is first shown keeps its footer's row header.
        FFooter->verticalHeader()->setVisible(!verticalHeader()->isHidden());
        FFooter->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        // The footer copies each column's width and hidden state: only later width changes reach
        // it through the header signal, and hidden states are not passed on at all.
        for (int c = 0; c < columnCount(); ++c) {
            FFooter->setColumnWidth(c, columnWidth(c));
            FFooter->setColumnHidden(c, isColumnHidden(c));
        }
    }
    // Works out the viewport margin and footer geometry again for the new row.
    updateGeometries();
}

void TpelkGrid::updateGeometries()
{
    QTableWidget::updateGeometries();
    if (!FFooter || FDestroying)
        return;
    // The footer takes a strip below the body's viewport, under the columns
    // and the row headers, and shows the grid's last row there.
    const int h = FooterHeight();
    const QMargins m = viewportMargins();
    // The bottom viewport margin reserves the footer strip, for example 23 pixels for a 22-pixel
    // row; a height of zero removes the margin.
    if (m.bottom() != h)
        setViewportMargins(m.left(), m.top(), m.right(), h);
    if (h == 0)
        return;
    const QRect body = viewport()->geometry();
    const int headerWidth = !verticalHeader()->isHidden() ? verticalHeader()->width() : 0;
    FFooter->verticalHeader()->setFixedWidth(headerWidth);
    // The footer starts left of the viewport by the row header width, so its own row header lines
    // up under the body's, and it sits right below the viewport.
    FFooter->setGeometry(body.left() - headerWidth, body.bottom() + 1, body.width() + headerWidth, h);
    // The footer is one row high, so scrolling it to the bottom brings the last row into view.
    FFooter->scrollToBottom();
    FFooter->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
}

QRect TpelkGrid::CellRect(int ACol, int ARow) const
{
    // Gives the cell's rectangle in the grid's own coordinates. Fixed cells, cells out of range
    // and cells scrolled out of view give an empty rectangle.
    if (!InRange(ACol, ARow) || ACol < FFixedCols || ARow < FFixedRows)
        return QRect();
    const QModelIndex index = model()->index(ARow - FFixedRows, ACol - FFixedCols);
    // The hidden footer row has no area in the body, so its rectangle is taken from the footer
    // view.
    const bool footer = FFooter && FFooter->isVisible() && index.row() == FFooterHiddenRow;
    const QAbstractItemView* view = footer ? static_cast<const QAbstractItemView*>(FFooter) : this;
    const QRect r = view->visualRect(index);
    if (!r.isValid() || !r.intersects(view->viewport()->rect()))
        return QRect();
    return QRect(view->viewport()->mapTo(this, r.topLeft()), r.size());
}

bool TpelkGrid::RangeSelect() const
{
    // Range selection is Qt's contiguous selection mode; otherwise a single cell is selected.
    return selectionMode() == QAbstractItemView::ContiguousSelection;
}

void TpelkGrid::SetRangeSelect(bool Value)
{
    setSelectionMode(Value ? QAbstractItemView::ContiguousSelection : QAbstractItemView::SingleSelection);
}

QRect TpelkGrid::Selection() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // With nothing selected, the current cell stands alone as a 1 by 1 rectangle.
    if (selected.isEmpty())
        return QRect(QPoint(Col(), Row()), QSize(1, 1));
    int left = selected.first().column(), right = left, top = selected.first().row(), bottom = top;
    for (const QModelIndex& i : selected) {
        left = qMin(left, i.column());
        right = qMax(right, i.column());
        top = qMin(top, i.row());
        bottom = qMax(bottom, i.row());
    }
    // The selection's bounding box is moved into grid terms: model rows 0 to 1 and columns 1 to 2,
    // with one fixed column and row, give cells (2, 1) to (3, 2).
    return QRect(QPoint(left + FFixedCols, top + FFixedRows), QPoint(right + FFixedCols, bottom + FFixedRows));
}

void TpelkGrid::SetSelection(const QRect& ACells)
{
    const QRect cells = ACells.normalized();
    // Both corners must be in range. The top-left cell becomes current, and the whole rectangle is
    // selected only in range-select mode.
    if (!InRange(cells.left(), cells.top()) || !InRange(cells.right(), cells.bottom()))
        return;
    FocusCell(cells.left(), cells.top());
    if (!RangeSelect())
        return;
    const QItemSelection range(model()->index(cells.top() - FFixedRows, cells.left() - FFixedCols),
                               model()->index(cells.bottom() - FFixedRows, cells.right() - FFixedCols));
    selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
}

void TpelkGrid::AdvanceCell()
{
    int c = Col();
    int r = Row();
    // Moves right to the next visible column and wraps to the first non-fixed column of the next
    // row: in a 5-column grid with one fixed column, (4, 2) goes to (1, 3).
    do {
        if (++c >= ColCount()) {
            c = FFixedCols;
            ++r;
        }
    } while (r < RowCount() && IsHiddenColumn(c));
    // Nothing moves past the last row, onto a fixed cell such as the footer row, or when
    // SelectCell refuses the target.
    if (r >= RowCount() || IsFixedCell(c, r) || !SelectCell(c, r))
        return;
    FocusCell(c, r);
}

void TpelkGrid::keyPressEvent(QKeyEvent* e)
{
    // Enter without modifiers, keypad Enter included, moves on only when no editor is open. Enter
    // in an open editor goes to the delegate and then to closeEditor.
    if (FAdvanceOnEnter && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && state() != QAbstractItemView::EditingState) {
        AdvanceCell();
        e->accept();
        return;
    }
    QTableWidget::keyPressEvent(e);
}

void TpelkGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableWidget::closeEditor(editor, hint);
    // The delegate ends an edit with this hint on Enter only.
    if (FAdvanceOnEnter && hint == QAbstractItemDelegate::SubmitModelCache)
        AdvanceCell();
}

void TpelkGrid::SetFixedCols(int Value)
{
    Value = qBound(0, Value, 1);
    if (Value == FFixedCols)
        return;
    // The total column count stays the same, so the model gains or loses a column as the first
    // grid column turns into the row header or back.
    const int count = ColCount();
    FFixedCols = Value;
    // A fixed column is shown as the vertical header; without one the header is hidden.
    verticalHeader()->setVisible(Value == 1);
    SetColCount(count);
}

void TpelkGrid::SetFixedRows(int Value)
{
    Value = qBound(0, Value, 1);
    if (Value == FFixedRows)
        return;
    const int count = RowCount();
    FFixedRows = Value;
    horizontalHeader()->setVisible(Value == 1);
    SetRowCount(count);
}

int TpelkGrid::Col() const
{
    // Before any cell is current, currentColumn is -1 and the first non-fixed column is given.
    return qMax(currentColumn(), 0) + FFixedCols;
}

int TpelkGrid::Row() const
{
    return qMax(currentRow(), 0) + FFixedRows;
}

void TpelkGrid::FocusCell(int ACol, int ARow)
{
    if (InRange(ACol, ARow) && ACol >= FFixedCols && ARow >= FFixedRows)
        setCurrentCell(ARow - FFixedRows, ACol - FFixedCols);
}

int TpelkGrid::ColWidths(int ACol) const
{
    // The fixed column's width is the vertical header's width, or its size hint while the header
    // is hidden.
    if (ACol < FFixedCols)
        return verticalHeader()->isVisible() ? verticalHeader()->width() : verticalHeader()->sizeHint().width();
    return columnWidth(ACol - FFixedCols);
}

void TpelkGrid::SetColWidths(int ACol, int Value)
{
    if (ACol < 0 || ACol >= ColCount())
        return;
    Value = qMax(0, Value);
    // FProgramResize tells ColumnResized that the change comes from code, so OnColumnSize is not
    // asked.
    FProgramResize = true;
    if (ACol < FFixedCols)
        verticalHeader()->setFixedWidth(Value);
    else
        setColumnWidth(ACol - FFixedCols, Value);
    FProgramResize = false;
    if (ACol < FFixedCols && OnColWidthsChanged)
        OnColWidthsChanged(this);
}

int TpelkGrid::RowHeights(int ARow) const
{
    if (ARow < FFixedRows)
        return horizontalHeader()->isVisible() ? horizontalHeader()->height() : horizontalHeader()->sizeHint().height();
    return rowHeight(ARow - FFixedRows);
}

void TpelkGrid::SetRowHeights(int ARow, int Value)
{
    if (ARow < 0 || ARow >= RowCount())
        return;
    // The fixed row's height is the horizontal header's fixed height.
    if (ARow < FFixedRows) {
        horizontalHeader()->setFixedHeight(qMax(0, Value));
        return;
    }
    setRowHeight(ARow - FFixedRows, qMax(0, Value));
    // The footer has its own row heights, so the hidden footer row's height is copied there and
    // the strip is resized.
    if (FFooter && ARow - FFixedRows == FFooterHiddenRow) {
        FFooter->setRowHeight(FFooterHiddenRow, qMax(0, Value));
        updateGeometries();
    }
}

bool TpelkGrid::IsHiddenColumn(int ACol) const
{
    if (ACol < FFixedCols)
        return false;
    return isColumnHidden(ACol - FFixedCols);
}

int TpelkGrid::ClientWidth() const
{
    // A fixed column counts toward the client width, since in grid terms the row header is part of
    // the cell area.
    return viewport()->width() + (FFixedCols ? verticalHeader()->width() : 0);
}

int TpelkGrid::ClientHeight() const
{
    return viewport()->height() + (FFixedRows ? horizontalHeader()->height() : 0);
}

QTableWidgetItem* TpelkGrid::CellItem(int ACol, int ARow, bool Create) const
{
    // Fixed-row cells map to horizontal header items, fixed-column cells to vertical header items
    // and the rest to body items. The corner has no item, and Create makes any item that is
    // missing.
    if (!InRange(ACol, ARow) || (ACol < FFixedCols && ARow < FFixedRows))
        return nullptr;
    auto* self = const_cast<TpelkGrid*>(this);
    if (ARow < FFixedRows) {
        QTableWidgetItem* item = horizontalHeaderItem(ACol - FFixedCols);
        if (!item && Create) {
            item = new QTableWidgetItem(QString());
            self->setHorizontalHeaderItem(ACol - FFixedCols, item);
        }
        return item;
    }
    if (ACol < FFixedCols) {
        QTableWidgetItem* item = verticalHeaderItem(ARow - FFixedRows);
        if (!item && Create) {
            item = new QTableWidgetItem(QString());
            self->setVerticalHeaderItem(ARow - FFixedRows, item);
        }
        return item;
    }
    QTableWidgetItem* item = this->item(ARow - FFixedRows, ACol - FFixedCols);
    if (!item && Create) {
        item = new QTableWidgetItem(QString());
        self->setItem(ARow - FFixedRows, ACol - FFixedCols, item);
    }
    return item;
}

QString TpelkGrid::Cells(int ACol, int ARow) const
{
    // The fixed corner has no item, so its text is kept in FCornerText.
    if (ACol < FFixedCols && ARow < FFixedRows && InRange(ACol, ARow))
        return FCornerText;
    const QTableWidgetItem* item = CellItem(ACol, ARow, false);
    return item ? item->text() : QString();
}

void TpelkGrid::SetCells(int ACol, int ARow, const QString& Value)
{
    if (ACol < FFixedCols && ARow < FFixedRows && InRange(ACol, ARow)) {
        FCornerText = Value;
        return;
    }
    if (QTableWidgetItem* item = CellItem(ACol, ARow, true))
        item->setText(Value);
}

void* TpelkGrid::Objects(int ACol, int ARow) const
{
    // The corner's pointer is kept in FCornerObject; the other cells store theirs in the item
    // under ObjectRole.
    if (ACol < FFixedCols && ARow < FFixedRows && InRange(ACol, ARow))
        return FCornerObject;
    const QTableWidgetItem* item = CellItem(ACol, ARow, false);
    return item ? item->data(ObjectRole).value<void*>() : nullptr;
}

void TpelkGrid::SetObjects(int ACol, int ARow, void* Value)
{
    if (ACol < FFixedCols && ARow < FFixedRows && InRange(ACol, ARow)) {
        FCornerObject = Value;
        return;
    }
    if (QTableWidgetItem* item = CellItem(ACol, ARow, true))
        item->setData(ObjectRole, QVariant::fromValue(Value));
}

bool TpelkGrid::CellReadOnly(int ACol, int ARow) const
{
    const QTableWidgetItem* item = CellItem(ACol, ARow, false);
    // A cell without an item is never read-only.
    return item && item->data(ReadOnlyRole).toBool();
}

void TpelkGrid::SetCellReadOnly(int ACol, int ARow, bool Value)
{
    if (QTableWidgetItem* item = CellItem(ACol, ARow, true))
        item->setData(ReadOnlyRole, Value);
}

void TpelkGrid::SetEditing(bool Value)
{
    FEditing = Value;
    // With editing on, a double click, a click on the selected cell, the platform edit key or
    // typing opens an editor, each still checked by CanEditCell in edit.
    setEditTriggers(Value ? (QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                             | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed)
                          : QAbstractItemView::NoEditTriggers);
}

QColor TpelkGrid::SelectionColor() const
{
    return palette().color(QPalette::Active, QPalette::Highlight);
}

void TpelkGrid::SetSelectionColor(const QColor& Value)
{
    if (SelectionColor() == Value)
        return;
    QPalette p = palette();
    // Both the active and the inactive highlight are set, so the colour also shows while another
    // window has the focus.
    p.setColor(QPalette::Active, QPalette::Highlight, Value);
    p.setColor(QPalette::Inactive, QPalette::Highlight, Value);
    setPalette(p);
}

void TpelkGrid::HideInplaceEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The open editor is the focus widget inside the viewport.
    QWidget* editor = QApplication::focusWidget();
    if (editor && viewport()->isAncestorOf(editor)) {
        // The editor is committed before it closes, so the typed text passes through CommitCell
        // rather than being lost.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool TpelkGrid::IsFixedCell(int ACol, int ARow) const
{
    // Besides the fixed column and row, the footer row is fixed. OnIsFixedCell is asked only for
    // the other cells, so it can add fixed cells but cannot free these.
    bool fixed = ACol < FFixedCols || ARow < FFixedRows || (FFixedFooters > 0 && ARow >= RowCount() - FFixedFooters);
    if (!fixed && OnIsFixedCell)
        OnIsFixedCell(ACol, ARow, fixed);
    return fixed;
}

bool TpelkGrid::CanEditCell(int ACol, int ARow)
{
    if (!FEditing || !InRange(ACol, ARow) || IsFixedCell(ACol, ARow) || CellReadOnly(ACol, ARow))
        return false;
    bool canEdit = true;
    if (OnCanEditCell) {
        // The handler may assign FEditLink while it answers; the old value is put back so the
        // answer leaves the grid's link as it was.
        QPointer<TEditLink> saved = FEditLink;
        OnCanEditCell(ACol, ARow, canEdit);
        FEditLink = saved;
    }
    return canEdit;
}

void TpelkGrid::GetCellEditLink(int ACol, int ARow, TEditorType& AEditor, TEditLink*& ALink)
{
    // OnGetEditorType gives the link by assigning FEditLink; that value is handed out and the old
    // one restored. A handler that does not assign it leaves the link that was there before the
    // call.
    QPointer<TEditLink> saved = FEditLink;
    AEditor = edNormal;
    if (OnGetEditorType)
        OnGetEditorType(ACol, ARow, AEditor);
    ALink = FEditLink;
    FEditLink = saved;
}

bool TpelkGrid::IsCellValid(int ACol, int ARow)
{
    QString error;
    return IsCellValid(ACol, ARow, error);
}

bool TpelkGrid::IsCellValid(int ACol, int ARow, QString& ErrorStr)
{
    ErrorStr.clear();
    // Fixed cells and cells without a typed link always count as valid, as does every cell while
    // the grid is destroyed.
    if (FDestroying || IsFixedCell(ACol, ARow))
        return true;
    TEditorType type = edNormal;
    TEditLink* link = nullptr;
    GetCellEditLink(ACol, ARow, type, link);
    if (type != edCustom || !link)
        return true;
    // The cell's text is checked with the link's own rules.
    const QString text = GetCellPELK(ACol, ARow);
    if (auto* d = qobject_cast<TpelkGridDoubleEdit*>(link)) {
        if (d->IsValid(text))
            return true;
        // The error text shows the bounds in the link's own format on either side of SValue.
        ErrorStr = d->Rules().DoubleToString(d->MinValue()) + QStringLiteral(" <= ") + SValue + QStringLiteral(" <= ")
                   + d->Rules().DoubleToString(d->MaxValue());
        return false;
    }
    if (auto* i = qobject_cast<TpelkGridIntegerEdit*>(link)) {
        if (i->IsValid(text))
            return true;
        ErrorStr = i->Rules().IntegerToString(i->MinValue()) + QStringLiteral(" <= ") + SValue + QStringLiteral(" <= ")
                   + i->Rules().IntegerToString(i->MaxValue());
        return false;
    }
    if (auto* s = qobject_cast<TpelkGridStringEdit*>(link)) {
        if (s->IsValid(text))
            return true;
        ErrorStr = SInvalidValue;
        return false;
    }
    return true;
}

bool TpelkGrid::IsValid()
{
    // The check stops at the first invalid cell, scanning column by column.
    for (int c = 0; c < ColCount(); ++c)
        for (int r = 0; r < RowCount(); ++r)
            if (!IsCellValid(c, r))
                return false;
    return true;
}

bool TpelkGrid::CheckSelection(int ACol, int ARow)
{
    QString error;
    // A move onto an invalid cell is allowed so it can be put right. A move onto a valid cell is
    // refused while any other cell is invalid, and that cell's error becomes the hint. When all
    // cells are valid, the normal colour and an empty hint come back.
    if (!IsCellValid(ACol, ARow, error)) {
        setToolTip(error);
        SetSelectionColor(Visualizer().ErrorColor());
        return true;
    }
    for (int c = 0; c < ColCount(); ++c) {
        for (int r = 0; r < RowCount(); ++r) {
            if (!IsCellValid(c, r, error)) {
                setToolTip(error);
                SetSelectionColor(Visualizer().ErrorColor());
                return c == ACol && r == ARow;
            }
        }
    }
    SetSelectionColor(FOrgSelectionColor);
    setToolTip(QString());
    return true;
}

bool TpelkGrid::SelectCell(int ACol, int ARow)
{
    // The grid's own answer: fixed cells are never selected; the form may refuse.
    if (!InRange(ACol, ARow) || IsFixedCell(ACol, ARow))
        return false;
    bool allow = true;
    // OnRowChanging is asked only when the row changes, and before OnSelectCell; either may
    // refuse.
    if (OnRowChanging && ARow != Row())
        OnRowChanging(Row(), ARow, allow);
    if (allow && OnSelectCell)
        OnSelectCell(ACol, ARow, allow);
    if (!allow)
        return false;
    return CheckSelection(ACol, ARow);
}

void TpelkGrid::GetCellColor(int ACol, int ARow, QStyle::State AState, QBrush& ABrush, QColor& AFontColor,
                             QFont& AFont)
{
    if (FDestroying)
        return;
    // An editable cell gets the error colour when invalid, otherwise the difference colour in
    // multi-edit mode or the normal base colour; other cells get the read-only colour.
    const bool editable = CanEditCell(ACol, ARow);
    const bool difTable = FDifRows > 0 && FDifCols > 0;
    if (editable) {
        if (!IsCellValid(ACol, ARow))
            ABrush = Visualizer().ErrorColor();
        else
            ABrush = difTable ? Visualizer().DifferenceColor() : palette().color(QPalette::Active, QPalette::Base);
    } else {
        ABrush = FReadOnlyColor;
    }
    // The text of a cell marked as differing takes the difference colour, or the read-only colour
    // when the cell is not editable. OnGetCellColor then has the last word.
    if (difTable && GetDifferentValues(ACol, ARow))
        AFontColor = editable ? Visualizer().DifferenceColor() : FReadOnlyColor;
    if (OnGetCellColor)
        OnGetCellColor(ACol, ARow, AState, ABrush, AFontColor, AFont);
}

void TpelkGrid::GetCellAlignment(int ACol, int ARow, Qt::Alignment& AAlignment)
{
    if (FDestroying)
        return;
    TEditorType type = edNormal;
    TEditLink* link = nullptr;
    GetCellEditLink(ACol, ARow, type, link);
    // Integer and double links lend their horizontal alignment while the vertical part is kept; a
    // string link or an empty alignment leaves it as it is.
    if (type == edCustom && link) {
        Qt::Alignment h;
        if (auto* i = qobject_cast<TpelkGridIntegerEdit*>(link))
            h = i->Alignment();
        else if (auto* d = qobject_cast<TpelkGridDoubleEdit*>(link))
            h = d->Alignment();
        if (h)
            AAlignment = (AAlignment & ~Qt::AlignHorizontal_Mask) | h;
    }
    if (OnGetAlignment)
        OnGetAlignment(ACol, ARow, AAlignment);
}

QString TpelkGrid::GetCellEx(int ACol, int ARow) const
{
    QString text = Cells(ACol, ARow);
    if (OnGetDisplText)
        OnGetDisplText(ACol, ARow, text);
    return text;
}

void TpelkGrid::SetCellPELK(int c, int r, const QString& Value)
{
    if (!InRange(c, r))
        return;
    if (IsFixedCell(c, r)) {
        SetCells(c, r, Value);
        return;
    }
    TEditorType type = edNormal;
    TEditLink* link = nullptr;
    GetCellEditLink(c, r, type, link);
    // A numeric cell takes only text its link's IsValid accepts and stores it reformatted; refused
    // text leaves the cell unchanged.
    if (type == edCustom && link) {
        if (auto* i = qobject_cast<TpelkGridIntegerEdit*>(link)) {
            if (i->IsValid(Value))
                SetCells(c, r, i->ReformatString(Value));
            return;
        }
        if (auto* d = qobject_cast<TpelkGridDoubleEdit*>(link)) {
            if (d->IsValid(Value))
                SetCells(c, r, d->ReformatString(Value));
            return;
        }
    }
    // Fixed cells, string links and cells without a link store the text as given.
    SetCells(c, r, Value);
}

int TpelkGrid::GetInts(int ACol, int ARow)
{
    TEditorType type = edNormal;
    TEditLink* link = nullptr;
    GetCellEditLink(ACol, ARow, type, link);
    // Integer cells convert with their link's rules; other cells are read as a plain whole number,
    // and text that does not parse gives 0.
    if (type == edCustom)
        if (auto* i = qobject_cast<TpelkGridIntegerEdit*>(link))
            return i->Rules().StringToInteger(Cells(ACol, ARow));
    int v = 0;
    return TNumberText::TryTextToInt(Cells(ACol, ARow), v) ? v : 0;
}

void TpelkGrid::SetInts(int ACol, int ARow, int Value)
{
    TEditorType type = edNormal;
    TEditLink* link = nullptr;
    GetCellEditLink(ACol, ARow, type, link);
    // Through an integer link the value goes through SetCellPELK, so it is checked and
    // reformatted; otherwise it is written in plain decimal.
    if (type == edCustom)
        if (auto* i = qobject_cast<TpelkGridIntegerEdit*>(link)) {
            SetCellPELK(ACol, ARow, i->Rules().IntegerToString(Value));
            return;
        }
    SetCells(ACol, ARow, QString::number(Value));
}

double TpelkGrid::GetFloats(int ACol, int ARow)
{
    TEditorType type = edNormal;
    TEditLink* link = nullptr;
    GetCellEditLink(ACol, ARow, type, link);
    if (type == edCustom)
        if (auto* d = qobject_cast<TpelkGridDoubleEdit*>(link))
            return d->Rules().StringToDouble(Cells(ACol, ARow));
    double v = 0;
    return TNumberText::TryTextToFloat(Cells(ACol, ARow), v) ? v : 0.0;
}

QString TpelkGrid::FormatFloat(int ACol, int ARow, double Value)
{
    QString format = FFloatFormat;
    bool isFloat = true;
    // OnGetFloatFormat may give another format or set isFloat false. A refused or invalid format
    // falls back to %g: "%8.2f" and "%-10.3e" are taken, "%d" is not.
    if (OnGetFloatFormat)
        OnGetFloatFormat(ACol, ARow, isFloat, format);
    // Only a single floating-point conversion is taken as a format.
    static const QRegularExpression valid(QStringLiteral("^%[-+ 0#]*\\d{0,3}(\\.\\d{1,3})?[fFeEgG]$"));
    if (!isFloat || !valid.match(format).hasMatch())
        format = QStringLiteral("%g");
    // Fixed notation rounds an exact half away from zero, as the program's
    // other fixed texts do: the value is first put on its rounded decimal.
    static const QRegularExpression fixed(QStringLiteral("\\.(\\d{1,3})[fF]$"));
    const QRegularExpressionMatch m = fixed.match(format);
    if (m.hasMatch() && std::isfinite(Value)) {
        const int decimals = m.captured(1).toInt();
        // The rounding is skipped where 15 significant digits cannot hold the decimals: with 2
        // decimals, only magnitudes under 1e13 are rounded.
        if (decimals <= 15 && std::fabs(Value) < std::pow(10.0, 15 - decimals))
            Value = FloatToStrFixed(Value, decimals).toDouble();
    }
    // asprintf always writes '.', which is then swapped for the locale's separator.
    QString text = QString::asprintf(format.toLatin1().constData(), Value);
    return text.replace(u'.', TNumberText::DecimalSeparator());
}

void TpelkGrid::SetFloats(int ACol, int ARow, double Value)
{
    TEditorType type = edNormal;
    TEditLink* link = nullptr;
    GetCellEditLink(ACol, ARow, type, link);
    // Through a double link the value is shown with the link's decimals and goes through
    // SetCellPELK; other cells use FormatFloat.
    if (type == edCustom)
        if (auto* d = qobject_cast<TpelkGridDoubleEdit*>(link)) {
            SetCellPELK(ACol, ARow, d->Rules().DoubleToString(Value));
            return;
        }
    SetCells(ACol, ARow, FormatFloat(ACol, ARow, Value));
}

bool TpelkGrid::GetDifferentValues(int ACol, int ARow) const
{
    // Cells outside the mark table count as not differing.
    if (ACol < 0 || ARow < 0 || ACol >= FDifCols || ARow >= FDifRows)
        return false;
    return FDifferentValues[size_t(ACol)][size_t(ARow)];
}

void TpelkGrid::SetDifferentValues(int ACol, int ARow, bool Value)
{
    // Any call turns multi-edit mode on. The mark table grows to the grid's present size when the
    // cell lies beyond it and never shrinks here.
    FMultiEditMode = true;
    if (ACol >= FDifCols || ARow >= FDifRows) {
        if (ColCount() > FDifCols) {
            FDifCols = ColCount();
            FDifferentValues.resize(size_t(FDifCols), std::vector<bool>(size_t(FDifRows), false));
        }
        if (RowCount() > FDifRows) {
            FDifRows = RowCount();
            for (auto& column : FDifferentValues)
                column.resize(size_t(FDifRows), false);
        }
    }
    // A cell outside the grid has no mark.
    if (ACol < 0 || ARow < 0 || ACol >= FDifCols || ARow >= FDifRows)
        return;
    const bool marked = FDifferentValues[size_t(ACol)][size_t(ARow)];
    // Clearing a mark on a cell in the snapshot puts a marker in place of its original text, so
    // GetCellModified reports the cell as modified unless its text equals that marker.
    if (marked && !Value && ACol < FOrigCols && ARow < FOrigRows)
        FOriginalValues[ACol * FOrigRows + ARow] = QStringLiteral("!mod!");
    FDifferentValues[size_t(ACol)][size_t(ARow)] = Value;
    viewport()->update();
}

void TpelkGrid::AddMultiEditValue(int ACol, int ARow, const QString& AValue)
{
    // A marked cell stays marked; otherwise it is marked when the added value differs from the
    // cell's text.
    SetDifferentValues(ACol, ARow, GetDifferentValues(ACol, ARow) || AValue != GetCellPELK(ACol, ARow));
}

void TpelkGrid::AddMultiEditValue(int ACol, int ARow, int AValue)
{
    SetDifferentValues(ACol, ARow, GetDifferentValues(ACol, ARow) || AValue != GetInts(ACol, ARow));
}

void TpelkGrid::AddMultiEditValue(int ACol, int ARow, double AValue)
{
    // Doubles count as equal within 1e-10, the tolerance of the edits.
    SetDifferentValues(ACol, ARow,
                       GetDifferentValues(ACol, ARow) || std::fabs(AValue - GetFloats(ACol, ARow)) > 1e-10);
}

void TpelkGrid::ResetDifferentValues()
{
    FMultiEditMode = false;
    FDifCols = 0;
    FDifRows = 0;
    FDifferentValues.clear();
    if (!FDestroying)
        viewport()->update();
}

void TpelkGrid::StartRegisteringModifications()
{
    FOriginalValues.clear();
    // Stores each cell's text column by column, so cell (c, r) is at c * rows + r: with 4 rows,
    // cell (2, 1) is at 9.
    for (int c = 0; c < ColCount(); ++c)
        for (int r = 0; r < RowCount(); ++r)
            FOriginalValues.append(GetCellPELK(c, r));
    FOrigCols = ColCount();
    FOrigRows = RowCount();
}

bool TpelkGrid::GetCellModified(int ACol, int ARow) const
{
    // Cells outside the snapshot count as modified.
    if (ACol < 0 || ARow < 0 || ACol >= FOrigCols || ARow >= FOrigRows)
        return true;
    return FOriginalValues[ACol * FOrigRows + ARow] != GetCellPELK(ACol, ARow);
}

void TpelkGrid::AdjustHeight()
{
    int available = 0;
    if (QWidget* parent = parentWidget())
        available = parent->contentsRect().height() - y();
    else if (QScreen* s = screen())
        available = s->size().height();
    // The needed height is the frame and header overhead plus every row's height, the fixed row
    // included. It is capped by the room below the grid in its parent or, without a parent, by the
    // screen height.
    int needed = height() - ClientHeight();
    for (int r = 0; r < RowCount(); ++r)
        needed += RowHeights(r);
    resize(width(), qMin(available, needed));
}

void TpelkGrid::CommitCell(int ACol, int ARow, const QString& Value)
{
    QString value = Value;
    bool valid = true;
    // OnCellValidate may change the text or refuse it; a refused value leaves the cell's old text.
    if (OnCellValidate)
        OnCellValidate(ACol, ARow, value, valid);
    if (!valid)
        return;
    SetCells(ACol, ARow, value);
    if (OnEditCellDone)
        OnEditCellDone(ACol, ARow);
    // The selection colour and hint show at once whether the cell is valid.
    CheckSelection(Col(), Row());
}

void TpelkGrid::FocusChanged(QWidget* Old, QWidget* Now)
{
    if (FDestroying || !Old || !Now)
        return;
    const bool wasIn = Old == this || isAncestorOf(Old);
    const bool nowIn = Now == this || isAncestorOf(Now);
    // Only leaving the grid for another control of its window counts; pop-ups
    // and other windows take the focus only for a while.
    if (!wasIn || nowIn || Now->window() != window())
        return;
    // An invalid grid asks the validator to keep the focus in it.
    if (!IsValid())
        Validator().KeepFocus(this);
}

void TpelkGrid::ColumnResized(int Section, int OldSize, int NewSize)
{
    Q_UNUSED(NewSize);
    // A user resize refused by OnColumnSize is undone. The undo sends sectionResized again, and
    // that nested call skips the question because FProgramResize is set.
    if (!FProgramResize && OnColumnSize) {
        bool allow = true;
        OnColumnSize(Section + FFixedCols, allow);
        if (!allow) {
            FProgramResize = true;
            horizontalHeader()->resizeSection(Section, OldSize);
            FProgramResize = false;
            return;
        }
    }
    if (OnColWidthsChanged)
        OnColWidthsChanged(this);
}

QModelIndex TpelkGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex target = QTableWidget::moveCursor(cursorAction, modifiers);
    const QModelIndex current = currentIndex();
    // Keyboard moves pass through SelectCell; a refused move gives back the current index, so the
    // cursor stays.
    if (target.isValid() && target != current && current.isValid()
        && !SelectCell(target.column() + FFixedCols, target.row() + FFixedRows))
        return current;
    return target;
}

bool TpelkGrid::MouseTargetAllowed(QMouseEvent* e)
{
    const QModelIndex target = indexAt(e->position().toPoint());
    // A click on the current cell or outside any cell is allowed without asking.
    if (!target.isValid() || target == currentIndex())
        return true;
    return SelectCell(target.column() + FFixedCols, target.row() + FFixedRows);
}

void TpelkGrid::mousePressEvent(QMouseEvent* e)
{
    FRefusedPress = false;
    // A refused press sets FRefusedPress, so the moves and the release after it are dropped too
    // and a drag cannot select past the refusal.
    if (!MouseTargetAllowed(e)) {
        FRefusedPress = true;
        e->accept();
        return;
    }
    QTableWidget::mousePressEvent(e);
}

void TpelkGrid::mouseMoveEvent(QMouseEvent* e)
{
    // While the left button is held, each move over another cell asks SelectCell again.
    if (FRefusedPress || ((e->buttons() & Qt::LeftButton) && !MouseTargetAllowed(e))) {
        e->accept();
        return;
    }
    QTableWidget::mouseMoveEvent(e);
}

void TpelkGrid::mouseReleaseEvent(QMouseEvent* e)
{
    if (FRefusedPress) {
        FRefusedPress = false;
        e->accept();
        return;
    }
    QTableWidget::mouseReleaseEvent(e);
}

void TpelkGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A refused double click also drops the release that follows.
    if (!MouseTargetAllowed(e)) {
        FRefusedPress = true;
        e->accept();
        return;
    }
    QTableWidget::mouseDoubleClickEvent(e);
}

bool TpelkGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Every edit trigger passes through CanEditCell, so read-only, fixed and refused cells never
    // open an editor.
    if (index.isValid() && !CanEditCell(index.column() + FFixedCols, index.row() + FFixedRows))
        return false;
    return QTableWidget::edit(index, trigger, event);
}

bool TpelkGrid::viewportEvent(QEvent* e)
{
    // OnGridHint may give a hint for the cell; an empty hint leaves the tooltip to the normal
    // handling.
    if (e->type() == QEvent::ToolTip && OnGridHint) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            QString hint;
            OnGridHint(index.column() + FFixedCols, index.row() + FFixedRows, hint);
            if (!hint.isEmpty()) {
                QToolTip::showText(help->globalPos(), hint, viewport());
                return true;
            }
        }
    }
    return QTableWidget::viewportEvent(e);
}

void FitColumnToClientWidth(TpelkGrid* Grid, int Index)
{
    if (!Grid || Index < 0 || Index >= Grid->ColCount())
        return;
    // Widens or narrows one column so the visible columns fill the client width, unless the column
    // would end up 10 pixels wide or less. Columns summing to 500 in a 450-pixel client width,
    // with the column at 120, give it 70.
    int sum = 0;
    for (int c = 0; c < Grid->ColCount(); ++c)
        if (!Grid->IsHiddenColumn(c))
            sum += Grid->ColWidths(c);
    const int width = Grid->ColWidths(Index);
    if (sum - Grid->ClientWidth() < width - 10)
        Grid->SetColWidths(Index, Grid->ClientWidth() + width - sum);
}

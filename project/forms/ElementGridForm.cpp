/*
 * Implements the shared grid side form. The constructor lays out the widgets, wires the grid's
 * callbacks and installs event filters, and then sets the record; InitializeGrid must follow
 * before the rows show data. FItems holds the elements in row order (data row r shows item r - 1,
 * and row 0 is the header). Each cell is written or validated by loading its element into the
 * single record FGDI and using that record's field, which RebuildColumns stores as the header
 * cell's object. FDontReact, set through TFlagScope around the form's own grid changes, keeps the
 * form from reacting to them. FPasting defers row writes and Modified reports until a paste ends.
 */
#include "project/forms/ElementGridForm.h"

#include "foundation/L_GDIRecord.h"
#include "foundation/controls/C_PELKTable.h"
#include "model/FieldStatusList.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementData.h"
#include "model/L_ElementDataList.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "model/forms/F_SelectFields.h"
#include "project/forms/GridFormTools.h"
#include "view/L_Clipboard.h"
#include "view/forms/F_Viewer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TElementGridForm::TElementGridForm(QWidget* AOwner, const QString& AGroupCaption, const QString& AInputCaption,
                                   std::unique_ptr<TGDIElementDataAbstract> ARecord)
    : QWidget(AOwner), FFields(std::make_unique<TGDIRecord>(true))
{
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(2, 2, 2, 2);

    chkDraw = new QCheckBox(QStringLiteral("Visa"), this);
    chkDraw->setChecked(true);
    Main->addWidget(chkDraw);
    FSettingsLayout = new QVBoxLayout;
    Main->addLayout(FSettingsLayout);

    GroupBox = new QGroupBox(AGroupCaption, this);
    auto* GroupLayout = new QVBoxLayout(GroupBox);
    gridPoints = new TpelkGrid(GroupBox);
    GroupLayout->addWidget(gridPoints, 1);
    auto* Bottom = new QHBoxLayout;
    btnDelete = NewButton(QStringLiteral("Radera"), GroupBox);
    btnFields = NewButton(QString::fromUtf8("Fält"), GroupBox);
    btnInput = NewButton(QStringLiteral("Ny"), GroupBox);
    Bottom->addWidget(btnDelete);
    Bottom->addStretch(1);
    Bottom->addWidget(btnFields);
    Bottom->addStretch(1);
    Bottom->addWidget(btnInput);
    GroupLayout->addLayout(Bottom);
    Main->addWidget(GroupBox, 1);

    actInput = new QAction(AInputCaption, this);

    gridPoints->SetFixedCols(0);
    gridPoints->SetFixedRows(1);
    gridPoints->SetEditing(true);
    gridPoints->SetRangeSelect(true);
    gridPoints->SetAdvanceOnEnter(true);
    gridPoints->setTabKeyNavigation(true);
    gridPoints->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gridPoints->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gridPoints->verticalHeader()->setDefaultSectionSize(RowHeight);
    gridPoints->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Only data rows that hold an element can be edited; the header row and rows past the list
    // give nullptr.
    gridPoints->OnCanEditCell = [this](int, int ARow, bool& CanEdit) { CanEdit = RowElement(ARow) != nullptr; };
    gridPoints->OnCellValidate = [this](int ACol, int ARow, QString& Value, bool& Valid) {
        CellValidate(ACol, ARow, Value, Valid);
    };
    // Alignment comes from the clones in FFields, which are in column order; the header row and
    // columns beyond them keep the default.
    gridPoints->OnGetAlignment = [this](int ACol, int ARow, Qt::Alignment& AAlignment) {
        const TGDIField* F =
            ARow >= 1 && ACol >= 0 && ACol < FFields->FieldCount(false) ? FFields->Fields(ACol) : nullptr;
        if (!F)
            return;
        AAlignment = (F->DataType() == gdtFloat || F->DataType() == gdtInteger ? Qt::AlignRight : Qt::AlignLeft) |
                     Qt::AlignVCenter;
    };
    // A resize only notes the column, and not while the form sets widths itself; the width is
    // stored once the widths-changed callback follows.
    gridPoints->OnColumnSize = [this](int ACol, bool&) {
        if (!FDontReact)
            FColSized = ACol;
    };
    gridPoints->OnColWidthsChanged = [this](QObject*) {
        if (FColSized >= 0)
            ColumnSized(FColSized);
        FColSized = -1;
    };
    // Qt's rows count from 0 without the header, so FixedRows is added to get the form's data-row
    // number; row -1 (no current cell) is ignored.
    connect(gridPoints, &QTableWidget::currentCellChanged, this, [this](int CurrentRow, int, int PreviousRow, int) {
        if (CurrentRow != PreviousRow && CurrentRow >= 0)
            RowChanged(CurrentRow + gridPoints->FixedRows());
    });
    // These filters feed eventFilter: keys for copy, paste and delete, and right clicks for the
    // field selection.
    gridPoints->installEventFilter(this);
    gridPoints->viewport()->installEventFilter(this);
    gridPoints->horizontalHeader()->viewport()->installEventFilter(this);

    connect(actInput, &QAction::triggered, this, [this] { GridAction(TGridAction::Input, -1); });
    connect(btnInput, &QPushButton::clicked, actInput, &QAction::trigger);
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(btnFields, &QPushButton::clicked, this, [this] { SelectFields(); });

    // The input action is offered in the drawing view's pop-up menu too, for
    // as long as the form lives.
    FView = ViewForm;
    if (FView)
        FView->AddContextAction(actInput);

    // SetRecord clears the grid's columns, so it must come after the grid is made.
    SetRecord(std::move(ARecord));
}

TElementGridForm::~TElementGridForm()
{
    if (FView)
        FView->RemoveContextAction(actInput);
    // The grid goes before the record its header cells point to.
    FDontReact = true;
    // Deleting GroupBox deletes the grid inside it. The null pointers make eventFilter and
    // resizeEvent skip their work for any later event.
    delete GroupBox;
    GroupBox = nullptr;
    gridPoints = nullptr;
}

void TElementGridForm::SetRecord(std::unique_ptr<TGDIElementDataAbstract> ARecord)
{
    // The header cells point into the record that goes now.
    FFields->Clear();
    // Dropping the columns removes the header objects that point at the old record's fields before
    // that record is freed.
    gridPoints->SetColCount(0);
    FGDI = std::move(ARecord);
    // The record's errors set FValidateError, which CellValidate reads after SetAsText, and are
    // passed on to FieldError.
    FGDI->SetOnError([this](TGDIError, const QString& Msg, bool& Handled) {
        Handled = true;
        FValidateError = true;
        FieldError(Msg);
    });
}

void TElementGridForm::InitializeGrid(TFieldStatusList* FieldStatus, const QStringList& AShownWhenNew)
{
    FFieldStatus = FieldStatus;
    if (FFieldStatus) {
        // Visibility from AShownWhenNew is applied only when the list had no statuses before, so
        // an existing choice of columns is kept.
        const bool bWasEmpty = FFieldStatus->Count() == 0;
        FFieldStatus->SetFieldsFromGDI(*FGDI);
        if (bWasEmpty)
            for (int i = 0; i < FFieldStatus->Count(); ++i) {
                TFieldStatus* S = FFieldStatus->GetStatus(i);
                S->SetVisible(AShownWhenNew.contains(S->FieldName(), Qt::CaseInsensitive));
            }
    }
    // Quiet, so the widths set by the rebuild are not taken as the user's resizes.
    TFlagScope Quiet(FDontReact);
    RebuildColumns();
    for (int r = 1; r <= FItems.Count(); ++r)
        WriteRow(r);
}

// --- columns and rows -------------------------------------------------------

TGDIField* TElementGridForm::ColumnField(int ACol) const
{
    // Returns nullptr for columns outside the grid and once the grid is gone.
    if (!gridPoints || ACol < 0 || ACol >= gridPoints->ColCount())
        return nullptr;
    return static_cast<TGDIField*>(gridPoints->Objects(ACol, 0));
}

// Columns follow the status list's order and take only visible statuses whose field the record
// has. Widths under 10 become 10; for example, a stored width of 0 shows as 10.
void TElementGridForm::RebuildColumns()
{
    FColSized = -1;
    std::vector<std::pair<TGDIField*, int>> Columns;
    if (FFieldStatus)
        for (int i = 0; i < FFieldStatus->Count(); ++i) {
            const TFieldStatus* S = FFieldStatus->GetStatus(i);
            if (!S->Visible())
                continue;
            if (TGDIField* F = FGDI->GetFieldByName(S->FieldName()))
                Columns.emplace_back(F, S->Width());
        }
    gridPoints->SetRowHeights(0, RowHeight);
    gridPoints->SetColCount(int(Columns.size()));
    gridPoints->SetRowCount(FItems.Count() + 1);
    FFields->Clear();
    for (int c = 0; c < int(Columns.size()); ++c) {
        TGDIField* F = Columns[size_t(c)].first;
        FFields->AddField(F->Clone());
        gridPoints->SetCells(c, 0, F->ShortDesc());
        gridPoints->SetObjects(c, 0, F);
        gridPoints->SetColWidths(c, std::max(Columns[size_t(c)].second, 10));
    }
}

void TElementGridForm::LoadRecord(TElementData* AElement)
{
    // Errors are ignored while loading, so a stored value the field refuses does not reach
    // FieldError. Modified is cleared so CellValidate can tell whether an edit changed the field.
    FGDI->SetIgnoreErrors(true);
    FGDI->SetToDefaults();
    FGDI->FromElementData(AElement);
    FGDI->SetModified(false);
    FGDI->SetIgnoreErrors(false);
}

void TElementGridForm::WriteRow(int ARow)
{
    TElementData* Element = RowElement(ARow);
    if (!Element)
        return;
    LoadRecord(Element);
    for (int c = 0; c < gridPoints->ColCount(); ++c)
        if (TGDIField* F = ColumnField(c))
            gridPoints->SetCellPELK(c, ARow, F->AsText());
    // The element is also kept as the object of the row's first cell; with no columns it is held
    // only in FItems.
    if (gridPoints->ColCount() > 0)
        gridPoints->SetObjects(0, ARow, Element);
}

TElementData* TElementGridForm::RowElement(int ARow) const
{
    if (ARow < 1 || ARow > FItems.Count())
        return nullptr;
    return dynamic_cast<TElementData*>(FItems.Data(ARow - 1));
}

int TElementGridForm::ElementRow(const TElementData* AElement) const
{
    // This is a linear search, so each lookup walks the list.
    for (int i = 0; i < FItems.Count(); ++i)
        if (FItems.Data(i) == AElement)
            return i + 1;
    return -1;
}

void TElementGridForm::ClearRows()
{
    {
        TFlagScope Quiet(FDontReact);
        FItems.Clear();
        // Only the header row remains.
        gridPoints->SetRowCount(1);
    }
    UpdateControls();
}

void TElementGridForm::RefreshRows()
{
    // A refresh asked for while the form is already updating the grid does nothing.
    if (FDontReact)
        return;
    TFlagScope Quiet(FDontReact);
    RebuildColumns();
    gridPoints->SetRowCount(FItems.Count() + 1);
    for (int r = 1; r <= FItems.Count(); ++r)
        WriteRow(r);
}

void TElementGridForm::AddRefreshRow(TElementData* AElement, bool bNew)
{
    if (!AElement)
        return;
    const int Existing = ElementRow(AElement);
    // With 3 elements listed, a new one becomes row 4 and the grid grows to 5 rows, counting the
    // header. An element that is already listed only has its row rewritten.
    if (Existing < 0 && FPasting) {
        // A pasted block's rows are written once, at its end.
        FItems.AddData(AElement->ElementId(), AElement);
        return;
    }
    {
        TFlagScope Quiet(FDontReact);
        if (Existing < 0) {
            FItems.AddData(AElement->ElementId(), AElement);
            const int Row = FItems.Count();
            gridPoints->SetRowCount(Row + 1);
            WriteRow(Row);
            if (bNew)
                ShowNewRow(Row);
        } else {
            WriteRow(Existing);
        }
    }
    UpdateControls();
    FitColumns();
}

void TElementGridForm::ShowNewRow(int ARow)
{
    ShowRow(ARow, gridPoints->Col());
}

void TElementGridForm::RemoveRow(TElementData* AElement)
{
    TFlagScope Quiet(FDontReact);
    const int Row = ElementRow(AElement);
    if (Row < 0)
        return;
    // The index into FItems is Row - 1 and the grid's model row is Row - FixedRows; both are
    // removed so they stay in step.
    FItems.Delete(Row - 1);
    gridPoints->removeRow(Row - gridPoints->FixedRows());
}

void TElementGridForm::ShowRow(int ARow, int ACol)
{
    // A negative column (no current cell) becomes 0.
    ACol = std::max(ACol, 0);
    gridPoints->FocusCell(ACol, ARow);
    gridPoints->scrollTo(gridPoints->model()->index(ARow - gridPoints->FixedRows(), ACol),
                         QAbstractItemView::PositionAtCenter);
}

void TElementGridForm::SelectRowOf(TElementDataList* ASelection)
{
    // Only a selection of exactly one element is shown. An empty or multiple selection, or an
    // element this form does not list, leaves the grid as it is.
    if (FDontReact || !ASelection || ASelection->Count() != 1)
        return;
    // Quiet, so moving to the row does not send the selection back to the view through RowChanged.
    TFlagScope Quiet(FDontReact);
    const int Row = ElementRow(ASelection->GetElementData(0));
    if (Row >= 0)
        ShowSelectedRow(Row);
}

void TElementGridForm::ShowSelectedRow(int ARow)
{
    ShowRow(ARow, gridPoints->Col());
    gridPoints->selectRow(ARow - gridPoints->FixedRows());
}

void TElementGridForm::RowChanged(int NewRow)
{
    // With "Visa" off, making a row current selects nothing in the view.
    if (FDontReact || !chkDraw->isChecked())
        return;
    TFlagScope Quiet(FDontReact);
    if (TElementData* e = RowElement(NewRow)) {
        TIDObjectList IDs(false);
        IDs.Add(e->ElementId());
        GetObserver().ExecuteSetSelection(&IDs);
    }
}

void TElementGridForm::ColumnSized(int ACol)
{
    TGDIField* F = ColumnField(ACol);
    if (!F || !FFieldStatus)
        return;
    // The user's width is stored in the field's status so that RebuildColumns restores it.
    if (TFieldStatus* S = FFieldStatus->GetByName(F->FieldName()))
        S->SetWidth(gridPoints->ColWidths(ACol));
}

// --- editing ----------------------------------------------------------------

void TElementGridForm::FieldError(const QString&) {}

void TElementGridForm::CellValidate(int ACol, int ARow, QString& Value, bool& Valid)
{
    TGDIField* Field = ColumnField(ACol);
    TElementData* Element = RowElement(ARow);
    if (!Field || !Element)
        return;
    // The element's values are loaded first, so the field's other values and any checks of the
    // record start from that element.
    LoadRecord(Element);
    FValidateError = false;
    Field->SetAsText(Value);
    Valid = !FValidateError;
    if (!Valid)
        return;
    // An accepted text is replaced by the field's own formatting.
    Value = Field->AsText();
    // Only a changed field is written back to the element. It is reported as Modified only outside
    // a paste.
    if (!Field->Modified())
        return;
    FGDI->ToElementData(Element);
    if (!FPasting)
        GridAction(TGridAction::Modified, Element->ElementId());
}

// --- clipboard --------------------------------------------------------------

void TElementGridForm::CopyBlock()
{
    CopyGridSelection(gridPoints);
}

void TElementGridForm::PasteBlock()
{
    TClipboardGrid Block;
    if (!ReadClipboardTable(Block, this) || Block.RowCount() == 0 || gridPoints->ColCount() == 0)
        return;

    // StartPaste and EndPaste bracket the paste for the section, and rows beyond the last element
    // are made through AddNewItem.
    GridAction(TGridAction::StartPaste, -1);
    TGridPasteResult Pasted;
    {
        TFlagScope Pasting(FPasting);
        Pasted = PasteTableIntoGrid(
            Block, {gridPoints, FGDI.get(), [this] { return FItems.Count(); },
                    [this] { GridAction(TGridAction::AddNewItem, -1); },
                    [this](int ARow) { return RowElement(ARow); }, [this](int ACol) { return ColumnField(ACol); }});
        {
            TFlagScope Quiet(FDontReact);
            gridPoints->SetSelection(Pasted.Range);
        }
        // EndPaste runs while FPasting still holds, so elements added then are only collected in
        // FItems.
        GridAction(TGridAction::EndPaste, -1);
    }
    // Runs after FPasting drops, writing every row collected during the paste.
    RefreshRows();
    UpdateControls();
    FitColumns();
    // The pasted range is selected again after the rebuild.
    if (Pasted.Range.isValid()) {
        TFlagScope Quiet(FDontReact);
        gridPoints->SetSelection(Pasted.Range);
    }
    // Rows the paste could not take are reported under the form's title.
    ReportRowsLeftOut(Pasted.LeftOut, windowTitle(), this);
}

// --- delete and fields ------------------------------------------------------

void TElementGridForm::DeleteSelected()
{
    // Nothing happens when the current row holds no element, even if other rows are selected.
    if (!RowElement(gridPoints->Row()))
        return;
    TElementDataList Doomed(false);
    int TopRow = 1;
    {
        TFlagScope Quiet(FDontReact);
        // The top visible row is noted so the grid scrolls back near it after the rebuild. It is
        // clamped to 1..count; for example, top row 8 with 5 elements left scrolls to row 5.
        TopRow = gridPoints->rowAt(0) + gridPoints->FixedRows();
        for (int r : SelectedGridRows(gridPoints))
            if (TElementData* e = RowElement(r))
                Doomed.Add(e);
        GetObserver().ExecuteDeleteElements(&Doomed);
    }
    RefreshRows();
    if (FItems.Count() > 0) {
        const int Row = std::clamp(TopRow, 1, FItems.Count());
        gridPoints->scrollTo(gridPoints->model()->index(Row - gridPoints->FixedRows(), 0),
                             QAbstractItemView::PositionAtTop);
    }
    UpdateControls();
}

void TElementGridForm::SelectFields()
{
    if (!FFieldStatus)
        return;
    TfrmSelectFields Dialog(this);
    // On confirmation the columns are rebuilt from the changed statuses.
    if (Dialog.Execute(*FFieldStatus))
        RefreshRows();
}

// --- controls and events ----------------------------------------------------

void TElementGridForm::UpdateControls()
{
    // "Ny" is enabled only while "Visa" is on, and "Radera" only while any element is listed.
    const bool Allow = chkDraw->isChecked();
    actInput->setEnabled(Allow);
    btnInput->setEnabled(Allow);
    btnDelete->setEnabled(FItems.Count() > 0);
}

bool TElementGridForm::GridKey(QKeyEvent* AEvent)
{
    const bool bCtrl = AEvent->modifiers() & Qt::ControlModifier;
    const int Key = AEvent->key();
    if (bCtrl && (Key == Qt::Key_V || Key == 118)) {
        // Ctrl+V is taken even when the clipboard has no text, so the grid does nothing further
        // with it.
        if (ClipboardHasFormat(CF_UNICODETEXT) || ClipboardHasFormat(CF_TEXT))
            PasteBlock();
        return true;
    }
    if (bCtrl && (Key == Qt::Key_C || Key == 99)) {
        CopyBlock();
        return true;
    }
    // While a cell is edited its editor has the keys, not the grid.
    if (Key == Qt::Key_Delete && btnDelete->isEnabled() && QApplication::focusWidget() == gridPoints) {
        DeleteSelected();
        return true;
    }
    return false;
}

bool TElementGridForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (!gridPoints)
        return QWidget::eventFilter(AWatched, AEvent);
    if (AWatched == gridPoints && AEvent->type() == QEvent::KeyPress)
        return GridKey(static_cast<QKeyEvent*>(AEvent));
    if (AEvent->type() == QEvent::MouseButtonPress) {
        auto* M = static_cast<QMouseEvent*>(AEvent);
        const bool bHeader = AWatched == gridPoints->horizontalHeader()->viewport();
        const bool bBody = AWatched == gridPoints->viewport();
        // A right click on the header, or on the body of a grid with no columns, opens the field
        // selection, so columns can be chosen even when none show.
        if (M->button() == Qt::RightButton && (bHeader || (bBody && gridPoints->ColCount() == 0))) {
            SelectFields();
            return true;
        }
        // A click in a grid with only the header row gives the grid focus, so its keys reach
        // GridKey.
        if (bBody && gridPoints->RowCount() == 1)
            gridPoints->setFocus();
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TElementGridForm::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    if (gridPoints)
        FitColumns();
}

bool TElementGridForm::DrawPoints() const
{
    return chkDraw->isChecked();
}

void TElementGridForm::SetDrawPoints(bool Value)
{
    // No signal of the check box is connected here, so the controls are updated directly.
    chkDraw->setChecked(Value);
    UpdateControls();
}

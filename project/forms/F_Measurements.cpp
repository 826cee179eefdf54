#include "project/forms/F_Measurements.h"

#include "foundation/L_GDIRecord.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/L_PelkForm.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/Observer.h"
#include "model/Preferences.h"
#include "model/QIRData.h"
#include "model/UnitDefinitions.h"
#include "model/forms/F_SelectFields.h"
#include "print/PrintTypes.h"
#include "project/MonitorMeasurementFile.h"
#include "project/forms/GridFormTools.h"
#include "view/L_Clipboard.h"
#include "view/forms/F_Viewer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QToolButton* NewFontButton(QWidget* AParent)
{
    auto* B = new QToolButton(AParent);
    B->setText(QStringLiteral("A"));
    B->setAutoRaise(true);
    return B;
}

void FillDecimals(QComboBox* AList)
{
    AList->clear();
    AList->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
}

QString ChosenField(const QComboBox* AList)
{
    return AList->currentData().toString();
}

// The first item whose field name equals AName without regard to case;
// "<inget>" when none does.
void ChooseField(QComboBox* AList, const QString& AName)
{
    int Index = 0;
    if (!AName.isEmpty())
        for (int i = 1; i < AList->count(); ++i)
            if (AList->itemData(i).toString().compare(AName, Qt::CaseInsensitive) == 0) {
                Index = i;
                break;
            }
    AList->setCurrentIndex(Index);
}

void ChooseDecimals(QComboBox* AList, int AValue)
{
    AList->setCurrentIndex(std::clamp(AValue, 0, AList->count() - 1));
}

} // namespace

TfrmMeasurements::TfrmMeasurements(QWidget* AOwner) : QWidget(AOwner), FFields(std::make_unique<TGDIRecord>(true))
{
    setWindowTitle(QString::fromUtf8("Mätningar"));
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(2, 2, 2, 2);

    chkDrawPoints = new QCheckBox(QStringLiteral("Visa"), this);
    chkDrawPoints->setChecked(true);
    Main->addWidget(chkDrawPoints);

    auto* Labels = new QGridLayout;
    Label2 = new QLabel(QStringLiteral("decimaler"), this);
    lblLabel = new QLabel(QStringLiteral("Etikett 1"), this);
    Label1 = new QLabel(QStringLiteral("Etikett 2"), this);
    cbField1 = new QComboBox(this);
    cbField2 = new QComboBox(this);
    cbDecimals1 = new QComboBox(this);
    cbDecimals2 = new QComboBox(this);
    btnFont1 = NewFontButton(this);
    btnFont2 = NewFontButton(this);
    cbField1->setMaxVisibleItems(20);
    cbField2->setMaxVisibleItems(20);
    Labels->addWidget(Label2, 0, 2);
    Labels->addWidget(lblLabel, 1, 0);
    Labels->addWidget(cbField1, 1, 1);
    Labels->addWidget(cbDecimals1, 1, 2);
    Labels->addWidget(btnFont1, 1, 3);
    Labels->addWidget(Label1, 2, 0);
    Labels->addWidget(cbField2, 2, 1);
    Labels->addWidget(cbDecimals2, 2, 2);
    Labels->addWidget(btnFont2, 2, 3);
    Labels->setColumnStretch(1, 1);
    Main->addLayout(Labels);

    GroupPoints = new QGroupBox(QString::fromUtf8("Mätningar"), this);
    auto* GroupLayout = new QVBoxLayout(GroupPoints);
    gridPoints = new TpelkGrid(GroupPoints);
    GroupLayout->addWidget(gridPoints, 1);
    auto* Bottom = new QHBoxLayout;
    btnMeasurementDelete = NewButton(QStringLiteral("Radera"), GroupPoints);
    btnFields = NewButton(QString::fromUtf8("Fält"), GroupPoints);
    btnMeasurementInput = NewButton(QStringLiteral("Ny"), GroupPoints);
    Bottom->addWidget(btnMeasurementDelete);
    Bottom->addStretch(1);
    Bottom->addWidget(btnFields);
    Bottom->addStretch(1);
    Bottom->addWidget(btnMeasurementInput);
    GroupLayout->addLayout(Bottom);
    Main->addWidget(GroupPoints, 1);

    actInputMeasurement = new QAction(QString::fromUtf8("Ny mätning"), this);

    gridPoints->SetFixedCols(0);
    gridPoints->SetFixedRows(1);
    gridPoints->SetEditing(true);
    gridPoints->SetRangeSelect(true);
    gridPoints->SetAdvanceOnEnter(true);
    gridPoints->setTabKeyNavigation(true);
    gridPoints->verticalHeader()->setDefaultSectionSize(RowHeight);
    gridPoints->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    gridPoints->OnCanEditCell = [this](int, int ARow, bool& CanEdit) { CanEdit = RowMeasurement(ARow) != nullptr; };
    gridPoints->OnCellValidate = [this](int ACol, int ARow, QString& Value, bool& Valid) {
        CellValidate(ACol, ARow, Value, Valid);
    };
    gridPoints->OnGetAlignment = [this](int ACol, int ARow, Qt::Alignment& AAlignment) {
        const TGDIField* F = ARow >= 1 && ACol >= 0 && ACol < FFields->FieldCount(false) ? FFields->Fields(ACol)
                                                                                         : nullptr;
        if (!F)
            return;
        AAlignment = (F->DataType() == gdtFloat || F->DataType() == gdtInteger ? Qt::AlignRight : Qt::AlignLeft) |
                     Qt::AlignVCenter;
    };
    gridPoints->OnColumnSize = [this](int ACol, bool&) {
        if (!FDontReact)
            FColSized = ACol;
    };
    gridPoints->OnColWidthsChanged = [this](QObject*) {
        if (FColSized >= 0)
            ColumnSized(FColSized);
        FColSized = -1;
    };
    connect(gridPoints, &QTableWidget::currentCellChanged, this, [this](int CurrentRow, int, int PreviousRow, int) {
        if (CurrentRow != PreviousRow && CurrentRow >= 0)
            RowChanged(CurrentRow + gridPoints->FixedRows());
    });
    gridPoints->installEventFilter(this);
    gridPoints->viewport()->installEventFilter(this);
    gridPoints->horizontalHeader()->viewport()->installEventFilter(this);

    connect(chkDrawPoints, &QCheckBox::clicked, this, [this] {
        Action(matTogglePoints, -1);
        UpdateControls();
    });
    for (QComboBox* List : {cbField1, cbField2, cbDecimals1, cbDecimals2})
        connect(List, &QComboBox::activated, this, [this] { Action(matLabels, 0); });
    connect(btnFont1, &QToolButton::clicked, this, [this] {
        if (FFont1 && FFont1->EditScaled(FScaler, this))
            Action(matFont, -1);
    });
    connect(btnFont2, &QToolButton::clicked, this, [this] {
        if (FFont2 && FFont2->EditScaled(FScaler, this))
            Action(matFont, -1);
    });
    connect(actInputMeasurement, &QAction::triggered, this, [this] { Action(matInput, -1); });
    connect(btnMeasurementInput, &QPushButton::clicked, actInputMeasurement, &QAction::trigger);
    connect(btnMeasurementDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(btnFields, &QPushButton::clicked, this, [this] { SelectFields(); });

    // "Ny mätning" is offered in the drawing view's pop-up menu too, for as
    // long as the form lives.
    FView = ViewForm;
    if (FView)
        FView->AddContextAction(actInputMeasurement);

    FillLabelLists();
    ClearAll();
}

TfrmMeasurements::~TfrmMeasurements()
{
    // The monitor goes first: it works on the rows' measurements.
    FMonitor.reset();
    if (FView)
        FView->RemoveContextAction(actInputMeasurement);
    // The grid goes before the record its header cells point to.
    FDontReact = true;
    delete GroupPoints;
    GroupPoints = nullptr;
    gridPoints = nullptr;
}

void TfrmMeasurements::Action(TMeasurementActionType ActionType, int AIndex)
{
    if (FOnAction)
        FOnAction(ActionType, AIndex);
}

void TfrmMeasurements::Initialize(TOnMeasurementAction OnAction, TFieldStatusList* FieldStatus, TViewScaler* AScaler)
{
    FOnAction = std::move(OnAction);
    FFieldStatus = FieldStatus;
    FScaler = AScaler;
    if (FFieldStatus) {
        const bool bWasEmpty = FFieldStatus->Count() == 0;
        FFieldStatus->SetFieldsFromGDI(*FGDI);
        if (bWasEmpty) {
            // A new project: the number, the position and the value of every
            // active indicator.
            QStringList Shown = {QStringLiteral("NUMBER"), QStringLiteral("X"), QStringLiteral("Y")};
            TProjectUnitDefinitionList& Defs = ProjectUnitDefs();
            for (int i = 0; i < Defs.Count(); ++i)
                if (Defs.IsActive(i))
                    Shown << QStringLiteral("VALUE") + QString::number(i + 1);
            for (int i = 0; i < FFieldStatus->Count(); ++i) {
                TFieldStatus* S = FFieldStatus->GetStatus(i);
                S->SetVisible(Shown.contains(S->FieldName(), Qt::CaseInsensitive));
            }
        }
    }
    TFlagScope Quiet(FDontReact);
    RebuildColumns();
    for (int r = 1; r <= FItems.Count(); ++r)
        WriteRow(r);
}

// --- label lists ------------------------------------------------------------

void TfrmMeasurements::FillLabelLists()
{
    FDontReact = false;
    FPasting = false;
    FColSized = -1;
    // The header cells point into the record that goes now.
    FFields->Clear();
    gridPoints->SetColCount(0);
    FGDI = std::make_unique<TGDI_Measurement>();
    // A refused text only marks the cell invalid: the grid does not take it.
    FGDI->SetOnError([this](TGDIError, const QString&, bool& Handled) {
        Handled = true;
        FValidateError = true;
    });
    for (QComboBox* List : {cbField1, cbField2}) {
        List->clear();
        List->addItem(QStringLiteral("<inget>"), QString());
        for (TGDIField* F : *FGDI)
            List->addItem(F->ShortDesc(), F->FieldName());
        List->setCurrentIndex(0);
    }
    FillDecimals(cbDecimals1);
    FillDecimals(cbDecimals2);
    ChooseDecimals(cbDecimals1, TPreferences::GetInstance().NrOfDecimals());
    ChooseDecimals(cbDecimals2, cbDecimals1->currentIndex());
}

void TfrmMeasurements::UpdateUnits()
{
    FillLabelLists();
    if (FFieldStatus)
        FFieldStatus->SetFieldsFromGDI(*FGDI);
    RefreshAll();
}

// --- columns and rows -------------------------------------------------------

TGDIField* TfrmMeasurements::ColumnField(int ACol) const
{
    if (!gridPoints || ACol < 0 || ACol >= gridPoints->ColCount())
        return nullptr;
    return static_cast<TGDIField*>(gridPoints->Objects(ACol, 0));
}

void TfrmMeasurements::RebuildColumns()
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

void TfrmMeasurements::LoadRecord(TMeasurementED* AMeasurement)
{
    FGDI->SetIgnoreErrors(true);
    FGDI->SetToDefaults();
    FGDI->FromElementData(AMeasurement);
    FGDI->SetModified(false);
    FGDI->SetIgnoreErrors(false);
}

void TfrmMeasurements::WriteRow(int ARow)
{
    TMeasurementED* Meas = RowMeasurement(ARow);
    if (!Meas)
        return;
    LoadRecord(Meas);
    for (int c = 0; c < gridPoints->ColCount(); ++c)
        if (TGDIField* F = ColumnField(c))
            gridPoints->SetCellPELK(c, ARow, F->AsText());
    if (gridPoints->ColCount() > 0)
        gridPoints->SetObjects(0, ARow, Meas);
}

TMeasurementED* TfrmMeasurements::RowMeasurement(int ARow) const
{
    if (ARow < 1 || ARow > FItems.Count())
        return nullptr;
    return dynamic_cast<TMeasurementED*>(FItems.Data(ARow - 1));
}

int TfrmMeasurements::ItemRow(const TElementData* AElement) const
{
    for (int i = 0; i < FItems.Count(); ++i)
        if (FItems.Data(i) == AElement)
            return i + 1;
    return -1;
}

void TfrmMeasurements::ClearAll()
{
    TFlagScope Quiet(FDontReact);
    FItems.Clear();
    gridPoints->SetRowCount(1);
    UpdateControls();
}

void TfrmMeasurements::RefreshAll()
{
    if (FDontReact)
        return;
    TFlagScope Quiet(FDontReact);
    RebuildColumns();
    gridPoints->SetRowCount(FItems.Count() + 1);
    for (int r = 1; r <= FItems.Count(); ++r)
        WriteRow(r);
}

void TfrmMeasurements::AddRefreshItem(TMeasurementED* AMeasurement, bool bNew)
{
    if (!AMeasurement)
        return;
    const int Existing = ItemRow(AMeasurement);
    if (Existing < 0 && FPasting) {
        // A pasted block's rows are written once, at its end.
        FItems.AddData(AMeasurement->ElementId(), AMeasurement);
        return;
    }
    TFlagScope Quiet(FDontReact);
    if (Existing < 0) {
        FItems.AddData(AMeasurement->ElementId(), AMeasurement);
        const int Row = FItems.Count();
        gridPoints->SetRowCount(Row + 1);
        WriteRow(Row);
        if (bNew && gridPoints->ColCount() > 0) {
            // The new point's row, ready for its value in the last column.
            const int Last = gridPoints->ColCount() - 1;
            ShowRow(Row, Last);
            gridPoints->setFocus();
            static_cast<QAbstractItemView*>(gridPoints)->edit(gridPoints->model()->index(Row - gridPoints->FixedRows(), Last));
        }
    } else {
        WriteRow(Existing);
    }
    btnMeasurementDelete->setEnabled(true);
}

void TfrmMeasurements::RemoveItem(TMeasurementED* AMeasurement)
{
    TFlagScope Quiet(FDontReact);
    const int Row = ItemRow(AMeasurement);
    if (Row < 0)
        return;
    FItems.Delete(Row - 1);
    gridPoints->removeRow(Row - gridPoints->FixedRows());
}

void TfrmMeasurements::ShowRow(int ARow, int ACol)
{
    gridPoints->FocusCell(std::max(ACol, 0), ARow);
    gridPoints->scrollTo(gridPoints->model()->index(ARow - gridPoints->FixedRows(), std::max(ACol, 0)),
                         QAbstractItemView::PositionAtCenter);
}

void TfrmMeasurements::SetSelection(TElementDataList* ASelection)
{
    if (FDontReact || !ASelection || ASelection->Count() != 1)
        return;
    TFlagScope Quiet(FDontReact);
    const int Row = ItemRow(ASelection->GetElementData(0));
    // The current row already shows it (a point just placed keeps its open
    // editor).
    if (Row < 0 || Row == gridPoints->Row())
        return;
    ShowRow(Row, gridPoints->Col());
    gridPoints->selectRow(Row - gridPoints->FixedRows());
}

void TfrmMeasurements::RowChanged(int NewRow)
{
    if (FDontReact || !chkDrawPoints->isChecked())
        return;
    TFlagScope Quiet(FDontReact);
    if (TMeasurementED* m = RowMeasurement(NewRow)) {
        TIDObjectList IDs(false);
        IDs.Add(m->ElementId());
        GetObserver().ExecuteSetSelection(&IDs);
    }
}

void TfrmMeasurements::ColumnSized(int ACol)
{
    TGDIField* F = ColumnField(ACol);
    if (!F || !FFieldStatus)
        return;
    if (TFieldStatus* S = FFieldStatus->GetByName(F->FieldName()))
        S->SetWidth(gridPoints->ColWidths(ACol));
}

// --- editing ----------------------------------------------------------------

void TfrmMeasurements::CellValidate(int ACol, int ARow, QString& Value, bool& Valid)
{
    TGDIField* Field = ColumnField(ACol);
    TMeasurementED* Meas = RowMeasurement(ARow);
    if (!Field || !Meas)
        return;
    LoadRecord(Meas);
    FValidateError = false;
    Field->SetAsText(Value);
    Valid = !FValidateError;
    if (!Valid)
        return;
    Value = Field->AsText();
    if (!Field->Modified())
        return;
    FGDI->ToElementData(Meas);
    if (!FPasting)
        Action(matModified, Meas->ElementId());
}

// --- clipboard --------------------------------------------------------------

void TfrmMeasurements::PasteBlock()
{
    TClipboardGrid Block;
    if (!ReadClipboardTable(Block, this) || Block.RowCount() == 0 || gridPoints->ColCount() == 0)
        return;

    Action(matStartPaste, -1);
    TGridPasteResult Pasted;
    {
        TFlagScope Pasting(FPasting);
        Pasted = PasteTableIntoGrid(
            Block, {gridPoints, FGDI.get(), [this] { return FItems.Count(); },
                    [this] { Action(matAddNewItem, -1); }, [this](int ARow) { return RowMeasurement(ARow); },
                    [this](int ACol) { return ColumnField(ACol); }});
        {
            TFlagScope Quiet(FDontReact);
            gridPoints->SetSelection(Pasted.Range);
        }
        Action(matEndPaste, -1);
    }
    RefreshAll();
    UpdateControls();
    if (Pasted.Range.isValid()) {
        TFlagScope Quiet(FDontReact);
        gridPoints->SetSelection(Pasted.Range);
    }
    ReportRowsLeftOut(Pasted.LeftOut, windowTitle(), this);
}

// --- delete and fields ------------------------------------------------------

void TfrmMeasurements::DeleteSelected()
{
    if (!RowMeasurement(gridPoints->Row()))
        return;
    TElementDataList Doomed(false);
    int TopRow = 1;
    {
        TFlagScope Quiet(FDontReact);
        TopRow = gridPoints->rowAt(0) + gridPoints->FixedRows();
        for (int r : SelectedGridRows(gridPoints))
            if (TMeasurementED* m = RowMeasurement(r))
                Doomed.Add(m);
        GetObserver().ExecuteDeleteElements(&Doomed);
    }
    RefreshAll();
    if (FItems.Count() > 0) {
        const int Row = std::clamp(TopRow, 1, FItems.Count());
        gridPoints->scrollTo(gridPoints->model()->index(Row - gridPoints->FixedRows(), 0),
                             QAbstractItemView::PositionAtTop);
    }
    UpdateControls();
}

void TfrmMeasurements::SelectFields()
{
    if (!FFieldStatus)
        return;
    TfrmSelectFields Dialog(this);
    if (Dialog.Execute(*FFieldStatus))
        RefreshAll();
}

// --- the live monitor -------------------------------------------------------

void TfrmMeasurements::ToggleMonitor()
{
    if (FMonitor) {
        StopMonitor();
        return;
    }
    FMonitor = std::make_unique<TMonitorMeasurementFile>(&FItems,
                                                         [this](TMonitorMeasurementFile*) { Action(matMonitor, -1); });
    FMonitor->StartWatching();
}

void TfrmMeasurements::StopMonitor()
{
    if (!FMonitor)
        return;
    FMonitor->StopWatching();
    FMonitor.reset();
}

// --- controls ---------------------------------------------------------------

void TfrmMeasurements::UpdateControls()
{
    const bool Allow = chkDrawPoints->isChecked();
    actInputMeasurement->setEnabled(Allow);
    btnMeasurementInput->setEnabled(Allow);
    btnMeasurementDelete->setEnabled(FItems.Count() > 0);
    for (QComboBox* List : {cbField1, cbField2, cbDecimals1, cbDecimals2})
        List->setEnabled(Allow);
}

QString TfrmMeasurements::FieldLabel1() const
{
    return ChosenField(cbField1);
}

void TfrmMeasurements::SetFieldLabel1(const QString& Value)
{
    ChooseField(cbField1, Value);
}

QString TfrmMeasurements::FieldLabel2() const
{
    return ChosenField(cbField2);
}

void TfrmMeasurements::SetFieldLabel2(const QString& Value)
{
    ChooseField(cbField2, Value);
}

int TfrmMeasurements::Decimals1() const
{
    return std::max(cbDecimals1->currentIndex(), 0);
}

void TfrmMeasurements::SetDecimals1(int Value)
{
    ChooseDecimals(cbDecimals1, Value);
}

int TfrmMeasurements::Decimals2() const
{
    return std::max(cbDecimals2->currentIndex(), 0);
}

void TfrmMeasurements::SetDecimals2(int Value)
{
    ChooseDecimals(cbDecimals2, Value);
}

void TfrmMeasurements::SetFonts(TFontSettings* AFont1, TFontSettings* AFont2)
{
    FFont1 = AFont1;
    FFont2 = AFont2;
}

bool TfrmMeasurements::DrawPoints() const
{
    return chkDrawPoints->isChecked();
}

void TfrmMeasurements::SetDrawPoints(bool Value)
{
    chkDrawPoints->setChecked(Value);
    UpdateControls();
}

// --- events -----------------------------------------------------------------

bool TfrmMeasurements::GridKey(QKeyEvent* AEvent)
{
    const bool bCtrl = AEvent->modifiers() & Qt::ControlModifier;
    const int Key = AEvent->key();
    if (bCtrl && (Key == Qt::Key_A || Key == 97)) {
        if (gridPoints->RowCount() > 1 && gridPoints->ColCount() > 0) {
            gridPoints->FocusCell(0, 1);
            gridPoints->SetSelection(QRect(QPoint(0, 1), QPoint(0, 1)));
        }
        return true;
    }
    if (bCtrl && (Key == Qt::Key_V || Key == 118)) {
        if (ClipboardHasFormat(CF_UNICODETEXT) || ClipboardHasFormat(CF_TEXT))
            PasteBlock();
        return true;
    }
    if (bCtrl && (Key == Qt::Key_C || Key == 99)) {
        CopyGridSelection(gridPoints);
        return true;
    }
    // While a cell is edited its editor has the keys, not the grid.
    if (Key == Qt::Key_Delete && btnMeasurementDelete->isEnabled() && QApplication::focusWidget() == gridPoints) {
        DeleteSelected();
        return true;
    }
    return false;
}

bool TfrmMeasurements::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (!gridPoints)
        return QWidget::eventFilter(AWatched, AEvent);
    if (AWatched == gridPoints && AEvent->type() == QEvent::KeyPress)
        return GridKey(static_cast<QKeyEvent*>(AEvent));
    if (AEvent->type() == QEvent::MouseButtonPress) {
        auto* M = static_cast<QMouseEvent*>(AEvent);
        const bool bHeader = AWatched == gridPoints->horizontalHeader()->viewport();
        const bool bBody = AWatched == gridPoints->viewport();
        if (M->button() == Qt::RightButton && (bHeader || (bBody && gridPoints->ColCount() == 0))) {
            SelectFields();
            return true;
        }
        if (bBody && gridPoints->RowCount() == 1)
            gridPoints->setFocus();
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void InstallMeasurementForm()
{
    SetMeasurementFormFactory([](QWidget* DockSite) -> std::unique_ptr<TMeasurementSideForm> {
        auto Form = std::make_unique<TfrmMeasurements>(DockSite);
        DockFilling(Form.get(), DockSite);
        return Form;
    });
}

#include "project/forms/F_Sources.h"

#include "containers/L_GENList.h"
#include "foundation/L_GDIRecord.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "foundation/controls/L_PelkForm.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/Observer.h"
#include "model/Preferences.h"
#include "model/QIRData.h"
#include "model/forms/F_SelectFields.h"
#include "project/forms/GridFormTools.h"
#include "print/PrintTypes.h"
#include "view/L_Clipboard.h"
#include "view/forms/F_Viewer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TfrmSources::TfrmSources(QWidget* AOwner)
    : QWidget(AOwner), FGDI(std::make_unique<TGDI_Source>()), FFields(std::make_unique<TGDIRecord>(true))
{
    setWindowTitle(QString::fromUtf8("Källor"));
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(2, 2, 2, 2);

    chkDrawSources = new QCheckBox(QStringLiteral("Visa"), this);
    chkDrawSources->setChecked(true);
    Main->addWidget(chkDrawSources);

    auto* LabelRow = new QHBoxLayout;
    lblLabel = new QLabel(QStringLiteral("Etikett(er)"), this);
    cbField1 = new QComboBox(this);
    cbField1->setMaxVisibleItems(20);
    LabelRow->addWidget(lblLabel);
    LabelRow->addWidget(cbField1, 1);
    Main->addLayout(LabelRow);

    auto* DecimalsRow = new QHBoxLayout;
    cbDecimals1 = new QComboBox(this);
    cbDecimals1->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    Label2 = new QLabel(QStringLiteral("decimaler"), this);
    btnFont = new QToolButton(this);
    btnFont->setText(QStringLiteral("A"));
    btnFont->setAutoRaise(true);
    DecimalsRow->addWidget(cbDecimals1);
    DecimalsRow->addWidget(Label2);
    DecimalsRow->addStretch(1);
    DecimalsRow->addWidget(btnFont);
    Main->addLayout(DecimalsRow);

    auto* HeightRow = new QHBoxLayout;
    Label1 = new QLabel(QString::fromUtf8("Beräkning av höjd [m]"), this);
    edCalcHeight = new TPelkDoubleEdit(this);
    edCalcHeight->SetMinValue(0);
    edCalcHeight->SetMaxValue(TSourceSection::MaxCalcHeight);
    edCalcHeight->SetNumberOfDecimals(2);
    edCalcHeight->SetEmptyString(QStringLiteral("0"));
    edCalcHeight->SetAlignment(Qt::AlignRight);
    HeightRow->addWidget(Label1);
    HeightRow->addWidget(edCalcHeight, 1);
    Main->addLayout(HeightRow);

    RzGroupBox1 = new QGroupBox(QString::fromUtf8("Källor"), this);
    auto* GroupLayout = new QVBoxLayout(RzGroupBox1);
    gridPoints = new TpelkGrid(RzGroupBox1);
    GroupLayout->addWidget(gridPoints, 1);
    auto* Bottom = new QHBoxLayout;
    btnSourceDelete = NewButton(QStringLiteral("Radera"), RzGroupBox1);
    btnFields = NewButton(QString::fromUtf8("Fält"), RzGroupBox1);
    btnSourceInput = NewButton(QStringLiteral("Ny"), RzGroupBox1);
    Bottom->addWidget(btnSourceDelete);
    Bottom->addStretch(1);
    Bottom->addWidget(btnFields);
    Bottom->addStretch(1);
    Bottom->addWidget(btnSourceInput);
    GroupLayout->addLayout(Bottom);
    Main->addWidget(RzGroupBox1, 1);

    acInputSource = new QAction(QString::fromUtf8("Ny källa"), this);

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
    gridPoints->OnCanEditCell = [this](int, int ARow, bool& CanEdit) {
        CanEdit = ARow >= 1 && ARow <= int(FItems.size());
    };
    gridPoints->OnCellValidate = [this](int ACol, int ARow, QString& Value, bool& Valid) {
        CellValidate(ACol, ARow, Value, Valid);
    };
    gridPoints->OnGetAlignment = [this](int ACol, int ARow, Qt::Alignment& AAlignment) {
        TGDIField* F = ColumnField(ACol);
        if (ARow < 1 || !F)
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

    FGDI->SetOnError([this](TGDIError, const QString& Msg, bool& Handled) { FieldError(Msg, Handled); });

    connect(chkDrawSources, &QCheckBox::clicked, this, [this] {
        Action(satTogglePoints, -1);
        UpdateControls();
    });
    connect(cbField1, &QComboBox::activated, this, [this] { Action(satLabels, 0); });
    connect(cbDecimals1, &QComboBox::activated, this, [this] { Action(satLabels, 0); });
    connect(btnFont, &QToolButton::clicked, this, [this] {
        if (FFont && FFont->EditScaled(FScaler, this))
            Action(satFont, -1);
    });
    edCalcHeight->OnExit = [this](QObject*) {
        if (!edCalcHeight->Modified())
            return;
        edCalcHeight->SetModified(false);
        Action(satRecalc, -1);
    };
    connect(acInputSource, &QAction::triggered, this, [this] { Action(satInput, -1); });
    connect(btnSourceInput, &QPushButton::clicked, acInputSource, &QAction::trigger);
    connect(btnSourceDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(btnFields, &QPushButton::clicked, this, [this] { SelectFields(); });

    // "Ny källa" is offered in the drawing view's pop-up menu too, for as
    // long as the form lives.
    FView = ViewForm;
    if (FView)
        FView->AddContextAction(acInputSource);

    ClearAll();
    FillFieldList();
    SetDecimals(TPreferences::GetInstance().NrOfDecimals());
    UpdateControls();
    edCalcHeight->SetValue(TSourceSection::DefaultCalcHeight);
}

TfrmSources::~TfrmSources()
{
    if (FView)
        FView->RemoveContextAction(acInputSource);
    // The grid goes before the record its header cells point to.
    FDontReact = true;
    delete RzGroupBox1;
    RzGroupBox1 = nullptr;
    gridPoints = nullptr;
}

void TfrmSources::Action(TSourceActionType ActionType, int AIndex)
{
    if (FOnAction)
        FOnAction(ActionType, AIndex);
}

void TfrmSources::Initialize(TOnSourceActionProc OnSourceProc, TFieldStatusList* FieldStatus, TViewScaler* AScaler)
{
    FOnAction = std::move(OnSourceProc);
    FFieldStatus = FieldStatus;
    FScaler = AScaler;
    if (FFieldStatus) {
        const bool bWasEmpty = FFieldStatus->Count() == 0;
        FFieldStatus->SetFieldsFromGDI(*FGDI);
        if (bWasEmpty) {
            static const QStringList Shown = {QStringLiteral("IDENT"), QStringLiteral("Q"), QStringLiteral("HEIGHT"),
                                              QStringLiteral("LW")};
            for (int i = 0; i < FFieldStatus->Count(); ++i) {
                TFieldStatus* S = FFieldStatus->GetStatus(i);
                S->SetVisible(Shown.contains(S->FieldName(), Qt::CaseInsensitive));
            }
        }
    }
    RebuildColumns();
    for (int r = 1; r <= int(FItems.size()); ++r)
        WriteRow(r);
}

// --- columns and rows -------------------------------------------------------

TGDIField* TfrmSources::ColumnField(int ACol) const
{
    if (!gridPoints || ACol < 0 || ACol >= gridPoints->ColCount())
        return nullptr;
    return static_cast<TGDIField*>(gridPoints->Objects(ACol, 0));
}

void TfrmSources::FillFieldList()
{
    cbField1->clear();
    cbField1->addItem(QStringLiteral("<inget>"), QString());
    for (TGDIField* F : *FGDI)
        cbField1->addItem(F->ShortDesc(), F->FieldName());
    cbField1->setCurrentIndex(0);
}

void TfrmSources::RebuildColumns()
{
    TFlagScope Quiet(FDontReact);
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
    gridPoints->SetColCount(int(Columns.size()));
    gridPoints->SetRowCount(int(FItems.size()) + 1);
    FFields->Clear();
    for (int c = 0; c < int(Columns.size()); ++c) {
        TGDIField* F = Columns[size_t(c)].first;
        FFields->AddField(F->Clone());
        gridPoints->SetCells(c, 0, F->ShortDesc());
        gridPoints->SetObjects(c, 0, F);
        gridPoints->SetColWidths(c, std::max(Columns[size_t(c)].second, 10));
    }
}

void TfrmSources::LoadRecord(TSourceED* ASource)
{
    FGDI->SetIgnoreErrors(true);
    FGDI->SetToDefaults();
    FGDI->FromElementData(ASource);
    FGDI->SetModified(false);
    FGDI->SetIgnoreErrors(false);
}

void TfrmSources::WriteRow(int ARow)
{
    TSourceED* Source = RowSource(ARow);
    if (!Source)
        return;
    LoadRecord(Source);
    for (int c = 0; c < gridPoints->ColCount(); ++c)
        if (TGDIField* F = ColumnField(c))
            gridPoints->SetCellPELK(c, ARow, F->AsText());
    if (gridPoints->ColCount() > 0)
        gridPoints->SetObjects(0, ARow, Source);
}

TSourceED* TfrmSources::RowSource(int ARow) const
{
    if (ARow < 1 || ARow > int(FItems.size()))
        return nullptr;
    return FItems[size_t(ARow - 1)];
}

void TfrmSources::FitColumns()
{
    TFlagScope Quiet(FDontReact);
    const int Cols = gridPoints->ColCount();
    if (Cols < 5) {
        gridPoints->resizeColumnsToContents();
    } else {
        gridPoints->resizeColumnToContents(1);
        gridPoints->SetColWidths(1, gridPoints->ColWidths(1) + 2);
    }
}

void TfrmSources::ClearAll()
{
    TFlagScope Quiet(FDontReact);
    FItems.clear();
    gridPoints->SetRowCount(1);
    btnSourceDelete->setEnabled(false);
}

void TfrmSources::RefreshAll()
{
    if (FDontReact)
        return;
    TFlagScope Quiet(FDontReact);
    RebuildColumns();
    gridPoints->SetRowCount(int(FItems.size()) + 1);
    for (int r = 1; r <= int(FItems.size()); ++r)
        WriteRow(r);
}

void TfrmSources::AddRefreshItem(TSourceED* ASource, bool bNew)
{
    if (!ASource)
        return;
    auto It = std::find(FItems.begin(), FItems.end(), ASource);
    if (It == FItems.end() && FPasting) {
        // A pasted block's rows are written once, at its end.
        FItems.push_back(ASource);
        return;
    }
    if (It == FItems.end()) {
        TFlagScope Quiet(FDontReact);
        FItems.push_back(ASource);
        const int Row = int(FItems.size());
        gridPoints->SetRowCount(Row + 1);
        WriteRow(Row);
        if (bNew)
            ShowRow(Row);
    } else {
        WriteRow(int(It - FItems.begin()) + 1);
    }
    UpdateControls();
    FitColumns();
}

void TfrmSources::RemoveItem(TSourceED* ASource)
{
    TFlagScope Quiet(FDontReact);
    auto It = std::find(FItems.begin(), FItems.end(), ASource);
    if (It == FItems.end())
        return;
    const int Index = int(It - FItems.begin());
    FItems.erase(It);
    gridPoints->removeRow(Index + 1 - gridPoints->FixedRows());
}

void TfrmSources::ShowRow(int ARow)
{
    gridPoints->FocusCell(std::max(gridPoints->Col(), 0), ARow);
    gridPoints->scrollTo(gridPoints->model()->index(ARow - gridPoints->FixedRows(), 0),
                         QAbstractItemView::PositionAtCenter);
}

void TfrmSources::SetSelection(TElementDataList* ASelection)
{
    if (FDontReact || !ASelection || ASelection->Count() != 1)
        return;
    TFlagScope Quiet(FDontReact);
    const int ID = ASelection->GetElementData(0)->ElementId();
    auto It = std::find_if(FItems.begin(), FItems.end(), [ID](TSourceED* s) { return s->ElementId() == ID; });
    if (It != FItems.end()) {
        const int Row = int(It - FItems.begin()) + 1;
        ShowRow(Row);
        gridPoints->selectRow(Row - gridPoints->FixedRows());
    }
}

void TfrmSources::RowChanged(int NewRow)
{
    if (FDontReact || !chkDrawSources->isChecked())
        return;
    TFlagScope Quiet(FDontReact);
    if (TSourceED* s = RowSource(NewRow)) {
        TIDObjectList IDs(false);
        IDs.Add(s->ElementId());
        GetObserver().ExecuteSetSelection(&IDs);
    }
}

void TfrmSources::ColumnSized(int ACol)
{
    TGDIField* F = ColumnField(ACol);
    if (!F || !FFieldStatus)
        return;
    if (TFieldStatus* S = FFieldStatus->GetByName(F->FieldName()))
        S->SetWidth(gridPoints->ColWidths(ACol));
}

// --- editing ----------------------------------------------------------------

void TfrmSources::FieldError(const QString& ErrorMsg, bool& Handled)
{
    Handled = true;
    FValidateError = true;
    ShowMessageBox(TBoxIcon::Information, windowTitle(), ErrorMsg, QMessageBox::Ok, QMessageBox::Ok, this);
}

void TfrmSources::CellValidate(int ACol, int ARow, QString& Value, bool& Valid)
{
    TGDIField* Field = ColumnField(ACol);
    TSourceED* Source = RowSource(ARow);
    if (!Field || !Source)
        return;
    LoadRecord(Source);
    FValidateError = false;
    Field->SetAsText(Value);
    Valid = !FValidateError;
    if (!Valid)
        return;
    Value = Field->AsText();
    if (!Field->Modified())
        return;
    FGDI->ToElementData(Source);
    if (!FPasting)
        Action(satModified, Source->ElementId());
}

// --- clipboard --------------------------------------------------------------

void TfrmSources::CopyBlock()
{
    CopyGridSelection(gridPoints);
}

void TfrmSources::PasteBlock()
{
    TClipboardGrid Block;
    if (!ReadClipboardTable(Block, this) || Block.RowCount() == 0 || gridPoints->ColCount() == 0)
        return;

    Action(satStartPaste, -1);
    TGridPasteResult Pasted;
    {
        TFlagScope Pasting(FPasting);
        Pasted = PasteTableIntoGrid(
            Block, {gridPoints, FGDI.get(), [this] { return int(FItems.size()); },
                    [this] { Action(satAddNewItem, -1); }, [this](int ARow) { return RowSource(ARow); },
                    [this](int ACol) { return ColumnField(ACol); }});
        {
            TFlagScope Quiet(FDontReact);
            gridPoints->SetSelection(Pasted.Range);
        }
        Action(satEndPaste, -1);
    }
    RefreshAll();
    UpdateControls();
    FitColumns();
    if (Pasted.Range.isValid()) {
        TFlagScope Quiet(FDontReact);
        gridPoints->SetSelection(Pasted.Range);
    }
    ReportRowsLeftOut(Pasted.LeftOut, windowTitle(), this);
}

// --- delete and fields ------------------------------------------------------

void TfrmSources::DeleteSelected()
{
    if (!RowSource(gridPoints->Row()))
        return;
    TElementDataList Doomed(false);
    int TopRow = 1;
    {
        TFlagScope Quiet(FDontReact);
        TopRow = gridPoints->rowAt(0) + gridPoints->FixedRows();
        for (int r : SelectedGridRows(gridPoints))
            if (TSourceED* s = RowSource(r))
                Doomed.Add(s);
        GetObserver().ExecuteDeleteElements(&Doomed);
    }
    RefreshAll();
    if (!FItems.empty()) {
        const int Row = std::clamp(TopRow, 1, int(FItems.size()));
        gridPoints->scrollTo(gridPoints->model()->index(Row - gridPoints->FixedRows(), 0),
                             QAbstractItemView::PositionAtTop);
    }
    UpdateControls();
}

void TfrmSources::SelectFields()
{
    if (!FFieldStatus)
        return;
    TfrmSelectFields Dialog(this);
    if (Dialog.Execute(*FFieldStatus))
        RefreshAll();
}

// --- controls ---------------------------------------------------------------

void TfrmSources::UpdateControls()
{
    const bool Allow = chkDrawSources->isChecked();
    acInputSource->setVisible(true);
    acInputSource->setEnabled(Allow);
    btnSourceInput->setEnabled(Allow);
    btnSourceDelete->setEnabled(!FItems.empty());
    edCalcHeight->SetReadOnly(false);
    cbField1->setEnabled(Allow);
    cbDecimals1->setEnabled(Allow);
}

QString TfrmSources::FieldLabel() const
{
    return cbField1->currentData().toString();
}

void TfrmSources::SetFieldLabel(const QString& Value)
{
    int Index = 0;
    if (!Value.isEmpty())
        for (int i = 1; i < cbField1->count(); ++i)
            if (cbField1->itemData(i).toString().compare(Value, Qt::CaseInsensitive) == 0) {
                Index = i;
                break;
            }
    cbField1->setCurrentIndex(Index);
}

int TfrmSources::Decimals() const
{
    return std::max(cbDecimals1->currentIndex(), 0);
}

void TfrmSources::SetDecimals(int Value)
{
    cbDecimals1->setCurrentIndex(std::clamp(Value, 0, cbDecimals1->count() - 1));
}

bool TfrmSources::DrawPoints() const
{
    return chkDrawSources->isChecked();
}

void TfrmSources::SetDrawPoints(bool Value)
{
    chkDrawSources->setChecked(Value);
    UpdateControls();
}

double TfrmSources::CalcHeight() const
{
    return edCalcHeight->Value();
}

void TfrmSources::SetCalcHeight(double Value)
{
    edCalcHeight->SetValue(Value);
    edCalcHeight->SetModified(false);
}

// --- events -----------------------------------------------------------------

bool TfrmSources::GridKey(QKeyEvent* AEvent)
{
    const bool bCtrl = AEvent->modifiers() & Qt::ControlModifier;
    const int Key = AEvent->key();
    if (bCtrl && (Key == Qt::Key_V || Key == 118)) {
        if (ClipboardHasFormat(CF_UNICODETEXT) || ClipboardHasFormat(CF_TEXT))
            PasteBlock();
        return true;
    }
    if (bCtrl && (Key == Qt::Key_C || Key == 99)) {
        CopyBlock();
        return true;
    }
    // While a cell is edited its editor has the keys, not the grid.
    if (Key == Qt::Key_Delete && btnSourceDelete->isEnabled() && QApplication::focusWidget() == gridPoints) {
        DeleteSelected();
        return true;
    }
    return false;
}

bool TfrmSources::eventFilter(QObject* AWatched, QEvent* AEvent)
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

void TfrmSources::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    if (gridPoints)
        FitColumns();
}

void InstallSourceForm()
{
    SetSourceFormFactory([](QWidget* DockSite) -> std::unique_ptr<TSourceSideForm> {
        auto Form = std::make_unique<TfrmSources>(DockSite);
        DockFilling(Form.get(), DockSite);
        return Form;
    });
}

/*
 * Two grids, one for work areas and one for barriers, each described by a TGridSide: its grid, the
 * elements in row order, and a GDI record whose shown fields make the columns. The owner fills the
 * grids with AddArea and AddBarrier. Edits are checked by loading the row's element into the
 * record, setting the typed field and writing back. A row change selects the element through the
 * observer, and SetSelection moves the other way; FDontReact stops these two from feeding each
 * other. Display settings and input requests go out through the callback set by Initialize.
 */
#include "project/forms/F_WorkArea.h"

#include "containers/L_GENList.h"
#include "foundation/QIRConst.h"
#include "foundation/controls/C_ColorSelector.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/C_Panel.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "foundation/controls/L_PelkForm.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "project/forms/GridFormTools.h"
#include "view/forms/F_Viewer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// One grid with the elements of its rows and the record that carries its
// columns.
struct TfrmTerreinArea::TGridSide {
    TpelkGrid* Grid = nullptr;
    std::vector<TElementData*> Items;  // row r shows Items[r - 1]
    // Each grid row is loaded into this one record; its fields are also the objects of the header
    // cells.
    TGDIElementDataAbstract* Record = nullptr;
    // Only on the area side are the other normal columns refreshed after an edit.
    bool bAreas = true;
};

namespace {

// The item at index i holds MinLineWidth + i; LineWidth and SetLineWidth convert with + 1 and - 1.
QComboBox* NewWidthList(QWidget* AParent)
{
    auto* C = new QComboBox(AParent);
    for (int i = TWorkArea::MinLineWidth; i <= TWorkArea::MaxLineWidth; ++i)
        C->addItem(QString::number(i));
    C->setCurrentIndex(TWorkArea::DefaultLineWidth - 1);
    return C;
}

bool Shown(const TGDIField* AField)
{
    // Only normal and calculated fields become columns; a null field never does.
    return AField && (AField->FieldType() == gftNormal || AField->FieldType() == gftCalculated);
}

} // namespace

TfrmTerreinArea::TfrmTerreinArea(QWidget* AOwner)
    : QWidget(AOwner), FAreaSide(std::make_unique<TGridSide>()), FBarrierSide(std::make_unique<TGridSide>())
{
    setWindowTitle(QString::fromUtf8("Område"));
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(2, 2, 2, 2);

    chkDisplayArea = new QCheckBox(QStringLiteral("Visa"), this);
    chkDisplayArea->setChecked(true);
    Main->addWidget(chkDisplayArea);

    acInputArea = new QAction(QStringLiteral("Ny Arbetsstation"), this);
    acInputBarrier = new QAction(QStringLiteral("Ny ") + ElementTypeName(etBarrier), this);

    // Builds one group with the width list and colour selector on top, the grid stretching in the
    // middle, and delete on the left and Ny on the right below; the reference parameters receive
    // the new widgets.
    auto MakeGroup = [this](const QString& ACaption, QLabel*& ALabel, QComboBox*& AWidths, TColorSelector*& AColours,
                            TpelkGrid*& AGrid, QPushButton*& ADelete, QPushButton*& AInput) {
        auto* G = new TpelkGroupBox(ACaption, this);
        auto* L = new QVBoxLayout(G);
        auto* Top = new QHBoxLayout;
        ALabel = new QLabel(QStringLiteral("Linjebredd / färg"), G);
        AWidths = NewWidthList(G);
        AColours = new TColorSelector(G);
        Top->addWidget(ALabel);
        Top->addWidget(AWidths);
        Top->addSpacing(1);
        Top->addWidget(AColours);
        Top->addStretch(1);
        L->addLayout(Top);
        AGrid = new TpelkGrid(G);
        L->addWidget(AGrid, 1);
        auto* Bottom = new QHBoxLayout;
        ADelete = NewButton(QStringLiteral("Radera"), G);
        AInput = NewButton(QStringLiteral("Ny"), G);
        Bottom->addWidget(ADelete);
        Bottom->addStretch(1);
        Bottom->addWidget(AInput);
        L->addLayout(Bottom);
        return G;
    };
    grpAreas = MakeGroup(QStringLiteral("Arbetsstationer"), Label7, cbAreaLineWidth, colSelArea, gridAreas,
                         btnDeleteArea, btnInputArea);
    grpBarriers = MakeGroup(ElementTypeName(etBarrier), Label1, cbBarrierLineWidth, colSelBarrier, gridBarriers,
                            btnDeleteBarrier, btnInputBarrier);
    // The two groups share the height evenly.
    Main->addWidget(grpAreas, 1);
    Main->addWidget(grpBarriers, 1);

    FAreaSide->Grid = gridAreas;
    FAreaSide->bAreas = true;
    FBarrierSide->Grid = gridBarriers;
    FBarrierSide->bAreas = false;
    SetUpGrid(*FAreaSide);
    SetUpGrid(*FBarrierSide);
    // Only the area grid gives hints: over a header cell past column 0 it shows the field's long
    // description.
    gridAreas->OnGridHint = [this](int ACol, int ARow, QString& HintStr) {
        TGDIField* F = ColumnField(gridAreas, ACol);
        if (ARow == 0 && ACol > 0 && F)
            HintStr = F->LongDesc();
    };

    connect(chkDisplayArea, &QCheckBox::clicked, this, [this] {
        Action(tatDisplaySettings, -1);
        UpdateControls();
    });
    // Both width lists and both colour selectors send tatDisplaySettings with index -1.
    for (QComboBox* C : {cbAreaLineWidth, cbBarrierLineWidth})
        connect(C, &QComboBox::activated, this, [this] { Action(tatDisplaySettings, -1); });
    colSelArea->OnSelect = [this] { Action(tatDisplaySettings, -1); };
    colSelBarrier->OnSelect = [this] { Action(tatDisplaySettings, -1); };
    // The actions send the grid's current row, and the buttons only trigger them, so a button and
    // the view's menu take the same path.
    connect(acInputArea, &QAction::triggered, this, [this] { Action(tatInputArea, gridAreas->Row()); });
    connect(acInputBarrier, &QAction::triggered, this, [this] { Action(tatInputBarrier, gridBarriers->Row()); });
    connect(btnInputArea, &QPushButton::clicked, acInputArea, &QAction::trigger);
    connect(btnInputBarrier, &QPushButton::clicked, acInputBarrier, &QAction::trigger);
    connect(btnDeleteArea, &QPushButton::clicked, this, [this] { DeleteCurrent(*FAreaSide); });
    connect(btnDeleteBarrier, &QPushButton::clicked, this, [this] { DeleteCurrent(*FBarrierSide); });

    // Offered in the drawing view's pop-up menu too, for as long as the form lives.
    FView = ViewForm;
    if (FView) {
        FView->addAction(acInputArea);
        FView->addAction(acInputBarrier);
    }
    ClearAll();
}

// The actions come off the view before the form, and the actions with it, goes away.
TfrmTerreinArea::~TfrmTerreinArea()
{
    if (FView) {
        FView->removeAction(acInputArea);
        FView->removeAction(acInputBarrier);
    }
    // The grids go before the records their header cells point to.
    FDontReact = true;
    // With FDontReact set, signals fired while the grids are destroyed do nothing.
    delete grpAreas;
    delete grpBarriers;
    grpAreas = grpBarriers = nullptr;
    gridAreas = gridBarriers = nullptr;
}

void TfrmTerreinArea::SetUpGrid(TGridSide& ASide)
{
    // The header row is fixed and there is no fixed column.
    TpelkGrid* G = ASide.Grid;
    G->SetFixedCols(0);
    G->SetFixedRows(1);
    G->SetEditing(true);
    G->SetRangeSelect(true);
    G->SetAdvanceOnEnter(true);
    G->setWordWrap(false);
    G->setTabKeyNavigation(true);
    // Only data rows of normal fields can be edited, so calculated columns stay read-only.
    G->OnCanEditCell = [G](int ACol, int ARow, bool& CanEdit) {
        TGDIField* F = ColumnField(G, ACol);
        CanEdit = ARow >= 1 && F && F->FieldType() == gftNormal;
    };
    // The lambdas hold ASide by reference; it is owned by the form's unique_ptr and lives as long
    // as the grid.
    G->OnCellValidate = [this, &ASide](int ACol, int ARow, QString& Value, bool& Valid) {
        CellValidate(ASide, ACol, ARow, Value, Valid);
    };
    G->OnGetAlignment = [this, G](int ACol, int ARow, Qt::Alignment& AAlignment) {
        TGDIField* F = ColumnField(G, ACol);
        if (FDontReact || ARow < 1 || !F)
            return;
        // Numbers are right-aligned and text left-aligned; header cells keep the grid's alignment.
        AAlignment = (F->DataType() == gdtFloat || F->DataType() == gdtInteger ? Qt::AlignRight : Qt::AlignLeft) |
                     Qt::AlignVCenter;
    };
    connect(G, &QTableWidget::currentCellChanged, this,
            [this, &ASide](int CurrentRow, int, int PreviousRow, int) {
                // The signal gives model rows without the header, so FixedRows is added: model row
                // 0 becomes grid row 1, which is Items[0].
                if (CurrentRow != PreviousRow)
                    RowChanging(ASide, CurrentRow + ASide.Grid->FixedRows());
            });
}

TGDIField* TfrmTerreinArea::ColumnField(TpelkGrid* AGrid, int ACol)
{
    if (!AGrid || ACol < 0 || ACol >= AGrid->ColCount())
        return nullptr;
    // The header cell's object is the column's field pointer, set by BuildColumns.
    return static_cast<TGDIField*>(AGrid->Objects(ACol, 0));
}

void TfrmTerreinArea::Initialize(TOnTerrainActionProc OnTerrainProc)
{
    FOnAction = std::move(OnTerrainProc);
}

void TfrmTerreinArea::Action(TTerrainActionType ActionType, int AIndex)
{
    if (FOnAction)
        FOnAction(ActionType, AIndex);
}

// --- rows -------------------------------------------------------------------

void TfrmTerreinArea::BuildColumns(TpelkGrid* AGrid, TGDIElementDataAbstract* ARecord)
{
    std::vector<TGDIField*> Fields;
    for (TGDIField* F : *ARecord)
        if (Shown(F))
            Fields.push_back(F);
    // Column c shows the c-th shown field, with ShortDesc as its header text and the field as its
    // object.
    AGrid->SetColCount(int(Fields.size()));
    for (int c = 0; c < int(Fields.size()); ++c) {
        AGrid->SetCells(c, 0, Fields[c]->ShortDesc());
        AGrid->SetObjects(c, 0, Fields[c]);
        if (c > 0)
            AGrid->SetColWidths(c, 10 * Fields[c]->TextLength());
    }
    if (!Fields.empty())
        AGrid->SetColWidths(0, 150);
}

void TfrmTerreinArea::FitColumns(TpelkGrid* AGrid)
{
    // Each column as wide as its widest text, header included, with a little
    // room on both sides.
    AGrid->resizeColumnsToContents();
    for (int c = 0; c < AGrid->ColCount(); ++c)
        AGrid->SetColWidths(c, AGrid->ColWidths(c) + 8);
}

void TfrmTerreinArea::ClearAll()
{
    // The old value is restored rather than cleared, so a call made under an outer guard keeps
    // that guard.
    const bool Old = FDontReact;
    FDontReact = true;
    for (TGridSide* S : {FAreaSide.get(), FBarrierSide.get()}) {
        S->Grid->SetRowCount(1);
        S->Items.clear();
    }
    // Fresh records drop every field value; the error handler is attached again and the columns
    // are rebuilt from them.
    FAreaGDI = std::make_unique<TGDI_WorkArea>();
    FBarrierGDI = std::make_unique<TGDI_Barrier>();
    FAreaSide->Record = FAreaGDI.get();
    FBarrierSide->Record = FBarrierGDI.get();
    for (TGridSide* S : {FAreaSide.get(), FBarrierSide.get()}) {
        S->Record->SetOnError([this](TGDIError, const QString& Msg, bool& Handled) { FieldError(Msg, Handled); });
        BuildColumns(S->Grid, S->Record);
        FitColumns(S->Grid);
    }
    FDontReact = Old;
    UpdateControls();
}

void TfrmTerreinArea::AddRow(TGridSide& ASide, TElementData* AElement)
{
    if (!AElement)
        return;
    const bool Old = FDontReact;
    FDontReact = true;
    // The row number equals the new element count: a third element goes to row 3 with RowCount 4.
    ASide.Items.push_back(AElement);
    const int Row = int(ASide.Items.size());
    ASide.Grid->SetRowCount(Row + 1);
    // The record is loaded from the element and each column takes its field's text.
    ASide.Record->FromElementData(AElement);
    for (int c = 0; c < ASide.Grid->ColCount(); ++c)
        if (TGDIField* F = ColumnField(ASide.Grid, c))
            ASide.Grid->SetCellPELK(c, Row, F->AsString());
    FitColumns(ASide.Grid);
    FDontReact = Old;
    UpdateControls();
}

void TfrmTerreinArea::AddArea(TWorkAreaED* Area)
{
    AddRow(*FAreaSide, Area);
}

void TfrmTerreinArea::AddBarrier(TElementData* Barrier)
{
    AddRow(*FBarrierSide, Barrier);
}

// --- editing ----------------------------------------------------------------

void TfrmTerreinArea::FieldError(const QString& ErrorMsg, bool& Handled)
{
    Handled = true;
    // FValidateError tells CellValidate that setting or writing back the field failed.
    FValidateError = true;
    ShowMessageBox(TBoxIcon::Information, windowTitle(), ErrorMsg, QMessageBox::Ok, QMessageBox::Ok, this);
}

void TfrmTerreinArea::CellValidate(TGridSide& ASide, int ACol, int ARow, QString& Value, bool& Valid)
{
    TGDIField* Field = ColumnField(ASide.Grid, ACol);
    // The header row, calculated fields and rows without an element return with Valid left as it
    // came.
    if (ARow < 1 || !Field || Field->FieldType() == gftCalculated)
        return;
    if (ARow - 1 >= int(ASide.Items.size()))
        return;
    TElementData* Element = ASide.Items[ARow - 1];
    TGDIElementDataAbstract* Rec = ASide.Record;
    // The record shows the element as it is; only the typed field changes.
    Rec->SetIgnoreErrors(true);
    Rec->SetToDefaults();
    Rec->FromElementData(Element);
    // Loading with errors ignored and clearing the modified flag means Field->Modified()
    // afterwards shows only whether the typed text changed the value.
    Rec->SetModified(false);
    Rec->SetIgnoreErrors(false);
    // The handler is attached again before the typed text is parsed, so a refusal reaches
    // FieldError.
    Rec->SetOnError([this](TGDIError, const QString& Msg, bool& Handled) { FieldError(Msg, Handled); });
    FValidateError = false;
    Field->SetAsText(Value);
    Valid = !FValidateError;
    if (!Valid)
        return;
    if (Field->Modified()) {
        // A value that the write-back refuses (a reverberation time whose
        // absorption is out of bounds) leaves the element and the cell as
        // they were.
        Rec->ToElementData(Element);
        if (FValidateError) {
            Valid = false;
            return;
        }
        // A changed absorption shows its reverberation time and the other
        // way round; a barrier row has no derived column.
        for (int c = 0; c < ASide.Grid->ColCount(); ++c) {
            TGDIField* F = ColumnField(ASide.Grid, c);
            if (!F || c == ACol)
                continue;
            if (F->FieldType() == gftCalculated || (ASide.bAreas && F->FieldType() == gftNormal))
                ASide.Grid->SetCellPELK(c, ARow, F->AsString());
        }
        Value = Field->AsText();
        if (Field->DataType() == gdtFloat || Field->DataType() == gdtInteger)
            Action(tatEditGeo, -1);
        return;
    }
    // An unchanged value is not written back; the cell just takes the field's formatted text.
    Value = Field->AsText();
}

// --- selection --------------------------------------------------------------

void TfrmTerreinArea::RowChanging(TGridSide& ASide, int NewRow)
{
    if (FDontReact)
        return;
    // While the observer handles the selection, SetSelection returns at once; the flag is set back
    // to false afterwards, not restored.
    FDontReact = true;
    if (!ASide.Items.empty() && NewRow >= 1 && NewRow <= int(ASide.Items.size())) {
        TIDObjectList IDs(false);
        IDs.Add(ASide.Items[NewRow - 1]->ElementId());
        GetObserver().ExecuteSetSelection(&IDs);
    }
    FDontReact = false;
}

void TfrmTerreinArea::ShowRow(TpelkGrid* AGrid, int ARow)
{
    // The current column is kept, or column 0 when there is none; model rows are grid rows less
    // FixedRows.
    AGrid->FocusCell(std::max(AGrid->Col(), 0), ARow);
    AGrid->selectRow(ARow - AGrid->FixedRows());
    AGrid->scrollTo(AGrid->model()->index(ARow - AGrid->FixedRows(), 0), QAbstractItemView::PositionAtCenter);
}

void TfrmTerreinArea::SetSelection(TElementDataList* ASelection)
{
    // Only a selection of exactly one element is followed.
    if (FDontReact || !ASelection || ASelection->Count() != 1)
        return;
    FDontReact = true;
    const int ID = ASelection->GetElementData(0)->ElementId();
    // The area side is searched first, and the first match is shown.
    for (TGridSide* S : {FAreaSide.get(), FBarrierSide.get()}) {
        auto It = std::find_if(S->Items.begin(), S->Items.end(), [ID](TElementData* e) { return e->ElementId() == ID; });
        if (It != S->Items.end()) {
            ShowRow(S->Grid, int(It - S->Items.begin()) + 1);
            break;
        }
    }
    FDontReact = false;
}

void TfrmTerreinArea::DeleteCurrent(TGridSide& ASide)
{
    // Grid row 1 is Items[0]; with the header row or no current row nothing is deleted. The
    // observer does the deletion, and this method leaves the grid rows as they are.
    const int Index = ASide.Grid->Row() - 1;
    if (Index >= 0 && Index < int(ASide.Items.size()))
        GetObserver().ExecuteDeleteElement(ASide.Items[Index]);
    UpdateControls();
}

// --- controls ---------------------------------------------------------------

void TfrmTerreinArea::UpdateControls()
{
    const bool Allow = chkDisplayArea->isChecked();
    // The delete buttons are enabled only when their grid has rows, and the input actions only
    // while Visa is checked.
    btnDeleteArea->setEnabled(!FAreaSide->Items.empty());
    acInputArea->setEnabled(Allow);
    btnInputArea->setEnabled(Allow);
    grpBarriers->setVisible(true);
    acInputBarrier->setVisible(grpBarriers->isVisibleTo(this));
    acInputBarrier->setEnabled(Allow);
    btnInputBarrier->setEnabled(Allow);
    btnDeleteBarrier->setEnabled(!FBarrierSide->Items.empty());
}

bool TfrmTerreinArea::AllowDraw() const
{
    return chkDisplayArea->isChecked();
}

void TfrmTerreinArea::SetAllowDraw(bool Value)
{
    chkDisplayArea->setChecked(Value);
    UpdateControls();
}

TColor TfrmTerreinArea::LineColour() const
{
    return colSelArea->SelectedColor();
}

void TfrmTerreinArea::SetLineColour(TColor Value)
{
    colSelArea->SetSelectedColor(Value);
}

int TfrmTerreinArea::LineWidth() const
{
    return cbAreaLineWidth->currentIndex() + 1;
}

void TfrmTerreinArea::SetLineWidth(int Value)
{
    // Out-of-range widths are clamped first: a value above MaxLineWidth picks the last item.
    cbAreaLineWidth->setCurrentIndex(std::clamp(Value, TWorkArea::MinLineWidth, TWorkArea::MaxLineWidth) - 1);
}

TColor TfrmTerreinArea::BarrierLineColour() const
{
    return colSelBarrier->SelectedColor();
}

void TfrmTerreinArea::SetBarrierLineColour(TColor Value)
{
    colSelBarrier->SetSelectedColor(Value);
}

int TfrmTerreinArea::BarrierLineWidth() const
{
    return cbBarrierLineWidth->currentIndex() + 1;
}

void TfrmTerreinArea::SetBarrierLineWidth(int Value)
{
    cbBarrierLineWidth->setCurrentIndex(std::clamp(Value, TWorkArea::MinLineWidth, TWorkArea::MaxLineWidth) - 1);
}

void TfrmTerreinArea::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // The grids are null once the destructor has deleted them.
    if (gridAreas)
        FitColumns(gridAreas);
    if (gridBarriers)
        FitColumns(gridBarriers);
}

void InstallWorkAreaForm()
{
    SetWorkAreaFormFactory([](QWidget* DockSite) -> std::unique_ptr<TWorkAreaSideForm> {
        return NewDockedForm<TfrmTerreinArea>(DockSite);
    });
}

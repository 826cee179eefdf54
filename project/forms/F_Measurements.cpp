/*
 * Builds the measurement side form on the shared element grid form and turns its grid events and
 * label controls into point actions for the section. Each of them goes through Action to the one
 * callback that Initialize stores. The label field and decimals lists are filled from a fresh
 * measurement record, and UpdateUnits fills them again. ToggleMonitor makes the live monitor over
 * the rows' measurements, and the monitor sends patMonitor when it reports; StopMonitor and the
 * destructor end it.
 */
#include "project/forms/F_Measurements.h"

#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "foundation/controls/L_PelkForm.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/Preferences.h"
#include "model/UnitDefinitions.h"
#include "print/FontDialog.h"
#include "print/PrintTypes.h"
#include "project/MonitorMeasurementFile.h"
#include "project/forms/GridFormTools.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TfrmMeasurements::TfrmMeasurements(QWidget* AOwner)
    : TElementGridForm(AOwner, QString::fromUtf8("Mätningar"), QString::fromUtf8("Ny mätning"),
                       std::make_unique<TGDI_Measurement>())
{
    setWindowTitle(QString::fromUtf8("Mätningar"));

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
    // Row 0 holds only the decimals caption over column 2. Rows 1 and 2 each hold a caption, a
    // field list, a decimals list and a font button, for label 1 and label 2.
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
    SettingsLayout()->addLayout(Labels);

    // The display switch sends patTogglePoints with no index, then refreshes the controls, because
    // the label lists are enabled only while it is checked.
    connect(chkDraw, &QCheckBox::clicked, this, [this] {
        Action(patTogglePoints, -1);
        UpdateControls();
    });
    for (QComboBox* List : {cbField1, cbField2, cbDecimals1, cbDecimals2})
        connect(List, &QComboBox::activated, this, [this] { Action(patLabels, 0); });
    connect(btnFont1, &QToolButton::clicked, this, [this] {
        // The font is edited in place through the pointer from SetFonts, and only a dialog that
        // returns true sends patFont. Before SetFonts gives a font, the button does nothing.
        if (FFont1 && EditScaledFontSettings(*FFont1, FScaler, this))
            Action(patFont, -1);
    });
    connect(btnFont2, &QToolButton::clicked, this, [this] {
        if (FFont2 && EditScaledFontSettings(*FFont2, FScaler, this))
            Action(patFont, -1);
    });

    FillLabelLists();
    ClearAll();
}

TfrmMeasurements::~TfrmMeasurements()
{
    // The monitor goes first: it works on the rows' measurements.
    StopMonitor();
}

void TfrmMeasurements::Action(TPointActionType ActionType, int AIndex)
{
    // Actions that come before Initialize are dropped.
    if (FOnAction)
        FOnAction(ActionType, AIndex);
}

void TfrmMeasurements::GridAction(TGridAction AAction, int AIndex)
{
    // Each grid action maps to the point action of the same name, with the grid's index passed on
    // unchanged.
    switch (AAction) {
    case TGridAction::Input:
        Action(patInput, AIndex);
        break;
    case TGridAction::Modified:
        Action(patModified, AIndex);
        break;
    case TGridAction::StartPaste:
        Action(patStartPaste, AIndex);
        break;
    case TGridAction::AddNewItem:
        Action(patAddNewItem, AIndex);
        break;
    case TGridAction::EndPaste:
        Action(patEndPaste, AIndex);
        break;
    }
}

void TfrmMeasurements::Initialize(TOnPointAction OnAction, TFieldStatusList* FieldStatus, TViewScaler* AScaler)
{
    FOnAction = std::move(OnAction);
    FScaler = AScaler;
    // A new project: the number, the position and the value of every active
    // indicator.
    QStringList Shown = {QStringLiteral("NUMBER"), QStringLiteral("X"), QStringLiteral("Y")};
    TProjectUnitDefinitionList& Defs = ProjectUnitDefs();
    for (int i = 0; i < Defs.Count(); ++i)
        if (Defs.IsActive(i))
            Shown << QStringLiteral("VALUE") + QString::number(i + 1);
    InitializeGrid(FieldStatus, Shown);
}

// --- label lists ------------------------------------------------------------

void TfrmMeasurements::FillLabelLists()
{
    // Also resets the paste and column-sizing state and replaces the record whose fields fill both
    // field lists, so the lists are rebuilt from a fresh record.
    FDontReact = false;
    FPasting = false;
    FColSized = -1;
    SetRecord(std::make_unique<TGDI_Measurement>());
    FillFieldList(cbField1, *Record());
    FillFieldList(cbField2, *Record());
    FillDecimalsList(cbDecimals1);
    FillDecimalsList(cbDecimals2);
    ChooseDecimals(cbDecimals1, TPreferences::GetInstance().NrOfDecimals());
    // The second list takes the first one's index, and that index is the number of decimals, so
    // both start at the preference's decimals.
    ChooseDecimals(cbDecimals2, cbDecimals1->currentIndex());
}

void TfrmMeasurements::UpdateUnits()
{
    FillLabelLists();
    // The field status follows the new record only when there is one.
    if (FieldStatus())
        FieldStatus()->SetFieldsFromGDI(*Record());
    RefreshAll();
}

// --- rows -------------------------------------------------------------------

TMeasurementED* TfrmMeasurements::RowMeasurement(int ARow) const
{
    return dynamic_cast<TMeasurementED*>(RowElement(ARow));
}

void TfrmMeasurements::ShowNewRow(int ARow)
{
    // With no columns there is no cell to open.
    if (gridPoints->ColCount() == 0)
        return;
    const int Last = gridPoints->ColCount() - 1;
    ShowRow(ARow, Last);
    gridPoints->setFocus();
    // The model index is counted without the fixed rows: with one fixed row, grid row 1 is model
    // row 0.
    static_cast<QAbstractItemView*>(gridPoints)->edit(gridPoints->model()->index(ARow - gridPoints->FixedRows(), Last));
}

void TfrmMeasurements::ShowSelectedRow(int ARow)
{
    if (ARow != gridPoints->Row())
        TElementGridForm::ShowSelectedRow(ARow);
}

// --- the live monitor -------------------------------------------------------

void TfrmMeasurements::ToggleMonitor()
{
    // A call while the monitor runs stops it instead of making a second one.
    if (FMonitor) {
        StopMonitor();
        return;
    }
    // The monitor gets the form's list of rows and calls back with patMonitor and no index; its
    // messages are shown as warnings over this form.
    FMonitor = std::make_unique<TMonitorMeasurementFile>(&FItems,
                                                         [this](TMonitorMeasurementFile*) { Action(patMonitor, -1); });
    FMonitor->OnMessage = [this](const QString& AText) {
        ShowMessageBox(TBoxIcon::Warning, QString::fromUtf8("Mätningar"), AText, QMessageBox::Ok, QMessageBox::NoButton,
                       this);
    };
    FMonitor->StartWatching();
}

void TfrmMeasurements::StopMonitor()
{
    // Does nothing when no monitor runs, so the destructor can always call it; watching stops
    // before the monitor is freed.
    if (!FMonitor)
        return;
    FMonitor->StopWatching();
    FMonitor.reset();
}

// --- controls ---------------------------------------------------------------

void TfrmMeasurements::UpdateControls()
{
    TElementGridForm::UpdateControls();
    // Only the four label lists follow the display switch; the font buttons stay enabled.
    const bool Allow = chkDraw->isChecked();
    for (QComboBox* List : {cbField1, cbField2, cbDecimals1, cbDecimals2})
        List->setEnabled(Allow);
}

QString TfrmMeasurements::FieldLabel1() const
{
    // The field's key is the item's data, not its shown text.
    return cbField1->currentData().toString();
}

void TfrmMeasurements::SetFieldLabel1(const QString& Value)
{
    ChooseField(cbField1, Value);
}

QString TfrmMeasurements::FieldLabel2() const
{
    return cbField2->currentData().toString();
}

void TfrmMeasurements::SetFieldLabel2(const QString& Value)
{
    ChooseField(cbField2, Value);
}

int TfrmMeasurements::Decimals1() const
{
    // The index is the number of decimals; with no item chosen (-1) it gives 0.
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

// --- keys -------------------------------------------------------------------

bool TfrmMeasurements::GridKey(QKeyEvent* AEvent)
{
    const bool bCtrl = AEvent->modifiers() & Qt::ControlModifier;
    // Ctrl+A, by its key code or by 97, is taken by the form even when the grid has no data row,
    // and so never reaches the grid's own key handling.
    if (bCtrl && (AEvent->key() == Qt::Key_A || AEvent->key() == 97)) {
        if (gridPoints->RowCount() > 1 && gridPoints->ColCount() > 0) {
            // Focuses and selects only cell (0, 1), the first column of the first row below row 0.
            gridPoints->FocusCell(0, 1);
            gridPoints->SetSelection(QRect(QPoint(0, 1), QPoint(0, 1)));
        }
        return true;
    }
    return TElementGridForm::GridKey(AEvent);
}

void InstallMeasurementForm()
{
    // The section calls the factory with its dock site, and the form is made docked there.
    SetMeasurementFormFactory([](QWidget* DockSite) -> std::unique_ptr<TMeasurementSideForm> {
        return NewDockedForm<TfrmMeasurements>(DockSite);
    });
}

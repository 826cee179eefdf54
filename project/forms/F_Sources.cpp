/*
 * Adds the source-specific settings (label field, decimals, font, calculation height) above the
 * grid inherited from TElementGridForm, whose columns come from the TGDI_Source record handed to
 * the base. Every user action and grid event goes out as a TPointActionType through the one
 * callback set by Initialize. Until Initialize has run, Action drops the events. InstallSourceForm
 * registers a factory that makes the form docked into a given site.
 */
#include "project/forms/F_Sources.h"

#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "foundation/controls/L_PelkForm.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/Preferences.h"
#include "print/FontDialog.h"
#include "print/PrintTypes.h"
#include "project/forms/GridFormTools.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

TfrmSources::TfrmSources(QWidget* AOwner)
    : TElementGridForm(AOwner, QString::fromUtf8("Källor"), QString::fromUtf8("Ny källa"),
                       std::make_unique<TGDI_Source>())
{
    setWindowTitle(QString::fromUtf8("Källor"));
    QVBoxLayout* Settings = SettingsLayout();

    auto* LabelRow = new QHBoxLayout;
    lblLabel = new QLabel(QStringLiteral("Etikett(er)"), this);
    cbField1 = new QComboBox(this);
    cbField1->setMaxVisibleItems(20);
    LabelRow->addWidget(lblLabel);
    LabelRow->addWidget(cbField1, 1);
    Settings->addLayout(LabelRow);

    auto* DecimalsRow = new QHBoxLayout;
    cbDecimals1 = new QComboBox(this);
    FillDecimalsList(cbDecimals1);
    Label2 = new QLabel(QStringLiteral("decimaler"), this);
    btnFont = NewFontButton(this);
    DecimalsRow->addWidget(cbDecimals1);
    DecimalsRow->addWidget(Label2);
    DecimalsRow->addStretch(1);
    DecimalsRow->addWidget(btnFont);
    Settings->addLayout(DecimalsRow);

    auto* HeightRow = new QHBoxLayout;
    Label1 = new QLabel(QString::fromUtf8("Beräkning av höjd [m]"), this);
    edCalcHeight = new TPelkDoubleEdit(this);
    // The height is held between 0 and MaxCalcHeight with two decimals, and an empty text shows as
    // 0.
    edCalcHeight->SetMinValue(0);
    edCalcHeight->SetMaxValue(TSourceSection::MaxCalcHeight);
    edCalcHeight->SetNumberOfDecimals(2);
    edCalcHeight->SetEmptyString(QStringLiteral("0"));
    edCalcHeight->SetAlignment(Qt::AlignRight);
    HeightRow->addWidget(Label1);
    HeightRow->addWidget(edCalcHeight, 1);
    Settings->addLayout(HeightRow);

    // chkDraw comes from the base form; a toggle sends patTogglePoints and then enables or
    // disables the label lists to match.
    connect(chkDraw, &QCheckBox::clicked, this, [this] {
        Action(patTogglePoints, -1);
        UpdateControls();
    });
    // Both the label field and its decimals send patLabels with index 0.
    connect(cbField1, &QComboBox::activated, this, [this] { Action(patLabels, 0); });
    connect(cbDecimals1, &QComboBox::activated, this, [this] { Action(patLabels, 0); });
    connect(btnFont, &QToolButton::clicked, this, [this] {
        // Nothing is sent until SetLabelFont has supplied a font and the font dialog returns true.
        if (FFont && EditScaledFontSettings(*FFont, FScaler, this))
            Action(patFont, -1);
    });
    // A recalculation is asked for only when leaving the edit after a change; the flag is cleared
    // first, so leaving again without typing sends nothing.
    edCalcHeight->OnExit = [this](QObject*) {
        if (!edCalcHeight->Modified())
            return;
        edCalcHeight->SetModified(false);
        Action(patRecalc, -1);
    };

    // Starting state: the field list from the source record, the decimals from the preferences,
    // and the default calculation height set last.
    ClearAll();
    FillFieldList(cbField1, *Record());
    SetDecimals(TPreferences::GetInstance().NrOfDecimals());
    UpdateControls();
    edCalcHeight->SetValue(TSourceSection::DefaultCalcHeight);
}

TfrmSources::~TfrmSources() = default;

void TfrmSources::Action(TPointActionType ActionType, int AIndex)
{
    if (FOnAction)
        FOnAction(ActionType, AIndex);
}

// Each grid event maps to the point action of the same name, and the row index passes through
// unchanged.
void TfrmSources::GridAction(TGridAction AAction, int AIndex)
{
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

void TfrmSources::Initialize(TOnPointAction OnSourceProc, TFieldStatusList* FieldStatus, TViewScaler* AScaler)
{
    FOnAction = std::move(OnSourceProc);
    FScaler = AScaler;
    // The callback and scaler are stored before the grid is set up, with these four field names.
    InitializeGrid(FieldStatus, {QStringLiteral("IDENT"), QStringLiteral("Q"), QStringLiteral("HEIGHT"),
                                 QStringLiteral("LW")});
}

// --- rows -------------------------------------------------------------------

TSourceED* TfrmSources::RowSource(int ARow) const
{
    return dynamic_cast<TSourceED*>(RowElement(ARow));
}

void TfrmSources::FitColumns()
{
    TFlagScope Quiet(FDontReact);
    const int Cols = gridPoints->ColCount();
    // With fewer than five columns, all are fitted to their contents; otherwise only column 1 is
    // fitted and widened by 2 pixels, and the others keep their widths. Both happen under a
    // TFlagScope on FDontReact.
    if (Cols < 5) {
        gridPoints->resizeColumnsToContents();
    } else {
        gridPoints->resizeColumnToContents(1);
        gridPoints->SetColWidths(1, gridPoints->ColWidths(1) + 2);
    }
}

void TfrmSources::FieldError(const QString& ErrorMsg)
{
    ShowMessageBox(TBoxIcon::Information, windowTitle(), ErrorMsg, QMessageBox::Ok, QMessageBox::Ok, this);
}

// --- controls ---------------------------------------------------------------

void TfrmSources::UpdateControls()
{
    TElementGridForm::UpdateControls();
    const bool Allow = chkDraw->isChecked();
    actInput->setVisible(true);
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
    ChooseField(cbField1, Value);
}

int TfrmSources::Decimals() const
{
    // With no item chosen the index is -1, which reports as 0 decimals.
    return std::max(cbDecimals1->currentIndex(), 0);
}

void TfrmSources::SetDecimals(int Value)
{
    ChooseDecimals(cbDecimals1, Value);
}

double TfrmSources::CalcHeight() const
{
    return edCalcHeight->Value();
}

void TfrmSources::SetCalcHeight(double Value)
{
    edCalcHeight->SetValue(Value);
    // A value set by code clears the modified flag, so the next exit from the edit does not send
    // patRecalc.
    edCalcHeight->SetModified(false);
}

void InstallSourceForm()
{
    SetSourceFormFactory([](QWidget* DockSite) -> std::unique_ptr<TSourceSideForm> {
        return NewDockedForm<TfrmSources>(DockSite);
    });
}

/*
 * Runs the indicator dialog over the project indicator list, with the selected row's fields
 * written straight into its definition rather than into a copy. The constructor builds the widgets
 * and wires the handlers. Execute saves the list into an in-memory snapshot, fills the preset menu
 * and the rows, and shows the first row. Selecting a row, typing, picking a preset or choosing a
 * file writes into the definition at FSelected. Cancel reads the snapshot back. FDontReact is set
 * around every update the code makes itself, so that the handlers it triggers do not store or
 * reselect.
 */
#include "model/forms/F_ConfigIndicators.h"

#include "foundation/L_FileUtils.h"
#include "foundation/L_ValueScope.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/C_Panel.h"
#include "foundation/controls/F_MessageDialog.h"
#include "model/UnitDefinitions.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Adds a labelled text edit to the form and gives it an object name, so it can be found by name.
TpelkStringEdit* AddEdit(QFormLayout* ALayout, const QString& ALabel, const QString& AName, QWidget* AParent)
{
    auto* E = new TpelkStringEdit(AParent);
    E->setObjectName(AName);
    ALayout->addRow(ALabel, E);
    return E;
}

} // namespace

TfrmConfigIndicators::TfrmConfigIndicators(QWidget* AOwner) : TAutoPosForm(AOwner)
{
    setWindowTitle(QString::fromUtf8("Indikatorinställningar"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    setFont(F);

    auto* Main = new QHBoxLayout(this);
    Main->setContentsMargins(4, 4, 4, 4);

    lvIndicators = new QTreeWidget(this);
    lvIndicators->setObjectName(QStringLiteral("lvIndicators"));
    lvIndicators->setRootIsDecorated(false);
    lvIndicators->setColumnCount(3);
    lvIndicators->setHeaderLabels({QStringLiteral("Namn"), QStringLiteral("Beskrivning"), QStringLiteral("Enhet")});
    lvIndicators->setColumnWidth(0, 75);
    lvIndicators->setColumnWidth(1, 140);
    lvIndicators->header()->setStretchLastSection(true);
    lvIndicators->setSelectionMode(QAbstractItemView::SingleSelection);
    lvIndicators->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvIndicators->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Main->addWidget(lvIndicators, 1);

    auto* Right = new QVBoxLayout();
    pnlPresets = new QWidget(this);
    pnlPresets->setObjectName(QStringLiteral("pnlPresets"));
    pnlPresets->setFixedSize(351, 64);
    btnPresets = new QToolButton(pnlPresets);
    btnPresets->setObjectName(QStringLiteral("btnPresets"));
    btnPresets->setText(QStringLiteral("Presets (indicators.ini fil)"));
    btnPresets->setPopupMode(QToolButton::MenuButtonPopup);
    btnPresets->setGeometry(8, 20, 200, 25);
    popIndicators = new QMenu(this);
    popIndicators->setObjectName(QStringLiteral("popIndicators"));
    btnPresets->setMenu(popIndicators);
    Right->addWidget(pnlPresets);

    grpIndicator = new TpelkGroupBox(QString::fromUtf8("Indikatorinställningar"), this);
    grpIndicator->setObjectName(QStringLiteral("grpIndicator"));
    auto* Form = new QFormLayout(grpIndicator);
    edValueName = AddEdit(Form, QStringLiteral("Namn"), QStringLiteral("edValueName"), grpIndicator);
    edDescription = AddEdit(Form, QStringLiteral("Beskrivning"), QStringLiteral("edDescription"), grpIndicator);
    edUnit = AddEdit(Form, QStringLiteral("Enhet"), QStringLiteral("edUnit"), grpIndicator);
    sedDecimals = new QSpinBox(grpIndicator);
    sedDecimals->setObjectName(QStringLiteral("sedDecimals"));
    // A stored FDecimals outside 0..10 is clamped when shown, and the clamped value is what
    // StoreIndicator writes back.
    sedDecimals->setRange(0, 10);
    // Digits 0-9 as in the program's other number texts, not the digits of
    // the desktop language's script.
    sedDecimals->setLocale(QLocale::c());
    Form->addRow(QStringLiteral("Decimal precision"), sedDecimals);
    auto* FileRow = new QHBoxLayout();
    edContourFile = new TpelkStringEdit(grpIndicator);
    edContourFile->setObjectName(QStringLiteral("edContourFile"));
    // Read-only, so the name changes only through a preset or the file chooser, and both of these
    // reload the contour settings.
    edContourFile->setReadOnly(true);
    edContourFile->setBackgroundRole(QPalette::Button);
    btnSellectFile = new QToolButton(grpIndicator);
    btnSellectFile->setObjectName(QStringLiteral("btnSellectFile"));
    btnSellectFile->setText(QStringLiteral("..."));
    FileRow->addWidget(edContourFile, 1);
    FileRow->addWidget(btnSellectFile);
    Form->addRow(QString::fromUtf8("Kontur inställningar"), FileRow);
    Right->addWidget(grpIndicator, 1);

    auto* Buttons = CreateOkCancelRow(this, btnOK, btnCancel);
    btnHelp = new TPelkButton(QString::fromUtf8("Hjälp"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    Buttons->addWidget(btnHelp);
    Right->addLayout(Buttons);
    Main->addLayout(Right);

    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(0); });
    connect(btnPresets, &QToolButton::clicked, this, [this] { btnPresetsClick(); });
    connect(btnSellectFile, &QToolButton::clicked, this, [this] { btnSellectFileClick(); });
    connect(lvIndicators, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* C, QTreeWidgetItem* P) { lvIndicatorsSelectItem(C, P); });
    // itemChanged also fires for setText on column 0 in StoreIndicator, so lvIndicatorsItemChecked
    // runs then too; FDontReact keeps it from reselecting, and only UpdateOK has an effect.
    connect(lvIndicators, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* Item, int Column) {
                if (Column == 0)
                    lvIndicatorsItemChecked(Item);
            });
    // Each keystroke stores the whole form into the selected definition, not only the edited
    // field.
    for (TpelkStringEdit* E : {edValueName, edDescription, edUnit})
        connect(E, &QLineEdit::textChanged, this, [this] { edValueNameChange(); });

    // The default chooser; the field may be replaced, for example so that tests can answer without
    // a file dialog.
    ChooseContourFile = [this]() {
        const QString File = QFileDialog::getOpenFileName(this, QString::fromUtf8("Öppna kontur inställning"),
                                                          GetProgramFolder(),
                                                          QString::fromUtf8("Kontur inställningsfil (*.csf *.CSF)"));
        return File;
    };
    resize(646, 335);
}

bool TfrmConfigIndicators::ConfigUnits(TUnitDefinitionList* AUnitDefList)
{
    // Parented to the main form and freed with deleteLater once Execute has returned.
    auto* Dialog = new TfrmConfigIndicators(ApplicationMainForm());
    const bool Result = Dialog->Execute(AUnitDefList);
    Dialog->deleteLater();
    return Result;
}

bool TfrmConfigIndicators::Execute(TUnitDefinitionList* UnitDef)
{
    btnOK->setEnabled(true);
    FSelected = -1;
    FUnitDefs = UnitDef;
    TProjectUnitDefinitionList& Defs = ProjectUnitDefs();

    // The snapshot is what lets Cancel undo the edits, since every change has already gone into
    // the live definitions.
    QBuffer Snapshot;
    Snapshot.open(QIODevice::ReadWrite);
    Defs.SaveToSteam(&Snapshot);

    // Cleared first so that running the dialog again does not duplicate the actions. Each action
    // captures its preset index by value.
    popIndicators->clear();
    if (FUnitDefs != nullptr)
        for (size_t I = 0; I < FUnitDefs->size(); ++I) {
            QAction* A = popIndicators->addAction((*FUnitDefs)[I]->GetFullDisplayText());
            connect(A, &QAction::triggered, this, [this, I] { cbUnitChange(int(I)); });
        }

    {
        // While Quiet holds, setCheckState cannot move the selection. setCurrentItem on row 0
        // still reaches lvIndicatorsSelectItem, and with no previous item it only sets FSelected
        // to 0 and shows that row.
        TValueScope<bool> Quiet(FDontReact, true);
        lvIndicators->clear();
        for (int I = 0; I < Defs.Count(); ++I) {
            const TProjectUnitDefinition* D = Defs.Data(I);
            auto* Row = new QTreeWidgetItem(lvIndicators, {D->FShortDesc, D->FDescription, D->FUnit});
            Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            Row->setCheckState(0, Defs.IsActive(I) ? Qt::Checked : Qt::Unchecked);
        }
        if (lvIndicators->topLevelItemCount() > 0)
            lvIndicators->setCurrentItem(lvIndicators->topLevelItem(0));
    }
    // With an empty list FSelected stays -1, and ShowIndicator leaves the fields as they are.
    ShowIndicator();
    UpdateOK();

    // The check boxes become the active flags only on OK. The final store saves the row on screen,
    // whose edits reach the definition only on a selection change or a text edit, never on a
    // decimals change.
    if (exec() == QDialog::Accepted) {
        for (int I = 0; I < lvIndicators->topLevelItemCount() && I < Defs.Count(); ++I)
            Defs.SetActive(I, lvIndicators->topLevelItem(I)->checkState(0) == Qt::Checked);
        StoreIndicator(false);
        return true;
    }
    // SaveToSteam left the buffer positioned at its end, so it is rewound before the list is read
    // back.
    Snapshot.seek(0);
    Defs.ReadFromStream(&Snapshot);
    return false;
}

void TfrmConfigIndicators::ShowIndicator()
{
    TValueScope<bool> Quiet(FDontReact, true);
    if (FSelected < 0 || FSelected >= ProjectUnitDefs().Count())
        return;
    const TProjectUnitDefinition* D = ProjectUnitDefs().Data(FSelected);
    edValueName->setText(D->FShortDesc);
    edDescription->setText(D->FDescription);
    edUnit->setText(D->FUnit);
    sedDecimals->setValue(D->FDecimals);
    edContourFile->setText(D->FContourFile);
}

// bLoadContours is true only after a preset or file choice, so that plain typing does not reread
// the contour settings file each time.
void TfrmConfigIndicators::StoreIndicator(bool bLoadContours)
{
    TValueScope<bool> Quiet(FDontReact, true);
    if (FSelected < 0 || FSelected >= ProjectUnitDefs().Count())
        return;
    TProjectUnitDefinition* D = ProjectUnitDefs().Data(FSelected);
    D->FDescription = edDescription->text();
    D->FShortDesc = edValueName->text();
    D->FUnit = edUnit->text();
    D->FDecimals = sedDecimals->value();
    D->FContourFile = edContourFile->text();
    if (bLoadContours)
        D->LoadContourSettings();
    // Keeps the row texts in step with the definition. These setText calls run under Quiet.
    if (QTreeWidgetItem* Row = lvIndicators->topLevelItem(FSelected)) {
        Row->setText(0, D->FShortDesc);
        Row->setText(1, D->FDescription);
        Row->setText(2, D->FUnit);
    }
}

void TfrmConfigIndicators::lvIndicatorsSelectItem(QTreeWidgetItem* ACurrent, QTreeWidgetItem* APrevious)
{
    // Stores before FSelected moves, because StoreIndicator writes to the row FSelected still
    // names, that is, the one being left.
    if (APrevious != nullptr)
        StoreIndicator(false);
    if (ACurrent != nullptr) {
        FSelected = lvIndicators->indexOfTopLevelItem(ACurrent);
        ShowIndicator();
    }
}

void TfrmConfigIndicators::lvIndicatorsItemChecked(QTreeWidgetItem* AItem)
{
    // Ticking a box also selects that row, so the fields shown belong to the indicator just
    // switched.
    if (!FDontReact && lvIndicators->currentItem() != AItem)
        lvIndicators->setCurrentItem(AItem);
    UpdateOK();
}

void TfrmConfigIndicators::UpdateOK()
{
    bool AnyChecked = false;
    for (int I = 0; I < lvIndicators->topLevelItemCount(); ++I)
        AnyChecked = AnyChecked || lvIndicators->topLevelItem(I)->checkState(0) == Qt::Checked;
    // With no box ticked, OK is disabled, so an accepted dialog always leaves at least one
    // indicator active.
    btnOK->setEnabled(AnyChecked);
}

void TfrmConfigIndicators::edValueNameChange()
{
    if (!FDontReact)
        StoreIndicator(false);
}

void TfrmConfigIndicators::btnPresetsClick()
{
    // The button's geometry is relative to pnlPresets, so the point below it is mapped from the
    // panel to the screen.
    popIndicators->popup(pnlPresets->mapToGlobal(QPoint(btnPresets->x(), btnPresets->y() + btnPresets->height())));
}

void TfrmConfigIndicators::cbUnitChange(int APresetIndex)
{
    // Guards against a missing preset list and against an index out of range.
    if (FUnitDefs == nullptr || APresetIndex < 0 || size_t(APresetIndex) >= FUnitDefs->size())
        return;
    const TUnitDefinition& P = *(*FUnitDefs)[size_t(APresetIndex)];
    // Each setText here triggers edValueNameChange and a store without a reload. The spin box and
    // the read-only file edit have no handler of their own, so the decimals and the contour file
    // reach the definition only through the closing StoreIndicator(true).
    edDescription->setText(P.FDescription);
    edValueName->setText(P.FShortDesc);
    edUnit->setText(P.FUnit);
    sedDecimals->setValue(P.FDecimals);
    edContourFile->setText(P.FContourFile);
    StoreIndicator(true);
}

void TfrmConfigIndicators::btnSellectFileClick()
{
    const QString File = ChooseContourFile ? ChooseContourFile() : QString();
    // Only the file name is kept, because the indicator names its contour file by name within the
    // program folder. When the chooser returns nothing, the current name stays, but its settings
    // are still reloaded below.
    if (!File.isEmpty())
        edContourFile->setText(QFileInfo(File).fileName());
    StoreIndicator(true);
}

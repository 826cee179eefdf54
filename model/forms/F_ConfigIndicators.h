#pragma once
// The indicator configuration dialog "Indikatorinställningar": which of the
// eleven project indicators are active, and per indicator its short name,
// description, unit, decimals and contour settings file. Presets from
// "Indicators.ini" can be copied into the selected indicator. OK keeps the
// edits; Cancel puts the whole indicator list back as it was.

#include "foundation/controls/L_PelkForm.h"

#include <QString>
#include <functional>

class QMenu;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TPelkButton;
class TpelkGroupBox;
class TpelkStringEdit;
class TUnitDefinitionList;

class TfrmConfigIndicators : public TAutoPosForm {
    Q_OBJECT

public:
    explicit TfrmConfigIndicators(QWidget* AOwner = nullptr);

    // Runs the dialog over the project indicators, owned by the
    // application's main form, and frees it afterwards.
    static bool ConfigUnits(TUnitDefinitionList* AUnitDefList);
    // True when closed with OK.
    bool Execute(TUnitDefinitionList* UnitDef);

    // Asks for a contour settings file; empty when none was chosen. By
    // default the open dialog of the platform, starting in the program folder.
    std::function<QString()> ChooseContourFile;

    QTreeWidget* lvIndicators = nullptr;
    QWidget* pnlPresets = nullptr;
    QToolButton* btnPresets = nullptr;
    QMenu* popIndicators = nullptr;
    TpelkGroupBox* grpIndicator = nullptr;
    TpelkStringEdit* edValueName = nullptr;
    TpelkStringEdit* edDescription = nullptr;
    TpelkStringEdit* edUnit = nullptr;
    QSpinBox* sedDecimals = nullptr;
    TpelkStringEdit* edContourFile = nullptr;
    QToolButton* btnSellectFile = nullptr;
    TPelkButton* btnOK = nullptr;
    TPelkButton* btnCancel = nullptr;
    TPelkButton* btnHelp = nullptr;

    // The handlers, reachable for the program's own use.
    void btnPresetsClick();
    void cbUnitChange(int APresetIndex);
    void btnSellectFileClick();

private:
    void ShowIndicator();
    void StoreIndicator(bool bLoadContours);
    void lvIndicatorsSelectItem(QTreeWidgetItem* ACurrent, QTreeWidgetItem* APrevious);
    void lvIndicatorsItemChecked(QTreeWidgetItem* AItem);
    void edValueNameChange();
    void UpdateOK();

    TUnitDefinitionList* FUnitDefs = nullptr;
    int FSelected = -1;
    bool FDontReact = false;
};

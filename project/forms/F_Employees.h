#pragma once
// The employees' side form ("Anställda"): the employees with their daily
// exposure and dose, the work positions of the selected employee with their
// hours and hearing-protection reductions, the dose settings (workday
// length, criterion level, exchange rate, LEX or TWA, threshold) and the
// display switch. It changes nothing by itself: every change goes to the
// section through the one callback, except the positions' hours and
// reductions, which it stores before it tells the section.

#include "project/Employees.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class TIDObjectList;
class TPelkIntegerEdit;
class TpelkGrid;

class TfrmEmployees : public QWidget, public TEmployeesSideForm {
    Q_OBJECT

public:
    // Columns of the list and of the position grid.
    enum { lcName, lcHours, lcLevel, lcDose, lcAverage };
    enum { gcPos, gcHours, gcReduction, gcLevel, gcDose };

    explicit TfrmEmployees(QWidget* AParent = nullptr);
    ~TfrmEmployees() override;

    void Initialize(TOnEmployeeActionProc OnEmployeeAction) override;
    void SetValues(int Lc, int Er, int Threshold, TNoiseDoseType DoseType) override;
    void SetWorkingHours(int NrHours) override;
    void AddItem(TEmployeeED* AEmployee, bool bNew) override;
    void RemoveItem(TElementData* AItem) override;
    void SetSelection(TElementDataList* ItemList) override;
    void RefreshAll() override;
    void ClearAll() override;
    bool AllowDraw() const override;
    void SetAllowDraw(bool Value) override;
    void UpdateControls() override;
    QWidget* Widget() override { return this; }

    // The controls, for the section's tests and the main form.
    QTreeWidget* lvEmployeeList = nullptr;
    QCheckBox* chkToggleDraw = nullptr;
    TPelkIntegerEdit* edWorkHours = nullptr;
    QComboBox* cbLc = nullptr;
    QComboBox* cbEr = nullptr;
    QRadioButton* rbLex = nullptr;
    QRadioButton* rbTWA = nullptr;
    QCheckBox* chkThreshold = nullptr;
    TPelkIntegerEdit* edThreshold = nullptr;
    TpelkGrid* grdEmployeeDetails = nullptr;
    // Under the positions: what is wrong with them, which have no level and
    // whether their hours add up to more than a day (hidden when nothing is).
    QLabel* lblIncomplete = nullptr;
    QPushButton* btnEmployeeAdd = nullptr;
    QPushButton* btnEmployeeDelete = nullptr;
    QAction* actInputEmployee = nullptr;

    int ItemCount() const;
    TEmployeeED* Item(int AIndex) const;
    int LastSelected() const { return FLastSelected; }
    const QDateTime& LastChange() const { return FLastChange; }

private:
    void DoAction(TEmployeeActionType ActionType, int AIndex);
    void FillRow(int AIndex);
    void ShowPositions(int AIndex);
    // The dose cell of a row of the position grid: the dose in the column's
    // format, "--" for no dose (a dose that rounds to 0 is still one).
    void SetDoseCell(int ARow, double ADose);
    void UpdateColumns();
    void UpdateThresholdControls();
    // Puts the box on the item of AValue's text; a value that is not in the
    // list is shown as it is, as an extra item at the end.
    static void SelectValue(QComboBox* ABox, int AValue, int AStandardCount);
    void ClearGrid();
    int SelectedRow() const;
    bool IsTWA() const;

    // Events.
    void lvEmployeeListSelectItem();
    void lvEmployeeListEdited(QTreeWidgetItem* AItem, int AColumn);
    void btnEmployeeDeleteClick();
    void chkToggleDrawClick();
    void edWorkHoursExit();
    void cbLcChange();
    void cbErChange();
    void chkThresholdClick();
    void edThresholdExit();
    void rbDoseClick();
    void grdEditCellDone(int ACol, int ARow);

    bool FDontReact = false;
    QDateTime FLastChange;
    TOnEmployeeActionProc FOnAction;
    std::unique_ptr<TIDObjectList> FItems;
    int FLastSelected = -1;
    int FLcCount = 0;
    int FErCount = 0;
    QPointer<QWidget> FView;  // the drawing view whose pop-up menu has actInputEmployee
};

// Installs the factory through which the employees' section makes this form,
// docked into its dock site. The dock site outlives the section (the project
// and its sections are freed before the main window's panels).
void InstallEmployeesForm();

#pragma once
// The employees' section: every employee's daily noise exposure and dose from
// the levels at its work positions, either as LEX,8h or as a time-weighted
// average (TWA) with a criterion level, an exchange rate, a threshold and a
// workday length. The section draws the employees' routes and positions,
// prints the dose report, keeps the dose settings between projects in the
// settings store (section "Employees") and writes and reads the "EMPLOYEES"
// record of the project file.
//
// The levels at the positions are not computed here: the project sets each
// position's level from the contour result and then calls Calculate, which
// hands the positions and the dose settings to the exposure
// (calc/workplace/Exposure.h).
//
// The side form lives in the forms library above this one; the section talks
// to it through TEmployeesSideForm, made by the factory that the forms
// library installs (SetEmployeesFormFactory).

#include "calc/workplace/Exposure.h"
#include "model/SectionBase.h"
#include "view/ViewDrawer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class TEmployeeED;
class TEmployeeList;
class TGeometry;
class TPrintTableData;

// What the side form tells its section.
enum TEmployeeActionType {
    eatInput,
    eatDelete,
    eatModified,
    eatSelect,
    eatLabels,
    eatToggleDrawing,
    eatWorkHoursModified,
    eatLc,
    eatEr,
    eatDoseType,
    eatThreshold
};

using TOnEmployeeActionProc = std::function<void(TEmployeeActionType ActionType, int AIndex)>;

// What the section needs of its side form.
class TEmployeesSideForm {
public:
    virtual ~TEmployeesSideForm() = default;

    virtual void Initialize(TOnEmployeeActionProc OnEmployeeAction) = 0;
    // The dose settings shown; a threshold below 0 is a threshold switched off.
    virtual void SetValues(int Lc, int Er, int Threshold, TNoiseDoseType DoseType) = 0;
    virtual void SetWorkingHours(int NrHours) = 0;
    virtual void AddItem(TEmployeeED* AEmployee, bool bNew) = 0;
    virtual void RemoveItem(TElementData* AItem) = 0;
    virtual void SetSelection(TElementDataList* ItemList) = 0;
    virtual void RefreshAll() = 0;
    virtual void ClearAll() = 0;
    virtual bool AllowDraw() const = 0;
    virtual void SetAllowDraw(bool Value) = 0;
    virtual void UpdateControls() = 0;
    // The form's window, docked into the dock site.
    virtual QWidget* Widget() = 0;
};

// Makes the side form docked into the dock site (filling it, visible).
using TEmployeesFormFactory = std::function<std::unique_ptr<TEmployeesSideForm>(QWidget* DockSite)>;
// Installs the factory; the section has no side form while none is installed.
void SetEmployeesFormFactory(TEmployeesFormFactory AFactory);

// Green dotted routes.
class TEmployeeBrushAndPen : public TBrushAndPenAbstract {
public:
    void SetBrushAndPen(QPainter* ACanvas) override;
};

class TEmployeeSection : public TElementSection {
public:
    static constexpr int RecordVersion = 5;
    // The workday lengths the form takes, in hours: no workday is longer
    // than a day.
    static constexpr int MinWorkDayLength = 2;
    static constexpr int MaxWorkDayLength = 24;
    // The levels the form takes for the threshold, in dB; a criterion level
    // read from a file must lie among them too (the form's list, 80 to 90
    // dB, lies within).
    static constexpr int MinDoseLevel = 50;
    static constexpr int MaxDoseLevel = 150;

    // Defaults, then the settings stored by the last section closed.
    TEmployeeSection();
    // Frees the side form and stores the dose settings.
    ~TEmployeeSection() override;

    void SetActive(bool Value) override;
    void Draw(TViewDrawer* ADrawer) override;
    using TElementSection::Draw;
    void Initialize(QWidget* DockSite) override;
    void Print(TPrintJob* APrinter) override;
    void SelectItems(TIDObjectList* AElementIDList) override;
    void DeleteItems(TElementDataList* AElementList) override;
    void EDModified(TElementData* AElementData) override;
    void AddItem(TElementData* AElementData) override;
    bool ItemsVisible() override;
    void ModelScaled(double aScale) override;

    // The "EMPLOYEES" record.
    void SaveToStream(QIODevice* AStream);
    // True when the record was read to its end marker; a damaged record gives
    // false with the workday length back at 8, keeping what was read before
    // the damage.
    bool ReadFromStream(QIODevice* AStream);
    // Where the open project's file is learnt: the settings a record brings
    // that are out of range are named with it (none: "projektfilen").
    void SetProjectFile(std::function<QString()> AResolver) { FProjectFile = std::move(AResolver); }

    // Computes every employee's doses with the current dose type, then
    // refreshes the side form.
    void Calculate();
    // The side form's callback.
    void OnEmployeeAction(TEmployeeActionType ActionType, int AIndex);
    // The view's handler of a finished polyline: a new employee.
    void InsertEmployee(TGeometry* AGeometry);

    bool AllowDraw() const;
    void SetAllowDraw(bool Value);

    int WorkDayLength() const { return FWorkDayLength; }
    int CriterionLevel() const { return FCriterionLevel; }
    int ExchangeRate() const { return FExchangeRate; }
    int Threshold() const { return FThreshold; }
    // 0 LEX, 1 TWA.
    int DoseType() const { return FDoseType; }
    // A length outside MinWorkDayLength .. MaxWorkDayLength gives the
    // default.
    void SetWorkDayLength(int Value);
    void SetCriterionLevel(int Value) { FCriterionLevel = Value; }
    void SetExchangeRate(int Value);
    void SetThreshold(int Value) { FThreshold = Value; }
    void SetDoseType(TNoiseDoseType Value) { FDoseType = Value; }
    // The dose settings as the exposure takes them.
    TExposureSettings ExposureSettings() const;

    TEmployeesSideForm* Form() const { return FForm.get(); }

    // What tells the user that an employee has positions that count but
    // have no level (TExposure::PositionsWithoutLevel: the results are
    // incomplete), "Ofullständig: ..." naming them from 1; empty when every
    // counted position has a level.
    static QString IncompleteText(TEmployeeED* AEmployee);
    // What tells the user that the positions' hours add up to more than a
    // day, empty when they do not.
    static QString TooManyHoursText(TEmployeeED* AEmployee);
    // What the form and the report say under an employee's positions, one
    // line each: IncompleteText and TooManyHoursText, those that are not
    // empty.
    static QStringList Remarks(TEmployeeED* AEmployee);

    // The report's parts: the settings lines, the overview table and the
    // table of one employee's positions.
    QStringList ReportSettingsLines() const;
    void FillOverviewTable(TPrintTableData& ATable, TEmployeeList& AEmployees) const;
    static void FillPositionsTable(TPrintTableData& ATable, TEmployeeED* AEmployee);

private:
    void ReadSettings();
    void WriteSettings();
    void DrawEmployee(TViewDrawer* ADrawer, TEmployeeED* AEmployee, const QImage& ASymbol, bool bScreen);
    void StartInput();
    // A dose setting that the form would not take (a workday length outside
    // MinWorkDayLength .. MaxWorkDayLength, a dose type other than LEX and
    // TWA, a criterion level or a threshold's magnitude outside
    // MinDoseLevel .. MaxDoseLevel, an exchange rate that is not positive)
    // is replaced by its default, and the user is told the value, where it
    // came from (AWhere) and what is used instead.
    int CheckedWorkDay(int Value, const QString& AWhere);
    int CheckedExchangeRate(int Value, const QString& AWhere);
    int CheckedCriterionLevel(int Value, const QString& AWhere);
    int CheckedDoseType(int Value, const QString& AWhere);
    int CheckedThreshold(int Value, const QString& AWhere);
    // Value when bValid; otherwise ADefault, after a warning: AMessage with
    // Value and AWhere in its two placeholders.
    static int CheckedSetting(int Value, bool bValid, int ADefault, const QString& AMessage, const QString& AWhere);
    static bool IsWorkDayLength(int Value) { return Value >= MinWorkDayLength && Value <= MaxWorkDayLength; }
    // Names in ProjectReadNotes the positions whose hours the file gave as
    // no number (they count with 0 h).
    static void NoteHoursNotANumber(TEmployeeED* AEmployee);

    std::unique_ptr<TEmployeesSideForm> FForm;
    std::function<QString()> FProjectFile;
    int FWorkDayLength = TExposureSettings::DefaultWorkDayLength;
    int FDoseType = ndLEX;
    int FCriterionLevel = TExposureSettings::DefaultCriterionLevel;
    int FExchangeRate = TExposureSettings::DefaultExchangeRate;
    // The four settings as they were read: only those changed since are
    // written back, so a project's closing leaves the settings file alone.
    int FReadSettings[4] = {TExposureSettings::DefaultWorkDayLength, ndLEX, TExposureSettings::DefaultCriterionLevel,
                            TExposureSettings::DefaultExchangeRate};
    int FThreshold = TExposureSettings::DefaultThreshold;
    bool FAllowDraw = true;  // the display switch while there is no side form
    std::unique_ptr<TEmployeeBrushAndPen> FEmployeeBrushAndPen;
};

// The symbols of a position and of a selected position.
const QImage& WorkerSymbol();
const QImage& WorkerSelectedSymbol();

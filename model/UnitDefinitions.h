#pragma once
// Value indicators: the quantities a measurement point carries and the
// contour calculation maps (an overall level, an octave band, a peak level),
// with short name, description, unit, no-value value, decimals and the
// contour settings file that goes with them.
//
// The presets come from "Indicators.ini" in the program folder. The project
// indicators are always exactly NrOfIndicators entries; entry i belongs to
// measured value slot i and to the measurement field "VALUE" + (i + 1), and
// owns its own contour settings.

#include "calc/ContourSettings.h"
#include "containers/L_GENList.h"

#include <QIODevice>
#include <QString>
#include <memory>
#include <vector>

constexpr int NrOfIndicators = 11;
// The decimals an indicator may have; values read from files are limited
// to 0 .. this.
constexpr int MaxIndicatorDecimals = 10;

// The file a contour settings name stands for: the name's last component in
// the program folder. Empty (refused) for an empty name, an absolute path
// and a name with a ".." component.
QString ContourSettingsFilePath(const QString& AName);

class TUnitDefinition {
public:
    static constexpr qint32 RecordVersion = 2;

    TUnitDefinition() = default;
    virtual ~TUnitDefinition() = default;
    TUnitDefinition(const TUnitDefinition&) = delete;
    TUnitDefinition& operator=(const TUnitDefinition&) = delete;

    // Copies everything but the default value.
    virtual void Assign(const TUnitDefinition& ASource);
    // The "UnitDef" record (version 2); strings always in Unicode.
    virtual void WriteToStream(QIODevice* AStream);
    // False for another tag (nothing read) or a record that ends early.
    virtual bool ReadFromStream(QIODevice* AStream);

    // short name, " - ", description, " [", unit, "]".
    QString GetFullDisplayText() const;
    // short name, " [", unit, "]".
    QString GetShortUnitText() const;
    // A measured level: "Mätningar", "Värde", "dB(A)", -200, 1 decimal,
    // "cOccupationalNoise.csf".
    void SetMeasurementPreset();

    double FDefaultValue = 0;
    QString FDescription = QStringLiteral("Beskrivning");
    QString FShortDesc = QStringLiteral("Namn");
    QString FUnit = QStringLiteral("Enhet");
    double FEmptyValue = -200;
    qint32 FDecimals = 2;
    QString FContourFile;
};

// The presets.
class TUnitDefinitionList : public std::vector<std::unique_ptr<TUnitDefinition>> {
public:
    // Appends one definition per section of the INI file AFile, in file
    // order; keys "Description", "Name", "Unit", "NoValue",
    // "DecimalPrecision" and "ContourSettings", each optional. A value that
    // does not convert keeps the definition's own. False when the file
    // cannot be read.
    bool Load(const QString& AFile);
};

class TProjectUnitDefinition : public TUnitDefinition {
public:
    TProjectUnitDefinition() = default;

    // The inherited copy; the contour settings are reloaded when the contour
    // file name differs (letter case ignored), never copied.
    void Assign(const TUnitDefinition& ASource) override;
    // The "UnitDef" record, then the "CONTOUR_DEF" record.
    void WriteToStream(QIODevice* AStream) override;
    // Both records; the measurement field of the contour settings is kept
    // whatever the stored one names.
    bool ReadFromStream(QIODevice* AStream) override;
    // Reads the contour settings file named by FContourFile. A missing,
    // refused, unreadable or damaged file leaves the settings as they were;
    // the measurement field is kept in every case.
    void LoadContourSettings();

    TContourSettings& ContourSettings() { return FContourSettings; }

private:
    TContourSettings FContourSettings;
};

template <> struct TGenListTypeName<TProjectUnitDefinition*> {
    static QString Name() { return QStringLiteral("UnitDefinitions.TProjectUnitDefinition"); }
};

// The project indicators: item = active flag, data = definition (owned).
class TProjectUnitDefinitionList : public TGenItemList<bool, TProjectUnitDefinition*> {
public:
    static constexpr qint32 BlockVersion = 1;

    TProjectUnitDefinitionList() : TGenItemList<bool, TProjectUnitDefinition*>(false, true) {}
    QString ClassName() const override { return QStringLiteral("TProjectUnitDefinitionList"); }

    // Creates the NrOfIndicators entries once, only the first active.
    void EnsureEntries();
    // The contour settings of entry i measure "VALUE" + (i + 1).
    void SetMeasurementFields();
    // Entry 0 active as "SPL", "Occupational noise level" with the
    // measurement preset; the others keep what they hold.
    void SetDefaults();
    // The upgrade of projects older than version 170: nine octave bands
    // (inactive), "SPL" (active) and "Lpeak" (inactive).
    void UpdateQIR();
    // Position of entry AIndex among the active entries.
    int ActiveIndex(int AIndex);
    // List position of active entry number ActiveIndex + 1; -1 when none.
    int RealIndex(int ActiveIndex);
    bool IsActive(int AIndex) const { return Items(AIndex); }
    void SetActive(int AIndex, bool Value) { Put(AIndex, Value); }

    // The "UnitDef" list block (the name is spelled so).
    void SaveToSteam(QIODevice* AStream);
    // Reads the list block into the entries. After every read the
    // measurement fields are set again, and entry 0 is made active when no
    // entry is, so that a selected indicator always exists.
    bool ReadFromStream(QIODevice* AStream);

private:
    bool FInitialized = false;
};

// The project indicators, created with their defaults on first use.
TProjectUnitDefinitionList& ProjectUnitDefs();
// List position of the selected indicator.
extern int ActiveUnitDefIndex;
// The selected indicator; outside 0 .. 10 the list's range error.
TProjectUnitDefinition* GetActiveUnitDefinition();
// A new indicator list with its defaults, entry 0 selected.
void ResetProjectUnitDefs();

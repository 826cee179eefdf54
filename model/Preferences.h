#pragma once
// The user's preferences that outlive projects: working folders, a contour
// settings file name, the measurement unit, the snap interval and the
// decimals of labels. Kept in section "Preferences" of the registry form of
// the settings store.

#include <QString>
#include <cstdint>

class TPreferences {
public:
    // The process-wide instance; the first call creates it and reads the
    // store. It is saved and freed at process end (RunAtProcessEnd).
    static TPreferences& GetInstance();
    // Saves and frees the instance when it exists. A save that fails goes to
    // TellSettingsNotSaved; nothing is raised.
    static void ReleaseInstance();
    static bool InstanceExists();

    TPreferences();
    TPreferences(const TPreferences&) = delete;
    TPreferences& operator=(const TPreferences&) = delete;

    void Load();
    void Save();

    const QString& ProjectFolder() const { return FProjectFolder; }
    // Taken only when it names an existing folder.
    void SetProjectFolder(const QString& Value);
    const QString& BackgroundFolder() const { return FBackgroundFolder; }
    // Taken only when it names an existing folder.
    void SetBackgroundFolder(const QString& Value);
    const QString& ContourSettings() const { return FContourSettings; }
    // Taken only when it names an existing file.
    void SetContourSettings(const QString& Value);
    const QString& MeasurementUnit() const { return FMeasurementUnit; }
    double SnapInterval() const { return FSnapInterval; }
    std::int32_t NrOfDecimals() const { return FNrOfDecimals; }
    // Limited to 0 .. 2.
    void SetNrOfDecimals(std::int32_t Value);

private:
    QString FProjectFolder;
    QString FBackgroundFolder;
    QString FContourSettings;
    QString FMeasurementUnit;
    double FSnapInterval = 1.0;
    std::int32_t FNrOfDecimals = 2;
};

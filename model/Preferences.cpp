/*
 * Holds one lazily created TPreferences for the process. Creating it reads the settings store, and
 * the setters accept only valid values. ReleaseInstance is queued for process end on first
 * creation and saves and frees the instance.
 */
#include "model/Preferences.h"

#include "foundation/L_FileUtils.h"
#include "foundation/L_INI.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include "foundation/L_Round.h"

namespace {

const QString Section = QStringLiteral("Preferences");

// Never freed by a static destructor: the save at process end must run
// while Qt is whole.
TPreferences* ThePreferences = nullptr;

// An empty path is refused before QFileInfo is asked.
bool IsFolder(const QString& APath) { return !APath.isEmpty() && QFileInfo(APath).isDir(); }

} // namespace

TPreferences& TPreferences::GetInstance()
{
    // ReleaseInstance is queued only here, once for each instance created.
    if (ThePreferences == nullptr) {
        ThePreferences = new TPreferences;
        RunAtProcessEnd(ReleaseInstance);
    }
    return *ThePreferences;
}

void TPreferences::ReleaseInstance()
{
    // The pointer is cleared before saving, so InstanceExists turns false and a second call does
    // nothing. The unique_ptr frees the instance whether or not Save throws.
    std::unique_ptr<TPreferences> P(std::exchange(ThePreferences, nullptr));
    if (!P)
        return;
    try {
        P->Save();
    } catch (const std::exception& E) {
        // At process end the log has it; the user was told if the settings
        // failed while the program ran.
        TellSettingsNotSaved(E);
    }
}

bool TPreferences::InstanceExists()
{
    return ThePreferences != nullptr;
}

TPreferences::TPreferences()
{
    Load();
}

void TPreferences::Load()
{
    TRegistryFiles Store;
    const QString ProgramFolder = GetProgramFolder();
    FProjectFolder = Store.ReadString(Section, QStringLiteral("ProjectDir"), ProgramFolder);
    // A stored folder that no longer exists, or an empty entry, falls back to the program folder.
    if (!IsFolder(FProjectFolder))
        FProjectFolder = ProgramFolder;
    FBackgroundFolder = Store.ReadString(Section, QStringLiteral("BGDir"), ProgramFolder);
    if (!IsFolder(FBackgroundFolder))
        FBackgroundFolder = ProgramFolder;
    // The contour file name is taken as stored, without the file check of SetContourSettings.
    FContourSettings = Store.ReadString(Section, QStringLiteral("Contours"), QString());
    // Read as stored; the 0 .. 2 limit applies only through SetNrOfDecimals.
    FNrOfDecimals = Store.ReadInteger(Section, QStringLiteral("LabelPrecision"), 2);
    FMeasurementUnit = Store.ReadString(Section, QStringLiteral("MeasureUnit"), QStringLiteral("dB(A)"));
    // Stored in hundredths: the default 100 gives 1.0, and a stored 250 gives 2.5.
    FSnapInterval = Store.ReadInteger(Section, QStringLiteral("SnapInterval"), 100) * 0.01;
}

void TPreferences::Save()
{
    TRegistryFiles Store;
    Store.BeginUpdate();
    Store.WriteString(Section, QStringLiteral("ProjectDir"), FProjectFolder);
    Store.WriteString(Section, QStringLiteral("BGDir"), FBackgroundFolder);
    Store.WriteString(Section, QStringLiteral("Contours"), FContourSettings);
    // Rounded to hundredths, so 0.333 is written as 33 and reads back as 0.33.
    Store.WriteInteger(Section, QStringLiteral("SnapInterval"), RoundToInt(FSnapInterval * 100));
    Store.WriteInteger(Section, QStringLiteral("LabelPrecision"), FNrOfDecimals);
    Store.WriteString(Section, QStringLiteral("MeasureUnit"), FMeasurementUnit);
    Store.EndUpdate();
}

void TPreferences::SetProjectFolder(const QString& Value)
{
    // An invalid value is ignored and the old folder stays.
    if (IsFolder(Value))
        FProjectFolder = Value;
}

void TPreferences::SetBackgroundFolder(const QString& Value)
{
    if (IsFolder(Value))
        FBackgroundFolder = Value;
}

void TPreferences::SetContourSettings(const QString& Value)
{
    // An empty name or one that is not an existing file is ignored; the old name stays.
    if (!Value.isEmpty() && QFileInfo(Value).isFile())
        FContourSettings = Value;
}

void TPreferences::SetNrOfDecimals(std::int32_t Value)
{
    // Example: -1 becomes 0 and 5 becomes 2.
    FNrOfDecimals = std::clamp(Value, 0, 2);
}

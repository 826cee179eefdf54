#pragma once
// Follows a delimited text file that a measuring instrument keeps rewriting
// and copies the levels found there into the measurement points, matched by
// name. Each line names a measuring position and gives its current level;
// the level goes into the value field of the active indicator.
//
// Settings: section "Monitor" of the user's INI file ("MonitorFile",
// "NameColumn", "IndicatorColumn", "DecimalSeparator", "FieldSeparator").
// The file is read only when it is a regular file of at most 10 MB; lines
// longer than 64 KB are skipped. A missing, unreadable or malformed file
// changes nothing and says nothing; the next change of the file tries again.

#include "containers/L_GENList.h"
#include "foundation/L_FileSystemWatcher.h"

#include <QString>

#include <functional>
#include <memory>

class TGDIElementDataAbstract;
class TGDIField;

class TMonitorMeasurementFile {
public:
    using TOnUpdate = std::function<void(TMonitorMeasurementFile* Sender)>;
    // Name -> level of one reading; NaN marks a value that did not convert.
    using TNameTable = TGenItemList<QString, double>;

    static constexpr qint64 MaxFileSize = 10 * 1024 * 1024;
    static constexpr int MaxLineLength = 64 * 1024;

    // AItems (element ID -> measurement) stays the caller's and must outlive
    // the monitor; AOnUpdate is called once after a reading changed values.
    TMonitorMeasurementFile(const TIDObjectList* AItems, TOnUpdate AOnUpdate);
    ~TMonitorMeasurementFile();
    TMonitorMeasurementFile(const TMonitorMeasurementFile&) = delete;
    TMonitorMeasurementFile& operator=(const TMonitorMeasurementFile&) = delete;

    // Whether the user's INI file has the section "Monitor".
    static bool IsVisible();

    // Watches the folder of the monitored file and takes over its current
    // contents at once. A folder that is not there, or goes, is waited for
    // (in the nearest folder above) and watched again when it is back, its
    // file's contents then taken over. Only lines ended by a line break are
    // read: a line still being written is taken with the next change.
    void StartWatching();
    void StopWatching();
    bool IsWatching() const { return FFileWatcher != nullptr; }

    // The watcher's change event.
    void FileChanged(TFileOperation FileOperation, const QString& FileName1, const QString& FileName2);

    // One reading of the monitored file; nullptr when there is nothing to take.
    std::unique_ptr<TNameTable> ReadNameTable() const;
    // Writes the table's levels into the measurements whose level they
    // change; true when at least one changed.
    bool ApplyValues(const TNameTable& ATable);

    const QString& MonitorFile() const { return FMonitorFile; }
    const QString& NameColumn() const { return FNameColumn; }
    const QString& IndicatorColumn() const { return FIndicatorColumn; }
    const QString& DecimalSeparator() const { return FDecimalSeparator; }
    const QString& FieldSeparator() const { return FFieldSeparator; }

private:
    QString FMonitorFile;
    QString FNameColumn;
    QString FIndicatorColumn;
    QString FDecimalSeparator = QStringLiteral(".");
    QString FFieldSeparator = QStringLiteral(";");
    TGDIField* FGDINameField = nullptr;
    std::unique_ptr<TGDIElementDataAbstract> FGDI;
    TOnUpdate FOnUpdate;
    const TIDObjectList* FItems = nullptr;
    std::unique_ptr<TFileSystemWatcher> FFileWatcher;
    std::unique_ptr<TFileSystemWatcher> FFolderWatcher; // while the folder is gone
    std::shared_ptr<bool> FAlive;                        // false once watching stopped

    void FollowFolder();
    void Later(void (TMonitorMeasurementFile::*AWork)());
};

#pragma once
// Follows a delimited text file that a measuring instrument keeps writing
// and copies the levels found there into the measurement points, matched by
// name. Each line names a measuring position and gives its level; the first
// line of a name counts, and its level goes into the value field of the
// active indicator.
//
// Settings: section "Monitor" of the user's INI file ("MonitorFile",
// "NameColumn", "IndicatorColumn", "DecimalSeparator", "FieldSeparator").
// The first line of the file is its header; its fields, and the fields of
// every line, count without the blanks and the double quotes around them.
//
// The file is read in the encodings the programs that write such tables
// save in. One that starts with a UTF-16 byte-order mark, of either byte
// order (a spreadsheet's "Unicode text"), is UTF-16: its lines end at the
// character LF, and separators, blanks and quotes are its characters. Any
// other is UTF-8, with or without a byte-order mark, and each field of it
// that is no UTF-8 is Windows-1252 (a spreadsheet's "text" on a Windows
// desktop), as in the settings files; a line that is no UTF-8 is split at
// the Windows-1252 byte of a separator beyond ASCII. The first bytes tell
// the encoding whenever the file is read from its start; a reading that
// goes on from where the last one stopped keeps it. Names, and the columns
// and names a message shows, are compared and shown as the text they are.
//
// The file is read on a worker thread, so that the window goes on while a
// large file is read: a reading starts with each change of the file (one at
// a time; changes meanwhile start one more when it ends), and its levels are
// written into the measurements on the interface thread when it ends. A file
// that only grew, its bytes read before still as they were, is read from
// where the last reading stopped: a logger's file of days is read whole once,
// and then only the lines appended (the bytes before them are checked
// against a digest of what was read, not taken again). Any other change is
// read whole again: another file, a shorter one, a grown one whose bytes read
// before changed, or one of the same size written in place (an instrument
// that rewrites its table); its size and time stamps tell, and where they
// cannot (the file grew, or its stamps are too recent to tell, as they step
// in up to two seconds), the digest does. After every reading the levels are
// those a whole reading of the file gives. The file is read whole again,
// too, when the names of the measurements changed. Only lines
// ended by a line break are read: a line still being written is taken with
// the next change. Lines longer than 64 KB of the file are skipped. A
// missing or unreadable file, or one that is no regular file, changes
// nothing; the next change tries again. Told once (OnMessage): a header
// without the name or the value column, naming the columns the header has,
// or a file none of whose lines names a measurement (the name column set to
// one of dates, or names written otherwise), naming the first names the file
// has.

#include "containers/L_GENList.h"
#include "foundation/L_FileSystemWatcher.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TGDIElementDataAbstract;
class TGDIField;
class TMeasurementED;
class TMonitorReader;
struct TMonitorReading;

class TMonitorMeasurementFile {
public:
    using TOnUpdate = std::function<void(TMonitorMeasurementFile* Sender)>;
    using TOnMessage = std::function<void(const QString& AText)>;
    // Name -> level of the first line of that name; NaN marks a level that
    // did not convert.
    using TNameTable = QHash<QString, double>;

    static constexpr int MaxLineLength = 64 * 1024;

    // AItems (element ID -> measurement) stays the caller's and must outlive
    // the monitor; AOnUpdate is called once after a reading changed values.
    TMonitorMeasurementFile(const TIDObjectList* AItems, TOnUpdate AOnUpdate);
    // Stops a reading that runs and waits for its thread.
    ~TMonitorMeasurementFile();
    TMonitorMeasurementFile(const TMonitorMeasurementFile&) = delete;
    TMonitorMeasurementFile& operator=(const TMonitorMeasurementFile&) = delete;

    // Whether the user's INI file has the section "Monitor".
    static bool IsVisible();

    // Watches the folder of the monitored file and starts a reading of its
    // current contents at once. A folder that is not there, or goes, is
    // waited for (in the nearest folder above) and watched again when it is
    // back, its file's contents then taken over.
    void StartWatching();
    // Stops watching; a reading that runs is stopped and its levels dropped.
    void StopWatching();
    bool IsWatching() const { return FFileWatcher != nullptr; }

    // The watcher's change event: a change of the monitored file starts a
    // reading.
    void FileChanged(TFileOperation FileOperation, const QString& FileName1, const QString& FileName2);
    // Whether a reading runs or waits to start; its levels are written when
    // this turns false.
    bool IsReading() const { return FReading; }
    // Bytes read from the file for their lines since the monitor was made,
    // and bytes read only to check that what was read is still there: what
    // the readings cost.
    qint64 BytesRead() const;
    qint64 BytesChecked() const;

    // Writes the table's levels into the measurements whose level they
    // change; true when at least one changed.
    bool ApplyValues(const TNameTable& ATable);

    const QString& MonitorFile() const { return FMonitorFile; }
    const QString& NameColumn() const { return FNameColumn; }
    const QString& IndicatorColumn() const { return FIndicatorColumn; }
    const QString& DecimalSeparator() const { return FDecimalSeparator; }
    const QString& FieldSeparator() const { return FFieldSeparator; }

    // Told once what keeps the file from giving levels (a header without
    // the name or the value column, or no line naming a measurement), on the
    // interface thread.
    TOnMessage OnMessage;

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

    // A reading asked for: the names that count, and its generation.
    struct TRequest {
        QSet<QString> Names;
        quint64 Generation = 0;
    };
    // The reader and its state belong to the reading thread while it runs.
    std::unique_ptr<TMonitorReader> FReader;
    std::thread FThread;
    std::mutex FLock; // guards FRequest and FQuit
    std::condition_variable FWake;
    std::optional<TRequest> FRequest;
    bool FQuit = false;
    std::atomic<bool> FCancel{false};
    bool FReading = false;
    bool FAgain = false;      // a change came while a reading ran
    quint64 FGeneration = 0;  // readings of an earlier generation are dropped
    std::shared_ptr<int> FLife = std::make_shared<int>(0); // results reach a live monitor only
    bool FTold = false;

    void FollowFolder();
    void Later(void (TMonitorMeasurementFile::*AWork)());
    void StartReading();
    void ReadingThread();
    // Reads as ARequest asks, on the thread it is called on, and hands the
    // reading to the interface thread, to a monitor that ALife says is live.
    void ReadOnce(TRequest ARequest, const std::weak_ptr<int>& ALife);
    void ReadingDone(quint64 AGeneration, TMonitorReading& AReading);
    void StopReading();
    // The name the measurement carries in the field of the name column.
    QString NameOf(TMeasurementED* AMeasurement);
    bool HasMeasurement() const;
};

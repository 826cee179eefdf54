#pragma once
// Reports changes in one folder (files and subfolders added, removed,
// modified, renamed) to a handler on the main thread.
//
// The change queue of the kernel (inotify) is read on the thread that owns the
// watcher, through its event loop; so the handler always runs there and a
// watcher that is deactivated, given a new handler or destroyed never calls the
// old handler again, not even for changes that were already queued.

#include "foundation/L_EnumSet.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;

enum TFileOperation { foAdded, foRemoved, foModified, foRenamed };

enum TNotifyFilter {
    nfFileNameChange,
    nfDirNameChange,
    nfAttributeChange,
    nfSizeChange,
    nfWriteChange,
    nfAccessChange,
    nfCreationDateChange,
    nfSecurityChange
};

// A set of TNotifyFilter; bit n stands for the filter of ordinal n, so the set
// of all eight filters is 255.
class TNotifyFilters : public TEnumSet<TNotifyFilter, std::uint8_t> {
public:
    using TEnumSet::TEnumSet;
    constexpr TNotifyFilters(TEnumSet ASet) noexcept : TEnumSet(ASet) {}
    static constexpr TNotifyFilters All() noexcept { return FromBits(0xFF); }
};

// FileName2 is empty except for foRenamed, where FileName1 is the old and
// FileName2 the new full path.
// The watched folder's own removal comes as foRemoved with its path (without
// the trailing '/'); nothing more is reported after it.
using TFileDealMethod =
    std::function<void(TFileOperation FileOperation, const QString& FileName1, const QString& FileName2)>;

// One record of the kernel's change queue, as read.
struct TInotifyRecord {
    int Wd = 0;
    std::uint32_t Mask = 0;
    std::uint32_t Cookie = 0;
    QString Name;  // relative to the folder of the watch; empty for the folder itself
};

// Splits a buffer read from an inotify descriptor into its records. A record
// whose header or name runs past the end of the buffer ends the walk; the name
// ends at its first NUL or at its declared length.
std::vector<TInotifyRecord> DecodeInotifyRecords(const QByteArray& buffer);

// The worker of one activation of a TFileSystemWatcher: it keeps its own copy
// of the handler, holds the open watches and turns the records of the kernel
// into calls of the handler. Destroying it closes everything at once.
class TShellChangeThread {
public:
    explicit TShellChangeThread(TFileDealMethod ChangeEvent);
    ~TShellChangeThread();
    TShellChangeThread(const TShellChangeThread&) = delete;
    TShellChangeThread& operator=(const TShellChangeThread&) = delete;

    // Stores the options and reopens the watches. A folder that does not
    // exist gives no watches and so no events.
    void SetDirectoryOptions(const QString& Directory, bool Actived, bool WatchSubTree, TNotifyFilters Filters);

    const TFileDealMethod& ChangeEvent() const { return FChangeEvent; }
    bool IsWatching() const { return FFd >= 0 && !FWatches.empty(); }

    // Turns a batch of records into handler calls (exposed for tests).
    void HandleBatch(const std::vector<TInotifyRecord>& records);
    int RootWatch() const { return FRootWatch; }

private:
    struct TPendingMove {
        std::uint32_t Cookie;
        QString RelPath;
        bool IsDir;
    };

    void Close();
    void Reopen();
    void AddWatch(const QString& relDir, bool recurse);
    void RemoveWatchesBelow(const QString& relDir);
    void RenameWatchesBelow(const QString& oldRel, const QString& newRel);
    void ReadEvents();
    QByteArray ReadAvailable();
    bool Deliver(TFileOperation op, const QString& name1, const QString& name2);
    bool FlushPendingMoves(std::vector<TPendingMove>& pending);
    std::uint32_t WatchMask() const;

    bool FActived = false;
    TFileDealMethod FChangeEvent;
    QString FDirectory;  // with a trailing '/'
    bool FWatchSubTree = false;
    TNotifyFilters FFilters;
    int FFd = -1;
    int FRootWatch = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::map<int, QString> FWatches;  // watch -> folder relative to FDirectory, "" or ending in '/'
    std::shared_ptr<bool> FAlive;     // cleared when the watches are closed
};

class TFileSystemWatcher {
public:
    TFileSystemWatcher();
    ~TFileSystemWatcher();
    TFileSystemWatcher(const TFileSystemWatcher&) = delete;
    TFileSystemWatcher& operator=(const TFileSystemWatcher&) = delete;

    bool Actived() const { return FActived; }
    void SetActived(bool Value);
    const QString& WatchedDir() const { return FWatchedDir; }
    void SetWatchedDir(const QString& Value);
    bool WatchSubTree() const { return FWatchSubTree; }
    void SetWatchSubTree(bool Value);
    TNotifyFilters NotifyFilters() const { return FFilters; }
    void SetNotifyFilters(TNotifyFilters Value);
    const TFileDealMethod& OnChange() const { return FOnChange; }
    void SetOnChange(TFileDealMethod Value);

    // The running worker, or none (for tests).
    TShellChangeThread* Thread() const { return FThread.get(); }

private:
    void Change();
    void Start();
    void Stop();

    bool FActived = false;
    QString FWatchedDir;
    std::unique_ptr<TShellChangeThread> FThread;
    TFileDealMethod FOnChange;
    bool FWatchSubTree = true;
    TNotifyFilters FFilters{nfFileNameChange, nfDirNameChange};
};

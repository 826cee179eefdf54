/*
 * Watches a folder, and optionally its whole subtree, with Linux inotify, and reports additions,
 * removals, renames and modifications to a callback. TFileSystemWatcher holds the settings and
 * keeps a TShellChangeThread only while a handler is set and it is active. The worker owns the
 * inotify descriptor and a map from each watch descriptor to the folder path relative to the root.
 * A QSocketNotifier calls ReadEvents when data arrives; the bytes are decoded into records, and
 * HandleBatch turns them into handler calls, pairing the two halves of a move by cookie.
 */
#include "foundation/L_FileSystemWatcher.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Reads the buffer as a series of inotify_event headers, each followed by len bytes of NUL-padded
// name; memcpy avoids reading a header from an unaligned position. A header whose name would run
// past the end stops the decoding, so a truncated tail is dropped rather than misread.
std::vector<TInotifyRecord> DecodeInotifyRecords(const QByteArray& buffer)
{
    std::vector<TInotifyRecord> records;
    const qsizetype header = static_cast<qsizetype>(sizeof(inotify_event));
    qsizetype pos = 0;
    while (buffer.size() - pos >= header) {
        inotify_event ev;
        std::memcpy(&ev, buffer.constData() + pos, sizeof ev);
        pos += header;
        if (ev.len > static_cast<std::uint32_t>(buffer.size() - pos))
            break;
        TInotifyRecord rec;
        rec.Wd = ev.wd;
        rec.Mask = ev.mask;
        rec.Cookie = ev.cookie;
        const char* name = buffer.constData() + pos;
        const qsizetype len = static_cast<qsizetype>(ev.len);
        const char* nul = static_cast<const char*>(std::memchr(name, '\0', static_cast<size_t>(len)));
        // Without a NUL, all len bytes are taken as the name; an empty name means the event
        // concerns the watched folder itself.
        const qsizetype used = nul ? nul - name : len;
        if (used > 0)
            rec.Name = QFile::decodeName(QByteArray(name, used));
        pos += len;
        records.push_back(std::move(rec));
    }
    return records;
}

// ---------------------------------------------------------------------------

TShellChangeThread::TShellChangeThread(TFileDealMethod ChangeEvent)
    : FChangeEvent(std::move(ChangeEvent)), FAlive(std::make_shared<bool>(true))
{
}

TShellChangeThread::~TShellChangeThread()
{
    Close();
}

// Every change of option goes through Reopen. Reopen closes the old descriptor, so the events not
// yet read from it are lost, and the watch map is rebuilt from scratch.
void TShellChangeThread::SetDirectoryOptions(const QString& Directory, bool Actived, bool WatchSubTree,
                                             TNotifyFilters Filters)
{
    FWatchSubTree = WatchSubTree;
    FFilters = Filters;
    FDirectory = Directory;
    if (!FDirectory.isEmpty() && !FDirectory.endsWith(QLatin1Char('/')))
        FDirectory += QLatin1Char('/');
    FActived = Actived;
    Reopen();
}

void TShellChangeThread::Close()
{
    // Whatever is still running through a batch of the old watches stops at
    // its next step.
    *FAlive = false;
    // The notifier is dropped before its descriptor is closed, so it is never left listening on a
    // closed descriptor.
    FNotifier.reset();
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    FRootWatch = -1;
    FWatches.clear();
}

std::uint32_t TShellChangeThread::WatchMask() const
{
    // Name changes are always asked for: new subfolders must be followed and
    // renames paired, whatever the filters pass on to the handler.
    std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_EXCL_UNLINK;
    // Several filters share IN_ATTRIB or IN_MODIFY, so the handler cannot tell which of them
    // caused a report.
    if (FFilters.Contains(nfAttributeChange) || FFilters.Contains(nfCreationDateChange) ||
        FFilters.Contains(nfSecurityChange))
        mask |= IN_ATTRIB;
    if (FFilters.Contains(nfSizeChange) || FFilters.Contains(nfWriteChange))
        mask |= IN_MODIFY;
    if (FFilters.Contains(nfAccessChange))
        mask |= IN_ACCESS;
    return mask;
}

void TShellChangeThread::Reopen()
{
    Close();
    // The fresh flag is made after Close cleared the old one. A batch still running for the old
    // watches therefore sees false, while later deliveries see true.
    FAlive = std::make_shared<bool>(true);
    if (FDirectory.isEmpty() || !QDir(FDirectory).exists())
        return;
    FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0)
        return;
    AddWatch(QString(), true);
    // The root is the entry with an empty relative path. If the root could not be watched,
    // everything is closed again and nothing is reported.
    const auto root = std::find_if(FWatches.begin(), FWatches.end(),
                                   [](const auto& w) { return w.second.isEmpty(); });
    if (root == FWatches.end()) {
        Close();
        return;
    }
    FRootWatch = root->first;
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [this] { ReadEvents(); });
}

// relDir is relative to FDirectory and ends in '/', or is empty for the root. Subfolders get
// IN_DONT_FOLLOW, so symlinks below the root are not followed. A watch that fails is skipped
// together with its subtree; for example, the folder was just removed or the watch limit was
// reached.
void TShellChangeThread::AddWatch(const QString& relDir, bool recurse)
{
    const QString path = FDirectory + relDir;
    std::uint32_t mask = WatchMask() | IN_ONLYDIR;
    if (!relDir.isEmpty())
        mask |= IN_DONT_FOLLOW;
    const int wd = ::inotify_add_watch(FFd, QFile::encodeName(path).constData(), mask);
    if (wd < 0)
        return;
    // inotify returns the descriptor it already has when the inode is watched, so a known
    // descriptor means this folder was reached before; the map keeps the latest path.
    const bool known = FWatches.count(wd) > 0;
    FWatches[wd] = relDir;
    // A folder seen twice (through a bind mount) is not walked again.
    if (!recurse || !FWatchSubTree || known)
        return;
    const QStringList subs =
        QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks | QDir::System);
    for (const QString& sub : subs)
        AddWatch(relDir + sub + QLatin1Char('/'), true);
}

// relDir ends in '/', so "a/" removes "a/" and "a/b/" but not "ab/".
void TShellChangeThread::RemoveWatchesBelow(const QString& relDir)
{
    for (auto it = FWatches.begin(); it != FWatches.end();) {
        if (it->second.startsWith(relDir)) {
            ::inotify_rm_watch(FFd, it->first);
            it = FWatches.erase(it);
        } else {
            ++it;
        }
    }
}

// The prefix is rewritten in place, so with oldRel "a/" and newRel "c/", "a/b/" becomes "c/b/".
// The descriptors follow the inode, so no watch is added again.
void TShellChangeThread::RenameWatchesBelow(const QString& oldRel, const QString& newRel)
{
    for (auto& w : FWatches)
        if (w.second.startsWith(oldRel))
            w.second = newRel + w.second.mid(oldRel.size());
}

// The descriptor is non-blocking, so read returns a negative value once it is drained. inotify
// returns whole records only, so chunks never split a record. Reading stops once at least 1 MiB
// has been gathered.
QByteArray TShellChangeThread::ReadAvailable()
{
    QByteArray all;
    if (FFd < 0)
        return all;
    // Enough for many records at once; the rest, if any, wakes the notifier again.
    constexpr qsizetype chunk = 64 * 1024;
    constexpr qsizetype limit = 1024 * 1024;
    QByteArray buf(chunk, Qt::Uninitialized);
    while (all.size() < limit) {
        const ssize_t n = ::read(FFd, buf.data(), static_cast<size_t>(buf.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        all.append(buf.constData(), static_cast<qsizetype>(n));
    }
    return all;
}

void TShellChangeThread::ReadEvents()
{
    const QByteArray data = ReadAvailable();
    if (!data.isEmpty())
        HandleBatch(DecodeInotifyRecords(data));
}

// Returns false when the handler closed, reopened or destroyed the worker, and the caller must
// then stop touching its state. While inactive, nothing is delivered but true is returned, so the
// watch bookkeeping goes on.
bool TShellChangeThread::Deliver(TFileOperation op, const QString& name1, const QString& name2)
{
    if (!FActived || !FChangeEvent)
        return true;
    // The handler may stop or destroy this worker: keep what the call needs.
    const std::shared_ptr<bool> alive = FAlive;
    const TFileDealMethod handler = FChangeEvent;
    handler(op, name1, name2);
    return *alive;
}

// The swap empties pending first, so a return partway through leaves nothing behind to be reported
// twice.
bool TShellChangeThread::FlushPendingMoves(std::vector<TPendingMove>& pending)
{
    // A move whose other half never came left the watched tree.
    std::vector<TPendingMove> gone;
    gone.swap(pending);
    for (const TPendingMove& m : gone) {
        if (m.IsDir)
            RemoveWatchesBelow(m.RelPath + QLatin1Char('/'));
        if (FFilters.Contains(m.IsDir ? nfDirNameChange : nfFileNameChange))
            if (!Deliver(foRemoved, FDirectory + m.RelPath, QString()))
                return false;
    }
    return true;
}

void TShellChangeThread::HandleBatch(const std::vector<TInotifyRecord>& records)
{
    // This copy of the flag can still be read after the handler resets FAlive or destroys the
    // worker.
    const std::shared_ptr<bool> alive = FAlive;
    std::vector<TPendingMove> pending;
    std::vector<TInotifyRecord> more;
    const std::vector<TInotifyRecord>* batch = &records;
    for (int round = 0; round < 2; ++round) {
        for (const TInotifyRecord& rec : *batch) {
            if (rec.Mask & IN_Q_OVERFLOW) {
                // Changes were lost: tell the reader that the folder changed.
                QString folder = FDirectory;
                if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
                    folder.chop(1);
                if (!Deliver(foModified, folder, QString()))
                    return;
                continue;
            }
            const auto watch = FWatches.find(rec.Wd);
            if (watch == FWatches.end())
                continue;
            // IN_IGNORED follows the removal or unmount of a watched folder. Watches dropped by
            // RemoveWatchesBelow are already out of the map and are skipped above.
            if (rec.Mask & IN_IGNORED) {
                FWatches.erase(watch);
                if (rec.Wd != FRootWatch)
                    continue;
                // The watched folder itself is gone.
                FRootWatch = -1;
                QString folder = FDirectory;
                if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
                    folder.chop(1);
                if (FFilters.Contains(nfDirNameChange) && !Deliver(foRemoved, folder, QString()))
                    return;
                continue;
            }
            if (rec.Name.isEmpty())
                continue;  // the watched folder itself
            // The two halves of a rename follow each other; a first half
            // that was not followed by its second moved out of the tree.
            const bool pairs =
                (rec.Mask & IN_MOVED_FROM) ||
                ((rec.Mask & IN_MOVED_TO) && std::any_of(pending.begin(), pending.end(), [&](const TPendingMove& m) {
                     return m.Cookie == rec.Cookie;
                 }));
            // Example: MOVED_FROM with cookie 7 followed by MOVED_TO with cookie 7 is a rename. If
            // any other record comes between them, the pending move is flushed as a removal, and
            // the later MOVED_TO counts as an addition.
            if (!pairs && !pending.empty())
                if (!FlushPendingMoves(pending))
                    return;
            const QString rel = watch->second + rec.Name;
            const bool isDir = (rec.Mask & IN_ISDIR) != 0;
            const bool names = FFilters.Contains(isDir ? nfDirNameChange : nfFileNameChange);
            bool ok = true;
            // A new subfolder is watched and walked at once; entries already inside it by then get
            // watches but are not reported as added.
            if (rec.Mask & IN_CREATE) {
                if (isDir && FWatchSubTree)
                    AddWatch(rel + QLatin1Char('/'), true);
                if (names)
                    ok = Deliver(foAdded, FDirectory + rel, QString());
            } else if (rec.Mask & IN_DELETE) {
                if (names)
                    ok = Deliver(foRemoved, FDirectory + rel, QString());
            } else if (rec.Mask & IN_MOVED_FROM) {
                pending.push_back({rec.Cookie, rel, isDir});
            } else if (rec.Mask & IN_MOVED_TO) {
                const auto from = std::find_if(pending.begin(), pending.end(),
                                               [&](const TPendingMove& m) { return m.Cookie == rec.Cookie; });
                if (from != pending.end()) {
                    const QString oldRel = from->RelPath;
                    pending.erase(from);
                    // For a paired move, the existing watches are renamed rather than removed and
                    // added.
                    if (isDir && FWatchSubTree)
                        RenameWatchesBelow(oldRel + QLatin1Char('/'), rel + QLatin1Char('/'));
                    if (names)
                        ok = Deliver(foRenamed, FDirectory + oldRel, FDirectory + rel);
                } else {
                    // Moved in from outside the watched tree.
                    if (isDir && FWatchSubTree)
                        AddWatch(rel + QLatin1Char('/'), true);
                    if (names)
                        ok = Deliver(foAdded, FDirectory + rel, QString());
                }
            } else if (rec.Mask & IN_ATTRIB) {
                if (FFilters.Contains(nfAttributeChange) || FFilters.Contains(nfCreationDateChange) ||
                    FFilters.Contains(nfSecurityChange))
                    ok = Deliver(foModified, FDirectory + rel, QString());
            } else if (rec.Mask & IN_MODIFY) {
                if (FFilters.Contains(nfSizeChange) || FFilters.Contains(nfWriteChange))
                    ok = Deliver(foModified, FDirectory + rel, QString());
            } else if (rec.Mask & IN_ACCESS) {
                if (FFilters.Contains(nfAccessChange))
                    ok = Deliver(foModified, FDirectory + rel, QString());
            }
            if (!ok || !*alive)
                return;
        }
        // The second half of a move may not have been queued yet when the
        // first was read: look once more before calling it a removal.
        if (pending.empty() || round > 0)
            break;
        const QByteArray data = ReadAvailable();
        if (data.isEmpty())
            break;
        more = DecodeInotifyRecords(data);
        batch = &more;
    }
    // Moves still unpaired after the second look are reported as removals; the result is ignored
    // because nothing follows.
    FlushPendingMoves(pending);
}

// ---------------------------------------------------------------------------

TFileSystemWatcher::TFileSystemWatcher() = default;

TFileSystemWatcher::~TFileSystemWatcher()
{
    Stop();
}

// Activating creates a fresh worker, and deactivating destroys it, so no watches remain while the
// watcher is inactive.
void TFileSystemWatcher::SetActived(bool Value)
{
    if (Value == FActived)
        return;
    FActived = Value;
    Change();
    if (Value)
        Start();
    else
        Stop();
}

// Each worker holds its own copy of the handler, so replacing the handler always destroys the
// worker and, when active, builds a new one.
void TFileSystemWatcher::SetOnChange(TFileDealMethod Value)
{
    FOnChange = std::move(Value);
    if (FOnChange && FActived)
        Start();
    else
        Stop();
    Change();
}

void TFileSystemWatcher::SetWatchedDir(const QString& Value)
{
    // Folder names differ by letter case on this platform.
    if (Value == FWatchedDir)
        return;
    FWatchedDir = Value;
    Change();
}

void TFileSystemWatcher::SetWatchSubTree(bool Value)
{
    if (Value == FWatchSubTree)
        return;
    FWatchSubTree = Value;
    Change();
}

void TFileSystemWatcher::SetNotifyFilters(TNotifyFilters Value)
{
    if (Value == FFilters)
        return;
    FFilters = Value;
    Change();
}

void TFileSystemWatcher::Change()
{
    // Without a worker the setters only store their values; Start later applies them all at once.
    if (FThread)
        FThread->SetDirectoryOptions(FWatchedDir, FActived, FWatchSubTree, FFilters);
}

void TFileSystemWatcher::Start()
{
    // Stopping first ensures that at most one worker exists.
    Stop();
    if (!FOnChange)
        return;
    FThread = std::make_unique<TShellChangeThread>(FOnChange);
    FThread->SetDirectoryOptions(FWatchedDir, FActived, FWatchSubTree, FFilters);
}

void TFileSystemWatcher::Stop()
{
    // Reset first so that a handler running further up the stack sees no
    // worker any more; the worker's destructor closes its watches.
    std::unique_ptr<TShellChangeThread> old = std::move(FThread);
    old.reset();
}

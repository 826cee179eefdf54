/*
 * Checks TFileSystemWatcher, which watches a folder through inotify with a worker thread and
 * reports added, removed, modified and renamed paths to a handler. The fixture points a watcher at
 * a temporary folder and records every handler call as an Event. Tests then change files and pump
 * events until enough calls arrive. Lower-level tests feed raw buffers to DecodeInotifyRecords and
 * hand-built record batches to the worker's HandleBatch, which pairs moves by cookie and applies
 * the notify filters. Stopping tests require that no queued change reaches a handler once the
 * watcher has been deactivated, given another handler or destroyed.
 */
#include "foundation/L_FileSystemWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <cstring>
#include <functional>
#include <vector>

#include "event_loop_support.h"

namespace {


// One recorded handler call. The defaulted == lets whole sequences of calls be compared with
// EXPECT_EQ.
struct Event {
    TFileOperation op;
    QString name1;
    QString name2;
    bool operator==(const Event&) const = default;
};

// Lets gtest print an Event in failure messages, with the operation shown as its number.
std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << "{" << int(e.op) << ", " << e.name1.toStdString() << ", " << e.name2.toStdString() << "}";
}

void Touch(const QString& path, const QByteArray& data = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class FileSystemWatcherTest : public ::testing::Test {
protected:
    // Prepares the application object before anything pumps events, and keeps the folder path with
    // a trailing slash so expected names can be built by appending.
    void SetUp() override
    {
        EnsureCoreApp();
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/";
    }

    // A watcher on the temporary folder that records every call.
    void Watch(TNotifyFilters filters = {nfFileNameChange, nfDirNameChange}, bool subTree = true)
    {
        watcher.SetWatchedDir(dir.path());
        watcher.SetNotifyFilters(filters);
        watcher.SetWatchSubTree(subTree);
        watcher.SetOnChange([this](TFileOperation op, const QString& a, const QString& b) {
            events.push_back({op, a, b});
        });
        // Filters, subtree flag and handler are all set before activation. Activating with a
        // handler starts the worker, which must already be watching when Watch returns.
        watcher.SetActived(true);
        ASSERT_NE(watcher.Thread(), nullptr);
        ASSERT_TRUE(watcher.Thread()->IsWatching());
    }

    // Pumps events until at least n calls have been recorded or ms have passed. It returns false
    // on timeout, so a missing event fails the test instead of hanging it.
    bool WaitFor(size_t n, int ms = HangGuardMs)
    {
        return PumpUntil([&] { return events.size() >= n; }, ms);
    }

    QTemporaryDir dir;
    QString root;
    TFileSystemWatcher watcher;
    std::vector<Event> events;
};

TEST_F(FileSystemWatcherTest, NewWatcherIsInactiveWithNameFiltersAndSubfolders)
{
    // A fresh watcher is inactive, follows subfolders and reports name changes only. The All set
    // covers eight filter bits, 255.
    TFileSystemWatcher w;
    EXPECT_FALSE(w.Actived());
    EXPECT_TRUE(w.WatchSubTree());
    EXPECT_EQ(w.NotifyFilters(), (TNotifyFilters{nfFileNameChange, nfDirNameChange}));
    EXPECT_EQ(TNotifyFilters::All().Bits(), 255);
    EXPECT_EQ(w.Thread(), nullptr);
    w.SetActived(true);
    // Activating without a handler starts no worker.
    EXPECT_EQ(w.Thread(), nullptr) << "no worker without a handler";
}

TEST_F(FileSystemWatcherTest, CreatingAFileGivesOneAddedEventWithItsFullPath)
{
    Watch();
    Touch(root + "new.txt", "some content");
    ASSERT_TRUE(WaitFor(1));
    // Queued deliveries are drained after the first call, so a duplicate event would show up in
    // the count.
    DeliverQueued();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Event{foAdded, root + "new.txt", QString()}));
}

TEST_F(FileSystemWatcherTest, RenameGivesOneRenamedEventWithOldAndNewPath)
{
    Touch(root + "a.txt");
    Watch();
    // A rename inside the watched folder arrives as one renamed event, not as a removal plus an
    // addition.
    ASSERT_TRUE(QFile::rename(root + "a.txt", root + "b.txt"));
    ASSERT_TRUE(WaitFor(1));
    DeliverQueued();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Event{foRenamed, root + "a.txt", root + "b.txt"}));
}

TEST_F(FileSystemWatcherTest, RemoveModifyAndMovesAcrossTheFolderBorder)
{
    QTemporaryDir outside;
    Touch(root + "gone.txt");
    Touch(root + "leaving.txt");
    Touch(outside.path() + "/arriving.txt");
    Watch(TNotifyFilters::All(), false);
    ASSERT_TRUE(QFile::remove(root + "gone.txt"));
    // Only one side of a move across the folder's border is watched, so a move out is reported as
    // removed and a move in as added.
    ASSERT_TRUE(QFile::rename(root + "leaving.txt", outside.path() + "/left.txt"));
    ASSERT_TRUE(QFile::rename(outside.path() + "/arriving.txt", root + "arrived.txt"));
    ASSERT_TRUE(WaitFor(3));
    DeliverQueued();
    const std::vector<Event> expected = {
        {foRemoved, root + "gone.txt", QString()},
        {foRemoved, root + "leaving.txt", QString()},
        {foAdded, root + "arrived.txt", QString()},
    };
    EXPECT_EQ(events, expected);

    events.clear();
    {
        QFile f(root + "arrived.txt");
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("more");
    }
    // Appending to a file is reported as a modification, which the All filters include.
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(events[0], (Event{foModified, root + "arrived.txt", QString()}));
}

TEST_F(FileSystemWatcherTest, FollowsSubfoldersMadeWhileWatching)
{
    Watch();
    // The new subfolder is reported and then watched in turn, so a file made in it straight away
    // is seen.
    ASSERT_TRUE(QDir(root).mkdir("sub"));
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(events[0], (Event{foAdded, root + "sub", QString()}));
    events.clear();
    Touch(root + "sub/inner.txt");
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(events[0], (Event{foAdded, root + "sub/inner.txt", QString()}));

    // A renamed subfolder reports under its new name.
    events.clear();
    ASSERT_TRUE(QDir(root).rename("sub", "moved"));
    ASSERT_TRUE(WaitFor(1));
    // A renamed subfolder keeps being watched under its new path.
    EXPECT_EQ(events[0], (Event{foRenamed, root + "sub", root + "moved"}));
    events.clear();
    Touch(root + "moved/second.txt");
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(events[0], (Event{foAdded, root + "moved/second.txt", QString()}));
}

TEST_F(FileSystemWatcherTest, WithoutSubTreeChangesInSubfoldersAreNotReported)
{
    ASSERT_TRUE(QDir(root).mkdir("sub"));
    // Only file names are watched and subfolders are not, so the file in sub is skipped and only
    // top.txt arrives.
    Watch({nfFileNameChange}, false);
    Touch(root + "sub/inner.txt");
    Touch(root + "top.txt");
    ASSERT_TRUE(WaitFor(1));
    DeliverQueued();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name1, root + "top.txt");
}

TEST_F(FileSystemWatcherTest, MissingFolderGivesNoEventsUntilAnExistingOneIsSet)
{
    // A missing folder still starts a worker once a handler is set, but nothing is watched until
    // SetWatchedDir names an existing folder. The trailing slash on the later path is accepted.
    watcher.SetWatchedDir(root + "missing");
    watcher.SetOnChange([this](TFileOperation op, const QString& a, const QString& b) {
        events.push_back({op, a, b});
    });
    watcher.SetActived(true);
    ASSERT_NE(watcher.Thread(), nullptr);
    EXPECT_FALSE(watcher.Thread()->IsWatching());
    Touch(root + "ignored.txt");
    DeliverQueued();
    EXPECT_TRUE(events.empty());

    ASSERT_TRUE(QDir(root).mkdir("missing"));
    watcher.SetWatchedDir(root + "missing/");
    Touch(root + "missing/seen.txt");
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(events[0], (Event{foAdded, root + "missing/seen.txt", QString()}));
}

// Stopping is synchronous: changes already queued by the kernel are never
// delivered once the watcher is stopped, however it is stopped.
TEST_F(FileSystemWatcherTest, NoCallAfterTheWatcherIsStopped)
{
    // Each way of stopping is tried on a fresh watcher and folder. The file is touched just before
    // stopping, so its event may already be queued.
    enum Stop { deactivate, removeHandler, newHandler, destroy };
    for (Stop how : {deactivate, removeHandler, newHandler, destroy}) {
        SCOPED_TRACE(int(how));
        QTemporaryDir d;
        auto w = std::make_unique<TFileSystemWatcher>();
        int oldCalls = 0;
        w->SetWatchedDir(d.path());
        w->SetOnChange([&](TFileOperation, const QString&, const QString&) { ++oldCalls; });
        w->SetActived(true);
        Touch(d.path() + "/queued.txt");
        switch (how) {
        case deactivate: w->SetActived(false); break;
        case removeHandler: w->SetOnChange(nullptr); break;
        case newHandler: w->SetOnChange([](TFileOperation, const QString&, const QString&) {}); break;
        case destroy: w.reset(); break;
        }
        DeliverQueued();
        // None of the queued changes may reach the original handler.
        EXPECT_EQ(oldCalls, 0);
    }
}

TEST_F(FileSystemWatcherTest, HandlerThatStopsOrDestroysTheWatcherGetsNoFurtherCalls)
{
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        QTemporaryDir d;
        auto w = std::make_unique<TFileSystemWatcher>();
        int calls = 0;
        w->SetWatchedDir(d.path());
        // The handler stops or destroys the watcher from inside its own call, while the five files
        // leave further events queued behind the first.
        w->SetOnChange([&](TFileOperation, const QString&, const QString&) {
            ++calls;
            if (destroy)
                w.reset();
            else
                w->SetActived(false);
        });
        w->SetActived(true);
        for (int i = 0; i < 5; ++i)
            Touch(d.path() + QString("/f%1.txt").arg(i));
        PumpUntil([&] { return calls > 0; }, HangGuardMs);
        DeliverQueued();
        // Only the first event is delivered, and the pointer is null exactly when the handler
        // destroyed the watcher.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(w == nullptr, destroy);
    }
}

// Builds a buffer as the kernel writes it: header, then the name padded with NULs.
QByteArray Record(int wd, std::uint32_t mask, std::uint32_t cookie, const QByteArray& name, std::uint32_t len)
{
    // Header fields are copied into a zeroed inotify_event, then the name is cut or padded with
    // NULs to len bytes. A len shorter than the name checks that decoding honours the declared
    // length.
    inotify_event ev{};
    ev.wd = wd;
    ev.mask = mask;
    ev.cookie = cookie;
    ev.len = len;
    QByteArray out(reinterpret_cast<const char*>(&ev), sizeof ev);
    QByteArray padded = name.left(len);
    padded.append(QByteArray(len - padded.size(), '\0'));
    return out + padded;
}

TEST(InotifyDecodeTest, RecordsAndTheirNamesAreCutAtTheirLength)
{
    // The second record declares 5 name bytes, so only "bcdef" belongs to it.
    const QByteArray two = Record(1, IN_CREATE, 0, "a.txt", 16) + Record(2, IN_DELETE, 7, "bcdefghij", 5);
    auto recs = DecodeInotifyRecords(two);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].Name, "a.txt");
    EXPECT_EQ(recs[0].Wd, 1);
    EXPECT_EQ(recs[1].Name, "bcdef") << "a name of 5 bytes, whatever follows it";
    EXPECT_EQ(recs[1].Mask, std::uint32_t(IN_DELETE));
    EXPECT_EQ(recs[1].Cookie, 7u);

    struct Case {
        const char* what;
        QByteArray buffer;
        size_t records;
    };
    const QByteArray one = Record(1, IN_CREATE, 0, "x", 16);
    // Incomplete records at the end are dropped: a header missing a byte, a name shorter than
    // declared, or a len field (offset 12 in inotify_event) overwritten with a huge value. A
    // complete record in front of a cut one still decodes.
    const Case cases[] = {
        {"empty", QByteArray(), 0},
        {"short header", one.left(int(sizeof(inotify_event)) - 1), 0},
        {"name runs past the end", one.left(one.size() - 1), 0},
        {"complete then truncated", one + one.left(5), 1},
        {"no name", Record(3, IN_Q_OVERFLOW, 0, "", 0), 1},
        {"huge declared length", Record(1, IN_CREATE, 0, "", 0).replace(12, 4, QByteArray("\xff\xff\xff\x7f", 4)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeInotifyRecords(c.buffer).size(), c.records);
    }
}

TEST_F(FileSystemWatcherTest, BatchPairsMovesByCookieAndReportsOverflowAsAChangeOfTheFolder)
{
    Watch(TNotifyFilters::All(), false);
    TShellChangeThread* worker = watcher.Thread();
    // RootWatch is the watch descriptor of the folder itself, so hand-built records can refer to
    // it.
    const int wd = worker->RootWatch();
    const QString folder = dir.path();
    // Moves pair by cookie in any order, and each rename is reported when its to-half arrives. A
    // to-half with no partner is reported as added, and a from-half with no partner as removed,
    // after the others. An overflow becomes a modification of the watched folder, and the record
    // for an unknown watch gives nothing.
    std::vector<TInotifyRecord> batch = {
        {wd, IN_MOVED_FROM, 11, "one.txt"},
        {wd, IN_MOVED_FROM, 12, "two.txt"},
        {wd, IN_MOVED_TO, 12, "deux.txt"},
        {wd, IN_MOVED_TO, 11, "un.txt"},
        {wd, IN_MOVED_TO, 99, "stranger.txt"},
        {-1, IN_Q_OVERFLOW, 0, ""},
        {wd + 1000, IN_CREATE, 0, "unknown-watch.txt"},
        {wd, IN_ATTRIB, 0, ""},
        {wd, IN_MOVED_FROM, 13, "left.txt"},
    };
    worker->HandleBatch(batch);
    const std::vector<Event> expected = {
        {foRenamed, root + "two.txt", root + "deux.txt"},
        {foRenamed, root + "one.txt", root + "un.txt"},
        {foAdded, root + "stranger.txt", QString()},
        {foModified, folder, QString()},
        {foRemoved, root + "left.txt", QString()},
    };
    EXPECT_EQ(events, expected);
}

TEST_F(FileSystemWatcherTest, FiltersChooseWhatIsReported)
{
    struct Case {
        TNotifyFilters filters;
        std::uint32_t mask;
        bool reported;
    };
    // Directory events pass only the dir-name filter and file events only the file-name filter. A
    // modification needs the size or write filter, an attribute change the attribute or security
    // filter, and an access the access filter.
    const Case cases[] = {
        {{nfFileNameChange}, IN_CREATE, true},
        {{nfFileNameChange}, IN_CREATE | IN_ISDIR, false},
        {{nfDirNameChange}, IN_CREATE | IN_ISDIR, true},
        {{nfDirNameChange}, IN_DELETE, false},
        {{nfFileNameChange}, IN_MODIFY, false},
        {{nfSizeChange}, IN_MODIFY, true},
        {{nfWriteChange}, IN_MODIFY, true},
        {{nfAttributeChange}, IN_ATTRIB, true},
        {{nfSecurityChange}, IN_ATTRIB, true},
        {{nfWriteChange}, IN_ATTRIB, false},
        {{nfAccessChange}, IN_ACCESS, true},
        {{nfWriteChange}, IN_ACCESS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.filters.Bits()) << " mask " << c.mask);
        events.clear();
        // Watch is called again for every case, so the same watcher takes the case's filters
        // before its single record is fed in.
        Watch(c.filters, false);
        watcher.Thread()->HandleBatch({{watcher.Thread()->RootWatch(), c.mask, 0, "thing"}});
        EXPECT_EQ(events.size(), c.reported ? 1u : 0u);
    }
}

}  // namespace

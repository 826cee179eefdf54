/*
 * Checks the file helpers. Openers must fail at once on a missing file. Atomic writes go to a
 * temporary file beside the target and replace it only on commit. Also covered are buffered
 * streams and their temp-folder copies, the private temporary folder, clearing and probing
 * folders, copying over links, cleanup after killed saves, and error messages that name the file
 * and the system's reason. Several tests impose a file-size limit with TFileSizeLimit, or fork a
 * child process to stage a kill or a read-only mount away from the test process.
 */
#include "foundation/DataList.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_ReadWrite.h"
#include "foundation/L_ReadWriteFactory.h"
#include "tests/foundation/file_limit_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes contents directly with QFile, so test setup does not depend on the helpers under test.
void WriteFile(const QString& AName, const QByteArray& AContents)
{
    QFile file(AName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(AContents);
}

// Returns a marker text instead of failing, so a missing file shows up in the comparison.
QByteArray ReadFile(const QString& AName)
{
    QFile file(AName);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// The message of the stream error AWrite raises under a file-size limit of
// ALimit bytes.
QString StreamFailure(const std::function<void()>& AWrite, rlim_t ALimit)
{
    // Only EStreamError is caught and turned into its message. A write that raises nothing returns
    // a marker text.
    const TFileSizeLimit limit(ALimit);
    try {
        AWrite();
    } catch (const EStreamError& e) {
        return e.Message();
    }
    return "<no error>";
}

QStringList Entries(const QString& AFolder)
{
    return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The times the calling thread has gone to sleep since it started (its
// voluntary context switches): a pause counts, a wait for a processor on a
// busy machine does not.
long SleepsOfThisThread()
{
    // RUSAGE_THREAD counts only this thread, so other threads of the test process do not add to
    // the number.
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

class FileUtils : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& AName) const { return dir.filePath(AName); }
};

} // namespace

TEST_F(FileUtils, MissingFileFailsAtOnceInEveryOpener)
{
    const QString name = Path("absent.dat");
    const QString expected = QStringLiteral("Kunde inte öppna fil. Fil %1 hittades inte.").arg(name);
    const long sleepsBefore = SleepsOfThisThread();
    // The four openers are a plain stream for reading, a plain stream for reading and writing, and
    // a buffered stream without and with the temp-folder copy.
    for (int opener = 0; opener < 4; ++opener) {
        try {
            if (opener == 0)
                OpenFileStream(name, fmOpenRead);
            else if (opener == 1)
                OpenFileStream(name, fmOpenReadWrite);
            else if (opener == 2)
                OpenBufferedFileStream(name, fmOpenRead, false);
            else
                OpenBufferedFileStream(name, fmOpenRead, true);
            ADD_FAILURE() << "opener " << opener << " raised nothing";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), expected) << "opener " << opener;
        }
    }
    // No opener retries: one that did would sleep four times between its five
    // attempts, however fast or busy the machine is.
    EXPECT_LT(SleepsOfThisThread() - sleepsBefore, 4);
    // No opener creates the file as a side effect.
    EXPECT_FALSE(QFileInfo::exists(name));
}

// A file opened for writing replaces its target only on commit; without it,
// or when the commit fails, the previous contents stay.
TEST_F(FileUtils, WritesReplaceTheFileOnlyOnCommit)
{
    const QString name = Path("data.bin");
    WriteFile(name, "old contents");
    {
        // A stream destroyed without CommitStream leaves the target untouched.
        auto file = OpenFileStream(name, fmCreate);
        file->write("new");
    }
    EXPECT_EQ(ReadFile(name), "old contents");

    {
        auto file = OpenFileStream(name, fmCreate);
        file->write("new");
        const QString temp = file->fileName();
        // Removing the temporary file the stream writes to makes the commit fail. That must raise
        // EWriteError and still leave the old contents.
        ASSERT_TRUE(QFile::remove(temp));
        EXPECT_THROW(CommitStream(file.get()), EWriteError);
    }
    EXPECT_EQ(ReadFile(name), "old contents");

    {
        auto file = OpenFileStream(name, fmCreate);
        file->write("new");
        CommitStream(file.get());
    }
    EXPECT_EQ(ReadFile(name), "new");
    // After a successful commit no temporary file remains beside the target.
    EXPECT_EQ(Entries(dir.path()), QStringList{"data.bin"});
}

TEST_F(FileUtils, ReadOnlyFileIsNotReplaced)
{
    const QString name = Path("locked.bin");
    WriteFile(name, "keep");
    // With the target read-only, opening for create raises at once, while a temp-folder copy
    // opened for reading and writing fails only at Commit.
    QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup);
    EXPECT_THROW(OpenFileStream(name, fmCreate), EFCreateError);
    {
        auto copy = OpenBufferedFileStream(name, fmOpenReadWrite, true);
        copy->write("gone");
        EXPECT_THROW(copy->Commit(), EWriteError);
    }
    EXPECT_EQ(ReadFile(name), "keep");
    EXPECT_EQ(OpenFileStream(name, fmOpenRead)->readAll(), "keep");
}

TEST_F(FileUtils, ReadWriteModeStartsFromTheExistingContents)
{
    const QString name = Path("data.bin");
    WriteFile(name, "0123456789");
    // The first pass writes without committing and changes nothing. The second commits "ab" at
    // offset 4 over the original bytes, and the rest of the file is kept.
    for (const bool commit : {false, true}) {
        auto file = OpenBufferedFileStream(name, fmOpenReadWrite);
        EXPECT_EQ(file->read(4), "0123");
        file->write("ab");
        if (commit)
            file->Commit();
    }
    EXPECT_EQ(ReadFile(name), "0123ab6789");
    EXPECT_EQ(Entries(dir.path()), QStringList{"data.bin"});
}

// Patching the start of a long new file makes the buffered stream load its
// first block back from the file being written.
TEST_F(FileUtils, BufferedCreateCanPatchWhatItWrote)
{
    const QString name = Path("table.dbf");
    QByteArray expected(200000, 'r');
    {
        auto file = OpenBufferedFileStream(name, fmCreate);
        file->write(expected);
        // Seeking back to offset 4 after 200000 bytes makes the buffered stream reload its first
        // block from the file being written before it patches it.
        file->seek(4);
        file->write("HEAD", 4);
        file->Commit();
    }
    expected.replace(4, 4, "HEAD");
    EXPECT_EQ(ReadFile(name), expected);
}

TEST_F(FileUtils, TempCopyStream)
{
    const QString name = Path("settings.csf");
    WriteFile(name, "original");
    // Counts the temp folder's entries first, so the copy file can be seen to appear and then go.
    const int tempEntries = Entries(GetTempFolder()).size();
    {
        auto file = OpenBufferedFileStream(name, fmOpenRead, true);
        EXPECT_EQ(file->readAll(), "original");
        // With the copy flag, the buffered stream reads from a TTempDirStream in the temp folder
        // rather than from the file itself.
        auto* copy = dynamic_cast<TTempDirStream*>(file->Stream());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->fileName().startsWith(GetTempFolder()));
        EXPECT_EQ(Entries(GetTempFolder()).size(), tempEntries + 1);
    }
    EXPECT_EQ(Entries(GetTempFolder()).size(), tempEntries);
    {
        // A create through the temp folder without Commit leaves the original as it was.
        auto file = OpenBufferedFileStream(name, fmCreate, true);
        file->write("changed");
    }
    EXPECT_EQ(ReadFile(name), "original");
    {
        auto file = OpenBufferedFileStream(name, fmCreate, true);
        file->write("changed");
        file->Commit();
    }
    EXPECT_EQ(ReadFile(name), "changed");
    EXPECT_EQ(Entries(GetTempFolder()).size(), tempEntries);
}

TEST(FileFolders, TempFolderIsPrivateAndComesBack)
{
    const QString folder = GetTempFolder();
    ASSERT_TRUE(folder.endsWith('/'));
    // The folder name starts with the program's name and a dash, and only the owner has
    // permissions on it.
    EXPECT_TRUE(folder.startsWith(QDir::tempPath() + "/test_foundation-"));
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto all = owner | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                     | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(folder).permissions() & all, owner);
    // Once the folder is removed, the next call makes it again at the same path.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(GetTempFolder(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // Temporary names start with the given prefix, exist as files once returned, and differ from
    // call to call.
    const QString temp = MakeTempFileName("QIR");
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_TRUE(QFileInfo(temp).isFile());
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith("QIR"));
    EXPECT_NE(MakeTempFileName("QIR"), temp);
}

TEST(FileFolders, ProgramAndSettingsFolders)
{
    EXPECT_TRUE(QFileInfo::exists(GetProgramFolder() + "test_foundation"));
    QTemporaryDir config;
    // With XDG_CONFIG_HOME set, the settings folder is the program's subfolder inside it, created
    // when asked for.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    EXPECT_EQ(GetUserSettingsFolder(), config.path() + "/test_foundation/");
    EXPECT_TRUE(QFileInfo(config.path() + "/test_foundation").isDir());
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(FileUtils, CopyFileOverReplacesOnlyOnSuccess)
{
    const QString source = Path("source.txt");
    const QString target = Path("target.txt");
    WriteFile(source, "source");
    WriteFile(target, "target");
    // The target is read-only for its owner. A missing source returns false and leaves it alone,
    // yet a copy from an existing source still replaces it.
    QFile::setPermissions(target, QFile::ReadOwner);
    EXPECT_FALSE(CopyFileOver(Path("missing.txt"), target));
    EXPECT_EQ(ReadFile(target), "target");
    EXPECT_TRUE(CopyFileOver(source, target));
    EXPECT_EQ(ReadFile(target), "source");
    EXPECT_TRUE(CopyFileOver(source, Path("fresh.txt")));
    EXPECT_EQ(ReadFile(Path("fresh.txt")), "source");
}

TEST_F(FileUtils, ClearFolderKeepsTheFolderAndFollowsNoLink)
{
    QTemporaryDir outside;
    WriteFile(outside.filePath("keep.txt"), "x");
    const QString folder = Path("work");
    QDir().mkpath(folder + "/sub/deeper");
    WriteFile(folder + "/a.txt", "a");
    WriteFile(folder + "/.hidden", "h");
    WriteFile(folder + "/sub/deeper/b.txt", "b");
    // A link inside the folder points outside it, and clearing must remove the link, not what it
    // points to.
    ASSERT_TRUE(QFile::link(outside.path(), folder + "/link"));

    // Without the recursive flag, files and the link go but sub stays. With it, subfolders go too,
    // and the folder itself remains. A folder that does not exist raises nothing.
    ClearFolder(folder, false);
    EXPECT_EQ(Entries(folder), QStringList{"sub"});
    ClearFolder(folder, true);
    EXPECT_TRUE(Entries(folder).isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep.txt")));
    ClearFolder(Path("absent"), true);
}

TEST_F(FileUtils, IsFolderWritableProbesAFreeName)
{
    // A file already holds the probe name "##-0.!!!", so the probe must use another free name and
    // remove it again, leaving only the existing file.
    WriteFile(Path("##-0.!!!"), "taken");
    EXPECT_TRUE(IsFolderWritable(dir.path()));
    EXPECT_EQ(Entries(dir.path()), QStringList{"##-0.!!!"});
    EXPECT_FALSE(IsFolderWritable(Path("absent")));
    EXPECT_FALSE(IsFolderWritable(QString()));
}

namespace {

// Starts a save of ATarget in a child process and kills it midway, as a
// crash or a power cut would.
void KilledSave(const QString& ATarget)
{
    // The child opens an atomic save, writes and flushes 100000 bytes, then kills itself with the
    // stream still open, so no destructor or commit runs. The parent checks that it died from
    // SIGKILL.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            auto file = OpenBufferedFileStream(ATarget, fmCreate);
            file->write(QByteArray(100000, 'k'));
            file->Flush();
            ::raise(SIGKILL); // while the stream is open
        } catch (...) {
        }
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

} // namespace

// What killed saves left beside a target goes with the next successful save
// of that target; a save in progress and other files stay.
TEST_F(FileUtils, NextSaveRemovesWhatKilledSavesLeft)
{
    const QString name = Path("data.bin");
    WriteFile(name, "old");
    for (int i = 0; i < 3; ++i)
        KilledSave(name);
    EXPECT_EQ(ReadFile(name), "old");
    // Each killed save leaves one file whose name starts with a dot and the target's name.
    const QStringList litter = Entries(dir.path()).filter(QRegularExpression("^\\.data\\.bin\\."));
    ASSERT_EQ(litter.size(), 3) << litter.join(' ').toStdString();

    // Each of these names differs from a leftover name in one part, such as a missing leading dot,
    // another target, or a longer middle part. All must survive the cleanup.
    const QStringList foreign{".data.bin.abcdef", ".other.bin.abc123.qirsave", "data.bin.abc123.qirsave",
                              ".data.bin.abc1234.qirsave"};
    for (const QString& f : foreign)
        WriteFile(Path(f), "not ours");
    // A save still open when the cleanup runs is left in place and can commit afterwards.
    auto running = OpenFileStream(name, fmCreate);
    running->write("running");

    {
        auto file = OpenFileStream(name, fmCreate);
        file->write("new");
        CommitStream(file.get());
    }
    EXPECT_EQ(ReadFile(name), "new");
    QStringList expected = foreign;
    expected << "data.bin" << QFileInfo(running->fileName()).fileName();
    expected.sort();
    // Of everything in the folder, only the three leftovers of killed saves are gone.
    EXPECT_EQ(Entries(dir.path()), expected);

    CommitStream(running.get());
    EXPECT_EQ(ReadFile(name), "running");
}

// A failed write names the file and the system's reason: here a save that
// outgrows the largest file this process may write, through the buffered
// stream of the binary and dBase files, and through a plain file stream in
// small and in large pieces (the text and XML files).
TEST_F(FileUtils, WriteErrorsKeepTheirCause)
{
    const QString name = Path("big.bin");
    // Three ways of saving 300000 bytes against a 100000-byte limit: the buffered stream,
    // RWSaveFile, and an atomic stream fed 100 bytes at a time.
    const std::function<void()> saves[] = {
        [&] {
            auto file = OpenBufferedFileStream(name, fmCreate);
            file->write(QByteArray(300000, 'x'));
            file->Commit();
        },
        [&] { RWSaveFile(name, QByteArray(300000, 'x')); },
        [&] {
            TAtomicFileStream file(name, false);
            for (int i = 0; i < 3000; ++i)
                RWWriteBytes(&file, QByteArray(100, 'x').constData(), 100);
            file.Commit();
        },
    };
    for (size_t i = 0; i < std::size(saves); ++i) {
        WriteFile(name, "old");
        // Each failure must name the file, carry the system text for EFBIG, keep the old contents,
        // and leave no temporary file beside the target.
        const QString message = StreamFailure(saves[i], 100000);
        EXPECT_TRUE(message.contains(name)) << i << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << i << ": " << message.toStdString();
        EXPECT_EQ(ReadFile(name), "old") << i;
        EXPECT_EQ(Entries(dir.path()), QStringList{"big.bin"}) << i;
    }
}

// CopyFileOver replaces a link itself: the file it points at keeps its
// contents and permissions, and a dangling link creates nothing.
TEST_F(FileUtils, CopyFileOverDoesNotWriteThroughLinks)
{
    QTemporaryDir outside;
    const QString source = Path("source.txt");
    WriteFile(source, "source");
    const QString linked = outside.filePath("linked.txt");
    WriteFile(linked, "linked");
    QFile::setPermissions(linked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_TRUE(QFile::link(linked, Path("link.txt")));
    ASSERT_TRUE(QFile::link(outside.filePath("absent.txt"), Path("dangling.txt")));

    for (const char* target : {"link.txt", "dangling.txt"}) {
        EXPECT_TRUE(CopyFileOver(source, Path(target))) << target;
        EXPECT_FALSE(QFileInfo(Path(target)).isSymLink()) << target;
        EXPECT_EQ(ReadFile(Path(target)), "source") << target;
    }
    EXPECT_EQ(ReadFile(linked), "linked");
    EXPECT_EQ(QFileInfo(linked).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("absent.txt")));
}

// A private temporary folder that was replaced by a link is not written
// through: a new private folder takes its place.
TEST(FileFolders, TempFolderReplacedByALinkIsMadeAnew)
{
    const QString folder = GetTempFolder();
    QTemporaryDir elsewhere;
    // chopped(1) drops the trailing slash, so the folder itself can be replaced by a link.
    const QString path = folder.chopped(1);
    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), path));

    const QString fresh = GetTempFolder();
    // A new folder with another name is made instead of writing through the link, and nothing
    // lands in the link's target.
    EXPECT_NE(fresh, folder);
    EXPECT_TRUE(fresh.startsWith(QDir::tempPath() + "/test_foundation-"));
    EXPECT_FALSE(QFileInfo(fresh.chopped(1)).isSymLink());
    EXPECT_TRUE(MakeTempFileName("QIR").startsWith(fresh));
    EXPECT_TRUE(Entries(elsewhere.path()).isEmpty());
    // Removes the link the test planted.
    QFile::remove(path);
}

// Under a file-size limit every writer names the file and the system's
// reason, also when the failure surfaces only when the stream seeks back
// (a buffered block written back, a section length patched).
TEST_F(FileUtils, WriteErrorsNameTheFileAndTheReason)
{
    const QString name = Path("big.dat");
    const QByteArray big(1000000, 'x');
    // Every writer produces well over the 524288-byte limit: 1000000 bytes for the data list,
    // 100000 doubles for the binary writer, and 40000 labelled values for the text writer.
    const std::pair<const char*, std::function<void()>> writers[] = {
        {"data list",
         [&] {
             TDataList list;
             IDataItem item = list.Add("blob", true);
             item.Contents()->write(big);
             item.Release();
             auto file = OpenBufferedFileStream(name, fmCreate);
             list.WriteToStream(file.get());
             file->Commit();
         }},
        {"binary writer",
         [&] {
             auto writer = TWriterFactory::CreateFromBinFile(name);
             writer->StartSection("Head", "Name");
             for (int i = 0; i < 100000; ++i)
                 writer->WriteDouble(i);
             writer->EndSection();
             writer->Close();
         }},
        {"text writer",
         [&] {
             auto writer = TWriterFactory::CreateFromTextFile(Path("big.txt"));
             writer->StartSection("Head", "Name");
             for (int i = 0; i < 40000; ++i)
                 writer->WriteDouble(i, "Value");
             writer->EndSection();
             writer->Close();
         }},
    };
    for (const auto& [what, write] : writers) {
        SCOPED_TRACE(what);
        const QString message = StreamFailure(write, 524288);
        EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << message.toStdString();
        EXPECT_TRUE(message.contains(dir.path())) << message.toStdString();
        // The message must carry the system's reason, not the stream's own position or seek text.
        EXPECT_FALSE(message.contains("buffer position")) << message.toStdString();
        EXPECT_FALSE(message.contains("can not seek")) << message.toStdString();
    }
    // No target or temporary file of any writer remains in the folder.
    EXPECT_EQ(Entries(dir.path()), QStringList());
}

// A file on a read-only file system is reported as such. The mount is made
// in a child process with a mount namespace of its own; without the rights
// for that the test is skipped.
TEST_F(FileUtils, ReadOnlyFileSystemIsReportedAsSuch)
{
    const QString mountPoint = Path("ro");
    ASSERT_TRUE(QDir().mkdir(mountPoint));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // The child reports text through the pipe and exits with a code: 2 when the system refuses
        // the mount setup, which skips the test, 3 when preparing the file fails, and 0 on
        // success.
        auto reply = [&](const QString& AText, int ACode) {
            const QByteArray bytes = AText.toUtf8();
            (void)!::write(pipeFds[1], bytes.constData(), size_t(bytes.size()));
            ::_exit(ACode);
        };
        const QByteArray point = QFile::encodeName(mountPoint);
        // A mount namespace of its own keeps the tmpfs and its remount inside the child. Making /
        // private first stops the mounts from propagating out.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", point.constData(), "tmpfs", 0, "size=64k") != 0)
            reply("no mount namespace", 2);
        const QString file = mountPoint + "/a.txt";
        {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write("old") != 3)
                reply("cannot prepare", 3);
        }
        // The file is written while the mount is writable, and only then is the mount made
        // read-only.
        if (::mount(nullptr, point.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            reply("cannot remount", 2);
        QString messages;
        try {
            // Opening an atomic stream on the file must fail with a message, and ReadOnlyReason is
            // then asked about the same file.
            TAtomicFileStream stream(file, false);
            messages += "opened";
        } catch (const EStreamError& e) {
            messages += e.Message();
        }
        messages += "\n" + ReadOnlyReason(file);
        reply(messages, 0);
    }
    ::close(pipeFds[1]);
    QByteArray output;
    char buffer[512];
    // Reads until the child's end of the pipe closes when it exits.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0;)
        output.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << output.toStdString();
    ASSERT_EQ(WEXITSTATUS(status), 0) << output.toStdString();
    const QString rofs = QString::fromLocal8Bit(std::strerror(EROFS));
    const QStringList lines = QString::fromUtf8(output).split('\n');
    // Two lines are expected: the stream's message, carrying the EROFS text and the file path, and
    // the reason, which must be the EROFS text alone.
    ASSERT_EQ(lines.size(), 2) << output.toStdString();
    EXPECT_TRUE(lines[0].contains(rofs)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(mountPoint + "/a.txt")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], rofs);
}

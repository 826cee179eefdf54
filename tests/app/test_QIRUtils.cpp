#include "app/QIRUtils.h"
#include "project/OpenProject.h"

#include "app_test_support.h"
#include "foundation/L_BinStreamer.h"
#include "foundation/controls/F_StandardDialogs.h"

#include <QBuffer>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString InUse = QStringLiteral("This file is already in use. Opened by %1 at %2.");

QByteArray StreamedStrings(const QStringList& AStrings)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TBinaryStreamer streamer(&buffer);
    for (const QString& s : AStrings)
        streamer.SetStreamString(s);
    return buffer.data();
}

void WriteFile(const QString& AName, const QByteArray& AData)
{
    QFile file(AName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(AData);
}

QByteArray ReadAll(const QString& AName)
{
    QFile file(AName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the immutable flag of a file for its lifetime: then nobody, root
// included, may open it for writing or remove it, as with another user's
// lock file in a shared folder.
class Immutable {
public:
    explicit Immutable(const QString& AName)
    {
        FFd = ::open(QFile::encodeName(AName).constData(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (FFd >= 0 && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            FSet = ::ioctl(FFd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~Immutable()
    {
        int flags = 0;
        if (FSet && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(FFd, FS_IOC_SETFLAGS, &flags);
        }
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Set() const { return FSet; }

private:
    int FFd = -1;
    bool FSet = false;
};

class LockFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpProgramIdentity();
        UserName = QStringLiteral("bertil");
        ASSERT_TRUE(FDir.isValid());
    }
    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    QTemporaryDir FDir;
    TScopedQueuedDialogs FDialogs;
};

// Refuses the advisory lock as a file system without locks does.
class NoLocksLockFile : public TLockFile {
protected:
    int TryLockDescriptor(int) override { return ENOLCK; }
};

TEST_F(LockFile, SecondProgramIsRefusedUntilTheFirstDies)
{
    const QString project = Path("p.qir");
    auto holder = std::make_unique<Holder>(project);
    ASSERT_EQ(holder->FirstLine(), QStringLiteral("locked"));

    QString user, time;
    ASSERT_TRUE(TLockFile::ReadLockInfo(Path("p.nfo"), user, time));
    EXPECT_EQ(user, QStringLiteral("annika"));
    EXPECT_FALSE(time.isEmpty());

    TLockFile lock;
    lock.SetFile(project);
    EXPECT_EQ(lock.FileName(), Path("p.lck"));
    EXPECT_FALSE(lock.Lock());
    EXPECT_FALSE(lock.Locked());
    ASSERT_EQ(FDialogs->Boxes.size(), 1u);
    EXPECT_EQ(FDialogs->Boxes[0].Text, InUse.arg(user, time));
    EXPECT_EQ(FDialogs->Boxes[0].Icon, TBoxIcon::Information);

    // Killed, the holder leaves its ".lck" behind: stale, taken silently.
    holder->Kill();
    ASSERT_TRUE(QFile::exists(Path("p.lck")));
    EXPECT_TRUE(lock.Lock());
    EXPECT_TRUE(lock.Locked());
    EXPECT_EQ(FDialogs->Boxes.size(), 1u);
    ASSERT_TRUE(TLockFile::ReadLockInfo(Path("p.nfo"), user, time));
    EXPECT_EQ(user, QStringLiteral("bertil"));
    EXPECT_EQ(ReadAll(Path("p.lck")), ReadAll(Path("p.nfo")));

    // Now the other program is refused and told who has it.
    Holder second(project);
    EXPECT_EQ(second.FirstLine(), QStringLiteral("box: ") + InUse.arg(QStringLiteral("bertil"), time));
    EXPECT_EQ(second.FirstLine(), QStringLiteral("refused"));

    lock.Unlock();
    EXPECT_FALSE(lock.Locked());
    EXPECT_FALSE(QFile::exists(Path("p.lck")));
    EXPECT_TRUE(QFile::exists(Path("p.nfo")));
    Holder third(project);
    EXPECT_EQ(third.FirstLine(), QStringLiteral("locked"));
}

TEST_F(LockFile, AnotherUsersLockFileThatCannotBeWritten)
{
    const QString project = Path("p.qir");
    Holder holder(project);
    ASSERT_EQ(holder.FirstLine(), QStringLiteral("locked"));
    Immutable readOnly(Path("p.lck"));
    if (!readOnly.Set())
        GTEST_SKIP() << "the file system has no immutable flag";

    // Held: the owner is named, as for a lock file we may write.
    TLockFile lock;
    lock.SetFile(project);
    EXPECT_FALSE(lock.Lock());
    ASSERT_EQ(FDialogs->Boxes.size(), 1u);
    EXPECT_TRUE(FDialogs->Boxes[0].Text.startsWith(QStringLiteral("This file is already in use. Opened by annika at ")));

    // Stale but impossible to replace: said so, and no lock.
    holder.Kill();
    EXPECT_FALSE(lock.Lock());
    ASSERT_EQ(FDialogs->Boxes.size(), 2u);
    EXPECT_TRUE(FDialogs->Boxes[1].Text.startsWith(QStringLiteral("Unable to create lock file (%1)").arg(Path("p.lck"))));
}

TEST_F(LockFile, RefusedWithoutMessageWhenNoInfoCanBeRead)
{
    const QString project = Path("p.qir");
    Holder holder(project);
    ASSERT_EQ(holder.FirstLine(), QStringLiteral("locked"));
    TLockFile lock;
    lock.SetFile(project);

    // Missing, damaged (a count beyond the end) or a link: no message.
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const QByteArray good = StreamedStrings({"x", "y"});
    const Case cases[] = {
        {"missing", [&] { QFile::remove(Path("p.nfo")); }},
        {"truncated", [&] { WriteFile(Path("p.nfo"), good.left(good.size() - 1)); }},
        {"huge count", [&] { WriteFile(Path("p.nfo"), QByteArray::fromHex("ffffff7f02000000")); }},
        {"one byte chars", [&] { WriteFile(Path("p.nfo"), QByteArray::fromHex("010000000100000041")); }},
        {"link", [&] {
             WriteFile(Path("real.nfo"), good);
             QFile::remove(Path("p.nfo"));
             QFile::link(Path("real.nfo"), Path("p.nfo"));
         }},
    };
    for (const Case& c : cases) {
        c.prepare();
        EXPECT_FALSE(lock.Lock()) << c.what;
        EXPECT_TRUE(FDialogs->Boxes.empty()) << c.what;
        FDialogs->Boxes.clear();
    }
}

TEST_F(LockFile, HugeInfoIsShownCappedAndAsPlainText)
{
    const QString project = Path("p.qir");
    Holder holder(project);
    ASSERT_EQ(holder.FirstLine(), QStringLiteral("locked"));
    QString user = QStringLiteral("<b>mallory</b>\n<script>alert(1)</script>");
    while (user.size() < 512 * 1024)
        user += QStringLiteral("<img src=x>");
    WriteFile(Path("p.nfo"), StreamedStrings({user, QString(300000, QLatin1Char('9'))}));

    TLockFile lock;
    lock.SetFile(project);
    EXPECT_FALSE(lock.Lock());
    ASSERT_EQ(FDialogs->Boxes.size(), 1u);
    const QString text = FDialogs->Boxes[0].Text;
    const QString cappedUser = user.left(TLockFile::MaxNfoText).replace(QLatin1Char('\n'), QLatin1Char(' '));
    EXPECT_EQ(text, InUse.arg(cappedUser, QString(TLockFile::MaxNfoText, QLatin1Char('9'))));

    // The standard box shows it as it is, never as markup.
    SetStandardDialogs(nullptr);
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        box->close();
    });
    EXPECT_FALSE(lock.Lock());
    EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(LockFile, MissingFolderAndNamesThatCannotBeLocks)
{
    TLockFile lock;
    lock.SetFile(Path("missing/p.qir"));
    EXPECT_FALSE(lock.Lock());
    EXPECT_TRUE(FDialogs->Boxes.empty());

    // A folder at the lock's name.
    ASSERT_TRUE(QDir(FDir.path()).mkdir("d.lck"));
    lock.SetFile(Path("d.qir"));
    EXPECT_FALSE(lock.Lock());
    ASSERT_EQ(FDialogs->Boxes.size(), 1u);
    EXPECT_TRUE(FDialogs->Boxes[0].Text.startsWith(QStringLiteral("Unable to create lock file (%1)").arg(Path("d.lck"))))
        << FDialogs->Boxes[0].Text.toStdString();
    EXPECT_EQ(FDialogs->Boxes[0].Icon, TBoxIcon::Critical);

    // The project's folder is a regular file.
    WriteFile(Path("plain"), "x");
    lock.SetFile(Path("plain/p.qir"));
    EXPECT_FALSE(lock.Lock());
    EXPECT_EQ(FDialogs->Boxes.size(), 1u);
}

TEST_F(LockFile, PlantedLinksAreReplacedNeverWrittenThrough)
{
    WriteFile(Path("victim1"), "keep");
    WriteFile(Path("victim2"), "keep");
    ASSERT_TRUE(QFile::link(Path("victim1"), Path("p.lck")));
    ASSERT_TRUE(QFile::link(Path("victim2"), Path("p.nfo")));
    TLockFile lock;
    lock.SetFile(Path("p.qir"));
    EXPECT_TRUE(lock.Lock());
    EXPECT_TRUE(FDialogs->Boxes.empty());
    EXPECT_EQ(ReadAll(Path("victim1")), QByteArray("keep"));
    EXPECT_EQ(ReadAll(Path("victim2")), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(Path("p.lck")).isSymLink());
    EXPECT_FALSE(QFileInfo(Path("p.nfo")).isSymLink());
    QString user, time;
    EXPECT_TRUE(TLockFile::ReadLockInfo(Path("p.nfo"), user, time));
    EXPECT_EQ(user, QStringLiteral("bertil"));
}

TEST_F(LockFile, FileSystemWithoutLocksAsksTheUser)
{
    NoLocksLockFile lock;
    lock.SetFile(Path("p.qir"));
    FDialogs->BoxAnswers = {QMessageBox::No};
    EXPECT_FALSE(lock.Lock());
    ASSERT_EQ(FDialogs->Boxes.size(), 1u);
    EXPECT_EQ(FDialogs->Boxes[0].Icon, TBoxIcon::Question);
    EXPECT_EQ(FDialogs->Boxes[0].DefaultButton, QMessageBox::No);
    EXPECT_FALSE(QFile::exists(Path("p.lck")));

    FDialogs->BoxAnswers = {QMessageBox::Yes};
    EXPECT_TRUE(lock.Lock());
    EXPECT_TRUE(QFile::exists(Path("p.lck")));
    lock.Unlock();
    EXPECT_FALSE(QFile::exists(Path("p.lck")));
}

TEST_F(LockFile, MovingTakesTheNewLockBeforeGivingUpTheOld)
{
    TLockFile lock;
    lock.SetFile(Path("a.qir"));
    ASSERT_TRUE(lock.Lock());
    Holder holderB(Path("b.qir"), QStringLiteral("cecilia"));
    ASSERT_EQ(holderB.FirstLine(), QStringLiteral("locked"));

    EXPECT_FALSE(lock.MoveTo(Path("b.qir")));
    EXPECT_TRUE(lock.Locked());
    EXPECT_EQ(lock.FileName(), Path("a.lck"));
    ASSERT_EQ(FDialogs->Boxes.size(), 1u);
    EXPECT_TRUE(FDialogs->Boxes[0].Text.contains(QStringLiteral("cecilia")));
    // A stays ours: a third program cannot take it.
    {
        Holder third(Path("a.qir"));
        EXPECT_TRUE(third.FirstLine().startsWith(QStringLiteral("box: This file is already in use. Opened by bertil at ")));
        EXPECT_EQ(third.FirstLine(), QStringLiteral("refused"));
    }

    // To a free name: the new lock held, the old one gone.
    EXPECT_TRUE(lock.MoveTo(Path("c.qir")));
    EXPECT_TRUE(lock.Locked());
    EXPECT_EQ(lock.FileName(), Path("c.lck"));
    EXPECT_FALSE(QFile::exists(Path("a.lck")));
    EXPECT_TRUE(QFile::exists(Path("c.lck")));
    Holder fourth(Path("c.qir"));
    EXPECT_TRUE(fourth.FirstLine().startsWith(QStringLiteral("box: ")));
}

TEST(ProjectFileDialog, ChoosesAProjectFile)
{
    SetUpProgramIdentity();
    QTemporaryDir dir;
    const QString existing = dir.filePath("old.qir");
    WriteFile(existing, "x");
    TScopedQueuedDialogs dialogs;
    QString name = QStringLiteral("stale");

    // Cancelled: false and no name.
    EXPECT_FALSE(ExecuteProjectFileDialog(false, dir.path(), QString(), ".qir", name));
    EXPECT_TRUE(name.isEmpty());
    ASSERT_EQ(dialogs->Choosers.size(), 1u);
    EXPECT_EQ(dialogs->Choosers[0].Kind, TFileChooserKind::Open);
    EXPECT_EQ(dialogs->Choosers[0].FileName, dir.path());
    EXPECT_EQ(dialogs->Choosers[0].Filter, QStringLiteral("Quirnhollow projekt (*.qir *.QIR)"));

    // Open: a missing file is refused and the chooser comes back.
    dialogs->FileAnswers = {dir.filePath("none.qir"), existing};
    EXPECT_TRUE(ExecuteProjectFileDialog(false, dir.path(), "Öppna", ".qir", name));
    EXPECT_EQ(name, existing);
    EXPECT_EQ(dialogs->Boxes.size(), 1u);
    EXPECT_EQ(dialogs->Choosers.back().Caption, QStringLiteral("Öppna"));

    // Save: the extension is added, and replacing a file it then names is
    // asked about.
    dialogs->Boxes.clear();
    dialogs->FileAnswers = {dir.filePath("new"), dir.filePath("old"), dir.filePath("old")};
    EXPECT_TRUE(ExecuteProjectFileDialog(true, dir.path(), QString(), ".qir", name));
    EXPECT_EQ(name, dir.filePath("new.qir"));
    EXPECT_TRUE(dialogs->Boxes.empty());
    dialogs->BoxAnswers = {QMessageBox::No, QMessageBox::Yes};
    EXPECT_TRUE(ExecuteProjectFileDialog(true, dir.path(), QString(), ".qir", name));
    EXPECT_EQ(name, existing);
    EXPECT_EQ(dialogs->Boxes.size(), 2u);

    // A read-only file is refused (no write bit stops root too).
    dialogs->Boxes.clear();
    QFile::setPermissions(existing, QFile::ReadOwner | QFile::ReadGroup);
    dialogs->FileAnswers = {existing, dir.filePath("other.qir")};
    EXPECT_TRUE(ExecuteProjectFileDialog(true, dir.path(), QString(), ".qir", name));
    EXPECT_EQ(name, dir.filePath("other.qir"));
    ASSERT_EQ(dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(dialogs->Boxes[0].Text.contains(QStringLiteral("skrivskyddad")));
}

} // namespace

#include "project/OpenProject.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/QIRConst.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "model/Preferences.h"
#include "model/ProjectInfo.h"
#include "model/QIRGlobalVar.h"
#include "project/Measurements.h"
#include "project/ProjectData.h"
#include "project/Sources.h"
#include "tests/project/lock_holder_support.h"
#include "tests/project/project_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

QByteArray FileBytes(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class OpenProjectRoad : public ProjectSettings {
protected:
    void SetUp() override
    {
        ProjectSettings::SetUp();
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override
    {
        Road.reset();
        ProjectSettings::TearDown();
    }
    // The road, whose name chooser answers the names queued, in turn, and
    // records the folder it started in.
    TOpenProject* MakeRoad()
    {
        Road = std::make_unique<TOpenProject>();
        Road->OnChooseFileName = [this](const QString& AStart, QString& AFile) {
            StartFolders << AStart;
            if (Names.isEmpty())
                return false;
            AFile = Names.takeFirst();
            return true;
        };
        Road->Initialize();
        return Road.get();
    }
    QString Path(const QString& AName) const { return Dir.filePath(AName); }

    QTemporaryDir Dir;
    std::unique_ptr<TOpenProject> Road;
    TScopedQueuedDialogs Dialogs;
    QStringList Names;
    QStringList StartFolders;
};

TEST_F(OpenProjectRoad, SavesOpensAndLocksWithoutAWindow)
{
    TOpenProject* road = MakeRoad();
    EXPECT_TRUE(road->IsNew());
    EXPECT_FALSE(road->NeedsSaveQuestion());
    road->Project()->Info()->Memo() << QStringLiteral("hallen mättes i maj");
    EXPECT_TRUE(road->NeedsSaveQuestion());

    // A new project asks for a name; no name, nothing written.
    TRoadResult saved = road->Save(false);
    EXPECT_EQ(saved.Outcome, TRoadOutcome::roRefused);
    EXPECT_TRUE(road->NeedsSaveQuestion());

    const QString file = Path(QStringLiteral("hall.qir"));
    Names << file;
    saved = road->Save(false);
    ASSERT_TRUE(saved.Done()) << saved.Cause.toStdString();
    EXPECT_TRUE(saved.Named);
    EXPECT_EQ(road->FileName(), file);
    EXPECT_EQ(road->NamedFile(), file);
    EXPECT_FALSE(road->IsNew());
    EXPECT_FALSE(road->NeedsSaveQuestion());
    EXPECT_EQ(FileBytes(file), road->Serialise());
    // Nothing changed: a save writes nothing and asks for nothing.
    EXPECT_TRUE(road->Save(false).Done());
    EXPECT_EQ(StartFolders.size(), 2);

    // The saved file is locked: a second road on it is refused and keeps its
    // own new project; the first keeps its project, its file and its lock.
    {
        Dialogs->Boxes.clear();
        TOpenProject second;
        second.Project()->Info()->Memo() << QStringLiteral("den andras");
        const TRoadResult refused = second.Open(file);
        EXPECT_EQ(refused.Outcome, TRoadOutcome::roRefused);
        EXPECT_TRUE(second.Project()->Info()->Memo().contains(QStringLiteral("den andras")));
        EXPECT_TRUE(second.IsNew());
        EXPECT_TRUE(second.FileName().isEmpty());
        EXPECT_FALSE(second.LockFile()->Locked());
        // The step shows nothing: the lock's note comes with its result.
        EXPECT_TRUE(Dialogs->Boxes.empty());
        ASSERT_EQ(refused.Notes.size(), 1u);
        EXPECT_TRUE(refused.Notes[0].Text.startsWith(QStringLiteral("This file is already in use. Opened by ")))
            << refused.Notes[0].Text.toStdString();
        EXPECT_EQ(road->FileName(), file);
        EXPECT_TRUE(road->LockFile()->Locked());
        EXPECT_TRUE(road->Project()->Info()->Memo().contains(QStringLiteral("hallen mättes i maj")));
        EXPECT_FALSE(road->NeedsSaveQuestion());
    }

    // A file a second program holds is not opened: the project open before
    // stays, with its file and its lock.
    const QString other = Path(QStringLiteral("annan.qir"));
    ASSERT_TRUE(QFile::copy(file, other));
    TLockFile second;
    second.SetFile(other);
    ASSERT_TRUE(second.Lock());
    // Closing gives the name up (the file stays the road's); the refused
    // open names the project open before again.
    road->Close();
    EXPECT_TRUE(road->NamedFile().isEmpty());
    EXPECT_EQ(road->FileName(), file);
    const TRoadResult refused = road->Open(other);
    EXPECT_EQ(refused.Outcome, TRoadOutcome::roRefused);
    EXPECT_TRUE(road->Project()->Info()->Memo().contains(QStringLiteral("hallen mättes i maj")));
    EXPECT_EQ(road->FileName(), file);
    EXPECT_EQ(road->NamedFile(), file);
    EXPECT_TRUE(road->LockFile()->Locked());
    EXPECT_EQ(road->LockFile()->FileName(), Path(QStringLiteral("hall.lck")));

    // A new project gives the file free; opening it again gives the project
    // as saved, unmodified.
    EXPECT_TRUE(road->New().Done());
    EXPECT_TRUE(road->IsNew());
    EXPECT_TRUE(road->FileName().isEmpty());
    EXPECT_FALSE(road->LockFile()->Locked());
    EXPECT_FALSE(road->Project()->Info()->Memo().contains(QStringLiteral("hallen mättes i maj")));
    const TRoadResult opened = road->Open(file);
    ASSERT_TRUE(opened.Done()) << opened.Cause.toStdString();
    EXPECT_TRUE(opened.Notes.empty());
    EXPECT_EQ(opened.File, file);
    EXPECT_EQ(road->FileName(), file);
    EXPECT_FALSE(road->IsNew());
    EXPECT_FALSE(road->NeedsSaveQuestion());
    EXPECT_TRUE(road->Project()->Info()->Memo().contains(QStringLiteral("hallen mättes i maj")));
    EXPECT_EQ(TPreferences::GetInstance().ProjectFolder(), QDir(Dir.path()).absolutePath());
}

TEST_F(OpenProjectRoad, RefusedAndFailedSavesKeepTheProjectModified)
{
    // A target a second program holds is refused before anything is written.
    const QString held = Path(QStringLiteral("held.qir"));
    {
        QFile f(held);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the other program's project");
    }
    TLockFile holder;
    holder.SetFile(held);
    ASSERT_TRUE(holder.Lock());

    TOpenProject* road = MakeRoad();
    road->Project()->Info()->Memo() << QStringLiteral("ändrad");
    Names << held;
    const TRoadResult refused = road->Save(false);
    EXPECT_EQ(refused.Outcome, TRoadOutcome::roRefused);
    EXPECT_EQ(FileBytes(held), QByteArray("the other program's project"));
    EXPECT_TRUE(road->NeedsSaveQuestion());
    EXPECT_TRUE(road->IsNew());

    // A target that cannot be written: the failure names the file and the
    // cause, in the one message of a failed save.
    const QString blocked = held + QStringLiteral("/inside.qir");
    Names << blocked;
    const TRoadResult failed = road->Save(false);
    EXPECT_EQ(failed.Outcome, TRoadOutcome::roFailed);
    EXPECT_TRUE(failed.Cause.contains(blocked)) << failed.Cause.toStdString();
    ASSERT_EQ(failed.Notes.size(), 1u);
    EXPECT_EQ(failed.Notes[0].Icon, TBoxIcon::Critical);
    EXPECT_EQ(failed.Notes[0].Text,
              QStringLiteral("Följande fel påträffades vid sparande av projekt: ") + failed.Cause);
    EXPECT_TRUE(road->NeedsSaveQuestion());
    EXPECT_TRUE(road->FileName().isEmpty());
}

TEST_F(OpenProjectRoad, MissingAndForeignFilesAndTheDemo)
{
    TOpenProject* road = MakeRoad();
    const QString missing = Path(QStringLiteral("saknas.qir"));
    const TRoadResult notFound = road->Open(missing);
    EXPECT_EQ(notFound.Outcome, TRoadOutcome::roRefused);
    ASSERT_EQ(notFound.Notes.size(), 1u);
    EXPECT_EQ(notFound.Notes[0].Text, QStringLiteral("Projekt fil (%1) hittades inte").arg(missing));

    // A file that is no project: a clean new project, nothing locked beside it.
    const QString foreign = Path(QStringLiteral("brev.qir"));
    {
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Hej, detta är inget projekt.");
    }
    const TRoadResult failed = road->Open(foreign);
    EXPECT_EQ(failed.Outcome, TRoadOutcome::roFailed);
    EXPECT_TRUE(road->IsNew());
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("brev.lck"))));
    ASSERT_EQ(failed.Notes.size(), 1u);
    EXPECT_TRUE(failed.Notes[0].Text.startsWith(QStringLiteral("Projektet %1 kunde inte läsas: ").arg(foreign)));

    // The demo: six sources and three measurement points; as opened it is
    // what the program would save, and its first save asks for a name,
    // starting in the preferences' project folder.
    const QString demo = TOpenProject::CopyDemoProject(QStringLiteral(QIR_TEST_SOURCE_DIR "/app/demo"));
    const TRoadResult opened = road->Open(demo, true);
    ASSERT_TRUE(opened.Done()) << opened.Cause.toStdString();
    EXPECT_TRUE(road->DemoOpen());
    EXPECT_EQ(road->Project()->Sources()->Sources()->Count(), 6);
    EXPECT_EQ(road->Project()->Measurements()->Measurements()->Count(), 3);
    EXPECT_FALSE(road->NeedsSaveQuestion());
    EXPECT_EQ(road->Serialise(), FileBytes(QStringLiteral(QIR_TEST_SOURCE_DIR "/app/demo/demo.qir")));
    road->Project()->Info()->Memo() << QStringLiteral("min kopia");
    StartFolders.clear();
    const QString mine = Path(QStringLiteral("min-demo.qir"));
    Names << mine;
    ASSERT_TRUE(road->Save(false).Done());
    ASSERT_EQ(StartFolders.size(), 1);
    EXPECT_EQ(StartFolders[0], TPreferences::GetInstance().ProjectFolder());
    EXPECT_FALSE(road->DemoOpen());
    EXPECT_EQ(road->FileName(), mine);
}

// ---------------------------------------------------------------- the lock file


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
        EnsureApp();
        SetProgramInfoDefaults();
        InitProductConstants();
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
    EXPECT_EQ(FileBytes(Path("p.lck")), FileBytes(Path("p.nfo")));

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
    EXPECT_EQ(FileBytes(Path("victim1")), QByteArray("keep"));
    EXPECT_EQ(FileBytes(Path("victim2")), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(Path("p.lck")).isSymLink());
    EXPECT_FALSE(QFileInfo(Path("p.nfo")).isSymLink());
    QString user, time;
    EXPECT_TRUE(TLockFile::ReadLockInfo(Path("p.nfo"), user, time));
    EXPECT_EQ(user, QStringLiteral("bertil"));
}

// The lock shows nothing itself: it gives its notes to the caller, in order,
// and asks whether to open anyway through the installed asker.
TEST_F(LockFile, GivesItsNotesAndAsksThroughTheInstalledAsker)
{
    ASSERT_TRUE(QDir(FDir.path()).mkdir("d.lck"));
    TLockFile lock;
    lock.SetFile(Path("d.qir"));
    std::vector<TUserMessage> notes;
    EXPECT_FALSE(lock.Lock(notes));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Icon, TBoxIcon::Critical);
    EXPECT_TRUE(notes[0].Text.startsWith(QStringLiteral("Unable to create lock file (%1)").arg(Path("d.lck"))));
    EXPECT_TRUE(FDialogs->Boxes.empty());

    std::vector<TUserMessage> asked;
    const TUserQuestionAsker previous = SetUserQuestionAsker([&asked](const TUserMessage& AQuestion) {
        asked.push_back(AQuestion);
        return true;
    });
    NoLocksLockFile open;
    open.SetFile(Path("p.qir"));
    notes.clear();
    EXPECT_TRUE(open.Lock(notes));
    SetUserQuestionAsker(previous);
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(FDialogs->Boxes.empty());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].Text.endsWith(QStringLiteral("Öppna det ändå?"))) << asked[0].Text.toStdString();
    EXPECT_TRUE(QFile::exists(Path("p.lck")));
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

} // namespace

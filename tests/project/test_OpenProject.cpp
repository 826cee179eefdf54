#include "project/OpenProject.h"

#include "foundation/controls/F_StandardDialogs.h"
#include "model/Preferences.h"
#include "model/ProjectInfo.h"
#include "model/QIRGlobalVar.h"
#include "project/Measurements.h"
#include "project/ProjectData.h"
#include "project/Sources.h"
#include "tests/project/project_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        ProjectFileName.clear();
    }
    void TearDown() override
    {
        Road.reset();
        ProjectFileName.clear();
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
    EXPECT_EQ(ProjectFileName, file);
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
        ASSERT_EQ(Dialogs->Boxes.size(), 1u);
        EXPECT_TRUE(Dialogs->Boxes[0].Text.startsWith(QStringLiteral("This file is already in use. Opened by ")))
            << Dialogs->Boxes[0].Text.toStdString();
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
    road->Close();
    const TRoadResult refused = road->Open(other);
    EXPECT_EQ(refused.Outcome, TRoadOutcome::roRefused);
    EXPECT_TRUE(road->Project()->Info()->Memo().contains(QStringLiteral("hallen mättes i maj")));
    EXPECT_EQ(road->FileName(), file);
    EXPECT_EQ(ProjectFileName, file);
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

} // namespace

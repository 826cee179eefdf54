/*
 * Drives the program's main window through its user paths under GoogleTest: starting with and
 * without command-line files, opening, saving, closing and locking projects, recent files, the
 * side panel, display switches, named views, printing, imports, exit, exports, demo and help
 * commands, and settings that cannot be written. The MainForm fixture builds each window with a
 * fresh settings store, a temporary folder and queued standard dialogs. Message boxes and file
 * choosers are therefore recorded and answered from queues, so they never block. Many tests first
 * save a fixture project through the window's own Save As and then open it in a new window.
 * TearDown destroys the window before it restores the splash condition and the settings.
 */
#include "app/F_Main.h"

#include "app/F_ABOUT.h"
#include "app/F_MailHelpdesk.h"
#include "app/F_Splash.h"
#include "app/F_StartOpen.h"
#include "app/GroupBar.h"
#include "app/L_WebLinks.h"
#include "app/QIRUtils.h"
#include "project/OpenProject.h"
#include "app/RecentFiles.h"
#include "app_test_support.h"
#include "foundation/DataList.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_INI.h"
#include "foundation/controls/F_SelectListItem.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "foundation/controls/C_Check.h"
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/F_StringInput.h"
#include "foundation/controls/F_Timers.h"
#include "geometry/L_GeoInfo.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "model/UnitDefinitions.h"
#include "print/PrintJob.h"
#include "print/PrintTypes.h"
#include "print/forms/F_PPREV.h"
#include "project/ProjectData.h"
#include "project/ContourSection.h"
#include "project/Employees.h"
#include "project/Backgrounds.h"
#include "project/Measurements.h"
#include "model/ProjectInfo.h"
#include "project/Sources.h"
#include "project/WorkArea.h"
#include "tests/foundation/file_limit_test_support.h"
#include "tests/foundation/settings_test_support.h"
#include "tests/print/print_test_support.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QSplitter>
#include <QToolButton>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// Packs two 32-bit integers little-endian into eight bytes, A in bytes 0–3 and B in bytes 4–7;
// Int32Pair(201, 0) gives C9 00 00 00 followed by four zero bytes. The newer-file row uses it as
// the replacement version item.
QByteArray Int32Pair(qint32 A, qint32 B)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(A, bytes.data());
    qToLittleEndian(B, bytes.data() + 4);
    return bytes;
}


// Fixture for the tests below. It supplies a fresh settings store from its base, the program's
// identity and forms, a suppressed splash, a temporary folder for project files, the recorded
// dialog queues and the one main window under test.
class MainForm : public FreshSettingsStore {
public:
    void SetUp() override
    {
        FreshSettingsStore::SetUp();
        SetUpProgramIdentity();
        InstallProgramForms();
        // A condition that answers false keeps the splash from showing for every window the test
        // makes. The previous condition is kept so TearDown can put it back, and a test that wants
        // the splash sets its own condition after this.
        FOldSplash = TfrmSplash::SetSplashCondition([] { return false; });
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override
    {
        // The window goes first, while this test's splash condition and settings store are still
        // in place. Its destruction can ask the save question, write settings and give up the
        // project's lock.
        Form.reset();
        TfrmSplash::SetSplashCondition(FOldSplash);
        FreshSettingsStore::TearDown();
    }

    // Full path of a name inside the test's temporary folder; Path("fixture.qir") gives the
    // folder's path followed by /fixture.qir.
    QString Path(const QString& AName) const { return Dir.filePath(AName); }

    // The main window, shown; with AParams its first activation opens the
    // first of them that names a file (a missing name: no start dialog).
    TfrmMain* MakeForm(const QStringList& AParams = {QStringLiteral("  /no/such/start.qir ")})
    {
        // make_unique builds the new window before the assignment destroys any earlier one, so an
        // earlier window's lock is still held while the new window is constructed.
        Form = std::make_unique<TfrmMain>(AParams);
        Form->show();
        // The project is created during the first activation, so events run for up to 50 single
        // rounds until it exists. The expectation below reports a window that never got one.
        for (int i = 0; i < 50 && !Form->Project(); ++i)
            ProcessEvents(1);
        EXPECT_NE(Form->Project(), nullptr);
        return Form.get();
    }

    // A project with two sources and a work area, saved as AFile through the
    // form's own Save As.
    void MakeFixture(const QString& AFile)
    {
        TfrmMain* form = MakeForm();
        AddElements(form);
        // The Save As chooser opened by SaveProject(true) takes this queued path as its answer.
        Dialogs->FileAnswers.push_back(AFile);
        ASSERT_TRUE(form->SaveProject(true));
        // Closing the window gives up its lock, so later windows can open the fixture.
        Form.reset();
        ASSERT_TRUE(QFileInfo(AFile).isFile());
        // The save's records are cleared, so each test starts counting boxes and choosers from
        // zero.
        Dialogs->Boxes.clear();
        Dialogs->Choosers.clear();
    }

    // Adds a 40 by 25 rectangular work area and two point sources, at (10, 10) and (30, 15), both
    // inside it, to the window's project. Then it zooms to the extents so all three are in view.
    static void AddElements(TfrmMain* AForm)
    {
        TGeometry area(gsPolygon, hdRelative);
        area.Add(TGeoPoint{0, 0});
        area.Add(TGeoPoint{0, 25});
        area.Add(TGeoPoint{40, 25});
        area.Add(TGeoPoint{40, 0});
        AForm->Project()->WorkingArea()->InsertArea(&area);
        for (const TRPoint& p : {TRPoint{10, 10}, TRPoint{30, 15}}) {
            TGeometry point(gsPoint, hdRelative);
            point.Add(TGeoPoint{p.x, p.y});
            AForm->Project()->Sources()->InsertSource(&point);
        }
        AForm->View()->Cancel();
        AForm->Project()->ZoomExtents();
    }

    // Sends one key press to the window, with Ctrl by default, so Key(F, Qt::Key_S) is Ctrl+S. It
    // then runs two event rounds, so the command has run before the caller checks.
    static void Key(TfrmMain* AForm, int AKey, Qt::KeyboardModifiers AModifiers = Qt::ControlModifier)
    {
        QTest::keyClick(AForm, Qt::Key(AKey), AModifiers);
        ProcessEvents(2);
    }

    QString Caption(const QString& AFile) const
    {
        // The expected caption for an open file is the base caption, " - " and only the file name,
        // so a path ending in /fixture.qir gives the base caption followed by " - fixture.qir".
        return Form->BaseCaption() + QStringLiteral(" - ") + QFileInfo(AFile).fileName();
    }

    // Whether another program could take the project's lock now.
    // The probe's own message (the file in use) is not counted.
    bool LockFree(const QString& AFile)
    {
        const size_t boxes = Dialogs->Boxes.size();
        TLockFile probe;
        probe.SetFile(AFile);
        const bool free = probe.Lock();
        // Resizing back to the count taken before the probe is how its message is dropped. Boxes
        // recorded earlier stay, so the callers' own box counts are unaffected.
        Dialogs->Boxes.resize(boxes);
        return free;
    }

    // Holds the fixture and the other project files; QTemporaryDir removes it and its contents
    // when the fixture is destroyed.
    QTemporaryDir Dir;
    // Boxes and Choosers record the message boxes and file choosers shown, and BoxAnswers and
    // FileAnswers queue their answers. With no queued file answer, a chooser counts as cancelled,
    // as the Save rows show.
    TScopedQueuedDialogs Dialogs;
    // The window under test; resetting it closes the window, which the tests do to check what
    // closing does.
    std::unique_ptr<TfrmMain> Form;
    // The splash condition in force before SetUp, put back in TearDown.
    std::function<bool()> FOldSplash;
};

// ---------------------------------------------------------------- start

TEST_F(MainForm, CommandLineOpensTheFirstExistingFileAndShowsNoStartDialog)
{
    const QString fixture = Path(QStringLiteral("fixture.qir"));
    MakeFixture(fixture);

    // Both names carry spaces at either end. The expectations compare against the bare fixture
    // path, so the parameters are trimmed, and the missing first file is passed over without a
    // box.
    TfrmMain* form = MakeForm({QStringLiteral("  ") + Path(QStringLiteral("missing.qir")) + QStringLiteral(" "),
                               QStringLiteral(" ") + fixture + QStringLiteral("  ")});
    EXPECT_EQ(form->Project()->Name(), fixture);
    EXPECT_EQ(form->Road()->NamedFile(), fixture);
    EXPECT_EQ(form->windowTitle(), Caption(fixture));
    EXPECT_FALSE(form->NewProjectOpen());
    EXPECT_TRUE(form->LockFile()->Locked());
    EXPECT_TRUE(Dialogs->Boxes.empty());
    // Destroying the window must free the lock, as a probe from this process then shows.
    Form.reset();
    EXPECT_TRUE(LockFree(fixture)) << "the lock goes with the window";

    // Only missing files: the initial new project, no dialog at all.
    form = MakeForm({QStringLiteral(" /no/such/a.qir"), QStringLiteral("/no/such/b.qir ")});
    EXPECT_TRUE(form->NewProjectOpen());
    EXPECT_EQ(form->windowTitle(), form->BaseCaption() + QStringLiteral(" - <new project>"));
    EXPECT_TRUE(Dialogs->Boxes.empty());
    // A null active modal widget shows that nothing modal, the start dialog included, is waiting
    // once the window has started.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainForm, WithoutParametersTheStartDialogFollowsTheSplash)
{
    // This test wants the splash, so it overrides the fixture's false condition; TearDown still
    // puts the original back.
    TfrmSplash::SetSplashCondition([] { return true; });
    bool shown = false;
    int ticks = 0;
    // Registered before the window exists, so the handler runs when the start dialog opens
    // modally. It checks that the splash has gone and the tick count, then answers with New.
    WhenModal<TfrmOpenProject>([&](TfrmOpenProject* d) {
        shown = true;
        EXPECT_FALSE(TfrmSplash::SplashVisible());
        EXPECT_EQ(ticks, 21) << "the splash shows for 3 s first";
        QTest::mouseClick(d->btnNew, Qt::LeftButton);
    });
    // An empty parameter list is what leads to the start dialog.
    Form = std::make_unique<TfrmMain>(QStringList());
    // The splash shows for 3 s: 20 ticks of its timer of 3000 / 20 ms; it
    // closes on the 21st. No event has run yet, so no tick has either.
    EXPECT_TRUE(TfrmSplash::SplashVisible());
    if (TfrmSplash* splash = TfrmSplash::Splash()) {
        EXPECT_EQ(splash->Timer1->interval(), 150);
        // The connection is made before any event runs, so it counts every tick of the splash
        // timer. At 150 ms a tick, 20 ticks make 3000 ms, and the 21st closes the splash.
        QObject::connect(splash->Timer1, &QTimer::timeout, [&ticks] { ++ticks; });
    }
    Form->show();
    TfrmMain* form = Form.get();
    // Up to 100 single event rounds for the splash to time out and the dialog to be answered.
    for (int i = 0; i < 100 && !shown; ++i)
        ProcessEvents(1);
    EXPECT_TRUE(shown);
    // btnNew in the start dialog leaves the initial new project open.
    EXPECT_TRUE(form->NewProjectOpen());
    EXPECT_TRUE(Dialogs->Boxes.empty());
}

// ---------------------------------------------------------------- the project road

// Each row walks the road by menu commands and keys, with the standard
// dialogs answering from their queues, and checks the questions asked, the
// files written, the caption and the lock.
TEST_F(MainForm, ProjectRoad)
{
    const QString fixture = Path(QStringLiteral("fixture.qir"));
    MakeFixture(fixture);
    const QByteArray fixtureBytes = FileBytes(fixture);
    const QString other = Path(QStringLiteral("other.qir"));
    // other.qir is a byte copy of the fixture under a second name, used as a target that is not
    // the open project.
    WriteBytes(other, fixtureBytes);
    // The exact text of the save question asked when a modified project is closed.
    const QString question = QStringLiteral("Projektet har ändrats. Spara ändringar innan avslutning?");

    // A named walk; walk receives the fixture and a fresh, shown window, with all dialog queues
    // empty.
    struct Row {
        const char* what;
        std::function<void(MainForm& T, TfrmMain* F)> walk;
    };
    const std::vector<Row> rows = {
        {"open, close: no question",
         [&](MainForm& T, TfrmMain* F) {
             // Ctrl+O takes the queued fixture path from its chooser. Ctrl+N then closes the
             // unmodified project without a box.
             T.Dialogs->FileAnswers.push_back(fixture);
             Key(F, Qt::Key_O);
             EXPECT_EQ(F->windowTitle(), T.Caption(fixture));
             EXPECT_FALSE(F->ProjectModified());
             Key(F, Qt::Key_N);
             EXPECT_TRUE(T.Dialogs->Boxes.empty());
             EXPECT_TRUE(F->NewProjectOpen());
             EXPECT_TRUE(LockFree(fixture)) << "a closed project's file is free";
             EXPECT_EQ(FileBytes(fixture), fixtureBytes);
         }},
        {"zoom in, close: the save question",
         [&](MainForm& T, TfrmMain* F) {
             ASSERT_TRUE(F->OpenProject(fixture, true));
             // Zooming counts as a change, so the close below asks the save question. It is
             // answered No, and the file stays as it was.
             F->actZoomIn->trigger();
             T.Dialogs->BoxAnswers.push_back(QMessageBox::No);
             Key(F, Qt::Key_N);
             ASSERT_EQ(T.Dialogs->Boxes.size(), 1u);
             EXPECT_EQ(T.Dialogs->Boxes[0].Text, question);
             // The question also offers Cancel, which the next row uses.
             EXPECT_TRUE(T.Dialogs->Boxes[0].Buttons.testFlag(QMessageBox::Cancel));
             EXPECT_TRUE(F->NewProjectOpen());
             EXPECT_EQ(FileBytes(fixture), fixtureBytes);
         }},
        {"Cancel during an open: project, lock and caption unchanged",
         [&](MainForm& T, TfrmMain* F) {
             ASSERT_TRUE(F->OpenProject(fixture, true));
             F->actZoomIn->trigger();
             // The Ctrl+O chooser would pick other.qir, but the save question before it is
             // answered Cancel. The open stops before other.qir is opened or locked.
             T.Dialogs->FileAnswers.push_back(other);
             T.Dialogs->BoxAnswers.push_back(QMessageBox::Cancel);
             Key(F, Qt::Key_O);
             EXPECT_EQ(T.Dialogs->Boxes.size(), 1u);
             EXPECT_EQ(F->Project()->Name(), fixture);
             EXPECT_EQ(F->windowTitle(), T.Caption(fixture));
             EXPECT_TRUE(F->ProjectModified());
             EXPECT_FALSE(LockFree(fixture));
             EXPECT_TRUE(LockFree(other));
         }},
        {"new, Save, chooser cancelled: nothing written, still new",
         [&](MainForm& T, TfrmMain* F) {
             Key(F, Qt::Key_N);
             // The folder's files, hidden ones included, before the attempt; the same listing
             // afterwards shows that no file, temporary or final, was made.
             const QStringList before = QDir(T.Dir.path()).entryList(QDir::Files | QDir::Hidden);
             F->actZoomIn->trigger();
             // Ctrl+S on a new project opens the chooser captioned for Save As. With no queued
             // answer it is cancelled.
             Key(F, Qt::Key_S);
             EXPECT_EQ(T.Dialogs->Choosers.size(), 1u);
             EXPECT_EQ(T.Dialogs->Choosers[0].Caption, QStringLiteral("Spar som"));
             EXPECT_EQ(QDir(T.Dir.path()).entryList(QDir::Files | QDir::Hidden), before);
             EXPECT_TRUE(F->NewProjectOpen());
             EXPECT_TRUE(F->ProjectModified());
         }},
        {"a save that fails midway: the error box with the cause, the old file whole",
         [&](MainForm& T, TfrmMain* F) {
             ASSERT_TRUE(F->OpenProject(fixture, true));
             F->actZoomIn->trigger();
             bool saved = true;
             {
                 // While this limit is held, which is only inside this block, the process may
                 // write no file larger than half the fixture. The save therefore fails partway
                 // through writing.
                 TFileSizeLimit limit(rlim_t(fixtureBytes.size() / 2));
                 saved = F->SaveProject(false);
             }
             EXPECT_FALSE(saved);
             ASSERT_EQ(T.Dialogs->Boxes.size(), 1u);
             EXPECT_TRUE(T.Dialogs->Boxes[0].Text.startsWith(
                 QStringLiteral("Följande fel påträffades vid sparande av projekt: ")));
             EXPECT_TRUE(T.Dialogs->Boxes[0].Text.contains(fixture)) << T.Dialogs->Boxes[0].Text.toStdString();
             // The system's cause, a file too large, must reach the user; it is matched without
             // regard to case.
             EXPECT_TRUE(T.Dialogs->Boxes[0].Text.contains(QStringLiteral("large"), Qt::CaseInsensitive))
                 << T.Dialogs->Boxes[0].Text.toStdString();
             // The old file is whole: the failed save did not overwrite it in place.
             EXPECT_EQ(FileBytes(fixture), fixtureBytes);
             EXPECT_TRUE(F->ProjectModified());
             // No file matching .*qirsave is left in the folder after the failure.
             EXPECT_EQ(QDir(T.Dir.path()).entryList({QStringLiteral(".*qirsave")}, QDir::Files | QDir::Hidden),
                       QStringList());
         }},
        {"Save As into a folder that takes no file: one message naming the file and the cause, "
         "the project as modified as before",
         [&](MainForm& T, TfrmMain* F) {
             ASSERT_TRUE(F->OpenProject(fixture, true));
             // A folder where nobody, root included, may make a file.
             const QString target = QStringLiteral("/sys/blocked.qir");
             T.Dialogs->FileAnswers.push_back(target);
             EXPECT_FALSE(F->SaveProject(true));
             ASSERT_EQ(T.Dialogs->Boxes.size(), 1u);
             EXPECT_TRUE(T.Dialogs->Boxes[0].Text.startsWith(
                 QStringLiteral("Följande fel påträffades vid sparande av projekt: ")));
             EXPECT_TRUE(T.Dialogs->Boxes[0].Text.contains(target)) << T.Dialogs->Boxes[0].Text.toStdString();
             // The message names the folder as well as the file.
             EXPECT_TRUE(T.Dialogs->Boxes[0].Text.contains(QStringLiteral("mappen /sys ")))
                 << T.Dialogs->Boxes[0].Text.toStdString();
             // The cause is either permission denied or a read-only file system, whichever way the
             // system refuses the file.
             EXPECT_TRUE(T.Dialogs->Boxes[0].Text.contains(QString::fromLocal8Bit(std::strerror(EACCES)))
                         || T.Dialogs->Boxes[0].Text.contains(QString::fromLocal8Bit(std::strerror(EROFS))))
                 << T.Dialogs->Boxes[0].Text.toStdString();
             EXPECT_FALSE(F->ProjectModified()) << "a failed save changes nothing of the project";
             // The caption still shows the fixture, so the failed Save As did not rename the
             // project.
             EXPECT_EQ(F->windowTitle(), T.Caption(fixture));
             EXPECT_FALSE(QFileInfo::exists(target));
         }},
        {"Save As, reopen: identical bytes, not modified",
         [&](MainForm& T, TfrmMain* F) {
             ASSERT_TRUE(F->OpenProject(fixture, true));
             // Zooming out marks the project modified, so Save As has a change to write.
             F->actZoomOut->trigger();
             const QString copy = T.Path(QStringLiteral("copy.qir"));
             T.Dialogs->FileAnswers.push_back(copy);
             // Save As through the action, taking copy.qir from the queue.
             F->actFileSaveAs->trigger();
             EXPECT_EQ(F->windowTitle(), T.Caption(copy));
             EXPECT_FALSE(LockFree(copy)) << "Save As locks its target";
             EXPECT_TRUE(LockFree(fixture)) << "and gives up the file it came from";
             const QByteArray saved = FileBytes(copy);
             ASSERT_TRUE(F->OpenProject(copy, true));
             EXPECT_TRUE(T.Dialogs->Boxes.empty());
             EXPECT_FALSE(F->ProjectModified());
             // Saving the reopened project to memory must give the same bytes as the file, so
             // loading and saving round-trip exactly.
             QByteArray again;
             QBuffer buffer(&again);
             buffer.open(QIODevice::WriteOnly);
             F->Project()->SaveToStream(&buffer);
             EXPECT_EQ(again, saved);
             EXPECT_EQ(FileBytes(fixture), fixtureBytes);
         }},
        {"\"Spara\" unmodified: nothing written",
         [&](MainForm& T, TfrmMain* F) {
             ASSERT_TRUE(F->OpenProject(fixture, true));
             // An hour back: a write now would show in the time.
             const QDateTime before = QFileInfo(fixture).lastModified().addSecs(-3600);
             {
                 QFile file(fixture);
                 ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                 // The time is set through a read-only handle, so the file's contents stay
                 // unchanged.
                 ASSERT_TRUE(file.setFileTime(before, QFileDevice::FileModificationTime));
             }
             // Ctrl+S with nothing changed brings no chooser and no box, and the time set above is
             // still there.
             Key(F, Qt::Key_S);
             EXPECT_TRUE(T.Dialogs->Choosers.empty());
             EXPECT_TRUE(T.Dialogs->Boxes.empty());
             EXPECT_EQ(QFileInfo(fixture).lastModified(), before);
             EXPECT_EQ(FileBytes(fixture), fixtureBytes);
         }},
        {"a newer file: Save asks for a name, never over the file",
         [&](MainForm& T, TfrmMain* F) {
             const QString newer = T.Path(QStringLiteral("newer.qir"));
             // The fixture with its version item replaced by the eight bytes of Int32Pair(201, 0);
             // opening it gives the newer-version warning.
             const QByteArray bytes = WithVersionItem(fixtureBytes, Int32Pair(201, 0));
             WriteBytes(newer, bytes);
             ASSERT_TRUE(F->OpenProject(newer, true));
             EXPECT_EQ(T.Dialogs->Boxes.size(), 1u) << "the newer-version warning";
             EXPECT_TRUE(F->SaveAsksForName());
             // Even when the chooser answers with the newer file itself, the save is refused and
             // returns false, and the file's bytes stay.
             T.Dialogs->FileAnswers.push_back(newer);
             EXPECT_FALSE(F->SaveProject(false));
             EXPECT_EQ(T.Dialogs->Choosers.size(), 1u);
             EXPECT_EQ(FileBytes(newer), bytes);
             // A different name is accepted: the project is saved there and the caption follows.
             T.Dialogs->FileAnswers.push_back(T.Path(QStringLiteral("renamed.qir")));
             EXPECT_TRUE(F->SaveProject(false));
             EXPECT_EQ(F->windowTitle(), T.Caption(T.Path(QStringLiteral("renamed.qir"))));
             EXPECT_EQ(FileBytes(newer), bytes);
         }},
        {"a file with a failed item: one warning naming it, Save asks for a name",
         [&](MainForm& T, TfrmMain* F) {
             const QString damaged = T.Path(QStringLiteral("damaged.qir"));
             // The fixture with its version item replaced by four zero bytes. The open still
             // succeeds and keeps the file's name, with one warning that names VERSION.
             const QByteArray bytes = WithVersionItem(fixtureBytes, QByteArray(4, '\0'));
             WriteBytes(damaged, bytes);
             ASSERT_TRUE(F->OpenProject(damaged, true));
             ASSERT_EQ(T.Dialogs->Boxes.size(), 1u);
             EXPECT_TRUE(T.Dialogs->Boxes[0].Text.contains(QStringLiteral("VERSION")))
                 << T.Dialogs->Boxes[0].Text.toStdString();
             EXPECT_EQ(F->Project()->Name(), damaged);
             // After a change, Ctrl+S asks for a name instead of writing over the damaged file.
             F->actZoomIn->trigger();
             Key(F, Qt::Key_S);
             EXPECT_EQ(T.Dialogs->Choosers.size(), 1u);
             EXPECT_EQ(FileBytes(damaged), bytes);
         }},
        {"a garbage file: one message, a clean new project, no lock left",
         [&](MainForm& T, TfrmMain* F) {
             const QString garbage = T.Path(QStringLiteral("garbage.qir"));
             // Plain text that is no project file: the open must fail and fall back to a new,
             // unmodified project with no file name.
             WriteBytes(garbage, QByteArray("this is no project file at all, just words"));
             EXPECT_FALSE(F->OpenProject(garbage, true));
             ASSERT_EQ(T.Dialogs->Boxes.size(), 1u);
             EXPECT_TRUE(T.Dialogs->Boxes[0].Text.contains(garbage)) << T.Dialogs->Boxes[0].Text.toStdString();
             EXPECT_TRUE(F->NewProjectOpen());
             EXPECT_FALSE(F->ProjectModified());
             EXPECT_TRUE(F->Road()->NamedFile().isEmpty());
             EXPECT_FALSE(QFileInfo::exists(T.Path(QStringLiteral("garbage.lck"))));
             EXPECT_EQ(QDir(T.Dir.path()).entryList({QStringLiteral("garbage.*")}, QDir::Files | QDir::Hidden),
                       QStringList{QStringLiteral("garbage.qir")})
                 << "nothing is written beside a file that is no project";
             EXPECT_EQ(F->windowTitle(), F->BaseCaption() + QStringLiteral(" - <new project>"));
         }},
        {"a file another program holds: message, false, the previous project open and locked",
         [&](MainForm& T, TfrmMain* F) {
             ASSERT_TRUE(F->OpenProject(fixture, true));
             // Holder makes another program take the lock on other.qir. Its first line, "locked",
             // confirms that it holds the lock before the open is tried.
             Holder holder(other);
             ASSERT_EQ(holder.FirstLine(), QStringLiteral("locked"));
             // The open returns false with the in-use message, and the previous project's name,
             // caption and lock are untouched.
             EXPECT_FALSE(F->OpenProject(other, true));
             ASSERT_EQ(T.Dialogs->Boxes.size(), 1u);
             EXPECT_TRUE(T.Dialogs->Boxes[0].Text.startsWith(QStringLiteral("This file is already in use.")))
                 << T.Dialogs->Boxes[0].Text.toStdString();
             EXPECT_EQ(F->Project()->Name(), fixture);
             EXPECT_EQ(F->Road()->NamedFile(), fixture);
             EXPECT_EQ(F->windowTitle(), T.Caption(fixture));
             EXPECT_FALSE(LockFree(fixture));
         }},
        {"Save As onto a file another program holds: refused, nothing written",
         [&](MainForm& T, TfrmMain* F) {
             ASSERT_TRUE(F->OpenProject(fixture, true));
             Holder holder(other);
             ASSERT_EQ(holder.FirstLine(), QStringLiteral("locked"));
             F->actZoomIn->trigger();
             T.Dialogs->FileAnswers.push_back(other);
             // Save As onto the held file is refused with the same message. other.qir keeps the
             // fixture's bytes, and the project keeps its own name and lock.
             EXPECT_FALSE(F->SaveProject(true));
             ASSERT_EQ(T.Dialogs->Boxes.size(), 1u);
             EXPECT_TRUE(T.Dialogs->Boxes[0].Text.startsWith(QStringLiteral("This file is already in use.")));
             EXPECT_EQ(FileBytes(other), fixtureBytes);
             EXPECT_EQ(F->windowTitle(), T.Caption(fixture));
             EXPECT_FALSE(LockFree(fixture));
         }},
        {"a \".bdl\": the first Save asks for a name, the \".bdl\" unchanged",
         [&](MainForm& T, TfrmMain* F) {
             const QString bdl = T.Path(QStringLiteral("sibling.bdl"));
             WriteBytes(bdl, fixtureBytes);
             T.Dialogs->FileAnswers.push_back(bdl);
             // The .bdl copy is imported through its own menu command, whose chooser takes the
             // first queued path; the project then carries the .bdl name.
             F->mnuBDLImport->trigger();
             EXPECT_EQ(F->Project()->Name(), bdl);
             EXPECT_TRUE(T.Dialogs->Boxes.empty());
             const QString target = T.Path(QStringLiteral("imported.qir"));
             T.Dialogs->FileAnswers.push_back(target);
             // Ctrl+S after the import asks for a name. The two choosers counted are the import's
             // and the save's, and the .bdl keeps its bytes.
             Key(F, Qt::Key_S);
             ASSERT_EQ(T.Dialogs->Choosers.size(), 2u);
             EXPECT_EQ(FileBytes(bdl), fixtureBytes);
             EXPECT_TRUE(QFileInfo(target).isFile());
             EXPECT_EQ(F->windowTitle(), T.Caption(target));
         }},
    };

    // Each row gets its own window. The records and queues are emptied after the window has
    // settled, so a row sees only its own dialogs.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TfrmMain* form = MakeForm();
        // The window must be shown and active before any row walks it with keys.
        ASSERT_TRUE(ShowActive(form));
        Dialogs->Boxes.clear();
        Dialogs->Choosers.clear();
        Dialogs->BoxAnswers.clear();
        Dialogs->FileAnswers.clear();
        row.walk(*this, form);
        // Four No answers decline any save question the closing window asks. What is left of them
        // is cleared before the next row.
        Dialogs->BoxAnswers.assign(4, QMessageBox::No);
        Form.reset();
        Dialogs->BoxAnswers.clear();
        // Whatever the row did, closing its window must leave the fixture unlocked.
        EXPECT_TRUE(LockFree(fixture));
        // copy.qir is removed, so the Save As row never finds it left over.
        QFile::remove(Path(QStringLiteral("copy.qir")));
    }
}

// ---------------------------------------------------------------- caption and recent files

TEST_F(MainForm, RecentFilesMenuAndAMissingRecentFile)
{
    QStringList files;
    for (const char* name : {"a.qir", "b.qir", "c.qir"}) {
        files << Path(QString::fromLatin1(name));
    }
    MakeFixture(files[0]);
    // b.qir and c.qir are byte copies of a.qir.
    WriteBytes(files[1], FileBytes(files[0]));
    WriteBytes(files[2], FileBytes(files[0]));
    {
        // The recent list in the user settings is emptied and then filled in reverse, c, b, a.
        // Each AddFile puts its file first, so the menu lists a, b, c.
        TRecentFiles recent(slUserRegistry, TfrmMain::MaxRecentFiles);
        while (recent.Count() > 0)
            recent.Remove(0);
        for (int i = 2; i >= 0; --i)
            recent.AddFile(files[i]);
    }
    TfrmMain* form = MakeForm();
    // Only the first three of the MaxRecentFiles items are shown. Each is captioned "&<position>.
    // <path>", so the first reads "&1. " followed by a's path.
    for (int k = 0; k < TfrmMain::MaxRecentFiles; ++k) {
        QAction* item = form->mnuRecentFiles[size_t(k)];
        if (k < 3) {
            EXPECT_TRUE(item->isVisible()) << k;
            EXPECT_EQ(item->text(), QStringLiteral("&%1. %2").arg(k + 1).arg(files[k]));
        } else {
            EXPECT_FALSE(item->isVisible()) << k;
        }
    }

    // Opening b.qir from the menu moves it to the front of the list.
    form->mnuRecentFiles[1]->trigger();
    EXPECT_EQ(form->Project()->Name(), files[1]);
    EXPECT_EQ(form->windowTitle(), Caption(files[1]));
    EXPECT_EQ(form->RecentFiles()->GetFile(0), files[1]);

    // c.qir is deleted from disk but is still listed. Choosing it shows the not-found box with its
    // path, and b.qir stays open and locked.
    QFile::remove(files[2]);
    form->mnuRecentFiles[2]->trigger();
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("Projekt fil (%1) hittades inte").arg(files[2]));
    EXPECT_EQ(form->Project()->Name(), files[1]);
    EXPECT_FALSE(LockFree(files[1]));
}

// ---------------------------------------------------------------- side panel and group bar

TEST_F(MainForm, OneSelectedSourceOpensItsGroup)
{
    TfrmMain* form = MakeForm();
    AddElements(form);
    // The group starts closed, so the test sees whether showing the selection opens it.
    form->rzgSources->Close();
    TSourceList* sources = form->Project()->Sources()->Sources();
    ASSERT_EQ(sources->Count(), 2);

    // Both sources selected: showing a selection of two leaves the group closed.
    TIDObjectList two(false);
    two.Add(sources->GetElementData(0)->ElementId());
    two.Add(sources->GetElementData(1)->ElementId());
    GetObserver().ExecuteSetSelection(&two);
    GetObserver().ExecuteShowSelection();
    EXPECT_FALSE(form->rzgSources->Opened());

    // A single selected source: showing it opens the Sources group.
    GetObserver().ExecuteSelectElement(sources->GetElementData(0)->ElementId());
    GetObserver().ExecuteShowSelection();
    EXPECT_TRUE(form->rzgSources->Opened());
    // The group shows its panel a moment later.
    EXPECT_TRUE(QTest::qWaitFor([form] { return form->rzgSources->Panel()->isVisible(); }, StateGuardMs));
    // The observer's selection is cleared before the window goes.
    GetObserver().ExecuteDeselectAll();
}

TEST_F(MainForm, SplitterCollapsesTheSidePanelAndGBWidthKeepsTheWidth)
{
    TfrmMain* form = MakeForm();
    form->resize(1200, 800);
    ASSERT_TRUE(ShowActive(form));
    form->Splitter->setSizes({450, 750});
    // SplitterMoved(450) tells the window of the new position, as a drag would.
    form->SplitterMoved(450);
    ProcessEvents();
    EXPECT_EQ(form->pnlInfo->width(), 450) << form->Splitter->width() << " " << form->Splitter->sizes()[0] << " " << form->width();

    // Dragged to 300 (below the smallest width but above half of it): held.
    QSplitterHandle* handle = form->Splitter->handle(1);
    const QPoint grip = handle->rect().center();
    // A drag of 150 px to the left from 450 leaves about 300.
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(150, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(150, 0));
    ProcessEvents();
    EXPECT_TRUE(form->pnlInfo->isVisible());
    EXPECT_GE(form->pnlInfo->width(), TfrmMain::MinSidePanelWidth);

    // Below 187: collapsed, the expand button shown.
    form->Splitter->setSizes({450, 750});
    // Back to 450, then a drag of 400 px to the left to about 50. The panel collapses, and the
    // width before the drag, 450, is remembered.
    form->SplitterMoved(450);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(400, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(400, 0));
    ProcessEvents();
    EXPECT_FALSE(form->pnlInfo->isVisible());
    EXPECT_TRUE(form->btnExpand->isVisible());
    EXPECT_EQ(form->RememberedSideWidth(), 450);

    // The expand button restores the remembered 450.
    QTest::mouseClick(form->btnExpand, Qt::LeftButton);
    ProcessEvents();
    EXPECT_TRUE(form->pnlInfo->isVisible());
    EXPECT_FALSE(form->btnExpand->isVisible());
    EXPECT_EQ(form->pnlInfo->width(), 450);

    // Collapsed again, the window closes: "GB_WIDTH" holds the remembered width.
    form->SplitterMoved(10);
    // A move to 10 has collapsed the panel again without a drag.
    EXPECT_FALSE(form->pnlInfo->isVisible());
    Form.reset();
    // GB_WIDTH is read from the TfrmMain section written as the window closed; -1 would mean it is
    // absent.
    TRegistrySection section(QStringLiteral("TfrmMain"));
    EXPECT_EQ(section.ReadInteger(QStringLiteral("GB_WIDTH"), -1), 450);
}

// Each display switch sets its section's drawing, and the update-status
// command shows the sections' state on the switches.
TEST_F(MainForm, DisplaySwitchesFollowTheSections)
{
    TfrmMain* form = MakeForm();
    TProjectData* p = form->Project();
    // A switch paired with the section state it controls.
    struct Case {
        QToolButton* button;
        std::function<bool()> draws;
    };
    const Case cases[] = {
        {form->btnMeasurementDisplay, [p] { return p->Measurements()->AllowDraw(); }},
        {form->btnWorkspaceDisplay, [p] { return p->WorkingArea()->AllowDraw(); }},
        {form->btnContourDisplay, [p] { return p->Contours()->AllowDraw(); }},
        {form->btnDrawingDisplay, [p] { return p->Backgrounds()->AllowDisplay(); }},
        {form->btnSourceDisplay, [p] { return p->Sources()->AllowDraw(); }},
        {form->btnPersonnelDisplay, [p] { return p->Employees()->AllowDraw(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->toolTip().toStdString());
        // Every switch starts on.
        EXPECT_TRUE(c.button->isChecked());
        // A click turns the section's drawing off. ExecuteUpdateStatus must then show the off
        // state on the button too.
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_FALSE(c.draws());
        GetObserver().ExecuteUpdateStatus();
        EXPECT_FALSE(c.button->isChecked());
        // A second click turns drawing back on, leaving the section as it started.
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_TRUE(c.draws());
    }
}

// The selector lists the active indicators; choosing one makes it the
// indicator whose contours are calculated.
TEST_F(MainForm, IndicatorSelectorListsTheActiveIndicators)
{
    // The unit definitions are reset before and after, so this test's choice does not carry into
    // other tests.
    ResetProjectUnitDefs();
    // With definition 2 made active the selector holds two entries, and row 1 is definition 2.
    ProjectUnitDefs().SetActive(2, true);
    TfrmMain* form = MakeForm();
    ASSERT_EQ(form->cbUnits->count(), 2);
    EXPECT_EQ(form->cbUnits->itemText(1), ProjectUnitDefs().Data(2)->GetFullDisplayText());
    EXPECT_EQ(ActiveUnitDefIndex, 0);
    form->cbUnits->setFocus();
    // Key Down moves to row 1, and the active index becomes 2, the definition's own number rather
    // than the row.
    QTest::keyClick(form->cbUnits, Qt::Key_Down);
    EXPECT_EQ(form->cbUnits->currentIndex(), 1);
    EXPECT_EQ(ActiveUnitDefIndex, 2);
    Form.reset();
    ResetProjectUnitDefs();
}

// ---------------------------------------------------------------- named views and the timer list

TEST_F(MainForm, NamedViewsMenu)
{
    TfrmMain* form = MakeForm();
    // Names of the view items, which come before mnuViewSeperator in popViews.
    const auto viewItems = [form] {
        QStringList names;
        for (QAction* a : form->popViews->actions()) {
            if (a == form->mnuViewSeperator)
                break;
            names << a->text();
        }
        return names;
    };
    // With no views yet, the delete item is hidden.
    EXPECT_FALSE(form->mnuDeleteView->isVisible());
    for (int i = 0; i < 2; ++i) {
        // Each add opens a string input; the handler types the name and presses Return. The same
        // name given twice makes two views.
        WhenModal<TfrmStringInput>([](TfrmStringInput* d) {
            QTest::keyClicks(d->edInput, QStringLiteral("Hallen"));
            QTest::keyClick(d->edInput, Qt::Key_Return);
        });
        form->mnuAddView->trigger();
    }
    EXPECT_EQ(viewItems(), QStringList({QStringLiteral("Hallen"), QStringLiteral("Hallen")}));
    EXPECT_TRUE(form->mnuDeleteView->isVisible());
    EXPECT_EQ(form->Project()->PrintSettings()->Views().Count(), 2);

    for (int i = 0; i < 2; ++i) {
        // Each delete lists the views, and row 0 is chosen and confirmed. Two deletes empty the
        // list and hide the delete item again.
        WhenModal<TfrmSelectListItem>([](TfrmSelectListItem* d) {
            d->lbItems->setCurrentRow(0);
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        form->mnuDeleteView->trigger();
    }
    EXPECT_TRUE(viewItems().isEmpty());
    EXPECT_FALSE(form->mnuDeleteView->isVisible());
}

TEST_F(MainForm, ElevenClicksOnTheSecondPaneOpenTheTimerList)
{
    TfrmMain* form = MakeForm();
    int opened = 0;
    // One click on the timers pane, with one event round after it.
    const auto click = [&] {
        QTest::mouseClick(form->rzpnlTimers, Qt::LeftButton);
        ProcessEvents(1);
    };
    // Ten clicks open nothing.
    for (int i = 0; i < 10; ++i)
        click();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The 11th click opens the list, and so does the 12th; the handler counts each opening and
    // closes the list.
    for (int i = 0; i < 2; ++i) {
        WhenModal<TfrmTimers>([&](TfrmTimers* d) {
            ++opened;
            d->close();
        });
        click();
        EXPECT_EQ(opened, i + 1);
    }
}

// ---------------------------------------------------------------- printing

// The print dialog answered "preview", then file output: the dialog came
// back once, and the PDF has as many pages as the preview showed.
TEST_F(MainForm, PrintLoopPreviewThenPdf)
{
    const QString fixture = Path(QStringLiteral("fixture.qir"));
    MakeFixture(fixture);
    TfrmMain* form = MakeForm({fixture});
    // A named view over the fixture's 40 by 25 area.
    form->Project()->PrintSettings()->Views().New(QStringLiteral("Hallen"))->SetRect(TRRect{0, 0, 40, 25});

    std::vector<TPrintOption> answers = {poPreview, poFile};
    int asked = 0;
    // The runner answers preview first, then file output, and declines any further call. asked
    // counts only the answers given.
    const TPrintDialogRunner oldRunner = SetPrintDialogRunner([&](TPrintSettings&, TPrintOption& AOption) {
        if (asked >= int(answers.size()))
            return false;
        AOption = answers[size_t(asked++)];
        return true;
    });
    int previewPages = -1;
    // The hook records how many pages the preview shows and returns false.
    SetPreviewHook([&](const TPreviewPages& APages) {
        previewPages = int(APages.Pages.size());
        return false;
    });
    // The PDF goes to the screenshot folder, and the queued path answers the file-output chooser.
    const QString pdf = ScreenshotPath(QStringLiteral("main_form_report.pdf"));
    QFile::remove(pdf);
    Dialogs->FileAnswers.push_back(pdf);
    Key(form, Qt::Key_P);
    // The original dialog runner is put back and the print forms are installed again.
    SetPrintDialogRunner(oldRunner);
    InstallPrintForms();

    EXPECT_EQ(asked, 2);
    EXPECT_GT(previewPages, 0);
    ASSERT_TRUE(QFileInfo(pdf).isFile());
    // The PDF's page count equals the preview's.
    EXPECT_EQ(PdfPages(pdf), previewPages);
    EXPECT_TRUE(Dialogs->Boxes.empty());
}

// ---------------------------------------------------------------- imports and exit

TEST_F(MainForm, TallyfernImportAddsPointsAndAProjectInfoLine)
{
    TfrmMain* form = MakeForm();
    const QString good = Path(QStringLiteral("points.txt"));
    // A JSON file with a map section and one point: a 1000 by 500 picture taken from 4000 by 2000,
    // the memo "Hall 3", and point 7 at (10, 20) with the value 85.5.
    WriteBytes(good, R"({"map": {"picWidth": 1000, "picHeight": 500, "orgPicWidth": 4000, "orgPicHeight": 2000,)"
                     R"( "Memo": "Hall 3"}, "points": [{"x": 10, "y": 20, "num": 7, "value": 85.5}]})");
    const QString bad = Path(QStringLiteral("bad.txt"));
    WriteBytes(bad, "no points here");

    Dialogs->FileAnswers.push_back(bad);
    // The bad file brings one box that names it, and no measurement or memo line is added.
    form->mnuImportTallyfern->trigger();
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.startsWith(QStringLiteral("File is not a valid Map Tallyfern file or is empty")));
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(bad));
    EXPECT_EQ(form->Project()->Measurements()->Measurements()->Count(), 0);
    EXPECT_TRUE(form->Project()->Info()->Memo().isEmpty());

    Dialogs->Boxes.clear();
    Dialogs->FileAnswers.push_back(good);
    // The good file imports without a box. It gives one measurement and a memo that starts with
    // the import line and holds the map's memo, and the project becomes modified.
    form->mnuImportTallyfern->trigger();
    EXPECT_TRUE(Dialogs->Boxes.empty());
    EXPECT_EQ(form->Project()->Measurements()->Measurements()->Count(), 1);
    const QStringList memo = form->Project()->Info()->Memo();
    ASSERT_GE(memo.size(), 2);
    EXPECT_TRUE(memo[0].startsWith(QStringLiteral("Import Tallyfern File - "))) << memo[0].toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Hall 3"))) << memo.join('|').toStdString();
    EXPECT_TRUE(form->ProjectModified());
}

// Exit with a modified project answered No asks once more as the window
// closes; a second No closes it, and nothing is written.
TEST_F(MainForm, ExitAsksOnceWhileTheProjectIsModified)
{
    const QString fixture = Path(QStringLiteral("fixture.qir"));
    MakeFixture(fixture);
    const QByteArray bytes = FileBytes(fixture);
    TfrmMain* form = MakeForm({fixture});
    form->actZoomIn->trigger();
    // Two No answers are queued, but only one question may be asked.
    Dialogs->BoxAnswers = {QMessageBox::No, QMessageBox::No};
    form->actExit->trigger();
    ProcessEvents();
    EXPECT_EQ(Dialogs->Boxes.size(), 1u) << "one question per exit";
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(FileBytes(fixture), bytes);

    // Cancel keeps the window open.
    form = MakeForm({fixture});
    form->actZoomIn->trigger();
    Dialogs->Boxes.clear();
    // Cancel answers the question, so the exit stops and the window stays.
    Dialogs->BoxAnswers = {QMessageBox::Cancel};
    form->actExit->trigger();
    ProcessEvents();
    EXPECT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(form->isVisible());
    // Two No answers are left for the close in TearDown, so the modified window can go without
    // waiting.
    Dialogs->BoxAnswers.assign(2, QMessageBox::No);
}

// The live monitor's button shows, and can be pressed, only when the user's
// settings configure a monitor.
TEST_F(MainForm, MonitorButtonOnlyWithAMonitorConfigured)
{
    // Runs once without and once with a monitor file set in the user settings.
    for (const bool bConfigured : {false, true}) {
        SCOPED_TRACE(bConfigured ? "configured" : "not configured");
        if (bConfigured)
            TIniFiles().WriteString("Monitor", "MonitorFile", wifU, Path(QStringLiteral("meter.txt")));
        TfrmMain* form = MakeForm();
        ASSERT_TRUE(ShowActive(form));
        EXPECT_EQ(form->actCapture->isVisible(), bConfigured);
        EXPECT_EQ(form->btnCapture->isVisible(), bConfigured);
        EXPECT_EQ(form->btnCapture->isEnabled(), bConfigured);
        // A picture of the window is saved for each case.
        form->grab().save(ScreenshotPath(bConfigured ? QStringLiteral("main_form_monitor.png")
                                                     : QStringLiteral("main_form_no_monitor.png")));
        // The window goes before the next case makes a new one.
        Form.reset();
    }
}

// The contour exports of the file menu, on a project without contours: the
// DXF export has no lines to write and asks for no file; the shapefile
// export asks in the project's folder with its filter, writes nothing when
// cancelled, gives a name without a suffix ".shp" and tells that the set
// holds no areas.
TEST_F(MainForm, ContourExportsAskForTheFileAndAddTheSuffix)
{
    TfrmMain* form = MakeForm();
    ASSERT_TRUE(ShowActive(form));
    Dialogs->Boxes.clear();
    Dialogs->Choosers.clear();
    EXPECT_EQ(form->mnuExportShape->text(), QStringLiteral("Exportera konturer till GIS (*. shp)"));
    EXPECT_EQ(form->mnuExportCAD->statusTip(), QStringLiteral("Spara konturer till AutoCAD DXF-format"));
    // The file menu as the user opens it, the two exports in it.
    form->mnuFile->popup(form->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->mnuFile, StateGuardMs));
    EXPECT_TRUE(form->mnuFile->actions().contains(form->mnuExportShape));
    EXPECT_TRUE(form->mnuFile->actions().contains(form->mnuExportCAD));
    form->mnuFile->grab().save(ScreenshotPath(QStringLiteral("main_form_export_menu.png")));
    form->mnuFile->hide();

    // The project has no contours, so the DXF export asks for no file and shows no box.
    form->mnuExportCAD->trigger();
    EXPECT_TRUE(Dialogs->Choosers.empty());
    EXPECT_TRUE(Dialogs->Boxes.empty());

    // With no queued answer the shapefile chooser is cancelled. The result is one Save chooser
    // with the shapefile filter, no box, and a folder that is still empty.
    form->mnuExportShape->trigger();
    ASSERT_EQ(Dialogs->Choosers.size(), 1u);
    EXPECT_EQ(Dialogs->Choosers[0].Kind, TFileChooserKind::Save);
    EXPECT_EQ(Dialogs->Choosers[0].Filter, QStringLiteral("Form filer (*.shp *.SHP)"));
    EXPECT_TRUE(Dialogs->Boxes.empty());
    EXPECT_TRUE(QDir(Dir.path()).isEmpty());

    // A name given without a suffix gets .shp added, and the .dbf is written beside it.
    Dialogs->FileAnswers.push_back(Path(QStringLiteral("konturer")));
    form->mnuExportShape->trigger();
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("konturer.shp"))).isFile());
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("konturer.dbf"))).isFile());
    // One information box says the file was saved without areas and names the .shp path.
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Icon, TBoxIcon::Information);
    EXPECT_EQ(Dialogs->Boxes[0].Caption, QStringLiteral("Export av konturer"));
    EXPECT_EQ(Dialogs->Boxes[0].Text, QString::fromUtf8("Det finns inga konturytor: \"%1\" har sparats utan ytor.")
                                          .arg(Path(QStringLiteral("konturer.shp"))));
}

// ---------------------------------------------------------------- demo and help

// Files beside the program for the time of a test.
class ProgramFolderFiles {
public:
    // Writes the bytes as a file in the program folder and remembers it so it can be removed.
    void Add(const QString& AName, const QByteArray& ABytes)
    {
        const QString file = GetProgramFolder() + AName;
        WriteBytes(file, ABytes);
        FFiles << file;
    }
    // Every added file is removed again, also when an assertion ends the test early.
    ~ProgramFolderFiles()
    {
        for (const QString& file : FFiles)
            QFile::remove(file);
    }

private:
    QStringList FFiles;
};

TEST_F(MainForm, DemoCopiesOnlyDemoFilesAndStaysOutOfTheRecentFiles)
{
    const QString fixture = Path(QStringLiteral("fixture.qir"));
    MakeFixture(fixture);
    ProgramFolderFiles beside;
    // Beside the program go the demo project, its plan picture, and two names that must not be
    // copied: one starting with "Demo-" and one with a letter before "demo".
    beside.Add(QStringLiteral("demo.qir"), FileBytes(fixture));
    beside.Add(QStringLiteral("demoplan.png"), QByteArray("picture"));
    beside.Add(QStringLiteral("Demo-other.qir"), QByteArray("not copied"));
    beside.Add(QStringLiteral("xdemo.qir"), QByteArray("not copied"));
    // Copies left from earlier runs are removed, so the checks below see only this run's copies.
    QFile::remove(GetTempFolder() + QStringLiteral("Demo-other.qir"));
    QFile::remove(GetTempFolder() + QStringLiteral("xdemo.qir"));

    TfrmMain* form = MakeForm();
    // The count before the demo; opening the demo must not change it.
    const int recent = form->RecentFiles()->Count();
    // The demo copies demo.qir and demoplan.png to the temporary folder and opens the copy.
    form->actDemo->trigger();
    const QString copy = GetTempFolder() + QStringLiteral("demo.qir");
    EXPECT_TRUE(form->Road()->DemoOpen());
    EXPECT_EQ(form->Project()->Name(), copy);
    EXPECT_EQ(FileBytes(GetTempFolder() + QStringLiteral("demoplan.png")), QByteArray("picture"));
    EXPECT_FALSE(QFileInfo::exists(GetTempFolder() + QStringLiteral("Demo-other.qir")));
    EXPECT_FALSE(QFileInfo::exists(GetTempFolder() + QStringLiteral("xdemo.qir")));
    EXPECT_EQ(form->RecentFiles()->Count(), recent);
    EXPECT_TRUE(Dialogs->Boxes.empty());

    // The first save asks for a name; the copy is not written.
    const QByteArray copyBytes = FileBytes(copy);
    // After a change, Save asks for a name. With none given, the copy keeps its bytes and the demo
    // stays open.
    form->actZoomIn->trigger();
    form->actFileSave->trigger();
    EXPECT_EQ(Dialogs->Choosers.size(), 1u);
    EXPECT_EQ(FileBytes(copy), copyBytes);
    EXPECT_TRUE(form->Road()->DemoOpen());

    // The next open is no demo: it joins the recent files.
    Dialogs->BoxAnswers.push_back(QMessageBox::No);
    // The demo project is modified, so the queued No declines its save question before the fixture
    // opens.
    ASSERT_TRUE(form->OpenProject(fixture, true));
    EXPECT_FALSE(form->Road()->DemoOpen());
    // The fixture is no demo, so it goes to the top of the recent files.
    EXPECT_EQ(form->RecentFiles()->GetFile(0), fixture);
}

TEST_F(MainForm, HelpMenuOpensDocumentsBesideTheProgramAndWebPages)
{
    QList<QUrl> opened;
    // URLs are recorded instead of opened, and the old opener is put back at the end.
    const TUrlOpener old = SetUrlOpener([&](const QUrl& AUrl) {
        opened << AUrl;
        return true;
    });
    ProgramFolderFiles beside;
    beside.Add(QStringLiteral("WhatsNew.pdf"), QByteArray("%PDF-1.4"));
    // WhatsNew.pdf exists beside the program, and Training.pdf is made sure not to.
    QFile::remove(GetProgramFolder() + QStringLiteral("Training.pdf"));
    TfrmMain* form = MakeForm();

    struct Case {
        const char* what;
        QAction* action;
        QString url;     // the address handed to the opener, empty: none
        QString message; // a part of the one message, empty: none
    };
    const Case cases[] = {
        {"a document beside the program", form->mnuWhatsNew,
         QUrl::fromLocalFile(GetProgramFolder() + QStringLiteral("WhatsNew.pdf")).toString(), QString()},
        {"a missing document is named", form->mnuTraining, QString(),
         GetProgramFolder() + QStringLiteral("Training.pdf")},
        {"the price page", form->mnuPrices, PriceInfoWebAddress, QString()},
    };
    // The records are cleared before each action, so each case is checked alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        Dialogs->Boxes.clear();
        c.action->trigger();
        if (c.url.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty());
        } else {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0].toString(), c.url);
        }
        if (c.message.isEmpty()) {
            EXPECT_TRUE(Dialogs->Boxes.empty());
        } else {
            ASSERT_EQ(Dialogs->Boxes.size(), 1u);
            EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(c.message)) << Dialogs->Boxes[0].Text.toStdString();
        }
    }
    SetUrlOpener(old);
}

// The help-desk mail offers the open project as attachment; the about box's
// "Request Quote..." leads to the mail form in its quote mode.
TEST_F(MainForm, HelpDeskMailAndQuoteRequest)
{
    TfrmMain* form = MakeForm();
    QString address;
    bool attachable = false;
    // The handler records the address and whether the zipped project can be attached, then
    // cancels.
    WhenModal<TfrmMailHelpdesk>([&](TfrmMailHelpdesk* d) {
        address = d->ToAddress();
        attachable = d->chkAddZippedProject->isEnabled();
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    form->mnuMailHelpdesk->trigger();
    EXPECT_EQ(address, HelpdeskMailAddress);
    // The open project, here the initial new one, makes the attachment available.
    EXPECT_TRUE(attachable);

    address.clear();
    // The handlers run in order: the about box's quote button opens the mail form, whose address
    // is then the sales address.
    WhenModal<TfrmAbout>([](TfrmAbout* d) { QTest::mouseClick(d->btnQuote, Qt::LeftButton); });
    WhenModal<TfrmMailHelpdesk>([&](TfrmMailHelpdesk* d) {
        address = d->ToAddress();
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    form->actAbout->trigger();
    EXPECT_EQ(address, SalesMailAddress);
}

// ---------------------------------------------------------------- settings that cannot be saved

// The program's road, run as a program of its own offscreen: a project named
// on the command line, then Fil → Avsluta, with the settings file that cannot
// be written (a folder at its name; a disk that takes no more, here a file
// size limit). The user is told once, with the file and the cause, and the
// program ends normally.
TEST_F(MainForm, AnUnwritableSettingsFileIsToldOnceAndTheProgramEndsNormally)
{
    const QString fixture = Path(QStringLiteral("fixture.qir"));
    MakeFixture(fixture);
    // Each case gives the way the settings file is made unwritable and a part of the cause the
    // message must contain.
    const struct {
        const char* what;
        bool folder;
        const char* cause;
    } cases[] = {
        {"the settings file is a folder", true, " är ingen vanlig fil"},
        {"the disk takes no more", false, "File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir config;
        const QString settings = config.filePath(QStringLiteral("Pelk/Quirnhollow.conf"));
        // The content placed in the settings file: a TfrmMain section with GB_WIDTH, then a line
        // of 8192 padding characters.
        QByteArray held = "; the user's settings\n[TfrmMain]\nGB_WIDTH=400\n";
        held += QByteArray(8192, ';') + '\n';
        if (c.folder) {
            // mkpath makes a folder at the settings file's own name.
            ASSERT_TRUE(QDir().mkpath(settings));
        } else {
            // Otherwise only the folder is made, and the held content is written as the settings
            // file.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
            WriteBytes(settings, held);
        }
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_CONFIG_HOME points the child's user settings into this case's temporary folder, and
        // the offscreen platform lets it run without a display.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), system.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        if (!c.folder) {
            // The settings file as it is is all the disk takes.
            const rlim_t limit = rlim_t(held.size());
            // The child's file size limit equals the size of the held content, so any write past
            // it fails. Ignoring SIGXFSZ makes that write return an error instead of ending the
            // program, and only the soft limit is lowered.
            program.setChildProcessModifier([limit] {
                std::signal(SIGXFSZ, SIG_IGN);
                struct rlimit small {};
                ::getrlimit(RLIMIT_FSIZE, &small);
                small.rlim_cur = limit;
                ::setrlimit(RLIMIT_FSIZE, &small);
            });
        }
        // Starts the program with the fixture as its only parameter; it must end by itself within
        // ProgramGuardMs.
        program.start(QStringLiteral(QIR_EXIT_ROAD), {fixture});
        ASSERT_TRUE(program.waitForFinished(ProgramGuardMs)) << "the program did not end";
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        const QString err = QString::fromUtf8(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
        // Its standard output must carry the caption with the fixture's name, exactly one "box: "
        // line, the settings path and the cause.
        EXPECT_TRUE(out.contains(QStringLiteral(" - fixture.qir\n"))) << out.toStdString();
        EXPECT_EQ(out.count(QStringLiteral("box: ")), 1) << out.toStdString();
        EXPECT_TRUE(out.contains(settings)) << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.cause))) << out.toStdString();
        if (!c.folder) {
            // In the size case the failed write leaves the settings file byte for byte as it was.
            EXPECT_EQ(FileBytes(settings), held) << "the settings file stays as it was";
        }
    }
    // After both runs the fixture's lock is free, so each child gave it up as it ended.
    EXPECT_TRUE(LockFree(fixture));
}

// The notice as the user sees it, over the main window: the settings file
// made a folder, a project opened (its recent-files entry cannot be saved)
// and the window closed through Fil → Avsluta. One box, naming the file and
// the cause; the window goes without an error. Its picture is written.
TEST_F(MainForm, TheSettingsNoticeAsTheUserSeesIt)
{
    const QString fixture = Path(QStringLiteral("fixture.qir"));
    MakeFixture(fixture);
    QFile::remove(RegistryUserFileName());
    // The user settings file is replaced by a folder of the same name.
    ASSERT_TRUE(QDir().mkpath(RegistryUserFileName()));
    // With no queued dialogs the real message box is shown; the queued ones are kept and put back
    // at the end.
    const auto queued = SetStandardDialogs(nullptr); // Qt's own message box
    {
        MessageBoxAnswerer answerer;
        // The answerer records each box shown and saves a picture of it.
        answerer.OnBox = [](QMessageBox* box) {
            EXPECT_TRUE(box->grab().save(ScreenshotPath(QStringLiteral("settings_notice.png"))));
        };
        TfrmMain* form = MakeForm({fixture});
        // The notice comes while the window starts with the fixture, and the test waits for it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answerer.Boxes().isEmpty(); }, StateGuardMs));
        EXPECT_EQ(form->Project()->Name(), fixture);
        form->actExit->trigger();
        EXPECT_FALSE(form->isVisible());
        EXPECT_NO_THROW(Form.reset());
        ProcessEvents();
        // Neither the exit nor the window's destruction adds a second box, so there is one box in
        // all.
        ASSERT_EQ(answerer.Boxes().size(), 1);
        const QString text = answerer.Boxes()[0].text;
        EXPECT_EQ(answerer.Boxes()[0].icon, QMessageBox::Warning);
        // The text names the settings path followed by the cause.
        EXPECT_TRUE(text.contains(RegistryUserFileName() + QString::fromUtf8(" är ingen vanlig fil"))) << text.toStdString();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("Inställningarna kan inte sparas."))) << text.toStdString();
    }
    SetStandardDialogs(queued);
}

// ---------------------------------------------------------------- the picture

TEST_F(MainForm, ScreenshotOfAFixtureProject)
{
    const QString fixture = Path(QStringLiteral("werkstatt.qir"));
    MakeFixture(fixture);
    TfrmMain* form = MakeForm({fixture});
    form->resize(1200, 800);
    ASSERT_TRUE(ShowActive(form));
    // Opens the Sources group and waits until its panel shows.
    form->rzgSources->Open();
    ASSERT_TRUE(QTest::qWaitFor([form] { return form->rzgSources->Panel()->isVisible(); }, StateGuardMs));
    // A forced redraw followed by an event round, so the grab shows the drawn project.
    form->View()->ForceRedraw();
    ProcessEvents();
    EXPECT_EQ(form->windowTitle(), Caption(fixture));
    // The window's caption belongs to the frame, which a grab leaves out:
    // it is drawn above the grab as the title bar shows it.
    const QPixmap window = form->grab();
    // The image is 28 px taller than the grab. The grey top strip takes the centred caption, and
    // the window is drawn beneath it at y = 28, so a 1200 by 800 grab gives a 1200 by 828 image.
    QImage shot(window.width(), window.height() + 28, QImage::Format_RGB32);
    shot.fill(QColor(0xDD, 0xDD, 0xE4));
    QPainter painter(&shot);
    painter.drawText(QRect(0, 0, shot.width(), 28), Qt::AlignCenter, form->windowTitle());
    painter.drawPixmap(0, 28, window);
    painter.end();
    EXPECT_TRUE(shot.save(ScreenshotPath(QStringLiteral("main_form.png"))));
}

} // namespace

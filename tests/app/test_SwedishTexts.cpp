// One language on screen: Qt's own dialogs as the program shows them, and
// every message box of the project road, in Swedish.

#include "app/F_Main.h"
#include "app/F_Splash.h"
#include "app/QIRUtils.h"
#include "app_test_support.h"
#include "foundation/DataList.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "geometry/L_GeoInfo.h"
#include "model/QIRGlobalVar.h"
#include "print/forms/F_PPREV.h"
#include "project/ProjectData.h"
#include "project/Sources.h"
#include "project/WorkArea.h"
#include "tests/foundation/file_limit_test_support.h"
#include "tests/foundation/settings_test_support.h"
#include "view/forms/F_Viewer.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBuffer>
#include <QColorDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTreeView>
#include <QtEndian>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// Words that give an English sentence away.
const QStringList EnglishWords = {
    "the",     "is",     "are",     "not",    "cannot", "could",   "file",  "error",    "found",   "failed",
    "unable",  "write",  "read",    "open",   "save",   "folder",  "already", "use",    "expected", "stream",
    "too",     "of",     "and",     "or",     "to",     "no",      "invalid", "unknown", "exists", "replace",
    "do",      "you",    "want",    "bytes",  "item",   "record",  "version", "missing", "marker", "end",
    "holds",   "short",  "cut",     "lock",   "anyway", "keeps",   "changing", "regular", "directory", "large",
    "space",   "left",   "device",  "cancel", "yes",    "look",    "name",    "type",    "files",  "size",
    "date",    "modified", "select", "color",  "print",  "close",   "page",   "back",    "forward", "parent",
};

// The English words of a text; tags in capitals ("VERSION") are names, not words.
QStringList EnglishIn(const QString& AText)
{
    QStringList Found;
    // Only runs of ASCII letters count as words, so a Swedish letter splits a word: "Öppna" yields
    // "ppna", which is on no list.
    static const QRegularExpression Word(QStringLiteral("[A-Za-z]+"));
    for (auto It = Word.globalMatch(AText); It.hasNext();) {
        const QString W = It.next().captured();
        // Runs of two or more capitals are skipped as names. A single capital letter is still
        // checked.
        if (W.size() > 1 && W == W.toUpper())
            continue;
        // The comparison ignores case: "Open file" gives both "Open" and "file".
        if (EnglishWords.contains(W.toLower()))
            Found << W;
    }
    return Found;
}

// Every text a user reads on a dialog: its title, buttons, labels and column headers.
QStringList VisibleTexts(QWidget* ADialog)
{
    // The window title is always included; an empty title holds no word, so it changes nothing.
    QStringList Texts{ADialog->windowTitle()};
    // Only visible widgets count, so widgets a dialog keeps hidden are not judged.
    for (auto* B : ADialog->findChildren<QAbstractButton*>())
        if (B->isVisible() && !B->text().isEmpty())
            Texts << B->text();
    for (auto* L : ADialog->findChildren<QLabel*>())
        if (L->isVisible() && !L->text().isEmpty())
            Texts << L->text();
    // Header texts come from the model behind each visible header, which brings in a file list's
    // column names; hidden sections are skipped.
    for (auto* H : ADialog->findChildren<QHeaderView*>())
        if (H->isVisible() && H->model())
            for (int i = 0; i < H->count(); ++i)
                if (!H->isSectionHidden(i))
                    Texts << H->model()->headerData(i, H->orientation()).toString();
    return Texts;
}

// These are the same button texts VisibleTexts gathers, kept apart so that expected button texts
// match only buttons.
QStringList ButtonTexts(QWidget* ADialog)
{
    QStringList Texts;
    for (auto* B : ADialog->findChildren<QAbstractButton*>())
        if (B->isVisible() && !B->text().isEmpty())
            Texts << B->text();
    return Texts;
}

// The expected texts are those of Qt's Swedish catalogue (qt_sv.qm).
TEST(SwedishQtTexts, TheStandardDialogsTheProgramShowsAreSwedish)
{
    SetUpProgramIdentity();
    // Without Qt's Swedish catalogue every dialog would be English, so the test stops here rather
    // than failing on each text.
    ASSERT_TRUE(InstallSwedishQtTexts()) << "Qt's Swedish catalogue is missing: run scripts/install-deps";
    QTemporaryDir Dir;
    // Four cases open their dialog through TStandardDialogs, as the program does. The printer case
    // builds QPrintDialog directly.
    TStandardDialogs Standard;

    struct Case {
        const char* What;
        std::function<void()> Show;
        QStringList Buttons;      // every one of them among the dialog's buttons
        QStringList Texts;        // and these among its other texts
    };
    // Expected texts keep Qt's ampersands for keyboard shortcuts, because button and label texts
    // are compared as stored.
    const std::vector<Case> Cases = {
        {"message box with Yes, No and Cancel",
         [&] {
             Standard.MessageBox({TBoxIcon::Question, ProgramName, QString::fromUtf8("Spara ändringar?"),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes},
                                 nullptr);
         },
         {"&Ja", "&Nej", "Avbryt"},
         {}},
        {"open a file",
         [&] {
             Standard.ChooseFile({TFileChooserKind::Open, QString::fromUtf8("Öppna"), Dir.path(),
                                  QStringLiteral("Quirnhollow projekt (*.qir)")},
                                 nullptr);
         },
         {"&Öppna", "Avbryt"},
         {"Fil&namn:", "Filer av typen:", "Namn", "Storlek", "Typ", "Ändringsdatum"}},
        {"save a file",
         [&] {
             Standard.ChooseFile({TFileChooserKind::Save, QStringLiteral("Spar som"), Dir.path(),
                                  QStringLiteral("Quirnhollow projekt (*.qir)")},
                                 nullptr);
         },
         {"&Spara", "Avbryt"},
         {"Fil&namn:", "Filer av typen:"}},
        {"choose a colour",
         [&] {
             QColor Colour(Qt::red);
             Standard.ChooseColour(Colour, QString(), nullptr);
         },
         {"OK", "Avbryt", "&Lägg till i anpassade färger"},
         {"&Röd:", "&Grön:", "Bl&å:", "&Basfärger"}},
        {"the printer's properties",
         [&] {
             QPrinter Printer;
             QPrintDialog Dialog(&Printer);
             Dialog.exec();
         },
         {"Avbryt"},
         {"Skriv ut"}},
    };

    // A file in the folder, so that the file lists have a row with a date.
    QFile Listed(Dir.filePath(QStringLiteral("verkstad.qir")));
    // An empty file is enough, since only its row in the list and its modification date are looked
    // at.
    ASSERT_TRUE(Listed.open(QIODevice::WriteOnly));
    Listed.close();

    // Counting the shots gives each case its own screenshot file.
    int Shot = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        QStringList Buttons, Texts;
        // The handler is registered before Show, because each Show runs a modal dialog and returns
        // only after the handler rejects it.
        WhenModal<QDialog>([&](QDialog* D) {
            // A file list fills in the background: wait for its row.
            QStringList Row;
            if (auto* Files = D->findChild<QTreeView*>()) {
                // The file model fills in the background, so the first row is awaited for up to
                // StateGuardMs before its cells are read.
                EXPECT_TRUE(QTest::qWaitFor([Files] { return Files->model()->rowCount(Files->rootIndex()) > 0; }, StateGuardMs));
                // Its date as the Swedish write it: year-month-day, then the time.
                const QString Date = Files->model()->data(Files->model()->index(0, 3, Files->rootIndex())).toString();
                // The pattern is anchored at both ends, so seconds or a trailing AM/PM after the
                // minutes makes the check fail.
                EXPECT_TRUE(Date.contains(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"))))
                    << Date.toStdString();
                // The first row's cells join the dialog's texts, so the size and type wording of
                // the file list is also checked for English.
                for (int c = 0; c < Files->model()->columnCount(Files->rootIndex()); ++c)
                    Row << Files->model()->data(Files->model()->index(0, c, Files->rootIndex())).toString();
            }
            Buttons = ButtonTexts(D);
            Texts = VisibleTexts(D) + Row;
            D->grab().save(ScreenshotPath(QStringLiteral("swedish_dialog_%1.png").arg(++Shot)));
            // Rejecting ends the modal loop and lets Show return.
            D->reject();
        });
        C.Show();
        for (const QString& B : C.Buttons)
            EXPECT_TRUE(Buttons.contains(B)) << B.toStdString() << " not in: " << Buttons.join(" | ").toStdString();
        for (const QString& T : C.Texts)
            EXPECT_TRUE(Texts.contains(T)) << T.toStdString() << " not in: " << Texts.join(" | ").toStdString();
        // Every text collected is checked for English, not only the expected ones.
        for (const QString& T : Texts)
            EXPECT_TRUE(EnglishIn(T).isEmpty()) << "English: " << T.toStdString();
    }
}

// The program's own print preview: Swedish title, buttons and page counter.
TEST(SwedishQtTexts, ThePrintPreviewIsSwedish)
{
    SetUpProgramIdentity();
    // The result is not asserted here; a missing catalogue shows up as failed Swedish checks
    // below.
    InstallSwedishQtTexts();
    // One drawn rectangle gives the preview a single page, so its counter should read "Sida 1 av
    // 1".
    QPicture Page;
    {
        QPainter P(&Page);
        P.drawRect(10, 10, 100, 140);
    }
    TFrmPrintPreview Preview;
    Preview.SetWidth(210);
    Preview.SetHeight(297);
    Preview.AddPage(&Page);
    QStringList Texts;
    WhenModal<TFrmPrintPreview>([&](TFrmPrintPreview* D) {
        Texts = VisibleTexts(D);
        Texts << D->StatusText();
        // VisibleTexts reads only widgets, so the tooltips of the preview's actions are added
        // separately.
        for (QAction* A : D->findChildren<QAction*>())
            Texts << A->toolTip();
        D->grab().save(ScreenshotPath(QStringLiteral("swedish_print_preview.png")));
        // Closing the preview ends the modal run, so Execute returns.
        D->close();
    });
    Preview.Execute();
    for (const QString& T : {QStringLiteral("Sida 1 av 1"), QString::fromUtf8("Första sidan"), QStringLiteral("Visa hela sidan")})
        EXPECT_TRUE(Texts.contains(T)) << T.toStdString() << " not in: " << Texts.join(" | ").toStdString();
    for (const QString& T : Texts)
        EXPECT_TRUE(EnglishIn(T).isEmpty()) << "English: " << T.toStdString();
}

// ---------------------------------------------------------------- the project road

class SwedishProjectRoad : public FreshSettingsStore {
public:
    void SetUp() override
    {
        FreshSettingsStore::SetUp();
        SetUpProgramIdentity();
        InstallProgramForms();
        // The previous splash condition is kept, and TearDown puts it back so later tests see it
        // unchanged.
        FOldSplash = TfrmSplash::SetSplashCondition([] { return false; });
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override
    {
        // Four queued No answers are there for any question the form asks while it is destroyed,
        // so closing never waits on an empty queue.
        Dialogs->BoxAnswers.assign(4, QMessageBox::No);
        // The form goes first, while the settings store it was made with is still in place.
        Form.reset();
        TfrmSplash::SetSplashCondition(FOldSplash);
        FreshSettingsStore::TearDown();
    }
    QString Path(const QString& AName) const { return Dir.filePath(AName); }

    TfrmMain* MakeForm()
    {
        // The start argument names a file that does not exist. The fixture only needs the form to
        // end up holding some project, which it waits for below.
        Form = std::make_unique<TfrmMain>(QStringList{QStringLiteral("/no/such/start.qir")});
        Form->show();
        EXPECT_TRUE(QTest::qWaitFor([this] { return Form->Project() != nullptr; }, StateGuardMs));
        return Form.get();
    }

    // A project with a work area and a source, saved through Save As.
    void MakeFixture(const QString& AFile)
    {
        TfrmMain* F = MakeForm();
        // A 40 by 25 area and a point source at (10, 10) inside it give the saved file real
        // content to damage later.
        TGeometry Area(gsPolygon, hdRelative);
        for (const TGeoPoint& P : {TGeoPoint{0, 0}, TGeoPoint{0, 25}, TGeoPoint{40, 25}, TGeoPoint{40, 0}})
            Area.Add(P);
        F->Project()->WorkingArea()->InsertArea(&Area);
        TGeometry Point(gsPoint, hdRelative);
        Point.Add(TGeoPoint{10, 10});
        F->Project()->Sources()->InsertSource(&Point);
        F->View()->Cancel();
        // Save As takes its file name from this queued chooser answer.
        Dialogs->FileAnswers.push_back(AFile);
        ASSERT_TRUE(F->SaveProject(true));
        // The form is dropped, and the records are cleared, so each row starts from a new form and
        // none of the fixture's boxes or choosers are counted.
        Form.reset();
        Dialogs->Boxes.clear();
        Dialogs->Choosers.clear();
    }

    QTemporaryDir Dir;
    // Lives for the whole test: every box and chooser the forms raise is recorded and answered
    // from the queues instead of being shown.
    TScopedQueuedDialogs Dialogs;
    std::unique_ptr<TfrmMain> Form;
    std::function<bool()> FOldSplash;
};

// Each row walks to one message box as a user gets there; every sentence
// must be Swedish. What may stay as it is: file names, the texts the program
// has always shown in these words (the lock file's two messages, the stream
// reader's "Expected header ..."), and the system's own cause.
TEST_F(SwedishProjectRoad, EveryMessageBoxIsSwedish)
{
    const QString Fixture = Path(QStringLiteral("verkstad.qir"));
    MakeFixture(Fixture);
    // The fixture's bytes are the base that the broken files below are cut from or patched.
    const QByteArray FixtureBytes = FileBytes(Fixture);
    ASSERT_FALSE(FixtureBytes.isEmpty());

    struct Row {
        const char* What;
        std::function<void(TfrmMain* F)> Walk;
        int Boxes; // the message boxes the walk shows
    };
    // Each row walks to its box the way a user would, and its count is the exact number of boxes
    // it must raise.
    const std::vector<Row> Rows = {
        {"a project file that is gone",
         [&](TfrmMain* F) { EXPECT_FALSE(F->OpenProject(Path(QStringLiteral("borta.qir")), true)); }, 1},
        {"a file that is no project",
         [&](TfrmMain* F) {
             const QString Bad = Path(QStringLiteral("trasig.qir"));
             // Eighteen bytes that are no project; the explicit length keeps the NUL bytes in.
             WriteBytes(Bad, QByteArray("\x05\x00\x00\x00xxxxxyyyyzzzz", 18));
             EXPECT_FALSE(F->OpenProject(Bad, true));
         },
         1},
        {"a project file cut in half",
         [&](TfrmMain* F) {
             const QString Half = Path(QStringLiteral("halv.qir"));
             WriteBytes(Half, FixtureBytes.left(FixtureBytes.size() / 2));
             // Half the bytes makes reading run out partway through. The open's result is not
             // checked here, only that exactly one box is raised.
             F->OpenProject(Half, true);
         },
         1},
        {"a damaged item",
         [&](TfrmMain* F) {
             const QString Damaged = Path(QStringLiteral("skadad.qir"));
             // WithVersionItem replaces the version item's bytes with four zero bytes. The file
             // still opens, with one box.
             WriteBytes(Damaged, WithVersionItem(FixtureBytes, QByteArray(4, '\0')));
             EXPECT_TRUE(F->OpenProject(Damaged, true));
         },
         1},
        {"a newer program's file",
         [&](TfrmMain* F) {
             const QString Newer = Path(QStringLiteral("nyare.qir"));
             QByteArray Version(8, '\0');
             // 201 is written little-endian into the first four of eight bytes of the version
             // item. The open succeeds, with one box.
             qToLittleEndian<qint32>(201, Version.data());
             WriteBytes(Newer, WithVersionItem(FixtureBytes, Version));
             EXPECT_TRUE(F->OpenProject(Newer, true));
         },
         1},
        {"a file another program holds",
         [&](TfrmMain* F) {
             const QString Held = Path(QStringLiteral("upptagen.qir"));
             WriteBytes(Held, FixtureBytes);
             Holder Other(Held);
             // The open is tried only after Holder reports "locked" on its first line, so the box
             // seen is the in-use message and not an outcome of timing.
             ASSERT_EQ(Other.FirstLine(), QStringLiteral("locked"));
             EXPECT_FALSE(F->OpenProject(Held, true));
         },
         1},
        {"a folder where no lock file can be made",
         [&](TfrmMain* F) {
             const QString Project = Path(QStringLiteral("laslos.qir"));
             WriteBytes(Project, FixtureBytes);
             // A directory named like the lock file keeps the lock from being made, so the open
             // fails with the lock-file message.
             ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("laslos.lck"))));
             EXPECT_FALSE(F->OpenProject(Project, true));
         },
         1},
        {"Save As onto a folder, then cancelled",
         [&](TfrmMain* F) {
             ASSERT_TRUE(F->OpenProject(Fixture, true));
             ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("mapp.qir"))));
             // The chooser answer names a directory, and no second answer is queued, so after the
             // box the repeated chooser is cancelled and the save returns false.
             Dialogs->FileAnswers.push_back(Path(QStringLiteral("mapp.qir")));
             EXPECT_FALSE(F->SaveProject(true));
         },
         1},
        {"Save As onto an existing name given without extension, not replaced",
         [&](TfrmMain* F) {
             ASSERT_TRUE(F->OpenProject(Fixture, true));
             // "verkstad" gets ".qir" added and so names the existing fixture. The queued No
             // declines the replace, so the save returns false.
             Dialogs->FileAnswers.push_back(Path(QStringLiteral("verkstad")));
             Dialogs->BoxAnswers.push_back(QMessageBox::No);
             EXPECT_FALSE(F->SaveProject(true));
         },
         1},
        {"a full disk",
         [&](TfrmMain* F) {
             ASSERT_TRUE(F->OpenProject(Fixture, true));
             // Zooming changes the project, so the save and the close in these rows have something
             // to do.
             F->actZoomIn->trigger();
             // The file size limit is half the fixture's size, so writing runs into it and the
             // save fails with one box.
             TFileSizeLimit Limit(rlim_t(FixtureBytes.size() / 2));
             EXPECT_FALSE(F->SaveProject(false));
         },
         1},
        {"closing a modified project",
         [&](TfrmMain* F) {
             ASSERT_TRUE(F->OpenProject(Fixture, true));
             F->actZoomIn->trigger();
             // Cancel to the question asked on closing keeps the project open, so CloseProject
             // returns false.
             Dialogs->BoxAnswers.push_back(QMessageBox::Cancel);
             EXPECT_FALSE(F->CloseProject(true));
         },
         1},
    };

    // The system's causes these walks meet.
    const QStringList SystemCauses = {QString::fromLocal8Bit(std::strerror(EISDIR)),
                                      QString::fromLocal8Bit(std::strerror(EFBIG)),
                                      QString::fromLocal8Bit(std::strerror(ENOSPC))};
    // Each pattern is removed whole, with its name, time or counts, so only the program's own
    // wording is left to check.
    const QList<QRegularExpression> Kept = {
        QRegularExpression(QStringLiteral("This file is already in use\\. Opened by \\S+ at [^\\n]*\\.")),
        QRegularExpression(QStringLiteral("Unable to create lock file \\([^)]*\\)")),
        QRegularExpression(QStringLiteral("Expected header \"[^\"]*\" but found \"[^\"]*\"\\.")),
        QRegularExpression(QStringLiteral("Stream too small for expected data\\.")),
        QRegularExpression(QStringLiteral("Expected \\d+ bytes but \\d+ are read\\.")),
    };

    for (const Row& R : Rows) {
        SCOPED_TRACE(R.What);
        // Each row gets a new form, so an open project or a failed state from one row cannot reach
        // the next.
        TfrmMain* F = MakeForm();
        // The records and queues are emptied after MakeForm, so anything raised while the form
        // starts is not counted.
        Dialogs->Boxes.clear();
        Dialogs->BoxAnswers.clear();
        Dialogs->FileAnswers.clear();
        R.Walk(F);
        EXPECT_EQ(int(Dialogs->Boxes.size()), R.Boxes);
        for (const TMessageBoxCall& Box : Dialogs->Boxes) {
            QString Text = Box.Text;
            for (const QRegularExpression& K : Kept)
                Text.remove(K);
            // The system's error texts come from the C library's locale and are not the program's
            // wording, so they are removed before the check.
            for (const QString& Cause : SystemCauses)
                Text.remove(Cause);
            // Every run that starts with a slash and has no blanks, quotes or brackets is taken as
            // a path and removed, so a path like /tmp/file.qir no longer contributes "file".
            Text.remove(QRegularExpression(QStringLiteral("/[^\\s\"()]*")));
            EXPECT_TRUE(EnglishIn(Text).isEmpty())
                << "English words " << EnglishIn(Text).join(", ").toStdString() << " in:\n"
                << Box.Text.toStdString();
            // The box caption is checked as it stands, with nothing removed.
            EXPECT_TRUE(EnglishIn(Box.Caption).isEmpty()) << Box.Caption.toStdString();
        }
        // The lock file's time of opening is written the Swedish way (year-month-day).
        if (std::string(R.What) == "a file another program holds" && !Dialogs->Boxes.empty()) {
            // Only this row's box carries the lock file's opening time: " at ", then a date with
            // the four-digit year first, followed by a space.
            EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QRegularExpression(QStringLiteral(" at \\d{4}-\\d{2}-\\d{2} "))))
                << Dialogs->Boxes[0].Text.toStdString();
        }
        // Queued No answers cover any question the form asks while it closes, as in TearDown.
        Dialogs->BoxAnswers.assign(4, QMessageBox::No);
        Form.reset();
    }
}

} // namespace

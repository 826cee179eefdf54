/*
 * Tests the start dialog that picks a project to open, the splash screen, the About dialog and the
 * web-link opener. The fixture creates a fresh settings store, three empty .qir files in a
 * temporary directory, and queued answers for file dialogs. Each test registers a WhenModal
 * callback before calling Execute. The callback acts on the dialog while it is shown modally and
 * copies what it sees into locals, which are checked once Execute has returned. Tests that replace
 * the splash condition or the URL opener put the previous one back at the end.
 */
#include "app/AppPictures.h"
#include "app/F_ABOUT.h"
#include "app/F_Splash.h"
#include "app/F_StartOpen.h"
#include "app/L_WebLinks.h"
#include "app/RecentFiles.h"

#include "app_test_support.h"
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "tests/foundation/settings_test_support.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A start dialog over recent files in a fresh settings store.
class StartDialog : public FreshSettingsStore {
protected:
    void SetUp() override
    {
        // The base store must be set up before program identity and files, since the recent-file
        // list reads from its settings.
        FreshSettingsStore::SetUp();
        SetUpProgramIdentity();
        // The files must exist on disk because the dialog lists only recent files that are still
        // present; a failed open aborts SetUp.
        for (const char* name : {"one.qir", "two.qir", "three.qir"}) {
            QFile file(FDir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    QString File(const char* AName) const { return FDir.filePath(AName); }
    // Recent files, the first given the most recent.
    std::unique_ptr<TRecentFiles> Recent(const QStringList& ANames)
    {
        // Backed by the user settings of the fresh store, so every test starts with an empty list.
        auto recent = std::make_unique<TRecentFiles>(slUserRegistry, 10);
        // Adding in reverse makes the first name the most recent: for {a, b, c} the adds go c, b,
        // a, and a ends up at the top.
        for (auto it = ANames.rbegin(); it != ANames.rend(); ++it)
            recent->AddFile(*it);
        return recent;
    }
    static QStringList Rows(TfrmOpenProject* d)
    {
        QStringList rows;
        for (int i = 0; i < d->lvRecent->count(); ++i)
            rows << d->lvRecent->item(i)->text();
        return rows;
    }
    static QPoint RowCentre(TfrmOpenProject* d, int ARow)
    {
        // Mouse events go to the viewport, so the point is in viewport coordinates as given by
        // visualItemRect.
        return d->lvRecent->visualItemRect(d->lvRecent->item(ARow)).center();
    }

    // Deleted with the fixture, taking the .qir files with it.
    QTemporaryDir FDir;
    // Supplies queued answers to file choosers and records each chooser that was asked for.
    TScopedQueuedDialogs FDialogs;
};

TEST_F(StartDialog, ListsTheRecentFilesThatExistAndOpensTheSelected)
{
    auto recent = Recent({File("one.qir"), File("two.qir"), File("three.qir")});
    // two.qir is removed after it was recorded, so the dialog must drop it: the rows become
    // one.qir and three.qir.
    ASSERT_TRUE(QFile::remove(File("two.qir")));
    TfrmOpenProject dialog;
    QStringList rows;
    bool openEnabled = false, firstSelected = false;
    // Checks made here run inside the modal loop; the captured values are compared after Execute
    // returns.
    WhenModal<TfrmOpenProject>([&](TfrmOpenProject* d) {
        rows = Rows(d);
        openEnabled = d->btnOpen->isEnabled();
        firstSelected = d->lvRecent->item(0)->isSelected();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Öppna projekt"));
        EXPECT_EQ(d->grpRecent->title(), QStringLiteral("Nyligen"));
        EXPECT_TRUE(d->btnOpen->isDefault());
        d->grab().save(ScreenshotPath("start_dialog.png"));
        // Return on the list opens the selected row, which is the first row by default.
        QTest::keyClick(d->lvRecent, Qt::Key_Return);
    });
    QString selected;
    EXPECT_EQ(dialog.Execute(*recent, selected), oprOpenExisting);
    EXPECT_EQ(rows, (QStringList{File("one.qir"), File("three.qir")}));
    EXPECT_TRUE(openEnabled);
    EXPECT_TRUE(firstSelected);
    EXPECT_EQ(selected, File("one.qir"));

    // A click on the second row and on "Öppna"; then a double click.
    WhenModal<TfrmOpenProject>([&](TfrmOpenProject* d) {
        // Row 1 is three.qir because two.qir is no longer listed.
        QTest::mouseClick(d->lvRecent->viewport(), Qt::LeftButton, {}, RowCentre(d, 1));
        QTest::mouseClick(d->btnOpen, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.Execute(*recent, selected), oprOpenExisting);
    EXPECT_EQ(selected, File("three.qir"));
    WhenModal<TfrmOpenProject>([&](TfrmOpenProject* d) {
        QTest::mousePress(d->lvRecent->viewport(), Qt::LeftButton, {}, RowCentre(d, 1));
        QTest::mouseRelease(d->lvRecent->viewport(), Qt::LeftButton, {}, RowCentre(d, 1));
        // A double click on a row opens that row without a press on "Öppna".
        QTest::mouseDClick(d->lvRecent->viewport(), Qt::LeftButton, {}, RowCentre(d, 1));
    });
    EXPECT_EQ(dialog.Execute(*recent, selected), oprOpenExisting);
    EXPECT_EQ(selected, File("three.qir"));
}

// A path far wider than the list: the row keeps within the list (elided in
// the middle, the file name at its end in sight), the whole path is the
// row's tooltip and is what "Öppna" opens.
TEST_F(StartDialog, ALongPathIsElidedInTheMiddleWithTheWholePathAsTooltip)
{
    const QString deep = FDir.filePath(QStringLiteral("kunder/verkstaden i norra industriomradet/"
                                                      "bullerkartlaggning hosten 2026/underlag"));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString file = deep + QStringLiteral("/Svarvhallen.qir");
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    auto recent = Recent({file, File("one.qir")});
    TfrmOpenProject dialog;
    WhenModal<TfrmOpenProject>([&](TfrmOpenProject* d) {
        QListWidgetItem* item = d->lvRecent->item(0);
        EXPECT_EQ(item->toolTip(), file);
        // The item text holds the whole path, so the eliding happens only when the row is drawn.
        EXPECT_EQ(item->text(), file);
        // The item has no valid rectangle until the list has been laid out, so the test waits for
        // it, bounded by StateGuardMs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->lvRecent->visualItemRect(item).isValid(); }, StateGuardMs));
        EXPECT_LE(d->lvRecent->visualItemRect(item).right(), d->lvRecent->viewport()->width());
        EXPECT_FALSE(d->lvRecent->horizontalScrollBar()->isVisible());
        // Guards the test itself: if the path fitted, nothing would need eliding.
        EXPECT_GT(d->lvRecent->fontMetrics().horizontalAdvance(file), d->lvRecent->viewport()->width())
            << "the path must be too long to show whole";
        d->grab().save(ScreenshotPath("start_dialog_long_path.png"));
        QTest::mouseClick(d->btnOpen, Qt::LeftButton);
    });
    QString selected;
    EXPECT_EQ(dialog.Execute(*recent, selected), oprOpenExisting);
    EXPECT_EQ(selected, file);
}

TEST_F(StartDialog, WithoutRecentFilesOpenStaysDisabled)
{
    auto recent = Recent({});
    TfrmOpenProject dialog;
    struct Case {
        const char* what;
        std::function<void(TfrmOpenProject*)> act;
        TOpenProjectResult expected;
    };
    // Every route out other than "Ny" gives the default project, including Escape, the close box
    // and "Demo".
    const Case cases[] = {
        {"Escape", [](TfrmOpenProject* d) { QTest::keyClick(d, Qt::Key_Escape); }, oprDefaultProject},
        {"close box", [](TfrmOpenProject* d) { d->close(); }, oprDefaultProject},
        {"Demo", [](TfrmOpenProject* d) { QTest::mouseClick(d->btnDemo, Qt::LeftButton); }, oprDefaultProject},
        {"Ny", [](TfrmOpenProject* d) { QTest::mouseClick(d->btnNew, Qt::LeftButton); }, oprNewProject},
    };
    for (const Case& c : cases) {
        bool openEnabled = true;
        int rows = -1;
        WhenModal<TfrmOpenProject>([&](TfrmOpenProject* d) {
            openEnabled = d->btnOpen->isEnabled();
            rows = d->lvRecent->count();
            // Enter with nothing to open does nothing.
            QTest::keyClick(d->lvRecent, Qt::Key_Return);
            EXPECT_TRUE(d->isVisible()) << c.what;
            c.act(d);
        });
        // A non-empty starting value shows that Execute clears selected when nothing is opened.
        QString selected = QStringLiteral("stale");
        EXPECT_EQ(dialog.Execute(*recent, selected), c.expected) << c.what;
        EXPECT_FALSE(openEnabled) << c.what;
        EXPECT_EQ(rows, 0) << c.what;
        EXPECT_TRUE(selected.isEmpty()) << c.what;
    }
}

TEST_F(StartDialog, BrowseCancelledShowsTheDialogAgain)
{
    auto recent = Recent({File("one.qir"), File("two.qir")});
    TfrmOpenProject dialog;
    QStringList rowsAgain;
    WhenModal<TfrmOpenProject>([&](TfrmOpenProject* d) {
        // Registered for the second showing: after the browse is cancelled, the dialog appears
        // again with the same rows.
        WhenModal<TfrmOpenProject>([&](TfrmOpenProject* again) {
            rowsAgain = Rows(again);
            // Now a file is chosen.
            FDialogs->FileAnswers = {File("three.qir")};
            QTest::mouseClick(again->btnBrowse, Qt::LeftButton);
        });
        // No file answer is queued yet, so this first chooser returns nothing, which the dialog
        // treats as a cancel.
        QTest::mouseClick(d->btnBrowse, Qt::LeftButton);
    });
    QString selected;
    EXPECT_EQ(dialog.Execute(*recent, selected), oprOpenExisting);
    EXPECT_EQ(selected, File("three.qir"));
    EXPECT_EQ(rowsAgain, (QStringList{File("one.qir"), File("two.qir")}));
    // One chooser for each browse; the first asks to open a file, with the project filter.
    ASSERT_EQ(FDialogs->Choosers.size(), 2u);
    EXPECT_EQ(FDialogs->Choosers[0].Kind, TFileChooserKind::Open);
    EXPECT_EQ(FDialogs->Choosers[0].Filter, QStringLiteral("Quirnhollow projekt (*.qir *.QIR)"));
}

TEST_F(StartDialog, WaitsForTheSplashScreen)
{
    // A condition that always allows the splash, so it is shown even under the test runner.
    auto previous = TfrmSplash::SetSplashCondition([] { return true; });
    TfrmSplash::ShowSplash(QPixmap(), 200, true, false);
    ASSERT_TRUE(TfrmSplash::SplashVisible());
    auto recent = Recent({});
    TfrmOpenProject dialog;
    bool splashGone = false;
    WhenModal<TfrmOpenProject>([&](TfrmOpenProject* d) {
        // Execute must have closed the splash before the dialog appeared.
        splashGone = TfrmSplash::Splash() == nullptr;
        d->close();
    });
    QString selected;
    EXPECT_EQ(dialog.Execute(*recent, selected), oprDefaultProject);
    EXPECT_TRUE(splashGone);
    TfrmSplash::SetSplashCondition(previous);
}

TEST(Splash, ShowsTitleVersionAndProgressThenClosesItself)
{
    SetUpProgramIdentity();
    // Not shown where the condition says no (tests, a debugger).
    auto previous = TfrmSplash::SetSplashCondition([] { return false; });
    TfrmSplash::ShowSplash(QPixmap(), 3000, true, false);
    EXPECT_EQ(TfrmSplash::Splash(), nullptr);
    EXPECT_FALSE(TfrmSplash::SplashVisible());
    TfrmSplash::WaitForSplash(); // returns at once
    // Makes sure the test is not running under a debugger, since a debugger is one place the
    // condition may refuse the splash.
    EXPECT_FALSE(DebuggerAttached());

    TfrmSplash::SetSplashCondition([] { return true; });
    TfrmSplash::ShowSplash(ProductPicture(150), 3000, true, false);
    TfrmSplash* splash = TfrmSplash::Splash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(TfrmSplash::SplashVisible());
    // The splash has a fixed size whatever picture it is given.
    EXPECT_EQ(splash->size(), QSize(486, 301));
    EXPECT_EQ(splash->lblTitel->text(), QStringLiteral("Quirnhollow"));
    EXPECT_EQ(splash->lblVersion->text(), QStringLiteral("(64-bit) ") + GetVersionString(true, false, true));
    // 3000 ms split into 20 ticks gives 150 ms a tick.
    EXPECT_EQ(splash->Timer1->interval(), 150);
    EXPECT_TRUE(splash->Timer1->isActive());
    EXPECT_TRUE(splash->imgApp->isVisible());
    EXPECT_TRUE(splash->ProgressBar->isVisible());
    // The timer stands still while the progress is set and read: each of its
    // ticks moves the bar on.
    splash->Timer1->stop();
    TfrmSplash::Splash_SetProgress(40);
    TfrmSplash::Splash_SetProgressText(QStringLiteral("Läser indikatorer"));
    EXPECT_EQ(splash->ProgressBar->value(), 40);
    EXPECT_TRUE(splash->lblProgress->isVisible());
    splash->grab().save(ScreenshotPath("splash.png"));
    splash->close();
    // Closing clears the static splash pointer.
    EXPECT_EQ(TfrmSplash::Splash(), nullptr);

    // The timer ends it on its 21st tick: 20 ticks of 400 / 20 ms show it
    // for the 400 ms asked for.
    TfrmSplash::ShowSplash(QPixmap(), 400, false, false);
    ASSERT_NE(TfrmSplash::Splash(), nullptr);
    EXPECT_EQ(TfrmSplash::Splash()->Timer1->interval(), 20);
    int ticks = 0;
    // Connected after ShowSplash, so every tick of this showing is counted.
    QObject::connect(TfrmSplash::Splash()->Timer1, &QTimer::timeout, [&ticks] { ++ticks; });
    EXPECT_FALSE(TfrmSplash::Splash()->ProgressBar->isVisible());
    TfrmSplash::Splash_SetProgress(40); // the hidden bar is left alone
    // The value stays at 0 because the hidden bar ignores Splash_SetProgress.
    EXPECT_EQ(TfrmSplash::Splash()->ProgressBar->value(), 0);
    // Blocks until the timer has closed the splash.
    TfrmSplash::WaitForSplash();
    EXPECT_EQ(TfrmSplash::Splash(), nullptr);
    EXPECT_EQ(ticks, 21);
    TfrmSplash::SetSplashCondition(previous);
}

TEST(About, ShowsProgramAndOpensTheMakersSite)
{
    SetUpProgramIdentity();
    QList<QUrl> opened;
    // URLs are recorded instead of being opened in a browser; true reports success.
    auto previous = SetUrlOpener([&](const QUrl& AUrl) {
        opened << AUrl;
        return true;
    });
    TfrmAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Info"));
    EXPECT_EQ(about.lblProgram->text(), QStringLiteral("Quirnhollow ") + GetVersionString(true, true, true));
    // imgQIR is not visible before the dialog has been shown, but it is visible once shown.
    EXPECT_FALSE(about.imgQIR->isVisibleTo(&about));

    struct Case {
        const char* what;
        std::function<void(TfrmAbout*)> act;
        bool expected;
    };
    const Case cases[] = {
        {"OK", [](TfrmAbout* d) { QTest::mouseClick(d->btnOK, Qt::LeftButton); }, true},
        {"Enter", [](TfrmAbout* d) { QTest::keyClick(d, Qt::Key_Return); }, true},
        {"Escape", [](TfrmAbout* d) { QTest::keyClick(d, Qt::Key_Escape); }, true},
        {"close box", [](TfrmAbout* d) { d->close(); }, true},
        {"Request Quote", [](TfrmAbout* d) { QTest::mouseClick(d->btnQuote, Qt::LeftButton); }, false},
    };
    // The picture click and the screenshot are done on the first showing only.
    bool first = true;
    for (const Case& c : cases) {
        WhenModal<TfrmAbout>([&](TfrmAbout* d) {
            if (first) {
                first = false;
                EXPECT_TRUE(d->imgQIR->isVisible());
                QTest::mouseClick(d->imgPelk, Qt::LeftButton);
                d->grab().save(ScreenshotPath("about.png"));
            }
            c.act(d);
        });
        // Execute returns true for every way of closing except "Request Quote".
        EXPECT_EQ(about.Execute(), c.expected) << c.what;
    }
    // Across all five showings, exactly one URL reaches the opener, and it is the maker's address.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(MakerWebAddress));
    SetUrlOpener(previous);
}

TEST(WebLinks, OnlyWebAddressesReachTheOpener)
{
    int calls = 0;
    auto previous = SetUrlOpener([&](const QUrl&) {
        ++calls;
        return true;
    });
    // Only the web address reaches the opener. A file URL and text that is not an address are
    // turned down without calling it.
    EXPECT_TRUE(OpenWebAddress(PriceInfoWebAddress));
    EXPECT_FALSE(OpenWebAddress(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(OpenWebAddress(QStringLiteral("not an address")));
    // One call in all, from the price-info address.
    EXPECT_EQ(calls, 1);
    SetUrlOpener(previous);
}

} // namespace

/*
 * Tests the timers dialog: its designed layout, the rows it lists for a timer set (an overhead row
 * first, then the timers), copying the table as tab-separated text, resetting the set, the process
 * locale's decimal separator, the modal ShowTimers call, and column widths read from and written
 * back to the "TfrmTimers" settings section. A static initializer points the settings at temporary
 * folders before any test runs, and SetUp deletes the dialog's keys so each test starts from the
 * designed widths and placement. Tests of the modal dialog queue their checks with a zero-delay
 * single-shot timer, so the checks run inside the loop that Execute starts and end by closing the
 * dialog.
 */
#include "foundation/controls/F_Timers.h"

#include "foundation/L_INI.h"
#include "foundation/L_Timers.h"
#include "tests/foundation/controls/qt_app.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The dialog's settings section lives in temporary folders, set before
// anything reads them.
const bool SettingsInTemp = [] {
    // Static, so both folders outlive the lambda and stay in place for the whole test process.
    static QTemporaryDir home;
    static QTemporaryDir system;
    // Qt's settings on Unix look under these XDG variables, so every settings section written by
    // the tests lands in the temporary folders.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_DIRS", system.path().toUtf8());
    return true;
}();

// A set whose figures do not depend on the clock: intervals of 0 seconds are
// counted by Stop on an idle timer, and no lookup by name runs the overhead.
void Fill(TTimerSet& set)
{
    std::shared_ptr<ITimer> a = set.New("TA.Run");
    set.New("TB.Idle");
    // Two stops give TA.Run a count of 2 and a total of 0 s, so its average shows as 0 / 2 =
    // 0.000000, while TB.Idle keeps a count of 0 and shows "--".
    a->Stop();
    a->Stop();
}

// Texts of every column of top-level row r; the row must exist.
QStringList Row(const QTreeWidget* lv, int r)
{
    QStringList s;
    for (int c = 0; c < lv->columnCount(); ++c)
        s << lv->topLevelItem(r)->text(c);
    return s;
}

class FTimers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SettingsInTemp);
        EnsureApp();
        // Removes the five column widths (lvTimers0 to lvTimers4) and the stored window placement.
        TRegistrySection section("TfrmTimers");
        for (int c = 0; c < 5; ++c)
            section.DeleteKey(QStringLiteral("lvTimers%1").arg(c));
        for (const char* key : {"Left", "Top", "Right", "Bottom", "Maximized"})
            section.DeleteKey(key);
    }
};

TEST_F(FTimers, LayoutAsDesigned)
{
    TfrmTimers f;
    f.show();
    EXPECT_EQ(f.windowTitle(), "Timers");
    EXPECT_TRUE(f.windowFlags() & Qt::Tool);
    EXPECT_EQ(f.size(), QSize(444, 396));
    QTreeWidgetItem* h = f.lvTimers->headerItem();
    const QStringList heads{"Namn", "Time [s]", "Count", "Average", "Max"};
    ASSERT_EQ(f.lvTimers->columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(h->text(c), heads[c]);
        if (c > 0) {
            EXPECT_TRUE(h->textAlignment(c) & Qt::AlignRight) << c;
        }
    }
    EXPECT_EQ(f.lvTimers->columnWidth(0), 120);
    EXPECT_EQ(f.lvTimers->columnWidth(2), 75);
    EXPECT_EQ(f.pnlMsg->height(), 32);
    // QRect::bottom() is inclusive, so height() - 1 means the panel reaches the dialog's last
    // pixel row.
    EXPECT_EQ(f.pnlMsg->geometry().bottom(), f.height() - 1);
    EXPECT_EQ(f.btnReset->geometry(), QRect(7, 5, 75, 23));
    EXPECT_EQ(f.btnCopy->geometry(), QRect(88, 5, 75, 23));
    // 362 = 444 - 82, an 82-pixel gap from the right edge; after the resize below it must be 600 -
    // 82 = 518.
    EXPECT_EQ(f.btnClose->geometry(), QRect(362, 5, 75, 23));
    EXPECT_EQ(f.btnClose->text(), QString::fromUtf8("Stäng"));

    f.resize(600, 300); // the close button keeps to the right edge
    // Waits because the layout change from a resize may be applied only once events are processed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.btnClose->geometry() == QRect(600 - 82, 5, 75, 23); }, WindowWaitMs))
        << "the close button is at " << f.btnClose->geometry().x();
}

TEST_F(FTimers, ListsCopiesAndResetsTheSet)
{
    TTimerSet set;
    Fill(set);
    TfrmTimers f;
    // Runs inside the modal loop; the dialog is closed whatever the checks find.
    const auto checks = [&] {
        const QTreeWidget* lv = f.lvTimers;
        // Three rows: the set's overhead row, then the two timers in the order they were made.
        ASSERT_EQ(lv->topLevelItemCount(), 3);
        EXPECT_EQ(Row(lv, 0), (QStringList{"TTimerSet - overhead", "0.0000", "0", "--", "0.0000"}));
        EXPECT_EQ(Row(lv, 1), (QStringList{"TA.Run", "0.0000", "2", "0.000000", "0.0000"}));
        EXPECT_EQ(Row(lv, 2), (QStringList{"TB.Idle", "0.0000", "0", "--", "0.0000"}));
        EXPECT_TRUE(lv->topLevelItem(1)->textAlignment(1) & Qt::AlignRight);

        // Cleared first, so a text left there earlier cannot match the expectation.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(f.btnCopy, Qt::LeftButton);
        // Rows are joined with CR LF and the last row has no line break after it.
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  "Name\tTime [s]\tCount\tAverage\tMax\r\n"
                  "TTimerSet - overhead\t0.0000\t0\t--\t0.0000\r\n"
                  "TA.Run\t0.0000\t2\t0.000000\t0.0000\r\n"
                  "TB.Idle\t0.0000\t0\t--\t0.0000");

        QTest::mouseClick(f.btnReset, Qt::LeftButton);
        // Reset acts on the set itself, not only on the view, and the row is shown again from it.
        EXPECT_EQ(set.Intervals(1), 0);
        EXPECT_EQ(Row(lv, 1), (QStringList{"TA.Run", "0.0000", "0", "--", "0.0000"}));
    };
    QTimer::singleShot(0, &f, [&] {
        checks();
        QTest::keyClick(&f, Qt::Key_Escape); // closes through the close button
        // Fallback when Escape did not close the dialog: Execute then returns -1, the expectation
        // fails, and the test still ends instead of hanging.
        if (f.isVisible())
            f.done(-1);
    });
    EXPECT_EQ(f.Execute(set), QDialog::Accepted);
}

TEST_F(FTimers, NumbersUseTheProcessDecimalSeparator)
{
    // Captures the current default locale, which is set back at the end of the test.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    TTimerSet set;
    Fill(set);
    TfrmTimers f;
    QTimer::singleShot(0, &f, [&] {
        EXPECT_EQ(Row(f.lvTimers, 1), (QStringList{"TA.Run", "0,0000", "2", "0,000000", "0,0000"}));
        EXPECT_TRUE(f.TableText().contains("TA.Run\t0,0000\t2\t0,000000\t0,0000"));
        QTest::mouseClick(f.btnClose, Qt::LeftButton);
    });
    EXPECT_EQ(f.Execute(set), QDialog::Accepted);
    QLocale::setDefault(saved);
}

TEST_F(FTimers, ShowTimersListsTheGivenSetModally)
{
    TTimerSet set;
    Fill(set);
    QStringList shown;
    // No context object, because ShowTimers makes its own dialog; it is found as the active modal
    // widget once its loop runs.
    QTimer::singleShot(0, [&] {
        auto* f = qobject_cast<TfrmTimers*>(QApplication::activeModalWidget());
        if (!f)
            return;
        shown = Row(f->lvTimers, 1);
        f->btnClose->click();
    });
    ShowTimers(set);
    EXPECT_EQ(shown, (QStringList{"TA.Run", "0.0000", "2", "0.000000", "0.0000"}));
}

TEST_F(FTimers, ColumnWidthsComeFromTheSettingsSectionAndGoBack)
{
    TRegistrySection section("TfrmTimers");
    // Column 1 has no stored width and shows its designed 75.
    section.WriteInteger("lvTimers0", 10);  // too narrow: shown as 30
    section.WriteInteger("lvTimers3", 140);
    TTimerSet set;
    TfrmTimers f;
    QTimer::singleShot(0, &f, [&] {
        EXPECT_EQ(f.lvTimers->columnWidth(0), 30);
        EXPECT_EQ(f.lvTimers->columnWidth(1), 75);
        EXPECT_EQ(f.lvTimers->columnWidth(3), 140);
        f.lvTimers->setColumnWidth(1, 99);
        f.done(QDialog::Accepted);
    });
    // The widths in effect when the dialog closes are written back, the clamped 30 included.
    f.Execute(set);
    TRegistrySection after("TfrmTimers");
    EXPECT_EQ(after.ReadInteger("lvTimers0", -1), 30);
    EXPECT_EQ(after.ReadInteger("lvTimers1", -1), 99);
    EXPECT_EQ(after.ReadInteger("lvTimers3", -1), 140);
    // Column 4 was never stored; its designed width of 50 is written out as well.
    EXPECT_EQ(after.ReadInteger("lvTimers4", -1), 50);
}

} // namespace

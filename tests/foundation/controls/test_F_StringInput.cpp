/*
 * Tests the string input form and the list selection form, both shown modally. Before any test the
 * settings folders are pointed at temporary directories, and each test queues its actions with a
 * templated WhenModal poll that waits for the form to become the active modal widget. The string
 * cases check when OK is enabled, that a cancel by button or Escape leaves the caller's text
 * unchanged, and that an empty caption keeps the form's own title. The list cases check the result
 * and index for OK and cancel, with and without a selection, and that an empty list is never
 * shown.
 */
#include "foundation/controls/F_SelectListItem.h"
#include "foundation/controls/F_StringInput.h"

#include "qt_app.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/C_Panel.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// These forms store nothing by themselves, but keep any settings away from
// the user's anyway.
const bool SettingsInTemp = [] {
    // Static, so the directories stay until the program ends; the lambda runs during static
    // initialisation, before any test starts.
    static QTemporaryDir home;
    static QTemporaryDir system;
    // XDG_CONFIG_HOME and XDG_CONFIG_DIRS decide where QSettings looks on Linux, so both user and
    // system settings land in the temporary folders.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_DIRS", system.path().toUtf8());
    return true;
}();

// Acts on the modal form once it is up; the action must end it.
template <class TForm>
struct WhenModalPoll {
    std::function<void(TForm*)> act;
    void operator()() const
    {
        auto* form = qobject_cast<TForm*>(QApplication::activeModalWidget());
        if (form && form->isVisible()) {
            RejectWhenLeftOpen(form);
            act(form);
        } else {
            // Retries every 5 ms with a copy carrying the same action until the form is shown.
            QTimer::singleShot(5, *this);
        }
    }
};

template <class TForm>
void WhenModal(std::function<void(TForm*)> act)
{
    // A zero delay starts polling once the form's modal loop is running.
    QTimer::singleShot(0, WhenModalPoll<TForm>{std::move(act)});
}

class InputDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Confirms the settings redirect ran before the application is set up.
        ASSERT_TRUE(SettingsInTemp);
        EnsureApp();
    }
};

TEST_F(InputDialogsTest, InputStringEnablesOkOnlyWithTextAndAnswersOnOk)
{
    bool enabledAtStart = true;
    bool enabledAfterTyping = false;
    QString title;
    WhenModal<TfrmStringInput>([&](TfrmStringInput* f) {
        title = f->windowTitle();
        enabledAtStart = f->btnOk->isEnabled();
        QTest::keyClick(f->edInput, Qt::Key_Return);  // OK is disabled: nothing happens
        QTest::keyClicks(f->edInput, "Vy 1");
        enabledAfterTyping = f->btnOk->isEnabled();
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
    });
    QString text;
    // On OK the typed text is written into text and true is returned.
    EXPECT_TRUE(InputString(text, "Visa namn"));
    EXPECT_EQ(text, "Vy 1");
    EXPECT_EQ(title, "Visa namn");
    EXPECT_FALSE(enabledAtStart);
    EXPECT_TRUE(enabledAfterTyping);
}

TEST_F(InputDialogsTest, InputStringCancelLeavesTheTextAlone)
{
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        QString title;
        WhenModal<TfrmStringInput>([&](TfrmStringInput* f) {
            title = f->windowTitle();
            // Selecting everything first makes the typed word replace the old text.
            f->edInput->selectAll();
            QTest::keyClicks(f->edInput, "changed");
            if (escape)
                QTest::keyClick(f, Qt::Key_Escape);
            else
                QTest::mouseClick(f->Button1, Qt::LeftButton);
        });
        QString text = "original";
        EXPECT_FALSE(InputString(text, ""));
        EXPECT_EQ(text, "original");
        EXPECT_EQ(title, "String input") << "an empty caption keeps the form's own";
    }
}

TEST_F(InputDialogsTest, GetInputStringGivesTheOriginalUnlessOk)
{
    // One form is executed twice to show it answers each run on its own.
    TfrmStringInput form;
    WhenModal<TfrmStringInput>([](TfrmStringInput* f) { QTest::mouseClick(f->Button1, Qt::LeftButton); });
    EXPECT_EQ(form.GetInputString("gammal", "Namn"), "gammal");
    WhenModal<TfrmStringInput>([](TfrmStringInput* f) {
        f->edInput->setText("ny");
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(form.GetInputString("gammal", "Namn"), "ny");
}

TEST_F(InputDialogsTest, SelectListItem)
{
    TfrmSelectListItem form;
    int idx = 42;
    // An empty list returns false at once, leaving idx and the form's visibility untouched.
    EXPECT_FALSE(form.Execute("Ta bort vy", {}, idx)) << "an empty list is not shown";
    EXPECT_EQ(idx, 42);
    EXPECT_FALSE(form.isVisible());

    struct Case {
        const char* what;
        int select;  // -1: nothing selected
        bool ok;
        bool result;
        int index;
    };
    const Case cases[] = {
        {"OK with the second item", 1, true, true, 1},
        {"OK with nothing selected", -1, true, false, -1},
        {"cancel with an item selected", 2, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString title;
        int count = 0;
        WhenModal<TfrmSelectListItem>([&](TfrmSelectListItem* f) {
            title = f->windowTitle();
            count = f->lbItems->count();
            if (c.select >= 0) {
                // The click goes to the viewport at the centre of the item's rectangle, which is
                // in viewport coordinates.
                const QRect r = f->lbItems->visualItemRect(f->lbItems->item(c.select));
                QTest::mouseClick(f->lbItems->viewport(), Qt::LeftButton, {}, r.center());
            }
            QTest::mouseClick(c.ok ? f->btnOk : f->btnCancel, Qt::LeftButton);
        });
        // Reset every pass, so a value left from the previous case cannot satisfy the check.
        idx = 42;
        EXPECT_EQ(form.Execute("Ta bort vy", {"Vy 1", "Vy 2", "Vy 3"}, idx), c.result);
        EXPECT_EQ(idx, c.index);
        EXPECT_EQ(title, "Ta bort vy");
        EXPECT_EQ(count, 3) << "the list is filled afresh";
    }
}

}  // namespace

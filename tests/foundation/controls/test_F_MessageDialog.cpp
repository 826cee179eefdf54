/*
 * Tests the message dialog and a few helpers around it. Because a modal dialog blocks inside its
 * own event loop, each test first queues an action with WhenModal, which polls by timer until the
 * dialog is up, then acts on it and lets the showing call return. The cases cover the answer given
 * by each button, by Escape and by the close box, a help button that keeps the dialog open, a
 * dialog with no cancel button, line breaks and growth of the body, button positions at 96 dpi,
 * default and cancel numbers out of range, a nesting wait cursor, running queued work and looking
 * up exported functions.
 */
#include "foundation/controls/F_MessageDialog.h"

#include "foundation/L_ProgramInfo.h"
#include "qt_app.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Acts on the modal dialog once it is up; the action must end it.
struct WhenModalPoll {
    std::function<void(TfrmMessageDialog*)> act;
    void operator()() const
    {
        // The top modal widget is cast, so the poll waits until a message dialog is both present
        // and visible.
        auto* dlg = qobject_cast<TfrmMessageDialog*>(QApplication::activeModalWidget());
        if (dlg && dlg->isVisible()) {
            RejectWhenLeftOpen(dlg);
            act(dlg);
        } else {
            // Retries every 5 ms with a copy of itself that carries the same action, until the
            // dialog appears.
            QTimer::singleShot(5, *this);
        }
    }
};

void WhenModal(std::function<void(TfrmMessageDialog*)> act)
{
    // A zero delay starts polling once an event loop runs, which is the dialog's modal loop
    // started by the next call.
    QTimer::singleShot(0, WhenModalPoll{std::move(act)});
}

class MessageDialogTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApp(); }
};

TEST_F(MessageDialogTest, AnswersTheIndexOfTheButtonOrMinusOneForCancelEscapeAndClose)
{
    struct Case {
        const char* what;
        std::function<void(TfrmMessageDialog*)> act;
        int answer;
    };
    const Case cases[] = {
        {"first button", [](TfrmMessageDialog* d) { QTest::mouseClick(d->ButtonArray[0], Qt::LeftButton); }, 0},
        {"second button", [](TfrmMessageDialog* d) { QTest::mouseClick(d->ButtonArray[1], Qt::LeftButton); }, 1},
        {"cancel button", [](TfrmMessageDialog* d) { QTest::mouseClick(d->ButtonArray[2], Qt::LeftButton); }, -1},
        {"Escape", [](TfrmMessageDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, -1},
        {"close box", [](TfrmMessageDialog* d) { d->close(); }, -1},
        {"Enter presses the default", [](TfrmMessageDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // c is captured by reference; the lambda runs during this pass's ShowMessageDialog call,
        // while c still exists.
        WhenModal([&](TfrmMessageDialog* d) {
            ASSERT_EQ(d->ButtonArray.size(), 3u);
            EXPECT_TRUE(d->ButtonArray[0]->isDefault());
            c.act(d);
        });
        // The first button is the default, as Enter answers 0, and the third is the cancel button,
        // so clicking it answers -1 like Escape and the close box.
        EXPECT_EQ(ShowMessageDialog(MtQuestion, "Fråga", "Spara?", {"Ja", "Nej", "Avbryt"}, 0, 0, 2), c.answer);
    }
}

TEST_F(MessageDialogTest, HelpButtonDoesNotCloseTheDialog)
{
    bool stillOpen = false;
    WhenModal([&](TfrmMessageDialog* d) {
        ASSERT_EQ(d->ButtonArray.size(), 3u);
        QPushButton* help = d->ButtonArray[2];
        EXPECT_EQ(help->text(), "Hjälp");
        QTest::mouseClick(help, Qt::LeftButton);
        // Clicked twice, and events processed, to show that repeated help clicks still leave the
        // dialog open.
        QTest::mouseClick(help, Qt::LeftButton);
        ProcessEvents();
        stillOpen = d->isVisible();
        QTest::mouseClick(d->ButtonArray[1], Qt::LeftButton);
    });
    // Two captions give three buttons here, the third one captioned Hjälp; clicking the second
    // answers 1.
    EXPECT_EQ(ShowWarningDialog("Varning", "Text", {"OK", "Avbryt"}, 12345, 0, -1), 1);
    EXPECT_TRUE(stillOpen);
}

TEST_F(MessageDialogTest, WithoutCancelButtonEveryButtonAnswersItsIndexAndEscapeDoesNothing)
{
    // Set so that the empty caption below can be seen to fall back to it.
    ProgramTitle = "Quirnhollow";
    QString caption;
    int buttons = 0;
    bool openAfterEscape = false;
    WhenModal([&](TfrmMessageDialog* d) {
        caption = d->windowTitle();
        buttons = int(d->ButtonArray.size());
        QTest::keyClick(d, Qt::Key_Escape);
        ProcessEvents();
        openAfterEscape = d->isVisible();
        QTest::mouseClick(d->ButtonArray[0], Qt::LeftButton);
    });
    // No captions give a single button; with no cancel button Escape leaves the dialog open and
    // the click answers 0.
    EXPECT_EQ(ShowWarningDialog("", "Mailet skickades inte.", {}, 0, 0, -1), 0);
    EXPECT_EQ(caption, "Quirnhollow") << "an empty caption shows the program title";
    EXPECT_EQ(buttons, 1) << "no captions give one OK button";
    EXPECT_TRUE(openAfterEscape);
}

TEST_F(MessageDialogTest, DollarSignsBreakLinesAndALongBodyMakesTheDialogTaller)
{
    TfrmMessageDialog d;
    d.SetButtons({"Ja", "Nej"});
    const int height = d.height();
    const int buttonTop = d.ButtonArray[0]->y();
    d.SetBody("Första raden.$Andra raden.");
    EXPECT_EQ(d.lblBody->text(), "Första raden.\nAndra raden.");
    EXPECT_EQ(d.lblBody->text().split('\n').size(), 2);
    EXPECT_EQ(d.height(), height) << "two short lines fit";

    // Thirty repeats overflow the label, and "$$$" adds three line breaks before the last
    // sentence.
    d.SetBody(QString("Lång text som bryts. ").repeated(30) + "$$$Slut.");
    const int grow = d.height() - height;
    EXPECT_GT(grow, 0);
    // Buttons move down by exactly the extra height, so they stay below the body.
    EXPECT_EQ(d.ButtonArray[0]->y(), buttonTop + grow);
    EXPECT_EQ(d.ButtonArray[1]->y(), buttonTop + grow);
    EXPECT_GE(d.lblBody->height(), d.lblBody->heightForWidth(d.lblBody->width()));

    d.SetBody("<b>not bold</b>");
    EXPECT_EQ(d.lblBody->textFormat(), Qt::PlainText) << "message texts are never read as markup";
}

TEST_F(MessageDialogTest, ButtonLayout)
{
    TfrmMessageDialog probe;
    // The expected pixel positions hold only at 96 dpi, so other scales skip the test.
    if (probe.ScaleForMonitor(96) != 96)
        GTEST_SKIP() << "laid out for 96 pixels per inch";
    struct Case {
        QStringList captions;
        std::vector<int> lefts;
        int width;
    };
    const Case cases[] = {
        {{"OK"}, {3 + (294 - 68) / 2 + 8}, 300},
        {{"A", "B", "C", "D"}, {9, 80, 151, 222}, 300},
        // 3 + 294 - 444 + 8 = -139: wider by 8 + 139, buttons from 6.
        {{"1", "2", "3", "4", "5", "6"}, {6, 77, 148, 219, 290, 361}, 300 + 147},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captions.join(",").toStdString());
        TfrmMessageDialog d;
        d.SetButtons(c.captions);
        ASSERT_EQ(d.ButtonArray.size(), c.lefts.size());
        for (size_t i = 0; i < c.lefts.size(); ++i) {
            EXPECT_EQ(d.ButtonArray[i]->x(), c.lefts[i]) << i;
            // Every button sits at 3 + 71 + 6 = 80 from the top.
            EXPECT_EQ(d.ButtonArray[i]->y(), 3 + 71 + 6);
            EXPECT_EQ(d.ButtonArray[i]->size(), QSize(68, 25));
        }
        EXPECT_EQ(d.width(), c.width);
        // The message panel is always 6 narrower than the dialog.
        EXPECT_EQ(d.MessagePanel->width(), c.width - 6);
    }
}

TEST_F(MessageDialogTest, DefaultAndCancelNumbersOutOfRangeAreIgnored)
{
    TfrmMessageDialog d;
    d.SetButtons({"A", "B"});
    d.SetDefaultButton(1);
    // 5 and -1 are out of range for two buttons and leave button 1 as the default.
    d.SetDefaultButton(5);
    d.SetDefaultButton(-1);
    EXPECT_FALSE(d.ButtonArray[0]->isDefault());
    EXPECT_TRUE(d.ButtonArray[1]->isDefault());
    d.SetCancelButton(0);
    // 2 is out of range and ignored, so button 0 stays the cancel button and Escape answers -1.
    d.SetCancelButton(2);
    WhenModal([](TfrmMessageDialog* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
    EXPECT_EQ(d.Execute(), -1);
    WhenModal([](TfrmMessageDialog* dlg) { QTest::mouseClick(dlg->ButtonArray[1], Qt::LeftButton); });
    // The same dialog object runs a second time and answers the clicked button.
    EXPECT_EQ(d.Execute(), 1) << "a dialog can be shown again";
}

TEST_F(MessageDialogTest, WaitCursorNests)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    BeginWaitCursor();
    BeginWaitCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndWaitCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << "still inside the outer pair";
    EndWaitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // An End without a matching Begin leaves the depth at 0 instead of going negative.
    EndWaitCursor();
    EXPECT_EQ(WaitCursorDepth(), 0);
    BeginWaitCursor();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "an unbalanced End did not spoil the count";
    EndWaitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MessageDialogTest, MessageDialogShowsTheArrowOverAWaitCursorAndRestoresIt)
{
    // A wait cursor is on while the dialog shows; inside, the arrow is expected, and afterwards
    // the wait cursor is back.
    BeginWaitCursor();
    Qt::CursorShape during = Qt::BlankCursor;
    WhenModal([&](TfrmMessageDialog* d) {
        during = QGuiApplication::overrideCursor()->shape();
        d->close();
    });
    ShowMessageDialog(MtError, "Fel", "Något gick fel.", {"OK"}, 0, 0, -1);
    EXPECT_EQ(during, Qt::ArrowCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndWaitCursor();
}

TEST_F(MessageDialogTest, ProcessPendingMessagesRunsQueuedWork)
{
    bool ran = false;
    // Queued with zero delay, so it runs only when pending events are processed.
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_TRUE(ProcessPendingMessages());
    EXPECT_TRUE(ran);
}

TEST(SystemQueries, IsFunctionExported)
{
    struct Case {
        const char* library;
        const char* function;
        bool exported;
    };
    const Case cases[] = {
        {"libc.so.6", "printf", true},
        {"libc.so.6", "no_such_function_here", false},
        {"libm.so.6", "cos", true},
        {"libquirnhollow_missing.so", "anything", false},
        {"", "printf", true},  // the program itself and what it has loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.function);
        EXPECT_EQ(IsFunctionExported(c.library, c.function), c.exported);
    }
}

}  // namespace

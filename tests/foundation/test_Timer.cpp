/*
 * Checks TThreadTimer, made by Create from a handler, an interval in milliseconds and a
 * single-shot flag. The handler runs through the main thread's event loop, which the tests drive
 * with PumpUntil and PumpPast. A single-shot timer fires once and then frees itself, and a
 * repeating one fires until Terminate. SetActive(false) skips ticks without ending the timer. A
 * QPointer holds each timer so that its freeing can be seen as the pointer turning null.
 */
#include "foundation/Timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "event_loop_support.h"

namespace {


class ThreadTimerTest : public ::testing::Test {
protected:
    // Run before every test, so the core application exists before any timer is made or the loop
    // is pumped.
    void SetUp() override { EnsureCoreApp(); }
};

TEST_F(ThreadTimerTest, OnceFiresExactlyOnceAfterItsIntervalAndFreesItself)
{
    int calls = 0;
    qint64 firedAt = -1;
    QElapsedTimer clock;
    clock.start();
    // The QPointer turns null when the timer deletes itself, which the last check relies on.
    QPointer<TThreadTimer> timer = TThreadTimer::Create(
        [&] {
            ++calls;
            firedAt = clock.elapsed();
        },
        100, true);
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->Active());
    ASSERT_TRUE(PumpUntil([&] { return calls > 0; }, HangGuardMs));
    // Pumping one more interval after the first call would show a second call if the single-shot
    // timer fired again.
    PumpPast(100); // past a second interval
    EXPECT_EQ(calls, 1);
    // 95 instead of 100 leaves a few milliseconds of slack for how the elapsed clock and the timer
    // measure time.
    EXPECT_GE(firedAt, 95);
    EXPECT_TRUE(timer.isNull()) << "a finished timer frees itself";
}

TEST_F(ThreadTimerTest, InactiveRepeatingTimerSkipsTicksAndResumes)
{
    int calls = 0;
    QPointer<TThreadTimer> timer = TThreadTimer::Create([&] { ++calls; }, 20, false);
    ASSERT_TRUE(PumpUntil([&] { return calls >= 3; }, HangGuardMs));

    // While inactive, the repeating timer keeps running and only skips calling the handler.
    timer->SetActive(false);
    const int before = calls;
    PumpPast(100); // past five intervals
    EXPECT_EQ(calls, before);
    ASSERT_FALSE(timer.isNull()) << "an inactive timer keeps running";

    timer->SetActive(true);
    EXPECT_TRUE(PumpUntil([&] { return calls >= before + 2; }, HangGuardMs));

    // Terminate ends the repeating timer and frees it, so no further call is made and the pointer
    // becomes null.
    timer->Terminate();
    const int atEnd = calls;
    PumpPast(60);
    EXPECT_EQ(calls, atEnd);
    EXPECT_TRUE(timer.isNull());
}

TEST_F(ThreadTimerTest, EndsWithoutCallingInTheseCases)
{
    struct Case {
        const char* what;
        bool once;
        bool withHandler;
        bool deactivate;
        bool terminate;
    };
    const Case cases[] = {
        {"single shot deactivated before its interval", true, true, true, false},
        {"repeating timer terminated before its interval", false, true, false, true},
        {"repeating timer without a handler", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        TOnTimerProc handler;
        if (c.withHandler)
            handler = [&] { ++calls; };
        // In the third case the handler is empty, and the timer must still end on its own.
        QPointer<TThreadTimer> timer = TThreadTimer::Create(handler, 30, c.once);
        if (c.deactivate)
            timer->SetActive(false);
        if (c.terminate)
            timer->Terminate();
        // Each case must end with the timer freed and the handler never called.
        EXPECT_TRUE(PumpUntil([&] { return timer.isNull(); }, HangGuardMs));
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(ThreadTimerTest, HandlerMayTerminateItsOwnTimer)
{
    int calls = 0;
    QPointer<TThreadTimer> timer;
    timer = TThreadTimer::Create(
        [&] {
            ++calls;
            // Terminating from inside the handler allows exactly one call, even though 30 ms of
            // pumping covers three more 10 ms intervals.
            timer->Terminate();
        },
        10, false);
    EXPECT_TRUE(PumpUntil([&] { return timer.isNull(); }, HangGuardMs));
    PumpPast(30);
    EXPECT_EQ(calls, 1);
}

TEST_F(ThreadTimerTest, CreatedOnAnotherThreadRunsOnTheMainThread)
{
    QThread* mainThread = QCoreApplication::instance()->thread();
    QThread* ranOn = nullptr;
    // The worker thread has ended before the timer fires, yet the handler still runs on the main
    // thread's loop.
    std::thread worker([&] { TThreadTimer::Create([&] { ranOn = QThread::currentThread(); }, 10, true); });
    worker.join();
    EXPECT_TRUE(PumpUntil([&] { return ranOn != nullptr; }, HangGuardMs));
    EXPECT_EQ(ranOn, mainThread);
}

}  // namespace

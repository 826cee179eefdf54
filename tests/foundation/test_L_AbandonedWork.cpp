// What cancelled work leaves behind: a call made through RunAbandonable is
// waited for, its exception passed on; once the cancel flag is set, it is
// left running while the caller goes on, joined by the TAbandonedWork, and
// its failure logged. The owner joins its threads before it frees its
// objects, on whichever thread frees it (the disposer's). And the poll of a
// cancel flag in a loop.
#include "foundation/L_AbandonedWork.h"
#include "foundation/L_Disposer.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// A call that waits until the test lets it go.
struct TGate {
    std::promise<void> Open;
    std::shared_future<void> Opened = Open.get_future().share();
};

// The warnings logged while it lives.
class TWarnings {
public:
    TWarnings() { Previous = qInstallMessageHandler(&TWarnings::Note); }
    ~TWarnings() { qInstallMessageHandler(Previous); }
    static QString Text()
    {
        std::lock_guard<std::mutex> L(Lock);
        return Noted;
    }

private:
    static void Note(QtMsgType AType, const QMessageLogContext&, const QString& AText)
    {
        std::lock_guard<std::mutex> L(Lock);
        if (AType == QtWarningMsg)
            Noted += AText + QLatin1Char('\n');
    }
    static inline std::mutex Lock;
    static inline QString Noted;
    QtMessageHandler Previous;
};

} // namespace

TEST(AbandonedWork, RunAbandonableLeavesACancelledCallToTheOwner)
{
    std::atomic<bool> Cancel{false};
    TAbandonedWork Abandoned;
    TWorkControl C;
    C.Cancel = &Cancel;
    const QString What = QStringLiteral("A test call");

    int Value = 0;
    EXPECT_TRUE(RunAbandonable(C, &Abandoned, What, [&Value] { Value = 7; }));
    EXPECT_EQ(Value, 7);
    EXPECT_THROW(RunAbandonable(C, &Abandoned, What, [] { throw std::runtime_error("failed"); }),
                 std::runtime_error);

    // The caller returns while the call still waits.
    const auto Gate = std::make_shared<TGate>();
    const auto Ended = std::make_shared<std::atomic<bool>>(false);
    Cancel = true;
    EXPECT_FALSE(RunAbandonable(C, &Abandoned, What, [Gate, Ended] {
        Gate->Opened.wait();
        *Ended = true;
    }));
    EXPECT_FALSE(*Ended);
    Gate->Open.set_value();
    Abandoned.Join();
    EXPECT_TRUE(*Ended);

    // Without an owner the call is made on the caller's thread.
    Value = 0;
    EXPECT_TRUE(RunAbandonable(C, nullptr, What, [&Value] { Value = 3; }));
    EXPECT_EQ(Value, 3);
}

// A call that fails after its caller has left is told in the log, by what
// it was and its message; one the caller waits for is not logged (it is
// raised to the caller).
TEST(AbandonedWork, AFailureAfterTheCallerLeftIsLogged)
{
    const TWarnings Warnings;
    std::atomic<bool> Cancel{false};
    TWorkControl C;
    C.Cancel = &Cancel;
    {
        TAbandonedWork Abandoned;
        EXPECT_THROW(RunAbandonable(C, &Abandoned, QStringLiteral("A waited call"),
                                    [] { throw std::runtime_error("raised to the caller"); }),
                     std::runtime_error);
        const auto Gate = std::make_shared<TGate>();
        Cancel = true;
        EXPECT_FALSE(RunAbandonable(C, &Abandoned, QStringLiteral("A long union"), [Gate] {
            Gate->Opened.wait();
            throw std::runtime_error("no memory for the union");
        }));
        Gate->Open.set_value();
    }
    const QString Log = TWarnings::Text();
    EXPECT_TRUE(Log.contains(QStringLiteral("A long union"))) << Log.toStdString();
    EXPECT_TRUE(Log.contains(QStringLiteral("no memory for the union"))) << Log.toStdString();
    EXPECT_FALSE(Log.contains(QStringLiteral("raised to the caller"))) << Log.toStdString();
}

// Objects handed in before and after a running thread are freed only once
// the thread has ended, on the disposer's thread: the caller that hands the
// owner over goes on while the thread still runs.
TEST(AbandonedWork, JoinsItsThreadsBeforeItFreesItsObjectsOffTheCallersThread)
{
    struct TFreed {
        std::mutex Lock;
        int Count = 0;
        int BeforeTheThreadEnded = 0;
        int OnTheCallersThread = 0;
    };
    struct TNoted {
        TNoted(TFreed& AFreed, const std::atomic<bool>& AEnded) : Freed(AFreed), Ended(AEnded) {}
        ~TNoted()
        {
            std::lock_guard<std::mutex> L(Freed.Lock);
            ++Freed.Count;
            Freed.BeforeTheThreadEnded += Ended ? 0 : 1;
            Freed.OnTheCallersThread += std::this_thread::get_id() == Caller ? 1 : 0;
        }
        TFreed& Freed;
        const std::atomic<bool>& Ended;
        std::thread::id Caller = std::this_thread::get_id();
    };
    TFreed Freed;
    std::atomic<bool> Ended{false};
    TGate Gate;
    {
        TDisposer Disposer;
        auto Abandoned = std::make_unique<TAbandonedWork>();
        Abandoned->Keep(std::make_shared<TNoted>(Freed, Ended));
        Abandoned->AddThread(std::thread([&] {
            Gate.Opened.wait();
            Ended = true;
        }));
        Abandoned->Keep(std::make_unique<TNoted>(Freed, Ended));
        // Tells when the disposer has begun to free the owner: the thread
        // ends only after that.
        struct THolder {
            ~THolder()
            {
                Freeing.set_value();
                Abandoned.reset();
            }
            std::promise<void> Freeing;
            std::unique_ptr<TAbandonedWork> Abandoned;
        };
        auto Holder = std::make_unique<THolder>();
        Holder->Abandoned = std::move(Abandoned);
        std::future<void> Freeing = Holder->Freeing.get_future();
        Disposer.Dispose(std::move(Holder));
        Freeing.wait();
        {
            std::lock_guard<std::mutex> L(Freed.Lock);
            EXPECT_EQ(Freed.Count, 0);
        }
        Gate.Open.set_value();
        Disposer.Wait();
    }
    EXPECT_EQ(Freed.Count, 2);
    EXPECT_EQ(Freed.BeforeTheThreadEnded, 0);
    EXPECT_EQ(Freed.OnTheCallersThread, 0);
}

// A poll finds the flag at the first call and within CancelPollCalls calls
// of its being set; once found, at every call; never without a flag.
TEST(AbandonedWork, CancelPollFindsTheFlagWithinItsCalls)
{
    struct TCase {
        int SetAfter; // calls made before the flag is set (-1: never)
    };
    for (const TCase Case : {TCase{0}, TCase{1}, TCase{63}, TCase{64}, TCase{1000}, TCase{-1}}) {
        std::atomic<bool> Cancel{false};
        TCancelPoll Poll(&Cancel);
        for (int i = 0; i < Case.SetAfter; ++i)
            ASSERT_FALSE(Poll()) << Case.SetAfter << " " << i;
        if (Case.SetAfter < 0) {
            TCancelPoll None(nullptr);
            for (int i = 0; i < 3 * CancelPollCalls; ++i)
                ASSERT_FALSE(None());
            continue;
        }
        Cancel = true;
        int Calls = 1;
        while (!Poll())
            ASSERT_LE(++Calls, CancelPollCalls) << Case.SetAfter;
        EXPECT_TRUE(Poll()) << Case.SetAfter;
        if (Case.SetAfter == 0) {
            EXPECT_EQ(Calls, 1);
        }
    }
}

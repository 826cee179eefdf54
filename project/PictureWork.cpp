#include "project/PictureWork.h"

#include "foundation/L_AbandonedWork.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>
#include <system_error>

struct TPictureWorkState {
    TPictureJob Job;
    TPictureWorkControl Control;
    // Everything has ended and Result is written (under Lock).
    std::atomic<bool> Ended{false};
    std::mutex Lock;
    std::condition_variable EndSeen;
    TPictureRead Result;
};

namespace {

std::atomic<int> RunningJobs{0};

std::mutex LastEndLock;
TPictureJobEnd LastEnd;

TAbandonedWork& LeftWork()
{
    static TAbandonedWork Left;
    return Left;
}

// Joins the jobs left by a cancel while the application object still
// stands: a decoder ending then may still use Qt's image plugins.
void JoinLeftWork()
{
    LeftWork().Join();
}

void Run(TPictureWorkState& S) noexcept
{
    TPictureRead Made;
    try {
        Made = S.Job(S.Control);
    } catch (...) {
        // Told as a picture that could not be made.
        Made = TPictureRead();
    }
    {
        const TPictureJobEnd End{S.Control.Progress.load(std::memory_order_relaxed), S.Control.Cancelled()};
        std::lock_guard<std::mutex> Guard(LastEndLock);
        LastEnd = End;
    }
    // What the job holds (a document, a file) goes here, on its own thread,
    // and so does what a cancelled job made.
    try {
        S.Job = nullptr;
    } catch (...) {
        // A job's closure that fails to go is only a leak.
    }
    if (S.Control.Cancelled())
        Made = TPictureRead();
    {
        std::lock_guard<std::mutex> Guard(S.Lock);
        S.Result = std::move(Made);
        S.Ended.store(true, std::memory_order_release);
    }
    S.EndSeen.notify_all();
    RunningJobs.fetch_sub(1);
}

} // namespace

TPictureWork::TPictureWork(TPictureJob AJob) : FState(std::make_shared<TPictureWorkState>())
{
    FState->Job = std::move(AJob);
}

TPictureWork::~TPictureWork()
{
    if (!FThread.joinable())
        return;
    if (FState->Ended.load(std::memory_order_acquire)) {
        FThread.join();
        return;
    }
    FState->Control.Cancel.store(true);
    static std::once_flag Registered;
    std::call_once(Registered, [] {
        if (QCoreApplication::instance() != nullptr)
            qAddPostRoutine(JoinLeftWork);
    });
    LeftWork().AddThread(std::move(FThread));
}

void TPictureWork::Start()
{
    if (FThread.joinable() || FState->Ended || !FState->Job)
        return;
    RunningJobs.fetch_add(1);
    try {
        // The worker owns the state with this object, so that a job left by
        // a cancel keeps what it works on.
        FThread = std::thread([State = FState] { Run(*State); });
    } catch (const std::system_error&) {
        Run(*FState);
    } catch (...) {
        RunningJobs.fetch_sub(1);
        throw;
    }
}

bool TPictureWork::Ended() const noexcept
{
    return FState->Ended.load(std::memory_order_acquire);
}

bool TPictureWork::WaitFor(std::chrono::milliseconds AMax) const
{
    std::unique_lock<std::mutex> Guard(FState->Lock);
    return FState->EndSeen.wait_for(Guard, AMax, [this] { return FState->Ended.load(std::memory_order_acquire); });
}

int TPictureWork::Progress() const noexcept
{
    if (Ended())
        return 100;
    return FState->Control.Progress.load(std::memory_order_relaxed);
}

TPictureRead TPictureWork::TakeResult()
{
    if (!Ended())
        return TPictureRead();
    if (FThread.joinable())
        FThread.join();
    std::lock_guard<std::mutex> Guard(FState->Lock);
    return std::move(FState->Result);
}

int TPictureWork::Running() noexcept
{
    return RunningJobs.load();
}

TPictureJobEnd TPictureWork::LastJobEnd()
{
    std::lock_guard<std::mutex> Guard(LastEndLock);
    return LastEnd;
}

#include "foundation/L_Disposer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

// Nice steps below the threads that hand objects over: the work that goes
// on gets the processor first, and the freeing still keeps up with a
// restart every few seconds on a busy machine (at the lowest priority,
// beside other work, it would not end for minutes while the memory waits).
constexpr int DisposerNiceSteps = 10;

void LowerThisThreadsPriority() noexcept
{
    // On Linux the nice value of one thread is set through its thread ID.
    const auto Tid = static_cast<id_t>(gettid());
    errno = 0;
    const int Now = getpriority(PRIO_PROCESS, Tid);
    if (errno != 0)
        return;
    // Not lowered: the freeing runs at the priority of the work.
    (void)setpriority(PRIO_PROCESS, Tid, std::min(Now + DisposerNiceSteps, 19));
}

} // namespace

TDisposer::~TDisposer()
{
    {
        std::lock_guard<std::mutex> Lock(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    // The thread frees what is queued before it ends.
    if (FThread.joinable())
        FThread.join();
    // Anything left when no thread could be had.
    FQueue.clear();
}

void TDisposer::Hand(std::unique_ptr<THeld> AHeld) noexcept
{
    std::unique_lock<std::mutex> Lock(FLock);
    try {
        if (!FThread.joinable())
            FThread = std::thread([this] { Run(); });
        FQueue.push_back(std::move(AHeld));
    } catch (...) {
        // No thread or no memory for the queue now: freed here.
        Lock.unlock();
        AHeld.reset();
        return;
    }
    Lock.unlock();
    FWake.notify_one();
}

void TDisposer::Run() noexcept
{
    LowerThisThreadsPriority();
    std::unique_lock<std::mutex> Lock(FLock);
    for (;;) {
        FWake.wait(Lock, [this] { return FStopping || !FQueue.empty(); });
        if (FQueue.empty())
            return;
        std::unique_ptr<THeld> Held = std::move(FQueue.front());
        FQueue.pop_front();
        ++FFreeing;
        Lock.unlock();
        Held.reset();
        Lock.lock();
        --FFreeing;
        if (FQueue.empty())
            FDone.notify_all();
    }
}

void TDisposer::Wait() noexcept
{
    std::unique_lock<std::mutex> Lock(FLock);
    FDone.wait(Lock, [this] { return FQueue.empty() && FFreeing == 0; });
}

int TDisposer::Pending() const noexcept
{
    std::lock_guard<std::mutex> Lock(FLock);
    return int(FQueue.size()) + FFreeing;
}

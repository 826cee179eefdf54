#include "foundation/L_Disposer.h"

#include <system_error>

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

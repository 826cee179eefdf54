#include "foundation/L_Disposer.h"

#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Freed last of what was handed over before it: gives the free memory of
// the heap back to the system.
struct TMemoryReturn {
    TMemoryReturn() = default;
    TMemoryReturn(const TMemoryReturn&) = delete;
    TMemoryReturn& operator=(const TMemoryReturn&) = delete;
    ~TMemoryReturn()
    {
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
    }
};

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

void TDisposer::ReturnMemory() noexcept
{
    // Without a thread of its own the note would be freed here, on the
    // caller's thread, which is not to spend the time.
    if (!FThread.joinable())
        return;
    try {
        Dispose(std::make_unique<TMemoryReturn>());
    } catch (...) {
        // No memory for the note: there is nothing to give back either.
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

#pragma once
// What the passes of the contour calculation share: how a pass is told to
// stop and where it reports its progress, the threads it may use, and the
// margin around a clip's grid.
//
// The passes (ContourClipping.h, ContourIslands.h, ClassBorderLines.h) take
// lists and give lists; TContourGenerator runs them in their order and owns
// what they work on. A pass tests the cancel flag in every loop that may run
// long; once it is set, the pass stops at its next test and its result is
// incomplete (the caller drops it).

#include <QString>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

struct TContourPassControl {
    // Set from any thread: the pass stops at its next test. Null: never.
    const std::atomic<bool>* Cancel = nullptr;
    // A share of the calculation's progress (of 100) and a text (empty:
    // the text stays); may be empty. Called on any thread of the pass.
    std::function<void(double AShare, const QString& AText)> Progress;
    // The most threads the pass may use (at least 1).
    int Threads = 1;

    bool Cancelled() const noexcept { return Cancel != nullptr && Cancel->load(std::memory_order_relaxed); }
    void Report(double AShare, const QString& AText) const
    {
        if (Progress)
            Progress(AShare, AText);
    }
};

// Far wider than the grid of a clip at map coordinates (about 1e-9 m): a
// polygon whose bounds lie farther than this from another's gives no piece
// in a clip with it.
inline constexpr double ClipMargin = 1e-3;

// Runs AWork(i, slot) once for every i in [0, ACount), on up to AThreads
// threads: this one (slot 0) and as many more as there is work for and the
// system gives (slots 1 ..). Indices are handed out in ascending order; each
// slot is one thread, so a slot's scratch is used by one thread at a time.
// The first exception raised stops the handing out, and is raised here once
// every thread has ended.
template <typename F>
void ForEachIndex(int ACount, int AThreads, F&& AWork)
{
    std::atomic<int> Next{0};
    std::mutex ErrorLock;
    std::exception_ptr Error;
    const auto Run = [&](int ASlot) {
        for (int i = Next.fetch_add(1); i < ACount; i = Next.fetch_add(1)) {
            try {
                AWork(i, ASlot);
            } catch (...) {
                std::lock_guard<std::mutex> Lock(ErrorLock);
                if (!Error)
                    Error = std::current_exception();
                Next.store(ACount);
                return;
            }
        }
    };
    std::vector<std::thread> Threads;
    const int Count = std::min(AThreads, ACount);
    Threads.reserve(size_t(std::max(Count - 1, 0)));
    for (int t = 1; t < Count; ++t) {
        try {
            Threads.emplace_back(Run, t);
        } catch (const std::system_error&) {
            // No more threads now (a busy machine): those running, this
            // one among them, do the work. Leaving here would end the
            // program on the threads already running.
            break;
        }
    }
    Run(0);
    for (std::thread& T : Threads)
        T.join();
    if (Error)
        std::rethrow_exception(Error);
}

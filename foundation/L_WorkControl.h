#pragma once
// Long work under the control of its caller (the contour calculation, its
// steps and passes, the indexes they build): one TWorkControl tells a piece
// of work when to stop, where to report its progress, how many threads it
// may use and whether it may take its fast paths.
//
// Stopping. The cancel flag is polled between blocks of the work, so that
// the work stops soon after the flag is set (IsCancelled is the one test of
// it; a loop of many short items polls through a TCancelPoll). Work that
// its control stops answers false and raises nothing; what it has written
// so far is incomplete, and the caller drops it.
//
// Memory touched for the first time costs a page fault per 4 KB page, tens
// of microseconds each on some virtual machines: filling a block of
// megabytes in one go holds a cancel up for tens of milliseconds. Large
// arrays are therefore grown in blocks of 64 KB with the flag polled
// between them (GrowCancellable), and large copies made alike
// (CopyCancellable).
//
// What stopped work leaves behind (the threads of calls it could not stop,
// the structures it had made) is not the control's: L_AbandonedWork.h.
//
// Fast paths. A pass whose plain way is slow on large input takes quicker
// ways there (an index, one clip for many operands, one walk for many
// rings). They give the same result (the same regions, to the rounding of
// a clip), and with Fast off the pass takes its plain way throughout, so
// that a test can compare the two.

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Set (null: never).
inline bool IsCancelled(const std::atomic<bool>* ACancel) noexcept
{
    return ACancel != nullptr && ACancel->load(std::memory_order_relaxed);
}

struct TWorkControl {
    // Set from any thread: the work stops at its next test. Null: never.
    const std::atomic<bool>* Cancel = nullptr;
    // A share of the whole work's progress (of 100) and a text (empty: the
    // text stays); may be empty. Called on any thread of the work.
    std::function<void(double AShare, const QString& AText)> Progress{};
    // The most threads the work may use (at least 1).
    int Threads = 1;
    // The fast paths of the passes; off: their plain ways (for tests).
    bool Fast = true;

    bool Cancelled() const noexcept { return IsCancelled(Cancel); }
    void Report(double AShare, const QString& AText) const
    {
        if (Progress)
            Progress(AShare, AText);
    }
};

// Tests a cancel flag in a loop every CancelPollCalls calls, the first
// call included: an item of the loops that use it takes at most a few
// microseconds, so that a cancel waits well under a millisecond, and the
// test costs nothing beside the item.
inline constexpr int CancelPollCalls = 64;

class TCancelPoll {
public:
    explicit TCancelPoll(const std::atomic<bool>* ACancel) noexcept : FCancel(ACancel) {}
    explicit TCancelPoll(const TWorkControl& AControl) noexcept : FCancel(AControl.Cancel) {}
    // The flag was found set (tested at this call or at one of the last
    // CancelPollCalls); once found, at every call.
    bool operator()() noexcept
    {
        if (FCalls > 0) {
            --FCalls;
            return false;
        }
        if (IsCancelled(FCancel))
            return true;
        FCalls = CancelPollCalls - 1;
        return false;
    }

private:
    const std::atomic<bool>* FCancel;
    int FCalls = 0;
};

// Entries of T in one block of the cancellable work (64 KB).
template <class T>
constexpr std::size_t CancelBlock = std::max<std::size_t>(1, 65536 / sizeof(T));

// V grown to N entries, the new ones AValue; false, and V shorter, once the
// flag is set.
template <class T>
bool GrowCancellable(std::vector<T>& V, std::size_t N, const T& AValue, const std::atomic<bool>* ACancel)
{
    V.reserve(N);
    while (V.size() < N) {
        if (IsCancelled(ACancel))
            return false;
        V.insert(V.end(), std::min(CancelBlock<T>, N - V.size()), AValue);
    }
    return true;
}

// V made a copy of AFrom a block at a time; false, and V shorter, once the
// flag is set.
template <class T>
bool CopyCancellable(std::vector<T>& V, const std::vector<T>& AFrom, const std::atomic<bool>* ACancel)
{
    V.clear();
    V.reserve(AFrom.size());
    while (V.size() < AFrom.size()) {
        if (IsCancelled(ACancel))
            return false;
        const auto From = AFrom.begin() + std::ptrdiff_t(V.size());
        V.insert(V.end(), From, From + std::ptrdiff_t(std::min(CancelBlock<T>, AFrom.size() - V.size())));
    }
    return true;
}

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
    Threads.reserve(std::size_t(std::max(Count - 1, 0)));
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

#pragma once
// Long work under the control of its caller (the contour calculation, its
// steps and passes, the indexes they build): one TWorkControl tells a piece
// of work when to stop, where to report its progress, how many threads it
// may use and whether it may take its fast paths.
//
// Stopping. The cancel flag is polled between blocks of the work, so that
// the work stops soon after the flag is set (IsCancelled is the one test of
// it). Work that its control stops answers false and raises nothing; what it
// has written so far is incomplete, and the caller drops it.
//
// Memory touched for the first time costs a page fault per 4 KB page, tens
// of microseconds each on some virtual machines: filling a block of
// megabytes in one go holds a cancel up for tens of milliseconds. Large
// arrays are therefore grown in blocks of 64 KB with the flag polled
// between them (GrowCancellable), and large copies made alike
// (CopyCancellable).
//
// Calls that cannot poll the flag (into a library) and may take long on
// large input: RunAbandonable runs such a call on a thread of its own while
// the caller waits polling the flag; once the flag is set, the caller goes
// on at once and leaves the call to end on its thread, which the control's
// TLeftOverWork (owned by whoever owns the call's input) joins before the
// input is freed.
//
// Fast paths. A pass whose plain way is slow on large input takes quicker
// ways there (an index, one clip for many operands, one walk for many
// rings). They give the same result (the same regions, to the rounding of
// a clip), and with Fast off the pass takes its plain way throughout, so
// that a test can compare the two.

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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

// The threads of abandoned calls (see RunAbandonable); destroying it waits
// until they have ended.
class TLeftOverWork {
public:
    TLeftOverWork() = default;
    ~TLeftOverWork() { Join(); }
    TLeftOverWork(const TLeftOverWork&) = delete;
    TLeftOverWork& operator=(const TLeftOverWork&) = delete;

    // Takes AThread; joins it here when it cannot be kept.
    void Add(std::thread&& AThread) noexcept
    {
        std::lock_guard<std::mutex> Lock(FLock);
        try {
            FThreads.push_back(std::move(AThread));
        } catch (...) {
            AThread.join();
        }
    }
    // Waits until every thread taken has ended.
    void Join() noexcept
    {
        std::lock_guard<std::mutex> Lock(FLock);
        for (std::thread& T : FThreads)
            T.join();
        FThreads.clear();
    }

private:
    std::mutex FLock;
    std::vector<std::thread> FThreads;
};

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
    // Where RunAbandonable leaves a call it stops waiting for; null: such
    // calls are made on the caller's thread and waited for.
    TLeftOverWork* LeftOver = nullptr;
    // Takes what work stopped by the flag had made, to be freed where it
    // does not hold up the cancel (freeing a large pass's structures takes
    // longer than anything between two tests); called on any thread of the
    // work; empty: freed at once.
    std::function<void(std::shared_ptr<void>)> Leave{};

    bool Cancelled() const noexcept { return IsCancelled(Cancel); }
    // AWork to Leave (freed here without one).
    void LeaveBehind(std::shared_ptr<void> AWork) const
    {
        if (Leave)
            Leave(std::move(AWork));
    }
    void Report(double AShare, const QString& AText) const
    {
        if (Progress)
            Progress(AShare, AText);
    }
};

// Calls AWork and answers true, or false once AControl's flag is set while
// it runs. With a LeftOver and a flag, AWork runs on a thread of its own,
// and a cancel leaves it running there (LeftOver joins it): AWork must then
// own what it writes and reach only what LeftOver's owner keeps until it
// has joined. An exception AWork raises passes to the caller (dropped once
// the call is left). Meant for a few long calls: each costs a thread.
template <class F>
bool RunAbandonable(const TWorkControl& AControl, F AWork)
{
    if (AControl.LeftOver == nullptr || AControl.Cancel == nullptr) {
        AWork();
        return true;
    }
    struct TState {
        std::mutex Lock;
        std::condition_variable Ended;
        bool bEnded = false;
        std::exception_ptr Error;
    };
    const auto State = std::make_shared<TState>();
    const auto Work = std::make_shared<F>(std::move(AWork));
    std::thread T;
    try {
        T = std::thread([State, Work] {
            std::exception_ptr Error;
            try {
                (*Work)();
            } catch (...) {
                Error = std::current_exception();
            }
            std::lock_guard<std::mutex> Lock(State->Lock);
            State->Error = Error;
            State->bEnded = true;
            State->Ended.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread now (a busy machine): the call is made here.
        (*Work)();
        return true;
    }
    std::unique_lock<std::mutex> Lock(State->Lock);
    while (!State->bEnded) {
        if (AControl.Cancelled()) {
            Lock.unlock();
            AControl.LeftOver->Add(std::move(T));
            return false;
        }
        State->Ended.wait_for(Lock, std::chrono::milliseconds(1));
    }
    Lock.unlock();
    T.join();
    if (State->Error)
        std::rethrow_exception(State->Error);
    return true;
}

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

#pragma once
// TAbandonedWork: the one owner of what a cancelled piece of work leaves
// behind, so that the cancel need not wait for it.
//
// It owns two things. The threads of abandoned calls: RunAbandonable runs a
// call that cannot poll the cancel flag (into a library) on a thread of its
// own, and once the flag is set the caller goes on and hands the thread
// here. And the objects the stopped work had made: freeing a large pass's
// structures takes longer than anything between two cancel tests, so they
// are kept here and freed with the owner.
//
// Order. Destroying it joins every thread first and frees the objects
// after, whatever the order they were handed in: an abandoned call may
// still read what it was given (the operands of a clip among the kept
// objects), so nothing it may reach is freed while it runs. The order is
// the type's, not that of the members of whoever holds it; its holder
// joins (Join) before freeing anything else an abandoned call may read.
//
// Where it is freed: with its holder. The contour calculation's holder
// goes to a disposer (L_Disposer.h), so that the joins and the freeing run
// there and not on the thread that cancelled.
//
// Threads: Keep, AddThread and Join may be called from any thread.

#include "foundation/L_WorkControl.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

class TAbandonedWork {
public:
    TAbandonedWork() = default;
    // Joins every thread, then frees the objects.
    ~TAbandonedWork();
    TAbandonedWork(const TAbandonedWork&) = delete;
    TAbandonedWork& operator=(const TAbandonedWork&) = delete;

    // Keeps AObject (null: nothing) until the owner goes; freed at once when
    // there is no memory to note it.
    void Keep(std::shared_ptr<void> AObject) noexcept;
    // Takes AThread; joins it here when it cannot be noted.
    void AddThread(std::thread&& AThread) noexcept;
    // Waits until every thread taken has ended (the objects stay).
    void Join() noexcept;

private:
    std::mutex FLock;
    std::vector<std::thread> FThreads;
    std::vector<std::shared_ptr<void>> FObjects;
};

// AObject to AAbandoned; freed here without one.
inline void Abandon(TAbandonedWork* AAbandoned, std::shared_ptr<void> AObject) noexcept
{
    if (AAbandoned != nullptr)
        AAbandoned->Keep(std::move(AObject));
}

// Logs the failure of an abandoned call (AWhat: what the call was): nobody
// waits for its result any more.
void LogAbandonedFailure(const QString& AWhat, std::exception_ptr AError) noexcept;

// Calls AWork and answers true, or false once AControl's flag is set while
// it runs. With an AAbandoned and a flag, AWork runs on a thread of its
// own, and a cancel leaves it running there (AAbandoned joins it): AWork
// must then own what it writes and reach only what AAbandoned's holder
// keeps until it has joined. An exception AWork raises passes to the
// caller; once the call is left, it is logged, naming AWhat. Meant for a
// few long calls: each costs a thread.
template <class F>
bool RunAbandonable(const TWorkControl& AControl, TAbandonedWork* AAbandoned, const QString& AWhat, F AWork)
{
    if (AAbandoned == nullptr || AControl.Cancel == nullptr) {
        AWork();
        return true;
    }
    struct TState {
        std::mutex Lock;
        std::condition_variable Ended;
        bool bEnded = false;
        bool bLeft = false;
        std::exception_ptr Error;
    };
    const auto State = std::make_shared<TState>();
    const auto Work = std::make_shared<F>(std::move(AWork));
    std::thread T;
    try {
        T = std::thread([State, Work, AWhat] {
            std::exception_ptr Error;
            try {
                (*Work)();
            } catch (...) {
                Error = std::current_exception();
            }
            bool bLost = false;
            {
                std::lock_guard<std::mutex> Lock(State->Lock);
                State->bEnded = true;
                bLost = State->bLeft && Error;
                if (!bLost)
                    State->Error = Error;
                State->Ended.notify_all();
            }
            if (bLost)
                LogAbandonedFailure(AWhat, Error);
        });
    } catch (const std::system_error&) {
        // No thread now (a busy machine): the call is made here.
        (*Work)();
        return true;
    }
    std::unique_lock<std::mutex> Lock(State->Lock);
    while (!State->bEnded) {
        if (AControl.Cancelled()) {
            State->bLeft = true;
            Lock.unlock();
            AAbandoned->AddThread(std::move(T));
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

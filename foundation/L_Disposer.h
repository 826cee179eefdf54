#pragma once
// TDisposer: frees what cancelled work leaves behind on a thread of its own,
// so that the thread that hands it over goes on at once. It runs at the
// work's priority: at a lower one, beside other work on a busy machine, the
// freeing would hold its memory for many seconds, and an owner that must
// wait for it (closing) would wait as long. Freeing the abandoned results of a large calculation
// (millions of small blocks) takes longer than cancelling it; a restart
// must not wait for it.
//
// Objects are freed one after the other, in the order handed over. The
// disposer's thread is started with the first object; when the system gives
// no thread, an object is freed on the caller's thread instead. Destroying
// the disposer waits until everything handed over has been freed, so that
// nothing outlives its owner. A destructor that raises ends the program, as
// anywhere else.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class TDisposer {
public:
    TDisposer() = default;
    // Waits until everything handed over has been freed.
    ~TDisposer();
    TDisposer(const TDisposer&) = delete;
    TDisposer& operator=(const TDisposer&) = delete;

    // Takes AObject (null: nothing) and frees it on the disposer's thread.
    template <class T>
    void Dispose(std::unique_ptr<T> AObject) noexcept
    {
        if (!AObject)
            return;
        std::unique_ptr<THeld> Held;
        try {
            Held = std::make_unique<THeldOf<T>>(std::move(AObject));
        } catch (...) {
            // No memory for the note: freed here (which gives memory back).
            AObject.reset();
            return;
        }
        Hand(std::move(Held));
    }
    // Once everything handed over so far has been freed, gives the memory
    // freed back to the system (the allocator keeps what was freed for the
    // process otherwise, so that the peak of a large calculation would stay
    // with the program). On the disposer's thread only: nothing before it
    // has one, nor where the C library offers no way to do it.
    void ReturnMemory() noexcept;
    // Blocks until everything handed over so far has been freed.
    void Wait() noexcept;
    // Objects handed over and not freed yet.
    int Pending() const noexcept;

private:
    struct THeld {
        virtual ~THeld() = default;
    };
    template <class T>
    struct THeldOf : THeld {
        explicit THeldOf(std::unique_ptr<T> AObject) : Object(std::move(AObject)) {}
        std::unique_ptr<T> Object;
    };

    void Hand(std::unique_ptr<THeld> AHeld) noexcept;
    void Run() noexcept;

    mutable std::mutex FLock;
    std::condition_variable FWake, FDone;
    std::deque<std::unique_ptr<THeld>> FQueue;
    // Taken from the queue and being freed.
    int FFreeing = 0;
    bool FStopping = false;
    std::thread FThread;
};

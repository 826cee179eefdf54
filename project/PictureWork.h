#pragma once
// A background picture made on a worker thread (a picture file decoded, a
// PDF page rendered), so that the window keeps painting while a large one is
// made, with its share done and a cancel.
//
// The job is one call on the worker. It sets the share done where it knows
// it and stops soon after the cancel flag is set, where it can: the
// picture's decoder at its next read of the file, poppler at its next step
// of the page. A job cancelled before its end is left to end on its own: its
// thread goes to the program's abandoned work (joined when the application
// object goes, or at the latest when the program ends), and what it made is
// dropped there. A job's exception is taken as a picture that could not be
// made.
//
// Made, started, asked and destroyed on one thread (the window's).

#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// What a picture job makes.
struct TPictureRead {
    // The picture; null when it cannot be shown.
    QImage Image;
    // Why it cannot be shown, as a message goes on after the file's quoted
    // name ("kan inte läsas: ..."); may be empty when the caller words it.
    QString Cause;
};

// What a job and its starter share.
struct TPictureWorkControl {
    // Set by the starter: the job stops at its next test.
    std::atomic<bool> Cancel{false};
    // Set by the job: its share done, 0 to 99; -1 while it is not known.
    std::atomic<int> Progress{-1};

    bool Cancelled() const noexcept { return Cancel.load(std::memory_order_relaxed); }
    void Report(int AShare) noexcept { Progress.store(AShare, std::memory_order_relaxed); }
};

using TPictureJob = std::function<TPictureRead(TPictureWorkControl& AControl)>;

// How a job stood when it returned: the share done it had told (0 to 99; -1
// when it told none) and whether it had been cancelled by then. A job that
// stopped at its cancel returned with the share it had reached, one that
// ignored the cancel with the share of its whole work.
struct TPictureJobEnd {
    int Progress = -1;
    bool bCancelled = false;
};

// The worker's side (the .cpp's).
struct TPictureWorkState;

class TPictureWork {
public:
    explicit TPictureWork(TPictureJob AJob);
    // A job that has not ended is cancelled and left to end on its own.
    ~TPictureWork();
    TPictureWork(const TPictureWork&) = delete;
    TPictureWork& operator=(const TPictureWork&) = delete;

    // Starts the worker (once). When the system gives no thread, the job
    // runs here, and has ended on return.
    void Start();
    bool Ended() const noexcept;
    // Waits up to AMax for the end, without the event loop: a picture that
    // is made at once never lets the window's events in. True once ended.
    bool WaitFor(std::chrono::milliseconds AMax) const;
    // The share done: 0 to 99 while it runs, 100 once it has ended; -1
    // while it is not known.
    int Progress() const noexcept;
    // What the job made, once it has ended; empty before.
    TPictureRead TakeResult();

    // Jobs on workers that have not ended, those left by a cancel among
    // them.
    static int Running() noexcept;
    // How the job that returned last, on any worker, stood then; a default
    // one before any job has returned. Written before the job counts as
    // ended: once Running() is 0, it is the last job's.
    static TPictureJobEnd LastJobEnd();

private:
    std::shared_ptr<TPictureWorkState> FState;
    std::thread FThread;
};

#pragma once
// A timer that waits an interval and then runs a handler on the main thread,
// once or repeatedly, and frees itself when it ends.
//
// The waiting is done by the main thread's event loop (a single-shot QTimer
// restarted after each tick), so the next interval starts when the handler has
// returned, exactly as with a sleeping thread that hands each tick to the main
// thread and waits for it. Hold it in a QPointer<TThreadTimer> to learn when
// it has ended.

#include <QObject>

#include <atomic>
#include <functional>

class QTimer;

using TOnTimerProc = std::function<void()>;

class TThreadTimer : public QObject {
    Q_OBJECT

public:
    // Starts at once with Active true. With bCallOnce the timer ends after its
    // first interval (calling the handler when Active), otherwise it repeats
    // until it is terminated or finds no handler. Created from any thread; the
    // handler always runs on the application's main thread. Gives nullptr when
    // there is no application object.
    static TThreadTimer* Create(TOnTimerProc OnTimerEvent, int Interval, bool bCallOnce);

    bool Active() const { return FActive.load(); }
    // While false the ticks are skipped but the timer keeps running (a
    // single-shot timer ends without calling anything).
    void SetActive(bool Value) { FActive.store(Value); }

    // Asks the timer to end: no call is made any more; it frees itself.
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }

    int Interval() const { return FInterval; }
    bool CallOnce() const { return FCallOnce; }

protected:
    ~TThreadTimer() override;

private:
    TThreadTimer(TOnTimerProc OnTimerEvent, int Interval, bool bCallOnce);
    void Begin();
    void Tick();
    void Finish();

    TOnTimerProc FOnTimer;
    int FInterval;
    std::atomic<bool> FActive{true};
    bool FCallOnce;
    std::atomic<bool> FTerminated{false};
    bool FFinished = false;
    QTimer* FTimer;
};

#include "foundation/Timer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

TThreadTimer* TThreadTimer::Create(TOnTimerProc OnTimerEvent, int Interval, bool bCallOnce)
{
    // Without an application there is no main thread to run on.
    if (!QCoreApplication::instance())
        return nullptr;
    return new TThreadTimer(std::move(OnTimerEvent), Interval, bCallOnce);
}

TThreadTimer::TThreadTimer(TOnTimerProc OnTimerEvent, int Interval, bool bCallOnce)
    : FOnTimer(std::move(OnTimerEvent)), FInterval(Interval < 0 ? 0 : Interval), FCallOnce(bCallOnce),
      FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, &TThreadTimer::Tick);
    QCoreApplication* app = QCoreApplication::instance();
    if (thread() != app->thread())
        moveToThread(app->thread());
    if (QThread::currentThread() == app->thread())
        Begin();
    else
        QMetaObject::invokeMethod(this, &TThreadTimer::Begin, Qt::QueuedConnection);
}

TThreadTimer::~TThreadTimer() = default;

void TThreadTimer::Begin()
{
    // A timer still running when the application ends goes with it.
    setParent(QCoreApplication::instance());
    if (FTerminated.load()) {
        Finish();
        return;
    }
    FTimer->start(FInterval);
}

void TThreadTimer::Tick()
{
    if (FTerminated.load()) {
        Finish();
        return;
    }
    if (FActive.load()) {
        if (!FOnTimer) {
            Finish();
            return;
        }
        // The handler may terminate the timer; it is freed only later.
        FOnTimer();
    }
    if (FCallOnce || FTerminated.load()) {
        Finish();
        return;
    }
    FTimer->start(FInterval);
}

void TThreadTimer::Terminate()
{
    FTerminated.store(true);
    if (QThread::currentThread() == thread()) {
        FTimer->stop();
        Finish();
    }
    // From another thread the next tick notices the flag.
}

void TThreadTimer::Finish()
{
    if (FFinished)
        return;
    FFinished = true;
    FTimer->stop();
    // Freed from an event of the application object rather than its own, so
    // that a handler still on the stack returns first; a plain event loop
    // pass (processEvents) does it, unlike deleteLater.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self = QPointer<TThreadTimer>(this)] { delete self.data(); },
        Qt::QueuedConnection);
}

/*
 * Runs a blocking call on a worker thread while the window's thread spins a local event loop, with
 * input dropped and a wait cursor shown, until the worker ends or a single-shot bound timer fires.
 * The worker and the waiting call share a TWaitState through a shared pointer, so the worker may
 * outlive the call. A worker still running at the bound is handed to a registry of left threads
 * instead of being joined. KeepWindowsDrawn makes one event pass under the same input filter.
 */
#include "foundation/L_WindowWait.h"

#include "foundation/L_AbandonedWork.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Drops the user's input to every window while it is installed.
class TInputDropper : public QObject {
public:
    TInputDropper() { QCoreApplication::instance()->installEventFilter(this); }
    ~TInputDropper() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    // The filter sits on the application, so returning true swallows the event for every object;
    // other events, paints and timers among them, pass on.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::Gesture:
            return true;
        case QEvent::Close:
            // The window manager's close button: the window stays.
            if (AEvent->spontaneous()) {
                AEvent->ignore();
                return true;
            }
            // A close that the program sends itself is not spontaneous and goes through.
            return false;
        default:
            return QObject::eventFilter(AWatched, AEvent);
        }
    }
};

// The threads of calls the window stopped waiting for; joined when the
// program ends.
TAbandonedWork& LeftCalls()
{
    static TAbandonedWork Calls;
    return Calls;
}

// The worker holds its own reference to this state, so the state lives as long as a worker that
// was left running.
struct TWaitState {
    std::atomic<bool> Ended{false};
    std::exception_ptr Error;
    // The window's loop while it waits; the worker wakes it under the lock.
    std::mutex Lock;
    QEventLoop* Loop = nullptr;
};

} // namespace

bool RunWhileWindowWaits(std::function<void()> AWork, int ABoundMs)
{
    QCoreApplication* App = QCoreApplication::instance();
    if (App == nullptr || QThread::currentThread() != App->thread()) {
        AWork();
        return true;
    }
    const auto State = std::make_shared<TWaitState>();
    // The callable is held in a shared pointer so that a worker left running still owns it after
    // this frame has returned.
    const auto Work = std::make_shared<std::function<void()>>(std::move(AWork));
    QEventLoop Wait;
    State->Loop = &Wait;
    std::thread Worker;
    try {
        Worker = std::thread([State, Work] {
            try {
                (*Work)();
            } catch (...) {
                State->Error = std::current_exception();
            }
            // Under the lock, setting Ended and posting quit are ordered against the waiter
            // clearing Loop, so quit is never posted to a loop that has gone.
            std::lock_guard<std::mutex> Lock(State->Lock);
            State->Ended.store(true);
            if (State->Loop != nullptr)
                QMetaObject::invokeMethod(State->Loop, "quit", Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread now (a busy machine): the call is made here.
        (*Work)();
        return true;
    }
    QTimer Bound;
    Bound.setSingleShot(true);
    QObject::connect(&Bound, &QTimer::timeout, &Wait, &QEventLoop::quit);
    Bound.start(ABoundMs);
    {
        TInputDropper Dropper;
        // The pointer shows that the program waits.
        const bool bCursor = qobject_cast<QGuiApplication*>(App) != nullptr;
        if (bCursor)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        // exec returns on any quit, from the worker or from the timer; this test decides whether
        // the wait is really over.
        while (!State->Ended.load() && Bound.isActive())
            Wait.exec();
        if (bCursor)
            QGuiApplication::restoreOverrideCursor();
    }
    {
        std::lock_guard<std::mutex> Lock(State->Lock);
        // Loop is cleared under the lock before Wait leaves scope, so a late worker finds it null
        // and posts nothing.
        State->Loop = nullptr;
    }
    // The bound fired first: the worker is not joined, its thread goes to LeftCalls and the caller
    // gets false. An exception the work raises later is not rethrown here.
    if (!State->Ended.load()) {
        LeftCalls().AddThread(std::move(Worker));
        return false;
    }
    // Ended is set just before the worker's lambda returns, so this join waits only briefly.
    Worker.join();
    if (State->Error)
        std::rethrow_exception(State->Error);
    return true;
}

void KeepWindowsDrawn()
{
    QCoreApplication* App = QCoreApplication::instance();
    if (App == nullptr || QThread::currentThread() != App->thread())
        return;
    // The dropper is installed during processEvents, so queued input is discarded rather than
    // handled.
    TInputDropper Dropper;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

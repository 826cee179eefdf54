#pragma once
// Event-loop helpers shared by the tests of main-thread timers and watchers.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

inline void EnsureCoreApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_foundation";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Runs the event loop until done() or the time is up; true when done().
inline bool PumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return done();
}

// Runs the event loop until a precise timer of ms, started now, has fired:
// by then every timer started before it, due no later, has fired too (the
// event loop runs due timers in the order they are due). The minute only
// bounds a hang.
inline bool PumpPast(int ms)
{
    QTimer witness;
    witness.setSingleShot(true);
    witness.setTimerType(Qt::PreciseTimer);
    bool fired = false;
    QObject::connect(&witness, &QTimer::timeout, [&fired] { fired = true; });
    witness.start(ms);
    const bool ok = PumpUntil([&fired] { return fired; }, ms + 60000);
    QCoreApplication::processEvents();
    return ok;
}

// Delivers what is queued now, without waiting for more: posted events and
// the kernel's records already waiting on a watched descriptor.
inline void DeliverQueued()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

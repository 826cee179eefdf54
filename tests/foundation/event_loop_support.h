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

// The bound of a test's wait in the event loop for a state the program
// reaches (a timer's tick, a watcher's event, the end of a reading or a
// calculation): it only ends a hang. The slowest such wait of the tests of
// the foundation and the project seen under the address checks, at a load
// of twice the cores, took 1.4 s.
constexpr int HangGuardMs = 60000;

// Runs the event loop until done() or the time is up; true when done(). The
// time only bounds a hang (HangGuardMs).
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
// event loop runs due timers in the order they are due). The minute beyond
// ms only bounds a hang: the latest such timer seen under the address
// checks at a load of twice the cores fired 6 ms after it was due.
inline bool PumpPast(int ms)
{
    QTimer witness;
    witness.setSingleShot(true);
    witness.setTimerType(Qt::PreciseTimer);
    bool fired = false;
    QObject::connect(&witness, &QTimer::timeout, [&fired] { fired = true; });
    witness.start(ms);
    const bool ok = PumpUntil([&fired] { return fired; }, ms + HangGuardMs);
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

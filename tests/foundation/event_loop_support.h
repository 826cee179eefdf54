#pragma once
// Event-loop helpers shared by the tests of main-thread timers and watchers.

#include <QCoreApplication>
#include <QElapsedTimer>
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

inline void Pump(int ms)
{
    PumpUntil([] { return false; }, ms);
}

#pragma once
// The one QApplication of the controls test executable. Every GUI test calls
// EnsureApp() first; the application is made on first use and lives until the
// process ends (a global pointer keeps it reachable for the leak checker).

#include <QApplication>
#include <QTest>
#include <QWidget>

inline QApplication* EnsureApp()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return app;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_foundation_controls";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Shows a top-level widget and makes it the active window, so that focus
// changes and focus events happen as they do for a user.
inline bool ShowActive(QWidget* w)
{
    EnsureApp();
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

// Runs the event loop for up to the given number of passes (posted events and
// queued calls of each pass are delivered before the next).
inline void ProcessEvents(int passes = 3)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

#pragma once
// The one QApplication of the controls test executable. Every GUI test calls
// EnsureApp() first; the application is made on first use and lives until the
// process ends (a global pointer keeps it reachable for the leak checker).

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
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

// The bound of the tests' waits for a window to be shown, made active or laid
// out: it only ends a hang. The slowest such wait seen under the address
// checks at a load of twice the cores took 195 ms.
constexpr int WindowWaitMs = 60000;

// Shows a top-level widget and makes it the active window, so that focus
// changes and focus events happen as they do for a user.
inline bool ShowActive(QWidget* w)
{
    EnsureApp();
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w, WindowWaitMs);
}

// Rejects a modal dialog that a test's action has left open a minute after
// the action began, so that a failed check in the action does not leave the
// test waiting. The minute only ends a hang: the actions of the tests close
// their dialogs at once; the slowest seen under the address checks at a load
// of twice the cores took 26 ms. The bound ends with the dialog's showing,
// so that it never cuts a later showing of the same dialog short.
inline void RejectWhenLeftOpen(QDialog* ADialog)
{
    auto* bound = new QTimer(ADialog);
    bound->setSingleShot(true);
    QObject::connect(bound, &QTimer::timeout, ADialog, &QDialog::reject);
    QObject::connect(ADialog, &QDialog::finished, bound, &QObject::deleteLater);
    bound->start(60000);
}

// Runs the event loop for up to the given number of passes (posted events and
// queued calls of each pass are delivered before the next).
inline void ProcessEvents(int passes = 3)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

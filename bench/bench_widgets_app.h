#pragma once
// The widgets application of a benchmark that needs one: offscreen unless a
// platform is set, with the settings it touches in a folder of its own rather
// than the user's.

#include <QApplication>
#include <QTemporaryDir>

inline void EnsureWidgetsApp()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir Config;
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* App = new QApplication(argc, argv);
    (void)App;
}

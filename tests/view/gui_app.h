#pragma once
// The one QGuiApplication of the view test executable, made on first use:
// text needs the font database. It lives until the process ends.

#include <QGuiApplication>

inline QGuiApplication* EnsureGuiApp()
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return app;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_view";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app;
}

#pragma once
// Runs an action on a modal dialog once it is up; the action must close it.
// The settings store points at temporary folders for the whole executable.

#include "tests/foundation/controls/qt_app.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

inline void KeepSettingsInTemp()
{
    static QTemporaryDir Home;
    static QTemporaryDir System;
    static const bool Done = [] {
        qputenv("XDG_CONFIG_HOME", Home.path().toUtf8());
        qputenv("XDG_CONFIG_DIRS", System.path().toUtf8());
        return true;
    }();
    (void)Done;
}

template <class TForm>
void OnModal(std::function<void(TForm*)> AAction)
{
    auto Poll = std::make_shared<std::function<void()>>();
    *Poll = [AAction, Poll]() {
        auto* Form = qobject_cast<TForm*>(QApplication::activeModalWidget());
        if (Form == nullptr || !Form->isVisible()) {
            QTimer::singleShot(5, *Poll);
            return;
        }
        RejectWhenLeftOpen(Form);
        AAction(Form);
        *Poll = nullptr;
    };
    QTimer::singleShot(0, *Poll);
}

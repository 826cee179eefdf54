#pragma once
// Points the settings store's user and program parts at fresh folders for
// the time of a test.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

class FreshSettingsStore : public ::testing::Test {
protected:
    QTemporaryDir user, system;
    QByteArray oldHome = qgetenv("XDG_CONFIG_HOME"), oldDirs = qgetenv("XDG_CONFIG_DIRS");

    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", user.path().toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", (system.path() + ":/etc/xdg").toLocal8Bit());
    }
    void TearDown() override
    {
        Restore("XDG_CONFIG_HOME", oldHome);
        Restore("XDG_CONFIG_DIRS", oldDirs);
    }
    static void Restore(const char* AName, const QByteArray& AValue)
    {
        if (AValue.isNull())
            qunsetenv(AName);
        else
            qputenv(AName, AValue);
    }
};

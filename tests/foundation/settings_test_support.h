#pragma once
// Points the settings store's user and program parts at fresh folders for
// the time of a test.
//
// The INI form keeps its program part beside the test program, where every
// case of the same test executable, each run as a process of its own by a
// parallel ctest, writes, rewrites or removes it. A case
// therefore holds an exclusive lock on a file in the program folder from
// SetUp until the fixture is destroyed, so the cases of one executable take turns with that file.

#include "foundation/L_FileUtils.h"
#include "foundation/L_INI.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

class FreshSettingsStore : public ::testing::Test {
protected:
    QTemporaryDir user, system;
    QByteArray oldHome = qgetenv("XDG_CONFIG_HOME"), oldDirs = qgetenv("XDG_CONFIG_DIRS");

    // The lock is let go only here, after the members of a derived fixture
    // (forms, sections that save their settings when they go) are gone.
    ~FreshSettingsStore() override { Unlock(); }

    void SetUp() override
    {
        LockProgramFolder();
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

private:
    int lockFd = -1;

    void LockProgramFolder()
    {
        const QByteArray path = QFile::encodeName(GetProgramFolder() + "program-settings-test.lock");
        lockFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(lockFd, 0) << path.constData() << ": " << std::strerror(errno);
        int result;
        while ((result = ::flock(lockFd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        ASSERT_EQ(result, 0) << path.constData() << ": " << std::strerror(errno);
    }
    void Unlock()
    {
        if (lockFd >= 0)
            ::close(lockFd); // releases the lock
        lockFd = -1;
    }
};

// Records what the settings notice is told while it lives (the first
// failure after its start is told again) and puts the earlier notice back.
class TRecordedSettingsNotices {
public:
    TRecordedSettingsNotices() : FBefore(SetSettingsNotice([this](const QString& AText) { Texts << AText; })) {}
    ~TRecordedSettingsNotices() { SetSettingsNotice(FBefore); }
    TRecordedSettingsNotices(const TRecordedSettingsNotices&) = delete;
    TRecordedSettingsNotices& operator=(const TRecordedSettingsNotices&) = delete;

    QStringList Texts;

private:
    TSettingsNotice FBefore;
};

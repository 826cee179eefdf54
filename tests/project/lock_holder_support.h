#pragma once
// The lock_holder program (tests/project/lock_holder) as a second program
// that holds a project's lock, for the tests that define QIR_LOCK_HOLDER.

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#ifdef QIR_LOCK_HOLDER
// The lock_holder program holding a project's lock.
class Holder {
public:
    explicit Holder(const QString& AProject, const QString& AUser = QStringLiteral("annika"))
    {
        FProcess.setProgram(QStringLiteral(QIR_LOCK_HOLDER));
        FProcess.setArguments({AProject, AUser});
        FProcess.start();
        EXPECT_TRUE(FProcess.waitForStarted(10000));
    }
    ~Holder()
    {
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }
    // The first line it prints: "locked", "refused" or a message box.
    QString FirstLine()
    {
        while (!FProcess.canReadLine() && FProcess.state() == QProcess::Running)
            FProcess.waitForReadyRead(10000);
        return QString::fromUtf8(FProcess.readLine()).trimmed();
    }
    // Everything it printed once it has ended.
    QString Output()
    {
        FProcess.waitForFinished(10000);
        return QString::fromUtf8(FProcess.readAll());
    }
    void Kill()
    {
        FProcess.kill(); // SIGKILL: no chance to unlock
        EXPECT_TRUE(FProcess.waitForFinished(10000));
    }

private:
    QProcess FProcess;
};

#endif

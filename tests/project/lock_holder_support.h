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
    // The bound of each wait for the program (its start, a line, its end): it
    // only ends a hang. The slowest test that runs it took 0.5 s in all under
    // the address checks at a load of twice the cores.
    static constexpr int WaitMs = 60000;

    explicit Holder(const QString& AProject, const QString& AUser = QStringLiteral("annika"))
    {
        FProcess.setProgram(QStringLiteral(QIR_LOCK_HOLDER));
        FProcess.setArguments({AProject, AUser});
        FProcess.start();
        EXPECT_TRUE(FProcess.waitForStarted(WaitMs));
    }
    ~Holder()
    {
        FProcess.kill();
        FProcess.waitForFinished(WaitMs);
    }
    // The first line it prints: "locked", "refused" or a message box.
    QString FirstLine()
    {
        while (!FProcess.canReadLine() && FProcess.state() == QProcess::Running)
            FProcess.waitForReadyRead(WaitMs);
        return QString::fromUtf8(FProcess.readLine()).trimmed();
    }
    // Everything it printed once it has ended.
    QString Output()
    {
        FProcess.waitForFinished(WaitMs);
        return QString::fromUtf8(FProcess.readAll());
    }
    void Kill()
    {
        FProcess.kill(); // SIGKILL: no chance to unlock
        EXPECT_TRUE(FProcess.waitForFinished(WaitMs));
    }

private:
    QProcess FProcess;
};

#endif

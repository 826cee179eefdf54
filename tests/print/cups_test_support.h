#pragma once
// A print system of the test's own: a CUPS server (cupsd) started by the
// test on a loopback port with every folder of its own (configuration,
// spool, cache, state, logs) under the build folder, so that no system
// server and no other test run is touched. Its queues hand each job to a
// small backend that keeps the job's document as <queue folder>/job-<id>.pdf,
// the file a test reads with pdfinfo and pdftotext. The server's own view of
// its queues and jobs is read with lpstat and ipptool.
//
// The code under test finds the server through CUPS_SERVER, which Use sets
// for the process (and the destructor clears).
//
// Every wait here has a bound that only guards a hang, at least ten times
// the slowest seen in the sanitizer build under a CPU load of twice the
// cores: the server up after 0.16 s, a tool done after 0.13 s, a queue's
// document kept 0.03 s after it was enabled, the server ended after 0.16 s.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/types.h>

class TTestCupsd {
public:
    // Why no server can be started here (empty: it can).
    static QString Missing()
    {
        for (const char* Tool : {"cupsd", "lpadmin", "lpstat", "cupsreject", "cupsdisable", "ipptool"})
            if (QStandardPaths::findExecutable(QLatin1String(Tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin")}).isEmpty())
                return QStringLiteral("%1 is not installed (scripts/install-deps installs cups-daemon, cups-client and cups-ipp-utils)")
                    .arg(QLatin1String(Tool));
        return QString();
    }

    TTestCupsd() : FDir(QStringLiteral(QIR_TEST_BINARY_DIR "/cupsd-XXXXXX")) {}
    ~TTestCupsd()
    {
        Stop();
        if (FUsed)
            qunsetenv("CUPS_SERVER");
    }

    // Starts the server; false (with the reason in Error) when it cannot.
    bool Start()
    {
        if (!FDir.isValid()) {
            Error = QStringLiteral("no folder for the server");
            return false;
        }
        const QString Root = FDir.path();
        for (const char* Sub : {"etc", "spool", "cache", "state", "log", "tmp", "bin/backend", "out"})
            QDir().mkpath(Root + QLatin1Char('/') + QLatin1String(Sub));
        QFile::link(QStringLiteral("/usr/lib/cups/daemon"), Root + QStringLiteral("/bin/daemon"));
        // The backend: the job's document into the queue's folder, written
        // whole before it gets its name.
        const QString Backend = Root + QStringLiteral("/bin/backend/testfile");
        WriteFile(Backend, "#!/bin/sh\n"
                           "[ $# -eq 0 ] && { echo 'file testfile \"Unknown\" \"Test folder\"'; exit 0; }\n"
                           "dir=${DEVICE_URI#testfile:}\n"
                           "if [ -n \"$6\" ]; then cp \"$6\" \"$dir/job-$1.part\"; else cat > \"$dir/job-$1.part\"; fi || exit 1\n"
                           "mv \"$dir/job-$1.part\" \"$dir/job-$1.pdf\"\n");
        QFile::setPermissions(Backend, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        WriteFile(Root + QStringLiteral("/etc/cups-files.conf"),
                  QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                 "TempDir %1/tmp\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                 "PageLog %1/log/page_log\nPrintcap %1/state/printcap\nServerBin %1/bin\n")
                      .arg(Root)
                      .toUtf8());
        for (int Attempt = 0; Attempt < 5; ++Attempt) {
            FPort = FreePort();
            WriteFile(Root + QStringLiteral("/etc/cupsd.conf"),
                      QStringLiteral("Listen 127.0.0.1:%1\nBrowsing No\nWebInterface No\n"
                                     "DefaultAuthType None\nLogLevel info\nMaxJobs 0\n"
                                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                     "<Policy default>\n  JobPrivateValues none\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                          .arg(FPort)
                          .toUtf8());
            FProcess = std::make_unique<QProcess>();
            FProcess->setProcessChannelMode(QProcess::MergedChannels);
            // The server ends with the test program, however that ends.
            FProcess->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
            FProcess->start(QStringLiteral("cupsd"), {QStringLiteral("-f"), QStringLiteral("-c"), Root + QStringLiteral("/etc/cupsd.conf"),
                                                      QStringLiteral("-s"), Root + QStringLiteral("/etc/cups-files.conf")});
            if (!FProcess->waitForStarted(10000)) {
                Error = QStringLiteral("cupsd did not start: %1").arg(FProcess->errorString());
                return false;
            }
            // Up when its port answers; a port another program took first
            // ends it, and the next free port is tried.
            QElapsedTimer Since;
            Since.start();
            while (FProcess->state() == QProcess::Running && Since.elapsed() < 20000) {
                if (Answers())
                    return true;
                QThread::msleep(20);
            }
            Error = QStringLiteral("cupsd did not come up: %1 %2")
                        .arg(QString::fromUtf8(FProcess->readAll()), ReadFile(Root + QStringLiteral("/log/error_log")).right(2000));
            Stop();
        }
        return false;
    }

    // Points the code under test at this server.
    void Use()
    {
        qputenv("CUPS_SERVER", Server().toUtf8());
        FUsed = true;
    }

    // "127.0.0.1:<port>".
    QString Server() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
    int Port() const { return FPort; }
    qint64 Pid() const { return FProcess ? FProcess->processId() : 0; }

    // A queue that keeps its jobs' documents in its own folder.
    bool AddQueue(const QString& AName, bool bDefault = false)
    {
        const QString Out = QueueFolder(AName);
        QDir().mkpath(Out);
        if (Tool(QStringLiteral("lpadmin"), {QStringLiteral("-h"), Server(), QStringLiteral("-p"), AName, QStringLiteral("-E"),
                                             QStringLiteral("-v"), QStringLiteral("testfile:") + Out, QStringLiteral("-m"),
                                             QStringLiteral("raw")}) != 0)
            return false;
        return !bDefault || Tool(QStringLiteral("lpadmin"), {QStringLiteral("-h"), Server(), QStringLiteral("-d"), AName}) == 0;
    }
    // Queues of these names, the first the default.
    bool AddQueues(const QStringList& ANames)
    {
        for (qsizetype i = 0; i < ANames.size(); ++i)
            if (!AddQueue(ANames[i], i == 0))
                return false;
        return true;
    }
    bool Reject(const QString& AName, const QString& AReason)
    {
        return Tool(QStringLiteral("cupsreject"), {QStringLiteral("-h"), Server(), QStringLiteral("-r"), AReason, AName}) == 0;
    }
    // A stopped queue keeps its jobs (with every attribute) until enabled.
    bool Disable(const QString& AName)
    {
        return Tool(QStringLiteral("cupsdisable"), {QStringLiteral("-h"), Server(), AName}) == 0;
    }
    bool Enable(const QString& AName)
    {
        return Tool(QStringLiteral("cupsenable"), {QStringLiteral("-h"), Server(), AName}) == 0;
    }
    bool RemoveQueue(const QString& AName)
    {
        return Tool(QStringLiteral("lpadmin"), {QStringLiteral("-h"), Server(), QStringLiteral("-x"), AName}) == 0;
    }
    QString QueueFolder(const QString& AName) const { return FDir.path() + QStringLiteral("/out/") + AName; }

    // The documents a queue's backend kept, in job order.
    QStringList JobFiles(const QString& AName) const
    {
        QStringList Files;
        for (const QFileInfo& F : QDir(QueueFolder(AName)).entryInfoList({QStringLiteral("job-*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed))
            Files << F.absoluteFilePath();
        return Files;
    }
    // Waits until the queue has kept ACount documents (false after ATimeoutMs).
    bool WaitForJobFiles(const QString& AName, int ACount, int ATimeoutMs = 30000) const
    {
        QElapsedTimer Since;
        Since.start();
        while (JobFiles(AName).size() < ACount) {
            if (Since.elapsed() > ATimeoutMs)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // The jobs the server knows of on a queue, every attribute, as ipptool
    // prints them ("copies (integer) = 2"). A completed job may have lost
    // most of them: read them while the queue is disabled.
    QString JobAttributes(const QString& AName)
    {
        const QString Test = FDir.path() + QStringLiteral("/get-jobs.test");
        WriteFile(Test, "{\n NAME \"jobs\"\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                        " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
                        " ATTR uri printer-uri $uri\n ATTR keyword which-jobs all\n"
                        " ATTR keyword requested-attributes all\n STATUS successful-ok\n}\n");
        // A job the server is still taking in may be missing from its list
        // for a moment: asked again until a job is listed.
        QString Out;
        QElapsedTimer Since;
        Since.start();
        do {
            QProcess P;
            P.setProcessChannelMode(QProcess::MergedChannels);
            P.start(QStringLiteral("ipptool"), {QStringLiteral("-tv"), QStringLiteral("ipp://%1/printers/%2").arg(Server(), AName), Test});
            P.waitForFinished(30000);
            Out = QString::fromUtf8(P.readAll());
        } while (!Out.contains(QStringLiteral("job-id (integer)")) && Since.elapsed() < 10000 && (QThread::msleep(50), true));
        return Out;
    }

    // What lpstat says of the queues' acceptance ("X accepting requests
    // since ...", "X not accepting requests since ...").
    QString AcceptanceText()
    {
        QProcess P;
        P.start(QStringLiteral("lpstat"), {QStringLiteral("-h"), Server(), QStringLiteral("-a")});
        P.waitForFinished(30000);
        return QString::fromUtf8(P.readAllStandardOutput());
    }

    // The server stops answering (its process is halted) and goes on. Only
    // a running server gets the signal: a pid of 0 would signal the whole
    // process group (every test ctest runs beside).
    void Suspend() { Signal(SIGSTOP); }
    void Resume() { Signal(SIGCONT); }
    // The server goes away at once.
    void Kill()
    {
        if (FProcess && FProcess->state() == QProcess::Running) {
            Resume();
            FProcess->kill();
            FProcess->waitForFinished(10000);
        }
    }
    void Stop()
    {
        if (FProcess && FProcess->state() == QProcess::Running) {
            Resume();
            FProcess->terminate();
            if (!FProcess->waitForFinished(10000))
                Kill();
        }
        FProcess.reset();
    }

    // A loopback port nothing listens on now.
    static int FreePort()
    {
        QTcpServer S;
        S.listen(QHostAddress::LocalHost, 0);
        return S.serverPort();
    }

    QString Error;

private:
    static void WriteFile(const QString& AName, const QByteArray& ABytes)
    {
        QFile F(AName);
        if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            F.write(ABytes);
    }
    static QString ReadFile(const QString& AName)
    {
        QFile F(AName);
        return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
    }
    void Signal(int ASignal)
    {
        if (FProcess && FProcess->state() == QProcess::Running && Pid() > 0)
            ::kill(pid_t(Pid()), ASignal);
    }
    // The server answers on its port (lpstat -r says "scheduler is
    // running" whether or not it could connect, so its text is read).
    bool Answers() const
    {
        QProcess P;
        P.start(QStringLiteral("lpstat"), {QStringLiteral("-h"), Server(), QStringLiteral("-r")});
        P.waitForFinished(10000);
        const QString Out = QString::fromUtf8(P.readAllStandardOutput());
        // The server that answered is this one (a port another test's server
        // took first answers too): its own log tells that it listens there.
        return Out.contains(QStringLiteral("scheduler is running")) && FProcess->state() == QProcess::Running
               && ReadFile(FDir.path() + QStringLiteral("/log/error_log"))
                      .contains(QStringLiteral("Listening to 127.0.0.1:%1 ").arg(FPort));
    }
    static int Tool(const QString& AProgram, const QStringList& AArgs)
    {
        QProcess P;
        P.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        P.start(AProgram, AArgs);
        if (!P.waitForFinished(30000))
            return -1;
        return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    }

    QTemporaryDir FDir;
    std::unique_ptr<QProcess> FProcess;
    int FPort = 0;
    bool FUsed = false;
};

// Starts a server for a test, or skips the test saying why (on CI, where
// scripts/install-deps has installed everything, the test fails instead).
#define START_TEST_CUPSD(ACupsd)                                                                                   \
    do {                                                                                                           \
        const QString Why = TTestCupsd::Missing();                                                                 \
        const bool bCI = qEnvironmentVariable("CI") == QLatin1String("true");                                      \
        if (!Why.isEmpty()) {                                                                                      \
            if (bCI)                                                                                               \
                FAIL() << Why.toStdString();                                                                       \
            GTEST_SKIP() << Why.toStdString();                                                                     \
        }                                                                                                          \
        if (!(ACupsd).Start()) {                                                                                   \
            if (bCI)                                                                                               \
                FAIL() << "cupsd could not be started: " << (ACupsd).Error.toStdString();                          \
            GTEST_SKIP() << "cupsd could not be started: " << (ACupsd).Error.toStdString();                        \
        }                                                                                                          \
        (ACupsd).Use();                                                                                            \
    } while (false)

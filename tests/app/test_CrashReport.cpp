// The program's end by a fatal signal or an uncaught exception leaves a
// report on standard error and in the user's data folder: the cause, the
// user's last command of the main window, the thread and the build. The
// program (tests/app/crash_road) starts as the real one does, runs two
// commands of the main window and then ends in each of the ways below (the
// ends that need no window on a quicker road without it); its exit status
// stays that of the signal.

#include "tests/app/app_test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {

struct TCrashCase {
    const char* Way;
    int Signal;
    // Of the report's first line.
    const char* Cause;
    bool bMainThread;
    // Without the main window (the last command noted directly).
    bool bBare;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif
#if defined(__SANITIZE_THREAD__)
constexpr bool ThreadSanitized = true;
#else
constexpr bool ThreadSanitized = false;
#endif

} // namespace

TEST(CrashReport, AFatalEndLeavesAReportAndKeepsItsSignal)
{
    const TCrashCase cases[] = {
        {"null", SIGSEGV, "signal SIGSEGV (otillåten minnesåtkomst) vid adress 0x0.", true, false},
        {"thread", SIGSEGV, "signal SIGSEGV", false, false},
        {"exception", SIGABRT, "ett undantag som inget fångade: ett provfel.", true, false},
        {"overflow", SIGSEGV, "signal SIGSEGV", true, true},
        {"SIGBUS", SIGBUS, "signal SIGBUS", true, true},
        {"SIGFPE", SIGFPE, "signal SIGFPE", true, true},
        {"SIGILL", SIGILL, "signal SIGILL", true, true},
        {"SIGABRT", SIGABRT, "signal SIGABRT", true, true},
    };
    // The programs run side by side, each with a data folder of its own.
    struct TRun {
        QTemporaryDir Home;
        QProcess Program;
        qint64 Pid = 0;
    };
    std::vector<std::unique_ptr<TRun>> runs;
    for (const TCrashCase& c : cases) {
        auto run = std::make_unique<TRun>();
        ASSERT_TRUE(run->Home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), run->Home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), run->Home.filePath(QStringLiteral("config")));
        // A sanitizer that takes the signal over after the report need not
        // name the code.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("symbolize=0:detect_leaks=0"));
        run->Program.setProcessEnvironment(env);
        // No core dumps of these ends.
        run->Program.setChildProcessModifier([] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
        QStringList arguments{QLatin1String(c.Way)};
        if (c.bBare)
            arguments << QStringLiteral("bare");
        run->Program.start(QStringLiteral(QIR_CRASH_ROAD), arguments);
        ASSERT_TRUE(run->Program.waitForStarted(ProgramGuardMs)) << run->Program.errorString().toStdString();
        run->Pid = run->Program.processId();
        runs.push_back(std::move(run));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const TCrashCase& c = cases[i];
        SCOPED_TRACE(c.Way);
        QProcess& program = runs[i]->Program;
        const QTemporaryDir& home = runs[i]->Home;
        const qint64 pid = runs[i]->Pid;
        ASSERT_TRUE(program.waitForFinished(ProgramGuardMs)) << "the program did not end";
        const QString err = QString::fromUtf8(program.readAllStandardError());

        // The report names the cause, the last command and the build.
        const QString first = QStringLiteral("Quirnhollow avslutades oväntat: ") + QString::fromUtf8(c.Cause);
        EXPECT_TRUE(err.contains(first)) << err.toStdString();
        EXPECT_EQ(err.count(QStringLiteral("avslutades oväntat")), 1) << "one report\n" << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("\nSenaste kommando: Zooma ut\n"))) << err.toStdString();
        EXPECT_TRUE(err.contains(c.bMainThread ? QStringLiteral("\nTråd: huvudtråden\n")
                                               : QStringLiteral("\nTråd: en annan tråd än huvudtråden (")))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("\nBygge: Quirnhollow V2026"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("\nProcess: %1, startad ").arg(pid)))
            << err.toStdString();

        // The same report in the user's data folder, whose name stderr gives.
        const QDir folder(home.filePath(QStringLiteral("data/Pelk/Quirnhollow")));
        const QStringList files = folder.entryList({QStringLiteral("crash-*.txt")}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << err.toStdString();
        const QString file = folder.filePath(files[0]);
        EXPECT_TRUE(files[0].endsWith(QStringLiteral("-%1.txt").arg(pid))) << files[0].toStdString();
        const QString report = QString::fromUtf8(FileBytes(file));
        EXPECT_TRUE(report.startsWith(first)) << report.toStdString();
        EXPECT_TRUE(err.contains(report + QStringLiteral("Rapporten finns i ") + file + QLatin1Char('\n')))
            << err.toStdString() << "\n---\n" << report.toStdString();

        // The end is the signal's, unless a sanitizer that handles the signal
        // itself takes it over after the report: AddressSanitizer SIGSEGV,
        // SIGBUS and SIGFPE, ThreadSanitizer any.
        const bool bSanitizerTakes =
            ThreadSanitized || (AddressSanitized && (c.Signal == SIGSEGV || c.Signal == SIGBUS || c.Signal == SIGFPE));
        if (bSanitizerTakes) {
            EXPECT_TRUE(program.exitStatus() == QProcess::CrashExit || program.exitCode() != 0) << err.toStdString();
            // The sanitizer's own report follows ours.
            EXPECT_TRUE(ThreadSanitized || err.contains(QStringLiteral("AddressSanitizer"))) << err.toStdString();
        } else {
            EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << err.toStdString();
            EXPECT_EQ(program.exitCode(), c.Signal) << err.toStdString();
        }
    }
}

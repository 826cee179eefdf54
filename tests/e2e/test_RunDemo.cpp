// `make run`'s road to the program: scripts/run-demo copies the demo files
// from beside the program into the user's data folder, never over a copy the
// user has changed, and starts the program with the copy's path. A stand-in
// program records the arguments it was started with.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Script = QStringLiteral(QIR_TEST_SOURCE_DIR "/scripts/run-demo");

class RunDemo : public ::testing::Test {
protected:
    QTemporaryDir Root;
    QString Build, Data;

    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        Build = Root.filePath(QStringLiteral("build"));
        Data = Root.filePath(QStringLiteral("share/Pelk/Quirnhollow"));
        ASSERT_TRUE(QDir().mkpath(Build + QStringLiteral("/app")));
        Write(Build + QStringLiteral("/app/quirnhollow"),
              "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/started\"\n");
        QFile::setPermissions(Build + QStringLiteral("/app/quirnhollow"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Ship("project 1", "plan 1");
    }

    static void Write(const QString& AFile, const QByteArray& ABytes)
    {
        QFile F(AFile);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate)) << AFile.toStdString();
        F.write(ABytes);
    }
    static QByteArray Read(const QString& AFile)
    {
        QFile F(AFile);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
    }
    // The demo files beside the program, as a build copies them.
    void Ship(const QByteArray& AProject, const QByteArray& APlan)
    {
        Write(Build + QStringLiteral("/app/demo.qir"), AProject);
        Write(Build + QStringLiteral("/app/demo_plan.png"), APlan);
    }
    // Runs the script; its exit code, with its output in AOutput.
    int Run(QString* AOutput = nullptr)
    {
        QFile::remove(Build + QStringLiteral("/app/started"));
        QProcess P;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("XDG_DATA_HOME"), Root.filePath(QStringLiteral("share")));
        Env.insert(QStringLiteral("HOME"), Root.path());
        P.setProcessEnvironment(Env);
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(QStringLiteral("/bin/bash"), {Script, Build});
        // Guards a hang: the slowest run seen in the sanitizer build under a
        // CPU load of twice the cores took 0.3 s.
        EXPECT_TRUE(P.waitForFinished(30000));
        if (AOutput)
            *AOutput = QString::fromUtf8(P.readAll());
        return P.exitCode();
    }
    QByteArray Started() const { return Read(Build + QStringLiteral("/app/started")); }
};

} // namespace

// One road, step by step: each row runs the script after a change and checks
// the user's copy and the program's start.
TEST_F(RunDemo, CopiesOnceAndNeverOverAChangedCopy)
{
    const QByteArray Expected = "1\n" + (Data + QStringLiteral("/demo.qir\n")).toUtf8();
    QString Output;

    // A fresh user: both files copied, the program started on the copy.
    ASSERT_EQ(Run(&Output), 0) << Output.toStdString();
    EXPECT_EQ(Started(), Expected);
    EXPECT_EQ(Read(Data + QStringLiteral("/demo.qir")), "project 1");
    EXPECT_EQ(Read(Data + QStringLiteral("/demo_plan.png")), "plan 1");

    // A new build of the demo over an untouched copy: the copy follows.
    Ship("project 2", "plan 2");
    ASSERT_EQ(Run(&Output), 0) << Output.toStdString();
    EXPECT_EQ(Read(Data + QStringLiteral("/demo.qir")), "project 2");
    EXPECT_EQ(Read(Data + QStringLiteral("/demo_plan.png")), "plan 2");

    // The user saved the demo: the next build leaves that copy alone, and
    // the program opens the user's version.
    Write(Data + QStringLiteral("/demo.qir"), "saved by the user");
    Ship("project 3", "plan 3");
    ASSERT_EQ(Run(&Output), 0) << Output.toStdString();
    EXPECT_TRUE(Output.contains(QStringLiteral("keeping"))) << Output.toStdString();
    EXPECT_EQ(Read(Data + QStringLiteral("/demo.qir")), "saved by the user");
    EXPECT_EQ(Read(Data + QStringLiteral("/demo_plan.png")), "plan 3");
    EXPECT_EQ(Started(), Expected);

    // Deleted by the user: copied again.
    QFile::remove(Data + QStringLiteral("/demo.qir"));
    ASSERT_EQ(Run(&Output), 0) << Output.toStdString();
    EXPECT_EQ(Read(Data + QStringLiteral("/demo.qir")), "project 3");
    // No temporary file is left behind.
    EXPECT_EQ(QDir(Data).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(RunDemo, RefusesWithoutTheProgramOrTheDemo)
{
    QString Output;
    QFile::remove(Build + QStringLiteral("/app/demo_plan.png"));
    EXPECT_EQ(Run(&Output), 1);
    EXPECT_TRUE(Output.contains(QStringLiteral("demo_plan.png is missing"))) << Output.toStdString();
    EXPECT_EQ(Started(), "<missing>");

    QFile::remove(Build + QStringLiteral("/app/quirnhollow"));
    EXPECT_EQ(Run(&Output), 1);
    EXPECT_TRUE(Output.contains(QStringLiteral("does not exist"))) << Output.toStdString();
}

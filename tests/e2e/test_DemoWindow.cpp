// The program on its demo project, as `make run` starts it: the main window
// built offscreen with the copy's path as its command-line parameter, and the
// real program under xvfb-run through scripts/run-demo.

#include "tests/e2e/e2e_support.h"

#include "app/F_Main.h"
#include "app/GroupBar.h"
#include "calc/ContourDataLists.h"
#include "calc/workplace/ContourGenerator.h"
#include "foundation/L_GDIField.h"
#include "foundation/controls/C_PELKTable.h"
#include "model/QIRData.h"
#include "model/UnitDefinitions.h"
#include "project/ContourSection.h"
#include "project/ProjectData.h"
#include "project/Sources.h"
#include "project/forms/F_Sources.h"
#include "tests/foundation/controls/user_input.h"
#include "tests/foundation/thread_limit_test_support.h"
#include "view/forms/F_Viewer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class DemoWindow : public TProgramTest {};

// The number of distinct colours of the view's area in the window's grab.
int ViewColours(TfrmMain* AForm, const QImage& AGrab)
{
    TViewForm* View = AForm->View();
    const QRect Area(View->mapTo(AForm, QPoint(0, 0)), View->size() - QSize(0, TViewForm::StatusBarHeight));
    return DistinctColours(AGrab.copy(Area));
}

} // namespace

// The demo copy given as the parameter opens without the start dialog, its
// first calculation finishes, and the view shows the contours over the plan.
TEST_F(DemoWindow, OpensTheDemoCopyAndDrawsItsContours)
{
    const QString Copy = CopyDemo(Dir.path());
    TfrmMain* Form = MakeForm({Copy});
    ASSERT_TRUE(WaitForCalculation(Form)) << "the first calculation did not finish";
    EXPECT_GT(Form->Project()->Contours()->CurrentContourAreas().Count(), 0);
    EXPECT_TRUE(Dialogs->Boxes.empty()) << Dialogs->Boxes[0].Text.toStdString();
    EXPECT_FALSE(Form->ProjectModified()) << "the demo as opened is what the program would save";
    // With QIR_ROAD_OUT set, the demo's bytes as opened go to
    // <QIR_ROAD_OUT>.demo, for comparing two builds.
    if (qEnvironmentVariableIsSet("QIR_ROAD_OUT")) {
        QFile A(qEnvironmentVariable("QIR_ROAD_OUT") + QStringLiteral(".demo"));
        A.open(QIODevice::WriteOnly);
        Form->Project()->SaveToStream(&A);
    }

    EXPECT_TRUE(Form->windowTitle().endsWith(QStringLiteral(" - demo.qir"))) << Form->windowTitle().toStdString();
    EXPECT_TRUE(Form->pnlInfo->isVisible());
    int Groups = 0;
    for (TGroup* G : Form->rzgbLeft->Groups())
        Groups += G->CaptionButton()->isVisible() ? 1 : 0;
    EXPECT_EQ(Groups, 7) << "the side groups are shown";

    const QImage Grab = GrabWindow(Form, QStringLiteral("demo.png"));
    const int WithContours = ViewColours(Form, Grab);
    // The same view with the contours switched off: the plan and the model
    // alone give fewer colours.
    Form->btnContourDisplay->click();
    ProcessEvents(5);
    const int WithoutContours = ViewColours(Form, Form->grab().toImage());
    EXPECT_GT(WithContours, WithoutContours);
    EXPECT_GT(WithContours, DistinctColours(QImage(DemoFile(QStringLiteral("demo_plan.png")))));
    Form->btnContourDisplay->click();
}

// `make run`'s own road: scripts/run-demo copies the demo into the user's
// data folder and starts the real program on it, which shows its window
// under xvfb-run; the test ends it.
TEST_F(DemoWindow, TheProgramShowsItsWindowUnderXvfb)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "xvfb-run and xwininfo are needed (scripts/install-deps installs xvfb and x11-utils)";
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    Env.insert(QStringLiteral("XDG_DATA_HOME"), Dir.filePath(QStringLiteral("share")));
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.filePath(QStringLiteral("config")));
    // xvfb-run -a looks for a free display (one without a lock file) from
    // the number -n gives, given before -a (after it, -n would replace the
    // number -a found); two runs at once (the plain and the sanitizer suite
    // side by side) each start the search at a number of their own. Xvfb's
    // own messages go to a file, shown with a failure.
    const QString Display = QString::number(100 + QCoreApplication::applicationPid() % 30000);
    const QString ServerLog = Dir.filePath(QStringLiteral("xvfb.log"));
    QString Output;
    int ExitCode = -1;
    // An X server that a busy machine kept from taking connections is the
    // machine's failure, not the program's: such a run is tried once more.
    // The script's 60 s for the window only guard a hang: under xvfb-run the
    // whole road took 2.0 s at most in the sanitizer build under a CPU load of
    // twice the cores.
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        QProcess P;
        P.setProcessEnvironment(Env);
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-n"), Display, QStringLiteral("-a"), QStringLiteral("-e"), ServerLog,
                 QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"), QStringLiteral("/bin/bash"),
                 QStringLiteral(QIR_TEST_SOURCE_DIR "/tests/e2e/await_window.sh"), QStringLiteral(" - demo.qir"),
                 QStringLiteral("60"), QStringLiteral("/bin/bash"),
                 QStringLiteral(QIR_TEST_SOURCE_DIR "/scripts/run-demo"), QStringLiteral(QIR_TEST_BINARY_DIR)});
        ASSERT_TRUE(P.waitForFinished(ProgramGuardMs)) << "xvfb-run did not end";
        Output = QString::fromUtf8(P.readAll());
        ExitCode = P.exitCode();
        QFile Log(ServerLog);
        if (Log.open(QIODevice::ReadOnly))
            Output += QStringLiteral("\n[Xvfb] ") + QString::fromUtf8(Log.readAll());
        if (ExitCode == 0 || !Output.contains(QStringLiteral("could not connect to display")))
            break;
    }
    EXPECT_EQ(ExitCode, 0) << Output.toStdString();
    EXPECT_TRUE(Output.contains(QStringLiteral(" - demo.qir"))) << Output.toStdString();
    EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("share/Pelk/Quirnhollow/demo.qir"))).isFile());
}

// Levels typed into the source grid while the system gives no thread: the
// contours shown are not those of the levels, and the user is told so (the
// box once, not per level; the status bar for as long as it holds, also for
// the levels typed after the box was closed). The next level typed, with
// threads again, gives the contours of the model as it is then.
TEST_F(DemoWindow, LevelsTypedWhileNoThreadCanBeHadAreToldAndTheNextChangeCalculates)
{
    TfrmMain* Form = MakeForm({CopyDemo(Dir.path())});
    ASSERT_TRUE(WaitForCalculation(Form)) << "the first calculation did not finish";
    TContourSection& Contours = *Form->Project()->Contours();
    if (!Form->rzgSources->Opened())
        QTest::mouseClick(Form->rzgSources->CaptionButton(), Qt::LeftButton);
    auto* Sources = dynamic_cast<TfrmSources*>(Form->Project()->Sources()->Form());
    ASSERT_NE(Sources, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([Sources] { return Sources->Grid()->isVisible(); }, StateGuardMs));
    int LwColumn = -1;
    for (int c = 0; c < Sources->Grid()->ColCount(); ++c) {
        const auto* Field = static_cast<const TGDIField*>(Sources->Grid()->Objects(c, 0));
        if (Field && Field->FieldName().compare(QStringLiteral("LW"), Qt::CaseInsensitive) == 0)
            LwColumn = c;
    }
    ASSERT_GE(LwColumn, 0);
    TSourceED* Source = Sources->RowSource(1);
    ASSERT_NE(Source, nullptr);
    const TRPoint At = Source->Geometry()->GetPoint(0).Pos();
    const double Before = Contours.GetResultAtPoint(At);
    const auto Failures = [this] {
        int n = 0;
        for (const auto& Box : Dialogs->Boxes)
            n += Box.Text.startsWith(QString::fromUtf8("Konturerna kunde inte beräknas: ingen tråd")) ? 1 : 0;
        return n;
    };
    auto* Notice = Form->View()->StatusBar()->findChild<QLabel*>(QStringLiteral("rzPaneNotice"));
    ASSERT_NE(Notice, nullptr) << "the status bar has no pane that says the contours are not up to date";
    const auto Said = [&] {
        return Notice->isVisible() &&
               Notice->toolTip().startsWith(QString::fromUtf8("Konturerna kunde inte beräknas: ingen tråd"));
    };
    EXPECT_FALSE(Said());
    {
        TNoNewThreads NoThreads;
        const auto WaitForFailure = [&] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return Failures() > 0 && !Contours.Calculating(); }, StateGuardMs));
        };
        for (const char* Level : {"101", "102", "103"}) {
            TypeInGridCell(Sources->Grid(), LwColumn, 1, QLatin1String(Level));
            Sources->Grid()->HideInplaceEdit();
        }
        WaitForFailure();
        EXPECT_NEAR(Source->GetEmission().Total, 103, 1e-9);
        EXPECT_EQ(Failures(), 1) << "told once that the contours are not those of the levels";
        EXPECT_TRUE(Said()) << Notice->toolTip().toStdString();
        // The box has been closed (the recorder answers at once, as a user's
        // Return in the grid closes a box that came up under the typing):
        // the next level still cannot be calculated, and the status bar
        // says so.
        TypeInGridCell(Sources->Grid(), LwColumn, 1, QStringLiteral("105"));
        Sources->Grid()->HideInplaceEdit();
        WaitForFailure();
        EXPECT_NEAR(Source->GetEmission().Total, 105, 1e-9);
        EXPECT_TRUE(Said()) << Notice->toolTip().toStdString();
    }
    EXPECT_FALSE(Contours.LastError().isEmpty());
    EXPECT_EQ(Contours.GetResultAtPoint(At), Before) << "the contours of before stay";
    GrabWindow(Form, QStringLiteral("demo_levels_without_thread.png"));

    TypeInGridCell(Sources->Grid(), LwColumn, 1, QStringLiteral("104"));
    ASSERT_TRUE(WaitForCalculation(Form));
    EXPECT_TRUE(Contours.LastError().isEmpty());
    // The model's own calculation, made here on the test's thread.
    TContourGenerator Expected(GetModelElements());
    Expected.Initialize(Form->Project()->Sources()->CalcHeight(), GetActiveUnitDefinition()->ContourSettings());
    Expected.Execute();
    const double Now = Contours.GetResultAtPoint(At);
    EXPECT_NE(Now, Before);
    EXPECT_EQ(Now, Expected.GetResultInterpolator()->GetPointValue(At));
    EXPECT_EQ(Failures(), 1);
    EXPECT_FALSE(Notice->isVisible()) << "the contours are up to date again";
}

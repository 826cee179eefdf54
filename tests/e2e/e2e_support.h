#pragma once
// Helpers of the end-to-end tests: the main window built offscreen over
// isolated settings, with the standard dialogs answered from queues; the
// demo files as the build puts them beside the program; waiting for the
// contour calculation; grabs written to the build folder.

#include "app/F_Main.h"
#include "app/F_Splash.h"
#include "project/ContourSection.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "project/ProjectData.h"
#include "tests/app/app_test_support.h"
#include "tests/foundation/settings_test_support.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A demo file as the build copies it beside the program.
inline QString DemoFile(const QString& AName)
{
    return QStringLiteral(QIR_TEST_BINARY_DIR "/app/") + AName;
}

// Copies the demo files from beside the program into AFolder, as `make run`
// and the demo action do; the copy's project file.
inline QString CopyDemo(const QString& AFolder)
{
    for (const char* Name : {"demo.qir", "demo_plan.png"}) {
        const QString Target = AFolder + QLatin1Char('/') + QLatin1String(Name);
        QFile::remove(Target);
        EXPECT_TRUE(QFile::copy(DemoFile(QLatin1String(Name)), Target)) << Name;
    }
    return AFolder + QStringLiteral("/demo.qir");
}

inline int DistinctColours(const QImage& AImage)
{
    const QImage Image = AImage.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> Colours;
    for (int y = 0; y < Image.height(); ++y) {
        const auto* Line = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
        for (int x = 0; x < Image.width(); ++x)
            Colours.insert(Line[x]);
    }
    return int(Colours.size());
}

// The main window over fresh settings, the splash screen off and every
// question, chooser and message answered from the queues of Dialogs.
class TProgramTest : public FreshSettingsStore {
protected:
    QTemporaryDir Dir;
    TScopedQueuedDialogs Dialogs;
    std::unique_ptr<TfrmMain> Form;
    std::function<bool()> OldSplash;

    void SetUp() override
    {
        FreshSettingsStore::SetUp();
        SetUpProgramIdentity();
        InstallProgramForms();
        OldSplash = TfrmSplash::SetSplashCondition([] { return false; });
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override
    {
        Form.reset();
        TfrmSplash::SetSplashCondition(OldSplash);
        FreshSettingsStore::TearDown();
    }

    // The main window, shown at a size where the side panel and the view
    // both have room; its first activation gets AParams as the command line.
    TfrmMain* MakeForm(const QStringList& AParams)
    {
        Form = std::make_unique<TfrmMain>(AParams);
        Form->resize(1280, 860);
        Form->show();
        for (int i = 0; i < 50 && !Form->Project(); ++i)
            ProcessEvents(1);
        EXPECT_NE(Form->Project(), nullptr);
        return Form.get();
    }

    // The open project's report printed to APdf as the print dialog's "till
    // PDF" prints it, the file chosen in the file chooser.
    void PrintReportToPdf(const QString& APdf)
    {
        const TPrintDialogRunner OldRunner = SetPrintDialogRunner([](TPrintSettings&, TPrintOption& AOption) {
            AOption = poFile;
            return true;
        });
        Dialogs->FileAnswers.push_back(APdf);
        Form->actPrint->trigger();
        ProcessEvents(2);
        SetPrintDialogRunner(OldRunner);
    }

    // Waits until the running contour calculation has handed over its
    // result, and the view has been drawn with it; false when the bound of a
    // hang passed first.
    static bool WaitForCalculation(TfrmMain* AForm)
    {
        if (!QTest::qWaitFor([AForm] { return !AForm->Project()->Contours()->Calculating(); }, StateGuardMs))
            return false;
        ProcessEvents(5);
        return true;
    }

    // The window's grab, written to the build folder under AName.
    static QImage GrabWindow(QWidget* AWindow, const QString& AName)
    {
        ProcessEvents(3);
        const QImage Grab = AWindow->grab().toImage();
        EXPECT_TRUE(Grab.save(QStringLiteral(QIR_TEST_BINARY_DIR "/") + AName)) << AName.toStdString();
        return Grab;
    }
};

// Background pictures decoded and PDF pages rendered on workers, started,
// polled, waited for, cancelled and left to end on their own many times
// over, several at once: in an executable of its own so that `make
// test-tsan` (ctest -L tsan) runs it under ThreadSanitizer; the plain and
// ASan suites run it too.
#include "project/BackgroundPicture.h"
#include "project/PdfPageRender.h"
#include "project/PictureWork.h"
#include "tests/project/busy_pdf.h"
#include "tests/project/picture_files.h"

#include <poppler-qt6.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

void EnsureGuiApp()
{
    static int Argc = 1;
    static char Name[] = "test_tsan_picture_work";
    static char* Argv[] = {Name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QGuiApplication(Argc, Argv);
}

// Guards a hang of a job's end: the slowest wait for a job to its end seen
// at twice the cores' load was 5.1 s under ASan and 4.1 s under
// ThreadSanitizer; a share done came within 0.2 s.
constexpr int JobGuardMs = 120000;

// Waits until no job runs any more, at most the guard; true when none does.
bool AllEnded()
{
    QElapsedTimer Since;
    Since.start();
    while (TPictureWork::Running() > 0 && Since.elapsed() < JobGuardMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return TPictureWork::Running() == 0;
}

} // namespace

TEST(PictureWorkThreads, JobsEndOrAreLeftWhileTheStarterGoesOn)
{
    EnsureGuiApp();
    QTemporaryDir Dir;
    const QString Png = Dir.filePath(QStringLiteral("scan.png"));
    ASSERT_TRUE(WriteSlowPng(Png, 2000, 1500));
    const QString Jpeg = Dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(WriteStripedJpeg(Jpeg, 1600, 1200));
    const QString Pdf = WriteBusyPdf(Dir.filePath(QStringLiteral("busy.pdf")), QSizeF(595, 842), 300);
    const auto PictureJob = [](const QString& AFile) -> TPictureJob {
        return [AFile](TPictureWorkControl& AControl) { return ReadBackgroundPicture(AFile, 1e8, &AControl); };
    };
    const auto PageJob = [&Pdf]() { return PdfPageJob(Poppler::Document::load(Pdf), Pdf, 0, 100); };

    // Rounds of three jobs at once: each round waits for one to its end,
    // cancels one once it has told a share, and leaves one at once.
    for (int Round = 0; Round < 6; ++Round) {
        SCOPED_TRACE(Round);
        std::vector<std::unique_ptr<TPictureWork>> Works;
        Works.push_back(std::make_unique<TPictureWork>(Round % 2 ? PictureJob(Png) : PageJob()));
        Works.push_back(std::make_unique<TPictureWork>(PictureJob(Round % 3 ? Jpeg : Png)));
        Works.push_back(std::make_unique<TPictureWork>(PictureJob(Round % 2 ? Jpeg : Png)));
        for (auto& W : Works)
            W->Start();
        Works[2].reset();
        QElapsedTimer Since;
        Since.start();
        while (!Works[1]->Ended() && Works[1]->Progress() < 1 && Since.elapsed() < JobGuardMs)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        Works[1].reset();
        Since.restart();
        bool bEnded = false;
        while (!(bEnded = Works[0]->WaitFor(std::chrono::milliseconds(2))) && Since.elapsed() < JobGuardMs) {
            // The job may end between the wait and this reading: 100 only
            // once it has.
            if (Works[0]->Progress() > 99) {
                EXPECT_TRUE(Works[0]->Ended());
            }
            // How the last job to return stood, read while others return.
            const TPictureJobEnd Last = TPictureWork::LastJobEnd();
            EXPECT_TRUE(Last.Progress >= -1 && Last.Progress <= 99) << Last.Progress;
        }
        ASSERT_TRUE(bEnded) << "the job has not ended";
        EXPECT_EQ(Works[0]->Progress(), 100);
        const TPictureRead Made = Works[0]->TakeResult();
        ASSERT_FALSE(Made.Image.isNull()) << Made.Cause.toStdString();
        EXPECT_EQ(Made.Image.width(), Round % 2 ? 2000 : qRound(595 * 100 / 72.0));
    }
    EXPECT_TRUE(AllEnded());
}

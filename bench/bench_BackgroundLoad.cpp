// Large backgrounds made here, loaded as before on the calling thread and
// through the background picture's load from the interface thread, where
// they are made on a worker while that thread waits in its event loop:
// - a poster page of vector drawing (1247 x 1984 points, 5000 paths of six
//   curves each, every third filled) rendered at 400 dpi (6928 x 11022
//   pixels), by poppler alone and through the load (its steps counted on a
//   second worker);
// - a phone photo of 48 million pixels (8000 x 6000, JPEG), by the picture
//   reader alone and through the load.
// The "ratio" counter is the load's time over the direct one, measured back
// to back; "ui_cpu_ms" the processor time of the interface thread during
// the load. A page takes several seconds: each runs a few times only.
//
// The cancels of such loads, as the user's click on "Avbryt" in the wait
// dialog makes them: the installed render waiter answers that the user
// cancelled once the share done has reached a tenth, while an older
// background stays loaded. Of the poster page at 400 dpi, of a scanned PNG
// (81 million 16-bit grey pixels whose rows repeat the first, a decoder's
// slow case) and of the photo. "to_old_background_ms" is the time from the
// cancel until the load has returned and the older background is the one
// kept, "worker_ended_ms" until the worker has ended too (the time of an
// iteration); each also as a share of the direct way's time, which is what
// the user waits without a cancel ("to_old_background_ratio",
// "worker_ended_ratio"; "direct_ms" the direct way's time, once a run). PNG
// and poppler stop at the cancel; Qt's JPEG decoder takes the cancel as the
// end of the data and decodes the rest of the photo, blank, before it ends.

#include "project/BG_Image.h"
#include "project/BackgroundPicture.h"
#include "tests/project/busy_pdf.h"
#include "tests/project/picture_files.h"

#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

constexpr int Dpi = 400;

QGuiApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_BackgroundLoad";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app;
}

// A file of the temporary folder named AName, written by AWrite once (for
// each writer), removed when the program ends.
template <class F>
QString MadeOnce(const QString& AName, F AWrite)
{
    static const QString Path = [&] {
        App();
        const QString P = QDir::temp().filePath(
            QStringLiteral("bench_BackgroundLoad_%1_%2").arg(QCoreApplication::applicationPid()).arg(AName));
        AWrite(P);
        return P;
    }();
    static const struct TRemover {
        QString File;
        ~TRemover() { QFile::remove(File); }
    } Remover{Path};
    return Path;
}

QString ThePoster()
{
    return MadeOnce(QStringLiteral("poster.pdf"), [](const QString& P) { WriteBusyPdf(P, QSizeF(1247, 1984), 5000); });
}

// As the page was rendered on the interface thread before.
QImage RenderDirect()
{
    const std::unique_ptr<Poppler::Document> Doc = Poppler::Document::load(ThePoster());
    Doc->setRenderHint(Poppler::Document::Antialiasing, true);
    Doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
    return Doc->page(0)->renderToImage(Dpi, Dpi);
}

// The PDF options answered as the user answers them for the poster: its
// first page at Dpi; the question installed before.
TPdfOptionsQuestion AnswerPosterPageAtDpi()
{
    return SetPdfOptionsQuestion([](int, int& Page, int& Resolution) {
        Page = 0;
        Resolution = Dpi;
        return true;
    });
}

bool LoadPosterOnTheWorker(int& AProgress)
{
    TBackgroundIMAGE I;
    I.OnProgress = [&AProgress](int P) { AProgress = std::max(AProgress, P); };
    const TPdfOptionsQuestion Previous = AnswerPosterPageAtDpi();
    const bool bLoaded = I.Load(ThePoster()) && I.Image().width() > 6900;
    SetPdfOptionsQuestion(Previous);
    return bLoaded;
}

QString ThePhoto()
{
    return MadeOnce(QStringLiteral("photo.jpg"), [](const QString& P) {
        WriteJpeg(P, 8000, 6000, [](int y, std::vector<unsigned char>& Row) {
            for (std::size_t i = 0; i < Row.size(); ++i)
                Row[i] = static_cast<unsigned char>(((i / 3 / 100 + std::size_t(y) / 150) % 2 ? 200 : 40) +
                                                    (i * 7 + std::size_t(y) * 13) % 23);
        });
    });
}

bool ReadPhotoDirect()
{
    return ReadBackgroundPicture(ThePhoto(), MaxPicturePixels).Image.width() == 8000;
}

bool LoadPhotoOnTheWorker()
{
    TBackgroundIMAGE I;
    return I.Load(ThePhoto()) && I.Image().width() == 8000;
}

// The direct way, timed.
template <class F>
void TimeDirect(benchmark::State& state, F ADirect)
{
    App();
    bool bOk = true;
    for (auto _ : state)
        bOk = ADirect() && bOk;
    if (!bOk)
        state.SkipWithError("the direct way failed");
}

// The load on the worker, timed, with the interface thread's processor
// time and the ratio to the direct way.
template <class F, class G>
void TimeOnTheWorker(benchmark::State& state, F ALoad, G ADirect)
{
    App();
    bool bOk = true;
    double UiCpu = 0;
    int Runs = 0;
    for (auto _ : state) {
        timespec T0{}, T1{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T0);
        bOk = ALoad() && bOk;
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T1);
        UiCpu += double(T1.tv_sec - T0.tv_sec) * 1e3 + double(T1.tv_nsec - T0.tv_nsec) * 1e-6;
        ++Runs;
    }
    if (!bOk)
        state.SkipWithError("load failed");
    const double Ours = SecondsOf(ALoad);
    const double Direct = SecondsOf(ADirect);
    state.counters["ui_cpu_ms"] = UiCpu / std::max(Runs, 1);
    state.counters["ratio"] = Ours / Direct;
}

void BM_PosterPageDirect(benchmark::State& state)
{
    ThePoster();
    TimeDirect(state, [] { return RenderDirect().width() > 6900; });
}
BENCHMARK(BM_PosterPageDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_PosterPageOnTheWorker(benchmark::State& state)
{
    ThePoster();
    int Progress = 0;
    TimeOnTheWorker(
        state, [&Progress] { return LoadPosterOnTheWorker(Progress) && Progress == 100; },
        [] { return RenderDirect().width() > 6900; });
}
BENCHMARK(BM_PosterPageOnTheWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_PhotoDirect(benchmark::State& state)
{
    ThePhoto();
    TimeDirect(state, ReadPhotoDirect);
}
BENCHMARK(BM_PhotoDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PhotoOnTheWorker(benchmark::State& state)
{
    ThePhoto();
    TimeOnTheWorker(state, LoadPhotoOnTheWorker, ReadPhotoDirect);
}
BENCHMARK(BM_PhotoOnTheWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

QString TheScan()
{
    return MadeOnce(QStringLiteral("scan.png"), [](const QString& P) { WriteSlowPng(P, 9000, 9000); });
}

bool ReadScanDirect()
{
    return ReadBackgroundPicture(TheScan(), MaxPicturePixels).Image.width() == 9000;
}

// The background loaded before the cancelled one: a small plan.
QString TheOldBackground()
{
    return MadeOnce(QStringLiteral("hall.png"), [](const QString& P) {
        QImage Hall(300, 200, QImage::Format_RGB32);
        Hall.fill(QColor(30, 120, 200));
        Hall.save(P);
    });
}

// The share done at which the waiter answers a cancel.
constexpr int CancelAtShare = 10;

// One load of a file by ALoad, cancelled as the user's click does it, timed
// from the cancel; the section's way of keeping the older background is
// followed: the new picture is loaded into an object of its own, kept only
// when it loads.
struct TCancelTimes {
    double ToOldBackgroundMs = 0, WorkerEndedMs = 0;
    bool bCancelled = false;
};

template <class F>
TCancelTimes CancelledLoad(const TBackgroundIMAGE& AOld, F ALoad)
{
    using Clock = std::chrono::steady_clock;
    TCancelTimes Times;
    Clock::time_point Cancelled;
    // As the wait dialog: the event loop runs, the share done is asked, and
    // "Avbryt" makes the waiter answer false.
    const TRenderWaiter Previous = SetRenderWaiter([&](const QString&, const TRenderPoll& APoll) {
        for (;;) {
            QCoreApplication::processEvents();
            const TRenderPollState State = APoll();
            if (State.Ended)
                return true;
            if (State.Progress >= CancelAtShare) {
                Times.bCancelled = true;
                Cancelled = Clock::now();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    bool bLoaded;
    {
        TBackgroundIMAGE New;
        bLoaded = ALoad(New);
    }
    const Clock::time_point Back = Clock::now();
    SetRenderWaiter(Previous);
    Times.bCancelled = Times.bCancelled && !bLoaded && AOld.Loaded();
    while (TBackgroundIMAGE::WorkersRunning() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const Clock::time_point Ended = Clock::now();
    Times.ToOldBackgroundMs = std::chrono::duration<double, std::milli>(Back - Cancelled).count();
    Times.WorkerEndedMs = std::chrono::duration<double, std::milli>(Ended - Cancelled).count();
    return Times;
}

// Cancelled loads by ALoad, each iteration timed from the cancel until the
// worker has ended, beside ADirect's time (run once).
template <class F, class G>
void TimeCancel(benchmark::State& state, F ALoad, G ADirect)
{
    App();
    TBackgroundIMAGE Old;
    if (!Old.Load(TheOldBackground())) {
        state.SkipWithError("the older background did not load");
        return;
    }
    const QImage OldImage = Old.Image();
    bool bOk = true;
    double ToOld = 0, Ended = 0;
    int Runs = 0;
    for (auto _ : state) {
        const TCancelTimes T = CancelledLoad(Old, ALoad);
        bOk = T.bCancelled && bOk;
        ToOld += T.ToOldBackgroundMs;
        Ended += T.WorkerEndedMs;
        ++Runs;
        state.SetIterationTime(T.WorkerEndedMs / 1e3);
    }
    if (!bOk || Old.Image() != OldImage) {
        state.SkipWithError("a load was not cancelled, or the older background changed");
        return;
    }
    const double DirectMs = SecondsOf(ADirect) * 1e3;
    state.counters["to_old_background_ms"] = ToOld / std::max(Runs, 1);
    state.counters["worker_ended_ms"] = Ended / std::max(Runs, 1);
    state.counters["direct_ms"] = DirectMs;
    state.counters["to_old_background_ratio"] = ToOld / std::max(Runs, 1) / DirectMs;
    state.counters["worker_ended_ratio"] = Ended / std::max(Runs, 1) / DirectMs;
}

void BM_PosterPageCancel(benchmark::State& state)
{
    ThePoster();
    const TPdfOptionsQuestion Previous = AnswerPosterPageAtDpi();
    TimeCancel(
        state, [](TBackgroundIMAGE& I) { return I.Load(ThePoster()); },
        [] { return RenderDirect().width() > 6900; });
    SetPdfOptionsQuestion(Previous);
}
BENCHMARK(BM_PosterPageCancel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_ScanCancel(benchmark::State& state)
{
    TheScan();
    TimeCancel(state, [](TBackgroundIMAGE& I) { return I.Load(TheScan()); }, ReadScanDirect);
}
BENCHMARK(BM_ScanCancel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_PhotoCancel(benchmark::State& state)
{
    ThePhoto();
    TimeCancel(state, [](TBackgroundIMAGE& I) { return I.Load(ThePhoto()); }, ReadPhotoDirect);
}
BENCHMARK(BM_PhotoCancel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

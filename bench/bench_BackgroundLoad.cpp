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

#include <ctime>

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

bool LoadPosterOnTheWorker(int& AProgress)
{
    TBackgroundIMAGE I;
    I.OnProgress = [&AProgress](int P) { AProgress = std::max(AProgress, P); };
    const TPdfOptionsQuestion Previous = SetPdfOptionsQuestion([](int, int& Page, int& Resolution) {
        Page = 0;
        Resolution = Dpi;
        return true;
    });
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

} // namespace

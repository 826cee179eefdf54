// A DXF background of 10^5 entities (lines, arcs, circles, polylines, a few
// texts, and 1,000 references to 100 blocks) generated here: loading it,
// drawing the full view onto a 1920 x 1080 picture, and 10^4 snap queries;
// beside dxflib parsing the same file into an adapter that keeps nothing
// (the floor of any loader built on dxflib), in the same run. The "ratio"
// counter of the load is its time over the floor's, measured back to back.
// Opening it as a background from the interface thread is timed besides,
// with the processor time that thread spends. The same plant saved by a CAD
// program running in Russian (release 2000, its layer names and texts in
// Windows-1251, which its header names) is loaded beside its own floor.

#include "project/CADDrawing.h"
#include "project/CADWrapper.h"
#include "view/ViewScaler.h"

#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringEncoder>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>

namespace {

constexpr int Width = 1920, Height = 1080;
// A site of 2 x 1.2 km around map coordinates, in metres.
constexpr double X0 = 5e5, Y0 = 6.5e6, SiteW = 2000, SiteH = 1200;

QGuiApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_CADDrawing";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app;
}

// The plant's file; with bCyrillic in Windows-1251, with the header that
// names it, its layers and texts named in Russian.
QString WriteFile(bool bCyrillic)
{
    const QString P = QDir::temp().filePath(QStringLiteral("bench_CADDrawing_%1%2.dxf")
                                                .arg(QCoreApplication::applicationPid())
                                                .arg(bCyrillic ? QStringLiteral("_1251") : QString()));
    QFile F(P);
    if (!F.open(QIODevice::WriteOnly))
        return QString();
    QString Text;
    QTextStream S(&Text);
    const QString LayerName = bCyrillic ? QStringLiteral("Слой %1") : QStringLiteral("L%1");
    S.setRealNumberPrecision(10);
    std::mt19937_64 Rng(4711);
    std::uniform_real_distribution<double> X(X0, X0 + SiteW), Y(Y0, Y0 + SiteH), L(0.5, 20), A(0, 360);
    auto Pair = [&S](int Code, const QString& V) { S << Code << '\n' << V << '\n'; };
    auto Num = [&S](int Code, double V) { S << Code << '\n' << QString::number(V, 'f', 4) << '\n'; };
    if (bCyrillic) {
        Pair(0, "SECTION");
        Pair(2, "HEADER");
        Pair(9, "$ACADVER");
        Pair(1, "AC1015");
        Pair(9, "$DWGCODEPAGE");
        Pair(3, "ANSI_1251");
        Pair(0, "ENDSEC");
    }
    Pair(0, "SECTION");
    Pair(2, "TABLES");
    Pair(0, "TABLE");
    Pair(2, "LAYER");
    for (int l = 0; l < 10; ++l) {
        Pair(0, "LAYER");
        Pair(2, LayerName.arg(l));
        Pair(70, "0");
        Pair(62, QString::number(l + 1));
        Pair(6, "CONTINUOUS");
    }
    Pair(0, "ENDTAB");
    Pair(0, "ENDSEC");
    Pair(0, "SECTION");
    Pair(2, "BLOCKS");
    for (int b = 0; b < 100; ++b) {
        Pair(0, "BLOCK");
        Pair(8, "0");
        Pair(2, QStringLiteral("B%1").arg(b));
        Pair(70, "0");
        Num(10, 0);
        Num(20, 0);
        for (int k = 0; k < 4; ++k) {
            Pair(0, "LINE");
            Pair(8, "0");
            Num(10, k);
            Num(20, 0);
            Num(11, k + 1);
            Num(21, 1.5);
        }
        Pair(0, "CIRCLE");
        Pair(8, "0");
        Num(10, 2);
        Num(20, 1);
        Num(40, 0.8);
        Pair(0, "ENDBLK");
        Pair(8, "0");
    }
    Pair(0, "ENDSEC");
    Pair(0, "SECTION");
    Pair(2, "ENTITIES");
    for (int i = 0; i < 99000; ++i) {
        const QString Layer = LayerName.arg(i % 10);
        const double x = X(Rng), y = Y(Rng), l = L(Rng), a = A(Rng) * M_PI / 180;
        switch (i % 4) {
        case 0:
            Pair(0, "LINE");
            Pair(8, Layer);
            Num(10, x);
            Num(20, y);
            Num(11, x + l * std::cos(a));
            Num(21, y + l * std::sin(a));
            break;
        case 1:
            Pair(0, (i % 8 == 1) ? "CIRCLE" : "ARC");
            Pair(8, Layer);
            Num(10, x);
            Num(20, y);
            Num(40, l / 2);
            if (i % 8 != 1) {
                Num(50, a * 180 / M_PI);
                Num(51, a * 180 / M_PI + 120);
            }
            break;
        case 2:
            Pair(0, "POLYLINE");
            Pair(8, Layer);
            Pair(66, "1");
            Pair(70, (i % 3) ? "0" : "1");
            for (int k = 0; k < 6; ++k) {
                Pair(0, "VERTEX");
                Pair(8, Layer);
                Num(10, x + k * l / 6);
                Num(20, y + ((k % 2) ? l / 4 : 0));
                if (k == 3)
                    Num(42, 0.4);
            }
            Pair(0, "SEQEND");
            Pair(8, Layer);
            break;
        default:
            if (i % 100 == 3) {
                Pair(0, "TEXT");
                Pair(8, Layer);
                Num(10, x);
                Num(20, y);
                Num(40, 2.5);
                Pair(1, (bCyrillic ? QStringLiteral("Станок %1") : QStringLiteral("Maskin %1")).arg(i));
            } else {
                Pair(0, "LINE");
                Pair(8, Layer);
                Num(10, x);
                Num(20, y);
                Num(11, x + l);
                Num(21, y);
            }
            break;
        }
    }
    for (int r = 0; r < 1000; ++r) {
        Pair(0, "INSERT");
        Pair(8, LayerName.arg(r % 10));
        Pair(2, QStringLiteral("B%1").arg(r % 100));
        Num(10, X(Rng));
        Num(20, Y(Rng));
        Num(50, A(Rng));
    }
    Pair(0, "ENDSEC");
    Pair(0, "EOF");
    S.flush();
    QStringEncoder Encode(bCyrillic ? "windows-1251" : "UTF-8");
    const QByteArray Bytes = Encode(Text);
    if (Encode.hasError() || F.write(Bytes) != Bytes.size())
        return QString();
    return P;
}

QString TheFile()
{
    static const QString Path = WriteFile(false);
    return Path;
}

QString TheCyrillicFile()
{
    static const QString Path = WriteFile(true);
    return Path;
}

bool ParseFloor(const QString& AFile)
{
    DL_CreationAdapter Empty;
    DL_Dxf Dxf;
    return Dxf.in(QFile::encodeName(AFile).toStdString(), &Empty);
}

bool ParseFloor() { return ParseFloor(TheFile()); }

TCADDrawing& Loaded()
{
    static TCADDrawing D;
    static const bool bLoaded = [] {
        QString Cause;
        return D.LoadFromFile(TheFile(), Cause);
    }();
    (void)bLoaded;
    return D;
}

void BM_DxfParseFloor(benchmark::State& state)
{
    App();
    TheFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseFloor());
}
BENCHMARK(BM_DxfParseFloor)->Unit(benchmark::kMillisecond);

// Loads AFile; its "ratio" counter is the load's time over the floor's on
// the same file, measured back to back.
void LoadBeside(benchmark::State& state, const QString& AFile)
{
    App();
    bool bOk = !AFile.isEmpty();
    int Entities = 0;
    for (auto _ : state) {
        TCADDrawing D;
        QString Cause;
        bOk = D.LoadFromFile(AFile, Cause) && bOk;
        Entities = D.EntityCount();
    }
    if (!bOk)
        state.SkipWithError("load failed");
    const double Ours = SecondsOf([&AFile] {
        TCADDrawing D;
        QString Cause;
        return D.LoadFromFile(AFile, Cause);
    }, 3);
    const double Floor = SecondsOf([&AFile] { return ParseFloor(AFile); }, 3);
    state.counters["entities"] = Entities;
    state.counters["ratio"] = Ours / Floor;
}

void BM_CADLoad(benchmark::State& state) { LoadBeside(state, TheFile()); }
BENCHMARK(BM_CADLoad)->Unit(benchmark::kMillisecond);

void BM_CADLoadCodePage(benchmark::State& state) { LoadBeside(state, TheCyrillicFile()); }
BENCHMARK(BM_CADLoadCodePage)->Unit(benchmark::kMillisecond);

// Opening the file as a background does, from the interface thread: the
// drawing is read on a worker while the interface thread waits in its event
// loop. "ui_cpu_ms" is the processor time of the interface thread, the
// iteration time the whole open (read, snap index, layers).
void BM_CADOpenAsBackground(benchmark::State& state)
{
    App();
    TheFile();
    bool bOk = true;
    double UiCpu = 0;
    int Runs = 0, Progress = 0;
    for (auto _ : state) {
        TCADWrapper W;
        W.OnProgress = [&Progress](int P) { Progress = std::max(Progress, P); };
        timespec T0{}, T1{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T0);
        bOk = W.OpenFile(TheFile()) && bOk;
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T1);
        UiCpu += double(T1.tv_sec - T0.tv_sec) * 1e3 + double(T1.tv_nsec - T0.tv_nsec) * 1e-6;
        ++Runs;
    }
    if (!bOk || Progress != 100)
        state.SkipWithError("open failed");
    state.counters["ui_cpu_ms"] = UiCpu / std::max(Runs, 1);
}
BENCHMARK(BM_CADOpenAsBackground)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CADSnapIndexBuild(benchmark::State& state)
{
    App();
    for (auto _ : state) {
        state.PauseTiming();
        auto D = std::make_unique<TCADDrawing>();
        QString Cause;
        D->LoadFromFile(TheFile(), Cause);
        state.ResumeTiming();
        D->PrepareSnapping();
        state.PauseTiming();
        D.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CADSnapIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

std::unique_ptr<TViewScaler> FullView(const TCADDrawing& D)
{
    return std::make_unique<TViewScaler>(QRect(QPoint(0, 0), QPoint(Width, Height)), D.Extents());
}

void BM_CADDrawFullView(benchmark::State& state)
{
    App();
    TCADDrawing& D = Loaded();
    auto S = FullView(D);
    QImage Img(Width, Height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        Img.fill(Qt::white);
        QPainter P(&Img);
        D.Draw(&P, *S, 1.0, TCADDrawing::TDrawOptions());
    }
    state.counters["primitives"] = D.PrimitiveCount();
}
BENCHMARK(BM_CADDrawFullView)->Unit(benchmark::kMillisecond);

void BM_CADDrawZoomed(benchmark::State& state)
{
    App();
    TCADDrawing& D = Loaded();
    auto S = FullView(D);
    S->Zoom(0.05);
    QImage Img(Width, Height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        Img.fill(Qt::white);
        QPainter P(&Img);
        D.Draw(&P, *S, 1.0, TCADDrawing::TDrawOptions());
    }
}
BENCHMARK(BM_CADDrawZoomed)->Unit(benchmark::kMillisecond);

void BM_CADSnapQueries(benchmark::State& state)
{
    App();
    TCADDrawing& D = Loaded();
    D.PrepareSnapping();
    auto S = FullView(D);
    const double Radius = S->ScaleViewDistToWorld(15);
    std::mt19937_64 Rng(99);
    std::uniform_real_distribution<double> X(X0, X0 + SiteW), Y(Y0, Y0 + SiteH);
    std::vector<TRPoint> Queries(10000);
    for (auto& Q : Queries)
        Q = {X(Rng), Y(Rng)};
    int Hits = 0;
    for (auto _ : state) {
        Hits = 0;
        for (const auto& Q : Queries) {
            TRPoint Snap;
            Hits += D.SnapPoint(Q, Radius, Snap);
        }
    }
    state.counters["hits"] = Hits;
    const double Seconds = SecondsOf([&] {
        int n = 0;
        for (const auto& Q : Queries) {
            TRPoint Snap;
            n += D.SnapPoint(Q, Radius, Snap);
        }
        return n;
    });
    state.counters["us_per_query"] = Seconds / double(Queries.size()) * 1e6;
}
BENCHMARK(BM_CADSnapQueries)->Unit(benchmark::kMillisecond);

} // namespace

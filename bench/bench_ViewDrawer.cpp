// One frame of 10^4 labelled polygons of 20 vertices on a 1920 x 1080 picture:
// through the view drawer (world coordinates through the scaler, centred
// labels) against plain QPainter calls doing the same (world to pixels and
// the centring of the labels by hand), in the same run. The "ratio" counter of the drawer run is its time over that of plain
// QPainter, measured here once more back to back.

#include "geometry/L_GeoInfo.h"
#include "view/FrameRecording.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int Width = 1920, Height = 1080;
// A workplace of 384 x 216 m around map coordinates, 5 pixels a metre.
constexpr double X0 = 5e5, Y0 = 6.5e6, WorldW = 384, WorldH = 216;

struct Scene {
    std::vector<TGeometry> Polygons;
    std::vector<TRPoint> Centres;
    std::vector<QString> Labels;
};

const Scene& TheScene()
{
    static const Scene scene = [] {
        Scene s;
        std::mt19937_64 rng(4711);
        std::uniform_real_distribution<double> x(X0, X0 + WorldW), y(Y0, Y0 + WorldH), r(0.8, 3.0);
        for (int i = 0; i < 10000; ++i) {
            const TRPoint c{x(rng), y(rng)};
            const double radius = r(rng);
            TGeometry g(gsPolygon, hdRelative);
            for (int k = 0; k < 20; ++k) {
                const double a = k * 2 * M_PI / 20;
                const double rr = k % 2 ? radius : radius * 0.6;
                g.Add(c.x + rr * std::cos(a), c.y + rr * std::sin(a), 0, 0);
            }
            s.Polygons.push_back(std::move(g));
            s.Centres.push_back(c);
            s.Labels.push_back(QStringLiteral("M%1").arg(i));
        }
        return s;
    }();
    return scene;
}

QGuiApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_ViewDrawer";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app;
}

struct Frame {
    QImage Image{Width, Height, QImage::Format_ARGB32_Premultiplied};
    TViewScaler Scaler{QRect(QPoint(0, 0), QPoint(Width, Height)), TRRect{X0, Y0, X0 + WorldW, Y0 + WorldH}};
    QFont Font{QStringLiteral("Arial"), 7};
};

void Begin(QPainter& p, Frame& f)
{
    f.Image.fill(Qt::white);
    p.begin(&f.Image);
    p.setFont(f.Font);
    // A hairline pen, as GDI draws a pen of width 1 (QPainter strokes a pen
    // of width 1 as a geometric outline, several times slower).
    p.setPen(QPen(Qt::darkBlue, 0));
    p.setBrush(QColor(255, 200, 120));
}

// The screen drawer lives as long as its view and draws each frame on the
// painter of that paint.
int DrawerFrame(Frame& f, TViewDrawer& d)
{
    const Scene& s = TheScene();
    QPainter p;
    Begin(p, f);
    d.SetCanvas(&p);
    for (size_t i = 0; i < s.Polygons.size(); ++i) {
        d.DrawArea(&s.Polygons[i]);
        d.DrawLabel(s.Centres[i], s.Labels[i], laCenter, 0);
    }
    p.end();
    d.SetCanvas(nullptr);
    return f.Image.pixel(Width / 2, Height / 2);
}

int PlainFrame(Frame& f)
{
    const Scene& s = TheScene();
    QPainter p;
    Begin(p, f);
    // World to pixels by hand: x right, y up from the top-left world corner.
    const double k = 1 / f.Scaler.Scale();
    auto toPixel = [&](double x, double y) {
        return QPoint(int(std::lround((x - X0) * k)), int(std::lround((Y0 + WorldH - y) * k)));
    };
    const QFontMetrics fm = p.fontMetrics();
    QPoint poly[20];
    for (size_t i = 0; i < s.Polygons.size(); ++i) {
        int n = 0;
        for (const TGeoPoint& v : s.Polygons[i])
            poly[n++] = toPixel(v.x, v.y);
        p.drawPolygon(poly, n);
        const QPoint c = toPixel(s.Centres[i].x, s.Centres[i].y);
        p.drawText(c.x() - fm.horizontalAdvance(s.Labels[i]) / 2, c.y() - fm.height() / 2 + fm.ascent(), s.Labels[i]);
    }
    p.end();
    return f.Image.pixel(Width / 2, Height / 2);
}

void BM_ViewDrawerFrame(benchmark::State& state)
{
    App();
    Frame f;
    TViewDrawer d(nullptr, &f.Scaler);
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawerFrame(f, d));
    state.SetItemsProcessed(state.iterations() * 10000);
    const double drawer = SecondsOf([&] { return DrawerFrame(f, d); }, 5);
    const double plain = SecondsOf([&] { return PlainFrame(f); }, 5);
    state.counters["ratio"] = drawer / plain;
    state.counters["ms_per_frame"] = drawer * 1000;
}
BENCHMARK(BM_ViewDrawerFrame)->Unit(benchmark::kMillisecond);

void BM_PlainQPainterFrame(benchmark::State& state)
{
    App();
    Frame f;
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainFrame(f));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PlainQPainterFrame)->Unit(benchmark::kMillisecond);

// A plant: 3,000 areas, 4,000 sources and 3,000 polylines, each with a
// label (10,000 labels), over the same 1920 x 1080 picture; drawn whole
// (everything in the window) and zoomed in to a quarter of the plant each
// way (most of it outside the window); its labels in one font, or every
// other one in a second font. Its "ms_per_frame" is a redraw by a drawer that
// drew the plant twice before (the shapes' and labels' pixels kept),
// "cold_ms" the first frame of a new drawer (everything laid out),
// "taking_ms" the slowest of its next ones (while it takes the pixels),
// "taking_frames" how many of them are slower than 1.25 redraws, and "ratio"
// the redraw's time
// over that of plain QPainter calls drawing the same items (labels by
// drawText).
struct Plant {
    std::vector<TGeometry> Areas, Lines;
    std::vector<TRPoint> Sources, AreaCentres, LineStarts;
    std::vector<QString> Labels;
};

const Plant& ThePlant()
{
    static const Plant plant = [] {
        Plant s;
        std::mt19937_64 rng(815);
        std::uniform_real_distribution<double> x(X0, X0 + WorldW), y(Y0, Y0 + WorldH), r(0.8, 3.0), d(-6, 6);
        for (int i = 0; i < 3000; ++i) {
            const TRPoint c{x(rng), y(rng)};
            const double radius = r(rng);
            TGeometry g(gsPolygon, hdRelative);
            for (int k = 0; k < 20; ++k) {
                const double a = k * 2 * M_PI / 20;
                g.Add(c.x + radius * std::cos(a), c.y + radius * std::sin(a), 0, 0);
            }
            s.Areas.push_back(std::move(g));
            s.AreaCentres.push_back(c);
        }
        for (int i = 0; i < 3000; ++i) {
            TGeometry g(gsPolyline, hdRelative);
            TRPoint p{x(rng), y(rng)};
            s.LineStarts.push_back(p);
            for (int k = 0; k < 8; ++k) {
                g.Add(p.x, p.y, 0, 0);
                p = {p.x + d(rng), p.y + d(rng)};
            }
            s.Lines.push_back(std::move(g));
        }
        for (int i = 0; i < 4000; ++i)
            s.Sources.push_back({x(rng), y(rng)});
        for (int i = 0; i < 10000; ++i)
            s.Labels.push_back(QStringLiteral("E%1").arg(i));
        return s;
    }();
    return plant;
}

// The second font of the labels of a plant drawn with two: every other
// label of each kind is in it, as the two lines of a measurement point's
// label are.
const QFont& SecondFont()
{
    static const QFont font = [] {
        QFont f(QStringLiteral("Arial"), 7);
        f.setBold(true);
        return f;
    }();
    return font;
}

// The plant drawn on the painter p, begun on f's picture or on a recording
// of it.
void DrawPlant(QPainter& p, Frame& f, TViewDrawer& d, bool bTwoFonts)
{
    const Plant& s = ThePlant();
    p.setFont(f.Font);
    p.setPen(QPen(Qt::darkBlue, 0));
    p.setBrush(QColor(255, 200, 120));
    d.SetCanvas(&p);
    const auto Font = [&](size_t i) {
        if (bTwoFonts)
            p.setFont(i % 2 != 0 ? SecondFont() : f.Font);
    };
    for (size_t i = 0; i < s.Areas.size(); ++i)
        d.DrawArea(&s.Areas[i]);
    for (size_t i = 0; i < s.Lines.size(); ++i)
        d.DrawMultiLine(&s.Lines[i]);
    for (size_t i = 0; i < s.Sources.size(); ++i)
        d.DrawPoint(s.Sources[i], ptStar);
    for (size_t i = 0; i < s.Areas.size(); ++i) {
        Font(i);
        d.DrawLabel(s.AreaCentres[i], s.Labels[i], laCenter, 0);
    }
    for (size_t i = 0; i < s.Lines.size(); ++i) {
        Font(i);
        d.DrawLabel(s.LineStarts[i], s.Labels[3000 + i], laLeftBottom, 0);
    }
    for (size_t i = 0; i < s.Sources.size(); ++i) {
        Font(i);
        d.DrawLabel(s.Sources[i], s.Labels[6000 + i], laLeftTop, 0);
    }
    d.SetCanvas(nullptr);
}

// The drawer takes the pixels of its shapes and labels over the redraws
// after the first (a share of each): the redraws until it has all.
constexpr int KeepingFrames = 30;
template <class F>
void KeepPixels(F ADraw)
{
    for (int i = 0; i < KeepingFrames; ++i)
        ADraw();
}

int PlantFrame(Frame& f, TViewDrawer& d, bool bTwoFonts = false)
{
    f.Image.fill(Qt::white);
    QPainter p(&f.Image);
    DrawPlant(p, f, d, bTwoFonts);
    p.end();
    return f.Image.pixel(Width / 2, Height / 2);
}

// The same frame recorded and painted in strips by the player's threads.
int ParallelPlantFrame(Frame& f, TViewDrawer& d, TFramePlayer& player, bool bTwoFonts = false)
{
    f.Image.fill(Qt::white);
    TFrameRecording recording(f.Image);
    player.Start(recording, f.Image);
    QPainter p(&recording);
    DrawPlant(p, f, d, bTwoFonts);
    p.end();
    player.Finish();
    return f.Image.pixel(Width / 2, Height / 2);
}

// The same plant by plain QPainter calls (world to pixels, the four lines of
// each star and the placing of the labels by hand), for the ratio.
int PlainPlantFrame(Frame& f, const TViewScaler& v, bool bTwoFonts = false)
{
    const Plant& s = ThePlant();
    QPainter p;
    Begin(p, f);
    auto toPixel = [&](const TRPoint& w) { return v.ScalePointToView(w); };
    QPoint poly[20];
    for (const TGeometry& g : s.Areas) {
        int n = 0;
        for (const TGeoPoint& q : g)
            poly[n++] = toPixel(q.Pos());
        p.drawPolygon(poly, n, Qt::OddEvenFill);
    }
    for (const TGeometry& g : s.Lines) {
        int n = 0;
        for (const TGeoPoint& q : g)
            poly[n++] = toPixel(q.Pos());
        p.drawPolyline(poly, n);
    }
    for (const TRPoint& w : s.Sources) {
        const QPoint c = toPixel(w);
        const int x = c.x(), y = c.y();
        p.drawLine(x - 5, y, x + 6, y);
        p.drawLine(x - 4, y - 4, x + 5, y + 5);
        p.drawLine(x - 4, y + 4, x + 5, y - 5);
        p.drawLine(x, y - 5, x, y + 6);
    }
    // The metrics of the label's font, set on the painter.
    const QFontMetrics first(f.Font, &f.Image), second(SecondFont(), &f.Image);
    const auto Font = [&](size_t i) -> const QFontMetrics& {
        if (!bTwoFonts)
            return first;
        p.setFont(i % 2 != 0 ? SecondFont() : f.Font);
        return i % 2 != 0 ? second : first;
    };
    for (size_t i = 0; i < s.Areas.size(); ++i) {
        const QFontMetrics& fm = Font(i);
        const QPoint c = toPixel(s.AreaCentres[i]);
        p.drawText(c.x() - (fm.horizontalAdvance(s.Labels[i]) + 1) / 2, c.y() - fm.height() / 2 + fm.ascent(),
                   s.Labels[i]);
    }
    for (size_t i = 0; i < s.Lines.size(); ++i) {
        const QFontMetrics& fm = Font(i);
        const QPoint c = toPixel(s.LineStarts[i]);
        p.drawText(c.x(), c.y() - fm.height() + fm.ascent(), s.Labels[3000 + i]);
    }
    for (size_t i = 0; i < s.Sources.size(); ++i) {
        const QFontMetrics& fm = Font(i);
        const QPoint c = toPixel(s.Sources[i]);
        p.drawText(c.x(), c.y() + fm.ascent(), s.Labels[6000 + i]);
    }
    p.end();
    return f.Image.pixel(Width / 2, Height / 2);
}

// Zoomed: a quarter of the plant each way, around its middle.
TViewScaler ZoomedScaler()
{
    const double cx = X0 + WorldW / 2, cy = Y0 + WorldH / 2;
    return TViewScaler(QRect(QPoint(0, 0), QPoint(Width, Height)),
                       TRRect{cx - WorldW / 8, cy - WorldH / 8, cx + WorldW / 8, cy + WorldH / 8});
}

void BM_PlantFrame(benchmark::State& state)
{
    App();
    Frame f;
    TViewScaler Zoomed = ZoomedScaler();
    TViewScaler* Scaler = state.range(0) != 0 ? &Zoomed : &f.Scaler;
    const bool bTwoFonts = state.range(1) == 2;
    TViewDrawer d(nullptr, Scaler);
    KeepPixels([&] { PlantFrame(f, d, bTwoFonts); });
    for (auto _ : state)
        benchmark::DoNotOptimize(PlantFrame(f, d, bTwoFonts));
    // A frame of a drawer that has drawn the plant before (every label kept:
    // the redraw of a view), one of a new drawer (every label laid out: the
    // first picture of a plant), and plain QPainter calls.
    const double warm = SecondsOf([&] { return PlantFrame(f, d, bTwoFonts); }, 5);
    const double cold = SecondsOf(
        [&] {
            TViewDrawer fresh(nullptr, Scaler);
            return PlantFrame(f, fresh, bTwoFonts);
        },
        3);
    // The slowest redraw of a new drawer after its first, while it takes the
    // pixels, and the redraws until it has them all (the frame time within
    // 25 % of the kept one).
    double second = 0, settled = 0;
    for (int i = 0; i < 2; ++i) {
        TViewDrawer fresh(nullptr, Scaler);
        PlantFrame(f, fresh, bTwoFonts);
        int frames = 0;
        for (int k = 0; k < KeepingFrames; ++k) {
            const double t = SecondsOf([&] { return PlantFrame(f, fresh, bTwoFonts); });
            second = std::max(second, t);
            if (t > 1.25 * warm)
                frames = k + 1;
        }
        settled = std::max<double>(settled, frames);
    }
    const double plain = SecondsOf([&] { return PlainPlantFrame(f, *d.Scaler(), bTwoFonts); }, 5);
    state.counters["ms_per_frame"] = warm * 1000;
    state.counters["cold_ms"] = cold * 1000;
    state.counters["taking_ms"] = second * 1000;
    state.counters["taking_frames"] = settled;
    state.counters["plain_ms"] = plain * 1000;
    state.counters["ratio"] = warm / plain;
}
BENCHMARK(BM_PlantFrame)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"zoomed", "fonts"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The plant's redraw recorded once and painted in strips on as many threads
// as the machine runs at once (threads:0, as the view paints it) or on one,
// beside the direct frame and plain QPainter calls in the same run:
// "ms_per_frame" and "direct_ms" are medians of frames taken in turn,
// "speedup" the direct frame's time over the one painted in strips,
// "record_ms" the recording alone.
void BM_PlantFrameParallel(benchmark::State& state)
{
    App();
    Frame f;
    TViewScaler Zoomed = ZoomedScaler();
    TViewScaler* Scaler = state.range(0) != 0 ? &Zoomed : &f.Scaler;
    const bool bTwoFonts = state.range(1) == 2;
    TViewDrawer d(nullptr, Scaler);
    TFramePlayer player(state.range(2) > 0 ? int(state.range(2)) : TFramePlayer::IdealThreads());
    KeepPixels([&] { ParallelPlantFrame(f, d, player, bTwoFonts); });
    for (auto _ : state)
        benchmark::DoNotOptimize(ParallelPlantFrame(f, d, player, bTwoFonts));
    // On a machine busy with other work: frames of both kinds taken in turn,
    // the median of each.
    std::vector<double> parallels, directs;
    for (int i = 0; i < 15; ++i) {
        parallels.push_back(SecondsOf([&] { return ParallelPlantFrame(f, d, player, bTwoFonts); }));
        directs.push_back(SecondsOf([&] { return PlantFrame(f, d, bTwoFonts); }));
    }
    const auto Median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double parallel = Median(parallels);
    const double direct = Median(directs);
    const double plain = SecondsOf([&] { return PlainPlantFrame(f, *d.Scaler(), bTwoFonts); }, 5);
    // Of the frame, the recording alone (on the view's thread).
    const double record = SecondsOf(
        [&] {
            TFrameRecording recording(f.Image);
            QPainter p(&recording);
            DrawPlant(p, f, d, bTwoFonts);
            p.end();
            return int(recording.Playable());
        },
        5);
    // The frame in strips from kept pixels against QPainter alone (a clip of
    // the whole picture leaves every call to it): pixels that differ.
    ParallelPlantFrame(f, d, player, bTwoFonts);
    const QImage fromKept = f.Image.copy();
    {
        TViewDrawer painterOnly(nullptr, Scaler);
        f.Image.fill(Qt::white);
        QPainter p(&f.Image);
        p.setClipRect(f.Image.rect());
        DrawPlant(p, f, painterOnly, bTwoFonts);
    }
    int differ = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            differ += fromKept.pixel(x, y) != f.Image.pixel(x, y);
    state.counters["differ"] = differ;
    state.counters["record_ms"] = record * 1000;
    state.counters["threads"] = player.Threads();
    state.counters["ms_per_frame"] = parallel * 1000;
    state.counters["direct_ms"] = direct * 1000;
    state.counters["plain_ms"] = plain * 1000;
    state.counters["ratio"] = parallel / plain;
    state.counters["speedup"] = direct / parallel;
}
BENCHMARK(BM_PlantFrameParallel)
    ->ArgsProduct({{0, 1}, {1, 2}, {1, 0}})
    ->ArgNames({"zoomed", "fonts", "threads"})
    ->Unit(benchmark::kMillisecond);

// The plant's redraw recorded alone, as the view's thread does it while the
// strips are painted: the drawer's own work and the recording's, freed at
// the end (nothing painted).
void BM_PlantRecording(benchmark::State& state)
{
    App();
    Frame f;
    const bool bTwoFonts = state.range(0) == 2;
    TViewDrawer d(nullptr, &f.Scaler);
    KeepPixels([&] { PlantFrame(f, d, bTwoFonts); });
    for (auto _ : state) {
        TFrameRecording recording(f.Image);
        QPainter p(&recording);
        DrawPlant(p, f, d, bTwoFonts);
        p.end();
        benchmark::DoNotOptimize(recording.Playable());
    }
}
BENCHMARK(BM_PlantRecording)->Arg(1)->Arg(2)->ArgName("fonts")->Unit(benchmark::kMillisecond);

}  // namespace

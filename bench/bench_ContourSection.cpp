// Edits while the contours are calculated, as the program makes them: an
// element changes in the model (a barrier moves 10 cm, as a drag moves it)
// and the contour section is asked to calculate again, the next edit coming
// while that calculation runs; on the hall's floor with 16,000 barriers
// ("barriers16000") and on floor plans of 1,000 and 16,000 wall segments
// ("plan1000", "plan16000", bench_hall.h's PlanScene). Run one per process
// (--benchmark_filter), so that one scene's heap does not carry into the
// next. Counters:
//  - "edit_median_ms", "edit_max_ms": the window's thread's time per edit,
//    the section's start (the cancel of the running calculation, the copy of
//    the model, the new worker) over 10 edits 0.5 s apart;
//  - "stop_median_ms", "stop_max_ms": from an edit until the calculation it
//    cancelled has ended, as the section's runner sees it;
//  - peak resident memory, each from a reset of the peak (through
//    /proc/self/clear_refs, to what is resident then): "first_peak_mb" of
//    the first calculation (no result shown yet), "one_peak_mb" of one edit
//    and its calculation beside the result shown (as every edit after the
//    first has it), "drag_peak_mb" of the 10 edits in 5 s until the last
//    has its result, "peak_ratio" the drag's over one edit's; "model_mb" is
//    resident with the model loaded, before the first calculation;
//  - "after_mb" resident and "after_heap_mb" of the heap in use once the
//    last calculation has been freed and its memory given back (the result
//    stays with the section); "freed_mb" and "freed_heap_mb" the same once
//    the section has gone with its result;
//  - "calc_ms": the first calculation's length.
//
// Drawing the contour result of the hall (bench_hall.h) onto a 1920 x 1080
// picture, once through the contour section (areas at 50 % transparency,
// then the class lines, two pixels wide, in the class colours) and once by
// plain QPainter calls that fill and stroke the same polygons in the same
// order with the same colours, alternately in the same run. "section_ms" and
// "qpainter_ms" are the best frame times over the rounds, "ratio" is ours
// over plain QPainter's; "areas", "lines" and "vertices" give the size of
// the result drawn. "with_labels_ms" is one frame that also places and draws
// the line labels ("labels" of them) at a new scale.

#include "calc/workplace/ContourGenerator.h"
#include "project/ContourSection.h"
#include "foundation/L_Color.h"
#include "model/QIRData.h"
#include "model/UnitDefinitions.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

#include "bench_hall.h"
#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace benchhall;

constexpr int Width = 1920, Height = 1080;
constexpr double CalcHeight = 1.2;
constexpr int Transparency = 50;
constexpr int LineWidth = 2;

void EnsureApp()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_ContourSection";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* App = new QGuiApplication(argc, argv);
    (void)App;
}

// The hall's result in a section whose settings show areas and coloured
// lines; made once.
struct TDrawScene {
    TContourSection Section;
    TRRect World{};
    int Vertices = 0;

    TDrawScene()
    {
        TScene& S = Hall();
        TContourGenerator G(S.Model);
        G.Initialize(1.2, S.Settings);
        G.Execute();
        TContourSettings& C = Section.Settings();
        C.Assign(S.Settings);
        C.SetTransparency(Transparency);
        C.SetShowContours(true);
        C.SetShowIsoLines(true);
        C.SetLinesInColour(true);
        C.SetLineWidth(LineWidth);
        TContourDefinition& D = C.ClassDefs();
        for (int k = 0; k < D.Count(); ++k)
            D.ContourClass(k)->SetFillColor(ComposeColor(std::uint8_t(255 - 15 * k), std::uint8_t(17 * k), 64));
        Section.SetCurrentContourAreas(G.GetContourAreas());
        Section.SetCurrentContourLines(G.GetContourLines());
        World = TRRect{X0, Y0, X0 + 300, Y0 + 200};
        for (int i = 0; i < Section.CurrentContourAreas().Count(); ++i)
            Vertices += Section.CurrentContourAreas().Areas(i)->Contour().Count();
        for (int i = 0; i < Section.CurrentContourLines().Count(); ++i)
            Vertices += Section.CurrentContourLines().Lines(i)->Line().Count();
    }
};

TDrawScene& DrawScene()
{
    static TDrawScene S;
    return S;
}

// What the section draws, by plain QPainter calls: per class its areas
// filled at the transparency without outline, then per class its lines.
void DrawPlain(QPainter& P, TDrawScene& S, const TViewScaler& Scaler, QPolygon& Pixels)
{
    TContourDefinition& D = S.Section.Settings().ClassDefs();
    const TContourAreaList& Areas = S.Section.CurrentContourAreas();
    const TIsoLineList& Lines = S.Section.CurrentContourLines();
    auto ToPixels = [&](const TGeometry& G) {
        Pixels.resize(G.Count());
        for (int i = 0; i < G.Count(); ++i)
            Pixels[i] = Scaler.ScalePointToView(G.GetPoint(i).Pos());
    };
    P.setPen(Qt::NoPen);
    for (int c = 0; c < D.Count(); ++c) {
        QColor Colour = ColorToQColor(D.ContourClass(c)->FillColor());
        Colour.setAlpha(128);
        P.setBrush(Colour);
        for (int i = 0; i < Areas.Count(); ++i)
            if (Areas.Areas(i)->ID() == c) {
                ToPixels(Areas.Areas(i)->Contour());
                P.drawPolygon(Pixels.constData(), int(Pixels.size()), Qt::WindingFill);
            }
    }
    P.setBrush(Qt::NoBrush);
    for (int c = 0; c < D.Count(); ++c) {
        P.setPen(QPen(ColorToQColor(D.ContourClass(c)->FillColor()), LineWidth));
        for (int i = 0; i < Lines.Count(); ++i)
            if (Lines.Lines(i)->ID() == c) {
                ToPixels(Lines.Lines(i)->Line());
                P.drawPolyline(Pixels.constData(), int(Pixels.size()));
            }
    }
}

void BM_DrawContours(benchmark::State& State)
{
    EnsureApp();
    TDrawScene& S = DrawScene();
    QImage Img(Width, Height, QImage::Format_ARGB32_Premultiplied);
    TViewScaler Scaler(QRect(0, 0, Width, Height), S.World);
    QPolygon Pixels;
    double Ours = 1e9, Plain = 1e9;
    for (auto _ : State) {
        Ours = std::min(Ours, SecondsOf([&] {
                            Img.fill(Qt::white);
                            QPainter P(&Img);
                            TViewDrawer Drawer(&P, &Scaler);
                            S.Section.Draw(&Drawer);
                            return Img.constBits()[0];
                        }));
        Plain = std::min(Plain, SecondsOf([&] {
                             Img.fill(Qt::white);
                             QPainter P(&Img);
                             DrawPlain(P, S, Scaler, Pixels);
                             return Img.constBits()[0];
                         }));
    }
    // One frame with line labels placed afresh (a new scale places them).
    S.Section.Settings().SetShowLineLabels(true);
    TViewScaler Other(QRect(0, 0, Width, Height), TRRect{S.World.x1, S.World.y1, S.World.x2 + 1, S.World.y2 + 1});
    const double Labelled = SecondsOf([&] {
        Img.fill(Qt::white);
        QPainter P(&Img);
        TViewDrawer Drawer(&P, &Other);
        S.Section.Draw(&Drawer);
        return Img.constBits()[0];
    });
    State.counters["labels"] = S.Section.LineLabels().Count();
    State.counters["with_labels_ms"] = Labelled * 1e3;
    S.Section.Settings().SetShowLineLabels(false);
    State.counters["section_ms"] = Ours * 1e3;
    State.counters["qpainter_ms"] = Plain * 1e3;
    State.counters["ratio"] = Ours / Plain;
    State.counters["areas"] = S.Section.CurrentContourAreas().Count();
    State.counters["lines"] = S.Section.CurrentContourLines().Count();
    State.counters["vertices"] = S.Vertices;
}
BENCHMARK(BM_DrawContours)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- edits while the contours are calculated ----------------------------------

// A field of /proc/self/status in MB (VmHWM, VmRSS).
double StatusMB(const char* AField)
{
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray Key = QByteArray(AField) + ':';
    for (const QByteArray& Line : F.readAll().split('\n'))
        if (Line.startsWith(Key))
            return Line.mid(Key.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// The peak resident memory starts again from what is resident now.
void ResetPeak()
{
    QFile F(QStringLiteral("/proc/self/clear_refs"));
    if (F.open(QIODevice::WriteOnly))
        F.write("5");
}

// The heap's memory in use (glibc's count; 0 elsewhere).
double HeapMB()
{
#if defined(__GLIBC__)
    return double(mallinfo2().uordblks + mallinfo2().hblkhd) / (1024 * 1024);
#else
    return 0;
#endif
}

double Ms(std::chrono::steady_clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

// The events of the window's thread until ADone, as its event loop takes
// them.
template <class TDone>
void LoopUntil(TDone ADone)
{
    while (!ADone())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

void EditsWhileCalculating(benchmark::State& State, const std::function<std::unique_ptr<TScene>()>& AScene)
{
    EnsureApp();
    constexpr int Edits = 10;
    constexpr auto Apart = std::chrono::milliseconds(500);
    // The model goes into the program's model as a project file brings it.
    {
        const std::unique_ptr<TScene> S = AScene();
        QBuffer B;
        B.open(QIODevice::ReadWrite);
        S->Model.SaveToStream(&B);
        B.seek(0);
        GetModelElements().Clear();
        GetModelElements().ReadFromStream(&B);
        ResetProjectUnitDefs();
        GetActiveUnitDefinition()->ContourSettings().Assign(S->Settings);
    }
    const std::unique_ptr<TElementDataList> Barriers = GetModelElements().GetBarriers(false);
    TGeometry& Dragged = *Barriers->ElementData(Barriers->Count() / 2)->Geometry();
    const auto Drag = [&Dragged] {
        for (int v = 0; v < Dragged.Count(); ++v)
            Dragged.SetX(v, Dragged.X(v) + 0.1);
    };
    std::vector<double> EditMs, StopMs;
    double FirstPeak = 0, OnePeak = 0, DragPeak = 0, Model = 0, After = 0, AfterHeap = 0, Freed = 0, FreedHeap = 0,
           Calc = 0;
    for (auto _ : State) {
        auto Section = std::make_unique<TContourSection>();
        const auto Settle = [&] {
            LoopUntil([&] { return !Section->Calculating() && Section->Runner().Workers() == 0; });
            QCoreApplication::processEvents();
            Section->Runner().WaitForDisposal();
        };
        // The first calculation (no result shown yet).
        Model = StatusMB("VmRSS");
        ResetPeak();
        const auto c0 = std::chrono::steady_clock::now();
        Section->CalculateContours(CalcHeight);
        LoopUntil([&] { return !Section->Calculating(); });
        Calc = Ms(std::chrono::steady_clock::now() - c0);
        FirstPeak = StatusMB("VmHWM");
        Settle();
        // One edit, its calculation beside the result shown, as every edit
        // of the program has it.
        ResetPeak();
        Drag();
        Section->CalculateContours(CalcHeight);
        Settle();
        OnePeak = StatusMB("VmHWM");
        // A drag: 10 edits in 5 s, then the last calculation's result.
        ResetPeak();
        for (int e = 0; e < Edits; ++e) {
            const auto Due = std::chrono::steady_clock::now() + Apart;
            Drag();
            const auto t0 = std::chrono::steady_clock::now();
            Section->CalculateContours(CalcHeight);
            const auto t1 = std::chrono::steady_clock::now();
            EditMs.push_back(Ms(t1 - t0));
            if (e > 0) {
                LoopUntil([&] { return Section->Runner().Workers() <= 1; });
                StopMs.push_back(Ms(std::chrono::steady_clock::now() - t0));
            }
            LoopUntil([&] { return std::chrono::steady_clock::now() >= Due; });
        }
        Settle();
        DragPeak = StatusMB("VmHWM");
        After = StatusMB("VmRSS");
        AfterHeap = HeapMB();
        std::fprintf(stderr, "  scene %d: areas %d, lines %d, edits (ms):", int(State.range(0)),
                     Section->CurrentContourAreas().Count(), Section->CurrentContourLines().Count());
        for (double t : EditMs)
            std::fprintf(stderr, " %.1f", t);
        std::fprintf(stderr, "; stops (ms):");
        for (double t : StopMs)
            std::fprintf(stderr, " %.0f", t);
        std::fprintf(stderr, "\n");
        // The section and its result gone (a project closed).
        Section.reset();
        Freed = StatusMB("VmRSS");
        FreedHeap = HeapMB();
    }
    GetModelElements().Clear();
    const auto Median = [](std::vector<double> V) {
        std::sort(V.begin(), V.end());
        return V.empty() ? 0.0 : V[V.size() / 2];
    };
    const auto Max = [](const std::vector<double>& V) { return V.empty() ? 0.0 : *std::max_element(V.begin(), V.end()); };
    State.counters["edit_median_ms"] = Median(EditMs);
    State.counters["edit_max_ms"] = Max(EditMs);
    State.counters["stop_median_ms"] = Median(StopMs);
    State.counters["stop_max_ms"] = Max(StopMs);
    State.counters["calc_ms"] = Calc;
    State.counters["model_mb"] = Model;
    State.counters["first_peak_mb"] = FirstPeak;
    State.counters["one_peak_mb"] = OnePeak;
    State.counters["drag_peak_mb"] = DragPeak;
    State.counters["peak_ratio"] = OnePeak > 0 ? DragPeak / OnePeak : 0;
    State.counters["after_mb"] = After;
    State.counters["after_heap_mb"] = AfterHeap;
    State.counters["freed_mb"] = Freed;
    State.counters["freed_heap_mb"] = FreedHeap;
}

void BM_EditsWhileCalculating(benchmark::State& State)
{
    switch (State.range(0)) {
    case 0:
        State.SetLabel("barriers16000");
        EditsWhileCalculating(State, [] { return HallFloorScene(16000); });
        break;
    case 1:
        State.SetLabel("plan1000");
        EditsWhileCalculating(State, [] { return PlanScene(1000); });
        break;
    default:
        State.SetLabel("plan16000");
        EditsWhileCalculating(State, [] { return PlanScene(16000); });
        break;
    }
}
BENCHMARK(BM_EditsWhileCalculating)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("barriers16000_0_plan1000_1_plan16000_2")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

// The whole contour calculation of a generated model, on one thread:
//  - the hall and the typical project of bench_hall.h.
// Counters: the milliseconds per calculation of each step, from the named
// stopwatches of the process (bench_hall.h's ContourSteps: "mesh" with its
// parts "mesh_levels" and "mesh_lines", "contours", "smooth", "clip",
// "islands", "lines" with its parts "lines_pieces", "lines_doubles" and
// "lines_join", "outlines"), the areas and lines of the result.
//
// Cancel-to-restart: a running calculation of the hall is superseded by a
// new start at 200 random moments of its length (of the hall's floor with
// 16,000 barriers, at a random time in its outlines and when the progress
// reaches a random point in each third);
// "start_max_ms" is the longest time the new start takes (clone and
// thread), "stop_*_ms" the time until the cancelled worker has ended
// (longest, 99th percentile, median),
// "worst_at_ms" the moment of the longest, "dispose_max_ms" the longest time
// from the end of a cancelled worker until the disposer has freed what it
// had made (beside the new calculation), "destroy_max_ms" the longest time
// the owner's thread takes to destroy the runner with the two calculations
// of a moment once their workers have ended (it waits for their freeing).
//
// The clipping step beside GEOS: the step's input (every class area of every
// work area before smoothing, as the class-area pass makes it from the
// area's value mesh, and the work area's border and hole polygons) is clipped
// as the step does, an intersection with each border polygon and then a
// difference with each hole, by our clipper and by GEOS, alternately, best of
// several rounds; "ratio" is ours over GEOS's.

#include "calc/ClassAreas.h"
#include "calc/ContourDataLists.h"
#include "calc/workplace/AreaMesh.h"
#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/ContourRunner.h"
#include "calc/workplace/SourceCalculator.h"
#include "foundation/L_Timers.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PolyClipper.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"

#include "bench_hall.h"
#include "bench_support.h"
#include <benchmark/benchmark.h>
#include "bench_geos.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace benchhall;

constexpr double CalcHeight = 1.2;

TScene& SceneOf(int Arg) { return Arg == 0 ? Hall() : Typical(); }

void EnsureApp()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "bench_ContourGenerator";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* App = new QCoreApplication(argc, argv);
    (void)App;
}

void BM_ContourCalculation(benchmark::State& State)
{
    TScene& S = SceneOf(int(State.range(0)));
    TimerSetInstance().ResetAll();
    int Areas = 0, Lines = 0;
    for (auto _ : State) {
        TContourGenerator G(S.Model);
        G.Initialize(CalcHeight, S.Settings);
        G.Execute();
        Areas = G.ContourAreas().Count();
        Lines = G.ContourLines().Count();
    }
    const double n = double(State.iterations());
    for (const auto& [Counter, Name] : ContourSteps)
        State.counters[std::string(Counter) + "_ms"] = benchhall::TimerSeconds(QString::fromLatin1(Name)) * 1e3 / n;
    State.counters["areas"] = Areas;
    State.counters["lines"] = Lines;
    State.counters["work_areas"] = double(S.Model.GetAreas(false)->Count());
}
BENCHMARK(BM_ContourCalculation)->Arg(0)->Arg(1)->ArgName("hall0_typical1")->Unit(benchmark::kMillisecond)->Iterations(3);

// Cancel-to-restart of the scene S at ASamples moments: random moments of
// the calculation's length, or with bByProgress the moments the progress
// reaches a random point of each of ASamples equal parts of 0 .. 100 (no
// calculation to time first; fewer moments still cover every step).
void CancelToRestart(benchmark::State& State, TScene& S, int ASamples, bool bByProgress)
{
    EnsureApp();
    // The length of one calculation, so that the moments cover all of it.
    double Whole = 0;
    if (!bByProgress) {
        const auto t0 = std::chrono::steady_clock::now();
        TContourGenerator G(S.Model);
        G.Initialize(CalcHeight, S.Settings);
        G.Execute();
        Whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // The same moments in every run of the hall; by progress (a few moments
    // per run of a large floor), other moments in each run.
    std::mt19937 Rng(bByProgress ? std::random_device{}() : 7u);
    std::uniform_real_distribution<double> Moment(0, Whole), Part(0, 1);
    std::vector<double> Stops;
    double MaxStart = 0, WorstMoment = 0, MaxDestroy = 0, MaxDispose = 0;
    QString WorstStep;
    for (auto _ : State) {
        // With bByProgress one moment more comes first, in the outlines,
        // which give no progress until they are done: a random time in
        // their first 600 ms (they take longer at the sizes meant here).
        for (int Sample = bByProgress ? -1 : 0; Sample < ASamples; ++Sample) {
            const bool bOutlines = Sample < 0;
            const double Target = bByProgress && !bOutlines ? (Sample + Part(Rng)) * 100 / ASamples : 0;
            double At = bByProgress ? 0.6 * Part(Rng) : Moment(Rng);
            auto Runner = std::make_unique<TContourRunner>();
            TContourRunner& R = *Runner;
            const auto Begun = std::chrono::steady_clock::now();
            R.Start(S.Model, CalcHeight, S.Settings);
            if (bByProgress && !bOutlines) {
                while (R.Progress() < Target && R.Workers() > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                At = std::chrono::duration<double>(std::chrono::steady_clock::now() - Begun).count();
            } else {
                std::this_thread::sleep_for(std::chrono::duration<double>(At));
            }
            // No progress yet: the outlines are being made.
            const QString Step = R.Progress() == 0 ? QStringLiteral("making outlines") : R.ProgressMsg();
            const auto t0 = std::chrono::steady_clock::now();
            R.Start(S.Model, CalcHeight, S.Settings);
            const auto t1 = std::chrono::steady_clock::now();
            // The cancelled worker has ended when only the new one is left.
            // The thread sleeps until an event comes, as the program's event
            // loop does (a loop that polls would take a core from the
            // workers).
            while (R.Workers() > 1)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            const auto t2 = std::chrono::steady_clock::now();
            // The cancelled calculation goes to the runner's disposer once
            // its end has been told (the release queued by it): the time
            // until it has been freed, beside the new calculation.
            QCoreApplication::processEvents();
            R.WaitForDisposal();
            const double Dispose = std::chrono::duration<double>(std::chrono::steady_clock::now() - t2).count();
            MaxDispose = std::max(MaxDispose, Dispose);
            MaxStart = std::max(MaxStart, std::chrono::duration<double>(t1 - t0).count());
            const double Stop = std::chrono::duration<double>(t2 - t0).count();
            if (Stops.empty() || Stop > *std::max_element(Stops.begin(), Stops.end())) {
                WorstMoment = At;
                WorstStep = Step;
            }
            Stops.push_back(Stop);
            if (Stop > 0.05 || bByProgress)
                std::fprintf(stderr, "%s stop %.1f ms (start %.1f ms, freed after %.0f ms) at %.0f ms, during %s\n",
                             Stop > 0.05 ? "slow" : "quick", Stop * 1e3,
                             std::chrono::duration<double>(t1 - t0).count() * 1e3, Dispose * 1e3, At * 1e3,
                             qPrintable(Step));
            R.Cancel();
            R.WaitForWorkers();
            while (R.Workers() > 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            // The two generators, one cancelled at the moment, one just after
            // its start.
            const auto t3 = std::chrono::steady_clock::now();
            Runner.reset();
            MaxDestroy = std::max(MaxDestroy, std::chrono::duration<double>(std::chrono::steady_clock::now() - t3).count());
        }
    }
    std::sort(Stops.begin(), Stops.end());
    State.counters["moments"] = double(Stops.size());
    State.counters["calc_ms"] = Whole * 1e3;
    State.counters["start_max_ms"] = MaxStart * 1e3;
    State.counters["stop_max_ms"] = Stops.back() * 1e3;
    State.counters["stop_p99_ms"] = Stops[Stops.size() * 99 / 100] * 1e3;
    State.counters["stop_median_ms"] = Stops[Stops.size() / 2] * 1e3;
    State.counters["destroy_max_ms"] = MaxDestroy * 1e3;
    State.counters["dispose_max_ms"] = MaxDispose * 1e3;
    State.counters["worst_at_ms"] = WorstMoment * 1e3;
    State.SetLabel(("worst during: " + WorstStep).toStdString());
}

void BM_CancelToRestart(benchmark::State& State) { CancelToRestart(State, Hall(), 200, false); }
BENCHMARK(BM_CancelToRestart)->Unit(benchmark::kMillisecond)->Iterations(1);

// The hall floor with 16,000 barriers, at 4 moments, one in the outlines and
// one in each third of the progress (a calculation takes tens of seconds,
// minutes beside a CPU hog); the moments of several runs cover the steps.
void BM_CancelToRestart16000Barriers(benchmark::State& State)
{
    const std::unique_ptr<TScene> S = HallFloorScene(16000);
    CancelToRestart(State, *S, 3, true);
}
BENCHMARK(BM_CancelToRestart16000Barriers)->Unit(benchmark::kMillisecond)->Iterations(1);

// The copy of the model that every start makes (on the owner's thread, inside
// the stop of the calculation it supersedes), of the hall floor with 16,000
// barriers.
void BM_ModelClone16000Barriers(benchmark::State& State)
{
    static const std::unique_ptr<TScene> S = HallFloorScene(16000);
    for (auto _ : State)
        benchmark::DoNotOptimize(S->Model.Clone());
}
BENCHMARK(BM_ModelClone16000Barriers)->Unit(benchmark::kMillisecond);

// ---- the clipping step beside GEOS ----------------------------------------------

struct TClipInput {
    std::vector<TGeometry> Areas;
    std::vector<TGeometry> Border;
    std::vector<TGeometry> Holes;
};

// The input of every clipping step, made by the steps before it: each work
// area's outline, its value mesh from the sources and its class areas
// (before smoothing).
const std::vector<TClipInput>& ClipInputs()
{
    static const std::vector<TClipInput> Inputs = [] {
        TScene& S = Hall();
        const std::unique_ptr<TAreaUnifierList> Outlines = TAreaUnifierList::CreateFromModelData(S.Model);
        const std::unique_ptr<TSourceList> Sources = S.Model.GetSources(false);
        std::vector<TClipInput> ByArea;
        for (int a = 0; a < Outlines->Count(); ++a) {
            TAreaUnifier& U = *Outlines->Items(a);
            TSourceCalculator Calculator(*Sources, CalcHeight, S.Settings.SourceField());
            std::unique_ptr<TAreaMesh> Mesh;
            Calculator.Execute(U, -1, Mesh);
            if (!Mesh)
                continue;
            TContourAreaList Classes;
            MakeClassAreas(Mesh->GetMesh(), S.Settings.ClassDefs(), TWorkControl{}, Classes);
            TClipInput In;
            for (int i = 0; i < Classes.Count(); ++i)
                In.Areas.push_back(Classes.Areas(i)->Contour());
            for (const TGeometry* G : U.Border().ItemValues())
                In.Border.push_back(*G);
            for (const TGeometry* G : U.Holes().ItemValues())
                In.Holes.push_back(*G);
            ByArea.push_back(std::move(In));
        }
        return ByArea;
    }();
    return Inputs;
}

struct TClipTotals {
    double Area = 0;
    int Pieces = 0;
    int Operations = 0;
};

// The step's sequence with our clipper.
TClipTotals ClipOurs(const std::vector<TClipInput>& Inputs)
{
    TClipTotals T;
    TPolyClipper Clipper;
    TGeometryList Scratch(true);
    for (const TClipInput& In : Inputs)
        for (const TGeometry& A : In.Areas)
            for (const TGeometry& B : In.Border) {
                Scratch.Clear();
                ++T.Operations;
                if (Clipper.Clip(A, B, cmIntersect))
                    Scratch.AddList(Clipper.Clippings());
                for (const TGeometry& H : In.Holes) {
                    const int n = Scratch.Count();
                    for (int p = 0; p < n; ++p) {
                        TGeometry& P = *Scratch.Items(p);
                        if (P.Count() == 0)
                            continue;
                        ++T.Operations;
                        if (!Clipper.Clip(P, H, cmDifference)) {
                            P.Clear();
                            continue;
                        }
                        for (int c = 1; c < Clipper.Clippings().Count(); ++c)
                            Scratch.Add(Clipper.Clippings().Items(c)->Clone().release());
                        P.Assign(Clipper.Clippings().Items(0));
                    }
                }
                for (const TGeometry* P : Scratch.ItemValues()) {
                    if (P->Count() == 0)
                        continue;
                    T.Area += P->Area();
                    ++T.Pieces;
                }
            }
    return T;
}

struct TGeosClip {
    GEOSContextHandle_t H = GEOS_init_r();
    struct TIn {
        std::vector<GEOSGeometry*> Areas, Border, Holes;
    };
    std::vector<TIn> In;

    GEOSGeometry* Polygon(const TGeometry& G) const { return GeosPolygon(H, G); }
    explicit TGeosClip(const std::vector<TClipInput>& Inputs)
    {
        for (const TClipInput& I : Inputs) {
            TIn G;
            for (const TGeometry& A : I.Areas)
                G.Areas.push_back(Polygon(A));
            for (const TGeometry& B : I.Border)
                G.Border.push_back(Polygon(B));
            for (const TGeometry& Ho : I.Holes)
                G.Holes.push_back(Polygon(Ho));
            In.push_back(std::move(G));
        }
    }
    ~TGeosClip()
    {
        for (TIn& I : In)
            for (auto* L : {&I.Areas, &I.Border, &I.Holes})
                for (GEOSGeometry* G : *L)
                    GEOSGeom_destroy_r(H, G);
        GEOS_finish_r(H);
    }
    TClipTotals Clip() const
    {
        TClipTotals T;
        for (const TIn& I : In)
            for (const GEOSGeometry* A : I.Areas)
                for (const GEOSGeometry* B : I.Border) {
                    ++T.Operations;
                    GEOSGeometry* R = GEOSIntersection_r(H, A, B);
                    for (const GEOSGeometry* Ho : I.Holes) {
                        if (R == nullptr || GEOSisEmpty_r(H, R))
                            break;
                        ++T.Operations;
                        GEOSGeometry* D = GEOSDifference_r(H, R, Ho);
                        GEOSGeom_destroy_r(H, R);
                        R = D;
                    }
                    if (R == nullptr)
                        continue;
                    double Area = 0;
                    GEOSArea_r(H, R, &Area);
                    T.Area += Area;
                    for (int i = 0, n = GEOSGetNumGeometries_r(H, R); i < n; ++i) {
                        const GEOSGeometry* Part = GEOSGetGeometryN_r(H, R, i);
                        if (GEOSGeomTypeId_r(H, Part) == GEOS_POLYGON && !GEOSisEmpty_r(H, Part))
                            ++T.Pieces;
                    }
                    GEOSGeom_destroy_r(H, R);
                }
        return T;
    }
};

void BM_ClipStepRatioToGeos(benchmark::State& State)
{
    const std::vector<TClipInput>& Inputs = ClipInputs();
    const TGeosClip Geos(Inputs);
    double Ours = 1e300, Theirs = 1e300;
    for (auto _ : State)
        for (int Round = 0; Round < 5; ++Round) {
            Ours = std::min(Ours, SecondsOf([&] { return ClipOurs(Inputs).Area; }));
            Theirs = std::min(Theirs, SecondsOf([&] { return Geos.Clip().Area; }));
        }
    const TClipTotals Mine = ClipOurs(Inputs), Reference = Geos.Clip();
    int Areas = 0, Vertices = 0;
    for (const TClipInput& I : Inputs)
        for (const TGeometry& A : I.Areas) {
            ++Areas;
            Vertices += A.Count();
        }
    State.counters["areas"] = Areas;
    State.counters["vertices"] = Vertices;
    State.counters["operations"] = Mine.Operations;
    State.counters["ours_ms"] = Ours * 1e3;
    State.counters["geos_ms"] = Theirs * 1e3;
    State.counters["ratio"] = Ours / Theirs;
    State.counters["pieces"] = Mine.Pieces;
    State.counters["geos_pieces"] = Reference.Pieces;
    State.counters["area_rel_diff"] = (Mine.Area - Reference.Area) / Reference.Area;
}
BENCHMARK(BM_ClipStepRatioToGeos)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

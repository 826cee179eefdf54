// How the contour calculation grows with the model, with the threads the
// process may use (pin it, e.g. taskset -c 0,1, for figures of 2 cores):
//  - the hall of bench_hall.h, the hall 4x larger each way, the plant of
//    the 4x hall's size and the barrier sweep's scenes of 1,000 and 4,000
//    barriers, once each, with the milliseconds of each step and the peak
//    memory;
//  - sweeps: barriers 0 .. 4,000, sources 50 .. 5,000 and work areas
//    10 .. 300 on the hall's floor, the hall from 1x to 8x its size each way
//    and the plant from 1x to 4x. Each prints a table: the swept size, the
//    milliseconds of each step (levels: the part of the mesh step that sums
//    every source at every point), the peak memory; then the least-squares
//    growth exponent of each step against the swept number (for the halls
//    and plants against the number of elements), over the whole sweep and
//    over the sizes an aim names;
//  - the large barrier sweep: 1,000 .. 16,000 barriers on the hall's floor,
//    with the class areas of each result ("areas"). Past about 4,000
//    barriers the slits form one web that cuts the floor into cells, and
//    the cells (hence the class areas) grow faster than the barriers; the
//    table gives each step's exponent against the barriers and against the
//    class areas (the size of the result), and the whole calculation at
//    16,000 barriers over that at 8,000.
// Peak memory is the process's resident high-water mark, reset before each
// calculation (/proc/self/clear_refs); run one benchmark at a time
// (--benchmark_filter) for a figure of that calculation alone.

#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/ContourGenerator.h"
#include "foundation/L_Timers.h"

#include "bench_hall.h"
#include <benchmark/benchmark.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace benchhall;

constexpr double CalcHeight = 1.2;

// Resets the process's resident high-water mark.
void ResetPeakMemory()
{
    QFile F(QStringLiteral("/proc/self/clear_refs"));
    if (F.open(QIODevice::WriteOnly))
        F.write("5");
}

// The resident high-water mark in MB.
double PeakMemoryMB()
{
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& Line : F.readAll().split('\n'))
        if (Line.startsWith("VmHWM:"))
            return Line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Milliseconds per step of one calculation of S, and its peak memory.
std::map<std::string, double> Run(TScene& S)
{
    TimerSetInstance().ResetAll();
    ResetPeakMemory();
    int Areas = 0;
    {
        TContourGenerator G(S.Model);
        G.Initialize(CalcHeight, S.Settings);
        G.Execute();
        Areas = G.ContourAreas().Count();
    }
    std::map<std::string, double> R;
    R["areas"] = Areas;
    for (const auto& [Counter, Name] : ContourSteps)
        R[Counter] = TimerSeconds(QString::fromLatin1(Name)) * 1e3;
    R["peak_MB"] = PeakMemoryMB();
    return R;
}

// The least-squares slope of log t against log n, over the sizes from
// AFrom on.
double Exponent(const std::vector<double>& N, const std::vector<double>& T, double AFrom = 0)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int k = 0;
    for (std::size_t i = 0; i < N.size(); ++i) {
        if (!(T[i] > 0) || !(N[i] > 0) || N[i] < AFrom)
            continue;
        const double x = std::log(N[i]), y = std::log(T[i]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++k;
    }
    const double d = k * sxx - sx * sx;
    return k >= 2 && d > 0 ? (k * sxy - sx * sy) / d : 0;
}

int Elements(TScene& S)
{
    return S.Model.GetAreas(false)->Count() + S.Model.GetSources(false)->Count() +
           S.Model.GetBarriers(false)->Count();
}

const char* Short(const std::string& ACounter)
{
    static const std::map<std::string, std::string> Names = {{"mesh_levels", "levels"},
                                                             {"lines_pieces", "pieces"},
                                                             {"lines_doubles", "doubles"},
                                                             {"lines_join", "join"},
                                                             {"mesh_lines", "m_lines"}};
    const auto F = Names.find(ACounter);
    return F == Names.end() ? ACounter.c_str() : F->second.c_str();
}

void PrintRow(const char* ALabel, const std::map<std::string, double>& ARow, const char* AFormat)
{
    std::printf("%-22s", ALabel);
    for (const auto& [Counter, Name] : ContourSteps)
        std::printf(AFormat, ARow.count(Counter) ? ARow.at(Counter) : 0.0);
    std::printf(AFormat, ARow.count("peak_MB") ? ARow.at("peak_MB") : 0.0);
    std::printf(AFormat, ARow.count("areas") ? ARow.at("areas") : 0.0);
    std::printf("\n");
}

void PrintHeader(const char* ATitle)
{
    std::printf("\n%s\n%-22s", ATitle, "size");
    for (const auto& [Counter, Name] : ContourSteps)
        std::printf("%10s", Short(Counter));
    std::printf("%10s%10s\n", "peak_MB", "areas");
}

// A sweep: Make(n) is the scene of swept size n; with bByElements the
// exponents are fitted against the scene's number of elements. Prints the
// table; the counters hold the exponents (over all sizes and from AFitFrom
// on) and the total and peak memory of every size; with bPerArea also the
// exponents against the class areas of the results.
void Sweep(benchmark::State& State, const char* ATitle, const std::vector<int>& Ns,
           const std::function<std::unique_ptr<TScene>(int)>& Make, bool bByElements, int AFitFrom,
           bool bPerArea = false)
{
    std::vector<double> N;
    std::map<std::string, std::vector<double>> T;
    for (auto _ : State) {
        N.clear();
        T.clear();
        PrintHeader(ATitle);
        for (const int n : Ns) {
            std::unique_ptr<TScene> S = Make(n);
            const std::map<std::string, double> R = Run(*S);
            const int Size = bByElements ? Elements(*S) : n;
            N.push_back(Size);
            for (const auto& [k, v] : R)
                T[k].push_back(v);
            const std::string Label =
                bByElements ? std::to_string(n) + "x (" + std::to_string(Size) + ")" : std::to_string(n);
            PrintRow(Label.c_str(), R, "%10.1f");
            std::fflush(stdout);
            State.counters["total_ms_at_" + std::to_string(n)] = R.at("total");
            State.counters["peak_MB_at_" + std::to_string(n)] = R.at("peak_MB");
        }
    }
    std::map<std::string, double> All, Aim;
    for (const auto& [Counter, Name] : ContourSteps) {
        All[Counter] = Exponent(N, T[Counter]);
        State.counters[std::string("exp_") + Counter] = All[Counter];
    }
    All["peak_MB"] = Exponent(N, T["peak_MB"]);
    All["areas"] = Exponent(N, T["areas"]);
    PrintRow("exponent, all", All, "%10.2f");
    if (AFitFrom > 0) {
        const double From = bByElements ? N[std::size_t(std::find(Ns.begin(), Ns.end(), AFitFrom) - Ns.begin())]
                                         : AFitFrom;
        for (const auto& [Counter, Name] : ContourSteps) {
            Aim[Counter] = Exponent(N, T[Counter], From);
            State.counters[std::string("exp_from_") + std::to_string(AFitFrom) + "_" + Counter] = Aim[Counter];
        }
        Aim["peak_MB"] = Exponent(N, T["peak_MB"], From);
        Aim["areas"] = Exponent(N, T["areas"], From);
        PrintRow(("exponent, from " + std::to_string(AFitFrom)).c_str(), Aim, "%10.2f");
    }
    if (bPerArea) {
        // Against the class areas of the results instead of the swept size.
        std::map<std::string, double> PerArea;
        for (const auto& [Counter, Name] : ContourSteps) {
            PerArea[Counter] = Exponent(T["areas"], T[Counter]);
            State.counters[std::string("exp_per_area_") + Counter] = PerArea[Counter];
        }
        PerArea["peak_MB"] = Exponent(T["areas"], T["peak_MB"]);
        PerArea["areas"] = 1;
        PrintRow("exponent, per area", PerArea, "%10.2f");
    }
    std::fflush(stdout);
}

void BM_Scene(benchmark::State& State, const std::function<std::unique_ptr<TScene>()>& Make)
{
    const std::unique_ptr<TScene> S = Make();
    std::map<std::string, double> R;
    for (auto _ : State)
        R = Run(*S);
    for (const auto& [k, v] : R)
        State.counters[k + (k.find("MB") != std::string::npos ? "" : "_ms")] = v;
    State.counters["elements"] = Elements(*S);
}
BENCHMARK_CAPTURE(BM_Scene, hall, [] { return HallScene(1); })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Scene, hall4x, [] { return HallScene(4); })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Scene, plant4x, [] { return PlantScene(4); })->Unit(benchmark::kMillisecond)->Iterations(1);
// The barrier sweeps' scenes of 1,000 to 16,000 barriers on their own, for
// profiles of one of them.
BENCHMARK_CAPTURE(BM_Scene, barriers1000, [] { return HallFloorScene(1000); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Scene, barriers4000, [] { return HallFloorScene(4000); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Scene, barriers8000, [] { return HallFloorScene(8000); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Scene, barriers16000, [] { return HallFloorScene(16000); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_SweepBarriers(benchmark::State& State)
{
    Sweep(State, "barriers (hall of 30 work areas, 200 sources)", {0, 50, 200, 500, 1000, 2000, 4000},
          HallFloorScene, false, 500);
    State.counters["total_4000_over_1000"] = State.counters["total_ms_at_4000"] / State.counters["total_ms_at_1000"];
    std::printf("whole calculation at 4,000 barriers over that at 1,000: %.2f\n",
                double(State.counters["total_4000_over_1000"]));
}
BENCHMARK(BM_SweepBarriers)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SweepBarriersLarge(benchmark::State& State)
{
    Sweep(State, "barriers to 16,000 (hall of 30 work areas, 200 sources)", {1000, 2000, 4000, 8000, 16000},
          HallFloorScene, false, 4000, true);
    State.counters["total_16000_over_8000"] = State.counters["total_ms_at_16000"] / State.counters["total_ms_at_8000"];
    std::printf("whole calculation at 16,000 barriers over that at 8,000: %.2f\n",
                double(State.counters["total_16000_over_8000"]));
}
BENCHMARK(BM_SweepBarriersLarge)->Unit(benchmark::kMillisecond)->Iterations(1);

// The outlines alone (the step whose webs of crossing slits grow fastest)
// at 4,000 to 16,000 barriers on the hall's floor: milliseconds, the border
// pieces and holes of all outlines and their net area, and the exponent of
// the time against the barriers.
void BM_OutlinesLarge(benchmark::State& State)
{
    std::vector<double> N, T;
    for (auto _ : State) {
        N.clear();
        T.clear();
        std::printf("\n%-10s%12s%12s%12s%20s\n", "barriers", "ms", "borders", "holes", "net area");
        for (const int n : {4000, 8000, 16000}) {
            const std::unique_ptr<TScene> S = HallFloorScene(n);
            const std::unique_ptr<TWorkAreaList> Areas = S->Model.GetAreas(false);
            const std::unique_ptr<TElementDataList> Barriers = S->Model.GetBarriers(false);
            TWorkControl Control;
            Control.Threads = TContourGenerator::IdealThreads();
            TAreaUnifierList Outlines;
            const auto Start = std::chrono::steady_clock::now();
            Outlines.AddOutlines(*Areas, *Barriers, Control);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
            long Borders = 0, Holes = 0;
            double Net = 0;
            for (int i = 0; i < Outlines.Count(); ++i) {
                Borders += Outlines.Items(i)->Border().Count();
                Holes += Outlines.Items(i)->Holes().Count();
                Net += Outlines.Items(i)->Area();
            }
            std::printf("%-10d%12.1f%12ld%12ld%20.9f\n", n, ms, Borders, Holes, Net);
            std::fflush(stdout);
            N.push_back(n);
            T.push_back(ms);
            State.counters["outlines_ms_at_" + std::to_string(n)] = ms;
        }
    }
    State.counters["exp_outlines"] = Exponent(N, T);
    std::printf("exponent of the outlines against the barriers: %.2f\n", Exponent(N, T));
}
BENCHMARK(BM_OutlinesLarge)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SweepSources(benchmark::State& State)
{
    Sweep(State, "sources (hall of 30 work areas, 50 barriers)", {50, 200, 1000, 5000},
          [](int n) { return std::make_unique<TScene>(30, 6, 5, 50, 40, n, 50, 15); }, false, 0);
}
BENCHMARK(BM_SweepSources)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SweepAreas(benchmark::State& State)
{
    // The hall's floor (300 x 200 m) divided into Cols x Rows bays.
    Sweep(State, "work areas (the hall's floor, 200 sources, 50 barriers)", {10, 30, 100, 300},
          [](int n) {
              const int Cols = n == 10 ? 5 : n == 30 ? 6 : n == 100 ? 10 : 20;
              const int Rows = n / Cols;
              return std::make_unique<TScene>(n, Cols, Rows, 300.0 / Cols, 200.0 / Rows, 200, 50, 15);
          },
          false, 0);
}
BENCHMARK(BM_SweepAreas)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SweepHall(benchmark::State& State)
{
    Sweep(State, "hall k times larger each way (elements)", {1, 2, 4, 8}, HallScene, true, 4);
    State.counters["peak_8x_over_4x"] = State.counters["peak_MB_at_8"] / State.counters["peak_MB_at_4"];
    std::printf("peak memory of the 8x hall over the 4x hall's: %.2f\n", double(State.counters["peak_8x_over_4x"]));
}
BENCHMARK(BM_SweepHall)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SweepPlant(benchmark::State& State)
{
    Sweep(State, "plant k times larger each way (elements)", {1, 2, 3, 4}, PlantScene, true, 0);
}
BENCHMARK(BM_SweepPlant)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

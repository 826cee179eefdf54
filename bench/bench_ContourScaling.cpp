// How the contour calculation grows with the model, on one thread:
//  - the hall of bench_hall.h and the hall 4x larger each way (16x the
//    floor, sources and barriers), with the milliseconds of each step, the
//    growth exponent of each step from the one to the other (against the
//    number of elements), and the peak memory of the calculation;
//  - sweeps over the hall: sources 50 .. 5,000, work areas 10 .. 300 on the
//    same floor, barriers 0 .. 1,000, each with the least-squares growth
//    exponent of each step and of the total against the swept number.
// Peak memory is the process's resident high-water mark, reset before each
// calculation (/proc/self/clear_refs); run one benchmark at a time
// (--benchmark_filter) for a figure of that calculation alone.

#include "calc/workplace/ContourGenerator.h"
#include "foundation/L_Timers.h"

#include "bench_hall.h"
#include <benchmark/benchmark.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace benchhall;

constexpr double CalcHeight = 1.2;

const std::pair<const char*, const char*> Steps[] = {
    {"outlines", "TContourGenerator.CreateAreaUnifiers"}, {"mesh", "TContourGenerator.CreateAreaMesh"},
    {"contours", "TContourGenerator.GenerateContours"},   {"smooth", "TContourGenerator.SmoothContours"},
    {"clip", "TContourGenerator.ClipContours"},           {"islands", "TContourGenerator.RegenerateIslands"},
    {"lines", "TContourGenerator.CreateClassBorderLines"}, {"lines_pieces", "TContourGenerator.CollectBorderPieces"},
    {"lines_doubles", "TContourGenerator.RemoveDuplicateBorderLines"}, {"lines_join", "TContourGenerator.JoinBorderLines"},
    {"total", "TContourGenerator.Execute"}};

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

// The calculation with the peak memory reached by the end of the work
// areas' steps (before islands and border lines).
class TProbe : public TContourGenerator {
public:
    using TContourGenerator::TContourGenerator;
    std::atomic<double> AreasPeakMB{0};

protected:
    void ClipContours(int AIndex) override
    {
        TContourGenerator::ClipContours(AIndex);
        // The largest of the areas' threads' readings.
        const double Peak = PeakMemoryMB();
        double Seen = AreasPeakMB.load();
        while (Peak > Seen && !AreasPeakMB.compare_exchange_weak(Seen, Peak)) {
        }
    }
};

// Milliseconds per step of one calculation of S, its peak memory, and the
// peak by the end of the work areas' steps.
std::map<std::string, double> Run(TScene& S)
{
    TimerSetInstance().ResetAll();
    ResetPeakMemory();
    double AreasPeak = 0;
    {
        TProbe G(S.Model);
        G.Initialize(CalcHeight, S.Settings);
        G.Execute();
        benchmark::DoNotOptimize(G.ContourAreas().Count());
        AreasPeak = G.AreasPeakMB;
    }
    std::map<std::string, double> R;
    for (const auto& [Counter, Name] : Steps)
        R[Counter] = TimerSeconds(QString::fromLatin1(Name)) * 1e3;
    R["peak_MB"] = PeakMemoryMB();
    R["areas_peak_MB"] = AreasPeak;
    return R;
}

// The least-squares slope of log t against log n.
double Exponent(const std::vector<double>& N, const std::vector<double>& T)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int k = 0;
    for (std::size_t i = 0; i < N.size(); ++i) {
        if (!(T[i] > 0))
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

TScene& LargeHall()
{
    // 24 x 20 bays of the hall's size, 465 of them work areas; 16x the
    // sources and barriers.
    static TScene S(465, 24, 20, 50, 40, 3200, 800, 15);
    return S;
}

int Elements(int Areas, int Sources, int Barriers) { return Areas + Sources + Barriers; }

void BM_Hall(benchmark::State& State)
{
    const bool Large = State.range(0) != 0;
    TScene& S = Large ? LargeHall() : Hall();
    std::map<std::string, double> R;
    for (auto _ : State)
        R = Run(S);
    for (const auto& [k, v] : R)
        State.counters[k + (k.find("MB") != std::string::npos ? "" : "_ms")] = v;
}
BENCHMARK(BM_Hall)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond)->Iterations(1);

// The growth exponent of every step from the hall to the large hall.
void BM_HallGrowth(benchmark::State& State)
{
    std::map<std::string, double> Small, Large;
    for (auto _ : State) {
        Small = Run(Hall());
        Large = Run(LargeHall());
    }
    const std::vector<double> N = {double(Elements(30, 200, 50)), double(Elements(465, 3200, 800))};
    for (const auto& [Counter, Name] : Steps)
        State.counters[std::string("exp_") + Counter] = Exponent(N, {Small[Counter], Large[Counter]});
    State.counters["large_total_ms"] = Large["total"];
    State.counters["large_peak_MB"] = Large["peak_MB"];
}
BENCHMARK(BM_HallGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

// A sweep: Make(n) is the scene of swept number n.
template <class F>
void Sweep(benchmark::State& State, const std::vector<int>& Ns, F Make)
{
    std::vector<double> N;
    std::map<std::string, std::vector<double>> T;
    for (auto _ : State) {
        N.clear();
        T.clear();
        for (const int n : Ns) {
            std::unique_ptr<TScene> S = Make(n);
            const std::map<std::string, double> R = Run(*S);
            N.push_back(n);
            for (const auto& [k, v] : R)
                T[k].push_back(v);
            State.counters["total_ms_at_" + std::to_string(n)] = R.at("total");
        }
    }
    for (const auto& [Counter, Name] : Steps)
        State.counters[std::string("exp_") + Counter] = Exponent(N, T[Counter]);
}

void BM_SweepSources(benchmark::State& State)
{
    Sweep(State, {50, 200, 1000, 5000},
          [](int n) { return std::make_unique<TScene>(30, 6, 5, 50, 40, n, 50, 15); });
}
BENCHMARK(BM_SweepSources)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SweepAreas(benchmark::State& State)
{
    // The hall's floor (300 x 200 m) divided into Cols x Rows bays.
    Sweep(State, {10, 30, 100, 300}, [](int n) {
        const int Cols = n == 10 ? 5 : n == 30 ? 6 : n == 100 ? 10 : 20;
        const int Rows = n / Cols;
        return std::make_unique<TScene>(n, Cols, Rows, 300.0 / Cols, 200.0 / Rows, 200, 50, 15);
    });
}
BENCHMARK(BM_SweepAreas)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SweepBarriers(benchmark::State& State)
{
    // From 10: no barriers has no growth to measure; the total at 0 is
    // given beside.
    Sweep(State, {10, 50, 200, 1000},
          [](int n) { return std::make_unique<TScene>(30, 6, 5, 50, 40, 200, n, 15); });
    TScene None(30, 6, 5, 50, 40, 200, 0, 15);
    State.counters["total_ms_at_0"] = Run(None).at("total");
}
BENCHMARK(BM_SweepBarriers)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Delaunay triangulation: ours (points made, duplicates merged, sorted,
// triangulated and delivered as a mesh of shared point objects) beside
// CGAL's Delaunay_triangulation_2 on the same points, on
//  - uniform random points;
//  - 40 rings of exactly cocircular points (each ring's points on one
//    circle in exact arithmetic), with points between the rings; and the
//    calculation grid's rings around 40 sources (nearly cocircular);
//  - the peak memory of each at 10^6 uniform points (resident high-water
//    mark above that before, reset in between through /proc/self/clear_refs).
#include "geometry/L_Triangulator.h"

#include "bench_support.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <benchmark/benchmark.h>

#include <QFile>

#include <random>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalDelaunay = CGAL::Delaunay_triangulation_2<K>;

std::vector<TRPoint> RandomPoints(int n)
{
    std::mt19937 Rng(2024);
    std::uniform_real_distribution<double> U(0, 10000);
    std::vector<TRPoint> P(static_cast<std::size_t>(n));
    for (TRPoint& Q : P)
        Q = RPoint(U(Rng), U(Rng));
    return P;
}

// From a ready point list, as the contour calculation calls it.
void BM_Triangulator_Ours(benchmark::State& State)
{
    const std::vector<TRPoint> P = RandomPoints(int(State.range(0)));
    TPointValueList L;
    L.SetCapacity(int(P.size()));
    for (const TRPoint& Q : P)
        L.AddPoint(Q, 0, 0, 0);
    for (auto _ : State) {
        auto Mesh = TTriangleMesh::Generate(L, nullptr);
        benchmark::DoNotOptimize(Mesh->Count());
    }
}

void BM_Triangulator_CGAL(benchmark::State& State)
{
    const std::vector<TRPoint> P = RandomPoints(int(State.range(0)));
    std::vector<K::Point_2> C;
    for (const TRPoint& Q : P)
        C.emplace_back(Q.x, Q.y);
    for (auto _ : State) {
        CgalDelaunay D;
        D.insert(C.begin(), C.end());
        benchmark::DoNotOptimize(D.number_of_faces());
    }
}

// 40 rings of 8 k points each around centres on a grid, every point exactly
// on its ring: the 8 symmetric images of the integer points of circles with
// many of them (radius 5^k times a power of two), plus uniform points.
std::vector<TRPoint> RingPoints()
{
    std::vector<TRPoint> P;
    const int Radii[] = {25, 65, 325, 1105};
    for (int r = 0; r < 40; ++r) {
        const double cx = 3000.0 * (r % 8), cy = 3000.0 * (r / 8);
        const int R = Radii[r % 4];
        for (int a = 0; a <= R; ++a) {
            const int b2 = R * R - a * a;
            const int b = int(std::lround(std::sqrt(double(b2))));
            if (b * b != b2 || b < a)
                continue;
            for (const int sx : {-1, 1})
                for (const int sy : {-1, 1}) {
                    P.push_back(RPoint(cx + sx * a, cy + sy * b));
                    P.push_back(RPoint(cx + sx * b, cy + sy * a));
                }
        }
    }
    std::mt19937 Rng(7);
    std::uniform_real_distribution<double> U(-1500, 22500), V(-1500, 13500);
    for (int i = 0; i < 2000; ++i)
        P.push_back(RPoint(U(Rng), V(Rng)));
    return P;
}

double PeakAboveMB(double Before)
{
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& Line : F.readAll().split('\n'))
        if (Line.startsWith("VmHWM:"))
            return Line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024 - Before;
    return 0;
}

double ResidentMB()
{
    QFile C(QStringLiteral("/proc/self/clear_refs"));
    if (C.open(QIODevice::WriteOnly))
        C.write("5");
    C.close();
    return PeakAboveMB(0);
}

// Ours and CGAL's on the same input, best of several rounds each, with the
// ratio of ours to theirs.
void Compare(benchmark::State& State, const std::vector<TRPoint>& P, int Rounds)
{
    TPointValueList L;
    L.SetCapacity(int(P.size()));
    for (const TRPoint& Q : P)
        L.AddPoint(Q, 0, 0, 0);
    std::vector<K::Point_2> C;
    for (const TRPoint& Q : P)
        C.emplace_back(Q.x, Q.y);
    double Ours = 1e300, Theirs = 1e300;
    std::size_t OurTriangles = 0, TheirTriangles = 0;
    for (auto _ : State)
        for (int r = 0; r < Rounds; ++r) {
            Ours = std::min(Ours, SecondsOf([&] {
                auto Mesh = TTriangleMesh::Generate(L, nullptr);
                OurTriangles = std::size_t(Mesh->Count());
                return OurTriangles;
            }));
            Theirs = std::min(Theirs, SecondsOf([&] {
                CgalDelaunay D;
                D.insert(C.begin(), C.end());
                TheirTriangles = D.number_of_faces();
                return TheirTriangles;
            }));
        }
    State.counters["points"] = double(P.size());
    State.counters["ours_ms"] = Ours * 1e3;
    State.counters["cgal_ms"] = Theirs * 1e3;
    State.counters["ratio"] = Ours / Theirs;
    State.counters["triangles"] = double(OurTriangles);
    State.counters["cgal_triangles"] = double(TheirTriangles);
}

void BM_Triangulator_UniformRatioToCGAL(benchmark::State& State)
{
    // Small sets take more rounds, so that one slow round on a busy machine
    // weighs less.
    const int n = int(State.range(0));
    Compare(State, RandomPoints(n), n <= 10000 ? 20 : n <= 100000 ? 10 : 5);
}

// The calculation grid's rings: 40 sources, each with six rings of 16
// points from 0.5 to 16 m (computed, so only nearly cocircular), at map
// coordinates.
std::vector<TRPoint> GridRingPoints()
{
    std::vector<TRPoint> P;
    for (int s = 0; s < 40; ++s) {
        const double cx = 5e5 + 40.0 * (s % 8), cy = 6.5e6 + 40.0 * (s / 8);
        for (const double r : {0.5, 1.0, 2.0, 4.0, 8.0, 16.0})
            for (int k = 0; k < 16; ++k)
                P.push_back(RPoint(cx + r * std::cos(k * M_PI / 8), cy + r * std::sin(k * M_PI / 8)));
        P.push_back(RPoint(cx, cy));
    }
    return P;
}

void BM_Triangulator_CocircularRingsRatioToCGAL(benchmark::State& State)
{
    Compare(State, State.range(0) == 0 ? RingPoints() : GridRingPoints(), 5);
}

// The peak memory of F beyond the resident memory before it, in a child
// process of its own (memory freed before is then no help).
template <class F>
double PeakOfMB(F f)
{
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return 0;
    const pid_t Child = fork();
    if (Child == 0) {
        const double Before = ResidentMB();
        f();
        const double Peak = PeakAboveMB(Before);
        [[maybe_unused]] const auto w = write(Pipe[1], &Peak, sizeof Peak);
        _exit(0);
    }
    double Peak = 0;
    close(Pipe[1]);
    if (Child < 0 || read(Pipe[0], &Peak, sizeof Peak) != sizeof Peak)
        Peak = 0;
    close(Pipe[0]);
    if (Child > 0)
        waitpid(Child, nullptr, 0);
    return Peak;
}

// The memory each needs beyond its input at 10^6 points.
void BM_Triangulator_PeakMemoryRatioToCGAL(benchmark::State& State)
{
    const std::vector<TRPoint> P = RandomPoints(1000000);
    TPointValueList L;
    L.SetCapacity(int(P.size()));
    for (const TRPoint& Q : P)
        L.AddPoint(Q, 0, 0, 0);
    std::vector<K::Point_2> C;
    for (const TRPoint& Q : P)
        C.emplace_back(Q.x, Q.y);
    double Ours = 0, Theirs = 0;
    for (auto _ : State) {
        Ours = PeakOfMB([&] {
            auto Mesh = TTriangleMesh::Generate(L, nullptr);
            benchmark::DoNotOptimize(Mesh->Count());
        });
        Theirs = PeakOfMB([&] {
            CgalDelaunay D;
            D.insert(C.begin(), C.end());
            benchmark::DoNotOptimize(D.number_of_faces());
        });
    }
    State.counters["ours_MB"] = Ours;
    State.counters["cgal_MB"] = Theirs;
    State.counters["ratio"] = Ours / Theirs;
}

} // namespace

BENCHMARK(BM_Triangulator_UniformRatioToCGAL)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Triangulator_CocircularRingsRatioToCGAL)->Arg(0)->Arg(1)->ArgName("exact0_grid1")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Triangulator_PeakMemoryRatioToCGAL)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Triangulator_Ours)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Triangulator_CGAL)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);

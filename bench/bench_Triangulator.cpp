// Delaunay triangulation of uniform random points: ours (points made,
// duplicates merged, sorted, triangulated and delivered as a mesh of shared
// point objects) beside CGAL's Delaunay_triangulation_2 on the same points.
#include "geometry/L_Triangulator.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <benchmark/benchmark.h>

#include <random>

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

} // namespace

BENCHMARK(BM_Triangulator_Ours)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Triangulator_CGAL)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);

// Adding 10^6 valued points and merging the coinciding ones: in random order
// against the same points added in (x, y) order. Both must cost about the same
// (nothing quadratic in the merge).
#include "geometry/L_PointValues.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

// 10^6 positions on a 900 x 1000 grid: about one in ten coincides with another.
std::vector<TRPoint> MakePositions(bool bSorted)
{
    std::mt19937 Rng(42);
    std::uniform_int_distribution<int> X(0, 899), Y(0, 999);
    std::vector<TRPoint> P(1000000);
    for (auto& Q : P)
        Q = RPoint(X(Rng) * 0.5, Y(Rng) * 0.5);
    if (bSorted)
        std::sort(P.begin(), P.end(), [](const TRPoint& A, const TRPoint& B) { return A.x != B.x ? A.x < B.x : A.y < B.y; });
    return P;
}

void Run(benchmark::State& State, bool bSorted)
{
    const std::vector<TRPoint> Positions = MakePositions(bSorted);
    for (auto _ : State) {
        TPointValueList L;
        double v = 0;
        for (const TRPoint& P : Positions)
            L.AddPoint(P, v += 1, 0, 0);
        TCumulatorMaximum Max;
        L.ResolveDuplicates(Max);
        benchmark::DoNotOptimize(L.Count());
    }
}

void BM_PointValues_AddResolve_Random(benchmark::State& State) { Run(State, false); }
void BM_PointValues_AddResolve_Sorted(benchmark::State& State) { Run(State, true); }

} // namespace

BENCHMARK(BM_PointValues_AddResolve_Random)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PointValues_AddResolve_Sorted)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10^6 interpolations on a mesh of about 10^5 triangles.
#include "geometry/L_TriInterpolator.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

void BM_TriInterpolator_GetValueAt(benchmark::State& State)
{
    std::mt19937 Rng(8);
    std::uniform_real_distribution<double> U(0, 1000);
    TPointValueList L;
    for (int i = 0; i < 50000; ++i) {
        const double x = U(Rng), y = U(Rng);
        L.AddPoint(x, y, x + y, 0, 0);
    }
    auto Mesh = TTriangleMesh::Generate(L, nullptr);
    TTriInterpolator I;
    I.Prepare(Mesh.get(), nullptr);
    std::vector<TRPoint> Queries(1000000);
    for (TRPoint& Q : Queries)
        Q = RPoint(U(Rng), U(Rng));
    for (auto _ : State) {
        double Sum = 0, V = 0;
        for (const TRPoint& Q : Queries)
            if (I.GetValueAt(Q, V))
                Sum += V;
        benchmark::DoNotOptimize(Sum);
    }
    State.counters["triangles"] = Mesh->Count();
}

} // namespace

BENCHMARK(BM_TriInterpolator_GetValueAt)->Unit(benchmark::kMillisecond)->Iterations(1);

// Energetic sum of a million levels: TDecibel::Add against a plain loop over
// std::pow, in the same run. The "ratio" counter of the Add run is its time
// over that of the plain loop, measured here once more back to back.

#include "foundation/L_Decibel.h"

#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

const std::vector<double>& Levels()
{
    static const std::vector<double> levels = [] {
        std::mt19937_64 rng(12345);
        std::uniform_real_distribution<double> dist(20.0, 120.0);
        std::vector<double> v(1000000);
        for (double& l : v)
            l = dist(rng);
        return v;
    }();
    return levels;
}

double PlainSum(const std::vector<double>& levels)
{
    double e = 0;
    for (double l : levels)
        e += std::pow(10.0, l / 10.0);
    return 10.0 * std::log10(e);
}

void BM_DecibelAdd(benchmark::State& state)
{
    const auto& levels = Levels();
    for (auto _ : state)
        benchmark::DoNotOptimize(TDecibel::Add(levels));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(levels.size()));
    const double add = SecondsOf([&] { return TDecibel::Add(levels); }, 5);
    const double plain = SecondsOf([&] { return PlainSum(levels); }, 5);
    state.counters["ratio"] = add / plain;
}
BENCHMARK(BM_DecibelAdd)->Unit(benchmark::kMillisecond);

void BM_PlainPowLoop(benchmark::State& state)
{
    const auto& levels = Levels();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainSum(levels));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(levels.size()));
}
BENCHMARK(BM_PlainPowLoop)->Unit(benchmark::kMillisecond);

} // namespace

// A sorted keyed list of integer keys against std::map, in the same run:
// add the keys, then find every key once in shuffled order. The "ratio"
// counter of a list run is its time over that of std::map on the same keys,
// measured once more back to back.
//
// Keys arrive either ascending (IDs as they are issued: every insertion goes
// to the end after a binary search) or shuffled (every insertion shifts the
// entries behind it, which grows with the square of the count; hence the
// smaller count there).

#include "containers/L_GENList.h"

#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <random>
#include <vector>

namespace {

std::vector<int> Keys(int n, bool bShuffled, unsigned Seed)
{
    std::vector<int> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    if (bShuffled)
        std::shuffle(v.begin(), v.end(), std::mt19937(Seed));
    return v;
}

long long ListAddFind(const std::vector<int>& Adds, const std::vector<int>& Finds)
{
    TGenItemList<int, int> L(false, dupIgnore);
    for (int k : Adds)
        L.AddData(k, k);
    long long Sum = 0;
    int Index;
    for (int k : Finds)
        Sum += L.Find(k, Index) ? Index : -1;
    return Sum;
}

long long MapAddFind(const std::vector<int>& Adds, const std::vector<int>& Finds)
{
    std::map<int, int> M;
    for (int k : Adds)
        M.emplace(k, k);
    long long Sum = 0;
    for (int k : Finds) {
        auto It = M.find(k);
        Sum += It != M.end() ? It->second : -1;
    }
    return Sum;
}

void BM_GenItemListAddFind(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool bShuffled = state.range(1) != 0;
    const auto Adds = Keys(n, bShuffled, 1);
    const auto Finds = Keys(n, true, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(ListAddFind(Adds, Finds));
    state.SetItemsProcessed(state.iterations() * 2 * int64_t(n));
    const double List = SecondsOf([&] { return ListAddFind(Adds, Finds); });
    const double Map = SecondsOf([&] { return MapAddFind(Adds, Finds); });
    state.counters["ratio"] = List / Map;
}

void BM_StdMapAddFind(benchmark::State& state)
{
    const int n = int(state.range(0));
    const auto Adds = Keys(n, state.range(1) != 0, 1);
    const auto Finds = Keys(n, true, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(MapAddFind(Adds, Finds));
    state.SetItemsProcessed(state.iterations() * 2 * int64_t(n));
}

BENCHMARK(BM_GenItemListAddFind)->Args({1000000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapAddFind)->Args({1000000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

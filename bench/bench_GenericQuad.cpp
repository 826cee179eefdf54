// The quad tree against Boost.Geometry's R-tree on the same items: building
// an index of 10^5 rectangles one by one, then 10^5 point queries and 10^5
// rectangle queries. Each query of either index hands back a fresh result
// container, as the quad tree's callers get one.

#include "geometry/L_GenericQuad.h"

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <random>
#include <utility>
#include <vector>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, int>;
using BTree = bgi::rtree<BValue, bgi::rstar<16>>;

// Both sizes are fixed so that the quad tree and the R-tree always index the same items and answer
// the same queries.
constexpr int NItems = 100000;
constexpr int NQueries = 100000;

// All items and queries come from one generator seeded with 7, so every run and every benchmark
// sees identical input: items up to 40 by 40 inside a 20,000 square, and query rectangles of
// exactly 100 by 100.
struct TData {
    std::vector<TRRect> Items, Rects;
    std::vector<TRPoint> Points;
    TData()
    {
        std::mt19937_64 Rng(7);
        std::uniform_real_distribution<double> Pos(0, 20000), Size(0, 40);
        for (int i = 0; i < NItems; ++i) {
            const double x = Pos(Rng), y = Pos(Rng);
            Items.push_back({x, y, x + Size(Rng), y + Size(Rng)});
        }
        for (int i = 0; i < NQueries; ++i) {
            Points.push_back({Pos(Rng), Pos(Rng)});
            const double x = Pos(Rng), y = Pos(Rng);
            Rects.push_back({x, y, x + 100, y + 100});
        }
    }
};

const TData& Data()
{
    // Built on the first call only and then shared by every benchmark in this file.
    static const TData D;
    return D;
}

std::unique_ptr<TGenericQuad<int>> BuildQuad()
{
    auto Q = TGenericQuad<int>::New(false, 32);
    const auto& Items = Data().Items;
    // The loop index i stands both for the item and for its position in Items.
    for (int i = 0; i < NItems; ++i)
        Q->Add(i, Items[std::size_t(i)], i);
    return Q;
}

BTree BuildRTree()
{
    BTree T;
    const auto& Items = Data().Items;
    for (int i = 0; i < NItems; ++i) {
        const TRRect& R = Items[std::size_t(i)];
        // Each R-tree value pairs the item's box with its index, so a query result can be counted
        // by its size.
        T.insert({BBox({R.x1, R.y1}, {R.x2, R.y2}), i});
    }
    return T;
}

void BM_Build_Quad(benchmark::State& State)
{
    // Calling Data() here makes the first call's generation of the shared items fall outside the
    // timed loop.
    Data();
    for (auto _ : State)
        benchmark::DoNotOptimize(BuildQuad());
}

void BM_Build_RTree(benchmark::State& State)
{
    Data();
    for (auto _ : State)
        benchmark::DoNotOptimize(BuildRTree());
}

// Runs Query(index, i) for every query i and counts what it found.
template <typename TIndex, typename TQuery>
void RunQueries(benchmark::State& State, const TIndex& Index, TQuery Query)
{
    for (auto _ : State) {
        long long Found = 0;
        // One timed iteration runs all 10^5 queries, so the reported time is for the whole batch.
        for (std::size_t i = 0; i < std::size_t(NQueries); ++i)
            Found += Query(Index, i);
        // Summing the counts and passing the total here keeps the compiler from dropping the
        // queries as unused.
        benchmark::DoNotOptimize(Found);
    }
}

template <typename TGeometry>
long long RTreeQuery(const BTree& T, const TGeometry& G)
{
    std::vector<BValue> Result;
    T.query(bgi::intersects(G), std::back_inserter(Result));
    // Only the number of hits is returned; the vector is discarded with each query.
    return static_cast<long long>(Result.size());
}

void BM_PointQueries_Quad(benchmark::State& State)
{
    // The index is built once, before RunQueries starts timing, and stays alive until RunQueries
    // returns; the lambda's Q is the unique_ptr.
    RunQueries(State, BuildQuad(), [](const auto& Q, std::size_t i) {
        return static_cast<long long>(Q->ItemsAtPoint(Data().Points[i])->Count());
    });
}

void BM_PointQueries_RTree(benchmark::State& State)
{
    RunQueries(State, BuildRTree(), [](const BTree& T, std::size_t i) {
        const TRPoint& P = Data().Points[i];
        return RTreeQuery(T, BPoint(P.x, P.y));
    });
}

void BM_RectQueries_Quad(benchmark::State& State)
{
    RunQueries(State, BuildQuad(), [](const auto& Q, std::size_t i) {
        return static_cast<long long>(Q->ItemsInRect(Data().Rects[i])->Count());
    });
}

void BM_RectQueries_RTree(benchmark::State& State)
{
    RunQueries(State, BuildRTree(), [](const BTree& T, std::size_t i) {
        const TRRect& R = Data().Rects[i];
        return RTreeQuery(T, BBox({R.x1, R.y1}, {R.x2, R.y2}));
    });
}

}  // namespace

// Millisecond units make the build and query times directly comparable across both indexes.
BENCHMARK(BM_Build_Quad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_RTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointQueries_Quad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointQueries_RTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RectQueries_Quad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RectQueries_RTree)->Unit(benchmark::kMillisecond);

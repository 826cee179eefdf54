// Joining 10^5 segments of one line (each segment in the line's direction)
// into one polyline, beside GEOS's line merger on the same segments: the
// segments of a winding line shuffled, and those of a straight line listed
// in the line's order and against it. The GEOS run includes building its
// geometries, as ours includes taking the segments.

#include "geometry/L_PolylineJoiner.h"

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int NSegments = 100000;

enum TOrder { Shuffled, InLineOrder, Reversed };

const std::vector<TRPoint>& Points(TOrder Kind)
{
    static const std::vector<TRPoint> Winding = [] {
        std::vector<TRPoint> v;
        std::mt19937_64 Rng(9);
        std::uniform_real_distribution<double> Step(-1, 1);
        double x = 0, y = 0;
        for (int i = 0; i <= NSegments; ++i) {
            v.push_back({x, y});
            x += 1 + Step(Rng) * 0.5;
            y += Step(Rng);
        }
        return v;
    }();
    static const std::vector<TRPoint> Straight = [] {
        std::vector<TRPoint> v;
        for (int i = 0; i <= NSegments; ++i)
            v.push_back({0.5 * i, 0.25 * i});
        return v;
    }();
    return Kind == Shuffled ? Winding : Straight;
}

// The segment indices in the order they are handed over.
const std::vector<int>& Order(TOrder Kind)
{
    static const std::vector<int> Orders[3] = {
        [] {
            std::vector<int> v(static_cast<std::size_t>(NSegments));
            for (int i = 0; i < NSegments; ++i)
                v[std::size_t(i)] = i;
            std::shuffle(v.begin(), v.end(), std::mt19937(4));
            return v;
        }(),
        [] {
            std::vector<int> v(static_cast<std::size_t>(NSegments));
            for (int i = 0; i < NSegments; ++i)
                v[std::size_t(i)] = i;
            return v;
        }(),
        [] {
            std::vector<int> v(static_cast<std::size_t>(NSegments));
            for (int i = 0; i < NSegments; ++i)
                v[std::size_t(i)] = NSegments - 1 - i;
            return v;
        }()};
    return Orders[Kind];
}

void BM_Join_Quirnhollow(benchmark::State& State)
{
    const TOrder Kind = TOrder(State.range(0));
    const auto& P = Points(Kind);
    for (auto _ : State) {
        TPolylineJoiner J(-1);
        for (int i : Order(Kind))
            J.Add(P[std::size_t(i)], P[std::size_t(i) + 1]);
        if (J.Lines()->Count() != 1)
            State.SkipWithError("not joined into one line");
    }
}

void BM_Join_GEOS(benchmark::State& State)
{
    const TOrder Kind = TOrder(State.range(0));
    const auto& P = Points(Kind);
    GEOSContextHandle_t H = GEOS_init_r();
    for (auto _ : State) {
        std::vector<GEOSGeometry*> Lines;
        Lines.reserve(std::size_t(NSegments));
        for (int i : Order(Kind)) {
            GEOSCoordSequence* S = GEOSCoordSeq_create_r(H, 2, 2);
            GEOSCoordSeq_setXY_r(H, S, 0, P[std::size_t(i)].x, P[std::size_t(i)].y);
            GEOSCoordSeq_setXY_r(H, S, 1, P[std::size_t(i) + 1].x, P[std::size_t(i) + 1].y);
            Lines.push_back(GEOSGeom_createLineString_r(H, S));
        }
        GEOSGeometry* All =
            GEOSGeom_createCollection_r(H, GEOS_MULTILINESTRING, Lines.data(), unsigned(Lines.size()));
        GEOSGeometry* Merged = GEOSLineMerge_r(H, All);
        if (GEOSGetNumGeometries_r(H, Merged) != 1)
            State.SkipWithError("GEOS did not join into one line");
        GEOSGeom_destroy_r(H, Merged);
        GEOSGeom_destroy_r(H, All);
    }
    GEOS_finish_r(H);
}

}  // namespace

// Argument: 0 shuffled, 1 in the line's order, 2 against it.
BENCHMARK(BM_Join_Quirnhollow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Join_GEOS)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

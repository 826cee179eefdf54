// Joining 10^5 shuffled segments of one line (each segment in the line's
// direction) into one polyline, beside GEOS's line merger on the same
// segments. The GEOS run includes building its geometries, as ours includes
// taking the segments.

#include "geometry/L_PolylineJoiner.h"

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int NSegments = 100000;

const std::vector<TRPoint>& Points()
{
    static const std::vector<TRPoint> P = [] {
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
    return P;
}

const std::vector<int>& Order()
{
    static const std::vector<int> O = [] {
        std::vector<int> v(static_cast<std::size_t>(NSegments));
        for (int i = 0; i < NSegments; ++i)
            v[std::size_t(i)] = i;
        std::shuffle(v.begin(), v.end(), std::mt19937(4));
        return v;
    }();
    return O;
}

void BM_Join_Quirnhollow(benchmark::State& State)
{
    const auto& P = Points();
    for (auto _ : State) {
        TPolylineJoiner J(-1);
        for (int i : Order())
            J.Add(P[std::size_t(i)], P[std::size_t(i) + 1]);
        if (J.Lines()->Count() != 1)
            State.SkipWithError("not joined into one line");
    }
}

void BM_Join_GEOS(benchmark::State& State)
{
    const auto& P = Points();
    GEOSContextHandle_t H = GEOS_init_r();
    for (auto _ : State) {
        std::vector<GEOSGeometry*> Lines;
        Lines.reserve(std::size_t(NSegments));
        for (int i : Order()) {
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

BENCHMARK(BM_Join_Quirnhollow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Join_GEOS)->Unit(benchmark::kMillisecond);

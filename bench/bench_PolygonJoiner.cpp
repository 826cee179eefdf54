// Joining the 180,000 triangles of a 300 x 300 grid of unit squares (given
// in shuffled order) into one polygon, beside GEOS's unary union of the same
// triangles. Both runs include taking the triangles: ours adds them to the
// joiner, GEOS builds its polygons and the collection.

#include "geometry/L_PolygonJoiner.h"

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

constexpr int NGrid = 300;

using TTriangle = std::array<TRPoint, 3>;

const std::vector<TTriangle>& Triangles()
{
    static const std::vector<TTriangle> T = [] {
        std::vector<TTriangle> v;
        v.reserve(std::size_t(2 * NGrid * NGrid));
        for (int x = 0; x < NGrid; ++x)
            for (int y = 0; y < NGrid; ++y) {
                // Each unit square is split along its diagonal a–c into two triangles, so 300 ×
                // 300 squares give 2 × 90,000 = 180,000 triangles.
                const TRPoint a{double(x), double(y)}, b{x + 1.0, double(y)}, c{x + 1.0, y + 1.0},
                    d{double(x), y + 1.0};
                v.push_back({a, d, c});
                v.push_back({a, c, b});
            }
        // The fixed seed gives both benchmarks and every run the same shuffled order.
        std::shuffle(v.begin(), v.end(), std::mt19937(17));
        return v;
    }();
    return T;
}

void BM_JoinGrid_Quirnhollow(benchmark::State& State)
{
    const auto& T = Triangles();
    for (auto _ : State) {
        // A new joiner each iteration, so adding the triangles is part of the timed work.
        auto J = TPolygonJoiner::New();
        for (const TTriangle& t : T)
            J->Add(t[0], t[1], t[2]);
        // The square's outline passes 4 × 300 = 1,200 grid points, and the check expects the
        // single polygon's count to equal that.
        if (J->Count() != 1 || J->Items(0)->Count() != 4 * NGrid)
            State.SkipWithError("not joined into one polygon");
    }
    State.counters["triangles"] = double(T.size());
}

void BM_JoinGrid_GEOS(benchmark::State& State)
{
    const auto& T = Triangles();
    GEOSContextHandle_t H = GEOS_init_r();
    for (auto _ : State) {
        std::vector<GEOSGeometry*> Polys;
        Polys.reserve(T.size());
        for (const TTriangle& t : T) {
            GEOSCoordSequence* S = GEOSCoordSeq_create_r(H, 4, 2);
            for (unsigned i = 0; i < 4; ++i)
                GEOSCoordSeq_setXY_r(H, S, i, t[i % 3].x, t[i % 3].y);
            // GEOS's ring takes the coordinate sequence and the polygon takes the ring, so neither
            // is freed here.
            Polys.push_back(GEOSGeom_createPolygon_r(H, GEOSGeom_createLinearRing_r(H, S), nullptr, 0));
        }
        // The collection takes over the polygons, so destroying All frees them all.
        GEOSGeometry* All = GEOSGeom_createCollection_r(H, GEOS_MULTIPOLYGON, Polys.data(), unsigned(Polys.size()));
        GEOSGeometry* Union = GEOSUnaryUnion_r(H, All);
        if (!Union || GEOSGetNumGeometries_r(H, Union) != 1)
            State.SkipWithError("GEOS did not make one polygon");
        GEOSGeom_destroy_r(H, Union);
        GEOSGeom_destroy_r(H, All);
    }
    State.counters["triangles"] = double(T.size());
    GEOS_finish_r(H);
}

} // namespace

BENCHMARK(BM_JoinGrid_Quirnhollow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinGrid_GEOS)->Unit(benchmark::kMillisecond);

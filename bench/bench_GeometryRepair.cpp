// Repairing a self-crossing ring: FixCrossingLines on a 5,000-vertex star
// beside GEOS's GEOSMakeValid_r on the same ring. Both start from the same
// vertices; ours untangles the ring in place (on a copy made in the loop),
// GEOS builds a new valid geometry that the loop frees.

#include "geometry/L_GeoInfo.h"

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int NVertices = 5000;

// A star of 2,500 spikes whose vertices run round the centre in a scrambled
// order: every fourth vertex trades places with the one two further on, which
// tangles the outline there (3,750 crossings in all).
TGeometry MakeStar()
{
    std::vector<int> Order(NVertices);
    for (int k = 0; k < NVertices; ++k)
        Order[std::size_t(k)] = k;
    for (int k = 1; k + 2 < NVertices; k += 4)
        std::swap(Order[std::size_t(k)], Order[std::size_t(k) + 2]);
    TGeometry G(gsPolygon, hdRelative);
    for (const int k : Order) {
        const double A = 2 * std::numbers::pi * k / NVertices;
        const double R = k % 2 ? 1000.0 : 800.0;
        G.Add(5000 + R * std::cos(A), 5000 + R * std::sin(A), 0, 0);
    }
    return G;
}

void BM_FixCrossingLines(benchmark::State& State)
{
    const TGeometry Star = MakeStar();
    bool Crossed = false;
    for (auto _ : State) {
        TGeometry G = Star;
        G.FixCrossingLines();
        benchmark::DoNotOptimize(G.Count());
        State.PauseTiming();
        Crossed = G.HasCrossingLines();
        State.ResumeTiming();
    }
    State.counters["crossings_left"] = Crossed ? 1 : 0;
    State.counters["crossed_before"] = Star.HasCrossingLines() ? 1 : 0;
}

void BM_GEOSMakeValid(benchmark::State& State)
{
    const TGeometry Star = MakeStar();
    GEOSContextHandle_t H = GEOS_init_r();
    GEOSCoordSequence* Seq = GEOSCoordSeq_create_r(H, unsigned(Star.Count() + 1), 2);
    for (int i = 0; i <= Star.Count(); ++i) {
        const TGeoPoint P = Star[i % Star.Count()];
        GEOSCoordSeq_setXY_r(H, Seq, unsigned(i), P.x, P.y);
    }
    GEOSGeometry* Ring = GEOSGeom_createLinearRing_r(H, Seq);
    GEOSGeometry* Poly = GEOSGeom_createPolygon_r(H, Ring, nullptr, 0);
    bool Valid = false;
    for (auto _ : State) {
        GEOSGeometry* Fixed = GEOSMakeValid_r(H, Poly);
        benchmark::DoNotOptimize(Fixed);
        State.PauseTiming();
        Valid = GEOSisValid_r(H, Fixed) == 1;
        State.ResumeTiming();
        GEOSGeom_destroy_r(H, Fixed);
    }
    State.counters["valid"] = Valid ? 1 : 0;
    State.counters["valid_before"] = GEOSisValid_r(H, Poly) == 1 ? 1 : 0;
    GEOSGeom_destroy_r(H, Poly);
    GEOS_finish_r(H);
}

} // namespace

BENCHMARK(BM_FixCrossingLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GEOSMakeValid)->Unit(benchmark::kMillisecond);

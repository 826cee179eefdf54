// Repairing self-crossing rings: FixCrossingLines beside GEOS's
// GEOSMakeValid on the same rings, and the crossing search of a large ring
// without crossings. Both start from the same vertices; ours untangles the
// ring in place (on a copy made in the loop), GEOS builds a new valid
// geometry that the loop frees. GEOS runs its "structure" method: the
// default "linework" method takes 6 s on a 101-vertex star of the first kind
// and a minute on 201 vertices, and does not finish on 1,001.
//
// Rings (the benchmark argument):
//   0  a star of 1,001 vertices joining every 500th: each edge crosses 998
//      others, about 250,000 crossings;
//   1  5,000 vertices of a spiky star with every fourth vertex swapped with
//      the one two further on (3,750 crossings);
//   2  10^4 random vertices in a square (about 10^7 crossings); GEOS is not
//      run on it.

#include "geometry/L_GeoInfo.h"
#include "tests/geometry/geos_oracle.h"
#include "tests/geometry/tangled_rings.h"

#include <benchmark/benchmark.h>


#include <cmath>
#include <numbers>
#include <vector>

namespace {

TGeometry SwappedStar()
{
    const int N = 5000;
    std::vector<int> Order(N);
    for (int k = 0; k < N; ++k)
        Order[std::size_t(k)] = k;
    for (int k = 1; k + 2 < N; k += 4)
        std::swap(Order[std::size_t(k)], Order[std::size_t(k) + 2]);
    TGeometry G(gsPolygon, hdRelative);
    for (const int k : Order) {
        const double A = 2 * std::numbers::pi * k / N;
        const double R = k % 2 ? 1000.0 : 800.0;
        G.Add(5000 + R * std::cos(A), 5000 + R * std::sin(A), 0, 0);
    }
    return G;
}

TGeometry Ring(int Which)
{
    switch (Which) {
    case 0:
        return geotest::DenseStar(1001, 5000, 5000);
    case 1:
        return SwappedStar();
    default:
        return geotest::RandomRing(10000, 17);
    }
}

void BM_FixCrossingLines(benchmark::State& State)
{
    const TGeometry Source = Ring(int(State.range(0)));
    bool Crossed = false;
    for (auto _ : State) {
        TGeometry G = Source;
        G.FixCrossingLines();
        benchmark::DoNotOptimize(G.Count());
        State.PauseTiming();
        Crossed = G.HasCrossingLines();
        State.ResumeTiming();
    }
    State.counters["crossings_left"] = Crossed ? 1 : 0;
    State.counters["vertices"] = Source.Count();
}

void BM_GEOSMakeValid(benchmark::State& State)
{
    const TGeometry Source = Ring(int(State.range(0)));
    const TGeosOracle Geos;
    GEOSContextHandle_t H = Geos.Handle();
    GEOSGeometry* Poly = Geos.Polygon(Source);
    GEOSMakeValidParams* Params = GEOSMakeValidParams_create_r(H);
    GEOSMakeValidParams_setMethod_r(H, Params, GEOS_MAKE_VALID_STRUCTURE);
    bool Valid = false;
    for (auto _ : State) {
        GEOSGeometry* Fixed = GEOSMakeValidWithParams_r(H, Poly, Params);
        benchmark::DoNotOptimize(Fixed);
        State.PauseTiming();
        Valid = GEOSisValid_r(H, Fixed) == 1;
        State.ResumeTiming();
        GEOSGeom_destroy_r(H, Fixed);
    }
    State.counters["valid"] = Valid ? 1 : 0;
    State.counters["vertices"] = Source.Count();
    GEOSMakeValidParams_destroy_r(H, Params);
    GEOSGeom_destroy_r(H, Poly);
}

// The search of a ring without crossings: a comb of 20,000 teeth whose long
// edges all span the middle of the outline, beside GEOS's test of a simple
// ring.
void BM_HasCrossingLinesComb(benchmark::State& State)
{
    const TGeometry G = geotest::Comb(20000);
    bool Crossed = false;
    for (auto _ : State)
        benchmark::DoNotOptimize(Crossed = G.HasCrossingLines());
    State.counters["crossed"] = Crossed ? 1 : 0;
}

void BM_GEOSisSimpleComb(benchmark::State& State)
{
    const TGeosOracle Geos;
    GEOSContextHandle_t H = Geos.Handle();
    GEOSGeometry* Poly = Geos.Polygon(geotest::Comb(20000));
    const GEOSGeometry* Outline = GEOSGetExteriorRing_r(H, Poly);
    bool Simple = false;
    for (auto _ : State)
        benchmark::DoNotOptimize(Simple = GEOSisSimple_r(H, Outline) == 1);
    State.counters["simple"] = Simple ? 1 : 0;
    GEOSGeom_destroy_r(H, Poly);
}

} // namespace

BENCHMARK(BM_FixCrossingLines)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GEOSMakeValid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HasCrossingLinesComb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GEOSisSimpleComb)->Unit(benchmark::kMillisecond);

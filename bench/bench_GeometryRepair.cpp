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

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

TGeometry DenseStar()
{
    const int N = 1001;
    TGeometry G(gsPolygon, hdRelative);
    for (int k = 0; k < N; ++k) {
        const double A = 2 * std::numbers::pi * double((k * 500) % N) / N;
        G.Add(5000 + 1000 * std::cos(A), 5000 + 1000 * std::sin(A), 0, 0);
    }
    return G;
}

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

TGeometry RandomRing()
{
    std::mt19937 Rng(17);
    std::uniform_real_distribution<double> Coord(0, 1000);
    TGeometry G(gsPolygon, hdRelative);
    for (int k = 0; k < 10000; ++k)
        G.Add(Coord(Rng), Coord(Rng), 0, 0);
    return G;
}

TGeometry Ring(int Which)
{
    switch (Which) {
    case 0:
        return DenseStar();
    case 1:
        return SwappedStar();
    default:
        return RandomRing();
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
    GEOSContextHandle_t H = GEOS_init_r();
    GEOSCoordSequence* Seq = GEOSCoordSeq_create_r(H, unsigned(Source.Count() + 1), 2);
    for (int i = 0; i <= Source.Count(); ++i) {
        const TGeoPoint P = Source[i % Source.Count()];
        GEOSCoordSeq_setXY_r(H, Seq, unsigned(i), P.x, P.y);
    }
    GEOSGeometry* LinearRing = GEOSGeom_createLinearRing_r(H, Seq);
    GEOSGeometry* Poly = GEOSGeom_createPolygon_r(H, LinearRing, nullptr, 0);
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
    GEOS_finish_r(H);
}

// The search of a ring without crossings: a comb of 20,000 teeth whose long
// edges all span the middle of the outline, beside GEOS's validity test.
TGeometry Comb()
{
    TGeometry G(gsPolygon, hdRelative);
    G.Add(0, -10, 0, 0);
    const int Teeth = 20000;
    for (int t = 0; t < Teeth; ++t) {
        G.Add(t, 0, 0, 0);
        G.Add(t, 1000, 0, 0);
        G.Add(t + 0.5, 1000, 0, 0);
        G.Add(t + 0.5, 0, 0, 0);
    }
    G.Add(Teeth, -10, 0, 0);
    return G;
}

void BM_HasCrossingLinesComb(benchmark::State& State)
{
    const TGeometry G = Comb();
    bool Crossed = false;
    for (auto _ : State)
        benchmark::DoNotOptimize(Crossed = G.HasCrossingLines());
    State.counters["crossed"] = Crossed ? 1 : 0;
}

void BM_GEOSisSimpleComb(benchmark::State& State)
{
    const TGeometry G = Comb();
    GEOSContextHandle_t H = GEOS_init_r();
    GEOSCoordSequence* Seq = GEOSCoordSeq_create_r(H, unsigned(G.Count() + 1), 2);
    for (int i = 0; i <= G.Count(); ++i) {
        const TGeoPoint P = G[i % G.Count()];
        GEOSCoordSeq_setXY_r(H, Seq, unsigned(i), P.x, P.y);
    }
    GEOSGeometry* LinearRing = GEOSGeom_createLinearRing_r(H, Seq);
    bool Simple = false;
    for (auto _ : State)
        benchmark::DoNotOptimize(Simple = GEOSisSimple_r(H, LinearRing) == 1);
    State.counters["simple"] = Simple ? 1 : 0;
    GEOSGeom_destroy_r(H, LinearRing);
    GEOS_finish_r(H);
}

} // namespace

BENCHMARK(BM_FixCrossingLines)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GEOSMakeValid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HasCrossingLinesComb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GEOSisSimpleComb)->Unit(benchmark::kMillisecond);

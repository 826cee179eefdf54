// Clipping contour-like polygons by a work area with thin slits, against
// GEOS's intersection of the same input, in the same run: 10^3 wavy rings of
// 10 vertices (10^4 vertices in all) spread over a 1000 m square work area
// at map coordinates, cut by 20 slits 1 m wide from its top edge. The
// "ratio" counter of the clipper run is its time over GEOS's on the same
// input, measured once more back to back.

#include "geometry/L_GeoInfo.h"
#include "geometry/L_PolyClipper.h"

#include "bench_support.h"
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double X0 = 5e5, Y0 = 6.5e6;

std::vector<TGeometry> Contours()
{
    std::mt19937 Rng(3);
    std::uniform_real_distribution<double> Centre(0, 1000), Radius(15, 40), Phase(0, GeoTwoPi);
    std::vector<TGeometry> Result;
    for (int k = 0; k < 1000; ++k) {
        const double Cx = X0 + Centre(Rng), Cy = Y0 + Centre(Rng), R = Radius(Rng), Ph = Phase(Rng);
        TGeometry G(gsPolygon, hdRelative);
        for (int i = 0; i < 10; ++i) {
            const double A = -i * GeoTwoPi / 10; // clockwise
            const double Ri = R * (1 + 0.25 * std::sin(3 * A + Ph));
            G.Add(Cx + Ri * std::cos(A), Cy + Ri * std::sin(A), 0, NoGroundLevel);
        }
        Result.push_back(std::move(G));
    }
    return Result;
}

// The work area, clockwise: up the left side, along the top with 20 slits
// down to y = 200, down the right side.
TGeometry WorkArea()
{
    TGeometry G(gsPolygon, hdRelative);
    G.Add(X0, Y0, 0, NoGroundLevel);
    G.Add(X0, Y0 + 1000, 0, NoGroundLevel);
    for (int s = 0; s < 20; ++s) {
        const double x = X0 + 25 + s * 50;
        G.Add(x, Y0 + 1000, 0, NoGroundLevel);
        G.Add(x, Y0 + 200, 0, NoGroundLevel);
        G.Add(x + 1, Y0 + 200, 0, NoGroundLevel);
        G.Add(x + 1, Y0 + 1000, 0, NoGroundLevel);
    }
    G.Add(X0 + 1000, Y0 + 1000, 0, NoGroundLevel);
    G.Add(X0 + 1000, Y0, 0, NoGroundLevel);
    return G;
}

double ClipAll(const std::vector<TGeometry>& Input, const TGeometry& Area)
{
    TPolyClipper Clipper;
    double Sum = 0;
    for (const TGeometry& G : Input) {
        Clipper.Clip(G, Area, cmIntersect);
        for (int i = 0; i < Clipper.Clippings().Count(); ++i)
            Sum += Clipper.Clippings().Items(i)->Area();
    }
    return Sum;
}

struct TGeosInput {
    GEOSContextHandle_t H = GEOS_init_r();
    std::vector<GEOSGeometry*> Polygons;
    GEOSGeometry* Area = nullptr;

    GEOSGeometry* Polygon(const TGeometry& G)
    {
        const unsigned n = static_cast<unsigned>(G.Count());
        GEOSCoordSequence* Seq = GEOSCoordSeq_create_r(H, n + 1, 2);
        for (unsigned i = 0; i <= n; ++i) {
            const TGeoPoint P = G.GetPoint(static_cast<int>(i % n));
            GEOSCoordSeq_setXY_r(H, Seq, i, P.x, P.y);
        }
        return GEOSGeom_createPolygon_r(H, GEOSGeom_createLinearRing_r(H, Seq), nullptr, 0);
    }
    TGeosInput(const std::vector<TGeometry>& Input, const TGeometry& WorkArea)
    {
        for (const TGeometry& G : Input)
            Polygons.push_back(Polygon(G));
        Area = Polygon(WorkArea);
    }
    ~TGeosInput()
    {
        for (GEOSGeometry* G : Polygons)
            GEOSGeom_destroy_r(H, G);
        GEOSGeom_destroy_r(H, Area);
        GEOS_finish_r(H);
    }
    double IntersectAll() const
    {
        double Sum = 0;
        for (const GEOSGeometry* G : Polygons) {
            GEOSGeometry* R = GEOSIntersection_r(H, G, Area);
            double A = 0;
            GEOSArea_r(H, R, &A);
            Sum += A;
            GEOSGeom_destroy_r(H, R);
        }
        return Sum;
    }
};

void BM_PolyClipperIntersect(benchmark::State& state)
{
    const std::vector<TGeometry> Input = Contours();
    const TGeometry Area = WorkArea();
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipAll(Input, Area));
    state.SetItemsProcessed(state.iterations() * int64_t(Input.size()));
    const TGeosInput Geos(Input, Area);
    const double Ours = SecondsOf([&] { return ClipAll(Input, Area); });
    const double Theirs = SecondsOf([&] { return Geos.IntersectAll(); });
    state.counters["ratio"] = Ours / Theirs;
    state.counters["area_diff"] = ClipAll(Input, Area) - Geos.IntersectAll();
}

void BM_GeosIntersection(benchmark::State& state)
{
    const std::vector<TGeometry> Input = Contours();
    const TGeosInput Geos(Input, WorkArea());
    for (auto _ : state)
        benchmark::DoNotOptimize(Geos.IntersectAll());
    state.SetItemsProcessed(state.iterations() * int64_t(Input.size()));
}

BENCHMARK(BM_PolyClipperIntersect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosIntersection)->Unit(benchmark::kMillisecond);

} // namespace

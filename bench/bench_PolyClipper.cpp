// Clipping contour bands by a work area, against GEOS's intersection of the
// same input, in the same run. The bands are the iso-areas of 10 value
// classes on a triangle mesh at map coordinates over a field of 12 sources,
// so most of them carry holes (joined in along a mesh side passed both
// ways); the work area is a 1000 m square with 20 slits 1 m wide from its top
// edge down to 200 m. Three meshes: about 10^4, 10^5 and 10^6 triangles.
// Counters: "ratio" is our time over GEOS's (best of several rounds each,
// alternately), "pieces" and "geos_pieces" the number of polygons each
// returns, "area_diff" the difference of the total areas.

#include "geometry/L_GeoInfo.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PolyClipper.h"
#include "geometry/L_TriangleMesh.h"
#include "tests/geometry/tangled_rings.h"

#include "bench_support.h"
#include <benchmark/benchmark.h>
#include "bench_geos.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <pthread.h>
#include <random>
#include <vector>

namespace {

constexpr double X0 = 5e5, Y0 = 6.5e6;
constexpr int NBands = 10;

// The bands of a mesh of about 2 * Points triangles.
std::vector<TGeometry> Bands(int Points)
{
    std::mt19937 Rng(11);
    std::uniform_real_distribution<double> U(0, 1000);
    std::vector<TRPoint> Sources(12);
    for (TRPoint& S : Sources)
        S = {U(Rng), U(Rng)};
    TPointValueList L;
    double Low = 1e300, High = -1e300;
    for (int i = 0; i < Points; ++i) {
        const double x = U(Rng), y = U(Rng);
        double v = 0.01 * x;
        for (const TRPoint& S : Sources)
            v += 30 * std::exp(-((x - S.x) * (x - S.x) + (y - S.y) * (y - S.y)) / (2 * 70.0 * 70.0));
        Low = std::min(Low, v);
        High = std::max(High, v);
        L.AddPoint(X0 + x, Y0 + y, v, 0, 0);
    }
    const std::unique_ptr<TTriangleMesh> Mesh = TTriangleMesh::Generate(L, nullptr);
    std::vector<TGeometry> Result;
    for (int k = 0; k < NBands; ++k) {
        const double From = Low + k * (High - Low) / NBands;
        const double To = k + 1 == NBands ? High + 1 : Low + (k + 1) * (High - Low) / NBands;
        const std::unique_ptr<TGeometryList> Band = Mesh->CalculateIsoAreas(From, To);
        for (const TGeometry* G : Band->ItemValues())
            Result.push_back(*G);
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

struct TClipResult {
    double Area = 0;
    int Pieces = 0;
};

TClipResult ClipAll(const std::vector<TGeometry>& Input, const TGeometry& Area)
{
    TPolyClipper Clipper;
    TClipResult R;
    for (const TGeometry& G : Input) {
        Clipper.Clip(G, Area, cmIntersect);
        R.Pieces += Clipper.Clippings().Count();
        for (const TGeometry* Piece : Clipper.Clippings().ItemValues())
            R.Area += Piece->Area();
    }
    return R;
}

struct TGeosInput {
    GEOSContextHandle_t H = GEOS_init_r();
    std::vector<GEOSGeometry*> Polygons;
    GEOSGeometry* Area = nullptr;

    GEOSGeometry* Polygon(const TGeometry& G) const { return GeosPolygon(H, G); }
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
    TClipResult IntersectAll() const
    {
        TClipResult Result;
        for (const GEOSGeometry* G : Polygons) {
            GEOSGeometry* R = GEOSIntersection_r(H, G, Area);
            double A = 0;
            GEOSArea_r(H, R, &A);
            Result.Area += A;
            for (int i = 0, n = GEOSGetNumGeometries_r(H, R); i < n; ++i) {
                const GEOSGeometry* Part = GEOSGetGeometryN_r(H, R, i);
                if (GEOSGeomTypeId_r(H, Part) == GEOS_POLYGON && !GEOSisEmpty_r(H, Part))
                    ++Result.Pieces;
            }
            GEOSGeom_destroy_r(H, R);
        }
        return Result;
    }
};

const std::vector<TGeometry>& BandsOf(int Points)
{
    // Made on first use: the largest only when its benchmark runs.
    static std::map<int, std::vector<TGeometry>> Made;
    auto It = Made.find(Points);
    if (It == Made.end())
        It = Made.emplace(Points, Bands(Points)).first;
    return It->second;
}

void BM_PolyClipperBands(benchmark::State& State)
{
    const std::vector<TGeometry>& Input = BandsOf(static_cast<int>(State.range(0)));
    const TGeometry Area = WorkArea();
    for (auto _ : State)
        benchmark::DoNotOptimize(ClipAll(Input, Area).Area);
    State.SetItemsProcessed(State.iterations() * int64_t(Input.size()));
}

void BM_GeosBands(benchmark::State& State)
{
    const std::vector<TGeometry>& Input = BandsOf(static_cast<int>(State.range(0)));
    const TGeosInput Geos(Input, WorkArea());
    for (auto _ : State)
        benchmark::DoNotOptimize(Geos.IntersectAll().Area);
    State.SetItemsProcessed(State.iterations() * int64_t(Input.size()));
}

// Both alternately, the best of several rounds each, so that a busy machine
// disturbs the ratio less.
void BM_PolyClipperBandsRatioToGeos(benchmark::State& State)
{
    const std::vector<TGeometry>& Input = BandsOf(static_cast<int>(State.range(0)));
    const TGeometry Area = WorkArea();
    const TGeosInput Geos(Input, Area);
    double Ours = 1e300, Theirs = 1e300;
    for (auto _ : State)
        for (int Round = 0; Round < 5; ++Round) {
            Ours = std::min(Ours, SecondsOf([&] { return ClipAll(Input, Area).Area; }));
            Theirs = std::min(Theirs, SecondsOf([&] { return Geos.IntersectAll().Area; }));
        }
    const TClipResult Mine = ClipAll(Input, Area), Reference = Geos.IntersectAll();
    int Vertices = 0;
    for (const TGeometry& G : Input)
        Vertices += G.Count();
    State.counters["bands"] = double(Input.size());
    State.counters["vertices"] = Vertices;
    State.counters["ours_ms"] = Ours * 1e3;
    State.counters["geos_ms"] = Theirs * 1e3;
    State.counters["ratio"] = Ours / Theirs;
    State.counters["pieces"] = Mine.Pieces;
    State.counters["geos_pieces"] = Reference.Pieces;
    State.counters["area_diff"] = Mine.Area - Reference.Area;
}

// Densely self-crossing rings at map coordinates, read with the even-odd
// rule: the star of 1,001 vertices that joins every 500th (about 250,000
// crossings) and 10^4 random vertices in a square (about 10^7 crossings).
// Clip: the intersection with a square over the middle of the ring; Divide:
// the two halves of its bounds. GEOS does the same on the even-odd region
// of the ring (its linework noded and polygonized, the faces taken
// alternately), then intersects; it runs on the star only.
TGeometry Tangled(int Which)
{
    return Which == 0 ? geotest::DenseStar(1001, X0 + 5000, Y0 + 5000) : geotest::RandomRing(10000, 17);
}

TGeometry MiddleSquare(const TGeometry& G)
{
    const TRRect B = G.Bounds();
    const double Cx = (B.MinX() + B.MaxX()) / 2, Cy = (B.MinY() + B.MaxY()) / 2, R = B.Width() * 0.3;
    TGeometry S(gsPolygon, hdRelative);
    S.Add(Cx - R, Cy - R, 0, NoGroundLevel);
    S.Add(Cx - R, Cy + R, 0, NoGroundLevel);
    S.Add(Cx + R, Cy + R, 0, NoGroundLevel);
    S.Add(Cx + R, Cy - R, 0, NoGroundLevel);
    return S;
}

void BM_TangledClip(benchmark::State& State)
{
    const TGeometry G = Tangled(int(State.range(0)));
    const TGeometry Area = MiddleSquare(G);
    TClipResult R;
    double Vertices = 0;
    for (auto _ : State) {
        TPolyClipper Clipper;
        Clipper.Clip(G, Area, cmIntersect);
        State.PauseTiming();
        R = {};
        Vertices = 0;
        for (const TGeometry* Piece : Clipper.Clippings().ItemValues()) {
            R.Area += Piece->Area();
            Vertices += Piece->Count();
        }
        R.Pieces = Clipper.Clippings().Count();
        State.ResumeTiming();
    }
    State.counters["pieces"] = R.Pieces;
    State.counters["area"] = R.Area;
    State.counters["vertices"] = Vertices;
}

void BM_TangledDivide(benchmark::State& State)
{
    const TGeometry G = Tangled(int(State.range(0)));
    TClipResult R;
    for (auto _ : State) {
        const std::unique_ptr<TGeometryList> Halves = G.Divide();
        State.PauseTiming();
        R = {};
        for (const TGeometry* Piece : Halves->ItemValues())
            R.Area += Piece->Area();
        R.Pieces = Halves->Count();
        State.ResumeTiming();
    }
    State.counters["pieces"] = R.Pieces;
    State.counters["area"] = R.Area;
}

// GEOS: the even-odd region of the ring (the linework noded and
// polygonized, the faces taken alternately), intersected with the square.
// Its polygonizer recurses once per nested face, so it runs on a thread
// with a large stack.
struct TGeosTangled {
    GEOSContextHandle_t H = nullptr;
    const GEOSGeometry *Ring = nullptr, *Square = nullptr;
    double Seconds = 0, Area = 0;
    int Pieces = 0;
    bool bFailed = false;

    static void* Run(void* Arg)
    {
        auto& T = *static_cast<TGeosTangled*>(Arg);
        GEOSGeometry *Noded = nullptr, *Faces = nullptr, *R = nullptr;
        T.Seconds = SecondsOf([&] {
            Noded = GEOSNode_r(T.H, T.Ring);
            Faces = Noded ? GEOSPolygonize_valid_r(T.H, &Noded, 1) : nullptr;
            R = Faces ? GEOSIntersection_r(T.H, Faces, T.Square) : nullptr;
            return R;
        });
        T.bFailed = !R;
        if (R) {
            GEOSArea_r(T.H, R, &T.Area);
            T.Pieces = GEOSGetNumGeometries_r(T.H, R);
            GEOSGeom_destroy_r(T.H, R);
        }
        if (Faces)
            GEOSGeom_destroy_r(T.H, Faces);
        if (Noded)
            GEOSGeom_destroy_r(T.H, Noded);
        return nullptr;
    }
};

void BM_GeosTangledClip(benchmark::State& State)
{
    const TGeometry G = Tangled(int(State.range(0)));
    TGeosTangled T;
    T.H = GEOS_init_r();
    GEOSGeometry* Ring = GeosRing(T.H, G);
    GEOSGeometry* Square = GeosPolygon(T.H, MiddleSquare(G));
    T.Ring = Ring;
    T.Square = Square;
    for (auto _ : State) {
        pthread_attr_t Attr;
        pthread_attr_init(&Attr);
        pthread_attr_setstacksize(&Attr, std::size_t(4) << 30);
        pthread_t Thread;
        if (pthread_create(&Thread, &Attr, &TGeosTangled::Run, &T) != 0) {
            State.SkipWithError("no thread");
            break;
        }
        pthread_join(Thread, nullptr);
        pthread_attr_destroy(&Attr);
        State.SetIterationTime(T.Seconds);
        if (T.bFailed) {
            State.SkipWithError("GEOS failed");
            break;
        }
    }
    State.counters["pieces"] = T.Pieces;
    State.counters["area"] = T.Area;
    GEOSGeom_destroy_r(T.H, Square);
    GEOSGeom_destroy_r(T.H, Ring);
    GEOS_finish_r(T.H);
}

BENCHMARK(BM_TangledClip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TangledDivide)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GeosTangledClip)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

BENCHMARK(BM_PolyClipperBands)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosBands)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyClipperBandsRatioToGeos)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

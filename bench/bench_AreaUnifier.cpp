// The outlines of the work areas of a model: 30 work areas (a 200 x 100 m
// hall and 29 rooms inside it, across its walls, overlapping each other or
// nested) and 50 barriers, at map coordinates, against GEOS doing the same
// unions and differences in the same run: per work area, the union of the
// smaller areas and of every barrier slit, taken from the area. The "ratio"
// counter is our time over GEOS's, measured back to back; "area_diff" the
// difference of the summed net areas (the outlines compare a further area
// with the net area left so far, and keep a border piece that an area
// covers completely, so one room of this scene keeps about 99 m^2 more).

#include "calc/workplace/AreaUnifier.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"
#include "tests/geometry/geos_oracle.h"

#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr double X0 = 5e5, Y0 = 6.5e6;

TGeometry Rect(double x1, double y1, double x2, double y2)
{
    TGeometry G(gsPolygon, hdRelative);
    G.Add(X0 + x1, Y0 + y1, 0, 0);
    G.Add(X0 + x1, Y0 + y2, 0, 0);
    G.Add(X0 + x2, Y0 + y2, 0, 0);
    G.Add(X0 + x2, Y0 + y1, 0, 0);
    return G;
}

struct TScene {
    std::vector<TGeometry> Areas;
    std::vector<TGeometry> Barriers;
};

TScene Scene()
{
    TScene S;
    std::mt19937 Rng(5);
    std::uniform_real_distribution<double> X(-10, 200), Y(-10, 95), Size(6, 30), Len(4, 25), Turn(-1.5, 1.5),
        Dir(0, GeoTwoPi);
    S.Areas.push_back(Rect(0, 0, 200, 100));
    while (S.Areas.size() < 30) {
        const double x = X(Rng), y = Y(Rng);
        S.Areas.push_back(Rect(x, y, x + Size(Rng), y + Size(Rng) * 0.6));
    }
    while (S.Barriers.size() < 50) {
        TGeometry G(gsLine, hdRelative);
        double x = X0 + X(Rng) + 5, y = Y0 + Y(Rng) + 5, a = Dir(Rng);
        G.Add(x, y, 2, 0);
        // Every third barrier bends once.
        for (int k = 0; k < (S.Barriers.size() % 3 == 0 ? 2 : 1); ++k) {
            const double l = Len(Rng);
            x += l * std::cos(a);
            y += l * std::sin(a);
            G.Add(x, y, 2, 0);
            a += Turn(Rng);
        }
        S.Barriers.push_back(std::move(G));
    }
    return S;
}

struct TModel {
    TQIRModelElements Elements{true};
    explicit TModel(const TScene& S)
    {
        for (const TGeometry& G : S.Areas) {
            auto* A = new TWorkAreaED(0);
            A->Geometry()->Assign(G);
            Elements.Add(A);
        }
        for (const TGeometry& G : S.Barriers) {
            auto* B = new TElementData(etBarrier, 0);
            B->Geometry()->Assign(G);
            Elements.Add(B);
        }
    }
};

double Outlines(const TQIRModelElements& Model)
{
    const auto L = TAreaUnifierList::CreateFromModelData(Model);
    double Sum = 0;
    for (int i = 0; i < L->Count(); ++i)
        Sum += L->GetItem(i)->Area();
    return Sum;
}

struct TGeosScene {
    TGeosOracle Oracle;
    GEOSContextHandle_t H = Oracle.Handle();
    std::vector<GEOSGeometry*> Areas;
    std::vector<double> AreaSizes;
    std::vector<GEOSGeometry*> Slits;

    explicit TGeosScene(const TScene& S)
    {
        for (const TGeometry& G : S.Areas) {
            Areas.push_back(Oracle.Polygon(G));
            AreaSizes.push_back(G.Area());
        }
        for (const TGeometry& G : S.Barriers)
            Slits.push_back(Oracle.Polygon(*TAreaUnifier::SlitPolygon(G)));
    }
    ~TGeosScene()
    {
        for (GEOSGeometry* G : Areas)
            GEOSGeom_destroy_r(H, G);
        for (GEOSGeometry* G : Slits)
            GEOSGeom_destroy_r(H, G);
    }
    double Outlines() const
    {
        double Sum = 0;
        std::vector<GEOSGeometry*> Parts;
        for (std::size_t i = 0; i < Areas.size(); ++i) {
            Parts.clear();
            for (std::size_t j = 0; j < Areas.size(); ++j) {
                if (j != i && AreaSizes[j] <= AreaSizes[i])
                    Parts.push_back(GEOSGeom_clone_r(H, Areas[j]));
            }
            for (const GEOSGeometry* G : Slits)
                Parts.push_back(GEOSGeom_clone_r(H, G));
            GEOSGeometry* Collection =
                GEOSGeom_createCollection_r(H, GEOS_GEOMETRYCOLLECTION, Parts.data(), unsigned(Parts.size()));
            GEOSGeometry* Union = GEOSUnaryUnion_r(H, Collection);
            GEOSGeometry* Net = GEOSDifference_r(H, Areas[i], Union);
            double A = 0;
            GEOSArea_r(H, Net, &A);
            Sum += A;
            GEOSGeom_destroy_r(H, Net);
            GEOSGeom_destroy_r(H, Union);
            GEOSGeom_destroy_r(H, Collection);
        }
        return Sum;
    }
};

void BM_AreaUnifierList(benchmark::State& state)
{
    const TScene S = Scene();
    const TModel Model(S);
    for (auto _ : state)
        benchmark::DoNotOptimize(Outlines(Model.Elements));
    const TGeosScene Geos(S);
    const double Ours = SecondsOf([&] { return Outlines(Model.Elements); }, 3);
    const double Theirs = SecondsOf([&] { return Geos.Outlines(); }, 3);
    state.counters["ratio"] = Ours / Theirs;
    state.counters["area_diff"] = Outlines(Model.Elements) - Geos.Outlines();
}

void BM_AreaUnifierList_GEOS(benchmark::State& state)
{
    const TGeosScene Geos(Scene());
    for (auto _ : state)
        benchmark::DoNotOptimize(Geos.Outlines());
}

BENCHMARK(BM_AreaUnifierList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaUnifierList_GEOS)->Unit(benchmark::kMillisecond);

} // namespace

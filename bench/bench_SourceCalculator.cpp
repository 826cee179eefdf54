// Levels at 10^5 calculation points from 200 sources in one work area, with
// 50 barriers, with 10 and without, counted in source-point evaluations per second
// (one thread). Beside them in the same run:
//  - the same evaluation with the barrier look-up done through
//    Boost.Geometry's R-tree over the barrier segments (same screening
//    arithmetic, result vector reused between queries);
//  - the floor: a bare loop of the same level formula (distance, spreading,
//    directivity, energetic sum) with no outline test, no index and no
//    screening;
//  - the look-up alone: the barrier segments near 10^6 sight lines, our
//    quad tree against the R-tree.

#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/SourceCalculator.h"
#include "foundation/L_Decibel.h"
#include "geometry/L_GeoParts.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementKinds.h"

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, int>;
using BTree = bgi::rtree<BValue, bgi::rstar<16>>;

constexpr int NPoints = 100000;
constexpr int NSources = 200;
constexpr int NBarriers = 50;
constexpr double W = 400, H = 250; // the work area, 10^5 m^2
constexpr double CalcHeight = 1.2;

struct TScene {
    std::unique_ptr<TWorkAreaED> Area;
    std::vector<std::unique_ptr<TSourceED>> Sources;
    TElementDataList SourceList{false};
    std::vector<TGeometry> Barriers;
    std::unique_ptr<TAreaUnifier> Plain, Screened, Screened10;
    std::unique_ptr<TPointValueList> Points;

    TScene()
    {
        std::mt19937_64 Rng(42);
        std::uniform_real_distribution<double> X(1, W - 1), Y(1, H - 1), Lw(70, 110), Len(5, 30), Ang(0, 6.283),
            Hb(2, 4);
        Area = std::make_unique<TWorkAreaED>(0);
        TGeometry& G = *Area->Geometry();
        G = TGeometry(gsPolygon, hdRelative);
        G.Add(0, 0, 0, 0);
        G.Add(0, H, 0, 0);
        G.Add(W, H, 0, 0);
        G.Add(W, 0, 0, 0);
        Area->SetAttrRec({false, 0.2, 6});
        for (int i = 0; i < NBarriers; ++i) {
            TGeometry B(gsLine, hdRelative);
            const double x = X(Rng), y = Y(Rng), l = Len(Rng), a = Ang(Rng), h = Hb(Rng);
            B.Add(x, y, h, 0);
            B.Add(std::clamp(x + l * std::cos(a), 1.0, W - 1), std::clamp(y + l * std::sin(a), 1.0, H - 1), h, 0);
            Barriers.push_back(B);
        }
        Plain = std::make_unique<TAreaUnifier>(*Area);
        Screened = std::make_unique<TAreaUnifier>(*Area);
        Screened10 = std::make_unique<TAreaUnifier>(*Area);
        for (const TGeometry& B : Barriers)
            Screened->AddBarrier(B);
        for (int i = 0; i < 10; ++i)
            Screened10->AddBarrier(Barriers[std::size_t(i)]);
        for (int i = 0; i < NSources;) {
            const double x = X(Rng), y = Y(Rng);
            if (!Screened->PointInside({x, y}))
                continue;
            auto S = std::make_unique<TSourceED>(0);
            *S->Geometry() = TGeometry(gsPoint, hdRelative);
            S->Geometry()->Add(x, y, 1.5, 0);
            TSourceAttr E{};
            E.Spectrum.fill(-200);
            E.Total = std::round(Lw(Rng));
            E.Q = 1 << (i % 4);
            S->SetEmission(E);
            SourceList.Add(S.get());
            Sources.push_back(std::move(S));
            ++i;
        }
        Points = std::make_unique<TPointValueList>();
        while (Points->Count() < NPoints) {
            const double x = X(Rng), y = Y(Rng);
            if (Screened->PointInside({x, y}))
                Points->AddPoint(x, y, 0, 0, 0);
        }
    }
};

TScene& Scene()
{
    static TScene S;
    return S;
}

void Report(benchmark::State& St, double Evaluations)
{
    St.counters["evaluations/s"] = benchmark::Counter(Evaluations, benchmark::Counter::kIsRate);
}

// The calculator over the work area without barriers (0), with the first
// 10 of them or with all 50. The points are those inside the area with all
// barriers (inside the others too).
void BM_Levels(benchmark::State& St, int Barriers)
{
    TScene& S = Scene();
    TSourceCalculator C(S.SourceList, CalcHeight, QStringLiteral("LW"));
    TAreaUnifier& U = Barriers == 0 ? *S.Plain : Barriers == 10 ? *S.Screened10 : *S.Screened;
    double n = 0;
    for (auto _ : St)
        n += double(C.CalcLevels(U, *S.Points)) * NSources;
    Report(St, n);
}

struct TSrc {
    TGeoPoint Pos;
    double Lw, QLevel;
};

std::vector<TSrc> SourceTerms()
{
    std::vector<TSrc> R;
    for (const auto& S : Scene().Sources)
        R.push_back({S->Geometry()->GetPoint(0), S->GetEmission().Total, 10 * std::log10(double(S->GetEmission().Q))});
    return R;
}

// The barrier segments as parts, and the R-tree over their bounds.
struct TBarrierIndex {
    TGeometryPartList Parts;
    BTree Tree;
    TBarrierIndex()
    {
        for (const TGeometry& B : Scene().Barriers)
            Parts.Add(&B);
        for (int i = 0; i < Parts.Count(); ++i) {
            const TRRect R = Parts.Items(i)->Line().ToRRect();
            Tree.insert({BBox(BPoint(R.MinX(), R.MinY()), BPoint(R.MaxX(), R.MaxY())), i});
        }
    }
    // The parts whose bounds meet the line's bounds, into Found (reused).
    int Query(const TRLine& L, std::vector<BValue>& Found) const
    {
        Found.clear();
        Tree.query(bgi::intersects(BBox(BPoint(std::min(L.P1.x, L.P2.x), std::min(L.P1.y, L.P2.y)),
                                        BPoint(std::max(L.P1.x, L.P2.x), std::max(L.P1.y, L.P2.y)))),
                   std::back_inserter(Found));
        return int(Found.size());
    }
};

// The same evaluation with the R-tree over the barrier segments.
void BM_Levels_Barriers_BoostRTree(benchmark::State& St)
{
    TScene& S = Scene();
    const std::vector<TSrc> Src = SourceTerms();
    TBarrierIndex I;
    const double Lambda = 0.34;
    std::vector<BValue> Found;
    double n = 0;
    for (auto _ : St) {
        for (TPointValue* P : *S.Points) {
            const TGeoPoint Rc = GeoPoint(P->X(), P->Y(), CalcHeight, 0);
            double E = 0;
            for (const TSrc& T : Src) {
                const TGeoLine Sight{Rc, T.Pos};
                I.Query(Sight.ToRLine(), Found);
                double Dbar = 0;
                for (const BValue& V : Found) {
                    const TGeometryPart* Part = I.Parts.Items(V.second);
                    Dbar = std::max(Dbar, TSourceCalculator::EdgeScreening(Sight, Part->Line(),
                                                                           Part->Geo()->GetPoint(0).z, Lambda));
                }
                Dbar = std::min(Dbar, 15.0);
                double r = Sight.Length3D();
                if (!(r > 1))
                    r = 1;
                E += TDecibel::ToEnergy(T.Lw - 20 * std::log10(r) - 11 + T.QLevel - Dbar);
            }
            P->SetValue(TDecibel::FromEnergy(E));
        }
        n += double(S.Points->Count()) * NSources;
    }
    Report(St, n);
}

// The floor: the level formula alone.
void BM_Levels_Floor(benchmark::State& St)
{
    TScene& S = Scene();
    const std::vector<TSrc> Src = SourceTerms();
    double n = 0;
    for (auto _ : St) {
        for (TPointValue* P : *S.Points) {
            double E = 0;
            for (const TSrc& T : Src) {
                const double dx = P->X() - T.Pos.x, dy = P->Y() - T.Pos.y, dz = CalcHeight - T.Pos.z;
                double r = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (!(r > 1))
                    r = 1;
                E += std::exp((T.Lw - 20 * std::log10(r) - 11 + T.QLevel) * TDecibel::K);
            }
            P->SetValue(10 * std::log10(E));
        }
        n += double(S.Points->Count()) * NSources;
    }
    Report(St, n);
}

// The look-up alone: 10^6 sight lines (5000 points to every source); Query
// answers the number of candidates of one line.
template <typename F>
void RunLookups(benchmark::State& St, F Query)
{
    std::vector<TRLine> Lines;
    for (int i = 0; i < 5000; ++i)
        for (const TSrc& T : SourceTerms())
            Lines.push_back({Scene().Points->Items(i)->Pos(), T.Pos.Pos()});
    double n = 0, Hits = 0;
    for (auto _ : St) {
        for (const TRLine& L : Lines)
            Hits += Query(L);
        n += double(Lines.size());
    }
    St.counters["queries/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    St.counters["candidates/query"] = Hits / n;
}

// The query the calculator makes: the segments whose bounds meet the sight
// line's bounds.
void BM_Lookup_Quad(benchmark::State& St)
{
    TBarrierIndex I;
    I.Parts.Quad();
    RunLookups(St, [&](const TRLine& L) {
        return I.Parts.Quad().ItemsInRect({L.P1.x, L.P1.y, L.P2.x, L.P2.y})->Count();
    });
}

// The tree's own line query (bounds within reach of the line).
void BM_Lookup_QuadOnLine(benchmark::State& St)
{
    TBarrierIndex I;
    I.Parts.Quad();
    RunLookups(St, [&](const TRLine& L) { return I.Parts.Quad().ItemsOnLine(L)->Count(); });
}

void BM_Lookup_BoostRTree(benchmark::State& St)
{
    TBarrierIndex I;
    std::vector<BValue> Found;
    RunLookups(St, [&](const TRLine& L) { return I.Query(L, Found); });
}

} // namespace

BENCHMARK_CAPTURE(BM_Levels, NoBarriers, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Levels, Barriers10, 10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Levels_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Levels, Barriers, 50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Levels_Barriers_BoostRTree)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Lookup_Quad)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Lookup_QuadOnLine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Lookup_BoostRTree)->Unit(benchmark::kMillisecond)->Iterations(2);

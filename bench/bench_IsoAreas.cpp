// Iso-areas of 10 bands on a mesh of about 2 * 10^5 triangles, beside the
// floor any band cut has to pay: one walk over the triangles per band that
// only classifies every corner as below, inside or above the band. A third
// case cuts the band pieces without joining them, to show how the time of
// the full run divides between cutting and joining.

#include "geometry/L_GeoInfoList.h"
#include "geometry/L_TriangleMesh.h"
#include "geometry/L_TriangleMeshIso.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr int NPoints = 100000; // about 2 * 10^5 triangles
constexpr int NBands = 10;

TTriangleMesh& Mesh()
{
    static const std::unique_ptr<TTriangleMesh> M = [] {
        std::mt19937 Rng(3);
        std::uniform_real_distribution<double> U(0, 1000);
        TPointValueList L;
        for (int i = 0; i < NPoints; ++i) {
            const double x = U(Rng), y = U(Rng);
            L.AddPoint(x, y, 40 * std::sin(x / 170) * std::cos(y / 130) + 0.02 * x + 0.01 * y, 0, 0);
        }
        return TTriangleMesh::Generate(L, nullptr);
    }();
    return *M;
}

// Band k is [Bound(k), Bound(k + 1)); together they cover every value.
double Bound(int k) { return -50 + k * (130.0 / NBands); }

// The polygons of all bands.
std::int64_t IsoAreas(TTriangleMesh& M)
{
    std::int64_t Polygons = 0;
    for (int k = 0; k < NBands; ++k)
        Polygons += M.CalculateIsoAreas(Bound(k), Bound(k + 1))->Count();
    return Polygons;
}

// The floor: corners inside some band.
std::int64_t ClassifyCorners(const TTriangleMesh& M)
{
    std::int64_t Classes[3] = {0, 0, 0};
    for (int k = 0; k < NBands; ++k) {
        const double L = Bound(k), H = Bound(k + 1);
        for (const TTriangleMesh::TTriangle* T : M)
            for (const TPointValue* P : {T->P1, T->P2, T->P3}) {
                const double v = P->Value();
                ++Classes[v < L ? 0 : (v < H ? 1 : 2)];
            }
    }
    return Classes[1];
}

void BM_IsoAreas_Quirnhollow(benchmark::State& State)
{
    TTriangleMesh& M = Mesh();
    std::int64_t Polygons = 0;
    for (auto _ : State)
        Polygons = IsoAreas(M);
    State.counters["triangles"] = M.Count();
    State.counters["polygons"] = double(Polygons);
}

void BM_IsoAreas_ClassifyFloor(benchmark::State& State)
{
    TTriangleMesh& M = Mesh();
    for (auto _ : State)
        benchmark::DoNotOptimize(ClassifyCorners(M));
    State.counters["triangles"] = M.Count();
}

// Both alternately, the best of several rounds each, so that a busy machine
// disturbs the ratio less.
void BM_IsoAreas_RatioToFloor(benchmark::State& State)
{
    TTriangleMesh& M = Mesh();
    double Ours = 1e300, Floor = 1e300;
    for (auto _ : State)
        for (int Round = 0; Round < 5; ++Round) {
            Ours = std::min(Ours, SecondsOf([&M] { return IsoAreas(M); }));
            Floor = std::min(Floor, SecondsOf([&M] { return ClassifyCorners(M); }));
        }
    State.counters["ours_ms"] = Ours * 1e3;
    State.counters["floor_ms"] = Floor * 1e3;
    State.counters["ratio"] = Ours / Floor;
}

// The cut alone: every triangle ordered by value and its band piece made,
// as in the full run, but no piece handed to a joiner.
void BM_IsoAreas_PiecesOnly(benchmark::State& State)
{
    TTriangleMesh& M = Mesh();
    for (auto _ : State) {
        double Sum = 0;
        TRPoint Piece[5];
        for (int k = 0; k < NBands; ++k) {
            const double L = Bound(k), H = Bound(k + 1);
            for (TTriangleMesh::TTriangle* T : M) {
                T->OrderByValue();
                const IsoContours::TValuedCorner A{T->P1->X(), T->P1->Y(), T->P1->Value()},
                    B{T->P2->X(), T->P2->Y(), T->P2->Value()}, C{T->P3->X(), T->P3->Y(), T->P3->Value()};
                const int n = IsoContours::BandPiece(A, B, C, L, H, Piece);
                for (int i = 0; i < n; ++i)
                    Sum += Piece[i].x;
            }
        }
        benchmark::DoNotOptimize(Sum);
    }
}

} // namespace

BENCHMARK(BM_IsoAreas_Quirnhollow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsoAreas_ClassifyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsoAreas_PiecesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsoAreas_RatioToFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

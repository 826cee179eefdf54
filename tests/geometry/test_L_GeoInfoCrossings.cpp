// The crossing search of a geometry and the repair that untangles it.
#include "geometry/L_GeoInfo.h"

#include "geometry_test_support.h"
#include "tangled_rings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace geotest;

// Every pair of segments tested: an independent answer.
bool BruteForceCrossing(const TGeometry& G)
{
    for (int i = 0; i < G.LineCount(); ++i)
        for (int j = i + 1; j < G.LineCount(); ++j)
            if (G.GetLine(i).ToRLine().Intersect(G.GetLine(j).ToRLine()).DoCross)
                return true;
    return false;
}

TEST(GeometryCrossings, SearchFindsTheFirstCrossingPair)
{
    const TGeometry BowTie = Make(gsPolygon, {{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    int I = -1, J = -1;
    ASSERT_TRUE(BowTie.FindCrossingLines(I, J));
    EXPECT_EQ(I, 0);
    EXPECT_EQ(J, 2);
    EXPECT_TRUE(BowTie.HasCrossingLines());

    struct Row {
        const char* Name;
        TGeometry Geo;
        bool Crossing;
    };
    const Row Rows[] = {
        {"square", Make(gsPolygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}), false},
        {"bow tie as an open line", Make(gsPolyline, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}), true},
        {"closing segment crosses", Make(gsPolygon, {{0, 5}, {10, 5}, {10, 0}, {5, 10}}), true},
        {"same path, open", Make(gsPolyline, {{0, 5}, {10, 5}, {10, 0}, {5, 10}}), true},
        {"touching at a vertex is no crossing", Make(gsPolygon, {{0, 0}, {5, 5}, {10, 0}, {10, 10}, {5, 5}, {0, 10}}), false},
        {"a vertex on another segment", Make(gsPolygon, {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}), false},
        {"neighbours only", Make(gsPolyline, {{0, 0}, {10, 0}, {0, 0.1}}), false},
        {"two segments", Make(gsPolyline, {{0, 0}, {10, 0}}), false},
        {"long segments beyond the tree's limit", Make(gsPolygon, {{0, 0}, {4e6, 4e6}, {4e6, 0}, {0, 4e6}}), true},
    };
    for (const Row& R : Rows)
        EXPECT_EQ(R.Geo.HasCrossingLines(), R.Crossing) << R.Name;
}

TEST(GeometryCrossings, RepairUntanglesTheBowTie)
{
    TGeometry BowTie = Make(gsPolygon, {{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    EXPECT_TRUE(BowTie.FixCrossingLines());
    const std::vector<XY> Expected = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    ASSERT_EQ(BowTie.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(BowTie.X(i), Expected[std::size_t(i)].x);
        EXPECT_EQ(BowTie.Y(i), Expected[std::size_t(i)].y);
    }
    EXPECT_FALSE(BowTie.HasCrossingLines());
    EXPECT_DOUBLE_EQ(BowTie.Area(), 100);

    TGeometry Square = Make(gsPolygon, Expected);
    EXPECT_TRUE(Square.FixCrossingLines());
    EXPECT_EQ(Square.X(1), 10.0);
    TGeometry Empty(gsPolygon, hdRelative);
    EXPECT_TRUE(Empty.FixCrossingLines());
}

TEST(GeometryCrossings, RandomRingsAgreeWithBruteForceAndUntangle)
{
#if defined(__SANITIZE_ADDRESS__)
    const int Rounds = 20;
#else
    const int Rounds = 100;
#endif
    std::mt19937 Rng(4711);
    std::uniform_real_distribution<double> Coord(0, 1000);
    std::uniform_int_distribution<int> Size(4, 40);
    int Tangled = 0;
    for (int r = 0; r < Rounds; ++r) {
        // Random vertices in angle order round the centre, then a few swapped:
        // a ring with a handful of crossings.
        const int N = Size(Rng);
        std::vector<std::pair<double, XY>> ByAngle;
        for (int k = 0; k < N; ++k) {
            const XY P{Coord(Rng), Coord(Rng)};
            ByAngle.push_back({std::atan2(P.y - 500, P.x - 500), P});
        }
        std::sort(ByAngle.begin(), ByAngle.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<XY> Ring;
        for (const auto& [A, P] : ByAngle)
            Ring.push_back(P);
        for (int s = 0; s < r % 4; ++s)
            std::swap(Ring[std::size_t(Size(Rng) % N)], Ring[std::size_t(Size(Rng) % N)]);
        TGeometry G = Make(r % 3 ? gsPolygon : gsPolyline, Ring);
        const bool Crossing = BruteForceCrossing(G);
        ASSERT_EQ(G.HasCrossingLines(), Crossing) << "round " << r;
        Tangled += Crossing;
        const double Before = G.Closed() ? G.Perimeter() : 0;
        G.FixCrossingLines();
        EXPECT_EQ(G.Count(), N);
        // Each move shortens the ring; a handful of crossings are gone well
        // within Count moves.
        if (G.Closed()) {
            EXPECT_LE(G.Perimeter(), Before + 1e-9);
        }
        EXPECT_FALSE(BruteForceCrossing(G)) << "round " << r;
    }
    EXPECT_GT(Tangled, Rounds / 3);
}

TEST(GeometryCrossings, LargeStarUntanglesWithinTheMoveLimit)
{
    // 2,000 vertices on a spiky star, every fourth vertex swapped with the one
    // two further on: 1,500 crossings.
    const int N = 2000;
    std::vector<int> Order(N);
    for (int k = 0; k < N; ++k)
        Order[std::size_t(k)] = k;
    for (int k = 1; k + 2 < N; k += 4)
        std::swap(Order[std::size_t(k)], Order[std::size_t(k) + 2]);
    TGeometry G(gsPolygon, hdRelative);
    for (const int k : Order) {
        const double A = 2 * std::numbers::pi * k / N;
        const double R = k % 2 ? 1000.0 : 800.0;
        G.Add(R * std::cos(A), R * std::sin(A), 0, 0);
    }
    ASSERT_TRUE(G.HasCrossingLines());
    G.FixCrossingLines();
    EXPECT_FALSE(G.HasCrossingLines());
    EXPECT_EQ(G.Count(), N);
}

TEST(GeometryCrossings, LargeOutlinesAreSearchedAndRepairedInNearLinearTime)
{
    // 20,000 teeth: no crossing. One tooth pushed over its neighbour: two
    // crossings, which the repair takes out.
    TGeometry G = Comb(20000);
    double T = ThreadSeconds([&] { EXPECT_FALSE(G.HasCrossingLines()); });
    const TGeometry Before = G;
    T += ThreadSeconds([&] { G.FixCrossingLines(); });
    EXPECT_TRUE(G.SameAs(Before, false));
    TGeometry Crossed = Comb(20000);
    const int Tooth = 4 * 15000 + 1;
    Crossed.SetX(Tooth + 1, 15001.2);
    T += ThreadSeconds([&] {
        int I = -1, J = -1;
        ASSERT_TRUE(Crossed.FindCrossingLines(I, J));
        EXPECT_EQ(I, Tooth);
        Crossed.FixCrossingLines();
        EXPECT_FALSE(Crossed.HasCrossingLines());
    });
    EXPECT_EQ(Crossed.Count(), G.Count());
    // The searches and repairs take at most 0.3 s of this thread's processor
    // time (the slowest run seen, at a load of four times the cores); a search
    // of every pair of the 80,000 sides takes seconds for each of the five.
    if (Timed) {
        EXPECT_LT(T, 3.0);
    }
}

TEST(GeometryCrossings, DenselyTangledRingsRepairWithoutRescanning)
{
    // The star polygon of 1,001 vertices that joins every 500th: each edge
    // crosses 998 others (about 250,000 crossings). And 10^4 random vertices
    // in a square, a ring with about 10^7 crossings. The repair makes at most
    // Count moves, each shortening the ring.
    TGeometry Star = DenseStar(1001, 5e5, 6.5e6);
    TGeometry Random = RandomRing(Timed ? 10000 : 2000, 17);

    for (TGeometry* G : {&Star, &Random}) {
        const TGeometry Before = *G;
        ASSERT_TRUE(G->HasCrossingLines());
        const double T = ThreadSeconds([&] { G->FixCrossingLines(); });
        // A repair takes at most 1.3 s of this thread's processor time (the
        // random ring, the slowest run seen at a load of four times the
        // cores); searching the ring again after each of its moves takes
        // hours.
        if (Timed) {
            EXPECT_LT(T, 15.0) << G->Count();
        }
        EXPECT_EQ(G->Count(), Before.Count());
        EXPECT_LT(G->Perimeter(), Before.Perimeter());
        // The same vertices, in another order.
        auto Sorted = [](const TGeometry& Geo) {
            std::vector<std::pair<double, double>> V;
            for (const TGeoPoint& P : Geo) {
                const double x = P.x, y = P.y; // packed members: copy before use
                V.push_back({x, y});
            }
            std::sort(V.begin(), V.end());
            return V;
        };
        EXPECT_EQ(Sorted(*G), Sorted(Before));
    }
}

} // namespace

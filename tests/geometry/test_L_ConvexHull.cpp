// Convex hulls of vertex sets.
#include "geometry/L_ConvexHull.h"

#include "geometry/L_GeoInfo.h"
#include "geometry/L_PointValues.h"
#include "tests/geometry/geos_oracle.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

// Non-finite coordinates for the case whose hull must leave out every vertex with a NaN or
// infinite x or y.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Builds a point set with absolute heights: each vertex gets z 5 and ground level 1, so a hull
// that turns them into relative heights gives z 4, as the last check of SmallSets expects.
TGeometry Points(std::initializer_list<TRPoint> List)
{
    TGeometry G(gsPoint, hdAbsolute);
    for (const TRPoint& P : List)
        G.Add(P.x, P.y, 5, 1);
    return G;
}

// The positions of the ring from its vertex at Start, in ring order.
std::vector<TRPoint> RingFrom(const TGeometry& G, const TRPoint& Start)
{
    std::vector<TRPoint> V;
    // Finds the first vertex within 1e-12 of Start; if none is, s ends at Count() and the modulo
    // below makes the ring start at index 0, so the comparison then fails instead of reading out
    // of range.
    int s = 0;
    while (s < G.Count() && !G.GetPoint(s).Pos().SameAs(Start, 1e-12))
        ++s;
    for (int i = 0; i < G.Count(); ++i)
        V.push_back(G.GetPoint((s + i) % G.Count()).Pos());
    return V;
}

// Each case gives an input and its hull as a clockwise ring; RingFrom rotates the result to start
// at the first expected vertex, so the hull may begin at any of its vertices. An empty expected
// hull, meaning a polygon of no vertices, is given for the cases with at most two distinct
// positions.
TEST(ConvexHull, SmallSets)
{
    const struct {
        const char* Name;
        TGeometry Input;
        std::vector<TRPoint> Hull; // clockwise, from the first expected vertex
    } Cases[] = {
        {"square and centre", Points({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}}),
         {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
        {"collinear vertex on an edge", Points({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}, {0.5, 0}}),
         {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
        {"three collinear", Points({{0, 0}, {1, 0}, {2, 0}}), {{0, 0}, {2, 0}, {1, 0}}},
        {"three", Points({{0, 0}, {1, 0}, {0, 1}}), {{0, 0}, {0, 1}, {1, 0}}},
        {"two", Points({{0, 0}, {1, 0}}), {}},
        {"four collinear", Points({{1, 0}, {3, 0}, {0, 0}, {2, 0}}), {{0, 0}, {3, 0}}},
        {"equal x", Points({{0, 2}, {0, 0}, {0, 1}, {2, 1}}), {{0, 0}, {0, 2}, {2, 1}}},
        // Coinciding vertices count once.
        {"repeated rightmost", Points({{0, 0}, {2, 1}, {2, 1}, {0, 2}}), {{0, 0}, {0, 2}, {2, 1}}},
        {"repeated leftmost", Points({{0, 0}, {0, 0}, {2, 1}, {0, 2}, {0, 0}}), {{0, 0}, {0, 2}, {2, 1}}},
        {"repeated corners of a square", Points({{0, 0}, {1, 1}, {1, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}}),
         {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
        {"within 1e-6", Points({{0, 0}, {2, 1}, {2 + 5e-7, 1 - 5e-7}, {2 - 1e-7, 1 + 4e-7}, {0, 2}}),
         {{0, 0}, {0, 2}, {2 - 1e-7, 1 + 4e-7}}},
        {"three with a repeat", Points({{0, 0}, {1, 1}, {0, 0}}), {}},
        {"four, three distinct collinear", Points({{0, 0}, {1, 0}, {2, 0}, {2, 0}}), {{0, 0}, {2, 0}, {1, 0}}},
        {"all at one place", Points({{3, 3}, {3, 3}, {3, 3}, {3, 3}}), {}},
        {"non-finite left out", Points({{0, 0}, {NaN, 1}, {1, 0}, {Inf, Inf}, {0, 1}, {1, -Inf}}),
         {{0, 0}, {0, 1}, {1, 0}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::unique_ptr<TGeometry> Hull = TConvexHull::ConvexHull(C.Input);
        EXPECT_EQ(Hull->Shape(), gsPolygon);
        EXPECT_EQ(Hull->HeightDef(), hdRelative);
        // ASSERT, not EXPECT: the loop below indexes C.Hull by the hull's own count, so the counts
        // must agree first, and a mismatch ends the test.
        ASSERT_EQ(Hull->Count(), static_cast<int>(C.Hull.size()));
        if (C.Hull.empty())
            continue;
        const std::vector<TRPoint> Got = RingFrom(*Hull, C.Hull[0]);
        for (std::size_t i = 0; i < Got.size(); ++i)
            EXPECT_TRUE(Got[i].SameAs(C.Hull[i], 1e-12)) << i;
        // Every case is built by Points, so z 5 over ground level 1 must come out as the relative
        // height 4.
        EXPECT_EQ(double(Hull->GetPoint(0).z), 4) << "converted to relative heights";
    }
}

TEST(ConvexHull, RandomSetsMatchAnIndependentHull)
{
    // Fifty seeded sets of 200 normally spread points (spread 100) around map-sized coordinates
    // (5e5, 6.5e6); the GEOS oracle gives the reference area for each.
    const TGeosOracle Geos;
    std::mt19937 Rng(11);
    std::normal_distribution<double> Coord(0, 100);
    for (int k = 0; k < 50; ++k) {
        TGeometry G(gsPoint, hdRelative);
        for (int i = 0; i < 200; ++i)
            G.Add(5e5 + Coord(Rng), 6.5e6 + Coord(Rng), 0, NoGroundLevel);
        TGeoPointList List(G.begin(), G.end());
        const std::unique_ptr<TGeometry> Hull = List.ConvexHull();
        // ConvexHull on a TGeoPointList leaves the list sorted by TGeoPointList::Comparer, and
        // that order is checked here.
        EXPECT_TRUE(std::is_sorted(List.begin(), List.end(), [](const TGeoPoint& A, const TGeoPoint& B) {
            return TGeoPointList::Comparer(A, B) < 0;
        }));
        EXPECT_TRUE(Hull->IsClockwise());
        EXPECT_NEAR(Hull->Area(), Geos.ConvexHullArea(G), 1e-6);
        // Hull vertices are themselves input points, so IsPointInside must accept points on the
        // outline as well as those within it.
        for (const TGeoPoint& P : G)
            EXPECT_TRUE(Hull->IsPointInside(P.Pos()));
        // The same hull from point values at these positions.
        TPointValueList Values;
        for (const TGeoPoint& P : G)
            Values.AddPoint(P, 1.0);
        // Building the hull from a TPointValueList at the same positions must give the same
        // polygon.
        EXPECT_TRUE(TConvexHull::ConvexHull(Values)->SameAs(*Hull, false));
    }
}

} // namespace

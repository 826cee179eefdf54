// The simple rings of an area held as one vertex ring.
#include "geometry/L_PolygonRings.h"

#include "geometry/L_GeoInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace {

TGeometry RingOf(std::initializer_list<TRPoint> Points)
{
    TGeometry G(gsPolygon, hdRelative);
    for (const TRPoint& P : Points)
        G.Add(P.x, P.y, 1.5, 0.5);
    return G;
}

// Twice the signed area, counter-clockwise positive.
double Area2(const TGeoPointArray& R)
{
    double A = 0;
    for (std::size_t i = 0; i < R.size(); ++i) {
        const TGeoPoint& P = R[i];
        const TGeoPoint& Q = R[(i + 1) % R.size()];
        A += P.x * Q.y - Q.x * P.y;
    }
    return A;
}

} // namespace

TEST(PolygonRings, NothingWithoutArea)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* Name;
        TGeometry Area;
    } Cases[] = {
        {"empty", RingOf({})},
        {"one vertex", RingOf({{1, 1}})},
        {"two vertices", RingOf({{1, 1}, {2, 2}})},
        {"one position repeated", RingOf({{1, 1}, {1, 1}, {1, 1}, {1, 1}})},
        {"collinear", RingOf({{0, 0}, {1, 1}, {3, 3}, {2, 2}})},
        {"out and back", RingOf({{0, 0}, {5, 0}, {9, 0}, {5, 0}})},
        {"not a number", RingOf({{0, 0}, {0, NaN}, {1, 1}, {1, 0}})},
    };
    for (const auto& C : Cases)
        EXPECT_TRUE(PolygonRings(C.Area).empty()) << C.Name;
}

TEST(PolygonRings, OutlinesClockwiseHolesCounterClockwiseVerticesKept)
{
    // A counter-clockwise square with a hole joined in through a bridge from
    // (0, 5), near map coordinates; the heights stay with the vertices.
    const double X = 5e5, Y = 6.5e6;
    TGeometry Area = RingOf({{X, Y}, {X + 10, Y}, {X + 10, Y + 10}, {X, Y + 10}, {X, Y + 5}, {X + 3, Y + 5},
                             {X + 3, Y + 7}, {X + 7, Y + 7}, {X + 7, Y + 3}, {X + 3, Y + 3}, {X + 3, Y + 5},
                             {X, Y + 5}});
    const TGeometry Before = Area;
    const std::vector<TPolygonRing> Rings = PolygonRings(Area);
    EXPECT_TRUE(Area.SameAs(Before, false)) << "the argument stays as it was";
    ASSERT_EQ(Rings.size(), 2u);
    EXPECT_FALSE(Rings[0].bHole);
    EXPECT_TRUE(Rings[1].bHole);
    // The bridge's ends stay as vertices on straight sides.
    EXPECT_EQ(Rings[0].Points.size(), 5u);
    EXPECT_EQ(Rings[1].Points.size(), 5u);
    EXPECT_LT(Area2(Rings[0].Points), 0);
    EXPECT_GT(Area2(Rings[1].Points), 0);
    EXPECT_NEAR(Area2(Rings[0].Points) / -2, 100, 1e-6);
    EXPECT_NEAR(Area2(Rings[1].Points) / 2, 16, 1e-6);
    for (const TPolygonRing& R : Rings)
        for (const TGeoPoint& P : R.Points) {
            EXPECT_EQ(double(P.z), 1.5);
            EXPECT_EQ(double(P.g), 0.5);
        }

    // An island inside a hole stays an outline of its own, after the
    // outline that holds the hole.
    const std::vector<TPolygonRing> Island =
        PolygonRings(RingOf({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2},
                             {4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}, {2, 2}}));
    ASSERT_EQ(Island.size(), 3u);
    EXPECT_FALSE(Island[0].bHole);
    EXPECT_TRUE(Island[1].bHole);
    EXPECT_FALSE(Island[2].bHole);
    EXPECT_NEAR(Area2(Island[2].Points) / -2, 4, 1e-12);
}

namespace {

// The rings as sets of positions, each ring's positions in a set of their own.
std::multiset<std::set<std::pair<double, double>>> PositionSets(const std::vector<TPolygonRing>& ARings, bool bHoles)
{
    std::multiset<std::set<std::pair<double, double>>> Sets;
    for (const TPolygonRing& R : ARings) {
        if (R.bHole != bHoles)
            continue;
        std::set<std::pair<double, double>> S;
        for (const TGeoPoint& P : R.Points)
            S.insert({P.x, P.y});
        EXPECT_EQ(S.size(), R.Points.size()) << "a ring passes a position twice";
        Sets.insert(S);
    }
    return Sets;
}

} // namespace

// Parts of the ring that touch where no vertex of the other lies (a hole on
// a side of its outline, along it or at a point; holes along each other)
// come out as simple rings that meet only at shared vertices: a hole along a
// side is a notch of the outline, a hole touching at a point keeps it as a
// vertex of both, a hole touching at two points parts the area in two. The
// 10 x 10 square runs clockwise from (0, 0); its holes are joined in through
// a bridge from (10, 10).
TEST(PolygonRings, TouchingPartsComeApartAsSimpleRings)
{
    using TSet = std::set<std::pair<double, double>>;
    const struct {
        const char* Name;
        std::vector<TRPoint> Holes;
        std::multiset<TSet> Outlines, HoleSets;
        double Area;
    } Cases[] = {
        {"hole along the side (3..5 of 0..10)",
         {{5, 2}, {3, 2}, {3, 0}, {5, 0}, {5, 2}},
         {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 0}, {5, 2}, {3, 2}, {3, 0}}},
         {},
         96},
        {"hole at a point of the side",
         {{6, 2}, {4, 2}, {5, 0}, {6, 2}},
         {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 0}}},
         {{{6, 2}, {4, 2}, {5, 0}}},
         98},
        {"hole at a point a rounding step outside the side",
         {{6, 2}, {4, 2}, {5, -1e-12}, {6, 2}},
         {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, -1e-12}}},
         {{{6, 2}, {4, 2}, {5, -1e-12}}},
         98},
        {"hole at a point of each side",
         {{10, 5}, {5, 10}, {0, 5}, {5, 0}, {10, 5}},
         {{{0, 0}, {0, 5}, {5, 0}}, {{0, 5}, {0, 10}, {5, 10}}, {{5, 10}, {10, 10}, {10, 5}}, {{10, 5}, {10, 0}, {5, 0}}},
         {},
         50},
        {"two holes along a part of a side of each other",
         {{4, 6}, {2, 6}, {2, 2}, {4, 2}, {4, 6}, {6, 5}, {4, 5}, {4, 3}, {6, 3}, {6, 5}, {4, 6}},
         {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
         {{{2, 2}, {4, 2}, {4, 3}, {6, 3}, {6, 5}, {4, 5}, {4, 6}, {2, 6}}},
         88},
    };
    for (const auto& C : Cases) {
        std::vector<TRPoint> Ring{{0, 0}, {0, 10}, {10, 10}};
        Ring.insert(Ring.end(), C.Holes.begin(), C.Holes.end());
        Ring.insert(Ring.end(), {{10, 10}, {10, 0}});
        TGeometry Area(gsPolygon, hdRelative);
        for (const TRPoint& P : Ring)
            Area.Add(P.x, P.y, 0, 0);
        const std::vector<TPolygonRing> Rings = PolygonRings(Area);
        EXPECT_EQ(PositionSets(Rings, false), C.Outlines) << C.Name;
        EXPECT_EQ(PositionSets(Rings, true), C.HoleSets) << C.Name;
        // Outlines clockwise, holes counter-clockwise; the area is kept.
        double Sum = 0;
        for (const TPolygonRing& R : Rings) {
            EXPECT_EQ(Area2(R.Points) > 0, R.bHole) << C.Name;
            Sum -= Area2(R.Points) / 2;
        }
        EXPECT_NEAR(Sum, C.Area, 1e-9) << C.Name;
    }
}

TEST(PolygonRings, LoopsOfAWalkCloseWhereItComesBack)
{
    const struct {
        const char* Name;
        TGeometry Ring;
        int Start;
        std::vector<std::vector<int>> Loops;
    } Cases[] = {
        {"empty", RingOf({}), 0, {}},
        {"simple, from its third vertex", RingOf({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), 2, {{2, 3, 0, 1}}},
        // A hole joined in through a bridge from (0, 5); the way back along
        // it comes to (-0, 5), the same position.
        {"bridged hole",
         RingOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}, {3, 5}, {3, 7}, {5, 7}, {5, 5}, {3, 5}, {-0.0, 5}}),
         0,
         {{5, 6, 7, 8}, {4, 5}, {0, 1, 2, 3, 4}}},
        // Two lobes touching at (1, 1), the walk starting in the second one.
        {"touching lobes", RingOf({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}), 3,
         {{6, 7, 0, 1}, {3, 4, 5, 6}}},
        // A spike out to (5, 5) and back; the ring then passes (5, 5) again,
        // which the closed loop no longer holds.
        {"position of a closed loop met again", RingOf({{0, 0}, {5, 0}, {5, 5}, {5, 0}, {5, 5}, {0, 5}}), 0,
         {{1, 2}, {0, 1, 4, 5}}},
        // Many positions met twice (a ladder of bridges).
        {"positions in the walk many times over",
         RingOf({{0, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}}), 0, {{0, 1}, {0, 3}, {0}}},
    };
    for (const auto& C : Cases) {
        std::vector<std::vector<int>> Loops;
        ForEachLoop(C.Ring, C.Start, [&Loops](const std::vector<int>& L) { Loops.push_back(L); });
        EXPECT_EQ(Loops, C.Loops) << C.Name;
    }
}

// Geometry queries: point in polygon, inside and outside, nearest and
// furthest, points along the outline, centroid, equality, rectangles and
// coordinate ranges.
#include "geometry/L_GeoInfo.h"

#include "geometry_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace geotest;

// Runs up the left side first, so the ring is clockwise with y pointing up.
const std::vector<XY> Square10 = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
// Unlike Square10, this ring runs counter-clockwise.
const std::vector<XY> Diamond = {{10, 0}, {20, 10}, {10, 20}, {0, 10}};

TEST(GeometryPointInside, Cases)
{
    // OnEdge is the value IsPointInside is expected to write to its out flag.
    struct Row {
        const char* Name;
        TGeometry Geo;
        double x, y;
        bool Inside, OnEdge;
    };
    const TGeometry Square = Make(gsPolygon, Square10);
    const TGeometry Dia = Make(gsPolygon, Diamond);
    // A comb: the ray from (1, 5) passes through two peaks and one valley.
    const TGeometry Comb = Make(gsPolygon, {{0, 0}, {0, 5}, {2, 8}, {4, 5}, {6, 8}, {8, 5}, {10, 8}, {12, 0}});
    const Row Rows[] = {
        {"centre", Square, 5, 5, true, false},
        {"right of it", Square, 15, 5, false, false},
        {"above it", Square, 5, 10.5, false, false},
        {"on the right edge", Square, 10, 5, true, true},
        {"on the closing edge", Square, 5, 0, true, true},
        {"a vertex", Square, 10, 10, true, true},
        {"just inside the top", Square, 5, 10 - 1e-5, true, false},
        {"within 1e-6 of the top counts as on it", Square, 5, 10 - 5e-7, true, true},
        {"above the bounds by 1e-9", Square, 5, 10 + 1e-9, false, false},
        {"ray through a side vertex", Dia, 5, 10, true, false},
        {"ray through the top vertex", Dia, 5, 20 - 1e-3, false, false},
        {"diamond corner area", Dia, 5, 0, false, false},
        {"diamond vertex", Dia, 20, 10, true, true},
        {"ray through peaks and valleys", Comb, 1, 5, true, false},
        {"ray along a valley level", Comb, 0.5, 5, true, false},
        {"between two teeth", Comb, 4, 7, false, false},
        {"in a tooth", Comb, 6, 7.5, true, false},
        {"polyline", Make(gsPolyline, Square10), 5, 5, false, false},
        {"two vertices", Make(gsPolygon, {{0, 0}, {10, 10}}), 5, 5, false, false},
        {"rectangle shape", Make(gsRectangle, Square10), 5, 5, true, false},
    };
    for (const Row& R : Rows) {
        // Starts the flag at the opposite of the expected value, so a call that never writes it
        // fails the check.
        bool OnEdge = !R.OnEdge;
        EXPECT_EQ(R.Geo.IsPointInside(R.x, R.y, OnEdge), R.Inside) << R.Name;
        EXPECT_EQ(OnEdge, R.OnEdge) << R.Name;
        // The RPoint overload must give the same inside result.
        EXPECT_EQ(R.Geo.IsPointInside(RPoint(R.x, R.y)), R.Inside) << R.Name;
    }
}

// Crossing number with exact half-open rule: independent of the code under
// test.
bool EvenOdd(const std::vector<XY>& Ring, double px, double py)
{
    // An edge toggles In only when exactly one end lies above py, and only when px lies left of
    // the edge's crossing. Horizontal edges never pass the first test, so the division never sees
    // zero. For Square10 at (5, 5), only the edges x=0 and x=10 straddle, and only the crossing at
    // x=10 lies right of px, so one toggle gives inside.
    bool In = false;
    for (std::size_t i = 0, j = Ring.size() - 1; i < Ring.size(); j = i++) {
        const XY& A = Ring[i];
        const XY& B = Ring[j];
        if ((A.y > py) != (B.y > py) && px < (B.x - A.x) * (py - A.y) / (B.y - A.y) + A.x)
            In = !In;
    }
    return In;
}

// Projects the point onto each segment, with t clamped to 0..1 so the nearest point stays on the
// segment. Best starts above any reachable distance.
double DistanceToRing(const std::vector<XY>& Ring, double px, double py)
{
    double Best = 1e300;
    for (std::size_t i = 0, j = Ring.size() - 1; i < Ring.size(); j = i++) {
        const double dx = Ring[j].x - Ring[i].x, dy = Ring[j].y - Ring[i].y;
        double t = ((px - Ring[i].x) * dx + (py - Ring[i].y) * dy) / (dx * dx + dy * dy);
        t = std::clamp(t, 0.0, 1.0);
        Best = std::min(Best, std::hypot(Ring[i].x + t * dx - px, Ring[i].y + t * dy - py));
    }
    return Best;
}

TEST(GeometryPointInside, AgreesWithEvenOddOnRandomStarPolygon)
{
    // The fixed seed makes the ring and the sample points the same on every run.
    std::mt19937 Rng(20261214);
    // A simple star-shaped ring on integer coordinates, so that many test
    // rays run exactly through vertices and along horizontal edges.
    std::uniform_real_distribution<double> Radius(20, 100);
    std::vector<XY> Ring;
    const int N = 60;
    for (int i = 0; i < N; ++i) {
        const double A = 2 * std::numbers::pi * i / N;
        const double R = Radius(Rng);
        // Radii of 20..100 around (200, 200), rounded to integers, keep the ring within 100..300.
        // The sample range 90..310 therefore surrounds it.
        Ring.push_back({std::round(200 + R * std::cos(A)), std::round(200 + R * std::sin(A))});
    }
    // Rounding can make neighbouring vertices equal; std::unique drops such consecutive repeats.
    Ring.erase(std::unique(Ring.begin(), Ring.end(), [](const XY& a, const XY& b) { return a.x == b.x && a.y == b.y; }),
               Ring.end());
    const TGeometry Geo = Make(gsPolygon, Ring);

    std::uniform_real_distribution<double> Coord(90, 310);
    // 180..620 halved gives 90..310 in half-unit steps.
    std::uniform_int_distribution<int> Grid(180, 620);
    int Compared = 0, Inside = 0;
    for (int k = 0; k < 10000; ++k) {
        // Every other point lies on the half-unit grid.
        const double px = k % 2 ? Coord(Rng) : Grid(Rng) * 0.5;
        const double py = k % 2 ? Coord(Rng) : Grid(Rng) * 0.5;
        // Points on the ring are skipped, since the half-open rule and the code under test may
        // classify edge points differently.
        if (DistanceToRing(Ring, px, py) <= 1e-9)
            continue;
        const bool Expected = EvenOdd(Ring, px, py);
        ASSERT_EQ(Geo.IsPointInside(px, py), Expected) << px << ", " << py;
        ++Compared;
        Inside += Expected;
    }
    // These bounds show that most samples missed the ring and that both outcomes were exercised.
    EXPECT_GT(Compared, 9000);
    EXPECT_GT(Inside, 1000);
}

TEST(GeometryPointInside, GeometryInsideAndOutside)
{
    const TGeometry Outer = Make(gsPolygon, Square10);
    // Vertex (10, 8) lies on Outer's right edge.
    const TGeometry Inner = Make(gsPolygon, {{2, 2}, {2, 8}, {10, 8}});
    const TGeometry Across = Make(gsPolyline, {{5, 5}, {15, 5}});
    const TGeometry Away = Make(gsPolyline, {{11, 5}, {15, 5}});
    const TGeometry Empty(gsPolygon, hdRelative);
    EXPECT_TRUE(Inner.IsInside(Outer)); // a vertex on the edge counts
    EXPECT_FALSE(Across.IsInside(Outer));
    EXPECT_FALSE(Across.IsOutside(Outer));
    EXPECT_TRUE(Away.IsOutside(Outer));
    EXPECT_FALSE(Inner.IsOutside(Outer));
    EXPECT_TRUE(Empty.IsInside(Outer));
    EXPECT_TRUE(Empty.IsOutside(Outer));
    // Only vertices are tested: a segment through a hole is not seen.
    EXPECT_TRUE(Make(gsPolyline, {{1, 1}, {9, 1}}).IsInside(Make(gsPolygon, {{0, 0}, {0, 10}, {5, 2}, {10, 10}, {10, 0}})));

    TGeometry Walls(gsPolygon, hdRelative);
    // Each vertex is 3 above ground 10. Low sits 2 above the same ground and High 4 above.
    for (const XY& P : Square10)
        Walls.Add(P.x, P.y, 3, 10); // absolute 13 at vertex 0
    TGeoPoint Low = GeoPoint(5, 5, 2, 10), High = GeoPoint(5, 5, 4, 10);
    EXPECT_TRUE(Walls.IsPointInside3D(Low));
    EXPECT_FALSE(Walls.IsPointInside3D(High));
    EXPECT_FALSE(Empty.IsPointInside3D(Low));
}

TEST(GeometryNearest, SidesVerticesAndPoints)
{
    TGeometry Line(gsPolyline, hdRelative);
    // Heights are relative. Side 0 rises from z 0 to 10 and from ground 10 to 20.
    Line.Add(0, 0, 0, 10);
    Line.Add(10, 0, 10, 20);
    Line.Add(10, 10, 0, 0);
    Line.Add(0, 0, 0, 0); // runs back over the start: equal distances

    double D = -5;
    EXPECT_EQ(Line.NearestSide(RPoint(5, 0), D), 0);
    EXPECT_EQ(D, 0.0);
    // (12, 5) is 2 from side 1, which runs from (10, 0) to (10, 10).
    EXPECT_EQ(Line.NearestSide(RPoint(12, 5), D), 1);
    EXPECT_DOUBLE_EQ(D, 2.0);
    // (-3, -4) is 5 from (0, 0), which is shared by side 0 and side 2, and the lower index wins.
    EXPECT_EQ(Line.NearestSide(RPoint(-3, -4), D), 0); // first of equal distances
    EXPECT_DOUBLE_EQ(D, 5.0);
    // With no sides the result is -1 and D is set to 1e50. A point shape also has no sides.
    EXPECT_EQ(TGeometry(gsPolyline, hdRelative).NearestSide(RPoint(0, 0), D), -1);
    EXPECT_EQ(D, 1e50);
    EXPECT_EQ(Make(gsPoint, {{1, 1}}).NearestSide(RPoint(0, 0), D), -1);

    // The foot of (5, −3) is halfway along side 0. Interpolating there gives z 5 and ground 15,
    // and D becomes 3.
    const TGeoPoint Near = Line.NearestPoint(GeoPointXY(5, -3), D);
    EXPECT_DOUBLE_EQ(Near.x, 5.0);
    EXPECT_DOUBLE_EQ(Near.y, 0.0);
    EXPECT_DOUBLE_EQ(Near.z, 5.0);
    EXPECT_DOUBLE_EQ(Near.g, 15.0);
    EXPECT_DOUBLE_EQ(D, 3.0);
    // A single vertex is returned as it is, with D = 5 as in a 3-4-5 triangle.
    const TGeoPoint Single = Make(gsPoint, {{3, 4}}).NearestPoint(GeoPointXY(0, 0), D);
    EXPECT_EQ(Single.x, 3.0);
    EXPECT_DOUBLE_EQ(D, 5.0);
    // An empty geometry sets D to −1 and returns a cleared point.
    const TGeoPoint None = TGeometry().NearestPoint(GeoPointXY(0, 0), D);
    EXPECT_EQ(D, -1.0);
    EXPECT_EQ(None.g, NoGroundLevel);

    D = 77;
    EXPECT_EQ(Line.NearestVertex(RPoint(1, 1), D), 0); // vertex 3 is as near
    EXPECT_DOUBLE_EQ(D, std::sqrt(2.0));
    EXPECT_EQ(Line.NearestVertex(GeoPointXY(9, 9), D), 2);
    EXPECT_EQ(TGeometry().NearestVertex(RPoint(0, 0), D), -1);
    EXPECT_DOUBLE_EQ(D, std::sqrt(2.0)); // unchanged

    // From the origin the furthest vertex is (10, 10) at √200. From (5, 5) all four vertices lie
    // at √50, and index 0 is returned.
    EXPECT_EQ(Line.FurthestVertex(RPoint(0, 0), D), 2);
    EXPECT_DOUBLE_EQ(D, std::sqrt(200.0));
    EXPECT_EQ(Line.FurthestVertex(RPoint(5, 5), D), 0); // first of equal distances
    EXPECT_EQ(TGeometry().FurthestVertex(RPoint(0, 0), D), -1);
    EXPECT_EQ(D, 0.0);

    int Index = 7;
    // Of the two vertices at x = 1, vertex 1 at y 5 is returned. An empty geometry gives index −1.
    EXPECT_EQ(Make(gsPolygon, {{3, 0}, {1, 5}, {4, 4}, {1, 2}}).GetLeftMostPoint(Index).y, 5.0);
    EXPECT_EQ(Index, 1);
    EXPECT_EQ(TGeometry().GetLeftMostPoint(Index).g, NoGroundLevel);
    EXPECT_EQ(Index, -1);

    int Found;
    // A point 1e-7 off vertex 2 matches it, while 1e-5 off does not, and a miss sets Found to −1.
    EXPECT_TRUE(Line.FindPoint(RPoint(10, 10 + 1e-7), Found));
    EXPECT_EQ(Found, 2);
    EXPECT_FALSE(Line.FindPoint(RPoint(10, 10 + 1e-5), Found));
    EXPECT_EQ(Found, -1);
}

TEST(GeometryAlongOutline, PointsAtDistances)
{
    // The path is 20 long, with a corner at distance 10. A distance below 0 or above 20
    // extrapolates along the end segment. Index names the next vertex ahead, so 10 gives index 1
    // and 25 gives 3.
    TGeometry L(gsPolyline, hdRelative);
    L.Add(0, 0, 0, 0);
    L.Add(10, 0, 10, 0);
    L.Add(10, 10, 10, 0);
    struct Row {
        double Dist;
        bool FromLast;
        double x, y, z;
        int Index;
    };
    const Row Rows[] = {
        {15, false, 10, 5, 10, 2}, {-2, false, -2, 0, -2, 0}, {25, false, 10, 15, 10, 3},
        {0, false, 0, 0, 0, 1},    {10, false, 10, 0, 10, 1}, {5, false, 5, 0, 5, 1},
        // From the other end: Index is the first vertex beyond the point in
        // the direction of travel.
        {5, true, 10, 5, 10, 1},   {15, true, 5, 0, 5, 0},    {25, true, -5, 0, -5, -1},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Dist);
        SCOPED_TRACE(R.FromLast);
        int Index = 99;
        const TGeoPoint P = R.FromLast ? L.GetPointAtDistFromLastVertex(R.Dist, Index)
                                       : L.GetPointAtDistFromFirstVertex(R.Dist, Index);
        EXPECT_NEAR(P.x, R.x, 1e-12);
        EXPECT_NEAR(P.y, R.y, 1e-12);
        EXPECT_NEAR(P.z, R.z, 1e-12);
        EXPECT_EQ(Index, R.Index);
    }
    // No segments: a cleared point.
    int Index = 5;
    // A point shape has no segments, so the result is a cleared point and Index is −1.
    EXPECT_EQ(Make(gsPoint, {{1, 1}}).GetPointAtDistFromFirstVertex(1, Index).g, NoGroundLevel);
    EXPECT_EQ(Index, -1);

    // 3D: a 3-4-5 rise over the first segment (absolute heights 0 and 4),
    // then a zero-length step that is skipped.
    TGeometry S(gsPolyline, hdAbsolute);
    S.Add(0, 0, 0, 0);
    S.Add(3, 0, 4, 0);
    S.Add(3, 0, 4, 0);
    S.Add(3, 5, 4, 0);
    // 2.5 is halfway along the first segment, so x is 1.5 and z is 2.
    TGeoPoint P = S.GetPointAtDistFromFirstVertex3D(2.5, Index);
    EXPECT_NEAR(P.x, 1.5, 1e-12);
    EXPECT_NEAR(P.z, 2.0, 1e-12);
    EXPECT_EQ(Index, 1);
    // 7 falls 2 into side 2, past the zero-length side, so y is 2 and Index is 3.
    P = S.GetPointAtDistFromFirstVertex3D(7, Index);
    EXPECT_NEAR(P.y, 2.0, 1e-12);
    EXPECT_EQ(Index, 3);
    // Unlike the 2D version, reaching exactly the end or going below 0 gives Index −1 and no
    // extrapolation.
    P = S.GetPointAtDistFromFirstVertex3D(10, Index);
    EXPECT_EQ(Index, -1);
    EXPECT_EQ(P.g, NoGroundLevel);
    S.GetPointAtDistFromFirstVertex3D(-1, Index);
    EXPECT_EQ(Index, -1);
    // From the last vertex, 1 back along side 2 gives y 4. Index 2 is the next vertex in that
    // direction.
    P = S.GetPointAtDistFromLastVertex3D(1, Index);
    EXPECT_NEAR(P.y, 4.0, 1e-12);
    EXPECT_EQ(Index, 2);
    EXPECT_DOUBLE_EQ(S.SideLength3D(0), 5.0);
    EXPECT_DOUBLE_EQ(S.SideLength(0), 3.0);
}

TEST(GeometryCentre, CentroidAndCircle)
{
    const TRPoint C = Make(gsPolygon, {{0, 0}, {0, 6}, {6, 0}}).Centroid();
    EXPECT_NEAR(C.x, 2.0, 1e-12);
    EXPECT_NEAR(C.y, 2.0, 1e-12);
    // An L shape: not the bounds centre.
    const TRPoint L = Make(gsPolygon, {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}).Centroid();
    // The L's area is 3. Its area-weighted centre is 5/6 on each axis, not the bounds centre 1.
    EXPECT_NEAR(L.x, 5.0 / 6, 1e-12);
    EXPECT_NEAR(L.y, 5.0 / 6, 1e-12);
    const TRPoint Far = Make(gsPolygon, {{5e6, 5e6}, {5e6, 5e6 + 6}, {5e6 + 6, 5e6}}).Centroid();
    EXPECT_NEAR(Far.x, 5e6 + 2, 1e-8);
    // A zero-area ring yields (2, 2), the middle of its 0..4 bounds, rather than the vertex mean
    // of 1.75.
    const TRPoint Flat = Make(gsPolygon, {{0, 0}, {2, 2}, {4, 4}, {1, 1}}).Centroid();
    EXPECT_EQ(Flat.x, 2.0);
    EXPECT_EQ(Flat.y, 2.0);
    const TRPoint Open = Make(gsPolyline, {{0, 0}, {0, 6}, {6, 0}}).Centroid();
    // The open polyline gives x = 3, the middle of its bounds, rather than the triangle's centroid
    // x of 2.
    EXPECT_EQ(Open.x, 3.0);

    double x, y, r;
    TGeometry().OutboundCircle(x, y, r);
    EXPECT_EQ(r, 0.0);
    Make(gsPoint, {{3, 4}}).OutboundCircle(x, y, r);
    EXPECT_EQ(x, 3.0);
    EXPECT_EQ(r, 0.0);
    // The centre is (3, 4), the segment's midpoint, and the radius is half of 10.
    Make(gsLine, {{0, 0}, {6, 8}}).OutboundCircle(x, y, r);
    EXPECT_EQ(x, 3.0);
    EXPECT_DOUBLE_EQ(r, 5.0);
    Make(gsPolygon, {{0, 0}, {0, 6}, {6, 0}}).OutboundCircle(x, y, r);
    // √20 is the distance from the centroid (2, 2) to (0, 6). It exceeds the right triangle's
    // circumradius of √18.
    EXPECT_NEAR(r, std::hypot(4, 2), 1e-12);
}

TEST(GeometrySameAs, RotationsReversalsAndHeights)
{
    const TGeometry Ring = Make(gsPolygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, -3}});
    struct Row {
        const char* Name;
        TGeometry Other;
        bool Same;
    };
    const Row Rows[] = {
        {"itself", Ring, true},
        {"started elsewhere", Make(gsPolygon, {{10, 0}, {5, -3}, {0, 0}, {0, 10}, {10, 10}}), true},
        {"reversed", Make(gsPolygon, {{10, 10}, {0, 10}, {0, 0}, {5, -3}, {10, 0}}), true},
        {"one vertex moved", Make(gsPolygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, -2}}), false},
        {"another shape", Make(gsPolyline, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, -3}}), false},
        {"vertex order swapped", Make(gsPolygon, {{0, 0}, {10, 10}, {0, 10}, {10, 0}, {5, -3}}), false},
    };
    for (const Row& R : Rows) {
        // Each check runs in both directions, so the comparison must be symmetric.
        EXPECT_EQ(Ring.SameAs(R.Other, false), R.Same) << R.Name;
        EXPECT_EQ(R.Other.SameAs(Ring, false), R.Same) << R.Name;
    }
    // A null argument is never the same.
    EXPECT_FALSE(Ring.SameAs(nullptr, false));

    const TGeometry Line = Make(gsPolyline, {{0, 0}, {1, 2}, {3, 1}});
    // An open polyline matches its reversal but not a rotation.
    EXPECT_TRUE(Line.SameAs(Make(gsPolyline, {{3, 1}, {1, 2}, {0, 0}}), true));
    EXPECT_FALSE(Line.SameAs(Make(gsPolyline, {{1, 2}, {0, 0}, {3, 1}}), false));

    // With heights: the definitions and the absolute heights must agree.
    TGeometry Abs = Ring;
    // The lambda switches Abs to absolute heights before the call. The geometry is equal in 2D,
    // yet the comparison with heights fails.
    EXPECT_FALSE(Ring.SameAs(*[&] { Abs.SetHeightDef(hdAbsolute); return &Abs; }(), true));
    EXPECT_TRUE(Ring.SameAs(Abs, false));
    TGeometry Higher = Ring;
    // Raising vertex 2's height matters only when heights are compared.
    Higher.SetZ(2, 1);
    EXPECT_FALSE(Ring.SameAs(Higher, true));
    EXPECT_TRUE(Ring.SameAs(Higher, false));

    // A ring kilometres wide at map coordinates: its area sum depends on the
    // start vertex in the last bits, by more than 1e-10, yet every rotation is
    // the same ring.
    std::mt19937 Rng(3);
    std::uniform_real_distribution<double> U(0, 1);
    for (int t = 0; t < 20; ++t) {
        TGeometry Big(gsPolygon, hdRelative);
        const int n = 7 + t;
        for (int k = 0; k < n; ++k) {
            const double A = 2 * std::numbers::pi * k / n, R = 3000 + 2000 * U(Rng);
            Big.Add(6.5e6 + R * std::cos(A) + U(Rng) * 0.001, 1.5e6 + R * std::sin(A), 0, 0);
        }
        for (int s = 1; s < n; ++s) {
            TGeometry Shifted = Big;
            Shifted.ShiftNodes(s);
            EXPECT_TRUE(Big.SameAs(Shifted, true)) << t << ", " << s;
        }
    }
    EXPECT_TRUE(TGeometry(gsPolygon, hdRelative).SameAs(TGeometry(gsPolygon, hdRelative), true));
}

TEST(GeometryShape, RectangleTest)
{
    EXPECT_TRUE(Make(gsPolygon, {{0, 0}, {0, 5}, {3, 5}, {3, 0}}).IsRectangle());
    EXPECT_FALSE(Make(gsPolygon, {{0, 0}, {0, 5}, {3, 5.2}, {3, 0}}).IsRectangle());
    EXPECT_TRUE(Make(gsPolygon, {{0, 0}, {3, 4}, {-1, 7}, {-4, 3}}).IsRectangle()); // turned
    EXPECT_TRUE(Make(gsPolygon, {{0, 0}, {0, 5}, {3, 5.04}, {3, 0}}).IsRectangle()); // within 0.05
    // A repeated corner with a near-zero side is not a rectangle, nor is a three-vertex ring.
    EXPECT_FALSE(Make(gsPolygon, {{0, 0}, {0, 0.001}, {3, 0}, {3, 0}}).IsRectangle());
    EXPECT_FALSE(Make(gsPolygon, {{0, 0}, {0, 5}, {3, 5}}).IsRectangle());
    // The rectangle shape passes with no vertices at all.
    EXPECT_TRUE(TGeometry(gsRectangle, hdRelative).IsRectangle());
}

TEST(GeometryValidate, CoordinateRanges)
{
    QString Msg = QStringLiteral("old");
    TGeometry G(gsPolyline, hdRelative);
    // Values exactly at the limits pass, and a pass clears Msg.
    G.Add(999999999, -999999999, 10000, -1000);
    EXPECT_TRUE(G.ValidateConstraints(Msg));
    EXPECT_TRUE(Msg.isEmpty());
    G.Add(1e10, 0, 0, 0);
    EXPECT_FALSE(G.ValidateConstraints(Msg));
    EXPECT_EQ(Msg, QStringLiteral("x coordinate value 10000000000.00.2 not in range -999999999.00.2 -> 999999999.00.2"));
    // The ground level's fault replaces the earlier x fault in Msg.
    G.Add(0, 0, 0, NoGroundLevel); // the last fault is reported
    EXPECT_FALSE(G.ValidateConstraints(Msg));
    EXPECT_EQ(Msg, QStringLiteral("ground level value -20000.00.2 not in range -1000.00.2 -> 10000.00.2"));
    TGeometry N(gsPoint, hdRelative);
    // A NaN y fails the range check.
    N.Add(0, std::nan(""), 0, 0);
    EXPECT_FALSE(N.ValidateConstraints(Msg));
    EXPECT_TRUE(Msg.startsWith(QStringLiteral("y coordinate value")));
    N.Clear();
    // A height of 10000.5 exceeds the 10000 limit.
    N.Add(0, 0, 10000.5, 0);
    EXPECT_FALSE(N.ValidateConstraints(Msg));
    EXPECT_TRUE(Msg.startsWith(QStringLiteral("height value 10000.50.2")));
}

} // namespace

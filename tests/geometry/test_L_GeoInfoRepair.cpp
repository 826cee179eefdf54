// Geometry editing and repair: orientation, duplicates, rounding,
// simplification, parts of the outline, offset lines and holes.
#include "geometry/L_GeoInfo.h"

#include "foundation/L_Exceptions.h"

#include "geometry_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace geotest;

TEST(GeometryRepair, ClockwiseRings)
{
    TGeometry Ccw = Make(gsPolygon, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    Ccw.SetClockwise();
    ExpectPositions(Ccw, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    TGeometry Cw = Ccw;
    Cw.SetClockwise();
    ExpectPositions(Cw, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    TGeometry Open = Make(gsPolyline, {{0, 0}, {1, 0}, {1, 1}});
    Open.SetClockwise();
    ExpectPositions(Open, {{0, 0}, {1, 0}, {1, 1}});
}

TEST(GeometryRepair, DuplicatePoints)
{
    const XY A{0, 0}, B{5, 0}, C{5, 5}, D{0, 5};
    struct Row {
        const char* Name;
        TGeometry Geo;
        bool Repair;
        bool Found;
        std::vector<XY> After;
    };
    const Row Rows[] = {
        {"polyline A A B, report only", Make(gsPolyline, {A, A, B}), false, true, {A, A, B}},
        {"polyline A A B", Make(gsPolyline, {A, A, B}), true, true, {A, B}},
        {"polygon at its minimum", Make(gsPolygon, {A, A, B}), true, false, {A, A, B}},
        {"closing vertex repeated", Make(gsPolygon, {A, B, C, A}), true, true, {A, B, C}},
        {"all the same", Make(gsPolygon, {A, A, A}), true, false, {A, A, A}},
        {"stops at the minimum", Make(gsPolygon, {A, A, A, A, B}), true, true, {A, A, B}},
        {"runs and the ring's seam", Make(gsPolygon, {A, A, B, B, B, C, D, D, A}), true, true, {A, B, C, D}},
        {"open ends are not a seam", Make(gsPolyline, {A, B, A}), true, false, {A, B, A}},
        {"one vertex", Make(gsPolyline, {A}), true, false, {A}},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        TGeometry G = R.Geo;
        EXPECT_EQ(G.CheckDuplicatePoints(R.Repair), R.Found);
        ExpectPositions(G, R.After);
    }

    // The tolerance is a few units in the last place of the extent, not of
    // the coordinates: at map coordinates 1e-9 apart is another vertex.
    const double X = 6543210.0;
    TGeometry Far(gsPolyline, hdRelative);
    Far.Add(X, 100, 0, 0);
    Far.Add(X, 100 + 1e-9, 0, 0);
    Far.Add(X + 200, 100, 0, 0);
    EXPECT_FALSE(Far.CheckDuplicatePoints(true));
    Far.SetY(1, 100);
    EXPECT_TRUE(Far.RemoveDuplicatePoints());
    EXPECT_EQ(Far.Count(), 2);
    // Other heights make another vertex.
    TGeometry H(gsPolyline, hdRelative);
    H.Add(1, 1, 0, 0);
    H.Add(1, 1, 2, 0);
    EXPECT_FALSE(H.RemoveDuplicatePoints());

    TGeometry Bad = Make(gsPolyline, {A, A, B});
    Bad.SetShape(static_cast<TGeoShape>(9));
    EXPECT_THROW(Bad.CheckDuplicatePoints(true), EInvalidArgument);
}

TEST(GeometryRepair, PrecisionRoundsTiesToEven)
{
    TGeometry G(gsPolyline, hdAbsolute);
    G.Add(2.5, 3.5, -0.5, 1.5);
    G.Add(10.25, 1e17, 7, 0);
    EXPECT_TRUE(G.SetPrecision(0));
    EXPECT_EQ(G.X(0), 2.0);
    EXPECT_EQ(G.Y(0), 4.0);
    EXPECT_EQ(G.Z(0), -0.0);
    EXPECT_EQ(G.G(0), 2.0);
    EXPECT_EQ(G.X(1), 10.0);
    EXPECT_EQ(G.Y(1), 1e17); // beyond 2^52 when scaled: left as it is
    EXPECT_FALSE(G.SetPrecision(0));
    EXPECT_FALSE(G.SetPrecision(400)); // the scaled values overflow: nothing changes

    TGeometry Tenths = Make(gsPolyline, {{0.125, 0}, {0.375, 0}, {1, 0}});
    EXPECT_TRUE(Tenths.SetPrecision(2));
    EXPECT_DOUBLE_EQ(Tenths.X(0), 0.12);
    EXPECT_DOUBLE_EQ(Tenths.X(1), 0.38);

    // Vertices that round onto each other are merged.
    TGeometry M = Make(gsPolygon, {{0, 0}, {0.0004, 0}, {0, 10}, {10, 10}});
    EXPECT_TRUE(M.SetPrecision(3));
    EXPECT_EQ(M.Count(), 3);
}

TEST(GeometryRepair, Simplify)
{
    TGeometry Flat(gsPolyline, hdRelative);
    Flat.Add(0, 0, 0, 0);
    Flat.Add(5, 0.01, 0, 0);
    Flat.Add(10, 0, 0, 0);
    TGeometry G = Flat;
    G.Simplify(0.1, 0, 100);
    ExpectPositions(G, {{0, 0}, {10, 0}});

    G = Flat;
    G.SetZ(1, 1);
    G.Simplify(0.1, 0, 100);
    EXPECT_EQ(G.Count(), 3);

    G = Flat;
    G.Simplify(0.1, 0, 4); // a segment longer than 4 keeps the vertex
    EXPECT_EQ(G.Count(), 3);
    G.Simplify(0, 6, 100); // short segments
    EXPECT_EQ(G.Count(), 2);

    // A straight run of many vertices shrinks to its ends, in passes; the
    // corner of the L stays.
    TGeometry L(gsPolyline, hdRelative);
    for (int i = 0; i <= 100; ++i)
        L.Add(i, 0, 0, 0);
    for (int i = 1; i <= 100; ++i)
        L.Add(100, i, 0, 0);
    L.Simplify(0.01, 0, 1000);
    ExpectPositions(L, {{0, 0}, {100, 0}, {100, 100}});

    // A closed ring keeps vertex 0 and its minimum count.
    TGeometry Ring = Make(gsPolygon, {{0, 0}, {0, 5}, {0, 10}, {10, 10}, {10, 0}, {5, 0}});
    Ring.Simplify(0.01, 0, 1000);
    ExpectPositions(Ring, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    TGeometry Tri = Make(gsPolygon, {{0, 0}, {0, 1}, {1, 1}});
    Tri.Simplify(10, 10, 10);
    EXPECT_EQ(Tri.Count(), 3);
}

TEST(GeometryRepair, SegmentsOfTheOutline)
{
    const TGeometry V = Make(gsPolyline, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    ExpectPositions(*V.GetSegment(2, 1), {{3, 0}, {2, 0}, {1, 0}});
    ExpectPositions(*V.GetSegment(1, 2), {{1, 0}, {2, 0}, {3, 0}});
    ExpectPositions(*V.GetSegment(-5, 10), {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    ExpectPositions(*V.GetSegment(3, 3), {{3, 0}, {4, 0}});
    const TGeometry Ring = Make(gsPolygon, {{0, 0}, {0, 1}, {1, 1}}, hdAbsolute);
    const auto Closing = Ring.GetSegment(2, 2);
    EXPECT_EQ(Closing->Shape(), gsPolyline);
    EXPECT_EQ(Closing->HeightDef(), hdAbsolute);
    ExpectPositions(*Closing, {{1, 1}, {0, 0}});
    EXPECT_EQ(Make(gsPoint, {{1, 1}}).GetSegment(0, 0)->Count(), 0);
}

TEST(GeometryRepair, ParallelLine)
{
    struct Row {
        const char* Name;
        TGeometry Geo;
        double Dist;
        std::vector<XY> Expected;
    };
    const Row Rows[] = {
        {"straight", Make(gsPolyline, {{0, 0}, {10, 0}}), 1, {{0, -1}, {10, -1}}},
        {"to the left", Make(gsPolyline, {{0, 0}, {10, 0}}), -2, {{0, 2}, {10, 2}}},
        {"inner corner cut", Make(gsPolyline, {{0, 0}, {10, 0}, {10, -10}}), 1, {{0, -1}, {9, -1}, {9, -10}}},
        {"outer corner mitred", Make(gsPolyline, {{0, 0}, {10, 0}, {10, 10}}), 1, {{0, -1}, {11, -1}, {11, 10}}},
        {"duplicates dropped first", Make(gsLine, {{0, 0}, {0, 0}, {10, 0}}), 1, {{0, -1}, {10, -1}}},
        // A ring is made clockwise, so a positive distance goes inwards, and
        // the result ends where it starts.
        {"ring inwards", Make(gsPolygon, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 1,
         {{1, 1}, {1, 9}, {9, 9}, {9, 1}, {1, 1}}},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        const auto P = R.Geo.GetParallelLine(R.Dist);
        ASSERT_TRUE(P);
        EXPECT_EQ(P->Shape(), gsPolyline);
        ExpectPositions(*P, R.Expected);
    }
    // A sharp outer corner: the mitre would reach far, so the corner is
    // bevelled with a point 1 beyond the end of the first offset segment and
    // one 1 before the start of the second.
    const auto Sharp = Make(gsPolyline, {{0, 0}, {10, 0}, {0, 2}}).GetParallelLine(1);
    ASSERT_EQ(Sharp->Count(), 4);
    ExpectPositions(*Sharp, {{0, -1}, {11, -1}, {Sharp->X(2), Sharp->Y(2)}, {Sharp->X(3), Sharp->Y(3)}});
    const TRLine Second = RLine(RPoint(10, 0), RPoint(0, 2)).ParallelLine(1);
    EXPECT_NEAR(RPoint(Sharp->X(2), Sharp->Y(2)).DistanceTo(Second.P1), 1.0, 1e-9);
    EXPECT_EQ(Second.RelativePosition(RPoint(Sharp->X(2), Sharp->Y(2))), rpOnLine);
    EXPECT_NEAR(Sharp->X(3), Second.P2.x, 1e-9);

    EXPECT_FALSE(Make(gsPoint, {{0, 0}}).GetParallelLine(1));
    EXPECT_FALSE(Make(gsWindow, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}).GetParallelLine(1));
    EXPECT_EQ(Make(gsPolyline, {{0, 0}}).GetParallelLine(1)->Count(), 0);

    // Heights go along; a definition outside the set is converted.
    TGeometry H(gsPolyline, hdRelative);
    H.Add(0, 0, 3, 10);
    H.Add(10, 0, 3, 10);
    const auto Same = H.GetParallelLine(1, {hdRelative, hdAbsolute}, hdAbsolute);
    EXPECT_EQ(Same->HeightDef(), hdRelative);
    EXPECT_EQ(Same->Z(1), 3.0);
    const auto Converted = H.GetParallelLine(1, {hdAbsolute}, hdAbsolute);
    EXPECT_EQ(Converted->HeightDef(), hdAbsolute);
    EXPECT_EQ(Converted->Z(1), 13.0);
}

TEST(GeometryRepair, InsertHole)
{
    TGeometry Outline = Make(gsPolygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    TGeometry Hole = Make(gsPolygon, {{6, 4}, {6, 6}, {4, 6}, {4, 4}}); // ccw, leftmost is vertex 2
    TGeometry Original = Outline;
    ASSERT_TRUE(Outline.InsertHole(Hole));
    EXPECT_EQ(Outline.Count(), 4 + 4 + 3);
    // The bridge leaves the outline's left side at the height of the hole's
    // leftmost vertex: in after vertex 0, round the hole counter-clockwise,
    // back to the bridge point.
    ExpectPositions(Outline, {{0, 0}, {0, 6}, {4, 6}, {4, 4}, {6, 4}, {6, 6}, {4, 6}, {0, 6}, {0, 10}, {10, 10}, {10, 0}});
    EXPECT_EQ(Outline.G(1), NoGroundLevel);
    EXPECT_FALSE(Hole.IsClockwise());
    EXPECT_NEAR(Outline.Area(), 100 - 4, 1e-9);

    // A clockwise hole is reversed.
    TGeometry CwHole = Make(gsPolygon, {{4, 4}, {4, 6}, {6, 6}, {6, 4}});
    TGeometry O2 = Original;
    ASSERT_TRUE(O2.InsertHole(CwHole));
    EXPECT_FALSE(CwHole.IsClockwise());
    EXPECT_NEAR(O2.Area(), 96, 1e-9);

    // Refused: hole outside, partly outside, open, or with its leftmost
    // vertex outside a concave outline.
    struct Row {
        const char* Name;
        TGeometry Hole;
    };
    const TGeometry U = Make(gsPolygon, {{0, 0}, {0, 10}, {3, 10}, {3, 3}, {7, 3}, {7, 10}, {10, 10}, {10, 0}});
    const Row Rows[] = {
        {"far away", Make(gsPolygon, {{20, 20}, {20, 21}, {21, 21}})},
        {"overlaps the border", Make(gsPolygon, {{8, 8}, {8, 12}, {9, 12}})},
        {"open", Make(gsPolyline, {{4, 4}, {4, 6}, {6, 6}})},
    };
    for (const Row& R : Rows) {
        TGeometry O = Original;
        TGeometry H = R.Hole;
        EXPECT_FALSE(O.InsertHole(H)) << R.Name;
        EXPECT_EQ(O.Count(), 4) << R.Name;
    }
    TGeometry InNotch = Make(gsPolygon, {{4, 5}, {4, 6}, {5, 6}});
    TGeometry UCopy = U;
    EXPECT_FALSE(UCopy.InsertHole(InNotch));
    EXPECT_EQ(UCopy.Count(), U.Count());
}

} // namespace

// Holes split out of outlines, offset lines that keep their distance, and
// offset segments: the geometry operations that hand back geometry lists.
#include "geometry/L_GeoInfo.h"

#include "geometry/L_GeoInfoList.h"

#include "geometry_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace geotest;

const std::vector<XY> Outer = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};

TEST(GeometryHoles, InsertedHoleComesOutAgain)
{
    const TGeometry HoleRing = Make(gsPolygon, {{4, 4}, {4, 6}, {6, 6}, {6, 4}});
    TGeometry Joined = Make(gsPolygon, Outer);
    TGeometry Hole = HoleRing;
    ASSERT_TRUE(Joined.InsertHole(Hole));
    const TGeometry WithBridge = Joined;

    TGeometryList Holes(true);
    ASSERT_TRUE(Joined.ExtractHoles(&Holes));
    // The outline keeps the bridge point on its left edge.
    EXPECT_TRUE(Joined.SameAs(Make(gsPolygon, {{0, 0}, {0, 4}, {0, 10}, {10, 10}, {10, 0}}), false));
    ASSERT_EQ(Holes.Count(), 1);
    EXPECT_TRUE(Holes.Items(0)->SameAs(HoleRing, false));
    EXPECT_EQ(Holes.Items(0)->Shape(), gsPolygon);

    // Without a list the hole is dropped.
    TGeometry Dropped = WithBridge;
    ASSERT_TRUE(Dropped.ExtractHoles(nullptr));
    EXPECT_TRUE(Dropped.SameAs(Joined, true));

    // Nothing to split: false and unchanged.
    TGeometry Plain = Make(gsPolygon, Outer);
    EXPECT_FALSE(Plain.ExtractHoles(&Holes));
    EXPECT_EQ(Plain.Count(), 4);
    TGeometry Line = WithBridge;
    Line.SetShape(gsPolyline);
    EXPECT_FALSE(Line.ExtractHoles(&Holes));
    EXPECT_EQ(Line.Count(), WithBridge.Count());
    TGeometry Empty(gsPolygon, hdRelative);
    EXPECT_FALSE(Empty.ExtractHoles(&Holes));
    EXPECT_EQ(Holes.Count(), 1);
}

TEST(GeometryHoles, SeveralHolesAndTheLargerPart)
{
    TGeometry Outline = Make(gsPolygon, {{0, 0}, {0, 10}, {30, 10}, {30, 0}});
    TGeometry A = Make(gsPolygon, {{2, 2}, {2, 8}, {8, 8}, {8, 2}});
    TGeometry B = Make(gsPolygon, {{12, 2}, {12, 8}, {18, 8}, {18, 2}});
    TGeometry C = Make(gsPolygon, {{22, 2}, {22, 8}, {28, 8}, {28, 2}});
    ASSERT_TRUE(Outline.InsertHole(A));
    ASSERT_TRUE(Outline.InsertHole(B));
    ASSERT_TRUE(Outline.InsertHole(C));
    TGeometry OneByOne = Outline;

    TGeometryList Holes(true);
    ASSERT_TRUE(Outline.ExtractHoles(&Holes));
    ASSERT_EQ(Holes.Count(), 3);
    double HoleArea = 0;
    for (int i = 0; i < Holes.Count(); ++i)
        HoleArea += Holes.Items(i)->Area();
    EXPECT_NEAR(HoleArea, 3 * 36, 1e-9);
    EXPECT_NEAR(Outline.Area(), 300, 1e-9);
    EXPECT_FALSE(Outline.HasCrossingLines());

    // The second and third bridge run to the hole before them, so the three
    // hang on one bridge: without a list one call drops them all.
    ASSERT_TRUE(OneByOne.ExtractHoles(nullptr));
    EXPECT_NEAR(OneByOne.Area(), 300, 1e-9);
    EXPECT_FALSE(OneByOne.ExtractHoles(nullptr));

    // Holes above each other each have their own bridge: one per call.
    TGeometry Stacked = Make(gsPolygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    for (const double y : {1.0, 4.0, 7.0}) {
        TGeometry Hole = Make(gsPolygon, {{4, y}, {4, y + 2}, {6, y + 2}, {6, y}});
        ASSERT_TRUE(Stacked.InsertHole(Hole));
    }
    int Calls = 0;
    while (Stacked.ExtractHoles(nullptr))
        ++Calls;
    EXPECT_EQ(Calls, 3);
    EXPECT_NEAR(Stacked.Area(), 100, 1e-9);

    // Walking from a vertex inside the pinched-off part: the larger part is
    // still taken as the outline.
    TGeometry Shifted = Make(gsPolygon, Outer);
    TGeometry Small = Make(gsPolygon, {{4, 4}, {4, 6}, {6, 6}, {6, 4}});
    ASSERT_TRUE(Shifted.InsertHole(Small));
    Shifted.ShiftNodes(3); // starts on the hole
    TGeometryList One(true);
    ASSERT_TRUE(Shifted.ExtractHoles(&One));
    ASSERT_EQ(One.Count(), 1);
    EXPECT_NEAR(One.Items(0)->Area(), 4, 1e-9);
    EXPECT_NEAR(Shifted.Area(), 100, 1e-9);
}

// At map coordinates the second visit of a pinch may lie a rounding step off
// the first: positions within the ring's tolerance (its largest coordinate's
// ulp) are one, positions farther apart are not, also when they are close in
// one coordinate only.
TEST(GeometryHoles, PinchWithinTheToleranceSplits)
{
    const double X0 = 5e5, Y0 = 6.5e6;
    const double Ulp = std::nextafter(Y0, 1e300) - Y0;
    struct TCase {
        const char* Name;
        double dx, dy; // of the pinch's second visit
        bool bSplits;
    };
    for (const TCase& C : {TCase{"exact", 0, 0, true}, TCase{"x one ulp off", Ulp / 8, 0, true},
                           TCase{"y one ulp off", 0, Ulp, true}, TCase{"x far off", 1e-6, 0, false},
                           TCase{"y far off", 0, 1e-6, false}}) {
        // The outline runs clockwise through (0, 5) twice; between the visits
        // a triangle of area 3 turns the other way.
        TGeometry Ring = Make(gsPolygon, {{X0, Y0},
                                          {X0, Y0 + 5},
                                          {X0 + 3, Y0 + 4},
                                          {X0 + 3, Y0 + 6},
                                          {X0 + C.dx, Y0 + 5 + C.dy},
                                          {X0, Y0 + 10},
                                          {X0 + 10, Y0 + 10},
                                          {X0 + 10, Y0}});
        TGeometryList Holes(true);
        EXPECT_EQ(Ring.ExtractHoles(&Holes), C.bSplits) << C.Name;
        if (!C.bSplits) {
            EXPECT_EQ(Ring.Count(), 8) << C.Name;
            EXPECT_EQ(Holes.Count(), 0) << C.Name;
            continue;
        }
        ASSERT_EQ(Holes.Count(), 1) << C.Name;
        EXPECT_EQ(Holes.Items(0)->Count(), 3) << C.Name;
        EXPECT_NEAR(Holes.Items(0)->Area(), 3, 1e-6) << C.Name;
        // The outline keeps the first visit.
        EXPECT_TRUE(Ring.SameAs(Make(gsPolygon, {{X0, Y0}, {X0, Y0 + 5}, {X0, Y0 + 10}, {X0 + 10, Y0 + 10}, {X0 + 10, Y0}}),
                                false))
            << C.Name;
    }
}

// A large ring at map coordinates holding a large hole and 115 small ones,
// joined in through bridges (most small holes hang on the one before them in
// their row): split again, every ring comes back as it went in, and the
// outline is the one a walk of one hole per call leaves, whichever vertex
// the ring starts at: on the outline, on a small hole, or on the large hole,
// whose area is larger than the rest's (so that the outline part becomes a
// hole and the large hole the outline).
TEST(GeometryHoles, ManyHolesInALargeRing)
{
    const double X0 = 5e5, Y0 = 6.5e6;
    // A rectangle with a vertex every 2 m along its sides, clockwise.
    const auto Frame = [&](double x1, double y1, double x2, double y2) {
        TGeometry G(gsPolygon, hdRelative);
        for (double y = y1; y < y2; y += 2)
            G.Add(X0 + x1, Y0 + y, 0, 0);
        for (double x = x1; x < x2; x += 2)
            G.Add(X0 + x, Y0 + y2, 0, 0);
        for (double y = y2; y > y1; y -= 2)
            G.Add(X0 + x2, Y0 + y, 0, 0);
        for (double x = x2; x > x1; x -= 2)
            G.Add(X0 + x, Y0 + y1, 0, 0);
        return G;
    };
    TGeometry Joined = Frame(0, 0, 200, 100);
    TGeometry Large = Frame(10, 31, 190, 91);
    ASSERT_TRUE(Joined.InsertHole(Large));
    // Off the frames' vertices, each a little higher than the one before,
    // so that each bridge ends inside a side.
    std::vector<TRRect> Squares;
    for (const double Row : {5.0, 9.5, 15.0, 19.5, 25.0}) {
        for (double x = 13; x < 190; x += 8) {
            const double y = Row + (x - 13) / 80;
            TGeometry Square = Make(gsPolygon, {{X0 + x, Y0 + y}, {X0 + x, Y0 + y + 2}, {X0 + x + 2, Y0 + y + 2}, {X0 + x + 2, Y0 + y}});
            Squares.push_back(Square.Bounds());
            ASSERT_TRUE(Joined.InsertHole(Square));
        }
    }
    ASSERT_EQ(Squares.size(), 115u);
    const auto IndexOf = [&](double x, double y) {
        for (int i = 0; i < Joined.Count(); ++i)
            if (Joined.X(i) == X0 + x && Joined.Y(i) == Y0 + y)
                return i;
        return -1;
    };
    struct TCase {
        const char* Name;
        int First;
    };
    for (const TCase& C : {TCase{"on the outline", 0}, TCase{"on a small hole", IndexOf(15, 7)},
                           TCase{"on the large hole", IndexOf(100, 91)}}) {
        SCOPED_TRACE(C.Name);
        ASSERT_GE(C.First, 0);
        TGeometry Ring = Joined;
        Ring.ShiftNodes(C.First);
        TGeometry OneByOne = Ring;
        while (OneByOne.ExtractHoles(nullptr)) {
        }
        TGeometryList Holes(true);
        ASSERT_TRUE(Ring.ExtractHoles(&Holes));
        EXPECT_TRUE(Ring.SameAs(OneByOne, true));

        // The outline, the large hole and the squares, each once.
        std::vector<const TGeometry*> Rings{&Ring};
        for (int i = 0; i < Holes.Count(); ++i)
            Rings.push_back(Holes.Items(i));
        ASSERT_EQ(Rings.size(), 117u);
        int Frames = 0;
        std::vector<int> Found(Squares.size(), 0);
        for (const TGeometry* R : Rings) {
            const TRRect B = R->Bounds();
            if (std::fabs(R->Area() - 200 * 100) < 1e-6 || std::fabs(R->Area() - 180 * 60) < 1e-6) {
                ++Frames;
                continue;
            }
            // With the end of the next one's bridge, if it hangs on this one.
            EXPECT_LE(R->Count(), 5);
            EXPECT_NEAR(R->Area(), 4, 1e-6);
            for (std::size_t k = 0; k < Squares.size(); ++k)
                if (B.SameAs(Squares[k]))
                    ++Found[k];
            // As InsertHole joined it in (from its leftmost vertex,
            // counter-clockwise) and the split takes it (from the vertex after
            // the bridge): from its lower left corner, counter-clockwise.
            if (C.First == 0) {
                EXPECT_EQ(R->X(0), B.MinX());
                EXPECT_EQ(R->Y(0), B.MinY());
                EXPECT_FALSE(R->IsClockwise());
            }
        }
        EXPECT_EQ(Frames, 2);
        EXPECT_EQ(std::count(Found.begin(), Found.end(), 1), 115);
    }
}

TEST(GeometryOffsets, ParallelLinesKeepTheirDistance)
{
    struct Row {
        const char* Name;
        TGeometry Geo;
        double Dist;
        int Pieces;
    };
    const Row Rows[] = {
        {"corner", Make(gsPolyline, {{0, 0}, {10, 0}, {10, 10}}), 1, 1},
        // A hairpin: the offset inside it comes too close to the way back.
        {"hairpin inside", Make(gsPolyline, {{0, 0}, {10, 0}, {10, 1}, {0, 1}}), -1, 0},
        {"hairpin outside", Make(gsPolyline, {{0, 0}, {10, 0}, {10, 1}, {0, 1}}), 1, 1},
        {"ring inwards", Make(gsPolygon, Outer), 1, 1},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        const auto Lines = R.Geo.GetParallelLines(R.Dist);
        EXPECT_TRUE(Lines->OwnsItems());
        for (int i = 0; i < Lines->Count(); ++i) {
            const TGeometry& L = *Lines->Items(i);
            EXPECT_EQ(L.Shape(), gsPolyline);
            for (const TGeoPoint& P : L) {
                double D;
                R.Geo.NearestPoint(P, D);
                EXPECT_GE(D, std::fabs(R.Dist) - 0.01) << P.x << ", " << P.y;
            }
        }
        EXPECT_EQ(Lines->Count(), R.Pieces);
    }
    const auto Corner = Make(gsPolyline, {{0, 0}, {10, 0}, {10, 10}}).GetParallelLines(1);
    ASSERT_EQ(Corner->Count(), 1);
    EXPECT_TRUE(Corner->Items(0)->SameAs(Make(gsPolyline, {{0, -1}, {11, -1}, {11, 10}}), false));
    EXPECT_EQ(Make(gsPoint, {{0, 0}}).GetParallelLines(1)->Count(), 0);

    TGeometry H(gsPolyline, hdRelative);
    H.Add(0, 0, 3, 10);
    H.Add(10, 0, 3, 10);
    const auto Converted = H.GetParallelLines(1, {hdAbsolute}, hdAbsolute);
    ASSERT_EQ(Converted->Count(), 1);
    EXPECT_EQ(Converted->Items(0)->HeightDef(), hdAbsolute);
    EXPECT_DOUBLE_EQ(Converted->Items(0)->Z(0), 13.0);
}

TEST(GeometryOffsets, ParallelSegments)
{
    // A counter-clockwise square is made clockwise: every segment moves inwards.
    const TGeometry Ccw = Make(gsPolygon, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, hdAbsolute);
    const auto Segments = Ccw.GetParallelSegments(1, {hdRelative}, hdRelative);
    ASSERT_EQ(Segments->Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const TGeometry& S = *Segments->Items(i);
        EXPECT_EQ(S.Shape(), gsLine);
        EXPECT_EQ(S.Count(), 2);
        EXPECT_EQ(S.HeightDef(), hdRelative);
        const TGeoLine L = S.GetLine(0);
        const TRPoint Mid = L.ToRRect().Center();
        EXPECT_TRUE(Ccw.IsPointInside(Mid));
        EXPECT_DOUBLE_EQ(S.GetLine(0).Length(), 10);
    }
    const auto Kept = Make(gsPolyline, {{0, 0}, {10, 0}}, hdAbsolute).GetParallelSegments(2, {hdAbsolute}, hdRelative);
    ASSERT_EQ(Kept->Count(), 1);
    EXPECT_EQ(Kept->Items(0)->HeightDef(), hdAbsolute);
    EXPECT_EQ(Kept->Items(0)->Y(0), -2.0);
}

} // namespace

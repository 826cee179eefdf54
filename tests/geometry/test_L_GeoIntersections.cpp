// Geometry parts with their quad tree, and the ordered crossings of a
// cutting line with them.
#include "geometry/L_GeoIntersections.h"
#include "geometry/L_PolyClipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

TGeometry Geo(TGeoShape Shape, std::initializer_list<TRPoint> Points)
{
    TGeometry G(Shape, hdRelative);
    for (const TRPoint& P : Points)
        G.Add(P.x, P.y, 0, NoGroundLevel);
    return G;
}

TGeoLine Line(double x1, double y1, double x2, double y2)
{
    return {GeoPointXY(x1, y1), GeoPointXY(x2, y2)};
}

// The clockwise unit square.
const TGeometry UnitSquare = Geo(gsPolygon, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});

TEST(GeometryParts, PartsPerShapeAndTheirIndex)
{
    const TGeometry Pts = Geo(gsPoint, {{1, 1}, {2, 2}, {3, 3}});
    const TGeometry Poly = Geo(gsPolygon, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    const TGeometry Line4 = Geo(gsPolyline, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    TGeometryPartList Parts(&Pts);
    ASSERT_EQ(Parts.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Parts.Items(i)->IsPoint());
        EXPECT_TRUE(Parts.Items(i)->Line().P1.Pos().SameAs(RPoint(i + 1, i + 1), 0));
        EXPECT_TRUE(Parts.Items(i)->Line().P2.Pos().SameAs(RPoint(i + 1, i + 1), 0));
    }
    EXPECT_EQ(Parts.Quad().Count(), 3);
    EXPECT_EQ(Parts.Quad().Count(), 3) << "nothing inserted twice";
    Parts.Add(&Poly);
    Parts.Add(&Line4);
    EXPECT_EQ(Parts.Count(), 3 + 4 + 3);
    EXPECT_EQ(Parts.Quad().Count(), 10);
    // The parts added later carry IDs from 4 on.
    const auto Found = Parts.Quad().ItemsAtPoint(RPoint(0.5, 1));
    ASSERT_GE(Found->Count(), 1);
    for (int i = 0; i < Found->Count(); ++i) {
        EXPECT_EQ(Found->Items(i)->Geo() == &Poly ? Found->Data(i) - 4 : Found->Data(i) - 8,
                  Found->Items(i)->PartIndex());
    }
    EXPECT_EQ(Parts.Items(9)->Geo(), &Line4);
    EXPECT_THROW(Parts.Items(10), EArgumentOutOfRangeException);
    EXPECT_THROW(Parts.Items(-1), EArgumentOutOfRangeException);

    // A part index beyond the geometry gives the far placeholder.
    const TGeometryPart Invalid(&Poly, 4), Negative(&Poly, -1);
    for (const TGeometryPart* P : {&Invalid, &Negative}) {
        EXPECT_FALSE(P->Valid());
        EXPECT_EQ(double(P->Point().x), -1e9);
        EXPECT_EQ(double(P->Line().P2.y), -1e9);
    }
    EXPECT_TRUE(TGeometryPart(&Poly, 3).Valid());
    EXPECT_EQ(double(TGeometryPart(&Poly, 3).Clone()->Line().P2.Pos().x), 0);
}

TEST(GeometryIntersections, CornersCollinearSidesAndPoints)
{
    TGeometryPartList Parts(&UnitSquare);
    {
        // Entering through the corner (0, 1): one crossing, on the side that
        // starts there.
        const TGeometryIntersections X(Line(-1, 2, 0.5, 0.5), Parts, true);
        ASSERT_EQ(X.Count(), 1);
        EXPECT_EQ(X.Data(0).FPart->PartIndex(), 1);
        EXPECT_NEAR(X.Items(0), std::sqrt(2.0), 1e-12);
    }
    {
        // Grazing the corner: both sides, the one approached from the left
        // (from outside) first.
        const TGeometryIntersections X(Line(-1, 0, 1, 2), Parts, true);
        ASSERT_EQ(X.Count(), 2);
        EXPECT_EQ(X.Data(0).FPart->PartIndex(), 0);
        EXPECT_EQ(X.Data(1).FPart->PartIndex(), 1);
        EXPECT_NEAR(X.Items(0), std::sqrt(2.0), 1e-12);
        EXPECT_EQ(X.Items(0), X.Data(0).FDist);
        EXPECT_EQ(X.Items(1), X.Data(1).FDist);
    }
    {
        // The same in the other direction: the left-approached side first.
        const TGeometryIntersections X(Line(1, 2, -1, 0), Parts, true);
        ASSERT_EQ(X.Count(), 2);
        EXPECT_EQ(X.Data(0).FPart->PartIndex(), 1);
    }
    // Along a side: nothing for that side.
    EXPECT_EQ(TGeometryIntersections(Line(-1, 0, 0.5, 0), Parts, true).Count(), 1);
    EXPECT_EQ(TGeometryIntersections(Line(0.2, 1, 0.8, 1), Parts, true).Count(), 0);
    // Point parts are never crossed.
    const TGeometry Pts = Geo(gsPoint, {{0.5, 0.5}, {0.25, 0.25}});
    TGeometryPartList PointParts(&Pts);
    EXPECT_EQ(TGeometryIntersections(Line(0, 0, 1, 1), PointParts, true).Count(), 0);
}

TEST(GeometryIntersections, PolylineCrossingsHeightsAndTouches)
{
    const TGeometry Area = Geo(gsPolygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    TGeometryPartList Parts(&Area);
    {
        // In order along the line with its distances, the line's heights on
        // one record and the part's on the other.
        TGeometry Cut(gsPolyline, hdRelative);
        Cut.Add(-5, 5, 2, NoGroundLevel);
        Cut.Add(15, 5, 4, NoGroundLevel);
        Cut.Add(15, 8, 4, NoGroundLevel);
        Cut.Add(5, 8, 4, NoGroundLevel);
        const TGeometryIntersections X(Cut, Parts, true);
        ASSERT_EQ(X.Count(), 3);
        const double Want[] = {5, 15, 28};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(X.Items(i), Want[i], 1e-12);
        EXPECT_EQ(X.Data(0).FLineIndex, 0);
        EXPECT_EQ(X.Data(2).FLineIndex, 2);
        EXPECT_NEAR(X.Data(0).FLinePoint.z, 2.5, 1e-12);
        EXPECT_EQ(double(X.Data(0).FPartPoint.z), 0);
        // Segments 1 .. 2 only, distances from vertex 1.
        const TGeometryIntersections Y(Cut, 1, 2, Parts, true);
        ASSERT_EQ(Y.Count(), 1);
        EXPECT_NEAR(Y.Items(0), 8, 1e-12);
    }
    // A vertex on the bottom side is reported by both segments at it. An
    // inner pair at one place goes; the first and the last pair keep one or
    // both.
    const struct {
        const char* Name;
        TGeometry Cut;
        bool bDelete;
        std::vector<double> Xs;
    } Cases[] = {
        {"inner pair", Geo(gsPolyline, {{1, -1}, {2, 1}, {3, -1}, {4, 0}, {5, 1}, {6, -1}, {7, 1}}), true,
         {1.5, 2.5, 5.5, 6.5}},
        {"kept without removal", Geo(gsPolyline, {{1, -1}, {2, 1}, {3, -1}, {4, 0}, {5, 1}, {6, -1}, {7, 1}}),
         false, {1.5, 2.5, 4, 4, 5.5, 6.5}},
        {"only pair", Geo(gsPolyline, {{4, -1}, {4, 0}, {5, -1}}), true, {4, 4}},
        {"first pair", Geo(gsPolyline, {{4, -1}, {4, 0}, {5, 1}, {6, -1}}), true, {4, 5.5}},
        {"last pair", Geo(gsPolyline, {{3, -1}, {3.5, 1}, {4, -1}, {4, 0}, {5, -1}}), true, {3.25, 3.75, 4}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TGeometryIntersections X(C.Cut, Parts, C.bDelete);
        ASSERT_EQ(X.Count(), static_cast<int>(C.Xs.size()));
        for (int i = 0; i < X.Count(); ++i) {
            EXPECT_NEAR(X.Data(i).FPartPoint.x, C.Xs[static_cast<std::size_t>(i)], 1e-12);
            EXPECT_EQ(X.Items(i), X.Data(i).FDist);
            if (i > 0) {
                EXPECT_LE(X.Items(i - 1), X.Items(i));
            }
        }
    }
}

} // namespace

TEST(GeometryParts, PartsTooLongForTheTreeAreStillFound)
{
    // Sides of 3e6 are longer than the quad tree takes.
    const double S = 3e6;
    const TGeometry Big = Geo(gsPolygon, {{0, 0}, {0, S}, {S, S}, {S, 0}});
    const TGeometry Small = Geo(gsPolygon, {{10, 10}, {10, 20}, {20, 20}, {20, 10}});
    const TGeometry Exact = Geo(gsPolyline, {{0, -5}, {1e6, -5}});
    TGeometryPartList Parts(&Big);
    Parts.Add(&Small);
    Parts.Add(&Exact);
    EXPECT_EQ(Parts.Refused(), (std::vector<int>{0, 1, 2, 3})) << "a part 1e6 long is in the tree";
    EXPECT_EQ(Parts.Quad().Count(), 5);

    const TGeometryIntersections X(Line(-1, S / 2, S / 2, S / 2), Parts, true);
    ASSERT_EQ(X.Count(), 1);
    EXPECT_EQ(X.Data(0).FPart->Geo(), &Big);
    EXPECT_EQ(X.Data(0).FPart->PartIndex(), 0);
    EXPECT_NEAR(X.Items(0), 1, 1e-9);

    // Both kinds of part come back from the list's queries, with their IDs.
    const auto Near = Parts.ItemsInCircle(RPoint(10, 15), 1);
    std::vector<std::pair<const TGeometry*, std::intptr_t>> Got;
    for (int i = 0; i < Near->Count(); ++i)
        Got.emplace_back(Near->Items(i)->Geo(), Near->Data(i));
    EXPECT_EQ(Got, (std::vector<std::pair<const TGeometry*, std::intptr_t>>{{&Small, 5}}));
    // Candidates by bounding circles: the tree's first, then the refused.
    const auto Along = Parts.ItemsOnLine(TRLine{RPoint(-1, 15), RPoint(15, 15)});
    std::set<std::intptr_t> IDs;
    for (int i = 0; i < Along->Count(); ++i)
        IDs.insert(Along->Data(i));
    EXPECT_TRUE(IDs.count(1) && IDs.count(5)) << "the left sides of both squares";
    EXPECT_EQ(Along->Items(Along->Count() - 1)->Geo(), &Big);
    EXPECT_EQ(Parts.ItemsInCircle(RPoint(S / 2, S / 2), 10)->Count(), 0);
    EXPECT_EQ(Parts.ItemsInCircle(RPoint(S, S / 3), 0)->Count(), 1);
}

TEST(GeometryParts, ALineClippedByAnAreaWithLongSides)
{
    const double S = 3e6;
    const TGeometry Area = Geo(gsPolygon, {{0, 0}, {0, S}, {S, S}, {S, 0}});
    const TGeometry Line = Geo(gsPolyline, {{-1, S / 2}, {S / 2, S / 2}});
    TPolyClipper Clipper;
    ASSERT_TRUE(Clipper.Clip(Line, Area, cmIntersect));
    ASSERT_EQ(Clipper.Clippings().Count(), 1);
    const TGeometry* Piece = Clipper.Clippings().Items(0);
    ASSERT_EQ(Piece->Count(), 2);
    EXPECT_NEAR(Piece->X(0), 0, 1e-6);
    EXPECT_NEAR(Piece->X(1), S / 2, 1e-6);
    ASSERT_TRUE(Clipper.Clip(Line, Area, cmDifference));
    ASSERT_EQ(Clipper.Clippings().Count(), 1);
    EXPECT_NEAR(Clipper.Clippings().Items(0)->X(1), 0, 1e-6);
}

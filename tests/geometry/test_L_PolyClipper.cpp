// The polygon clipper (polygons through the clipping library, polylines by
// their crossings with the area) and the multi-part merger.
#include "geometry/L_PolyClipper.h"

#include "geometry/L_ClipperAdapter.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_MultiPartMerger.h"
#include "tests/geometry/geos_oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

TGeometry Geo(TGeoShape Shape, std::initializer_list<TRPoint> Points, double Z = 0)
{
    TGeometry G(Shape, hdRelative);
    for (const TRPoint& P : Points)
        G.Add(P.x, P.y, Z, NoGroundLevel);
    return G;
}

// Clockwise square with the lower-left corner (X0, Y0).
TGeometry Square(double X0, double Y0, double Size)
{
    return Geo(gsPolygon, {{X0, Y0}, {X0, Y0 + Size}, {X0 + Size, Y0 + Size}, {X0 + Size, Y0}});
}

double TotalArea(const TGeometryList& L)
{
    double A = 0;
    for (int i = 0; i < L.Count(); ++i)
        A += L.Items(i)->Area();
    return A;
}

std::vector<TRPoint> Vertices(const TGeometry& G)
{
    std::vector<TRPoint> V;
    for (const TGeoPoint& P : G)
        V.push_back(P.Pos());
    return V;
}

#define EXPECT_VERTICES(G, ...)                                                        \
    do {                                                                               \
        const std::vector<TRPoint> Got_ = Vertices(G);                                 \
        const std::vector<TRPoint> Want_ = __VA_ARGS__;                                \
        ASSERT_EQ(Got_.size(), Want_.size());                                          \
        for (std::size_t k_ = 0; k_ < Want_.size(); ++k_)                              \
            EXPECT_TRUE(Got_[k_].SameAs(Want_[k_], 1e-9))                              \
                << k_ << ": " << Got_[k_].x << ", " << Got_[k_].y;                     \
    } while (0)

TEST(PolyClipper, PolygonsInTheFourModes)
{
    const struct {
        const char* Name;
        TGeometry A, B;
        TClipMode Mode;
        int Pieces;
        double Area;
    } Cases[] = {
        {"half square, intersect", Square(0, 0, 10), Geo(gsPolygon, {{5, -1}, {5, 11}, {11, 11}, {11, -1}}),
         cmIntersect, 1, 50},
        {"half square, difference", Square(0, 0, 10), Geo(gsPolygon, {{5, -1}, {5, 11}, {11, 11}, {11, -1}}),
         cmDifference, 1, 50},
        {"inner square cut out", Square(0, 0, 10), Square(4, 4, 2), cmDifference, 1, 96},
        {"disjoint union", Square(0, 0, 1), Square(3, 0, 1), cmUnion, 2, 2},
        {"overlapping union", Square(0, 0, 2), Square(1, 1, 2), cmUnion, 1, 7},
        {"xor", Square(0, 0, 2), Square(1, 1, 2), cmXOR, 2, 6},
        {"disjoint intersect", Square(0, 0, 1), Square(3, 0, 1), cmIntersect, 0, 0},
    };
    TPolyClipper Clipper;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(Clipper.Clip(C.A, C.B, C.Mode), C.Pieces > 0);
        ASSERT_EQ(Clipper.Clippings().Count(), C.Pieces);
        EXPECT_NEAR(TotalArea(Clipper.Clippings()), C.Area, 1e-9);
        for (int i = 0; i < C.Pieces; ++i) {
            EXPECT_TRUE(Clipper.Clippings().Items(i)->IsClockwise());
            EXPECT_EQ(Clipper.Clippings().Items(i)->Shape(), gsPolygon);
        }
    }

    // The halves lie where they should.
    const TGeometry Right = Geo(gsPolygon, {{5, -1}, {5, 11}, {11, 11}, {11, -1}});
    ASSERT_TRUE(Clipper.Clip(Square(0, 0, 10), Right, cmIntersect));
    EXPECT_TRUE(Clipper.Clippings().Items(0)->Bounds().SameAs(RRectCoords(5, 0, 10, 10)));
    ASSERT_TRUE(Clipper.Clip(Square(0, 0, 10), Right, cmDifference));
    EXPECT_TRUE(Clipper.Clippings().Items(0)->Bounds().SameAs(RRectCoords(0, 0, 5, 10)));

    // The cut-out square is joined in as a hole through a bridge between
    // two vertices: the outline, the hole, and both ends of the bridge again.
    ASSERT_TRUE(Clipper.Clip(Square(0, 0, 10), Square(4, 4, 2), cmDifference));
    const TGeometry& Holed = *Clipper.Clippings().Items(0);
    EXPECT_EQ(Holed.Count(), 4 + 4 + 2);
    EXPECT_FALSE(Holed.IsPointInside(5, 5));
    EXPECT_TRUE(Holed.IsPointInside(2, 5));
}

// Holes that touch their outline, or each other, at a vertex: cut out of a
// square they give one piece with the holes joined in, never a hole as an
// area of its own; the merger and InsertHole put the same rings together.
TEST(PolyClipper, HolesTouchingTheirOutlineAreJoinedIn)
{
    const struct {
        const char* Name;
        std::vector<std::vector<TRPoint>> Holes;
        double Area;
    } Cases[] = {
        {"vertex on the left edge", {{{0, 5}, {5, 8}, {5, 2}}}, 85},
        {"vertex on the right edge", {{{5, 2}, {5, 8}, {10, 5}}}, 85},
        {"vertex on the top edge", {{{3, 5}, {5, 10}, {7, 5}}}, 90},
        {"at the outline's corner", {{{0, 0}, {2, 5}, {5, 2}}}, 100 - 10.5},
        {"two holes touching each other", {{{2, 3}, {2, 7}, {5, 5}}, {{5, 5}, {8, 7}, {8, 3}}}, 88},
        {"a hole touching the edge and another hole", {{{0, 5}, {3, 7}, {3, 3}}, {{3, 3}, {6, 1}, {6, 5}}}, 100 - 6 - 6},
    };
    TPolyClipper Clipper;
    for (const TRPoint Shift : {RPoint(0, 0), RPoint(5e5, 6.5e6)}) {
        for (const auto& C : Cases) {
            SCOPED_TRACE(std::string(C.Name) + (Shift.x != 0 ? " shifted" : ""));
            const TGeometry Outline = Square(Shift.x, Shift.y, 10);
            std::vector<TGeometry> Holes;
            for (const auto& Ring : C.Holes) {
                TGeometry H(gsPolygon, hdRelative);
                for (const TRPoint& P : Ring)
                    H.Add(Shift.x + P.x, Shift.y + P.y, 0, NoGroundLevel);
                Holes.push_back(H);
            }
            // Cut out one after the other.
            TGeometry Cut = Outline;
            for (const TGeometry& H : Holes) {
                ASSERT_TRUE(Clipper.Clip(Cut, H, cmDifference));
                ASSERT_EQ(Clipper.Clippings().Count(), 1);
                Cut = *Clipper.Clippings().Items(0);
            }
            EXPECT_NEAR(Cut.Area(), C.Area, 1e-6);
            EXPECT_TRUE(Cut.IsClockwise());
            for (const TGeometry& H : Holes) {
                const TRPoint Mid = H.Centroid();
                EXPECT_FALSE(Cut.IsPointInside(Mid)) << Mid.x - Shift.x << ", " << Mid.y - Shift.y;
            }
            EXPECT_TRUE(Cut.IsPointInside(Shift.x + 9, Shift.y + 1));

            // The same rings through the merger, and joined in directly.
            TMultiPartMerger Merger;
            Merger.Add(Outline);
            for (const TGeometry& H : Holes)
                Merger.Add(H);
            EXPECT_TRUE(Merger.MergeParts());
            ASSERT_EQ(Merger.Count(), 1);
            EXPECT_NEAR(Merger.Polygon(0).Area(), C.Area, 1e-6);
            TGeometry Joined = Outline;
            for (TGeometry H : Holes)
                ASSERT_TRUE(Joined.InsertHole(H));
            EXPECT_NEAR(Joined.Area(), C.Area, 1e-6);
            for (const TGeometry& H : Holes)
                EXPECT_FALSE(Joined.IsPointInside(H.Centroid()));
        }
    }
}

// A hole joined into its outline runs along a bridge twice; the bridge is
// no cut: the rectangle (0,0)-(40,10) with the hole (30,4)-(32,6), bridged
// along y = 4, clipped by an area with three 0.1 wide slits from the top
// down to y = 2 stays one region, and so does its difference with a square
// over the bridge.
TEST(PolyClipper, BridgesAreNoCuts)
{
    for (const TRPoint Shift : {RPoint(0, 0), RPoint(5e5, 6.5e6)}) {
        SCOPED_TRACE(Shift.x);
        TGeometry Holed = Geo(gsPolygon, {{Shift.x, Shift.y}, {Shift.x, Shift.y + 10}, {Shift.x + 40, Shift.y + 10},
                                {Shift.x + 40, Shift.y}});
        TGeometry Hole = Square(Shift.x + 30, Shift.y + 4, 2);
        ASSERT_TRUE(Holed.InsertHole(Hole));
        TGeometry Comb(gsPolygon, hdRelative);
        Comb.Add(Shift.x - 1, Shift.y - 1, 0, NoGroundLevel);
        Comb.Add(Shift.x - 1, Shift.y + 11, 0, NoGroundLevel);
        for (const double x : {5.0, 15.0, 25.0}) {
            Comb.Add(Shift.x + x, Shift.y + 11, 0, NoGroundLevel);
            Comb.Add(Shift.x + x, Shift.y + 2, 0, NoGroundLevel);
            Comb.Add(Shift.x + x + 0.1, Shift.y + 2, 0, NoGroundLevel);
            Comb.Add(Shift.x + x + 0.1, Shift.y + 11, 0, NoGroundLevel);
        }
        Comb.Add(Shift.x + 41, Shift.y + 11, 0, NoGroundLevel);
        Comb.Add(Shift.x + 41, Shift.y - 1, 0, NoGroundLevel);
        TPolyClipper Clipper;
        ASSERT_TRUE(Clipper.Clip(Holed, Comb, cmIntersect));
        EXPECT_EQ(Clipper.Clippings().Count(), 1);
        EXPECT_NEAR(TotalArea(Clipper.Clippings()), 400 - 4 - 3 * 0.1 * 8, 1e-6);
        ASSERT_TRUE(Clipper.Clip(Holed, Square(Shift.x + 10, Shift.y + 3, 2), cmDifference));
        EXPECT_EQ(Clipper.Clippings().Count(), 1);
        EXPECT_NEAR(TotalArea(Clipper.Clippings()), 400 - 4 - 4, 1e-6);
        // The clip area may carry the hole too.
        ASSERT_TRUE(Clipper.Clip(Square(Shift.x + 20, Shift.y + 2, 14), Holed, cmIntersect));
        EXPECT_EQ(Clipper.Clippings().Count(), 1);
        EXPECT_NEAR(TotalArea(Clipper.Clippings()), 14 * 8 - 4, 1e-6);
    }
}

// Either argument may be one of the pieces of the clipper's last result.
TEST(PolyClipper, ArgumentsOwnedByTheLastResult)
{
    TPolyClipper Clipper;
    ASSERT_TRUE(Clipper.Clip(Square(0, 0, 10), Square(5, 5, 10), cmUnion));
    ASSERT_TRUE(Clipper.Clip(*Clipper.Clippings().Items(0), Square(0, 0, 4), cmDifference));
    ASSERT_EQ(Clipper.Clippings().Count(), 1);
    EXPECT_NEAR(Clipper.Clippings().Items(0)->Area(), 175 - 16, 1e-9);
    ASSERT_TRUE(Clipper.Clip(Square(3, 3, 3), *Clipper.Clippings().Items(0), cmIntersect));
    ASSERT_EQ(Clipper.Clippings().Count(), 1);
    EXPECT_NEAR(Clipper.Clippings().Items(0)->Area(), 9 - 1, 1e-9);
    for (TClipMode Mode : {cmIntersect, cmDifference, cmXOR, cmUnion}) {
        ASSERT_TRUE(Clipper.Clip(Square(0, 0, 10), Square(5, 5, 10), cmUnion));
        const TGeometry& Own = *Clipper.Clippings().Items(0);
        Clipper.Clip(Own, Own, Mode);
        EXPECT_NEAR(TotalArea(Clipper.Clippings()), Mode == cmIntersect || Mode == cmUnion ? 175 : 0, 1e-9);
    }

    ASSERT_TRUE(Clipper.Clip(Geo(gsPolyline, {{-5, 5}, {15, 5}}), Square(0, 0, 10), cmIntersect));
    ASSERT_TRUE(Clipper.Clip(*Clipper.Clippings().Items(0), Square(2, 0, 10), cmDifference));
    ASSERT_EQ(Clipper.Clippings().Count(), 1);
    EXPECT_VERTICES(*Clipper.Clippings().Items(0), {{0, 5}, {2, 5}});
}

// Operands without area (empty, or all vertices on a line) give no pieces:
// the library's "no edges" is not a failure.
TEST(PolyClipper, OperandsWithoutArea)
{
    const TGeometry Empty(gsPolygon, hdRelative);
    const TGeometry Flat = Geo(gsPolygon, {{0, 0}, {1, 1}, {2, 2}});
    const TGeometry Flat2 = Geo(gsPolygon, {{0, 1}, {1, 2}, {2, 3}});
    const TGeometry One = Geo(gsPolygon, {{5e5, 6.5e6}});
    const TGeometry Repeated = Geo(gsPolygon, {{1, 1}, {1, 1}, {1, 1}, {1, 1}});
    TPolyClipper Clipper;
    for (TClipMode Mode : {cmIntersect, cmDifference, cmXOR, cmUnion}) {
        SCOPED_TRACE(int(Mode));
        EXPECT_FALSE(Clipper.Clip(Empty, Empty, Mode));
        EXPECT_FALSE(Clipper.Clip(Flat, Flat2, Mode));
        EXPECT_FALSE(Clipper.Clip(Empty, Flat, Mode));
        EXPECT_FALSE(Clipper.Clip(One, Repeated, Mode));
        EXPECT_FALSE(Clipper.Clip(Repeated, Flat, Mode));
        EXPECT_EQ(Clipper.Clippings().Count(), 0);
        const bool bSquareStays = Mode != cmIntersect;
        EXPECT_EQ(Clipper.Clip(Square(0, 0, 1), Empty, Mode), bSquareStays);
        EXPECT_NEAR(TotalArea(Clipper.Clippings()), bSquareStays ? 1 : 0, 1e-12);
        EXPECT_EQ(Clipper.Clip(Empty, Square(0, 0, 1), Mode), Mode == cmXOR || Mode == cmUnion);
    }
    EXPECT_EQ(Empty.Divide()->Count(), 0);
    EXPECT_EQ(Flat.Divide()->Count(), 0);
    EXPECT_EQ(Flat.Divide(4)->Count(), 0);
    EXPECT_FALSE(Flat.IntersectsWith(Flat2));
    EXPECT_FALSE(Empty.IntersectsWith(Square(0, 0, 1)));
    EXPECT_FALSE(Square(0, 0, 1).IntersectsWith(Empty));
}

TEST(PolyClipper, PiecesKeepTheInputsShapeHeightsAndCoordinates)
{
    // Far from the origin, with heights: pieces come back in the input's
    // coordinates, with z and g of the input's first vertex.
    TGeometry Rect(gsRectangle, hdRelative);
    for (const TRPoint& P : {RPoint(5e5, 6.5e6), RPoint(5e5, 6.5e6 + 10), RPoint(5e5 + 10, 6.5e6 + 10),
                             RPoint(5e5 + 10, 6.5e6)})
        Rect.Add(P.x, P.y, 7, 3);
    const TGeometry Area = Square(5e5 + 5, 6.5e6 - 1, 12);
    TPolyClipper Clipper;
    ASSERT_TRUE(Clipper.Clip(Rect, Area, cmIntersect));
    const TGeometry& Piece = *Clipper.Clippings().Items(0);
    EXPECT_EQ(Piece.Shape(), gsRectangle);
    EXPECT_TRUE(Piece.Bounds().SameAs(RRectCoords(5e5 + 5, 6.5e6, 5e5 + 10, 6.5e6 + 10)));
    for (const TGeoPoint& P : Piece) {
        EXPECT_EQ(double(P.z), 7);
        EXPECT_EQ(double(P.g), 3);
    }
    // The arguments stay as they were.
    EXPECT_EQ(double(Rect.First().x), 5e5);
    EXPECT_EQ(double(Area.First().x), 5e5 + 5);
}

TEST(PolyClipper, PiecesOfARectangleAreRectanglesOnlyWhenTheyAreOne)
{
    const TGeometry Rect = Geo(gsRectangle, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    struct TCase {
        const char* Name;
        TGeometry Area;
        TClipMode Mode;
        TGeoShape Shape;
        int Vertices;
    };
    const TCase Cases[] = {
        {"triangle", Geo(gsPolygon, {{-5, -5}, {5, 15}, {15, -5}}), cmIntersect, gsPolygon, 0},
        {"corner triangle", Geo(gsPolygon, {{0, 0}, {0, 10}, {10, 0}}), cmIntersect, gsPolygon, 3},
        {"right half", Square(5, -1, 12), cmIntersect, gsRectangle, 4},
        {"corner cut out", Square(5, 5, 10), cmDifference, gsPolygon, 6},
        {"tilted square", Geo(gsPolygon, {{5, -2}, {-2, 5}, {5, 12}, {12, 5}}), cmIntersect, gsPolygon, 8},
    };
    TPolyClipper Clipper;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        ASSERT_TRUE(Clipper.Clip(Rect, C.Area, C.Mode));
        ASSERT_EQ(Clipper.Clippings().Count(), 1);
        const TGeometry& Piece = *Clipper.Clippings().Items(0);
        EXPECT_EQ(Piece.Shape(), C.Shape);
        if (C.Vertices > 0) {
            EXPECT_EQ(Piece.Count(), C.Vertices);
        }
        EXPECT_EQ(Piece.IsRectangle(), C.Shape == gsRectangle);
    }
    // Dividing goes through the clipper: the halves of a rectangle are
    // rectangles, the halves of a triangle made of a rectangle's piece are not.
    const std::unique_ptr<TGeometryList> Halves = Rect.Divide();
    ASSERT_EQ(Halves->Count(), 2);
    for (const TGeometry* Half : Halves->ItemValues())
        EXPECT_EQ(Half->Shape(), gsRectangle);
    TGeometry Wedge = Geo(gsRectangle, {{0, 0}, {0, 10}, {10, 0}});
    const std::unique_ptr<TGeometryList> WedgeHalves = Wedge.Divide();
    ASSERT_EQ(WedgeHalves->Count(), 2);
    for (const TGeometry* Half : WedgeHalves->ItemValues())
        EXPECT_EQ(Half->Shape(), gsPolygon) << Half->Count();
}

TEST(PolyClipper, SelfCrossingRingsAreReadEvenOdd)
{
    // A bow tie clipped by a square that covers it keeps both lobes, and a
    // bow-tie area keeps both lobes of the input (two triangles of area 25).
    const TGeometry BowTie = Geo(gsPolygon, {{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    TPolyClipper Clipper;
    ASSERT_TRUE(Clipper.Clip(BowTie, Square(-1, -1, 12), cmIntersect));
    EXPECT_NEAR(TotalArea(Clipper.Clippings()), 50, 1e-9);
    ASSERT_TRUE(Clipper.Clip(Square(0, 0, 10), BowTie, cmIntersect));
    EXPECT_NEAR(TotalArea(Clipper.Clippings()), 50, 1e-9);
    ASSERT_TRUE(Clipper.Clip(Square(0, 0, 10), BowTie, cmDifference));
    EXPECT_NEAR(TotalArea(Clipper.Clippings()), 50, 1e-9);
    // A pentagram: its centre, wound twice, is outside.
    TGeometry Star(gsPolygon, hdRelative);
    for (int i = 0; i < 5; ++i)
        Star.Add(10 * std::cos(GeoPi / 2 + i * 4 * GeoPi / 5), 10 * std::sin(GeoPi / 2 + i * 4 * GeoPi / 5), 0,
                 NoGroundLevel);
    EXPECT_FALSE(Clipper.Clip(Star, Square(-1, -1, 2), cmIntersect));
}

// Pieces that overlap, one with a hole joined in and one turned the other
// way, at the origin and at map coordinates: the union counts the overlap
// once and keeps the hole, 100 - 4 + 60 - 20 + 4 = 140, where reading them
// as one set by the even-odd rule leaves the overlap out (120).
TEST(PolyClipper, UniteCountsOverlapsOnceAndKeepsHoles)
{
    for (const TRPoint O : {TRPoint{0, 0}, TRPoint{5e5, 6.5e6}}) {
        SCOPED_TRACE(O.x);
        const auto Moved = [&O](TGeometry G) {
            G.Move(O.x, O.y, 0, 0);
            return G;
        };
        TPolyClipper Clipper;
        ASSERT_TRUE(Clipper.Clip(Moved(Square(0, 0, 10)), Moved(Square(2, 2, 2)), cmDifference));
        ASSERT_EQ(Clipper.Clippings().Count(), 1);
        const TGeometry Holed = *Clipper.Clippings().Items(0);
        const TGeometry Beside = Moved(Geo(gsPolygon, {{8, 0}, {8, 10}, {14, 10}, {14, 0}}));
        const TGeometry Apart = Moved(Geo(gsPolygon, {{20, 20}, {22, 20}, {22, 22}, {20, 22}}));
        ASSERT_NE(Beside.IsClockwise(), Apart.IsClockwise());

        ASSERT_TRUE(Clipper.Unite({&Holed, &Beside, &Apart}));
        EXPECT_NEAR(TotalArea(Clipper.Clippings()), 140, 1e-6);
        EXPECT_EQ(Clipper.Clippings().Count(), 2);
        const auto Inside = [&Clipper, &O](double x, double y) {
            for (int i = 0; i < Clipper.Clippings().Count(); ++i)
                if (Clipper.Clippings().Items(i)->IsPointInside({O.x + x, O.y + y}))
                    return true;
            return false;
        };
        EXPECT_FALSE(Inside(3, 3));
        EXPECT_TRUE(Inside(9, 5));
        EXPECT_TRUE(Inside(21, 21));

        ASSERT_TRUE(Clipper.Clip({&Holed, &Beside, &Apart}, {}, cmUnion));
        EXPECT_NEAR(TotalArea(Clipper.Clippings()), 120, 1e-6);
    }
}

TEST(PolyClipper, RefusedShapesAndLineModes)
{
    TPolyClipper Clipper;
    const TGeometry Area = Square(0, 0, 10);
    ASSERT_TRUE(Clipper.Clip(Square(2, 2, 2), Area, cmIntersect));
    // Unaccepted shapes give false without pieces and without raising.
    EXPECT_FALSE(Clipper.Clip(Geo(gsPoint, {{1, 1}}), Area, cmIntersect));
    EXPECT_EQ(Clipper.Clippings().Count(), 0);
    EXPECT_FALSE(Clipper.Clip(Geo(gsWindow, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}), Area, cmIntersect));
    EXPECT_FALSE(Clipper.Clip(Square(2, 2, 2), Geo(gsPolyline, {{0, 0}, {5, 5}, {5, 0}}), cmIntersect));

    const TGeometry Line = Geo(gsPolyline, {{-5, 5}, {15, 5}});
    ASSERT_TRUE(Clipper.Clip(Line, Area, cmIntersect));
    for (TClipMode Mode : {cmXOR, cmUnion}) {
        try {
            Clipper.Clip(Line, Area, Mode);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidOperation& E) {
            EXPECT_EQ(E.Message(), "TPolyClipper - operations [cmXOR, cmUnion] not supported for lines types");
        }
        EXPECT_EQ(Clipper.Clippings().Count(), 0);
    }
}

TEST(PolyClipper, FailureOfTheLibraryIsReported)
{
    // A coordinate the library cannot hold raises instead of giving a
    // partial or empty answer; no pieces remain.
    TPolyClipper Clipper;
    ASSERT_TRUE(Clipper.Clip(Square(2, 2, 2), Square(0, 0, 10), cmIntersect));
    const TGeometry Bad = Geo(gsPolygon, {{0, 0}, {0, 1}, {std::numeric_limits<double>::quiet_NaN(), 1}});
    EXPECT_THROW(Clipper.Clip(Bad, Square(0, 0, 10), cmIntersect), EPolygonClipError);
    EXPECT_EQ(Clipper.Clippings().Count(), 0);
    const TGeometry Far = Geo(gsPolygon, {{0, 0}, {0, 1}, {1e300, 1}});
    EXPECT_THROW(Clipper.Clip(Square(0, 0, 10), Far, cmUnion), EPolygonClipError);
    EXPECT_EQ(Clipper.Clippings().Count(), 0);
}

TEST(PolyClipper, Polylines)
{
    TPolyClipper Clipper;
    const TGeometry Area = Square(0, 0, 10);
    const TGeometry Through = Geo(gsPolyline, {{-5, 5}, {2, 5}, {8, 6}, {15, 6}}, 4);

    ASSERT_TRUE(Clipper.Clip(Through, Area, cmIntersect));
    ASSERT_EQ(Clipper.Clippings().Count(), 1);
    EXPECT_VERTICES(*Clipper.Clippings().Items(0), {{0, 5}, {2, 5}, {8, 6}, {10, 6}});
    EXPECT_EQ(Clipper.Clippings().Items(0)->Shape(), gsPolyline);
    EXPECT_EQ(double(Clipper.Clippings().Items(0)->GetPoint(0).z), 4);

    ASSERT_TRUE(Clipper.Clip(Through, Area, cmDifference));
    ASSERT_EQ(Clipper.Clippings().Count(), 2);
    EXPECT_VERTICES(*Clipper.Clippings().Items(0), {{-5, 5}, {0, 5}});
    EXPECT_VERTICES(*Clipper.Clippings().Items(1), {{10, 6}, {15, 6}});

    const TGeometry Inside = Geo(gsPolyline, {{1, 1}, {2, 5}, {8, 6}});
    ASSERT_TRUE(Clipper.Clip(Inside, Area, cmIntersect));
    ASSERT_EQ(Clipper.Clippings().Count(), 1);
    EXPECT_TRUE(Clipper.Clippings().Items(0)->SameAs(Inside, true));
    EXPECT_FALSE(Clipper.Clip(Inside, Area, cmDifference));

    // Starting on the edge: kept from the first vertex.
    ASSERT_TRUE(Clipper.Clip(Geo(gsLine, {{0, 5}, {5, 5}}), Area, cmIntersect));
    ASSERT_EQ(Clipper.Clippings().Count(), 1);
    EXPECT_VERTICES(*Clipper.Clippings().Items(0), {{0, 5}, {5, 5}});

    // A stretch inside shorter than 1e-4 is dropped.
    EXPECT_FALSE(Clipper.Clip(Geo(gsPolyline, {{-1, 5}, {0.00002, 5}, {-1, 6}}), Area, cmIntersect));
}

TEST(PolyClipper, PolylineVerticesOnTheBorder)
{
    TPolyClipper Clipper;
    const TGeometry Area = Square(0, 0, 10);
    // Entering exactly at a vertex on the bottom edge, then leaving and
    // entering again: the stretches inside are kept, those outside are not.
    const TGeometry Zigzag =
        Geo(gsPolyline, {{1, -1}, {2, 1}, {3, -1}, {4, 0}, {5, 1}, {6, -1}, {7, 1}});
    ASSERT_TRUE(Clipper.Clip(Zigzag, Area, cmIntersect));
    ASSERT_EQ(Clipper.Clippings().Count(), 3);
    EXPECT_VERTICES(*Clipper.Clippings().Items(0), {{1.5, 0}, {2, 1}, {2.5, 0}});
    EXPECT_VERTICES(*Clipper.Clippings().Items(1), {{4, 0}, {5, 1}, {5.5, 0}});
    EXPECT_VERTICES(*Clipper.Clippings().Items(2), {{6.5, 0}, {7, 1}});
    ASSERT_TRUE(Clipper.Clip(Zigzag, Area, cmDifference));
    ASSERT_EQ(Clipper.Clippings().Count(), 3);
    EXPECT_VERTICES(*Clipper.Clippings().Items(1), {{2.5, 0}, {3, -1}, {4, 0}});

    // Touching the border from inside: both stretches are kept, meeting at
    // the border.
    const TGeometry Touch = Geo(gsPolyline, {{2, 5}, {4, 0}, {6, 5}});
    ASSERT_TRUE(Clipper.Clip(Touch, Area, cmIntersect));
    ASSERT_EQ(Clipper.Clippings().Count(), 2);
    EXPECT_VERTICES(*Clipper.Clippings().Items(0), {{2, 5}, {4, 0}});
    EXPECT_VERTICES(*Clipper.Clippings().Items(1), {{4, 0}, {6, 5}});
    EXPECT_FALSE(Clipper.Clip(Touch, Area, cmDifference));
}

// Random polygons of 3 to 12 vertices around a centre, no two neighbours
// more than 0.56 of a turn apart as seen from it, so that they are simple.
TGeometry RandomPolygon(std::mt19937& Rng, double Dx, double Dy)
{
    std::uniform_real_distribution<double> Centre(0, 10), Radius(0.5, 4), Unit(0, 1);
    std::uniform_int_distribution<int> Count(3, 12);
    const int n = Count(Rng);
    const double Cx = Centre(Rng), Cy = Centre(Rng);
    TGeometry G(gsPolygon, hdRelative);
    for (int i = 0; i < n; ++i) {
        const double A = (i + 0.4 * Unit(Rng)) * GeoTwoPi / n;
        const double R = Radius(Rng);
        G.Add(Dx + Cx + R * std::cos(A), Dy + Cy + R * std::sin(A), 0, NoGroundLevel);
    }
    return G;
}

// A pair to clip: A (its outline less the hole, when there is one) and B.
struct TPair {
    TGeometry Outline;
    std::optional<TGeometry> Hole;
    TGeometry A, B;
};

// Pairs made by Make at the origin and at map coordinates, clipped in all
// four modes: the areas add up within Relative (A∩B + A−B = A,
// A∪B = A + B − A∩B, A xor B = A∪B − A∩B) and agree with GEOS, no piece is
// a hole (every piece clockwise with an area) and no region comes in more
// pieces than GEOS has polygons.
template <class TMake>
void ExpectPairsAgree(double Relative, TMake Make)
{
#if defined(__SANITIZE_ADDRESS__)
    const int Pairs = 200;
#else
    const int Pairs = 1000;
#endif
    const TGeosOracle Geos;
    TPolyClipper Clipper;
    for (const TRPoint Shift : {RPoint(0, 0), RPoint(5e5, 6.5e6)}) {
        std::mt19937 Rng(20261214);
        int Failures = 0;
        for (int k = 0; k < Pairs && Failures < 5; ++k) {
            const TPair P = Make(Rng, Shift, Clipper);
            const double AreaA = P.A.Area(), AreaB = P.B.Area(), Scale = AreaA + AreaB;
            double Areas[4];
            for (TClipMode Mode : {cmIntersect, cmDifference, cmXOR, cmUnion}) {
                const bool Any = Clipper.Clip(P.A, P.B, Mode);
                const TGeometryList& Pieces = Clipper.Clippings();
                Areas[Mode] = TotalArea(Pieces);
                const TGeosOracle::TResult Want = Geos.Boolean(P.Outline, P.Hole ? &*P.Hole : nullptr, P.B, Mode);
                bool Ok = Any == (Pieces.Count() > 0) && Pieces.Count() <= Want.Polygons &&
                          std::fabs(Areas[Mode] - Want.Area) <= 1e-6 * Scale;
                for (int i = 0; i < Pieces.Count(); ++i)
                    Ok = Ok && Pieces.Items(i)->IsClockwise() && Pieces.Items(i)->Area() > 0;
                if (!Ok) {
                    ++Failures;
                    ADD_FAILURE() << "pair " << k << " mode " << int(Mode) << " shift " << Shift.x << ": "
                                  << Pieces.Count() << " pieces of " << Areas[Mode] << ", GEOS " << Want.Polygons
                                  << " of " << Want.Area;
                }
            }
            EXPECT_NEAR(Areas[cmIntersect] + Areas[cmDifference], AreaA, Relative * AreaA) << "pair " << k;
            EXPECT_NEAR(Areas[cmUnion], AreaA + AreaB - Areas[cmIntersect], Relative * Scale) << "pair " << k;
            EXPECT_NEAR(Areas[cmXOR], Areas[cmUnion] - Areas[cmIntersect], Relative * Scale) << "pair " << k;
        }
    }
}

// Crossings of sides at random angles round to the spacing of doubles at
// map coordinates, about 1e-9 m: on these small polygons that is a few 1e-9
// of their areas.
TEST(PolyClipper, RandomPairsAgreeWithAnIndependentLibrary)
{
    ExpectPairsAgree(1e-8, [](std::mt19937& Rng, const TRPoint& Shift, TPolyClipper&) {
        TGeometry A = RandomPolygon(Rng, Shift.x, Shift.y);
        TGeometry B = RandomPolygon(Rng, Shift.x, Shift.y);
        return TPair{A, std::nullopt, A, B};
    });
}

// A star of up to 8 vertices on the integer grid round a grid centre, in
// the 8 directions of the grid (diagonals may be left out), at 1 to 3 steps:
// always simple, often with collinear vertices, and pairs of them round
// nearby centres share vertices and edges.
TGeometry GridStar(std::mt19937& Rng, const TRPoint& Shift, int Cx, int Cy)
{
    static constexpr int Dir[8][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    std::uniform_int_distribution<int> Steps(1, 3), Skip(0, 2);
    TGeometry G(gsPolygon, hdRelative);
    for (int k = 0; k < 8; ++k) {
        if (k % 2 == 1 && Skip(Rng) == 0)
            continue;
        const int r = Steps(Rng);
        G.Add(Shift.x + Cx + r * Dir[k][0], Shift.y + Cy + r * Dir[k][1], 0, NoGroundLevel);
    }
    return G;
}

// Pairs of grid stars, a third of the first ones with a diamond hole that
// touches their outline wherever it reaches one step.
TEST(PolyClipper, GridSnappedPairsKeepTheAreaIdentities)
{
    ExpectPairsAgree(1e-9, [](std::mt19937& Rng, const TRPoint& Shift, TPolyClipper& Clipper) {
        std::uniform_int_distribution<int> Centre(3, 5), Offset(-2, 2), Third(0, 2);
        const int Cx = Centre(Rng), Cy = Centre(Rng);
        TPair P{GridStar(Rng, Shift, Cx, Cy), std::nullopt, {}, {}};
        P.B = GridStar(Rng, Shift, Cx + Offset(Rng), Cy + Offset(Rng));
        P.A = P.Outline;
        if (Third(Rng) == 0) {
            const TGeometry Diamond = Geo(gsPolygon, {{Shift.x + Cx + 1, Shift.y + Cy},
                                                      {Shift.x + Cx, Shift.y + Cy - 1},
                                                      {Shift.x + Cx - 1, Shift.y + Cy},
                                                      {Shift.x + Cx, Shift.y + Cy + 1}});
            // Where the diamond reaches the outline on both sides it cuts
            // the star in two; such a star goes without a hole.
            if (Clipper.Clip(P.Outline, Diamond, cmDifference) && Clipper.Clippings().Count() == 1) {
                P.A = *Clipper.Clippings().Items(0);
                P.Hole = Diamond;
            }
        }
        return P;
    });
}

TEST(PolyClipper, ClipsOnTwoThreadsAtDifferentScales)
{
    // Each clip takes its grid from its own coordinates: clips of small
    // and of map coordinates running at once give what they give alone.
    auto Run = [](double Dx, double Dy, std::vector<double>& Areas) {
        std::mt19937 Rng(7);
        TPolyClipper Clipper;
        for (int k = 0; k < 200; ++k) {
            const TGeometry A = RandomPolygon(Rng, Dx, Dy), B = RandomPolygon(Rng, Dx, Dy);
            Clipper.Clip(A, B, cmXOR);
            Areas.push_back(TotalArea(Clipper.Clippings()));
        }
    };
    std::vector<double> SmallAlone, LargeAlone, Small, Large;
    Run(0, 0, SmallAlone);
    Run(5e5, 6.5e6, LargeAlone);
    std::thread T1(Run, 0.0, 0.0, std::ref(Small));
    std::thread T2(Run, 5e5, 6.5e6, std::ref(Large));
    T1.join();
    T2.join();
    EXPECT_EQ(Small, SmallAlone);
    EXPECT_EQ(Large, LargeAlone);
}

TEST(MultiPartMerger, RingsInsideRingsBecomeHoles)
{
    {
        TMultiPartMerger M;
        TGeometry Inner = Square(4, 4, 2);
        Inner.Reverse();
        M.Add(Inner);
        M.Add(Square(0, 0, 10));
        EXPECT_TRUE(M.MergeParts());
        ASSERT_EQ(M.Count(), 1);
        EXPECT_NEAR(M.Polygon(0).Area(), 96, 1e-12);
        EXPECT_EQ(M.Polygon(0).Count(), 11);
        EXPECT_TRUE(M.MergeParts()) << "the same answer again";
    }
    {
        TMultiPartMerger M;
        M.Add(Square(0, 0, 1));
        M.Add(Square(2, 0, 1));
        EXPECT_FALSE(M.MergeParts());
        EXPECT_EQ(M.Count(), 2);
        EXPECT_TRUE(M.Polygon(1).SameAs(Square(2, 0, 1), true));
    }
    {
        TMultiPartMerger M;
        M.Add(Square(0, 0, 10));
        M.Add(Geo(gsPolyline, {{1, 1}, {2, 2}, {1, 2}}));
        EXPECT_FALSE(M.MergeParts());
        EXPECT_EQ(M.Count(), 1);
    }
    {
        // An island in a hole stays a polygon of its own.
        TMultiPartMerger M;
        M.Add(Square(3, 3, 1));
        M.Add(Square(2, 2, 4));
        M.Add(Square(0, 0, 10));
        M.Add(Geo(gsPolygon, {{21, 2}, {21, 4}, {23, 4}}));
        M.Add(Square(20, 0, 10));
        EXPECT_TRUE(M.MergeParts());
        ASSERT_EQ(M.Count(), 3);
        EXPECT_NEAR(M.Polygon(0).Area() + M.Polygon(1).Area() + M.Polygon(2).Area(), 100 - 16 + 1 + 100 - 2, 1e-12);
        // Adding a ring merges again from all rings.
        M.Add(Square(40, 0, 1));
        EXPECT_EQ(M.Count(), 4);
        M.Clear();
        EXPECT_EQ(M.Count(), 0);
    }
}

} // namespace

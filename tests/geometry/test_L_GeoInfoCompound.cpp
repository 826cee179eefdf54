// Compound operations of geometries and geometry lists: intersection tests,
// dividing and tiling, ear clipping, clipping and buffering, and the list's
// merge, join, tile and clip.

#include "geometry/L_GeoInfoList.h"

#include "foundation/L_Exceptions.h"
#include "geometry/L_Predicates.h"
#include "tests/geometry/geometry_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using geotest::Make;

namespace {

bool SameRect(const TRRect& A, const TRRect& B, double Eps)
{
    return A.P1().SameAs(B.P1(), Eps) && A.P2().SameAs(B.P2(), Eps);
}

TGeometry Square(double X0, double Y0, double Size, TGeoShape Shape = gsPolygon)
{
    return Make(Shape, {{X0, Y0}, {X0, Y0 + Size}, {X0 + Size, Y0 + Size}, {X0 + Size, Y0}});
}

TGeometry* Take(TGeometryList& L, const TGeometry& G, std::intptr_t Data = 0)
{
    std::unique_ptr<TGeometry> Copy = G.Clone();
    L.AddData(Copy.get(), Data);
    return Copy.release();
}

double TotalArea(const TGeometryList& L)
{
    double A = 0;
    for (const TGeometry* G : L.ItemValues())
        A += G->Area();
    return A;
}

// A star-shaped simple polygon: N vertices at sorted random angles round a
// random centre, at random radii.
TGeometry RandomStar(std::mt19937& Rng, int N)
{
    std::uniform_real_distribution<double> Angle(0, 2 * std::numbers::pi), Radius(20, 100), Centre(-500, 500);
    std::vector<double> Angles(static_cast<std::size_t>(N));
    for (double& A : Angles)
        A = Angle(Rng);
    std::sort(Angles.begin(), Angles.end());
    const double Cx = Centre(Rng), Cy = Centre(Rng);
    TGeometry G(gsPolygon, hdRelative);
    for (const double A : Angles) {
        const double R = Radius(Rng);
        G.Add(Cx + R * std::cos(A), Cy + R * std::sin(A), 0, 0);
    }
    return G;
}

// Two triangles share interior points unless a side of one has the other
// wholly on its outer side (touching along a side or at a corner is no
// overlap). Tol widens the outer side by a distance.
bool TrianglesOverlap(const TGeometry& A, const TGeometry& B, double Tol)
{
    auto Separates = [Tol](const TGeometry& S, const TGeometry& O) {
        const double Sense = S.IsClockwise() ? -1 : 1;
        for (int e = 0; e < 3; ++e) {
            const TRPoint P = S.GetPoint(e).Pos(), Q = S.GetPoint((e + 1) % 3).Pos();
            const double Len = P.DistanceTo(Q);
            bool AllOutside = true;
            for (int k = 0; k < 3 && AllOutside; ++k)
                AllOutside = Sense * Predicates::Orient2D(P, Q, O.GetPoint(k).Pos()) <= Tol * Len;
            if (AllOutside)
                return true;
        }
        return false;
    };
    return !Separates(A, B) && !Separates(B, A);
}

// Triangles of three vertices with area, no two overlapping, centres inside
// the polygon, areas adding up to the polygon's (relative AreaTol).
void ExpectTriangulation(const TGeometry& Polygon, const TGeometryList& Triangles, double OverlapTol,
                         double AreaTol = 1e-9)
{
    std::vector<TRRect> Boxes;
    for (const TGeometry* T : Triangles.ItemValues()) {
        ASSERT_EQ(T->Shape(), gsPolygon);
        ASSERT_EQ(T->Count(), 3);
        EXPECT_GT(T->Area(), 0);
        EXPECT_TRUE(Polygon.IsPointInside(T->Centroid()));
        Boxes.push_back(T->Bounds());
    }
    EXPECT_NEAR(TotalArea(Triangles), Polygon.Area(), AreaTol * Polygon.Area());
    int Overlaps = 0;
    for (int i = 0; i < Triangles.Count(); ++i)
        for (int j = i + 1; j < Triangles.Count(); ++j)
            if (Boxes[std::size_t(i)].Intersects(Boxes[std::size_t(j)]) &&
                TrianglesOverlap(*Triangles.Items(i), *Triangles.Items(j), OverlapTol))
                ++Overlaps;
    EXPECT_EQ(Overlaps, 0);
}

// The U of the tiling example, 24 square units.
TGeometry UShape()
{
    return Make(gsPolygon, {{0, 0}, {0, 4}, {2, 4}, {2, 2}, {6, 2}, {6, 4}, {8, 4}, {8, 0}});
}

} // namespace

// ---------------------------------------------------------------------------
// IntersectsWith

TEST(GeoInfoCompound, IntersectsWithByShapes)
{
    const TGeometry Sq = Square(0, 0, 10);
    const TGeometry Inner = Square(2, 2, 1);
    const TGeometry Touching = Square(10, 0, 5);                    // shares a side
    const TGeometry Far = Square(20, 20, 1);
    const TGeometry Triangle = Make(gsPolygon, {{9, 9}, {20, 20}, {20, 9}}); // bounds overlap, one corner in
    const TGeometry Beyond = Make(gsPolygon, {{5, 20}, {20, 20}, {20, 5}});  // bounds overlap, shapes apart
    const TGeometry Through = Make(gsPolyline, {{-5, 5}, {15, 5}});
    const TGeometry LineOutside = Make(gsPolyline, {{-5, 12}, {5, 11}, {15, 12}});
    const TGeometry Cross = Make(gsPolyline, {{0, -5}, {0, 5}});
    const TGeometry Apart = Make(gsPolyline, {{20, -5}, {20, 5}});
    const TGeometry EndToEnd = Make(gsLine, {{-5, 5}, {-10, 5}});   // starts where Through starts
    const TGeometry TShape = Make(gsPolyline, {{5, 5}, {5, 0}});    // ends on Through's inside
    const TGeometry PointIn = Make(gsPoint, {{5, 5}});
    const TGeometry PointOut = Make(gsPoint, {{50, 5}});
    const TGeometry Empty(gsPolygon, hdRelative);

    struct Case {
        const char* Name;
        const TGeometry& A;
        const TGeometry& B;
        bool Expected;
    } Cases[] = {
        {"square inside square", Sq, Inner, true},
        {"shared side", Sq, Touching, true},
        {"far apart", Sq, Far, false},
        {"overlapping corner", Sq, Triangle, true},
        {"bounds overlap only", Sq, Beyond, false},
        {"line through area", Through, Sq, true},
        {"area and line the other way", Sq, Through, true},
        {"line in bounds, outside", Sq, LineOutside, false},
        {"crossing lines", Through, Cross, true},
        {"lines apart", Through, Apart, false},
        {"lines sharing an end", Through, EndToEnd, true},
        {"end on the other line", Through, TShape, true},
        {"point inside area", PointIn, Sq, true},
        {"point outside area", PointOut, Sq, false},
        {"point on a line", PointIn, Through, false},
        {"empty geometry", Empty, Sq, false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(C.A.IntersectsWith(C.B), C.Expected) << C.Name;
}

// ---------------------------------------------------------------------------
// Divide

TEST(GeoInfoCompound, DivideCutsAcrossTheLongerSide)
{
    struct Case {
        double W, H;
        TRRect First, Second;
    } Cases[] = {
        {10, 4, {3, 1, 8, 5}, {8, 1, 13, 5}},
        {4, 10, {3, 1, 7, 6}, {3, 6, 7, 11}},
        {4, 4, {3, 1, 7, 3}, {3, 3, 7, 5}}, // a square is cut across
    };
    for (const Case& C : Cases) {
        const TGeometry R = Make(gsRectangle, {{3, 1}, {3, 1 + C.H}, {3 + C.W, 1 + C.H}, {3 + C.W, 1}});
        const auto Pieces = R.Divide();
        ASSERT_EQ(Pieces->Count(), 2) << C.W << "x" << C.H;
        EXPECT_TRUE(SameRect(Pieces->Items(0)->Bounds(), C.First, 1e-12)) << C.W << "x" << C.H;
        EXPECT_TRUE(SameRect(Pieces->Items(1)->Bounds(), C.Second, 1e-12)) << C.W << "x" << C.H;
    }
    // Shapes other than rectangles and polygons come back whole.
    const TGeometry Line = Make(gsPolyline, {{0, 0}, {10, 0}, {10, 4}});
    const auto Whole = Line.Divide();
    ASSERT_EQ(Whole->Count(), 1);
    EXPECT_TRUE(Whole->Items(0)->SameAs(Line, true));
}

TEST(GeoInfoCompound, DividedPiecesTakeTheSourceHeights)
{
    // Level: every vertex of every piece gets z and g of vertex 0.
    TGeometry Level(gsPolygon, hdRelative);
    for (const geotest::XY P : std::vector<geotest::XY>{{0, 0}, {0, 4}, {10, 4}, {10, 0}})
        Level.Add(P.x, P.y, 2, 7);
    const auto LevelPieces = Level.Divide();
    ASSERT_EQ(LevelPieces->Count(), 2);
    for (const TGeometry* Piece : LevelPieces->ItemValues())
        for (const TGeoPoint& V : *Piece) {
            EXPECT_DOUBLE_EQ(V.z, 2);
            EXPECT_DOUBLE_EQ(V.g, 7);
        }

    // Sloping with x: source vertices keep theirs, the cut takes the outline's.
    TGeometry Slope(gsPolygon, hdRelative);
    for (const geotest::XY P : std::vector<geotest::XY>{{0, 0}, {0, 4}, {10, 4}, {10, 0}})
        Slope.Add(P.x, P.y, P.x, 100 + P.x);
    const auto Pieces = Slope.Divide();
    ASSERT_EQ(Pieces->Count(), 2);
    for (const TGeometry* Piece : Pieces->ItemValues()) {
        EXPECT_EQ(Piece->HeightDef(), hdRelative);
        for (const TGeoPoint& V : *Piece) {
            const double X = V.x, Z = V.z, G = V.g;
            EXPECT_NEAR(Z, X, 1e-9) << X;
            EXPECT_NEAR(G, 100 + X, 1e-9) << X;
        }
    }
}

TEST(GeoInfoCompound, DivideByVertexLimitNeedsFourAndEnds)
{
    const TGeometry U = UShape();
    for (const int Max : {3, 0, -1})
        EXPECT_THROW((void)U.Divide(Max), EInvalidArgument) << Max;

    // Where a slanted side meets another side, the half holding that corner
    // keeps 5 vertices however small it gets: the halving stops at the depth
    // limit and keeps such pieces, which are then tiny.
    const TGeometry Slanted = Make(gsPolygon, {{0, 0}, {0, 7}, {3.3, 10}, {10, 10}, {10, 1}, {7, 0}});
    const auto Pieces = Slanted.Divide(4);
    EXPECT_NEAR(TotalArea(*Pieces), Slanted.Area(), 1e-9 * Slanted.Area());
    EXPECT_LT(Pieces->Count(), 4 * 6 * TGeometry::MaxDivideDepth);
    for (const TGeometry* P : Pieces->ItemValues()) {
        if (P->Count() > 4) {
            EXPECT_LT(std::max(P->Bounds().Width(), P->Bounds().Height()), 1e-4);
        }
    }
}

// ---------------------------------------------------------------------------
// Triangles

TEST(GeoInfoCompound, ConvexPolygonsGiveNMinusTwoTriangles)
{
    for (const int N : {3, 4, 7, 50}) {
        for (const bool Clockwise : {false, true}) {
            TGeometry G(gsPolygon, hdRelative);
            for (int k = 0; k < N; ++k) {
                const double A = (Clockwise ? -2 : 2) * std::numbers::pi * k / N;
                G.Add(100 + 10 * std::cos(A), 50 + 10 * std::sin(A), 0, 0);
            }
            const auto T = G.SplitIntoTriangles(false);
            EXPECT_EQ(T->Count(), N - 2) << N;
            ExpectTriangulation(G, *T, 0);
        }
    }
    EXPECT_EQ(Make(gsPolygon, {{0, 0}, {1, 1}}).SplitIntoTriangles(true)->Count(), 0);
}

TEST(GeoInfoCompound, CollinearVerticesAreClippedWithoutSlivers)
{
    // A square with a vertex in the middle of each side and two more on the
    // bottom: 10 vertices, 6 of them collinear.
    const TGeometry G =
        Make(gsPolygon, {{0, 0}, {0, 2}, {0, 4}, {2, 4}, {4, 4}, {4, 2}, {4, 0}, {3, 0}, {2, 0}, {1, 0}});
    EXPECT_EQ(G.CollinearVertices(), (std::vector<int>{1, 3, 5, 7, 8, 9}));
    const auto T = G.SplitIntoTriangles(false);
    EXPECT_EQ(T->Count(), 8);
    ExpectTriangulation(G, *T, 0);

    // An open line: the end vertices are never collinear.
    EXPECT_EQ(Make(gsPolyline, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}).CollinearVertices(), (std::vector<int>{1, 2}));
}

TEST(GeoInfoCompound, EarTest)
{
    // A clockwise arrow notched at vertex 2.
    const TGeometry G = Make(gsPolygon, {{0, 0}, {0, 10}, {3, 5}, {10, 10}, {10, 0}});
    ASSERT_TRUE(G.IsClockwise());
    struct Case {
        const char* Name;
        int i;
        double Bound;
        bool Clockwise;
        bool Ear;
    } Cases[] = {
        {"reflex vertex", 2, 1e99, true, false},
        {"ear", 4, 1e99, true, true},
        {"diagonal (10,10)-(0,0) not below the bound", 4, 14.1, true, false},
        {"orientation of the other sense", 4, 1e99, false, false},
        {"vertex 2 inside", 0, 1e99, true, false},
        {"ear next to the notch", 1, 1e99, true, true},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(G.EarAt(C.i, C.Bound, C.Clockwise) != nullptr, C.Ear) << C.Name;
    const auto Ear = G.EarAt(4, 1e99, true);
    ASSERT_NE(Ear, nullptr);
    EXPECT_EQ(Ear->Shape(), gsPolygon);
    geotest::ExpectPositions(*Ear, {{10, 10}, {10, 0}, {0, 0}});
    EXPECT_THROW((void)G.EarAt(5, 1e99, true), EArgumentOutOfRangeException);

    // A vertex on the triangle's side does not block the ear.
    const TGeometry OnSide = Make(gsPolygon, {{0, 0}, {0, 10}, {5, 5}, {10, 10}, {10, 0}});
    EXPECT_NE(OnSide.EarAt(4, 1e99, true), nullptr);
}

TEST(GeoInfoCompound, EarClippingOfRandomSimplePolygons)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr int Polygons = 30;
#else
    constexpr int Polygons = 200;
#endif
    std::mt19937 Rng(20261214);
    for (int p = 0; p < Polygons; ++p) {
        const TGeometry G = RandomStar(Rng, 300);
        const auto T = G.SplitIntoTriangles(false);
        EXPECT_EQ(T->Count(), 298) << "polygon " << p;
        ExpectTriangulation(G, *T, 0);
        if (HasFailure())
            FAIL() << "polygon " << p;
    }
}

TEST(GeoInfoCompound, TiledTriangulationOfALargePolygon)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr int Vertices = 800;
#else
    constexpr int Vertices = 2000;
#endif
    std::mt19937 Rng(17);
    const TGeometry G = RandomStar(Rng, Vertices);
    const auto T = G.SplitIntoTriangles(true);
    // The clipper puts the cut vertices on its grid (about 1e-7 here), so
    // pieces touch within that and the area is kept to about 1e-8.
    ExpectTriangulation(G, *T, 1e-7, 1e-7);
}

// ---------------------------------------------------------------------------
// Clipping and buffers of one geometry

TEST(GeoInfoCompound, ClipWithAndBuffer)
{
    const TGeometry Sq = Square(0, 0, 10);
    const auto Cut = Sq.ClipWith(Square(5, 5, 10), cmIntersect);
    ASSERT_EQ(Cut->Count(), 1);
    EXPECT_NEAR(Cut->Items(0)->Area(), 25, 1e-9);
    EXPECT_TRUE(Cut->OwnsItems());
    EXPECT_EQ(Make(gsPoint, {{1, 1}}).ClipWith(Sq, cmIntersect)->Count(), 0);
    EXPECT_THROW((void)Make(gsPolyline, {{1, 1}, {2, 2}}).ClipWith(Sq, cmUnion), EInvalidOperation);

    const auto Buffer = Sq.GetBuffer(1);
    ASSERT_EQ(Buffer->Count(), 1);
    const TRRect B = Buffer->Items(0)->Bounds();
    EXPECT_TRUE(SameRect(B, TRRect{-1, -1, 11, 11}, 1e-3));
    EXPECT_TRUE(Sq.IsInside(*Buffer->Items(0)));
    EXPECT_GT(Buffer->Items(0)->Area(), 140);
    EXPECT_LE(Buffer->Items(0)->Area(), 144 + 1e-3);
}

// ---------------------------------------------------------------------------
// List operations

TEST(GeoInfoCompoundList, MergePolygons)
{
    {
        TGeometryList L(true);
        Take(L, Square(0, 0, 2));
        Take(L, Make(gsPolyline, {{0, 5}, {9, 5}}));
        Take(L, Square(1, 1, 2));
        L.MergePolygons();
        ASSERT_EQ(L.Count(), 2);
        EXPECT_NEAR(L.Items(0)->Area(), 7, 1e-9);
        EXPECT_EQ(L.Items(1)->Shape(), gsPolyline);
        EXPECT_EQ(L.Quad()->Count(), 2);
    }
    {
        // A chain: the merged polygon is tried again and takes the third.
        TGeometryList L(true);
        Take(L, Square(0, 0, 2));
        Take(L, Square(4, 4, 2));
        Take(L, Square(1.5, 1.5, 3));
        L.MergePolygons();
        ASSERT_EQ(L.Count(), 1);
        EXPECT_NEAR(L.Items(0)->Area(), 4 + 4 + 9 - 0.25 - 0.25, 1e-9);
    }
    {
        // Squares touching at one corner stay apart (and the merge ends).
        TGeometryList L(true);
        Take(L, Square(0, 0, 2));
        Take(L, Square(2, 2, 2));
        L.MergePolygons();
        ASSERT_EQ(L.Count(), 2);
        EXPECT_NEAR(TotalArea(L), 8, 1e-9);
    }
    TGeometryList Shared(false);
    TGeometry A = Square(0, 0, 2), B = Square(1, 1, 2);
    Shared.Add(&A);
    Shared.Add(&B);
    try {
        Shared.MergePolygons();
        FAIL();
    } catch (const EInvalidOp& E) {
        EXPECT_EQ(E.Message(),
                  QStringLiteral("TGeometryList.MergePolygons - can only be performed if OwnsContents = True"));
    }
    EXPECT_EQ(Shared.Count(), 2);
}

TEST(GeoInfoCompoundList, JoinLines)
{
    TGeometryList L(true);
    Take(L, Make(gsPolyline, {{0, 0}, {1, 0}}), 4);
    Take(L, Square(5, 5, 1), 9);
    Take(L, Make(gsPolyline, {{1, 0}, {2, 0}}), 4);
    L.JoinLines();
    ASSERT_EQ(L.Count(), 2);
    EXPECT_EQ(L.Items(0)->Shape(), gsPolygon);
    EXPECT_EQ(L.Data(0), 9);
    geotest::ExpectPositions(*L.Items(1), {{0, 0}, {1, 0}, {2, 0}});
    EXPECT_EQ(L.Data(1), 0);

    TGeometryList Shared(false);
    try {
        Shared.JoinLines();
        FAIL();
    } catch (const EInvalidOp& E) {
        EXPECT_EQ(E.Message(),
                  QStringLiteral("TGeometryList.JoinLines - can only be performed if OwnsContents = True"));
    }
}

TEST(GeoInfoCompoundList, TileTheUShape)
{
    const TGeometry U = UShape();
    TGeometry Line(gsPolyline, hdRelative);
    for (int k = 0; k < 10; ++k)
        Line.Add(k, 10 + (k % 2), 0, 0);
    TGeometryList L(true);
    Take(L, U, 42);
    Take(L, Line, 7);

    EXPECT_THROW(L.Tile(3), EInvalidArgument);
    ASSERT_EQ(L.Count(), 2);

    L.Tile(4);
    ASSERT_GE(L.Count(), 3);
    EXPECT_TRUE(L.Items(0)->SameAs(Line, true));
    EXPECT_EQ(L.Data(0), 7);
    double Area = 0;
    for (int i = 1; i < L.Count(); ++i) {
        const TGeometry& Piece = *L.Items(i);
        EXPECT_LE(Piece.Count(), 4);
        EXPECT_EQ(L.Data(i), 42);
        EXPECT_TRUE(Piece.IsInside(U));
        // The first cut runs at x = 4: no piece reaches across it.
        const TRRect B = Piece.Bounds();
        EXPECT_TRUE(B.MaxX() <= 4 + 1e-12 || B.MinX() >= 4 - 1e-12);
        Area += Piece.Area();
    }
    EXPECT_NEAR(Area, 24, 1e-9);
}

TEST(GeoInfoCompoundList, ClipWithEveryMode)
{
    const TGeometry Area = Square(0, 0, 10);
    auto MakeList = [] {
        auto L = std::make_unique<TGeometryList>(true);
        Take(*L, Square(5, 5, 10), 3);  // a quarter of it in the area
        Take(*L, Square(50, 50, 1), 8); // far away
        return L;
    };

    auto Inter = MakeList();
    Inter->ClipWith(Area, cmIntersect);
    // The far square is outside the intersection and goes.
    ASSERT_EQ(Inter->Count(), 1);
    EXPECT_TRUE(Inter->Items(0)->SameAs(Square(5, 5, 5), false));

    auto Diff = MakeList();
    Diff->ClipWith(Area, cmDifference);
    ASSERT_EQ(Diff->Count(), 2);
    EXPECT_TRUE(Diff->Items(0)->SameAs(Square(50, 50, 1), true));
    EXPECT_EQ(Diff->Data(0), 8);
    EXPECT_NEAR(Diff->Items(1)->Area(), 75, 1e-9);

    auto Union = MakeList();
    Union->ClipWith(Area, cmUnion);
    ASSERT_EQ(Union->Count(), 2);
    EXPECT_TRUE(Union->Items(0)->SameAs(Square(50, 50, 1), true));
    EXPECT_NEAR(Union->Items(1)->Area(), 175, 1e-9);
    EXPECT_EQ(Union->Data(1), 0);

    TGeometryList Shared(false);
    TGeometry Member = Square(5, 5, 10);
    Shared.Add(&Member);
    for (const TClipMode Mode : {cmIntersect, cmUnion}) {
        try {
            Shared.ClipWith(Area, Mode);
            FAIL();
        } catch (const EInvalidArgument& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("TGeometryList.AddList - requires that OwnsItems = True"));
        }
        ASSERT_EQ(Shared.Count(), 1);
    }
}

// The area may be a member of the list being clipped.
TEST(GeoInfoCompoundList, ClipWithAMemberOfTheList)
{
    const struct {
        TClipMode Mode;
        int Count;
        double Area;
    } Cases[] = {{cmIntersect, 2, 25 + 100}, {cmDifference, 1, 75}, {cmXOR, -1, 150}, {cmUnion, 1, 175}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(int(C.Mode));
        TGeometryList L(true);
        Take(L, Square(0, 0, 10), 1);
        Take(L, Square(5, 5, 10), 2);
        L.ClipWith(*L.Items(0), C.Mode);
        if (C.Count >= 0) {
            EXPECT_EQ(L.Count(), C.Count);
        }
        EXPECT_NEAR(TotalArea(L), C.Area, 1e-9);
    }
}

// Boolean operations and offsets through the clipping library's adapter.
#include "geometry/L_ClipperAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

double SignedArea(const TXYRing& R)
{
    double S = 0;
    for (std::size_t i = 0, n = R.size(); i < n; ++i) {
        const TRPoint& A = R[i];
        const TRPoint& B = R[(i + 1) % n];
        S += A.x * B.y - B.x * A.y;
    }
    return S / 2;
}

// Every ring is a polygon with its holes joined in: the shoelace sum of the
// ring is the outline's area less the holes'.
double NetArea(const TXYRingList& Rings)
{
    double S = 0;
    for (const TXYRing& R : Rings) {
        EXPECT_GT(SignedArea(R), 0) << "outlines run counter-clockwise";
        S += SignedArea(R);
    }
    return S;
}

TXYRing Square(double X0, double Y0, double Size)
{
    return {{X0, Y0}, {X0, Y0 + Size}, {X0 + Size, Y0 + Size}, {X0 + Size, Y0}};
}

TEST(ClipperAdapter, FourModesOnOverlappingSquares)
{
    const struct {
        TClipMode Mode;
        double Area;
        std::size_t Rings;
    } Cases[] = {{cmIntersect, 1, 1}, {cmDifference, 3, 1}, {cmXOR, 6, 2}, {cmUnion, 7, 1}};
    for (const auto& C : Cases) {
        const TXYRingList R = PolygonBoolean({Square(0, 0, 2)}, {Square(1, 1, 2)}, C.Mode, 1e-8);
        EXPECT_NEAR(NetArea(R), C.Area, 1e-12) << int(C.Mode);
        EXPECT_EQ(R.size(), C.Rings) << int(C.Mode);
    }
}

TEST(ClipperAdapter, EvenOddFillForSelfCrossingAndNestedRings)
{
    // A bow tie: both lobes are inside, whatever their winding.
    const TXYRing BowTie = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    EXPECT_NEAR(NetArea(PolygonBoolean({BowTie}, {Square(-1, -1, 4)}, cmIntersect, 1e-8)), 2.0, 1e-12);
    // A pentagram: its centre is wound twice and so lies outside.
    TXYRing Star;
    for (int i = 0; i < 5; ++i) {
        const double A = GeoPi / 2 + i * 4 * GeoPi / 5;
        Star.push_back({std::cos(A), std::sin(A)});
    }
    const TXYRingList R = PolygonBoolean({Star}, {Square(-0.1, -0.1, 0.2)}, cmIntersect, 1e-8);
    EXPECT_NEAR(NetArea(R), 0.0, 1e-12);
    // A ring inside a ring of one operand is a hole, in either orientation.
    TXYRing Inner = Square(1, 1, 1);
    EXPECT_NEAR(NetArea(PolygonBoolean({Square(0, 0, 3), Inner}, {Square(0, 0, 3)}, cmIntersect, 1e-8)), 8.0, 1e-12);
    std::reverse(Inner.begin(), Inner.end());
    EXPECT_NEAR(NetArea(PolygonBoolean({Square(0, 0, 3)}, {Square(0, 0, 3), Inner}, cmIntersect, 1e-8)), 8.0, 1e-12);
}

TEST(ClipperAdapter, HolesAreJoinedIntoTheirOutline)
{
    // A square with two holes and an island in one of them.
    TXYRing H1 = Square(1, 1, 3), H2 = Square(5, 1, 3);
    std::reverse(H1.begin(), H1.end());
    const TXYRingList R =
        PolygonBoolean({Square(0, 0, 10), H1, H2, Square(2, 2, 1)}, {Square(-1, -1, 12)}, cmIntersect, 1e-8);
    ASSERT_EQ(R.size(), 2u);
    EXPECT_NEAR(NetArea(R), 100 - 18 + 1, 1e-12);
    EXPECT_EQ(R[0].size() + R[1].size(), 4u + 4 + 4 + 4 + 2 * 2) << "two bridges, no vertex added";
    // Operands without edges give nothing, and do not fail.
    EXPECT_TRUE(PolygonBoolean({}, {}, cmUnion, 1e-8).empty());
    EXPECT_TRUE(PolygonBoolean({{{0, 0}, {1, 1}, {2, 2}}}, {{{0, 0}, {1, 1}}}, cmXOR, 1e-8).empty());
}

// Rings inside rings to a depth of four, in cells of a grid side by side
// (so that a ray from one crosses the rings of its neighbours): each cell
// is an outline with a hole, an island in it with a hole, and an island in
// that, all read by the even-odd rule. Each cell gives three polygons, the
// outline first, and the area is that of the squares taken in turn.
TEST(ClipperAdapter, RingsInsideRingsNestToTheirDepth)
{
    for (const int Cells : {1, 6}) {
        TXYRingList Subject;
        for (int i = 0; i < Cells; ++i)
            for (int j = 0; j < Cells; ++j)
                for (int k = 0; k < 5; ++k) {
                    TXYRing R = Square(12.0 * i + k, 12.0 * j + k, 10.0 - 2 * k);
                    if (k % 2 == 1)
                        std::reverse(R.begin(), R.end());
                    Subject.push_back(R);
                }
        const TXYRingList R = PolygonBoolean(Subject, {Square(-1, -1, 12.0 * Cells + 2)}, cmIntersect, 1e-8);
        EXPECT_EQ(R.size(), std::size_t(3 * Cells * Cells)) << Cells;
        EXPECT_NEAR(NetArea(R), (100 - 64 + 36 - 16 + 4) * Cells * Cells, 1e-9) << Cells;
        std::size_t Outlines = 0;
        for (const TXYRing& Ring : R)
            Outlines += std::fabs(SignedArea(Ring) - (100 - 64)) < 1e-9;
        EXPECT_EQ(Outlines, std::size_t(Cells * Cells)) << Cells;
    }
}

// A hole joined into its outline through a bridge (the ring runs out along
// the bridge, round the hole and back) is read as outline and hole: the
// bridge is no cut. The rectangle (0,0)-(40,10) with the hole (30,4)-(32,6),
// bridged along y = 4, clipped by an area with three slits from the top
// down to y = 2 stays one region.
TEST(ClipperAdapter, BridgesAreNoCuts)
{
    const TXYRing Bridged = {{0, 0}, {0, 4}, {30, 4}, {32, 4}, {32, 6}, {30, 6}, {30, 4}, {0, 4},
                             {0, 10}, {40, 10}, {40, 0}};
    TXYRing Comb = {{-1, -1}, {-1, 11}};
    for (const double x : {5.0, 15.0, 25.0}) {
        Comb.push_back({x, 11});
        Comb.push_back({x, 2});
        Comb.push_back({x + 0.1, 2});
        Comb.push_back({x + 0.1, 11});
    }
    Comb.push_back({41, 11});
    Comb.push_back({41, -1});
    for (const TClipMode Mode : {cmIntersect, cmDifference}) {
        const TXYRingList R = PolygonBoolean({Bridged}, {Comb}, Mode, 1e-8);
        const double Slits = 3 * 0.1 * 8;
        EXPECT_NEAR(NetArea(R), Mode == cmIntersect ? 400 - 4 - Slits : Slits, 1e-6);
        EXPECT_EQ(R.size(), Mode == cmIntersect ? 1u : 3u);
    }
    // A spike (out and back along the same line) and a pinched ring.
    const TXYRing Spike = {{0, 0}, {0, 2}, {1, 2}, {3, 2}, {1, 2}, {2, 2}, {2, 0}};
    EXPECT_NEAR(NetArea(PolygonBoolean({Spike}, {Square(-1, -1, 5)}, cmIntersect, 1e-8)), 4, 1e-12);
}

// Holes joined in through bridges of several sides (run out and back along
// the same chain of vertices), from one hole on to the next, or several
// from one position, and a ring that starts halfway along a bridge: read as
// the outline less its holes, one region, whole and cut by x = 5.
TEST(ClipperAdapter, BridgesOfSeveralSidesAreNoCuts)
{
    const TXYRing Chain = {{0, 0}, {0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {4, 6}, {6, 6}, {6, 4},
                           {4, 4}, {4, 5}, {3, 5}, {2, 5}, {1, 5}, {0, 5}, {0, 10}, {10, 10}, {10, 0}};
    TXYRing Halfway(Chain.begin() + 3, Chain.end());
    Halfway.insert(Halfway.end(), Chain.begin(), Chain.begin() + 3);
    const struct {
        const char* Name;
        TXYRing Ring;
        double Area, LeftArea;
    } Cases[] = {
        {"a chain of four sides", Chain, 100 - 4, 50 - 2},
        {"starting halfway along the chain", Halfway, 100 - 4, 50 - 2},
        {"one hole bridged on to the next",
         {{0, 0}, {0, 5}, {2, 5}, {4, 5}, {4, 6}, {6, 6}, {6, 5}, {10, 5}, {14, 5}, {14, 6}, {16, 6}, {16, 4},
          {14, 4}, {14, 5}, {10, 5}, {6, 5}, {6, 4}, {4, 4}, {4, 5}, {2, 5}, {0, 5}, {0, 10}, {20, 10}, {20, 0}},
         200 - 4 - 4, 50 - 2},
        {"two bridges from one position",
         {{0, 0}, {0, 5}, {2, 5}, {2, 6}, {4, 6}, {4, 4}, {2, 4}, {2, 5}, {0, 5}, {3, 8}, {3, 9}, {5, 9}, {5, 7},
          {3, 7}, {3, 8}, {0, 5}, {0, 10}, {10, 10}, {10, 0}},
         100 - 4 - 4, 50 - 4 - 4},
    };
    const TXYRing Left = {{-1, -1}, {-1, 21}, {5, 21}, {5, -1}};
    for (const auto& C : Cases) {
        const TXYRingList Whole = PolygonBoolean({C.Ring}, {Square(-1, -1, 22)}, cmIntersect, 1e-8);
        EXPECT_EQ(Whole.size(), 1u) << C.Name;
        EXPECT_NEAR(NetArea(Whole), C.Area, 1e-9) << C.Name;
        const TXYRingList Cut = PolygonBoolean({C.Ring}, {Left}, cmIntersect, 1e-8);
        EXPECT_EQ(Cut.size(), 1u) << C.Name;
        EXPECT_NEAR(NetArea(Cut), C.LeftArea, 1e-9) << C.Name;
    }
}

// Operands that share sides and vertices, where the library takes a region
// of the result for a hole, or leaves one region in two polygons that share
// a side (areas and polygon counts as GEOS gives them).
TEST(ClipperAdapter, RegionsWhereOperandsShareSides)
{
    const struct {
        TXYRing A, B;
        TClipMode Mode;
        double Area;
        std::size_t Polygons;
    } Cases[] = {
        {{{6, 3}, {5, 1}, {4, 3}, {2, 4}, {4, 4}, {5, 3}, {6, 4}, {5, 5}, {4, 4}, {2, 4}, {5, 5}, {7, 4}},
         {{6, 2}, {4, 0}, {1, -1}, {2, 2}, {1, 5}, {4, 4}, {5, 3}},
         cmXOR,
         15,
         4},
        {{{6, 4}, {5, 3}, {4, 4}, {4, 5}, {5, 4}, {6, 5}, {5, 6}, {4, 5}, {3, 7}, {5, 7}, {6, 6}},
         {{8, 4}, {6, 2}, {4, 4}, {6, 6}},
         cmXOR,
         9.5,
         4},
        {{{3, 4}, {1, 3}, {0, 5}, {2, 5}, {3, 4}, {4, 5}, {3, 6}, {2, 5}, {0, 5}, {0, 8}, {3, 7}, {5, 7}, {4, 5}, {4, 4}},
         {{6, 3}, {6, 0}, {3, 1}, {2, 2}, {2, 3}, {1, 5}, {3, 4}, {4, 4}},
         cmUnion,
         25.3,
         1},
        {{{5, 5}, {3, 4}, {0, 5}, {0, 8}, {3, 8}, {4, 6}}, {{8, 6}, {5, 4}, {4, 6}, {3, 8}, {5, 9}}, cmXOR, 25.9, 1},
    };
    for (const auto& C : Cases) {
        for (const TRPoint Shift : {RPoint(0, 0), RPoint(-C.A[0].x, -C.A[0].y)}) {
            TXYRing A = C.A, B = C.B;
            for (TXYRing* R : {&A, &B})
                for (TRPoint& P : *R)
                    P = {P.x + Shift.x, P.y + Shift.y};
            for (const double Tolerance : {1e-8, 2.9e-11, ::ULP(6.5e6)}) {
                const TXYRingList R = PolygonBoolean({A}, {B}, C.Mode, Tolerance);
                EXPECT_NEAR(NetArea(R), C.Area, 1e-6) << int(C.Mode) << " " << Tolerance;
                EXPECT_LE(R.size(), C.Polygons) << int(C.Mode) << " " << Tolerance;
            }
        }
        // Copies in rows and columns 20 apart, each pair on its own: the
        // sides of many rings at many heights decide where each region lies.
        TXYRingList As, Bs;
        for (int Row = 0; Row < 4; ++Row)
            for (int Col = 0; Col < 5; ++Col)
                for (const auto& [From, Into] : {std::pair{&C.A, &As}, std::pair{&C.B, &Bs}}) {
                    TXYRing& R = Into->emplace_back();
                    for (const TRPoint& P : *From)
                        R.push_back({P.x + 20 * Col, P.y + 20 * Row});
                }
        const TXYRingList R = PolygonBoolean(As, Bs, C.Mode, 1e-8);
        EXPECT_NEAR(NetArea(R), 20 * C.Area, 1e-5) << int(C.Mode);
        EXPECT_LE(R.size(), 20 * C.Polygons) << int(C.Mode);
    }
}

// The loops of a ring between its visits to a position passed before: a
// hole joined in through a bridge is one, the bridge leaves loops of no
// area, and what is left at the end is the outline.
std::vector<TXYRing> Loops(const TXYRing& R)
{
    std::vector<TXYRing> Out;
    TXYRing Stack;
    for (std::size_t i = 0; i <= R.size(); ++i) {
        const TRPoint& P = R[i % R.size()];
        const auto Seen = std::find_if(Stack.begin(), Stack.end(),
                                       [&P](const TRPoint& Q) { return Q.x == P.x && Q.y == P.y; });
        if (Seen == Stack.end()) {
            Stack.push_back(P);
            continue;
        }
        Out.emplace_back(Seen, Stack.end());
        Stack.erase(Seen + 1, Stack.end());
    }
    return Out;
}

// On integer positions: 1 inside, 0 outside, -1 on the ring.
int Where(const TXYRing& R, const TRPoint& P)
{
    bool bIn = false;
    for (std::size_t i = 0, n = R.size(); i < n; ++i) {
        const TRPoint &A = R[i], &B = R[(i + 1) % n];
        const auto I = [](double V) { return static_cast<__int128>(static_cast<long long>(V)); };
        const __int128 Cross = (I(B.x) - I(A.x)) * (I(P.y) - I(A.y)) - (I(B.y) - I(A.y)) * (I(P.x) - I(A.x));
        if (Cross == 0 && P.x >= std::min(A.x, B.x) && P.x <= std::max(A.x, B.x) && P.y >= std::min(A.y, B.y) &&
            P.y <= std::max(A.y, B.y))
            return -1;
        if ((A.y > P.y) != (B.y > P.y) && (B.y > A.y ? Cross > 0 : Cross < 0))
            bIn = !bIn;
    }
    return bIn ? 1 : 0;
}

// A difference taken from a clip of the contour calculation of a plant (465
// work areas, 800 barriers), cut down to the rings and vertices that still
// show the fault, on the grid of that clip (one unit a step): the library
// gave a hole of the large piece (a sliver) to the small one, 2.5e11 units
// away, joined in through a bridge across the large one: split into its
// rings, as the shapefile writer splits it, the small piece had a hole
// outside its outline. Each piece's holes lie in its own outline, and the
// pieces' area is GEOS's (shapely's) area of the operands' difference, both
// read by the even-odd rule.
TEST(ClipperAdapter, EveryHoleGoesToTheOutlineThatHoldsIt)
{
    const TXYRingList Subject = {
        {{205603566557, 343597383679}, {463318578542, 343590922649}, {441367109970, 0}, {3540201914, 0}},
        {{155855391073, 118715677678}, {374315363046, 120259084286}, {398346492282, 116542907306},
         {388254760880, 133833309735}},
        {{170225456732, 118766294627}, {170220014099, 118736760426}, {170216128920, 118715677678},
         {170215179770, 118710527160}},
        {{422868832975, 113982079478}, {422868832926, 113982079770}, {422793953829, 113969520777}}};
    const TXYRingList Clip = {{{397149761027, 116793914805}, {422640621783, 113569388647},
                               {422801468717, 113970781202}, {422798255275, 113970242231},
                               {422793953829, 113969520777}, {422766291359, 114420979394},
                               {432491621985, 109390144369}}};
    const TXYRingList Pieces = PolygonBoolean(Subject, Clip, cmDifference, 1.0, brLibrary);
    ASSERT_EQ(Pieces.size(), 2u);
    // Twice the signed area, exactly (the positions are whole numbers).
    const auto Twice = [](const TXYRing& R) {
        __int128 S = 0;
        for (std::size_t i = 0, n = R.size(); i < n; ++i) {
            const TRPoint &A = R[i], &B = R[(i + 1) % n];
            S += static_cast<__int128>(static_cast<long long>(A.x)) * static_cast<long long>(B.y) -
                 static_cast<__int128>(static_cast<long long>(B.x)) * static_cast<long long>(A.y);
        }
        return static_cast<long double>(S);
    };
    long double Net = 0;
    for (const TXYRing& Piece : Pieces) {
        EXPECT_GT(Twice(Piece), 0) << "outlines run counter-clockwise";
        Net += Twice(Piece) / 2;
    }
    EXPECT_NEAR(double(Net), 1.1778972923083888e23, 1e-9 * 1.1778972923083888e23);
    int Holes = 0;
    for (const TXYRing& Piece : Pieces) {
        std::vector<TXYRing> L = Loops(Piece);
        const auto Outline = std::max_element(L.begin(), L.end(), [&Twice](const TXYRing& A, const TXYRing& B) {
            return std::fabs(Twice(A)) < std::fabs(Twice(B));
        });
        for (const TXYRing& Hole : L) {
            if (&Hole == &*Outline || Hole.size() < 3)
                continue;
            ++Holes;
            for (const TRPoint& P : Hole)
                EXPECT_NE(Where(*Outline, P), 0) << std::fixed << P.x << ", " << P.y;
        }
    }
    EXPECT_GE(Holes, 1);
}

// A comb of 20 slanted teeth, each 4 high over x 2..50 (its sides rise 1 in
// 48), against a quadrangle over x 20..30 whose bottom and top lie in the
// gaps round the teeth from y 40 and 50: it holds two whole teeth, 2 x 40 of
// its 210. Read near the quadrangle, the comb loses its other teeth; the
// answer is the one of the whole comb, ring for ring, also far from the
// origin.
TEST(ClipperAdapter, ClipNearTheSubjectGivesTheWholeClipsAnswer)
{
    for (const TRPoint& O : {TRPoint{0, 0}, TRPoint{5e5, 6.5e6}}) {
        TXYRing Comb{{O.x + 0, O.y + 200}, {O.x + 0, O.y + 0}};
        for (int k = 0; k < 20; ++k)
            for (const TRPoint& P : {TRPoint{2, 10.0 * k}, TRPoint{50, 10.0 * k + 1}, TRPoint{50, 10.0 * k + 5},
                                     TRPoint{2, 10.0 * k + 4}})
                Comb.push_back({O.x + P.x, O.y + P.y});
        Comb.push_back({O.x + 2, O.y + 200});
        const TXYRing Subject{{O.x + 20, O.y + 36}, {O.x + 30, O.y + 36.5}, {O.x + 30, O.y + 57.5}, {O.x + 20, O.y + 57}};
        for (const auto& [Mode, Area] : {std::pair{cmIntersect, 80.0}, std::pair{cmDifference, 130.0}}) {
            const TXYRingList Near = PolygonBooleanNearSubject({Subject}, {Comb}, Mode, 1e-6);
            EXPECT_NEAR(NetArea(Near), Area, O.x == 0 ? 1e-9 : 1e-2) << int(Mode) << ' ' << O.x;
            const TXYRingList Whole = PolygonBoolean({Subject}, {Comb}, Mode, 1e-6);
            ASSERT_EQ(Near.size(), Whole.size()) << int(Mode) << ' ' << O.x;
            for (std::size_t r = 0; r < Near.size(); ++r) {
                ASSERT_EQ(Near[r].size(), Whole[r].size()) << int(Mode) << ' ' << O.x;
                for (std::size_t i = 0; i < Near[r].size(); ++i)
                    EXPECT_TRUE(Near[r][i].x == Whole[r][i].x && Near[r][i].y == Whole[r][i].y) << i;
            }
        }
    }
}

TEST(ClipperAdapter, PositionsSnapToTheToleranceGrid)
{
    // Two squares 0.3 units apart stay apart at a fine grid and touch (one
    // outline) once the grid is coarser than the gap.
    const TXYRingList A = {Square(0, 0, 10)}, B = {Square(10.3, 0, 10)};
    EXPECT_EQ(PolygonBoolean(A, B, cmUnion, 0.01).size(), 2u);
    EXPECT_EQ(PolygonBoolean(A, B, cmUnion, 1.0).size(), 1u);
}

TEST(ClipperAdapter, UnrepresentableCoordinatesRaise)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const TXYRing Bad[] = {{{0, 0}, {0, NaN}, {1, 1}},
                           {{0, 0}, {0, 1e30}, {1, 1}},
                           {{0, 0}, {-std::numeric_limits<double>::infinity(), 1}, {1, 1}}};
    for (const TXYRing& R : Bad) {
        EXPECT_THROW(PolygonBoolean({R}, {Square(0, 0, 1)}, cmIntersect, 1e-8), EPolygonClipError);
        EXPECT_THROW(PolygonBoolean({Square(0, 0, 1)}, {R}, cmUnion, 1e-8), EPolygonClipError);
    }
    EXPECT_THROW(PolygonBoolean({Square(0, 0, 1)}, {Square(0, 0, 1)}, cmUnion, NaN), EPolygonClipError);
    const TIntRing Huge = {{0, 0}, {0, std::int64_t(1) << 62}, {std::int64_t(1) << 62, 0}};
    EXPECT_THROW(OffsetIntegerPolygons({Huge}, 1, jtSquare, 2), EPolygonClipError);
}

} // namespace

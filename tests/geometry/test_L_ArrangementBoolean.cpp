// Boolean operations through the plane graph of the sides, against the
// clipping library on the same rings: the same regions, on ordinary and on
// self-crossing input; and the clip of densely self-crossing rings in
// near-linear time.
#include "geometry/L_ArrangementBoolean.h"
#include "geometry/L_ClipperAdapter.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PolyClipper.h"
#include "tangled_rings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

double SignedArea(const TXYRing& R)
{
    // Relative to the first vertex, so that map coordinates keep their digits.
    double S = 0;
    for (std::size_t i = 1; i + 1 < R.size(); ++i)
        S += (R[i].x - R[0].x) * (R[i + 1].y - R[0].y) - (R[i + 1].x - R[0].x) * (R[i].y - R[0].y);
    return S / 2;
}

struct TSummary {
    double Area = 0;
    std::size_t Pieces = 0;
};

TSummary Summary(const TXYRingList& Rings)
{
    TSummary S;
    for (const TXYRing& R : Rings) {
        const double A = SignedArea(R);
        EXPECT_GE(A, 0) << "outlines run counter-clockwise";
        S.Area += A;
    }
    S.Pieces = Rings.size();
    return S;
}

TXYRing Square(double X0, double Y0, double Size)
{
    return {{X0, Y0}, {X0 + Size, Y0}, {X0 + Size, Y0 + Size}, {X0, Y0 + Size}};
}

TXYRing Shifted(TXYRing R, const TRPoint& By)
{
    for (TRPoint& P : R)
        P = {P.x + By.x, P.y + By.y};
    return R;
}

TXYRing Star(int N, double R, const TRPoint& Centre)
{
    TXYRing Ring;
    for (int k = 0; k < N; ++k) {
        const double A = 2 * std::numbers::pi * double((k * (N / 2)) % N) / N;
        Ring.push_back({Centre.x + R * std::cos(A), Centre.y + R * std::sin(A)});
    }
    return Ring;
}

double Perimeter(const TXYRingList& Rings)
{
    double L = 0;
    for (const TXYRing& R : Rings)
        for (std::size_t i = 0; i < R.size(); ++i)
            L += std::hypot(R[(i + 1) % R.size()].x - R[i].x, R[(i + 1) % R.size()].y - R[i].y);
    return L;
}

bool Same(const TXYRingList& A, const TXYRingList& B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i) {
        if (A[i].size() != B[i].size())
            return false;
        for (std::size_t j = 0; j < A[i].size(); ++j)
            if (A[i][j].x != B[i][j].x || A[i][j].y != B[i][j].y)
                return false;
    }
    return true;
}

constexpr TClipMode Modes[] = {cmIntersect, cmDifference, cmXOR, cmUnion};

TEST(ArrangementBoolean, SameRegionsAsTheLibrary)
{
    // Each case in all four modes, at the origin and at map coordinates: the
    // plane graph of the sides gives the library's area; the number of
    // pieces too, but where regions meet only at a point (the library joins
    // some of those into one ring).
    const TXYRing Holed = {// 0..10 with the hole 3..6 joined in along y = 3
                           {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 3}, {3, 3}, {3, 6}, {6, 6}, {6, 3}, {3, 3}, {0, 3}};
    const TXYRing BowTie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    const TXYRing TouchingHole = {// 0..10 less the triangle whose vertex lies on the left side
                                  {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}, {5, 8}, {5, 2}, {0, 5}};
    const struct {
        const char* Name;
        TXYRingList Subject, Clip;
        bool bPointContacts; // regions that meet only at a point
    } Cases[] = {
        {"overlapping squares", {Square(0, 0, 10)}, {Square(5, 5, 10)}, false},
        {"square inside square", {Square(0, 0, 10)}, {Square(2, 2, 3)}, false},
        {"disjoint squares", {Square(0, 0, 10)}, {Square(20, 0, 10)}, false},
        {"holed square and a crossing square", {Holed}, {Square(4, -2, 4)}, false},
        {"outline and hole as two rings", {Square(0, 0, 10), Square(3, 3, 3)}, {Square(5, 5, 10)}, true},
        {"hole touching its outline", {TouchingHole}, {Square(2, 2, 5)}, true},
        {"squares touching at a corner", {Square(0, 0, 10)}, {Square(10, 10, 5)}, true},
        {"vertex on the other's side", {Square(0, 0, 10)}, {{{10, 5}, {15, 0}, {15, 10}}}, false},
        {"collinear and repeated vertices", {{{0, 0}, {5, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}}, {Square(3, 3, 10)},
         false},
        {"bow tie", {BowTie}, {Square(2, -1, 6)}, true},
        {"pentagram", {Star(5, 10, {0, 0})}, {Square(-3, -12, 20)}, true},
        {"dense star", {Star(71, 100, {0, 0})}, {Square(-60, -60, 120)}, true},
        {"dense stars crossing", {Star(71, 100, {0, 0})}, {Star(53, 80, {30, 10})}, true},
        {"empty clip", {Square(0, 0, 10)}, {}, false},
        {"one-vertex clip", {Square(0, 0, 10)}, {{{1, 1}}}, false},
    };
    for (const auto& C : Cases)
        for (const TRPoint Origin : {TRPoint{0, 0}, TRPoint{5e5, 6.5e6}})
            for (const TClipMode Mode : Modes) {
                TXYRingList S, K;
                for (const TXYRing& R : C.Subject)
                    S.push_back(Shifted(R, Origin));
                for (const TXYRing& R : C.Clip)
                    K.push_back(Shifted(R, Origin));
                const double Tolerance = 1.0 / 1024 / 1024;
                const std::string What = std::string(C.Name) + " mode " + std::to_string(int(Mode)) + " at " +
                                         std::to_string(Origin.x);
                const TSummary Old = Summary(PolygonBoolean(S, K, Mode, Tolerance, brLibrary));
                const TSummary New = Summary(PolygonBoolean(S, K, Mode, Tolerance, brArrangement));
                // Both round the crossings to the grid: at most half a step
                // across every side.
                EXPECT_NEAR(New.Area, Old.Area, 1e-9 * Old.Area + Tolerance * (Perimeter(S) + Perimeter(K))) << What;
                if (!C.bPointContacts) {
                    EXPECT_EQ(New.Pieces, Old.Pieces) << What;
                }
                // Sparse crossings go to the library as before.
                if (C.Subject.front().size() < 71) {
                    EXPECT_TRUE(Same(PolygonBoolean(S, K, Mode, Tolerance), PolygonBoolean(S, K, Mode, Tolerance, brLibrary)))
                        << What;
                }
            }
}

TEST(ArrangementBoolean, RandomTangledRingsAgreeWithTheLibrary)
{
    // Random rings of 20 to 80 vertices (up to about 600 crossings) against
    // a square, a random ring or a holed square, in all four modes, at the
    // origin and at map coordinates; some vertices snapped to a coarse grid
    // so that vertices fall on sides and sides share ends.
    std::mt19937 Rng(5);
    std::uniform_real_distribution<double> U(0, 100);
    std::uniform_int_distribution<int> Count(20, 80), Coarse(0, 10);
    auto Random = [&](int n, const TRPoint& O) {
        TXYRing R;
        for (int i = 0; i < n; ++i) {
            const bool bSnap = Coarse(Rng) == 0;
            double x = U(Rng), y = U(Rng);
            if (bSnap) {
                x = std::round(x / 10) * 10;
                y = std::round(y / 10) * 10;
            }
            R.push_back({O.x + x, O.y + y});
        }
        return R;
    };
    for (int Trial = 0; Trial < 60; ++Trial) {
        const TRPoint O = Trial % 2 ? TRPoint{5e5, 6.5e6} : TRPoint{0, 0};
        const TXYRingList S{Random(Count(Rng), O)};
        TXYRingList K;
        switch (Trial % 3) {
        case 0:
            K = {Shifted(Square(20, 25, 50), O)};
            break;
        case 1:
            K = {Random(Count(Rng), O)};
            break;
        default:
            K = {Shifted(Square(10, 10, 80), O), Shifted(Square(30, 30, 20), O)};
            break;
        }
        const double Tolerance = 1.0 / 1024 / 1024;
        for (const TClipMode Mode : Modes) {
            const TSummary Old = Summary(PolygonBoolean(S, K, Mode, Tolerance, brLibrary));
            const TSummary New = Summary(PolygonBoolean(S, K, Mode, Tolerance, brArrangement));
            EXPECT_NEAR(New.Area, Old.Area, 1e-9 * Old.Area + Tolerance * (Perimeter(S) + Perimeter(K)))
                << "trial " << Trial << " mode " << int(Mode);
        }
    }
}

TEST(ArrangementBoolean, RegionsOfSelfCrossingRingsComeApart)
{
    // The pentagram's five points and the bow tie's two lobes meet only at
    // points: each is a piece of its own. The pentagram's centre is wound
    // twice, so it is outside.
    const TXYRingList Points = PolygonBoolean({Star(5, 10, {0, 0})}, {Square(-20, -20, 40)}, cmIntersect,
                                              1.0 / 1024 / 1024, brArrangement);
    EXPECT_EQ(Points.size(), 5u);
    for (const TXYRing& R : Points)
        EXPECT_EQ(R.size(), 3u);
    const TXYRingList Lobes = PolygonBoolean({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, {Square(-1, -1, 12)},
                                             cmIntersect, 1.0 / 1024 / 1024, brArrangement);
    ASSERT_EQ(Lobes.size(), 2u);
    EXPECT_NEAR(Summary(Lobes).Area, 50, 1e-9);
    // A hole of the union joined into its outline: the ring around the
    // square's inner part.
    const TXYRingList Frame = PolygonBoolean({Star(71, 100, {0, 0})}, {Square(-200, -200, 400), Square(-10, -10, 20)},
                                             cmUnion, 1.0 / 1024 / 1024, brArrangement);
    EXPECT_NEAR(Summary(Frame).Area, Summary(PolygonBoolean({Star(71, 100, {0, 0})},
                                                            {Square(-200, -200, 400), Square(-10, -10, 20)},
                                                            cmUnion, 1.0 / 1024 / 1024, brLibrary))
                                         .Area,
                1e-6);
}

TEST(ArrangementBoolean, AnswersWithoutBuildingWhereItCannot)
{
    // Too few crossings: nothing is built. Sides along one line that
    // overlap, and coordinates beyond its range, are left to the library.
    std::vector<TIntPolygon> Result;
    const TIntRing A = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const TIntRing B = {{5, 0}, {15, 0}, {15, 10}, {5, 10}};
    const TIntRing BowTie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    const TIntRing Big = {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}};
    EXPECT_EQ(ArrangementBoolean({BowTie}, {Big}, cmIntersect, 2, Result), TArrangementAnswer::Sparse);
    EXPECT_EQ(ArrangementBoolean({BowTie}, {Big}, cmIntersect, 1, Result), TArrangementAnswer::Done);
    EXPECT_EQ(Result.size(), 2u);
    EXPECT_EQ(ArrangementBoolean({A}, {B}, cmIntersect, 0, Result), TArrangementAnswer::Degenerate);
    const std::int64_t Far = std::int64_t(1) << 61;
    EXPECT_EQ(ArrangementBoolean({{{0, 0}, {Far, 0}, {0, 10}}}, {A}, cmIntersect, 0, Result),
              TArrangementAnswer::Degenerate);
    // Three sides through one point and a vertex inside a side are nodes
    // like any other (on a grid of 2^-20).
    const std::int64_t U = std::int64_t(1) << 20;
    const TIntRing Fan = {{0, 0}, {10 * U, 10 * U}, {10 * U, 0}, {0, 10 * U}, {0, 5 * U}, {10 * U, 5 * U}};
    const TIntRing Around = {{-U, -U}, {11 * U, -U}, {11 * U, 11 * U}, {-U, 11 * U}};
    EXPECT_EQ(ArrangementBoolean({Fan}, {Around}, cmIntersect, 0, Result), TArrangementAnswer::Done);
    const TXYRingList Old = PolygonBoolean({{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 5}, {10, 5}}},
                                           {Square(-1, -1, 12)}, cmIntersect, 1.0 / U, brLibrary);
    double Area = 0;
    for (const TIntPolygon& P : Result) {
        EXPECT_TRUE(P.Holes.empty());
        TXYRing R;
        for (const TIntXY& Q : P.Outline)
            R.push_back({double(Q.X) / U, double(Q.Y) / U});
        Area += SignedArea(R);
    }
    EXPECT_NEAR(Area, Summary(Old).Area, 1e-5);
}

double TotalArea(const TGeometryList& L)
{
    double A = 0;
    for (const TGeometry* G : L.ItemValues())
        A += G->Area();
    return A;
}

TEST(ArrangementBoolean, DenselySelfCrossingRingsClipAndDivideInNearLinearTime)
{
    // The star of 1,001 vertices that joins every 500th (about 500,000
    // crossings) at map coordinates, clipped by a square over its middle
    // and divided in two; the clipping library took seconds on it (and
    // minutes on a ring of 10^4 random vertices). A star of 201 vertices
    // checks the areas against the library.
    const TGeometry Small = geotest::DenseStar(201, 5e5, 6.5e6);
    const TGeometry Large = geotest::DenseStar(geotest::Timed ? 1001 : 301, 5e5, 6.5e6);
    auto Middle = [](const TGeometry& G) {
        const TRRect B = G.Bounds();
        return TGeometry::CreateFromRect({B.MinX() + 200, B.MinY() + 300, B.MaxX() - 400, B.MaxY() - 100});
    };
    TPolyClipper Clipper;
    ASSERT_TRUE(Clipper.Clip(Small, *Middle(Small), cmIntersect));
    const double SmallArea = TotalArea(Clipper.Clippings());
    TXYRingList Ring(1), Area(1);
    for (const TGeoPoint& P : Small)
        Ring[0].push_back({P.x - 5e5, P.y - 6.5e6});
    const std::unique_ptr<TGeometry> SmallMiddle = Middle(Small);
    for (const TGeoPoint& P : *SmallMiddle)
        Area[0].push_back({P.x - 5e5, P.y - 6.5e6});
    // Both on grids of their own: within the rounding of the crossings.
    EXPECT_NEAR(SmallArea, Summary(PolygonBoolean(Ring, Area, cmIntersect, 1.0 / 1024 / 1024, brLibrary)).Area,
                1e-8 * SmallArea);
    const std::unique_ptr<TGeometryList> SmallHalves = Small.Divide();
    Area[0].clear();
    const TRRect B = Small.Bounds();
    for (const TRPoint& P : {TRPoint{B.MinX(), B.MinY()}, TRPoint{B.MaxX(), B.MinY()}, TRPoint{B.MaxX(), B.MaxY()},
                             TRPoint{B.MinX(), B.MaxY()}})
        Area[0].push_back({P.x - 5e5, P.y - 6.5e6});
    EXPECT_NEAR(TotalArea(*SmallHalves),
                Summary(PolygonBoolean(Ring, Area, cmIntersect, 1.0 / 1024 / 1024, brLibrary)).Area, 1e-8 * SmallArea);

    std::unique_ptr<TGeometryList> Halves;
    const double T = geotest::ThreadSeconds([&] {
        ASSERT_TRUE(Clipper.Clip(Large, *Middle(Large), cmIntersect));
        Halves = Large.Divide();
    });
    // The pieces below, apart where they meet at points, show that the
    // plane graph combined the star, not the library. The clip and the
    // division take at most 2 s of this thread's processor time (the slowest
    // run seen, at a load of four times the cores): the limit, ten times
    // that, guards against work that grows with the square of the crossings.
    if (geotest::Timed) {
        EXPECT_LT(T, 20.0);
    }
    // Every piece is a face of the star: it meets the others at points.
    EXPECT_GT(Clipper.Clippings().Count(), 1000);
    for (const TGeometry* Piece : Clipper.Clippings().ItemValues())
        EXPECT_FALSE(Piece->HasCrossingLines());
    EXPECT_GT(Halves->Count(), 1000);
    // A piece of the last clip as the argument of the next.
    const double PieceArea = Clipper.Clippings().Items(0)->Area();
    ASSERT_TRUE(Clipper.Clip(*Clipper.Clippings().Items(0), *Middle(Large), cmIntersect));
    EXPECT_NEAR(TotalArea(Clipper.Clippings()), PieceArea, 1e-6 * PieceArea);
}

} // namespace

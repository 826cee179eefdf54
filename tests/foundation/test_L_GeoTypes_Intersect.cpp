// Segment intersection, angle normalisation and ranges, rays and wedges.
#include "foundation/L_GeoTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

namespace {

constexpr double Pi = std::numbers::pi;

TEST(GeoIntersect, SegmentPairsTable)
{
    // I = DoIntersect, X = DoCross, C = DoConnect, O = DoOverlap,
    // P = DoOverlapPartial, E = DoConnectEndPoints.
    struct Case {
        const char* Name;
        TRLine A, B;
        bool I, X, C, O, P, E;
        TRPoint Pos;   // checked when I or C
    };
    const double M = 1e6;
    const Case Cases[] = {
        {"proper crossing", {{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, 1, 1, 0, 0, 0, 0, {1, 1}},
        {"T junction", {{0, 0}, {2, 0}}, {{1, 0}, {1, 1}}, 1, 0, 1, 0, 0, 0, {1, 0}},
        {"T junction, stem first", {{1, 0}, {1, 1}}, {{0, 0}, {2, 0}}, 1, 0, 1, 0, 0, 0, {1, 0}},
        {"corner", {{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, 1, 0, 1, 0, 0, 1, {1, 0}},
        {"corner at both starts", {{0, 0}, {1, 1}}, {{0, 0}, {1, -1}}, 1, 0, 1, 0, 0, 1, {0, 0}},
        {"collinear end to end", {{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, 0, 0, 1, 0, 0, 0, {1, 0}},
        {"collinear overlap", {{0, 0}, {2, 0}}, {{1, 0}, {3, 0}}, 0, 0, 0, 0, 1, 0, {}},
        {"collinear inside", {{0, 0}, {3, 0}}, {{1, 0}, {2, 0}}, 0, 0, 0, 0, 1, 0, {}},
        {"same segment reversed", {{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}, 0, 0, 1, 1, 0, 0, {1, 0}},
        {"same segment", {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}, 0, 0, 1, 1, 0, 0, {1, 0}},
        {"parallel apart", {{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, 0, 0, 0, 0, 0, 0, {}},
        {"carriers cross outside", {{0, 0}, {1, 0}}, {{2, 1}, {2, 2}}, 1, 0, 0, 0, 0, 0, {2, 0}},
        {"zero length", {{3, 3}, {3, 3}}, {{0, 0}, {5, 5}}, 0, 0, 0, 0, 0, 0, {}},
        {"zero length other", {{0, 0}, {5, 5}}, {{1, 1}, {1, 1 + 1e-7}}, 0, 0, 0, 0, 0, 0, {}},
        {"crossing far from origin", {{M, M}, {M + 2, M + 2}}, {{M, M + 2}, {M + 2, M}}, 1, 1, 0, 0, 0, 0,
         {M + 1, M + 1}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Read from the table: DoIntersect means the carriers meet at one point, even outside the
        // segments ((2,0) in "carriers cross outside"). DoCross means both segments are crossed at
        // interior points. DoConnect means they touch at an end of at least one.
        // DoConnectEndPoints means an end of each. DoOverlap holds only for the same segment in
        // either direction, and DoOverlapPartial for collinear partial overlap or containment. A
        // zero-length segment on either side, even one of length 1e-7, clears every flag.
        const TLineIntersectionInfo I = C.A.Intersect(C.B);
        EXPECT_EQ(I.DoIntersect, C.I);
        EXPECT_EQ(I.DoCross, C.X);
        EXPECT_EQ(I.DoConnect, C.C);
        EXPECT_EQ(I.DoOverlap, C.O);
        EXPECT_EQ(I.DoOverlapPartial, C.P);
        EXPECT_EQ(I.DoConnectEndPoints, C.E);
        if (C.I || C.C) {
            EXPECT_NEAR(I.Pos.x, C.Pos.x, 1e-9);
            EXPECT_NEAR(I.Pos.y, C.Pos.y, 1e-9);
        }
        // The planar intersection never touches the height fields.
        EXPECT_EQ(I.G1, -20000.0);
        EXPECT_EQ(I.Z2, 0.0);
        EXPECT_FALSE(I.SameHeight);
    }
    const TLineIntersectionInfo Zero = TRLine{{3, 3}, {3, 3}}.Intersect(TRLine{{0, 0}, {5, 5}});
    // A rejected zero-length pair leaves Pos at this fixed value on both axes, not at a point of
    // either segment.
    EXPECT_EQ(Zero.Pos.x, -999999999.0);
    EXPECT_EQ(Zero.Pos.y, -999999999.0);
}

TEST(GeoIntersect, CrossesAndLineIntersection)
{
    const TRLine A{{0, 0}, {1, 0}};
    TRPoint P{7, 7};
    // LineIntersection works on the carriers, so it returns true with x = 2 although A ends at 1.
    // Crosses needs an interior crossing on both segments, and parallel carriers fail
    // LineIntersection.
    EXPECT_TRUE(A.LineIntersection(TRLine{{2, 1}, {2, 2}}, P));
    EXPECT_NEAR(P.x, 2, 1e-12);
    EXPECT_FALSE(A.Crosses(TRLine{{2, 1}, {2, 2}}));
    EXPECT_FALSE(A.Crosses(TRLine{{1, 0}, {1, 1}}));   // touching is not crossing
    EXPECT_TRUE(A.Crosses(TRLine{{0.5, -1}, {0.5, 1}}, P));
    EXPECT_NEAR(P.x, 0.5, 1e-12);
    EXPECT_NEAR(P.y, 0, 1e-12);
    EXPECT_FALSE(A.LineIntersection(TRLine{{0, 1}, {1, 1}}));
}

// The answers for 4 * 10^5 segment pairs, digested bit for bit (position and
// flags), against the digest of the same pairs taken before the crossing
// test got its shortcut for points clearly inside both segments: crossings
// well inside, ends on, just off and just beyond the other segment (from
// 10^-12 to 10^-2 m), nearly parallel pairs and shared ends, at small, map
// and 10^7 coordinates.
TEST(GeoIntersect, AnswersUnchangedOnManyPairs)
{
    // The seed is fixed, so every run builds the same pairs. The real and int distributions are
    // left to the standard library, so the expected digest holds for the library it was taken
    // with.
    std::mt19937_64 Rng(2024);
    std::uniform_real_distribution<double> U(-50, 50), T(0, 1), Ex(-12, -2);
    std::uniform_int_distribution<int> Kind(0, 5);
    const TRPoint Origins[] = {{0, 0}, {5e5, 6.5e6}, {1e7, -1e7}};
    // Mix xors each byte into Digest and then multiplies by the odd constant. Byte order therefore
    // matters, and a one-bit change in any answer is expected to change the final value.
    std::uint64_t Digest = 1469598103934665603ull;
    const auto Mix = [&Digest](const void* Bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            Digest ^= static_cast<const unsigned char*>(Bytes)[i];
            Digest *= 1099511628211ull;
        }
    };
    int Crossings = 0;
    for (int k = 0; k < 400000; ++k) {
        // The origins cycle through three magnitudes, k % 3, so each kind of case is tried near
        // zero, at map size and at 1e7.
        const TRPoint O = Origins[k % 3];
        TRLine A{{O.x + U(Rng), O.y + U(Rng)}, {O.x + U(Rng), O.y + U(Rng)}};
        TRLine B{{O.x + U(Rng), O.y + U(Rng)}, {O.x + U(Rng), O.y + U(Rng)}};
        // Off is 10^-12 to 10^-2 with a random sign. OnA is a point on A at parameter t.
        const double Off = std::pow(10.0, Ex(Rng)) * (T(Rng) < 0.5 ? -1 : 1);
        const double t = T(Rng);
        const TRPoint OnA{A.P1.x + t * (A.P2.x - A.P1.x), A.P1.y + t * (A.P2.y - A.P1.y)};
        switch (Kind(Rng)) {
        case 1: // an end of B on A or just off it
            B.P1 = {OnA.x + Off, OnA.y};
            break;
        case 2: // an end of B just beyond an end of A
            B.P1 = {A.P2.x + Off, A.P2.y - Off};
            break;
        case 3: // nearly parallel
            B = {{A.P1.x + 10 * Off, A.P1.y + 3}, {A.P2.x - 10 * Off, A.P2.y + 3 + Off}};
            break;
        case 4: // a shared end
            B.P2 = T(Rng) < 0.5 ? A.P1 : A.P2;
            break;
        case 5: // a short segment across A
            B = {{OnA.x - Off, OnA.y - Off}, {OnA.x + Off, OnA.y + 2 * Off}};
            break;
        default:
            break;
        }
        const TLineIntersectionInfo I = A.Intersect(B);
        Crossings += I.DoCross;
        // The raw bytes of Pos are hashed, so even a last-bit rounding change in the position
        // changes the digest.
        Mix(&I.Pos.x, sizeof(double));
        Mix(&I.Pos.y, sizeof(double));
        const unsigned char Flags[] = {I.DoIntersect, I.DoCross, I.DoConnect, I.DoOverlap, I.DoOverlapPartial,
                                       I.DoConnectEndPoints};
        Mix(Flags, sizeof Flags);
    }
    // At least 50000 crossings make sure the digest also covers the crossing path, not only pairs
    // that miss.
    EXPECT_GT(Crossings, 50000);
    EXPECT_EQ(Digest, 0xd36ce001b545ff6eull) << std::hex << Digest;
}

TEST(GeoAngles, NormalizeAngle)
{
    const double Cases[][2] = {
        {Pi, Pi}, {-Pi, Pi}, {0, 0}, {3 * Pi, Pi}, {-3 * Pi / 2, Pi / 2}, {7, 7 - 2 * Pi}, {-7, -7 + 2 * Pi},
    };
    for (const auto& C : Cases)
        EXPECT_NEAR(NormalizeAngle(C[0]), C[1], 1e-12) << C[0];
    // The result lies in (-pi, pi], so -pi comes back as exactly +pi. 3pi reduces to pi, and
    // -3pi/2 to pi/2.
    EXPECT_EQ(NormalizeAngle(-Pi), Pi);
    // Far-off angles come back in range without a long loop; infinities do
    // not hang.
    for (double A : {1e10, -1e15, 1e300}) {
        // Even for 1e300 the result must lie in (-pi, pi]. Infinity and NaN both give NaN.
        const double N = NormalizeAngle(A);
        EXPECT_GT(N, -Pi) << A;
        EXPECT_LE(N, Pi) << A;
    }
    EXPECT_TRUE(std::isnan(NormalizeAngle(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(NormalizeAngle(std::numeric_limits<double>::quiet_NaN())));
}

TEST(GeoAngles, AngleInRangeTable)
{
    struct Case {
        double A, S, E;
        bool In;
    };
    // Ends 2.5 and -2.5 give the range through pi, so 3.0, -3.0 and pi are in and 2.0 is out. Ends
    // a whole turn apart, 0 to 2pi or 5 to 5-2pi, contain every angle tested.
    const Case Cases[] = {
        {0.2, -0.5, 0.5, true},   {3.0, -0.5, 0.5, false},  {-3.0, 2.5, -2.5, true}, {0, 0.5, -0.5, false},
        {1.0, 0.2, 0.1, false},   {0.15, 0.1, 0.2, true},   {-0.4, -0.5, 0.5, true}, {-0.6, -0.5, 0.5, false},
        {3.0, 2.5, -2.5, true},   {2.0, 2.5, -2.5, false},  {Pi, 2.5, -2.5, true},
        {2 * Pi + 0.2, -0.5, 0.5, true},   // angles are normalised first
        {0, 0, 2 * Pi, true},     {-3, 0, 2 * Pi, true},    {1, 5, 5 - 2 * Pi, true},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(AngleInRange(C.A, C.S, C.E), C.In) << C.A << " in " << C.S << ".." << C.E;
}

TEST(GeoAngles, AngleRangesFromAPoint)
{
    double S, E;
    // Seen across the +x axis the range wraps: start 7 pi/4, end 9 pi/4.
    EXPECT_NEAR((TRLine{{1, -1}, {1, 1}}).AngleRangeFrom(RPoint(0, 0), S, E), Pi / 2, 1e-12);
    // E is kept above S, even past 2pi. From the origin, the segment at y = 1 spans pi/4 to 3pi/4,
    // so S is the smaller angle, not P1's angle of 3pi/4.
    EXPECT_NEAR(S, 7 * Pi / 4, 1e-12);
    EXPECT_NEAR(E, 9 * Pi / 4, 1e-12);
    EXPECT_NEAR((TRLine{{-1, 1}, {1, 1}}).AngleRangeFrom(RPoint(0, 0), S, E), Pi / 2, 1e-12);
    EXPECT_NEAR(S, Pi / 4, 1e-12);
    EXPECT_NEAR(E, 3 * Pi / 4, 1e-12);

    const TRRect R = RRectCoords(0, 0, 1, 1);
    // A point inside the rectangle sees the whole turn, 0 to 2pi.
    EXPECT_EQ(R.AngleRangeFrom(RPoint(0.5, 0.5), S, E), 2 * Pi);
    EXPECT_EQ(S, 0.0);
    EXPECT_EQ(E, 2 * Pi);
    const double Half = std::atan(0.5);
    // From (-1,0.5), the corners (0,0) and (0,1) lie at ±atan(0.5/1). Unlike the segment case, S
    // is negative here rather than moved up by 2pi.
    EXPECT_NEAR(R.AngleRangeFrom(RPoint(-1, 0.5), S, E), 2 * Half, 1e-12);   // across angle 0
    EXPECT_NEAR(S, -Half, 1e-12);
    EXPECT_NEAR(E, Half, 1e-12);
    EXPECT_NEAR(R.AngleRangeFrom(RPoint(2, 0.5), S, E), 2 * Half, 1e-12);    // across angle pi
    EXPECT_NEAR(S, Pi - Half, 1e-12);
    EXPECT_NEAR(E, Pi + Half, 1e-12);
    EXPECT_NEAR(R.AngleRangeFrom(RPoint(0.5, -1), S, E), 2 * std::atan(0.5), 1e-12);
    EXPECT_NEAR(S, Pi / 2 - Half, 1e-12);
}

TEST(GeoRay, IntersectsAndDistances)
{
    // The infinite ray stores P2 100 along its direction, but Intersects ignores that end: a
    // segment at x = 500 is still hit. Segments behind the start, off the carrier or parallel are
    // missed.
    const TRay Inf = TRay::CreateInfinite(RPoint(0, 0), 0);
    EXPECT_TRUE(Inf.FInfinite);
    EXPECT_NEAR(Inf.FLine.P2.x, 100, 1e-12);
    TRPoint P;
    EXPECT_TRUE(Inf.Intersects(TRLine{{5, -1}, {5, 1}}, P));
    EXPECT_NEAR(P.x, 5, 1e-12);
    EXPECT_NEAR(P.y, 0, 1e-12);
    EXPECT_TRUE(Inf.Intersects(TRLine{{500, -1}, {500, 1}}));   // beyond the stored 100
    EXPECT_FALSE(Inf.Intersects(TRLine{{-5, -1}, {-5, 1}}));    // behind the start
    EXPECT_FALSE(Inf.Intersects(TRLine{{5, 1}, {5, 2}}));       // carrier misses the segment
    EXPECT_FALSE(Inf.Intersects(TRLine{{1, 1}, {9, 1}}));       // parallel

    const TRay Fin = TRay::CreatePoints(RPoint(0, 0), RPoint(5, 0));
    EXPECT_FALSE(Fin.FInfinite);
    // A finite ray misses a segment that touches only its own end (5,0), or that lies past it.
    EXPECT_FALSE(Fin.Intersects(TRLine{{5, 0}, {5, 1}}));   // touches at an end point only
    EXPECT_TRUE(Fin.Intersects(TRLine{{4, -1}, {4, 1}}, P));
    EXPECT_NEAR(P.x, 4, 1e-12);
    EXPECT_FALSE(Fin.Intersects(TRLine{{6, -1}, {6, 1}}));

    // CreateDirected puts P2 3 from the start at angle pi/2, giving (1,4). Create from a line
    // keeps its P2.
    const TRay Dir = TRay::CreateDirected(RPoint(1, 1), Pi / 2, 3);
    EXPECT_NEAR(Dir.FLine.P2.y, 4, 1e-12);
    EXPECT_NEAR(Dir.FLine.P2.x, 1, 1e-12);
    EXPECT_EQ(TRay::Create(TRLine{{1, 2}, {3, 4}}).FLine.P2.y, 4);

    // An infinite ray stands for its whole carrier line in distances.
    EXPECT_NEAR(Inf.DistanceTo(RPoint(-10, 3)), 3, 1e-12);
    // The finite ray's nearest point to (-4,3) is its start, giving 5. The infinite ray reaches
    // the segment at x = -5 on its carrier, behind the start.
    EXPECT_NEAR(Fin.DistanceTo(RPoint(-4, 3)), 5, 1e-12);
    EXPECT_EQ(Inf.DistanceToLine(TRLine{{-5, -1}, {-5, 1}}), 0.0);
    EXPECT_NEAR(Inf.DistanceToLine(TRLine{{-5, 1}, {-5, 2}}), 1, 1e-12);
    EXPECT_EQ(Fin.DistanceToLine(TRLine{{5, 0}, {5, 1}}), 0.0);      // connected
    EXPECT_EQ(Fin.DistanceToLine(TRLine{{2, 0}, {9, 0}}), 0.0);      // overlapping
    // From the end (5,0), the nearest end (7,1) is sqrt(2^2 + 1^2) away. The segment (2,-3)-(3,-2)
    // is nearest at (3,-2), which is 2 below the ray.
    EXPECT_NEAR(Fin.DistanceToLine(TRLine{{7, 1}, {7, 2}}), std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(Fin.DistanceToLine(TRLine{{2, -3}, {3, -2}}), 2, 1e-12);

    // The rectangle must lie ahead of the start and on the direction: above or behind fails.
    EXPECT_TRUE(Inf.PointsAtRect(RRectCoords(5, -1, 6, 1)));
    EXPECT_FALSE(Inf.PointsAtRect(RRectCoords(5, 2, 6, 3)));
    EXPECT_FALSE(Inf.PointsAtRect(RRectCoords(-6, -1, -5, 1)));
}

TEST(GeoWedge, CreateAndIntersectsRect)
{
    // Create normalises the direction, 3pi/2 to -pi/2, and keeps the opening as given. The edges
    // lie half the opening to either side: -3pi/4 and -pi/4.
    const TWedge W = TWedge::Create(RPoint(0, 0), 3 * Pi / 2, Pi / 2);
    EXPECT_NEAR(W.FDirection, -Pi / 2, 1e-12);
    EXPECT_EQ(W.FOpening, Pi / 2);
    EXPECT_NEAR(W.FStartAngle, -3 * Pi / 4, 1e-12);
    EXPECT_NEAR(W.FEndAngle, -Pi / 4, 1e-12);

    struct Case {
        const char* Name;
        TRPoint Apex;
        double Dir, Opening;
        TRRect R;
        bool Hit;
    };
    // An apex inside or on the border hits whatever the direction. A wedge 0.001 wide from x = -50
    // lies inside the rectangle's ±atan(0.5/50) range and still hits. A 1.9pi wedge leaves a gap
    // of ±0.05pi (about 0.157) around pi. The far rectangle spans only ±atan(1/50) (about 0.02)
    // and so misses, while the near one spans ±atan(1/5) (about 0.197) and reaches the wedge.
    const Case Cases[] = {
        {"apex inside", {0.5, 0.5}, Pi, 0.1, {0, 0, 1, 1}, true},
        {"apex on border", {1, 0.5}, Pi / 2, 0.1, {0, 0, 1, 1}, true},
        {"ahead", {-5, 0.5}, 0, 0.2, {0, 0, 1, 1}, true},
        {"behind", {5, 0.5}, 0, 0.2, {0, 0, 1, 1}, false},
        {"wedge inside the rectangle's range", {-50, 0.5}, 0, 0.001, {0, 0, 1, 1}, true},
        {"across pi", {0, 0}, Pi, 0.2, {-6, -1, -5, 1}, true},
        {"beside", {0, 0}, Pi / 2, 0.2, {-6, -1, -5, 1}, false},
        {"wide wedge, rectangle in its gap", {0, 0}, 0, 1.9 * Pi, {-60, -1, -50, 1}, false},
        {"wide wedge, rectangle at its edge", {0, 0}, 0, 1.9 * Pi, {-6, -1, -5, 1}, true},
        {"full turn", {0, 0}, 0, 2 * Pi, {-6, -1, -5, 1}, true},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TWedge::Create(C.Apex, C.Dir, C.Opening).IntersectsRect(C.R), C.Hit) << C.Name;
}

} // namespace

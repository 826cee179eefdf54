// Planar points, segments, rectangles and the point comparer.
#include "foundation/L_GeoTypes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <numbers>

namespace {

// Angles in these tests are radians except for the RotateDeg call.
constexpr double Pi = std::numbers::pi;

// Copying into Got_ evaluates P only once, so a temporary or a call result can be passed. The
// do-while(0) makes the macro one statement after an unbraced if or for.
#define EXPECT_POINT(P, X, Y)          \
    do {                               \
        const TRPoint Got_ = (P);      \
        EXPECT_NEAR(Got_.x, X, 1e-12); \
        EXPECT_NEAR(Got_.y, Y, 1e-12); \
    } while (0)

// DistanceTo returns exactly 0 for a gap of 1e-6 but the true value for 1.1e-6, so a snap to zero
// cuts in between those two gaps. SameAs passes at dx = dy = 0.5 with tolerance 0.5, although the
// straight-line gap is about 0.707. It therefore checks each coordinate on its own, with the bound
// inclusive, and a y gap of 0.6 fails.
TEST(GeoPoint2D, DistanceSameAsAndRotation)
{
    EXPECT_EQ(RPoint(0, 0).DistanceTo(RPoint(0.000001, 0)), 0.0);
    EXPECT_DOUBLE_EQ(RPoint(0, 0).DistanceTo(RPoint(0.0000011, 0)), 0.0000011);
    EXPECT_DOUBLE_EQ(RPoint(1, 1).DistanceTo(RPoint(4, 5)), 5.0);
    EXPECT_TRUE(RPoint(1, 2).SameAs(RPoint(1.5, 2.5), 0.5));
    EXPECT_FALSE(RPoint(1, 2).SameAs(RPoint(1.5, 2.6), 0.5));

    // PointAtAngle counts the angle counterclockwise from +x, so pi/2 with length 2 steps from
    // (1,1) up to (1,3). AngleTo toward -x gives +pi, not -pi.
    EXPECT_POINT(RPoint(1, 1).PointAtAngle(Pi / 2, 2), 1, 3);
    EXPECT_DOUBLE_EQ(RPoint(0, 0).AngleTo(RPoint(-1, 0)), Pi);

    TRPoint P = RPoint(2, 1);
    // A positive angle turns counterclockwise: the offset (1,0) from the centre becomes (0,1),
    // giving (1,2). The following 180 degrees turns it to (0,-1), giving (1,0).
    P.RotateRad(RPoint(1, 1), Pi / 2);
    EXPECT_POINT(P, 1, 2);
    P.RotateDeg(RPoint(1, 1), 180);
    EXPECT_POINT(P, 1, 0);
    // A point within 1e-6 of the centre lands on it.
    P = RPoint(5 + 5e-7, 5);
    // The check uses exact equality, so the snapped point is set to the centre itself, not turned
    // by a tiny offset.
    P.RotateRad(RPoint(5, 5), 1.0);
    EXPECT_EQ(P.x, 5.0);
    EXPECT_EQ(P.y, 5.0);

    // Create overwrites both coordinates, then Move adds the deltas: (3,4) + (1,-1) = (4,3).
    // Subtract is first minus second: (5-1, 5-2).
    P.Create(3, 4);
    P.Move(1, -1);
    EXPECT_POINT(P, 4, 3);
    EXPECT_POINT(TRPoint::Subtract(RPoint(5, 5), RPoint(1, 2)), 4, 3);
    // The result equals ULP(1000.0), so here the x of magnitude 1000 sets the spacing and its sign
    // makes no difference.
    EXPECT_EQ(RPoint(-1000, 1).ULP(), ULP(1000.0));
}

// Angle() of P1 to P2 stays non-negative: straight down and (1,-1) come out above pi, unlike
// AngleTo. Coincident points give the same value as the straight-down case. A dx of 5e-7 counts as
// vertical and yields pi/2 to 1e-14.
TEST(GeoLine2D, AngleTable)
{
    struct Case {
        TRLine L;
        double Angle;
    };
    const Case Cases[] = {
        {{{0, 0}, {1, 0}}, 0},
        {{{0, 0}, {-1, 0}}, Pi},
        {{{0, 0}, {0, 1}}, Pi / 2},
        {{{0, 0}, {0, -1}}, 4.71238898038469},
        {{{5, 5}, {5, 5}}, 4.71238898038469},     // coincident points
        {{{0, 0}, {5e-7, 1}}, Pi / 2},            // vertical within 1e-6
        {{{0, 0}, {1, -1}}, 7 * Pi / 4},
        {{{2, 2}, {1, 3}}, 3 * Pi / 4},
    };
    for (const auto& C : Cases)
        EXPECT_NEAR(C.L.Angle(), C.Angle, 1e-14) << C.L.P2.x << "," << C.L.P2.y;
}

// Projection returns true when the perpendicular foot lies beyond either end, writes the foot on
// the carrier, and writes the closest point clamped to the segment. For example, (2,1) on
// (0,0)-(1,0) has foot (2,0) and closest point (1,0). A foot exactly at P2 returns false. A
// zero-length segment returns true with both outputs at that point. For (0,2) on (0,0)-(2,2), t =
// (0*2 + 2*2) / 8 = 0.5, so the foot is (1,1).
TEST(GeoLine2D, ProjectionTable)
{
    struct Case {
        TRLine L;
        TRPoint P, Foot, Closest;
        bool AtEnd;
    };
    const Case Cases[] = {
        {{{0, 0}, {1, 0}}, {2, 1}, {2, 0}, {1, 0}, true},
        {{{0, 0}, {1, 0}}, {0.5, 1}, {0.5, 0}, {0.5, 0}, false},
        {{{0, 0}, {1, 0}}, {-1, -1}, {-1, 0}, {0, 0}, true},
        {{{0, 0}, {1, 0}}, {1, 3}, {1, 0}, {1, 0}, false},        // foot exactly at the end
        {{{3, 3}, {3, 3}}, {7, 9}, {3, 3}, {3, 3}, true},         // degenerate segment
        {{{0, 0}, {2, 2}}, {0, 2}, {1, 1}, {1, 1}, false},
    };
    for (const auto& C : Cases) {
        TRPoint Foot, Closest;
        EXPECT_EQ(C.L.Projection(C.P, Closest, Foot), C.AtEnd) << C.P.x << "," << C.P.y;
        EXPECT_POINT(Foot, C.Foot.x, C.Foot.y);
        EXPECT_POINT(Closest, C.Closest.x, C.Closest.y);
        // The single-output ClosestPoint and PerpendicularFoot must agree with the pair that
        // Projection writes.
        EXPECT_POINT(C.L.ClosestPoint(C.P), C.Closest.x, C.Closest.y);
        EXPECT_POINT(C.L.PerpendicularFoot(C.P), C.Foot.x, C.Foot.y);
    }
    // At large coordinates the end point itself is not "beyond" the segment.
    const TRLine Far{{1e7, 1e7}, {1e7 + 3, 1e7 + 4}};
    TRPoint Foot, Closest;
    // The segment has length 5 (a 3-4-5 triangle) at 1e7. Rounding at that size must not push P2's
    // own projection past the end. The point at 2.5, (1e7+1.5, 1e7+2), must still count as on the
    // segment.
    EXPECT_FALSE(Far.Projection(Far.P2, Closest, Foot));
    EXPECT_TRUE(Far.ContainsPoint(Far.PointAtDistance(2.5)));
}

TEST(GeoLine2D, DistancesAndEndPoints)
{
    const TRLine L{{0, 0}, {4, 0}};
    TRPoint Q;
    double D = 0;
    // Measured to the segment, (6,2) is nearest the end (4,0), giving sqrt(2^2 + 2^2). Measured to
    // the carrier, the foot is (6,0) and the distance is 2.
    EXPECT_DOUBLE_EQ(L.DistanceTo(RPoint(6, 2)), std::sqrt(8.0));
    EXPECT_DOUBLE_EQ(L.DistanceTo(RPoint(6, 2), Q), std::sqrt(8.0));
    EXPECT_POINT(Q, 4, 0);
    EXPECT_DOUBLE_EQ(L.DistanceToCarrier(RPoint(6, 2), Q), 2.0);
    EXPECT_POINT(Q, 6, 0);
    EXPECT_POINT(L.ClosestPoint(RPoint(2, -3), D), 2, 0);
    EXPECT_DOUBLE_EQ(D, 3.0);

    // FootOnSegment writes the carrier distance even when it returns false: (5,2) has its foot
    // (5,0) past the end but D is still 2.
    EXPECT_TRUE(L.FootOnSegment(RPoint(1, 2), D));
    EXPECT_DOUBLE_EQ(D, 2.0);
    EXPECT_FALSE(L.FootOnSegment(RPoint(5, 2), D));
    EXPECT_DOUBLE_EQ(D, 2.0);

    // ContainsPoint rejects an offset of 1e-4, and also rejects (5,0), which is on the carrier but
    // past P2. HasEndPoint accepts (4,0.05) against P2 with tolerance 0.1.
    EXPECT_TRUE(L.ContainsPoint(RPoint(3, 0)));
    EXPECT_FALSE(L.ContainsPoint(RPoint(3, 1e-4)));
    EXPECT_FALSE(L.ContainsPoint(RPoint(5, 0)));
    EXPECT_TRUE(L.HasEndPoint(RPoint(4, 0.05), 0.1));
    EXPECT_FALSE(L.HasEndPoint(RPoint(2, 0), 0.1));

    // (3,0) is 1 from P2 and 3 from P1. (2,5) is equally far from both ends, and both Nearest and
    // Farthest then return P1.
    EXPECT_POINT(L.NearestEndPoint(RPoint(3, 0), D), 4, 0);
    EXPECT_DOUBLE_EQ(D, 1.0);
    EXPECT_POINT(L.NearestEndPoint(RPoint(2, 5)), 0, 0);   // tie keeps P1
    EXPECT_POINT(L.FarthestEndPoint(RPoint(3, 0), D), 0, 0);
    EXPECT_DOUBLE_EQ(D, 3.0);
    EXPECT_POINT(L.FarthestEndPoint(RPoint(2, 5), D), 0, 0);   // tie keeps P1
}

TEST(GeoLine2D, SidesAndConstructions)
{
    const TRLine L{{0, 0}, {1, 0}};
    // Left is the counterclockwise side of the P1-to-P2 direction. A point on the carrier beyond
    // the segment, (2,0), still counts as on the line.
    EXPECT_EQ(L.RelativePosition(RPoint(0, 1)), rpLeft);
    EXPECT_EQ(L.RelativePosition(RPoint(0, -1)), rpRight);
    EXPECT_EQ(L.RelativePosition(RPoint(2, 0)), rpOnLine);
    EXPECT_EQ(OppositeSide(rpLeft), rpRight);
    EXPECT_EQ(OppositeSide(rpRight), rpLeft);
    EXPECT_EQ(OppositeSide(rpOnLine), rpOnLine);

    // A positive distance moves the line to the right of its direction: the rightward line moves
    // to y = -1, and the upward line Up moves to x = 1. A zero-length line does not move.
    const TRLine Par = L.ParallelLine(1);
    EXPECT_POINT(Par.P1, 0, -1);
    EXPECT_POINT(Par.P2, 1, -1);
    const TRLine Up{{0, 0}, {0, 2}};
    EXPECT_POINT(Up.ParallelLine(1).P1, 1, 0);
    const TRLine Dot{{2, 2}, {2, 2}};
    EXPECT_POINT(Dot.ParallelLine(3).P1, 2, 2);

    const TRLine Two{{0, 0}, {2, 0}};
    // Distances run from P1 along the direction and are not clamped: -1 and 3 both lie outside
    // length 2. PointAtDistanceFromEnd(0.5) steps back from P2 to x = 1.5. A zero-length line
    // returns P1.
    EXPECT_POINT(Two.PointAtDistance(-1), -1, 0);
    EXPECT_POINT(Two.PointAtDistance(3), 3, 0);
    EXPECT_POINT(Two.PointAtDistanceFromEnd(0.5), 1.5, 0);
    EXPECT_POINT((TRLine{{1, 1}, {1, 1}}).PointAtDistance(5), 1, 1);

    TRPoint M;
    // MirrorPoint returns false for a point on the line and for a zero-length line, yet still
    // writes the unchanged point into M. Reflecting (2,0) across y = x gives (0,2).
    EXPECT_TRUE(Two.MirrorPoint(RPoint(1, 1), M));
    EXPECT_POINT(M, 1, -1);
    EXPECT_FALSE(Two.MirrorPoint(RPoint(1, 0), M));
    EXPECT_POINT(M, 1, 0);
    EXPECT_FALSE(Dot.MirrorPoint(RPoint(5, 5), M));
    EXPECT_POINT(M, 5, 5);
    EXPECT_TRUE((TRLine{{0, 0}, {1, 1}}).MirrorPoint(RPoint(2, 0), M));
    EXPECT_POINT(M, 0, 2);

    // SameAs ignores direction: the reversed copy matches when its end is 0.01 off with tolerance
    // 0.05, but not when it is 0.1 off.
    EXPECT_TRUE(L.SameAs(TRLine{{1, 0.01}, {0, 0}}, 0.05));
    EXPECT_FALSE(L.SameAs(TRLine{{1, 0.1}, {0, 0}}, 0.05));

    const TRLine Slope{{0, 1}, {2, 2}};
    // The slope is (2-1)/2 = 0.5, so YAtX(4) = 1 + 0.5*4 = 3 and XAtY(0) = (0-1)/0.5 = -2.
    EXPECT_NEAR(Slope.YAtX(4), 3, 1e-12);
    EXPECT_NEAR(Slope.XAtY(0), -2, 1e-12);
    EXPECT_EQ(Up.YAtX(7), 0.0);   // vertical: y1
    EXPECT_EQ(L.XAtY(7), 0.0);    // horizontal: x1

    // Between the segment and level 1 over x 0..4, the heights run from 1 to 3. That is a 4*1
    // rectangle plus a 4*2/2 triangle, which is 8. At level 3 the call returns exactly 0.
    EXPECT_DOUBLE_EQ((TRLine{{0, 2}, {4, 4}}).AreaAboveLevel(1), 4 * 1 + 4);
    EXPECT_EQ((TRLine{{0, 2}, {4, 4}}).AreaAboveLevel(3), 0.0);

    // R is a copy, so L keeps length 1. Reverse gives (1,0)-(0,0), and Move(1,1) then puts P2 at
    // (1,1).
    TRLine R = L;
    R.Reverse();
    EXPECT_POINT(R.P1, 1, 0);
    R.Move(1, 1);
    EXPECT_POINT(R.P2, 1, 1);
    EXPECT_DOUBLE_EQ(L.Length(), 1.0);
}

TEST(GeoRect, OrientationAndGrowth)
{
    // The codes table shows Orientation = 2 when x1 > x2 plus 1 when y1 > y2. (5,5)-(1,1) is
    // therefore 3. Width is still 4, and IncludePoint extends P2 to (0,0) without changing the
    // code. Normalize puts the minimum corner in P1.
    TRRect R = RRect(RPoint(5, 5), RPoint(1, 1));
    EXPECT_EQ(R.Orientation(), 3);
    EXPECT_EQ(R.Width(), 4);
    R.IncludePoint(RPoint(0, 0));
    EXPECT_EQ(R.Orientation(), 3);
    EXPECT_POINT(R.P1(), 5, 5);
    EXPECT_POINT(R.P2(), 0, 0);
    R.Normalize();
    EXPECT_POINT(R.P1(), 0, 0);
    EXPECT_POINT(R.P2(), 5, 5);

    struct Case {
        int Code;
        double x1, y1, x2, y2;
    };
    // SetOrientation reorders the same corners for codes 0 to 3. Codes 7 and -1 leave all four
    // coordinates at 0, so the code check only applies to 0..3.
    const Case Codes[] = {{0, 1, 2, 3, 4}, {1, 1, 4, 3, 2}, {2, 3, 2, 1, 4}, {3, 3, 4, 1, 2}, {7, 0, 0, 0, 0},
                          {-1, 0, 0, 0, 0}};
    for (const auto& C : Codes) {
        TRRect S = RRectCoords(3, 2, 1, 4);
        S.SetOrientation(C.Code);
        EXPECT_EQ(S.x1, C.x1) << C.Code;
        EXPECT_EQ(S.y1, C.y1) << C.Code;
        EXPECT_EQ(S.x2, C.x2) << C.Code;
        EXPECT_EQ(S.y2, C.y2) << C.Code;
        if (C.Code >= 0 && C.Code <= 3) {
            EXPECT_EQ(S.Orientation(), C.Code);
        }
    }

    // IncludeRect keeps the code of the growing rectangle.
    TRRect G = RRectCoords(0, 10, 10, 0);   // code 1
    // G has code 1: x ascending, y descending. Covering (-5..10, -3..20) puts the minimum x in x1
    // and the maximum y in y1, so the code stays 1.
    G.IncludeRect(RRectCoords(-5, 20, 2, -3));
    EXPECT_EQ(G.Orientation(), 1);
    EXPECT_EQ(G.x1, -5);
    EXPECT_EQ(G.y1, 20);
    EXPECT_EQ(G.x2, 10);
    EXPECT_EQ(G.y2, -3);

    TRRect E = RRectCoords(0, 0, 1, 1);
    // Extending (0,0,1,1) by (-2,3) lowers x1 and raises y2, so the ascending order is kept.
    E.Extend(RPoint(-2, 3));
    EXPECT_EQ(E.x1, -2);
    EXPECT_EQ(E.y2, 3);

    TRRect A;
    // In (4,4,2,6) only x is reversed, so the normalised corners are (2,4) and (4,6).
    A.AssignNormalized(RRectCoords(4, 4, 2, 6));
    EXPECT_POINT(A.BL(), 2, 4);
    EXPECT_POINT(A.TR(), 4, 6);
}

TEST(GeoRect, MeasuresSidesAndContainment)
{
    const TRRect R = RRectCoords(4, 3, 0, 0);
    // The area stays positive for reversed corners. Radius is half the 3-4-5 diagonal, AspectRatio
    // is width over height, and a zero height gives DBL_MAX. UpperLeft and LowerRight use min/max
    // x and y whatever order is stored.
    EXPECT_EQ(R.Area(), 12);
    EXPECT_POINT(R.Center(), 2, 1.5);
    EXPECT_DOUBLE_EQ(R.Radius(), 2.5);
    EXPECT_DOUBLE_EQ(R.AspectRatio(), 4.0 / 3.0);
    EXPECT_EQ(RRectCoords(0, 1, 5, 1).AspectRatio(), DBL_MAX);
    EXPECT_POINT(R.UpperLeft(), 0, 3);
    EXPECT_POINT(R.LowerRight(), 4, 0);
    EXPECT_POINT(R.LeftSide().P2, 0, 3);
    EXPECT_POINT(R.RightSide().P1, 4, 0);
    EXPECT_POINT(R.BottomSide().P2, 4, 0);
    EXPECT_POINT(R.TopSide().P1, 0, 3);

    EXPECT_TRUE(R.ContainsPoint(RPoint(4, 1)));          // on the border
    // ContainsRect also accepts a 1e-11 overrun. Intersects accepts a shared edge but has no such
    // slack: a 1e-12 gap already fails.
    EXPECT_TRUE(R.ContainsPoint(RPoint(4 + 1e-11, 1)));   // within 1e-10
    EXPECT_FALSE(R.ContainsPoint(RPoint(4 + 1e-9, 1)));
    EXPECT_TRUE(R.ContainsRect(RRectCoords(0, 0, 4, 3 + 1e-11)));
    EXPECT_FALSE(R.ContainsRect(RRectCoords(-1, 0, 4, 3)));
    EXPECT_TRUE(R.Intersects(RRectCoords(4, 0, 8, 3)));   // shares an edge
    EXPECT_FALSE(R.Intersects(RRectCoords(4 + 1e-12, 0, 8, 3)));

    // A point inside gives exactly 0. (7,7) is 3 and 4 past the corner (4,3), which gives 5.
    // (2,-2) is 2 below the bottom edge. The farthest corner from (0,0) is (4,3), at 5.
    EXPECT_EQ(R.DistanceTo(RPoint(2, 2)), 0.0);
    EXPECT_DOUBLE_EQ(R.DistanceTo(RPoint(7, 7)), 5.0);
    EXPECT_DOUBLE_EQ(R.DistanceTo(RPoint(2, -2)), 2.0);
    EXPECT_DOUBLE_EQ(R.MaxCornerDistance(RPoint(0, 0)), 5.0);

    // Rectangle SameAs ignores the order of corners on both axes.
    EXPECT_TRUE(RRectCoords(0, 0, 1, 1).SameAs(RRectCoords(1, 1, 0, 0)));
    EXPECT_TRUE(RRectCoords(0, 1, 1, 0).SameAs(RRectCoords(1, 0, 0, 1)));
    EXPECT_FALSE(RRectCoords(0, 0, 1, 1).SameAs(RRectCoords(0, 0, 1, 1.1)));

    // ToLine and ToRect keep the stored order, so P1 is (4,3) and x2 comes back as 0.
    const TRLine Ln = R.ToLine();
    EXPECT_POINT(Ln.P1, 4, 3);
    EXPECT_EQ(Ln.ToRect().x2, 0);
}

TEST(GeoPointComparer, Table)
{
    struct Case {
        double Eps;
        TRPoint L, R;
        int Result;
    };
    // Compare checks x first and falls back to y only when x matches: (2,0) against (1,5) is 1
    // despite the smaller y. With Eps 0.5, gaps of 0.4 match, and a y gap of 0.6 decides.
    const Case Cases[] = {
        {0, {1, 2}, {1 + 1e-13, 3}, -1},      // x equal within 1e-12, y smaller
        {0, {1, 2}, {1 + 1e-11, 0}, -1},      // x decides
        {0, {1, 2}, {1, 2 + 1e-13}, 0},
        {0, {2, 0}, {1, 5}, 1},
        {0.5, {1, 2}, {1.4, 2.4}, 0},
        {0.5, {1, 2}, {1.4, 2.6}, -1},
        {0.5, {2, 2}, {1.4, 9}, 1},
    };
    for (const auto& C : Cases) {
        // A new comparer per case, since each case may have its own Eps.
        const auto Comparer = CreatePointComparer(C.Eps);
        EXPECT_EQ(Comparer->Compare(C.L, C.R), C.Result) << C.Eps << " " << C.L.x << "," << C.L.y;
        // Swapping the arguments must negate the result, so the ordering is antisymmetric.
        EXPECT_EQ(Comparer->Compare(C.R, C.L), -C.Result);
    }
}

} // namespace

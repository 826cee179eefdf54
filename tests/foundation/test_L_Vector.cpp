#include "foundation/L_Vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Vector3D, ArithmeticAndAngles)
{
    const TVector3D A{1, 2, 2}, B{2, 0, 0};
    EXPECT_EQ(A.Length(), 3);
    EXPECT_EQ(A.Dot(B), 2);
    const TVector3D D = TVector3D::Subtract(A, B);
    EXPECT_EQ(D.x, -1);
    EXPECT_EQ(D.z, 2);
    const TVector3D T = TVector3D::Translate(A, B);
    EXPECT_EQ(T.x, 3);
    EXPECT_EQ(T.y, 2);

    EXPECT_NEAR(A.CosAngle(B), 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(A.SinAngle(B), std::sqrt(8.0) / 3.0, 1e-15);
    EXPECT_EQ(B.CosAngle(TVector3D{4, 0, 0}), 1.0);
    EXPECT_EQ(B.SinAngle(TVector3D{4, 0, 0}), 0.0);
    EXPECT_EQ(B.CosAngle(TVector3D{-3, 0, 0}), -1.0);
    // A zero vector gives cosine 0, so sine 1.
    EXPECT_EQ(B.CosAngle(TVector3D{}), 0.0);
    EXPECT_EQ(B.SinAngle(TVector3D{}), 1.0);
    // Nearly parallel vectors whose quotient rounds beyond 1 are clamped.
    const TVector3D N{0.1, 0.2, 0.3};
    EXPECT_LE(N.CosAngle(TVector3D{0.3, 0.6, 0.9}), 1.0);
    EXPECT_FALSE(std::isnan(N.SinAngle(TVector3D{0.3, 0.6, 0.9})));
}

TEST(Vector3D, DistancesToLineAndSegment)
{
    const TSegment3D S = Segment3D(TVector3D{0, 0, 0}, TVector3D{10, 0, 0});
    EXPECT_EQ(S.Direction.x, 10);
    struct Case {
        TVector3D P;
        double Dist;
    };
    // The segment distance equals the line distance, also beyond the ends.
    const Case Cases[] = {{{5, 3, 4}, 5}, {{20, 0, 2}, 2}, {{-7, 1, 0}, 1}, {{3, 0, 0}, 0}};
    for (const auto& C : Cases) {
        EXPECT_NEAR(C.P.DistanceToLine(S), C.Dist, 1e-12) << C.P.x;
        EXPECT_NEAR(C.P.DistanceToSegment(S), C.Dist, 1e-12) << C.P.x;
    }
    // A degenerate segment: the distance to its point.
    const TSegment3D Dot = Segment3D(TVector3D{1, 1, 1}, TVector3D{1, 1, 1});
    EXPECT_NEAR((TVector3D{1, 4, 5}).DistanceToSegment(Dot), 5, 1e-12);
}

} // namespace

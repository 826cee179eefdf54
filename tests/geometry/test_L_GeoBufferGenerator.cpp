// Buffer outlines of points, lines and polygons.
#include "geometry/L_GeoBufferGenerator.h"

#include "geometry/L_GeoInfo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TGeometry Geo(TGeoShape Shape, std::initializer_list<TRPoint> Points, double Z = 0)
{
    TGeometry G(Shape, hdRelative);
    for (const TRPoint& P : Points)
        G.Add(P.x, P.y, Z, 2);
    return G;
}

TEST(GeoBufferGenerator, PointGivesANineteenVertexCircle)
{
    TGeoBufferGenerator Gen(jtSquare);
    Gen.Generate(Geo(gsPoint, {{3, 4}}, 1.5), 2);
    ASSERT_EQ(Gen.Buffer().Count(), 1);
    const TGeometry& C = *Gen.Buffer().Items(0);
    EXPECT_EQ(C.Shape(), gsPolygon);
    ASSERT_EQ(C.Count(), 19);
    for (int i = 0; i < 19; ++i) {
        EXPECT_NEAR(C.GetPoint(i).x, 3 + 2 * std::cos(i * GeoPi / 9), 1e-12);
        EXPECT_NEAR(C.GetPoint(i).y, 4 + 2 * std::sin(i * GeoPi / 9), 1e-12);
        EXPECT_EQ(double(C.GetPoint(i).z), 1.5);
    }
    EXPECT_NEAR(C.GetPoint(18).x, 5, 1e-12);
    // Without vertices there is no buffer.
    Gen.Generate(TGeometry(gsPoint, hdRelative), 2);
    EXPECT_EQ(Gen.Buffer().Count(), 0);
}

TEST(GeoBufferGenerator, SquareAreaFollowsTheCornerStyle)
{
    // 10 x 10 at distance 1: the sides add 40, the corners a square (mitre,
    // within the limit of 2), a circle (round) or a square less the chamfer
    // at distance 1 from the corner (square).
    const struct {
        TJoinType Style;
        double Area;
    } Cases[] = {{jtMiter, 144}, {jtRound, 140 + GeoPi}, {jtSquare, 144 - 4 * (std::sqrt(2.0) - 1) * (std::sqrt(2.0) - 1)}};
    const TGeometry Clockwise = Geo(gsPolygon, {{100, 200}, {100, 210}, {110, 210}, {110, 200}});
    TGeometry CounterClockwise = Clockwise;
    CounterClockwise.Reverse();
    for (const auto& C : Cases) {
        SCOPED_TRACE(int(C.Style));
        TGeoBufferGenerator Gen(C.Style);
        EXPECT_EQ(Gen.CornerStyle(), C.Style);
        Gen.Generate(Clockwise, 1);
        ASSERT_EQ(Gen.Buffer().Count(), 1);
        const TGeometry Buffer = *Gen.Buffer().Items(0);
        EXPECT_NEAR(Buffer.Area(), C.Area, 2e-3);
        EXPECT_TRUE(Buffer.Bounds().SameAs(RRectCoords(99, 199, 111, 211)));
        Gen.Generate(CounterClockwise, 1);
        ASSERT_EQ(Gen.Buffer().Count(), 1);
        EXPECT_TRUE(Gen.Buffer().Items(0)->SameAs(Buffer, true));
    }
}

TEST(GeoBufferGenerator, LinesHolesAndHeights)
{
    TGeoBufferGenerator Gen(jtRound);
    // A segment: everything at least the distance away, nothing much beyond.
    const TGeometry Segment = Geo(gsLine, {{0, 0}, {10, 0}}, 3);
    Gen.Generate(Segment, 1);
    ASSERT_EQ(Gen.Buffer().Count(), 1);
    const TGeometry& B = *Gen.Buffer().Items(0);
    for (const TGeoPoint& P : B) {
        double Dist = 0;
        Segment.NearestPoint(P, Dist);
        EXPECT_GE(Dist, 1.0 - 1e-4);
        EXPECT_LE(Dist, 1.0 + 3e-4);
        EXPECT_EQ(double(P.z), 3);
        EXPECT_EQ(double(P.g), NoGroundLevel);
    }
    EXPECT_NEAR(B.Area(), 2 * 1.0001 * 10 + GeoPi * 1.0001 * 1.0001, 2e-3);

    // z comes from the nearest point of the source.
    TGeometry Ramp(gsPolyline, hdRelative);
    Ramp.Add(0, 0, 0, 2);
    Ramp.Add(10, 0, 10, 2);
    Gen.Generate(Ramp, 1);
    for (const TGeoPoint& P : *Gen.Buffer().Items(0)) {
        const double X = P.x, Z = P.z;  // packed members: copy before use
        EXPECT_NEAR(Z, std::clamp(X, 0.0, 10.0), 1e-3);
    }

    // A polygon with a hole joined in is buffered by its outline only.
    TGeometry Outline = Geo(gsPolygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    TGeometry Hole = Geo(gsPolygon, {{4, 4}, {4, 6}, {6, 6}, {6, 4}});
    ASSERT_TRUE(Outline.InsertHole(Hole));
    Gen.SetCornerStyle(jtMiter);
    Gen.Generate(Outline, 1);
    ASSERT_EQ(Gen.Buffer().Count(), 1);
    EXPECT_NEAR(Gen.Buffer().Items(0)->Area(), 144, 2e-3);
}

} // namespace

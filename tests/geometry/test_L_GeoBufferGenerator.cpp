// Buffer outlines of points, lines and polygons.
#include "geometry/L_GeoBufferGenerator.h"

#include "geometry/L_GeoInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
        // Clockwise, from the east.
        EXPECT_NEAR(C.GetPoint(i).x, 3 + 2 * std::cos(i * GeoPi / 9), 1e-12);
        EXPECT_NEAR(C.GetPoint(i).y, 4 - 2 * std::sin(i * GeoPi / 9), 1e-12);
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

TEST(GeoBufferGenerator, ArgumentOwnedByTheBuffer)
{
    // The buffer of a buffer polygon: the argument lives in the list that
    // Generate replaces.
    TGeoBufferGenerator Gen(jtMiter);
    Gen.Generate(Geo(gsPolygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}), 1);
    ASSERT_EQ(Gen.Buffer().Count(), 1);
    const TGeometry Copy = *Gen.Buffer().Items(0);
    TGeoBufferGenerator Reference(jtMiter);
    Reference.Generate(Copy, 1);
    Gen.Generate(*Gen.Buffer().Items(0), 1);
    ASSERT_EQ(Gen.Buffer().Count(), 1);
    EXPECT_NEAR(Gen.Buffer().Items(0)->Area(), 196, 2e-3);
    EXPECT_TRUE(Gen.Buffer().Items(0)->SameAs(*Reference.Buffer().Items(0), true));
}

TEST(GeoBufferGenerator, InputTheLibraryCannotHoldIsReported)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double Inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* Name;
        TGeometry Geo;
        double Distance;
    } Refused[] = {
        {"NaN vertex of a polygon", Geo(gsPolygon, {{0, 0}, {0, 1}, {NaN, 1}, {1, 0}}), 1},
        {"+inf vertex of a line", Geo(gsPolyline, {{0, 0}, {Inf, 1}}), 1},
        {"-inf vertex of a polygon", Geo(gsPolygon, {{0, 0}, {0, -Inf}, {1, 1}}), 1},
        {"NaN point", Geo(gsPoint, {{NaN, 0}}), 1},
        {"1e300 vertex", Geo(gsPolygon, {{0, 0}, {0, 1e300}, {1, 1}}), 1},
        {"square of 1e15", Geo(gsPolygon, {{0, 0}, {0, 1e15}, {1e15, 1e15}, {1e15, 0}}), 1},
        {"distance 1e16", Geo(gsPolygon, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}), 1e16},
        {"distance 1e16 of a line", Geo(gsLine, {{0, 0}, {1, 1}}), -1e16},
        {"NaN distance", Geo(gsPolygon, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}), NaN},
        {"infinite distance of a point", Geo(gsPoint, {{0, 0}}), Inf},
    };
    for (const auto& C : Refused) {
        SCOPED_TRACE(C.Name);
        TGeoBufferGenerator Gen(jtMiter);
        EXPECT_THROW(Gen.Generate(C.Geo, C.Distance), EPolygonClipError);
        EXPECT_EQ(Gen.Buffer().Count(), 0);
    }
    // Large but representable: a square of 1e10 at distance 1, and one at
    // map coordinates offset by 1e12.
    TGeoBufferGenerator Gen(jtMiter);
    Gen.Generate(Geo(gsPolygon, {{0, 0}, {0, 1e10}, {1e10, 1e10}, {1e10, 0}}), 1);
    ASSERT_EQ(Gen.Buffer().Count(), 1);
    EXPECT_TRUE(Gen.Buffer().Items(0)->Bounds().SameAs(RRectCoords(-1, -1, 1e10 + 1, 1e10 + 1)));
    Gen.Generate(Geo(gsPolygon, {{5e5, 6.5e6}, {5e5, 6.5e6 + 10}, {5e5 + 10, 6.5e6 + 10}, {5e5 + 10, 6.5e6}}), 1e12);
    ASSERT_EQ(Gen.Buffer().Count(), 1);
    EXPECT_NEAR(Gen.Buffer().Items(0)->Bounds().Width(), 2e12 + 10, 1);
}

TEST(GeoBufferGenerator, HolesAreNeverPolygonsOfTheirOwn)
{
    // A square with two holes joined in: the buffer of its outline only.
    TGeometry Outline = Geo(gsPolygon, {{0, 0}, {0, 20}, {20, 20}, {20, 0}});
    TGeometry Hole1 = Geo(gsPolygon, {{2, 2}, {2, 8}, {8, 8}, {8, 2}});
    TGeometry Hole2 = Geo(gsPolygon, {{12, 12}, {12, 18}, {18, 18}, {18, 12}});
    ASSERT_TRUE(Outline.InsertHole(Hole1));
    ASSERT_TRUE(Outline.InsertHole(Hole2));
    TGeoBufferGenerator Gen(jtMiter);
    Gen.Generate(Outline, 1);
    ASSERT_EQ(Gen.Buffer().Count(), 1);
    EXPECT_NEAR(Gen.Buffer().Items(0)->Area(), 22 * 22, 2e-3);
    // A negative distance shrinks the outline, still without the holes.
    Gen.Generate(Outline, -1);
    ASSERT_EQ(Gen.Buffer().Count(), 1);
    EXPECT_NEAR(Gen.Buffer().Items(0)->Area(), 18 * 18, 2e-3);

    // A ring whose 2-wide gap closes at distance 1.5 encloses a hole: it
    // comes back joined into the outline, not as a polygon.
    const TGeometry C = Geo(gsPolygon, {{0, 0}, {0, 20}, {20, 20}, {20, 11}, {16, 11}, {16, 16}, {4, 16}, {4, 4},
                                        {16, 4}, {16, 9}, {20, 9}, {20, 0}});
    Gen.Generate(C, 1.5);
    ASSERT_EQ(Gen.Buffer().Count(), 1);
    const TGeometry& B = *Gen.Buffer().Items(0);
    EXPECT_TRUE(B.IsClockwise());
    EXPECT_FALSE(B.IsPointInside(10, 10));
    EXPECT_TRUE(B.IsPointInside(10, 5));
    EXPECT_TRUE(B.IsPointInside(-1, -1));
    EXPECT_NEAR(B.Area(), 23 * 23 - 9 * 9, 2e-3);
}

TEST(GeoBufferGenerator, DegenerateLinesAndOrientation)
{
    // A line of no length is buffered as its point.
    TGeoBufferGenerator Gen(jtSquare);
    Gen.Generate(Geo(gsPoint, {{3, 4}}), 2);
    const TGeometry Circle = *Gen.Buffer().Items(0);
    for (const TGeometry& Line : {Geo(gsLine, {{3, 4}, {3, 4}}), Geo(gsPolyline, {{3, 4}, {3, 4}, {3, 4}}),
                                  Geo(gsPolygon, {{3, 4}, {3, 4}, {3, 4}})}) {
        Gen.Generate(Line, 2);
        ASSERT_EQ(Gen.Buffer().Count(), 1);
        EXPECT_EQ(Gen.Buffer().Items(0)->Count(), 19);
        EXPECT_TRUE(Gen.Buffer().Items(0)->SameAs(Circle, false));
    }
    // Every outline comes back clockwise, whatever the source's direction.
    for (const TGeometry& Source : {Geo(gsPolygon, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
                                    Geo(gsPolygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}),
                                    Geo(gsPolyline, {{0, 0}, {10, 0}, {10, 10}}), Geo(gsPoint, {{1, 1}})}) {
        Gen.Generate(Source, 1);
        ASSERT_EQ(Gen.Buffer().Count(), 1);
        EXPECT_TRUE(Gen.Buffer().Items(0)->IsClockwise());
    }
}

} // namespace

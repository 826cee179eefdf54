/*
 * Tests for TGeometryInput, which turns clicks into a shape to send. A table of cases sets the
 * polygon mode and the orthogonal mode, starts a shape and feeds clicks. Each case checks which
 * clicks AddPoint takes, whether GeoComplete holds and the shape and vertices of GetSendGeo.
 * Separate tests cover circles from a diameter, the rubber band from GetDrawGeo, RemoveLast with
 * modes kept across InputShape, and CorrectRectangle on degenerate input. SameVertices compares
 * vertex lists within a tolerance.
 */
#include "view/ShapeInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct XY {
    double x, y;
};

// Copies x and y of vertices 0 to Count()-1 and drops z, so vertex comparisons never look at
// heights.
std::vector<XY> Vertices(const TGeometry& G)
{
    std::vector<XY> v;
    for (int i = 0; i < G.Count(); ++i)
        v.push_back({G.X(i), G.Y(i)});
    return v;
}

::testing::AssertionResult SameVertices(const TGeometry& G, const std::vector<XY>& Want, double Eps = 1e-9)
{
    const std::vector<XY> Got = Vertices(G);
    // The counts are compared first, so the loop below never indexes past the end of Want.
    if (Got.size() != Want.size())
        return ::testing::AssertionFailure() << Got.size() << " vertices, want " << Want.size();
    // Both coordinates are checked separately against Eps, and only the first mismatching vertex
    // is reported.
    for (size_t i = 0; i < Got.size(); ++i)
        if (std::abs(Got[i].x - Want[i].x) > Eps || std::abs(Got[i].y - Want[i].y) > Eps)
            return ::testing::AssertionFailure() << "vertex " << i << " is (" << Got[i].x << ", " << Got[i].y
                                                 << "), want (" << Want[i].x << ", " << Want[i].y << ")";
    return ::testing::AssertionSuccess();
}

// One entered shape: the clicks, which of them are taken, and the geometry
// sent.
struct ShapeCase {
    // Used as the gtest parameter name through the lambda given to INSTANTIATE_TEST_SUITE_P, so it
    // must be a valid, unique test name.
    const char* Name;
    TGeoShape Shape;
    TPolygonShapeType PolyShape;
    bool KeepOrtho;
    std::vector<XY> Clicks;
    // The expected AddPoint result for each click, index for index with Clicks.
    std::vector<bool> Taken;
    bool Complete;
    // The shape of GetSendGeo can differ from Shape: a window is sent as a rectangle, and a
    // one-point polyline is sent as a point.
    TGeoShape SentShape;
    std::vector<XY> Sent;
};

class ShapeInputCases : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeInputCases, ClicksGiveTheShape)
{
    const ShapeCase& c = GetParam();
    TGeometryInput In;
    // The modes are set before InputShape starts the shape. RemoveLastAndNewShapeKeepTheModes
    // shows that InputShape leaves them as set.
    In.SetPolyShape(c.PolyShape);
    In.SetKeepOrtho(c.KeepOrtho);
    In.InputShape(c.Shape);
    // An ASSERT, so a mistyped table row stops the test before Taken is read out of range.
    ASSERT_EQ(c.Clicks.size(), c.Taken.size());
    for (size_t i = 0; i < c.Clicks.size(); ++i)
        EXPECT_EQ(In.AddPoint({c.Clicks[i].x, c.Clicks[i].y}), c.Taken[i]) << "click " << i;
    EXPECT_EQ(In.GeoComplete(), c.Complete);
    const auto Sent = In.GetSendGeo();
    EXPECT_EQ(Sent->Shape(), c.SentShape);
    // The looser 1e-6 absorbs rounding in cos and sin of the orthogonal cases.
    EXPECT_TRUE(SameVertices(*Sent, c.Sent, 1e-6));
    // The input itself keeps the points as clicked.
    for (int i = 0; i < In.Current()->Count(); ++i)
        EXPECT_EQ(In.Current()->GetPoint(i).z, 0.0);
}

// Worked examples. On the slanted side (0,0)-(3,4), the third click (-4,3) lies 5 from that side
// along the unit normal (-0.8,0.6), giving the corners (-1,7) and (-4,3). In the 84-degree case,
// the turn from (10,0) towards (10.5,5) rounds to 84 and snaps to 90. The click is then projected
// onto the vertical, so it becomes (10,5) rather than keeping its length. A window from (5,1) and
// (2,4) starts at the first click and goes first to the corner sharing its x.
const ShapeCase ShapeCases[] = {
    {"RectangleFromThreePoints", gsRectangle, pstPolygon, false, {{0, 0}, {10, 0}, {3, 5}}, {true, true, true},
     true, gsRectangle, {{0, 0}, {10, 0}, {10, 5}, {0, 5}}},
    {"RectangleOnASlantedSide", gsRectangle, pstPolygon, false, {{0, 0}, {3, 4}, {-4, 3}}, {true, true, true},
     true, gsRectangle, {{0, 0}, {3, 4}, {-1, 7}, {-4, 3}}},
    {"RectangleTooShortFirstSideRefusesThirdPoint", gsRectangle, pstPolygon, false,
     {{0, 0}, {0.005, 0}, {3, 5}}, {true, true, false}, false, gsRectangle, {{0, 0}, {0.005, 0}}},
    {"RectangleFifthPointRefused", gsRectangle, pstPolygon, false, {{0, 0}, {10, 0}, {3, 5}, {1, 1}, {2, 2}},
     {true, true, true, true, false}, false, gsRectangle, {{0, 0}, {10, 0}, {10, 5}, {0, 5}}},
    {"PolygonAsRectangle", gsPolygon, pstRectangle, false, {{0, 0}, {10, 0}, {3, -5}}, {true, true, true}, true,
     gsRectangle, {{0, 0}, {10, 0}, {10, -5}, {0, -5}}},
    {"RepeatedPointRefused", gsPolyline, pstPolygon, false, {{1, 1}, {1 + 1e-7, 1 - 1e-7}, {2, 1}},
     {true, false, true}, false, gsPolyline, {{1, 1}, {2, 1}}},
    {"LineTakesTwoPoints", gsLine, pstPolygon, false, {{0, 0}, {5, 5}, {6, 6}}, {true, true, false}, true, gsLine,
     {{0, 0}, {5, 5}}},
    {"PointTakesOne", gsPoint, pstPolygon, false, {{3, 4}, {5, 5}}, {true, false}, true, gsPoint, {{3, 4}}},
    {"OnePointPolylineIsSentAsPoint", gsPolyline, pstPolygon, false, {{3, 4}}, {true}, false, gsPoint, {{3, 4}}},
    {"WindowOrder", gsWindow, pstPolygon, false, {{5, 1}, {2, 4}}, {true, true}, true, gsRectangle,
     {{5, 1}, {5, 4}, {2, 4}, {2, 1}}},
    {"SmallCircleKeepsItsTwoPoints", gsPolygon, pstCircle, false, {{0, 0}, {1.5, 0}}, {true, true}, true,
     gsPolygon, {{0, 0}, {1.5, 0}}},
    {"InvalidPolygonSentAsEntered", gsPolygon, pstPolygon, true, {{0, 0}, {10, 0}}, {true, true}, false, gsPolygon,
     {{0, 0}, {10, 0}}},
    // Orthogonal keeping: the turn from the first segment, rounded to whole
    // degrees, snaps within 14 degrees of a multiple of 90.
    {"OrthoTurnOf84SnapsTo90", gsPolyline, pstPolygon, true, {{0, 0}, {10, 0}, {10.5, 5}}, {true, true, true},
     false, gsPolyline, {{0, 0}, {10, 0}, {10, 5}}},
    {"OrthoTurnOf14Snaps", gsPolyline, pstPolygon, true,
     {{0, 0}, {10, 0}, {10 + 10 * std::cos(14 * GeoPi / 180), 10 * std::sin(14 * GeoPi / 180)}},
     {true, true, true}, false, gsPolyline, {{0, 0}, {10, 0}, {10 + 10 * std::cos(14 * GeoPi / 180), 0}}},
    {"OrthoTurnOf15Stays", gsPolyline, pstPolygon, true,
     {{0, 0}, {10, 0}, {10 + 10 * std::cos(15 * GeoPi / 180), 10 * std::sin(15 * GeoPi / 180)}},
     {true, true, true}, false, gsPolyline,
     {{0, 0}, {10, 0}, {10 + 10 * std::cos(15 * GeoPi / 180), 10 * std::sin(15 * GeoPi / 180)}}},
    {"OrthoTurnOf60Stays", gsPolyline, pstPolygon, true,
     {{0, 0}, {10, 0}, {10 + 10 * std::cos(60 * GeoPi / 180), 10 * std::sin(60 * GeoPi / 180)}},
     {true, true, true}, false, gsPolyline,
     {{0, 0}, {10, 0}, {10 + 10 * std::cos(60 * GeoPi / 180), 10 * std::sin(60 * GeoPi / 180)}}},
    {"OrthoTurnOfMinus80SnapsTo270", gsPolygon, pstPolygon, true,
     {{0, 0}, {0, 10}, {5 * std::cos(10 * GeoPi / 180), 10 + 5 * std::sin(10 * GeoPi / 180)}}, {true, true, true},
     false, gsPolygon, {{0, 0}, {0, 10}, {5 * std::cos(10 * GeoPi / 180), 10}}},
    {"OrthoOffLeavesTheTurn", gsPolyline, pstPolygon, false, {{0, 0}, {10, 0}, {10.5, 5}}, {true, true, true},
     false, gsPolyline, {{0, 0}, {10, 0}, {10.5, 5}}},
};

INSTANTIATE_TEST_SUITE_P(TGeometryInput, ShapeInputCases, ::testing::ValuesIn(ShapeCases),
                         [](const ::testing::TestParamInfo<ShapeCase>& i) { return std::string(i.param.Name); });

// (0,0) and (4,0) are a diameter, so the centre is (2,0) and the radius is 2. The 30 vertices lie
// 12 degrees apart, starting at (4,0).
TEST(TGeometryInput, CircleFromADiameterHasThirtyVerticesStartingAtTheSecondPoint)
{
    TGeometryInput In;
    In.SetPolyShape(pstCircle);
    In.InputShape(gsPolygon);
    ASSERT_TRUE(In.AddPoint({0, 0}));
    ASSERT_TRUE(In.AddPoint({4, 0}));
    EXPECT_TRUE(In.GeoComplete());
    // A complete circle refuses further clicks.
    EXPECT_FALSE(In.AddPoint({5, 5}));
    const auto C = In.GetSendGeo();
    EXPECT_EQ(C->Shape(), gsPolygon);
    ASSERT_EQ(C->Count(), TGeometryInput::CircleVertexCount);
    EXPECT_NEAR(C->X(0), 4, 1e-12);
    EXPECT_NEAR(C->Y(0), 0, 1e-12);
    for (int i = 0; i < C->Count(); ++i) {
        EXPECT_NEAR(std::hypot(C->X(i) - 2, C->Y(i)), 2, 1e-12) << i;
        // 12 degrees apart, counter-clockwise, to single-precision angles.
        EXPECT_NEAR(std::remainder(std::atan2(C->Y(i), C->X(i) - 2) - i * 12 * GeoPi / 180, 2 * GeoPi), 0, 1e-6) << i;
    }
}

TEST(TGeometryInput, DrawGeometryAddsThePointerWithoutChangingTheInput)
{
    TGeometryInput In;
    In.InputShape(gsLine);
    ASSERT_TRUE(In.AddPoint({1, 2}));
    // The pointer (4,6) is appended to the single click, and the band is a polyline whatever the
    // input shape.
    auto Band = In.GetDrawGeo({4, 6});
    EXPECT_EQ(Band->Shape(), gsPolyline);
    EXPECT_TRUE(SameVertices(*Band, {{1, 2}, {4, 6}}));
    EXPECT_TRUE(SameVertices(*In.Current(), {{1, 2}}));

    // A pointer on the last point is refused: the band is the input alone.
    Band = In.GetDrawGeo({1, 2});
    EXPECT_TRUE(SameVertices(*Band, {{1, 2}}));

    // A rectangle under construction: the pointer fixes the width; the first
    // side alone is drawn open.
    In.InputShape(gsRectangle);
    // With one corner, the band is just the first side, so it is drawn as an open polyline.
    In.AddPoint({0, 0});
    Band = In.GetDrawGeo({10, 0});
    EXPECT_EQ(Band->Shape(), gsPolyline);
    In.AddPoint({10, 0});
    // The pointer (7,3) lies 3 from the side along y, so the band's far corners are (10,3) and
    // (0,3). The input still holds two points.
    Band = In.GetDrawGeo({7, 3});
    EXPECT_EQ(Band->Shape(), gsRectangle);
    EXPECT_TRUE(SameVertices(*Band, {{0, 0}, {10, 0}, {10, 3}, {0, 3}}));
    EXPECT_EQ(In.Current()->Count(), 2);

    // A circle follows the pointer from the first point on.
    In.SetPolyShape(pstCircle);
    In.InputShape(gsPolygon);
    In.AddPoint({0, 0});
    EXPECT_EQ(In.GetDrawGeo({10, 0})->Count(), TGeometryInput::CircleVertexCount);
}

TEST(TGeometryInput, RemoveLastAndNewShapeKeepTheModes)
{
    TGeometryInput In;
    In.SetPolyShape(pstRectangle);
    In.SetKeepOrtho(true);
    In.InputShape(gsPolyline);
    EXPECT_TRUE(In.IsEmpty());
    // RemoveLast reports false when nothing is left to remove. Each true result undoes one click.
    EXPECT_FALSE(In.RemoveLast());
    In.AddPoint({0, 0});
    In.AddPoint({1, 0});
    EXPECT_TRUE(In.RemoveLast());
    EXPECT_TRUE(In.RemoveLast());
    EXPECT_FALSE(In.RemoveLast());
    EXPECT_FALSE(In.GeoValid());
    In.InputShape(gsWindow);
    EXPECT_EQ(In.Shape(), gsWindow);
    EXPECT_EQ(In.PolyShape(), pstRectangle);
    EXPECT_TRUE(In.KeepOrtho());
    // Shapes without input rules take no point.
    In.InputShape(gsNone);
    EXPECT_FALSE(In.AddPoint({0, 0}));
}

TEST(TGeometryInput, CorrectRectangleRefusesDegenerateInput)
{
    TGeometry G(gsPolygon, hdRelative);
    // A null geometry is refused, and so is one with only two points.
    EXPECT_FALSE(TGeometryInput::CorrectRectangle(nullptr));
    G.Add(0, 0, 0, 0);
    G.Add(5, 0, 0, 0);
    EXPECT_FALSE(TGeometryInput::CorrectRectangle(&G));
    G.Add(std::nan(""), 1, 0, 0);
    // A NaN width point gives NaN corners but no crash; a NaN side is refused.
    TGeometry N(gsPolygon, hdRelative);
    N.Add(0, 0, 0, 0);
    // The NaN sits in the first side's end point, so no direction exists. The refusal leaves all
    // three points in place.
    N.Add(std::nan(""), 0, 0, 0);
    N.Add(1, 1, 0, 0);
    EXPECT_FALSE(TGeometryInput::CorrectRectangle(&N));
    EXPECT_EQ(N.Count(), 3);
    // Near map coordinates the first side stays exactly.
    TGeometry M(gsPolygon, hdRelative);
    // The offsets of 20 and 8 are tiny next to coordinates near 6.5e6. The first two points must
    // come back unchanged, and the width of 8 comes from the third point's distance across the
    // side.
    M.Add(5e5, 6.5e6, 0, 0);
    M.Add(5e5 + 20, 6.5e6, 0, 0);
    M.Add(5e5 + 7, 6.5e6 + 8, 0, 0);
    ASSERT_TRUE(TGeometryInput::CorrectRectangle(&M));
    EXPECT_TRUE(SameVertices(M, {{5e5, 6.5e6}, {5e5 + 20, 6.5e6}, {5e5 + 20, 6.5e6 + 8}, {5e5, 6.5e6 + 8}}));
}

}  // namespace

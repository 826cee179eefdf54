#include "calc/BSplines.h"
#include "calc/PolySmoother.h"

#include "foundation/L_Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct XY {
    double x, y;
};

TGeometry Geo(TGeoShape Shape, const std::vector<XY>& Points)
{
    TGeometry G(Shape, hdRelative);
    for (const XY& P : Points)
        G.Add(P.x, P.y, 0, 0);
    return G;
}

void AddPoints(TBSpline& S, const std::vector<XY>& Points)
{
    for (const XY& P : Points)
        S.AddPoint({P.x, P.y});
}

// The smallest distance from P to a vertex of G.
double NearestSample(const TGeometry& G, const TRPoint& P)
{
    double Best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < G.Count(); ++i)
        Best = std::min(Best, G.GetPoint(i).Pos().DistanceTo(P));
    return Best;
}

TEST(BSpline, CollinearControlPointsGiveCollinearSamples)
{
    TBSpline S;
    AddPoints(S, {{0, 0}, {1, 2}, {3, 6}, {7, 14}, {7.5, 15}});
    S.SetKnuckle(2, true);
    for (int k = 0; k <= 50; ++k) {
        const TVertex V = S.GetSplinePoint(k, 50);
        EXPECT_NEAR(V.Y, 2 * V.X, 1e-12) << k;
    }
}

TEST(BSpline, EqualPointsGiveEqualSamples)
{
    TBSpline S;
    AddPoints(S, {{2.5, -1}, {2.5, -1}, {2.5, -1}, {2.5, -1}});
    S.SetKnuckle(1, true);
    for (int k = 0; k <= 20; ++k) {
        const TVertex V = S.GetSplinePoint(k, 20);
        EXPECT_NEAR(V.X, 2.5, 1e-12);
        EXPECT_NEAR(V.Y, -1, 1e-12);
    }
}

TEST(BSpline, CurveRunsFromTheFirstToTheLastPoint)
{
    TBSpline S;
    AddPoints(S, {{0, 0}, {4, 3}, {8, -2}, {10, 5}});
    const TVertex First = S.GetSplinePoint(0, 17), Last = S.GetSplinePoint(17, 17);
    EXPECT_NEAR(First.X, 0, 1e-12);
    EXPECT_NEAR(First.Y, 0, 1e-12);
    EXPECT_NEAR(Last.X, 10, 1e-12);
    EXPECT_NEAR(Last.Y, 5, 1e-12);
    // Knuckles triple their vertex; phantoms mirror the second and last but one.
    S.SetKnuckle(1, true);
    ASSERT_EQ(S.NumberOfVertices(), 6);
    EXPECT_EQ(S.GetVertex(2).X, 4);
    EXPECT_EQ(S.GetVertex(4).X, 4);
    EXPECT_EQ(S.GetVertex(0).X, -4);
    EXPECT_EQ(S.GetVertex(7).Y, 12);
}

TEST(BSpline, InterpolatedCurvePassesThroughItsPoints)
{
    TBSpline S;
    const std::vector<XY> P = {{0, 0}, {1, 3}, {4, 4}, {6, 1}, {9, 2}, {10, 6}};
    AddPoints(S, P);
    S.SetInterpolated(true);
    const int n = S.NumberOfVertices();
    for (int k = 0; k < int(P.size()); ++k) {
        const TVertex V = S.GetSplinePoint(k, n - 1);
        EXPECT_NEAR(V.X, P[std::size_t(k)].x, 1e-12) << k;
        EXPECT_NEAR(V.Y, P[std::size_t(k)].y, 1e-12) << k;
    }
}

TEST(BSpline, FewPointsAndKnuckleEnds)
{
    TBSpline S;
    EXPECT_EQ(S.GetVertex(0).X, 0);
    S.AddPoint({3, 4});
    const TVertex V = S.GetSplinePoint(0, 10);
    EXPECT_EQ(V.X, 0);
    EXPECT_EQ(V.Y, 0);
    EXPECT_EQ(S.NumberOfVertices(), 0);
    EXPECT_EQ(S.GetVertex(1).X, 0);

    AddPoints(S, {{5, 6}, {7, 8}});
    S.SetKnuckle(0, true);
    S.SetKnuckle(2, true);
    EXPECT_FALSE(S.GetKnuckle(0));
    EXPECT_FALSE(S.GetKnuckle(2));
    EXPECT_EQ(S.NumberOfVertices(), 3);
}

TEST(BSpline, IndexErrorsNameTheOperation)
{
    TBSpline S;
    AddPoints(S, {{0, 0}, {1, 1}, {2, 0}});
    const auto Message = [](const auto& Call) {
        try {
            Call();
        } catch (const EListError& E) {
            return E.Message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_EQ(Message([&] { S.GetPoint(3); }), "List index out of bounds in TBSpline.GetPoint. (3)");
    EXPECT_EQ(Message([&] { S.SetPoint(-1, {}); }), "List index out of bounds in TBSpline.SetPoint. (-1)");
    EXPECT_EQ(Message([&] { S.GetKnuckle(7); }), "List index out of bounds in TBSplineGetKnuckle. (7)");
    EXPECT_EQ(Message([&] { S.SetKnuckle(3, true); }), "List index out of bounds in TBSpline.SetKnuckle. (3)");
    EXPECT_EQ(Message([&] { S.GetVertex(5); }), "List index out of bounds in TBSpline.GetVertex. (5)");
    EXPECT_EQ(Message([&] { S.SetVertex(-2, {}); }), "List index out of bounds in TBSpline.SetVertex. (-2)");
    // The last valid vertex index is NumberOfVertices + 1.
    S.SetVertex(4, {9, 9});
    EXPECT_EQ(S.GetVertex(4).X, 9);
}

TEST(PolySmoother, PolygonStartsAtItsStraightestVertexAndClosesOnIt)
{
    // (5, 0) lies on the straight bottom edge: the ring starts there.
    TGeometry G = Geo(gsPolygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 0}});
    TPolySmoother S;
    S.SmoothPoly(G);
    // 5 vertices * 10 samples (the perimeter 40 allows 200): 51 samples.
    ASSERT_EQ(G.Count(), 51);
    EXPECT_EQ(G.Shape(), gsPolygon);
    EXPECT_NEAR(G.GetPoint(0).x, 5, 1e-12);
    EXPECT_NEAR(G.GetPoint(0).y, 0, 1e-12);
    EXPECT_NEAR(G.GetPoint(50).x, G.GetPoint(0).x, 1e-12);
    EXPECT_NEAR(G.GetPoint(50).y, G.GetPoint(0).y, 1e-12);
    EXPECT_EQ(G.GetPoint(7).HeightDef, hdUserDefined);
    EXPECT_EQ(G.GetPoint(7).z, 0);
}

TEST(PolySmoother, FixedMiddlePointGetsASampleWithinOneSpacing)
{
    const TGeometry Org = Geo(gsPolyline, {{0, 0}, {5, 5}, {10, 0}});
    const TRPoint Peak{5, 5};
    // 3 * 10 = 30 samples (length 14.1 allows 70): spacing about 14.1 / 30.
    const double Spacing = Org.Length() / 30;

    TGeometry Free = Org;
    TPolySmoother S1;
    S1.SmoothPoly(Free);
    ASSERT_EQ(Free.Count(), 31);
    EXPECT_GT(NearestSample(Free, Peak), 1.0);

    TGeometry Fixed = Org;
    TPolySmoother S2;
    S2.AddFixedPoint(Peak);
    S2.AddFixedPoint(Peak);
    S2.SmoothPoly(Fixed);
    ASSERT_EQ(Fixed.Count(), 31);
    EXPECT_LT(NearestSample(Fixed, Peak), Spacing);
    // A vertex within the points' tolerance (1e-12 each way) of a fixed
    // point is the fixed point, also among others closer together than that.
    TGeometry Near = Geo(gsPolyline, {{0, 0}, {5 + 4e-13, 5 - 4e-13}, {10, 0}});
    TPolySmoother S4;
    for (const TRPoint& F : {TRPoint{5 - 5e-13, 5}, Peak, TRPoint{5, 5 + 9e-13}, TRPoint{1, 1}})
        S4.AddFixedPoint(F);
    S4.SmoothPoly(Near);
    ASSERT_EQ(Near.Count(), 31);
    EXPECT_LT(NearestSample(Near, Peak), Spacing);
    // Fixed end points change nothing: the curve ends there anyway.
    TGeometry Ends = Org;
    TPolySmoother S3;
    S3.AddFixedPoint({0, 0});
    S3.AddFixedPoint({10, 0});
    S3.SmoothPoly(Ends);
    ASSERT_TRUE(Ends.SameAs(&Free, false));
}

TEST(PolySmoother, RepeatedVertexStaysSharp)
{
    // A closed polyline passes (5, 5) twice (a figure of eight), the second
    // time exactly or within the points' tolerance (1e-12 each way); it
    // starts at its straightest vertex (10, 5), so the curve's ends are
    // elsewhere.
    for (const TRPoint& Again : {TRPoint{5, 5}, TRPoint{5 + 6e-13, 5 - 6e-13}}) {
        TGeometry G =
            Geo(gsPolyline, {{0, 0}, {5, 5}, {10, 0}, {10, 5}, {10, 10}, {Again.x, Again.y}, {0, 10}, {0, 0}});
        TPolySmoother S;
        S.SmoothPoly(G);
        EXPECT_EQ(G.Shape(), gsPolyline);
        EXPECT_LT(NearestSample(G, {5, 5}), 0.5);
        EXPECT_NEAR(G.GetPoint(0).x, G.GetPoint(G.Count() - 1).x, 1e-12);
        EXPECT_NEAR(G.GetPoint(0).y, G.GetPoint(G.Count() - 1).y, 1e-12);
    }
}

TEST(PolySmoother, ShortOrSmallGeometriesStayUnchanged)
{
    // Perimeter 0.5 with 40 vertices: min(400, 0.5 / 0.2) = 2.5, rounded to 2
    // (halves to even), below 4.
    TGeometry Small(gsPolygon, hdRelative);
    for (int i = 0; i < 40; ++i) {
        const double a = i * 2 * std::numbers::pi / 40;
        Small.Add(0.0796 * std::cos(a), 0.0796 * std::sin(a), 1, 0);
    }
    ASSERT_NEAR(Small.Perimeter(), 0.5, 0.001);
    const TGeometry SmallOrg = Small;
    TPolySmoother S;
    S.SmoothPoly(Small);
    EXPECT_TRUE(Small.SameAs(&SmallOrg, true));
    EXPECT_EQ(Small.GetPoint(0).x, SmallOrg.GetPoint(0).x);

    for (TGeometry G : {Geo(gsPolyline, {{0, 0}, {4, 4}}), Geo(gsLine, {{0, 0}, {4, 4}, {8, 0}}),
                        Geo(gsPoint, {{1, 1}}), Geo(gsPolygon, {})}) {
        const TGeometry Before = G;
        S.SmoothPoly(G);
        EXPECT_TRUE(G.SameAs(&Before, true));
        EXPECT_EQ(G.Shape(), Before.Shape());
    }
    // A triangle is smoothed.
    TGeometry T = Geo(gsPolygon, {{0, 0}, {0, 10}, {10, 0}});
    S.SmoothPoly(T);
    EXPECT_EQ(T.Count(), 31);
}

} // namespace

#include "calc/BSplines.h"
#include "calc/PolySmoother.h"

#include "foundation/L_Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct XY {
    double x, y;
};

TGeometry Geo(TGeoShape Shape, const std::vector<XY>& Points, const TRPoint& O = {0, 0})
{
    TGeometry G(Shape, hdRelative);
    for (const XY& P : Points)
        G.Add(O.x + P.x, O.y + P.y, 0, 0);
    return G;
}

// Small coordinates, and map coordinates of a national grid.
const TRPoint SmoothOrigins[] = {{0, 0}, {5e5, 6.5e6}};

bool Equal(const TRPoint& A, const TRPoint& B) { return A.x == B.x && A.y == B.y; }

// The distance from P to the segment AB, worked out relative to A.
double SegmentDistance(const TRPoint& P, const TRPoint& A, const TRPoint& B)
{
    const double bx = B.x - A.x, by = B.y - A.y, px = P.x - A.x, py = P.y - A.y;
    const double f = std::clamp((px * bx + py * by) / (bx * bx + by * by), 0.0, 1.0);
    return std::hypot(px - f * bx, py - f * by);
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

// The samples of a polyline with a fixed point, against the uniform cubic
// B-spline worked out here: the points are the control vertices, the fixed
// one three times, with a phantom vertex before the first and after the last
// (mirroring the second and the last but one). 5 points * 10 = 50 samples
// (the length 23.6 allows 118) at t = 1 + 6 k / 50 over the 7 vertices; the
// fixed point's middle vertex lies at t = 3, a third of a step before sample
// 17, which gives way to it.
TEST(PolySmoother, SamplesFollowTheCurveAndTheNearestGivesWayToAFixedPoint)
{
    const std::vector<XY> Points = {{0, 0}, {4, 3}, {8, -2}, {12, 4}, {15, 0}};
    std::vector<XY> V = {{-4, -3}, {0, 0}, {4, 3}, {4, 3}, {4, 3}, {8, -2}, {12, 4}, {15, 0}, {18, -4}};
    const auto W = [](double d) {
        return d < 1 ? 2.0 / 3 - d * d + d * d * d / 2 : d < 2 ? (2 - d) * (2 - d) * (2 - d) / 6 : 0.0;
    };
    std::vector<XY> Expected;
    for (int k = 0; k <= 50; ++k) {
        const double t = 1 + 6.0 * k / 50;
        XY S{0, 0};
        for (std::size_t i = 0; i < V.size(); ++i) {
            S.x += V[i].x * W(std::fabs(double(i) - t));
            S.y += V[i].y * W(std::fabs(double(i) - t));
        }
        Expected.push_back(S);
    }
    Expected[17] = {4, 3};
    for (const TRPoint& O : SmoothOrigins) {
        SCOPED_TRACE(O.x);
        TGeometry G = Geo(gsPolyline, Points, O);
        TPolySmoother S;
        S.AddFixedPoint({O.x + 4, O.y + 3});
        S.SmoothPoly(G);
        ASSERT_EQ(G.Count(), 51);
        for (int k = 0; k <= 50; ++k) {
            EXPECT_NEAR(G.GetPoint(k).x - O.x, Expected[std::size_t(k)].x, 1e-9) << k;
            EXPECT_NEAR(G.GetPoint(k).y - O.y, Expected[std::size_t(k)].y, 1e-9) << k;
        }
        EXPECT_TRUE(Equal(G.GetPoint(17).Pos(), {O.x + 4, O.y + 3}));
        EXPECT_TRUE(Equal(G.GetPoint(0).Pos(), O));
        EXPECT_TRUE(Equal(G.GetPoint(50).Pos(), {O.x + 15, O.y}));
    }
}

// Every fixed point of a geometry is a vertex of the smoothed one, exactly
// and in the geometry's order; where two fixed points follow each other the
// result runs straight from one to the other; no vertex repeats the one
// before; a ring whose points are all fixed keeps its area.
TEST(PolySmoother, FixedPointsAreVerticesOfTheResult)
{
    struct TCase {
        const char* Name;
        TGeoShape Shape;
        std::vector<XY> Points;
        // Fixed points; empty: all.
        std::vector<XY> Fixed;
    };
    const double a = 10 * std::numbers::pi / 180;
    const XY Tip{40 * std::cos(a), 40 * std::sin(a)};
    const std::vector<TCase> Cases = {
        {"fixed points next to each other, the others free",
         gsPolygon,
         {{0, 0}, {5, 0}, {10, 0}, {10, 4}, {7, 6}, {4, 7}, {0, 8}, {0, 4}},
         {{0, 0}, {5, 0}, {10, 0}, {10, 4}, {0, 8}, {0, 4}}},
        {"an L with points along its sides, all fixed",
         gsPolygon,
         {{0, 0}, {0, 5}, {0, 10}, {4, 10}, {4, 7}, {4, 4}, {7, 4}, {10, 4}, {10, 0}, {5, 0}},
         {}},
        {"a wedge of 10 degrees, all fixed",
         gsPolygon,
         {{0, 0}, {Tip.x / 2, Tip.y / 2}, Tip, {40, 0}, {20, 0}},
         {}},
        {"three points, all fixed", gsPolygon, {{0, 0}, {0, 6}, {5, 0}}, {}},
        {"three points, one fixed", gsPolygon, {{0, 0}, {0, 6}, {5, 0}}, {{0, 6}}},
        {"a point twice in a row, fixed, and a free one",
         gsPolygon,
         {{0, 0}, {6, 0}, {6, 0}, {6, 5}, {6, 5}, {3, 8}, {0, 5}},
         {{0, 0}, {6, 0}, {6, 0}, {0, 5}}},
        {"collinear points on the sides",
         gsPolygon,
         {{0, 0}, {0, 4}, {0, 8}, {4, 8}, {8, 8}, {8, 4}, {8, 0}, {4, 0}},
         {{0, 0}, {0, 8}, {8, 8}, {8, 4}, {4, 0}}},
        {"all points on one line", gsPolygon, {{0, 0}, {3, 0}, {6, 0}, {9, 0}}, {{0, 0}, {6, 0}}},
        {"a polyline with fixed points next to each other",
         gsPolyline,
         {{0, 0}, {2, 3}, {4, 3}, {6, 3}, {8, 0}, {12, 1}},
         {{2, 3}, {4, 3}, {6, 3}}},
    };
    for (const TRPoint& O : SmoothOrigins) {
        for (const TCase& C : Cases) {
            SCOPED_TRACE(std::string(C.Name) + (O.x == 0 ? "" : ", map coordinates"));
            const std::vector<XY>& FixedXY = C.Fixed.empty() ? C.Points : C.Fixed;
            const auto IsFixed = [&](const XY& P) {
                return std::any_of(FixedXY.begin(), FixedXY.end(), [&](const XY& F) { return F.x == P.x && F.y == P.y; });
            };
            TGeometry G = Geo(C.Shape, C.Points, O);
            TPolySmoother S;
            for (const XY& F : FixedXY)
                S.AddFixedPoint({O.x + F.x, O.y + F.y});
            S.SmoothPoly(G);
            ASSERT_GT(G.Count(), int(C.Points.size())) << "smoothed";
            std::vector<TRPoint> Out;
            for (int i = 0; i < G.Count(); ++i)
                Out.push_back(G.GetPoint(i).Pos());
            for (std::size_t i = 1; i < Out.size(); ++i)
                EXPECT_FALSE(Equal(Out[i], Out[i - 1])) << "vertex " << i << " repeats the one before";
            const bool bRing = C.Shape == gsPolygon;
            if (bRing) {
                EXPECT_TRUE(Equal(Out.front(), Out.back()));
                Out.pop_back();
            }
            const std::size_t n = Out.size();
            // The fixed points in the geometry's order, each once where it
            // comes twice in a row, and where each follows the one before.
            struct TFixed {
                TRPoint P;
                bool bAfterFixed;
            };
            std::vector<TFixed> Fixed;
            for (std::size_t i = 0; i < C.Points.size(); ++i) {
                const XY& P = C.Points[i];
                const TRPoint Pos{O.x + P.x, O.y + P.y};
                if (!IsFixed(P) || (!Fixed.empty() && Equal(Fixed.back().P, Pos)))
                    continue;
                const bool bAfter = i > 0 ? IsFixed(C.Points[i - 1]) : bRing && IsFixed(C.Points.back());
                Fixed.push_back({Pos, bAfter});
            }
            if (bRing && Fixed.size() > 1 && Equal(Fixed.back().P, Fixed.front().P))
                Fixed.pop_back();
            // Where each lies in the result, going on from the one before
            // (round the ring, once).
            std::vector<std::size_t> At;
            std::size_t Walked = 0;
            for (const TFixed& F : Fixed) {
                std::size_t k = At.empty() ? 0 : (At.back() + 1) % n;
                std::size_t Steps = 0;
                while (Steps < n && !Equal(Out[k], F.P)) {
                    k = (k + 1) % n;
                    ++Steps;
                }
                ASSERT_LT(Steps, n) << "fixed point " << F.P.x - O.x << " " << F.P.y - O.y << " is no vertex";
                Walked += At.empty() ? 0 : Steps + 1;
                At.push_back(k);
            }
            EXPECT_LT(Walked, n) << "the fixed points come out of order";
            // Straight between fixed points that follow each other.
            for (std::size_t j = 0; j < Fixed.size(); ++j) {
                if (!Fixed[j].bAfterFixed || (j == 0 && !bRing))
                    continue;
                const std::size_t From = At[(j + Fixed.size() - 1) % Fixed.size()], To = At[j];
                const TRPoint& A = Fixed[(j + Fixed.size() - 1) % Fixed.size()].P;
                for (std::size_t k = (From + 1) % n; k != To; k = (k + 1) % n)
                    EXPECT_LT(SegmentDistance(Out[k], A, Fixed[j].P), 1e-8) << "vertex " << k << " off the side";
            }
            if (bRing && C.Fixed.empty()) {
                // Shoelace areas relative to the origin.
                const auto Area = [&O](const std::vector<TRPoint>& R) {
                    double Sum = 0;
                    for (std::size_t i = 0; i < R.size(); ++i) {
                        const TRPoint &P = R[i], &Q = R[(i + 1) % R.size()];
                        Sum += (P.x - O.x) * (Q.y - O.y) - (Q.x - O.x) * (P.y - O.y);
                    }
                    return std::fabs(Sum) / 2;
                };
                std::vector<TRPoint> In;
                for (const XY& P : C.Points)
                    In.push_back({O.x + P.x, O.y + P.y});
                EXPECT_NEAR(Area(Out), Area(In), 1e-9 * Area(In));
            }
        }
    }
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

#include "geometry/L_TriInterpolator.h"

#include "geometry/L_Predicates.h"
#include "geometry/L_Triangulator.h"
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <numbers>
#include <random>

namespace {

// A triangulated 11 x 11 lattice over [x0, x0 + 10] x [0, 10] with values f(x, y).
std::unique_ptr<TTriangleMesh> LatticeMesh(double x0, const std::function<double(double, double)>& f)
{
    TPointValueList L;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j)
            L.AddPoint(x0 + i, j, f(x0 + i, j), 0, 0);
    return TTriangleMesh::Generate(L, nullptr);
}

} // namespace

TEST(TriInterpolator, LinearValuesInsideAndNothingOutside)
{
    auto f = [](double x, double y) { return 2 * x - 3 * y + 1; };
    auto M = LatticeMesh(0, f);
    TTriInterpolator I;
    double V = -1000000;
    EXPECT_FALSE(I.GetValueAt(5, 5, V)); // not prepared
    I.Prepare(nullptr, nullptr);
    EXPECT_EQ(I.Mesh(), nullptr);
    I.Prepare(M.get(), nullptr);
    EXPECT_EQ(I.Position(), 100);

    std::mt19937 Rng(5);
    std::uniform_real_distribution<double> U(0, 10);
    for (int k = 0; k < 500; ++k) {
        const double x = U(Rng), y = U(Rng);
        ASSERT_TRUE(I.GetValueAt(x, y, V)) << x << " " << y;
        EXPECT_NEAR(V, f(x, y), 1e-9);
    }
    // Corners, a shared side and the outer border.
    for (const TRPoint& P : {RPoint(3, 4), RPoint(0, 0), RPoint(10, 10), RPoint(3.5, 4), RPoint(10, 2.5)}) {
        ASSERT_TRUE(I.GetValueAt(P, V));
        EXPECT_NEAR(V, f(P.x, P.y), 1e-12);
    }
    V = -1000000;
    EXPECT_FALSE(I.GetValueAt(10.001, 5, V));
    EXPECT_FALSE(I.GetValueAt(-1, -1, V));
    constexpr double Inf = std::numeric_limits<double>::infinity();
    for (const TRPoint& P : {RPoint(NAN, 5), RPoint(5, NAN), RPoint(Inf, 5), RPoint(5, -Inf), RPoint(1e300, 1e300)})
        EXPECT_FALSE(I.GetValueAt(P, V));
    EXPECT_EQ(V, -1000000);
}

TEST(TriInterpolator, TriangleWithoutAreaGivesTheNearestSide)
{
    auto M = OneTriangleMesh({0, 0, 0}, {2, 0, 10}, {4, 0, 40});
    TTriInterpolator I;
    I.Prepare(M.get(), nullptr);
    double V = 0;
    ASSERT_TRUE(I.GetValueAt(3, 0, V));
    EXPECT_DOUBLE_EQ(V, 25);
    ASSERT_TRUE(I.GetValueAt(1, 0, V));
    EXPECT_DOUBLE_EQ(V, 5);
    EXPECT_FALSE(I.GetValueAt(1, 0.001, V));
}

TEST(TriInterpolator, MeshListCumulatesEveryPointInEveryMesh)
{
    TTriangleMeshList None(true);
    TCumulatorDifference Diff;
    EXPECT_EQ(None.Cumulate(Diff)->Count(), 0);

    TTriangleMeshList One(true);
    One.Add(LatticeMesh(0, [](double x, double) { return x; }).release());
    auto Copy = One.Cumulate(Diff);
    ASSERT_EQ(Copy->Count(), 121);
    EXPECT_NE(Copy->Items(0), One.Items(0)->Points()[0]);

    // f = x on [0, 10], g = 2x on [5, 15]: the difference is -x where both
    // meshes reach, and nothing elsewhere.
    TTriangleMeshList Two(true);
    Two.Add(LatticeMesh(0, [](double x, double) { return x; }).release());
    Two.Add(LatticeMesh(5, [](double x, double) { return 2 * x; }).release());
    auto R = Two.Cumulate(Diff);
    EXPECT_EQ(R->Count(), 2 * 6 * 11);
    for (const TPointValue* P : *R) {
        EXPECT_GE(P->X(), 5);
        EXPECT_LE(P->X(), 10);
        EXPECT_NEAR(P->Value(), -P->X(), 1e-9);
    }
}

namespace {

// The value of the plane through T's corners at p, in long double relative
// to the first corner.
long double PlaneValue(const TTriangleMesh::TTriangle& T, const TRPoint& p)
{
    using LD = long double;
    const LD ax = T.P1->X(), ay = T.P1->Y();
    const LD bx = LD(T.P2->X()) - ax, by = LD(T.P2->Y()) - ay;
    const LD cx = LD(T.P3->X()) - ax, cy = LD(T.P3->Y()) - ay;
    const LD px = LD(p.x) - ax, py = LD(p.y) - ay;
    const LD d = bx * cy - by * cx;
    const LD w2 = (px * cy - py * cx) / d, w3 = (bx * py - by * px) / d;
    return (1 - w2 - w3) * T.P1->Value() + w2 * T.P2->Value() + w3 * T.P3->Value();
}

bool InsideHull(const std::vector<TRPoint>& Hull, const TRPoint& p)
{
    for (std::size_t i = 0; i < Hull.size(); ++i)
        if (Predicates::Orient2D(Hull[i], Hull[(i + 1) % Hull.size()], p) < 0)
            return false;
    return true;
}

// The corners of the mesh's hull (collinear points on it left out).
std::vector<TRPoint> MeshHull(const TTriangleMesh& M)
{
    std::vector<TRPoint> P;
    for (const TPointValue* Q : M.Points())
        P.push_back(Q->Pos());
    const std::vector<TRPoint> H = ExactHull(P);
    std::vector<TRPoint> Corners;
    for (std::size_t i = 0; i < H.size(); ++i)
        if (Predicates::Orient2D(H[(i + H.size() - 1) % H.size()], H[i], H[(i + 1) % H.size()]) != 0)
            Corners.push_back(H[i]);
    return Corners;
}

// A level-like field around the local origin (x0, y0).
double Field(double x, double y) { return 80 + 20 * std::sin(x / 7) * std::cos(y / 5); }

// 10^4 random points over 1000 x 1000.
std::unique_ptr<TTriangleMesh> RandomMesh(double x0, double y0)
{
    std::mt19937 Rng(17);
    std::uniform_real_distribution<double> U(0, 1000);
    TPointValueList L;
    for (int i = 0; i < 10000; ++i) {
        const double x = U(Rng), y = U(Rng);
        L.AddPoint(x0 + x, y0 + y, Field(x, y), 0, 0);
    }
    return TTriangleMesh::Generate(L, nullptr);
}

// A calculation-like mesh over a 20 x 20 work area: rings of twelve points
// around 20 sources and border points 0.02 apart.
std::unique_ptr<TTriangleMesh> CalculationMesh(double x0, double y0)
{
    std::mt19937 Rng(23);
    std::uniform_real_distribution<double> U(1, 19);
    TPointValueList L;
    auto Add = [&](double x, double y) {
        if (x >= 0 && x <= 20 && y >= 0 && y <= 20)
            L.AddPoint(x0 + x, y0 + y, Field(3 * x, 3 * y), 0, 0);
    };
    for (int s = 0; s < 20; ++s) {
        const double sx = U(Rng), sy = U(Rng);
        Add(sx, sy);
        for (double r = 0.05; r < 30; r *= 2)
            for (int e = 0; e < 12; ++e)
                Add(sx + r * std::cos(e * std::numbers::pi / 6), sy + r * std::sin(e * std::numbers::pi / 6));
    }
    for (int i = 0; i < 1000; ++i) {
        const double t = i * 0.02;
        Add(t, 0);
        Add(20 - t, 20);
        Add(20, t);
        Add(0, 20 - t);
    }
    return TTriangleMesh::Generate(L, nullptr);
}

} // namespace

// A point 0.2 mm inside a triangle beside a 10 cm side, at map coordinates,
// used to be "outside": the sides are now exact.
TEST(TriInterpolator, PointsNearAShortSideAtMapCoordinatesAreFound)
{
    auto M = OneTriangleMesh({500000, 6500000, 60}, {500000.1, 6500000, 70}, {500000.0625, 6500000.0625, 80});
    TTriInterpolator I;
    I.Prepare(M.get(), nullptr);
    // Inside, on a side or at a corner: found, on the plane. A rounding
    // outside the border: found by the tolerance. Clearly outside (7 mm off
    // the long side, within the bounds): not found.
    enum TExpect { Plane, Near, Outside };
    struct TCase {
        TRPoint P;
        TExpect Expect;
    };
    const double Up = std::nextafter(6500000.0, 7e6);
    for (const TCase& C : {TCase{{500000.05, 6500000.0002}, Plane}, TCase{{500000.0999, 6500000.00005}, Plane},
                           TCase{{500000.05, 6500000}, Plane}, TCase{{500000.05, Up}, Plane},
                           TCase{{500000.03125, 6500000.03125}, Plane}, TCase{{500000.1, 6500000}, Plane},
                           TCase{{500000.03125, std::nextafter(6500000.03125, 7e6)}, Near},
                           TCase{{500000.02, 6500000.03}, Outside}}) {
        double V = -1000000;
        const bool Found = I.GetValueAt(C.P, V);
        EXPECT_EQ(Found, C.Expect != Outside) << std::setprecision(17) << C.P.x << " " << C.P.y;
        if (C.Expect == Plane)
            EXPECT_NEAR(V, double(PlaneValue(*M->GetTriangle(0), C.P)), 1e-9);
        else if (C.Expect == Near)
            EXPECT_NEAR(V, double(PlaneValue(*M->GetTriangle(0), C.P)), 1e-5);
        else
            EXPECT_EQ(V, -1000000);
    }
}

// Both meshes at the origin and at map coordinates: every query inside the
// hull is found in a triangle that contains it, and its value lies on the
// plane through that triangle's corners; a corner gives its own value exactly.
TEST(TriInterpolator, EveryInteriorPointFoundAndOnThePlane)
{
    struct TCase {
        const char* Name;
        std::function<std::unique_ptr<TTriangleMesh>(double, double)> Make;
        double Size;
    };
    for (const TCase& C : {TCase{"random", RandomMesh, 1000}, TCase{"calculation", CalculationMesh, 20}}) {
        for (const TRPoint& O : {RPoint(0, 0), RPoint(5e5, 6.5e6)}) {
            SCOPED_TRACE(std::string(C.Name) + (O.x == 0 ? " at the origin" : " at map coordinates"));
            auto M = C.Make(O.x, O.y);
            TTriInterpolator I;
            I.Prepare(M.get(), nullptr);
            const std::vector<TRPoint> Hull = MeshHull(*M);
            std::mt19937 Rng(31);
            std::uniform_real_distribution<double> U(0, C.Size);
            int Queries = 0, Missed = 0, OffPlane = 0;
            double Worst = 0;
            // 25,000 random queries, one or two per triangle; the vertices
            // are all asked below.
            for (int k = 0; k < 25000; ++k) {
                const TRPoint p = RPoint(O.x + U(Rng), O.y + U(Rng));
                if (!InsideHull(Hull, p))
                    continue;
                ++Queries;
                TTriangleMesh::TTriangle* T = nullptr;
                double V = 0;
                if (!I.GetTriangleAt(p.x, p.y, T) || !I.GetValueAt(p, V)) {
                    ++Missed;
                    continue;
                }
                ASSERT_TRUE(TTriInterpolator::Contains(*T, p));
                const double Error = std::fabs(V - double(PlaneValue(*T, p)));
                Worst = std::max(Worst, Error);
                OffPlane += Error > 1e-9;
            }
            EXPECT_GT(Queries, 12500);
            EXPECT_EQ(Missed, 0);
            EXPECT_EQ(OffPlane, 0) << "worst " << Worst;

            int CornersOff = 0;
            for (const TTriangleMesh::TTriangle* T : *M)
                for (const TPointValue* P : T->Points())
                    CornersOff += TTriInterpolator::ValueInTriangle(*T, P->Pos()) != P->Value();
            EXPECT_EQ(CornersOff, 0);
            int VerticesMissed = 0, VerticesOff = 0;
            for (const TPointValue* P : M->Points()) {
                double V = 0;
                if (!I.GetValueAt(P->Pos(), V))
                    ++VerticesMissed;
                else
                    VerticesOff += V != P->Value();
            }
            EXPECT_EQ(VerticesMissed, 0);
            EXPECT_EQ(VerticesOff, 0);
        }
    }
}

// A 0.0275 m² triangle near (500003, 6500016): the sub-areas at map
// coordinates used to lose their digits (84.49 where the plane gives 83.94).
TEST(TriInterpolator, SmallTriangleAtMapCoordinatesInterpolatesOnThePlane)
{
    auto M = OneTriangleMesh({500003.0, 6500016.0, 80}, {500003.3, 6500016.05, 90}, {500003.1, 6500016.2, 85});
    const TTriangleMesh::TTriangle& T = *M->GetTriangle(0);
    EXPECT_NEAR(T.Area(), 0.0275, 1e-6);
    for (const TRPoint& p : {RPoint(500003.13, 6500016.08), RPoint(500003.2, 6500016.1), RPoint(500003.01, 6500016.02)})
        EXPECT_NEAR(TTriInterpolator::ValueInTriangle(T, p), double(PlaneValue(T, p)), 1e-9);
    for (const TPointValue* P : T.Points())
        EXPECT_EQ(TTriInterpolator::ValueInTriangle(T, P->Pos()), P->Value());
}

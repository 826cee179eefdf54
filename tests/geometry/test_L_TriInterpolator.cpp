#include "geometry/L_TriInterpolator.h"

#include "geometry/L_Triangulator.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(V, -1000000);
}

TEST(TriInterpolator, TriangleWithoutAreaGivesTheNearestSide)
{
    TTriangleMesh M;
    M.Points().AddPoint(0, 0, 0, 0, 0);
    M.Points().AddPoint(2, 0, 10, 0, 0);
    M.Points().AddPoint(4, 0, 40, 0, 0);
    M.AddTriangle(0, 1, 2);
    TTriInterpolator I;
    I.Prepare(&M, nullptr);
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

#include "calc/GridGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

class GridGen : public ::testing::TestWithParam<TRPoint> {
protected:
    TRPoint O = GetParam();
    TGeoPoint At(double x, double y, double z = 0) const { return GeoPointXYZ(O.x + x, O.y + y, z); }
    int Generate(const std::vector<TGeoPoint>& Sources, double Area)
    {
        G.Generate(Sources, Area);
        return G.Points().Count();
    }
    TGridGenerator G;
};

INSTANTIATE_TEST_SUITE_P(Origins, GridGen, ::testing::Values(TRPoint{0, 0}, TRPoint{5e5, 6.5e6}));

TEST_P(GridGen, OneSourceGetsFourRingsOfTwelve)
{
    // Area 100: rings at 0.75, 1.5, 3 and 6 m; the keep-out radii 0.22, 0.44,
    // 0.89 and 1.78 m are smaller than every spacing, so nothing is dropped:
    // 1 + 4 * 12 = 49 points. The source keeps its heights.
    ASSERT_EQ(Generate({At(3, 4, 1.5)}, 100), 49);
    EXPECT_EQ(G.Points()[0]->Point().z, 1.5);
    const double Radii[] = {0.75, 1.5, 3, 6};
    for (int i = 1; i < 49; ++i) {
        const TPointValue* P = G.Points()[i];
        const int Ring = (i - 1) / 12, k = (i - 1) % 12;
        const double a = k * 30 * std::numbers::pi / 180;
        EXPECT_NEAR(P->X(), O.x + 3 + Radii[Ring] * std::cos(a), 1e-9);
        EXPECT_NEAR(P->Y(), O.y + 4 + Radii[Ring] * std::sin(a), 1e-9);
        EXPECT_EQ(P->Value(), 0);
        EXPECT_EQ(P->Point().z, 0);
        EXPECT_EQ(P->Point().g, 0);
    }
    // Area 10000: rings at 7.5, 15, 30 and 60 m.
    ASSERT_EQ(Generate({At(0, 0)}, 10000), 49);
    EXPECT_NEAR(G.Points()[1]->X() - O.x, 7.5, 1e-9);
    EXPECT_NEAR(G.Points()[37]->X() - O.x, 60, 1e-9);
}

TEST_P(GridGen, TwoSourcesCloserThanTheFirstKeepOut)
{
    // Area 400: rings at 1.5, 3, 6, 12 m; keep-out R = r * 0.418879 * 0.707107,
    // 0.444 m for the first ring. Sources 0.3 m apart: every candidate of the
    // second source lies 0.3 m from the first source's point at the same angle
    // (accepted just before it), so all of them are dropped, and none of the
    // first source's (the second source is at least 1.2 m from each):
    // 2 + 4 * 12 = 50.
    EXPECT_EQ(Generate({At(10, 10), At(10.3, 10)}, 400), 50);
    for (int i = 2; i < 50; ++i)
        EXPECT_GT(G.Points()[i]->Pos().DistanceTo({O.x + 10, O.y + 10}), 1.4);
}

TEST_P(GridGen, TwoSourcesFartherApart)
{
    // Area 100, sources at (0, 0) and (10, 0): rings 0.75, 1.5, 3 and 6 m with
    // keep-out 0.222, 0.444, 0.888 and 1.777 m.
    // Passes 1 to 3 (r <= 3) keep all 12 of each source: the rings are 4 m or
    // more apart.
    // Pass 4 (r = 6, R = 1.777):
    //   source 1, 0 deg: (6, 0) lies 1 m from source 2's (7, 0) of ring 3:
    //     dropped; its 30 deg (5.196, 3) is 2.67 m from (7.402, 1.5): kept.
    //     11 kept.
    //   source 2, 180 deg: (4, 0) is 1 m from source 1's (3, 0): dropped;
    //     150 and 210 deg: (4.804, +-3) lie 0.392 m from source 1's
    //     (5.196, +-3) accepted in this pass: dropped; 120 deg (7, 5.196) is
    //     2.84 m from (5.196, 3): kept. 9 kept.
    // Then r = 12 > sqrt(100): stop. 2 + 3 * 24 + 11 + 9 = 94.
    EXPECT_EQ(Generate({At(0, 0), At(10, 0)}, 100), 94);
}

TEST_P(GridGen, CandidateAtExactlyTheKeepOutDistanceIsDropped)
{
    // A second source exactly R = 0.75 * 0.418879 * cos 45 deg straight below
    // the first source's first candidate (0.75, 0): that candidate is dropped,
    // so the first ring point is the one at 30 degrees (0.605 m from it).
    const double R = 0.75 * 0.41887902047863906 * std::cos(std::numbers::pi / 4);
    Generate({GeoPointXYZ(0, 0, 0), GeoPointXYZ(0.75, -R, 0)}, 100);
    ASSERT_GT(G.Points().Count(), 2);
    EXPECT_NEAR(G.Points()[2]->X(), 0.75 * std::cos(std::numbers::pi / 6), 1e-12);
    EXPECT_NEAR(G.Points()[2]->Y(), 0.75 * 0.5, 1e-12);
}

TEST_P(GridGen, NoSourcesOrNoSize)
{
    EXPECT_EQ(Generate({}, 100), 0);
    // The passes would never end: only the sources.
    for (double Area : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(Generate({At(1, 1), At(2, 2)}, Area), 2) << Area;
    // Every call starts afresh.
    EXPECT_EQ(Generate({At(1, 1)}, 100), 49);
}

} // namespace

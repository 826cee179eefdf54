#pragma once
// Small builders and checks shared by the geometry object's tests.
#include "geometry/L_GeoInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace geotest {

struct XY {
    double x, y;
};

// Vertices with z = g = 0 in the geometry's own height definition.
inline TGeometry Make(TGeoShape Shape, const std::vector<XY>& Points, THeightDefinition Def = hdRelative)
{
    TGeometry G(Shape, Def);
    for (const XY& P : Points)
        G.Add(P.x, P.y, 0, 0);
    return G;
}

inline void ExpectPositions(const TGeometry& G, const std::vector<XY>& Expected, double Eps = 1e-9)
{
    ASSERT_EQ(G.Count(), int(Expected.size()));
    for (int i = 0; i < G.Count(); ++i) {
        EXPECT_NEAR(G.X(i), Expected[std::size_t(i)].x, Eps) << "vertex " << i;
        EXPECT_NEAR(G.Y(i), Expected[std::size_t(i)].y, Eps) << "vertex " << i;
    }
}

} // namespace geotest

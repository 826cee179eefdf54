#pragma once
// Helpers shared by the model tests.

#include "geometry/L_GeoInfo.h"

#include <gtest/gtest.h>

// Same shape, height definition and vertices, value for value.
inline ::testing::AssertionResult SameGeometry(const TGeometry& A, const TGeometry& B)
{
    if (A.Shape() != B.Shape() || A.HeightDef() != B.HeightDef() || A.Count() != B.Count())
        return ::testing::AssertionFailure() << "shape, height definition or count differ";
    for (int i = 0; i < A.Count(); ++i) {
        const TGeoPoint p = A.GetPoint(i), q = B.GetPoint(i);
        if (p.x != q.x || p.y != q.y || p.z != q.z || p.g != q.g || p.HeightDef != q.HeightDef)
            return ::testing::AssertionFailure() << "vertex " << i << " differs";
    }
    return ::testing::AssertionSuccess();
}

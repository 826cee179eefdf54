#pragma once
// Helpers of the triangulation and interpolation tests.

#include "geometry/L_Predicates.h"
#include "geometry/L_TriangleMesh.h"

#include <algorithm>
#include <memory>
#include <vector>

// Counterclockwise convex hull, by exact orientation, of the distinct
// positions among P; collinear points on the hull are kept.
inline std::vector<TRPoint> ExactHull(std::vector<TRPoint> P)
{
    std::sort(P.begin(), P.end(), [](const TRPoint& a, const TRPoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    P.erase(std::unique(P.begin(), P.end(), [](const TRPoint& a, const TRPoint& b) { return a.x == b.x && a.y == b.y; }),
            P.end());
    std::vector<TRPoint> H(2 * P.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < P.size(); ++i) {
        while (k >= 2 && Predicates::Orient2D(H[k - 2], H[k - 1], P[i]) < 0)
            --k;
        H[k++] = P[i];
    }
    for (std::size_t i = P.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && Predicates::Orient2D(H[k - 2], H[k - 1], P[i]) < 0)
            --k;
        H[k++] = P[i];
    }
    H.resize(k - 1);
    return H;
}

// A mesh of one triangle over three valued corners (x, y, value).
struct TValuedCorner {
    double x, y, v;
};
inline std::unique_ptr<TTriangleMesh> OneTriangleMesh(const TValuedCorner& a, const TValuedCorner& b,
                                                      const TValuedCorner& c)
{
    auto M = std::make_unique<TTriangleMesh>();
    for (const TValuedCorner& P : {a, b, c})
        M->Points().AddPoint(P.x, P.y, P.v, 0, 0);
    M->AddTriangle(0, 1, 2);
    return M;
}

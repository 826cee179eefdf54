#pragma once
// Checks on triangle meshes shared by the mesh tests of the calculation.
#include "geometry/L_TriangleMesh.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace meshtest {

// Some triangle has corners at exactly A and B.
inline bool HasEdge(const TTriangleMesh& M, const TRPoint& A, const TRPoint& B)
{
    for (const TTriangleMesh::TTriangle* T : M) {
        int n = 0;
        for (const TPointValue* P : T->Points())
            n += (P->X() == A.x && P->Y() == A.y) || (P->X() == B.x && P->Y() == B.y);
        if (n == 2)
            return true;
    }
    return false;
}

using TTri = std::array<TRPoint, 3>;

// The segment S-E passes through the triangle deeper than Depth from each of
// its sides.
inline bool SegmentCrosses(const TTri& T, const TRPoint& S, const TRPoint& E, double Depth)
{
    const double Orientation = (T[1].x - T[0].x) * (T[2].y - T[0].y) - (T[1].y - T[0].y) * (T[2].x - T[0].x);
    if (Orientation == 0)
        return false;
    double t0 = 0, t1 = 1;
    for (int i = 0; i < 3; ++i) {
        const TRPoint& P = T[std::size_t(i)];
        const TRPoint& Q = T[std::size_t((i + 1) % 3)];
        // Inward unit normal.
        double nx = -(Q.y - P.y), ny = Q.x - P.x;
        const double L = std::hypot(nx, ny);
        nx /= L * (Orientation > 0 ? 1 : -1);
        ny /= L * (Orientation > 0 ? 1 : -1);
        const double a = (S.x - P.x) * nx + (S.y - P.y) * ny - Depth;
        const double b = (E.x - S.x) * nx + (E.y - S.y) * ny;
        if (b == 0) {
            if (a < 0)
                return false;
        } else if (b > 0) {
            t0 = std::max(t0, -a / b);
        } else {
            t1 = std::min(t1, -a / b);
        }
        if (t0 > t1)
            return false;
    }
    return true;
}

} // namespace meshtest

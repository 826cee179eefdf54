#pragma once
// Checks on triangle meshes shared by the mesh tests of the calculation.
#include "geometry/L_TriangleMesh.h"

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

} // namespace meshtest

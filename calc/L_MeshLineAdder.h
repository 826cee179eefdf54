#pragma once
// TMeshLineAdder: forces straight segments between existing mesh points into a
// triangle mesh as triangle edges. The triangles a segment crosses are found
// by walking from one end point through the point-to-triangles index; they are
// deleted, and the two chains of mesh points on either side of the segment,
// each closed by the segment, are triangulated anew. A segment that cannot be
// followed (an end point that is no mesh point, a segment through a third mesh
// point) leaves the mesh unchanged.
//
// One adder serves one mesh and one batch of segments; the mesh and the
// adder's index agree between calls. The mesh is not owned.

#include "calc/L_TriPerPoint.h"
#include "foundation/L_GeoTypes.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_TriInterpolator.h"
#include "geometry/L_TriangleMesh.h"

#include <memory>

class TMeshLineAdder : public TObject {
public:
    explicit TMeshLineAdder(TTriangleMesh& TriMesh);
    ~TMeshLineAdder() override;
    TMeshLineAdder(const TMeshLineAdder&) = delete;
    TMeshLineAdder& operator=(const TMeshLineAdder&) = delete;

    // Makes P1-P2 an edge of the mesh: true when it already was one or has
    // been inserted, false (the mesh unchanged) when it cannot be inserted.
    bool AddLine(const TRPoint& P1, const TRPoint& P2);

    // The point-to-triangles index, kept in step with the mesh.
    TTriangleReferences& References() const noexcept { return *FTPP; }
    // Hands the index over (kept in step with the mesh until now); the adder
    // takes no further lines afterwards.
    std::unique_ptr<TTriangleReferences> ReleaseReferences() noexcept { return std::move(FTPP); }
    // Number of AddLine calls.
    int Counter() const noexcept { return FCounter; }

private:
    // Walks from FBeginPoint towards FEndPoint, collecting the crossed
    // triangles and the chains on both sides; true when it arrived.
    bool Walk();
    // The first triangle of A's list that is also in B's list and has not
    // been crossed yet; null when none.
    TTriangleMesh::TTriangle* NextAcross(TPointValue* A, TPointValue* B);
    bool Crosses(const TPointValue* A, const TPointValue* B) const;

    TTriangleMesh& FTriMesh;
    TPointValue* FBeginPoint = nullptr;
    TPointValue* FEndPoint = nullptr;
    TRLine FLine;
    std::unique_ptr<TTriangleReferences> FTPP;
    std::unique_ptr<TGenItemList<TTriangleMesh::TTriangle*, int>> FDeletedTriangles;
    std::unique_ptr<TGeometry> FPS1;
    std::unique_ptr<TGeometry> FPS2;
    bool FEndPointFound = false;
    int FCounter = 0;
};

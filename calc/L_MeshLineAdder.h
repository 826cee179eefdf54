#pragma once
// TMeshLineAdder: forces straight segments between existing mesh points into a
// triangle mesh as triangle edges, as a constrained Delaunay triangulation
// takes its constraints in.
//
// The triangles a segment crosses are found by walking from one end point
// through the point-to-triangles index; they are deleted, and the two chains
// of mesh points on either side of the segment, each closed by the segment,
// are triangulated anew: each chain takes the triangle on the segment whose
// circle holds no other point of the chain, and the two smaller chains left
// beside it are filled the same way. A mesh point that lies on the segment
// divides it: the segment becomes the edges from point to point along it.
//
// Every side test is exact (the orientation and in-circle predicates), so
// points that lie on or a rounding step off the segment's line (boundary
// points along a straight wall, the corners of two slits that meet) are put
// on the side they lie on, and the chains are filled without overlapping
// triangles or triangles of no area, whatever their shape.
//
// Cost: the triangles crossed, and for a chain of k points O(k^2) in-circle
// tests (chains are short: the points beside one segment).
//
// One adder serves one mesh and one batch of segments; the mesh and the
// adder's index agree between calls. The mesh is not owned.

#include "calc/L_TriPerPoint.h"
#include "foundation/L_GeoTypes.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_TriInterpolator.h"
#include "geometry/L_TriangleMesh.h"

#include <memory>
#include <vector>

class TMeshLineAdder : public TObject {
public:
    explicit TMeshLineAdder(TTriangleMesh& TriMesh);
    ~TMeshLineAdder() override;
    TMeshLineAdder(const TMeshLineAdder&) = delete;
    TMeshLineAdder& operator=(const TMeshLineAdder&) = delete;

    // Makes P1-P2 an edge of the mesh, or the edges between the mesh points
    // that lie on it: true when it already was or has been made so. False
    // when an end is no mesh point or the segment leaves the mesh's
    // triangles; the pieces up to the mesh point on the segment where the
    // walk could not go on are then in, the rest of the mesh unchanged.
    bool AddLine(const TRPoint& P1, const TRPoint& P2);

    // The point-to-triangles index, kept in step with the mesh.
    TTriangleReferences& References() const noexcept { return *FTPP; }
    // Hands the index over (kept in step with the mesh until now); the adder
    // takes no further lines afterwards.
    std::unique_ptr<TTriangleReferences> ReleaseReferences() noexcept { return std::move(FTPP); }
    // Number of AddLine calls.
    int Counter() const noexcept { return FCounter; }

private:
    // The result of a walk from FBeginPoint towards FEndPoint.
    enum class TWalk { Failed, Arrived, Through };
    // Collects the crossed triangles and the chains of points left and right
    // of the segment, up to FEndPoint or to the first mesh point on the
    // segment (Through; FEndPoint is then that point).
    TWalk Walk();
    // The first triangle of A's list that is also in B's list and has not
    // been crossed yet; null when none.
    TTriangleMesh::TTriangle* NextAcross(TPointValue* A, TPointValue* B);
    // The mesh point at APosition, as the point list finds it; the point of
    // the last position found again without a search (the sides of an
    // outline come end to start; the mesh keeps its points while the adder
    // works).
    bool FindPoint(const TRPoint& APosition, TPointValue*& APoint);
    // Replaces the crossed triangles by those of the two chains.
    void Replace();
    // Triangulates the polygon of AChain[AFirst .. ALast], its ends joined
    // by an edge, in the Delaunay way.
    void FillChain(const std::vector<TPointValue*>& AChain, std::size_t AFirst, std::size_t ALast);

    TTriangleMesh& FTriMesh;
    TPointValue* FBeginPoint = nullptr;
    TPointValue* FEndPoint = nullptr;
    std::unique_ptr<TTriangleReferences> FTPP;
    std::unique_ptr<TGenItemList<TTriangleMesh::TTriangle*, int>> FDeletedTriangles;
    // The points left and right of the segment, from its begin to its end.
    std::vector<TPointValue*> FLeft;
    std::vector<TPointValue*> FRight;
    int FCounter = 0;
    TRPoint FLastPosition;
    TPointValue* FLastPoint = nullptr;
};

#pragma once
// TTriangleReferences: for every point of a triangle mesh the triangles that
// use it as a corner. The index holds counted references to its triangles, so
// a triangle deleted from the mesh stays alive until it is also deleted here.
// Whoever changes the mesh's triangles keeps the index in step through
// AddTriangle and DeleteTriangle.
//
// The entries are found by point identity; the index owns the triangle
// lists.

#include "geometry/L_TriangleMesh.h"

#include <memory>
#include <unordered_map>

class TTriangleReferences : public TObject {
public:
    // The index of TriMesh as it is now: an entry (possibly empty) for every
    // mesh point, the triangles in slot order.
    explicit TTriangleReferences(const TTriangleMesh& TriMesh);
    ~TTriangleReferences() override;
    TTriangleReferences(const TTriangleReferences&) = delete;
    TTriangleReferences& operator=(const TTriangleReferences&) = delete;

    // Appends the triangle to the lists of P1, P2 and P3, in this order.
    void AddTriangle(TTriangleMesh::TTriangle* aTriangle);
    // Removes one occurrence of the triangle from the lists of its corners.
    void DeleteTriangle(const TTriangleMesh::TTriangle* aTriangle);
    // The triangles of the point; a point without an entry gets an empty
    // list, which the index keeps.
    TTriangleMesh::TTriangleList& GetTriangles(const TPointValue* aPoint);
    // Number of points with an entry.
    int Count() const noexcept { return static_cast<int>(FReferences.size()); }

private:
    std::unordered_map<const TPointValue*, std::unique_ptr<TTriangleMesh::TTriangleList>> FReferences;
};

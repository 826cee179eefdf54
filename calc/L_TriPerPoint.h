#pragma once
// TTriangleReferences: for every point of a triangle mesh the triangles that
// use it as a corner. The index holds counted references to its triangles, so
// a triangle deleted from the mesh stays alive until it is also deleted here.
// Whoever changes the mesh's triangles keeps the index in step through
// AddTriangle and DeleteTriangle.

#include "containers/L_GENList.h"
#include "geometry/L_TriangleMesh.h"

#include <memory>

template <> struct TGenListTypeName<TTriangleMesh::TTriangleList*> {
    static QString Name() { return QStringLiteral("L_TriangleMesh.TTriangleMesh.TTriangleList"); }
};

class TTriangleReferences : public TObject {
public:
    using TReferenceList = TGenItemList<TPointValue*, TTriangleMesh::TTriangleList*>;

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
    TTriangleMesh::TTriangleList& GetTriangles(TPointValue* aPoint);
    // Number of points with an entry.
    int Count() const { return FReferences->Count(); }

private:
    // Sorted by point identity, owning the triangle lists.
    std::unique_ptr<TReferenceList> FReferences;
};

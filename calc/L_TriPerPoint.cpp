/*
 * Keeps, for each mesh point, the list of triangles that have it as a corner. The constructor
 * gives every current point a list sized for a typical inner point, then enters each triangle of
 * the mesh. Whoever edits the mesh must call AddTriangle and DeleteTriangle to keep the lists
 * matching it.
 */
#include "calc/L_TriPerPoint.h"

#include <algorithm>

namespace {

// Room for the triangles around an inner point of a Delaunay mesh.
constexpr int TypicalTriangles = 8;

} // namespace

TTriangleReferences::TTriangleReferences(const TTriangleMesh& TriMesh)
{
    const TPointValueList& Points = TriMesh.Points();
    FReferences.reserve(std::size_t(Points.Count()));
    for (const TPointValue* P : Points) {
        auto List = std::make_unique<TTriangleMesh::TTriangleList>();
        List->SetCapacity(TypicalTriangles);
        FReferences.try_emplace(P, std::move(List));
    }
    for (TTriangleMesh::TTriangle* T : TriMesh)
        AddTriangle(T);
}

TTriangleReferences::~TTriangleReferences() = default;

TTriangleMesh::TTriangleList& TTriangleReferences::GetTriangles(const TPointValue* aPoint)
{
    // operator[] inserts a null entry for an unknown point; the next line replaces it with an
    // empty list, so the returned reference is always valid.
    std::unique_ptr<TTriangleMesh::TTriangleList>& List = FReferences[aPoint];
    if (!List)
        List = std::make_unique<TTriangleMesh::TTriangleList>();
    return *List;
}

void TTriangleReferences::AddTriangle(TTriangleMesh::TTriangle* aTriangle)
{
    for (TPointValue* P : aTriangle->Points())
        GetTriangles(P).Add(aTriangle);
}

void TTriangleReferences::DeleteTriangle(const TTriangleMesh::TTriangle* aTriangle)
{
    for (TPointValue* P : aTriangle->Points()) {
        TTriangleMesh::TTriangleList& L = GetTriangles(P);
        const auto It = std::find(L.begin(), L.end(), aTriangle);
        // Only the first match is removed, so a triangle listed twice at a point needs two
        // deletions.
        if (It != L.end())
            L.Delete(int(It - L.begin()));
    }
}

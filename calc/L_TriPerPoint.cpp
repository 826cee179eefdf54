#include "calc/L_TriPerPoint.h"

#include <algorithm>
#include <functional>
#include <vector>

TTriangleReferences::TTriangleReferences(const TTriangleMesh& TriMesh)
    : FReferences(std::make_unique<TReferenceList>(false, true, dupIgnore))
{
    const TPointValueList& Points = TriMesh.Points();
    FReferences->SetCapacity(Points.Count());
    // Entered in the list's own order, each entry lands at the end.
    std::vector<TPointValue*> ByIdentity(Points.begin(), Points.end());
    std::sort(ByIdentity.begin(), ByIdentity.end(), [](const TPointValue* A, const TPointValue* B) {
        return reinterpret_cast<std::intptr_t>(A) < reinterpret_cast<std::intptr_t>(B);
    });
    for (TPointValue* P : ByIdentity)
        GetTriangles(P);
    for (TTriangleMesh::TTriangle* T : TriMesh)
        AddTriangle(T);
}

TTriangleReferences::~TTriangleReferences() = default;

TTriangleMesh::TTriangleList& TTriangleReferences::GetTriangles(TPointValue* aPoint)
{
    int Index;
    if (FReferences->Find(aPoint, Index))
        return *FReferences->GetData(Index);
    auto List = std::make_unique<TTriangleMesh::TTriangleList>();
    FReferences->AddData(aPoint, List.get());
    return *List.release();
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
        if (It != L.end())
            L.Delete(int(It - L.begin()));
    }
}

#include "calc/L_MeshLineAdder.h"

#include "foundation/L_Timers.h"
#include "geometry/L_GeoInfoList.h"

#include <algorithm>

using TTriangle = TTriangleMesh::TTriangle;

TMeshLineAdder::TMeshLineAdder(TTriangleMesh& TriMesh)
    : FTriMesh(TriMesh), FDeletedTriangles(std::make_unique<TGenItemList<TTriangle*, int>>(false, dupIgnore)),
      FPS1(std::make_unique<TGeometry>(gsPolygon, hdRelative)), FPS2(std::make_unique<TGeometry>(gsPolygon, hdRelative))
{
    TScopedTimer Timer(QStringLiteral("TMeshLineAdder.Create"));
    FTPP = std::make_unique<TTriangleReferences>(TriMesh);
}

TMeshLineAdder::~TMeshLineAdder() = default;

bool TMeshLineAdder::Crosses(const TPointValue* A, const TPointValue* B) const
{
    return TRLine{A->Pos(), B->Pos()}.Intersect(FLine).DoCross;
}

TTriangle* TMeshLineAdder::NextAcross(TPointValue* A, TPointValue* B)
{
    const TTriangleMesh::TTriangleList& OfB = FTPP->GetTriangles(B);
    for (TTriangle* T : FTPP->GetTriangles(A)) {
        if (!T || FDeletedTriangles->Contains(T))
            continue;
        for (const TTriangle* U : OfB) {
            if (U == T)
                return T;
        }
    }
    return nullptr;
}

bool TMeshLineAdder::Walk()
{
    FLine = {FBeginPoint->Pos(), FEndPoint->Pos()};
    FDeletedTriangles->Clear();
    FPS1->Clear();
    FPS2->Clear();

    TPointValue* A = nullptr;
    TPointValue* B = nullptr;
    for (TTriangle* T : FTPP->GetTriangles(FBeginPoint)) {
        if (!T)
            continue;
        TPointValue* Other[2];
        int n = 0;
        for (TPointValue* P : T->Points()) {
            if (P != FBeginPoint && n < 2)
                Other[n++] = P;
        }
        if (n == 2 && Crosses(Other[0], Other[1])) {
            A = Other[0];
            B = Other[1];
            FDeletedTriangles->Add(T);
            break;
        }
    }
    if (!A)
        return false;
    FPS1->Add(FBeginPoint->X(), FBeginPoint->Y(), 0, 0);
    FPS1->Add(A->X(), A->Y(), 0, 0);
    FPS2->Add(FBeginPoint->X(), FBeginPoint->Y(), 0, 0);
    FPS2->Add(B->X(), B->Y(), 0, 0);

    // Each step takes a triangle not taken before, so the walk ends.
    for (;;) {
        TTriangle* T = NextAcross(A, B);
        if (!T)
            return false;
        FDeletedTriangles->Add(T);
        TPointValue* C = nullptr;
        for (TPointValue* P : T->Points()) {
            if (P != A && P != B)
                C = P;
        }
        if (!C)
            return false;
        if (C == FEndPoint) {
            FPS1->Add(C->X(), C->Y(), 0, 0);
            FPS2->Add(C->X(), C->Y(), 0, 0);
            FEndPointFound = true;
            return true;
        }
        if (Crosses(A, C)) {
            FPS2->Add(C->X(), C->Y(), 0, 0);
            B = C;
        } else if (Crosses(B, C)) {
            FPS1->Add(C->X(), C->Y(), 0, 0);
            A = C;
        } else {
            return false;
        }
    }
}

bool TMeshLineAdder::AddLine(const TRPoint& P1, const TRPoint& P2)
{
    ++FCounter;
    if (!FTPP)
        return false;
    TPointValue* Begin = nullptr;
    TPointValue* End = nullptr;
    const TPointValueList& Points = FTriMesh.Points();
    if (!Points.FindPoint(P1, Begin) || !Points.FindPoint(P2, End))
        return false;
    FBeginPoint = Begin;
    FEndPoint = End;

    const TTriangleMesh::TTriangleList& OfEnd = FTPP->GetTriangles(FEndPoint);
    for (const TTriangle* T : FTPP->GetTriangles(FBeginPoint)) {
        if (T && std::find(OfEnd.begin(), OfEnd.end(), T) != OfEnd.end())
            return true;
    }

    FEndPointFound = false;
    if (!Walk()) {
        FBeginPoint = End;
        FEndPoint = Begin;
        Walk();
    }
    if (!FEndPointFound || FPS1->Count() <= 2 || FPS2->Count() <= 2)
        return false;

    for (int i = FDeletedTriangles->Count() - 1; i >= 0; --i) {
        TTriangle* T = FDeletedTriangles->Get(i);
        FTPP->DeleteTriangle(T);
        FTriMesh.DeleteTriangle(T);
    }
    for (const TGeometry* Side : {FPS1.get(), FPS2.get()}) {
        const std::unique_ptr<TGeometryList> Triangles = Side->SplitIntoTriangles(false);
        for (int i = 0; i < Triangles->Count(); ++i) {
            const TGeometry& G = *Triangles->Get(i);
            if (G.Count() != 3)
                continue;
            if (TTriangle* T = FTriMesh.AddTriangle(G.GetPoint(0).Pos(), G.GetPoint(1).Pos(), G.GetPoint(2).Pos()))
                FTPP->AddTriangle(T);
        }
    }
    return true;
}

#include "calc/L_MeshLineAdder.h"

#include "foundation/L_Timers.h"
#include "geometry/L_Predicates.h"

#include <algorithm>
#include <utility>

using TTriangle = TTriangleMesh::TTriangle;

TMeshLineAdder::TMeshLineAdder(TTriangleMesh& TriMesh)
    : FTriMesh(TriMesh), FDeletedTriangles(std::make_unique<TGenItemList<TTriangle*, int>>(false, dupIgnore))
{
    TScopedTimer Timer(QStringLiteral("TMeshLineAdder.Create"));
    FTPP = std::make_unique<TTriangleReferences>(TriMesh);
}

TMeshLineAdder::~TMeshLineAdder() = default;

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

TMeshLineAdder::TWalk TMeshLineAdder::Walk()
{
    FDeletedTriangles->Clear();
    FLeft.clear();
    FRight.clear();
    const TRPoint S = FBeginPoint->Pos(), E = FEndPoint->Pos();
    // Left of the segment: positive; on its line: 0.
    const auto Side = [&S, &E](const TPointValue* P) { return Predicates::Orient2D(S, E, P->Pos()); };
    // On the segment's line, between its ends.
    const auto Between = [&S, &E](const TPointValue* P) {
        const double dx = E.x - S.x, dy = E.y - S.y;
        const double t = (P->X() - S.x) * dx + (P->Y() - S.y) * dy;
        return t > 0 && t < dx * dx + dy * dy;
    };

    // The triangle at the begin point that the segment leaves it through.
    TPointValue* L = nullptr;
    TPointValue* R = nullptr;
    for (TTriangle* T : FTPP->GetTriangles(FBeginPoint)) {
        if (!T)
            continue;
        TPointValue* Other[2];
        int n = 0;
        for (TPointValue* P : T->Points()) {
            if (P != FBeginPoint && n < 2)
                Other[n++] = P;
        }
        if (n != 2)
            continue;
        const double o0 = Side(Other[0]), o1 = Side(Other[1]);
        for (int k = 0; k < 2; ++k) {
            // An edge from the begin point along the segment.
            if ((k == 0 ? o0 : o1) == 0 && Between(Other[k])) {
                FEndPoint = Other[k];
                return TWalk::Through;
            }
        }
        if (!((o0 > 0 && o1 < 0) || (o0 < 0 && o1 > 0)))
            continue;
        TPointValue* A = o0 > 0 ? Other[0] : Other[1];
        TPointValue* B = o0 > 0 ? Other[1] : Other[0];
        // Ahead, not behind the begin point: begin and end on the two sides
        // of the opposite edge.
        const double Here = Predicates::Orient2D(A->Pos(), B->Pos(), S);
        const double There = Predicates::Orient2D(A->Pos(), B->Pos(), E);
        if ((Here > 0 && There > 0) || (Here < 0 && There < 0))
            continue;
        L = A;
        R = B;
        FDeletedTriangles->Add(T);
        break;
    }
    if (!L)
        return TWalk::Failed;
    FLeft = {FBeginPoint, L};
    FRight = {FBeginPoint, R};

    // Each step takes a triangle not taken before, so the walk ends.
    for (;;) {
        TTriangle* T = NextAcross(L, R);
        if (!T)
            return TWalk::Failed;
        FDeletedTriangles->Add(T);
        TPointValue* C = nullptr;
        for (TPointValue* P : T->Points()) {
            if (P != L && P != R)
                C = P;
        }
        if (!C)
            return TWalk::Failed;
        if (C == FEndPoint) {
            FLeft.push_back(C);
            FRight.push_back(C);
            return TWalk::Arrived;
        }
        const double o = Side(C);
        if (o > 0) {
            FLeft.push_back(C);
            L = C;
        } else if (o < 0) {
            FRight.push_back(C);
            R = C;
        } else {
            // A point on the segment, ahead of the crossed edge and short of
            // the end point (which no triangle holds inside).
            FLeft.push_back(C);
            FRight.push_back(C);
            FEndPoint = C;
            return TWalk::Through;
        }
    }
}

void TMeshLineAdder::FillChain(const std::vector<TPointValue*>& AChain, std::size_t AFirst, std::size_t ALast)
{
    if (ALast - AFirst < 2)
        return;
    TPointValue* A = AChain[AFirst];
    TPointValue* B = AChain[ALast];
    // The point whose circle with A and B holds no other point of the chain:
    // the circles through A and B on one side of them are nested, so one
    // pass finds it.
    std::size_t c = AFirst + 1;
    for (std::size_t i = AFirst + 2; i < ALast; ++i) {
        const TRPoint Pc = AChain[c]->Pos();
        const bool bCounter = Predicates::Orient2D(A->Pos(), B->Pos(), Pc) > 0;
        const double In = bCounter ? Predicates::InCircle(A->Pos(), B->Pos(), Pc, AChain[i]->Pos())
                                   : Predicates::InCircle(B->Pos(), A->Pos(), Pc, AChain[i]->Pos());
        if (In > 0)
            c = i;
    }
    TPointValue* C = AChain[c];
    TTriangle* T = Predicates::Orient2D(A->Pos(), B->Pos(), C->Pos()) > 0 ? FTriMesh.AddTriangle(A, B, C)
                                                                           : FTriMesh.AddTriangle(B, A, C);
    FTPP->AddTriangle(T);
    FillChain(AChain, AFirst, c);
    FillChain(AChain, c, ALast);
}

void TMeshLineAdder::Replace()
{
    if (FDeletedTriangles->Count() == 0)
        return;
    for (int i = FDeletedTriangles->Count() - 1; i >= 0; --i) {
        TTriangle* T = FDeletedTriangles->Get(i);
        FTPP->DeleteTriangle(T);
        FTriMesh.DeleteTriangle(T);
    }
    FillChain(FLeft, 0, FLeft.size() - 1);
    FillChain(FRight, 0, FRight.size() - 1);
}

bool TMeshLineAdder::FindPoint(const TRPoint& APosition, TPointValue*& APoint)
{
    if (FLastPoint && APosition.x == FLastPosition.x && APosition.y == FLastPosition.y) {
        APoint = FLastPoint;
        return true;
    }
    if (!FTriMesh.Points().FindPoint(APosition, APoint))
        return false;
    FLastPosition = APosition;
    FLastPoint = APoint;
    return true;
}

bool TMeshLineAdder::AddLine(const TRPoint& P1, const TRPoint& P2)
{
    ++FCounter;
    if (!FTPP)
        return false;
    TPointValue* From = nullptr;
    TPointValue* To = nullptr;
    if (!FindPoint(P1, From) || !FindPoint(P2, To))
        return false;

    // Each pass ends at the end point or at a mesh point on the segment
    // nearer to it than the last.
    for (;;) {
        const TTriangleMesh::TTriangleList& OfTo = FTPP->GetTriangles(To);
        for (const TTriangle* T : FTPP->GetTriangles(From)) {
            if (T && std::find(OfTo.begin(), OfTo.end(), T) != OfTo.end())
                return true;
        }
        FBeginPoint = From;
        FEndPoint = To;
        TWalk W = Walk();
        if (W == TWalk::Failed) {
            std::swap(From, To);
            FBeginPoint = From;
            FEndPoint = To;
            W = Walk();
        }
        if (W == TWalk::Failed)
            return false;
        Replace();
        if (W == TWalk::Arrived)
            return true;
        From = FEndPoint;
    }
}

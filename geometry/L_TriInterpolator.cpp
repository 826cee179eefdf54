#include "geometry/L_TriInterpolator.h"

#include "foundation/L_Calc.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_Timers.h"
#include "geometry/L_Predicates.h"

#include <cmath>

// ---- TTriInterpolator ----

TTriInterpolator::TTriInterpolator()
    : FQuad(TQuad::New(false, 511)), FProgress(std::make_unique<TProgressInterface>())
{
}

TTriInterpolator::~TTriInterpolator() = default;

void TTriInterpolator::Prepare(TTriangleMesh* TriMesh, TProgressInterface* Progress)
{
    if (!TriMesh)
        return;
    FMesh = TriMesh;
    FProgress->SetSubscriber(Progress);
    TProgressStep Step(*FProgress, QString());
    FPosition = 0;
    const int n = TriMesh->Count();
    for (int i = 0; i < n && !FCancelled.load(std::memory_order_relaxed); ++i) {
        if (i % 100 == 0) {
            FProgress->SetPos(i, n);
            FPosition = int(std::nearbyint(double(i) / n * 100));
        }
        if (TTriangleMesh::TTriangle* T = TriMesh->GetTriangle(i))
            FQuad->Add(T, T->Bounds(), 0);
    }
    FPosition = 100;
}

bool TTriInterpolator::Contains(const TTriangleMesh::TTriangle& T, const TRPoint& aPoint) noexcept
{
    // Exact sides: a point on a side, however near a corner or however long
    // the side, is on it, and a point inside is inside at any magnitude of
    // the coordinates; either corner orientation. Inside a triangle means
    // inside its bounds, so the bounds only decide for corners without area:
    // their three sides are one line (run both ways), and a point on it is
    // contained within the bounds.
    const TRPoint A = T.P1->Pos(), B = T.P2->Pos(), C = T.P3->Pos();
    const double o1 = Predicates::Orient2D(A, B, aPoint);
    const double o2 = Predicates::Orient2D(B, C, aPoint);
    if ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0))
        return false;
    const double o3 = Predicates::Orient2D(C, A, aPoint);
    if (o1 == 0 && o2 == 0 && o3 == 0)
        return T.Bounds().ContainsPoint(aPoint);
    return (o1 >= 0 && o2 >= 0 && o3 >= 0) || (o1 <= 0 && o2 <= 0 && o3 <= 0);
}

double TTriInterpolator::ValueInTriangle(const TTriangleMesh::TTriangle& T, const TRPoint& p) noexcept
{
    // Relative to the first corner: at map coordinates the differences are
    // exact and the sub-areas keep their digits. At a corner the weights
    // come out as exactly 1, 0 and 0.
    const TRPoint A = T.P1->Pos(), B = T.P2->Pos(), C = T.P3->Pos();
    const double bx = B.x - A.x, by = B.y - A.y;
    const double cx = C.x - A.x, cy = C.y - A.y;
    const double px = p.x - A.x, py = p.y - A.y;
    const double d = bx * cy - by * cx; // twice the signed area
    double Value;
    if (std::fabs(d) > 1e-12 * (std::fabs(bx * cy) + std::fabs(by * cx))) {
        const double a2 = px * cy - py * cx; // the sub-area opposite P2, doubled
        const double a3 = bx * py - by * px; // opposite P3
        const double a1 = d - a2 - a3;
        Value = a1 / d * T.P1->Value() + a2 / d * T.P2->Value() + a3 / d * T.P3->Value();
    } else {
        // No area to speak of: the value of the nearest point on the sides.
        double Best = p.DistanceTo(A);
        Value = T.P1->Value();
        const TPointValue* Corners[3] = {T.P1, T.P2, T.P3};
        for (int i = 0; i < 3; ++i) {
            TGeoPoint S = Corners[i]->Point(), E = Corners[(i + 1) % 3]->Point();
            S.z = Corners[i]->Value();
            E.z = Corners[(i + 1) % 3]->Value();
            double Dist;
            const TGeoPoint Q = TGeoLine{S, E}.ClosestPointXY(p, Dist);
            if (Dist < Best) {
                Best = Dist;
                Value = Q.z;
            }
        }
    }
    return T.GetValueInRange(Value);
}

bool TTriInterpolator::GetTriangleAt(double x, double y, TTriangleMesh::TTriangle*& ATri)
{
    const TRPoint P = RPoint(x, y);
    const auto Candidates = FQuad->ItemsAtPoint(P);
    for (int i = 0; i < Candidates->Count(); ++i) {
        TTriangleMesh::TTriangle* T = Candidates->Items(i);
        if (Contains(*T, P)) {
            ATri = T;
            return true;
        }
    }
    // Outside every triangle: a point that missed the mesh's border by its
    // rounding (a position computed on a side) still belongs to the first
    // triangle whose side passes within the tolerance of its coordinates.
    const double Tol = 4 * std::sqrt(P.ULP());
    for (int i = 0; i < Candidates->Count(); ++i) {
        TTriangleMesh::TTriangle* T = Candidates->Items(i);
        const TRLine Sides[3] = {{T->P1->Pos(), T->P2->Pos()}, {T->P2->Pos(), T->P3->Pos()}, {T->P3->Pos(), T->P1->Pos()}};
        for (const TRLine& S : Sides) {
            if (IsEqual(S.DistanceTo(P), 0.0, Tol)) {
                ATri = T;
                return true;
            }
        }
    }
    return false;
}

bool TTriInterpolator::GetValueAt(const TRPoint& aPoint, double& aValue)
{
    TTriangleMesh::TTriangle* T = nullptr;
    if (!GetTriangleAt(aPoint.x, aPoint.y, T))
        return false;
    aValue = ValueInTriangle(*T, aPoint);
    return true;
}

// ---- TTriangleMeshList ----

TTriangleMeshList::TTriangleMeshList(bool bOwnsContents)
    : FOwnsContents(bOwnsContents), FProgress(std::make_unique<TProgressInterface>())
{
}

TTriangleMeshList::~TTriangleMeshList() { Clear(); }

int TTriangleMeshList::Add(TTriangleMesh* aMesh)
{
    FItems.push_back(aMesh);
    return Count() - 1;
}

TTriangleMesh* TTriangleMeshList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EArgumentOutOfRangeException();
    return FItems[std::size_t(Index)];
}

void TTriangleMeshList::Clear()
{
    std::vector<TTriangleMesh*> Old;
    Old.swap(FItems);
    if (FOwnsContents)
        for (TTriangleMesh* M : Old)
            delete M;
}

std::unique_ptr<TPointValueList> TTriangleMeshList::Cumulate(TCumulatorAbstract& aCumulator)
{
    TScopedTimer Timer(QStringLiteral("TTriangleMeshList.Cumulate"));
    if (FItems.empty())
        return std::make_unique<TPointValueList>();
    if (FItems.size() == 1)
        return FItems.front()->Points().Clone(false);

    qint64 Total = 0;
    for (const TTriangleMesh* M : FItems)
        Total += M->Points().Count();
    Total *= qint64(FItems.size());
    qint64 Counter = 0;

    TPointMultiValueList Values;
    {
        TProgressStep Step(*FProgress, QStringLiteral("Interpolate..."));
        for (TTriangleMesh* M : FItems) {
            TTriInterpolator Interpolator;
            Interpolator.Prepare(M, FProgress.get());
            for (TTriangleMesh* N : FItems) {
                for (TPointValue* P : N->Points()) {
                    if (Counter % 1000 == 0)
                        FProgress->SetPos(Counter, Total);
                    ++Counter;
                    double V;
                    if (N == M)
                        Values.AddPointValue(P, P->Value());
                    else if (Interpolator.GetValueAt(P->Pos(), V))
                        Values.AddPointValue(P, V);
                    else
                        Values.AddPointNoValue(P);
                }
            }
        }
    }
    TProgressStep Step(*FProgress, QStringLiteral("Cumulate..."));
    auto Result = std::make_unique<TPointValueList>();
    for (int i = 0; i < Values.Count(); ++i) {
        double V;
        if (Values.Cumulate(i, aCumulator, V))
            Result->AddPoint(Values.Items(i)->X(), Values.Items(i)->Y(), V, 0, 0);
    }
    return Result;
}

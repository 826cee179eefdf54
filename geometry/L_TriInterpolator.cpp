#include "geometry/L_TriInterpolator.h"

#include "foundation/L_Calc.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_Timers.h"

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
    if (!T.Bounds().ContainsPoint(aPoint))
        return false;
    const double Tol = 4 * std::sqrt(aPoint.ULP());
    const TRLine Sides[3] = {{T.P1->Pos(), T.P2->Pos()}, {T.P2->Pos(), T.P3->Pos()}, {T.P3->Pos(), T.P1->Pos()}};
    TRelativePosition Pos[3];
    for (int i = 0; i < 3; ++i) {
        Pos[i] = Sides[i].RelativePosition(aPoint);
        if (Pos[i] == rpOnLine && IsEqual(Sides[i].DistanceTo(aPoint), 0.0, Tol))
            return true;
    }
    return Pos[0] == Pos[1] && Pos[1] == Pos[2];
}

double TTriInterpolator::ValueInTriangle(const TTriangleMesh::TTriangle& T, const TRPoint& p) noexcept
{
    const TRPoint A = T.P1->Pos(), B = T.P2->Pos(), C = T.P3->Pos();
    const double d = T.Area();
    const double g = std::sqrt(A.ULP() + B.ULP() + C.ULP());
    double Value;
    if (IsGreater(d, 0.0, g)) {
        const double a1 = std::fabs(TriangleSignedArea(p, B, C));
        const double a2 = std::fabs(TriangleSignedArea(A, p, C));
        const double a3 = std::fabs(TriangleSignedArea(A, B, p));
        Value = a1 / d * T.P1->Value() + a2 / d * T.P2->Value() + a3 / d * T.P3->Value();
    } else {
        // No area: the value of the nearest point on the sides.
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

#include "calc/PolySmoother.h"

#include "foundation/L_Round.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double MinSampleSpacing = 0.2;

std::unique_ptr<TGenItemList<TRPoint, bool>> NewPointSet(TDuplicates Dups)
{
    auto L = std::make_unique<TGenItemList<TRPoint, bool>>(false, Dups);
    L->SetItemComparer(MakeComparer<TRPoint>(TPointComparer(0)));
    return L;
}

} // namespace

TPolySmoother::TPolySmoother()
    : FFixedPoints(NewPointSet(dupIgnore)), FSmoothPoly(std::make_unique<TGeometry>(gsPolyline, hdUserDefined)),
      FSplineGen(std::make_unique<TBSpline>())
{
}

TPolySmoother::~TPolySmoother() = default;

void TPolySmoother::AddFixedPoint(const TRPoint& APoint) { FFixedPoints->AddData(APoint, true); }

void TPolySmoother::RotateRing(TGeometry& ARing)
{
    const int n = ARing.Count();
    // Segment k runs from vertex k to vertex k + 1, the closing one included.
    const auto SegmentAngle = [&](int k) {
        return TRLine{ARing.GetPoint(k).Pos(), ARing.GetPoint((k + 1) % n).Pos()}.Angle();
    };
    int Best = -1;
    double BestD = std::numbers::pi;
    for (int k = 1; k < n; ++k) {
        const double d = std::fabs(SegmentAngle(k - 1) - SegmentAngle(k));
        if (d < BestD) {
            BestD = d;
            Best = k;
        }
    }
    if (Best > 0) {
        TGeometry Rotated(ARing.Shape(), ARing.HeightDef());
        for (int i = 0; i < n; ++i)
            Rotated.Add(ARing.GetPoint((Best + i) % n));
        ARing = std::move(Rotated);
    }
}

void TPolySmoother::SmoothPoly(TGeometry& APoly)
{
    *FSmoothPoly = TGeometry(gsPolyline, hdUserDefined);
    if ((APoly.Shape() != gsPolyline && APoly.Shape() != gsPolygon) || APoly.Count() <= 2)
        return;
    FOrgPoly = APoly.Clone();
    TGeometry& Org = *FOrgPoly;

    if (Org.Shape() == gsPolygon) {
        RotateRing(Org);
    } else if (Org.First().Pos().SameAs(Org.Last().Pos(), 1e-6)) {
        Org.Delete(0);
        RotateRing(Org);
        Org.Add(Org.GetPoint(0));
    }

    // Vertices that the geometry passes more than once become knuckles.
    auto Vertices = NewPointSet(dupAccept);
    for (int i = 0; i < Org.Count(); ++i)
        Vertices->Add(Org.GetPoint(i).Pos());
    const auto Occurrences = [&](const TRPoint& P) {
        int First = 0;
        if (!Vertices->Find(P, First))
            return 0;
        int Last = First;
        while (Last + 1 < Vertices->Count() && TPointComparer(0).Compare(Vertices->Get(Last + 1), P) == 0)
            ++Last;
        return Last - First + 1;
    };
    FSplineGen->Clear();
    for (int i = 0; i < Org.Count(); ++i) {
        const TRPoint P = Org.GetPoint(i).Pos();
        FSplineGen->AddPoint({P.x, P.y});
        if (Occurrences(P) > 1 || FFixedPoints->Contains(P))
            FSplineGen->SetKnuckle(i, true);
    }
    if (Org.Shape() == gsPolygon) {
        const TRPoint P = Org.GetPoint(0).Pos();
        FSplineGen->AddPoint({P.x, P.y});
    }

    const double Longest = std::max(Org.Perimeter(), Org.Length());
    const double Samples = std::min(double(Org.Count()) * FNrSegments, Longest / MinSampleSpacing);
    const double n = RoundHalfEven(Samples);
    if (!(n >= 4)) {
        // Too short to smooth: the geometry stays exactly as it was.
        FSmoothPoly->Assign(APoly);
    } else {
        const int Count = n < double(std::numeric_limits<int>::max() / 2) ? int(n) : std::numeric_limits<int>::max() / 2;
        for (int k = 0; k <= Count; ++k) {
            const TVertex V = FSplineGen->GetSplinePoint(k, Count);
            FSmoothPoly->Add(GeoPoint(V.X, V.Y, 0, 0));
        }
    }
    FSmoothPoly->SetShape(APoly.Shape());
    APoly.Assign(*FSmoothPoly);
    FOrgPoly.reset();
}

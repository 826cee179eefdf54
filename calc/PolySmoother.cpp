#include "calc/PolySmoother.h"

#include "foundation/L_Round.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double MinSampleSpacing = 0.2;

// Positions are the same when they are equal within this comparer's
// tolerance in x and in y.
const TPointComparer SamePosition(0);

bool SameX(double a, double b) noexcept { return SamePosition.Compare({a, 0}, {b, 0}) == 0; }
bool SameY(double a, double b) noexcept { return SamePosition.Compare({0, a}, {0, b}) == 0; }

} // namespace

// How often a position occurs among the positions given, counted as a
// sorted TGenItemList with the comparer SamePosition, filled in the same
// order, counts it (the run of entries equal to it from the first the
// binary search finds; a list that ignores duplicates holds only the first
// of equal positions). Such a list allocates an entry per position and
// moves the entries after each one inserted. Where no two positions (nor
// the one asked about and any given) differ by less than the tolerance
// without being equal, the comparer orders them as x, then y exactly, and
// the count is that of the equal positions in a plain array sorted that
// way; elsewhere the list's binary search may depend on the order in which
// such positions came, and the count is asked of the list itself, built
// on that first question.
class TPolySmoother::TPositionCount {
public:
    explicit TPositionCount(TDuplicates ADuplicates) : FDuplicates(ADuplicates) {}

    void Clear()
    {
        FGiven.clear();
        FReady = false;
    }
    void Add(const TRPoint& P)
    {
        FGiven.push_back(P);
        FReady = false;
    }
    int Count(const TRPoint& P)
    {
        if (!FReady)
            Prepare();
        if (FExact) {
            const int n = ExactCount(P);
            if (n >= 0)
                return FDuplicates == dupIgnore ? std::min(n, 1) : n;
        }
        return ListCount(P);
    }

private:
    void Prepare()
    {
        FSorted = FGiven;
        FList.reset();
        FReady = true;
        FExact = std::all_of(FSorted.begin(), FSorted.end(),
                             [](const TRPoint& P) { return std::isfinite(P.x) && std::isfinite(P.y); });
        if (!FExact)
            return;
        std::sort(FSorted.begin(), FSorted.end(),
                  [](const TRPoint& A, const TRPoint& B) { return A.x < B.x || (A.x == B.x && A.y < B.y); });
        // The nearest distinct x values, and the nearest distinct y values
        // of equal x, are neighbours in this order.
        for (std::size_t i = 1; i < FSorted.size() && FExact; ++i) {
            const TRPoint &A = FSorted[i - 1], &B = FSorted[i];
            FExact = A.x != B.x ? !SameX(A.x, B.x) : A.y == B.y || !SameY(A.y, B.y);
        }
    }

    // The number of positions equal to P, or -1 when one differs from it by
    // less than the tolerance without being equal.
    int ExactCount(const TRPoint& P) const
    {
        if (!std::isfinite(P.x) || !std::isfinite(P.y))
            return -1;
        const auto Begin = FSorted.begin(), End = FSorted.end();
        const auto XFirst = std::lower_bound(Begin, End, P.x, [](const TRPoint& E, double x) { return E.x < x; });
        if (XFirst != Begin && SameX(std::prev(XFirst)->x, P.x))
            return -1;
        const auto XEnd = std::upper_bound(XFirst, End, P.x, [](double x, const TRPoint& E) { return x < E.x; });
        if (XEnd != End && SameX(XEnd->x, P.x))
            return -1;
        const auto First = std::lower_bound(XFirst, XEnd, P.y, [](const TRPoint& E, double y) { return E.y < y; });
        if (First != XFirst && SameY(std::prev(First)->y, P.y))
            return -1;
        const auto Last = std::upper_bound(First, XEnd, P.y, [](double y, const TRPoint& E) { return y < E.y; });
        if (Last != XEnd && SameY(Last->y, P.y))
            return -1;
        return int(Last - First);
    }

    int ListCount(const TRPoint& P)
    {
        if (!FList) {
            FList = std::make_unique<TGenItemList<TRPoint, bool>>(false, FDuplicates);
            FList->SetItemComparer(MakeComparer<TRPoint>(SamePosition));
            for (const TRPoint& G : FGiven)
                FList->Add(G);
        }
        int First = 0;
        if (!FList->Find(P, First))
            return 0;
        int Last = First;
        while (Last + 1 < FList->Count() && SamePosition.Compare(FList->Get(Last + 1), P) == 0)
            ++Last;
        return Last - First + 1;
    }

    TDuplicates FDuplicates;
    std::vector<TRPoint> FGiven, FSorted;
    bool FReady = false;
    bool FExact = false;
    std::unique_ptr<TGenItemList<TRPoint, bool>> FList;
};

TPolySmoother::TPolySmoother()
    : FFixedPoints(std::make_unique<TPositionCount>(dupIgnore)),
      FVertices(std::make_unique<TPositionCount>(dupAccept)), FOrgPoly(std::make_unique<TGeometry>()),
      FSmoothPoly(std::make_unique<TGeometry>(gsPolyline, hdUserDefined)), FSplineGen(std::make_unique<TBSpline>())
{
}

TPolySmoother::~TPolySmoother() = default;

void TPolySmoother::AddFixedPoint(const TRPoint& APoint) { FFixedPoints->Add(APoint); }

void TPolySmoother::RotateRing(TGeometry& ARing)
{
    const int n = ARing.Count();
    // Segment k runs from vertex k to vertex k + 1, the closing one included.
    const auto SegmentAngle = [&](int k) {
        return TRLine{ARing.GetPoint(k).Pos(), ARing.GetPoint((k + 1) % n).Pos()}.Angle();
    };
    int Best = -1;
    double BestD = std::numbers::pi;
    double Before = n > 1 ? SegmentAngle(0) : 0;
    for (int k = 1; k < n; ++k) {
        const double After = SegmentAngle(k);
        const double d = std::fabs(Before - After);
        if (d < BestD) {
            BestD = d;
            Best = k;
        }
        Before = After;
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
    // The working geometries keep their room from one call to the next.
    FSmoothPoly->Clear();
    FSmoothPoly->SetShape(gsPolyline);
    FSmoothPoly->SetHeightDef(hdUserDefined);
    if ((APoly.Shape() != gsPolyline && APoly.Shape() != gsPolygon) || APoly.Count() <= 2)
        return;
    TGeometry& Org = *FOrgPoly;
    Org.Assign(APoly);

    if (Org.Shape() == gsPolygon) {
        RotateRing(Org);
    } else if (Org.First().Pos().SameAs(Org.Last().Pos(), 1e-6)) {
        Org.Delete(0);
        RotateRing(Org);
        Org.Add(Org.GetPoint(0));
    }

    // Vertices that the geometry passes more than once become knuckles.
    FVertices->Clear();
    for (int i = 0; i < Org.Count(); ++i)
        FVertices->Add(Org.GetPoint(i).Pos());
    FSplineGen->Clear();
    for (int i = 0; i < Org.Count(); ++i) {
        const TRPoint P = Org.GetPoint(i).Pos();
        FSplineGen->AddPoint({P.x, P.y});
        if (FVertices->Count(P) > 1 || FFixedPoints->Count(P) > 0)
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
        Sample(Count);
    }
    FSmoothPoly->SetShape(APoly.Shape());
    APoly.Assign(*FSmoothPoly);
}

// Sample k of 0 .. ACount lies at t = 1 + k * Span / ACount on the curve,
// whose vertices run from t = 1 to 1 + Span; a knuckle's point lies at t =
// its middle vertex. Positions along the curve (t - 1) are compared as
// multiples of 1 / ACount, in integers, so that a sample that falls on a
// knuckle is found as such (Span * ACount stays below 2^61, as ACount is
// below 2^30 and Span below 2^31).
void TPolySmoother::Sample(int ACount)
{
    const TBSpline& Curve = *FSplineGen;
    const std::int64_t Span = FSplineGen->NumberOfVertices() - 1;
    FKnuckles.clear();
    std::int64_t Vertex = 1;
    for (int i = 0; i < Curve.NumberOfPoints(); ++i) {
        if (Curve.GetKnuckle(i)) {
            // Its three vertices start at Vertex: t - 1 = Vertex at the middle one.
            FKnuckles.push_back({Vertex * ACount, i});
            Vertex += 3;
        } else {
            ++Vertex;
        }
    }
    const auto Add = [this](const TVertex& V) {
        // A point the geometry passes twice in a row is one vertex.
        if (FSmoothPoly->Count() > 0) {
            const TGeoPoint Last = FSmoothPoly->GetPoint(FSmoothPoly->Count() - 1);
            if (Last.x == V.X && Last.y == V.Y)
                return;
        }
        FSmoothPoly->Add(GeoPoint(V.X, V.Y, 0, 0));
    };
    // The curve passes through the first and the last point and through
    // each knuckle: these are vertices of the result as they are, so that
    // the smoothed ring meets the fixed points exactly. The sample nearest
    // a knuckle, less than half a step from it, gives way to it; the other
    // samples keep their even steps.
    std::size_t j = 0;
    for (int k = 0; k <= ACount; ++k) {
        const std::int64_t At = std::int64_t(k) * Span;
        for (; j < FKnuckles.size() && FKnuckles[j].At < At; ++j)
            Add(Curve.GetPoint(FKnuckles[j].Point));
        const bool bGivesWay = k > 0 && k < ACount &&
                               ((j > 0 && 2 * (At - FKnuckles[j - 1].At) < Span) ||
                                (j < FKnuckles.size() && 2 * (FKnuckles[j].At - At) < Span));
        if (bGivesWay)
            continue;
        if (k == 0)
            Add(Curve.GetPoint(0));
        else if (k == ACount)
            Add(Curve.GetPoint(Curve.NumberOfPoints() - 1));
        else
            Add(FSplineGen->GetSplinePoint(k, ACount));
    }
}

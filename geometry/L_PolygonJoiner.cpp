#include "geometry/L_PolygonJoiner.h"

#include "foundation/L_Calc.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_Timers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

// How a join works
//
// Every vertex of every accepted candidate is one corner. Corners are linked
// into rings (a polygon's outline, clockwise) and, per distinct point, into a
// list of the corners at that point. Polygon P absorbs neighbour Q across
// P's side A->B when Q has a side B->A: Q's corners other than those two are
// spliced into P's ring between A and B, in Q's order, in constant time; Q's
// two corners on the shared side are dropped. The side is found through the
// corner list of A or of B, whichever is shorter. Absorbing works off a stack
// of corners whose outgoing side is new or not yet looked at, so a growing
// polygon is never walked again as a whole; after each absorption the
// corners where the rings were joined are cleaned of repeated corners and of
// spikes (out to a corner and straight back), which can cascade inwards, as
// round the inner point of a fan.

namespace {

constexpr double PointEpsilon = 1e-6;
// Cells of 2^-14 (about 61 tolerances), shifted off round coordinates. A
// position farther than the tolerance from its cell's borders can only match
// points of its own cell; the margin covers the rounding of the cell
// coordinate as long as distinct doubles can lie within the tolerance.
constexpr double CellScale = 16384.0;
constexpr double CellShift = 0.3183098861837907;
constexpr double CellMargin = 4 * PointEpsilon * CellScale;
constexpr double MaxCell = 4.0e18;

struct TCellPos {
    std::int64_t Cell;
    int Lo, Hi; // the neighbours to look in: -1 .. 1
};

TCellPos CellOf(double v) noexcept
{
    const double s = v * CellScale + CellShift;
    const double c = std::floor(s);
    const double f = s - c;
    return {static_cast<std::int64_t>(std::clamp(c, -MaxCell, MaxCell)), f < CellMargin ? -1 : 0,
            f > 1 - CellMargin ? 1 : 0};
}

std::size_t CellHash(std::int64_t cx, std::int64_t cy) noexcept
{
    std::uint64_t h = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(cy) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
}

bool IsFinite(const TGeoPoint& P) noexcept
{
    const double x = P.x;
    const double y = P.y;
    return std::isfinite(x) && std::isfinite(y);
}

} // namespace

std::unique_ptr<TPolygonJoiner> TPolygonJoiner::New()
{
    return std::make_unique<TPolygonJoinerImplementation>();
}

TPolygonJoinerImplementation::TPolygonJoinerImplementation()
    : FProgress(QStringLiteral("PolygonJoiner")), FCandidate(gsPolygon, hdRelative),
      FGeoList(std::make_unique<TGeometryList>(true))
{
}

TPolygonJoinerImplementation::~TPolygonJoinerImplementation()
{
    // Timing must never make destruction fail.
    std::optional<TScopedTimer> Timer;
    try {
        Timer.emplace(QStringLiteral("TPolygonJoinerImplementation.Destroy"));
    } catch (...) {
    }
    FGeoList.reset();
}

// ---------------------------------------------------------------------------
// Candidates

void TPolygonJoinerImplementation::Add(const TRPoint& p1, const TRPoint& p2, const TRPoint& p3)
{
    const TRPoint P[3] = {p1, p2, p3};
    OfferPoints(P, 3);
}

void TPolygonJoinerImplementation::Add(const TRPoint& p1, const TRPoint& p2, const TRPoint& p3, const TRPoint& p4)
{
    const TRPoint P[4] = {p1, p2, p3, p4};
    OfferPoints(P, 4);
}

void TPolygonJoinerImplementation::Add(const TRPoint& p1, const TRPoint& p2, const TRPoint& p3, const TRPoint& p4,
                                       const TRPoint& p5)
{
    const TRPoint P[5] = {p1, p2, p3, p4, p5};
    OfferPoints(P, 5);
}

void TPolygonJoinerImplementation::OfferPoints(const TRPoint* P, int n)
{
    // The plain case without a geometry: no two neighbouring corners near
    // each other and an area well clear of the limit, so that making the
    // ring clockwise, removing repeated vertices and measuring the area of a
    // geometry would decide the same. Anything closer goes that way.
    double MinX = P[0].x, MaxX = P[0].x, MinY = P[0].y, MaxY = P[0].y;
    for (int i = 1; i < n; ++i) {
        MinX = std::min(MinX, P[i].x);
        MaxX = std::max(MaxX, P[i].x);
        MinY = std::min(MinY, P[i].y);
        MaxY = std::max(MaxY, P[i].y);
    }
    const double W = MaxX - MinX, H = MaxY - MinY;
    bool Plain = std::isfinite(W) && std::isfinite(H);
    const double Near = 8 * TRPoint{W, H}.ULP();
    for (int i = 0; i < n && Plain; ++i) {
        const TRPoint& A = P[i];
        const TRPoint& B = P[i + 1 < n ? i + 1 : 0];
        Plain = std::fabs(A.x - B.x) > Near || std::fabs(A.y - B.y) > Near;
    }
    double S = 0;
    if (Plain) {
        const double Cx = (MinX + MaxX) * 0.5, Cy = (MinY + MaxY) * 0.5;
        for (int i = 0; i < n; ++i) {
            const TRPoint& A = P[i];
            const TRPoint& B = P[i + 1 < n ? i + 1 : 0];
            S += (A.x - Cx) * (B.y - Cy) - (B.x - Cx) * (A.y - Cy);
        }
        const double Extent = std::max(W, H);
        Plain = std::fabs(S) / 2 > 1e-10 + 64 * ULP(Extent * Extent);
    }
    if (!Plain) {
        FCandidate.Clear();
        FCandidate.SetShape(gsPolygon);
        FCandidate.SetHeightDef(hdRelative);
        for (int i = 0; i < n; ++i)
            FCandidate.Add(P[i], 0, 0);
        OfferCandidate();
        return;
    }
    CheckRoomFor(n);
    // Clockwise as a geometry reverses: the first corner stays first.
    FCandPoints.push_back(P[0]);
    if (S < 0)
        FCandPoints.insert(FCandPoints.end(), P + 1, P + n);
    else
        for (int i = n - 1; i > 0; --i)
            FCandPoints.push_back(P[i]);
    FCandEnds.push_back(std::int32_t(FCandPoints.size()));
    FDirty = true;
}

void TPolygonJoinerImplementation::Add(const TGeometry& aPolygon)
{
    FCandidate.Assign(aPolygon);
    OfferCandidate();
}

void TPolygonJoinerImplementation::OfferCandidate()
{
    FCandidate.SetClockwise();
    FCandidate.RemoveDuplicatePoints();
    const int n = FCandidate.Count();
    if (n < 3)
        return;
    const double A = FCandidate.Area();
    // A coordinate that is not a number has no place in a join.
    if (!std::isfinite(A) || IsEqual(A, 0, 1e-10))
        return;
    if (!std::all_of(FCandidate.begin(), FCandidate.end(), IsFinite))
        return;
    CheckRoomFor(n);
    for (const TGeoPoint& P : FCandidate)
        FCandPoints.push_back(P.Pos());
    FCandEnds.push_back(std::int32_t(FCandPoints.size()));
    FDirty = true;
}

void TPolygonJoinerImplementation::CheckRoomFor(int n)
{
    // Corners are numbered with 32-bit integers.
    if (FCandPoints.size() + std::size_t(n) > std::size_t(std::numeric_limits<std::int32_t>::max() - 1))
        throw EInvalidOperation(QStringLiteral("TPolygonJoiner.Add - för många hörn"));
}

// ---------------------------------------------------------------------------
// Results

int TPolygonJoinerImplementation::Count()
{
    if (FDirty)
        DoMerge();
    return int(FResults.size());
}

TGeometry* TPolygonJoinerImplementation::GetPolygon(int aIndex)
{
    while (FGeoList->Count() <= aIndex && FGeoList->Count() < int(FResults.size())) {
        const TReferencedPolygon& P = FPolygons[std::size_t(FResults[std::size_t(FGeoList->Count())])];
        auto G = std::make_unique<TGeometry>(gsPolygon, hdRelative);
        std::int32_t c = P.First;
        for (std::int32_t k = 0; k < P.Count; ++k) {
            G->Add(FPoints[std::size_t(FCorners[std::size_t(c)].Point)].Pos, 0, 0);
            c = FCorners[std::size_t(c)].Next;
        }
        FGeoList->AddData(G.get(), 0);
        (void)G.release();
    }
    return FGeoList->Items(aIndex);
}

// ---------------------------------------------------------------------------
// The join

void TPolygonJoinerImplementation::DoMerge()
{
    TScopedTimer Timer(QStringLiteral("TPolygonJoinerImplementation.DoMerge"));
    // Everything is built anew from the candidates, so a joiner can take more
    // polygons after a join.
    FGeoList->Clear();
    FResults.clear();
    RegisterPoints();
    ConvertCandidates();
    MergePolygons();
    {
        TScopedTimer CleanTimer(QStringLiteral("TPolygonJoinerImplementation.Clean"));
        for (std::size_t i = 0; i < FPolygons.size(); ++i)
            if (!FPolygons[i].Deleted && FPolygons[i].Count >= 3)
                FResults.push_back(std::int32_t(i));
    }
    FDirty = false;
}

void TPolygonJoinerImplementation::RegisterPoints()
{
    TProgressStep Step(FProgress);
    const std::size_t nCorners = FCandPoints.size();
    FPoints.clear();
    FPoints.reserve(nCorners / 4 + 16);
    const std::size_t TableSize = std::bit_ceil(std::max<std::size_t>(64, nCorners / 2));
    FCells.assign(TableSize, -1);
    FCellCount = 0;
    FCorners.resize(nCorners);
    const qint64 nCand = qint64(FCandEnds.size());
    std::size_t c = 0;
    for (qint64 i = 0; i < nCand; ++i) {
        FProgress.SetPos(i, nCand);
        const std::size_t End = std::size_t(FCandEnds[std::size_t(i)]);
        for (; c < End; ++c) {
            const std::int32_t p = PointOf(FCandPoints[c]);
            TPointEntry& E = FPoints[std::size_t(p)];
            FCorners[c].Point = p;
            FCorners[c].NextAtPoint = E.FirstCorner;
            E.FirstCorner = std::int32_t(c);
            ++E.CornerCount;
        }
    }
}

std::int32_t TPolygonJoinerImplementation::PointOf(const TRPoint& aPos)
{
    const TCellPos X = CellOf(aPos.x);
    const TCellPos Y = CellOf(aPos.y);
    const std::int64_t cx = X.Cell, cy = Y.Cell;
    const std::size_t Mask = FCells.size() - 1;
    auto FindCell = [&](std::int64_t x, std::int64_t y, std::size_t& Slot) {
        Slot = CellHash(x, y) & Mask;
        for (;;) {
            const std::int32_t Head = FCells[Slot];
            if (Head < 0)
                return Head;
            const TPointEntry& E = FPoints[std::size_t(Head)];
            if (E.Cx == x && E.Cy == y)
                return Head;
            Slot = (Slot + 1) & Mask;
        }
    };
    std::size_t HomeSlot;
    const std::int32_t Home = FindCell(cx, cy, HomeSlot);
    // A point's own position always finds that point.
    for (std::int32_t q = Home; q >= 0; q = FPoints[std::size_t(q)].NextInCell) {
        const TRPoint& P = FPoints[std::size_t(q)].Pos;
        if (P.x == aPos.x && P.y == aPos.y)
            return q;
    }
    // Otherwise the earliest point within the tolerance: later points never
    // change which one that is, so equal positions always get the same point.
    std::int32_t Best = -1;
    for (int dx = X.Lo; dx <= X.Hi; ++dx)
        for (int dy = Y.Lo; dy <= Y.Hi; ++dy) {
            std::size_t Slot;
            const std::int32_t Head = (dx == 0 && dy == 0) ? Home : FindCell(cx + dx, cy + dy, Slot);
            for (std::int32_t q = Head; q >= 0; q = FPoints[std::size_t(q)].NextInCell) {
                const TRPoint& P = FPoints[std::size_t(q)].Pos;
                if (std::fabs(P.x - aPos.x) <= PointEpsilon && std::fabs(P.y - aPos.y) <= PointEpsilon &&
                    (Best < 0 || q < Best))
                    Best = q;
            }
        }
    if (Best >= 0)
        return Best;

    const std::int32_t Id = std::int32_t(FPoints.size());
    FPoints.push_back({aPos, cx, cy, -1, -1, 0});
    if (Home >= 0) {
        FPoints.back().NextInCell = FPoints[std::size_t(Home)].NextInCell;
        FPoints[std::size_t(Home)].NextInCell = Id;
    } else {
        FCells[HomeSlot] = Id;
        ++FCellCount;
        if (2 * FCellCount > FCells.size())
            GrowCellTable();
    }
    return Id;
}

void TPolygonJoinerImplementation::GrowCellTable()
{
    std::vector<std::int32_t> Old(FCells.size() * 2, -1);
    Old.swap(FCells);
    const std::size_t Mask = FCells.size() - 1;
    for (const std::int32_t Head : Old) {
        if (Head < 0)
            continue;
        const TPointEntry& E = FPoints[std::size_t(Head)];
        std::size_t Slot = CellHash(E.Cx, E.Cy) & Mask;
        while (FCells[Slot] >= 0)
            Slot = (Slot + 1) & Mask;
        FCells[Slot] = Head;
    }
}

void TPolygonJoinerImplementation::ConvertCandidates()
{
    TProgressStep Step(FProgress);
    FPolygons.clear();
    FPolygons.reserve(FCandEnds.size());
    const qint64 nCand = qint64(FCandEnds.size());
    std::int32_t Begin = 0;
    for (qint64 i = 0; i < nCand; ++i) {
        FProgress.SetPos(i, nCand);
        const std::int32_t End = FCandEnds[std::size_t(i)];
        const std::int32_t Id = std::int32_t(i);
        FPolygons.push_back({Begin, End - Begin, false});
        FCleanStack.clear();
        for (std::int32_t c = Begin; c < End; ++c) {
            TCorner& C = FCorners[std::size_t(c)];
            C.Next = c + 1 < End ? c + 1 : Begin;
            C.Prev = c > Begin ? c - 1 : End - 1;
            C.Polygon = Id;
            FCleanStack.push_back(c);
        }
        // Corners within the tolerance of each other are one point now.
        FSideStack.clear();
        Clean(Id);
        TReferencedPolygon& P = FPolygons.back();
        if (P.Count < 3) {
            for (std::int32_t c = Begin; c < End; ++c)
                FCorners[std::size_t(c)].Polygon = -1;
            P = {-1, 0, true};
        }
        Begin = End;
    }
    FSideStack.clear();
}

void TPolygonJoinerImplementation::MergePolygons()
{
    TProgressStep Step(FProgress);
    FPolyCount = int(FPolygons.size());
    FMergeCount = 0;
    for (std::size_t i = 0; i < FPolygons.size(); ++i)
        if (!FPolygons[i].Deleted)
            AbsorbNeighbours(std::int32_t(i));
}

std::int32_t TPolygonJoinerImplementation::FindLine(std::int32_t aPolygon, std::int32_t A, std::int32_t B) const
{
    const TPointEntry& EA = FPoints[std::size_t(A)];
    const TPointEntry& EB = FPoints[std::size_t(B)];
    if (EA.CornerCount <= 1 || EB.CornerCount <= 1)
        return -1;
    if (EB.CornerCount <= EA.CornerCount) {
        for (std::int32_t c = EB.FirstCorner; c >= 0; c = FCorners[std::size_t(c)].NextAtPoint) {
            const TCorner& C = FCorners[std::size_t(c)];
            if (C.Polygon >= 0 && C.Polygon != aPolygon && FCorners[std::size_t(C.Next)].Point == A)
                return c;
        }
    } else {
        for (std::int32_t d = EA.FirstCorner; d >= 0; d = FCorners[std::size_t(d)].NextAtPoint) {
            const TCorner& D = FCorners[std::size_t(d)];
            if (D.Polygon >= 0 && D.Polygon != aPolygon && FCorners[std::size_t(D.Prev)].Point == B)
                return D.Prev;
        }
    }
    return -1;
}

void TPolygonJoinerImplementation::AbsorbNeighbours(std::int32_t aPolygon)
{
    FSideStack.clear();
    {
        const TReferencedPolygon& P = FPolygons[std::size_t(aPolygon)];
        std::int32_t c = P.First;
        for (std::int32_t k = 0; k < P.Count; ++k) {
            FSideStack.push_back(c);
            c = FCorners[std::size_t(c)].Next;
        }
    }
    while (!FSideStack.empty()) {
        const std::int32_t a = FSideStack.back();
        FSideStack.pop_back();
        if (FCorners[std::size_t(a)].Polygon != aPolygon)
            continue;
        const std::int32_t b = FCorners[std::size_t(a)].Next;
        const std::int32_t q = FindLine(aPolygon, FCorners[std::size_t(a)].Point, FCorners[std::size_t(b)].Point);
        if (q < 0)
            continue;
        // Q runs from B (corner q) to A (corner qa); the rest of Q, from the
        // corner after qa round to the one before q, goes between a and b.
        const std::int32_t Q = FCorners[std::size_t(q)].Polygon;
        if (FPolygons[std::size_t(Q)].Count < 3)
            continue; // nothing to splice in (a ring cannot lose its area)
        const std::int32_t qa = FCorners[std::size_t(q)].Next;
        const std::int32_t First = FCorners[std::size_t(qa)].Next;
        const std::int32_t Last = FCorners[std::size_t(q)].Prev;
        for (std::int32_t c = First;; c = FCorners[std::size_t(c)].Next) {
            FCorners[std::size_t(c)].Polygon = aPolygon;
            FSideStack.push_back(c);
            if (c == Last)
                break;
        }
        FCorners[std::size_t(q)].Polygon = -1;
        FCorners[std::size_t(qa)].Polygon = -1;
        FCorners[std::size_t(a)].Next = First;
        FCorners[std::size_t(First)].Prev = a;
        FCorners[std::size_t(Last)].Next = b;
        FCorners[std::size_t(b)].Prev = Last;
        TReferencedPolygon& QP = FPolygons[std::size_t(Q)];
        FPolygons[std::size_t(aPolygon)].Count += QP.Count - 2;
        QP = {-1, 0, true};
        FSideStack.push_back(a);
        ++FMergeCount;
        FProgress.SetPos(FMergeCount, FPolyCount);

        FCleanStack.clear();
        FCleanStack.push_back(a);
        FCleanStack.push_back(First);
        FCleanStack.push_back(Last);
        FCleanStack.push_back(b);
        Clean(aPolygon);
    }
}

void TPolygonJoinerImplementation::RemoveCorner(std::int32_t aCorner)
{
    TCorner& C = FCorners[std::size_t(aCorner)];
    TReferencedPolygon& P = FPolygons[std::size_t(C.Polygon)];
    FCorners[std::size_t(C.Prev)].Next = C.Next;
    FCorners[std::size_t(C.Next)].Prev = C.Prev;
    if (P.First == aCorner)
        P.First = C.Next;
    --P.Count;
    C.Polygon = -1;
}

void TPolygonJoinerImplementation::Clean(std::int32_t aPolygon)
{
    while (!FCleanStack.empty()) {
        const std::int32_t c = FCleanStack.back();
        FCleanStack.pop_back();
        if (FCorners[std::size_t(c)].Polygon != aPolygon)
            continue;
        // A ring of fewer than 3 corners has no area left to clean.
        if (FPolygons[std::size_t(aPolygon)].Count < 3)
            break;
        const TCorner& C = FCorners[std::size_t(c)];
        const std::int32_t n = C.Next;
        const std::int32_t p = C.Prev;
        if (FCorners[std::size_t(n)].Point == C.Point) {
            // A repeated corner.
            RemoveCorner(c);
            FCleanStack.push_back(n);
            FCleanStack.push_back(p);
            FSideStack.push_back(p);
        } else if (FCorners[std::size_t(p)].Point == FCorners[std::size_t(n)].Point) {
            // Out to c and straight back: c and the corner before it go.
            const std::int32_t pp = FCorners[std::size_t(p)].Prev;
            RemoveCorner(c);
            RemoveCorner(p);
            FCleanStack.push_back(n);
            FCleanStack.push_back(pp);
            FSideStack.push_back(pp);
        }
    }
    FCleanStack.clear();
}

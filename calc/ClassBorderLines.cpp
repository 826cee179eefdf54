#include "calc/ClassBorderLines.h"

#include "calc/ContourDataLists.h"
#include "calc/ContourPass.h"
#include "foundation/L_Timers.h"
#include "geometry/DebugShapeFile.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PolygonRings.h"
#include "geometry/L_RectGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace {

const QString TimerPieces = QStringLiteral("MakeClassBorderLines.CollectPieces");
const QString TimerDoubles = QStringLiteral("MakeClassBorderLines.RemoveDoubles");
const QString TimerJoin = QStringLiteral("MakeClassBorderLines.Join");

// Line ends closer than this are the same border piece.
constexpr double DuplicateEndDistance = 0.001;
// Line ends are looked for within this radius and joined closer than JoinDistance.
constexpr double JoinSearchRadius = 0.01;
constexpr double JoinDistance = 1e-4;
// Sides within this of a vertex are asked whether they pass within
// OutlineBorderDistance of it.
constexpr double BorderMargin = 0.001;

// A ring that comes back to positions it passed is split into its rings
// (holes joined in through bridges, and the outline). ExtractHoles takes one
// hole per pass over the ring, which costs the number of holes times the
// ring's length (a class area of a hall area holding hundreds of rooms):
// beyond this many repeated positions, with the control's Fast on, the
// ring is split in one walk (SplitIntoLoops). Ordinary class areas, of a few
// holes, are split by ExtractHoles as they always were, so that their lines
// stay the same.
constexpr std::size_t ManyRepeatedPositions = 64;

// The rings of ARing (ForEachLoop) appended to ALoops in the order they
// close, the outline last; loops of fewer than 3 vertices (the bridges,
// spikes) go. The walk starts at the first vertex whose position the ring
// passes once.
void SplitIntoLoops(const TGeometry& ARing, TGeometryList& ALoops)
{
    const int n = ARing.Count();
    std::vector<std::pair<double, double>> Positions;
    Positions.reserve(std::size_t(n));
    for (const TGeoPoint& P : ARing)
        Positions.emplace_back(double(P.x), double(P.y)); // copies: the vertex is packed
    std::sort(Positions.begin(), Positions.end());
    int Start = 0;
    while (Start < n) {
        const TGeoPoint& P = ARing.GetPoint(Start);
        const auto Range = std::equal_range(Positions.begin(), Positions.end(), std::pair<double, double>{P.x, P.y});
        if (Range.second - Range.first == 1)
            break;
        ++Start;
    }
    ForEachLoop(ARing, Start % std::max(n, 1), [&ARing, &ALoops](const std::vector<int>& L) {
        if (L.size() < 3)
            return;
        auto Loop = std::make_unique<TGeometry>(gsPolygon, ARing.HeightDef());
        for (const int v : L)
            Loop->Add(ARing.GetPoint(v));
        ALoops.Add(Loop.release());
    });
}

double ToMillimetre(double V)
{
    // As TGeometry::SetPrecision(3) rounds.
    constexpr double Factor = 1000.0;
    const double Scaled = V * Factor;
    if (!(std::fabs(Scaled) < 4503599627370496.0)) // 2^52
        return V;
    return std::nearbyint(Scaled) / Factor;
}

TRPoint Rounded(const TRPoint& P) { return TRPoint{ToMillimetre(P.x), ToMillimetre(P.y)}; }

// The distance from APoint to the nearest of the vertices [AFirst, ALast),
// and its index (the first of equals; -1 when every distance is not a
// number, and ADistance is left as it is), as TGeometry::NearestVertex gives
// them.
int NearestVertex(const TRPoint* AFirst, const TRPoint* ALast, const TRPoint& APoint, double& ADistance)
{
    int Best = -1;
    double BestDistance = std::numeric_limits<double>::infinity();
    for (const TRPoint* V = AFirst; V != ALast; ++V) {
        const double D = V->DistanceTo(APoint);
        if (D < BestDistance) {
            BestDistance = D;
            Best = int(V - AFirst);
        }
    }
    if (Best >= 0)
        ADistance = BestDistance;
    return Best;
}

// The pass, its steps one after the other. The pieces are kept flat
// (positions, class and value) until they are joined: a line object is made
// only for each joined line.
class TBorderLineMaker {
public:
    TBorderLineMaker(const TContourAreaList& AAreas, const TWorkControl& AControl)
        : FAreas(AAreas), FControl(AControl)
    {
        AreaID.resize(static_cast<std::size_t>(FAreas.Count()));
        AreaValue.resize(AreaID.size());
        for (int a = 0; a < FAreas.Count(); ++a) {
            AreaID[std::size_t(a)] = FAreas.Areas(a)->ID();
            AreaValue[std::size_t(a)] = FAreas.Areas(a)->ToVal();
        }
    }

    // Each false when cancelled.
    bool CollectPieces(const std::vector<const TGeometry*>& AWalls);
    bool RemoveDoubles();
    bool Join(TIsoLineList& ALines);

private:
    struct TPiece {
        TRPoint V[2];
        int Area; // its class area: the line's class and value
    };
    // The pieces in one block, written by the runs of class areas into
    // slices of their own and then moved together, each page touched as it
    // is written (L_WorkControl.h).
    class TPieces {
    public:
        TPieces() = default;
        TPieces(const TPieces&) = delete;
        TPieces& operator=(const TPieces&) = delete;
        ~TPieces() { ::operator delete(FData); }
        void Allocate(std::size_t ACapacity)
        {
            FData = static_cast<TPiece*>(::operator new(std::max<std::size_t>(1, ACapacity) * sizeof(TPiece)));
        }
        TPiece* Data() const noexcept { return FData; }
        const TPiece& operator[](std::size_t i) const noexcept { return FData[i]; }
        std::size_t size() const noexcept { return FSize; }
        void SetSize(std::size_t ASize) noexcept { FSize = ASize; }

    private:
        TPiece* FData = nullptr;
        std::size_t FSize = 0;
    };

    bool Cancelled() const noexcept { return FControl.Cancelled(); }
    // The bounds of a piece as TGeometry::Bounds gives them.
    TRRect PieceBounds(int AIndex) const;
    // The pieces as lines, for the diagnostic output only.
    void WritePiecesToDebug(const QString& AName, bool bWithoutGone) const;

    const TContourAreaList& FAreas;
    const TWorkControl& FControl;
    std::vector<int> AreaID;
    std::vector<double> AreaValue;
    TPieces Pieces;
    // The sides of the outlines while the pieces are collected, and their
    // grids (one per thread): members, so that a cancel leaves them with
    // the maker to be freed after the stop (hundreds of megabytes of a
    // large plan take tens of milliseconds to give back).
    struct TSides {
        std::vector<TRLine> Lines;
        std::vector<TRRect> Bounds;
        std::vector<TRectGrid> Grids;
    } FSides;
    // The pieces by their bounds (the index is not told when a line grows
    // in the join).
    std::unique_ptr<TRectGrid> Quad;
    // Pieces removed as doubles or joined into another line.
    std::vector<char> Gone;
    // Candidates are taken in line order, so that the result does not
    // depend on where the lines lie in memory.
    std::vector<int> Found;
};

TRRect TBorderLineMaker::PieceBounds(int AIndex) const
{
    const TPiece& P = Pieces[std::size_t(AIndex)];
    TRRect R;
    R.CreateCoords(P.V[0].x, P.V[0].y, P.V[0].x, P.V[0].y);
    R.Extend(P.V[0]);
    R.Extend(P.V[1]);
    R.Normalize();
    return R;
}

void TBorderLineMaker::WritePiecesToDebug(const QString& AName, bool bWithoutGone) const
{
    if (!DebugShapesEnabled)
        return;
    TIsoLineList Lines;
    for (std::size_t p = 0; p < Pieces.size(); ++p) {
        if (bWithoutGone && Gone[p])
            continue;
        TIsoLine* L = Lines.AddLine(AreaID[std::size_t(Pieces[p].Area)], AreaValue[std::size_t(Pieces[p].Area)]);
        for (const TRPoint& V : Pieces[p].V)
            L->Line().Add(V.x, V.y, 0, -20000.0);
    }
    Lines.WriteToDebug(AName);
}

bool TBorderLineMaker::CollectPieces(const std::vector<const TGeometry*>& AWalls)
{
    TScopedTimer T(TimerPieces);
    FControl.Report(0, QStringLiteral("class border lines - pieces"));
    // A point is on a work-area border when some segment of a border or
    // hole polygon of any outline passes closer than OutlineBorderDistance (as
    // TAreaUnifier::PointOnBorder tests); the segments are found through a
    // grid of their bounds.
    std::vector<TRLine>& Segments = FSides.Lines;
    std::vector<TRRect>& SegmentBounds = FSides.Bounds;
    // Room for all at once: growing would copy tens of megabytes into new
    // memory in one go, past the cancel tests; reserved memory is touched
    // as it is written.
    std::size_t SegmentCount = 0;
    for (const TGeometry* Wall : AWalls)
        SegmentCount += std::size_t(std::max(0, Wall->LineCount()));
    Segments.reserve(SegmentCount);
    SegmentBounds.reserve(SegmentCount);
    for (std::size_t w = 0; w < AWalls.size() && !Cancelled(); ++w) {
        const TGeometry& Poly = *AWalls[w];
        for (int v = 0; v < Poly.LineCount(); ++v) {
            const TGeoLine Seg = Poly.GetLine(v);
            Segments.push_back({Seg.P1.Pos(), Seg.P2.Pos()});
            TRRect B{Seg.P1.x, Seg.P1.y, Seg.P2.x, Seg.P2.y};
            B.Normalize();
            SegmentBounds.push_back(B);
        }
    }
    if (Cancelled())
        return false;
    const int Threads = std::max(1, FControl.Threads);
    // The class areas in runs, each run's pieces collected on any thread
    // into a slice of its own and taken in the order of the runs; each
    // thread queries a grid of its own (a query marks what it has seen).
    std::vector<TRectGrid>& SegmentGrids = FSides.Grids;
    SegmentGrids.reserve(std::size_t(Threads));
    SegmentGrids.emplace_back(std::move(SegmentBounds), FControl.Cancel);
    for (int t = 1; t < Threads && !Cancelled(); ++t)
        SegmentGrids.emplace_back(SegmentGrids.front(), FControl.Cancel);
    if (Cancelled())
        return false;
    const int AreaCount = FAreas.Count();
    const int Runs = std::min(AreaCount, 16 * Threads);
    const auto FirstOf = [AreaCount, Runs](int ARun) { return int(std::int64_t(AreaCount) * ARun / Runs); };
    // At most one piece per vertex: room for all at once.
    std::vector<std::size_t> Slice(static_cast<std::size_t>(Runs) + 1, 0), Written(static_cast<std::size_t>(Runs), 0);
    for (int r = 0; r < Runs; ++r) {
        Slice[std::size_t(r) + 1] = Slice[std::size_t(r)];
        for (int i = FirstOf(r); i < FirstOf(r + 1); ++i)
            Slice[std::size_t(r) + 1] += std::size_t(FAreas.Areas(i)->Contour().Count());
    }
    Pieces.Allocate(Slice.back());
    ForEachIndex(Runs, Threads, [&](int ARun, int ASlot) {
        TRectGrid& SegmentGrid = SegmentGrids[std::size_t(ASlot)];
        std::vector<int> Near;
        const auto OnAnyBorder = [&](const TRPoint& P) {
            SegmentGrid.InCircle(P, BorderMargin, Near, false);
            for (const int k : Near) {
                if (Segments[std::size_t(k)].DistanceTo(P) < OutlineBorderDistance)
                    return true;
            }
            return false;
        };
        const int First = FirstOf(ARun);
        const int Last = FirstOf(ARun + 1);
        TPiece* const Out = Pieces.Data() + Slice[std::size_t(ARun)];
        std::size_t& Count = Written[std::size_t(ARun)];
        TGeometryList Rings(true);
        std::vector<std::pair<double, double>> Positions;
        std::vector<char> OnBorder;
        for (int i = First; i < Last && !Cancelled(); ++i) {
            const TContourArea* A = FAreas.Areas(i);
            TGeometry Outline(A->Contour());
            Rings.Clear();
            // The class areas are cleaned (positions closer than SnapDistance
            // are one): a ring without a repeated position has nothing to split.
            Positions.clear();
            for (const TGeoPoint& P : Outline)
                Positions.emplace_back(double(P.x), double(P.y)); // copies: the vertex is packed
            std::sort(Positions.begin(), Positions.end());
            std::size_t Repeated = 0;
            for (std::size_t k = 1; k < Positions.size(); ++k)
                Repeated += Positions[k] == Positions[k - 1] ? 1 : 0;
            if (FControl.Fast && Repeated > ManyRepeatedPositions) {
                SplitIntoLoops(Outline, Rings);
            } else {
                if (Repeated > 0)
                    Outline.ExtractHoles(&Rings);
                Rings.Add(new TGeometry(std::move(Outline)));
            }
            for (int r = 0; r < Rings.Count(); ++r) {
                if (Cancelled())
                    return;
                const TGeometry& Ring = *Rings.Items(r);
                const int n = Ring.Count();
                if (n < 2)
                    continue;
                OnBorder.assign(std::size_t(n), 0);
                for (int v = 0; v < n; ++v)
                    OnBorder[std::size_t(v)] = OnAnyBorder(Ring.GetPoint(v).Pos()) ? 1 : 0;
                for (int v = 0; v < n; ++v) {
                    const int w = (v + 1) % n;
                    if (OnBorder[std::size_t(v)] && OnBorder[std::size_t(w)])
                        continue;
                    new (Out + Count++) TPiece{{Rounded(Ring.GetPoint(v).Pos()), Rounded(Ring.GetPoint(w).Pos())}, i};
                }
            }
        }
    });
    // The slices moved together, a block at a time (the gaps between them
    // were not written yet).
    std::size_t Size = 0;
    for (int r = 0; r < Runs; ++r) {
        const TPiece* From = Pieces.Data() + Slice[std::size_t(r)];
        for (std::size_t Left = Written[std::size_t(r)]; Left > 0;) {
            if (Cancelled())
                return false;
            const std::size_t Block = std::min(Left, CancelBlock<TPiece>);
            std::memmove(static_cast<void*>(Pieces.Data() + Size), From, Block * sizeof(TPiece));
            Size += Block;
            From += Block;
            Left -= Block;
        }
    }
    Pieces.SetSize(Size);
    if (Cancelled())
        return false;
    FSides = {};
    FControl.Report(2, QString());
    WritePiecesToDebug(QStringLiteral("IsoLinesSingle"), false);
    return !Cancelled();
}

bool TBorderLineMaker::RemoveDoubles()
{
    TScopedTimer T(TimerDoubles);
    FControl.Report(0, QStringLiteral("class border lines - doubles"));
    const int n = int(Pieces.size());
    std::vector<TRRect> Bounds;
    Bounds.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        if (i % CancelBlock<TRRect> == 0 && Cancelled())
            return false;
        Bounds.push_back(PieceBounds(i));
    }
    Quad = std::make_unique<TRectGrid>(std::move(Bounds), FControl.Cancel);
    if (!GrowCancellable(Gone, std::size_t(n), char(0), FControl.Cancel))
        return false;
    // Of two pieces that share an end and differ in value, the one of the
    // higher value goes.
    for (int i = 0; i < n; ++i) {
        FControl.Report(15.0 / n, QString());
        if (Gone[std::size_t(i)])
            continue;
        const TPiece& Pi = Pieces[std::size_t(i)];
        Quad->InRect(PieceBounds(i), Found);
        for (const int g : Found) {
            if (g == i)
                continue;
            const TPiece& Pg = Pieces[std::size_t(g)];
            const double Vi = AreaValue[std::size_t(Pi.Area)], Vg = AreaValue[std::size_t(Pg.Area)];
            if (Gone[std::size_t(g)] || Vg == Vi)
                continue;
            double d1 = 1e50, d2 = 1e50;
            NearestVertex(std::begin(Pg.V), std::end(Pg.V), Pi.V[0], d1);
            NearestVertex(std::begin(Pg.V), std::end(Pg.V), Pi.V[1], d2);
            if (!(d1 < DuplicateEndDistance || d2 < DuplicateEndDistance))
                continue;
            // A removed piece stays in the index: every query passes over
            // removed pieces, and taking one out costs more than passing it.
            const int Higher = Vi > Vg ? i : g;
            Gone[std::size_t(Higher)] = 1;
            if (Higher == i)
                break;
        }
        if (Cancelled())
            return false;
    }
    WritePiecesToDebug(QStringLiteral("IsoLines_BeforeMerge"), true);
    return true;
}

bool TBorderLineMaker::Join(TIsoLineList& ALines)
{
    TScopedTimer T(TimerJoin);
    FControl.Report(0, QStringLiteral("class border lines - joining"));
    const int n = int(Pieces.size());
    // Line i grows at both ends until no piece or line meets them; then it
    // goes to the result (LineOf[i]) and the next line starts: a line before
    // i is a joined line, one after it still a piece.
    std::vector<TIsoLine*> LineOf;
    if (!GrowCancellable(LineOf, std::size_t(n), static_cast<TIsoLine*>(nullptr), FControl.Cancel))
        return false;
    std::deque<TRPoint> Current;
    std::vector<TRPoint> Taken;
    bool bStarted = false;
    int i = 0;
    while (i < n) {
        if (Cancelled())
            return false;
        if (Gone[std::size_t(i)]) {
            ++i;
            continue;
        }
        if (!bStarted) {
            Current.assign(std::begin(Pieces[std::size_t(i)].V), std::end(Pieces[std::size_t(i)].V));
            bStarted = true;
        }
        FControl.Report(10.0 / n, QString());
        bool bGrew = false;
        for (int End = 0; End < 2; ++End) {
            const TRPoint P = End == 0 ? Current.front() : Current.back();
            Quad->InCircle(P, JoinSearchRadius, Found);
            for (const int g : Found) {
                if (g == i || Gone[std::size_t(g)])
                    continue;
                double d = 1e50;
                int k = -1, LastK = 1;
                Taken.clear();
                if (g < i) {
                    const TGeometry& Lg = LineOf[std::size_t(g)]->Line();
                    k = Lg.NearestVertex(P, d);
                    LastK = Lg.Count() - 1;
                    if (d < JoinDistance)
                        for (const TGeoPoint& V : Lg)
                            Taken.push_back(V.Pos());
                } else {
                    const TPiece& Pg = Pieces[std::size_t(g)];
                    k = NearestVertex(std::begin(Pg.V), std::end(Pg.V), P, d);
                    Taken.assign(std::begin(Pg.V), std::end(Pg.V));
                }
                if (!(d < JoinDistance))
                    continue;
                bool bAdded = false;
                if (End == 0) {
                    if (k == LastK) {
                        Current.insert(Current.begin(), Taken.begin(), Taken.end());
                        bAdded = true;
                    }
                    if (k == 0) {
                        Current.insert(Current.begin(), Taken.rbegin(), Taken.rend());
                        bAdded = true;
                    }
                } else {
                    if (k == 0) {
                        Current.insert(Current.end(), Taken.begin(), Taken.end());
                        bAdded = true;
                    }
                    if (k == LastK) {
                        Current.insert(Current.end(), Taken.rbegin(), Taken.rend());
                        bAdded = true;
                    }
                }
                if (bAdded) {
                    Gone[std::size_t(g)] = 1;
                    if (g < i)
                        LineOf[std::size_t(g)]->Line().Clear();
                    bGrew = true;
                    break;
                }
            }
        }
        if (!bGrew) {
            TIsoLine* L = ALines.AddLine(AreaID[std::size_t(Pieces[std::size_t(i)].Area)],
                                         AreaValue[std::size_t(Pieces[std::size_t(i)].Area)]);
            for (const TRPoint& V : Current)
                L->Line().Add(V.x, V.y, 0, -20000.0);
            LineOf[std::size_t(i)] = L;
            bStarted = false;
            ++i;
        }
    }
    // Lines taken into a later one.
    ALines.RemoveEmptyLines();
    FControl.Report(3, QString());
    ALines.SaveToDebugShape();
    return true;
}

} // namespace

bool MakeClassBorderLines(const TContourAreaList& AAreas, const std::vector<const TGeometry*>& AWalls,
                          const TWorkControl& AControl, TIsoLineList& ALines, TAbandonedWork* AAbandoned)
{
    if (AControl.Cancelled())
        return false;
    if (AAreas.Count() == 0)
        return true;
    const auto Maker = std::make_shared<TBorderLineMaker>(AAreas, AControl);
    if (Maker->CollectPieces(AWalls) && Maker->RemoveDoubles() && Maker->Join(ALines))
        return true;
    Abandon(AAbandoned, Maker);
    return false;
}

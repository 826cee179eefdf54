#include "calc/ContourIslands.h"

#include "calc/ContourDataLists.h"
#include "calc/ContourPass.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_MultiPartMerger.h"
#include "geometry/L_PolygonRings.h"
#include "geometry/L_Predicates.h"
#include "geometry/L_PolyClipper.h"
#include "geometry/L_RectGrid.h"
#include "geometry/L_UnionFind.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

namespace {

// Pieces of an island cut smaller than this share of the mean area are
// dropped: slivers the clipper's rounding leaves, which may overlap their
// neighbours (on a hall of 120 m² per class area: below 12 cm²).
constexpr double MinIslandShare = 1e-5;
// Class areas smaller than this share of the mean area are cut once more by
// their neighbours of a higher class.
constexpr double SmallClassAreaShare = 1e-3;
// Vertices of class areas of different classes of one work area closer
// than this are one position: the clips that made two neighbouring class
// areas each rounded their common border to a grid of its own (about 1e-9
// at map coordinates), so the lower one's border may run a hair inside the
// higher one all along, a sliver below the grid of any further clip. Far
// below the spacing of a class area's own vertices (SnapDistance).
constexpr double SharedVertexDistance = 1e-8;
// The pieces of a class are united one after the other up to this number,
// each with the union of those before it (so the class areas of the
// ordinary models, which have fewer, come out exactly as they always did);
// with the control's Fast on, more in one clip that reads them by the
// non-zero rule, since one by one costs their number times their size (a
// bay cut up by 130 barriers has some 50 pieces of a class); of those only
// the ones that meet another (PiecesApart).
constexpr std::size_t UnitedOneByOne = 8;

// A class area of at least this many vertices may get an index of its
// sides when it is looked at often for sides near small ones.
constexpr int IndexedSides = 256;

// Two class areas whose common region is smaller than this share of the
// least area a cut must take away only touch.
constexpr double TouchShare = 1e-3;

// Vertices of a class area closer than this are one position.
constexpr double SnapDistance = 1e-6;

// Pieces of a class farther apart than this (or than the grid of their
// union, where that is wider) are no concern of each other's.
constexpr double ApartDistance = 1e-6;

bool IsSpike(const TRPoint& A, const TRPoint& B, const TRPoint& C) noexcept
{
    const double ux = B.x - A.x, uy = B.y - A.y, vx = C.x - B.x, vy = C.y - B.y;
    if (ux * vx + uy * vy >= 0)
        return false;
    const double Longer = std::max(std::hypot(ux, uy), std::hypot(vx, vy));
    return std::fabs(ux * vy - uy * vx) <= SnapDistance * Longer;
}

// A class area as the clipper leaves it may hold positions a grid step apart
// where a hole nearly touches its outline, and spikes (the ring running out
// and straight back); split into outline and holes, those would cross. Here
// positions closer than SnapDistance take the lowest of them (by x, then y),
// and spikes and repeated positions go. False when fewer than three vertices
// are left. bSharesPositions: whether two vertices were one position (or
// may have been: a coordinate that is no finite number); if not, the ring
// left passes no position twice.
bool CleanPolygon(TGeometry& G, bool& bSharesPositions)
{
    const int n = G.Count();
    std::vector<TRPoint> P(static_cast<std::size_t>(n));
    bSharesPositions = false;
    for (int i = 0; i < n; ++i) {
        const TRPoint Q = G.GetPoint(i).Pos();
        P[std::size_t(i)] = Q;
        bSharesPositions = bSharesPositions || !std::isfinite(Q.x) || !std::isfinite(Q.y);
    }
    // Near positions, found along x, in groups.
    std::vector<int> Order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        Order[std::size_t(i)] = i;
    TUnionFind<int> Groups(static_cast<std::size_t>(n));
    std::sort(Order.begin(), Order.end(), [&P](int a, int b) { return P[std::size_t(a)].x < P[std::size_t(b)].x; });
    for (std::size_t a = 0; a < Order.size(); ++a) {
        const TRPoint& Pa = P[std::size_t(Order[a])];
        for (std::size_t b = a + 1; b < Order.size() && P[std::size_t(Order[b])].x - Pa.x <= SnapDistance; ++b) {
            const TRPoint& Pb = P[std::size_t(Order[b])];
            if (std::fabs(Pb.y - Pa.y) <= SnapDistance && std::hypot(Pb.x - Pa.x, Pb.y - Pa.y) <= SnapDistance) {
                Groups.Unite(Order[a], Order[b]);
                bSharesPositions = true;
            }
        }
    }
    // Each group takes its lowest position (by x, then y), whatever the
    // order of its vertices in the ring: a neighbouring class area whose
    // border passes the same positions (the cut made it of the same sides)
    // takes the same one, so their common border stays one line instead
    // of parting in a sliver as long as the group and as wide as its
    // spread.
    std::vector<TRPoint> Lowest(P);
    for (int i = 0; i < n; ++i) {
        TRPoint& L = Lowest[std::size_t(Groups.Find(i))];
        const TRPoint& Q = P[std::size_t(i)];
        if (Q.x < L.x || (Q.x == L.x && Q.y < L.y))
            L = Q;
    }
    for (int i = 0; i < n; ++i)
        P[std::size_t(i)] = Lowest[std::size_t(Groups.Find(i))];
    std::vector<TRPoint> S;
    S.reserve(P.size());
    for (const TRPoint& q : P) {
        while (S.size() >= 2 && IsSpike(S[S.size() - 2], S.back(), q))
            S.pop_back();
        if (!S.empty() && S.back().x == q.x && S.back().y == q.y)
            continue;
        S.push_back(q);
    }
    // Where the ring closes.
    for (bool bChanged = true; bChanged && S.size() >= 3;) {
        bChanged = false;
        if (S.back().x == S.front().x && S.back().y == S.front().y) {
            S.pop_back();
            bChanged = true;
        } else if (IsSpike(S[S.size() - 2], S.back(), S.front())) {
            S.pop_back();
            bChanged = true;
        } else if (IsSpike(S.back(), S.front(), S[1])) {
            S.erase(S.begin());
            bChanged = true;
        }
    }
    if (S.size() < 3)
        return false;
    bool bSame = int(S.size()) == n;
    for (int i = 0; i < n && bSame; ++i)
        bSame = S[std::size_t(i)].x == G.GetPoint(i).x && S[std::size_t(i)].y == G.GetPoint(i).y;
    if (bSame)
        return true;
    const TGeoPoint First = G.GetPoint(0);
    G.Clear();
    for (const TRPoint& Q : S)
        G.Add(Q, First.z, First.g);
    return true;
}

// Whether a cleaned class area holds more than one outline (loops that turn
// the same way as its largest one, side by side where the ring touches
// itself). The ring is split into its loops at repeated positions.
bool HasOutlineLobes(const TGeometry& G)
{
    std::vector<double> Loops;
    ForEachLoop(G, 0, [&G, &Loops](const std::vector<int>& L) {
        double Sum = 0;
        const TRPoint O = G.GetPoint(L.front()).Pos();
        for (std::size_t i = 1; i + 1 < L.size(); ++i) {
            const TRPoint P = G.GetPoint(L[i]).Pos(), Q = G.GetPoint(L[i + 1]).Pos();
            Sum += (P.x - O.x) * (Q.y - O.y) - (Q.x - O.x) * (P.y - O.y);
        }
        Loops.push_back(Sum / 2);
    });
    if (Loops.size() < 2)
        return false;
    const double Largest = *std::max_element(Loops.begin(), Loops.end(),
                                             [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    int Same = 0;
    for (const double A : Loops)
        Same += (A > 0) == (Largest > 0) && std::fabs(A) > SnapDistance * SnapDistance;
    return Same > 1;
}

bool IslandBoundsMeet(const TRRect& A, const TRRect& B) noexcept
{
    return A.MinX() <= B.MaxX() && B.MinX() <= A.MaxX() && A.MinY() <= B.MaxY() && B.MinY() <= A.MaxY();
}

// Which of a class's pieces keep apart from all the others: no side of the
// piece comes within ApartDistance of a side of another (crossing it,
// touching it or running beside it), and no vertex of it lies in another
// nor of another in it. The union of the pieces gives those back as they
// are (they came out of clips: rings that do not cross themselves, as a
// class of one piece is taken), so only the others need uniting: a bay cut
// up by thousands of barriers has hundreds of pieces of a class, nearly
// all pockets of their own, and one union of all of them sweeps every row
// across all of them. Sides that share a cell of a grid of their bounds
// are measured; whether a piece lies in another whose bounds hold it, by
// the sides of the other a ray from one of its vertices to the right
// crosses. Nothing is apart once the cancel flag is set.
std::vector<char> PiecesApart(const std::vector<const TGeometry*>& APieces, const TWorkControl& AControl)
{
    struct TSide {
        TRPoint A, B;
        int Piece;
    };
    const std::size_t n = APieces.size();
    std::vector<char> Apart(n, 0);
    // Kept by the thread from one class to the next: fresh pages for each
    // would cost more than filling them.
    thread_local std::vector<TSide> Sides;
    thread_local std::vector<TRRect> PieceBounds;
    std::size_t Total = 0;
    for (const TGeometry* G : APieces)
        Total += std::size_t(G->Count());
    Sides.clear();
    Sides.reserve(Total);
    PieceBounds.assign(n, TRRect{});
    double Largest = 0;
    TCancelPoll Poll(AControl);
    for (std::size_t p = 0; p < n; ++p) {
        if (Poll())
            return Apart;
        const TGeometry& G = *APieces[p];
        const int m = G.Count();
        for (int i = 0; i < m; ++i) {
            const TRPoint A = G.GetPoint(i).Pos(), B = G.GetPoint((i + 1) % m).Pos();
            if (!std::isfinite(A.x) || !std::isfinite(A.y))
                return Apart;
            Largest = std::max({Largest, std::fabs(A.x), std::fabs(A.y)});
            if (i == 0)
                PieceBounds[p] = {A.x, A.y, A.x, A.y};
            PieceBounds[p].Extend(A);
            Sides.push_back({A, B, int(p)});
        }
    }
    if (Sides.empty())
        return Apart;
    TRRect All{Sides.front().A.x, Sides.front().A.y, Sides.front().A.x, Sides.front().A.y};
    for (const TSide& S : Sides)
        All.Extend(S.A);
    // A piece without vertices holds nothing and lies nowhere.
    for (std::size_t p = 0; p < n; ++p)
        if (APieces[p]->Count() == 0)
            PieceBounds[p] = {All.MinX(), All.MinY(), All.MinX(), All.MinY()};
    // Far beyond the grid of the union (at most about 1e-9 of the
    // coordinates' extent) and the spacing of doubles there.
    const double Reach =
        std::max({ApartDistance, 1e-9 * std::max(All.Width(), All.Height()), 64 * ::ULP(Largest)});
    const auto Box = [Reach](const TSide& S) {
        return TRRect{std::min(S.A.x, S.B.x) - Reach, std::min(S.A.y, S.B.y) - Reach, std::max(S.A.x, S.B.x) + Reach,
                      std::max(S.A.y, S.B.y) + Reach};
    };
    std::vector<TRRect> Boxes;
    Boxes.reserve(Sides.size());
    for (const TSide& S : Sides)
        Boxes.push_back(Box(S));
    TRectGrid Grid(std::move(Boxes), AControl.Cancel);
    std::vector<char> Met(n, 0);
    const auto Sign = [](double v) { return (v > 0) - (v < 0); };
    // Two sides that do not cross are nearest at an end of one.
    const auto Near = [Reach, &Sign](const TSide& S, const TSide& T) {
        const TRLine L{S.A, S.B}, M{T.A, T.B};
        return (Sign(Predicates::Orient2D(S.A, S.B, T.A)) * Sign(Predicates::Orient2D(S.A, S.B, T.B)) < 0 &&
                Sign(Predicates::Orient2D(T.A, T.B, S.A)) * Sign(Predicates::Orient2D(T.A, T.B, S.B)) < 0) ||
               L.DistanceTo(T.A) <= Reach || L.DistanceTo(T.B) <= Reach || M.DistanceTo(S.A) <= Reach ||
               M.DistanceTo(S.B) <= Reach;
    };
    bool bCancelled = false;
    Grid.ForEachCell([&](std::size_t c, const int* First, const int* Last) {
        if (bCancelled || Poll()) {
            bCancelled = true;
            return;
        }
        for (const int* a = First; a < Last; ++a) {
            const TSide& S = Sides[std::size_t(*a)];
            const TRRect A = Box(S);
            for (const int* b = a + 1; b < Last; ++b) {
                const TSide& T = Sides[std::size_t(*b)];
                if (T.Piece == S.Piece || (Met[std::size_t(S.Piece)] && Met[std::size_t(T.Piece)]))
                    continue;
                const TRRect B = Box(T);
                if (A.x2 < B.x1 || B.x2 < A.x1 || A.y2 < B.y1 || B.y2 < A.y1)
                    continue;
                // A pair is measured once: in the cell of the lower left
                // corner of the overlap of its bounds.
                if (Grid.CellAt({std::max(A.x1, B.x1), std::max(A.y1, B.y1)}) == c && Near(S, T))
                    Met[std::size_t(S.Piece)] = Met[std::size_t(T.Piece)] = 1;
            }
        }
    });
    if (bCancelled || AControl.Cancelled())
        return Apart;
    // A piece that met no other lies farther than Reach from every side of
    // the others, so the count of the crossings of its ray is sure; it lies
    // in another only where that one's bounds hold it.
    TRectGrid Holders(PieceBounds, AControl.Cancel);
    std::vector<int> Candidates, Crossing;
    std::vector<int> Crossed(n, 0);
    for (std::size_t p = 0; p < n; ++p) {
        if (Poll())
            return Apart;
        if (APieces[p]->Count() == 0)
            continue;
        const TRPoint V = APieces[p]->GetPoint(0).Pos();
        Holders.InRect({V.x, V.y, V.x, V.y}, Candidates);
        double Right = V.x;
        for (const int q : Candidates)
            if (std::size_t(q) != p)
                Right = std::max(Right, PieceBounds[std::size_t(q)].MaxX());
        if (Right == V.x)
            continue;
        Grid.InRect({V.x, V.y, Right, V.y}, Crossing);
        for (const int t : Crossing) {
            const TSide& T = Sides[std::size_t(t)];
            if (std::size_t(T.Piece) == p || (T.A.y > V.y) == (T.B.y > V.y))
                continue;
            const double x = T.A.x + (V.y - T.A.y) / (T.B.y - T.A.y) * (T.B.x - T.A.x);
            if (x > V.x)
                ++Crossed[std::size_t(T.Piece)];
        }
        for (const int q : Candidates) {
            if (Crossed[std::size_t(q)] % 2 == 1)
                Met[p] = Met[std::size_t(q)] = 1;
        }
        for (const int t : Crossing)
            Crossed[std::size_t(Sides[std::size_t(t)].Piece)] = 0;
    }
    if (AControl.Cancelled())
        return Apart;
    for (std::size_t p = 0; p < n; ++p)
        Apart[p] = !Met[p] && APieces[p]->Count() >= 3;
    return Apart;
}

// The cut of one work area's class areas, with the scratch of its repairs.
class TIslandCutter {
public:
    TIslandCutter(double AMean, const TWorkControl& AControl, TAbandonedWork* AAbandoned, TContourAreaList& AResult)
        : FMean(AMean), FControl(AControl), FAbandoned(AAbandoned), FResult(AResult)
    {
    }

    // From the highest class down: unite the class, cut it by the union of
    // the classes above, join it to that union; then the repairs. False
    // when cancelled.
    bool Run(const std::vector<const TContourArea*>& AAreas);

private:
    bool Cancelled() const noexcept { return FControl.Cancelled(); }
    // The pieces of a class as disjoint polygons (smoothing may have made
    // them overlap) in FSubject: united one by one, each with the union of
    // those before it; of a class of many, UniteMeeting.
    bool UniteClass(const std::vector<const TContourArea*>& APieces);
    // Fast: those apart from all others (PiecesApart) stay as they are, the
    // others are united in one clip.
    bool UniteMeeting(const std::vector<const TContourArea*>& APieces);
    // FSubject becomes the clipper's last result.
    void TakeClippings();
    // Keeps of FSubject what no class above covers: the polygons that reach
    // the classes above by their bounds (FReaches; of a class of many,
    // ReachByGrid) are cut by them together in FCut, the others stay as
    // they are.
    bool CutByUpper(const TContourArea& AClass);
    // Fast: of those, only the ones whose bounds meet those of a class area
    // above (found through a grid of those).
    bool ReachByGrid();
    // FUpper becomes the union of the classes above and this one; of a
    // class of many, the polygons that reach none above join as they are.
    void JoinUpper();
    void Keep(const TContourArea& A, const TGeometry& AContour);
    void CutOverlaps();
    bool OnlyTouch(const TGeometry& ALo, const TGeometry& AHi, double ABefore, double ALimit);
    void ShareVertices();

    double FMean;
    const TWorkControl& FControl;
    TAbandonedWork* FAbandoned;
    TContourAreaList& FResult;
    TPolyClipper FClipper;
    // The union of the classes above (their bounds), the polygons of the
    // class at hand (those made here in FOwn), those of them that reach the
    // classes above and are cut, and the operands of a clip.
    TGeometryList FUpper{true}, FOwn{true};
    TRRect FUpperBounds{};
    std::vector<const TGeometry*> FSubject, FCut, FClip;
    std::vector<char> FReaches;
    // The class at hand takes the fast ways for many pieces.
    bool FMany = false;
    // A large class area's ring in the rows of a small one (OnlyTouch).
    TGeometry FInRows{gsPolygon, hdRelative};
    TGeometryList FLoops{true};
    // The last union of many pieces made on a thread of its own (shared
    // with that thread when a cancel left it running).
    std::shared_ptr<TLongClip> FLong;
};

void TIslandCutter::Keep(const TContourArea& A, const TGeometry& AContour)
{
    TGeometry C(AContour);
    // A piece left without area once cleaned (a sliver of no width
    // along a border) is no class area.
    bool bSharesPositions = false;
    if (!CleanPolygon(C, bSharesPositions) || !(C.Area() >= MinIslandShare * FMean))
        return;
    // A ring that touches itself may hold two outlines side by side
    // (turning the same way); those become polygons of their own. One
    // that passes no position twice is a single loop.
    if (!bSharesPositions || !HasOutlineLobes(C)) {
        FResult.AddContour(A.ID(), A.FromVal(), A.ToVal())->Contour().Assign(C);
        return;
    }
    TGeometry Outline(C);
    FLoops.Clear();
    Outline.ExtractHoles(&FLoops);
    TMultiPartMerger Merger;
    const bool bClockwise = Outline.IsClockwise();
    Merger.Add(Outline, TMultiPartMerger::rrOutline);
    for (int l = 0; l < FLoops.Count(); ++l)
        Merger.Add(*FLoops.Items(l), FLoops.Items(l)->IsClockwise() == bClockwise ? TMultiPartMerger::rrOutline
                                                                                  : TMultiPartMerger::rrHole);
    Merger.MergeParts();
    for (int m = 0; m < Merger.Count(); ++m) {
        if (Merger.Polygon(m).Count() >= 3 && Merger.Polygon(m).Area() >= MinIslandShare * FMean)
            FResult.AddContour(A.ID(), A.FromVal(), A.ToVal())->Contour().Assign(Merger.Polygon(m));
    }
}

bool TIslandCutter::Run(const std::vector<const TContourArea*>& AAreas)
{
    // The classes of this work area by their lower value, and within one
    // lower value by class (the same lower value may start two classes).
    std::map<double, std::map<std::pair<int, double>, std::vector<const TContourArea*>>> ByFrom;
    for (const TContourArea* A : AAreas) {
        if (std::isnan(A->FromVal()))
            Keep(*A, A->Contour());
        else
            ByFrom[A->FromVal()][{A->ID(), A->ToVal()}].push_back(A);
    }
    FUpper.Clear();
    FUpperBounds = {};
    for (auto Group = ByFrom.rbegin(); Group != ByFrom.rend(); ++Group) {
        if (Cancelled())
            return false;
        const bool bLowest = std::next(Group) == ByFrom.rend();
        for (const auto& [Class, Pieces] : Group->second) {
            // The fast ways for a class of many pieces.
            FMany = FControl.Fast && Pieces.size() > UnitedOneByOne;
            if (!UniteClass(Pieces) || !CutByUpper(*Pieces.front()))
                return false;
            if (!bLowest && !Cancelled())
                JoinUpper();
        }
    }
    if (Cancelled())
        return false;
    CutOverlaps();
    ShareVertices();
    return !Cancelled();
}

bool TIslandCutter::UniteClass(const std::vector<const TContourArea*>& APieces)
{
    FOwn.Clear();
    FSubject.clear();
    if (APieces.size() == 1) {
        FSubject.push_back(&APieces.front()->Contour());
        return true;
    }
    if (FMany)
        return UniteMeeting(APieces);
    for (const TContourArea* A : APieces) {
        if (Cancelled())
            return false;
        FClip.assign(FSubject.begin(), FSubject.end());
        if (!FClipper.Clip({&A->Contour()}, FClip, cmUnion))
            continue;
        TakeClippings();
    }
    return true;
}

bool TIslandCutter::UniteMeeting(const std::vector<const TContourArea*>& APieces)
{
    std::vector<const TGeometry*> All, Together;
    All.reserve(APieces.size());
    for (const TContourArea* A : APieces)
        All.push_back(&A->Contour());
    const std::vector<char> Apart = PiecesApart(All, FControl);
    if (Cancelled())
        return false;
    for (std::size_t p = 0; p < All.size(); ++p)
        (Apart[p] ? FSubject : Together).push_back(All[p]);
    if (Together.size() == 1) {
        FSubject.push_back(Together.front());
    } else if (Together.size() > 1) {
        std::size_t Points = 0;
        for (const TGeometry* G : Together)
            Points += std::size_t(G->Count());
        TPolyClipper* United = &FClipper;
        bool bUnited = false;
        if (Points < AbandonableClipPoints || FAbandoned == nullptr) {
            bUnited = FClipper.Unite(Together);
        } else {
            // The pieces are class areas of the calculation, which keeps
            // them until its FAbandoned has joined the thread.
            FLong = std::make_shared<TLongClip>();
            FLong->Other = std::move(Together);
            const std::shared_ptr<TLongClip> Long = FLong;
            if (!RunAbandonable(FControl, FAbandoned, QStringLiteral("A long union of class areas"),
                                [Long] { Long->bClipped = Long->Clipper.Unite(Long->Other); }))
                return false;
            United = &FLong->Clipper;
            bUnited = FLong->bClipped;
        }
        if (bUnited)
            for (int c = 0; c < United->Clippings().Count(); ++c)
                FSubject.push_back(FOwn.Items(FOwn.Add(United->Clippings().Items(c)->Clone().release())));
    }
    return true;
}

void TIslandCutter::TakeClippings()
{
    FOwn.Clear();
    FSubject.clear();
    for (int c = 0; c < FClipper.Clippings().Count(); ++c)
        FSubject.push_back(FOwn.Items(FOwn.Add(FClipper.Clippings().Items(c)->Clone().release())));
}

bool TIslandCutter::CutByUpper(const TContourArea& AClass)
{
    FReaches.assign(FSubject.size(), 0);
    for (std::size_t i = 0; i < FSubject.size(); ++i)
        FReaches[i] = FUpper.Count() > 0 && IslandBoundsMeet(FSubject[i]->Bounds(), FUpperBounds);
    if (FMany && FUpper.Count() > 0 && !ReachByGrid())
        return false;
    FCut.clear();
    for (std::size_t i = 0; i < FSubject.size(); ++i) {
        if (FReaches[i])
            FCut.push_back(FSubject[i]);
        else
            Keep(AClass, *FSubject[i]);
    }
    if (FCut.empty())
        return true;
    if (Cancelled())
        return false;
    FClip.clear();
    for (const TGeometry* G : FUpper.ItemValues())
        FClip.push_back(G);
    if (FClipper.Clip(FCut, FClip, cmDifference)) {
        const TGeometryList& R = FClipper.Clippings();
        for (int c = 0; c < R.Count(); ++c) {
            // Slivers along the borders of the classes above.
            if (R.Items(c)->Area() / FMean >= MinIslandShare)
                Keep(AClass, *R.Items(c));
        }
    }
    return true;
}

bool TIslandCutter::ReachByGrid()
{
    std::vector<TRRect> Bounds;
    Bounds.reserve(std::size_t(FUpper.Count()));
    for (const TGeometry* G : FUpper.ItemValues()) {
        TRRect B = G->Bounds();
        B.Normalize();
        Bounds.push_back(B);
    }
    TRectGrid Above(std::move(Bounds), FControl.Cancel);
    std::vector<int> Near;
    for (std::size_t i = 0; i < FSubject.size(); ++i) {
        if (!FReaches[i])
            continue;
        Above.InRect(FSubject[i]->Bounds(), Near);
        FReaches[i] = !Near.empty();
    }
    return !Cancelled();
}

void TIslandCutter::JoinUpper()
{
    if (FUpper.Count() == 0) {
        for (const TGeometry* G : FSubject)
            FUpper.Add(G->Clone().release());
    } else {
        // Of a class of many pieces, those that reach a class area above;
        // the others join as they are.
        const std::vector<const TGeometry*>& Joining = FMany ? FCut : FSubject;
        if (!Joining.empty()) {
            FClip.clear();
            for (const TGeometry* G : FUpper.ItemValues())
                FClip.push_back(G);
            if (FClipper.Clip(Joining, FClip, cmUnion)) {
                FUpper.Clear();
                for (int c = 0; c < FClipper.Clippings().Count(); ++c)
                    FUpper.Add(FClipper.Clippings().Items(c)->Clone().release());
            }
        }
        for (std::size_t i = 0; FMany && i < FSubject.size(); ++i)
            if (!FReaches[i])
                FUpper.Add(FSubject[i]->Clone().release());
    }
    FUpperBounds = FUpper.GetBounds();
    FUpperBounds.Normalize();
}

// The clipper's rounding and the cleaning may leave class areas of one
// work area overlapping by a hair, which counts against a small class
// area: a lower class area whose bounds meet those of a higher one
// (found through a grid of their bounds), one of the two small, is cut
// by it once more, and keeps what is left when that is smaller.
void TIslandCutter::CutOverlaps()
{
    std::vector<TRRect> KeptBounds;
    std::vector<char> Small;
    std::vector<int> Near;
    const int Last = FResult.Count();
    KeptBounds.clear();
    Small.clear();
    for (int i = 0; i < Last; ++i) {
        TRRect B = FResult.Areas(i)->Contour().Bounds();
        B.Normalize();
        KeptBounds.push_back(B);
        Small.push_back(FResult.Areas(i)->Contour().Area() < SmallClassAreaShare * FMean ? 1 : 0);
    }
    if (std::find(Small.begin(), Small.end(), 1) == Small.end())
        return;
    TRectGrid Grid(KeptBounds);
    std::vector<std::unique_ptr<TRectGrid>> SideGrids(static_cast<std::size_t>(Last));
    std::vector<std::size_t> Walked(static_cast<std::size_t>(Last), 0);
    std::vector<TRRect> SideBounds;
    std::vector<int> Sides;
    for (int i = 0; i < Last && !Cancelled(); ++i) {
        TContourArea& Lo = *FResult.Areas(i);
        if (std::isnan(Lo.FromVal()) || Lo.Contour().Count() == 0)
            continue;
        Grid.InRect(KeptBounds[std::size_t(i)], Near);
        for (const int k : Near) {
            const TContourArea& Hi = *FResult.Areas(k);
            if (!Small[std::size_t(i)] && !Small[std::size_t(k)])
                continue;
            // No side of the larger near the smaller: the two only touch
            // or lie apart (the smaller inside the larger without a hole
            // around it the island cut has already ruled out).
            {
                const bool bLoSmall = Small[std::size_t(i)] != 0;
                const TGeometry& Larger = bLoSmall ? Hi.Contour() : Lo.Contour();
                TRRect Box = KeptBounds[std::size_t(bLoSmall ? i : k)];
                Box = {Box.MinX() - ClipMargin, Box.MinY() - ClipMargin, Box.MaxX() + ClipMargin,
                       Box.MaxY() + ClipMargin};
                const int m = Larger.Count();
                const auto SideMeets = [&Larger, &Box, m](int v) {
                    const TGeoPoint& P1 = Larger.GetPoint(v);
                    const TGeoPoint& P2 = Larger.GetPoint((v + 1) % m);
                    return std::max(P1.x, P2.x) >= Box.MinX() && std::min(P1.x, P2.x) <= Box.MaxX() &&
                           std::max(P1.y, P2.y) >= Box.MinY() && std::min(P1.y, P2.y) <= Box.MaxY();
                };
                bool bNear = false;
                const std::size_t Owner = std::size_t(bLoSmall ? k : i);
                std::unique_ptr<TRectGrid>& Index = SideGrids[Owner];
                if (!Index) {
                    int v = 0;
                    for (; v < m && !bNear; ++v)
                        bNear = SideMeets(v);
                    // A class area whose sides have been walked more than
                    // twice over (a large one next to many small ones) is
                    // asked through a grid of the bounds of its sides from
                    // then on (built anew after a cut changed it).
                    Walked[Owner] += v;
                    if (m >= IndexedSides && Walked[Owner] > 2 * std::size_t(m)) {
                        SideBounds.resize(std::size_t(m));
                        for (int s = 0; s < m; ++s) {
                            const TGeoPoint& P1 = Larger.GetPoint(s);
                            const TGeoPoint& P2 = Larger.GetPoint((s + 1) % m);
                            SideBounds[std::size_t(s)] = {std::min(P1.x, P2.x), std::min(P1.y, P2.y),
                                                          std::max(P1.x, P2.x), std::max(P1.y, P2.y)};
                        }
                        Index = std::make_unique<TRectGrid>(SideBounds);
                    }
                } else {
                    Index->InRect(Box, Sides);
                    for (std::size_t s = 0; s < Sides.size() && !bNear; ++s)
                        bNear = SideMeets(Sides[s]);
                }
                if (!bNear)
                    continue;
            }
            if (!(Hi.FromVal() > Lo.FromVal()) || Hi.Contour().Count() == 0 || Lo.Contour().Count() == 0)
                continue;
            const double Before = Lo.Contour().Area();
            const double Limit = 1e-10 * (Before + Hi.Contour().Area()) / 2;
            if (OnlyTouch(Lo.Contour(), Hi.Contour(), Before, Limit))
                continue;
            if (!FClipper.Clip(Lo.Contour(), Hi.Contour(), cmDifference)) {
                if (FClipper.Clippings().Count() == 0) {
                    SideGrids[std::size_t(i)].reset();
                    Walked[std::size_t(i)] = 0;
                    Lo.Contour().Clear();
                }
                continue;
            }
            const TGeometryList& R = FClipper.Clippings();
            double After = 0;
            for (int c = 0; c < R.Count(); ++c)
                After += R.Items(c)->Area();
            if (!(Before - After > Limit))
                continue;
            const TGeoShape Shape = Lo.Contour().Shape();
            SideGrids[std::size_t(i)].reset();
            Walked[std::size_t(i)] = 0;
            Lo.Contour().Clear();
            for (int c = 0; c < R.Count(); ++c) {
                if (!(R.Items(c)->Area() >= MinIslandShare * FMean))
                    continue;
                if (Lo.Contour().Count() == 0) {
                    Lo.Contour().Assign(R.Items(c));
                    Lo.Contour().SetShape(Shape);
                } else {
                    FResult.AddContour(Lo.ID(), Lo.FromVal(), Lo.ToVal())->Contour().Assign(R.Items(c));
                }
            }
        }
    }
}

// Whether the cut of ALo (of area ABefore) by AHi, where one of them is
// large, would take away no more than ALimit: their common region is far
// below ALimit, and what the cut takes away is that region and what the
// clipper's rounding of ALo takes (a class area that came out of a clip
// lies on a grid of a hair: on the scaling scenes at most a hundredth of
// ALimit). The common region is that of the smaller and the larger read
// only in the rows of the smaller: each stretch of the larger's ring that
// keeps above or below those rows becomes one side between its ends (on
// the same side of the rows, so that no position in them changes sides),
// where the difference would sweep all of ALo (for a large class area next
// to a few small ones, most of the island step).
bool TIslandCutter::OnlyTouch(const TGeometry& ALo, const TGeometry& AHi, double ABefore, double ALimit)
{
    const bool bLoSmaller = ALo.Count() <= AHi.Count();
    const TGeometry& Smaller = bLoSmaller ? ALo : AHi;
    const TGeometry& Larger = bLoSmaller ? AHi : ALo;
    const int n = Larger.Count();
    if (n < IndexedSides || !(ABefore > 2 * ALimit))
        return false;
    TRRect Rows = Smaller.Bounds();
    Rows.Normalize();
    const double Y0 = Rows.MinY() - ClipMargin, Y1 = Rows.MaxY() + ClipMargin;
    const auto Meets = [&Larger, n, Y0, Y1](int v) {
        const double A = Larger.GetPoint(v).y, B = Larger.GetPoint((v + 1) % n).y;
        return std::max(A, B) >= Y0 && std::min(A, B) <= Y1;
    };
    // A vertex stays where a side at it meets the rows.
    FInRows.Clear();
    bool bPrevious = Meets(n - 1);
    for (int v = 0; v < n; ++v) {
        const bool bMeets = Meets(v);
        if (bMeets || bPrevious)
            FInRows.Add(Larger.GetPoint(v));
        bPrevious = bMeets;
    }
    double Common = 0;
    if (FInRows.Count() >= 3 && FClipper.Clip(Smaller, FInRows, cmIntersect)) {
        const TGeometryList& R = FClipper.Clippings();
        for (int c = 0; c < R.Count(); ++c)
            Common += R.Items(c)->Area();
    }
    return Common <= TouchShare * ALimit;
}

// Vertices of the class areas (one work area) closer than
// SharedVertexDistance, found through cells at least that size (each
// vertex meets those of its own and the neighbouring cells), form
// groups; in each, the vertices of a class lower than the group's
// highest take the position of a vertex of that class, so that where two
// class areas meet, the lower one's border runs exactly along the higher
// one's. Vertices only move (by less than the clipper's rounding), none
// is added.
void TIslandCutter::ShareVertices()
{
    struct TVertex {
        double x, y, From;
        int Area, Index;
    };
    struct TCellRef {
        std::uint64_t Cell; // column in the high half, row in the low half
        int Vertex;
    };
    std::vector<TVertex> Verts;
    std::vector<TCellRef> Cells, Unsorted;
    std::vector<std::size_t> StripStart, StripFill;
    std::vector<int> Top, Doubled;
    const int Last = FResult.Count();
    if (Last < 2)
        return;
    // Room for all vertices at once: grown step by step, the list would
    // be copied over and over, into fresh pages each time.
    std::size_t Total = 0;
    for (int i = 0; i < Last; ++i)
        Total += std::size_t(FResult.Areas(i)->Contour().Count());
    Verts.clear();
    Verts.reserve(Total);
    TRRect Bounds{};
    // A cancel leaves the result part-way (Run then answers false): the
    // phases below test the flag between blocks of vertices.
    constexpr std::size_t Block = 65536;
    TCancelPoll Poll(FControl);
    for (int i = 0; i < Last; ++i) {
        if (Poll())
            return;
        const TContourArea& A = *FResult.Areas(i);
        if (std::isnan(A.FromVal()))
            continue;
        int v = -1;
        for (const TGeoPoint& P : A.Contour()) {
            ++v;
            if (!std::isfinite(P.x) || !std::isfinite(P.y))
                continue;
            if (Verts.empty())
                Bounds = {P.x, P.y, P.x, P.y};
            Bounds.Extend(P.Pos());
            Verts.push_back({P.x, P.y, A.FromVal(), i, v});
        }
    }
    // Cells no smaller than the distance, at most 2^30 to a side.
    const double Size = std::max({SharedVertexDistance, (Bounds.MaxX() - Bounds.MinX()) / 1073741824.0,
                                  (Bounds.MaxY() - Bounds.MinY()) / 1073741824.0});
    if (!std::isfinite(Size))
        return;
    // Ordered by cell: first into strips of columns (counted), then
    // within each strip.
    const std::size_t n = Verts.size();
    const std::uint64_t Strips = std::clamp<std::uint64_t>(n / 4, 1, 4096);
    Unsorted.resize(n);
    StripStart.assign(Strips + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto cx = std::uint64_t(std::clamp((Verts[i].x - Bounds.MinX()) / Size, 0.0, 1073741823.0));
        const auto cy = std::uint64_t(std::clamp((Verts[i].y - Bounds.MinY()) / Size, 0.0, 1073741823.0));
        Unsorted[i] = {cx << 32 | cy, int(i)};
        ++StripStart[(cx * Strips >> 30) + 1];
    }
    for (std::size_t k = 1; k <= Strips; ++k)
        StripStart[k] += StripStart[k - 1];
    Cells.resize(n);
    StripFill.assign(StripStart.begin(), StripStart.end() - 1);
    for (const TCellRef& C : Unsorted)
        Cells[StripFill[(C.Cell >> 32) * Strips >> 30]++] = C;
    if (Cancelled())
        return;
    for (std::size_t k = 0; k < Strips; ++k)
        std::sort(Cells.begin() + std::ptrdiff_t(StripStart[k]), Cells.begin() + std::ptrdiff_t(StripStart[k + 1]),
                  [](const TCellRef& A, const TCellRef& B) { return A.Cell < B.Cell; });
    TUnionFind<int> Groups(n);
    const auto Join = [&](int a, int b) {
        const TVertex &A = Verts[std::size_t(a)], &B = Verts[std::size_t(b)];
        const double dx = A.x - B.x, dy = A.y - B.y;
        if (!(dx * dx + dy * dy <= SharedVertexDistance * SharedVertexDistance))
            return;
        Groups.Unite(a, b);
    };
    // Each vertex meets those after it in its own and the next cell of
    // its column, and those of the three neighbouring cells of the next
    // column (found with a pointer that only moves on).
    std::size_t Next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % Block == 0 && Cancelled())
            return;
        const std::uint64_t C = Cells[i].Cell;
        for (std::size_t j = i + 1; j < n && Cells[j].Cell <= C + 1; ++j)
            Join(Cells[i].Vertex, Cells[j].Vertex);
        const std::uint64_t Right = C + (std::uint64_t(1) << 32);
        const std::uint64_t From = (C & 0xFFFFFFFFu) == 0 ? Right : Right - 1;
        while (Next < n && Cells[Next].Cell < From)
            ++Next;
        for (std::size_t j = Next; j < n && Cells[j].Cell <= Right + 1; ++j)
            Join(Cells[i].Vertex, Cells[j].Vertex);
    }
    if (Cancelled())
        return;
    // The vertex of the highest class of each group.
    Top.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        int& T = Top[std::size_t(Groups.Find(int(i)))];
        if (T < 0 || Verts[i].From > Verts[std::size_t(T)].From)
            T = int(i);
    }
    // Two vertices of one ring that take the same position one after
    // the other become one.
    Doubled.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const TVertex& T = Verts[std::size_t(Top[std::size_t(Groups.Find(int(i)))])];
        TVertex& V = Verts[i];
        if (!(T.From > V.From) || (V.x == T.x && V.y == T.y))
            continue;
        V.x = T.x;
        V.y = T.y;
        TGeometry& G = FResult.Areas(V.Area)->Contour();
        G.SetX(V.Index, T.x);
        G.SetY(V.Index, T.y);
        const TGeoPoint& Before = *(G.begin() + (V.Index + G.Count() - 1) % G.Count());
        const TGeoPoint& After = *(G.begin() + (V.Index + 1) % G.Count());
        if ((Before.x == T.x && Before.y == T.y) || (After.x == T.x && After.y == T.y))
            Doubled.push_back(V.Area);
    }
    std::sort(Doubled.begin(), Doubled.end());
    Doubled.erase(std::unique(Doubled.begin(), Doubled.end()), Doubled.end());
    for (const int a : Doubled) {
        TGeometry& G = FResult.Areas(a)->Contour();
        for (int v = G.Count() - 1; v >= 0 && G.Count() > 3; --v) {
            const int u = (v + G.Count() - 1) % G.Count();
            if (u != v && G.X(u) == G.X(v) && G.Y(u) == G.Y(v))
                G.Delete(v);
        }
    }
}

} // namespace

bool CutIslands(const std::vector<const TContourArea*>& AAreas, double AMean, const TWorkControl& AControl,
                TContourAreaList& AResult, TAbandonedWork* AAbandoned)
{
    AResult.Clear();
    const auto Cutter = std::make_shared<TIslandCutter>(AMean, AControl, AAbandoned, AResult);
    if (Cutter->Run(AAreas))
        return true;
    Abandon(AAbandoned, Cutter);
    return false;
}

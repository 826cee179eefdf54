#include "geometry/L_StripCut.h"

#include "foundation/L_WorkControl.h"
#include "geometry/L_ClipperAdapter.h"
#include "geometry/L_PolyClipper.h"
#include "geometry/L_RepeatedVertices.h"
#include "geometry/L_UnionFind.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>

namespace {

// A coordinate on the clipper's grid of step AStep, as the clip rounds it.
double OnStripGrid(double v, double AStep)
{
    return std::nearbyint(v / AStep) * AStep;
}

// Where the side AB crosses x = X, on the grid: worked from the end with the
// smaller x, so that every strip that meets the side finds the same point.
TRPoint CrossingAtX(TRPoint A, TRPoint B, double X, double AStep)
{
    if (B.x < A.x)
        std::swap(A, B);
    return {X, OnStripGrid(A.y + (B.y - A.y) * ((X - A.x) / (B.x - A.x)), AStep)};
}

// The part of the ring AIn on one side of x = X (x >= X with bGreater,
// else x <= X; Sutherland-Hodgman: where the ring leaves that side and comes
// back, the part runs along the line) into AOut.
void RingBesideX(const TXYRing& AIn, double X, bool bGreater, double AStep, TXYRing& AOut)
{
    AOut.clear();
    const std::size_t n = AIn.size();
    const auto Kept = [X, bGreater](const TRPoint& P) { return bGreater ? P.x >= X : P.x <= X; };
    for (std::size_t i = 0; i < n; ++i) {
        const TRPoint &A = AIn[(i + n - 1) % n], &B = AIn[i];
        if (Kept(A) != Kept(B))
            AOut.push_back(CrossingAtX(A, B, X, AStep));
        if (Kept(B))
            AOut.push_back(B);
    }
}

// The part of ARing (in place) between x = XL and x = XR (either infinite:
// no bound there), as RingBesideX cuts it; AWork is a buffer.
void RingBetweenX(TXYRing& ARing, double XL, double XR, double AStep, TXYRing& AWork)
{
    if (std::isfinite(XL)) {
        RingBesideX(ARing, XL, true, AStep, AWork);
        ARing.swap(AWork);
    }
    if (std::isfinite(XR)) {
        RingBesideX(ARing, XR, false, AStep, AWork);
        ARing.swap(AWork);
    }
}

// ARing with a vertex where a side crosses x = X1 or x = X2 (in their order
// along the side), into AOut.
void RingWithCrossings(const TXYRing& ARing, double X1, double X2, double AStep, TXYRing& AOut)
{
    AOut.clear();
    const std::size_t n = ARing.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TRPoint &A = ARing[i], &B = ARing[(i + 1) % n];
        AOut.push_back(A);
        const auto Crosses = [&](double X) { return (A.x < X && X < B.x) || (B.x < X && X < A.x); };
        const bool b1 = Crosses(X1), b2 = Crosses(X2);
        if (b1 && b2 && std::fabs(X2 - A.x) < std::fabs(X1 - A.x)) {
            AOut.push_back(CrossingAtX(A, B, X2, AStep));
            AOut.push_back(CrossingAtX(A, B, X1, AStep));
            continue;
        }
        if (b1)
            AOut.push_back(CrossingAtX(A, B, X1, AStep));
        if (b2)
            AOut.push_back(CrossingAtX(A, B, X2, AStep));
    }
}

// Twice the signed area of a ring (positive: counter-clockwise).
double TwiceRingArea(const TXYRing& ARing)
{
    double Sum = 0;
    for (std::size_t i = 0, n = ARing.size(); i < n; ++i)
        Sum += ARing[i].x * ARing[(i + 1) % n].y - ARing[(i + 1) % n].x * ARing[i].y;
    return Sum;
}

// The rectangles overlap, touch, or lie less than a millimetre apart.
bool BoundsNear(const TRRect& A, const TRRect& B)
{
    constexpr double Gap = 0.001;
    return !(A.MaxX() + Gap < B.MinX() || A.MinX() - Gap > B.MaxX() || A.MaxY() + Gap < B.MinY() ||
             A.MinY() - Gap > B.MaxY());
}

// The vertices of a united piece that lie on a strip line (ALines, sorted)
// between neighbours on either side of it, where a side crossed the line,
// taken out: the side runs straight on as in one clip. A run of such
// vertices a few grid steps long (the two strips' roundings) goes as one.
// A vertex the ring passes twice (the end of a bridge to a hole) stays.
void DropStripVertices(TXYRing& ARing, const std::vector<double>& ALines, double AStep)
{
    const std::size_t n = ARing.size();
    const auto OnLine = [&ALines](double x) { return std::binary_search(ALines.begin(), ALines.end(), x); };
    const TRepeatedVertices Repeated(std::vector<TRPoint>(ARing.begin(), ARing.end()));
    const auto Twice = [&Repeated](const TRPoint& P) { return Repeated.Has(P); };
    std::vector<char> Drop(n, 0);
    bool bAny = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double X = ARing[i].x;
        // The first vertex of a run on the line.
        if (!OnLine(X) || ARing[(i + n - 1) % n].x == X)
            continue;
        std::size_t j = i, Len = 1;
        double Y0 = ARing[i].y, Y1 = Y0;
        while (Len < n && ARing[(j + 1) % n].x == X) {
            j = (j + 1) % n;
            Y0 = std::min(Y0, ARing[j].y);
            Y1 = std::max(Y1, ARing[j].y);
            ++Len;
        }
        if (Len >= n)
            continue;
        const double Before = ARing[(i + n - 1) % n].x - X, After = ARing[(j + 1) % n].x - X;
        bool bTwice = false;
        for (std::size_t k = i, c = 0; c < Len && !bTwice; k = (k + 1) % n, ++c)
            bTwice = Twice(ARing[k]);
        if ((Before < 0) == (After < 0) || Y1 - Y0 > 4 * AStep || bTwice)
            continue;
        for (std::size_t k = i, c = 0; c < Len; k = (k + 1) % n, ++c)
            Drop[k] = 1;
        bAny = true;
    }
    if (!bAny)
        return;
    std::size_t w = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!Drop[i])
            ARing[w++] = ARing[i];
    ARing.resize(w);
}

// One cut of a piece in strips: the steps in their order, each on what the
// one before left.
class TStripCut {
public:
    TStripCut(const TGeometry& APiece, const std::vector<const TGeometry*>& ACut, const std::atomic<bool>* ACancel)
        : FPiece(APiece), FCut(ACut), FCancel(ACancel), FFirst(APiece.First()), FOrigin(FFirst.Pos())
    {
    }

    bool Run(int AStrips, TGeometryList& APieces)
    {
        ChooseGrid();
        TakeRings();
        PlaceLines(AStrips);
        if (!ClipStrips())
            return false;
        const std::vector<std::pair<std::size_t, std::size_t>> ByGroup = GroupAcrossLines();
        if (IsCancelled(FCancel))
            return false;
        return UniteGroups(ByGroup, APieces);
    }

private:
    // A cut ring near the piece, turned as the first one (so that
    // overlapping ones count once), with its extent in x and its place in
    // the cut.
    struct TCutRing {
        TXYRing Ring;
        double X0, X1;
        std::size_t Order;
    };
    // A piece of one strip's clip.
    struct TStripPiece {
        TXYRing Ring;
        std::size_t Strip;
    };
    // A stretch of a strip line on the side of a piece.
    struct TLineStretch {
        double Y0, Y1;
        std::size_t Piece;
    };

    // The grid one clip of all would take (the clipper's tolerance for the
    // operands' coordinates rounded up to a power of two), and the piece on
    // it relative to its first vertex.
    void ChooseGrid()
    {
        double Given = 0, Moved = 0;
        const auto Measure = [&](const TGeometry& G) {
            for (const TGeoPoint& V : G) {
                Given = std::max({Given, std::fabs(V.x), std::fabs(V.y)});
                Moved = std::max({Moved, std::fabs(V.x - FOrigin.x), std::fabs(V.y - FOrigin.y)});
            }
        };
        Measure(FPiece);
        for (const TGeometry* G : FCut)
            Measure(*G);
        int E = 0;
        const double M = std::frexp(TPolyClipper::GridTolerance(Given, Moved), &E);
        FStep = std::ldexp(1.0, M == 0.5 ? E - 1 : E);
        RingOnGrid(FPiece, FSubject);
    }

    void RingOnGrid(const TGeometry& G, TXYRing& R) const
    {
        R.clear();
        for (const TGeoPoint& V : G)
            R.push_back({OnStripGrid(V.x - FOrigin.x, FStep), OnStripGrid(V.y - FOrigin.y, FStep)});
    }

    // The cut's closed rings near the piece's bounds (one apart from them
    // cuts nothing of it), on the grid, by their least x.
    void TakeRings()
    {
        TRRect PieceBounds = FPiece.Bounds();
        PieceBounds.Normalize();
        for (const TGeometry* G : FCut) {
            if (!G->Closed() || G->Count() < 3 || !BoundsNear(G->Bounds(), PieceBounds))
                continue;
            TCutRing& C = FRings.emplace_back();
            C.Order = FRings.size() - 1;
            RingOnGrid(*G, C.Ring);
            if ((TwiceRingArea(C.Ring) > 0) != (TwiceRingArea(FRings.front().Ring) > 0))
                std::reverse(C.Ring.begin(), C.Ring.end());
            const auto [Lo, Hi] = std::minmax_element(C.Ring.begin(), C.Ring.end(),
                                                      [](const TRPoint& A, const TRPoint& B) { return A.x < B.x; });
            C.X0 = Lo->x;
            C.X1 = Hi->x;
        }
        std::sort(FRings.begin(), FRings.end(), [](const TCutRing& A, const TCutRing& B) { return A.X0 < B.X0; });
    }

    // The strip lines: equal distances over the piece's extent, each moved
    // a grid step on while a vertex lies on it, so that every vertex on a
    // line is a crossing of a side with it.
    void PlaceLines(int AStrips)
    {
        std::vector<double> Xs;
        for (const TRPoint& P : FSubject)
            Xs.push_back(P.x);
        for (const TCutRing& C : FRings)
            for (const TRPoint& P : C.Ring)
                Xs.push_back(P.x);
        std::sort(Xs.begin(), Xs.end());
        const auto [SLo, SHi] = std::minmax_element(FSubject.begin(), FSubject.end(),
                                                    [](const TRPoint& A, const TRPoint& B) { return A.x < B.x; });
        const double PX0 = SLo->x, PX1 = SHi->x;
        for (int k = 1; k < AStrips; ++k) {
            double X = OnStripGrid(PX0 + (PX1 - PX0) * k / AStrips, FStep);
            while (std::binary_search(Xs.begin(), Xs.end(), X))
                X += FStep;
            if (X > PX0 && X < PX1 && (FLines.empty() || X > FLines.back()))
                FLines.push_back(X);
        }
    }

    // Each strip: the piece's part in it less the rings' parts that reach
    // it (and a margin beyond, so that where a ring is cut off lies outside
    // the strip's part of the piece). False once cancelled.
    bool ClipStrips()
    {
        const double Margin = std::max(OnStripGrid(1e-3, FStep), 64 * FStep);
        constexpr double Inf = std::numeric_limits<double>::infinity();
        TXYRingList SubjectPart(1), ClipParts;
        TXYRing Work, Work2;
        std::vector<std::size_t> Active;
        std::size_t NextRing = 0;
        for (std::size_t i = 0; i <= FLines.size(); ++i) {
            if (IsCancelled(FCancel))
                return false;
            const double XL = i == 0 ? -Inf : FLines[i - 1], XR = i == FLines.size() ? Inf : FLines[i];
            const double WL = XL - Margin, WR = XR + Margin;
            // The piece's part.
            Work = FSubject;
            RingBetweenX(Work, XL, XR, FStep, Work2);
            if (Work.size() < 3)
                continue;
            SubjectPart[0] = Work;
            // The rings that reach the strip and its margins.
            while (NextRing < FRings.size() && FRings[NextRing].X0 <= WR)
                Active.push_back(NextRing++);
            std::erase_if(Active, [&](std::size_t r) { return FRings[r].X1 < WL; });
            // In the order of the cut, as one clip of all would take them.
            std::sort(Active.begin(), Active.end(),
                      [this](std::size_t a, std::size_t b) { return FRings[a].Order < FRings[b].Order; });
            ClipParts.clear();
            for (const std::size_t r : Active) {
                RingWithCrossings(FRings[r].Ring, XL, XR, FStep, Work);
                RingBetweenX(Work, WL, WR, FStep, Work2);
                if (Work.size() >= 3)
                    ClipParts.push_back(Work);
            }
            for (TXYRing& R : PolygonBoolean(SubjectPart, ClipParts, cmDifference, FStep, brAuto, frNonZero))
                FParts.push_back({std::move(R), i});
        }
        return true;
    }

    // The strips' pieces that share a stretch of a strip line go together:
    // each piece with the first of its group, sorted by group and then by
    // piece.
    std::vector<std::pair<std::size_t, std::size_t>> GroupAcrossLines() const
    {
        std::vector<std::vector<TLineStretch>> Left(FLines.size()), Right(FLines.size());
        for (std::size_t p = 0; p < FParts.size(); ++p) {
            const TXYRing& R = FParts[p].Ring;
            const std::size_t i = FParts[p].Strip;
            for (std::size_t v = 0, n = R.size(); v < n; ++v) {
                const TRPoint &A = R[v], &B = R[(v + 1) % n];
                if (A.x != B.x || A.y == B.y)
                    continue;
                const TLineStretch S{std::min(A.y, B.y), std::max(A.y, B.y), p};
                if (i < FLines.size() && A.x == FLines[i])
                    Left[i].push_back(S);
                else if (i > 0 && A.x == FLines[i - 1])
                    Right[i - 1].push_back(S);
            }
        }
        TUnionFind<std::size_t> Joined(FParts.size());
        const auto ByY = [](const TLineStretch& A, const TLineStretch& B) { return A.Y0 < B.Y0; };
        for (std::size_t j = 0; j < FLines.size(); ++j) {
            std::vector<TLineStretch> &L = Left[j], &R = Right[j];
            std::sort(L.begin(), L.end(), ByY);
            std::sort(R.begin(), R.end(), ByY);
            for (std::size_t a = 0, c = 0; a < L.size() && c < R.size();) {
                if (std::min(L[a].Y1, R[c].Y1) > std::max(L[a].Y0, R[c].Y0))
                    Joined.Unite(L[a].Piece, R[c].Piece);
                if (L[a].Y1 < R[c].Y1)
                    ++a;
                else
                    ++c;
            }
        }
        std::vector<std::pair<std::size_t, std::size_t>> ByGroup(FParts.size());
        for (std::size_t p = 0; p < FParts.size(); ++p)
            ByGroup[p] = {Joined.Find(p), p};
        std::sort(ByGroup.begin(), ByGroup.end());
        return ByGroup;
    }

    // Each piece alone, or each group united without the vertices the strip
    // lines left, into APieces. False once cancelled (polled before each
    // union and every 256 groups).
    bool UniteGroups(const std::vector<std::pair<std::size_t, std::size_t>>& AByGroup, TGeometryList& APieces)
    {
        TXYRingList Members;
        for (std::size_t g = 0, Next = 0, Done = 0; g < AByGroup.size(); g = Next, ++Done) {
            for (Next = g + 1; Next < AByGroup.size() && AByGroup[Next].first == AByGroup[g].first;)
                ++Next;
            if ((Next - g > 1 || Done % 256 == 0) && IsCancelled(FCancel))
                return false;
            if (Next - g == 1) {
                AddPolygon(FParts[AByGroup[g].second].Ring, APieces);
                continue;
            }
            Members.clear();
            for (std::size_t k = g; k < Next; ++k)
                Members.push_back(std::move(FParts[AByGroup[k].second].Ring));
            for (TXYRing& R : PolygonBoolean(Members, {}, cmUnion, FStep, brAuto, frNonZero)) {
                DropStripVertices(R, FLines, FStep);
                AddPolygon(R, APieces);
            }
        }
        return true;
    }

    // A ring as a clockwise polygon of the piece's shape and first heights
    // (closing and repeated vertices taken out; none of fewer than 3).
    void AddPolygon(const TXYRing& R, TGeometryList& APieces) const
    {
        auto G = std::make_unique<TGeometry>(FPiece.Shape(), FPiece.HeightDef());
        TGeoPoint V;
        for (int k = int(R.size()) - 1; k >= 0; --k) {
            V.Create(R[std::size_t(k)].x + FOrigin.x, R[std::size_t(k)].y + FOrigin.y, FFirst.z, FFirst.g,
                     FPiece.HeightDef());
            G->SetPoint(k, V);
        }
        if (G->Count() > 1 && G->First().SameAs(G->Last(), 1e-6))
            G->Delete(G->Count() - 1);
        G->RemoveDuplicatePoints();
        if (G->Count() > 2) {
            G->SetClockwise();
            APieces.Add(G.release());
        }
    }

    const TGeometry& FPiece;
    const std::vector<const TGeometry*>& FCut;
    const std::atomic<bool>* FCancel;
    const TGeoPoint FFirst;
    const TRPoint FOrigin;
    double FStep = 0;
    TXYRing FSubject;
    std::vector<TCutRing> FRings;
    std::vector<double> FLines;
    std::vector<TStripPiece> FParts;
};

} // namespace

bool CutInStrips(const TGeometry& APiece, const std::vector<const TGeometry*>& ACut, int AStrips,
                 TGeometryList& APieces, const std::atomic<bool>* ACancel)
{
    if (APiece.Count() < 3)
        return true;
    return TStripCut(APiece, ACut, ACancel).Run(AStrips, APieces);
}

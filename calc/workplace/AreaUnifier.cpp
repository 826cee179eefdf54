#include "calc/workplace/AreaUnifier.h"

#include "calc/workplace/BarrierJoints.h"

#include "geometry/DebugShapeFile.h"
#include "geometry/L_ClipperAdapter.h"
#include "geometry/L_PackedBoxTree.h"
#include "geometry/L_PolyClipper.h"
#include "geometry/L_UnionFind.h"
#include "geometry/L_RectGrid.h"
#include "geometry/L_RepeatedVertices.h"
#include "geometry/L_StripCut.h"
#include "geometry/L_OutlineSides.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// Outlines are made on the calculation thread and on the interface thread.
std::atomic<int> NextUnifierID{0};

// Half the width of a barrier slit.
constexpr double SlitHalfWidth = 0.05;
// Segments shorter than this are removed from cut polygons.
constexpr double MinSegmentLength = 0.02;
// An intersection this close in area to the sub-area means it lies inside.
constexpr double InsideAreaTolerance = 0.00001;
// At most what rounding a polygon to the clipper's grid changes of its area,
// per metre of its perimeter.
constexpr double ClipRoundingPerMetre = 1e-8;
// A point closer than this to a barrier's line stands on it, on neither side.
constexpr double OnBarrierLine = 1e-6;
// How far from a point in a slit the floor beside it is looked for: past
// the slit's half width, past what cutting may have added to the slit (a
// short side dropped, a sharp turn's mitred corner) and round the corner of
// two barriers meeting. Also as far from a barrier's line as a slit is taken
// to reach.
constexpr double SlitReach = 0.15;
// How far inside the floor a stand-in lies, past the edge of the slit.
constexpr double IntoFloor = 0.001;

std::unique_ptr<TWorkAreaED> CopyOfArea(TWorkAreaED& AArea)
{
    std::unique_ptr<TElementData> C = AArea.Clone(false);
    auto* W = dynamic_cast<TWorkAreaED*>(C.get());
    if (!W)
        throw EInvalidOperation(QStringLiteral("TAreaUnifier.Create - the element is no work area"));
    C.release();
    return std::unique_ptr<TWorkAreaED>(W);
}

// The unit direction from vertex AFrom towards the first vertex after it (in
// steps of AStep) at another position.
TRPoint DirectionAt(const TGeometry& AGeo, int AFrom, int AStep)
{
    const TRPoint P = AGeo.GetPoint(AFrom).Pos();
    for (int i = AFrom + AStep; i >= 0 && i < AGeo.Count(); i += AStep) {
        const TRPoint Q = AGeo.GetPoint(i).Pos();
        const double dx = Q.x - P.x, dy = Q.y - P.y;
        const double L = std::sqrt(dx * dx + dy * dy);
        if (L > 0)
            return {dx / L, dy / L};
    }
    return {0, 0};
}

// The offset line of a barrier with its half-length point inserted.
std::unique_ptr<TGeometry> SlitSide(const TGeometry& ABarrier, double ADistanceRight)
{
    std::unique_ptr<TGeometry> Side = ABarrier.GetParallelLine(ADistanceRight);
    if (!Side || Side->Count() < 2)
        return Side;
    int Index = -1;
    const TGeoPoint Half = Side->GetPointAtDistFromFirstVertex(Side->Length() / 2, Index);
    // Not beside a vertex (a line whose sides are of equal length has its
    // half-length point at a vertex): a point a rounding step from another
    // is one point to the value mesh, and the sides of the slit at it could
    // not be made edges of the mesh.
    if (Index <= 0 || Index > Side->Count())
        return Side;
    const auto Apart = [&Half](const TGeoPoint& V) { return Half.Pos().DistanceTo(V.Pos()) >= MinSegmentLength; };
    if (Apart(Side->GetPoint(Index - 1)) && (Index == Side->Count() || Apart(Side->GetPoint(Index))))
        Side->Insert(Index, Half);
    return Side;
}

// The rectangles overlap, touch, or lie less than a millimetre apart.
bool Near(const TRRect& A, const TRRect& B)
{
    constexpr double Gap = 0.001;
    return !(A.MaxX() + Gap < B.MinX() || A.MinX() - Gap > B.MaxX() || A.MaxY() + Gap < B.MinY() ||
             A.MinY() - Gap > B.MaxY());
}

// Groups of at least this many touching slits (webs of crossing barriers)
// are cut in one clip. Fewer are cut one by one, in their turn: the order
// of the cuts decides where the clipper's rounding and the removal of short
// sides leave vertices, and the outlines of the barriers of a drawn plan,
// which seldom cross more than a few others, stay exactly as they are.
constexpr int WebFrom = 8;

// Slits closer than this touch (far above the clipper's grid, far below
// any width a mesh could fill).
constexpr double SlitTouch = 1e-9;

// The segments PQ and RS cross, or one's end lies within ATouch of the
// other.
bool SegmentsMeet(const TRPoint& P, const TRPoint& Q, const TRPoint& R, const TRPoint& S, double ATouch)
{
    const auto Turn = [](const TRPoint& O, const TRPoint& A, const TRPoint& B) {
        return (A.x - O.x) * (B.y - O.y) - (A.y - O.y) * (B.x - O.x);
    };
    if (std::max(P.x, Q.x) + ATouch < std::min(R.x, S.x) || std::min(P.x, Q.x) - ATouch > std::max(R.x, S.x) ||
        std::max(P.y, Q.y) + ATouch < std::min(R.y, S.y) || std::min(P.y, Q.y) - ATouch > std::max(R.y, S.y))
        return false;
    const double d1 = Turn(R, S, P), d2 = Turn(R, S, Q), d3 = Turn(P, Q, R), d4 = Turn(P, Q, S);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    const TRLine A{P, Q}, B{R, S};
    return B.DistanceTo(P) <= ATouch || B.DistanceTo(Q) <= ATouch || A.DistanceTo(R) <= ATouch ||
           A.DistanceTo(S) <= ATouch;
}

// APoint inside the ring (even-odd).
bool InRing(const TRPoint* ARing, std::size_t ACount, const TRPoint& APoint)
{
    bool bIn = false;
    for (std::size_t i = 0, j = ACount - 1; i < ACount; j = i++) {
        const TRPoint &A = ARing[i], &B = ARing[j];
        if ((A.y > APoint.y) != (B.y > APoint.y) &&
            APoint.x < A.x + (APoint.y - A.y) * (B.x - A.x) / (B.y - A.y))
            bIn = !bIn;
    }
    return bIn;
}

// The rings overlap or touch: sides that meet, or one inside the other.
bool RingsMeet(const TRPoint* A, std::size_t NA, const TRPoint* B, std::size_t NB)
{
    for (std::size_t i = 0, pi = NA - 1; i < NA; pi = i++)
        for (std::size_t j = 0, pj = NB - 1; j < NB; pj = j++)
            if (SegmentsMeet(A[pi], A[i], B[pj], B[j], SlitTouch))
                return true;
    return InRing(B, NB, A[0]) || InRing(A, NA, B[0]);
}

// What a slit ring keeps clear around its line: its sides lie 0.05 from
// their legs, and 0.05 / sqrt 2 from the line's ends at the caps.
constexpr double SlitSpare = 0.03;

// The slit ring ASlit goes round its line as a band: no two of its sides
// cross, the line's first vertex lies inside it, and no side comes within
// SlitSpare of the line. Where the line turns back within the slit's width
// of itself, the moved lines are joined across the line and one of these
// fails.
bool SlitHoldsLine(const TGeometry& ASlit, const TGeometry& ALine)
{
    if (ASlit.Count() < 3 || ASlit.HasCrossingLines())
        return false;
    const TRPoint O = ALine.GetPoint(0).Pos();
    const auto Local = [&O](const TGeoPoint& V) { return TRPoint{V.x - O.x, V.y - O.y}; };
    std::vector<TRPoint> Ring;
    for (const TGeoPoint& V : ASlit)
        Ring.push_back(Local(V));
    if (!InRing(Ring.data(), Ring.size(), {0, 0}))
        return false;
    // The legs by their bounds, widened by the spare.
    std::vector<TItemBox> Boxes;
    std::vector<int> Ids;
    for (int i = 0; i + 1 < ALine.Count(); ++i) {
        TItemBox B = TItemBox::Of({Local(ALine.GetPoint(i)), Local(ALine.GetPoint(i + 1))});
        Ids.push_back(int(Boxes.size()));
        Boxes.push_back({B.MinX - SlitSpare, B.MinY - SlitSpare, B.MaxX + SlitSpare, B.MaxY + SlitSpare});
    }
    TPackedBoxTree Legs;
    Legs.Build(Boxes, Ids);
    for (std::size_t i = 0, j = Ring.size() - 1; i < Ring.size(); j = i++) {
        const bool bNear = Legs.Query(TItemBox::Of({Ring[j], Ring[i]}), [&](int k) {
            return SegmentsMeet(Ring[j], Ring[i], Local(ALine.GetPoint(k)), Local(ALine.GetPoint(k + 1)), SlitSpare);
        });
        if (bNear)
            return false;
    }
    return true;
}

// The vertices of a polygon relative to AOrigin.
void RingOf(const TGeometry& AGeo, const TRPoint& AOrigin, std::vector<TRPoint>& ARing)
{
    ARing.clear();
    for (const TGeoPoint& V : AGeo)
        ARing.push_back({V.x - AOrigin.x, V.y - AOrigin.y});
}

// The sides of ARing (closed) that reach into ABox, as index pairs.
void SidesIn(const std::vector<TRPoint>& ARing, const TItemBox& ABox, std::vector<std::pair<int, int>>& ASides)
{
    ASides.clear();
    for (std::size_t i = 0, pi = ARing.size() - 1; i < ARing.size(); pi = i++) {
        const TRPoint &P = ARing[pi], &Q = ARing[i];
        if (std::max(P.x, Q.x) >= ABox.MinX && std::min(P.x, Q.x) <= ABox.MaxX && std::max(P.y, Q.y) >= ABox.MinY &&
            std::min(P.y, Q.y) <= ABox.MaxY)
            ASides.push_back({int(pi), int(i)});
    }
}

// The polygons lie more than a micrometre apart (no side of one comes that
// close to a side of the other and neither holds the other): far beyond the
// clipper's grid, so that a clip of the two gives no common piece. Only the
// sides of each that reach the other's bounds are compared.
bool PolygonsApart(const TGeometry& A, const TGeometry& B)
{
    constexpr double Gap = 1e-6;
    if (A.Count() < 3 || B.Count() < 3)
        return false;
    const TRPoint O = A.GetPoint(0).Pos();
    thread_local std::vector<TRPoint> RA, RB;
    thread_local std::vector<std::pair<int, int>> SA, SB;
    RingOf(A, O, RA);
    RingOf(B, O, RB);
    const auto BoxOf = [](const std::vector<TRPoint>& R) {
        TItemBox Box{R[0].x - Gap, R[0].y - Gap, R[0].x + Gap, R[0].y + Gap};
        for (const TRPoint& P : R)
            Box.Include({P.x - Gap, P.y - Gap, P.x + Gap, P.y + Gap});
        return Box;
    };
    SidesIn(RA, BoxOf(RB), SA);
    SidesIn(RB, BoxOf(RA), SB);
    for (const auto& [a0, a1] : SA)
        for (const auto& [b0, b1] : SB)
            if (SegmentsMeet(RA[std::size_t(a0)], RA[std::size_t(a1)], RB[std::size_t(b0)], RB[std::size_t(b1)], Gap))
                return false;
    return !InRing(RB.data(), RB.size(), RA[0]) && !InRing(RA.data(), RA.size(), RB[0]);
}

// The sides of a set of polygons (relative to the first one's first vertex)
// by their bounds, to find the polygons whose sides another ring's sides
// meet.
class TSideIndex {
public:
    explicit TSideIndex(const std::vector<const TGeometry*>& APolygons)
    {
        FOrigin = APolygons.front()->GetPoint(0).Pos();
        std::vector<TItemBox> Boxes;
        std::vector<int> Ids;
        std::vector<TRPoint> Ring;
        for (const TGeometry* G : APolygons) {
            RingOf(*G, FOrigin, Ring);
            for (std::size_t i = 0, pi = Ring.size() - 1; i < Ring.size(); pi = i++) {
                FSides.push_back({Ring[pi], Ring[i]});
                TItemBox B = TItemBox::Of(FSides.back());
                Ids.push_back(int(Boxes.size()));
                Boxes.push_back({B.MinX - SlitTouch, B.MinY - SlitTouch, B.MaxX + SlitTouch, B.MaxY + SlitTouch});
            }
        }
        FTree.Build(Boxes, Ids);
    }
    // Some side of AGeo's ring meets (crosses or touches) a side of the set.
    bool SidesMeet(const TGeometry& AGeo) const
    {
        thread_local std::vector<TRPoint> Ring;
        RingOf(AGeo, FOrigin, Ring);
        bool bMeet = false;
        for (std::size_t i = 0, pi = Ring.size() - 1; i < Ring.size() && !bMeet; pi = i++) {
            const TRLine S{Ring[pi], Ring[i]};
            FTree.Query(TItemBox::Of(S), [&](int k) {
                const TRLine& T = FSides[std::size_t(k)];
                bMeet = SegmentsMeet(S.P1, S.P2, T.P1, T.P2, SlitTouch);
                return bMeet;
            });
        }
        return bMeet;
    }

private:
    TRPoint FOrigin;
    std::vector<TRLine> FSides;
    mutable TPackedBoxTree FTree;
};

// Webs of at least this many slits are cut from a border piece in strips
// (CutInStrips): one clip of a web costs its size times its width, and
// cannot be stopped. Smaller webs, those of drawn plans among them, are cut
// in one clip, which costs little at their size.
constexpr std::size_t StripWebFrom = 128;
// About this many vertices of a web's rings per strip.
constexpr std::size_t StripVertices = 512;

TGeoPoint CapPoint(const TRPoint& APos)
{
    TGeoPoint P;
    P.Create(APos.x, APos.y, 0, 0, hdRelative);
    return P;
}

} // namespace

// ---------------------------------------------------------------------------
// TAreaUnifier

TAreaUnifier::TAreaUnifier(TWorkAreaED& AArea)
    : FID(NextUnifierID.fetch_add(1, std::memory_order_relaxed)), FED(CopyOfArea(AArea)),
      FBorder(std::make_unique<TGeometryList>(true)), FHoles(std::make_unique<TGeometryList>(true)),
      FBarriers(std::make_unique<TGeometryList>(true))
{
    if (!IsUsable(*AArea.Geometry(), 3))
        return;
    // A border whose sides cross (a bow tie) has no inside a mesh can fill:
    // the area is calculated on its repaired shape, from which its room data
    // come too.
    FED->Geometry()->FixCrossingLines();
    FBorder->Add(FED->Geometry()->Clone().release());
}

TAreaUnifier::~TAreaUnifier() = default;

bool TAreaUnifier::IsUsable(const TGeometry& AGeo, int MinCount)
{
    if (AGeo.Count() < MinCount)
        return false;
    for (const TGeoPoint& P : AGeo) {
        if (!std::isfinite(P.x) || !std::isfinite(P.y))
            return false;
    }
    return true;
}

void TAreaUnifier::PolygonsChanged(bool bShapesKept) noexcept
{
    FSides.reset();
    FAreaKnown = false;
    FShapesKnown = FShapesKnown && bShapesKept;
    FPolygonIndex.reset();
}

void TAreaUnifier::KnowShapes() const
{
    if (FShapesKnown)
        return;
    const auto Measure = [](const TGeometryList& L, std::vector<TShape>& AShapes) {
        AShapes.clear();
        for (int i = 0; i < L.Count(); ++i)
            AShapes.push_back({L.Get(i)->Bounds(), L.Get(i)->Area()});
    };
    Measure(*FBorder, FBorderShapes);
    Measure(*FHoles, FHoleShapes);
    FShapesKnown = true;
}

std::unique_ptr<TAreaUnifier> TAreaUnifier::Copy() const
{
    auto R = std::make_unique<TAreaUnifier>(*FED);
    R->FFloorInSlits = FFloorInSlits;
    const std::pair<const TGeometryList*, TGeometryList*> Lists[] = {
        {FBorder.get(), R->FBorder.get()}, {FHoles.get(), R->FHoles.get()}, {FBarriers.get(), R->FBarriers.get()}};
    for (const auto& [Source, Target] : Lists) {
        for (int i = 0; i < Source->Count(); ++i)
            Target->Add(Source->Get(i)->Clone().release());
    }
    return R;
}

void TAreaUnifier::RemoveShortSegments(TGeometry& AGeo)
{
    // Known at the first short segment; deleting vertices moves none.
    std::unique_ptr<TRepeatedVertices> Repeated;
    for (int i = AGeo.LineCount() - 1; i >= 0 && AGeo.Count() > 3; --i) {
        if (i >= AGeo.LineCount() || !(AGeo.GetLine(i).Length() < MinSegmentLength))
            continue;
        if (!Repeated) {
            std::vector<TRPoint> Positions;
            for (const TGeoPoint& V : AGeo)
                Positions.push_back(V.Pos());
            Repeated = std::make_unique<TRepeatedVertices>(std::move(Positions));
        }
        // Of the segment's two ends the one whose removal cuts off the
        // smaller triangle goes (a jog in a long side stays where the side
        // is), but never a bridge's end: without it the ring would cut
        // across the floor that the hole behind the bridge encloses.
        const int n = AGeo.Count(), Next = (i + 1) % n;
        const TRPoint V = AGeo.GetPoint(i).Pos(), W = AGeo.GetPoint(Next).Pos();
        const bool bKeepV = Repeated->Has(V), bKeepW = Repeated->Has(W);
        bool bDropW = !bKeepW && bKeepV;
        if (!bKeepV && !bKeepW && AGeo.Closed()) {
            const TRPoint Before = AGeo.GetPoint((i + n - 1) % n).Pos(), After = AGeo.GetPoint((Next + 1) % n).Pos();
            const auto Cut = [](const TRPoint& A, const TRPoint& B, const TRPoint& C) {
                return std::fabs((B.x - A.x) * (C.y - A.y) - (C.x - A.x) * (B.y - A.y));
            };
            bDropW = Cut(V, W, After) < Cut(Before, V, W);
        }
        if (bDropW) {
            AGeo.Delete(Next);
            // Segment i runs on to the next vertex now: it is tested again.
            i = Next == 0 ? AGeo.Count() : i + 1;
        } else if (!bKeepV) {
            AGeo.Delete(i);
        }
    }
}

void TAreaUnifier::AddSubArea(const TGeometry& ASubArea)
{
    if (!IsUsable(ASubArea, 3) || ASubArea.Area() > Area())
        return;
    CutSubArea(ASubArea, false);
}

void TAreaUnifier::CutSubArea(const TGeometry& ASubArea, bool bSlit)
{
    KnowShapes();
    PolygonsChanged(true);
    TPolyClipper Clipper(true);
    std::unique_ptr<TGeometry> C = ASubArea.Clone();
    C->FixCrossingLines();
    TRRect CBounds = C->Bounds();
    const auto ShapeOf = [](const TGeometry& G) { return TShape{G.Bounds(), G.Area()}; };

    for (int b = FBorder->Count() - 1; b >= 0; --b) {
        TGeometry& Bi = *FBorder->Get(b);
        // Polygons apart by more than the clipper's grid give no result.
        if (!Near(FBorderShapes[std::size_t(b)].Bounds, CBounds) ||
            PolygonsApart(*C, Bi) || !Clipper.Clip(Bi, *C, cmIntersect))
            continue;
        const bool bInside = Clipper.Clippings().Count() == 1 &&
                             std::fabs(Clipper.Clippings().Get(0)->Area() - C->Area()) <= InsideAreaTolerance;
        // A sub-area that reaches out of the border by less than the
        // tolerance is a hole of its part inside the border: a hole that
        // crossed the border would leave sides that no mesh can follow. (Less
        // area inside than the rounding to the clipper's grid may take is no
        // reaching out: the sub-area stays as it is.)
        if (bInside && C->Area() - Clipper.Clippings().Get(0)->Area() > ClipRoundingPerMetre * C->Perimeter()) {
            C->Assign(Clipper.Clippings().Get(0));
            CBounds = C->Bounds();
        }

        // Holes that C touches or overlaps become part of it.
        for (int h = FHoles->Count() - 1; h >= 0; --h) {
            const TGeometry& Hj = *FHoles->Get(h);
            if (Near(FHoleShapes[std::size_t(h)].Bounds, CBounds) &&
                !PolygonsApart(*C, Hj) && Clipper.Clip(*C, Hj, cmUnion) &&
                Clipper.Clippings().Count() == 1) {
                C->Assign(Clipper.Clippings().Get(0));
                RemoveShortSegments(*C);
                CBounds = C->Bounds();
                FHoles->Delete(h);
                FHoleShapes.erase(FHoleShapes.begin() + h);
            }
        }

        if (bInside) {
            FHoles->Add(C->Clone().release());
            FHoleShapes.push_back(ShapeOf(*C));
            continue;
        }
        if (Clipper.Clip(Bi, *C, cmDifference))
            TakeBorderPieces(b, Clipper.Clippings());
        else if (bSlit)
            DropBorderPiece(b);
    }
    PolygonsChanged(true);
}

void TAreaUnifier::DropBorderPiece(int b)
{
    FFloorInSlits += FBorderShapes[std::size_t(b)].Area;
    FBorder->Delete(b);
    FBorderShapes.erase(FBorderShapes.begin() + b);
}

bool TAreaUnifier::TakeBorderPieces(int b, const TGeometryList& APieces, const TWorkControl& AControl)
{
    const auto ShapeOf = [](const TGeometry& G) { return TShape{G.Bounds(), G.Area()}; };
    TCancelPoll Cancelled(AControl);
    for (int p = 1; p < APieces.Count(); ++p) {
        if (Cancelled())
            return false;
        std::unique_ptr<TGeometry> Piece = APieces.Get(p)->Clone();
        Piece->SetShape(gsPolygon);
        RemoveShortSegments(*Piece);
        FBorderShapes.push_back(ShapeOf(*Piece));
        FBorder->Add(Piece.release());
    }
    TGeometry& Bi = *FBorder->Get(b);
    const TGeoShape Shape = Bi.Shape();
    Bi.Assign(APieces.Get(0));
    Bi.SetShape(Shape == gsRectangle ? gsPolygon : Shape);
    RemoveShortSegments(Bi);
    FBorderShapes[std::size_t(b)] = ShapeOf(Bi);
    return true;
}

bool TAreaUnifier::CutWeb(const std::vector<const TGeometry*>& AWeb, const TWorkControl& AControl)
{
    KnowShapes();
    TRRect WebBounds = AWeb.front()->Bounds();
    WebBounds.Normalize();
    for (const TGeometry* G : AWeb) {
        TRRect B = G->Bounds();
        B.Normalize();
        WebBounds.Extend(B.LowerLeft());
        WebBounds.Extend(B.UpperRight());
    }
    const TSideIndex Sides(AWeb);
    // The border pieces whose sides the web's sides meet, from the last.
    std::vector<int> Crossed;
    for (int b = FBorder->Count() - 1; b >= 0; --b)
        if (Near(FBorderShapes[std::size_t(b)].Bounds, WebBounds) && Sides.SidesMeet(*FBorder->Get(b)))
            Crossed.push_back(b);
    if (Crossed.empty()) {
        // Inside a border piece or apart from all: its parts are sub-areas
        // (holes).
        TPolyClipper Clipper(true);
        if (!Clipper.Unite(AWeb))
            return true;
        std::vector<std::unique_ptr<TGeometry>> Parts;
        for (int p = 0; p < Clipper.Clippings().Count(); ++p) {
            Parts.push_back(Clipper.Clippings().Get(p)->Clone());
            Parts.back()->SetShape(gsPolygon);
            RemoveShortSegments(*Parts.back());
        }
        for (const auto& Part : Parts)
            CutSubArea(*Part, true);
        return true;
    }

    // The web cuts the border: the holes it meets go with it, and each
    // piece it crosses loses the web and those holes in one clip (the rings
    // read by their turning, so that overlapping slits count once).
    PolygonsChanged(true);
    std::vector<const TGeometry*> Cut = AWeb;
    std::vector<int> Merged;
    for (int h = FHoles->Count() - 1; h >= 0; --h) {
        const TGeometry& Hj = *FHoles->Get(h);
        if (Near(FHoleShapes[std::size_t(h)].Bounds, WebBounds) && Sides.SidesMeet(Hj)) {
            Merged.push_back(h);
            Cut.push_back(&Hj);
        }
    }
    // A hole inside a piece the web does not cross still goes from that
    // piece.
    for (int b = FBorder->Count() - 1; b >= 0 && !Merged.empty(); --b) {
        if (std::find(Crossed.begin(), Crossed.end(), b) != Crossed.end())
            continue;
        for (const int h : Merged)
            if (Near(FBorderShapes[std::size_t(b)].Bounds, FHoleShapes[std::size_t(h)].Bounds) &&
                !PolygonsApart(*FHoles->Get(h), *FBorder->Get(b))) {
                Crossed.push_back(b);
                break;
            }
    }
    std::sort(Crossed.rbegin(), Crossed.rend());
    TPolyClipper Clipper(true);
    TGeometryList Pieces(true);
    for (const int b : Crossed) {
        if (AWeb.size() < StripWebFrom || !AControl.Fast) {
            if (Clipper.Clip({FBorder->Get(b)}, Cut, cmDifference, frNonZero))
                TakeBorderPieces(b, Clipper.Clippings());
            else
                DropBorderPiece(b);
            continue;
        }
        // As many strips as the web's vertices over this piece's width
        // fill.
        TRRect PB = FBorderShapes[std::size_t(b)].Bounds;
        PB.Normalize();
        std::size_t Vertices = 0;
        for (const TGeometry* G : Cut) {
            TRRect GB = G->Bounds();
            GB.Normalize();
            if (Near(GB, PB))
                Vertices += std::size_t(G->Count());
        }
        const int Strips = int(std::clamp<std::size_t>(Vertices / StripVertices, 1, 4096));
        Pieces.Clear();
        if (!CutInStrips(*FBorder->Get(b), Cut, Strips, Pieces, AControl.Cancel))
            return false;
        if (Pieces.Count() == 0)
            DropBorderPiece(b);
        else if (!TakeBorderPieces(b, Pieces, AControl))
            return false;
    }
    for (const int h : Merged) {
        FHoles->Delete(h);
        FHoleShapes.erase(FHoleShapes.begin() + h);
    }
    PolygonsChanged(true);
    return true;
}

std::unique_ptr<TGeometry> TAreaUnifier::SlitPolygon(const TGeometry& ABarrier)
{
    const int n = ABarrier.Count();
    const TRPoint StartDir = DirectionAt(ABarrier, 0, 1);
    const TRPoint EndDir = DirectionAt(ABarrier, n - 1, -1);
    if (n < 2 || (StartDir.x == 0 && StartDir.y == 0))
        return nullptr;
    std::unique_ptr<TGeometry> Right = SlitSide(ABarrier, SlitHalfWidth);
    std::unique_ptr<TGeometry> Left = SlitSide(ABarrier, -SlitHalfWidth);
    if (!Right || !Left)
        return nullptr;

    auto Slit = std::make_unique<TGeometry>(gsPolygon, hdRelative);
    const TRPoint First = ABarrier.GetPoint(0).Pos();
    const TRPoint Last = ABarrier.GetPoint(n - 1).Pos();
    // EndDir points backwards along the line from the last vertex.
    Slit->Add(CapPoint({First.x - SlitHalfWidth * StartDir.x, First.y - SlitHalfWidth * StartDir.y}));
    Slit->AddGeo(*Right, TGeometry::gamAdd);
    Slit->Add(CapPoint({Last.x - SlitHalfWidth * EndDir.x, Last.y - SlitHalfWidth * EndDir.y}));
    Slit->AddGeo(*Left, TGeometry::gamAddReversed);
    if (n > 2 && !SlitHoldsLine(*Slit, ABarrier)) {
        // The line turns back within the slit's width of itself (a sharp
        // turn between legs no longer than the slit's inner corner lies
        // from the turn, a leg beside another): the moved lines are joined
        // across the line, and the ring, untangled or not, leaves parts of
        // the line outside it or at its sides. The slit is then the union
        // of the slits of its legs.
        if (std::unique_ptr<TGeometry> Legs = SlitOfLegs(ABarrier))
            return Legs;
    }
    return Slit;
}

std::unique_ptr<TGeometry> TAreaUnifier::SlitOfLegs(const TGeometry& ABarrier)
{
    std::vector<std::unique_ptr<TGeometry>> Slits;
    std::vector<const TGeometry*> Parts;
    for (int i = 0; i + 1 < ABarrier.Count(); ++i) {
        TGeometry Leg(gsLine, ABarrier.HeightDef());
        Leg.Add(ABarrier.GetPoint(i));
        Leg.Add(ABarrier.GetPoint(i + 1));
        if (std::unique_ptr<TGeometry> S = SlitPolygon(Leg)) {
            Parts.push_back(S.get());
            Slits.push_back(std::move(S));
        }
    }
    TPolyClipper Clipper(true);
    // Each leg's slit overlaps the next one's: one piece.
    if (!Clipper.Unite(Parts) || Clipper.Clippings().Count() != 1)
        return nullptr;
    std::unique_ptr<TGeometry> Slit = Clipper.Clippings().Get(0)->Clone();
    Slit->SetShape(gsPolygon);
    return Slit;
}

void TAreaUnifier::AddBarrier(const TGeometry& ABarrier)
{
    if (!IsUsable(ABarrier, 2))
        return;
    AddBarrier(ABarrier, SlitPolygon(ABarrier).get());
}

void TAreaUnifier::AddBarrier(const TGeometry& ABarrier, const TGeometry* ASlit)
{
    if (!IsUsable(ABarrier, 2))
        return;
    if (ASlit != nullptr && IsUsable(*ASlit, 3))
        CutSubArea(*ASlit, true);
    FBarriers->Add(ABarrier.Clone().release());
}

bool TAreaUnifier::AddBarriers(const std::vector<const TGeometry*>& ABarriers,
                               const std::vector<const TGeometry*>& ASlits, const TWorkControl& AControl)
{
    const std::size_t n = std::min(ABarriers.size(), ASlits.size());
    KnowShapes();
    // A slit apart from the bounds of every border piece by more than the
    // clipper's grid cuts nothing.
    TRRect Box;
    for (std::size_t b = 0; b < FBorderShapes.size(); ++b) {
        TRRect B = FBorderShapes[b].Bounds;
        B.Normalize();
        if (b == 0)
            Box = B;
        Box.Extend(B.LowerLeft());
        Box.Extend(B.UpperRight());
    }

    // The slits that may cut, as rings relative to the first one's first
    // vertex.
    std::vector<std::size_t> Cut;
    std::vector<std::size_t> RingStart{0};
    std::vector<TRPoint> Rings;
    std::vector<TItemBox> Boxes;
    std::vector<int> Ids;
    TRPoint Origin{0, 0};
    for (std::size_t k = 0; k < n && !FBorderShapes.empty(); ++k) {
        const TGeometry* S = ASlits[k];
        if (!IsUsable(*ABarriers[k], 2) || !S || !IsUsable(*S, 3) || !Near(S->Bounds(), Box))
            continue;
        if (Cut.empty())
            Origin = S->GetPoint(0).Pos();
        TItemBox B{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const TGeoPoint& V : *S) {
            const TRPoint P{V.x - Origin.x, V.y - Origin.y};
            Rings.push_back(P);
            B.Include({P.x, P.y, P.x, P.y});
        }
        RingStart.push_back(Rings.size());
        Ids.push_back(int(Boxes.size()));
        Boxes.push_back({B.MinX - SlitTouch, B.MinY - SlitTouch, B.MaxX + SlitTouch, B.MaxY + SlitTouch});
        Cut.push_back(k);
    }

    // Groups of slits that touch or overlap (union-find over the pairs
    // whose boxes meet).
    TUnionFind<int> Touching(Cut.size());
    if (Cut.size() > 1) {
        TPackedBoxTree Tree;
        Tree.Build(Boxes, Ids);
        for (std::size_t c = 0; c < Cut.size(); ++c) {
            const TRPoint* A = Rings.data() + RingStart[c];
            const std::size_t NA = RingStart[c + 1] - RingStart[c];
            Tree.Query(Boxes[c], [&](int d) {
                if (std::size_t(d) <= c || Touching.Find(int(c)) == Touching.Find(d))
                    return false;
                const TRPoint* B = Rings.data() + RingStart[std::size_t(d)];
                if (NA >= 3 && RingStart[std::size_t(d) + 1] - RingStart[std::size_t(d)] >= 3 &&
                    RingsMeet(A, NA, B, RingStart[std::size_t(d) + 1] - RingStart[std::size_t(d)]))
                    Touching.Unite(int(c), d);
                return false;
            });
        }
    }
    // Each slit's group (by its root) and the group's size and last slit.
    std::vector<int> GroupOf(n, -1), Size(Cut.size(), 0);
    std::vector<std::size_t> Last(Cut.size(), 0);
    for (std::size_t c = 0; c < Cut.size(); ++c) {
        const int r = Touching.Find(int(c));
        GroupOf[Cut[c]] = r;
        ++Size[std::size_t(r)];
        Last[std::size_t(r)] = Cut[c];
    }

    // The slits of each web, in list order.
    std::vector<std::vector<std::size_t>> WebSlits(Cut.size());
    for (std::size_t c = 0; c < Cut.size(); ++c) {
        const int g = GroupOf[Cut[c]];
        if (Size[std::size_t(g)] >= WebFrom)
            WebSlits[std::size_t(g)].push_back(Cut[c]);
    }

    // A web's slits are repaired as AddSubArea repairs a sub-area.
    std::vector<std::unique_ptr<TGeometry>> Fixed;
    std::vector<const TGeometry*> Members;
    for (std::size_t k = 0; k < n; ++k) {
        if (AControl.Cancelled())
            return false;
        const int g = GroupOf[k];
        if (g < 0 || Size[std::size_t(g)] < WebFrom) {
            AddBarrier(*ABarriers[k], ASlits[k]);
            continue;
        }
        FBarriers->Add(ABarriers[k]->Clone().release());
        if (Last[std::size_t(g)] != k)
            continue;
        Fixed.clear();
        Members.clear();
        for (const std::size_t s : WebSlits[std::size_t(g)]) {
            Fixed.push_back(ASlits[s]->Clone());
            Fixed.back()->FixCrossingLines();
            Members.push_back(Fixed.back().get());
        }
        if (!CutWeb(Members, AControl))
            return false;
    }
    return true;
}

void TAreaUnifier::IndexPolygons() const
{
    std::vector<TItemBox> Boxes;
    std::vector<int> Ids;
    for (const TGeometryList* L : {FBorder.get(), FHoles.get()}) {
        for (int i = 0; i < L->Count(); ++i) {
            // The polygon test's bounds test has a tolerance of 1e-10.
            TRRect B = L->Get(i)->Bounds();
            B.Normalize();
            constexpr double Slack = 1e-6;
            Ids.push_back(int(Boxes.size()));
            Boxes.push_back({B.MinX() - Slack, B.MinY() - Slack, B.MaxX() + Slack, B.MaxY() + Slack});
        }
    }
    FPolygonIndex = std::make_unique<TPackedBoxTree>();
    FPolygonIndex->Build(Boxes, Ids);
}

bool TAreaUnifier::PointInside(const TRPoint& APoint) const
{
    // Few polygons: each is asked; its own bounds test comes first.
    constexpr int IndexFrom = 12;
    if (FBorder->Count() + FHoles->Count() < IndexFrom || !std::isfinite(APoint.x) || !std::isfinite(APoint.y)) {
        bool bInBorder = false;
        for (int i = 0; i < FBorder->Count() && !bInBorder; ++i)
            bInBorder = FBorder->Get(i)->IsPointInside(APoint);
        if (!bInBorder)
            return false;
        for (int i = 0; i < FHoles->Count(); ++i) {
            if (FHoles->Get(i)->IsPointInside(APoint))
                return false;
        }
        return true;
    }
    if (!FPolygonIndex)
        IndexPolygons();
    const int Borders = FBorder->Count();
    bool bInBorder = false, bInHole = false;
    FPolygonIndex->Query({APoint.x, APoint.y, APoint.x, APoint.y}, [&](int Id) {
        if (Id < Borders)
            bInBorder = bInBorder || FBorder->Get(Id)->IsPointInside(APoint);
        else
            bInHole = FHoles->Get(Id - Borders)->IsPointInside(APoint);
        return bInHole;
    });
    return bInBorder && !bInHole;
}

TAreaUnifier::TSlitStand TAreaUnifier::StandInSlit(const TRPoint& APoint, TRPoint* AStandIn)
{
    if (FBorder->Count() == 0 || FBarriers->Count() == 0 || !std::isfinite(APoint.x) || !std::isfinite(APoint.y) ||
        PointInside(APoint) || !FED->Geometry()->IsPointInside(APoint))
        return TSlitStand::Apart;
    // The distance to the nearest barrier line that a slit around it
    // reaches; the barriers a way out of the slit may cross, properly or
    // through a joint of their pieces (with the ends that lie within the
    // joints' tolerance of a way).
    double Distance = HUGE_VAL;
    const auto Found = FBarriers->Quad()->ItemsInCircle(APoint, SlitReach + IntoFloor + TBarrierJoints::Tolerance);
    std::vector<TRLine> Segments;
    for (int f = 0; f < Found->Count(); ++f) {
        const TGeometry& B = *Found->Items(f);
        for (int s = 0; s < B.LineCount(); ++s) {
            Segments.push_back(B.GetLine(s).ToRLine());
            Distance = std::min(Distance, Segments.back().DistanceTo(APoint));
        }
    }
    if (!(Distance <= SlitReach))
        return TSlitStand::Apart;
    if (Distance < OnBarrierLine)
        return TSlitStand::NoPlace;
    const TBarrierJoints Joints(Segments);
    const auto Crosses = [&Segments, &Joints](const TRLine& AWay) {
        return std::any_of(Segments.begin(), Segments.end(), [&AWay](const TRLine& S) { return AWay.Crosses(S); }) ||
               Joints.Crossed(AWay);
    };
    // The floor's edge near the point is made of sides of the border and
    // hole polygons: the nearest point of each side within reach, nearest
    // first, is a way out of the slit, taken when a point just past it lies
    // inside the outline and the way there crosses no barrier. The nearest
    // point of a side that the point itself lies on leads out across it.
    KnowSides();
    struct TWayOut {
        double Distance;
        TRPoint To;
        int Side;
    };
    std::vector<TWayOut> Ways;
    for (const int k : FSides->InCircle(APoint, SlitReach)) {
        TRPoint Closest{};
        const double d = FSides->Side(k).DistanceTo(APoint, Closest);
        if (d <= SlitReach)
            Ways.push_back({d, Closest, k});
    }
    std::sort(Ways.begin(), Ways.end(), [](const TWayOut& A, const TWayOut& B) {
        return A.Distance != B.Distance ? A.Distance < B.Distance : A.Side < B.Side;
    });
    for (const TWayOut& W : Ways) {
        const TRLine& Side = FSides->Side(W.Side);
        const double sx = Side.P2.x - Side.P1.x, sy = Side.P2.y - Side.P1.y, L = std::hypot(sx, sy);
        TRPoint Steps[2];
        int n = 0;
        if (W.Distance > IntoFloor * 1e-3)
            Steps[n++] = {(W.To.x - APoint.x) / W.Distance, (W.To.y - APoint.y) / W.Distance};
        else if (L > 0) {
            Steps[n++] = {-sy / L, sx / L};
            Steps[n++] = {sy / L, -sx / L};
        }
        for (int i = 0; i < n; ++i) {
            const TRPoint Beside{W.To.x + IntoFloor * Steps[i].x, W.To.y + IntoFloor * Steps[i].y};
            if (PointInside(Beside) && !Crosses({APoint, Beside})) {
                if (AStandIn)
                    *AStandIn = Beside;
                return TSlitStand::OnItsSide;
            }
        }
    }
    return TSlitStand::NoPlace;
}

void TAreaUnifier::KnowSides()
{
    if (FSides)
        return;
    FSides = std::make_unique<TOutlineSides>();
    for (const TGeometryList* L : {FBorder.get(), FHoles.get()})
        for (int i = 0; i < L->Count(); ++i)
            FSides->Add(*L->Get(i));
}

bool TAreaUnifier::PointOnBorder(const TRPoint& APoint) { return PointNearBorder(APoint, BorderDistance); }

bool TAreaUnifier::PointNearBorder(const TRPoint& APoint, double MinAllowedDist)
{
    KnowSides();
    return FSides->Near(APoint, MinAllowedDist);
}

double TAreaUnifier::Area() const
{
    if (FAreaKnown)
        return FArea;
    KnowShapes();
    double A = 0;
    for (const TShape& S : FBorderShapes)
        A += S.Area;
    for (const TShape& S : FHoleShapes)
        A -= S.Area;
    FArea = A;
    FAreaKnown = true;
    return A;
}

bool TAreaUnifier::BarrierInNarrowFloor() const
{
    // Just past the slit's side.
    constexpr double Beside = SlitHalfWidth + 0.001;
    const TGeometry& Room = *FED->Geometry();
    for (int b = 0; b < FBarriers->Count(); ++b) {
        const TGeometry& B = *FBarriers->Get(b);
        for (int s = 0; s < B.LineCount(); ++s) {
            const TRLine L = B.GetLine(s).ToRLine();
            const double Length = L.P1.DistanceTo(L.P2);
            const TRPoint Mid{(L.P1.x + L.P2.x) / 2, (L.P1.y + L.P2.y) / 2};
            if (!(Length > 0) || !Room.IsPointInside(Mid))
                continue;
            const double nx = -Beside * (L.P2.y - L.P1.y) / Length, ny = Beside * (L.P2.x - L.P1.x) / Length;
            if (!Room.IsPointInside({Mid.x + nx, Mid.y + ny}) && !Room.IsPointInside({Mid.x - nx, Mid.y - ny}))
                return true;
        }
    }
    return false;
}

void TAreaUnifier::WriteToDebug(TDebugShapeFile& ADSF) const
{
    for (int i = 0; i < FBorder->Count(); ++i)
        ADSF.AddItem(FBorder->Get(i), QString::number(FID) + QStringLiteral("_border"));
    for (int i = 0; i < FHoles->Count(); ++i)
        ADSF.AddItem(FHoles->Get(i), QString::number(FID) + QStringLiteral("_hole"));
}

// ---------------------------------------------------------------------------
// TAreaUnifierList

TAreaUnifierList::TAreaUnifierList() = default;
TAreaUnifierList::~TAreaUnifierList() = default;

TAreaUnifier* TAreaUnifierList::Add(TWorkAreaED& Area)
{
    FItems.push_back(std::make_unique<TAreaUnifier>(Area));
    return FItems.back().get();
}

TAreaUnifier* TAreaUnifierList::GetItem(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EArgumentOutOfRangeException();
    return FItems[static_cast<std::size_t>(AIndex)].get();
}

std::unique_ptr<TAreaUnifierList> TAreaUnifierList::CreateFromModelData()
{
    return CreateFromModelData(GetModelElements());
}

std::unique_ptr<TAreaUnifierList> TAreaUnifierList::CreateFromModelData(const TQIRModelElements& AModel)
{
    auto R = std::make_unique<TAreaUnifierList>();
    const std::unique_ptr<TWorkAreaList> Areas = AModel.GetAreas(false);
    const std::unique_ptr<TElementDataList> Barriers = AModel.GetBarriers(false);
    R->AddOutlines(*Areas, *Barriers, TWorkControl{});
    return R;
}

bool TAreaUnifierList::AddOutlines(const TWorkAreaList& Areas, const TElementDataList& Barriers,
                                   const TWorkControl& AControl)
{
    const auto Stop = [&AControl] { return AControl.Cancelled(); };
    // Pieces cut from a border never reach beyond its bounds by more than
    // the clipper's rounding; the sub-area tests proper look closer.
    constexpr double Reach = 1.0;
    const auto BoxOf = [](const TGeometry& G) {
        TRRect B = G.Bounds();
        B.Normalize();
        return TItemBox{B.MinX() - Reach, B.MinY() - Reach, B.MaxX() + Reach, B.MaxY() + Reach};
    };

    // Every other area and every barrier slit (made once) by its bounds;
    // the unusable ones, which change nothing, are left out.
    std::vector<TItemBox> Boxes;
    std::vector<int> AreaIds, BarrierIds;
    for (int j = 0; j < Areas.Count(); ++j) {
        const TGeometry& G = *Areas.GetWorkArea(j)->Geometry();
        if (TAreaUnifier::IsUsable(G, 3)) {
            AreaIds.push_back(int(Boxes.size()));
            Boxes.push_back(BoxOf(G));
        }
    }
    const int FirstBarrier = int(Boxes.size());
    std::vector<int> BarrierOf;
    std::vector<std::unique_ptr<TGeometry>> Slits;
    TCancelPoll Cancelled(AControl);
    for (int b = 0; b < Barriers.Count(); ++b) {
        if (Cancelled())
            return false;
        const TGeometry& G = *Barriers.GetElementData(b)->Geometry();
        if (!TAreaUnifier::IsUsable(G, 2))
            continue;
        Slits.push_back(TAreaUnifier::SlitPolygon(G));
        TItemBox Box = BoxOf(G);
        if (Slits.back())
            Box.Include(BoxOf(*Slits.back()));
        BarrierIds.push_back(int(Boxes.size()));
        Boxes.push_back(Box);
        BarrierOf.push_back(b);
    }
    std::vector<int> AreaOf;
    for (int j = 0; j < Areas.Count(); ++j)
        if (TAreaUnifier::IsUsable(*Areas.GetWorkArea(j)->Geometry(), 3))
            AreaOf.push_back(j);
    TPackedBoxTree AreaTree, BarrierTree;
    AreaTree.Build(Boxes, AreaIds);
    BarrierTree.Build(Boxes, BarrierIds);

    // The outlines are made in list order first (their numbers follow it),
    // with the other areas and the barriers that come near each, in list
    // order; then each is cut on its own, on any thread: an outline reads
    // the shared geometries and changes only itself.
    std::vector<const TGeometry*> AreaGeos, BarrierGeos;
    for (int j = 0; j < Areas.Count(); ++j)
        AreaGeos.push_back(Areas.GetWorkArea(j)->Geometry());
    for (const int b : BarrierOf)
        BarrierGeos.push_back(Barriers.GetElementData(b)->Geometry());
    const std::size_t First = FItems.size();
    std::vector<std::vector<int>> NearAreas, NearBarriers;
    for (int i = 0; i < Areas.Count() && !Stop(); ++i) {
        Add(*Areas.GetWorkArea(i));
        std::vector<int>& A = NearAreas.emplace_back();
        std::vector<int>& B = NearBarriers.emplace_back();
        if (FItems.back()->Border().Count() == 0)
            continue;
        const TItemBox Own = BoxOf(*AreaGeos[std::size_t(i)]);
        AreaTree.Query(Own, [&](int Id) {
            if (AreaOf[std::size_t(Id)] != i)
                A.push_back(AreaOf[std::size_t(Id)]);
            return false;
        });
        std::sort(A.begin(), A.end());
        BarrierTree.Query(Own, [&](int Id) {
            B.push_back(Id - FirstBarrier);
            return false;
        });
        std::sort(B.begin(), B.end());
    }
    ForEachIndex(int(NearAreas.size()), AControl.Threads, [&](int i, int) {
        TAreaUnifier* U = FItems[First + std::size_t(i)].get();
        for (const int j : NearAreas[std::size_t(i)]) {
            if (Stop())
                return;
            U->AddSubArea(*AreaGeos[std::size_t(j)]);
        }
        std::vector<const TGeometry*> Lines, Cuts;
        for (const int k : NearBarriers[std::size_t(i)]) {
            Lines.push_back(BarrierGeos[std::size_t(k)]);
            Cuts.push_back(Slits[std::size_t(k)].get());
        }
        U->AddBarriers(Lines, Cuts, AControl);
    });
    return !Stop();
}

void TAreaUnifierList::WriteToDebug(const QString& aFilename) const
{
    std::unique_ptr<TDebugShapeFile> DSF;
    if (!TDebugShapeFile::New(aFilename, dstPolygon, DSF))
        return;
    for (const auto& U : FItems)
        U->WriteToDebug(*DSF);
    DSF->Close();
}

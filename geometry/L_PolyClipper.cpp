#include "geometry/L_PolyClipper.h"

#include "geometry/L_ClipperAdapter.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_GeoIntersections.h"
#include "geometry/L_GeoParts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Stops the clip's stopwatch and drops the working copies on every way out.
struct TClipScope {
    ITimer& Timer;
    std::unique_ptr<TGeometry>& Input;
    std::unique_ptr<TGeometry>& Area;
    std::unique_ptr<TGeometryPartList>& Parts;
    explicit TClipScope(ITimer& ATimer, std::unique_ptr<TGeometry>& AInput, std::unique_ptr<TGeometry>& AArea,
                        std::unique_ptr<TGeometryPartList>& AParts)
        : Timer(ATimer), Input(AInput), Area(AArea), Parts(AParts)
    {
        Timer.Start();
    }
    ~TClipScope()
    {
        Parts.reset();
        Input.reset();
        Area.reset();
        Timer.Stop();
    }
};

// The largest magnitudes of the coordinates, as given and as moved.
struct TMagnitudes {
    double Given = 0, Moved = 0;
};

// Ring: the positions of a geometry moved by -Shift.
void ToRing(const TGeometry& Geo, const TRPoint& Shift, TMagnitudes& Largest, TXYRing& Ring)
{
    Ring.resize(static_cast<std::size_t>(Geo.Count()));
    TRPoint* Out = Ring.data();
    double Given = Largest.Given, Moved = Largest.Moved;
    for (const TGeoPoint& P : Geo) {
        const TRPoint Q{P.x - Shift.x, P.y - Shift.y};
        Given = std::max(std::max(Given, std::fabs(P.x)), std::fabs(P.y));
        Moved = std::max(std::max(Moved, std::fabs(Q.x)), std::fabs(Q.y));
        *Out++ = Q;
    }
    Largest = {Given, Moved};
}

// The grid of a clip: fine enough that rounding the crossings to it keeps
// the areas of the pieces within about 1e-11 of the square of the extent
// (A∩B and A−B add up to A), and no finer than the spacing of doubles at
// the coordinates as given, which is all the precision they have.
// Extents beyond 1e15 do not fit the range of the library's grid.
double ClipTolerance(const TMagnitudes& Largest)
{
    return TPolyClipper::GridTolerance(Largest.Given, Largest.Moved);
}

} // namespace

double TPolyClipper::GridTolerance(double AGiven, double AMoved)
{
    constexpr double MaxExtent = 1e15;
    if (AMoved > MaxExtent)
        throw EPolygonClipError(QStringLiteral("TPolyClipper.Clip - koordinaten %1 ligger utanför klippningens område")
                                    .arg(AMoved, 0, 'g', 17));
    return std::max(std::sqrt(::ULP(AMoved)) / 1024, ::ULP(AGiven));
}

TPolyClipper::TPolyClipper(bool bMoveToOrigin)
    : FClipGeos(std::make_unique<TGeometryList>(true)), FMoveGeo(bMoveToOrigin),
      FTClip(TimerSet.New(QStringLiteral("TPolyClipper.Clip")))
{
}

TPolyClipper::~TPolyClipper() = default;

bool TPolyClipper::Clip(const TGeometry& APoly, const TGeometry& ClipArea, TClipMode ClipMode)
{
    TClipScope Scope(*FTClip, FInputGeo, FClipArea, FAreaParts);
    if (!TGeoShapeHelper::IsLineOrPolygon(APoly.Shape()) || !ClipArea.Closed()) {
        FClipGeos->Clear();
        return false;
    }
    const bool bLine = TGeoShapeHelper::IsLine(APoly.Shape());
    if (bLine && (ClipMode == cmXOR || ClipMode == cmUnion)) {
        FClipGeos->Clear();
        throw EInvalidOperation(
            QStringLiteral("TPolyClipper - operations [cmXOR, cmUnion] not supported for lines types"));
    }
    FClipMode = ClipMode;
    FMoveDist = {0, 0};
    if (FMoveGeo && APoly.Count() > 0)
        FMoveDist = APoly.First().Pos();

    // Either argument may be one of the pieces of the last clip: everything
    // needed of them is copied before those pieces go.
    try {
        if (bLine) {
            FInputGeo = APoly.Clone();
            FClipArea = ClipArea.Clone();
            FClipGeos->Clear();
            FInputGeo->Move(-FMoveDist.x, -FMoveDist.y, 0, 0);
            FClipArea->Move(-FMoveDist.x, -FMoveDist.y, 0, 0);
            FClipArea->SetClockwise();
            ClipLines();
        } else {
            TMagnitudes Largest;
            FSubject.resize(1);
            FArea.resize(1);
            ToRing(APoly, FMoveDist, Largest, FSubject[0]);
            ToRing(ClipArea, FMoveDist, Largest, FArea[0]);
            TGeoPoint First;
            First.Clear();
            if (APoly.Count() > 0)
                First = APoly.First();
            const TGeoShape Shape = APoly.Shape();
            const THeightDefinition HeightDef = APoly.HeightDef();
            FClipGeos->Clear();
            ClipPolygons(FSubject, FArea, ClipTolerance(Largest), Shape, HeightDef, First);
        }
    } catch (...) {
        FClipGeos->Clear();
        throw;
    }

    return MovePiecesBack();
}

bool TPolyClipper::Clip(const std::vector<const TGeometry*>& ASubject, const std::vector<const TGeometry*>& AClipArea,
                        TClipMode ClipMode)
{
    FClipMode = ClipMode;
    return ClipSets(ASubject, AClipArea, frEvenOdd);
}

bool TPolyClipper::Clip(const std::vector<const TGeometry*>& ASubject, const std::vector<const TGeometry*>& AClipArea,
                        TClipMode ClipMode, TFillRule AFill)
{
    FClipMode = ClipMode;
    return ClipSets(ASubject, AClipArea, AFill);
}

bool TPolyClipper::Unite(const std::vector<const TGeometry*>& APolygons)
{
    FClipMode = cmUnion;
    return ClipSets(APolygons, {}, frNonZero);
}

bool TPolyClipper::ClipSets(const std::vector<const TGeometry*>& ASubject,
                            const std::vector<const TGeometry*>& AClipArea, TFillRule Fill)
{
    TClipScope Scope(*FTClip, FInputGeo, FClipArea, FAreaParts);
    FMoveDist = {0, 0};
    const TGeometry* First = nullptr;
    for (const TGeometry* G : ASubject)
        if (G != nullptr && G->Closed() && G->Count() > 0) {
            First = G;
            break;
        }
    if (First == nullptr) {
        FClipGeos->Clear();
        return false;
    }
    if (FMoveGeo)
        FMoveDist = First->First().Pos();
    try {
        TMagnitudes Largest;
        for (const auto& [List, Rings] : {std::pair{&ASubject, &FSubject}, std::pair{&AClipArea, &FArea}}) {
            std::size_t Count = 0;
            for (const TGeometry* G : *List)
                if (G != nullptr && G->Closed() && G->Count() > 0) {
                    if (Rings->size() <= Count)
                        Rings->resize(Count + 1);
                    ToRing(*G, FMoveDist, Largest, (*Rings)[Count++]);
                }
            Rings->resize(Count);
        }
        if (Fill == frNonZero) {
            // Every ring of a side turned as that side's first one.
            const auto Turn = [](const TXYRing& R) {
                double Sum = 0;
                for (std::size_t i = 0, n = R.size(); i < n; ++i)
                    Sum += R[i].x * R[(i + 1) % n].y - R[(i + 1) % n].x * R[i].y;
                return Sum;
            };
            for (TXYRingList* Rings : {&FSubject, &FArea}) {
                const bool bFirstPositive = !Rings->empty() && Turn(Rings->front()) > 0;
                for (TXYRing& R : *Rings)
                    if ((Turn(R) > 0) != bFirstPositive)
                        std::reverse(R.begin(), R.end());
            }
        }
        const TGeoPoint FirstPoint = First->First();
        const TGeoShape Shape = First->Shape();
        const THeightDefinition HeightDef = First->HeightDef();
        FClipGeos->Clear();
        ClipPolygons(FSubject, FArea, ClipTolerance(Largest), Shape, HeightDef, FirstPoint, Fill);
    } catch (...) {
        FClipGeos->Clear();
        throw;
    }
    return MovePiecesBack();
}

// The pieces were made relative to the first vertex: put them back in place.
bool TPolyClipper::MovePiecesBack()
{
    if (FMoveDist.x != 0 || FMoveDist.y != 0)
        for (TGeometry* Piece : FClipGeos->ItemValues())
            Piece->Move(FMoveDist.x, FMoveDist.y, 0, 0);
    return FClipGeos->Count() > 0;
}

bool TPolyClipper::OnAreaEdge(const TRPoint& P) const
{
    const double Reach = std::sqrt(std::max(P.ULP(), FClipArea->ULPPrecision()));
    const auto Candidates = FAreaParts->ItemsInCircle(P, Reach);
    for (int i = 0; i < Candidates->Count(); ++i)
        if (Candidates->Items(i)->Line().ToRLine().ContainsPoint(P))
            return true;
    return false;
}

void TPolyClipper::ClipLines()
{
    const TGeometry& Input = *FInputGeo;
    const TGeometry& Area = *FClipArea;
    const bool bIntersect = FClipMode == cmIntersect;
    TGeometry* Piece = nullptr;
    auto StartPiece = [this, &Input, &Piece](const TGeoPoint& P) {
        auto New = std::make_unique<TGeometry>(gsPolyline, Input.HeightDef());
        New->Add(P);
        Piece = New.get();
        FClipGeos->Add(New.release());
    };
    // The state a point gives: inside the area and off its edge for an
    // intersection, the opposite for a difference.
    auto KeptAt = [&Area, bIntersect](const TRPoint& P) {
        bool OnEdge = false;
        const bool Inside = Area.IsPointInside(P, OnEdge) && !OnEdge;
        return Inside == bIntersect;
    };

    bool bKept = KeptAt(Input.First().Pos());
    if (bKept)
        StartPiece(Input.First());

    FAreaParts = std::make_unique<TGeometryPartList>(&Area);
    const TGeometryIntersections Crossings(Input, *FAreaParts, true);
    int Next = 0;
    double d = 0;
    const int n = Input.Count();
    for (int v = 0; v < n; ++v) {
        const TGeoPoint V = Input.GetPoint(v);
        bool bCrossedHere = false;
        while (Next < Crossings.Count() && IsLessOrEqual(Crossings.Items(Next), d, 1e-10)) {
            const TGeoPoint& Cut = Crossings.Data(Next).FLinePoint;
            if (bKept && Piece)
                Piece->Add(Cut);
            bKept = !bKept;
            Piece = nullptr;
            if (bKept)
                StartPiece(Cut);
            bCrossedHere = bCrossedHere || Cut.Pos().SameAs(V.Pos(), 1e-6);
            ++Next;
        }
        if (v > 0 && OnAreaEdge(V.Pos())) {
            // A vertex on the border is represented by its crossing. Where
            // the crossings there went as a touch (or only one of a pair
            // stayed), the stretch just after the vertex, before the next
            // crossing, decides whether the line goes on, leaves or enters.
            if (!bCrossedHere && bKept && Piece)
                Piece->Add(V);
            bool bKeptAfter = bKept;
            if (v + 1 < n) {
                const TGeoLine Segment = Input.GetLine(v);
                double Step = Segment.Length() / 2;
                if (Next < Crossings.Count())
                    Step = std::min(Step, (Crossings.Items(Next) - d) / 2);
                if (Step > 0)
                    bKeptAfter = KeptAt(Segment.PointAtDistance(Step).Pos());
            }
            if (bKeptAfter != bKept) {
                bKept = bKeptAfter;
                Piece = nullptr;
                if (bKept)
                    StartPiece(V);
            }
        } else if (bKept && v > 0 && Piece) {
            Piece->Add(V);
        }
        if (v < Input.LineCount())
            d += Input.GetLine(v).Length();
    }

    for (int i = FClipGeos->Count() - 1; i >= 0; --i)
        if (FClipGeos->Items(i)->Length() < 1e-4)
            FClipGeos->Delete(i);
}

void TPolyClipper::ClipPolygons(const TXYRingList& Subject, const TXYRingList& Area, double Tolerance,
                                TGeoShape Shape, THeightDefinition HeightDef, const TGeoPoint& First, TFillRule Fill)
{
    const TXYRingList Result = FNearSubject ? PolygonBooleanNearSubject(Subject, Area, FClipMode, Tolerance, Fill)
                                            : PolygonBoolean(Subject, Area, FClipMode, Tolerance, brAuto, Fill);
    FClipGeos->SetCapacity(static_cast<int>(Result.size()));
    for (const TXYRing& Ring : Result) {
        // The input's shape and height definition, the heights of its first
        // vertex.
        auto Piece = std::make_unique<TGeometry>(Shape, HeightDef);
        // Sized once by its last vertex, then filled in.
        TGeoPoint V;
        for (int i = static_cast<int>(Ring.size()) - 1; i >= 0; --i) {
            V.Create(Ring[std::size_t(i)].x, Ring[std::size_t(i)].y, First.z, First.g, HeightDef);
            Piece->SetPoint(i, V);
        }
        if (Piece->Count() > 1 && Piece->First().SameAs(Piece->Last(), 1e-6))
            Piece->Delete(Piece->Count() - 1);
        // The library's rings never cross themselves (they may touch) and
        // the bridges cross nothing, so there is no crossing to repair.
        Piece->RemoveDuplicatePoints();
        if (Shape == gsRectangle) {
            // A piece of a rectangle is a rectangle only when it is one.
            Piece->SetShape(gsPolygon);
            if (Piece->IsRectangle())
                Piece->SetShape(gsRectangle);
        }
        if (Piece->Count() > 2) {
            Piece->SetClockwise();
            FClipGeos->Add(Piece.release());
        }
    }
}

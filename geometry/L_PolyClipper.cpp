#include "geometry/L_PolyClipper.h"

#include "geometry/L_ClipperAdapter.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_GeoIntersections.h"
#include "geometry/L_GeoParts.h"
#include "geometry/L_MultiPartMerger.h"

#include <algorithm>
#include <cmath>
#include <map>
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

double SignedArea(const TXYRing& R) noexcept
{
    double S = 0;
    for (std::size_t i = 0, n = R.size(); i < n; ++i) {
        const TRPoint& A = R[i];
        const TRPoint& B = R[(i + 1) % n];
        S += A.x * B.y - B.x * A.y;
    }
    return S / 2;
}

// The library gives outlines counter-clockwise and holes clockwise, and a
// hole may touch its outline at a vertex. A bridge from the hole's leftmost
// vertex cannot be built where that vertex is the touching one, so such a
// hole is spliced into the larger outline it touches at the shared vertex
// (a bridge of no length) and taken out of the list.
void JoinTouchingHoles(TXYRingList& Rings)
{
    std::vector<double> Areas(Rings.size());
    std::map<std::pair<double, double>, std::vector<std::size_t>> OutlineAt;
    for (std::size_t r = 0; r < Rings.size(); ++r) {
        Areas[r] = SignedArea(Rings[r]);
        if (Areas[r] > 0)
            for (const TRPoint& P : Rings[r])
                OutlineAt[{P.x, P.y}].push_back(r);
    }
    std::vector<bool> Joined(Rings.size(), false);
    for (std::size_t h = 0; h < Rings.size(); ++h) {
        if (Areas[h] >= 0)
            continue;
        const TXYRing& Hole = Rings[h];
        for (std::size_t j = 0; j < Hole.size() && !Joined[h]; ++j) {
            const auto Found = OutlineAt.find({Hole[j].x, Hole[j].y});
            if (Found == OutlineAt.end())
                continue;
            for (std::size_t o : Found->second) {
                if (Areas[o] <= -Areas[h])
                    continue;
                TXYRing& Outline = Rings[o];
                const auto At = std::find_if(Outline.begin(), Outline.end(),
                                             [&](const TRPoint& P) { return P.x == Hole[j].x && P.y == Hole[j].y; });
                TXYRing Loop;
                Loop.reserve(Hole.size());
                for (std::size_t k = 1; k <= Hole.size(); ++k)
                    Loop.push_back(Hole[(j + k) % Hole.size()]);
                // Outline ..., T, (hole from after T round to T), ...: T twice.
                Outline.insert(At + 1, Loop.begin(), Loop.end());
                Areas[o] += Areas[h];
                Joined[h] = true;
                break;
            }
        }
    }
    std::size_t Kept = 0;
    for (std::size_t r = 0; r < Rings.size(); ++r)
        if (!Joined[r]) {
            if (Kept != r)
                Rings[Kept] = std::move(Rings[r]);
            ++Kept;
        }
    Rings.resize(Kept);
}

TXYRing ToRing(const TGeometry& Geo)
{
    TXYRing Ring;
    Ring.reserve(static_cast<std::size_t>(Geo.Count()));
    for (const TGeoPoint& P : Geo)
        Ring.push_back(P.Pos());
    return Ring;
}

} // namespace

TPolyClipper::TPolyClipper(bool bMoveToOrigin)
    : FClipGeos(std::make_unique<TGeometryList>(true)), FMoveGeo(bMoveToOrigin),
      FTClip(TimerSet.New(QStringLiteral("TPolyClipper.Clip")))
{
}

TPolyClipper::~TPolyClipper() = default;

bool TPolyClipper::Clip(const TGeometry& APoly, const TGeometry& ClipArea, TClipMode ClipMode)
{
    TClipScope Scope(*FTClip, FInputGeo, FClipArea, FAreaParts);
    FClipGeos->Clear();
    if (!TGeoShapeHelper::IsLineOrPolygon(APoly.Shape()) || !ClipArea.Closed())
        return false;
    const bool bLine = TGeoShapeHelper::IsLine(APoly.Shape());
    if (bLine && (ClipMode == cmXOR || ClipMode == cmUnion))
        throw EInvalidOperation(
            QStringLiteral("TPolyClipper - operations [cmXOR, cmUnion] not supported for lines types"));

    FInputGeo = APoly.Clone();
    FClipArea = ClipArea.Clone();
    FMoveDist = {0, 0};
    if (FMoveGeo && FInputGeo->Count() > 0) {
        FMoveDist = FInputGeo->First().Pos();
        FInputGeo->Move(-FMoveDist.x, -FMoveDist.y, 0, 0);
        FClipArea->Move(-FMoveDist.x, -FMoveDist.y, 0, 0);
    }
    if (FInputGeo->Closed())
        FInputGeo->SetClockwise();
    FClipArea->SetClockwise();

    FClipMode = ClipMode;
    try {
        if (bLine)
            ClipLines();
        else
            ClipPolygons();
    } catch (...) {
        FClipGeos->Clear();
        throw;
    }

    if (FMoveGeo && (FMoveDist.x != 0 || FMoveDist.y != 0))
        for (int i = 0; i < FClipGeos->Count(); ++i)
            FClipGeos->Items(i)->Move(FMoveDist.x, FMoveDist.y, 0, 0);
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

void TPolyClipper::ClipPolygons()
{
    const TGeometry& Input = *FInputGeo;
    const double Tolerance = std::sqrt(std::max(Input.ULPPrecision(), FClipArea->ULPPrecision()));
    TXYRingList Result = PolygonBoolean({ToRing(Input)}, {ToRing(*FClipArea)}, FClipMode, Tolerance);
    JoinTouchingHoles(Result);

    const TGeoPoint First = Input.First();
    std::vector<TMultiPartMerger::TRingRole> Roles;
    for (const TXYRing& Ring : Result) {
        const TMultiPartMerger::TRingRole Role =
            SignedArea(Ring) < 0 ? TMultiPartMerger::rrHole : TMultiPartMerger::rrOutline;
        auto Piece = std::make_unique<TGeometry>(Input.Shape(), Input.HeightDef());
        for (const TRPoint& P : Ring)
            Piece->Add(P.x, P.y, First.z, First.g);
        if (Piece->Closed() && Piece->Count() > 1 && Piece->First().SameAs(Piece->Last(), 1e-6))
            Piece->Delete(Piece->Count() - 1);
        Piece->RemoveDuplicatePoints();
        Piece->FixCrossingLines();
        if (Piece->Count() > 2) {
            FClipGeos->Add(Piece.release());
            Roles.push_back(Role);
        }
    }
    MergeClippings(Roles);
}

void TPolyClipper::MergeClippings(const std::vector<TMultiPartMerger::TRingRole>& Roles)
{
    if (FClipGeos->Count() == 1)
        FClipGeos->Items(0)->SetClockwise();
    if (FClipGeos->Count() < 2)
        return;
    TMultiPartMerger Merger;
    for (int i = 0; i < FClipGeos->Count(); ++i)
        Merger.Add(*FClipGeos->Items(i), Roles[static_cast<std::size_t>(i)]);
    FClipGeos->Clear();
    for (int i = 0; i < Merger.Count(); ++i)
        FClipGeos->Add(Merger.Polygon(i).Clone().release());
}

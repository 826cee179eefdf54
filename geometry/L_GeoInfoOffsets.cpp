// TGeometry: offset lines cut where they come too close to the source, and
// offset segments.
#include "geometry/L_GeoInfo.h"

#include "geometry/L_GenericQuad.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using TGeometryPtr = std::unique_ptr<TGeometry>;

// The segments of a geometry in a quad tree, for the distance from points to
// the geometry near them.
class TSegmentIndex {
public:
    // The tree reports segments by their index into Geo. A segment that Add does not accept is
    // kept in FOutside, and every query measures it, so no segment is left out of the distance.
    explicit TSegmentIndex(const TGeometry& Geo) : FGeo(Geo), FQuad(TGenericQuad<int>::New(false, 32))
    {
        for (int i = 0, n = Geo.LineCount(); i < n; ++i) {
            if (!FQuad->Add(i, Geo.GetLine(i).ToRRect(), 0))
                FOutside.push_back(i);
        }
    }

    // The distance from P to the geometry when it is below Limit; otherwise
    // some value of at least Limit.
    double DistanceBelow(const TRPoint& P, double Limit)
    {
        // Without segments, Limit plays no part: a geometry of a single point gives the distance
        // to that point, and an empty one gives infinity.
        if (FGeo.LineCount() < 1)
            return FGeo.Count() > 0 ? FGeo.GetPoint(0).DistanceToPoint(P) : std::numeric_limits<double>::infinity();
        double Best = std::numeric_limits<double>::infinity();
        // Only the segments the tree returns for the circle of radius Limit around P are measured,
        // plus the outside ones. If none of them is near, Best stays infinite, which still meets
        // the "at least Limit" promise.
        const auto Near = FQuad->ItemsInCircle(P, Limit);
        for (int c = 0, n = Near->Count(); c < n; ++c)
            Best = std::min(Best, FGeo.GetLine(Near->Items(c)).ToRLine().DistanceTo(P));
        for (const int i : FOutside)
            Best = std::min(Best, FGeo.GetLine(i).ToRLine().DistanceTo(P));
        return Best;
    }

private:
    // A reference, so the geometry must live at least as long as the index.
    const TGeometry& FGeo;
    std::unique_ptr<TGenericQuad<int>> FQuad;
    std::vector<int> FOutside;
};

// A crossing point on a segment, with its plane distance from the segment's start; sorting by Dist
// puts the crossings in travel order.
struct TIntSort {
    TGeoPoint Int;
    double Dist;
};

// The line with every point where another of its segments crosses or touches
// a segment inserted in order along that segment; repeated vertices removed.
TGeometry ExpandGeoWithIntersection(const TGeometry& P)
{
    TGeometry E;
    const int Lines = P.LineCount();
    // Without segments the result is empty, even when P holds a single point.
    if (Lines < 1)
        return E;
    const auto Quad = TGenericQuad<int>::New(false, 32);
    std::vector<int> Outside;
    for (int i = 0; i < Lines; ++i) {
        if (!Quad->Add(i, P.GetLine(i).ToRRect(), 0))
            Outside.push_back(i);
    }
    std::vector<TIntSort> Found;
    for (int i = 0; i < Lines; ++i) {
        const TGeoLine Si = P.GetLine(i);
        // The start point is added once. After that, each segment adds its crossings and then its
        // end point. For A→B→C the result is A, crossings on AB, B, crossings on BC, C.
        if (i == 0)
            E.Add(Si.P1);
        Found.clear();
        auto Test = [&](int j) {
            // Neighbouring segments share a vertex, so a connection they report can add that
            // vertex again. CheckDuplicatePoints at the end removes the repeat.
            if (j == i)
                return;
            const TLineIntersectionInfo I = Si.Intersect(P.GetLine(j));
            if (I.DoCross || I.DoConnect)
                Found.push_back({I.Point1(), I.Pos.DistanceTo(Si.P1.Pos())});
        };
        // The tree's candidates for this segment are tested first, then every segment the tree did
        // not take.
        const auto Candidates = Quad->ItemsOnLine(Si.ToRLine());
        for (int c = 0, n = Candidates->Count(); c < n; ++c)
            Test(Candidates->Items(c));
        for (const int j : Outside)
            Test(j);
        std::sort(Found.begin(), Found.end(), [](const TIntSort& A, const TIntSort& B) { return A.Dist < B.Dist; });
        for (const TIntSort& F : Found)
            E.Add(F.Int);
        E.Add(Si.P2);
    }
    E.CheckDuplicatePoints(true);
    return E;
}

// Pieces whose ends meet within 0.01 joined into longer lines.
std::vector<TGeometryPtr> JoinTouchingLines(std::vector<TGeometryPtr> Pieces)
{
    // Pieces is taken by value; each piece used is reset to null, so it is neither started from
    // nor joined twice.
    std::vector<TGeometryPtr> Joined;
    std::size_t First = 0;
    while (First < Pieces.size()) {
        if (!Pieces[First]) {
            ++First;
            continue;
        }
        TGeometryPtr Line = Pieces[First]->Clone();
        bool bJoined = true;
        // Passes repeat until one joins nothing. Take pieces A, B, C, where C starts at A's end
        // and B starts at C's end. The first pass tests B before C has been joined and so misses
        // it; it joins C. Only the second pass joins B.
        while (bJoined) {
            bJoined = false;
            for (std::size_t k = First + 1; k < Pieces.size(); ++k) {
                if (!Pieces[k])
                    continue;
                // A piece starting within 0.01 of the line's end is added after it. A piece ending
                // within 0.01 of the line's start is inserted before it.
                if (Pieces[k]->First().SameAs(Line->Last(), 0.01)) {
                    Line->AddGeo(*Pieces[k], TGeometry::gamAdd);
                    Pieces[k].reset();
                    bJoined = true;
                } else if (Pieces[k]->Last().SameAs(Line->First(), 0.01)) {
                    Line->AddGeo(*Pieces[k], TGeometry::gamInsert);
                    Pieces[k].reset();
                    bJoined = true;
                }
            }
        }
        Line->CheckDuplicatePoints(true);
        // Resetting the starting piece makes the next turn of the outer loop skip it; that is how
        // First moves on.
        Pieces[First].reset();
        Joined.push_back(std::move(Line));
    }
    return Joined;
}

// A height definition outside AvailableDefs is replaced by DefaultDef; others stay as they are.
void ConvertOutside(TGeometry& G, THeightDefinitionSet AvailableDefs, THeightDefinition DefaultDef)
{
    if (!AvailableDefs.Contains(G.HeightDef()))
        G.SetHeightDef(DefaultDef);
}

} // namespace

std::unique_ptr<TGeometryList> TGeometry::GetParallelLines(double DistanceRight) const
{
    auto Result = std::make_unique<TGeometryList>(true);
    // Shapes other than lines and polygons give an empty list.
    if (!TGeoShapeHelper::IsLineOrPolygon(FShape))
        return Result;
    const TGeometryPtr Offset = GetParallelLine(DistanceRight);
    // The offset line's self-crossings become vertices, so the line can be cut exactly where its
    // loops meet.
    const TGeometry E = ExpandGeoWithIntersection(*Offset);
    // Only the size of the offset is compared, so offsets to the right and to the left keep the
    // same clearance.
    const double d = std::fabs(DistanceRight);
    TSegmentIndex Source(*this);
    auto TooClose = [&](const TRPoint& P, double& r) {
        r = Source.DistanceBelow(P, d);
        return IsLess(r, d, 0.01);
    };

    // Where the offset line comes closer to the source than the distance,
    // the points where it enters and leaves that zone are added.
    TGeometry G(gsPolyline, FHeightDef);
    for (int k = 0, n = E.Count(); k < n; ++k) {
        const TGeoPoint Q = E[k];
        double r;
        if (TooClose(Q.Pos(), r)) {
            // Suppose Q is the foot of the nearest source point on the offset line. Then the
            // points e before and after Q lie exactly d from that source point. For example, d = 5
            // and r = 3 give e = 4.
            const double e = std::sqrt(d * d - r * r);
            if (k > 0)
                G.Add(E.GetLine(k - 1).PointAtDistanceFromEnd(e));
            G.Add(Q);
            if (k < n - 1)
                G.Add(E.GetLine(k).PointAtDistance(e));
        } else {
            G.Add(Q);
        }
    }

    // The runs of vertices that keep the distance become the pieces.
    std::vector<TGeometryPtr> Pieces;
    TGeometryPtr Run;
    // Too-close vertices are dropped and split the runs. The entry and exit points added above sit
    // at about distance d, so they usually end and start the runs.
    for (int k = 0, n = G.Count(); k < n; ++k) {
        const TGeoPoint Q = G[k];
        double r;
        if (TooClose(Q.Pos(), r)) {
            if (Run) {
                Run->CheckDuplicatePoints(true);
                Pieces.push_back(std::move(Run));
            }
            continue;
        }
        if (!Run)
            Run = std::make_unique<TGeometry>(gsPolyline, FHeightDef);
        Run->Add(Q);
    }
    if (Run) {
        Run->CheckDuplicatePoints(true);
        Pieces.push_back(std::move(Run));
    }
    // Cuts can leave pieces whose ends meet, for example at the start of a closed offset; these
    // are joined again.
    for (TGeometryPtr& Line : JoinTouchingLines(std::move(Pieces)))
        Result->Add(Line.release());
    return Result;
}

std::unique_ptr<TGeometryList> TGeometry::GetParallelLines(double DistanceRight, THeightDefinitionSet AvailableDefs,
                                                           THeightDefinition DefaultDef) const
{
    auto Result = GetParallelLines(DistanceRight);
    for (int i = 0, n = Result->Count(); i < n; ++i)
        ConvertOutside(*Result->Items(i), AvailableDefs, DefaultDef);
    return Result;
}

std::unique_ptr<TGeometryList> TGeometry::GetParallelSegments(double DistanceRight, THeightDefinitionSet AvailableDefs,
                                                              THeightDefinition DefaultDef) const
{
    auto Result = std::make_unique<TGeometryList>(true);
    TGeometry Copy = *this;
    // Making the copy clockwise puts the offset on the same side of the interior whatever the
    // input's orientation.
    Copy.SetClockwise();
    // Each side is offset on its own, without cutting or joining, and becomes one two-point
    // gsLine.
    for (int i = 0, n = Copy.LineCount(); i < n; ++i) {
        const TGeoLine L = Copy.LineAt(i).ParallelLine(DistanceRight);
        auto Segment = std::make_unique<TGeometry>(gsLine, FHeightDef);
        Segment->Add(L.P1);
        Segment->Add(L.P2);
        ConvertOutside(*Segment, AvailableDefs, DefaultDef);
        Result->Add(Segment.release());
    }
    return Result;
}

/*
 * Answers the calculated value at any point from one entry per calculation area, each holding a
 * cloned triangle mesh with values and a copy of the area's outline, border and barriers. The
 * interpolator, side list, barrier list and barrier joints of an entry are built on first use and
 * kept with it. GetPointValue tries every entry in order. Inside a mesh it interpolates. Inside
 * the area's own border but off the mesh, it takes the value at the nearest mesh edge point that
 * can be reached in a straight line without crossing a wall or barrier, or NoLevel when none can.
 */
#include "calc/workplace/ResultInterpolator.h"

#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/BarrierJoints.h"
#include "foundation/L_Exceptions.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_Predicates.h"
#include "geometry/L_TriInterpolator.h"
#include "geometry/L_TriangleMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

TResultInterpolator::TResultInterpolator() = default;

TResultInterpolator::~TResultInterpolator() = default;

TResultInterpolator::TAreaEntry TResultInterpolator::Entry(std::unique_ptr<TTriangleMesh> AMesh,
                                                           const TAreaUnifier& AArea)
{
    TAreaEntry E;
    E.Mesh = std::move(AMesh);
    E.Area = AArea.Copy();
    for (int b = 0; b < AArea.Border().Count(); ++b)
        E.Border.push_back(*AArea.Border().Items(b));
    // MeshBounds is set only for a mesh with triangles; NearestMeshValue reads it only then.
    E.bHasTriangles = E.Mesh->begin() != E.Mesh->end();
    if (E.bHasTriangles) {
        E.MeshBounds = E.Mesh->Bounds();
        E.MeshBounds.Normalize();
    }
    return E;
}

TTriInterpolator& TResultInterpolator::Interpolator(TAreaEntry& E)
{
    // The interpolator is built on the first query and reused for every later query on this entry.
    if (!E.Interpolator) {
        auto I = std::make_unique<TTriInterpolator>();
        I->Prepare(E.Mesh.get(), nullptr);
        E.Interpolator = std::move(I);
    }
    return *E.Interpolator;
}

TGeometryPartList& TResultInterpolator::Sides(TAreaEntry& E)
{
    // Both the border polygons and the area's holes count as walls for Reaches.
    if (!E.Sides) {
        auto S = std::make_unique<TGeometryPartList>();
        for (const TGeometry& B : E.Border)
            S->Add(&B);
        for (int h = 0; h < E.Area->Holes().Count(); ++h)
            S->Add(E.Area->Holes().Items(h));
        E.Sides = std::move(S);
    }
    return *E.Sides;
}

TGeometryPartList& TResultInterpolator::BarrierLines(TAreaEntry& E)
{
    if (!E.BarrierLines) {
        auto L = std::make_unique<TGeometryPartList>();
        for (int b = 0; b < E.Area->Barriers().Count(); ++b)
            L->Add(E.Area->Barriers().Items(b));
        E.BarrierLines = std::move(L);
    }
    return *E.BarrierLines;
}

TBarrierJoints& TResultInterpolator::BarrierJoints(TAreaEntry& E)
{
    // Every barrier's segments are flattened into one list, so the joints between pieces of
    // different barriers are found too.
    if (!E.BarrierJoints) {
        std::vector<TRLine> Segments;
        for (int b = 0; b < E.Area->Barriers().Count(); ++b) {
            const TGeometry& G = *E.Area->Barriers().Items(b);
            for (int s = 0; s < G.LineCount(); ++s)
                Segments.push_back(G.GetLine(s).ToRLine());
        }
        E.BarrierJoints = std::make_unique<TBarrierJoints>(Segments);
    }
    return *E.BarrierJoints;
}

void TResultInterpolator::Add(TAreaEntry AEntry)
{
    FAreas.push_back(std::move(AEntry));
}

void TResultInterpolator::AddAreaMesh(const TTriangleMesh& AMesh, const TAreaUnifier& AArea)
{
    // The mesh is cloned, so the caller keeps its own.
    Add(Entry(AMesh.Clone(), AArea));
}

const TTriangleMesh& TResultInterpolator::Mesh(int AIndex) const
{
    // Any index outside 0 .. Count()-1 throws instead of reading past the list.
    if (AIndex < 0 || AIndex >= Count())
        throw EArgumentOutOfRangeException();
    return *FAreas[std::size_t(AIndex)].Mesh;
}

const TAreaUnifier& TResultInterpolator::Area(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EArgumentOutOfRangeException();
    return *FAreas[std::size_t(AIndex)].Area;
}

bool TResultInterpolator::Reaches(TAreaEntry& E, const TRPoint& A, const TRPoint& B)
{
    // Strictly holds only for opposite signs; a zero, meaning a point lying on the line, never
    // counts.
    const auto Strictly = [](double a, double b) { return (a > 0 && b < 0) || (a < 0 && b > 0); };
    // Inside the way, not at its ends.
    const auto Within = [&A, &B](const TRPoint& P) {
        // t is the projection of P onto the way, scaled by its squared length. With A (0,0), B
        // (2,0) and P (1,5), t is 2, which lies between 0 and 4, so P is within.
        const double dx = B.x - A.x, dy = B.y - A.y;
        const double t = (P.x - A.x) * dx + (P.y - A.y) * dy;
        return t > 0 && t < dx * dx + dy * dy;
    };
    // Some line of AParts crosses the way. Of the walls, sides that end on
    // the way are kept with the side of the way their other end lies on:
    // two such sides at one vertex, to either side, cross it there (the
    // barriers' pieces meet so at their joints, below).
    std::vector<std::pair<TRPoint, double>> Ends;
    const auto Crossed = [&](TGeometryPartList& AParts, bool bWalls) {
        Ends.clear();
        const auto Found = AParts.ItemsOnLine(TRLine{A, B});
        for (int f = 0; f < Found->Count(); ++f) {
            const TGeoLine Side = Found->Items(f)->Line();
            const TRPoint S1 = Side.P1.Pos(), S2 = Side.P2.Pos();
            // A wall the point lies on, as the outline's own test has it,
            // does not part it from its side: a point a hair beyond a slit's
            // side, within the test's rounding, is of that side.
            if (bWalls && Side.ToRLine().ContainsPoint(A))
                continue;
            // With exact orientation predicates, a crossing counts only when each segment has the
            // other's ends strictly on opposite sides; touching at an end does not count here.
            const double a1 = Predicates::Orient2D(A, B, S1), a2 = Predicates::Orient2D(A, B, S2);
            if (Strictly(a1, a2) && Strictly(Predicates::Orient2D(S1, S2, A), Predicates::Orient2D(S1, S2, B)))
                return true;
            if (!bWalls)
                continue;
            // A wall side with one end on the way records that end together with the side of the
            // way its other end lies on.
            if (a1 == 0 && a2 != 0 && Within(S1))
                Ends.push_back({S1, a2});
            else if (a2 == 0 && a1 != 0 && Within(S2))
                Ends.push_back({S2, a1});
        }
        // Two recorded ends at the same vertex, with their sides on opposite sides of the way,
        // mean the wall turns across the way at that vertex, so the way is crossed.
        for (std::size_t i = 0; i < Ends.size(); ++i)
            for (std::size_t j = i + 1; j < Ends.size(); ++j)
                if (Ends[i].first.x == Ends[j].first.x && Ends[i].first.y == Ends[j].first.y &&
                    Strictly(Ends[i].second, Ends[j].second))
                    return true;
        return false;
    };
    // The walls, and the barriers themselves: a way from a point on a
    // slit's side to the mesh across the slit touches the far side only.
    return !Crossed(Sides(E), true) && !Crossed(BarrierLines(E), false) && !BarrierJoints(E).Crossed(TRLine{A, B});
}

bool TResultInterpolator::NearestMeshValue(TAreaEntry& E, const TRPoint& APoint, double& AValue)
{
    if (!E.bHasTriangles)
        return false;
    const TRRect& MeshBounds = E.MeshBounds;
    // Four times the larger mesh extent, at least 1e-3, plus the point's distance from the mesh
    // corner along each axis. For a 10 by 5 mesh and a point 3 and 4 away, the reach is 40 + 7 =
    // 47.
    const double Reach = std::max({MeshBounds.Width(), MeshBounds.Height(), 1e-3}) * 4 +
                         std::fabs(APoint.x - MeshBounds.MinX()) + std::fabs(APoint.y - MeshBounds.MinY());
    struct TCandidate {
        double Distance;
        TRPoint Point;
        const TTriangleMesh::TTriangle* Triangle;
    };
    std::vector<TCandidate> Candidates;
    // Triangles nearer than r have bounds within r: widen until one within r
    // is reached from the point.
    for (double r = 0.125;; r *= 4) {
        const auto Found = Interpolator(E).Quad().ItemsInRect({APoint.x - r, APoint.y - r, APoint.x + r, APoint.y + r});
        Candidates.clear();
        for (int f = 0; f < Found->Count(); ++f) {
            const TTriangleMesh::TTriangle* T = Found->Items(f);
            for (const TGeoLine& L : T->Lines()) {
                TRPoint Q{}, Foot{};
                TRLine{L.P1.Pos(), L.P2.Pos()}.Projection(APoint, Q, Foot);
                const double d = std::hypot(Q.x - APoint.x, Q.y - APoint.y);
                // A point farther than r is dropped: a nearer one may lie in a triangle the square
                // did not catch at this radius.
                if (d <= r)
                    Candidates.push_back({d, Q, T});
            }
        }
        std::sort(Candidates.begin(), Candidates.end(),
                  [](const TCandidate& a, const TCandidate& b) { return a.Distance < b.Distance; });
        // Nearest first, the first candidate that Reaches accepts decides, and the value is
        // interpolated in its triangle at that edge point.
        for (const TCandidate& C : Candidates) {
            if (Reaches(E, APoint, C.Point)) {
                AValue = TTriInterpolator::ValueInTriangle(*C.Triangle, C.Point);
                return true;
            }
        }
        // The check follows the search, so the radius that first passes Reach is still tried once.
        if (r > Reach)
            return false;
    }
}

double TResultInterpolator::GetPointValue(const TRPoint& APoint)
{
    double Result = NoValue;
    // Every area containing the point is tried, and a later one overrides an earlier result. A
    // point in no area gets NoValue.
    for (TAreaEntry& E : FAreas) {
        if (!E.Area->PointInside(APoint))
            continue;
        double v = 0;
        if (Interpolator(E).GetValueAt(APoint, v)) {
            Result = v;
            continue;
        }
        // Off the mesh, only a point inside the area's own border takes a fallback value;
        // elsewhere, such as in a hole, the earlier result stands.
        const bool bOwn = std::any_of(E.Border.begin(), E.Border.end(),
                                      [&APoint](const TGeometry& B) { return B.IsPointInside(APoint); });
        if (!bOwn)
            continue;
        Result = NearestMeshValue(E, APoint, v) ? v : NoLevel;
    }
    return Result;
}

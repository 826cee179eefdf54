// TGeometry: read-only queries (orientation, point in polygon, nearest
// vertex, side and point, points along the outline, centroid, equality,
// crossing search and coordinate ranges).
#include "geometry/L_GeoInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A cleared point, returned as the "no result" value.
TGeoPoint NoPoint() noexcept
{
    TGeoPoint P;
    P.Clear();
    return P;
}

} // namespace

// ---------------------------------------------------------------------------
// Orientation and shape

bool TGeometry::IsClockwise() const noexcept
{
    // Open geometries and rings of fewer than 3 points are never clockwise. A negative shoelace
    // sum counts as clockwise.
    if (!Closed() || Count() < 3)
        return false;
    return ShoelaceSum() < 0;
}

bool TGeometry::IsRectangle() const noexcept
{
    if (FShape == gsRectangle)
        return true;
    // Only the first four vertices' positions are tested, not whether the shape is closed.
    if (Count() != 4)
        return false;
    const TRPoint P0 = FPoints[0].Pos(), P1 = FPoints[1].Pos(), P2 = FPoints[2].Pos();
    const double dx = P1.x - P0.x, dy = P1.y - P0.y;
    const double L2 = dx * dx + dy * dy;
    // A first side shorter than 0.01 gives no direction to build the rectangle on.
    if (L2 < 0.0001)
        return false;
    // t is P2's signed offset from P1 across P0P1, divided by the squared length. So Q2 and Q3 are
    // where the corners must lie for right angles. For P0(0,0), P1(4,0), P2(4,3): t = -0.75, Q2 =
    // (4,3), Q3 = (0,3).
    const double t = (dy * (P2.x - P1.x) - dx * (P2.y - P1.y)) / L2;
    const TRPoint Q2{P1.x + t * dy, P1.y - t * dx};
    const TRPoint Q3{P0.x + t * dy, P0.y - t * dx};
    return FPoints[2].Pos().SameAs(Q2, 0.05) && FPoints[3].Pos().SameAs(Q3, 0.05);
}

// ---------------------------------------------------------------------------
// Point tests

bool TGeometry::IsPointInside(double XPos, double YPos, bool& OnEdge) const noexcept
{
    OnEdge = false;
    if (!Closed() || Count() < 3)
        return false;
    const TRPoint P{XPos, YPos};
    const TRRect B = Bounds();
    if (!B.ContainsPoint(P))
        return false;
    // No side's own tolerances (1e-6 in x and y, or the square root of its
    // ULP, for the point on it; ten ULP for the band) reach further than
    // this: a side whose y-range stays further from the point is neither
    // under it nor crossed by its ray, one whose x-range does is not under it.
    const double U = std::max({ULP(B.MinX()), ULP(B.MaxX()), ULP(B.MinY()), ULP(B.MaxY())});
    const double Reach = std::max({4e-6, 2 * std::sqrt(U), 20 * U});
    bool Inside = false;
    const std::size_t N = FPoints.size();
    for (std::size_t i = 0; i < N; ++i) {
        // Copies: the vertex is packed.
        const double ay = FPoints[i].y, cy = FPoints[i + 1 < N ? i + 1 : 0].y;
        // A quick rejection of sides whose y-range stays further than Reach from the point.
        if (YPos < std::min(ay, cy) - Reach || YPos > std::max(ay, cy) + Reach)
            continue;
        const TRLine L{FPoints[i].Pos(), FPoints[i + 1 < N ? i + 1 : 0].Pos()};
        const bool bNearInX =
            !(XPos < std::min(L.P1.x, L.P2.x) - Reach || XPos > std::max(L.P1.x, L.P2.x) + Reach);
        // A point on a side counts as inside, with OnEdge set, and the scan stops there.
        if (bNearInX && L.ContainsPoint(P)) {
            OnEdge = true;
            return true;
        }
        const double e = 10 * L.ULP();
        const double y1 = L.P1.y, y2 = L.P2.y;
        // The band from the lower end (excluded) to the upper end (included):
        // a ray through a vertex between a rising and a falling segment
        // counts once, through a peak or a valley twice or not at all.
        if (!IsGreater(YPos, std::min(y1, y2), e) || !IsLessOrEqual(YPos, std::max(y1, y2), e))
            continue;
        const double x1 = L.P1.x, x2 = L.P2.x;
        // The ray's x at this y, found by linear interpolation; a horizontal side uses its left
        // end. For the side (0,0)-(2,4) and YPos = 1, CrossX = 0.5.
        const double CrossX = IsEqual(y1, y2, e) ? std::min(x1, x2) : x1 - (y1 - YPos) * (x1 - x2) / (y1 - y2);
        // A crossing at or right of the point flips the state, so the ray runs towards larger x.
        if (IsLessOrEqual(XPos, CrossX, e))
            Inside = !Inside;
    }
    return Inside;
}

bool TGeometry::IsPointInside(double XPos, double YPos) const noexcept
{
    bool OnEdge;
    return IsPointInside(XPos, YPos, OnEdge);
}

bool TGeometry::IsPointInside(const TRPoint& APoint, bool& OnEdge) const noexcept
{
    return IsPointInside(APoint.x, APoint.y, OnEdge);
}

bool TGeometry::IsPointInside(const TRPoint& APoint) const noexcept { return IsPointInside(APoint.x, APoint.y); }

bool TGeometry::IsPointInside3D(const TGeoPoint& APoint) const noexcept
{
    // Only the first vertex's absolute height serves as the top. A point above it is outside,
    // whatever its position.
    if (FPoints.empty() || APoint.GetHeightAbsolute() > FPoints[0].GetHeightAbsolute())
        return false;
    return IsPointInside(APoint.x, APoint.y);
}

bool TGeometry::FindPoint(const TRPoint& APos, int& AIndex) const noexcept
{
    for (int i = 0, n = Count(); i < n; ++i) {
        // The first vertex within 1e-6 in the plane wins.
        if (FPoints[std::size_t(i)].Pos().SameAs(APos, 1e-6)) {
            AIndex = i;
            return true;
        }
    }
    AIndex = -1;
    return false;
}

bool TGeometry::IsInside(const TGeometry& AGeo) const noexcept
{
    // Vertices on AGeo's edge count as inside, and an empty geometry gives true. Sides are not
    // tested, so they may still cross AGeo.
    return std::all_of(FPoints.begin(), FPoints.end(),
                       [&AGeo](const TGeoPoint& P) { return AGeo.IsPointInside(P.x, P.y); });
}

bool TGeometry::IsOutside(const TGeometry& AGeo) const noexcept
{
    // A vertex on AGeo's edge counts as inside and makes this false; an empty geometry gives true.
    return std::none_of(FPoints.begin(), FPoints.end(),
                        [&AGeo](const TGeoPoint& P) { return AGeo.IsPointInside(P.x, P.y); });
}

// ---------------------------------------------------------------------------
// Nearest and furthest

int TGeometry::NearestSide(const TRPoint& APoint, double& Distance) const noexcept
{
    // With no sides, Distance stays 1e50 and the result is -1. A side at distance zero ends the
    // search early.
    Distance = 1e50;
    int Best = -1;
    for (int i = 0, n = LineCount(); i < n; ++i) {
        const double D = LineAt(i).ToRLine().DistanceTo(APoint);
        if (D < Distance) {
            Distance = D;
            Best = i;
            if (IsEqual(D, 0.0, 1e-10))
                break;
        }
    }
    return Best;
}

TGeoPoint TGeometry::NearestPoint(const TGeoPoint& AGeoPoint, double& Distance) const noexcept
{
    if (FPoints.empty()) {
        Distance = -1;
        return NoPoint();
    }
    const TRPoint Pos = AGeoPoint.Pos();
    double SideDistance;
    const int Side = NearestSide(Pos, SideDistance);
    // A single point has no side, so that point itself is the answer.
    if (Side < 0) {
        Distance = FPoints[0].DistanceToPoint(Pos);
        return FPoints[0];
    }
    return LineAt(Side).ClosestPointXY(Pos, Distance);
}

TGeoPoint TGeometry::NearestPoint(const TGeoPoint& AGeoPoint) const noexcept
{
    double Distance;
    return NearestPoint(AGeoPoint, Distance);
}

int TGeometry::NearestVertex(const TRPoint& APoint, double& Distance) const noexcept
{
    int Best = -1;
    double BestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0, n = Count(); i < n; ++i) {
        const double D = FPoints[std::size_t(i)].DistanceToPoint(APoint);
        if (D < BestDistance) {
            BestDistance = D;
            Best = i;
        }
    }
    // With no vertices, Distance is left unchanged. On ties, the first vertex found is kept.
    if (Best >= 0)
        Distance = BestDistance;
    return Best;
}

int TGeometry::NearestVertex(const TGeoPoint& AGeoPoint, double& Distance) const noexcept
{
    return NearestVertex(AGeoPoint.Pos(), Distance);
}

int TGeometry::NearestVertex(const TRPoint& APoint) const noexcept
{
    double Distance;
    return NearestVertex(APoint, Distance);
}

int TGeometry::FurthestVertex(const TRPoint& APoint, double& ADistance) const noexcept
{
    ADistance = 0;
    if (FPoints.empty())
        return -1;
    // When every vertex lies on APoint, vertex 0 is returned with distance 0.
    int Best = 0;
    for (int i = 0, n = Count(); i < n; ++i) {
        const double D = FPoints[std::size_t(i)].DistanceToPoint(APoint);
        if (D > ADistance) {
            ADistance = D;
            Best = i;
        }
    }
    return Best;
}

TGeoPoint TGeometry::GetLeftMostPoint(int& AIndex) const noexcept
{
    AIndex = -1;
    if (FPoints.empty())
        return NoPoint();
    AIndex = 0;
    for (int i = 1, n = Count(); i < n; ++i) {
        if (FPoints[std::size_t(i)].x < FPoints[std::size_t(AIndex)].x)
            AIndex = i;
    }
    return FPoints[std::size_t(AIndex)];
}

// ---------------------------------------------------------------------------
// Distances along the outline

TGeoPoint TGeometry::GetPointAtDistFromFirstVertex(double ADistance, int& Index) const
{
    const int Lines = LineCount();
    if (Lines < 1) {
        Index = -1;
        return NoPoint();
    }
    Index = 0;
    // A negative distance gives a point before the first vertex along the first side, with Index
    // 0.
    if (ADistance < 0)
        return LineAt(0).PointAtDistance(ADistance);
    // The tolerance lets a distance equal to a side's length, within rounding, end on that side
    // rather than move to the next.
    const double t = ULPPrecision();
    double Remaining = ADistance;
    for (int i = 0; i < Lines; ++i) {
        const TGeoLine L = LineAt(i);
        const double Len = L.Length();
        // Index is the vertex after the point. For sides of length 3 and 4 and a distance of 5,
        // the point lies 2 along the second side, with Index 2.
        if (IsGreaterOrEqual(Len, Remaining, t)) {
            Index = i + 1;
            return L.PointAtDistance(Remaining);
        }
        Remaining -= Len;
    }
    // A distance past the end is continued beyond the last vertex. A distance of 9 on the sides
    // above gives a point 2 beyond it, with Index = Count().
    Index = Count();
    return LineAt(Lines - 1).PointAtDistanceFromEnd(-Remaining);
}

TGeoPoint TGeometry::GetPointAtDistFromFirstVertex3D(double ADistance, int& Index) const
{
    Index = -1;
    const int Lines = LineCount();
    if (Lines < 1 || ADistance < 0)
        return NoPoint();
    double Remaining = ADistance;
    for (int i = 0; i < Lines; ++i) {
        const TGeoLine L = LineAt(i);
        const double Len = L.Length3D();
        // Sides of zero 3D length are skipped. Because of the strict comparison, a distance equal
        // to the whole 3D length, or beyond it, gives NoPoint with Index -1.
        if (IsEqual(Len, 0.0, 1e-10))
            continue;
        if (Len > Remaining) {
            Index = i + 1;
            return L.PointAtDistance3D(Remaining);
        }
        Remaining -= Len;
    }
    return NoPoint();
}

namespace {

// The measure from the other end: on a reversed copy, the index mapped back
// to the first vertex beyond the point in the direction of travel.
template <class TFromFirst>
TGeoPoint FromLastVertex(const TGeometry& Geo, int& Index, TFromFirst FromFirst)
{
    TGeometry Reversed = Geo;
    Reversed.Reverse();
    // FromFirst sets Index through its captured reference before it is mapped here. On the
    // reversed copy, vertex r is vertex Count() - 1 - r of the original; with 3 vertices, 2 maps
    // to 0.
    const TGeoPoint P = FromFirst(Reversed);
    if (Index >= 0)
        Index = Geo.Count() - Index - 1;
    return P;
}

} // namespace

TGeoPoint TGeometry::GetPointAtDistFromLastVertex(double ADistance, int& Index) const
{
    return FromLastVertex(*this, Index, [&](const TGeometry& R) {
        return R.GetPointAtDistFromFirstVertex(ADistance, Index);
    });
}

TGeoPoint TGeometry::GetPointAtDistFromLastVertex3D(double ADistance, int& Index) const
{
    return FromLastVertex(*this, Index, [&](const TGeometry& R) {
        return R.GetPointAtDistFromFirstVertex3D(ADistance, Index);
    });
}

// ---------------------------------------------------------------------------
// Centre and circle

TRPoint TGeometry::Centroid() const noexcept
{
    // Coordinates are taken relative to the bounds centre to keep the products small. A2 is twice
    // the signed area, so the standard centroid formula divides by 3 * A2.
    const TRPoint C = Bounds().Center();
    if (Count() < 3 || !Closed())
        return C;
    const std::size_t N = FPoints.size();
    double A2 = 0, Sx = 0, Sy = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const TGeoPoint& A = FPoints[i];
        const TGeoPoint& B = FPoints[i + 1 < N ? i + 1 : 0];
        const double x1 = A.x - C.x, y1 = A.y - C.y, x2 = B.x - C.x, y2 = B.y - C.y;
        const double c = x1 * y2 - x2 * y1;
        A2 += c;
        Sx += (x1 + x2) * c;
        Sy += (y1 + y2) * c;
    }
    // A ring of zero area has no centroid, so the centre of its bounds stands in.
    if (A2 == 0.0)
        return C;
    return {Sx / (3 * A2) + C.x, Sy / (3 * A2) + C.y};
}

void TGeometry::OutboundCircle(double& Cx, double& Cy, double& Cr) const noexcept
{
    Cx = Cy = Cr = 0;
    const int N = Count();
    if (N == 0)
        return;
    TRPoint C;
    if (N == 1) {
        C = FPoints[0].Pos();
    } else if (N == 2) {
        C = LineAt(0).ToRRect().Center();
        Cr = C.DistanceTo(FPoints[0].Pos());
    } else {
        // The circle is centred on the centroid, with the furthest vertex setting the radius. It
        // encloses every vertex but need not be the smallest such circle.
        C = Centroid();
        for (const TGeoPoint& P : FPoints)
            Cr = std::max(Cr, C.DistanceTo(P.Pos()));
    }
    Cx = C.x;
    Cy = C.y;
}

// ---------------------------------------------------------------------------
// Equality

namespace {

bool SameVertices(const TGeoPointArray& A, const TGeoPointArray& B, bool bTestHeights) noexcept
{
    // B is read at A's indices, so B must hold at least as many points; SameAs checks the counts
    // first.
    for (std::size_t i = 0; i < A.size(); ++i) {
        const bool Same = bTestHeights ? A[i].SameAs(B[i], 1e-6) : A[i].Pos().SameAs(B[i].Pos(), 1e-6);
        if (!Same)
            return false;
    }
    return true;
}

} // namespace

bool TGeometry::SameAs(const TGeometry* AGeo, bool bTestHeights) const
{
    // The cheap tests come first: shape, count and bounds.
    if (!AGeo || AGeo->FShape != FShape || AGeo->Count() != Count() || !Bounds().SameAs(AGeo->Bounds()))
        return false;
    if (bTestHeights && AGeo->FHeightDef != FHeightDef)
        return false;
    if (FPoints.empty())
        return true;
    if (Closed()) {
        // 1e-10, or a few units in the last place of larger areas, whose sums
        // depend on where the ring starts.
        const double A = Area();
        if (!IsEqual(A, AGeo->Area(), std::max(1e-10, 16 * ULP(A))))
            return false;
        // Rings are compared independently of direction and starting vertex. The copy gets this
        // ring's orientation and is shifted from the vertex matching this ring's first one.
        TGeometry Copy = *AGeo;
        if (Copy.IsClockwise() != IsClockwise())
            Copy.Reverse();
        int Start;
        if (!Copy.FindPoint(FPoints[0].Pos(), Start))
            return false;
        Copy.ShiftNodes(Start);
        return SameVertices(FPoints, Copy.FPoints, bTestHeights);
    }
    // Open geometries match in the same order or reversed.
    if (SameVertices(FPoints, AGeo->FPoints, bTestHeights))
        return true;
    TGeometry Copy = *AGeo;
    Copy.Reverse();
    return SameVertices(FPoints, Copy.FPoints, bTestHeights);
}

// ---------------------------------------------------------------------------
// Coordinate ranges

bool TGeometry::ValidateConstraints(QString& aMessage) const
{
    aMessage.clear();
    bool Valid = true;
    auto Check = [&](double Value, double Lower, double Upper, const char* Text) {
        if (Value >= Lower && Value <= Upper)
            return;
        Valid = false;
        const auto Fixed = [](double V) { return QString::number(V, 'f', 2) + QStringLiteral(".2"); };
        // Each failure overwrites aMessage, so only the last one is reported, although every point
        // is still checked.
        aMessage = QString::fromLatin1(Text).arg(Fixed(Value), Fixed(Lower), Fixed(Upper));
    };
    for (const TGeoPoint& P : FPoints) {
        Check(P.x, -999999999, 999999999, "x coordinate value %1 not in range %2 -> %3");
        Check(P.y, -999999999, 999999999, "y coordinate value %1 not in range %2 -> %3");
        Check(P.z, -1000, 10000, "height value %1 not in range %2 -> %3");
        Check(P.g, -1000, 10000, "ground level value %1 not in range %2 -> %3");
    }
    return Valid;
}

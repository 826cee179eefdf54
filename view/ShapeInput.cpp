/*
 * Collects the points the user clicks into a geometry owned by the input, checking each one
 * against the shape's point range and its rules before adding it. The finished geometry is always
 * derived on a copy in SendGeo: rectangles are squared, a diameter becomes a circle polygon, a
 * window becomes four corners, and the last segment is optionally kept at right angles. GetDrawGeo
 * runs the same steps on a trial copy that holds the pointer as the next point. InputShape clears
 * the points, while the polygon mode and the right-angle flag carry over from one input to the
 * next.
 */
#include "view/ShapeInput.h"

#include "foundation/L_Round.h"

#include <climits>
#include <cmath>

namespace {

// Degrees per radian, as the orthogonal correction rounds the turn.
constexpr double DegPerRad = 57.29577951308232;
// A rectangle's first side must be at least this long (its square: 1e-4).
constexpr double MinRectSideSquared = 1e-4;
// A diameter under twice this radius is kept as two points.
constexpr double MinCircleRadius = 1.0;

void AddInputPoint(TGeometry& AGeo, const TRPoint& APoint)
{
    AGeo.Add(APoint.x, APoint.y, 0.0, 0.0);
}

}  // namespace

TGeometryInput::TGeometryInput() : FGeoInfo(std::make_unique<TGeometry>()) {}

TGeometryInput::~TGeometryInput() = default;

void TGeometryInput::InputShape(TGeoShape AGeoShape)
{
    FGeoInfo->Clear();
    FGeoInfo->SetShape(AGeoShape);
}

// A rectangle takes up to 4 points because CorrectRectangle appends the fourth. A polyline may
// have a single point, which SendGeo turns into a gsPoint. Any other shape gets {0, 0}, so it
// takes no points and is valid only while empty.
TGeometryInput::TPointRange TGeometryInput::PointRange(const TGeometry& AGeo) const
{
    switch (AGeo.Shape()) {
    case gsPoint:
        return {1, 1};
    case gsLine:
    case gsWindow:
        return {2, 2};
    case gsRectangle:
        return {3, 4};
    case gsPolyline:
        return {1, INT_MAX};
    case gsPolygon:
        switch (FPolyShape) {
        case pstRectangle:
            return {3, 4};
        case pstCircle:
            return {2, 2};
        default:
            return {3, INT_MAX};
        }
    default:
        return {0, 0};
    }
}

bool TGeometryInput::GeoValid(const TGeometry& AGeo) const
{
    const TPointRange R = PointRange(AGeo);
    return R.Min <= AGeo.Count() && AGeo.Count() <= R.Max;
}

bool TGeometryInput::GeoValid() const
{
    return GeoValid(*FGeoInfo);
}

bool TGeometryInput::GeoComplete() const
{
    const int n = FGeoInfo->Count();
    switch (FGeoInfo->Shape()) {
    case gsPoint:
        return n == 1;
    case gsLine:
    case gsWindow:
        return n == 2;
    case gsRectangle:
        return n == 3;
    case gsPolygon:
        switch (FPolyShape) {
        case pstRectangle:
            return n >= 3;
        case pstCircle:
            return n >= 2;
        default:
            return false;
        }
    default:
        return false;
    }
}

bool TGeometryInput::CanAdd(const TGeometry& AGeo, const TRPoint& APoint) const
{
    if (AGeo.Count() >= PointRange(AGeo).Max)
        return false;
    if (AGeo.Count() > 0 && AGeo.Last().Pos().SameAs(APoint, 1e-6))
        return false;
    // The third point of a rectangle is tried on a copy, and it is refused exactly when
    // CorrectRectangle fails, that is, when the first side is too short.
    if (AGeo.Shape() == gsRectangle && AGeo.Count() == 2) {
        TGeometry Trial(AGeo);
        AddInputPoint(Trial, APoint);
        return CorrectRectangle(&Trial);
    }
    return true;
}

bool TGeometryInput::AddPoint(const TRPoint& APoint)
{
    if (!CanAdd(*FGeoInfo, APoint))
        return false;
    AddInputPoint(*FGeoInfo, APoint);
    return true;
}

bool TGeometryInput::RemoveLast()
{
    if (FGeoInfo->Count() == 0)
        return false;
    FGeoInfo->Delete(FGeoInfo->Count() - 1);
    return true;
}

bool TGeometryInput::CorrectRectangle(TGeometry* AGeoInfo)
{
    if (!AGeoInfo || AGeoInfo->Count() <= 2)
        return false;
    const TGeoPoint P0 = AGeoInfo->GetPoint(0);
    const TGeoPoint P1 = AGeoInfo->GetPoint(1);
    TGeoPoint P2 = AGeoInfo->GetPoint(2);
    const double dx = P1.x - P0.x, dy = P1.y - P0.y;
    const double a = dx * dx + dy * dy;
    // The negated test also refuses a NaN length.
    if (!(a >= MinRectSideSquared))
        return false;
    // The signed distance of P2 from the first side's line along its normal
    // (dy, -dx), in units of the side's length.
    const double t = (dy * (P2.x - P1.x) - dx * (P2.y - P1.y)) / a;
    // Example: with P0=(0,0), P1=(2,0) and P2=(3,1), dx=2, dy=0 and a=4, so t=(0·1−2·1)/4=−0.5. P2
    // becomes (2,1), and vertex 3 is (0,1).
    P2.x = P1.x + t * dy;
    P2.y = P1.y - t * dx;
    AGeoInfo->SetPoint(2, P2);
    // Vertex 3 is P0 moved by the same offset as P2, so the vertices run around the rectangle in
    // the order 0, 1, 2, 3.
    const double x3 = P0.x + t * dy, y3 = P0.y - t * dx;
    if (AGeoInfo->Count() == 4) {
        AGeoInfo->SetX(3, x3);
        AGeoInfo->SetY(3, y3);
    } else {
        // The appended vertex starts as a copy of P2, so it keeps P2's height and ground level.
        TGeoPoint P3 = P2;
        P3.x = x3;
        P3.y = y3;
        AGeoInfo->Add(P3);
    }
    return true;
}

void TGeometryInput::MakeCircle(TGeometry& AGeo)
{
    if (AGeo.Count() != 2)
        return;
    const TRPoint P0 = AGeo.GetPoint(0).Pos(), P1 = AGeo.GetPoint(1).Pos();
    const TRPoint C{P0.x + (P1.x - P0.x) / 2, P0.y + (P1.y - P0.y) / 2};
    const double r = C.DistanceTo(P0);
    // A diameter shorter than 2 leaves the two points untouched.
    if (r < MinCircleRadius)
        return;
    AGeo.Clear();
    // 360/30 gives a 12-degree step, so the loop makes 30 vertices starting at angle 0, which is
    // the point to the right of the centre.
    for (int i = 0; i < 360; i += 360 / CircleVertexCount) {
        // The angle is taken at single precision.
        const double Angle = double(float(i * GeoPi / 180.0));
        AGeo.Add(C.x + r * std::cos(Angle), C.y + r * std::sin(Angle), 0.0, 0.0);
    }
}

void TGeometryInput::MakeRectangle(TGeometry& AGeo)
{
    if (AGeo.Count() > 2)
        CorrectRectangle(&AGeo);
    AGeo.SetShape(gsPolygon);
}

void TGeometryInput::KeepOrthoLast(TGeometry& AGeo)
{
    const int n = AGeo.Count();
    if (n < 3)
        return;
    const TRPoint A = AGeo.GetPoint(n - 3).Pos(), S = AGeo.GetPoint(n - 2).Pos(), E = AGeo.GetPoint(n - 1).Pos();
    const double a1 = TRLine{A, S}.Angle();
    const double a2 = TRLine{S, E}.Angle();
    const double L = TRLine{S, E}.Length();
    // diff is brought into [0, 2π), so after rounding e lies between 0 and 360 whole degrees, and
    // each band spans ±14 degrees around a multiple of 90. Example: a1=0 and a last segment at 95°
    // give e=95, which is a quarter turn.
    double diff = a2 - a1;
    if (diff < 0)
        diff += GeoTwoPi;
    const double e = RoundHalfEven(diff * DegPerRad);
    double Turn;
    if (e >= -14 && e <= 14)
        Turn = 0;
    else if (e >= 76 && e <= 104)
        Turn = GeoPi / 2;
    else if (e >= 166 && e <= 194)
        Turn = GeoPi;
    else if (e >= 256 && e <= 284)
        Turn = 3 * GeoPi / 2;
    else if (e >= 346 && e <= 374)
        Turn = GeoTwoPi;
    else
        return;
    // L only supplies a second point for the target line. The last vertex is moved to the foot of
    // the perpendicular from E onto the line through S in the corrected direction.
    const TRLine Target{S, S.PointAtAngle(a1 + Turn, L)};
    const TRPoint Foot = Target.ClosestPoint(E);
    AGeo.SetX(n - 1, Foot.x);
    AGeo.SetY(n - 1, Foot.y);
}

std::unique_ptr<TGeometry> TGeometryInput::SendGeo(const TGeometry& AGeo) const
{
    auto Result = AGeo.Clone();
    // A point count outside the shape's range returns the copy unchanged.
    if (!GeoValid(AGeo))
        return Result;
    switch (AGeo.Shape()) {
    case gsRectangle:
        CorrectRectangle(Result.get());
        break;
    case gsPolyline:
        if (Result->Count() == 1)
            Result->SetShape(gsPoint);
        else if (FKeepOrtho)
            KeepOrthoLast(*Result);
        break;
    case gsPolygon:
        if (FPolyShape == pstRectangle) {
            MakeRectangle(*Result);
            Result->SetShape(gsRectangle);
        } else if (FPolyShape == pstCircle) {
            MakeCircle(*Result);
        } else if (FKeepOrtho) {
            KeepOrthoLast(*Result);
        }
        break;
    case gsWindow:
        // The two points are taken as opposite corners and walked around as P0, (P0.x, P1.y), P1,
        // (P1.x, P0.y). Each corner takes its height and ground level from the given point whose x
        // it shares.
        if (Result->Count() == 2) {
            const TGeoPoint P0 = Result->GetPoint(0), P1 = Result->GetPoint(1);
            Result->Clear();
            Result->Add(P0.x, P0.y, P0.z, P0.g);
            Result->Add(P0.x, P1.y, P0.z, P0.g);
            Result->Add(P1.x, P1.y, P1.z, P1.g);
            Result->Add(P1.x, P0.y, P1.z, P1.g);
            Result->SetShape(gsRectangle);
        }
        break;
    default:
        break;
    }
    return Result;
}

std::unique_ptr<TGeometry> TGeometryInput::GetSendGeo() const
{
    return SendGeo(*FGeoInfo);
}

std::unique_ptr<TGeometry> TGeometryInput::GetDrawGeo(const TRPoint& AMousePos) const
{
    TGeometry Trial(*FGeoInfo);
    if (CanAdd(Trial, AMousePos))
        AddInputPoint(Trial, AMousePos);
    auto Result = SendGeo(Trial);
    // This also covers a gsLine, a circle left as two points because its radius was below 1, and a
    // rectangle with only two points, which fails GeoValid and comes back unchanged.
    if (Result->Count() == 2)
        Result->SetShape(gsPolyline);
    return Result;
}

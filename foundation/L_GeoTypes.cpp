/*
 * Carries out the geometry declared with TRPoint, TRLine, TRRect, TRay, TWedge, TGeoPoint and
 * TGeoLine: rotation and mirroring, carrier-line coordinates, segment classification, angle
 * normalisation and angular ranges, height conversion, byte streaming of vertices and height
 * interpolation. TRLine::Intersect is the core: LineIntersection, Crosses, both ray tests and
 * TGeoLine::Intersect all go through it, and the last adds the heights of both lines at its point.
 * Angular tests pair AngleRangeFrom with AngleInRange, which normalises into (-pi, pi]. Vertex
 * bytes are built field by field, least significant byte first.
 */
#include "foundation/L_GeoTypes.h"

#include "foundation/L_Vector.h"

#include <QIODevice>

#include <bit>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------------------
// Planar points and segments

void TRPoint::RotateRad(const TRPoint& Center, double Angle) noexcept
{
    // The point is rebuilt in polar form about Center: its old direction from Center plus Angle,
    // at its old distance. Example: (1, 0) about the origin by pi/2 gives A = pi/2, R = 1, so
    // about (0, 1).
    const double A = TRLine{Center, *this}.Angle() + Angle;
    const double R = Center.DistanceTo(*this);
    x = Center.x + R * std::cos(A);
    y = Center.y + R * std::sin(A);
}

bool TRLine::MirrorPoint(const TRPoint& P, TRPoint& M) const noexcept
{
    // Set first so that every false result leaves M equal to P.
    M = P;
    if (IsEqual(Length(), 0.0, 1e-6))
        return false;
    // S runs from P to its foot on the carrier; the image lies twice that length along S. Example:
    // segment (0, 0)-(10, 0), P = (3, 2): the foot is (3, 0), L = 2, and the point 4 along S is
    // (3, -2).
    const TRLine S{P, PerpendicularFoot(P)};
    const double L = S.Length();
    if (!IsGreater(L, 0.0, 1e-6))
        return false;
    M = S.PointAtDistance(2 * L);
    return !M.SameAs(P, 1e-6);
}

namespace {

// On a line through (A0, B0) whose direction has the share D along the
// first axis and M along the second: the second coordinate where the first
// is A; B0 when the line runs across the first axis (D is 0).
double OtherCoordinate(double A0, double B0, double A, double D, double M) noexcept
{
    // Angle gives exactly pi/2 or 3 pi/2 for a vertical segment, whose cosine is some 1e-16 rather
    // than 0; the 1e-10 tolerance catches it. Example: YAtX on (0, 0)-(2, 1) at X = 4 has D =
    // 0.894, M = 0.447 and gives 4 / 0.894 * 0.447 = 2.
    if (IsEqual(D, 0.0, 1e-10))
        return B0;
    return B0 + (A - A0) / D * M;
}

} // namespace

double TRLine::YAtX(double X) const noexcept
{
    // Through Angle, a segment whose x values agree within 1e-6 counts as vertical and gives P1.y
    // for every X.
    const double A = Angle();
    return OtherCoordinate(P1.x, P1.y, X, std::cos(A), std::sin(A));
}

double TRLine::XAtY(double Y) const noexcept
{
    const double A = Angle();
    // Roles swapped: y is the given coordinate and the sine its share; a horizontal segment (angle
    // 0 or pi) gives P1.x for every Y.
    return OtherCoordinate(P1.y, P1.x, Y, std::sin(A), std::cos(A));
}

std::shared_ptr<TPointComparer> CreatePointComparer(double Eps)
{
    return std::make_shared<TPointComparer>(Eps);
}

// ---------------------------------------------------------------------------
// Segment intersection

namespace {

// P lies within a quarter of E of the segment's carrier and more than three
// times E from either end along it: the distance and end tests of an
// intersection with tolerance E find it on the segment and at no end, far
// beyond their rounding (some 10^-4 E for coordinates up to 10^7). A cheap
// shortcut of those tests; false (the tests decide) for anything else,
// a number that is not finite included.
bool ClearlyInside(const TRLine& S, const TRPoint& P, double E) noexcept
{
    // Cross and Dot are L times P's signed distance from the carrier and L times its projection
    // along the segment, so the tests compare products with L instead of dividing. Example: L =
    // 10, E = 0.01: P must lie within 0.0025 of the carrier and between 0.03 and 9.97 along it. A
    // NaN fails every comparison.
    const double Wx = S.P2.x - S.P1.x, Wy = S.P2.y - S.P1.y;
    const double Vx = P.x - S.P1.x, Vy = P.y - S.P1.y;
    const double L2 = Wx * Wx + Wy * Wy;
    const double L = std::sqrt(L2);
    const double Cross = Wx * Vy - Wy * Vx;
    const double Dot = Wx * Vx + Wy * Vy;
    return Cross * Cross <= E * E / 16 * L2 && Dot >= 3 * E * L && Dot <= L2 - 3 * E * L;
}

} // namespace

TLineIntersectionInfo TRLine::Intersect(const TRLine& Other) const noexcept
{
    TLineIntersectionInfo I;
    // All flags stay false and Pos keeps its default.
    if (IsEqual(Length(), 0.0, 1e-6) || IsEqual(Other.Length(), 0.0, 1e-6))
        return I;

    // Work relative to P1 of this segment (on copies: the inputs are left
    // exactly as they are).
    const TRPoint O = P1;
    // With A starting at the origin, the cross products below take the size of the segments rather
    // than of the coordinates, so fewer digits are lost.
    const TRLine A{{0.0, 0.0}, TRPoint::Subtract(P2, O)};
    const TRLine B{TRPoint::Subtract(Other.P1, O), TRPoint::Subtract(Other.P2, O)};

    // Near coordinates of 1000 the spacing of doubles is about 1.1e-13, so E is about 4 * 3.4e-7 =
    // 1.3e-6.
    const double E = 4 * std::sqrt(std::max(A.ULP(), B.ULP()));
    const TRPoint U = TRPoint::Subtract(A.P1, A.P2);
    const TRPoint V = TRPoint::Subtract(B.P1, B.P2);
    // Cross product of the two directions, 0 for parallel carriers; it is tested against E without
    // scaling by the lengths.
    const double H = U.x * V.y - U.y * V.x;

    if (IsEqual(H, 0.0, E)) {
        // Parallel: an end point of one inside the other (not at its ends).
        const auto InsideNotAtEnd = [E](const TRPoint& X, const TRLine& S) {
            return IsEqual(S.DistanceTo(X), 0.0, E) && !(X.SameAs(S.P1, 1e-6) || X.SameAs(S.P2, 1e-6));
        };
        I.DoOverlapPartial = InsideNotAtEnd(B.P1, A) || InsideNotAtEnd(B.P2, A) || InsideNotAtEnd(A.P1, B) ||
                             InsideNotAtEnd(A.P2, B);
    } else {
        // Crossing of two lines from the cross products of their end points; CA is 0 because A
        // starts at the origin. Example: A (0, 0)-(2, 2), B (0, 2)-(2, 0): U = (-2, -2), V = (-2,
        // 2), H = -8, CB = -4, Pos = (1, 1).
        const double CA = A.P1.x * A.P2.y - A.P1.y * A.P2.x;
        const double CB = B.P1.x * B.P2.y - B.P1.y * B.P2.x;
        I.Pos = {(CA * V.x - CB * U.x) / H, (CA * V.y - CB * U.y) / H};
        // Set for every non-parallel pair, also when Pos lies outside both segments.
        I.DoIntersect = true;
        if (ClearlyInside(A, I.Pos, E) && ClearlyInside(B, I.Pos, E)) {
            // The tests below would find the point on both and near no end.
            I.DoCross = true;
        } else if (const bool OnBoth =
                       IsEqual(B.DistanceTo(I.Pos), 0.0, E) && IsEqual(A.DistanceTo(I.Pos), 0.0, E);
                   A.HasEndPoint(I.Pos, E) || B.HasEndPoint(I.Pos, E)) {
            // Pos near an end of either segment counts as contact only when it also lies on both
            // within E.
            I.DoConnect = OnBoth;
            // Compares A's end points with B's directly, not with Pos.
            I.DoConnectEndPoints = B.HasEndPoint(A.P1, E) || B.HasEndPoint(A.P2, E);
        } else {
            // Away from every end: a proper crossing when Pos lies on both; otherwise only
            // DoIntersect stays set.
            I.DoCross = OnBoth;
        }
    }

    // Shared end points.
    const bool F1 = B.HasEndPoint(A.P1, 1e-6);
    // Shared ends use the fixed 1e-6 rather than E and are checked for parallel segments too; a
    // shared end replaces Pos and rules out a crossing.
    if (F1) {
        I.Pos = A.P1;
        I.DoCross = false;
    }
    const bool F2 = B.HasEndPoint(A.P2, 1e-6);
    // When both ends are shared, Pos ends at A's P2.
    if (F2) {
        I.Pos = A.P2;
        I.DoCross = false;
    }
    I.DoConnect = I.DoConnect || F1 || F2;
    I.DoOverlap = F1 && F2;

    // Back into the caller's coordinates.
    I.Pos.Move(O.x, O.y);
    return I;
}

bool TRLine::LineIntersection(const TRLine& Other, TRPoint& P) const noexcept
{
    const TLineIntersectionInfo I = Intersect(Other);
    if (I.DoIntersect)
        P = I.Pos;
    return I.DoIntersect;
}

bool TRLine::LineIntersection(const TRLine& Other) const noexcept { return Intersect(Other).DoIntersect; }

bool TRLine::Crosses(const TRLine& Other, TRPoint& P) const noexcept
{
    // Boxes that lie apart rule out a crossing without the full classification; boxes that only
    // touch still go on to Intersect.
    if (!ToRect().Intersects(Other.ToRect()))
        return false;
    const TLineIntersectionInfo I = Intersect(Other);
    if (I.DoCross)
        P = I.Pos;
    return I.DoCross;
}

bool TRLine::Crosses(const TRLine& Other) const noexcept
{
    TRPoint P;
    return Crosses(Other, P);
}

// ---------------------------------------------------------------------------
// Angles and angular ranges

double NormalizeAngle(double A) noexcept
{
    if (!std::isfinite(A))
        return std::numeric_limits<double>::quiet_NaN();
    // Whole turns one by one for ordinary angles; a far-off angle is first
    // brought near by an exact remainder so the loops stay short.
    if (std::fabs(A) > 64 * GeoPi)
        A = std::fmod(A, GeoTwoPi);
    // Example: 3 pi/2 becomes -pi/2, and -pi becomes pi, the upper bound being closed.
    while (A > GeoPi)
        A -= GeoTwoPi;
    while (A <= -GeoPi)
        A += GeoTwoPi;
    return A;
}

namespace {

int Sign(double A) noexcept { return A > 0 ? 1 : (A < 0 ? -1 : 0); }

} // namespace

bool AngleInRange(double A, double StartAngle, double EndAngle) noexcept
{
    // Tested on the raw bounds: normalised, a full turn would collapse to an empty range.
    if (IsGreaterOrEqual(std::fabs(EndAngle - StartAngle), GeoTwoPi, 1e-10))
        return true;
    A = NormalizeAngle(A);
    StartAngle = NormalizeAngle(StartAngle);
    EndAngle = NormalizeAngle(EndAngle);
    if (Sign(StartAngle) == Sign(EndAngle))
        return StartAngle <= A && A <= EndAngle;
    // Bounds of different signs: the range runs through 0 or through pi, and A is checked only
    // against the bound sharing its sign (0 shares neither). Example: 3 pi/4 to 5 pi/4 normalises
    // to 3 pi/4 and -3 pi/4; A = pi passes pi >= 3 pi/4, A = 0 fails 0 <= -3 pi/4.
    if (Sign(StartAngle) == Sign(A))
        return IsGreaterOrEqual(A, StartAngle, 1e-10);
    return IsLessOrEqual(A, EndAngle, 1e-10);
}

double TRLine::AngleRangeFrom(const TRPoint& P, double& StartAngle, double& EndAngle) const noexcept
{
    const double A1 = P.AngleTo(P1), A2 = P.AngleTo(P2);
    StartAngle = std::min(A1, A2);
    EndAngle = std::max(A1, A2);
    // A spread above pi means the segment is seen across direction 0; the range then runs from the
    // larger angle to the smaller plus 2 pi, so EndAngle can exceed 2 pi. Example: ends at 0.1 and
    // 6.18 give 6.18 to 6.38, width 0.2.
    if (EndAngle - StartAngle > GeoPi) {
        const double S = StartAngle + GeoTwoPi;
        StartAngle = EndAngle;
        EndAngle = S;
    }
    return std::fabs(EndAngle - StartAngle);
}

double TRRect::AngleRangeFrom(const TRPoint& P, double& StartAngle, double& EndAngle) const noexcept
{
    if (ContainsPoint(P)) {
        StartAngle = 0;
        EndAngle = GeoTwoPi;
        return GeoTwoPi;
    }
    const double A[4] = {P.AngleTo({MinX(), MinY()}), P.AngleTo({MinX(), MaxY()}), P.AngleTo({MaxX(), MinY()}),
                         P.AngleTo({MaxX(), MaxY()})};
    // The two left corners seed the range; a wrap puts StartAngle below 0 here, unlike the
    // segment's version.
    StartAngle = std::min(A[0], A[1]);
    EndAngle = std::max(A[0], A[1]);
    if (EndAngle - StartAngle > GeoPi) {
        const double S = EndAngle - GeoTwoPi;
        EndAngle = StartAngle;
        StartAngle = S;
    }
    for (int K = 2; K < 4; ++K) {
        // A corner more than pi beyond EndAngle belongs below StartAngle and is taken 2 pi lower.
        // Example: P = (-5, 0), box x 0..2, y -1..1: left corners at 6.086 and 0.197 wrap to
        // -0.197..0.197; corner (2, -1) at 6.14 becomes -0.142, (2, 1) at 0.142 fits; width 0.394.
        if (A[K] > EndAngle && A[K] - EndAngle > GeoPi) {
            StartAngle = std::min(StartAngle, A[K] - GeoTwoPi);
        } else {
            StartAngle = std::min(StartAngle, A[K]);
            EndAngle = std::max(EndAngle, A[K]);
        }
    }
    return std::fabs(EndAngle - StartAngle);
}

// ---------------------------------------------------------------------------
// Rays and wedges

double TRay::DistanceToLine(const TRLine& Line) const noexcept
{
    const TLineIntersectionInfo I = Line.Intersect(FLine);
    if (I.DoCross || I.DoConnect || I.DoOverlapPartial || I.DoOverlap)
        return 0.0;
    // An infinite ray stands for its whole carrier: a carrier crossing within 4 sqrt(ULP) of the
    // segment is contact; otherwise the nearer segment end gives the distance.
    if (FInfinite) {
        const double R = std::sqrt(Line.ULP());
        if (I.DoIntersect && IsLess(Line.DistanceTo(I.Pos), 4 * R, 1e-10))
            return 0.0;
        return std::min(DistanceTo(Line.P1), DistanceTo(Line.P2));
    }
    // Two segments that do not meet are closest at an end point of one of them, so these four
    // distances cover every case.
    return std::min({FLine.DistanceTo(Line.P1), FLine.DistanceTo(Line.P2), Line.DistanceTo(FLine.P1),
                     Line.DistanceTo(FLine.P2)});
}

bool TRay::Intersects(const TRLine& Line, TRPoint& P) const noexcept
{
    if (!FInfinite)
        return FLine.Crosses(Line, P);
    const TLineIntersectionInfo I = FLine.Intersect(Line);
    if (!I.DoIntersect)
        return false;
    // DistanceTo gives 0 only within 1e-6 per coordinate and the true distance beyond, so for
    // ordinary coordinates Pos must lie within 1e-6 of the segment.
    if (!IsEqual(Line.DistanceTo(I.Pos), 0.0, Line.ULP()))
        return false;
    // The hit must lie ahead of the start.
    if (!IsEqual(FLine.P1.AngleTo(I.Pos), FLine.Angle(), 0.01))
        return false;
    P = I.Pos;
    return true;
}

bool TRay::PointsAtRect(const TRRect& Rect) const noexcept
{
    // From a start inside Rect the range is a full turn, so any direction points at it.
    double S, E;
    Rect.AngleRangeFrom(FLine.P1, S, E);
    return AngleInRange(FLine.Angle(), S, E);
}

TWedge TWedge::Create(const TRPoint& Apex, double Direction, double Opening) noexcept
{
    TWedge W;
    W.FApex = Apex;
    // Bounds are normalised separately, so a wedge across pi has StartAngle above EndAngle.
    // Example: direction pi, opening pi/2 gives 3 pi/4 and -3 pi/4.
    W.FDirection = NormalizeAngle(Direction);
    W.FOpening = Opening;
    W.FStartAngle = NormalizeAngle(W.FDirection - Opening * 0.5);
    W.FEndAngle = NormalizeAngle(W.FDirection + Opening * 0.5);
    return W;
}

bool TWedge::IntersectsRect(const TRRect& Rect) const noexcept
{
    if (Rect.ContainsPoint(FApex))
        return true;
    double S, E;
    Rect.AngleRangeFrom(FApex, S, E);
    // Two angular ranges share a direction when an end of one lies in the other; S and E may lie
    // outside (-pi, pi], which AngleInRange normalises.
    return AngleInRange(S, FStartAngle, FEndAngle) || AngleInRange(E, FStartAngle, FEndAngle) ||
           AngleInRange(FStartAngle, S, E) || AngleInRange(FEndAngle, S, E);
}

// ---------------------------------------------------------------------------
// Vertices with heights

void TGeoPoint::SetHeightDef(THeightDefinition NewDef) noexcept
{
    const bool Known = GetGroundLevelValid();
    const bool ToRelative = NewDef == hdRelative || NewDef == hdRelativeObject;
    // Example: hdAbsolute with z = 105, g = 100 to hdRelative gives z = 5, and back gives 105.
    // Relative and object-relative change into each other without arithmetic.
    switch (HeightDef) {
    case hdRelative:
    case hdRelativeObject:
        if (NewDef == hdAbsolute && Known)
            z = z + g;
        break;
    case hdAbsolute:
        if ((ToRelative || NewDef == hdUserDefined) && Known)
            z = z - g;
        break;
    case hdUserDefined:
        // With no ground level known, g becomes 0 and z is kept, so the vertex then has a ground
        // level of 0.
        if (ToRelative && !Known)
            g = 0;
        else if (NewDef == hdAbsolute && Known)
            z = z + g;
        break;
    case hdNoHeight:
        break;
    }
    HeightDef = NewDef;
}

namespace {

void PutDouble(unsigned char* Buf, double V) noexcept
{
    // Least significant byte first on any host. Example: 1.0 has bits 0x3FF0000000000000 and goes
    // out as 00 00 00 00 00 00 F0 3F.
    std::uint64_t Bits = std::bit_cast<std::uint64_t>(V);
    for (int K = 0; K < 8; ++K, Bits >>= 8)
        Buf[K] = static_cast<unsigned char>(Bits & 0xFF);
}

double GetDouble(const unsigned char* Buf) noexcept
{
    std::uint64_t Bits = 0;
    for (int K = 7; K >= 0; --K)
        Bits = (Bits << 8) | Buf[K];
    return std::bit_cast<double>(Bits);
}

} // namespace

void TGeoPoint::WriteBytes(unsigned char* Buf) const noexcept
{
    PutDouble(Buf, x);
    PutDouble(Buf + 8, y);
    PutDouble(Buf + 16, z);
    PutDouble(Buf + 24, g);
    Buf[32] = static_cast<unsigned char>(HeightDef);
}

bool TGeoPoint::ReadBytes(const unsigned char* Buf) noexcept
{
    // Checked before Create, so a rejected buffer leaves the point as it was; the doubles are
    // taken as they come.
    if (!IsValidHeightDefinition(Buf[32]))
        return false;
    Create(GetDouble(Buf), GetDouble(Buf + 8), GetDouble(Buf + 16), GetDouble(Buf + 24),
           static_cast<THeightDefinition>(Buf[32]));
    return true;
}

bool WriteGeoPoint(QIODevice* Device, const TGeoPoint& P)
{
    unsigned char Buf[TGeoPoint::StreamSize];
    P.WriteBytes(Buf);
    // Any count other than 33, including the -1 of a write error, gives false.
    return Device && Device->write(reinterpret_cast<const char*>(Buf), sizeof Buf) == sizeof Buf;
}

bool ReadGeoPoint(QIODevice* Device, TGeoPoint& P)
{
    unsigned char Buf[TGeoPoint::StreamSize];
    // P is touched only after all 33 bytes arrived.
    if (!Device || Device->read(reinterpret_cast<char*>(Buf), sizeof Buf) != sizeof Buf)
        return false;
    return P.ReadBytes(Buf);
}

// ---------------------------------------------------------------------------
// Segments with heights

void TGeoLine::InterpolateHeights(TGeoPoint& P) const noexcept
{
    // P1's heights are the start and what a degenerate line leaves. Example: P1 (0, 0) z = 10, P2
    // (10, 0) z = 20: P = (5, 3) has its foot at (5, 0), S = 5, z = 15; P = (-2, 1) has its foot
    // behind P1, z = 8.
    P.z = P1.z;
    P.g = P1.g;
    if (!IsGreater(Length(), 0.0, 1e-6))
        return;
    const TRLine L = ToRLine();
    TRPoint F;
    L.DistanceToCarrier(P.Pos(), F);
    const TRLine ToFoot{P1.Pos(), F};
    // Measured to the foot, so P's sideways offset does not change its heights.
    const double S = ToFoot.Length();
    // Ahead of P1 the heights grow along the slope, behind it they run back.
    const double Dir = IsEqual(L.Angle(), ToFoot.Angle(), 1e-6) ? 1.0 : -1.0;
    P.g = P1.g + Dir * SlopeG() * S;
    P.z = P1.z + Dir * SlopeZ() * S;
}

namespace {

// The point of Line's carrier at Pos, with the line's height definition and
// the heights there.
TGeoPoint PointOnCarrier(const TGeoLine& Line, const TRPoint& Pos) noexcept
{
    TGeoPoint R;
    R.SetPos(Pos);
    R.HeightDef = Line.P1.HeightDef;
    Line.InterpolateHeights(R);
    return R;
}

} // namespace

TGeoPoint TGeoLine::ClosestPoint(const TGeoPoint& P, double& Dist) const noexcept
{
    return PointOnCarrier(*this, ToRLine().ClosestPoint(P.Pos(), Dist));
}

TGeoPoint TGeoLine::ClosestPointXY(const TRPoint& P, double& Dist) const noexcept
{
    TGeoPoint Q;
    Q.Create(P.x, P.y, 0, 0, hdRelative);
    return ClosestPoint(Q, Dist);
}

TGeoPoint TGeoLine::PointAtDistance(double D) const noexcept
{
    return PointOnCarrier(*this, ToRLine().PointAtDistance(D));
}

TGeoPoint TGeoLine::PointAtDistanceFromEnd(double D) const noexcept
{
    return PointOnCarrier(*this, ToRLine().PointAtDistanceFromEnd(D));
}

TGeoPoint TGeoLine::PointAtDistance3D(double D) const noexcept
{
    // The fraction of the 3D length is applied to x, y, z and g alike. Example: hdAbsolute P1 (0,
    // 0) z = 0, P2 (3, 0) z = 4: Length3D = 5, D = 2.5 gives F = 0.5 and (1.5, 0) at z = 2.
    const double L = Length3D();
    if (!IsGreater(L, 0.0, 1e-6))
        return P1;
    const TGeoPoint Q = P2.Subtract(P1);
    const double F = D / L;
    TGeoPoint R;
    R.Create(P1.x + F * Q.x, P1.y + F * Q.y, P1.z + F * Q.z, P1.g + F * Q.g, P1.HeightDef);
    return R;
}

namespace {

// Height and ground level of Line at Pos, linear along the line, extrapolated
// behind P1.
void HeightsAt(const TGeoLine& Line, const TRPoint& Pos, double& Z, double& G) noexcept
{
    const double Ux = Line.P1.x - Pos.x, Uy = Line.P1.y - Pos.y;
    const double Wx = Line.P1.x - Line.P2.x, Wy = Line.P1.y - Line.P2.y;
    const double D = Pos.DistanceTo(Line.P1.Pos());
    // Pos lies behind P1 when it is on the other side of P1 from P2 in x or y. Example: P1 (0, 0),
    // P2 (10, 0), Pos (-2, 0): Ux = 2, Wx = -10, so Dir = -1.
    const double Dir = (Ux * Wx < 0 || Uy * Wy < 0) ? -1.0 : 1.0;
    Z = Line.P1.z + Dir * Line.SlopeZ() * D;
    G = Line.P1.g + Dir * Line.SlopeG() * D;
}

} // namespace

TLineIntersectionInfo TGeoLine::Intersect(const TGeoLine& Other) const noexcept
{
    TLineIntersectionInfo I = ToRLine().Intersect(Other.ToRLine());
    I.Hd1 = P1.HeightDef;
    I.Hd2 = Other.P1.HeightDef;
    // Without a crossing or contact the heights stay 0 and -20000.
    if (!I.DoIntersect && !I.DoConnect)
        return I;
    HeightsAt(*this, I.Pos, I.Z1, I.G1);
    HeightsAt(Other, I.Pos, I.Z2, I.G2);
    // Heights are compared as stored, whatever the two height definitions.
    I.SameHeight = IsEqual(I.Z1, I.Z2, 1e-6) && IsEqual(I.G1, I.G2, 1e-6);
    return I;
}

TLineIntersectionInfo TGeoLine::IntersectRLine(const TRLine& Other) const noexcept
{
    TGeoLine L;
    L.P1.Create(Other.P1.x, Other.P1.y, 0, 0, hdRelative);
    L.P2.Create(Other.P2.x, Other.P2.y, 0, 0, hdRelative);
    return Intersect(L);
}

namespace {

void MoveNearerEnd(TGeoLine& Line, const TLineIntersectionInfo& I) noexcept
{
    // A tie moves P2. The end takes this line's heights at Pos for either line, keeping its own
    // definition.
    const bool First = Line.P1.DistanceToPoint(I.Pos) < Line.P2.DistanceToPoint(I.Pos);
    TGeoPoint& End = First ? Line.P1 : Line.P2;
    End.Create(I.Pos.x, I.Pos.y, I.Z1, I.G1, End.HeightDef);
}

} // namespace

bool TGeoLine::ExtendToIntersection(TGeoLine& Other) noexcept
{
    const TLineIntersectionInfo I = Intersect(Other);
    const bool Result = I.DoIntersect && !I.DoCross;
    // Otherwise each line's nearer end goes to Pos, also for a line that already holds Pos inside
    // it, which is then shortened.
    if (Result && !I.DoConnect) {
        MoveNearerEnd(*this, I);
        MoveNearerEnd(Other, I);
    }
    return Result;
}

double TGeoLine::DistanceTo3D(const TGeoPoint& P) const noexcept
{
    // Absolute heights: a vertex with unknown ground level counts at -20000.
    const TVector3D V{P.x, P.y, P.GetHeightAbsolute()};
    const TVector3D A{P1.x, P1.y, P1.GetHeightAbsolute()};
    const TVector3D B{P2.x, P2.y, P2.GetHeightAbsolute()};
    return V.DistanceToSegment(Segment3D(A, B));
}

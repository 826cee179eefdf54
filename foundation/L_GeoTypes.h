#pragma once
// Geometry value records: planar points, segments and rectangles, segment
// intersection, rays, wedges and angular ranges, and 3D vertices and
// segments with height definitions.
//
// Plain values without heap storage or identity. The small operations the
// geometry code calls in its inner loops are inline here; none allocates.
// Angles are radians; a direction lies in [0, 2 pi), 0 along +x, counter-
// clockwise with y pointing up.
//
// Tolerances are fixed per operation: 1e-6 per coordinate for point
// identity and zero lengths, 1e-10 for containment and angle ranges, and
// relative ones built from ULP (the spacing of doubles at a coordinate).

#include "foundation/L_Calc.h"
#include "foundation/L_EnumSet.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <vector>

class QIODevice;

constexpr double GeoPi = std::numbers::pi;
constexpr double GeoTwoPi = 2.0 * std::numbers::pi;

// The ground level of a vertex whose ground level is not known.
constexpr double NoGroundLevel = -20000.0;

// Side of a point with respect to a directed segment (left is counter-
// clockwise with y up).
enum TRelativePosition : std::uint8_t { rpLeft, rpRight, rpOnLine };

// Boolean operation of the polygon clipper.
enum TClipMode : std::uint8_t { cmIntersect, cmDifference, cmXOR, cmUnion };

// How the height z of a vertex relates to its ground level g. Stored as one
// byte in vertex records.
enum THeightDefinition : std::uint8_t {
    hdRelative,
    hdAbsolute,
    hdRelativeObject,
    hdUserDefined,
    hdNoHeight
};

constexpr bool IsValidHeightDefinition(std::uint8_t Value) noexcept { return Value <= hdNoHeight; }

// A set of height definitions.
using THeightDefinitionSet = TEnumSet<THeightDefinition, std::uint8_t>;

struct TGeoPoint;

// ---------------------------------------------------------------------------
// TRPoint

struct TRPoint {
    double x = 0, y = 0;

    void Create(double AX, double AY) noexcept
    {
        x = AX;
        y = AY;
    }
    void Clear() noexcept { x = y = 0; }
    void Move(double dx, double dy) noexcept
    {
        x += dx;
        y += dy;
    }
    static TRPoint Subtract(const TRPoint& A, const TRPoint& B) noexcept { return {A.x - B.x, A.y - B.y}; }

    bool SameAs(const TRPoint& Other, double Eps) const noexcept
    {
        return IsEqual(x, Other.x, Eps) && IsEqual(y, Other.y, Eps);
    }
    // 0 when both coordinates agree within 1e-6.
    double DistanceTo(const TRPoint& Other) const noexcept
    {
        if (SameAs(Other, 1e-6))
            return 0.0;
        const double dx = Other.x - x, dy = Other.y - y;
        return std::sqrt(dx * dx + dy * dy);
    }
    inline double AngleTo(const TRPoint& Other) const noexcept;
    TRPoint PointAtAngle(double Angle, double Dist) const noexcept
    {
        return {x + Dist * std::cos(Angle), y + Dist * std::sin(Angle)};
    }
    // Counter-clockwise for positive angles about Center; a point within 1e-6
    // of the centre lands on it.
    void RotateRad(const TRPoint& Center, double Angle) noexcept;
    void RotateDeg(const TRPoint& Center, double Degrees) noexcept
    {
        RotateRad(Center, Degrees * 0.017453292519943295);
    }
    // The larger ULP of x and y: the relative tolerance of this point.
    double ULP() const noexcept { return std::max(::ULP(x), ::ULP(y)); }
};

inline TRPoint RPoint(double x, double y) noexcept { return {x, y}; }

// Signed area of the triangle a, b, c: positive when counter-clockwise.
inline double TriangleSignedArea(const TRPoint& a, const TRPoint& b, const TRPoint& c) noexcept
{
    return (a.x * b.y - a.y * b.x + a.y * c.x - a.x * c.y + b.x * c.y - b.y * c.x) * 0.5;
}

struct TRRect;

// ---------------------------------------------------------------------------
// TRLine: a directed segment from P1 to P2.

struct TLineIntersectionInfo;

struct TRLine {
    TRPoint P1, P2;

    // Distance P1 to P2; 0 when they agree within 1e-6 per coordinate.
    double Length() const noexcept { return P1.DistanceTo(P2); }

    // Direction P1 -> P2 in [0, 2 pi). A vertical segment (x equal within
    // 1e-6) gives pi/2 upwards and 3 pi/2 otherwise, coincident points too.
    double Angle() const noexcept
    {
        double A;
        if (IsEqual(P1.x, P2.x, 1e-6))
            A = IsGreater(P2.y, P1.y, 1e-6) ? GeoPi / 2 : -GeoPi / 2;
        else
            A = std::atan2(P2.y - P1.y, P2.x - P1.x);
        if (A < 0)
            A += GeoTwoPi;
        return A;
    }

    void Reverse() noexcept
    {
        const TRPoint T = P1;
        P1 = P2;
        P2 = T;
    }
    void Move(double dx, double dy) noexcept
    {
        P1.Move(dx, dy);
        P2.Move(dx, dy);
    }
    double ULP() const noexcept { return std::max(P1.ULP(), P2.ULP()); }

    // Closest: the point of the segment nearest to P; Foot: the perpendicular
    // foot of P on the carrier line. True when Closest is an end point (the
    // foot lies outside the segment, or the segment is degenerate).
    bool Projection(const TRPoint& P, TRPoint& Closest, TRPoint& Foot) const noexcept
    {
        double E = std::max(ULP(), P.ULP());
        const double Len = Length();
        const double L2 = Len * Len;
        E = std::max(E, ::ULP(L2));
        if (IsEqual(L2, 0.0, E)) {
            Foot = P1;
            Closest = P1;
            return true;
        }
        const double Vx = P.x - P1.x, Vy = P.y - P1.y;
        const double Wx = P2.x - P1.x, Wy = P2.y - P1.y;
        const double Dot = Vx * Wx + Vy * Wy;
        E = 4 * std::max(E, ::ULP(Dot));
        const double t = Dot / L2;
        Foot = {P1.x + t * Wx, P1.y + t * Wy};
        if (IsLess(t, 0.0, E)) {
            Closest = P1;
            return true;
        }
        if (IsGreater(t, 1.0, E)) {
            Closest = P2;
            return true;
        }
        Closest = Foot;
        return false;
    }
    TRPoint ClosestPoint(const TRPoint& P) const noexcept
    {
        TRPoint Closest, Foot;
        Projection(P, Closest, Foot);
        return Closest;
    }
    TRPoint ClosestPoint(const TRPoint& P, double& Dist) const noexcept
    {
        const TRPoint Closest = ClosestPoint(P);
        Dist = P.DistanceTo(Closest);
        return Closest;
    }
    TRPoint PerpendicularFoot(const TRPoint& P) const noexcept
    {
        TRPoint Closest, Foot;
        Projection(P, Closest, Foot);
        return Foot;
    }
    double DistanceTo(const TRPoint& P) const noexcept { return P.DistanceTo(ClosestPoint(P)); }
    double DistanceTo(const TRPoint& P, TRPoint& Closest) const noexcept
    {
        Closest = ClosestPoint(P);
        return P.DistanceTo(Closest);
    }
    // Distance to the infinite carrier line.
    double DistanceToCarrier(const TRPoint& P) const noexcept { return P.DistanceTo(PerpendicularFoot(P)); }
    double DistanceToCarrier(const TRPoint& P, TRPoint& Foot) const noexcept
    {
        Foot = PerpendicularFoot(P);
        return P.DistanceTo(Foot);
    }
    // True when the foot of P lies on the segment (Closest and Foot agree
    // within 1e-6); Dist is the distance from P to the foot.
    bool FootOnSegment(const TRPoint& P, double& Dist) const noexcept
    {
        TRPoint Closest, Foot;
        Projection(P, Closest, Foot);
        Dist = P.DistanceTo(Foot);
        return Closest.SameAs(Foot, 1e-6);
    }
    bool ContainsPoint(const TRPoint& P) const noexcept
    {
        return IsEqual(DistanceTo(P), 0.0, std::sqrt(ULP()));
    }
    bool HasEndPoint(const TRPoint& P, double Eps) const noexcept
    {
        return P1.SameAs(P, Eps) || P2.SameAs(P, Eps);
    }
    // P1, or P2 when it is strictly nearer.
    TRPoint NearestEndPoint(const TRPoint& P) const noexcept
    {
        double Dist;
        return NearestEndPoint(P, Dist);
    }
    TRPoint NearestEndPoint(const TRPoint& P, double& Dist) const noexcept
    {
        const double D1 = P.DistanceTo(P1), D2 = P.DistanceTo(P2);
        if (D2 < D1) {
            Dist = D2;
            return P2;
        }
        Dist = D1;
        return P1;
    }
    // P1, or P2 when it is strictly farther.
    TRPoint FarthestEndPoint(const TRPoint& P, double& Dist) const noexcept
    {
        const double D1 = P.DistanceTo(P1), D2 = P.DistanceTo(P2);
        if (D2 > D1) {
            Dist = D2;
            return P2;
        }
        Dist = D1;
        return P1;
    }
    TRelativePosition RelativePosition(const TRPoint& P) const noexcept
    {
        const double E = std::sqrt(std::max(ULP(), P.ULP()));
        const double C = (P2.x - P1.x) * (P.y - P1.y) - (P2.y - P1.y) * (P.x - P1.x);
        if (IsEqual(C, 0.0, E))
            return rpOnLine;
        return C > 0 ? rpLeft : rpRight;
    }
    // The point at distance D from P1 towards P2 on the carrier line (D may
    // be negative or beyond P2); P1 for a segment of length 0.
    TRPoint PointAtDistance(double D) const noexcept
    {
        const double L = Length();
        if (!IsGreater(L, 0.0, 1e-6))
            return P1;
        const double F = D / L;
        return {P1.x + (P2.x - P1.x) * F, P1.y + (P2.y - P1.y) * F};
    }
    TRPoint PointAtDistanceFromEnd(double D) const noexcept { return TRLine{P2, P1}.PointAtDistance(D); }
    // The segment moved sideways by D, positive D to the right of P1 -> P2.
    TRLine ParallelLine(double D) const noexcept
    {
        if (P1.SameAs(P2, 1e-6))
            return *this;
        const double A = Angle();
        const double Sx = D * std::sin(A), Sy = -D * std::cos(A);
        return {{P1.x + Sx, P1.y + Sy}, {P2.x + Sx, P2.y + Sy}};
    }
    // Mirror image of P in the carrier line; false (M = P) for a degenerate
    // segment or a point on the carrier line.
    bool MirrorPoint(const TRPoint& P, TRPoint& M) const noexcept;
    // The same two end points in either order, each within Eps.
    bool SameAs(const TRLine& Other, double Eps) const noexcept
    {
        return (P1.SameAs(Other.P1, Eps) && P2.SameAs(Other.P2, Eps)) ||
               (P1.SameAs(Other.P2, Eps) && P2.SameAs(Other.P1, Eps));
    }
    // y of the carrier line at X (y1 for a vertical segment); x at Y (x1 for a
    // horizontal segment).
    double YAtX(double X) const noexcept;
    double XAtY(double Y) const noexcept;
    // Area of the trapezoid between the segment and the line y = Level; 0 when
    // Level lies above either end.
    double AreaAboveLevel(double Level) const noexcept
    {
        if (Level > P1.y || Level > P2.y)
            return 0.0;
        return std::fabs(P1.x - P2.x) * (std::min(P1.y, P2.y) - Level) +
               std::fabs((P1.x - P2.x) * (P1.y - P2.y) * 0.5);
    }

    inline TRRect ToRect() const noexcept;

    // Classification of this segment (the first) against Other.
    TLineIntersectionInfo Intersect(const TRLine& Other) const noexcept;
    // The carrier lines are not parallel; P is their crossing.
    bool LineIntersection(const TRLine& Other, TRPoint& P) const noexcept;
    bool LineIntersection(const TRLine& Other) const noexcept;
    // The segments cross properly (touching at an end point is no crossing).
    bool Crosses(const TRLine& Other, TRPoint& P) const noexcept;
    bool Crosses(const TRLine& Other) const noexcept;
    // The angular range under which the segment is seen from P; the result
    // is its width.
    double AngleRangeFrom(const TRPoint& P, double& StartAngle, double& EndAngle) const noexcept;
};

inline TRLine RLine(const TRPoint& P1, const TRPoint& P2) noexcept { return {P1, P2}; }

inline double TRPoint::AngleTo(const TRPoint& Other) const noexcept { return TRLine{*this, Other}.Angle(); }

inline TRelativePosition OppositeSide(TRelativePosition Side) noexcept
{
    switch (Side) {
    case rpLeft:
        return rpRight;
    case rpRight:
        return rpLeft;
    default:
        return Side;
    }
}

// ---------------------------------------------------------------------------
// TRRect: two corners (x1, y1) and (x2, y2) kept in the order given until
// normalised. Orientation codes: 0 = P1 lower left (normalised), 1 = P1 upper
// left, 2 = P1 lower right, 3 = P1 upper right.

struct TRRect {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    TRPoint P1() const noexcept { return {x1, y1}; }
    TRPoint P2() const noexcept { return {x2, y2}; }
    // Names of the corners in the normalised order (nothing checks it).
    TRPoint BottomLeft() const noexcept { return P1(); }
    TRPoint BL() const noexcept { return P1(); }
    TRPoint TopRight() const noexcept { return P2(); }
    TRPoint TR() const noexcept { return P2(); }
    void SetP1(const TRPoint& P) noexcept
    {
        x1 = P.x;
        y1 = P.y;
    }
    void SetP2(const TRPoint& P) noexcept
    {
        x2 = P.x;
        y2 = P.y;
    }

    void Create(const TRPoint& A, const TRPoint& B) noexcept { CreateCoords(A.x, A.y, B.x, B.y); }
    void CreateCoords(double AX1, double AY1, double AX2, double AY2) noexcept
    {
        x1 = AX1;
        y1 = AY1;
        x2 = AX2;
        y2 = AY2;
    }
    void Clear() noexcept { x1 = y1 = x2 = y2 = 0; }
    TRRect Copy() const noexcept { return *this; }
    void AssignNormalized(const TRRect& Other) noexcept
    {
        *this = Other;
        Normalize();
    }
    TRLine ToLine() const noexcept { return {P1(), P2()}; }

    double MinX() const noexcept { return std::min(x1, x2); }
    double MaxX() const noexcept { return std::max(x1, x2); }
    double MinY() const noexcept { return std::min(y1, y2); }
    double MaxY() const noexcept { return std::max(y1, y2); }
    double Width() const noexcept { return std::fabs(x1 - x2); }
    double Height() const noexcept { return std::fabs(y1 - y2); }
    double Area() const noexcept { return Width() * Height(); }
    // Width / Height; the largest finite double for a height of 0 (1e-6).
    double AspectRatio() const noexcept { return IsGreater(Height(), 0.0, 1e-6) ? Width() / Height() : DBL_MAX; }
    TRPoint Center() const noexcept { return {(x1 + x2) * 0.5, (y1 + y2) * 0.5}; }
    // Half the diagonal: the radius of the circle through the corners.
    double Radius() const noexcept { return Center().DistanceTo(P1()); }
    TRPoint LowerLeft() const noexcept { return {MinX(), MinY()}; }
    TRPoint UpperLeft() const noexcept { return {MinX(), MaxY()}; }
    TRPoint UpperRight() const noexcept { return {MaxX(), MaxY()}; }
    TRPoint LowerRight() const noexcept { return {MaxX(), MinY()}; }
    TRLine LeftSide() const noexcept { return {LowerLeft(), UpperLeft()}; }
    TRLine RightSide() const noexcept { return {LowerRight(), UpperRight()}; }
    TRLine BottomSide() const noexcept { return {LowerLeft(), LowerRight()}; }
    TRLine TopSide() const noexcept { return {UpperLeft(), UpperRight()}; }

    int Orientation() const noexcept
    {
        if (x1 <= x2)
            return y1 <= y2 ? 0 : 1;
        return y1 <= y2 ? 2 : 3;
    }
    // Reorders the corners to the given code; any other code clears.
    void SetOrientation(int Code) noexcept
    {
        const double X0 = MinX(), X1 = MaxX(), Y0 = MinY(), Y1 = MaxY();
        switch (Code) {
        case 0:
            CreateCoords(X0, Y0, X1, Y1);
            break;
        case 1:
            CreateCoords(X0, Y1, X1, Y0);
            break;
        case 2:
            CreateCoords(X1, Y0, X0, Y1);
            break;
        case 3:
            CreateCoords(X1, Y1, X0, Y0);
            break;
        default:
            Clear();
        }
    }
    void Normalize() noexcept { SetOrientation(0); }

    // Grow to hold P (or both corners of R), keeping the orientation code.
    void IncludePoint(const TRPoint& P) noexcept { IncludeWithCode(P, Orientation()); }
    void IncludeRect(const TRRect& R) noexcept
    {
        const int Code = Orientation();
        IncludeWithCode(R.P1(), Code);
        IncludeWithCode(R.P2(), Code);
    }
    // Growth of a normalised rectangle.
    void Extend(const TRPoint& P) noexcept
    {
        x1 = std::min(x1, P.x);
        x2 = std::max(x2, P.x);
        y1 = std::min(y1, P.y);
        y2 = std::max(y2, P.y);
    }

    // Overlap or touch, exact comparisons.
    bool Intersects(const TRRect& R) const noexcept
    {
        return !(MaxX() < R.MinX() || MinX() > R.MaxX() || MaxY() < R.MinY() || MinY() > R.MaxY());
    }
    // R lies inside, tolerance 1e-10.
    bool ContainsRect(const TRRect& R) const noexcept
    {
        return IsGreaterOrEqual(R.MinX(), MinX(), 1e-10) && IsLessOrEqual(R.MaxX(), MaxX(), 1e-10) &&
               IsGreaterOrEqual(R.MinY(), MinY(), 1e-10) && IsLessOrEqual(R.MaxY(), MaxY(), 1e-10);
    }
    // The border counts as inside, tolerance 1e-10.
    bool ContainsPoint(const TRPoint& P) const noexcept
    {
        return !(IsLess(P.x, MinX(), 1e-10) || IsGreater(P.x, MaxX(), 1e-10) || IsLess(P.y, MinY(), 1e-10) ||
                 IsGreater(P.y, MaxY(), 1e-10));
    }
    // 0 inside, else the distance to the nearest side.
    double DistanceTo(const TRPoint& P) const noexcept
    {
        if (ContainsPoint(P))
            return 0.0;
        double D = LeftSide().DistanceTo(P);
        D = std::min(D, RightSide().DistanceTo(P));
        D = std::min(D, TopSide().DistanceTo(P));
        return std::min(D, BottomSide().DistanceTo(P));
    }
    double MaxCornerDistance(const TRPoint& P) const noexcept
    {
        return std::max({P.DistanceTo(LowerLeft()), P.DistanceTo(UpperLeft()), P.DistanceTo(UpperRight()),
                         P.DistanceTo(LowerRight())});
    }
    // The same rectangle whatever the corner order (1e-6).
    bool SameAs(const TRRect& R) const noexcept
    {
        TRRect C = R;
        C.SetOrientation(Orientation());
        return P1().SameAs(C.P1(), 1e-6) && P2().SameAs(C.P2(), 1e-6);
    }

    // The angular range under which the rectangle is seen from P (a full
    // turn from inside); the result is its width.
    double AngleRangeFrom(const TRPoint& P, double& StartAngle, double& EndAngle) const noexcept;

private:
    void IncludeWithCode(const TRPoint& P, int Code) noexcept
    {
        if (Code == 0 || Code == 1) {
            x1 = std::min(x1, P.x);
            x2 = std::max(x2, P.x);
        } else {
            x1 = std::max(x1, P.x);
            x2 = std::min(x2, P.x);
        }
        if (Code == 0 || Code == 2) {
            y1 = std::min(y1, P.y);
            y2 = std::max(y2, P.y);
        } else {
            y1 = std::max(y1, P.y);
            y2 = std::min(y2, P.y);
        }
    }
};

inline TRRect RRect(const TRPoint& P1, const TRPoint& P2) noexcept { return {P1.x, P1.y, P2.x, P2.y}; }
inline TRRect RRectCoords(double x1, double y1, double x2, double y2) noexcept { return {x1, y1, x2, y2}; }
inline TRRect TRLine::ToRect() const noexcept { return RRect(P1, P2); }

// ---------------------------------------------------------------------------
// TPointComparer: orders points by x, then y. Differences within FEps count
// as equal (an FEps of 0 stands for 1e-12).

class TPointComparer {
public:
    explicit TPointComparer(double Eps) noexcept : FEps(Eps) {}

    int Compare(const TRPoint& Left, const TRPoint& Right) const noexcept
    {
        const double T = FEps != 0.0 ? FEps : 1e-12;
        const double dx = Left.x - Right.x;
        if (!(dx == 0.0 || std::fabs(dx) <= T))
            return dx < 0 ? -1 : 1;
        const double dy = Left.y - Right.y;
        if (dy == 0.0 || std::fabs(dy) <= T)
            return 0;
        return dy < 0 ? -1 : 1;
    }
    double Eps() const noexcept { return FEps; }

private:
    double FEps;
};

std::shared_ptr<TPointComparer> CreatePointComparer(double Eps);

// ---------------------------------------------------------------------------
// Segment intersection result.

struct TLineIntersectionInfo {
    TRPoint Pos{-999999999.0, -999999999.0};   // meaningful with DoIntersect or DoConnect
    double Z1 = 0, Z2 = 0;                      // heights at Pos on the first and second segment
    double G1 = NoGroundLevel, G2 = NoGroundLevel;   // ground levels at Pos
    THeightDefinition Hd1 = hdRelative, Hd2 = hdRelative;
    bool DoIntersect = false;        // carriers not parallel; Pos is their crossing
    bool DoCross = false;            // proper crossing inside both, at no end point
    bool DoConnect = false;          // touching at an end point or a shared end point
    bool DoOverlap = false;          // the same segment, either direction
    bool DoOverlapPartial = false;   // parallel, an end point inside the other segment
    bool DoConnectEndPoints = false; // carriers cross at an end point shared by both
    bool SameHeight = false;         // Z and G agree at Pos (height segments only)

    void Clear() noexcept { *this = TLineIntersectionInfo(); }
    inline TGeoPoint Point1() const noexcept;
    inline TGeoPoint Point2() const noexcept;
};

// Brings A into (-pi, pi] by whole turns. A non-finite angle gives NaN.
double NormalizeAngle(double A) noexcept;

// A lies in the counter-clockwise range from StartAngle to EndAngle. A range
// of a full turn (1e-10) holds every angle.
bool AngleInRange(double A, double StartAngle, double EndAngle) noexcept;

// ---------------------------------------------------------------------------
// TRay: a finite ray is the segment FLine; an infinite one uses FLine for its
// start P1 and its direction (for distances it stands for the whole carrier
// line, for intersections for the half-line ahead of P1).

struct TRay {
    TRLine FLine;
    bool FInfinite = false;

    static TRay Create(const TRLine& Line) noexcept { return {Line, false}; }
    static TRay CreatePoints(const TRPoint& P1, const TRPoint& P2) noexcept { return {{P1, P2}, false}; }
    static TRay CreateDirected(const TRPoint& P, double Angle, double Length) noexcept
    {
        return {{P, P.PointAtAngle(Angle, Length)}, false};
    }
    static TRay CreateInfinite(const TRPoint& P, double Angle) noexcept
    {
        TRay R = CreateDirected(P, Angle, 100);
        R.FInfinite = true;
        return R;
    }

    double DistanceTo(const TRPoint& P) const noexcept
    {
        return FInfinite ? FLine.DistanceToCarrier(P) : FLine.DistanceTo(P);
    }
    // 0 when the ray and the segment meet.
    double DistanceToLine(const TRLine& Line) const noexcept;
    bool Intersects(const TRLine& Line, TRPoint& P) const noexcept;
    bool Intersects(const TRLine& Line) const noexcept
    {
        TRPoint P;
        return Intersects(Line, P);
    }
    // The ray's direction lies in the range under which Rect is seen from
    // the start.
    bool PointsAtRect(const TRRect& Rect) const noexcept;
};

// ---------------------------------------------------------------------------
// TWedge: apex, direction and opening (radians); direction and the two
// bounding angles stored in (-pi, pi]. A wedge has no radius.

struct TWedge {
    TRPoint FApex;
    double FDirection = 0;
    double FOpening = 0;
    double FStartAngle = 0;
    double FEndAngle = 0;

    static TWedge Create(const TRPoint& Apex, double Direction, double Opening) noexcept;
    // The wedge and the rectangle share a direction seen from the apex.
    bool IntersectsRect(const TRRect& Rect) const noexcept;
};

// ---------------------------------------------------------------------------
// TGeoPoint: packed 33-byte vertex. Under hdAbsolute z is the absolute
// height, under hdNoHeight there is none, otherwise z is the height above
// the ground level g. g = -20000 (within 1e-6) means no ground level known.
//
// The members are unaligned: never bind a reference or pointer to one of
// them (copy the value instead).

#pragma pack(push, 1)
struct TGeoPoint {
    double x = 0, y = 0, z = 0, g = 0;
    THeightDefinition HeightDef = hdRelative;

    // Bytes of a vertex in a file: <x><y><z><g> little-endian doubles, then
    // the height definition byte.
    static constexpr int StreamSize = 33;

    void Create(double AX, double AY, double AZ, double AG, THeightDefinition AHeightDef) noexcept
    {
        x = AX;
        y = AY;
        z = AZ;
        g = AG;
        HeightDef = AHeightDef;
    }
    // Sets x, y and z only.
    void Create(double AX, double AY, double AZ) noexcept
    {
        x = AX;
        y = AY;
        z = AZ;
    }
    void Clear() noexcept { Create(0, 0, 0, NoGroundLevel, hdRelative); }

    TRPoint Pos() const noexcept { return {x, y}; }
    void SetPos(const TRPoint& P) noexcept
    {
        x = P.x;
        y = P.y;
    }
    void SetZ(double AZ) noexcept { z = AZ; }
    void SetG(double AG) noexcept { g = AG; }

    // Adds the offsets; g is raised to -20000 when it falls below it.
    void Move(double dx, double dy, double dz, double dg) noexcept
    {
        x += dx;
        y += dy;
        z += dz;
        const double NewG = g + dg;
        g = NewG < NoGroundLevel ? NoGroundLevel : NewG;
    }
    void RotateRad(const TRPoint& Center, double Angle) noexcept
    {
        TRPoint P = Pos();
        P.RotateRad(Center, Angle);
        SetPos(P);
    }
    void RotateDeg(const TRPoint& Center, double Degrees) noexcept
    {
        TRPoint P = Pos();
        P.RotateDeg(Center, Degrees);
        SetPos(P);
    }
    // Per-field difference with this point's height definition.
    TGeoPoint Subtract(const TGeoPoint& Other) const noexcept
    {
        TGeoPoint R;
        R.Create(x - Other.x, y - Other.y, z - Other.z, g - Other.g, HeightDef);
        return R;
    }

    // Horizontal distances.
    double DistanceTo(const TGeoPoint& Other) const noexcept { return Pos().DistanceTo(Other.Pos()); }
    double DistanceToPoint(const TRPoint& P) const noexcept { return Pos().DistanceTo(P); }
    // Horizontal distance combined with the difference of absolute heights.
    double Distance3D(const TGeoPoint& Other) const noexcept
    {
        const double D = DistanceTo(Other);
        const double H = GetHeightAbsolute() - Other.GetHeightAbsolute();
        return std::sqrt(D * D + H * H);
    }

    bool GetGroundLevelValid() const noexcept { return !IsEqual(g, NoGroundLevel, 1e-6); }
    // hdAbsolute: z; hdNoHeight: 0; otherwise z + g (-20000 when g unknown).
    double GetHeightAbsolute() const noexcept
    {
        switch (HeightDef) {
        case hdAbsolute:
            return z;
        case hdNoHeight:
            return 0.0;
        default:
            return GetGroundLevelValid() ? z + g : NoGroundLevel;
        }
    }
    // hdAbsolute: z - g (-20000 when g unknown); hdNoHeight: 0; otherwise z.
    double GetHeightRelative() const noexcept
    {
        switch (HeightDef) {
        case hdAbsolute:
            return GetGroundLevelValid() ? z - g : NoGroundLevel;
        case hdNoHeight:
            return 0.0;
        default:
            return z;
        }
    }
    // Converts z (and g) so that the height is kept, then sets HeightDef. A
    // conversion that needs an unknown ground level leaves z as it is.
    void SetHeightDef(THeightDefinition NewDef) noexcept;
    // g = -20000 unless the height is user defined or there is none.
    void ClearGroundLevel() noexcept
    {
        if (HeightDef != hdUserDefined && HeightDef != hdNoHeight)
            g = NoGroundLevel;
    }
    // Position, ground level and absolute height each within Eps.
    bool SameAs(const TGeoPoint& Other, double Eps) const noexcept
    {
        return Pos().SameAs(Other.Pos(), Eps) && IsEqual(g, Other.g, Eps) &&
               IsEqual(GetHeightAbsolute(), Other.GetHeightAbsolute(), Eps);
    }

    // Field by field little-endian bytes (StreamSize of them).
    void WriteBytes(unsigned char* Buf) const noexcept;
    // Reads StreamSize bytes; false (point unchanged) when the height
    // definition byte is not a known definition.
    bool ReadBytes(const unsigned char* Buf) noexcept;
};
#pragma pack(pop)
static_assert(sizeof(TGeoPoint) == 33, "a vertex is 33 packed bytes");

using TGeoPointArray = std::vector<TGeoPoint>;

inline TGeoPoint GeoPoint(double x, double y, double z, double g) noexcept
{
    TGeoPoint P;
    P.Create(x, y, z, g, hdUserDefined);
    return P;
}
inline TGeoPoint GeoPointXYZ(double x, double y, double z) noexcept
{
    TGeoPoint P;
    P.Create(x, y, z, 0, hdRelative);
    return P;
}
inline TGeoPoint GeoPointXY(double x, double y) noexcept { return GeoPointXYZ(x, y, 0); }

// Writes the 33 bytes of a vertex at the device's position; false on a
// short write.
bool WriteGeoPoint(QIODevice* Device, const TGeoPoint& P);
// Reads the 33 bytes of a vertex; false (P unchanged) on a short read or an
// unknown height definition.
bool ReadGeoPoint(QIODevice* Device, TGeoPoint& P);

inline TGeoPoint TLineIntersectionInfo::Point1() const noexcept
{
    TGeoPoint P;
    P.Create(Pos.x, Pos.y, Z1, G1, Hd1);
    return P;
}
inline TGeoPoint TLineIntersectionInfo::Point2() const noexcept
{
    TGeoPoint P;
    P.Create(Pos.x, Pos.y, Z2, G2, Hd2);
    return P;
}

// ---------------------------------------------------------------------------
// TGeoLine: packed segment of two vertices (66 bytes). Its height definition,
// where one is needed, is that of P1.

#pragma pack(push, 1)
struct TGeoLine {
    TGeoPoint P1, P2;

    void Clear() noexcept
    {
        P1.Clear();
        P2.Clear();
    }
    void Reverse() noexcept
    {
        const TGeoPoint T = P1;
        P1 = P2;
        P2 = T;
    }
    TRLine ToRLine() const noexcept { return {P1.Pos(), P2.Pos()}; }
    // Corners as they are, not normalised.
    TRRect ToRRect() const noexcept { return {P1.x, P1.y, P2.x, P2.y}; }
    // Horizontal length.
    double Length() const noexcept { return ToRLine().Length(); }
    double Length3D() const noexcept
    {
        const double L = Length();
        const double H = P2.GetHeightAbsolute() - P1.GetHeightAbsolute();
        return std::sqrt(L * L + H * H);
    }
    // Slopes per horizontal length; 0 for a line of length 0 (1e-6).
    double SlopeZ() const noexcept
    {
        const double L = Length();
        return IsGreater(L, 0.0, 1e-6) ? (P2.z - P1.z) / L : 0.0;
    }
    double SlopeG() const noexcept
    {
        const double L = Length();
        return IsGreater(L, 0.0, 1e-6) ? (P2.g - P1.g) / L : 0.0;
    }
    double SlopeAbsolute() const noexcept
    {
        const double L = Length();
        return IsGreater(L, 0.0, 1e-6) ? (P2.GetHeightAbsolute() - P1.GetHeightAbsolute()) / L : 0.0;
    }
    // Direction of the height profile in [0, 2 pi).
    double InclinationAngle() const noexcept
    {
        return TRLine{{0.0, P1.GetHeightAbsolute()}, {Length(), P2.GetHeightAbsolute()}}.Angle();
    }

    // Sets z and g of P from its x, y, linearly along the line and beyond
    // both ends; P's height definition is left alone.
    void InterpolateHeights(TGeoPoint& P) const noexcept;
    TGeoPoint ClosestPoint(const TGeoPoint& P, double& Dist) const noexcept;
    TGeoPoint ClosestPointXY(const TRPoint& P, double& Dist) const noexcept;
    TGeoPoint PointAtDistance(double D) const noexcept;
    TGeoPoint PointAtDistanceFromEnd(double D) const noexcept;
    TGeoPoint MidPoint() const noexcept { return PointAtDistance(Length() / 2); }
    TGeoPoint PointAtDistance3D(double D) const noexcept;
    void Move(double dx, double dy) noexcept
    {
        P1.Move(dx, dy, 0, 0);
        P2.Move(dx, dy, 0, 0);
    }
    // Moved sideways by D (positive to the right); heights kept.
    TGeoLine ParallelLine(double D) const noexcept
    {
        const TRLine L = ToRLine().ParallelLine(D);
        TGeoLine R = *this;
        R.P1.SetPos(L.P1);
        R.P2.SetPos(L.P2);
        return R;
    }
    void SetHeightDef(THeightDefinition NewDef) noexcept
    {
        P1.SetHeightDef(NewDef);
        P2.SetHeightDef(NewDef);
    }
    TRelativePosition RelativePosition(const TRPoint& P) const noexcept { return ToRLine().RelativePosition(P); }
    bool SameAsXY(const TGeoLine& Other, double Eps) const noexcept
    {
        return ToRLine().SameAs(Other.ToRLine(), Eps);
    }
    bool SameAs(const TGeoLine& Other, double Eps) const noexcept
    {
        return (P1.SameAs(Other.P1, Eps) && P2.SameAs(Other.P2, Eps)) ||
               (P1.SameAs(Other.P2, Eps) && P2.SameAs(Other.P1, Eps));
    }
    // The planar intersection with the heights of both lines at Pos.
    TLineIntersectionInfo Intersect(const TGeoLine& Other) const noexcept;
    // Other taken as a line with z = g = 0 and hdRelative.
    TLineIntersectionInfo IntersectRLine(const TRLine& Other) const noexcept;
    // Moves the nearer end point of each line onto the carriers' crossing,
    // both with this line's heights there. True when the carriers cross
    // outside a proper crossing (also when the lines already touch, then
    // without changes).
    bool ExtendToIntersection(TGeoLine& Other) noexcept;
    // Distance in space from P, by absolute heights.
    double DistanceTo3D(const TGeoPoint& P) const noexcept;
};
#pragma pack(pop)
static_assert(sizeof(TGeoLine) == 66, "a height segment is 66 packed bytes");

inline TGeoLine GeoLine(const TGeoPoint& P1, const TGeoPoint& P2) noexcept { return {P1, P2}; }

#pragma once
// Small 3D vector arithmetic: vectors, segments given by origin and
// direction, angles between vectors and distances to lines.

#include <algorithm>
#include <cmath>

struct TSegment3D;

struct TVector3D {
    double x = 0, y = 0, z = 0;

    double Length() const noexcept { return std::sqrt(x * x + y * y + z * z); }
    double Dot(const TVector3D& V) const noexcept { return x * V.x + y * V.y + z * V.z; }

    static TVector3D Subtract(const TVector3D& A, const TVector3D& B) noexcept
    {
        return {A.x - B.x, A.y - B.y, A.z - B.z};
    }
    static TVector3D Translate(const TVector3D& A, const TVector3D& V) noexcept
    {
        return {A.x + V.x, A.y + V.y, A.z + V.z};
    }

    // Cosine of the angle between this vector and V, clamped to [-1, 1];
    // 0 when either vector is zero.
    double CosAngle(const TVector3D& V) const noexcept
    {
        const double Root = std::sqrt(Dot(*this) * V.Dot(V));
        if (Root == 0.0)
            return 0.0;
        return std::clamp(Dot(V) / Root, -1.0, 1.0);
    }

    double SinAngle(const TVector3D& V) const noexcept
    {
        const double C = CosAngle(V);
        return C * C < 1.0 ? std::sqrt(1.0 - C * C) : 0.0;
    }

    inline double DistanceToLine(const TSegment3D& S) const noexcept;
    inline double DistanceToSegment(const TSegment3D& S) const noexcept;
};

// A segment from Origin to Origin + Direction.
struct TSegment3D {
    TVector3D Origin;
    TVector3D Direction;
};

inline TSegment3D Segment3D(const TVector3D& A, const TVector3D& B) noexcept
{
    return {A, TVector3D::Subtract(B, A)};
}

// Distance to the infinite line through S.
inline double TVector3D::DistanceToLine(const TSegment3D& S) const noexcept
{
    const TVector3D W = Subtract(*this, S.Origin);
    return W.Length() * W.SinAngle(S.Direction);
}

// The smallest of the distance to the line through S and the distances to
// its two ends. That minimum always equals the distance to the infinite
// line, so the ends never limit it. Kept so on purpose: the 3D distance of a
// height segment (TGeoLine::DistanceTo3D) is defined by it and its callers
// rely on that value.
inline double TVector3D::DistanceToSegment(const TSegment3D& S) const noexcept
{
    const double ToOrigin = Subtract(*this, S.Origin).Length();
    const double ToEnd = Subtract(*this, Translate(S.Origin, S.Direction)).Length();
    return std::min({DistanceToLine(S), ToOrigin, ToEnd});
}

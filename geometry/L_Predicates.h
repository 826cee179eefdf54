#pragma once
// Orientation and in-circle tests whose sign is always right: a fast
// floating-point evaluation with a forward error bound, and an exact
// evaluation in floating-point expansions when the bound cannot decide.
// Cocircular and collinear inputs give exactly 0.

#include "foundation/L_GeoTypes.h"

#include <cmath>

namespace Predicates {

// Both tests are exact, and their fast filters sound, while every coordinate
// is 0 or has a binary exponent (std::ilogb) in [MinExponent, MaxExponent]:
// differences of coordinates and their products up to the fourth degree then
// neither overflow nor leave the normal range of doubles.
constexpr int MinExponent = -188;
constexpr int MaxExponent = 250;

// The power of two 2^Shift that moves coordinates whose non-zero magnitudes
// have binary exponents from Low to High (Low <= High) into that range: 0
// when they lie in it already, else the smallest move. False when they span
// more binary orders than the range holds.
inline bool ExactRangeShift(int Low, int High, int& Shift) noexcept
{
    Shift = 0;
    if (High - Low > MaxExponent - MinExponent)
        return false;
    if (High > MaxExponent)
        Shift = MaxExponent - High;
    else if (Low < MinExponent)
        Shift = MinExponent - Low;
    return true;
}

// (a.x - c.x)(b.y - c.y) - (a.y - c.y)(b.x - c.x) exactly in sign (the
// magnitude only when the fast path decides): positive when a, b, c run
// counterclockwise, 0 when collinear.
double Orient2DExact(const TRPoint& a, const TRPoint& b, const TRPoint& c) noexcept;
double InCircleExact(const TRPoint& a, const TRPoint& b, const TRPoint& c, const TRPoint& d) noexcept;

inline double Orient2D(const TRPoint& a, const TRPoint& b, const TRPoint& c) noexcept
{
    constexpr double Eps = 1.1102230246251565e-16; // 2^-53
    constexpr double ErrBound = (3.0 + 16.0 * Eps) * Eps;
    const double DetLeft = (a.x - c.x) * (b.y - c.y);
    const double DetRight = (a.y - c.y) * (b.x - c.x);
    const double Det = DetLeft - DetRight;
    double DetSum;
    if (DetLeft > 0.0) {
        if (DetRight <= 0.0)
            return Det;
        DetSum = DetLeft + DetRight;
    } else if (DetLeft < 0.0) {
        if (DetRight >= 0.0)
            return Det;
        DetSum = -DetLeft - DetRight;
    } else {
        return Det;
    }
    if (Det >= ErrBound * DetSum || -Det >= ErrBound * DetSum)
        return Det;
    return Orient2DExact(a, b, c);
}

// Positive when d lies inside the circle through the counterclockwise a, b, c;
// 0 when the four are cocircular.
inline double InCircle(const TRPoint& a, const TRPoint& b, const TRPoint& c, const TRPoint& d) noexcept
{
    constexpr double Eps = 1.1102230246251565e-16;
    constexpr double ErrBound = (10.0 + 96.0 * Eps) * Eps;
    const double adx = a.x - d.x, ady = a.y - d.y;
    const double bdx = b.x - d.x, bdy = b.y - d.y;
    const double cdx = c.x - d.x, cdy = c.y - d.y;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double alift = adx * adx + ady * ady;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double blift = bdx * bdx + bdy * bdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double clift = cdx * cdx + cdy * cdy;
    const double Det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    const double Permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    const double Bound = ErrBound * Permanent;
    if (Det > Bound || -Det > Bound)
        return Det;
    return InCircleExact(a, b, c, d);
}

} // namespace Predicates

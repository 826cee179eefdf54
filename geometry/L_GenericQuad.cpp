/*
 * Tests a quad-tree item's rectangle against a wedge: first the apex, then the distance band, then
 * the wedge's own rectangle test.
 */
#include "geometry/L_GenericQuad.h"

bool TGenericQuadItem::RectInWedge(const TRRect& R, const TWedge& Wedge, double MinDist, double MaxDist) noexcept
{
    if (R.ContainsPoint(Wedge.FApex))
        return true;
    const double d = Wedge.FApex.DistanceTo(R.Center());
    const double r = R.Radius();
    // A limit within 1e-10 of zero means no limit; otherwise the circle around R (centre distance
    // d, radius r) must overlap the band.
    const bool MaxOk = IsEqual(MaxDist, 0.0, 1e-10) || MaxDist >= d - r;
    const bool MinOk = IsEqual(MinDist, 0.0, 1e-10) || d + r >= MinDist;
    if (!(MaxOk && MinOk))
        return false;
    return Wedge.IntersectsRect(R);
}

/*
 * Builds parts as views on a geometry: a list gets one part per vertex of a point geometry, or
 * else one per segment, each part keeping its index.
 */
#include "geometry/L_GeoParts.h"

namespace {

TGeoPoint PlaceholderPoint() noexcept { return GeoPoint(-1e9, -1e9, 0, 0); }

} // namespace

// Validity is judged once, against the geometry's size at construction.
TGeometryPart::TGeometryPart(const TGeometry* aGeo, int aPartIndex)
    : FIndex(aPartIndex), FGeo(aGeo),
      FValid(aPartIndex >= 0 && aPartIndex < (aGeo->Shape() == gsPoint ? aGeo->Count() : aGeo->LineCount()))
{
}

TGeoPoint TGeometryPart::Point() const { return FValid ? FGeo->GetPoint(FIndex) : PlaceholderPoint(); }

TGeoLine TGeometryPart::Line() const
{
    if (FValid && FGeo->Shape() != gsPoint)
        return FGeo->GetLine(FIndex);
    // A part of a point geometry, or an invalid part, is a zero-length line, so its bounds are a
    // single point.
    const TGeoPoint P = Point();
    return {P, P};
}

TGeometryPartList::TGeometryPartList(const TGeometry* aGeo)
{
    if (aGeo)
        Add(aGeo);
}

void TGeometryPartList::Add(const TGeometry* aGeo)
{
    const int n = aGeo->Shape() == gsPoint ? aGeo->Count() : aGeo->LineCount();
    if (n > 0)
        FItems.reserve(FItems.size() + static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        FItems.push_back(std::make_unique<TGeometryPart>(aGeo, i));
}

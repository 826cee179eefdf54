// TGeometry: read-only queries (orientation, point in polygon, nearest
// vertex, side and point, points along the outline, centroid, equality,
// crossing search, level extremes and coordinate ranges).
#include "geometry/L_GeoInfo.h"

bool TGeometry::IsClockwise() const noexcept
{
    if (!Closed() || Count() < 3)
        return false;
    return ShoelaceSum() < 0;
}

#pragma once
// Our polygons as GEOS geometries, for the benchmarks that compare against
// GEOS (benchmark-only; never part of the program).

#include "geometry/L_GeoInfo.h"
#include "geometry/L_GeoInfoList.h"

#include <geos_c.h>

#include <vector>

// A closed ring through the vertices (the first repeated at the end).
inline GEOSGeometry* GeosRing(GEOSContextHandle_t H, const TGeometry& G)
{
    const unsigned n = static_cast<unsigned>(G.Count());
    GEOSCoordSequence* Seq = GEOSCoordSeq_create_r(H, n + 1, 2);
    for (unsigned i = 0; i <= n; ++i) {
        const TGeoPoint P = G.GetPoint(static_cast<int>(i % n));
        GEOSCoordSeq_setXY_r(H, Seq, i, P.x, P.y);
    }
    return GEOSGeom_createLinearRing_r(H, Seq);
}

// A polygon whose holes, joined in through bridges in our form, become rings
// of their own, as GEOS takes them.
inline GEOSGeometry* GeosPolygon(GEOSContextHandle_t H, const TGeometry& G)
{
    TGeometry Outline = G;
    TGeometryList Holes(true);
    Outline.ExtractHoles(&Holes);
    std::vector<GEOSGeometry*> Inner;
    for (const TGeometry* Hole : Holes.ItemValues())
        Inner.push_back(GeosRing(H, *Hole));
    return GEOSGeom_createPolygon_r(H, GeosRing(H, Outline), Inner.data(), static_cast<unsigned>(Inner.size()));
}

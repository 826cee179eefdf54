#pragma once
// The boundary rings of an area held as one vertex ring: a polygon whose
// holes are joined in through bridges of no width (out along a side, once
// round the hole and back along the same side), that may touch itself at a
// vertex, and may run out and back along a line (a spike).
//
// Formats that keep outlines and holes as rings of their own (shapefiles,
// simple features) want simple rings: each outline with the holes inside it,
// no bridge, no spike, no ring through a position twice.

#include "foundation/L_GeoTypes.h"

#include <vector>

class TGeometry;

// One simple ring, closed implicitly (its first vertex is not repeated).
struct TPolygonRing {
    TGeoPointArray Points;
    bool bHole = false;
};

// The rings of AArea: every outline clockwise, each followed by the holes
// that lie in it, counter-clockwise. Sides run both ways cancel (bridges,
// holes that share a side with each other or with the outline), a ring that
// comes back to a position it passed is split there, and vertices that
// step no further than the precision from the one before or where the ring
// turns back along a line are dropped (the precision: the grid clipping
// rounds an area of this extent to, and at least a few steps of the
// coordinates' own); pieces left without area go. The vertices kept are
// those of AArea, unchanged (positions compared exactly). The outline is the
// way of the largest ring: rings running the other way are holes. Empty for
// fewer than 3 vertices or no area.
std::vector<TPolygonRing> PolygonRings(const TGeometry& AArea);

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

#include <functional>
#include <vector>

class TGeometry;

// One simple ring, closed implicitly (its first vertex is not repeated).
struct TPolygonRing {
    TGeoPointArray Points;
    bool bHole = false;
};

// The rings of AArea: every outline clockwise, each followed by the holes
// that lie in it, counter-clockwise; valid as simple features (rings meet
// at single shared vertices, never along a side). Parts of the ring that
// touch where only one of them has a vertex are joined first: positions
// within a micrometre (or the precision, if coarser) are one, and a vertex
// that near a side is put into it, so that a hole on a side of its outline
// touches it at a shared vertex and a hole along a side shares that side.
// Then sides run both ways cancel (bridges, holes that share a side with
// each other or with the outline: a notch), a ring that comes back to a
// position it passed is split there (it leaves a position passed twice by
// the turn that keeps the area on the same hand, so that a hole touching
// its outline at two points parts it in two outlines), and vertices that
// step no further than the precision from the one before or where the ring
// turns back along a line are dropped (the precision: the grid clipping
// rounds an area of this extent to, and at least a few steps of the
// coordinates' own); pieces left without area go. The vertices kept are
// those of AArea, moved by no more than the joining. The outline is the way
// of the largest ring: rings running the other way are holes. Empty for
// fewer than 3 vertices or no area.
std::vector<TPolygonRing> PolygonRings(const TGeometry& AArea);

// The loops of ARing between its visits to a position it passed before, on
// a walk from vertex AStart once round and back to it: AVisit(Loop) with the
// indices of each loop's vertices in order from the position first met, as
// the loop closes (a loop inside another before it, a bridge as a loop of
// two vertices); the last one is what is left of the walk. Positions are
// compared exactly. O(n log n) for n vertices, without an allocation per vertex.
void ForEachLoop(const TGeometry& ARing, int AStart, const std::function<void(const std::vector<int>&)>& AVisit);

#pragma once
// A polygon less the union of many rings, cut strip by strip.
//
// What: APiece (a polygon) less the union of ACut (closed rings read by
// their turning, so that overlapping ones count once): the region one
// difference of the two gives, as polygons (clockwise rings, their holes
// joined in through bridges, of APiece's shape and with its first vertex's
// heights), appended to APieces.
//
// Why: one clip of a large web of rings (thousands of crossing barrier
// slits over a hall's floor) costs the web's size times its width, and a
// call into the clipping library cannot be stopped. Cut in strips, each clip
// sees only the rings near its strip, so that the whole costs about the
// web's size, and the cancel flag is polled between the clips.
//
// How: everything is taken relative to APiece's first vertex and rounded
// to the grid one clip of all would use (the clipper's tolerance for the
// operands' coordinates, rounded up to a power of two). APiece's bounds are
// split by AStrips - 1 lines of constant x at equal distances, each moved a
// grid step on while a vertex lies on it, so that every vertex on a line is
// where a side crosses it. Each strip clips its part of the piece against
// the parts of the rings that reach it (and a margin beyond, so that where a
// ring is cut off lies outside the strip); a side crossing a strip line gets
// its crossing from the end with the smaller x, so that both strips find the
// same point. The pieces that share a stretch of a strip line are united
// again (a union-find over the stretches, then one union per group) and the
// vertices the strip lines left on their sides are taken out.
//
// Exactness: the same region as one clip, to the clipper's rounding;
// vertices may differ from one clip's by a few grid steps where a side
// crossed a strip line. A vertex that a ring passes twice (the end of a
// bridge to a hole) stays where it is.
//
// Complexity: for n vertices of the piece, m of the rings and s strips,
// about s * n + m clipped vertices (a ring reaching several strips is cut in
// each), plus one union per group of pieces across the lines.
//
// How it differs from one clip: a piece that one clip gives as one ring
// touching itself may come back as the same region in another number of
// rings; a vertex of the result on a strip line whose neighbours lie on
// either side of it goes (a run of them a few grid steps long as one), even
// where one clip would have had a vertex there.

#include "geometry/L_GeoInfo.h"

#include <atomic>
#include <vector>

// False, with APieces incomplete, once ACancel (null: never) is set (polled
// before each strip's clip and each group's union). A piece of fewer than 3
// vertices gives nothing; AStrips below 2 gives one clip of the whole.
bool CutInStrips(const TGeometry& APiece, const std::vector<const TGeometry*>& ACut, int AStrips,
                 TGeometryList& APieces, const std::atomic<bool>* ACancel = nullptr);

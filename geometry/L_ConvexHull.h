#pragma once
// The convex hull of a set of vertices as a clockwise gsPolygon (hdRelative),
// by a two-chain gift wrap over the vertices sorted by x and y. Vertices that
// coincide within 1e-6 count once, and vertices with a coordinate that is not
// finite are left out. Collinear vertices on the hull are left out; fewer
// than 3 distinct vertices give an empty polygon, exactly 3 give those 3 (in
// list order, made clockwise) whatever their layout.
//
// Time: one sort plus vertices times hull vertices.

#include "foundation/L_GeoTypes.h"

#include <memory>
#include <vector>

class TGeometry;
class TPointValueList;

// A growable array of vertices.
class TGeoPointList : public std::vector<TGeoPoint> {
public:
    using std::vector<TGeoPoint>::vector;

    // Orders by x and, for exactly equal x, by y (the sign of the
    // difference; 0 for equal positions). Heights are ignored.
    static int Comparer(const TGeoPoint& Left, const TGeoPoint& Right) noexcept;

    // The hull of the vertices; sorts the list in place (coordinates that
    // are not numbers last). The caller owns the result.
    std::unique_ptr<TGeometry> ConvexHull();
};

class TConvexHull {
public:
    // The hull of the geometry's vertices.
    static std::unique_ptr<TGeometry> ConvexHull(const TGeometry& Points);
    // The hull of the positions of the point values.
    static std::unique_ptr<TGeometry> ConvexHull(const TPointValueList& Points);
};

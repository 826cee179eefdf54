#pragma once
// TPolySmoother: rounds off a polygon or polyline by replacing its vertices
// with samples of a uniform cubic B-spline whose control points are the old
// vertices. Vertices that occur more than once and the fixed points given
// (points on a work-area border, for instance) stay sharp: the curve passes
// through them, and each is a vertex of the result, so that a ring whose
// vertices are all fixed keeps its outline. The number of samples
// follows from the vertex count (SplineSegments per vertex) and the length
// (at most one sample per 0.2 world units); a sample that falls less than
// half a step from a sharp vertex gives way to it. A geometry that would
// get fewer than 4 samples is left as it is.

#include "calc/BSplines.h"
#include "geometry/L_GeoInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

class TPolySmoother : public TObject {
public:
    TPolySmoother();
    ~TPolySmoother() override;
    TPolySmoother(const TPolySmoother&) = delete;
    TPolySmoother& operator=(const TPolySmoother&) = delete;

    // Samples per control point (10 after construction).
    int SplineSegments() const noexcept { return FNrSegments; }
    void SetSplineSegments(int Value) noexcept { FNrSegments = Value; }

    // A point the curve must pass through (an equal point already given is
    // ignored).
    void AddFixedPoint(const TRPoint& APoint);
    // Smooths a gsPolygon or gsPolyline of more than 2 vertices in place;
    // other geometries stay unchanged. A polygon, and a polyline whose ends
    // coincide, start at their straightest vertex, and a smoothed polygon
    // ends on its first sample.
    void SmoothPoly(TGeometry& APoly);

private:
    class TPositionCount;

    // Turns the ring so that its straightest vertex comes first.
    static void RotateRing(TGeometry& ARing);
    // Fills FSmoothPoly with ACount + 1 samples of the curve at even steps
    // and the points it passes through; the sample nearest such a point
    // gives way to it when less than half a step away.
    void Sample(int ACount);

    // A knuckle: where the curve passes through it (t - 1, in steps of
    // 1 / the number of samples) and its control point.
    struct TKnuckle {
        std::int64_t At;
        int Point;
    };

    int FNrSegments = 10;
    std::unique_ptr<TPositionCount> FFixedPoints;
    // The vertices of the geometry being smoothed.
    std::unique_ptr<TPositionCount> FVertices;
    std::unique_ptr<TGeometry> FOrgPoly;
    std::unique_ptr<TGeometry> FSmoothPoly;
    std::unique_ptr<TBSpline> FSplineGen;
    std::vector<TKnuckle> FKnuckles;
};

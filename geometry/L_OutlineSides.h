#pragma once
// TOutlineSides: the sides of a set of polygons (the border and hole
// polygons of work-area outlines), answering whether a point lies within a
// distance of any of them.
//
// The sides are gathered first (Add), then a grid of their bounds is made
// once (Build, or the first query); a query visits the cells within the
// distance and measures the sides found there. Sides with a coordinate that
// is not finite stay out of the grid and are measured on every query.
// Queries change the index's buffer: one thread at a time. A calculation
// builds one on its own thread and hands it over with its result, so that
// the thread that asks (the window's, placing line labels) makes nothing
// that grows with the plant.

#include "foundation/L_GeoTypes.h"

#include <atomic>
#include <memory>
#include <vector>

class TGeometry;
class TRectGrid;

class TOutlineSides {
public:
    TOutlineSides();
    ~TOutlineSides();
    TOutlineSides(const TOutlineSides&) = delete;
    TOutlineSides& operator=(const TOutlineSides&) = delete;

    // Every side of APolygon (closed: from its last vertex back to its
    // first). Before Build.
    void Add(const TGeometry& APolygon);
    // Makes the grid (once); ACancel (null: none) stops it, and the index
    // then answers from a plain pass over the sides.
    void Build(const std::atomic<bool>* ACancel = nullptr);
    // Some side passes closer than ADistance to APoint; false for a distance
    // that is not positive and for a point that is not finite.
    bool Near(const TRPoint& APoint, double ADistance);
    // The sides with finite coordinates whose bounds meet the circle of
    // ARadius around APoint (every one when the grid was stopped), by their
    // index for Side, in no order; the buffer is the index's own, valid
    // until the next query.
    const std::vector<int>& InCircle(const TRPoint& APoint, double ARadius);
    // A side with finite coordinates, by the index InCircle gives.
    const TRLine& Side(int AIndex) const { return FSides[std::size_t(AIndex)]; }


private:
    std::vector<TRLine> FSides, FUngridded;
    std::vector<TRRect> FBounds;
    std::unique_ptr<TRectGrid> FGrid;
    bool bBuilt = false;
    // The buffer of the grid's answers.
    std::vector<int> FFound;
};

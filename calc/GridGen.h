#pragma once
// TGridGenerator: the calculation points of a work area's source levels.
// Instead of a regular raster it lays rings of twelve points around every
// source, denser near the sources where levels change fast: ring radii of
// 0.075, 0.15, 0.3 and 0.6 times the square root of the area's size, and a
// candidate is dropped when some point already lies within about 0.3 ring
// radii of it. The generator knows nothing of the outline: points fall
// outside it too, and the caller keeps those inside.

#include "geometry/L_PointValues.h"

#include <memory>
#include <span>

class TGridGenerator : public TObject {
public:
    TGridGenerator();
    ~TGridGenerator() override;
    TGridGenerator(const TGridGenerator&) = delete;
    TGridGenerator& operator=(const TGridGenerator&) = delete;

    // Replaces Points with the grid of the sources at the given positions
    // (the first vertex of each source's geometry, in source order) for a
    // work area of Area square metres: first every source position (its
    // heights kept), then the accepted ring points (value 0, height 0,
    // ground level 0). An Area that is not a finite positive number gives
    // the source positions only.
    void Generate(std::span<const TGeoPoint> Sources, double Area);

    TPointValueList& Points() const noexcept { return *FPoints; }

private:
    std::unique_ptr<TPointValueList> FPoints;
};

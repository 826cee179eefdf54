/*
 * Indexes polygon sides for nearness tests. Add files sides with finite bounds in FSides and
 * FBounds at the same index, which the grid's answers then refer to, and puts the rest in
 * FUngridded. Build runs once, from the first query if not called before. Near narrows the
 * candidates by the grid before measuring each side exactly.
 */
#include "geometry/L_OutlineSides.h"

#include "geometry/L_GeoInfo.h"
#include "geometry/L_RectGrid.h"

#include <cmath>
#include <numeric>

TOutlineSides::TOutlineSides() = default;

TOutlineSides::~TOutlineSides() = default;

void TOutlineSides::Add(const TGeometry& APolygon)
{
    for (int v = 0; v < APolygon.LineCount(); ++v) {
        const TGeoLine Side = APolygon.GetLine(v);
        TRRect B{Side.P1.x, Side.P1.y, Side.P2.x, Side.P2.y};
        B.Normalize();
        if (std::isfinite(B.x1) && std::isfinite(B.y1) && std::isfinite(B.x2) && std::isfinite(B.y2)) {
            FSides.push_back(Side.ToRLine());
            FBounds.push_back(B);
        } else {
            FUngridded.push_back(Side.ToRLine());
        }
    }
}

void TOutlineSides::Build(const std::atomic<bool>* ACancel)
{
    if (bBuilt)
        return;
    bBuilt = true;
    // FBounds is handed to the grid and left empty; nothing else here reads it.
    auto Grid = std::make_unique<TRectGrid>(std::move(FBounds), ACancel);
    FBounds = {};
    // A grid stopped by the cancel answers nothing: the sides are then
    // measured one by one.
    if (!(ACancel && ACancel->load(std::memory_order_relaxed)))
        FGrid = std::move(Grid);
}

const std::vector<int>& TOutlineSides::InCircle(const TRPoint& APoint, double ARadius)
{
    Build();
    if (FGrid) {
        FGrid->InCircle(APoint, ARadius, FFound, false);
    } else {
        // Without a grid, every gridded side is a candidate, e.g. indices 0, 1 and 2 for three
        // sides.
        FFound.resize(FSides.size());
        std::iota(FFound.begin(), FFound.end(), 0);
    }
    return FFound;
}

bool TOutlineSides::Near(const TRPoint& APoint, double ADistance)
{
    if (!(ADistance > 0) || !std::isfinite(APoint.x) || !std::isfinite(APoint.y))
        return false;
    Build();
    if (std::isfinite(ADistance)) {
        for (const int k : InCircle(APoint, ADistance))
            if (FSides[std::size_t(k)].DistanceTo(APoint) < ADistance)
                return true;
    } else {
        // For an infinite distance the circle search is skipped, and every finite side is
        // measured.
        for (const TRLine& Side : FSides)
            if (Side.DistanceTo(APoint) < ADistance)
                return true;
    }
    for (const TRLine& Side : FUngridded)
        if (Side.DistanceTo(APoint) < ADistance)
            return true;
    return false;
}

#pragma once
// GEOS as an independent reader of class areas: polygons from rings in
// coordinates relative to an origin (so that areas keep their digits at map
// coordinates), the class polygon as the shapefile writer splits it, and
// areas. Test-only.

#include "geometry/L_PolygonRings.h"
#include "tests/geometry/geos_oracle.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace geotest {

struct TGeosDeleter {
    GEOSContextHandle_t H;
    void operator()(GEOSGeometry* G) const { GEOSGeom_destroy_r(H, G); }
};
using TGeos = std::unique_ptr<GEOSGeometry, TGeosDeleter>;

class TGeosPolygons {
public:
    explicit TGeosPolygons(const TRPoint& AOrigin) : FOrigin(AOrigin) {}

    TGeos Own(GEOSGeometry* G) const
    {
        if (!G)
            throw std::runtime_error("GEOS failed");
        return TGeos(G, TGeosDeleter{H()});
    }
    // A ring of points given relative to the origin, closed here.
    GEOSGeometry* Ring(const std::vector<TRPoint>& Points) const
    {
        const unsigned n = unsigned(Points.size());
        GEOSCoordSequence* Seq = GEOSCoordSeq_create_r(H(), n + 1, 2);
        for (unsigned i = 0; i <= n; ++i)
            GEOSCoordSeq_setXY_r(H(), Seq, i, Points[i % n].x, Points[i % n].y);
        return GEOSGeom_createLinearRing_r(H(), Seq);
    }
    TGeos Polygon(const std::vector<TRPoint>& Outline) const
    {
        return Own(GEOSGeom_createPolygon_r(H(), Ring(Outline), nullptr, 0));
    }
    // The class polygon as the shapefile writer splits it: each outline
    // with the holes that follow it; relative to the origin.
    TGeos ClassPolygon(const TGeometry& AContour) const
    {
        std::vector<GEOSGeometry*> Polys;
        GEOSGeometry* Shell = nullptr;
        std::vector<GEOSGeometry*> Holes;
        const auto Flush = [&] {
            if (Shell)
                Polys.push_back(GEOSGeom_createPolygon_r(H(), Shell, Holes.data(), unsigned(Holes.size())));
            Shell = nullptr;
            Holes.clear();
        };
        for (const TPolygonRing& R : PolygonRings(AContour)) {
            std::vector<TRPoint> Points;
            for (const TGeoPoint& P : R.Points)
                Points.push_back(Local(P.Pos()));
            if (!R.bHole)
                Flush();
            (R.bHole ? Holes.emplace_back() : Shell) = Ring(Points);
        }
        Flush();
        return Own(GEOSGeom_createCollection_r(H(), GEOS_MULTIPOLYGON, Polys.data(), unsigned(Polys.size())));
    }
    // The union of the class polygons of APolygons.
    TGeos Union(const std::vector<const TGeometry*>& APolygons) const
    {
        std::vector<GEOSGeometry*> Parts;
        for (const TGeometry* P : APolygons)
            Parts.push_back(ClassPolygon(*P).release());
        TGeos All =
            Own(GEOSGeom_createCollection_r(H(), GEOS_GEOMETRYCOLLECTION, Parts.data(), unsigned(Parts.size())));
        return Own(GEOSUnaryUnion_r(H(), All.get()));
    }
    double Area(const GEOSGeometry* G) const
    {
        double A = 0;
        if (!GEOSArea_r(H(), G, &A))
            throw std::runtime_error("GEOS failed");
        return A;
    }
    TRPoint Local(const TRPoint& P) const { return {P.x - FOrigin.x, P.y - FOrigin.y}; }
    GEOSContextHandle_t H() const { return FOracle.Handle(); }

private:
    TRPoint FOrigin;
    TGeosOracle FOracle;
};

} // namespace geotest

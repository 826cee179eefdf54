/*
 * Wraps one GEOS reentrant context so the clipping tests can get expected areas from a library
 * independent of the code under test. Each method turns TGeometry vertices into GEOS polygons on
 * that context, runs one operation and, on a normal return, destroys every geometry it made, so
 * callers get plain numbers. Polygon alone hands its result to the caller, who must destroy it
 * with this handle. The object cannot be copied, since the destructor finishes the context and two
 * copies would finish it twice.
 */
#pragma once
// GEOS as an independent oracle for the clipping tests: polygons from rings
// of our geometries, the four boolean operations and areas. Test-only.

#include "foundation/L_GeoTypes.h"
#include "geometry/L_GeoInfo.h"

#include <geos_c.h>

#include <stdexcept>

class TGeosOracle {
public:
    // The context lives as long as the object; Handle() lets helpers such as TGeosPolygons make
    // their own GEOS calls on it.
    TGeosOracle() : FH(GEOS_init_r()) {}
    ~TGeosOracle() { GEOS_finish_r(FH); }
    TGeosOracle(const TGeosOracle&) = delete;
    TGeosOracle& operator=(const TGeosOracle&) = delete;

    GEOSContextHandle_t Handle() const noexcept { return FH; }

    // A polygon of the geometry's vertices (closed by repeating the first).
    GEOSGeometry* Polygon(const TGeometry& G) const
    {
        // The sequence has n + 1 coordinates and i % n sends the last index back to vertex 0, so a
        // triangle v0 v1 v2 becomes v0 v1 v2 v0, the closed ring GEOS needs.
        const unsigned n = static_cast<unsigned>(G.Count());
        GEOSCoordSequence* Seq = GEOSCoordSeq_create_r(FH, n + 1, 2);
        for (unsigned i = 0; i <= n; ++i) {
            const TGeoPoint P = G.GetPoint(static_cast<int>(i % n));
            GEOSCoordSeq_setXY_r(FH, Seq, i, P.x, P.y);
        }
        // The sequence passes into the ring and the ring into the polygon, so only the returned
        // polygon has to be destroyed.
        return GEOSGeom_createPolygon_r(FH, GEOSGeom_createLinearRing_r(FH, Seq), nullptr, 0);
    }

    // Area of A op B.
    double BooleanArea(const TGeometry& A, const TGeometry& B, TClipMode Mode) const
    {
        // No hole is passed, so A serves as the whole outline.
        return Boolean(A, nullptr, B, Mode).Area;
    }

    struct TResult {
        double Area = 0;
        int Polygons = 0;
    };
    // (AOutline minus AHole, when given) op B: its area and the number of
    // its polygons (regions that touch only at a point count apart).
    TResult Boolean(const TGeometry& AOutline, const TGeometry* AHole, const TGeometry& B, TClipMode Mode) const
    {
        // The hole is subtracted with a GEOS difference, not set as an interior ring. The
        // difference result replaces GA once both inputs are destroyed.
        GEOSGeometry* GA = Polygon(AOutline);
        if (AHole) {
            GEOSGeometry* GH = Polygon(*AHole);
            GEOSGeometry* Holed = GEOSDifference_r(FH, GA, GH);
            GEOSGeom_destroy_r(FH, GA);
            GEOSGeom_destroy_r(FH, GH);
            GA = Holed;
        }
        GEOSGeometry* GB = Polygon(B);
        GEOSGeometry* R = nullptr;
        // A mode not listed here leaves R null, and AreaOf then throws.
        switch (Mode) {
        case cmIntersect:
            R = GEOSIntersection_r(FH, GA, GB);
            break;
        case cmDifference:
            R = GEOSDifference_r(FH, GA, GB);
            break;
        case cmXOR:
            R = GEOSSymDifference_r(FH, GA, GB);
            break;
        case cmUnion:
            R = GEOSUnion_r(FH, GA, GB);
            break;
        }
        TResult Result;
        Result.Area = AreaOf(R);
        // Only non-empty polygon members are counted. A multipolygon gives one per member, and a
        // single polygon counts as its own only member. Lines or points in a collection result are
        // not counted.
        for (int i = 0, n = GEOSGetNumGeometries_r(FH, R); i < n; ++i) {
            const GEOSGeometry* Part = GEOSGetGeometryN_r(FH, R, i);
            if (GEOSGeomTypeId_r(FH, Part) == GEOS_POLYGON && !GEOSisEmpty_r(FH, Part))
                ++Result.Polygons;
        }
        GEOSGeom_destroy_r(FH, R);
        GEOSGeom_destroy_r(FH, GA);
        GEOSGeom_destroy_r(FH, GB);
        return Result;
    }

    double ConvexHullArea(const TGeometry& Points) const
    {
        const unsigned n = static_cast<unsigned>(Points.Count());
        // The points are not closed: a line string through them is enough for the hull. When all
        // points are collinear the hull has no area, and the result is 0.
        GEOSCoordSequence* Seq = GEOSCoordSeq_create_r(FH, n, 2);
        for (unsigned i = 0; i < n; ++i) {
            const TGeoPoint P = Points.GetPoint(static_cast<int>(i));
            GEOSCoordSeq_setXY_r(FH, Seq, i, P.x, P.y);
        }
        GEOSGeometry* Line = GEOSGeom_createLineString_r(FH, Seq);
        GEOSGeometry* Hull = GEOSConvexHull_r(FH, Line);
        const double Area = AreaOf(Hull);
        GEOSGeom_destroy_r(FH, Hull);
        GEOSGeom_destroy_r(FH, Line);
        return Area;
    }

private:
    // Throws on a null geometry or a failed area call, so a broken operation cannot pass as area
    // zero.
    double AreaOf(const GEOSGeometry* G) const
    {
        double Area = 0;
        if (!G || !GEOSArea_r(FH, G, &Area))
            throw std::runtime_error("GEOS failed");
        return Area;
    }

    GEOSContextHandle_t FH;
};

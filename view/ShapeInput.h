#pragma once
// The points of a shape that the user enters in the drawing view, one click
// at a time: a new element, a zoom or selection window, a selection polygon.
// The input knows how many points each shape needs and allows, refuses points
// that would make the shape degenerate, squares rectangles, turns a diameter
// into a circle polygon, can keep the last segment at right angles, and gives
// the geometry to draw while the pointer moves (the rubber band) and the
// finished geometry to hand on.
//
// Points are world points; they are stored as vertices of height 0 and ground
// level 0.

#include "foundation/L_GeoTypes.h"
#include "geometry/L_GeoInfo.h"

#include <memory>

// How the points entered for a gsPolygon become the polygon: as they are, as
// a rectangle from three points, or as a circle from a diameter.
enum TPolygonShapeType : std::uint8_t { pstPolygon, pstRectangle, pstCircle };

class TGeometryInput {
public:
    // Vertices of the circle made from a diameter.
    static constexpr int CircleVertexCount = 30;

    TGeometryInput();
    ~TGeometryInput();
    TGeometryInput(const TGeometryInput&) = delete;
    TGeometryInput& operator=(const TGeometryInput&) = delete;

    TPolygonShapeType PolyShape() const { return FPolyShape; }
    void SetPolyShape(TPolygonShapeType Value) { FPolyShape = Value; }
    // Correct the last segment of a polyline or free polygon towards a
    // multiple of 90 degrees from the segment before it.
    bool KeepOrtho() const { return FKeepOrtho; }
    void SetKeepOrtho(bool Value) { FKeepOrtho = Value; }
    TGeoShape Shape() const { return FGeoInfo->Shape(); }
    // The points entered so far.
    const TGeometry* Current() const { return FGeoInfo.get(); }

    // Starts a new input of that shape (no points); PolyShape and KeepOrtho
    // stay.
    void InputShape(TGeoShape AGeoShape);
    // Adds the point when the shape allows it: refused when the shape holds
    // all the points it may, when the point repeats the last one (within 1e-6
    // on both axes), and for a rectangle's third point when the first side is
    // shorter than 0.01. True when added.
    bool AddPoint(const TRPoint& APoint);
    // Removes the last point; false when there was none.
    bool RemoveLast();
    // Squares a rectangle given by three or four points: the first side stays,
    // the third point only fixes the width perpendicular to it; vertex 2 is
    // moved onto the perpendicular and vertex 3 set (or appended). False, and
    // nothing changes, for two points or fewer or a first side shorter than
    // 0.01.
    static bool CorrectRectangle(TGeometry* AGeoInfo);

    // The point count lies between the shape's least and most.
    bool GeoValid() const;
    // The point count finishes the shape (a polyline and a free polygon are
    // never finished by a count: the view ends them).
    bool GeoComplete() const;
    bool IsEmpty() const { return FGeoInfo->Count() == 0; }

    // The rubber band: the finished geometry of the points entered with
    // AMousePos as the next point (when the rules of AddPoint take it); two
    // vertices are drawn as an open line. The input itself is unchanged.
    std::unique_ptr<TGeometry> GetDrawGeo(const TRPoint& AMousePos) const;
    // The finished geometry: a squared rectangle, a circle polygon, a window's
    // four corners as a gsRectangle, a one-point polyline as a gsPoint, the
    // last segment kept at right angles when KeepOrtho is on.
    std::unique_ptr<TGeometry> GetSendGeo() const;

private:
    // The fewest and the most points the geometry's shape takes.
    struct TPointRange {
        int Min;
        int Max;
    };
    TPointRange PointRange(const TGeometry& AGeo) const;
    bool GeoValid(const TGeometry& AGeo) const;
    bool CanAdd(const TGeometry& AGeo, const TRPoint& APoint) const;
    std::unique_ptr<TGeometry> SendGeo(const TGeometry& AGeo) const;
    static void MakeCircle(TGeometry& AGeo);
    static void MakeRectangle(TGeometry& AGeo);
    static void KeepOrthoLast(TGeometry& AGeo);

    std::unique_ptr<TGeometry> FGeoInfo;
    TPolygonShapeType FPolyShape = pstPolygon;
    bool FKeepOrtho = false;
};

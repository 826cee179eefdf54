#pragma once
// Buffer outlines: the polygons that enclose everything within a distance of
// a geometry, with square, round or mitred corners.
//
// The geometry is moved to the origin and scaled to integer units of 0.0001
// (the resolution of every buffer) and offset by the clipping library. A
// single vertex (or a line of no length) gives a 19-vertex circle (20-degree
// steps, the last vertex repeating the first); a line is offset as a sliver
// one unit wide, so its half-width is the distance plus 0.0001; a polygon
// loses its holes. The outlines run clockwise; a hole that the offset
// encloses is joined into its outline. Buffer vertices take z from the
// nearest point of the source, and no ground level.

#include "geometry/L_ClipperAdapter.h"

#include <memory>

class TGeometry;
class TGeometryList;

class TGeoBufferGenerator {
public:
    explicit TGeoBufferGenerator(TJoinType AStyle);
    ~TGeoBufferGenerator();
    TGeoBufferGenerator(const TGeoBufferGenerator&) = delete;
    TGeoBufferGenerator& operator=(const TGeoBufferGenerator&) = delete;

    // Replaces Buffer by the buffer of AGeo at ADistance (world units); AGeo
    // may be a member of Buffer. A geometry without vertices gives an empty
    // buffer. Raises EPolygonClipError (with an empty Buffer) for a
    // non-finite coordinate or distance, for an extent or distance the
    // library's integers cannot hold, and when the library fails.
    void Generate(const TGeometry& AGeo, double ADistance);

    // gsPolygon outlines, owned by the generator until the next Generate.
    TGeometryList& Buffer() const { return *FBuffer; }
    TJoinType CornerStyle() const noexcept { return FCornerStyle; }
    void SetCornerStyle(TJoinType Value) noexcept { FCornerStyle = Value; }

private:
    void CircleBuffer(const TGeometry& AGeo);
    std::unique_ptr<TGeometry> IntegerPolygon(const TGeometry& AGeo) const;
    std::unique_ptr<TGeometry> LineOutline(const TGeometry& AGeo) const;
    std::unique_ptr<TGeometry> FromClipperPolygon(const TIntRing& APoly, THeightDefinition AHeightDef) const;
    void AssignHeights(const TGeometry& ASource);

    int FIntFac = 10000;
    double FInvIntFac = 0.0001;
    double FDistance = 0;
    TJoinType FCornerStyle;
    std::unique_ptr<TGeometryList> FBuffer;
};

#pragma once
// Cuts a geometry by a closed area into pieces.
//
// Polygons and rectangles go through the polygon clipping library in any of
// the four modes (both operands read with the even-odd rule, so a self-
// crossing ring counts its lobes as inside, and a hole joined in through a
// bridge is a hole, the bridge no cut); every piece is one clockwise ring
// with its holes joined in through bridges between its vertices, never a
// hole on its own. A piece takes the input's shape, except that a piece of
// a rectangle that is no rectangle is a polygon. Lines and polylines are cut
// at their crossings with the area's border and keep the stretches inside
// (cmIntersect) or outside (cmDifference) the area.
//
// Both geometries are moved to the input's first vertex while clipping, and
// the grid of each clip follows the coordinates of that clip (about 1e-3 of
// the square root of their spacing of doubles once moved, no finer than the
// spacing at the coordinates as given), so clips on different threads do not
// disturb each other. A clipper is used by one thread at a time.

#include "foundation/L_GeoTypes.h"
#include "foundation/L_Timers.h"
#include "geometry/L_ClipperAdapter.h"

#include <memory>
#include <vector>

class TGeometry;
class TGeometryList;
enum TGeoShape : std::uint8_t;

class TPolyClipper {
public:
    // Every caller of the program moves to the origin (bMoveToOrigin true).
    explicit TPolyClipper(bool bMoveToOrigin = true);
    ~TPolyClipper();
    TPolyClipper(const TPolyClipper&) = delete;
    TPolyClipper& operator=(const TPolyClipper&) = delete;

    // Replaces Clippings by the pieces of APoly clipped by ClipArea; true
    // when there is at least one piece. APoly must be a line, polyline,
    // rectangle or polygon and ClipArea closed, else the result is false
    // without pieces. Raises EInvalidOperation for cmXOR and cmUnion on a
    // line shape, and EPolygonClipError when the clipping library fails; in
    // both cases Clippings is empty. Either argument may be one of the
    // pieces of the last Clip. Operands without area give no pieces.
    bool Clip(const TGeometry& APoly, const TGeometry& ClipArea, TClipMode ClipMode);

    // The same for polygons: every ring of the subject geometries together
    // combined with every ring of the clip geometries together (even-odd
    // over all rings of a side, so rings of one side must not overlap). The
    // pieces take the shape, height definition and first heights of the
    // first subject; moved to its first vertex while clipping. Geometries
    // that are not closed are left out.
    bool Clip(const std::vector<const TGeometry*>& ASubject, const std::vector<const TGeometry*>& AClipArea,
              TClipMode ClipMode);
    // The same with AFill frNonZero: the rings of each side are read by
    // their turning once turned the way of that side's first ring, so that
    // rings of one side may overlap (they count once).
    bool Clip(const std::vector<const TGeometry*>& ASubject, const std::vector<const TGeometry*>& AClipArea,
              TClipMode ClipMode, TFillRule AFill);

    // The union of polygons that may overlap one another (rings with their
    // holes joined in, as the pieces of a clip): each ring is read by its
    // turning (the non-zero rule, L_ClipperAdapter.h) once turned the way
    // of the first, so that overlaps count once and holes stay holes. The
    // pieces as the vector form of Clip gives them; one clip for all, where
    // uniting them one by one costs their number times their size.
    bool Unite(const std::vector<const TGeometry*>& APolygons);

    // With bNear, intersections and differences of polygons read the clip
    // area only near the subject (PolygonBooleanNearSubject): the same
    // pieces, for a clip area large next to the subject.
    void SetClipNearSubject(bool bNear) { FNearSubject = bNear; }

    // The tolerance (grid) of a clip whose coordinates reach AGiven as given
    // and AMoved once moved (see the top of the file), for callers that
    // clip in several calls on one common grid. Raises EPolygonClipError
    // beyond the range of the library's grid.
    static double GridTolerance(double AGiven, double AMoved);

    // The pieces of the last Clip, in APoly's coordinates, owned by the
    // clipper until the next Clip.
    TGeometryList& Clippings() const { return *FClipGeos; }

private:
    void ClipLines();
    // The library gives each polygon as one ring, its holes joined in.
    void ClipPolygons(const TXYRingList& Subject, const TXYRingList& Area, double Tolerance, TGeoShape Shape,
                      THeightDefinition HeightDef, const TGeoPoint& First, TFillRule Fill = frEvenOdd);
    // The vector forms: the rings of both sides moved, then clipped.
    bool ClipSets(const std::vector<const TGeometry*>& ASubject, const std::vector<const TGeometry*>& AClipArea,
                  TFillRule Fill);
    bool OnAreaEdge(const TRPoint& P) const;
    bool MovePiecesBack();

    std::unique_ptr<TGeometryList> FClipGeos;
    std::unique_ptr<TGeometry> FInputGeo;
    std::unique_ptr<TGeometry> FClipArea;
    std::unique_ptr<class TGeometryPartList> FAreaParts;
    // The rings of the operands, moved; kept from clip to clip for their
    // storage.
    TXYRingList FSubject, FArea;
    TRPoint FMoveDist;
    bool FMoveGeo;
    TClipMode FClipMode = cmIntersect;
    bool FNearSubject = false;
    std::shared_ptr<ITimer> FTClip;
};

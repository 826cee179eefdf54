#pragma once
// The calculation outline of a work area: the polygons of its floor (the
// border), the polygons inside it that do not belong to it (holes: smaller
// work areas and the slits of barriers), and copies of all barrier lines for
// screening. Other work areas are taken in as holes when they lie inside and
// cut away from the border when they overlap it; a barrier becomes a slit
// polygon 0.1 wide around its line, so that meshes and contours are cut where
// it stands. Floor that slits enclose (the panes of a window drawn as
// barriers) stays floor: a hole made of slits has that floor joined in
// through bridges, or it is a border piece of its own; floor a slit covers
// completely goes (FloorInSlits).
//
// An outline is built completely (creation, other areas, barriers) before it
// is asked anything. Errors of the clipper and of the geometry operations
// pass to the caller. A work area with fewer than 3 vertices or a coordinate
// that is not a finite number gives an outline without border polygons (net
// area 0); such other areas and barriers are ignored.

#include "calc/ContourPass.h"
#include "foundation/L_WorkControl.h"
#include "geometry/L_GeoInfo.h"

#include <QString>

#include <memory>
#include <vector>

class TDebugShapeFile;
class TQIRModelElements;
class TWorkAreaED;
class TAreaMesh;
class TElementDataList;
class TPackedBoxTree;
class TOutlineSides;
class TWorkAreaList;

class TAreaUnifier : public TObject {
public:
    // The outline of AArea: a copy of the element (same ID) whose geometry's
    // crossing segments are repaired, and one border polygon, a copy of that
    // repaired geometry (a polygon whose sides cross bounds no area a mesh
    // can fill).
    explicit TAreaUnifier(TWorkAreaED& AArea);
    ~TAreaUnifier() override;
    TAreaUnifier(const TAreaUnifier&) = delete;
    TAreaUnifier& operator=(const TAreaUnifier&) = delete;

    // A new outline of ED() whose lists get copies of every border, hole and
    // barrier polygon of this one, appended in order: its border begins with
    // the full repaired work area, so a point in a part cut away from this
    // outline is still inside the copy.
    std::unique_ptr<TAreaUnifier> Copy() const;

    // Takes another polygon into account: a hole when it lies inside a
    // border polygon (holes it touches or overlaps are merged into it), cut
    // away from the border when it overlaps it, ignored when its area is
    // larger than this outline's net area.
    void AddSubArea(const TGeometry& ASubArea);
    // The slit polygon of a barrier line of two or more vertices, applied
    // as AddSubArea applies a polygon but whatever its size (a room narrower
    // than a slit loses the floor the slit covers, see FloorInSlits), and a
    // copy of the line in Barriers. Floor that slits enclose stays floor.
    void AddBarrier(const TGeometry& ABarrier);
    // The same with the barrier's slit polygon as SlitPolygon gives it
    // (null: none), made by the caller once for many outlines.
    void AddBarrier(const TGeometry& ABarrier, const TGeometry* ASlit);
    // The barriers in order with their slit polygons (ASlits[k] for
    // ABarriers[k], null: none), as AddBarrier with each, except that a web
    // of many slits near the border that touch or overlap one another is
    // applied in one step when its last barrier comes: cut from the border
    // polygons it crosses, with the holes it meets, in one clip each (or,
    // crossing none, united and taken as slits; a large web in strips
    // of each border polygon, see L_StripCut.h). The same region as slit
    // after slit, where that would cost a cut of the growing merged polygons
    // or of every border piece near each slit; vertices may differ by the
    // clipper's rounding. A slit that does not come near the border changes
    // nothing but the copy of its barrier. Stops before the next slit, web
    // or strip once AControl is cancelled and answers false; the outline is
    // then incomplete. With AControl's fast paths off, large webs are cut in
    // one clip per border polygon as well.
    bool AddBarriers(const std::vector<const TGeometry*>& ABarriers, const std::vector<const TGeometry*>& ASlits,
                     const TWorkControl& AControl = {});

    // Inside or on the edge of some border polygon, and neither inside nor on
    // the edge of any hole.
    bool PointInside(const TRPoint& APoint) const;

    // Where a point of the work area's own floor stands that PointInside
    // leaves out because a barrier's slit took it (a machine standing
    // against a screen, in the inside corner of two, or a measurement taken
    // there): on its side (OnItsSide), where the floor of this outline
    // comes within 15 cm of it on its own side of every barrier, AStandIn
    // (when given) then being the nearest such point, in any direction, 1 mm
    // inside the floor, that the straight way from the point reaches
    // without crossing a barrier (also not where two of its pieces meet,
    // BarrierJoints.h); or without a place here (NoPlace): on a
    // barrier's line itself (within 1 um), or with no floor of this outline
    // within 15 cm on its side (another work area, a wall or another barrier
    // all round). Apart: not in a slit of this area's floor (outside the
    // work area's polygon, or farther than 15 cm from every barrier line: in
    // a hole), and for a point PointInside takes. Sources and measurement
    // points both stand in a slit so.
    enum class TSlitStand { Apart, OnItsSide, NoPlace };
    TSlitStand StandInSlit(const TRPoint& APoint, TRPoint* AStandIn = nullptr);
    // A point this close to a side of a border or hole polygon lies on the
    // outline's border (the contour lines leave out the edges of class areas
    // that lie on it).
    static constexpr double BorderDistance = OutlineBorderDistance;
    // PointNearBorder(APoint, BorderDistance).
    bool PointOnBorder(const TRPoint& APoint);
    // Some segment of a border or hole polygon passes closer than
    // MinAllowedDist to the point.
    bool PointNearBorder(const TRPoint& APoint, double MinAllowedDist);
    // Border areas minus hole areas (kept until the polygons change).
    double Area() const;
    // The area of the border pieces that barriers' slits covered completely
    // and that were dropped from the border (floor narrower than a slit, in
    // which no level can be told from the other side of the barrier).
    double FloorInSlits() const noexcept { return FFloorInSlits; }
    // Some barrier runs along a part of the work area narrower than its
    // slit: at the middle of one of its segments, inside the work area's
    // polygon, the polygon ends within 5.1 cm on either side of it (the slit
    // takes the floor across, where no level could be told from the
    // barrier's other side).
    bool BarrierInNarrowFloor() const;

    // Every border polygon as ID_border, every hole as ID_hole.
    void WriteToDebug(TDebugShapeFile& ADSF) const;

    // Sequence number of the outline; names diagnostic output only.
    int ID() const noexcept { return FID; }
    TWorkAreaED& ED() const noexcept { return *FED; }
    TGeometryList& Border() const noexcept { return *FBorder; }
    TGeometryList& Holes() const noexcept { return *FHoles; }
    // Copies of every barrier given, with the list's quad tree.
    TGeometryList& Barriers() const noexcept { return *FBarriers; }

    // The slit polygon of a barrier line (gsPolygon, hdRelative): start cap
    // 0.05 before the first vertex, the line moved 0.05 to the right with its
    // half-length point inserted (unless that lies within 0.02 of a vertex),
    // end cap 0.05 beyond the last vertex, the line moved 0.05 to the left
    // (its half-length point the same way) in reverse. Null for a line
    // without length. Where that ring does not go round the line as a band
    // (the line turns back within the slit's width of itself: sides that
    // cross, or come within 0.03 of the line), the slit is the union of the
    // slits of the line's legs instead.
    static std::unique_ptr<TGeometry> SlitPolygon(const TGeometry& ABarrier);
    // Deletes an end of every segment (from the last down) that is shorter
    // than 0.02, never below 3 vertices: of a closed ring's segment the end
    // whose removal cuts off the smaller triangle, else its first vertex;
    // never a vertex the ring passes twice (the end of a bridge to a hole,
    // which stays where it is).
    static void RemoveShortSegments(TGeometry& AGeo);
    // At least MinCount vertices, every coordinate a finite number.
    static bool IsUsable(const TGeometry& AGeo, int MinCount);

private:
    friend class TAreaMesh;
    // Forgets the segment index, the area and the polygons' bounds and
    // areas after the polygons have changed (bShapesKept: the bounds and
    // areas were kept up to date).
    void PolygonsChanged(bool bShapesKept = false) noexcept;
    // The bounds and areas of the border and hole polygons, in list order,
    // made when not known.
    void KnowShapes() const;

    // The union of the slits of the line's legs (one piece), null when the
    // clip gives none or more than one.
    static std::unique_ptr<TGeometry> SlitOfLegs(const TGeometry& ABarrier);
    // Border polygon b becomes the first of APieces (a clip's answer), the
    // others are appended; short sides removed, shapes kept up to date.
    // False once AControl is cancelled (polled between blocks of pieces),
    // with border polygon b as it was and some pieces appended.
    bool TakeBorderPieces(int b, const TGeometryList& APieces, const TWorkControl& AControl = {});
    // Border polygon b, which slits cover, goes; its area counts to
    // FloorInSlits.
    void DropBorderPiece(int b);
    // AddSubArea's cut of a polygon; with bSlit (a barrier's slit or a web
    // of them) whatever its size, and a border polygon it covers goes.
    void CutSubArea(const TGeometry& ASubArea, bool bSlit);
    // Applies a group of touching slit polygons (repaired, two or more):
    // cut from every border polygon whose sides theirs meet, with the holes
    // they meet, in one clip per border polygon (from StripWebFrom slits on
    // in strips, L_StripCut.h, unless AControl's fast paths are off); when
    // they meet no border polygon's side, their union's pieces are cut as
    // slits (the floor they enclose, joined into them through bridges,
    // stays). A border polygon the web covers goes. False once AControl is
    // cancelled (the outline is then incomplete).
    bool CutWeb(const std::vector<const TGeometry*>& AWeb, const TWorkControl& AControl);

    // The sides of the border and hole polygons (FSides), made when not yet
    // made.
    void KnowSides();
    // The border and hole polygons (Ids: borders first) by their bounds, for
    // PointInside; made on first use when there are many.
    void IndexPolygons() const;

    int FID;
    mutable double FArea = 0;
    double FFloorInSlits = 0;
    mutable bool FAreaKnown = false;
    // Each polygon's bounds and area, as KnowShapes makes them; AddSubArea
    // keeps them up to date, so that it neither measures every polygon
    // anew for each barrier nor sums their areas vertex by vertex.
    struct TShape {
        TRRect Bounds;
        double Area = 0;
    };
    mutable std::vector<TShape> FBorderShapes, FHoleShapes;
    mutable bool FShapesKnown = false;
    mutable std::unique_ptr<TPackedBoxTree> FPolygonIndex;
    std::unique_ptr<TWorkAreaED> FED;
    std::unique_ptr<TGeometryList> FBorder;
    std::unique_ptr<TGeometryList> FHoles;
    std::unique_ptr<TGeometryList> FBarriers;
    // The sides of the border and hole polygons, made on the first
    // PointNearBorder or StandInSlit.
    std::unique_ptr<TOutlineSides> FSides;
};

template <>
struct TGenListTypeName<TAreaUnifier*> {
    static QString Name() { return QStringLiteral("AreaUnifier.TAreaUnifier"); }
};

// The outlines of a model's work areas; owns them.
class TAreaUnifierList : public TObject {
public:
    TAreaUnifierList();
    ~TAreaUnifierList() override;
    TAreaUnifierList(const TAreaUnifierList&) = delete;
    TAreaUnifierList& operator=(const TAreaUnifierList&) = delete;

    // A new outline of Area, appended.
    TAreaUnifier* Add(TWorkAreaED& Area);
    // EArgumentOutOfRangeException outside 0 .. Count - 1.
    TAreaUnifier* GetItem(int AIndex) const;
    TAreaUnifier* Items(int AIndex) const { return GetItem(AIndex); }
    int Count() const noexcept { return static_cast<int>(FItems.size()); }

    // An outline of every work area of Areas, appended in list order, each
    // with the other work areas (AddSubArea) and the barriers (AddBarriers)
    // that come near it, in list order: those whose bounds lie more than a
    // metre away change nothing but the copies of far barriers, which are
    // left out (they cannot screen a sight line inside the area). Stops
    // early once the control's cancel flag is set, and answers false (the
    // outlines are then incomplete). The outlines are cut on up to the
    // control's threads, the same on any number.
    bool AddOutlines(const TWorkAreaList& Areas, const TElementDataList& Barriers, const TWorkControl& AControl);

    // The outline of every work area of the model, in list order, each with
    // the other work areas as sub-areas and the barriers, as AddOutlines.
    static std::unique_ptr<TAreaUnifierList> CreateFromModelData();
    static std::unique_ptr<TAreaUnifierList> CreateFromModelData(const TQIRModelElements& AModel);

    // Every outline into the diagnostic polygon file aFilename (only while
    // diagnostic output is switched on).
    void WriteToDebug(const QString& aFilename) const;

private:
    std::vector<std::unique_ptr<TAreaUnifier>> FItems;
};

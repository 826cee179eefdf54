#pragma once
// TPolygonJoiner: joins small polygons (triangles and the three- to
// five-cornered pieces iso-areas cut from them) that share sides into larger
// polygons. Two polygons are joined across a side when both corners of that
// side are the same points (within 1e-6 in x and in y) and the polygons run
// along it in opposite directions; every polygon is made clockwise on entry,
// so neighbours always do. Polygons that only touch at a corner, or whose
// sides overlap without common end points, stay apart. A ring of polygons
// round a hole becomes one polygon whose corner walk runs round the outer and
// the inner boundary, joined by one side passed once in each direction.
//
// Joining is lazy: Add only collects; the join runs on the first read of
// Count. Adding after a join is allowed: the next Count joins everything
// added so far anew (as if it had all been added before the first Count);
// the polygons handed out by the earlier join are then freed.
//
// Callers know only the abstract class; New makes the implementation.

#include "containers/L_GENList.h"
#include "foundation/L_GeoTypes.h"
#include "foundation/L_ProgressInterface.h"
#include "geometry/L_GeoInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

class TPolygonJoiner : public TObject {
public:
    static std::unique_ptr<TPolygonJoiner> New();

    // Joined polygon aIndex (0 .. Count - 1), owned by the joiner: a
    // clockwise gsPolygon, hdRelative, z = g = 0, which may hold collinear
    // corners where pieces met. Read Count first; an index outside the joined
    // polygons raises the list's index error.
    virtual TGeometry* GetPolygon(int aIndex) = 0;
    // Joins first when polygons arrived since the last join.
    virtual int Count() = 0;
    virtual TProgressInterface& Progress() = 0;
    // A gsPolygon of the positions (in any direction) offered as a candidate.
    virtual void Add(const TRPoint& p1, const TRPoint& p2, const TRPoint& p3) = 0;
    virtual void Add(const TRPoint& p1, const TRPoint& p2, const TRPoint& p3, const TRPoint& p4) = 0;
    virtual void Add(const TRPoint& p1, const TRPoint& p2, const TRPoint& p3, const TRPoint& p4,
                     const TRPoint& p5) = 0;
    // A copy of aPolygon's outline offered as a candidate; the caller keeps
    // aPolygon. Shapes that are not closed have no area and are discarded.
    virtual void Add(const TGeometry& aPolygon) = 0;

    TGeometry* Items(int aIndex) { return GetPolygon(aIndex); }
};

template <>
struct TGenListTypeName<TPolygonJoiner*> {
    static QString Name() { return QStringLiteral("L_PolygonJoiner.TPolygonJoiner"); }
};

// One polygon of a join: a ring of corners in the joiner's corner store.
// Deleted: absorbed into another polygon; it holds nothing.
struct TReferencedPolygon {
    std::int32_t First = -1;
    std::int32_t Count = 0;
    bool Deleted = false;
};

class TPolygonJoinerImplementation final : public TPolygonJoiner {
public:
    TPolygonJoinerImplementation();
    ~TPolygonJoinerImplementation() override;
    TPolygonJoinerImplementation(const TPolygonJoinerImplementation&) = delete;
    TPolygonJoinerImplementation& operator=(const TPolygonJoinerImplementation&) = delete;

    TGeometry* GetPolygon(int aIndex) override;
    int Count() override;
    TProgressInterface& Progress() override { return FProgress; }
    void Add(const TRPoint& p1, const TRPoint& p2, const TRPoint& p3) override;
    void Add(const TRPoint& p1, const TRPoint& p2, const TRPoint& p3, const TRPoint& p4) override;
    void Add(const TRPoint& p1, const TRPoint& p2, const TRPoint& p3, const TRPoint& p4,
             const TRPoint& p5) override;
    void Add(const TGeometry& aPolygon) override;

private:
    // Takes the outline in FCandidate: made clockwise, repeated vertices
    // removed; kept when it still has 3 vertices and an area.
    void OfferCandidate();
    // The same for n positions, mostly without making a geometry.
    void OfferPoints(const TRPoint* P, int n);
    // Raises when n more corners would not fit.
    void CheckRoomFor(int n);
    void DoMerge();
    void RegisterPoints();
    void ConvertCandidates();
    void MergePolygons();
    // The distinct point of a position (within 1e-6), made when new.
    std::int32_t PointOf(const TRPoint& aPos);
    void GrowCellTable();
    // Polygon aPolygon absorbs every neighbour it can reach.
    void AbsorbNeighbours(std::int32_t aPolygon);
    // The corner at B of another polygon than aPolygon whose side runs from
    // B to A; -1 when there is none.
    std::int32_t FindLine(std::int32_t aPolygon, std::int32_t A, std::int32_t B) const;
    // Removes corner aCorner from its ring.
    void RemoveCorner(std::int32_t aCorner);
    // Removes repeated and doubled-back corners around the corners pushed on
    // FCleanStack; corners whose outgoing side is new go onto FSideStack.
    void Clean(std::int32_t aPolygon);

    TProgressInterface FProgress;
    bool FDirty = false;

    // Accepted candidates: their positions, one after the other, and where
    // each one ends.
    std::vector<TRPoint> FCandPoints;
    std::vector<std::int32_t> FCandEnds;
    TGeometry FCandidate;

    // Distinct points of the current join: the position as first seen, the
    // cell it lies in, the next point in that cell, and the corners at it.
    struct TPointEntry {
        TRPoint Pos;
        std::int64_t Cx, Cy;
        std::int32_t NextInCell;
        std::int32_t FirstCorner;
        std::int32_t CornerCount;
    };
    std::vector<TPointEntry> FPoints;
    // Open-addressed table of the cells in use, each with the first point in it.
    std::vector<std::int32_t> FCells;
    std::size_t FCellCount = 0;

    // Corners: one per accepted candidate vertex, linked into rings (one per
    // polygon) and into lists per point. Polygon -1: removed.
    struct TCorner {
        std::int32_t Point;
        std::int32_t Next, Prev;
        std::int32_t Polygon;
        std::int32_t NextAtPoint;
    };
    std::vector<TCorner> FCorners;
    std::vector<TReferencedPolygon> FPolygons;
    // The surviving polygons in candidate order.
    std::vector<std::int32_t> FResults;
    std::vector<std::int32_t> FSideStack;
    std::vector<std::int32_t> FCleanStack;
    int FPolyCount = 0;
    int FMergeCount = 0;

    // The result geometries, built as they are asked for.
    std::unique_ptr<TGeometryList> FGeoList;
};

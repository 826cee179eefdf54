#pragma once
// The level at any point of a contour result (TContourGenerator's): the
// value meshes of the work areas, indexed for interpolation, with copies of
// their outlines, so that a level is never taken across a wall, a slit or a
// barrier.

#include "calc/workplace/BarrierJoints.h"
#include "geometry/L_GeoParts.h"

#include <memory>
#include <vector>

class TAreaUnifier;
class TTriangleMesh;
class TTriInterpolator;

// The level at any point of a contour result: the value meshes of the work
// areas with copies of their outlines.
class TResultInterpolator {
public:
    // What GetPointValue answers outside every work area.
    static constexpr double NoValue = -1000000.0;
    // What it answers inside a work area whose mesh holds no value.
    static constexpr double NoLevel = -200.0;

    TResultInterpolator();
    ~TResultInterpolator();
    TResultInterpolator(const TResultInterpolator&) = delete;
    TResultInterpolator& operator=(const TResultInterpolator&) = delete;

    // One work area's value mesh, indexed for interpolation, with a copy of
    // its outline.
    struct TAreaEntry {
        // Destroyed after the interpolator that indexes it.
        std::unique_ptr<TTriangleMesh> Mesh;
        std::unique_ptr<TAreaUnifier> Area;
        // The mesh's index; made on the first query (most results are
        // never asked for a level).
        std::unique_ptr<TTriInterpolator> Interpolator;
        // The outline's own border polygons (the copy's border also holds
        // the whole work area).
        std::vector<TGeometry> Border;
        // The sides of Border and of the outline's holes, and the lines of
        // the outline's barriers, indexed: the walls, slits and barriers a
        // level is not taken across. Made on the first query that needs
        // them.
        std::unique_ptr<TGeometryPartList> Sides, BarrierLines;
        // The joints of the barriers' pieces, made on the first query that
        // needs them: a way through one, the wall going on to both sides of
        // it, crosses the wall.
        std::unique_ptr<TBarrierJoints> BarrierJoints;
        // The bounds of the mesh's triangles; none: no triangle.
        TRRect MeshBounds{};
        bool bHasTriangles = false;
    };
    // The entry of AMesh and AArea: made on any thread (one area on one
    // thread), added in the order of the areas.
    static TAreaEntry Entry(std::unique_ptr<TTriangleMesh> AMesh, const TAreaUnifier& AArea);
    void Add(TAreaEntry AEntry);
    // Keeps a clone of AMesh, for interpolation, with a copy of AArea;
    // the caller keeps both arguments.
    void AddAreaMesh(const TTriangleMesh& AMesh, const TAreaUnifier& AArea);
    // The level in the last added area whose outline holds the point: the
    // interpolated value where its mesh has a triangle there; in a gap
    // between the mesh and the outline (the outline's own polygons, not
    // parts of the work area cut away for others; holes and slits excluded),
    // the value at the nearest point of the mesh that the straight way from
    // the point reaches without crossing a side of the outline or a barrier
    // (so from its own side of every wall, slit and barrier); NoLevel when
    // there is none. NoValue where no outline holds the point. Used by one
    // thread at a time (the index queries keep state).
    double GetPointValue(const TRPoint& APoint);
    int Count() const noexcept { return int(FAreas.size()); }
    // The mesh and the outline copy of the area added AIndex-th;
    // EArgumentOutOfRangeException outside 0 .. Count - 1.
    const TTriangleMesh& Mesh(int AIndex) const;
    const TAreaUnifier& Area(int AIndex) const;

private:
    // The value at the point of E's mesh nearest to APoint that the way
    // from APoint reaches (Reaches); false when there is none.
    static bool NearestMeshValue(TAreaEntry& E, const TRPoint& APoint, double& AValue);
    // The way from A to B crosses no side of E's outline (a side A lies on
    // apart, as the outline's test of its edge has it) and no line of its
    // barriers, also not through a vertex of the sides or a joint of the
    // barriers' pieces with the wall going on to both sides of the way
    // (touching one, at B for instance, is no crossing).
    static bool Reaches(TAreaEntry& E, const TRPoint& A, const TRPoint& B);
    // E's interpolator, sides and barrier lines, made when first asked for.
    static TTriInterpolator& Interpolator(TAreaEntry& E);
    static TGeometryPartList& Sides(TAreaEntry& E);
    static TGeometryPartList& BarrierLines(TAreaEntry& E);
    static TBarrierJoints& BarrierJoints(TAreaEntry& E);
    std::vector<TAreaEntry> FAreas;
};

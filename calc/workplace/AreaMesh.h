#pragma once
// TAreaMesh: the value mesh of one work area. Scattered value points (levels
// predicted at calculation points, or measured) and boundary points along
// every border and hole of the work-area outline are triangulated (Delaunay),
// the outline's segments are forced into the mesh as triangle edges, the
// triangles outside the area and in its holes are removed, and the boundary
// points whose value nobody set are given values extrapolated from their
// neighbours (inverse distance squared).
//
// Every point is shared by reference: the mesh corners are the very objects
// of the value and boundary point lists, so a value set on a boundary point
// is seen in the mesh and the other way round. A boundary point starts with
// the marker UnsetValue; one still unset after the extrapolation gets -200,
// the no-value level.
//
// An outline whose net area is not positive (zero, negative or not a number)
// gives no boundary points and an empty mesh.
//
// A mesh is used by one thread; only Terminate may come from another.

#include "foundation/L_WorkControl.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_PointValues.h"
#include "geometry/L_TriangleMesh.h"

#include <atomic>
#include <memory>

class TAreaUnifier;
class TTriangleReferences;

class TAreaMesh : public TObject {
public:
    // The value of a boundary point that has not been set.
    static constexpr double UnsetValue = -1000000.0;
    // The no-value level that unset boundary points end with.
    static constexpr double NoValue = -200.0;

    // The outline is not owned and must outlive the mesh.
    explicit TAreaMesh(TAreaUnifier& AnArea);
    ~TAreaMesh() override;
    TAreaMesh(const TAreaMesh&) = delete;
    TAreaMesh& operator=(const TAreaMesh&) = delete;

    // Cuts a running extrapolation short: it stops at the next triangle it
    // looks at, and every unset boundary point gets -200.
    void Terminate() noexcept { FTerminated.store(true, std::memory_order_relaxed); }
    // The control of the caller's work (its flag must outlive the mesh): its
    // cancel flag stops the making of the mesh at its next test, in the
    // triangulation, the border lines, the removal of the outside triangles
    // or the extrapolation, and leaves the mesh unfinished; the caller asks
    // its control whether it was stopped and drops the mesh.
    void SetControl(const TWorkControl& AControl) { FControl = AControl; }
    bool Terminated() const noexcept { return FTerminated.load(std::memory_order_relaxed) || FControl.Cancelled(); }

    // A value point at x, y (height 0, ground level 0); a position that is no
    // finite number is ignored. The mesh is out of date afterwards.
    void AddPoint(const TRPoint& APoint, double AValue);
    // Boundary points along every border polygon, then every hole, of the
    // outline, Interval apart (an Interval of 0 or less: the spacing of
    // GetBoundaryPointInterval), each vertex included, every point on its
    // side, so that the mesh covers the outline and reaches across no side.
    // Nothing without value points. Duplicate vertices of the outline's
    // polygons are removed.
    void AddBoundaryPoints(double Interval);
    // The spacing of the boundary points when they have been made; otherwise
    // the square root of the net area per value point, -1 without value
    // points or without positive net area.
    double GetBoundaryPointInterval() const;

    // EArgumentOutOfRangeException outside 0 .. BoundaryPointCount - 1.
    TPointValue* GetBoundPoint(int AIndex) const;
    TPointValue* BoundaryPoint(int AIndex) const { return GetBoundPoint(AIndex); }
    int BoundaryPointCount() const noexcept { return FBoundVals->Count(); }
    // The value points added.
    const TPointValueList& PointValues() const noexcept { return *FPointVals; }
    // One closed polygon per border and hole polygon, through its boundary
    // points in order.
    const TGeometryList& MeshLines() const noexcept { return *FMeshLines; }

    // The triangle mesh, computed when out of date (boundary points are made
    // first when there are none).
    TTriangleMesh& Mesh();
    TTriangleMesh& GetMesh() { return Mesh(); }
    // This area's border-line insertion and removal of the triangles outside
    // the area, applied to AMesh (which must hold the positions of this
    // mesh's boundary points for the border lines to be inserted).
    void CleanMesh(TTriangleMesh& AMesh);

    // Sequence number of the mesh; names diagnostic output only.
    int ID() const noexcept { return FID; }

private:
    bool HasPositiveArea() const;
    void AddBorderLine(const TGeometry& APolygon, double d);
    // The border lines forced in, then the outside triangles removed, both
    // keeping the mesh's point-to-triangles index in step; the extrapolation
    // uses that index.
    std::unique_ptr<TTriangleReferences> InsertBorderLines(TTriangleMesh& AMesh) const;
    void RemoveOutsideTriangles(TTriangleMesh& AMesh, TTriangleReferences& AReferences) const;
    void ExtrapolateBoundaryValues(TTriangleReferences& AReferences);

    int FID;
    TAreaUnifier& FArea;
    std::unique_ptr<TGeometryList> FMeshLines;
    std::unique_ptr<TPointValueList> FPointVals;
    std::unique_ptr<TPointValueList> FBoundVals;
    bool FCalculated = false;
    bool FBoundsAdded = false;
    double FBoundInterval = -1;
    std::unique_ptr<TTriangleMesh> FMesh;
    // The point-to-triangles index of a mesh whose making was cancelled:
    // freed with the mesh, not in the cancelled work.
    std::unique_ptr<TTriangleReferences> FReferences;
    std::atomic<bool> FTerminated{false};
    TWorkControl FControl;
};

#pragma once
// Point location and linear interpolation on a triangle mesh: the triangles
// are indexed in a quad tree, the containing triangle found by its bounds and
// side tests, and the value interpolated barycentrically inside it.

#include "foundation/L_ProgressInterface.h"
#include "geometry/L_GenericQuad.h"
#include "geometry/L_TriangleMesh.h"

#include <atomic>
#include <memory>

template <> struct TGenListTypeName<TTriangleMesh::TTriangle*> {
    static QString Name() { return QStringLiteral("L_TriangleMesh.TTriangleMesh.TTriangle"); }
};

class TTriInterpolator {
public:
    using TQuad = TGenericQuad<TTriangleMesh::TTriangle*>;

    TTriInterpolator();
    ~TTriInterpolator();
    TTriInterpolator(const TTriInterpolator&) = delete;
    TTriInterpolator& operator=(const TTriInterpolator&) = delete;

    // Indexes the triangles of TriMesh (nothing when null). The mesh is not
    // owned and must outlive the interpolator, unchanged in its triangles. A
    // second call adds the new mesh's triangles to the same index.
    void Prepare(TTriangleMesh* TriMesh, TProgressInterface* Progress);
    // A running Prepare stops before its next triangle; later ones index nothing.
    void CancelPrepare() noexcept { FCancelled.store(true, std::memory_order_relaxed); }

    // The first indexed triangle that contains (x, y), its border included
    // (Contains); when none does, the first whose side passes within
    // 4 sqrt(ULP) of the point, so that positions computed on the mesh's
    // border are found. ATri is written only when found.
    bool GetTriangleAt(double x, double y, TTriangleMesh::TTriangle*& ATri);
    // The interpolated value, clamped to the triangle's corner values; aValue
    // keeps what it held when no triangle contains the point.
    bool GetValueAt(double x, double y, double& aValue) { return GetValueAt(RPoint(x, y), aValue); }
    bool GetValueAt(const TRPoint& aPoint, double& aValue);

    // The value at aPoint inside T: barycentric, computed relative to P1, so
    // that a corner gives exactly its own value at any position; for a
    // triangle whose doubled area is within 1e-12 of the products of its
    // sides (no area to speak of), the value of the nearest point on its
    // sides.
    static double ValueInTriangle(const TTriangleMesh::TTriangle& T, const TRPoint& aPoint) noexcept;
    // Whether T contains aPoint, border included, either corner orientation;
    // decided by exact orientation tests.
    static bool Contains(const TTriangleMesh::TTriangle& T, const TRPoint& aPoint) noexcept;

    TTriangleMesh* Mesh() const noexcept { return FMesh; }
    TQuad& Quad() const noexcept { return *FQuad; }
    // Percentage of Prepare done: 100 when idle.
    int Position() const noexcept { return FPosition; }
    TProgressInterface& Progress() const noexcept { return *FProgress; }

private:
    TTriangleMesh* FMesh = nullptr;
    std::unique_ptr<TQuad> FQuad;
    std::unique_ptr<TProgressInterface> FProgress;
    std::atomic<bool> FCancelled{false};
    int FPosition = 100;
};

// A list of meshes that combines them into one list of valued points.
class TTriangleMeshList {
public:
    explicit TTriangleMeshList(bool bOwnsContents);
    ~TTriangleMeshList();
    TTriangleMeshList(const TTriangleMeshList&) = delete;
    TTriangleMeshList& operator=(const TTriangleMeshList&) = delete;

    int Add(TTriangleMesh* aMesh);
    int Count() const noexcept { return int(FItems.size()); }
    TTriangleMesh* Items(int Index) const;
    void Clear();

    // Every point of every mesh gets one value per mesh, in mesh order: its
    // own in its own mesh, the interpolated one in every other mesh that
    // contains it, else none. The cumulator combines them; a point for which
    // it gives a value enters the result at its x and y. One mesh: copies of
    // its points; none: an empty list.
    std::unique_ptr<TPointValueList> Cumulate(TCumulatorAbstract& aCumulator);

    TProgressInterface& Progress() const noexcept { return *FProgress; }

private:
    std::vector<TTriangleMesh*> FItems;
    bool FOwnsContents;
    std::unique_ptr<TProgressInterface> FProgress;
};

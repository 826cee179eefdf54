#pragma once
// Delaunay triangulation of valued points by divide and conquer: the points
// sorted by x and split in halves by cuts that alternate between vertical and
// horizontal (so that the halves stay about as high as they are wide), halves
// of two or three points triangulated directly, neighbouring triangulations
// merged along their lower common tangent upwards (a horizontal cut is merged
// as if turned a quarter turn). The result is a triangle mesh whose corners
// are the very point objects that were triangulated.
//
// Orientation and in-circle tests are exact in sign, so cocircular point sets
// (the rings of the calculation grid) give a valid Delaunay mesh, and one
// only: the in-circle test decides the cocircular case by a fixed symbolic
// perturbation (of four points on one circle, the diagonal that does not
// touch the last of them by x, then y), so the triangles do not depend on
// how the points are split or merged.

#include "foundation/L_ProgressInterface.h"
#include "foundation/L_WorkControl.h"
#include "geometry/L_BigBuffer.h"
#include "geometry/L_PointValues.h"
#include "geometry/L_TriangleMesh.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TDivConqTriangulator {
public:
    TDivConqTriangulator();
    // Shares PointValues' point objects.
    explicit TDivConqTriangulator(const TPointValueList& PointValues);
    ~TDivConqTriangulator();
    TDivConqTriangulator(const TDivConqTriangulator&) = delete;
    TDivConqTriangulator& operator=(const TDivConqTriangulator&) = delete;

    // A new point at (X, Y) with value V, height 0 and ground level 0.
    void AddPoint(double X, double Y, double V);
    // aPoint itself, shared.
    void AddPoint(TPointValue* aPoint);
    // Every recursive step that starts afterwards builds nothing and a merge
    // under way stops at its next step; the mesh then holds the triangles
    // finished before. May be called from another thread.
    void Cancel() noexcept { FStop.store(true, std::memory_order_relaxed); }
    // A flag of the caller's (null: none) that stops the triangulation as
    // Cancel does, also while the mesh is built from the finished triangles
    // (the mesh then holds some of them); it must outlive the triangulator.
    void SetCancel(const std::atomic<bool>* ACancel) noexcept { FCancel = ACancel; }

    // With bDuplicateCheck, points within 1e-6 of each other are first merged
    // into one carrying the largest value (the kept object is shared, so
    // every list holding it sees the value). The points are then sorted by x,
    // then y. Fewer than 3 points give an empty mesh; exactly 3 one triangle
    // (even when collinear); 4 or more collinear points an empty mesh.
    // Points whose x or y is not finite are left out first (counted in
    // NonFinitePoints, and reported as a warning on Progress). Positions too
    // far apart in magnitude for the exact tests (a span beyond 2^438, such
    // as 1e-70 beside 1e70) raise EInvalidArgument; every smaller span, at
    // any magnitude, is triangulated exactly.
    std::unique_ptr<TTriangleMesh> Triangulate(bool bDuplicateCheck);
    // The points the last Triangulate left out for a coordinate that is NaN
    // or infinite.
    int NonFinitePoints() const noexcept { return FNonFinitePoints; }

    TPointValueList& Points() const noexcept { return *FPoints; }
    TProgressInterface& Progress() const noexcept { return *FProgress; }

private:
    // A distinct position and its index in the point list.
    struct TSortPoint {
        double x, y;
        std::int32_t Index;
    };

    // A working triangle: per edge the link to the neighbour across it
    // (record index times 4 plus the neighbour's orientation) and three
    // corners (indices into the sorted points, -1 where missing: hull
    // triangles line the outside of every partial triangulation).
    struct TRecord {
        std::uint32_t tri[3];
        std::int32_t vertex[3];
    };
    // A record seen from one of its three edges.
    struct TOTri {
        std::uint32_t rec;
        std::uint32_t orient;
    };

    // Orders P[0, n), given in x order, so that every recursive step finds
    // its halves side by side: split by x (Axis 0) or by y (Axis 1) into a
    // lower and an upper part, each part then by the other axis, every part
    // still in x order. The size of each lower part is appended to Splits, in
    // the order the recursion reads them (a set before its parts, the lower
    // first). Scratch holds room for the larger part of a cut by y.
    static void AlternateAxes(TSortPoint* P, int n, int Axis, std::vector<std::int32_t>& Splits, TSortPoint* Scratch);
    void LeaveOutNonFinitePoints();
    void ScaleIntoExactRange();
    TOTri MakeTriangle();
    // Points lo to hi, split by x (Axis 0) or by y (Axis 1) into the halves
    // AlternateAxes laid out. FarLeft's origin is the leftmost point,
    // FarRight's destination the rightmost.
    void Recurse(int lo, int hi, int Axis, TOTri& FarLeft, TOTri& FarRight);
    // False when a stop interrupted it.
    bool MergeHulls(TOTri& FarLeft, TOTri& InnerLeft, TOTri& InnerRight, TOTri& FarRight, int Axis);

    std::unique_ptr<TProgressInterface> FProgress;
    std::unique_ptr<TPointValueList> FPoints;
    template <class T>
    using TBigVector = std::vector<T, TBigBufferAllocator<T>>;

    TBigVector<TRecord> FTriangles;
    TBigVector<TRPoint> FCoords;      // the distinct positions, in the recursion's order
    TBigVector<std::int32_t> FOrder; // their indices in the point list
    std::vector<std::int32_t> FSplits; // the sizes of the lower parts, see AlternateAxes
    std::size_t FNextSplit = 0;
    std::atomic<bool> FStop{false};
    const std::atomic<bool>* FCancel = nullptr;
    bool Stopped() const noexcept { return FStop.load(std::memory_order_relaxed) || IsCancelled(FCancel); }
    bool FDuplicateCheck = true;
    int FNonFinitePoints = 0;
};

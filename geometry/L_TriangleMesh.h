#pragma once
// A set of triangles whose corners are valued points of the mesh's own point
// list. The Delaunay triangulator delivers its result as a mesh; contours are
// cut from a mesh and values interpolated on it.
//
// Triangles are reference counted by the triangle lists that hold them (the
// mesh's own list and lists its users keep, for example per point) and freed
// when the last list lets go. Deleting a triangle from the mesh leaves an
// empty slot, so slot indices (triangle IDs) stay valid until Pack.

#include "foundation/L_GeoTypes.h"
#include "foundation/L_ProgressInterface.h"
#include "foundation/L_ReadWrite.h"
#include "geometry/L_BigBuffer.h"
#include "geometry/L_PointValues.h"

class TGeometry;
class TGeometryList;

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TTriangleMesh {
public:
    class TTriangleList;

    class TTriangle final {
    public:
        explicit TTriangle(int aID) noexcept : FID(aID) {}
        // Only a triangle no list holds any more may be destroyed.
        ~TTriangle();
        TTriangle(const TTriangle&) = delete;
        TTriangle& operator=(const TTriangle&) = delete;

        static TTriangle* New(int aId, TPointValue* aP1, TPointValue* aP2, TPointValue* aP3);

        // Triangles are many, small, and made and freed in bulk: they come
        // from a process-wide pool of blocks.
        static void* operator new(std::size_t Size);
        static void operator delete(void* Ptr) noexcept;

        int ID() const noexcept { return FID; }
        std::uint32_t References() const noexcept { return FReferences; }

        // Reorders the corner references so that P1 <= P2 <= P3 by value,
        // equal values by position (x, then y): the same corners give the
        // same order whatever order they came in (orientation is not kept).
        void OrderByValue() noexcept;
        // Exchanges P2 and P3 when the corners run counterclockwise.
        void SetClockwise() noexcept;
        // Positive for counterclockwise corners.
        double SignedArea() const noexcept;
        double Area() const noexcept;
        TRRect Bounds() const noexcept;
        // aValue clamped to the range of the corner values.
        double GetValueInRange(double aValue) const noexcept;
        std::array<TPointValue*, 3> Points() const noexcept { return {P1, P2, P3}; }
        // P1->P2, P2->P3, P3->P1.
        std::array<TGeoLine, 3> Lines() const noexcept;
        // The side not touching aPoint; a cleared line for a point that is no corner.
        TGeoLine GetOppositeSide(const TPointValue* aPoint) const noexcept;

        // Corners: points of the mesh's point list, not counted.
        TPointValue* P1 = nullptr;
        TPointValue* P2 = nullptr;
        TPointValue* P3 = nullptr;

    private:
        friend class TTriangleMesh;
        friend class TTriangleList;
        int FID;
        std::uint32_t FReferences = 0;
    };

    // A list of triangles that counts as one holder of each triangle it
    // contains. Empty (null) entries are allowed and ignored.
    class TTriangleList {
    public:
        TTriangleList() = default;
        ~TTriangleList() { Clear(); }
        TTriangleList(const TTriangleList&) = delete;
        TTriangleList& operator=(const TTriangleList&) = delete;

        int Count() const noexcept { return int(FItems.size()); }
        TTriangle* Items(int Index) const;
        TTriangle* operator[](int Index) const { return Items(Index); }
        int Add(TTriangle* aTriangle);
        // Replaces an entry; the old one loses this list's hold.
        void Put(int Index, TTriangle* aTriangle);
        void Delete(int Index);
        void Clear() noexcept;
        int Capacity() const noexcept { return int(FItems.capacity()); }
        void SetCapacity(int Value);
        auto begin() const noexcept { return FItems.cbegin(); }
        auto end() const noexcept { return FItems.cend(); }

    private:
        static void Hold(TTriangle* aTriangle);
        static void Release(TTriangle* aTriangle) noexcept;
        // Large for large meshes: huge pages fill faster.
        std::vector<TTriangle*, TBigBufferAllocator<TTriangle*>> FItems;
    };

    // Corner indices of a triangle in the mesh's point list.
    struct TTriangleIndex {
        std::intptr_t P1 = -1, P2 = -1, P3 = -1;
    };

    // The triangles of a mesh in slot order, empty slots skipped.
    class TMeshIterator {
    public:
        TMeshIterator(const TTriangleMesh* aMesh, int aIndex) noexcept : FMesh(aMesh), FIndex(aIndex) { Skip(); }
        TTriangle* operator*() const { return FMesh->FTriangles->Items(FIndex); }
        TMeshIterator& operator++() noexcept
        {
            ++FIndex;
            Skip();
            return *this;
        }
        bool operator==(const TMeshIterator& Other) const noexcept { return FIndex == Other.FIndex; }

    private:
        void Skip() noexcept
        {
            const int n = FMesh->Count();
            while (FIndex < n && !FMesh->FTriangles->Items(FIndex))
                ++FIndex;
        }
        const TTriangleMesh* FMesh;
        int FIndex;
    };

    TTriangleMesh();
    // The point list shares PointValues' point objects.
    explicit TTriangleMesh(const TPointValueList& PointValues);
    virtual ~TTriangleMesh();
    TTriangleMesh(const TTriangleMesh&) = delete;
    TTriangleMesh& operator=(const TTriangleMesh&) = delete;

    // Empties the triangles and the points.
    void Clear();
    // A new triangle with ID Count, appended without any check.
    TTriangle* AddTriangle(TPointValue* p1, TPointValue* p2, TPointValue* p3);
    // Corners found by exact position; EListError when one is no mesh point.
    TTriangle* AddTriangle(const TRPoint& p1, const TRPoint& p2, const TRPoint& p3);
    // Corners by index in the point list (checked).
    TTriangle* AddTriangle(int p1, int p2, int p3);
    // Room for Value triangle slots.
    void ReserveTriangles(int Value) { FTriangles->SetCapacity(Value); }
    // Leaves an empty slot.
    void DeleteTriangle(int Index);
    void DeleteTriangle(const TTriangle* aTriangle) { DeleteTriangle(aTriangle->ID()); }
    // Removes the empty slots and renumbers the IDs in slot order.
    void Pack();
    // Null for an empty slot; the index is checked.
    TTriangle* GetTriangle(int Index) const { return FTriangles->Items(Index); }
    TTriangle* Triangle(int Index) const { return GetTriangle(Index); }
    TTriangleIndex GetTriangleIndex(int Index) const;
    TTriangleIndex TriangleIndex(int Index) const { return GetTriangleIndex(Index); }
    TMeshIterator begin() const noexcept { return TMeshIterator(this, 0); }
    TMeshIterator end() const noexcept { return TMeshIterator(this, Count()); }

    // An independent copy: copied points in the same order, no empty slots.
    // Once ACancel (null: never) is set, polled every few thousand points
    // and triangles, the copy stops and holds a part of the mesh (the
    // caller asks its flag).
    std::unique_ptr<TTriangleMesh> Clone(const std::atomic<bool>* ACancel = nullptr) const;
    // A mesh on the same point objects with every triangle whose bounds meet aArea.
    std::unique_ptr<TTriangleMesh> GetMeshInArea(const TRRect& aArea, bool bByReference) const;
    // Deletes every triangle with a side longer than MaxSideLength (nothing when <= 0).
    void DeleteLargeTriangles(double MaxSideLength);

    // New gsPolygon geometries owned by the caller: the mesh's bounding
    // rectangle (empty without triangles) and the convex hull of its points
    // (points no triangle uses included).
    std::unique_ptr<TGeometry> CalculateBoundingRect() const;
    std::unique_ptr<TGeometry> CalculateConvexHull() const;
    // The outline of the triangles (joined across shared sides) with the most
    // vertices, the first of them on a tie; a vertex on a mesh point has that
    // point's value as z. An empty gsPolygon without triangles.
    std::unique_ptr<TGeometry> CalculateBoundary() const;

    // Contours, as new owning lists. Both leave every triangle they visit
    // with its corners sorted by value (OrderByValue). They visit the
    // triangles in an order of their own, by corner positions, so that the
    // same triangles give the same contours (same rings, same start points,
    // same rounding) whatever slots they came in.
    // The lines where the interpolated value equals Value, joined into
    // polylines; a corner on the level belongs to the triangles below it.
    std::unique_ptr<TGeometryList> CalculateIsoLines(double Value);
    // The regions where LowValue <= value < HighValue as clockwise polygons,
    // joined per tile of at most 200000 triangle slots (regions crossing a
    // tile border come back in several polygons). Empty, with the mesh
    // untouched, when LowValue >= HighValue.
    std::unique_ptr<TGeometryList> CalculateIsoAreas(double LowValue, double HighValue);
    // The same without the triangles whose slot is set in LeaveOut (one entry
    // per slot, slots beyond its end kept; null: none left out). The triangles of a group of
    // SeparateGroups only ever join each other, so leaving a group out gives
    // the polygons of the others as with it, in the same order.
    std::unique_ptr<TGeometryList> CalculateIsoAreas(double LowValue, double HighValue,
                                                     const std::vector<char>* LeaveOut);
    // The triangles in groups that no iso-area joins across: triangles that
    // share a corner point or come within Gap of each other are in one group
    // (and so every chain of such pairs). The group of every slot, numbered
    // from 0 in the order of the groups' first slots, -1 for an empty slot;
    // one group for all when a corner position is no finite number.
    // Gap must exceed the joiners' tolerance (1e-6 in x and in y).
    std::vector<int> SeparateGroups(double Gap) const;

    // The "TriMesh" section. Read clears the mesh; False (the section
    // skipped) for another head or version.
    bool Read(IReader& Reader);
    void Write(IWriter& Writer);

    // Packs the mesh and writes it as a PolygonZ shapefile, one triangle per
    // record with the corner values in the fields V1, V2, V3; false when the
    // files could not be written (reported on Progress).
    bool SaveToShapeFile(const QString& AFile);

    // Triangulates a point list (Delaunay; coinciding points merged).
    static std::unique_ptr<TTriangleMesh> Generate(const TPointValueList& aPointList, TProgressInterface* Progress);

    TPointValueList& Points() const noexcept { return *FPoints; }
    // (0, 0, 0, 0) without triangles.
    TRRect Bounds() const;
    // Slots, empty ones included.
    int Count() const noexcept { return FTriangles->Count(); }
    bool Dirty() const noexcept { return FDirty; }
    TProgressInterface& Progress() const noexcept { return *FProgress; }

private:
    // Progress of a walk over the triangles: reported every 100 triangles.
    class TWalkProgress {
    public:
        TWalkProgress(TProgressInterface& aNode, int aTotal) noexcept : FNode(aNode), FTotal(aTotal) {}
        void Step()
        {
            if (++FCounter % 100 == 0)
                FNode.SetPos(FCounter, FTotal);
        }

    private:
        TProgressInterface& FNode;
        qint64 FTotal;
        qint64 FCounter = 0;
    };

    // The triangles ordered by their corner positions (each triangle's
    // corners sorted by x, then y, compared in that order), made on demand
    // and kept until the triangles change.
    const std::vector<TTriangle*>& PositionOrder();
    void Changed() noexcept { ++FChanges; }

    // Destroyed in reverse order: the triangles first, then the points.
    std::unique_ptr<TProgressInterface> FProgress;
    std::unique_ptr<TPointValueList> FPoints;
    std::unique_ptr<TTriangleList> FTriangles;
    std::vector<TTriangle*> FPositionOrder;
    std::uint64_t FChanges = 0;
    std::uint64_t FPositionOrderAt = ~std::uint64_t(0);
    bool FDirty = false;
};

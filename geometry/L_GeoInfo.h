#pragma once
// TGeometry: the one geometry object of the program. An ordered list of 3D
// vertices (TGeoPoint) with a shape kind and a height definition; every
// outline, line, point and label position in the program is one.
//
// A closed shape (rectangle, polygon, window) has an implied segment from its
// last vertex back to the first; the first vertex is not repeated at the end.
// Segments are numbered from the vertex they start at: segment i runs from
// vertex i to vertex (i + 1) mod Count.
//
// Vertices added with Add or Insert are converted to the geometry's height
// definition on entry; SetPoint and the coordinate setters store values as
// they are. Measures are computed on every call; nothing is cached.
//
// Index arguments are checked: an index outside the vertices (or segments)
// raises EArgumentOutOfRangeException.
//
// Operations that return a new geometry or geometry list hand it to the
// caller.
//
// The stream record "KXGEO" (version 1):
//   header "KXGEO" v1 | shape byte | height definition byte | Int32 N |
//   N x 33-byte vertex | end marker            (40 + 33 N bytes)

#include "containers/L_GENList.h"
#include "foundation/L_GeoTypes.h"

#include <QString>

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

class QIODevice;
class TGeometryList;

// The shape kind of a geometry; one byte in files, ordinals in this order.
enum TGeoShape : std::uint8_t { gsNone, gsPoint, gsLine, gsRectangle, gsPolyline, gsPolygon, gsWindow };

constexpr bool IsValidGeoShape(std::uint8_t Value) noexcept { return Value <= gsWindow; }

struct TGeoShapeHelper {
    // Rectangle, polygon and window: the closing segment is implied.
    static constexpr bool IsClosed(TGeoShape S) noexcept
    {
        return S == gsRectangle || S == gsPolygon || S == gsWindow;
    }
    static constexpr bool IsLine(TGeoShape S) noexcept { return S == gsLine || S == gsPolyline; }
    // The shapes that clipping and dividing accept.
    static constexpr bool IsLineOrPolygon(TGeoShape S) noexcept
    {
        return S == gsLine || S == gsRectangle || S == gsPolyline || S == gsPolygon;
    }
    // 0, 1, 2, 4, 2, 3, 4; EInvalidArgument for a value outside the shapes.
    static int MinVertexCount(TGeoShape S);
};

class TGeometry : public TObject {
public:
    enum TGeoAddMode : std::uint8_t { gamAdd, gamInsert, gamAddReversed, gamInsertReversed };

    // Range over the segments of a geometry (LineEnum); yields TGeoLine values.
    class TLineEnum {
    public:
        class iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = TGeoLine;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = TGeoLine;

            iterator() = default;
            iterator(const TGeometry* AGeo, int AIndex) : FGeo(AGeo), FIndex(AIndex) {}
            TGeoLine operator*() const { return FGeo->LineAt(FIndex); }
            iterator& operator++()
            {
                ++FIndex;
                return *this;
            }
            iterator operator++(int)
            {
                iterator T = *this;
                ++FIndex;
                return T;
            }
            bool operator==(const iterator& O) const { return FIndex == O.FIndex; }

        private:
            const TGeometry* FGeo = nullptr;
            int FIndex = 0;
        };

        explicit TLineEnum(const TGeometry* AGeo) : FGeo(AGeo) {}
        iterator begin() const { return {FGeo, 0}; }
        iterator end() const { return {FGeo, FGeo->LineCount() > 0 ? FGeo->LineCount() : 0}; }

    private:
        const TGeometry* FGeo;
    };

    // ---- construction and copying -----------------------------------------
    // No vertices, gsNone, hdRelative.
    TGeometry() = default;
    TGeometry(TGeoShape AShape, THeightDefinition AHeightDef) : FShape(AShape), FHeightDef(AHeightDef) {}
    TGeometry(const TGeometry&) = default;
    TGeometry& operator=(const TGeometry&) = default;
    TGeometry(TGeometry&&) noexcept = default;
    TGeometry& operator=(TGeometry&&) noexcept = default;
    ~TGeometry() override = default;

    // A gsPolygon, hdRelative, with the vertices (x1, y1), (x1, y2), (x2, y2),
    // (x2, y1) (z = 0, no ground level): clockwise for a normalised rectangle.
    static std::unique_ptr<TGeometry> CreateFromRect(const TRRect& ARect);

    // Clear, then (unless ASource is null) its shape, definition and vertices.
    void Assign(const TGeometry* ASource);
    void Assign(const TGeometry& ASource) { Assign(&ASource); }
    std::unique_ptr<TGeometry> Clone() const;
    // Removes all vertices; shape and height definition stay.
    void Clear() noexcept { FPoints.clear(); }
    // 33 * Count + 10: an estimate of the data size.
    int MemorySize() const noexcept { return 33 * Count() + 10; }

    // ---- properties ---------------------------------------------------------
    int Count() const noexcept { return static_cast<int>(FPoints.size()); }
    TGeoShape Shape() const noexcept { return FShape; }
    // Stores the shape; changes nothing else.
    void SetShape(TGeoShape AShape) noexcept { FShape = AShape; }
    THeightDefinition HeightDef() const noexcept { return FHeightDef; }
    // Converts every vertex to the new definition (nothing when unchanged).
    void SetHeightDef(THeightDefinition AHeightDef) noexcept;
    bool Closed() const noexcept { return TGeoShapeHelper::IsClosed(FShape); }
    // hdUserDefined: true; otherwise every vertex has a ground level.
    bool GroundLevelValid() const noexcept;
    // Count for a closed shape, Count - 1 otherwise (-1 for an empty open one).
    int LineCount() const noexcept { return Closed() ? Count() : Count() - 1; }
    // Horizontal length of a line shape; 0 for other shapes.
    double Length() const noexcept;
    double Length3D() const noexcept;
    // Horizontal length round a closed shape; 0 for open shapes.
    double Perimeter() const noexcept;
    // Absolute shoelace area of a closed shape with 3 vertices or more.
    double Area() const noexcept;
    // Normalised; all 0 without vertices.
    TRRect Bounds() const noexcept;
    // Level extremes over all vertices (-20000 counts as a number); 0 without
    // vertices.
    double MinGroundLevel() const noexcept;
    double MaxGroundLevel() const noexcept;
    double MinAbsoluteHeight() const noexcept;
    double MaxAbsoluteHeight() const noexcept;
    // A cleared point when there are no vertices.
    TGeoPoint First() const noexcept;
    TGeoPoint Last() const noexcept;
    // The largest ULP of any vertex position: the tolerance of exact-position
    // tests on this geometry. 0 without vertices.
    double ULPPrecision() const noexcept;

    // ---- vertices and segments ----------------------------------------------
    TGeoPoint GetPoint(int Index) const;
    TGeoPoint operator[](int Index) const { return GetPoint(Index); }
    // Grows the vertex list to Index + 1 when needed (new vertices all zero,
    // hdRelative), stores x, y, z and g of APoint unchanged and stamps the
    // geometry's height definition on it.
    void SetPoint(int Index, const TGeoPoint& APoint);
    // Segment Index: vertex Index to vertex (Index + 1) mod Count.
    TGeoLine GetLine(int Index) const;
    double X(int Index) const { return GetPoint(Index).x; }
    double Y(int Index) const { return GetPoint(Index).y; }
    double Z(int Index) const { return GetPoint(Index).z; }
    double G(int Index) const { return GetPoint(Index).g; }
    void SetX(int Index, double Value) { FPoints[CheckedIndex(Index)].x = Value; }
    void SetY(int Index, double Value) { FPoints[CheckedIndex(Index)].y = Value; }
    void SetZ(int Index, double Value) { FPoints[CheckedIndex(Index)].z = Value; }
    void SetG(int Index, double Value) { FPoints[CheckedIndex(Index)].g = Value; }
    double HeightRelative(int Index) const { return GetPoint(Index).GetHeightRelative(); }
    double HeightAbsolute(int Index) const { return GetPoint(Index).GetHeightAbsolute(); }

    // Appends a copy converted to the geometry's height definition.
    void Add(const TGeoPoint& APoint);
    // Values taken to be in the geometry's own definition already.
    void Add(double XVal, double YVal, double ZVal, double GVal);
    void Add(const TRPoint& APos, double ZVal, double GVal) { Add(APos.x, APos.y, ZVal, GVal); }
    // Index >= Count appends; otherwise inserts before vertex Index.
    void Insert(int Index, const TGeoPoint& APoint);
    void Delete(int Index);
    // Deletes the vertices before aIndex, so vertex aIndex becomes the first.
    void DeleteVerticesBefore(int aIndex);
    // Keeps vertices 0..aIndex.
    void DeleteVerticesAfter(int aIndex);
    // Adds the vertices of AGeo (converted) as the mode says; shared end
    // points are not merged.
    void AddGeo(const TGeometry* AGeo, TGeoAddMode Mode);
    void AddGeo(const TGeometry& AGeo, TGeoAddMode Mode) { AddGeo(&AGeo, Mode); }
    // Clear, then ACount placeholder vertices of the given shape.
    void FillEmpty(TGeoShape AShape, int ACount);
    void SetAllHeights(double AHeight) noexcept;
    // True when at least one g differed by more than 1e-10.
    bool SetAllGroundLevels(double AGroundLevel) noexcept;
    void ResetGroundLevels() noexcept;

    // Range-for over the vertices.
    TGeoPointArray::const_iterator begin() const noexcept { return FPoints.begin(); }
    TGeoPointArray::const_iterator end() const noexcept { return FPoints.end(); }
    // Range-for over the segments.
    TLineEnum LineEnum() const { return TLineEnum(this); }

    // ---- transformations ----------------------------------------------------
    // g never falls below -20000.
    void Move(double dX, double dY, double dZ, double dG) noexcept;
    // Counter-clockwise for a positive angle (y up); heights unchanged.
    void RotateRad(const TRPoint& Origin, double Angle) noexcept;
    void RotateDeg(const TRPoint& Origin, double Angle) noexcept { RotateRad(Origin, Angle * 0.017453292519943295); }
    // x and y; with bInclHeights also z and every known g.
    void ScaleBy(double AFactor, bool bInclHeights) noexcept;
    // Mirror in y = yFlip (x = xFlip); ground levels reset unless the heights
    // are user defined. Nothing for gsNone or without vertices.
    void FlipVertical(double yFlip) noexcept;
    void FlipHorizontal(double xFlip) noexcept;

    // ---- vertex order ---------------------------------------------------------
    // Closed: vertex 0 stays first, the rest reversed; open: SwapNodes.
    void Reverse() noexcept;
    // Reverses the whole vertex list.
    void SwapNodes() noexcept;
    // Closed shapes only: AShift > 0 makes vertex AShift the first; AShift < 0
    // moves the last |AShift| vertices to the front.
    void ShiftNodes(int AShift) noexcept;

    // ---- stream record "KXGEO" -------------------------------------------------
    void SaveToStream(QIODevice* AStream) const;
    // False for a malformed record (the geometry keeps what was read before
    // the fault); never raises for bad input.
    bool LoadFromStream(QIODevice* AStream);

    // ---- queries ----------------------------------------------------------------
    // Signed shoelace sum negative (closed shapes with 3 vertices or more).
    bool IsClockwise() const noexcept;
    bool IsRectangle() const noexcept;
    // Even-odd test of a horizontal ray; a point on the edge is inside (and
    // sets OnEdge). False for open shapes and fewer than 3 vertices.
    bool IsPointInside(double XPos, double YPos, bool& OnEdge) const noexcept;
    bool IsPointInside(double XPos, double YPos) const noexcept;
    bool IsPointInside(const TRPoint& APoint, bool& OnEdge) const noexcept;
    bool IsPointInside(const TRPoint& APoint) const noexcept;
    // Not above vertex 0 (absolute heights) and inside; false without vertices.
    bool IsPointInside3D(const TGeoPoint& APoint) const noexcept;
    // The first vertex at APos within 1e-6; AIndex -1 when none.
    bool FindPoint(const TRPoint& APos, int& AIndex) const noexcept;
    // Every vertex inside AGeo (edge included); true without vertices.
    bool IsInside(const TGeometry& AGeo) const noexcept;
    // No vertex inside AGeo or on its edge; true without vertices.
    bool IsOutside(const TGeometry& AGeo) const noexcept;
    // The nearest segment (first of equal distances); -1 and 1e50 without
    // segments.
    int NearestSide(const TRPoint& APoint, double& Distance) const noexcept;
    // The closest point of the outline (heights interpolated); a cleared point
    // and Distance -1 without vertices.
    TGeoPoint NearestPoint(const TGeoPoint& AGeoPoint, double& Distance) const noexcept;
    TGeoPoint NearestPoint(const TGeoPoint& AGeoPoint) const noexcept;
    // The nearest vertex (first of equal distances); -1 without vertices
    // (Distance then unchanged).
    int NearestVertex(const TRPoint& APoint, double& Distance) const noexcept;
    int NearestVertex(const TGeoPoint& AGeoPoint, double& Distance) const noexcept;
    int NearestVertex(const TRPoint& APoint) const noexcept;
    // The farthest vertex (first of equal distances); -1 without vertices.
    int FurthestVertex(const TRPoint& APoint, double& ADistance) const noexcept;
    // Smallest x, the first of equal values; a cleared point and -1 when empty.
    TGeoPoint GetLeftMostPoint(int& AIndex) const noexcept;
    double SideLength(int Index) const { return GetLine(Index).Length(); }
    double SideLength3D(int Index) const { return GetLine(Index).Length3D(); }
    // The point at ADistance along the outline from the first vertex (on the
    // extension of the first or last segment outside it); Index is the first
    // vertex beyond the point. A geometry without segments gives a cleared
    // point and Index -1.
    TGeoPoint GetPointAtDistFromFirstVertex(double ADistance, int& Index) const;
    TGeoPoint GetPointAtDistFromLastVertex(double ADistance, int& Index) const;
    // The same along 3D lengths; a cleared point and Index -1 outside the
    // outline.
    TGeoPoint GetPointAtDistFromFirstVertex3D(double ADistance, int& Index) const;
    TGeoPoint GetPointAtDistFromLastVertex3D(double ADistance, int& Index) const;
    // Area centroid of a closed ring; the bounds centre otherwise.
    TRPoint Centroid() const noexcept;
    // A circle holding every vertex (not the smallest).
    void OutboundCircle(double& Cx, double& Cy, double& Cr) const noexcept;
    // The same outline: a closed one in any rotation or direction, an open one
    // either way round.
    bool SameAs(const TGeometry* AGeo, bool bTestHeights) const;
    bool SameAs(const TGeometry& AGeo, bool bTestHeights) const { return SameAs(&AGeo, bTestHeights); }
    // Two segments cross at an inner point of both.
    bool HasCrossingLines() const;
    // The first crossing pair (I < J) of the search; false without one.
    bool FindCrossingLines(int& I, int& J) const;
    // Coordinates within the accepted ranges; aMessage holds the last fault.
    bool ValidateConstraints(QString& aMessage) const;

    // ---- editing and repair -------------------------------------------------------
    // A closed ring that is not clockwise is reversed.
    void SetClockwise() noexcept;
    // Vertices that coincide to a few ULP of the extent (position, ground level
    // and absolute height); with bRepair the first of each pair is deleted,
    // never below the shape's minimum count. True when one was found.
    bool CheckDuplicatePoints(bool bRepair);
    bool RemoveDuplicatePoints() { return CheckDuplicatePoints(true); }
    // Rounds x, y, z, g to NrDecimals (ties to even); true when anything
    // changed (then duplicates are removed).
    bool SetPrecision(std::uint16_t NrDecimals);
    // Untangles self-crossings by reversing runs of vertices; always true.
    bool FixCrossingLines();
    // Removes vertices at short segments or small turns that leave the height
    // profile unchanged.
    void Simplify(double CornerAngleSmaller, double LineLengthShorter, double LineLengthNotLonger);
    // A polyline along segments StartLineIdx..EndLineIdx (backwards when the
    // start is the larger).
    std::unique_ptr<TGeometry> GetSegment(int StartLineIdx, int EndLineIdx) const;
    // Offset line, positive to the right (inwards for a closed ring, which is
    // made clockwise first). Null for shapes other than lines and polygons.
    std::unique_ptr<TGeometry> GetParallelLine(double DistanceRight) const;
    std::unique_ptr<TGeometry> GetParallelLine(double DistanceRight, THeightDefinitionSet AvailableDefs,
                                               THeightDefinition DefaultDef) const;
    // The offset line cut where it comes closer than the distance, as pieces.
    std::unique_ptr<TGeometryList> GetParallelLines(double DistanceRight) const;
    std::unique_ptr<TGeometryList> GetParallelLines(double DistanceRight, THeightDefinitionSet AvailableDefs,
                                                    THeightDefinition DefaultDef) const;
    // Every segment offset on its own, as a gsLine each.
    std::unique_ptr<TGeometryList> GetParallelSegments(double DistanceRight, THeightDefinitionSet AvailableDefs,
                                                       THeightDefinition DefaultDef) const;
    // Joins AHole into this outline through a bridge from its leftmost vertex
    // (AHole is rotated and made counter-clockwise). False, unchanged, when the
    // hole does not lie inside.
    bool InsertHole(TGeometry& AHole);
    // Splits a polygon that runs through a repeated vertex into its outline
    // (this geometry) and its holes (added to ExtractedHoles; dropped when it
    // is null). False, unchanged, when there is nothing to split.
    bool ExtractHoles(TGeometryList* ExtractedHoles);

    // ---- compound operations (L_GeoInfoCompound.cpp) --------------------------
    // The deepest halving Divide(maxVertices) and tiled triangulation go to;
    // a piece at that depth is kept as it is.
    static constexpr int MaxDivideDepth = 40;

    // The two geometries meet: overlapping areas, a line through or into an
    // area, crossing or touching lines. False without vertices, and for a
    // point against anything but an area.
    bool IntersectsWith(const TGeometry& AGeo) const;
    // Rectangles and polygons cut in halves across the longer side of their
    // bounds; any other shape gives one copy. Pieces take the heights of the
    // source: all alike when the source is level, otherwise vertices on the
    // source's vertices keep theirs and new ones take the outline's nearest.
    std::unique_ptr<TGeometryList> Divide() const;
    // Halves, halved again depth first while a piece has more than
    // maxVertices vertices. EInvalidArgument when maxVertices is below 4.
    std::unique_ptr<TGeometryList> Divide(int maxVertices) const;
    // gsPolygon triangles by ear clipping; with bAllowTiling a ring of more
    // than 256 vertices is halved first.
    std::unique_ptr<TGeometryList> SplitIntoTriangles(bool bAllowTiling) const;
    // The ear with its tip at vertex i (vertices i - 1, i, i + 1 as a new
    // gsPolygon), or null: when the distance from vertex i - 1 to i + 1 is not
    // below Bound, when the triangle has no area or not the orientation
    // bClockwise, or when another vertex lies strictly inside it.
    std::unique_ptr<TGeometry> EarAt(int i, double Bound, bool bClockwise) const;
    // Vertices on the segment between their neighbours, ascending (all
    // vertices of a closed ring, the inner ones of an open line).
    std::vector<int> CollinearVertices() const;
    // Clips ears next to collinear vertices off this ring into Triangles.
    void ClipCollinearEars(TGeometryList& Triangles);
    // Clips this ring into Triangles (the ring is used up).
    void ClipEars(TGeometryList& Triangles);
    // The pieces of this geometry clipped by the closed AGeo in ClipMode.
    std::unique_ptr<TGeometryList> ClipWith(const TGeometry& AGeo, TClipMode ClipMode) const;
    // The outline at ADistance with square corners.
    std::unique_ptr<TGeometryList> GetBuffer(double ADistance) const;

private:
    // EarAt without building the triangle.
    bool IsEarAt(int i, double Bound, bool bClockwise) const noexcept;
    std::unique_ptr<TGeometry> MakeTriangle(int i) const;
    void DivideInto(int maxVertices, int Depth, TGeometryList& Pieces) const;
    void AddTriangles(bool bAllowTiling, int Depth, TGeometryList& Triangles) const;
    void AssignDividedHeights(TGeometryList& Pieces) const;

    std::size_t CheckedIndex(int Index) const;
    // Segment Index without a range check (Index in 0..LineCount-1).
    TGeoLine LineAt(int Index) const noexcept
    {
        const std::size_t N = FPoints.size();
        const std::size_t I = static_cast<std::size_t>(Index);
        return {FPoints[I], FPoints[I + 1 < N ? I + 1 : 0]};
    }
    // Signed shoelace sum, coordinates relative to the bounds centre.
    double ShoelaceSum() const noexcept;
    void Flip(bool bVertical, double AFlip) noexcept;
    // Deletes the tips of spikes of no width (vertex i + 1 where vertex i and
    // i + 2 coincide), then duplicates, until nothing changes.
    void RemoveSpikes();
    // One pass of ExtractHoles.
    bool ExtractOneHole(TGeometryList* ExtractedHoles);

    TGeoPointArray FPoints;
    TGeoShape FShape = gsNone;
    THeightDefinition FHeightDef = hdRelative;
};

template <>
struct TGenListTypeName<TGeometry*> {
    static QString Name() { return QStringLiteral("L_GeoInfo.TGeometry"); }
};
#include "geometry/L_GeoInfoList.h"

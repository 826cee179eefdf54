// The geometry object: measures, vertex editing, height definitions, add
// modes, transformations, vertex order and the "KXGEO" record.
#include "geometry/L_GeoInfo.h"

#include "foundation/L_Exceptions.h"

#include <QBuffer>
#include <QByteArray>

#include "geometry_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <vector>

namespace {

using namespace geotest;

// Writes G's record into a fresh byte array through a write-only QBuffer and returns those bytes,
// so the tests can check offsets in the raw layout and patch them.
QByteArray Save(const TGeometry& G)
{
    QByteArray Bytes;
    QBuffer Buf(&Bytes);
    Buf.open(QIODevice::WriteOnly);
    G.SaveToStream(&Buf);
    return Bytes;
}

// Reads one record from a private copy of Bytes, so the caller's array is never touched, and
// passes on LoadFromStream's boolean as the success flag the record tests check.
bool Load(TGeometry& G, const QByteArray& Bytes)
{
    QByteArray Copy = Bytes;
    QBuffer Buf(&Copy);
    Buf.open(QIODevice::ReadOnly);
    return G.LoadFromStream(&Buf);
}

// The table fixes all four shape predicates. gsWindow is closed but is not a line or a polygon,
// and gsLine and gsPolyline are the only line shapes.
TEST(GeoShape, HelperTableAndUnknownShape)
{
    struct Row {
        TGeoShape Shape;
        bool Closed, Line, LineOrPolygon;
        int MinCount;
    };
    const Row Rows[] = {
        {gsNone, false, false, false, 0},     {gsPoint, false, false, false, 1},
        {gsLine, false, true, true, 2},       {gsRectangle, true, false, true, 4},
        {gsPolyline, false, true, true, 2},   {gsPolygon, true, false, true, 3},
        {gsWindow, true, false, false, 4},
    };
    for (const Row& R : Rows) {
        EXPECT_EQ(TGeoShapeHelper::IsClosed(R.Shape), R.Closed) << int(R.Shape);
        EXPECT_EQ(TGeoShapeHelper::IsLine(R.Shape), R.Line) << int(R.Shape);
        EXPECT_EQ(TGeoShapeHelper::IsLineOrPolygon(R.Shape), R.LineOrPolygon) << int(R.Shape);
        EXPECT_EQ(TGeoShapeHelper::MinVertexCount(R.Shape), R.MinCount) << int(R.Shape);
    }
    try {
        // The value 7 is cast into the enum to reach the branch that is not handled; the message
        // is compared as exact text, so rewording it breaks this test.
        TGeoShapeHelper::MinVertexCount(static_cast<TGeoShape>(7));
        FAIL() << "no exception";
    } catch (const EInvalidArgument& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("TGeoShapeHelper.MinVertexCount - shape type not handled"));
    }
}

// LineCount is Count - 1 for open shapes and Count for closed ones, so the empty polyline gives
// -1. Length is only counted for open shapes and Perimeter only for closed ones. Worked case
// "closed, 2 vertices": the segment (0,0)-(3,4) has length 5 and is walked there and back through
// the closing segment, so the perimeter is 2 * 5 = 10.
TEST(Geometry, MeasuresByShapeAndCount)
{
    struct Row {
        const char* Name;
        TGeometry Geo;
        int LineCount;
        double Length, Perimeter, Area;
        bool Clockwise;
    };
    const Row Rows[] = {
        {"empty open", TGeometry(gsPolyline, hdRelative), -1, 0, 0, 0, false},
        {"empty closed", TGeometry(gsPolygon, hdRelative), 0, 0, 0, 0, false},
        {"closed, 1 vertex", Make(gsPolygon, {{3, 4}}), 1, 0, 0, 0, false},
        {"closed, 2 vertices", Make(gsPolygon, {{0, 0}, {3, 4}}), 2, 0, 10, 0, false},
        {"unit square cw", Make(gsPolygon, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}), 4, 0, 4, 1, true},
        {"unit square ccw", Make(gsPolygon, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 4, 0, 4, 1, false},
        {"polyline has no area", Make(gsPolyline, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}), 3, 3, 0, 0, false},
        {"line", Make(gsLine, {{0, 0}, {3, 4}}), 1, 5, 0, 0, false},
        {"rectangle shape", Make(gsRectangle, {{0, 0}, {0, 2}, {3, 2}, {3, 0}}), 4, 0, 10, 6, true},
        {"point shape", Make(gsPoint, {{1, 1}}), 0, 0, 0, 0, false},
        // Large map coordinates: products taken about the bounds centre.
        {"far square", Make(gsPolygon, {{6.5e6, 1.5e6}, {6.5e6, 1.5e6 + 2}, {6.5e6 + 2, 1.5e6 + 2}, {6.5e6 + 2, 1.5e6}}),
         4, 0, 8, 4, true},
    };
    // EXPECT_DOUBLE_EQ allows only a few ULPs, so the far square must give exactly 4 square units
    // even though its corners are near 6.5e6.
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        EXPECT_EQ(R.Geo.LineCount(), R.LineCount);
        EXPECT_DOUBLE_EQ(R.Geo.Length(), R.Length);
        EXPECT_DOUBLE_EQ(R.Geo.Perimeter(), R.Perimeter);
        EXPECT_DOUBLE_EQ(R.Geo.Area(), R.Area);
        EXPECT_EQ(R.Geo.IsClockwise(), R.Clockwise);
    }
}

TEST(Geometry, BoundsExtremesFirstLastAndPrecision)
{
    // An empty geometry answers without throwing: bounds are all zero, and First/Last return a
    // default vertex with no ground level and hdRelative.
    TGeometry Empty;
    const TRRect E = Empty.Bounds();
    EXPECT_EQ(E.x1, 0.0);
    EXPECT_EQ(E.y2, 0.0);
    EXPECT_EQ(Empty.First().g, NoGroundLevel);
    EXPECT_EQ(Empty.Last().g, NoGroundLevel);
    EXPECT_EQ(Empty.First().HeightDef, hdRelative);
    EXPECT_EQ(Empty.ULPPrecision(), 0.0);
    EXPECT_EQ(Empty.MinGroundLevel(), 0.0);
    EXPECT_TRUE(Empty.GroundLevelValid());

    TGeometry G(gsPolyline, hdRelative);
    G.Add(5, -2, 1, 10);
    G.Add(-3, 7, 4, NoGroundLevel);
    G.Add(1e6, 0, 2, 3);
    const TRRect B = G.Bounds();
    EXPECT_EQ(B.x1, -3.0);
    EXPECT_EQ(B.y1, -2.0);
    EXPECT_EQ(B.x2, 1e6);
    EXPECT_EQ(B.y2, 7.0);
    EXPECT_EQ(G.First().x, 5.0);
    EXPECT_EQ(G.Last().x, 1e6);
    // The precision matches ULP(1e6), the ULP of the largest coordinate magnitude here.
    EXPECT_EQ(G.ULPPrecision(), ULP(1e6));
    // Vertex 1 has no ground level, so the minimum reads NoGroundLevel and GroundLevelValid is
    // false. The maximum absolute height is 1 + 10 = 11 from vertex 0, which beats 2 + 3 = 5 from
    // vertex 2.
    EXPECT_EQ(G.MinGroundLevel(), NoGroundLevel);
    EXPECT_EQ(G.MaxGroundLevel(), 10.0);
    EXPECT_EQ(G.MaxAbsoluteHeight(), 11.0);
    EXPECT_EQ(G.MinAbsoluteHeight(), NoGroundLevel);
    EXPECT_FALSE(G.GroundLevelValid());
    G.SetShape(gsPolyline);
    // A polyline's 3D length must equal the sum of its two segments' 3D lengths.
    EXPECT_DOUBLE_EQ(G.Length3D(), G.GetLine(0).Length3D() + G.GetLine(1).Length3D());
}

TEST(Geometry, VertexEditing)
{
    // SetPoint beyond the end grows the list with zero hdRelative vertices
    // and stamps the geometry's definition on the new vertex.
    TGeometry G = Make(gsPolyline, {{1, 1}, {2, 2}}, hdAbsolute);
    TGeoPoint P = GeoPoint(9, 8, 7, 6); // hdUserDefined
    // Index 5 on a 2-vertex geometry grows it to 6, and indices 2..4 become zeroed vertices.
    G.SetPoint(5, P);
    ASSERT_EQ(G.Count(), 6);
    for (int i = 2; i <= 4; ++i) {
        const TGeoPoint V = G[i];
        EXPECT_EQ(V.x, 0.0);
        EXPECT_EQ(V.g, 0.0);
        EXPECT_EQ(V.HeightDef, hdRelative);
    }
    // z and g of the stored vertex keep their hdUserDefined values; only the tag is replaced. Add
    // and Insert, by contrast, convert the heights.
    EXPECT_EQ(G[5].z, 7.0); // stored unchanged
    EXPECT_EQ(G[5].g, 6.0);
    EXPECT_EQ(G[5].HeightDef, hdAbsolute);

    // Insert at or past the end appends; Delete of the last index removes only it.
    TGeometry L = Make(gsPolyline, {{0, 0}, {1, 0}});
    // Index 2 equals Count and index 99 lies past it, so both append; index 0 prepends.
    L.Insert(2, GeoPointXY(2, 0));
    L.Insert(99, GeoPointXY(3, 0));
    L.Insert(0, GeoPointXY(-1, 0));
    ExpectPositions(L, {{-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}});
    L.Delete(4);
    L.Delete(1);
    ExpectPositions(L, {{-1, 0}, {1, 0}, {2, 0}});
    // Each index is checked against the current Count: 3 on three vertices, -1, and 0 on an empty
    // geometry all throw.
    EXPECT_THROW(L.Delete(3), EArgumentOutOfRangeException);
    EXPECT_THROW(L.GetPoint(-1), EArgumentOutOfRangeException);
    EXPECT_THROW(L.SetX(3, 1), EArgumentOutOfRangeException);
    EXPECT_THROW(TGeometry().Delete(0), EArgumentOutOfRangeException);

    TGeometry D = Make(gsPolyline, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    // Before(2) drops indices 0 and 1. After(1) keeps indices 0..1. Before(10) goes past the end
    // and empties the geometry without throwing.
    D.DeleteVerticesBefore(2);
    ExpectPositions(D, {{2, 0}, {3, 0}, {4, 0}});
    D.DeleteVerticesAfter(1);
    ExpectPositions(D, {{2, 0}, {3, 0}});
    D.DeleteVerticesBefore(10);
    EXPECT_EQ(D.Count(), 0);

    // A closed shape's last segment closes the ring.
    TGeometry Sq = Make(gsPolygon, {{0, 0}, {0, 1}, {1, 1}});
    // On a 3-vertex polygon, segment 2 runs from vertex 2 at (1,1) back to vertex 0.
    const TGeoLine Closing = Sq.GetLine(2);
    const TGeoPoint ClosingEnd = Closing.P2, ClosingStart = Closing.P1; // packed: copy before comparing
    EXPECT_EQ(ClosingEnd.x, 0.0);
    EXPECT_EQ(ClosingStart.x, 1.0);
    int Segments = 0;
    // A closed shape yields one segment per vertex, and segment i starts at vertex i.
    for (const TGeoLine& Line : Sq.LineEnum()) {
        const TGeoPoint Start = Line.P1;
        EXPECT_EQ(Start.x, Sq.X(Segments));
        ++Segments;
    }
    EXPECT_EQ(Segments, 3);
    int Open = 0;
    const TGeometry EmptyLine(gsPolyline, hdRelative);
    for ([[maybe_unused]] const TGeoLine& Line : EmptyLine.LineEnum())
        ++Open;
    EXPECT_EQ(Open, 0);

    TGeometry F;
    // The seven positions are fixed exactly, and vertex 3 has no ground level, so any change to
    // FillEmpty's pattern shows up here.
    F.FillEmpty(gsPolyline, 7);
    EXPECT_EQ(F.Shape(), gsPolyline);
    ExpectPositions(F, {{0, 0}, {0, 1000}, {10, 1000}, {10, 1000}, {40, 1000}, {40, 1000}, {90, 1000}});
    EXPECT_EQ(F[3].g, NoGroundLevel);
}

TEST(Geometry, HeightDefinitions)
{
    struct Row {
        const char* Name;
        THeightDefinition GeoDef, PointDef;
        double z, g;
        double ExpectZ, ExpectG;
    };
    // Worked rows: absolute into relative gives 12 - 2 = 10, and relative into absolute gives 3 +
    // 2 = 5. Without a ground level, z is kept as it is. hdNoHeight on either side converts
    // nothing. A user-defined vertex without ground that is added to a relative geometry gets g =
    // 0.
    const Row Rows[] = {
        {"absolute into relative", hdRelative, hdAbsolute, 12, 2, 10, 2},
        {"absolute into relative, no ground", hdRelative, hdAbsolute, 12, NoGroundLevel, 12, NoGroundLevel},
        {"relative into absolute", hdAbsolute, hdRelative, 3, 2, 5, 2},
        {"relative into absolute, no ground", hdAbsolute, hdRelative, 3, NoGroundLevel, 3, NoGroundLevel},
        // Without a ground level the height stays; nothing subtracts -20000.
        {"user defined into absolute, no ground", hdAbsolute, hdUserDefined, 3, NoGroundLevel, 3, NoGroundLevel},
        {"user defined into absolute", hdAbsolute, hdUserDefined, 3, 4, 7, 4},
        {"user defined into relative, no ground", hdRelative, hdUserDefined, 3, NoGroundLevel, 3, 0},
        {"into no height", hdNoHeight, hdAbsolute, 3, 1, 3, 1},
        {"from no height", hdAbsolute, hdNoHeight, 3, 1, 3, 1},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        TGeometry G(gsPolyline, R.GeoDef);
        TGeoPoint P;
        P.Create(1, 2, R.z, R.g, R.PointDef);
        G.Add(P);
        EXPECT_EQ(G[0].z, R.ExpectZ);
        EXPECT_EQ(G[0].g, R.ExpectG);
        // Every added vertex carries the geometry's definition, not its own.
        EXPECT_EQ(G[0].HeightDef, R.GeoDef);

        // Insert converts the same way.
        TGeometry I(gsPolyline, R.GeoDef);
        // A vertex is added first so that Insert(0) is a real insertion before it, not an append
        // to an empty list.
        I.Add(0, 0, 0, 0);
        I.Insert(0, P);
        EXPECT_EQ(I[0].z, R.ExpectZ);
    }

    // Writing the definition converts every vertex; the same value converts
    // nothing (the vertex was stored with SetPoint in another definition).
    TGeometry G(gsPolygon, hdRelative);
    G.Add(0, 0, 3, 10);
    G.Add(1, 0, 4, NoGroundLevel);
    // Vertex 0 becomes 3 + 10 = 13. Vertex 1 has no ground, so it keeps 4 but is retagged
    // hdAbsolute.
    G.SetHeightDef(hdAbsolute);
    EXPECT_EQ(G[0].z, 13.0);
    EXPECT_EQ(G[1].z, 4.0);
    EXPECT_EQ(G[1].HeightDef, hdAbsolute);
    G.SetHeightDef(hdRelative);
    EXPECT_EQ(G[0].z, 3.0);
    // SetZ stores 50 raw. Setting hdRelative again is then a no-op, so the absolute height is read
    // as 50 + 10 = 60.
    G.SetZ(0, 50);
    G.SetHeightDef(hdRelative);
    EXPECT_EQ(G[0].z, 50.0);
    EXPECT_EQ(G.HeightRelative(0), 50.0);
    EXPECT_EQ(G.HeightAbsolute(0), 60.0);
    EXPECT_EQ(G.HeightAbsolute(1), NoGroundLevel);

    // Whole-geometry setters convert nothing.
    G.SetAllHeights(2);
    // It returns true the first time and false when repeated with the same value.
    EXPECT_TRUE(G.SetAllGroundLevels(5));
    EXPECT_FALSE(G.SetAllGroundLevels(5));
    EXPECT_EQ(G[1].z, 2.0);
    G.ResetGroundLevels();
    EXPECT_EQ(G[0].g, NoGroundLevel);

    // Under hdUserDefined, a missing ground level still counts as valid.
    TGeometry U(gsPolygon, hdUserDefined);
    U.Add(0, 0, 1, NoGroundLevel);
    EXPECT_TRUE(U.GroundLevelValid());
}

// The gamAdd modes put the source after the existing vertex (9,9), and the gamInsert modes put it
// before. The reversed modes add the source vertices in reverse order.
TEST(Geometry, AddModes)
{
    struct Row {
        TGeometry::TGeoAddMode Mode;
        std::initializer_list<XY> Expected;
    };
    // A = (1,0), B = (2,0), C = (3,0); X = (9,9).
    const Row Rows[] = {
        {TGeometry::gamAdd, {{9, 9}, {1, 0}, {2, 0}, {3, 0}}},
        {TGeometry::gamInsert, {{1, 0}, {2, 0}, {3, 0}, {9, 9}}},
        {TGeometry::gamAddReversed, {{9, 9}, {3, 0}, {2, 0}, {1, 0}}},
        {TGeometry::gamInsertReversed, {{3, 0}, {2, 0}, {1, 0}, {9, 9}}},
    };
    TGeometry Src(gsPolyline, hdAbsolute);
    Src.Add(1, 0, 12, 2);
    Src.Add(2, 0, 12, 2);
    Src.Add(3, 0, 12, 2);
    for (const Row& R : Rows) {
        SCOPED_TRACE(int(R.Mode));
        TGeometry G = Make(gsPolyline, {{9, 9}});
        G.AddGeo(Src, R.Mode);
        ExpectPositions(G, R.Expected);
        // Every added vertex is converted into the target's definition.
        const int i = (R.Mode == TGeometry::gamAdd || R.Mode == TGeometry::gamAddReversed) ? 1 : 0;
        EXPECT_EQ(G[i].z, 10.0);
        EXPECT_EQ(G[i].HeightDef, hdRelative);
    }
    // Adding a geometry to itself doubles it.
    TGeometry Self = Make(gsPolyline, {{1, 0}, {2, 0}});
    // Only the original two vertices are appended; the copy does not keep growing while the source
    // grows.
    Self.AddGeo(Self, TGeometry::gamAdd);
    ExpectPositions(Self, {{1, 0}, {2, 0}, {1, 0}, {2, 0}});
}

TEST(Geometry, CopyCreateFromRectAndAssign)
{
    // Corners come out as (x1,y1), (x1,y2), (x2,y2), (x2,y1), with no ground level, in an owning
    // pointer.
    const auto R = TGeometry::CreateFromRect(RRectCoords(0, 0, 2, 1));
    EXPECT_EQ(R->Shape(), gsPolygon);
    EXPECT_EQ(R->HeightDef(), hdRelative);
    ExpectPositions(*R, {{0, 0}, {0, 1}, {2, 1}, {2, 0}});
    EXPECT_EQ((*R)[2].g, NoGroundLevel);
    EXPECT_TRUE(R->IsClockwise());
    // Corners are used as given: a mirrored rectangle gives a ccw ring.
    EXPECT_FALSE(TGeometry::CreateFromRect(RRectCoords(2, 0, 0, 1))->IsClockwise());

    TGeometry Src(gsPolyline, hdAbsolute);
    Src.Add(1, 2, 3, 4);
    const auto C = Src.Clone();
    EXPECT_EQ(C->Shape(), gsPolyline);
    EXPECT_EQ(C->HeightDef(), hdAbsolute);
    EXPECT_EQ((*C)[0].z, 3.0);
    // The size is fixed at 43 for this one-vertex geometry, so a change to the per-vertex storage
    // fails here.
    EXPECT_EQ(C->MemorySize(), 43);

    TGeometry T(gsPoint, hdNoHeight);
    T.Add(0, 0, 0, 0);
    // A null source clears the vertices but keeps the shape. Self-assignment runs next, and then
    // Assign(Src) copies the vertices and the definition.
    T.Assign(nullptr);
    EXPECT_EQ(T.Count(), 0);
    EXPECT_EQ(T.Shape(), gsPoint);
    T.Assign(T);
    T.Assign(Src);
    EXPECT_EQ(T.Count(), 1);
    EXPECT_EQ(T.HeightDef(), hdAbsolute);
}

TEST(Geometry, Transformations)
{
    TGeometry G(gsPolygon, hdRelative);
    G.Add(0, 0, 5, -19950);
    G.Add(0, 1, 5, NoGroundLevel);
    G.Add(1, 1, 5, 10);
    G.Add(1, 0, 5, 10);

    TGeometry M = G;
    // Vertex 2's ground becomes 10 - 100 = -90. Vertex 0, moved from -19950 by -100, reads
    // NoGroundLevel afterwards, and the missing ground of vertex 1 stays missing.
    M.Move(1, 2, 3, -100);
    EXPECT_EQ(M[0].x, 1.0);
    EXPECT_EQ(M[0].y, 2.0);
    EXPECT_EQ(M[0].z, 8.0);
    EXPECT_EQ(M[0].g, NoGroundLevel);
    EXPECT_EQ(M[1].g, NoGroundLevel);
    EXPECT_EQ(M[2].g, -90.0);

    TGeometry S = G;
    // With true, z and g are scaled too (5 to 10, 10 to 20); with false they are kept. A missing
    // ground level stays missing either way.
    S.ScaleBy(2, true);
    EXPECT_EQ(S[2].x, 2.0);
    EXPECT_EQ(S[2].z, 10.0);
    EXPECT_EQ(S[2].g, 20.0);
    EXPECT_EQ(S[1].g, NoGroundLevel);
    S = G;
    S.ScaleBy(2, false);
    EXPECT_EQ(S[2].z, 5.0);
    EXPECT_EQ(S[2].g, 10.0);

    TGeometry R = G;
    // A 90° turn about the origin maps (1,0) to (0,1); EXPECT_NEAR absorbs the rounding in cos and
    // sin, and z is untouched.
    R.RotateDeg(RPoint(0, 0), 90);
    EXPECT_NEAR(R[3].x, 0.0, 1e-12);
    EXPECT_NEAR(R[3].y, 1.0, 1e-12);
    EXPECT_EQ(R[3].z, 5.0);

    ASSERT_TRUE(G.IsClockwise());
    TGeometry F = G;
    // Mirroring about y = 0 reverses the winding. In this relative geometry, vertex 2's ground
    // reads NoGroundLevel afterwards, whereas the user-defined copy below keeps 10.
    F.FlipVertical(0);
    EXPECT_EQ(F[1].y, -1.0);
    EXPECT_FALSE(F.IsClockwise());
    EXPECT_EQ(F[2].g, NoGroundLevel);
    F = G;
    // Mirroring about x = 2 maps x = 1 to 3.
    F.FlipHorizontal(2);
    EXPECT_EQ(F[2].x, 3.0);
    EXPECT_FALSE(F.IsClockwise());
    TGeometry U = G;
    U.SetHeightDef(hdUserDefined);
    U.FlipVertical(0);
    EXPECT_EQ(U[2].g, 10.0);
    TGeometry N = G;
    // Under gsNone, FlipVertical leaves the coordinates as they are.
    N.SetShape(gsNone);
    N.FlipVertical(5);
    EXPECT_EQ(N[1].y, 1.0);
}

TEST(Geometry, VertexOrder)
{
    const std::initializer_list<XY> ABCD = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    TGeometry Ring = Make(gsPolygon, ABCD);
    // A closed ring keeps vertex 0 first and reverses the others; an open line reverses all of its
    // vertices.
    Ring.Reverse();
    ExpectPositions(Ring, {{1, 0}, {4, 0}, {3, 0}, {2, 0}});

    TGeometry Line = Make(gsPolyline, ABCD);
    Line.Reverse();
    ExpectPositions(Line, {{4, 0}, {3, 0}, {2, 0}, {1, 0}});

    struct Row {
        int Shift;
        std::initializer_list<XY> Expected;
    };
    // Shifts are taken modulo the count. 6 acts as 2; -9 acts as -9 + 12 = 3, the same as -1, so
    // the ring starts at (4,0); 4 changes nothing.
    const Row Rows[] = {
        {1, {{2, 0}, {3, 0}, {4, 0}, {1, 0}}},
        {-1, {{4, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {6, {{3, 0}, {4, 0}, {1, 0}, {2, 0}}},
        {-9, {{4, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {4, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Shift);
        TGeometry G = Make(gsPolygon, ABCD);
        G.ShiftNodes(R.Shift);
        ExpectPositions(G, R.Expected);
    }
    TGeometry Open = Make(gsPolyline, ABCD);
    // An open polyline ignores ShiftNodes.
    Open.ShiftNodes(1);
    ExpectPositions(Open, ABCD);
}

// ---------------------------------------------------------------------------
// "KXGEO"

TEST(GeometryRecord, LayoutAndRoundTrip)
{
    TGeometry G(gsPolygon, hdRelative);
    G.Add(1.5, -2, 3, 4);
    G.Add(1e7, 2, 0, NoGroundLevel);
    G.Add(-7, 0.125, 9, 1);
    const QByteArray Bytes = Save(G);
    // 139 = 28-byte header + 3 vertices * 33 bytes + 12-byte tail. Other tests rely on these
    // offsets: the tag at 8, version at 18, shape at 22, definition at 23, count at 24, and
    // vertices from 28.
    ASSERT_EQ(Bytes.size(), 139);

    const unsigned char Head[] = {5, 0, 0, 0, 2, 0, 0, 0, 'K', 0, 'X', 0, 'G', 0, 'E', 0, 'O', 0, 1, 0, 0, 0,
                                  5 /*gsPolygon*/, 0 /*hdRelative*/, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(Bytes.constData(), Head, sizeof Head), 0);
    const unsigned char Tail[] = {2, 0, 0, 0, 2, 0, 0, 0, 0x0D, 0, 0x0A, 0};
    EXPECT_EQ(std::memcmp(Bytes.constData() + 127, Tail, sizeof Tail), 0);
    double X0;
    // Vertex 0's x is the first 8 bytes at offset 28.
    std::memcpy(&X0, Bytes.constData() + 28, 8);
    EXPECT_EQ(X0, 1.5);

    TGeometry Back;
    ASSERT_TRUE(Load(Back, Bytes));
    EXPECT_EQ(Back.Shape(), gsPolygon);
    EXPECT_EQ(Back.HeightDef(), hdRelative);
    ASSERT_EQ(Back.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each vertex is compared byte for byte, so the round trip must be bit-exact, not just
        // equal in value.
        EXPECT_EQ(std::memcmp(&Back.begin()[i], &G.begin()[i], sizeof(TGeoPoint)), 0) << i;
    }

    // Two records one after another; each read leaves the stream after itself.
    TGeometry Empty(gsPoint, hdNoHeight);
    // The first read must consume exactly its own record. B then reads the second, and atEnd
    // proves no bytes were left over.
    QByteArray Two = Save(Empty) + Bytes;
    QBuffer Buf(&Two);
    Buf.open(QIODevice::ReadOnly);
    TGeometry A, B;
    EXPECT_TRUE(A.LoadFromStream(&Buf));
    EXPECT_EQ(A.Shape(), gsPoint);
    EXPECT_EQ(A.HeightDef(), hdNoHeight);
    EXPECT_EQ(A.Count(), 0);
    EXPECT_TRUE(B.LoadFromStream(&Buf));
    EXPECT_EQ(B.Count(), 3);
    EXPECT_TRUE(Buf.atEnd());
}

TEST(GeometryRecord, StoredVerticesAreConvertedToTheRecordDefinition)
{
    QByteArray Bytes = Save(Make(gsPolyline, {{0, 0}, {1, 1}}, hdAbsolute));
    // Vertex 1: z = 12, g = 2 under hdAbsolute; the record says hdRelative.
    Bytes[23] = char(hdRelative);
    const int V1 = 28 + 33;
    const double Z = 12, Gr = 2;
    std::memcpy(Bytes.data() + V1 + 16, &Z, 8);
    std::memcpy(Bytes.data() + V1 + 24, &Gr, 8);
    TGeometry G;
    ASSERT_TRUE(Load(G, Bytes));
    EXPECT_EQ(G[1].z, 10.0);
    EXPECT_EQ(G[1].HeightDef, hdRelative);
}

TEST(GeometryRecord, MalformedRecordsReadFalse)
{
    TGeometry G(gsPolyline, hdAbsolute);
    G.Add(1, 2, 3, 4);
    G.Add(5, 6, 7, 8);
    G.Add(9, 10, 11, 12);
    const QByteArray Good = Save(G);

    // Every shorter prefix must fail. At most (n - 28) / 33 whole vertices fit in n bytes; for
    // example, n = 100 allows 2, so a partly read vertex must never be appended. For n < 28 the
    // bound is 0.
    for (int n = 0; n < Good.size(); ++n) {
        TGeometry T;
        EXPECT_FALSE(Load(T, Good.left(n))) << "truncated at " << n;
        EXPECT_LE(T.Count(), (n - 28) / 33 > 0 ? (n - 28) / 33 : 0) << "no vertex from a short read";
    }

    // Returns a copy of Good with the given bytes written from Offset on.
    auto Patched = [&](int Offset, std::initializer_list<unsigned char> NewBytes) {
        QByteArray B = Good;
        int i = Offset;
        for (unsigned char c : NewBytes)
            B[i++] = char(c);
        return B;
    };
    struct Row {
        const char* Name;
        QByteArray Bytes;
    };
    // A count of 0xFFFFFFFF reads as -1. A count of 4 runs past the bytes, and a count of 2 leaves
    // the third vertex where the tail is expected. Offset 28 + 32 is vertex 0's own definition
    // byte.
    const Row Rows[] = {
        {"version 2", Patched(18, {2})},
        {"version 0", Patched(18, {0})},
        {"other tag", Patched(8, {'Y'})},
        {"shape 7", Patched(22, {7})},
        {"shape 255", Patched(22, {255})},
        {"height definition 5", Patched(23, {5})},
        {"vertex height definition 9", Patched(28 + 32, {9})},
        {"count beyond the bytes", Patched(24, {4})},
        {"huge count", Patched(24, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"negative count", Patched(24, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"count too small", Patched(24, {2})},
        {"bad end marker", Patched(Good.size() - 2, {0x0B})},
    };
    for (const Row& R : Rows) {
        TGeometry T;
        EXPECT_FALSE(Load(T, R.Bytes)) << R.Name;
    }
    // A vertex whose read failed is not appended.
    TGeometry T;
    // Vertex 1's definition byte is corrupted. Vertex 0 is read and kept and vertex 1 is dropped,
    // so Count is 1 even though loading fails.
    EXPECT_FALSE(Load(T, Patched(28 + 33 + 32, {9})));
    EXPECT_EQ(T.Count(), 1);
    EXPECT_FALSE(T.LoadFromStream(nullptr));
}

} // namespace

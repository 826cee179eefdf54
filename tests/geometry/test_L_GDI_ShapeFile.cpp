/*
 * Exercises the shapefile writer and reader from end to end. Sets are written through
 * TGDI_ShapeFile or TShapefile, then read back by the same class, by GDAL's ogrinfo and ogr2ogr,
 * by shapely through the support helpers, or byte by byte at fixed offsets. Writing always follows
 * one order: CreateShapeFile, AddField on Attributes(), OpenWrite with a shape type, then
 * Geometry() plus SetValue and WriteItem for each item, and finally Close. Reading is OpenRead,
 * then ReadFirstItem and ReadNextItem with Geometry(), Attributes() and CurrentRecord(). A
 * TMessageLog attached to Progress() collects the messages the tests match, and many tests damage,
 * limit, block or kill a write and check that the previous .shp, .shx and .dbf stay whole.
 */
#include "geometry/L_GDI_ShapeFile.h"

#include "foundation/L_GDIFactory.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_GDIFieldKinds.h"
#include "geometry/L_GeoInfo.h"
#include "shapefile_test_support.h"
#include "tests/foundation/file_limit_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shapetest;

namespace {

struct XY {
    double x, y;
};

// A ring with the FROM and TO values written for it; the ring is open, its first vertex is not
// repeated at its end.
struct TContour {
    std::vector<XY> Ring;
    double From, To;
};

// Builds a polygon with relative heights, z 0 and no ground level from an open ring; the writer
// closes it, so a 4-vertex square becomes 5 points in the file.
TGeometry Polygon(const std::vector<XY>& Ring)
{
    TGeometry G(gsPolygon, hdRelative);
    for (const XY& P : Ring)
        G.Add(P.x, P.y, 0, NoGroundLevel);
    return G;
}

// Three contour areas as the contour export writes them; the second is
// given counter-clockwise.
const std::vector<TContour> Contours = {
    {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 55, 60},
    {{{20, 0}, {30, 0}, {25, 10}}, 60, 65.5},
    {{{40, 0}, {40, 4}, {44, 6}, {48, 4}, {48, 0}}, 65.5, 70},
};

// Writes Contours to Path with the fields FROM, TO and AREA.
void WriteContours(const QString& Path, TMessageLog* Log = nullptr)
{
    // Fields are added before OpenWrite, as in every test here. Inside this void helper an
    // ASSERT_* failure ends only the helper, not the calling test. AREA is taken from the geometry
    // after Assign; the three rings measure 100, 50 and 40.
    auto File = TGDI_ShapeFile::CreateShapeFile(Path);
    if (Log != nullptr)
        Log->Attach(File->Progress());
    for (const char* Name : {"FROM", "TO", "AREA"}) {
        const QString N = QString::fromLatin1(Name);
        File->Attributes()->AddField(CreateFloatField(N, N, N, 0, 2, gftNormal));
    }
    ASSERT_TRUE(File->OpenWrite(stPolygon));
    for (const TContour& C : Contours) {
        File->Geometry().Assign(Polygon(C.Ring));
        File->Attributes()->SetValue(QStringLiteral("FROM"), C.From);
        File->Attributes()->SetValue(QStringLiteral("TO"), C.To);
        File->Attributes()->SetValue(QStringLiteral("AREA"), File->Geometry().Area());
        ASSERT_TRUE(File->WriteItem());
    }
    ASSERT_TRUE(File->Close());
}

// One read item: its geometry, the record it came from (counted from 0, as the tests expect) and
// every field as text in field order.
struct TItem {
    TGeometry Geo;
    int Record;
    QStringList Values;
};

// Every item of a shapefile, with the attribute values as text.
std::vector<TItem> ReadAll(TGDI_ShapeFile& File)
{
    // Walks the file from ReadFirstItem until ReadNextItem fails; a record that yields several
    // items, such as the parts of a multi-line record, gives several entries with the same Record.
    std::vector<TItem> Items;
    for (bool Ok = File.ReadFirstItem(); Ok; Ok = File.ReadNextItem()) {
        QStringList Values;
        for (int i = 0; i < File.Attributes()->FieldCount(true); ++i)
            Values << File.Attributes()->Fields(i)->AsText();
        Items.push_back({File.Geometry(), File.CurrentRecord(), Values});
    }
    return Items;
}

// Shoelace sum over consecutive pairs without wrapping round, so it needs a closed ring whose last
// vertex repeats the first, as ogrinfo prints rings. Clockwise with y up is negative: the closed
// square (0,0),(0,10),(10,10),(10,0),(0,0) sums 0 - 100 - 100 + 0 = -200, giving -100.
double SignedArea(const std::vector<XY>& Ring)
{
    double Sum = 0;
    for (std::size_t i = 0; i + 1 < Ring.size(); ++i)
        Sum += Ring[i].x * Ring[i + 1].y - Ring[i + 1].x * Ring[i].y;
    return Sum / 2;
}

} // namespace

TEST(ShapeFile, ContourPolygonsAreReadByOgrinfo)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("contours.shp"));
    WriteContours(Path);

    // The summary (-so) gives the geometry type, feature count, field types and extent; the extent
    // spans the three rings, x 0 to 48 and y 0 to 10.
    const QString Summary = RunGdal("ogrinfo", {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-so"), Path});
    EXPECT_TRUE(Summary.contains(QStringLiteral("Geometry: Polygon"))) << Summary.toStdString();
    EXPECT_TRUE(Summary.contains(QStringLiteral("Feature Count: 3"))) << Summary.toStdString();
    for (const char* Field : {"FROM", "TO", "AREA"})
        EXPECT_TRUE(Summary.contains(QRegularExpression(QStringLiteral("\\n%1: Real").arg(QLatin1String(Field)))))
            << Field << Summary.toStdString();
    EXPECT_TRUE(Summary.contains(QStringLiteral("Extent: (0.000000, 0.000000) - (48.000000, 10.000000)")))
        << Summary.toStdString();

    // The full listing must carry no ERROR line from GDAL.
    const QString Full = RunGdal("ogrinfo", {QStringLiteral("-ro"), QStringLiteral("-al"), Path});
    EXPECT_FALSE(Full.contains(QStringLiteral("ERROR"))) << Full.toStdString();
    // Captures FROM, TO and AREA of each feature and the coordinates of its ring; the pattern
    // needs "))" right after the first ring, so it matches only polygons without holes.
    static const QRegularExpression Feature(QStringLiteral(
        "FROM \\(Real\\) = ([-0-9.]+)\\s+TO \\(Real\\) = ([-0-9.]+)\\s+AREA \\(Real\\) = ([-0-9.]+)\\s+POLYGON \\(\\(([^)]*)\\)\\)"));
    auto It = Feature.globalMatch(Full);
    std::size_t n = 0;
    // Features are matched in file order, which must be the order of Contours; n counts the
    // matches, so their number is checked after the loop.
    for (; It.hasNext(); ++n) {
        const auto M = It.next();
        ASSERT_LT(n, Contours.size());
        const TContour& C = Contours[n];
        EXPECT_DOUBLE_EQ(M.captured(1).toDouble(), C.From);
        EXPECT_DOUBLE_EQ(M.captured(2).toDouble(), C.To);
        EXPECT_DOUBLE_EQ(M.captured(3).toDouble(), Polygon(C.Ring).Area());
        std::vector<XY> Ring;
        for (const QString& P : M.captured(4).split(QLatin1Char(','))) {
            const QStringList C2 = P.trimmed().split(QLatin1Char(' '));
            Ring.push_back({C2[0].toDouble(), C2[1].toDouble()});
        }
        // ogrinfo prints each ring closed: one vertex more than the open input.
        ASSERT_EQ(Ring.size(), C.Ring.size() + 1);
        EXPECT_EQ(Ring.front().x, Ring.back().x);
        EXPECT_EQ(Ring.front().y, Ring.back().y);
        // Every ring must be clockwise, the second included, though it was given
        // counter-clockwise.
        EXPECT_LT(SignedArea(Ring), 0) << "ring " << n << " is not clockwise";
    }
    EXPECT_EQ(n, Contours.size()) << Full.toStdString();
}

// Areas whose holes are joined into their outline through bridges, that
// touch themselves or run out and back along a line: each is written as one
// record of simple rings that GDAL (st_isvalid) and shapely accept, with the
// area and the holes it has.
TEST(ShapeFile, AreasWithHolesAreWrittenAsValidRings)
{
    // Shifts a ring by By before building the polygon, so the same shapes are tested at small
    // coordinates and at map coordinates (Map).
    auto Shifted = [](std::vector<XY> Ring, XY By) {
        for (XY& P : Ring)
            P = {P.x + By.x, P.y + By.y};
        return Polygon(Ring);
    };
    // A 10 by 10 square outline with each hole joined in by InsertHole; expected areas follow as
    // 100 minus the holes, e.g. 100 - 16 = 84 for Square.
    auto WithHoles = [&](XY By, std::vector<std::vector<XY>> Holes) {
        TGeometry Outline = Shifted({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, By);
        for (const std::vector<XY>& H : Holes) {
            TGeometry Hole = Shifted(H, By);
            EXPECT_TRUE(Outline.InsertHole(Hole));
        }
        return Outline;
    };
    const XY Zero{0, 0}, Map{5e5, 6.5e6};
    struct TCase {
        const char* Name;
        TGeometry Area;
        double ExpectedArea;
        int Polygons, Holes;
    };
    const std::vector<XY> Square{{3, 3}, {3, 7}, {7, 7}, {7, 3}};
    // Worked areas: two holes of 4 and 9 give 87; a triangle of base 2 and height 3 touching the
    // outline gives 100 - 3 = 97; two such triangles meeting at (5,5) give 94; two 3 by 4
    // rectangles sharing the side x = 5 give 100 - 24 = 76 and read as one hole; two 5 by 5
    // squares touching at (5,5) give 50 as two polygons.
    const std::vector<TCase> Cases = {
        {"one hole", WithHoles(Zero, {Square}), 84, 1, 1},
        {"one hole at map coordinates", WithHoles(Map, {Square}), 84, 1, 1},
        {"two holes", WithHoles(Zero, {{{1, 1}, {1, 3}, {3, 3}, {3, 1}}, {{6, 6}, {6, 9}, {9, 9}, {9, 6}}}), 87, 1, 2},
        {"hole touching the outline", WithHoles(Zero, {{{0, 5}, {3, 4}, {3, 6}}}), 97, 1, 1},
        {"holes touching at a vertex", WithHoles(Map, {{{2, 4}, {5, 5}, {2, 6}}, {{5, 5}, {8, 4}, {8, 6}}}), 94, 1, 2},
        {"holes sharing a side", WithHoles(Zero, {{{2, 2}, {2, 6}, {5, 6}, {5, 2}}, {{5, 2}, {5, 6}, {8, 6}, {8, 2}}}),
         76, 1, 1},
        {"outlines touching at a vertex",
         Polygon({{0, 0}, {0, 5}, {5, 5}, {5, 10}, {10, 10}, {10, 5}, {5, 5}, {5, 0}}), 50, 2, 0},
        // Out along a diagonal and back, ending off the way out, at map
        // coordinates where the diagonal is not exact: the tip goes, a sliver
        // of 0.0003 stays.
        {"spike", Shifted({{0, 0}, {0, 10}, {10, 10}, {10.0016, 10.0016}, {10.0022, 10.0022}, {10.0006, 10.0006},
                           {10, 9}, {10, 0}}, Map),
         100.0003, 1, 0},
        {"spike back to its start", Polygon({{0, 0}, {0, 10}, {10, 10}, {12.5300, 9.9800}, {12.5316, 9.9816},
                                             {12.5322, 9.9822}, {12.5310, 9.9810}, {12.5300, 9.9800}, {10, 10},
                                             {10, 0}}),
         100, 1, 0},
    };

    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("areas.shp"));
    {
        // All cases go into one file, one record each, so record i of the result is case i.
        auto File = TGDI_ShapeFile::CreateShapeFile(Path);
        TMessageLog Log;
        Log.Attach(File->Progress());
        ASSERT_TRUE(File->OpenWrite(stPolygon));
        for (const TCase& C : Cases) {
            File->Geometry().Assign(C.Area);
            // On a refusal the log is printed to show the reason.
            ASSERT_TRUE(File->WriteItem()) << C.Name << Log.All().toStdString();
        }
        ASSERT_TRUE(File->Close());
    }
    // OgrValidCount must give the case count for both numbers of its pair.
    EXPECT_EQ(OgrValidCount(Path), std::make_pair(int(Cases.size()), int(Cases.size())));
    const std::vector<TShapelyFeature> Read = ShapelyFeatures(Path);
    ASSERT_EQ(Read.size(), Cases.size());
    for (std::size_t i = 0; i < Cases.size(); ++i) {
        SCOPED_TRACE(Cases[i].Name);
        EXPECT_TRUE(Read[i].Valid) << Read[i].Reason.toStdString();
        // Tolerances are relative, 1e-9 of the expected area, because the map-coordinate cases
        // leave little absolute precision.
        EXPECT_NEAR(Read[i].Area, Cases[i].ExpectedArea, 1e-9 * Cases[i].ExpectedArea);
        // The area read must also equal the area our own geometry computes for the input.
        EXPECT_NEAR(Read[i].Area, Cases[i].Area.Area(), 1e-9 * Cases[i].ExpectedArea);
        EXPECT_EQ(Read[i].Polygons, Cases[i].Polygons);
        EXPECT_EQ(Read[i].Holes, Cases[i].Holes);
    }

    // Read back by our own reader, the holes are joined in again: same area.
    auto File = TGDI_ShapeFile::CreateShapeFile(Path);
    ASSERT_TRUE(File->OpenRead());
    // Areas are summed by CurrentRecord because one record may read as several items; at() throws
    // if a record number is out of range.
    std::vector<double> Areas(Cases.size(), 0.0);
    for (bool Ok = File->ReadFirstItem(); Ok; Ok = File->ReadNextItem())
        Areas.at(std::size_t(File->CurrentRecord())) += File->Geometry().Area();
    for (std::size_t i = 0; i < Cases.size(); ++i)
        EXPECT_NEAR(Areas[i], Cases[i].ExpectedArea, 1e-9 * Cases[i].ExpectedArea) << Cases[i].Name;
}

// An empty set kept on purpose: the columns and no row.
TEST(ShapeFile, EmptySetKeptOnRequest)
{
    // SetKeepEmpty(true) before OpenWrite makes a Close with no items keep the files;
    // EmptySetLeavesNoFiles shows the outcome without it.
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("empty.shp"));
    {
        auto File = TGDI_ShapeFile::CreateShapeFile(Path);
        for (const char* Name : {"FROM", "TO", "AREA"}) {
            const QString N = QString::fromLatin1(Name);
            File->Attributes()->AddField(CreateFloatField(N, N, N, 0, 2, gftNormal));
        }
        File->SetKeepEmpty(true);
        ASSERT_TRUE(File->OpenWrite(stPolygon));
        ASSERT_TRUE(File->Close());
    }
    const QString Summary = RunGdal("ogrinfo", {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-so"), Path});
    EXPECT_TRUE(Summary.contains(QStringLiteral("Geometry: Polygon"))) << Summary.toStdString();
    EXPECT_TRUE(Summary.contains(QStringLiteral("Feature Count: 0"))) << Summary.toStdString();
    for (const char* Field : {"FROM", "TO", "AREA"})
        EXPECT_TRUE(Summary.contains(QStringLiteral("%1: Real").arg(QLatin1String(Field)))) << Field;
}

TEST(ShapeFile, RoundTripKeepsGeometriesAndValues)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("contours.shp"));
    WriteContours(Path);
    // Reads the set WriteContours made; record numbers come back from 0, and the first two fields
    // are FROM and TO in the order they were added.
    auto File = TGDI_ShapeFile::CreateShapeFile(Path);
    TMessageLog Log;
    Log.Attach(File->Progress());
    ASSERT_TRUE(File->OpenRead()) << Log.All().toStdString();
    EXPECT_EQ(File->ShapeType(), stPolygon);
    EXPECT_EQ(File->RecordCount(), 3);
    const auto Items = ReadAll(*File);
    ASSERT_EQ(Items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        TGeometry Expected = Polygon(Contours[i].Ring);
        // The stored rings are clockwise, so the expected geometry is turned clockwise before
        // SameAs, and its vertex count must match too.
        Expected.SetClockwise();
        EXPECT_TRUE(Items[i].Geo.SameAs(Expected, false)) << i;
        EXPECT_EQ(Items[i].Geo.Count(), Expected.Count()) << i;
        EXPECT_TRUE(Items[i].Geo.IsClockwise()) << i;
        EXPECT_EQ(Items[i].Geo.Shape(), gsPolygon);
        // A plain polygon type carries no heights: it reads back as hdNoHeight with no ground
        // level.
        EXPECT_EQ(Items[i].Geo.HeightDef(), hdNoHeight);
        EXPECT_EQ(Items[i].Geo.G(0), NoGroundLevel);
        EXPECT_EQ(Items[i].Record, int(i));
        EXPECT_DOUBLE_EQ(Items[i].Values[0].toDouble(), Contours[i].From);
        EXPECT_DOUBLE_EQ(Items[i].Values[1].toDouble(), Contours[i].To);
    }
    // Reading a set this writer made must log no error.
    EXPECT_EQ(Log.Errors(), 0) << Log.All().toStdString();
}

// The byte layout of the ESRI description: big-endian file code, lengths and
// record headers, little-endian contents.
TEST(ShapeFile, RecordLayout)
{
    QTemporaryDir Dir;
    {
        const QString Path = Dir.filePath(QStringLiteral("square.shp"));
        auto File = TGDI_ShapeFile::CreateShapeFile(Path);
        ASSERT_TRUE(File->OpenWrite(stPolygon));
        // Counter-clockwise: written clockwise as 5 points.
        File->Geometry().Assign(Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
        ASSERT_TRUE(File->WriteItem());
        ASSERT_TRUE(File->Close());
        const QByteArray Shp = ReadFile(Path);
        const char* B = Shp.constData();
        // A 100-byte file header, an 8-byte record header and 128 content bytes: type 4, box 32,
        // part count 4, point count 4, one part start 4, and five points of 16.
        ASSERT_EQ(Shp.size(), 100 + 8 + 128);
        // The file code here, like every length and record header, is big-endian.
        EXPECT_EQ(qFromBigEndian<qint32>(B), 9994);
        // The file length is counted in 16-bit words: 236 bytes give 118.
        EXPECT_EQ(qFromBigEndian<qint32>(B + 24), Shp.size() / 2);
        // Version at 28 and shape type at 32 are little-endian; 5 is polygon.
        EXPECT_EQ(qFromLittleEndian<qint32>(B + 28), 1000);
        EXPECT_EQ(qFromLittleEndian<qint32>(B + 32), 5);
        // The bounding box starts at 36 as XMin, YMin, XMax, YMax, so XMax sits at 52.
        EXPECT_EQ(qFromLittleEndian<double>(B + 52), 10.0); // XMax
        EXPECT_EQ(qFromBigEndian<qint32>(B + 100), 1);      // record number
        EXPECT_EQ(qFromBigEndian<qint32>(B + 104), 64);     // content length in words
        // The record content starts at 108 with its own shape type; the part count at 144 and
        // point count at 148 follow the 32-byte box, the part start comes at 152 and the points
        // from 156.
        EXPECT_EQ(qFromLittleEndian<qint32>(B + 108), 5);
        EXPECT_EQ(qFromLittleEndian<qint32>(B + 144), 1);   // parts
        EXPECT_EQ(qFromLittleEndian<qint32>(B + 148), 5);   // points
        // Expected: clockwise from (0,0), closed by repeating it.
        const double Expected[5][2] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(qFromLittleEndian<double>(B + 156 + 16 * i), Expected[i][0]) << i;
            EXPECT_EQ(qFromLittleEndian<double>(B + 164 + 16 * i), Expected[i][1]) << i;
        }
        const QByteArray Shx = ReadFile(Dir.filePath(QStringLiteral("square.shx")));
        // The index holds the same 100-byte header plus one 8-byte entry; only the length at 24,
        // 108 / 2 = 54 words, differs from the .shp header.
        ASSERT_EQ(Shx.size(), 108);
        EXPECT_EQ(Shx.left(24), Shp.left(24));
        EXPECT_EQ(qFromBigEndian<qint32>(Shx.constData() + 24), 54);
        EXPECT_EQ(Shx.mid(28, 72), Shp.mid(28, 72));
        // The single entry: record offset 50 words (byte 100) and the same content length of 64
        // words.
        EXPECT_EQ(qFromBigEndian<qint32>(Shx.constData() + 100), 50);
        EXPECT_EQ(qFromBigEndian<qint32>(Shx.constData() + 104), 64);
    }
    {
        // PolygonZ: a Z block of the vertices' z, an M block of their ground levels.
        const QString Path = Dir.filePath(QStringLiteral("tri.shp"));
        auto File = TGDI_ShapeFile::CreateShapeFile(Path);
        // The triangle (0,0),(0,1),(1,0) is already clockwise and is closed to 4 points.
        ASSERT_TRUE(File->OpenWrite(stPolygonZ));
        TGeometry& G = File->Geometry();
        G.Add(0, 0, 5, -1);
        G.Add(0, 1, 7, 2);
        G.Add(1, 0, 6, 3);
        ASSERT_TRUE(File->WriteItem());
        ASSERT_TRUE(File->Close());
        const QByteArray Shp = ReadFile(Path);
        const char* B = Shp.constData();
        // Content: 112 bytes as for a polygon with four points (44 + 4 + 64), then a Z range and
        // four z in 48 bytes, then an M range and four M in 48 bytes: 208 bytes, or 104 words.
        ASSERT_EQ(Shp.size(), 100 + 8 + 208);
        EXPECT_EQ(qFromBigEndian<qint32>(B + 104), 104);
        // The main header's Z range then M range, at 68 to 92: z from 5 to 7, ground level from -1
        // to 3.
        const double HeaderZM[4] = {5, 7, -1, 3};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(qFromLittleEndian<double>(B + 68 + 8 * i), HeaderZM[i]) << i;
        // Start of the Z block: the record at 108, then 44 bytes of type, box and counts, 4 for
        // the one part start and 64 for four points; the block opens with ZMin and ZMax.
        const char* Z = B + 108 + 44 + 4 + 4 * 16;
        EXPECT_EQ(qFromLittleEndian<double>(Z), 5);
        EXPECT_EQ(qFromLittleEndian<double>(Z + 8), 7);
        // The closing vertex repeats the first, so z and M both end with the first vertex's 5 and
        // -1; the M block starts 48 bytes after the Z block, again with its range first.
        const double Zs[4] = {5, 7, 6, 5}, Ms[4] = {-1, 2, 3, -1};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(qFromLittleEndian<double>(Z + 16 + 8 * i), Zs[i]) << i;
            EXPECT_EQ(qFromLittleEndian<double>(Z + 48 + 16 + 8 * i), Ms[i]) << i;
        }
    }
}

// Z and M types as GDAL reads them, and back through our reader.
TEST(ShapeFile, ZAndMTypes)
{
    QTemporaryDir Dir;
    struct TCase {
        TShapeFileType Type;
        const char* Summary;
        const char* Wkt;
        THeightDefinition ReadDef;
        double ReadG;
    };
    // Each type gets two vertices with z 1 and 2 and ground level 4. Z types keep z in Z and the
    // ground level in M and read back as hdUserDefined with ground level 4; M types carry z as M
    // and read back as hdRelative with ground level 0; the plain type drops both. For point types
    // GDAL shows only the first vertex.
    const TCase Cases[] = {
        {stPolyLineZ, "3D Measured Line String", "LINESTRING ZM (0 0 1 4,5 5 2 4)", hdUserDefined, 4},
        {stPolyLineM, "Measured Line String", "LINESTRING M (0 0 1,5 5 2)", hdRelative, 0},
        {stPointZ, "3D Measured Point", "POINT ZM (0 0 1 4)", hdUserDefined, 4},
        {stPointM, "Measured Point", "POINT M (0 0 1)", hdRelative, 0},
        {stPolyLine, "Line String", "LINESTRING (0 0,5 5)", hdNoHeight, NoGroundLevel},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(ShapeTypeName(C.Type).toStdString());
        const QString Path = Dir.filePath(ShapeTypeName(C.Type) + QStringLiteral(".shp"));
        {
            auto File = TGDI_ShapeFile::CreateShapeFile(Path);
            File->Attributes()->AddField(CreateIntegerField(QStringLiteral("N"), QStringLiteral("N"),
                                                            QStringLiteral("N"), 7, gftNormal));
            ASSERT_TRUE(File->OpenWrite(C.Type));
            File->Geometry().Add(0, 0, 1, 4);
            File->Geometry().Add(5, 5, 2, 4);
            ASSERT_TRUE(File->WriteItem());
            ASSERT_TRUE(File->Close());
        }
        const QString Out = RunGdal("ogrinfo", {QStringLiteral("-ro"), QStringLiteral("-al"), Path});
        EXPECT_TRUE(Out.contains(QStringLiteral("Geometry: ") + QLatin1String(C.Summary))) << Out.toStdString();
        EXPECT_TRUE(Out.contains(QLatin1String(C.Wkt))) << Out.toStdString();
        EXPECT_FALSE(Out.contains(QStringLiteral("ERROR"))) << Out.toStdString();

        auto File = TGDI_ShapeFile::CreateShapeFile(Path);
        ASSERT_TRUE(File->OpenRead());
        ASSERT_TRUE(File->ReadFirstItem());
        const TGeometry& G = File->Geometry();
        EXPECT_EQ(G.HeightDef(), C.ReadDef);
        // Z(0) is 1 for each type with heights, taken from Z or from M, and 0 when there are none.
        EXPECT_EQ(G.Z(0), C.ReadDef == hdNoHeight ? 0 : 1);
        EXPECT_EQ(G.G(0), C.ReadG);
        EXPECT_EQ(File->Attributes()->GetInteger(QStringLiteral("N"), 0), 7);
    }
}

// Files written by GDAL: a polygon with a hole, a line of three parts and
// Z points.
TEST(ShapeFile, ReadsFilesWrittenByOgr2ogr)
{
    QTemporaryDir Dir;
    const QString Json = Dir.filePath(QStringLiteral("in.geojson"));
    // A 10 by 10 square with a 2 by 2 hole, and a triangle given closed as GeoJSON requires.
    WriteFile(Json, R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"NAME":"a","VAL":1.5},"geometry":{"type":"Polygon","coordinates":
  [[[0,0],[0,10],[10,10],[10,0],[0,0]],[[2,2],[4,2],[4,4],[2,4],[2,2]]]}},
{"type":"Feature","properties":{"NAME":"b","VAL":-2.25},"geometry":{"type":"Polygon","coordinates":
  [[[20,0],[20,5],[25,5],[20,0]]]}}]})");
    const QString Shp = Dir.filePath(QStringLiteral("gdal.shp"));
    RunGdal("ogr2ogr", {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), Shp, Json});
    {
        auto File = TGDI_ShapeFile::CreateShapeFile(Shp);
        TMessageLog Log;
        Log.Attach(File->Progress());
        ASSERT_TRUE(File->OpenRead()) << Log.All().toStdString();
        const auto Items = ReadAll(*File);
        ASSERT_EQ(Items.size(), 2u);
        // The hole is joined into its outline.
        EXPECT_DOUBLE_EQ(Items[0].Geo.Area(), 96);
        // The joined outline must contain the hole's vertex (4,4).
        int Index = -1;
        EXPECT_TRUE(Items[0].Geo.FindPoint({4, 4}, Index));
        // Only the first value is fixed here; the second is compared with itself and checked as a
        // number below.
        EXPECT_EQ(Items[0].Values, (QStringList{QStringLiteral("a"), Items[0].Values[1]}));
        EXPECT_DOUBLE_EQ(Items[0].Values[1].toDouble(), 1.5);
        // The triangle is built open, as the reader returns rings without their closing vertex.
        TGeometry Tri = Polygon({{20, 0}, {20, 5}, {25, 5}});
        EXPECT_TRUE(Items[1].Geo.SameAs(Tri, false));
        EXPECT_EQ(Items[1].Values[0], QStringLiteral("b"));
        EXPECT_DOUBLE_EQ(Items[1].Values[1].toDouble(), -2.25);
        // Reading files that GDAL wrote must log no error.
        EXPECT_EQ(Log.Errors(), 0) << Log.All().toStdString();
    }

    const QString LinesJson = Dir.filePath(QStringLiteral("lines.geojson"));
    WriteFile(LinesJson, R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"N":2},"geometry":{"type":"MultiLineString","coordinates":
  [[[0,0,1],[1,1,2]],[[5,5,0],[6,6,0],[7,5,0]],[[9,9,9],[10,10,10]]]}},
{"type":"Feature","properties":{"N":3},"geometry":{"type":"LineString","coordinates":[[0,0,4],[1,0,4]]}}]})");
    const QString Lines = Dir.filePath(QStringLiteral("lines.shp"));
    // -nlt MULTILINESTRING25D makes GDAL write PolyLineZ, with three parts in the first record.
    RunGdal("ogr2ogr", {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), Lines, LinesJson, QStringLiteral("-nlt"),
                        QStringLiteral("MULTILINESTRING25D")});
    {
        auto File = TGDI_ShapeFile::CreateShapeFile(Lines);
        ASSERT_TRUE(File->OpenRead());
        EXPECT_EQ(File->ShapeType(), stPolyLineZ);
        const auto Items = ReadAll(*File);
        ASSERT_EQ(Items.size(), 4u);
        // Each part is its own item: the first record gives three items of 2, 3 and 2 vertices,
        // the second record one of 2; the first z values are those of each part's first vertex.
        const int Counts[4] = {2, 3, 2, 2}, Records[4] = {0, 0, 0, 1};
        const double FirstZ[4] = {1, 0, 9, 4};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Items[std::size_t(i)].Geo.Count(), Counts[i]) << i;
            EXPECT_EQ(Items[std::size_t(i)].Record, Records[i]) << i;
            EXPECT_EQ(Items[std::size_t(i)].Geo.Z(0), FirstZ[i]) << i;
            EXPECT_EQ(Items[std::size_t(i)].Geo.Shape(), gsPolyline);
            EXPECT_EQ(Items[std::size_t(i)].Values[0], i < 3 ? QStringLiteral("2") : QStringLiteral("3")) << i;
        }
    }
}

TEST(ShapeFile, RefusedItemsWriteNothing)
{
    QTemporaryDir Dir;
    struct TCase {
        TShapeFileType Type;
        int Vertices;
        const char* Message;
    };
    // Each type below its minimum: a point needs one vertex, a polyline two and a polygon three.
    const TCase Cases[] = {
        {stPoint, 0, "TShapefile.WriteItem - attempted to write item with 0 points"},
        {stPolyLine, 1, "TShapefile.WriteItem - attempted to write a polyline/polygon with 1 point"},
        {stPolygonZ, 2, "TShapefile.WriteItem - attempted to write a polygon with 2 points"},
    };
    // A good triangle is written first; then vertices are deleted from the front until the case's
    // count remains, and that item must be refused with its message while the record count stays
    // at 1.
    for (const TCase& C : Cases) {
        // The same path is reused; each pass starts a new writer over it.
        auto File = TGDI_ShapeFile::CreateShapeFile(Dir.filePath(QStringLiteral("r.shp")));
        TMessageLog Log;
        Log.Attach(File->Progress());
        ASSERT_TRUE(File->OpenWrite(C.Type));
        File->Geometry().Add(1, 1, 0, 0);
        File->Geometry().Add(2, 1, 0, 0);
        File->Geometry().Add(2, 3, 0, 0);
        ASSERT_TRUE(File->WriteItem()) << Log.All().toStdString();
        while (File->Geometry().Count() > C.Vertices)
            File->Geometry().Delete(0);
        EXPECT_FALSE(File->WriteItem());
        EXPECT_TRUE(Log.Has(QLatin1String(C.Message))) << Log.All().toStdString();
        EXPECT_EQ(File->RecordCount(), 1);
    }
}

TEST(ShapeFile, EmptySetLeavesNoFiles)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("c.shp"));
    WriteContours(Path);
    {
        // Freed without an item: neither this set nor the earlier one stays.
        auto File = TGDI_ShapeFile::CreateShapeFile(Path);
        ASSERT_TRUE(File->OpenWrite(stPolygon));
    }
    // Hidden files count too, so no temporary file may be left behind.
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
}

TEST(ShapeFile, OpenReadRefusals)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("c.shp"));
    WriteContours(Path);
    const QString Dbf = Dir.filePath(QStringLiteral("c.dbf"));
    // Good copies are read once; each Damage lambda starts from them.
    const QByteArray DbfBytes = ReadFile(Dbf);
    struct TCase {
        const char* Name;
        std::function<void()> Damage;
        QString Message;
    };
    const QByteArray Shp = ReadFile(Path);
    const TCase Cases[] = {
        {"dbf missing", [&] { QFile::remove(Dbf); },
         QStringLiteral("Shapefile not complete. At least one of the following files are missing: c.shp c.shx c.dbf")},
        {"multi-point",
         [&] {
             QByteArray B = Shp;
             // The shape type in the main header at 32 is set to 8, the multi-point type.
             qToLittleEndian<qint32>(8, B.data() + 32);
             WriteFile(Path, B);
         },
         QStringLiteral("Shapefile shapetype of Multi-Point not supported")},
        {"fewer rows",
         [&] {
             QByteArray B = DbfBytes;
             // The dBase record count, a 32-bit value at byte 4, is lowered to 2 against 3 shapes.
             qToLittleEndian<qint32>(2, B.data() + 4);
             WriteFile(Dbf, B);
         },
         QStringLiteral("Record number mismatch. Shape file (.shp) has 3 records and attributes (.dbf) has 2 records")},
        {"short index", [&] { WriteFile(Dir.filePath(QStringLiteral("c.shx")), QByteArray(60, '\0')); },
         QStringLiteral("Shape index file %1 could not be read").arg(Dir.filePath(QStringLiteral("c.shx")))},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case rewrites the whole set first, so earlier damage, such as a removed .dbf, does
        // not carry over.
        WriteContours(Path);
        C.Damage();
        auto File = TGDI_ShapeFile::CreateShapeFile(Path);
        TMessageLog Log;
        Log.Attach(File->Progress());
        EXPECT_FALSE(File->OpenRead());
        EXPECT_TRUE(Log.Has(C.Message)) << Log.All().toStdString();
        // After a refused open there is nothing to read.
        EXPECT_FALSE(File->ReadFirstItem());
    }
}

// A PointZ file whose last record lacks its measure reads whole, that point
// taking the previous measure.
TEST(ShapeFile, PointZWithoutMeasure)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("p.shp"));
    {
        auto File = TGDI_ShapeFile::CreateShapeFile(Path);
        ASSERT_TRUE(File->OpenWrite(stPointZ));
        for (int i = 0; i < 2; ++i) {
            File->Geometry().Clear();
            // Point i lies at (i, 2i) with z 10 + i and ground level 7 + i: item 0 has ground
            // level 7, and item 1 would have 8.
            File->Geometry().Add(i, 2 * i, 10 + i, 7 + i);
            ASSERT_TRUE(File->WriteItem());
        }
        ASSERT_TRUE(File->Close());
    }
    QByteArray Shp = ReadFile(Path);
    // Each PointZ record is 8 header bytes plus 36 content bytes: type, x, y, z and m.
    ASSERT_EQ(Shp.size(), 100 + 2 * 44);
    // Drops the last record's m; its content length at 144 + 4 becomes 14 words (28 bytes: type,
    // x, y, z), and the file length becomes 180 / 2 = 90 words.
    Shp.chop(8);
    qToBigEndian<qint32>(14, Shp.data() + 144 + 4);
    qToBigEndian<qint32>(qint32(Shp.size() / 2), Shp.data() + 24);
    WriteFile(Path, Shp);
    QByteArray Shx = ReadFile(Dir.filePath(QStringLiteral("p.shx")));
    // The second record's index entry starts at 108; its content length at 112 must match the
    // shortened record.
    qToBigEndian<qint32>(14, Shx.data() + 112);
    WriteFile(Dir.filePath(QStringLiteral("p.shx")), Shx);

    auto File = TGDI_ShapeFile::CreateShapeFile(Path);
    ASSERT_TRUE(File->OpenRead());
    const auto Items = ReadAll(*File);
    ASSERT_EQ(Items.size(), 2u);
    EXPECT_EQ(Items[0].Geo.HeightDef(), hdUserDefined);
    EXPECT_EQ(Items[0].Geo.G(0), 7);
    // The short record reads as a relative height z of 11 and keeps the ground level 7 of the
    // record before it.
    EXPECT_EQ(Items[1].Geo.HeightDef(), hdRelative);
    EXPECT_EQ(Items[1].Geo.Z(0), 11);
    EXPECT_EQ(Items[1].Geo.G(0), 7);
}

// Null shapes are passed over together with their attribute rows.
TEST(ShapeFile, NullShapesAreSkipped)
{
    QTemporaryDir Dir;
    const QString Json = Dir.filePath(QStringLiteral("n.csv"));
    // A CSV with a WKT column; the empty geometry in the second row becomes a null shape in the
    // .shp.
    WriteFile(Json, "WKT,N\n\"POINT (1 2)\",1\n,2\n\"POINT (3 4)\",3\n");
    const QString Shp = Dir.filePath(QStringLiteral("n.shp"));
    RunGdal("ogr2ogr", {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), Shp, Json, QStringLiteral("-nlt"),
                        QStringLiteral("POINT")});
    auto File = TGDI_ShapeFile::CreateShapeFile(Shp);
    ASSERT_TRUE(File->OpenRead());
    // RecordCount includes the null record while ReadAll skips it, and the third row's value 3
    // stays with the point at x 3.
    EXPECT_EQ(File->RecordCount(), 3);
    const auto Items = ReadAll(*File);
    ASSERT_EQ(Items.size(), 2u);
    EXPECT_EQ(Items[0].Values.last(), QStringLiteral("1"));
    EXPECT_EQ(Items[1].Values.last(), QStringLiteral("3"));
    EXPECT_EQ(Items[1].Geo.X(0), 3);
    EXPECT_EQ(Items[1].Geo.HeightDef(), hdNoHeight);
}

// A deleted attribute row deletes its shape; the rows after it stay paired
// with their own shapes.
TEST(ShapeFile, DeletedRowsDeleteTheirShapes)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("contours.shp"));
    WriteContours(Path);
    QFile Dbf(Dir.filePath(QStringLiteral("contours.dbf")));
    ASSERT_TRUE(Dbf.open(QIODevice::ReadWrite));
    const QByteArray Header = Dbf.read(12);
    ASSERT_EQ(Header.size(), 12);
    // dBase header: the header length at 8 and the row length at 10, both 16-bit little-endian;
    // rows follow the header, and each begins with a deletion flag byte.
    const int HeaderLength = qFromLittleEndian<quint16>(Header.constData() + 8);
    const int RecordLength = qFromLittleEndian<quint16>(Header.constData() + 10);
    // Setting the second row's flag to '*' marks that row deleted.
    ASSERT_TRUE(Dbf.seek(HeaderLength + RecordLength));
    ASSERT_EQ(Dbf.write("*", 1), 1);
    Dbf.close();

    auto File = TGDI_ShapeFile::CreateShapeFile(Path);
    ASSERT_TRUE(File->OpenRead());
    const auto Items = ReadAll(*File);
    ASSERT_EQ(Items.size(), 2u);
    // The items keep their record numbers 0 and 2, each paired with its own FROM value and ring.
    for (const auto& [Item, i] : {std::pair{&Items[0], 0}, std::pair{&Items[1], 2}}) {
        EXPECT_EQ(Item->Record, i);
        EXPECT_DOUBLE_EQ(Item->Values[0].toDouble(), Contours[std::size_t(i)].From);
        EXPECT_DOUBLE_EQ(Item->Geo.Area(), Polygon(Contours[std::size_t(i)].Ring).Area());
    }
}

TEST(ShapeFile, VolumesContinueInNumberedFiles)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("big.shp"));
    TMessageLog Log;
    {
        TShapefile File(Path);
        Log.Attach(File.Progress());
        // A volume limit of 300 bytes, set before OpenWrite.
        File.SetVolumeSize(300);
        File.Attributes()->AddField(CreateIntegerField(QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"), 0,
                                                       gftNormal));
        ASSERT_TRUE(File.OpenWrite(stPolygon));
        for (int i = 0; i < 4; ++i) {
            File.Geometry().Assign(Polygon({{0, 0}, {0, 1.0 + i}, {1, 0}}));
            File.Attributes()->SetValue(QStringLiteral("N"), i);
            ASSERT_TRUE(File.WriteItem()) << i << Log.All().toStdString();
        }
        ASSERT_TRUE(File.Close());
    }
    // Starting a volume logs a plain message (pmtMessage) that names the new file.
    EXPECT_TRUE(Log.Has(QStringLiteral("Continuing writing to new file \"%1\"").arg(Dir.filePath(QStringLiteral("big_1.shp"))),
                        pmtMessage))
        << Log.All().toStdString();
    // 100 + 2 * 136 bytes: a volume takes two records.
    const struct {
        const char* Name;
        std::vector<int> Values;
    } Volumes[] = {{"big.shp", {0, 1}}, {"big_1.shp", {0, 1}}, {"big_2.shp", {2, 3}}};
    // Each volume opens as a set of its own, and its N values are checked in order.
    for (const auto& V : Volumes) {
        SCOPED_TRACE(V.Name);
        auto File = TGDI_ShapeFile::CreateShapeFile(Dir.filePath(QLatin1String(V.Name)));
        ASSERT_TRUE(File->OpenRead());
        const auto Items = ReadAll(*File);
        ASSERT_EQ(Items.size(), V.Values.size());
        for (std::size_t i = 0; i < Items.size(); ++i)
            EXPECT_EQ(Items[i].Values[0].toInt(), V.Values[i]);
    }
    // The four items need no fourth volume.
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("big_3.shp"))));
}

TEST(ShapeFile, ReadOnlyVolumeTargetStopsWriting)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("big.shp"));
    const QString Locked = Dir.filePath(QStringLiteral("big_1.shx"));
    // An existing, read-only big_1.shx blocks the second volume.
    WriteFile(Locked, "keep");
    const auto ReadOnly = QFile::ReadOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(Locked, ReadOnly));
    TMessageLog Log;
    TShapefile File(Path);
    Log.Attach(File.Progress());
    File.SetVolumeSize(300);
    ASSERT_TRUE(File.OpenWrite(stPolygon));
    int Written = 0;
    for (int i = 0; i < 4; ++i) {
        File.Geometry().Assign(Polygon({{0, 0}, {0, 1.0 + i}, {1, 0}}));
        Written += File.WriteItem() ? 1 : 0;
    }
    // Two items fit the first volume; the next two need the blocked one and are refused.
    EXPECT_EQ(Written, 2);
    EXPECT_TRUE(Log.Has(QStringLiteral("TShapefile.WriteItem - unable to open next volume"))) << Log.All().toStdString();
    EXPECT_EQ(ReadFile(Locked), QByteArray("keep"));
    // The blocked file is neither rewritten nor made writable.
    EXPECT_EQ(QFileInfo(Locked).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
    // The first volume was completed before the change.
    auto Reader = TGDI_ShapeFile::CreateShapeFile(Path);
    ASSERT_TRUE(Reader->OpenRead());
    EXPECT_EQ(Reader->RecordCount(), 2);
}

// A target that cannot be replaced: the write fails and the file stays as
// it was, permissions included.
TEST(ShapeFile, FailedWriteLeavesTargetsAlone)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("c.shp"));
    WriteContours(Path);
    const QByteArray Before = ReadFile(Path);
    // A field dBase cannot hold makes the table fail after the main file was started.
    auto File = TGDI_ShapeFile::CreateShapeFile(Path);
    TMessageLog Log;
    Log.Attach(File->Progress());
    // MUCH_TOO_LONG has 13 characters, more than the 10 a dBase field name can hold.
    File->Attributes()->AddField(CreateIntegerField(QStringLiteral("MUCH_TOO_LONG"), QStringLiteral("x"),
                                                    QStringLiteral("x"), 0, gftNormal));
    EXPECT_FALSE(File->OpenWrite(stPolygon));
    EXPECT_GT(Log.Errors(), 0);
    // After the failed OpenWrite, WriteItem refuses and Close still returns true.
    EXPECT_FALSE(File->WriteItem());
    EXPECT_TRUE(File->Close());
    File.reset();
    EXPECT_EQ(ReadFile(Path), Before);
    // Only the three files of the earlier set remain, with the .shp byte for byte as it was.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// Every truncation and every corrupted byte of each file of a small set is
// read without a crash, a hang or a huge allocation; damage that removes data
// is reported.
TEST(ShapeFile, DamagedFilesGiveCleanErrors)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("s.shp"));
    {
        auto File = TGDI_ShapeFile::CreateShapeFile(Path);
        File->Attributes()->AddField(CreateIntegerField(QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"),
                                                        0, gftNormal));
        // PolygonZ with two records: a square and a triangle inside it.
        ASSERT_TRUE(File->OpenWrite(stPolygonZ));
        File->Geometry().Assign(Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
        ASSERT_TRUE(File->WriteItem());
        File->Geometry().Assign(Polygon({{2, 2}, {2, 4}, {4, 2}}));
        ASSERT_TRUE(File->WriteItem());
        ASSERT_TRUE(File->Close());
    }
    // The second ring lies inside the first: one item with a hole when read as
    // one record; here two records, two items.
    const char* Exts[] = {"shp", "shx", "dbf"};
    for (const char* Ext : Exts) {
        const QString Name = Dir.filePath(QStringLiteral("s.") + QLatin1String(Ext));
        const QByteArray Good = ReadFile(Name);
        ASSERT_FALSE(Good.isEmpty());
        // Writes the damaged bytes over one file, opens the whole set and counts items up to 10,
        // so a reader that keeps yielding items cannot hang the loop; it returns the number of
        // errors logged.
        auto ReadSet = [&](const QByteArray& Bytes, int& Items) {
            WriteFile(Name, Bytes);
            auto File = TGDI_ShapeFile::CreateShapeFile(Path);
            TMessageLog Log;
            Log.Attach(File->Progress());
            Items = 0;
            if (File->OpenRead())
                for (bool Ok = File->ReadFirstItem(); Ok && Items < 10; Ok = File->ReadNextItem())
                    ++Items;
            return Log.Errors();
        };
        for (qsizetype Cut = 0; Cut < Good.size(); ++Cut) {
            int Items = 0;
            const int Errors = ReadSet(Good.left(Cut), Items);
            // The cuts that must report errors: any cut of the .shp, an .shx cut inside its
            // 100-byte header, and a .dbf cut by more than its last byte; other cuts may read
            // without error.
            const bool MustFail = QLatin1String(Ext) == QLatin1String("shp") ||
                                  (QLatin1String(Ext) == QLatin1String("shx") && Cut < 100) ||
                                  (QLatin1String(Ext) == QLatin1String("dbf") && Cut < Good.size() - 1);
            if (MustFail) {
                EXPECT_GT(Errors, 0) << Ext << " cut at " << Cut;
            }
            // No damage may yield more items than the two records hold.
            EXPECT_LE(Items, 2) << Ext << " cut at " << Cut;
        }
        for (qsizetype At = 0; At < Good.size(); ++At) {
            // Flips every bit (0xFF) or only the top bit (0x80) of each byte in turn; only the
            // item count is checked.
            for (char Mask : {char(0xFF), char(0x80)}) {
                QByteArray Bad = Good;
                Bad[At] = char(Bad[At] ^ Mask);
                int Items = 0;
                ReadSet(Bad, Items);
                EXPECT_LE(Items, 2) << Ext << " corrupted at " << At;
            }
        }
        // Restores the good file before the next extension is damaged.
        WriteFile(Name, Good);
    }
}

// The counts and part starts of a multi-part record are checked against the
// record before anything is read or allocated.
TEST(ShapeFile, MultiPartRecordChecks)
{
    struct TCase {
        const char* Name;
        qint32 Parts, Points;
        std::vector<qint32> Starts;
        double Big;
        bool Readable;
        int Items; // -1: any
    };
    const double NaN = std::nan("");
    // Big decides the layout: with 10 the small square lies inside the large one and joins as a
    // hole (1 item), with 0.5 it lies outside (2 items). Counts and starts must stay within the 9
    // points present and rise strictly; 0x7fffffff parts must be refused, and no parts reads as 0
    // items.
    const TCase Cases[] = {
        {"outline with hole", 2, 9, {0, 5}, 10, true, 1},
        {"two rings apart", 2, 9, {0, 5}, 0.5, true, 2},
        {"huge coordinates", 2, 9, {0, 5}, 1e308, true, -1},
        {"not a number", 2, 9, {0, 5}, NaN, false, 0},
        {"starts not ascending", 2, 9, {5, 0}, 10, false, 0},
        {"equal starts", 2, 9, {0, 0}, 10, false, 0},
        {"start past the points", 2, 9, {0, 9}, 10, false, 0},
        {"negative start", 2, 9, {-1, 5}, 10, false, 0},
        {"more points than the record", 2, 10, {0, 5}, 10, false, 0},
        {"negative points", 2, -1, {0, 5}, 10, false, 0},
        {"negative parts", -2, 9, {0, 5}, 10, false, 0},
        {"huge part count", 0x7fffffff, 9, {0, 5}, 10, false, 0},
        {"no parts", 0, 9, {}, 10, true, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A square of side Big and a small square at (1, 1)..(1.4, 1.4).
        const double B = C.Big;
        const double Pts[9][2] = {{0, 0}, {0, B}, {B, B}, {B, 0}, {0, 0}, {1, 1}, {1.4, 1}, {1.4, 1.4}, {1, 1}};
        // Buffer size: 40 bytes before the starts, 4 per start, and 144 for the nine points.
        QByteArray Rec(40 + 4 * qsizetype(C.Starts.size()) + 16 * 9, '\0');
        qToLittleEndian<qint32>(C.Parts, Rec.data() + 32);
        qToLittleEndian<qint32>(C.Points, Rec.data() + 36);
        char* P = Rec.data() + 40;
        for (qint32 S : C.Starts) {
            qToLittleEndian<qint32>(S, P);
            P += 4;
        }
        for (const auto& Pt : Pts) {
            qToLittleEndian<double>(Pt[0], P);
            qToLittleEndian<double>(Pt[1], P + 8);
            P += 16;
        }
        TPolyInfo Info;
        Info.SetIsPolygon(true);
        EXPECT_EQ(Info.ReadFromBytes(Rec.constData(), Rec.size(), stPolygon), C.Readable);
        // An Items value of -1 leaves the count open.
        if (C.Items >= 0) {
            EXPECT_EQ(Info.Count(), C.Items);
        }
    }
}

// A write that fails (here the file size limit of the process, as a full
// disk would) is reported, and the previous set stays as it was: the main
// file overflows while items are written (600) or only at closing (300).
TEST(ShapeFile, FailedExportKeepsThePreviousSet)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("c.shp"));
    WriteContours(Path);
    const QStringList Names = {QStringLiteral("c.shp"), QStringLiteral("c.shx"), QStringLiteral("c.dbf")};
    std::vector<QByteArray> Before;
    for (const QString& N : Names)
        Before.push_back(ReadFile(Dir.filePath(N)));

    for (const int Count : {600, 300}) {
        SCOPED_TRACE(Count);
        TMessageLog Log;
        bool Closed = true;
        int Refused = 0;
        {
            auto File = TGDI_ShapeFile::CreateShapeFile(Path);
            Log.Attach(File->Progress());
            File->Attributes()->AddField(CreateIntegerField(QStringLiteral("N"), QStringLiteral("N"),
                                                            QStringLiteral("N"), 0, gftNormal));
            ASSERT_TRUE(File->OpenWrite(stPolygon));
            // The 8192-byte limit holds from here to the end of the block, Close included.
            const TFileSizeLimit Limit(8192);
            for (int i = 0; i < Count; ++i) {
                File->Geometry().Assign(Polygon({{0, 0}, {0, 1.0 + i}, {1, 0}}));
                // Every item is tried even after a refusal; Refused counts the refusals.
                Refused += File->WriteItem() ? 0 : 1;
            }
            Closed = File->Close();
        }
        // Refusals must appear only in the 600-item run.
        EXPECT_EQ(Refused > 0, Count == 600);
        EXPECT_FALSE(Closed);
        EXPECT_TRUE(Log.Has(QStringLiteral("Shapefilen \"%1\" kunde inte sparas").arg(Path))) << Log.All().toStdString();
        // All three files keep their old bytes, and no other file remains, hidden ones included.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ReadFile(Dir.filePath(Names[i])), Before[std::size_t(i)]) << Names[i].toStdString();
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }
}

namespace {

// Writes ACount quadrilaterals with one integer field AField; false when
// anything failed.
bool WriteQuads(const QString& Path, int ACount, const QString& AField, double AOffset,
                const std::function<void(int)>& AfterItem = {})
{
    auto File = TGDI_ShapeFile::CreateShapeFile(Path);
    File->Attributes()->AddField(CreateIntegerField(AField, AField, AField, 0, gftNormal));
    if (!File->OpenWrite(stPolygon))
        return false;
    bool Ok = true;
    for (int i = 0; i < ACount; ++i) {
        // Squares of side 1 on a grid of step 2, 1000 per row: i = 1234 lies at (AOffset + 468,
        // AOffset + 2).
        const double X = AOffset + (i % 1000) * 2.0, Y = AOffset + (i / 1000) * 2.0;
        File->Geometry().Assign(Polygon({{X, Y}, {X, Y + 1}, {X + 1, Y + 1}, {X + 1, Y}}));
        File->Attributes()->SetValue(AField, i);
        // WriteItem comes first in the &&, so every item is still tried after one has failed.
        Ok = File->WriteItem() && Ok;
        // AfterItem gets the number of items written so far, 1 for the first.
        if (AfterItem)
            AfterItem(i + 1);
    }
    // Close is called even when an item failed, and both results count.
    return File->Close() && Ok;
}

} // namespace

// Every target is checked before any is replaced: a folder at the .shx name
// fails the export and leaves the other two files as they were.
TEST(ShapeFile, SetIsReplacedOnlyWhenEveryFileCanBe)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("c.shp"));
    WriteContours(Path);
    const QString Names[] = {QStringLiteral("c.shp"), QStringLiteral("c.shx"), QStringLiteral("c.dbf")};
    std::vector<QByteArray> Before;
    for (const QString& N : Names)
        Before.push_back(ReadFile(Dir.filePath(N)));
    // The .shx is removed so that a folder can take its name; the .shp and .dbf stay from the old
    // set.
    ASSERT_TRUE(QFile::remove(Dir.filePath(Names[1])));

    // Two rounds: the folder exists before OpenWrite, which must refuse, or it appears after an
    // item is written, so Close must refuse.
    for (const bool bFolderFirst : {true, false}) {
        SCOPED_TRACE(bFolderFirst ? "folder before opening" : "folder before closing");
        if (bFolderFirst) {
            ASSERT_TRUE(QDir(Dir.path()).mkdir(Names[1]));
        }
        TMessageLog Log;
        auto File = TGDI_ShapeFile::CreateShapeFile(Path);
        Log.Attach(File->Progress());
        File->Attributes()->AddField(CreateIntegerField(QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"), 0, gftNormal));
        if (bFolderFirst) {
            EXPECT_FALSE(File->OpenWrite(stPolygon));
        } else {
            ASSERT_TRUE(File->OpenWrite(stPolygon));
            File->Geometry().Assign(Polygon({{0, 0}, {0, 1}, {1, 0}}));
            EXPECT_TRUE(File->WriteItem());
            ASSERT_TRUE(QDir(Dir.path()).mkdir(Names[1]));
            EXPECT_FALSE(File->Close());
        }
        // reset destroys the writer before the files are checked.
        File.reset();
        // The log must name the blocked .shx path.
        EXPECT_TRUE(Log.All().contains(Dir.filePath(Names[1]))) << Log.All().toStdString();
        EXPECT_EQ(ReadFile(Dir.filePath(Names[0])), Before[0]);
        EXPECT_EQ(ReadFile(Dir.filePath(Names[2])), Before[2]);
        EXPECT_TRUE(QFileInfo(Dir.filePath(Names[1])).isDir());
        // Only the old .shp and .dbf remain as files.
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        // The folder is removed so the next round starts from the same files.
        ASSERT_TRUE(QDir(Dir.path()).rmdir(Names[1]));
    }
}

// An export killed at any moment leaves the old set whole, the new set
// whole, or no set, as ogrinfo reads them. The export of 2,000 polygons over
// a set of 1,000 kills itself at moments that cover every phase of the
// write: while the polygons are written, before the files are completed, and
// before each step that puts them in place; then it runs to its end. A copy
// of what each moment left is kept, and one run of ogrinfo reads them all.
TEST(ShapeFile, KilledExportLeavesOneWholeSet)
{
    constexpr int NewCount = 2000; // the .shp fills several write blocks
    if (QStandardPaths::findExecutable(QStringLiteral("ogrinfo")).isEmpty())
        GTEST_SKIP() << "ogrinfo is not installed (gdal-bin)";
    QTemporaryDir Dir, Seen;
    const QString Path = Dir.filePath(QStringLiteral("set.shp"));
    const QStringList Exts = {QStringLiteral("shp"), QStringLiteral("shx"), QStringLiteral("dbf")};

    // The set as it is now, kept in Seen as the layer ALayer; false when
    // there is no set (no .shp, by which readers open it).
    auto Keep = [&](const QString& ALayer) {
        // A set counts as present only with its .shp; the other files are copied when they exist,
        // so a partial set shows up as neither whole set.
        if (!QFileInfo::exists(Path))
            return false;
        for (const QString& E : Exts) {
            if (QFileInfo::exists(Dir.filePath(QStringLiteral("set.") + E))) {
                EXPECT_TRUE(QFile::copy(Dir.filePath(QStringLiteral("set.") + E), Seen.filePath(ALayer + u'.' + E)));
            }
        }
        return true;
    };

    // The old set has 1000 squares at offset 0 with field OLD, unlike the new set's offset 5e5 and
    // field NEW, so their ogrinfo summaries differ.
    ASSERT_TRUE(WriteQuads(Path, 1000, QStringLiteral("OLD"), 0));
    std::vector<QByteArray> OldFiles;
    for (const QString& E : Exts)
        OldFiles.push_back(ReadFile(Dir.filePath(QStringLiteral("set.") + E)));
    ASSERT_TRUE(Keep(QStringLiteral("old")));
    auto RestoreOldSet = [&] {
        // Clears every file, hidden ones included, so leftovers of a killed run cannot reach the
        // next run.
        for (const QString& N : QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(Dir.filePath(N));
        for (int i = 0; i < 3; ++i)
            WriteFile(Dir.filePath(QStringLiteral("set.") + Exts[i]), OldFiles[std::size_t(i)]);
    };

    // An export in a child process over the old set, killed after the given
    // number of polygons or before the given step of putting the files in
    // place (-1: never). Killed tells whether it was killed or ran to its end.
    auto Export = [&](int KillAfterItem, int KillAtStep, bool& Killed) {
        Killed = false;
        RestoreOldSet();
        // fork, so that each kill ends only the child; the child leaves by _exit, which skips
        // atexit handlers and stdio flushing, and reports success as status 0.
        const pid_t Child = fork();
        if (Child == 0) {
            // The observer is called before each step of putting the files in place; SIGKILL at
            // the chosen step cannot be caught, much like a sudden end.
            SetCommitStepObserver([KillAtStep](int AStep) {
                if (AStep == KillAtStep)
                    raise(SIGKILL);
            });
            _exit(WriteQuads(Path, NewCount, QStringLiteral("NEW"), 5e5,
                             [KillAfterItem](int AItem) {
                                 if (AItem == KillAfterItem)
                                     raise(SIGKILL);
                             })
                      ? 0
                      : 1);
        }
        ASSERT_GT(Child, 0);
        int Status = 0;
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        // Killed is true only for SIGKILL; any other end must be a clean exit with status 0.
        Killed = WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL;
        ASSERT_TRUE(Killed || (WIFEXITED(Status) && WEXITSTATUS(Status) == 0)) << "status " << Status;
    };

    // The moments in their order, each with the layer it left (empty: no set).
    std::vector<std::pair<QString, QString>> Moments;
    auto Look = [&](const QString& AMoment) {
        // Layers are named m0, m1 and so on, in the order of the moments.
        const QString Layer = QStringLiteral("m%1").arg(Moments.size());
        Moments.emplace_back(AMoment, Keep(Layer) ? Layer : QString());
    };

    // The export run to its end gives the new set.
    bool Killed = false;
    // First a full run, kept as the layer new for comparison.
    Export(-1, -1, Killed);
    ASSERT_FALSE(Killed);
    ASSERT_TRUE(Keep(QStringLiteral("new")));
    // While the polygons are written, and once all are written.
    for (const int Item : {1, NewCount / 2, NewCount}) {
        Export(Item, -1, Killed);
        ASSERT_TRUE(Killed);
        Look(QStringLiteral("after polygon %1").arg(Item));
    }
    // Before each step of putting the files in place, until there is none.
    for (int Step = 0;; ++Step) {
        ASSERT_LT(Step, 100) << "the export never ends";
        Export(-1, Step, Killed);
        Look(Killed ? QStringLiteral("before step %1").arg(Step) : QStringLiteral("at the end"));
        if (!Killed)
            break;
    }

    // What ogrinfo reads of each kept set: the lines of its layer.
    QProcess Ogr;
    // One ogrinfo run over the whole folder lists each kept copy as a layer named after its files.
    Ogr.start(QStandardPaths::findExecutable(QStringLiteral("ogrinfo")),
              {QStringLiteral("-ro"), QStringLiteral("-so"), QStringLiteral("-al"), Seen.path()});
    ASSERT_TRUE(Ogr.waitForFinished(300000));
    const QString Out = QString::fromUtf8(Ogr.readAllStandardOutput());
    std::map<QString, QString> Layers;
    // Splits the output at each "Layer name: "; the rest of that line is the name, and the lines
    // after it are the layer's summary.
    const QStringList Blocks = Out.split(QStringLiteral("Layer name: "));
    for (qsizetype i = 1; i < Blocks.size(); ++i) {
        const qsizetype Eol = Blocks[i].indexOf(u'\n');
        Layers[Blocks[i].left(Eol).trimmed()] = Blocks[i].mid(Eol + 1).trimmed();
    }
    const QString OldSet = Layers[QStringLiteral("old")], NewSet = Layers[QStringLiteral("new")];
    // Both reference sets must read whole, or nothing below can be compared.
    ASSERT_TRUE(OldSet.contains(QStringLiteral("Feature Count: 1000"))) << Out.toStdString();
    ASSERT_TRUE(NewSet.contains(QStringLiteral("Feature Count: %1").arg(NewCount))) << Out.toStdString();

    // The old set until the new one is put in place; in between no set,
    // never a mix; the new set from then on.
    enum TFound { fOld, fNone, fNew, fMixed };
    std::vector<TFound> Found;
    for (const auto& [Moment, Layer] : Moments) {
        TFound F = fNone;
        if (!Layer.isEmpty()) {
            const QString Now = Layers[Layer];
            // A summary equal to neither whole set counts as mixed.
            F = Now == OldSet ? fOld : Now == NewSet ? fNew : fMixed;
            EXPECT_NE(F, fMixed) << Moment.toStdString() << ": neither set whole\n" << Now.toStdString();
        }
        Found.push_back(F);
    }
    std::printf("%zu moments: old set %td, no set %td, new set %td\n", Found.size(),
                std::count(Found.begin(), Found.end(), fOld), std::count(Found.begin(), Found.end(), fNone),
                std::count(Found.begin(), Found.end(), fNew));
    // The first moment must still show the old set and the last the new one.
    EXPECT_EQ(Found.front(), fOld);
    EXPECT_EQ(Found.back(), fNew);
    for (std::size_t i = 1; i < Found.size(); ++i)
        EXPECT_LE(Found[i - 1], Found[i]) << Moments[i - 1].first.toStdString() << " then "
                                          << Moments[i].first.toStdString();
}

// A set that outgrows the file-size limit while its blocks are written
// reports the file and the system's reason.
TEST(ShapeFile, WriteErrorNamesTheFileAndTheReason)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("c.shp"));
    TMessageLog Log;
    bool Ok = true;
    {
        auto File = TGDI_ShapeFile::CreateShapeFile(Path);
        Log.Attach(File->Progress());
        File->Attributes()->AddField(CreateIntegerField(QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"), 0, gftNormal));
        ASSERT_TRUE(File->OpenWrite(stPolygon));
        // A limit of 524288 bytes, which 10000 records of 136 bytes (about 1.36 MB) overflow while
        // their blocks are written.
        const TFileSizeLimit Limit(524288);
        for (int i = 0; i < 10000; ++i) {
            File->Geometry().Assign(Polygon({{0, 0}, {0, 1.0 + i}, {1, 1}, {1, 0}}));
            // Every item is tried; Ok turns false once any step fails.
            Ok = File->WriteItem() && Ok;
        }
        Ok = File->Close() && Ok;
    }
    EXPECT_FALSE(Ok);
    const QString All = Log.All();
    // The log must carry the system's text for EFBIG, the file-too-large error, together with the
    // path, and no internal buffer positions.
    EXPECT_TRUE(All.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << All.toStdString();
    EXPECT_TRUE(All.contains(Path)) << All.toStdString();
    EXPECT_FALSE(All.contains(QStringLiteral("buffer position"))) << All.toStdString();
    // Nothing is left behind after the failure, hidden files included.
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

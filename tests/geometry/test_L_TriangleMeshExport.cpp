/*
 * Exports a triangle mesh to a shapefile and checks the result two ways: through GDAL's ogrinfo
 * output and by reading it back with TGDI_ShapeFile. Each remaining triangle becomes one PolygonZ
 * record, with the corner values as Z and in the fields V1..V3. A second case makes the export
 * fail through corner values the fields cannot take. It expects an error naming the path on the
 * mesh's progress node, and the earlier .dbf, .shp and .shx files left byte for byte as they were.
 */
#include "geometry/L_TriangleMesh.h"

#include "geometry/L_GDI_ShapeFile.h"
#include "geometry/L_GeoInfo.h"
#include "shapefile_test_support.h"

#include <gtest/gtest.h>

#include <limits>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace shapetest;

// Two triangles left of three after a deletion: the file holds one PolygonZ
// record per triangle, z and V1..V3 the corner values.
TEST(TriangleMeshExport, ShapefileOfTheTriangles)
{
    TTriangleMesh M;
    const double Values[4] = {40.5, 42, 47.25, 51};
    M.Points().AddPoint(0, 0, Values[0], 0, 0);
    M.Points().AddPoint(10, 0, Values[1], 0, 0);
    M.Points().AddPoint(0, 10, Values[2], 0, 0);
    M.Points().AddPoint(10, 10, Values[3], 0, 0);
    M.AddTriangle(0, 1, 2);
    M.AddTriangle(0, 1, 3);
    M.AddTriangle(1, 3, 2);
    // This leaves triangles (0, 1, 2) and (1, 3, 2), with the emptied slot between them.
    M.DeleteTriangle(1);

    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("mesh.shp"));
    ASSERT_TRUE(M.SaveToShapeFile(Path));
    // Saving packs the mesh, so the three slots become two.
    EXPECT_EQ(M.Count(), 2);

    const QString Summary = RunGdal("ogrinfo", {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-so"), Path});
    // The "Measured" part is optional, so either form GDAL prints for a 3D polygon layer is
    // accepted.
    EXPECT_TRUE(Summary.contains(QRegularExpression(QStringLiteral("Geometry: 3D (Measured )?Polygon"))))
        << Summary.toStdString();
    EXPECT_TRUE(Summary.contains(QStringLiteral("Feature Count: 2"))) << Summary.toStdString();
    for (const char* Field : {"V1", "V2", "V3"})
        EXPECT_TRUE(Summary.contains(QStringLiteral("\n%1: Real").arg(QLatin1String(Field)))) << Summary.toStdString();
    const QString Full = RunGdal("ogrinfo", {QStringLiteral("-ro"), QStringLiteral("-al"), Path});
    // The first record lists the corner values of (0, 1, 2) in corner order, followed by its
    // polygon.
    EXPECT_TRUE(Full.contains(QRegularExpression(QStringLiteral(
        "V1 \\(Real\\) = 40.5\\d*\\s+V2 \\(Real\\) = 42.0*\\s+V3 \\(Real\\) = 47.25\\d*\\s+POLYGON Z"))))
        << Full.toStdString();

    auto File = TGDI_ShapeFile::CreateShapeFile(Path);
    ASSERT_TRUE(File->OpenRead());
    EXPECT_EQ(File->ShapeType(), stPolygonZ);
    // The point indices of the two remaining triangles, in record order.
    const int Corners[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (int t = 0; t < 2; ++t) {
        ASSERT_TRUE(t == 0 ? File->ReadFirstItem() : File->ReadNextItem());
        const TGeometry& G = File->Geometry();
        ASSERT_EQ(G.Count(), 3);
        EXPECT_TRUE(G.IsClockwise());
        for (int c = 0; c < 3; ++c) {
            const TPointValue* P = M.Points()[Corners[t][c]];
            EXPECT_EQ(File->Attributes()->GetFloat(QStringLiteral("V%1").arg(c + 1), 0), P->Value());
            int Index = -1;
            // Corners are looked up by position, since their place in the clockwise ring need not
            // follow corner order.
            ASSERT_TRUE(G.FindPoint(P->Pos(), Index));
            EXPECT_EQ(G.Z(Index), P->Value());
            EXPECT_EQ(G.G(Index), NoGroundLevel);
        }
    }
    EXPECT_FALSE(File->ReadNextItem());
}

// A corner value its field cannot take fails the export: reported on the
// mesh's progress node, false, and the earlier set stays as it was.
TEST(TriangleMeshExport, FailedExportKeepsThePreviousSet)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("mesh.shp"));
    auto Mesh = [](double AValue) {
        auto M = std::make_unique<TTriangleMesh>();
        M->Points().AddPoint(0, 0, 40, 0, 0);
        M->Points().AddPoint(10, 0, AValue, 0, 0);
        M->Points().AddPoint(0, 10, 42, 0, 0);
        M->Points().AddPoint(10, 10, 43, 0, 0);
        M->AddTriangle(0, 2, 3);
        M->AddTriangle(0, 1, 3);
        return M;
    };
    // A valid set is written first, so the failed exports below have existing files to leave as
    // they are.
    ASSERT_TRUE(Mesh(41)->SaveToShapeFile(Path));
    const QStringList Names = {QStringLiteral("mesh.dbf"), QStringLiteral("mesh.shp"), QStringLiteral("mesh.shx")};
    std::vector<QByteArray> Before;
    for (const QString& N : Names)
        Before.push_back(ReadFile(Dir.filePath(N)));

    for (const double Value : {5e9, -1e12, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(Value);
        auto M = Mesh(Value);
        TMessageLog Log;
        Log.Attach(&M->Progress());
        EXPECT_FALSE(M->SaveToShapeFile(Path));
        EXPECT_GT(Log.Errors(), 0);
        EXPECT_TRUE(Log.All().contains(Path)) << Log.All().toStdString();
        // Exactly the three files remain, so a failed export leaves no extra files behind, hidden
        // ones included.
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), Names);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ReadFile(Dir.filePath(Names[i])), Before[std::size_t(i)]) << Names[i].toStdString();
    }
}

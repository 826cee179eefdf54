/*
 * Tests the debug shapefile writer against a temporary folder. With the global switch off it must
 * write nothing. With it on it writes numbered shapefiles (01_, 02_, ...), which are read back
 * through TGDI_ShapeFile to check shape type, TEXT attributes and z. Other tests check that the
 * reset removes only the writer's own numbered files and only the current user's. They also check
 * that a link, whether it is the folder itself or sits at one of the next file names, is never
 * followed. TDebugSetup sets the folder, switch and counter for each test and restores them,
 * because that state is global and shared by every test.
 */
#include "geometry/DebugShapeFile.h"

#include "geometry/L_GDI_ShapeFile.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_PointValues.h"
#include "geometry/L_TriangleMesh.h"
#include "shapefile_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utility>

#include <unistd.h>
#include <vector>

using namespace shapetest;

namespace {

// Points the debug folder into a temporary folder and sets the switch for
// one test; both are put back afterwards.
struct TDebugSetup {
    // Dir must stay declared before Folder, because members are initialised in declaration order
    // and Folder is built from Dir's path.
    QTemporaryDir Dir;
    QString Folder;
    explicit TDebugSetup(bool bEnabled) : Folder(Dir.filePath(QStringLiteral("Debug")))
    {
        // The reset comes after the folder is set, so numbering restarts and the first file of a
        // test is 01_.
        SetDebugShapeFolder(Folder);
        DebugShapesEnabled = bEnabled;
        ResetDebugShapeFiles();
    }
    ~TDebugSetup()
    {
        DebugShapesEnabled = false;
        SetDebugShapeFolder(QString());
        // Puts the counter back so the next test again starts at 01_.
        DebugFileNumber = 1;
    }
    QString File(const char* Name) const { return Folder + QLatin1Char('/') + QLatin1String(Name); }
    // Sorted by name and including hidden entries, so comparing with an exact list also catches
    // stray dot files.
    QStringList Files() const { return QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

// Four corners of the unit square with values 1 to 4, split into two triangles, which the mesh
// file should hold as the items Tri_1 and Tri_2.
void TwoTriangles(TTriangleMesh& M)
{
    M.Points().AddPoint(0, 0, 1, 0, 0);
    M.Points().AddPoint(1, 0, 2, 0, 0);
    M.Points().AddPoint(0, 1, 3, 0, 0);
    M.Points().AddPoint(1, 1, 4, 0, 0);
    M.AddTriangle(0, 1, 2);
    M.AddTriangle(1, 3, 2);
}

// The TEXT values and first-vertex z of every item of a debug file.
std::vector<std::pair<QString, double>> Items(const QString& Path, TShapeFileType Type)
{
    std::vector<std::pair<QString, double>> Result;
    auto File = TGDI_ShapeFile::CreateShapeFile(Path);
    EXPECT_TRUE(File->OpenRead()) << Path.toStdString();
    EXPECT_EQ(File->ShapeType(), Type);
    for (bool Ok = File->ReadFirstItem(); Ok; Ok = File->ReadNextItem())
        Result.emplace_back(File->Attributes()->GetString(QStringLiteral("TEXT"), QString()), File->Geometry().Z(0));
    return Result;
}

} // namespace

TEST(DebugShapeFile, SwitchOffWritesNothing)
{
    EXPECT_FALSE(DebugShapesEnabled); // as delivered
    TDebugSetup Setup(false);
    std::unique_ptr<TDebugShapeFile> Dsf;
    // With the switch off, New returns false and leaves the pointer empty, so callers can skip
    // building items.
    EXPECT_FALSE(TDebugShapeFile::New(QStringLiteral("x"), dstPolygon, Dsf));
    EXPECT_EQ(Dsf, nullptr);
    TTriangleMesh M;
    TwoTriangles(M);
    TDebugShapeFile::SaveMesh(QStringLiteral("mesh"), M);
    TDebugShapeFile::SavePointValueList(QStringLiteral("points"), M.Points());
    // A writer built directly, without New, must also refuse items while the switch is off.
    TDebugShapeFile Direct(QStringLiteral("direct"), dstPoint);
    EXPECT_FALSE(Direct.AddPoint(1, 2, QStringLiteral("p")));
    // Not even the folder may be created.
    EXPECT_FALSE(QFileInfo::exists(Setup.Folder));
}

TEST(DebugShapeFile, NumberedFilesWithTheSwitchOn)
{
    TDebugSetup Setup(true);
    TTriangleMesh M;
    TwoTriangles(M);
    TDebugShapeFile::SaveMesh(QStringLiteral("mesh"), M);
    // One SaveMesh call gives the three files of one shapefile, all under number 01.
    EXPECT_EQ(Setup.Files(), (QStringList{QStringLiteral("01_mesh.dbf"), QStringLiteral("01_mesh.shp"),
                                          QStringLiteral("01_mesh.shx")}));
    const auto Mesh = Items(Setup.File("01_mesh.shp"), stPolygonZ);
    ASSERT_EQ(Mesh.size(), 2u);
    EXPECT_EQ(Mesh[0].first, QStringLiteral("Tri_1"));
    EXPECT_EQ(Mesh[1].first, QStringLiteral("Tri_2"));

    TDebugShapeFile::SavePointValueList(QStringLiteral("points"), M.Points());
    // The next save takes number 02.
    const auto Points = Items(Setup.File("02_points.shp"), stPointZ);
    ASSERT_EQ(Points.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Points[std::size_t(i)].first, QString::number(i));
        EXPECT_EQ(Points[std::size_t(i)].second, M.Points()[i]->Value());
    }

    {
        // Freed without items: no files.
        std::unique_ptr<TDebugShapeFile> Dsf;
        ASSERT_TRUE(TDebugShapeFile::New(QStringLiteral("empty"), dstPolyline, Dsf));
        ASSERT_NE(Dsf, nullptr);
        TGeometry Empty(gsPolyline, hdRelative);
        // An empty polyline is refused, so this writer ends with no items.
        EXPECT_FALSE(Dsf->AddItem(&Empty, QStringLiteral("nothing")));
    }
    // Freed with no items, the writer leaves no 03_empty files behind.
    EXPECT_FALSE(QFileInfo::exists(Setup.File("03_empty.shp")));

    // Each temporary is built and destroyed at once, moving the counter on without writing, until
    // the next file gets number 11.
    while (DebugFileNumber < 11)
        TDebugShapeFile(QStringLiteral("skip"), dstPoint);
    {
        // An empty name falls back to debug_shape, as the expected name 11_debug_shape.shp shows;
        // numbers above 9 keep two digits.
        TDebugShapeFile File(QString(), dstPoint);
        EXPECT_TRUE(File.AddPoint(3, 4, QStringLiteral("here")));
        EXPECT_TRUE(File.Close());
    }
    const auto Named = Items(Setup.File("11_debug_shape.shp"), stPointZ);
    ASSERT_EQ(Named.size(), 1u);
    EXPECT_EQ(Named[0].first, QStringLiteral("here"));
}

// The reset removes the numbered files this unit writes and nothing else;
// links are neither followed nor removed.
TEST(DebugShapeFile, ResetRemovesOnlyItsOwnFiles)
{
    TDebugSetup Setup(true);
    TTriangleMesh M;
    TwoTriangles(M);
    TDebugShapeFile::SaveMesh(QStringLiteral("mesh"), M);
    ASSERT_TRUE(QFileInfo::exists(Setup.File("01_mesh.shx")));
    QTemporaryDir Outside;
    const QString Victim = Outside.filePath(QStringLiteral("07_keep.shp"));
    WriteFile(Victim, "outside");
    // The folder gets a numbered link to a file outside, a text file, a file with a one-digit
    // number and a directory with a numbered shapefile name. The reset must keep all of these.
    ASSERT_TRUE(QFile::link(Victim, Setup.File("07_link.shp")));
    WriteFile(Setup.File("notes.txt"), "mine");
    WriteFile(Setup.File("1_short.shp"), "not numbered as this unit numbers");
    ASSERT_TRUE(QDir(Setup.Folder).mkdir(QStringLiteral("05_sub.shp")));

    // Only the three 01_mesh files go. The link stays and its target is untouched, 1_short.shp and
    // notes.txt do not match the numbering, and 05_sub.shp is a directory, so Files does not list
    // it.
    ResetDebugShapeFiles();
    EXPECT_EQ(DebugFileNumber, 1);
    EXPECT_EQ(Setup.Files(), (QStringList{QStringLiteral("07_link.shp"), QStringLiteral("1_short.shp"),
                                          QStringLiteral("notes.txt")}));
    EXPECT_EQ(ReadFile(Victim), QByteArray("outside"));
    EXPECT_TRUE(QFileInfo(Setup.File("05_sub.shp")).isDir());
}

// A debug folder that is a link is not used.
TEST(DebugShapeFile, LinkedFolderIsNotUsed)
{
    QTemporaryDir Dir, Elsewhere;
    const QString Link = Dir.filePath(QStringLiteral("Debug"));
    // The link points to a real folder, so refusing to use it is a decision about the link itself.
    ASSERT_TRUE(QFile::link(Elsewhere.path(), Link));
    SetDebugShapeFolder(Link);
    DebugShapesEnabled = true;
    // A linked folder reads back as empty, and writing is then refused.
    EXPECT_TRUE(DebugShapeFolder().isEmpty());
    {
        TDebugShapeFile File(QStringLiteral("p"), dstPoint);
        EXPECT_FALSE(File.AddPoint(1, 1, QStringLiteral("x")));
    }
    DebugShapesEnabled = false;
    SetDebugShapeFolder(QString());
    // Nothing reached the link's target.
    EXPECT_TRUE(QDir(Elsewhere.path()).isEmpty());
}

// With the names of the next files taken by links to files outside the
// folder, or by dangling links, the links are replaced: nothing outside is
// written or created. A text longer than the field is cut to it.
TEST(DebugShapeFile, LinksInTheFolderAreReplacedNotFollowed)
{
    TDebugSetup Setup(true);
    ASSERT_TRUE(QDir().mkpath(Setup.Folder));
    QTemporaryDir Outside;
    for (const char* Ext : {"shp", "shx", "dbf"}) {
        const QString Victim = Outside.filePath(QStringLiteral("victim.%1").arg(QLatin1String(Ext)));
        WriteFile(Victim, "outside");
        // The names 01_mesh.* are links to existing files outside. The names 02_text.* are
        // dangling links to absent files, which a write that followed them would create.
        ASSERT_TRUE(QFile::link(Victim, Setup.Folder + QStringLiteral("/01_mesh.%1").arg(QLatin1String(Ext))));
        ASSERT_TRUE(QFile::link(Outside.filePath(QStringLiteral("absent.%1").arg(QLatin1String(Ext))),
                                Setup.Folder + QStringLiteral("/02_text.%1").arg(QLatin1String(Ext))));
    }
    TTriangleMesh M;
    TwoTriangles(M);
    TDebugShapeFile::SaveMesh(QStringLiteral("mesh"), M);
    {
        TDebugShapeFile File(QStringLiteral("text"), dstPoint);
        // Sixty characters, more than the TEXT field holds; the check below expects 40 back.
        EXPECT_NO_THROW(EXPECT_TRUE(File.AddPoint(1, 2, QString(60, QLatin1Char('x')))));
        EXPECT_TRUE(File.Close());
    }
    for (const char* Ext : {"shp", "shx", "dbf"}) {
        SCOPED_TRACE(Ext);
        EXPECT_EQ(ReadFile(Outside.filePath(QStringLiteral("victim.%1").arg(QLatin1String(Ext)))), "outside");
        for (const char* Name : {"01_mesh", "02_text"}) {
            const QFileInfo Info(Setup.Folder + QStringLiteral("/%1.%2").arg(QLatin1String(Name), QLatin1String(Ext)));
            EXPECT_TRUE(Info.isFile() && !Info.isSymLink()) << Name;
        }
    }
    // Only the three victim files exist outside, so no absent.* file was created through the
    // dangling links.
    EXPECT_EQ(QDir(Outside.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    EXPECT_EQ(Items(Setup.File("01_mesh.shp"), stPolygonZ).size(), 2u);
    const auto Text = Items(Setup.File("02_text.shp"), stPointZ);
    ASSERT_EQ(Text.size(), 1u);
    EXPECT_EQ(Text[0].first, QString(40, QLatin1Char('x')));
}

// The reset deletes only this user's own files.
TEST(DebugShapeFile, ResetKeepsOtherUsersFiles)
{
    TDebugSetup Setup(true);
    ASSERT_TRUE(QDir().mkpath(Setup.Folder));
    WriteFile(Setup.File("05_e.dbf"), "theirs");
    WriteFile(Setup.File("06_f.dbf"), "mine");
    // As root, the file can be given to uid 12345. Any other user keeps their own id, which makes
    // the condition skip the test, since only a privileged user can give a file away.
    const uid_t Other = geteuid() == 0 ? 12345 : geteuid();
    if (Other == geteuid() || chown(QFile::encodeName(Setup.File("05_e.dbf")).constData(), Other, Other) != 0)
        GTEST_SKIP() << "cannot give a file to another user";
    // 05_e.dbf now belongs to someone else and must survive, while 06_f.dbf is ours and must go.
    ResetDebugShapeFiles();
    EXPECT_EQ(ReadFile(Setup.File("05_e.dbf")), QByteArray("theirs"));
    EXPECT_FALSE(QFileInfo::exists(Setup.File("06_f.dbf")));
}

#include "calc/workplace/ContourExport.h"

#include "calc/ContourClassDefinitions.h"
#include "calc/ContourDataLists.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The layer table's entries in file order, then per polyline its layer and
// the heights of its vertices, as ezdxf's tag reader and document see them.
const char* DxfLayersAndLines = R"(
import sys, ezdxf
from ezdxf.lldxf.tagger import ascii_tags_loader
with open(sys.argv[1], encoding="cp1252") as f:
    tags = list(ascii_tags_loader(f))
names = [tags[i + 1].value for i, t in enumerate(tags[:-1])
         if t.code == 0 and t.value == "LAYER" and tags[i + 1].code == 2]
print(" ".join(names))
for e in ezdxf.readfile(sys.argv[1]).modelspace():
    print(e.dxf.layer, sorted(set(round(v.dxf.location.z, 6) for v in e.vertices)))
)";

QString ReadWithEzdxf(const QString& AFile)
{
    QProcess P;
    P.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(DxfLayersAndLines), AFile});
    // Guards a hang: the slowest test that reads a file here took 0.6 s in
    // all under the address checks at a load of twice the cores.
    EXPECT_TRUE(P.waitForFinished(60000));
    EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
    return QString::fromUtf8(P.readAllStandardOutput());
}

void AddLine(TIsoLineList& ALines, int AClass, double AValue, double x)
{
    TGeometry& G = ALines.AddLine(AClass, AValue)->Line();
    G.Add(x, 0, 0, 0);
    G.Add(x + 1, 2, 0, 0);
}

} // namespace

// Lines of classes 0, 1, 0 give three layer entries, each named by its
// class's upper value; every vertex lies at that value; a line of a class the
// definition no longer holds keeps its own value. No lines: nothing written.
TEST(ContourExport, DxfLayersFollowTheLinesAndTheirClasses)
{
    TContourDefinition Defs;
    Defs.Clear();
    Defs.AddContour()->SetHighValue(70);
    Defs.AddContour()->SetHighValue(75.5);
    TIsoLineList Lines;
    AddLine(Lines, 0, 65, 0);
    AddLine(Lines, 1, 72, 2);
    AddLine(Lines, 0, 66, 4);
    AddLine(Lines, 5, 81.25, 6);
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("linjer.dxf"));
    const TContourExportResult Result = WriteContourDxfFile(Lines, Defs, File);
    ASSERT_TRUE(Result.Written) << Result.Cause.toStdString();
    EXPECT_TRUE(Result.Cause.isEmpty());
    // The writer keeps '.' out of DXF names: "75.50" is stored as "75_50".
    const QStringList Out = ReadWithEzdxf(File).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(Out.size(), 5) << Out.join('\n').toStdString();
    EXPECT_EQ(Out[0], QStringLiteral("70_00 75_50 70_00 81_25"));
    EXPECT_EQ(Out[1], QStringLiteral("70_00 [70.0]"));
    EXPECT_EQ(Out[2], QStringLiteral("75_50 [75.5]"));
    EXPECT_EQ(Out[3], QStringLiteral("70_00 [70.0]"));
    EXPECT_EQ(Out[4], QStringLiteral("81_25 [81.25]"));

    const QString None = Dir.filePath(QStringLiteral("inga.dxf"));
    EXPECT_FALSE(WriteContourDxfFile(TIsoLineList(), Defs, None).Written);
    EXPECT_FALSE(QFile::exists(None));
}

// A file that cannot be made answers why and leaves nothing behind.
TEST(ContourExport, AFileThatCannotBeMadeAnswersWhy)
{
    QTemporaryDir Dir;
    const QString Blocker = Dir.filePath(QStringLiteral("fil"));
    {
        QFile F(Blocker);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    TContourAreaList Areas;
    TGeometry& G = Areas.AddContour(0, 70, 75)->Contour();
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}})
        G.Add(x, y, 0, 0);
    const TContourExportResult Shp = WriteContourShapeFile(Areas, Blocker + QStringLiteral("/konturer.shp"));
    EXPECT_FALSE(Shp.Written);
    EXPECT_FALSE(Shp.Cause.isEmpty());
    TContourDefinition Defs;
    TIsoLineList Lines;
    AddLine(Lines, 0, 65, 0);
    const TContourExportResult Dxf = WriteContourDxfFile(Lines, Defs, Blocker + QStringLiteral("/konturer.dxf"));
    EXPECT_FALSE(Dxf.Written);
    EXPECT_FALSE(Dxf.Cause.isEmpty());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("fil")});
}

/*
 * Tests the DXF exporter in three ways. It checks the exact list of group-code and value lines for
 * headers, layers and polylines. It reads saved files back with independent readers: ezdxf through
 * Python, and GDAL's ogrinfo. It also checks saving under a decimal-comma locale and with failing
 * writes. The exporter collects lines in memory as its DXF calls are made and writes them only on
 * Save. So Lines() can be checked before any file exists, FileBytes can be compared with what
 * reached disk, and an exporter destroyed unsaved leaves files alone. WriteContours gives a fixed
 * two-class drawing that several tests share. RunTool and EzdxfReport turn reader output into text
 * that the tests search line by line.
 */
#include "geometry/DxfExporter.h"

#include "foundation/L_Exceptions.h"
#include "tests/foundation/file_limit_test_support.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

namespace {

// Two contour classes as the contour export writes them: one layer per class
// (named after its high value), one polyline per contour line, the class
// value as z, a thickness of 32.
void WriteContours(TDxfExporter& Dxf)
{
    // The extents run from (-10.5, 0) to (500012.25, 6500000.75), so the header covers a negative
    // value and map-sized coordinates.
    Dxf.DXFheader(-10.5, 0, 500012.25, 6500000.75);
    Dxf.DXFbeginlayertable();
    // "85.00" and "90,5" each hold a separator that layer names lose, giving 85_00 and 90_5.
    // Colours 0 and 4 are written as indexes 1 and 5.
    Dxf.DXFlayertable(QStringLiteral("85.00"), QString(), 0);
    Dxf.DXFlayertable(QStringLiteral("90,5"), QStringLiteral("DASHED"), 4);
    Dxf.DXFeindelayertable();
    Dxf.DXFbeginentities();
    // Thickness 32 on the first polyline and 0 on the second. The ezdxf report reads the 39 group
    // on every vertex to check both.
    Dxf.DXFstartpoly(QStringLiteral("85.00"), QString(), 0, 32);
    Dxf.DXFnextpoly(500000.125, 6499999.5, 85);
    Dxf.DXFnextpoly(500012.25, 6500000.75, 85);
    Dxf.DXFnextpoly(-10.5, 0, 85);
    Dxf.DXFendpoly();
    Dxf.DXFstartpoly(QStringLiteral("90,5"), QStringLiteral("DASHED"), 4, 0);
    // 1.005 is written with two decimals and reads back as 1.000, since the nearest double is just
    // below 1.005.
    Dxf.DXFnextpoly(1.005, 2, 90.5);
    Dxf.DXFnextpoly(3, 4, 90.5);
    Dxf.DXFendpoly();
    Dxf.DXFendentities();
}

QByteArray ReadAll(const QString& AFileName)
{
    QFile F(AFileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Merging stderr into stdout puts error text and Python tracebacks in the returned string. A
// timeout returns a fixed text instead of output. The cmp check relies on identical files giving
// an empty string.
QString RunTool(const QString& AProgram, const QStringList& AArguments)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(AProgram, AArguments);
    if (!P.waitForFinished(60000))
        return QStringLiteral("did not finish");
    return QString::fromUtf8(P.readAll());
}

// What ezdxf makes of a file: its version, layers, every polyline's vertices
// with their layer, colour and line type, the thickness group of every vertex
// as the file's own tags give it (ezdxf keeps no thickness on vertices), and
// the number of errors its audit finds.
const char* EzdxfReport = R"(
import sys, ezdxf
from ezdxf.lldxf.tagger import ascii_tags_loader
doc = ezdxf.readfile(sys.argv[1])
print("version", doc.dxfversion)
for layer in doc.layers:
    print("layer", layer.dxf.name, layer.dxf.color, layer.dxf.linetype)
for e in doc.modelspace():
    print("entity", e.dxftype(), e.dxf.layer, len(e.vertices))
    for v in e.vertices:
        x, y, z = v.dxf.location
        print("vertex %s %.3f %.3f %.3f %d %s" % (v.dxf.layer, x, y, z, v.dxf.color, v.dxf.linetype))
with open(sys.argv[1], encoding="cp1252") as f:
    vertex = False
    for tag in ascii_tags_loader(f):
        if tag.code == 0:
            vertex = tag.value == "VERTEX"
        elif vertex and tag.code == 39:
            print("thickness %.2f" % float(tag.value))
for lt in doc.linetypes:
    print("linetype", lt.dxf.name)
auditor = doc.audit()
print("errors", len(auditor.errors))
print("fixes", len(auditor.fixes))
)";

TEST(TDxfExporter, DerivedGroupsFollowTheirRules)
{
    // Colour c is index c + 1 within 1..255.
    const std::pair<int, QString> Colours[] = {{-1, "1"},     {0, "1"},      {1, "2"},
                                               {253, "254"},  {254, "255"},  {1000, "255"},
                                               {std::numeric_limits<int>::max(), "255"},
                                               {std::numeric_limits<int>::min(), "1"}};
    for (const auto& [Colour, Written] : Colours) {
        TDxfExporter Dxf;
        Dxf.DXFlayertable(QStringLiteral("L"), QString(), Colour);
        Dxf.DXFstartpoly(QStringLiteral("L"), QString(), Colour, 0);
        Dxf.DXFnextpoly(0, 0, 0);
        // INT_MAX gives 255 and INT_MIN gives 1, so the clamp holds at both ends of int.
        EXPECT_EQ(Dxf.Lines().mid(0, 10),
                  QStringList({"0", "LAYER", "2", "L", "70", "0", "6", "CONTINUOUS", "62", Written}))
            << Colour;
        EXPECT_EQ(Dxf.Lines().mid(24, 2), QStringList({"62", Written})) << Colour;
    }

    // Names lose "." and ","; a polyline without a layer goes on layer 0; a
    // negative thickness writes no thickness group.
    TDxfExporter Dxf;
    // The line type of a layer entry goes in its table entry. A polyline header carries only
    // layer, 66 and 70; line type, colour and thickness go on each of its vertices.
    Dxf.DXFlayertable(QStringLiteral("12,5"), QStringLiteral("DOT"), 2);
    Dxf.DXFlayertable(QString(), QString(), 2);
    // Without a name, the layer table entry keeps an empty name while the polyline goes on layer
    // 0. Thickness -1 drops the 39 group.
    Dxf.DXFstartpoly(QString(), QStringLiteral("DOT"), 2, -1);
    Dxf.DXFnextpoly(1, 2, 3);
    Dxf.DXFstartpoly(QStringLiteral("a.b,c"), QString(), 2, 0);
    Dxf.DXFnextpoly(1, 2, 3);
    const QStringList Expected = {
        "0", "LAYER", "2", "12_5", "70", "0", "6", "DOT", "62", "3",
        "0", "LAYER", "2", "", "70", "0", "6", "CONTINUOUS", "62", "3",
        "0", "POLYLINE", "8", "0", "66", "1", "70", "0",
        "0", "VERTEX", "8", "0", "6", "DOT", "62", "3", "70", "0", "10", "1.00", "20", "2.00", "30", "3.00",
        "0", "POLYLINE", "8", "a_b_c", "66", "1", "70", "0",
        "0", "VERTEX", "8", "a_b_c", "6", "CONTINUOUS", "62", "3", "70", "0", "39", "0.00",
        "10", "1.00", "20", "2.00", "30", "3.00"};
    EXPECT_EQ(Dxf.Lines(), Expected);

    // A line break in a name would shift every later group code.
    TDxfExporter Broken;
    // CR and LF each become one underscore, so the text can no longer start new group lines such
    // as a premature EOF.
    Broken.DXFlayertable(QStringLiteral("a\r\n0\nEOF"), QString(), 0);
    EXPECT_EQ(Broken.Lines()[3], "a__0_EOF");

    // A coordinate no reader could read back is refused.
    for (double Bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        TDxfExporter Dxf2;
        Dxf2.DXFstartpoly(QStringLiteral("L"), QString(), 0, 0);
        // NaN and infinity are refused with EConvertError already at DXFnextpoly, before anything
        // is saved.
        EXPECT_THROW(Dxf2.DXFnextpoly(0, Bad, 0), EConvertError);
    }
}

TEST(TDxfExporter, HeaderAndAContourLineAsTheExportWritesThem)
{
    TDxfExporter Dxf;
    // Numbers get two decimals: 300.125 is written as 300.13 in $EXTMAX and $LIMMAX. Later, 12.345
    // becomes 12.35 and 8.004 becomes 8.00.
    Dxf.DXFheader(1, 2.5, 300.125, 4000);
    const QStringList Header = {
        "0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009",
        "9", "$INSBASE", "10", "0.00", "20", "0.00", "30", "0.00",
        "9", "$EXTMIN", "10", "1.00", "20", "2.50", "30", "0.00",
        "9", "$EXTMAX", "10", "300.13", "20", "4000.00", "30", "0.00",
        "9", "$LIMMIN", "10", "1.00", "20", "2.50",
        "9", "$LIMMAX", "10", "300.13", "20", "4000.00",
        "9", "$ORTHOMODE", "70", "1", "9", "$REGENMODE", "70", "1", "9", "$MIRRTEXT", "70", "1",
        "9", "$DIMSCALE", "40", "1.00", "9", "$ANGBASE", "50", "0.00",
        "9", "$ANGDIR", "70", "0", "9", "$AUNITS", "70", "0",
        "9", "$CECOLOR", "62", "256", "9", "$LIMCHECK", "70", "1",
        "0", "ENDSEC"};
    EXPECT_EQ(Dxf.Lines(), Header);

    TDxfExporter Entities;
    // An entities section alone, with no header or tables. DXFendentities closes it with ENDSEC
    // and the EOF marker.
    Entities.DXFbeginentities();
    Entities.DXFstartpoly(QStringLiteral("85.00"), QString(), 0, 32);
    Entities.DXFnextpoly(12.345, -0.5, 85);
    Entities.DXFnextpoly(7, 8.004, 85);
    Entities.DXFendpoly();
    Entities.DXFendentities();
    const QStringList Expected = {
        "0", "SECTION", "2", "ENTITIES",
        "0", "POLYLINE", "8", "85_00", "66", "1", "70", "0",
        "0", "VERTEX", "8", "85_00", "6", "CONTINUOUS", "62", "1", "70", "0", "39", "32.00",
        "10", "12.35", "20", "-0.50", "30", "85.00",
        "0", "VERTEX", "8", "85_00", "6", "CONTINUOUS", "62", "1", "70", "0", "39", "32.00",
        "10", "7.00", "20", "8.00", "30", "85.00",
        "0", "SEQEND", "0", "ENDSEC", "0", "EOF"};
    EXPECT_EQ(Entities.Lines(), Expected);
}

class DxfFile : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder, removed with the fixture.
    QTemporaryDir Dir;
    QString Name(const char* AName) const { return Dir.filePath(QLatin1String(AName)); }
};

TEST_F(DxfFile, IndependentReadersReadLayersVerticesHeightsAndThickness)
{
    ASSERT_TRUE(Dir.isValid());
    const QString File = Name("contours.dxf");
    TDxfExporter Dxf;
    Dxf.SetFileName(File);
    WriteContours(Dxf);
    ASSERT_TRUE(Dxf.Save());

    // Every line, the last included, ends in CR LF; no byte-order mark, no
    // lone LF.
    const QByteArray Bytes = ReadAll(File);
    // FileBytes gives exactly the bytes Save wrote.
    EXPECT_EQ(Bytes, Dxf.FileBytes());
    EXPECT_TRUE(Bytes.startsWith("0\r\nSECTION\r\n2\r\nHEADER\r\n"));
    EXPECT_TRUE(Bytes.endsWith("0\r\nENDSEC\r\n0\r\nEOF\r\n"));
    EXPECT_EQ(Bytes.count("\n"), Bytes.count("\r\n"));
    EXPECT_EQ(Bytes.count("\r\n"), Dxf.Lines().size());

    // ezdxf prints vertices with three decimals, so 500000.125, written as 500000.13, appears as
    // 500000.130.
    const QString Report = RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(EzdxfReport), File});
    const QStringList Expected = {
        "version AC1009",
        "layer 85_00 1 CONTINUOUS",
        "layer 90_5 5 DASHED",
        "entity POLYLINE 85_00 3",
        "vertex 85_00 500000.130 6499999.500 85.000 1 CONTINUOUS",
        "vertex 85_00 500012.250 6500000.750 85.000 1 CONTINUOUS",
        "vertex 85_00 -10.500 0.000 85.000 1 CONTINUOUS",
        "entity POLYLINE 90_5 2",
        "vertex 90_5 1.000 2.000 90.500 5 DASHED",
        "vertex 90_5 3.000 4.000 90.500 5 DASHED",
        "thickness 32.00", "thickness 32.00", "thickness 32.00",
        "thickness 0.00", "thickness 0.00",
        "linetype CONTINUOUS", "linetype DASHED",
        "errors 0", "fixes 0"};
    // Adding the newline makes each expected line match up to the end of a report line, not just a
    // prefix of a longer one.
    for (const QString& Line : Expected)
        EXPECT_TRUE(Report.contains(Line + QLatin1Char('\n'))) << Line.toStdString() << "\n" << Report.toStdString();
    // If ezdxf fails, the script stops with a traceback; this makes the failure explicit instead
    // of showing only as missing lines.
    EXPECT_FALSE(Report.contains(QStringLiteral("Traceback"))) << Report.toStdString();

    // GDAL's DXF driver: both polylines, with their layers and heights.
    const QString Ogr = RunTool(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), File});
    EXPECT_FALSE(Ogr.contains(QStringLiteral("ERROR"))) << Ogr.toStdString();
    EXPECT_TRUE(Ogr.contains(QStringLiteral("Feature Count: 2"))) << Ogr.toStdString();
    EXPECT_TRUE(Ogr.contains(QStringLiteral("Layer (String) = 85_00"))) << Ogr.toStdString();
    EXPECT_TRUE(Ogr.contains(QStringLiteral("Layer (String) = 90_5"))) << Ogr.toStdString();
    // The optional (\.0)? accepts both ways ogrinfo may print the zero y of the last vertex.
    EXPECT_TRUE(Ogr.contains(QRegularExpression(
        QStringLiteral("LINESTRING Z \\(500000.13 6499999.5 85,500012.25 6500000.75 85,-10.5 0(\\.0)? 85\\)"))))
        << Ogr.toStdString();
    EXPECT_TRUE(Ogr.contains(QStringLiteral("LINESTRING Z (1 2 90.5,3 4 90.5)"))) << Ogr.toStdString();
}

// Every line type the file uses has its entry in the line type table, also
// one first used by a vertex after the table was written: readers need no
// repair.
TEST_F(DxfFile, LineTypesUsedHaveTableEntries)
{
    ASSERT_TRUE(Dir.isValid());
    const QString File = Name("linetypes.dxf");
    TDxfExporter Dxf;
    Dxf.SetFileName(File);
    Dxf.DXFheader(0, 0, 10, 10);
    Dxf.DXFbeginlayertable();
    // DASHED and dashed name one line type, and C, with no type, uses CONTINUOUS.
    Dxf.DXFlayertable(QStringLiteral("A"), QStringLiteral("DASHED"), 1);
    Dxf.DXFlayertable(QStringLiteral("B"), QStringLiteral("dashed"), 2);
    Dxf.DXFlayertable(QStringLiteral("C"), QString(), 3);
    Dxf.DXFeindelayertable();
    Dxf.DXFbeginentities();
    // HIDDEN and EGEN appear only on vertices written after the layer table, yet the report
    // expects them in the line type table. So the table has to account for types met later.
    for (const char* Type : {"HIDDEN", "EGEN", "DASHED"}) {
        Dxf.DXFstartpoly(QStringLiteral("A"), QLatin1String(Type), 1, 0);
        Dxf.DXFnextpoly(0, 0, 0);
        Dxf.DXFnextpoly(10, 10, 0);
        Dxf.DXFendpoly();
    }
    Dxf.DXFendentities();
    ASSERT_TRUE(Dxf.Save());
    const QString Report = RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(EzdxfReport), File});
    for (const char* Line : {"linetype CONTINUOUS\n", "linetype DASHED\n", "linetype HIDDEN\n", "linetype EGEN\n",
                             "errors 0\n", "fixes 0\n"})
        EXPECT_TRUE(Report.contains(QLatin1String(Line))) << Line << Report.toStdString();
    EXPECT_EQ(Report.count(QStringLiteral("linetype DASHED\n")), 1) << "one entry whatever the letter case";
    EXPECT_FALSE(Report.contains(QStringLiteral("Traceback"))) << Report.toStdString();
    // The table comes before the layers, with its entry count.
    const QStringList& L = Dxf.Lines();
    // The table header reads 0 TABLE 2 LTYPE 70 4, the 4 being CONTINUOUS, DASHED, HIDDEN and
    // EGEN.
    const int Table = int(L.indexOf(QStringLiteral("LTYPE")));
    ASSERT_GT(Table, 0);
    EXPECT_EQ(L.mid(Table - 3, 6), QStringList({"0", "TABLE", "2", "LTYPE", "70", "4"}));
    EXPECT_LT(Table, L.indexOf(QStringLiteral("LAYER")));
}

TEST_F(DxfFile, SwedishLocaleStillWritesDecimalPoints)
{
    ASSERT_TRUE(Dir.isValid());
    // Restores both the C locale and Qt's default even when an ASSERT returns early, since both
    // are process-wide and would carry over into later tests.
    struct TRestore {
        std::string Old = std::setlocale(LC_ALL, nullptr);
        QLocale OldDefault;
        ~TRestore()
        {
            std::setlocale(LC_ALL, Old.c_str());
            QLocale::setDefault(OldDefault);
        }
    } Restore;
    ASSERT_NE(std::setlocale(LC_ALL, "sv_SE.UTF-8"), nullptr)
        << "the sv_SE.UTF-8 locale is missing: run scripts/install-deps";
    // Now both the C library and Qt use a decimal comma, so a number formatted through either
    // would contain commas.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));

    const QString File = Name("sv.dxf");
    TDxfExporter Dxf;
    Dxf.SetFileName(File);
    WriteContours(Dxf);
    ASSERT_TRUE(Dxf.Save());

    // Nothing process-wide was switched meanwhile.
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    // Save must leave the C locale as it found it, with the comma still in force.
    EXPECT_EQ(*std::localeconv()->decimal_point, ',');

    const QString Text = QString::fromLatin1(ReadAll(File));
    // The file has no comma at all: layer names had theirs replaced and every number uses a point.
    EXPECT_FALSE(Text.contains(QLatin1Char(','))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("\r\n10\r\n500000.13\r\n20\r\n6499999.50\r\n30\r\n85.00\r\n")));
    EXPECT_TRUE(Text.contains(QStringLiteral("\r\n10\r\n1.00\r\n20\r\n2.00\r\n30\r\n90.50\r\n")));
}

TEST_F(DxfFile, FailedOrCancelledSavesLeaveTheExistingFileUnchanged)
{
    ASSERT_TRUE(Dir.isValid());
    const QString File = Name("old.dxf");
    const QString Copy = Name("copy.dxf");
    // The second copy is the reference that cmp compares against after each attempt.
    const QByteArray Old = "0\r\nEOF\r\nthe user's earlier export\r\n";
    for (const QString& F : {File, Copy}) {
        QFile Out(F);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
        ASSERT_EQ(Out.write(Old), Old.size());
    }
    const auto Unchanged = [&] {
        // cmp prints nothing for equal files; with merged channels, any difference or error gives
        // text.
        return RunTool(QStringLiteral("cmp"), {File, Copy}).isEmpty() && QFileInfo(File).isFile();
    };

    // Cancelled: no file name, nothing written.
    {
        TDxfExporter Dxf;
        WriteContours(Dxf);
        // With no file name, Save returns false instead of throwing.
        EXPECT_FALSE(Dxf.Save());
    }
    EXPECT_TRUE(Unchanged());

    // Named but never saved: the exporter writes nothing when it goes.
    {
        TDxfExporter Dxf;
        Dxf.SetFileName(File);
        WriteContours(Dxf);
    }
    EXPECT_TRUE(Unchanged());

    // The disk fills up midway.
    {
        TDxfExporter Dxf;
        Dxf.SetFileName(File);
        WriteContours(Dxf);
        for (int i = 0; i < 200; ++i) {
            Dxf.DXFstartpoly(QStringLiteral("85"), QString(), 0, 0);
            Dxf.DXFnextpoly(i, i, i);
            Dxf.DXFendpoly();
        }
        // The limit makes the write fail partway; the 200 extra polylines make the file larger
        // than 1024 bytes.
        TFileSizeLimit Limit(1024);
        try {
            Dxf.Save();
            ADD_FAILURE() << "a save beyond the file-size limit succeeded";
        } catch (const EStreamError& E) {
            // The error names the file and the system's reason rather than a generic one.
            EXPECT_TRUE(E.Message().contains(File)) << E.what();
            EXPECT_TRUE(E.Message().contains(QStringLiteral("File too large"))) << E.what();
            EXPECT_FALSE(E.Message().contains(QStringLiteral("Unknown error"))) << E.what();
        }
    }
    EXPECT_TRUE(Unchanged());
    // No half-written file is left beside it.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A folder at the name, a path below a regular file.
    const QString Folder = Name("folder.dxf");
    ASSERT_TRUE(QDir().mkdir(Folder));
    // One target is a folder at the file name, the other a path below a regular file. Both must
    // fail with an EStreamError that names the target.
    for (const QString& Target : {Folder, File + QStringLiteral("/below.dxf")}) {
        TDxfExporter Dxf;
        Dxf.SetFileName(Target);
        WriteContours(Dxf);
        try {
            Dxf.Save();
            ADD_FAILURE() << "saving to " << Target.toStdString() << " succeeded";
        } catch (const EStreamError& E) {
            EXPECT_TRUE(E.Message().contains(Target)) << E.what();
            EXPECT_FALSE(E.Message().contains(QStringLiteral("Unknown error"))) << E.what();
        }
    }
    EXPECT_TRUE(Unchanged());
    // The folder is still a folder, not replaced by a file.
    EXPECT_TRUE(QFileInfo(Folder).isDir());

    // A successful save replaces it whole.
    TDxfExporter Dxf;
    Dxf.SetFileName(File);
    WriteContours(Dxf);
    // A successful save replaces the old content completely, so the file then equals FileBytes.
    EXPECT_TRUE(Dxf.Save());
    EXPECT_EQ(ReadAll(File), Dxf.FileBytes());
}

} // namespace

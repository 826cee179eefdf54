// The contour shapefiles other programs read: the demo's, exported through
// the main window's menu, and a generated hall's (nested and touching rooms,
// many sources and barriers, smoothing on), exported by the contours'
// section. GDAL's SQLite dialect (st_isvalid) and shapely accept every
// feature, each feature's area is the program's class area, and the holes
// are inner rings.
#include "bench/bench_hall.h"
#include "calc/workplace/ContourGenerator.h"
#include "project/ContourSection.h"
#include "tests/e2e/e2e_support.h"
#include "tests/geometry/shapefile_test_support.h"

#include <QAction>
#include <QProcess>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct TExportCheck {
    int Holes = 0;
    int Crossing = 0;
};

// A spike of no width as the contours' coordinates know it (their precision
// near map coordinates is about 1e-9 m) over ten metres: the area it takes
// away when it is dropped is below this.
constexpr double SpikeArea = 1e-8;

// For each area, whether its ring crosses itself, as shapely nodes it: a
// node that is no vertex of the ring. Rings that only touch themselves (holes
// joined in through bridges, pinches) give none.
std::vector<bool> CrossingRings(const TContourAreaList& AAreas, const QString& AFolder)
{
    const QString Rings = AFolder + QStringLiteral("/rings.txt");
    {
        QFile F(Rings);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        for (int i = 0; i < AAreas.Count(); ++i) {
            QByteArray Line;
            for (const TGeoPoint& P : AAreas.Areas(i)->Contour())
                Line += QByteArray::number(P.x, 'g', 17) + ' ' + QByteArray::number(P.y, 'g', 17) + ' ';
            F.write(Line + '\n');
        }
    }
    static const char* Script = R"(
import sys
from shapely.geometry import LineString
from shapely.ops import unary_union
for line in open(sys.argv[1]):
    v = [float(t) for t in line.split()]
    pts = list(zip(v[0::2], v[1::2]))
    if len(pts) < 3:
        print(0)
        continue
    known = set(pts)
    noded = unary_union(LineString(pts + [pts[0]]))
    parts = list(noded.geoms) if hasattr(noded, "geoms") else [noded]
    print(int(any(c not in known for p in parts for c in (p.coords[0], p.coords[-1]))))
)";
    QProcess P;
    P.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(Script), Rings});
    EXPECT_TRUE(P.waitForFinished(ProgramGuardMs));
    EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
    std::vector<bool> Result;
    for (const QByteArray& L : P.readAllStandardOutput().split('\n'))
        if (!L.isEmpty())
            Result.push_back(L == "1");
    EXPECT_EQ(int(Result.size()), AAreas.Count());
    Result.resize(std::size_t(AAreas.Count()), false);
    return Result;
}

// Checks the shapefile AShp against the areas it was written from: every
// feature valid, its area the same within 1e-9 of it, or within the area of
// the spikes dropped. With bExemptCrossing, an area whose own ring crosses
// itself (a fault of the calculation, which the writer does not repair) is
// counted instead of checked.
TExportCheck CheckContourShapefile(const QString& AShp, const TContourAreaList& AAreas, bool bExemptCrossing)
{
    TExportCheck Result;
    const int N = AAreas.Count();
    EXPECT_GT(N, 0);
    const std::vector<bool> Crossing =
        bExemptCrossing ? CrossingRings(AAreas, QFileInfo(AShp).path()) : std::vector<bool>(std::size_t(N), false);
    for (const bool C : Crossing)
        Result.Crossing += C ? 1 : 0;
    const std::pair<int, int> Ogr = shapetest::OgrValidCount(AShp);
    EXPECT_EQ(Ogr.first, N);
    EXPECT_GE(Ogr.second, N - Result.Crossing) << "features st_isvalid accepts";
    const std::vector<shapetest::TShapelyFeature> Read = shapetest::ShapelyFeatures(AShp);
    EXPECT_EQ(int(Read.size()), N);
    for (int i = 0; i < N && i < int(Read.size()); ++i) {
        Result.Holes += Read[std::size_t(i)].Holes;
        if (Crossing[std::size_t(i)])
            continue;
        const double Area = AAreas.Areas(i)->Contour().Area();
        EXPECT_TRUE(Read[std::size_t(i)].Valid) << "area " << i << ": " << Read[std::size_t(i)].Reason.toStdString();
        EXPECT_NEAR(Read[std::size_t(i)].Area, Area, 1e-9 * std::fabs(Area) + SpikeArea) << "area " << i;
    }
    return Result;
}

class ContourShapefiles : public TProgramTest {};

} // namespace

// The demo as the user exports it: the menu asks for a name and writes the
// set beside the project.
TEST_F(ContourShapefiles, DemoContoursAreValidPolygons)
{
    const QString Copy = CopyDemo(Dir.path());
    TfrmMain* Form = MakeForm({Copy});
    ASSERT_TRUE(WaitForCalculation(Form)) << "the first calculation did not finish";
    const QString Shp = Dir.filePath(QStringLiteral("demo_konturer.shp"));
    Dialogs->FileAnswers.push_back(Shp);
    Form->mnuExportShape->trigger();
    EXPECT_TRUE(Dialogs->Boxes.empty()) << Dialogs->Boxes[0].Text.toStdString();
    ASSERT_TRUE(QFileInfo::exists(Shp));
    const TExportCheck Check = CheckContourShapefile(Shp, Form->Project()->Contours()->CurrentContourAreas(), false);
    EXPECT_EQ(Check.Crossing, 0);
}

// The generated hall: offices inside bays make areas with holes.
TEST_F(ContourShapefiles, GeneratedHallContoursAreValidPolygonsWithHoles)
{
    benchhall::TScene& Hall = benchhall::Hall();
    TContourGenerator Generator(Hall.Model);
    Generator.Initialize(1.2, Hall.Settings);
    Generator.Execute();
    TContourSection Section;
    Section.Settings().Assign(Hall.Settings);
    Section.SetCurrentContourAreas(Generator.GetContourAreas());
    const QString Shp = Dir.filePath(QStringLiteral("hall.shp"));
    ASSERT_TRUE(Section.SaveContoursToShapeFile(Shp));
    EXPECT_TRUE(Dialogs->Boxes.empty()) << Dialogs->Boxes[0].Text.toStdString();
    const TExportCheck Check = CheckContourShapefile(Shp, Section.CurrentContourAreas(), false);
    EXPECT_GT(Check.Holes, 0) << "the offices are holes in the bays' areas";
    if (Check.Crossing > 0)
        std::printf("[ note     ] %d of %d areas of the hall cross themselves as calculated; not checked\n",
                    Check.Crossing, Section.CurrentContourAreas().Count());
}

// Class areas whose hole touches the outline where the outline has no
// vertex: along a side (a notch of no width's opening), at a point of a side,
// and at a point a rounding step outside it. Each is written valid, its area
// kept. The 10 x 10 squares lie near map coordinates, clockwise; each hole is
// joined in through a bridge from the square's corner (10, 10).
TEST_F(ContourShapefiles, HolesTouchingTheOutlineOnASideAreWrittenValid)
{
    const double X = 5e5, Y = 6.5e6;
    const struct {
        const char* Name;
        std::vector<TRPoint> Hole;
        double Area;
    } Cases[] = {
        {"hole along a side", {{5, 2}, {3, 2}, {3, 0}, {5, 0}, {5, 2}}, 100 - 4},
        {"hole at a point of a side", {{6, 2}, {4, 2}, {5, 0}, {6, 2}}, 100 - 2},
        {"hole a rounding step across a side", {{6, 2}, {4, 2}, {5, -2e-9}, {6, 2}}, 100 - 2},
    };
    TContourSection Section;
    auto Areas = std::make_unique<TContourAreaList>();
    for (const auto& C : Cases) {
        std::vector<TRPoint> Ring{{0, 0}, {0, 10}, {10, 10}};
        Ring.insert(Ring.end(), C.Hole.begin(), C.Hole.end());
        Ring.insert(Ring.end(), {{10, 10}, {10, 0}});
        TGeometry& G = Areas->AddContour(0, 60, 65)->Contour();
        for (const TRPoint& P : Ring)
            G.Add(X + P.x, Y + P.y, 0, 0);
    }
    Section.SetCurrentContourAreas(std::move(Areas));
    const QString Shp = Dir.filePath(QStringLiteral("touching.shp"));
    ASSERT_TRUE(Section.SaveContoursToShapeFile(Shp));
    const std::pair<int, int> Ogr = shapetest::OgrValidCount(Shp);
    EXPECT_EQ(Ogr.first, 3);
    EXPECT_EQ(Ogr.second, 3) << "features st_isvalid accepts";
    const std::vector<shapetest::TShapelyFeature> Read = shapetest::ShapelyFeatures(Shp);
    ASSERT_EQ(Read.size(), std::size(Cases));
    for (std::size_t i = 0; i < Read.size(); ++i) {
        EXPECT_TRUE(Read[i].Valid) << Cases[i].Name << ": " << Read[i].Reason.toStdString();
        EXPECT_NEAR(Read[i].Area, Cases[i].Area, 1e-6) << Cases[i].Name;
    }
}

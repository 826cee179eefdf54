// The contour shapefiles other programs read: the demo's, exported through
// the main window's menu, and a generated hall's (nested and touching rooms,
// many sources and barriers, smoothing on), exported by the contours'
// section. GDAL's SQLite dialect (st_isvalid) and shapely accept every
// feature, each feature's area is the program's class area, and the holes
// are inner rings.
#include "bench/bench_hall.h"
#include "calc/workplace/ContourGenerator.h"
#include "calc/workplace/ContourSection.h"
#include "tests/e2e/e2e_support.h"
#include "tests/geometry/shapefile_test_support.h"

#include <QAction>

#include <cmath>
#include <vector>

namespace {

struct TExportCheck {
    int Holes = 0;
};

// Checks the shapefile AShp against the areas it was written from.
TExportCheck CheckContourShapefile(const QString& AShp, const TContourAreaList& AAreas)
{
    TExportCheck Result;
    const int N = AAreas.Count();
    EXPECT_GT(N, 0);
    EXPECT_EQ(shapetest::OgrValidCount(AShp), std::make_pair(N, N)) << "features, and those st_isvalid accepts";
    const std::vector<shapetest::TShapelyFeature> Read = shapetest::ShapelyFeatures(AShp);
    EXPECT_EQ(int(Read.size()), N);
    for (int i = 0; i < N && i < int(Read.size()); ++i) {
        const double Area = AAreas.Areas(i)->Contour().Area();
        EXPECT_TRUE(Read[std::size_t(i)].Valid) << "area " << i << ": " << Read[std::size_t(i)].Reason.toStdString();
        EXPECT_NEAR(Read[std::size_t(i)].Area, Area, 1e-9 * std::fabs(Area)) << "area " << i;
        Result.Holes += Read[std::size_t(i)].Holes;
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
    ASSERT_TRUE(WaitForCalculation(Form, 60000)) << "the first calculation did not finish within 60 s";
    const QString Shp = Dir.filePath(QStringLiteral("demo_konturer.shp"));
    Dialogs->FileAnswers.push_back(Shp);
    Form->mnuExportShape->trigger();
    EXPECT_TRUE(Dialogs->Boxes.empty()) << Dialogs->Boxes[0].Text.toStdString();
    ASSERT_TRUE(QFileInfo::exists(Shp));
    CheckContourShapefile(Shp, Form->Project()->Contours()->CurrentContourAreas());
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
    const TExportCheck Check = CheckContourShapefile(Shp, Section.CurrentContourAreas());
    EXPECT_GT(Check.Holes, 0) << "the offices are holes in the bays' areas";
}

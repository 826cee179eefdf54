// Smoothed class areas of small work areas with sharp corners (an L, a 10
// degree wedge, a rectangle with a narrow V notch), at the origin and at map
// coordinates: the classes run from 0 to 200 dB, so every level lies in one,
// and the class areas together cover the work area. Their union, worked out
// by GEOS from the class polygons as the shapefile writer splits them, is
// the work area to within 1e-6 of its area. In rooms this small the border
// points of the mesh lie close together, closer than the samples of the
// smoothing may, so that most of them fall between two samples.

#include "calc/workplace/ContourGenerator.h"

#include "contour_test_support.h"
#include "tests/geometry/geos_class_polygons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

using namespace wptest;
using namespace geotest;

namespace {

constexpr double SmoothCalcHeight = 1.2;

struct TSharpArea {
    const char* Name;
    std::vector<XY> Outline;
    std::vector<XY> Sources;
};

std::vector<TSharpArea> SharpAreas()
{
    const double a = 10 * std::numbers::pi / 180;
    return {
        {"L", {{0, 0}, {0, 5}, {2, 5}, {2, 2}, {5, 2}, {5, 0}}, {{1, 4}, {4, 1}}},
        {"wedge of 10 degrees", {{0, 0}, {7.5 * std::cos(a), 7.5 * std::sin(a)}, {7.5, 0}}, {{5, 0.42}, {1.5, 0.12}}},
        {"notch", {{0, 0}, {0, 3}, {2.75, 3}, {3, 1.25}, {3.25, 3}, {6, 3}, {6, 0}}, {{1.5, 1.5}, {4.5, 2}}},
    };
}

class SmoothedClassAreasAt : public ::testing::TestWithParam<TRPoint> {};

INSTANTIATE_TEST_SUITE_P(Origins, SmoothedClassAreasAt, ::testing::Values(TRPoint{0, 0}, MapOrigin));

TEST_P(SmoothedClassAreasAt, CoverAWorkAreaWithSharpCorners)
{
    const TRPoint O = GetParam();
    for (const TSharpArea& C : SharpAreas()) {
        SCOPED_TRACE(C.Name);
        TestModel M;
        M.AddArea(Poly(O, C.Outline));
        for (std::size_t i = 0; i < C.Sources.size(); ++i)
            M.AddSource(At(O, C.Sources[i].x, C.Sources[i].y), i == 0 ? 95 : 88);
        TContourSettings Settings;
        std::vector<double> Bounds{0};
        for (int k = 0; k <= 30; ++k)
            Bounds.push_back(60 + 2.0 * k);
        Bounds.push_back(200);
        SourceSettings(Settings, Bounds);
        TContourGenerator G(M.Model);
        G.Initialize(SmoothCalcHeight, Settings);
        G.Execute();
        const TContourAreaList& Areas = G.ContourAreas();

        TGeosPolygons L(O);
        std::vector<GEOSGeometry*> Parts;
        std::set<int> Classes;
        for (int i = 0; i < Areas.Count(); ++i) {
            const TGeos P = L.ClassPolygon(Areas.Areas(i)->Contour());
            EXPECT_TRUE(GEOSisValid_r(L.H(), P.get()) == 1) << "class area " << i;
            Parts.push_back(GEOSMakeValid_r(L.H(), P.get()));
            Classes.insert(Areas.Areas(i)->ID());
        }
        // Several classes, so that the smoothing has curves to make.
        EXPECT_GE(Classes.size(), 3u);
        const TGeos All =
            L.Own(GEOSGeom_createCollection_r(L.H(), GEOS_GEOMETRYCOLLECTION, Parts.data(), unsigned(Parts.size())));
        const TGeos Union = L.Own(GEOSUnaryUnion_r(L.H(), All.get()));
        std::vector<TRPoint> Corners;
        for (const XY& P : C.Outline)
            Corners.push_back({P.x, P.y});
        const TGeos Work = L.Polygon(Corners);
        const TGeos Missing = L.Own(GEOSDifference_r(L.H(), Work.get(), Union.get()));
        const TGeos Beyond = L.Own(GEOSDifference_r(L.H(), Union.get(), Work.get()));
        const double WorkArea = L.Area(Work.get());
        EXPECT_LE(L.Area(Missing.get()), 1e-6 * WorkArea) << "of " << WorkArea;
        EXPECT_LE(L.Area(Beyond.get()), 1e-6 * WorkArea) << "of " << WorkArea;
    }
}

} // namespace

// Floor that barriers enclose, and rooms narrower than a barrier's slit.
//
// The floor an outline keeps is checked against GEOS: the work area less
// the union of the slits, each slit built here from its line (0.05 to either
// side, a point 0.05 beyond each end), not by the code under test.
#include "calc/workplace/AreaMesh.h"
#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/ContourGenerator.h"
#include "calc/workplace/SourceCalculator.h"
#include "geometry/L_TriangleMesh.h"
#include "model/L_ElementDataList.h"
#include "contour_test_support.h"
#include "tests/geometry/geos_class_polygons.h"
#include "workplace_test_support.h"

#include "../mesh_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace wptest;
using namespace geotest;

namespace {

struct TSegment {
    XY A, B;
};

// A window as a plan draws it: a frame of about 4.8 x 0.72 m and three panes
// 9 to 11 cm inside its sides, 17 cm above its bottom and 4 to 7 cm apart,
// each of the 16 lines ending up to 3 cm short of or beyond its corner.
// The pane slits overlap one another and the frame's sides and top; between
// the frame's bottom and the panes a strip of floor 7 cm wide is left.
const std::vector<TSegment> WindowLines = {
    {{0.00002, 0.0}, {4.78759, 0.0}},         {{4.80684, 0.01637}, {4.80684, 0.72730}},
    {{4.81562, 0.71678}, {0.02521, 0.71678}}, {{0.0, 0.73885}, {0.0, -0.00426}},
    {{0.10958, 0.17500}, {1.58294, 0.17500}}, {{1.59428, 0.16379}, {1.59428, 0.64171}},
    {{1.57445, 0.62878}, {0.06212, 0.62878}}, {{0.08800, 0.63139}, {0.08800, 0.15218}},
    {{1.65277, 0.17500}, {3.15751, 0.17500}}, {{3.15656, 0.18547}, {3.15656, 0.64065}},
    {{3.16976, 0.62878}, {1.62825, 0.62878}}, {{1.65028, 0.62475}, {1.65028, 0.19675}},
    {{3.22219, 0.17500}, {4.71007, 0.17500}}, {{4.71884, 0.19322}, {4.71884, 0.61549}},
    {{4.71022, 0.62878}, {3.18401, 0.62878}}, {{3.21256, 0.61122}, {3.21256, 0.16409}}};
// A point well inside each pane, relative to the window's corner.
const XY PaneCentres[] = {{0.84, 0.40}, {2.40, 0.40}, {3.96, 0.40}};

class EnclosedFloor : public ::testing::TestWithParam<TRPoint> {
protected:
    TRPoint O = GetParam();
    TGeosPolygons G{O};

    // The window's lines with its corner at (x, y).
    static std::vector<TSegment> WindowAt(double x, double y)
    {
        std::vector<TSegment> R;
        for (const TSegment& S : WindowLines)
            R.push_back({{S.A.x + x, S.A.y + y}, {S.B.x + x, S.B.y + y}});
        return R;
    }
    // The slit of a straight line, relative to the origin.
    static std::vector<TRPoint> SlitRing(const TSegment& S)
    {
        const double L = std::hypot(S.B.x - S.A.x, S.B.y - S.A.y);
        const double ux = 0.05 * (S.B.x - S.A.x) / L, uy = 0.05 * (S.B.y - S.A.y) / L;
        return {{S.A.x - ux, S.A.y - uy}, {S.A.x + uy, S.A.y - ux}, {S.B.x + uy, S.B.y - ux},
                {S.B.x + ux, S.B.y + uy}, {S.B.x - uy, S.B.y + ux}, {S.A.x - uy, S.A.y + ux}};
    }
    // The work area of corners (0, 0) and (w, h) less the slits of ALines.
    double FloorLessSlits(double w, double h, const std::vector<TSegment>& ALines) const
    {
        std::vector<GEOSGeometry*> Slits;
        for (const TSegment& S : ALines)
            Slits.push_back(G.Polygon(SlitRing(S)).release());
        const TGeos All = G.Own(
            GEOSGeom_createCollection_r(G.H(), GEOS_GEOMETRYCOLLECTION, Slits.data(), unsigned(Slits.size())));
        const TGeos Union = G.Own(GEOSUnaryUnion_r(G.H(), All.get()));
        const TGeos Room = G.Polygon({{0, 0}, {0, h}, {w, h}, {w, 0}});
        return G.Area(G.Own(GEOSDifference_r(G.H(), Room.get(), Union.get())).get());
    }
    std::vector<TGeometry> Lines(const std::vector<TSegment>& ALines) const
    {
        std::vector<TGeometry> R;
        for (const TSegment& S : ALines)
            R.push_back(Line(O, {S.A, S.B}));
        return R;
    }
    // The outline of a w x h work area with the barriers, cut as the
    // calculation cuts them (its fast paths on or off).
    std::unique_ptr<TAreaUnifier> Outline(TWorkAreaED& AArea, const std::vector<TGeometry>& ALines, bool bFast)
    {
        auto U = std::make_unique<TAreaUnifier>(AArea);
        std::vector<std::unique_ptr<TGeometry>> Slits;
        std::vector<const TGeometry*> L, S;
        for (const TGeometry& B : ALines) {
            Slits.push_back(TAreaUnifier::SlitPolygon(B));
            L.push_back(&B);
            S.push_back(Slits.back().get());
        }
        TWorkControl Control;
        Control.Fast = bFast;
        EXPECT_TRUE(U->AddBarriers(L, S, Control));
        return U;
    }
};

INSTANTIATE_TEST_SUITE_P(Origins, EnclosedFloor, ::testing::Values(TRPoint{0, 0}, MapOrigin));

// The window in a 10 x 8 room: the outline keeps the floor less the slits,
// the panes among it; a machine in each pane counts, and no triangle of the
// mesh crosses a barrier.
TEST_P(EnclosedFloor, WindowKeepsItsPanesAsFloor)
{
    const std::vector<TSegment> Window = WindowAt(2.88, 2.36);
    const double Want = FloorLessSlits(10, 8, Window);
    const std::vector<TGeometry> Barriers = Lines(Window);
    auto A = Area(Rect(O, 0, 0, 10, 8));
    A->SetAttrRec({false, 0.25, 4});
    auto U = Outline(*A, Barriers, true);
    EXPECT_NEAR(U->Area(), Want, 1e-4 * Want);

    TElementDataList Sources(false);
    std::vector<std::unique_ptr<TSourceED>> Machines;
    for (const XY& C : PaneCentres) {
        const TRPoint P = At(O, 2.88 + C.x, 2.36 + C.y);
        EXPECT_TRUE(U->PointInside(P)) << C.x;
        auto S = std::make_unique<TSourceED>(0);
        S->Geometry()->Assign(TGeometry(gsPoint, hdRelative));
        S->Geometry()->Add(P.x, P.y, 1, 0);
        TSourceAttr E{};
        E.Spectrum.fill(-200);
        E.Total = 90;
        E.Q = 2;
        S->SetEmission(E);
        Sources.Add(S.get());
        Machines.push_back(std::move(S));
    }
    TSourceCalculator Calc(Sources, 1.2, QStringLiteral("LW"));
    std::unique_ptr<TAreaMesh> Mesh;
    ASSERT_TRUE(Calc.Execute(*U, -1, Mesh));
    EXPECT_EQ(Calc.InArea().size(), 3u);
    EXPECT_TRUE(Calc.NoPlace().empty());
    int Crossing = 0;
    for (const TTriangleMesh::TTriangle* T : Mesh->Mesh()) {
        meshtest::TTri Local;
        for (int k = 0; k < 3; ++k)
            Local[std::size_t(k)] = {T->Points()[k]->X() - O.x, T->Points()[k]->Y() - O.y};
        for (const TSegment& S : Window)
            Crossing += meshtest::SegmentCrosses(Local, {S.A.x, S.A.y}, {S.B.x, S.B.y}, 0.001) ? 1 : 0;
    }
    EXPECT_EQ(Crossing, 0);
}

// Nine windows side by side, their frames 4 cm apart, cut by the room's
// south wall (the frames' bottoms 2 cm beyond it): one web of 144 slits that
// crosses the border, cut in strips with the fast paths on and in one clip
// without them. Both keep every pane, and the floor less the slits.
TEST_P(EnclosedFloor, WebOfWindowsAcrossAWallKeepsItsPanesEitherWay)
{
    constexpr double W = 45, H = 6, Pitch = 4.86;
    std::vector<TSegment> Web;
    for (int k = 0; k < 9; ++k) {
        const std::vector<TSegment> One = WindowAt(0.3 + k * Pitch, -0.02);
        Web.insert(Web.end(), One.begin(), One.end());
    }
    const double Want = FloorLessSlits(W, H, Web);
    const std::vector<TGeometry> Barriers = Lines(Web);
    auto A = Area(Rect(O, 0, 0, W, H));
    for (const bool bFast : {true, false}) {
        SCOPED_TRACE(bFast ? "fast" : "plain");
        auto U = Outline(*A, Barriers, bFast);
        EXPECT_NEAR(U->Area(), Want, 1e-4 * Want);
        for (int k = 0; k < 9; ++k)
            for (const XY& C : PaneCentres)
                EXPECT_TRUE(U->PointInside(At(O, 0.3 + k * Pitch + C.x, C.y - 0.02))) << k << " " << C.x;
    }
}

// A work area narrower than a slit, with a barrier along it: no floor of it
// lies 5 cm or more from the barrier, so no level there can be told apart
// from the other side. A corridor 6 cm wide on its own (the barrier ending
// inside it, or running past both its ends: then no floor is left), and one
// with a room at its end: the calculation names the work area. A room with the barrier
// 3 cm from its wall, or with three barriers 8 cm apart (a wall's lines),
// keeps its floor beyond and is not named.
TEST_P(EnclosedFloor, AreaNarrowerThanASlitIsNamed)
{
    const std::vector<XY> Corridor = {{0, 0}, {0, 0.06}, {6, 0.06}, {6, 0}};
    const std::vector<XY> WithRoom = {{0, 0}, {0, 0.06}, {6, 0.06}, {6, 3}, {9, 3}, {9, 0}};
    const std::vector<XY> Room = {{0, 0}, {0, 3}, {9, 3}, {9, 0}};
    const struct {
        const char* Name;
        std::vector<XY> Area;
        std::vector<double> Barriers; // along y = each, from x = X0 to X1
        double X0, X1;
        bool bNamed;
    } Cases[] = {{"corridor", Corridor, {0.03}, 0.2, 5.9, true},
                 {"corridor under a barrier", Corridor, {0.03}, -0.5, 6.5, true},
                 {"corridor with a room", WithRoom, {0.03}, 0.2, 5.9, true},
                 {"room", Room, {0.03}, 0.2, 5.9, false},
                 {"room, a wall's lines", Room, {1.42, 1.5, 1.58}, 0.2, 5.9, false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TestModel M;
        TWorkAreaED& Area = M.AddArea(Poly(O, C.Area), 0.25, 3);
        Area.SetShortName(QStringLiteral("Gång"));
        for (const double y : C.Barriers)
            M.AddBarrier(At(O, C.X0, y), At(O, C.X1, y), 2);
        M.AddSource(At(O, 7.5, 1.5), 90);
        TContourSettings S;
        SourceSettings(S, {0, 50, 60, 70, 80, 90, 200});
        TContourGenerator Gen(M.Model);
        Gen.Initialize(1.2, S);
        Gen.Execute();
        QString Named;
        for (const QString& T : Gen.Messages())
            if (T.contains(QString::fromUtf8("för smala för barriärerna")))
                Named = T;
        EXPECT_EQ(Named.contains(QStringLiteral("nr %1 \"Gång\"").arg(Area.Number())), C.bNamed)
            << Named.toStdString();
        // The slit is cut whatever its size: no floor (and no mesh) spans
        // the barrier.
        const auto Outlines = TAreaUnifierList::CreateFromModelData(M.Model);
        for (const double y : C.Barriers)
            for (const double d : {-0.015, 0.015})
                EXPECT_FALSE(Outlines->Items(0)->PointInside(At(O, 3, y + d))) << y + d;
        if (C.X0 < 0) {
            EXPECT_EQ(Outlines->Items(0)->Area(), 0.0);
        }
    }
}

} // namespace

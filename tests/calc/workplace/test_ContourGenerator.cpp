#include "calc/workplace/ContourRunner.h"

#include "calc/workplace/AreaMesh.h"
#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/SourceCalculator.h"
#include "geometry/L_ClipperAdapter.h"
#include "geometry/L_PolyClipper.h"
#include "geometry/L_TriangleMesh.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementDataList.h"
#include "contour_test_support.h"
#include "tests/foundation/thread_limit_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>

using namespace wptest;

namespace {

constexpr double CalcHeight = 1.2;

// One work area 20 x 10 with two sources, four classes over the levels there.
struct TwoSources : TestModel {
    explicit TwoSources(const TRPoint& AOrigin) : O(AOrigin)
    {
        AddArea(Rect(O, 0, 0, 20, 10));
        AddSource(At(O, 5, 5), 90);
        AddSource(At(O, 15, 4), 85);
        SourceSettings(Settings, {70, 74, 77, 80, 90});
    }
    TRPoint O;
    TContourSettings Settings;
};

double IntersectionArea(TPolyClipper& Clipper, const TGeometry& A, const TGeometry& B)
{
    double Sum = 0;
    if (Clipper.Clip(A, B, cmIntersect))
        for (int i = 0; i < Clipper.Clippings().Count(); ++i)
            Sum += Clipper.Clippings().Items(i)->Area();
    return Sum;
}

class ContourGeneratorAt : public ::testing::TestWithParam<TRPoint> {};

INSTANTIATE_TEST_SUITE_P(Origins, ContourGeneratorAt, ::testing::Values(TRPoint{0, 0}, MapOrigin));

// The whole calculation on a small model: the interpolator gives the
// acoustics' level at the sources, the class areas do not overlap once the
// islands are cut, lie inside the outline, and each line carries its class's
// upper value.
TEST_P(ContourGeneratorAt, TwoSourcesGiveDisjointClassAreasInsideTheOutline)
{
    TwoSources M(GetParam());
    TContourGenerator G(M.Model);
    G.Initialize(CalcHeight, M.Settings);
    G.Execute();
    EXPECT_FALSE(G.Terminated());

    // The level the acoustics give at each source position.
    std::unique_ptr<TResultInterpolator> I = G.GetResultInterpolator();
    {
        auto Outline = TAreaUnifierList::CreateFromModelData(M.Model);
        std::unique_ptr<TSourceList> Sources = M.Model.GetSources(false);
        TSourceCalculator Acoustics(*Sources, CalcHeight, QStringLiteral("LW"));
        // At the sources, which are mesh points, exactly; between them
        // within the linear interpolation's error.
        for (const auto& [P, Tolerance] : {std::pair{At(M.O, 5, 5), 1e-6}, std::pair{At(M.O, 15, 4), 1e-6},
                                           std::pair{At(M.O, 10, 7), 0.5}}) {
            const double Expected = Acoustics.LevelAt(*Outline->Items(0), P);
            EXPECT_NEAR(I->GetPointValue(P), Expected, Tolerance) << P.x - M.O.x << " " << P.y - M.O.y;
        }
    }
    EXPECT_EQ(I->GetPointValue(At(M.O, 30, 5)), TResultInterpolator::NoValue);

    std::unique_ptr<TContourAreaList> Areas = G.GetContourAreas();
    std::unique_ptr<TIsoLineList> Lines = G.GetContourLines();
    ASSERT_GT(Areas->Count(), 3);
    ASSERT_GT(Lines->Count(), 0);
    EXPECT_EQ(G.ContourAreas().Count(), 0) << "the getters leave empty lists behind";

    // Every class band has areas, in the class's band.
    TContourDefinition& Classes = M.Settings.ClassDefs();
    std::vector<int> PerClass(std::size_t(Classes.Count()), 0);
    double Sum = 0;
    for (int i = 0; i < Areas->Count(); ++i) {
        const TContourArea* A = Areas->Areas(i);
        ASSERT_GE(A->ID(), 0);
        ASSERT_LT(A->ID(), Classes.Count());
        EXPECT_EQ(A->FromVal(), Classes.ContourClass(A->ID())->LowValue());
        EXPECT_EQ(A->ToVal(), Classes.ContourClass(A->ID())->HighValue());
        ++PerClass[std::size_t(A->ID())];
        Sum += A->Contour().Area();
    }
    for (int c = 0; c < Classes.Count(); ++c)
        EXPECT_GT(PerClass[std::size_t(c)], 0) << "class " << c;
    const double Mean = Sum / Areas->Count();

    // Pairwise overlap.
    TPolyClipper Clipper;
    for (int i = 0; i < Areas->Count(); ++i)
        for (int j = i + 1; j < Areas->Count(); ++j)
            EXPECT_LT(IntersectionArea(Clipper, Areas->Areas(i)->Contour(), Areas->Areas(j)->Contour()), 1e-6 * Mean)
                << i << " / " << j;

    // Inside the work area (its edge included, within the clipper's grid).
    const TGeometry Outline = Rect(M.O, 0, 0, 20, 10);
    for (int i = 0; i < Areas->Count(); ++i)
        for (const TGeoPoint& P : Areas->Areas(i)->Contour()) {
            double d = 0;
            Outline.NearestPoint(P, d);
            EXPECT_TRUE(Outline.IsPointInside(P.Pos()) || d < 1e-6) << P.x - M.O.x << " " << P.y - M.O.y;
        }
    // Together the areas cover the work area where the levels reach the lowest class.
    EXPECT_NEAR(Sum, 200, 1.0);

    for (int i = 0; i < Lines->Count(); ++i) {
        const TIsoLine* L = Lines->Lines(i);
        EXPECT_GE(L->Line().Count(), 2);
        EXPECT_EQ(L->Value(), Classes.ContourClass(L->ID())->HighValue());
    }
    EXPECT_GT(G.Progress(), 50);
}

// The lowest and highest value at the corners of the mesh the source
// calculation makes for an outline.
std::pair<double, double> MeshRange(TQIRModelElements& AModel, TAreaUnifier& AOutline)
{
    std::unique_ptr<TSourceList> Sources = AModel.GetSources(false);
    TSourceCalculator Calculator(*Sources, CalcHeight, QStringLiteral("LW"));
    std::unique_ptr<TAreaMesh> Mesh;
    Calculator.Execute(AOutline, -1, Mesh);
    double Lo = 1e300, Hi = -1e300;
    if (Mesh)
        for (const TTriangleMesh::TTriangle* T : Mesh->Mesh())
            for (const TPointValue* P : T->Points()) {
                Lo = std::min(Lo, P->Value());
                Hi = std::max(Hi, P->Value());
            }
    return {Lo, Hi};
}

// A 10 x 10 m room with a barrier and a 3 x 2.5 m room inside it, with 1, 9
// and 40 sources: points 5 mm, 3 cm and 7 cm inside every wall (the small
// room's from both sides, the barrier's slit from both sides) answer a level
// within the range of the mesh of the room that holds them; with smoothing
// off the class areas of each room cover its net area.
TEST_P(ContourGeneratorAt, LevelsAtTheWallsAndClassAreasCoverTheRooms)
{
    const TRPoint O = GetParam();
    const double SmallX1 = 6.5, SmallY1 = 6.5, SmallX2 = 9.5, SmallY2 = 9;
    for (const int NSources : {1, 9, 40}) {
        TestModel M;
        M.AddArea(Rect(O, 0, 0, 10, 10));
        M.AddArea(Rect(O, SmallX1, SmallY1, SmallX2, SmallY2));
        M.AddBarrier(At(O, 2, 3), At(O, 5, 3), 3);
        M.AddSource(At(O, 8, 7.5), 85);
        std::mt19937 Rng(NSources);
        std::uniform_real_distribution<double> X(0.5, 9.5), Lw(75, 100);
        for (int n = 0; n < NSources;) {
            const double x = X(Rng), y = X(Rng);
            if ((x > SmallX1 - 0.3 && y > SmallY1 - 0.3) || std::fabs(y - 3) < 0.3)
                continue;
            M.AddSource(At(O, x, y), std::round(Lw(Rng)));
            ++n;
        }
        TContourSettings S;
        SourceSettings(S, {0, 50, 60, 65, 70, 75, 80, 85, 90, 95, 100, 200});
        S.SetSmoothingOn(false);
        TContourGenerator G(M.Model);
        G.Initialize(CalcHeight, S);
        G.Execute();
        std::unique_ptr<TResultInterpolator> I = G.GetResultInterpolator();

        auto Outlines = TAreaUnifierList::CreateFromModelData(M.Model);
        const auto BigRange = MeshRange(M.Model, *Outlines->Items(0));
        const auto SmallRange = MeshRange(M.Model, *Outlines->Items(1));
        const auto InSmall = [&](double x, double y) {
            return x > SmallX1 && x < SmallX2 && y > SmallY1 && y < SmallY2;
        };
        int Probes = 0;
        const auto Probe = [&](double x, double y) {
            const auto [Lo, Hi] = InSmall(x, y) ? SmallRange : BigRange;
            const double v = I->GetPointValue(At(O, x, y));
            ++Probes;
            EXPECT_TRUE(v >= Lo - 1e-9 && v <= Hi + 1e-9)
                << NSources << " sources: " << v << " at " << x << " " << y << " not in " << Lo << " .. " << Hi;
        };
        for (const double d : {0.005, 0.03, 0.07}) {
            for (double t = 0.05; t < 10; t += 0.1) {
                for (const auto& [x, y] : {std::pair{t, d}, std::pair{t, 10 - d}, std::pair{d, t}, std::pair{10 - d, t}})
                    if (!InSmall(x, y))
                        Probe(x, y);
            }
            for (const double e : {-d, d}) {
                for (double x = SmallX1 + 0.05; x < SmallX2; x += 0.1) {
                    Probe(x, SmallY1 + e);
                    Probe(x, SmallY2 + e);
                }
                for (double y = SmallY1 + 0.05; y < SmallY2; y += 0.1) {
                    Probe(SmallX1 + e, y);
                    Probe(SmallX2 + e, y);
                }
                // The barrier's slit reaches 0.05 to either side of its line.
                for (double x = 2.05; x < 5; x += 0.1)
                    Probe(x, 3 + (e > 0 ? 0.05 + d : -0.05 - d));
            }
        }
        EXPECT_GT(Probes, 1500);

        // Net areas: the small room; the big room without it and without the
        // slit (3 m long, capped 0.05 beyond each end, 0.1 wide).
        const double SmallNet = (SmallX2 - SmallX1) * (SmallY2 - SmallY1);
        const double BigNet = 100 - SmallNet - 3.1 * 0.1;
        std::unique_ptr<TContourAreaList> Areas = G.GetContourAreas();
        double SmallSum = 0, BigSum = 0;
        for (int i = 0; i < Areas->Count(); ++i) {
            const TGeometry& C = Areas->Areas(i)->Contour();
            const TRRect B = C.Bounds();
            const bool bSmall = B.MinX() > O.x + SmallX1 - 1e-6 && B.MaxX() < O.x + SmallX2 + 1e-6 &&
                                B.MinY() > O.y + SmallY1 - 1e-6 && B.MaxY() < O.y + SmallY2 + 1e-6;
            (bSmall ? SmallSum : BigSum) += C.Area();
        }
        EXPECT_NEAR(SmallSum, SmallNet, 0.005 * SmallNet) << NSources << " sources";
        EXPECT_NEAR(BigSum, BigNet, 0.005 * BigNet) << NSources << " sources";
    }
}

// A barrier screens sound but leaves the floor: in a 40 x 40 m room with one
// source outside a pocket closed by barriers (a square; a triangle, smaller
// than the spacing of the mesh's border points, so that its class area is a
// plain triangle), a point in the pocket
// answers the screened level there, and the class areas (smoothing off)
// cover the pocket without the barriers' slits, and the room.
TEST_P(ContourGeneratorAt, PocketClosedByBarriersHasLevelsAndClassAreas)
{
    const TRPoint O = GetParam();
    const double Leg = 3 - 2 * 0.05 - 0.05 * std::sqrt(2.0);
    const struct {
        const char* Name;
        std::vector<XY> Corners;
        // The pocket inside the slits (0.05 to either side of a barrier).
        double Pocket;
        // The room without the slits; 0: not worked out.
        double Net;
    } Cases[] = {
        // Four 2.1 x 0.1 slits overlapping in 0.1 x 0.1 at the corners.
        {"square", {{20, 20}, {22, 20}, {22, 22}, {20, 22}}, 1.9 * 1.9, 1600 - (4 * 2.1 * 0.1 - 4 * 0.01)},
        // Legs 3 m, the inner sides 0.05 from the barriers.
        {"triangle", {{20, 20}, {23, 20}, {20, 23}}, Leg * Leg / 2, 0},
    };
    for (const auto& C : Cases) {
        TestModel M;
        // Absorbent, so that the direct sound, which the barriers screen, counts.
        M.AddArea(Rect(O, 0, 0, 40, 40), 0.9);
        M.AddSource(At(O, 10, 12), 95);
        const std::size_t n = C.Corners.size();
        for (std::size_t k = 0; k < n; ++k)
            M.AddBarrier(At(O, C.Corners[k].x, C.Corners[k].y), At(O, C.Corners[(k + 1) % n].x, C.Corners[(k + 1) % n].y), 3);
        TContourSettings S;
        SourceSettings(S, {0, 50, 55, 60, 65, 70, 75, 80, 85, 90, 200});
        S.SetSmoothingOn(false);
        TContourGenerator G(M.Model);
        G.Initialize(CalcHeight, S);
        G.Execute();
        std::unique_ptr<TResultInterpolator> I = G.GetResultInterpolator();

        auto Outlines = TAreaUnifierList::CreateFromModelData(M.Model);
        std::unique_ptr<TSourceList> Sources = M.Model.GetSources(false);
        TSourceCalculator Acoustics(*Sources, CalcHeight, QStringLiteral("LW"));
        for (const auto& [x, y] : {std::pair{20.8, 20.8}, std::pair{20.3, 21.6}, std::pair{21.8, 20.2}}) {
            const TRPoint P = At(O, x, y);
            const double Screened = Acoustics.LevelAt(*Outlines->Items(0), P);
            // As far from the source in the open, nothing screens.
            const double Open = Acoustics.LevelAt(*Outlines->Items(0), At(O, 10 + std::hypot(x - 10, y - 12), 12));
            ASSERT_LT(Screened, Open - 1) << C.Name << ": the barriers screen " << x << " " << y;
            EXPECT_NEAR(I->GetPointValue(P), Screened, 0.5) << C.Name << ": " << x << " " << y;
        }

        std::unique_ptr<TContourAreaList> Areas = G.GetContourAreas();
        double Sum = 0, Pocket = 0;
        for (int i = 0; i < Areas->Count(); ++i) {
            const TGeometry& A = Areas->Areas(i)->Contour();
            Sum += A.Area();
            const TRRect B = A.Bounds();
            if (B.MinX() > O.x + 20 && B.MaxX() < O.x + 23 && B.MinY() > O.y + 20 && B.MaxY() < O.y + 23)
                Pocket += A.Area();
        }
        EXPECT_NEAR(Pocket, C.Pocket, 0.005 * C.Pocket) << C.Name;
        if (C.Net > 0) {
            EXPECT_NEAR(Sum, C.Net, 0.005 * C.Net) << C.Name;
        }
    }
}

// A mesh that stops short of the outline: in the gap a point takes the value
// at the nearest point of the mesh (the linear field on its edge); a work
// area with an empty mesh answers -200; outside every work area -1000000.
TEST_P(ContourGeneratorAt, GapBetweenMeshAndOutlineTakesTheNearestMeshValue)
{
    const TRPoint O = GetParam();
    const auto Field = [&O](double x, double y) { return 60 + 2 * (x - O.x) + 0.5 * (y - O.y); };
    TestModel M;
    TWorkAreaED& A = M.AddArea(Rect(O, 0, 0, 10, 10));
    TWorkAreaED& Empty = M.AddArea(Rect(O, 20, 0, 30, 10));
    TAreaUnifier UA(A), UEmpty(Empty);
    // The mesh covers x from 0.5 to 8 only.
    TPointValueList Points;
    for (const double x : {0.5, 4.0, 8.0})
        for (const double y : {0.0, 5.0, 10.0})
            Points.AddPoint(At(O, x, y), Field(O.x + x, O.y + y), 0, 0);
    const std::unique_ptr<TTriangleMesh> Mesh = TTriangleMesh::Generate(Points, nullptr);
    const TTriangleMesh None;
    TResultInterpolator I;
    I.AddAreaMesh(*Mesh, UA);
    I.AddAreaMesh(None, UEmpty);

    struct TCase {
        double x, y, NearX, NearY;
    };
    for (const TCase& C : {TCase{9, 5, 8, 5}, TCase{9.995, 3.3, 8, 3.3}, TCase{10, 10, 8, 10}, TCase{0.2, 7, 0.5, 7},
                           TCase{0, 0, 0.5, 0}, TCase{8.001, 9.999, 8, 9.999}}) {
        EXPECT_NEAR(I.GetPointValue(At(O, C.x, C.y)), Field(O.x + C.NearX, O.y + C.NearY), 1e-6)
            << C.x << " " << C.y;
    }
    EXPECT_NEAR(I.GetPointValue(At(O, 3, 3)), Field(O.x + 3, O.y + 3), 1e-6) << "inside the mesh: interpolated";
    for (const TRPoint& P : {At(O, 25, 5), At(O, 20, 0), At(O, 30, 10)})
        EXPECT_EQ(I.GetPointValue(P), -200.0);
    for (const TRPoint& P : {At(O, 15, 5), At(O, 10.001, 5), At(O, -0.001, 5), At(O, 5, 10.01)})
        EXPECT_EQ(I.GetPointValue(P), -1000000.0);
}

// A barrier across a room from wall to wall (10 x 7.5 m, absorption 0.9,
// one 100 dB source): no triangle of the room's mesh reaches into the
// barrier's slit, and on a grid of 5 cm within 1.5 m of the barrier the
// level is the acoustics' own within the error of the mesh (the level has
// no jump there: the barrier's ends lie outside the room).
TEST_P(ContourGeneratorAt, BarrierAcrossARoomKeepsEachSidesLevel)
{
    const TRPoint O = GetParam();
    TestModel M;
    M.AddArea(Rect(O, 10, 0, 20, 7.5), 0.9);
    M.AddSource(At(O, 12, 4), 100);
    M.AddBarrier(At(O, 15.37, -1), At(O, 15.37, 9), 3);
    TContourSettings S;
    SourceSettings(S, {0, 60, 65, 70, 75, 80, 85, 90, 200});
    TContourGenerator G(M.Model);
    G.Initialize(CalcHeight, S);
    G.Execute();
    std::unique_ptr<TResultInterpolator> I = G.GetResultInterpolator();
    ASSERT_EQ(I->Count(), 1);
    int Triangles = 0;
    for (const TTriangleMesh::TTriangle* T : I->Mesh(0)) {
        ++Triangles;
        const double Lo = std::min({T->P1->X(), T->P2->X(), T->P3->X()}) - O.x;
        const double Hi = std::max({T->P1->X(), T->P2->X(), T->P3->X()}) - O.x;
        EXPECT_TRUE(Hi <= 15.32 + 1e-9 || Lo >= 15.42 - 1e-9) << "a triangle from x " << Lo << " to " << Hi;
    }
    EXPECT_GT(Triangles, 100);

    auto Outlines = TAreaUnifierList::CreateFromModelData(M.Model);
    std::unique_ptr<TSourceList> Sources = M.Model.GetSources(false);
    TSourceCalculator Acoustics(*Sources, CalcHeight, QStringLiteral("LW"));
    TPointValueList Grid;
    for (int i = 0; i <= 60; ++i)
        for (int j = 0; j <= 150; ++j) {
            const double x = 13.87 + i * 0.05 + 0.001, y = j * 0.05;
            if (std::fabs(x - 15.37) > 0.051)
                Grid.AddPoint(At(O, x, y), 0, 0, 0);
        }
    ASSERT_EQ(Acoustics.CalcLevels(*Outlines->Items(0), Grid), Grid.Count());
    int Off = 0;
    double Worst = 0;
    for (const TPointValue* P : Grid) {
        const double Error = std::fabs(I->GetPointValue(P->Pos()) - P->Value());
        Off += Error > 1;
        Worst = std::max(Worst, Error);
    }
    EXPECT_EQ(Off, 0) << "of " << Grid.Count() << " points more than 1 dB off; the worst by " << Worst << " dB";
}

// A point between the mesh and a wall takes its level from its own side of
// every slit: a 10 x 10 room cut in two at x = 5 by a barrier from wall to
// wall, with a second barrier standing free in the right half at x = 8
// (a hole). The mesh stops 0.45 short of the first slit on its left (50 dB
// there) and 0.25 short of the second on its left (70 dB from the first
// slit on); right of the second it reaches the slit (100 dB). Points in the
// gaps, nearer to the mesh across a slit, answer their own side's level;
// so does a point a hair inside the first slit that the outline takes as on
// the edge of its side.
TEST_P(ContourGeneratorAt, GapBesideASlitTakesTheLevelOfItsOwnSide)
{
    const TRPoint O = GetParam();
    auto Room = Area(Rect(O, 0, 0, 10, 10));
    TAreaUnifier U(*Room);
    U.AddBarrier(Line(O, {{5, -1}, {5, 11}}));
    U.AddBarrier(Line(O, {{8, 2}, {8, 8}}));
    ASSERT_EQ(U.Border().Count(), 2);
    ASSERT_EQ(U.Holes().Count(), 1);
    // The left piece's side along the first slit as the outline has it (on
    // the clipper's grid), and the point one step of the doubles beyond it:
    // in the slit, on the side's edge for the outline.
    double LeftSide = 0;
    for (int b = 0; b < U.Border().Count(); ++b) {
        TRRect B = U.Border().Get(b)->Bounds();
        B.Normalize();
        if (B.MinX() < O.x + 1)
            LeftSide = B.MaxX();
    }
    const TRPoint OnLeftSide{NextDouble(LeftSide), O.y + 5};
    ASSERT_TRUE(U.Border().Get(0)->IsPointInside(OnLeftSide) || U.Border().Get(1)->IsPointInside(OnLeftSide));
    // Rectangles of two triangles each: x from, x to, y from, y to, level.
    const struct {
        double x1, x2, y1, y2, Level;
    } Parts[] = {{0, 4.5, 0, 10, 50}, {5.05, 7.7, 0, 10, 70}, {8.05, 10, 0, 10, 100}};
    TPointValueList Points;
    TTriangleMesh Mesh(Points);
    for (const auto& R : Parts) {
        TPointValue* C[4];
        int k = 0;
        for (const auto& [x, y] : {std::pair{R.x1, R.y1}, std::pair{R.x2, R.y1}, std::pair{R.x2, R.y2}, std::pair{R.x1, R.y2}})
            C[k++] = Mesh.Points().AddPoint(O.x + x, O.y + y, R.Level, 0, 0);
        Mesh.AddTriangle(C[0], C[1], C[2]);
        Mesh.AddTriangle(C[0], C[2], C[3]);
    }
    TResultInterpolator I;
    I.AddAreaMesh(Mesh, U);
    for (const auto& [x, y, Level] : {std::tuple{4.9, 5.0, 50.0}, std::tuple{4.94, 0.01, 50.0}, std::tuple{4.6, 9.99, 50.0},
                                      std::tuple{7.9, 5.0, 70.0}, std::tuple{7.94, 2.5, 70.0},
                                      std::tuple{5.1, 5.0, 70.0}, std::tuple{8.1, 5.0, 100.0}})
        EXPECT_NEAR(I.GetPointValue(At(O, x, y)), Level, 1e-9) << x << " " << y;
    EXPECT_NEAR(I.GetPointValue(OnLeftSide), 50.0, 1e-9);
    // In the slits: no level of this room.
    EXPECT_EQ(I.GetPointValue(At(O, 5, 5)), TResultInterpolator::NoValue);
    EXPECT_EQ(I.GetPointValue(At(O, 8, 5)), TResultInterpolator::NoValue);
}

// Machines standing against barriers, in the strip the outline leaves out on
// either side of a barrier: two rooms 20 x 10 and 10 x 10 m side by side
// (absorption 0.25, 5 m high), a barrier standing free in the first at x =
// 10, one along the first's west wall 3 cm inside it, one along the wall
// between the rooms. A source 3 cm east of the free barrier counts for the
// first room, one 2 cm east of the wall between the rooms for the second;
// 2 m from them the level is the acoustics' worked from the formulas (on
// the far side of the free barrier screened) within the mesh's error. One on
// the free barrier's line and one between the west wall and its barrier
// count nowhere, and the calculation names them.
TEST_P(ContourGeneratorAt, SourcesAgainstBarriersCountOnTheirSideOrAreNamed)
{
    const TRPoint O = GetParam();
    TestModel M;
    M.AddArea(Rect(O, 0, 0, 20, 10));
    M.AddArea(Rect(O, 20, 0, 30, 10));
    const std::vector<TWorkedBarrier> Barriers = {
        {{10, 2}, {10, 8}, 2.5}, {{0.03, 2}, {0.03, 8}, 2.5}, {{20, -1}, {20, 11}, 2.5}};
    for (const TWorkedBarrier& B : Barriers)
        M.AddBarrier(At(O, B.A.x, B.A.y), At(O, B.B.x, B.B.y), B.Height);
    const TWorkedSource First{{10.03, 5}, 1.5, 95, 2}, Second{{20.02, 5}, 1.5, 90, 2};
    for (const TWorkedSource& S : {First, Second})
        M.AddSource(At(O, S.P.x, S.P.y), S.Lw, S.z, S.Q);
    TSourceED& OnLine = M.AddSource(At(O, 10, 3), 100);
    OnLine.SetShortName(QStringLiteral("Linje"));
    TSourceED& Squeezed = M.AddSource(At(O, 0.01, 5), 100);
    Squeezed.SetShortName(QStringLiteral("Klämd"));
    TContourSettings Settings;
    SourceSettings(Settings, {0, 40, 50, 60, 70, 80, 90, 200});
    TContourGenerator G(M.Model);
    G.Initialize(CalcHeight, Settings);
    G.Execute();

    auto I = G.GetResultInterpolator();
    for (const auto& [R, Room] : {std::pair{XY{8, 4.5}, 0}, std::pair{XY{12, 5.5}, 0}, std::pair{XY{22, 4.5}, 1}}) {
        const double Expected = Room == 0 ? WorkedLevel({First}, Barriers, R, CalcHeight, 200, 60, 5, 0.25)
                                          : WorkedLevel({Second}, Barriers, R, CalcHeight, 100, 40, 5, 0.25);
        EXPECT_NEAR(I->GetPointValue(At(O, R.x, R.y)), Expected, 1.0) << R.x << " " << R.y;
    }
    ASSERT_EQ(G.Messages().size(), 1);
    const QString Text = G.Messages()[0];
    EXPECT_TRUE(Text.contains(QStringLiteral("nr %1 \"Linje\"").arg(OnLine.Number()))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("nr %1 \"Klämd\"").arg(Squeezed.Number()))) << Text.toStdString();
    EXPECT_EQ(Text.count(QStringLiteral("nr ")), 2) << Text.toStdString();
}

// Beside a slit the level is its own side's: halls 30 x 20 m (absorption
// 0.9, 5 m high), each with a barrier 3 m high through its south wall and 15
// to 17 sources of 80 to 105 dB around it, plants where points on a slit's
// side took the level from across the slit. At points within 1 mm of either
// side of the slit (those a hair inside it that the outline takes as on its
// edge included), at random places along the barrier, the level is the
// acoustics' on that side, worked from the formulas, within the mesh's own
// error 2 to 4 cm from the slit.
TEST_P(ContourGeneratorAt, LevelsBesideASlitThroughAWallAreTheirOwnSides)
{
    const TRPoint O = GetParam();
    for (const unsigned Seed : {9u, 39u}) {
        SCOPED_TRACE(Seed);
        std::mt19937_64 Rng(Seed);
        const auto U = [&Rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(Rng); };
        TestModel M;
        M.AddArea(Rect(O, 0, 0, 30, 20), 0.9);
        // Every draw is a statement of its own: compilers evaluate a call's
        // arguments in different orders (a braced list's in its order).
        const double x0 = U(5, 25);
        const double Angle = U(0.3, 2.8);
        const double Length = U(3, 15);
        const TWorkedBarrier Barrier{{x0 - std::cos(Angle), -std::sin(Angle)},
                                     {x0 + Length * std::cos(Angle), Length * std::sin(Angle)}, 3};
        M.AddBarrier(At(O, Barrier.A.x, Barrier.A.y), At(O, Barrier.B.x, Barrier.B.y), Barrier.Height);
        std::vector<TWorkedSource> Sources;
        for (int k = 0, n = 4 + int(U(0, 14)); k < n; ++k) {
            Sources.push_back({{U(0.5, 29.5), U(0.5, 19.5)}, 1.5, std::round(U(80, 105)), 2});
            M.AddSource(At(O, Sources.back().P.x, Sources.back().P.y), Sources.back().Lw, 1.5, 2);
        }
        TContourSettings Settings;
        SourceSettings(Settings, {0, 60, 65, 70, 75, 80, 85, 90, 200});
        TContourGenerator G(M.Model);
        G.Initialize(CalcHeight, Settings);
        G.Execute();
        auto I = G.GetResultInterpolator();

        // The barrier's unit direction and its normal.
        const double Len = std::hypot(Barrier.B.x - Barrier.A.x, Barrier.B.y - Barrier.A.y);
        const double ux = (Barrier.B.x - Barrier.A.x) / Len, uy = (Barrier.B.y - Barrier.A.y) / Len;
        const double nx = uy, ny = -ux;
        // The error of the level at the point Beyond metres from the slit's
        // side on side Side (Beyond negative: into the slit), t along the
        // barrier; NaN where no level is answered.
        const auto Error = [&](double t, double Side, double Beyond) {
            const XY P{Barrier.A.x + t * ux + Side * nx * (0.05 + Beyond),
                       Barrier.A.y + t * uy + Side * ny * (0.05 + Beyond)};
            const double Level = I->GetPointValue(At(O, P.x, P.y));
            if (Level == TResultInterpolator::NoValue)
                return std::numeric_limits<double>::quiet_NaN();
            return std::fabs(Level - WorkedLevel(Sources, {Barrier}, P, CalcHeight, 600, 100, 5, 0.9));
        };
        double Mesh = 0;
        for (int k = 0; k < 1000; ++k)
            for (const double Side : {-1.0, 1.0})
                for (const double Beyond : {0.02, 0.04}) {
                    const double E = Error(Len * (k + 0.5) / 1000, Side, Beyond);
                    if (!std::isnan(E))
                        Mesh = std::max(Mesh, E);
                }
        int Answered = 0;
        for (int k = 0; k < 2000; ++k) {
            const double t = U(0, Len);
            for (const double Side : {-1.0, 1.0})
                for (const double Beyond : {-2.5e-5, -1e-5, 1e-6, 1e-4, 5e-4}) {
                    const double E = Error(t, Side, Beyond);
                    if (std::isnan(E))
                        continue;
                    ++Answered;
                    EXPECT_LE(E, Mesh + 0.5) << "at " << t << " " << Side << " " << Beyond;
                }
        }
        EXPECT_GT(Answered, 2000 * 2 * 2);
    }
}

TEST(ContourGenerator, EmptyModelCompletesEmpty)
{
    // No work areas, no sources, no classes: each alone completes empty.
    struct TCase {
        const char* Name;
        bool Area, Source, Classes;
    };
    for (const TCase& C : {TCase{"no work area", false, true, true}, TCase{"no source", true, false, true},
                           TCase{"no class", true, true, false}}) {
        TestModel M;
        if (C.Area)
            M.AddArea(Rect({0, 0}, 0, 0, 20, 10));
        if (C.Source)
            M.AddSource({5, 5}, 90);
        TContourSettings S;
        SourceSettings(S, C.Classes ? std::vector<double>{70, 80, 90} : std::vector<double>{});
        TContourGenerator G(M.Model);
        G.Initialize(CalcHeight, S);
        G.Execute();
        EXPECT_EQ(G.ContourAreas().Count(), 0) << C.Name;
        EXPECT_EQ(G.ContourLines().Count(), 0) << C.Name;
        EXPECT_EQ(G.Progress(), 50) << C.Name;
        auto I = G.GetResultInterpolator();
        if (!C.Source || !C.Area) {
            // Inside a work area without a value: the no-value level; outside
            // every work area: the outside code.
            EXPECT_EQ(I->GetPointValue({5, 5}), C.Area ? -200.0 : -1000000.0) << C.Name;
            EXPECT_EQ(I->GetPointValue({20, 10}), C.Area ? -200.0 : -1000000.0) << C.Name;
            for (const TRPoint& P : {TRPoint{-100, 3}, TRPoint{1e6, 1e6}, TRPoint{20.01, 5}})
                EXPECT_EQ(I->GetPointValue(P), -1000000.0) << C.Name;
        }
    }
}

// Reports the progress position at which each work area's mesh is asked
// for, and raises from the geometry there when told to.
class TProbeGenerator : public TContourGenerator {
public:
    using TContourGenerator::TContourGenerator;
    bool bRaise = false;
    // Outlives the generator, which the runner frees.
    std::vector<int>* Seen = nullptr;

protected:
    std::unique_ptr<TTriangleMesh> CreateAreaMesh(TAreaUnifier& AArea) override
    {
        Seen->push_back(Progress());
        if (bRaise)
            throw EPolygonClipError(QStringLiteral("Coordinate outside allowed range"));
        return TContourGenerator::CreateAreaMesh(AArea);
    }
};

TEST(ContourRunner, EmptyModelReportsProgressAndCompletes)
{
    EnsureCoreApp();
    TestModel M;
    TContourSettings S;
    SourceSettings(S, {70, 80});
    TContourRunner R;
    int Completed = 0;
    std::unique_ptr<TResultInterpolator> Result;
    R.OnComplete = [&](quint64 Gen, TContourGenerator& G) {
        ++Completed;
        EXPECT_EQ(Gen, 1u);
        EXPECT_EQ(G.Progress(), 50);
        EXPECT_EQ(G.ProgressMsg(), QStringLiteral("areas processed"));
        Result = G.GetResultInterpolator();
    };
    R.OnFailed = [&](quint64, const QString& Msg) { ADD_FAILURE() << Msg.toStdString(); };
    EXPECT_EQ(R.Start(M.Model, CalcHeight, S), 1u);
    EXPECT_TRUE(ProcessUntil([&] { return Completed > 0 && !R.Running(); }));
    EXPECT_EQ(Completed, 1);
    ASSERT_TRUE(Result);
    EXPECT_EQ(Result->GetPointValue({0, 0}), TResultInterpolator::NoValue);
}

// A calculation that raises is reported once as failed, never as complete;
// the result taken before still answers; the next calculation runs.
TEST(ContourRunner, RaisingWorkerDeliversOneFailure)
{
    EnsureCoreApp();
    TwoSources M({0, 0});
    TContourRunner R;
    int Completed = 0, Failed = 0;
    QString Message;
    quint64 FailedGen = 0;
    std::unique_ptr<TResultInterpolator> Result;
    R.OnComplete = [&](quint64, TContourGenerator& G) {
        ++Completed;
        Result = G.GetResultInterpolator();
    };
    R.OnFailed = [&](quint64 Gen, const QString& Msg) {
        ++Failed;
        FailedGen = Gen;
        Message = Msg;
    };

    R.Start(M.Model, CalcHeight, M.Settings);
    ASSERT_TRUE(ProcessUntil([&] { return Completed == 1 && !R.Running(); }));
    const double Before = Result->GetPointValue({5, 5});
    EXPECT_GT(Before, 70);

    auto Probe = std::make_unique<TProbeGenerator>(M.Model);
    Probe->Initialize(CalcHeight, M.Settings);
    Probe->bRaise = true;
    std::vector<int> Seen;
    Probe->Seen = &Seen;
    const quint64 Gen = R.Start(std::move(Probe));
    ASSERT_TRUE(ProcessUntil([&] { return Failed > 0 && !R.Running(); }));
    EXPECT_EQ(Seen, std::vector<int>{10}) << "the outlines take 10";
    // A few more passes: nothing more arrives.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Failed, 1);
    EXPECT_EQ(Completed, 1);
    EXPECT_EQ(FailedGen, Gen);
    EXPECT_EQ(Message, QStringLiteral("Coordinate outside allowed range"));
    EXPECT_EQ(Result->GetPointValue({5, 5}), Before);
    EXPECT_EQ(R.Workers(), 0);

    R.Start(M.Model, CalcHeight, M.Settings);
    ASSERT_TRUE(ProcessUntil([&] { return Completed == 2 && !R.Running(); }));
    EXPECT_NEAR(Result->GetPointValue({5, 5}), Before, 1e-9);
}

// A machine that gives no thread for the calculation: the start tells it as
// a failure (the program goes on), and the next start, with threads again,
// completes.
TEST(ContourRunner, NoThreadForTheCalculationIsToldAsAFailure)
{
    EnsureCoreApp();
    TwoSources M({0, 0});
    TContourRunner R;
    int Completed = 0, Failed = 0;
    QString Message;
    R.OnComplete = [&](quint64, TContourGenerator&) { ++Completed; };
    R.OnFailed = [&](quint64, const QString& Msg) {
        ++Failed;
        Message = Msg;
    };
    {
        TNoNewThreads NoThreads;
        EXPECT_NO_THROW(R.Start(M.Model, CalcHeight, M.Settings));
    }
    ASSERT_TRUE(ProcessUntil([&] { return Failed > 0 && R.Workers() == 0; }));
    EXPECT_EQ(Completed, 0);
    EXPECT_TRUE(Message.contains(QString::fromLocal8Bit(std::strerror(EAGAIN)))) << Message.toStdString();
    R.Start(M.Model, CalcHeight, M.Settings);
    ASSERT_TRUE(ProcessUntil([&] { return Completed == 1 && R.Workers() == 0; }));
    EXPECT_EQ(Failed, 1);
}

// A cancelled calculation stops soon and never completes; a newer start
// supersedes an older one.
TEST(ContourRunner, OnlyTheLastStartCompletes)
{
    EnsureCoreApp();
    TwoSources M({0, 0});
    TContourRunner R;
    std::vector<quint64> Completed;
    R.OnComplete = [&](quint64 Gen, TContourGenerator&) { Completed.push_back(Gen); };
    R.OnFailed = [&](quint64, const QString& Msg) { ADD_FAILURE() << Msg.toStdString(); };
    R.Start(M.Model, CalcHeight, M.Settings);
    R.Start(M.Model, CalcHeight, M.Settings);
    const quint64 Last = R.Start(M.Model, CalcHeight, M.Settings);
    EXPECT_EQ(Last, 3u);
    ASSERT_TRUE(ProcessUntil([&] { return !R.Running() && R.Workers() == 0; }));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Completed, std::vector<quint64>{Last});

    R.Start(M.Model, CalcHeight, M.Settings);
    R.Cancel();
    EXPECT_FALSE(R.Running());
    R.WaitForWorkers();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Completed, std::vector<quint64>{Last});
}

// The runner may go while a worker is busy: it stops and joins it.
TEST(ContourRunner, DestroyedWhileRunningJoinsTheWorker)
{
    EnsureCoreApp();
    TwoSources M({0, 0});
    int Completed = 0;
    {
        TContourRunner R;
        R.OnComplete = [&](quint64, TContourGenerator&) { ++Completed; };
        R.Start(M.Model, CalcHeight, M.Settings);
    }
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Completed, 0);
}

// The threads on which the generators of a test were destroyed.
struct TFreedOn {
    std::mutex Lock;
    std::vector<std::thread::id> Threads;

    std::size_t Count()
    {
        std::lock_guard<std::mutex> L(Lock);
        return Threads.size();
    }
};

class TFreedGenerator : public TContourGenerator {
public:
    TFreedGenerator(const TQIRModelElements& AModel, TFreedOn& AFreed) : TContourGenerator(AModel), FFreed(AFreed) {}
    ~TFreedGenerator() override
    {
        std::lock_guard<std::mutex> L(FFreed.Lock);
        FFreed.Threads.push_back(std::this_thread::get_id());
    }

private:
    TFreedOn& FFreed;
};

// A calculation that has ended, cancelled or complete, is freed on the
// runner's disposer thread: freeing what a large one made takes longer than
// stopping it, and neither a restart nor the owner's thread waits for it.
// Destroying the runner waits until everything is freed.
TEST(ContourRunner, EndedCalculationsAreFreedOffTheOwnersThread)
{
    EnsureCoreApp();
    TwoSources M({0, 0});
    TFreedOn Freed;
    const auto Make = [&] {
        auto G = std::make_unique<TFreedGenerator>(M.Model, Freed);
        G->Initialize(CalcHeight, M.Settings);
        return G;
    };
    {
        TContourRunner R;
        int Completed = 0;
        R.OnComplete = [&](quint64, TContourGenerator&) { ++Completed; };
        R.Start(Make());
        R.Start(Make());
        ASSERT_TRUE(ProcessUntil([&] {
            R.WaitForDisposal();
            return Completed == 1 && R.Workers() == 0 && Freed.Count() == 2;
        }));
        R.Start(Make());
    }
    ASSERT_EQ(Freed.Count(), 3u);
    for (const std::thread::id& Id : Freed.Threads)
        EXPECT_NE(Id, std::this_thread::get_id());
}

// Two work areas side by side and a barrier: each area's contours stay in it,
// and the level at a point comes from the area that holds it.
TEST(ContourGenerator, NeighbouringAreasKeepTheirOwnContours)
{
    TestModel M;
    M.AddArea(Rect({0, 0}, 0, 0, 10, 10));
    M.AddArea(Rect({0, 0}, 10, 0, 20, 10));
    M.AddSource({3, 5}, 95);
    M.AddSource({17, 5}, 80);
    M.AddBarrier({6, 2}, {6, 8}, 3);
    TContourSettings S;
    SourceSettings(S, {60, 70, 75, 80, 85, 100});
    TContourGenerator G(M.Model);
    G.Initialize(CalcHeight, S);
    G.Execute();
    auto Areas = G.GetContourAreas();
    ASSERT_GT(Areas->Count(), 0);
    auto I = G.GetResultInterpolator();
    EXPECT_GT(I->GetPointValue({3, 5}), I->GetPointValue({17, 5}));
    for (int i = 0; i < Areas->Count(); ++i) {
        const TRRect B = Areas->Areas(i)->Contour().Bounds();
        EXPECT_TRUE(B.MaxX() <= 10 + 1e-6 || B.MinX() >= 10 - 1e-6) << "area " << i << " crosses the wall";
    }
}

// A work area drawn as a bow tie, its sides crossing:
// (0, 0)-(20, 20)-(20, 0)-(0, 20), a source in each lobe. It is calculated
// on its repaired outline, the square through the same corners (A = 400,
// P = 80), from which its room term comes too, and the calculation says so.
// At each source (a mesh point) the level is the acoustics' own, worked from
// the formulas: direct Lw - 20 lg r - 11 + 10 lg Q (r at least 1 m), room
// LwSum + 6 - 10 lg R, R = (2 A + P H) a / (1 - a) = 1200 / 3 with H = 5,
// a = 0.25; the class areas cover the square.
TEST_P(ContourGeneratorAt, SelfCrossingWorkAreaIsCalculatedOnItsRepairedOutline)
{
    const TRPoint O = GetParam();
    TestModel M;
    TWorkAreaED& Bow = M.AddArea(Poly(O, {{0, 0}, {20, 20}, {20, 0}, {0, 20}}));
    Bow.SetShortName(QStringLiteral("Fluga"));
    M.AddSource(At(O, 3, 10), 90);
    M.AddSource(At(O, 17, 10), 85);
    TContourSettings S;
    SourceSettings(S, {40, 70, 75, 80, 85, 100});
    TContourGenerator G(M.Model);
    G.Initialize(CalcHeight, S);
    G.Execute();

    const auto Db = [](double E) { return 10 * std::log10(E); };
    const auto En = [](double L) { return std::pow(10.0, L / 10); };
    const double Q = 10 * std::log10(2.0);
    const double Room = Db(En(90) + En(85)) + 6 - Db(1200 * 0.25 / 0.75);
    const double AtFirst = Db(En(90 - 11 + Q) + En(85 - 20 * std::log10(std::hypot(14.0, 0.3)) - 11 + Q) + En(Room));
    const double AtSecond = Db(En(90 - 20 * std::log10(std::hypot(14.0, 0.3)) - 11 + Q) + En(85 - 11 + Q) + En(Room));
    auto I = G.GetResultInterpolator();
    EXPECT_NEAR(I->GetPointValue(At(O, 3, 10)), AtFirst, 1e-6);
    EXPECT_NEAR(I->GetPointValue(At(O, 17, 10)), AtSecond, 1e-6);
    // Inside the square, also outside the drawn lobes; outside it nothing.
    EXPECT_GT(I->GetPointValue(At(O, 10, 2)), Room - 1e-6);
    EXPECT_EQ(I->GetPointValue(At(O, 21, 10)), TResultInterpolator::NoValue);

    auto Areas = G.GetContourAreas();
    double Sum = 0;
    for (int i = 0; i < Areas->Count(); ++i)
        Sum += Areas->Areas(i)->Contour().Area();
    EXPECT_NEAR(Sum, 400, 2) << "the class areas cover the square";
    ASSERT_EQ(G.Messages().size(), 1);
    EXPECT_TRUE(G.Messages()[0].contains(QStringLiteral("nr %1 \"Fluga\"").arg(Bow.Number())))
        << G.Messages()[0].toStdString();
}

} // namespace

namespace {

// The generator after the calculation of AType on AModel with ASettings.
std::unique_ptr<TContourGenerator> Calculated(TestModel& AModel, TContourSettings& ASettings, TContourType AType)
{
    ASettings.SetContourType(AType);
    auto G = std::make_unique<TContourGenerator>(AModel.Model);
    G->Initialize(CalcHeight, ASettings);
    G->Execute();
    return G;
}

// Measured values are contoured as they are, -200 left out; the difference
// contours the predicted minus the measured level where both meshes reach.
TEST(ContourGenerator, MeasurementsAndTheirDifferenceToThePrediction)
{
    int Index = -1;
    const QString Field = MeasurementField(Index);
    ASSERT_FALSE(Field.isEmpty()) << "no active indicator";
    const TRPoint Points[] = {{4, 3}, {16, 3}, {10, 8}, {10, 2}};
    const double Values[] = {70, 75, 80, -200};

    TestModel M;
    M.AddArea(Rect({0, 0}, 0, 0, 20, 10));
    M.AddSource({10, 5}, 90);
    for (int i = 0; i < 4; ++i)
        AddMeasurement(M, Points[i], Index, Values[i]);
    TContourSettings S;
    SourceSettings(S, {60, 70, 80, 90});
    S.SetMeasurementField(Field);

    const auto Measured = Calculated(M, S, ctMeasurments);
    auto I = Measured->GetResultInterpolator();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(I->GetPointValue(Points[i]), Values[i], 1e-9) << i;
    EXPECT_GT(I->GetPointValue(Points[3]), 69) << "the no-value marker is no mesh point";
    EXPECT_GT(Measured->GetContourAreas()->Count(), 0);

    auto D = Calculated(M, S, ctDifference)->GetResultInterpolator();
    auto Outline = TAreaUnifierList::CreateFromModelData(M.Model);
    std::unique_ptr<TSourceList> Sources = M.Model.GetSources(false);
    TSourceCalculator Acoustics(*Sources, CalcHeight, QStringLiteral("LW"));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(D->GetPointValue(Points[i]), Acoustics.LevelAt(*Outline->Items(0), Points[i]) - Values[i], 1.0)
            << i;
}

// A measured value that no level takes (not a number, infinite, beyond
// -200 .. 200 dB, as a file may hold it) is left out as the no-value marker
// is, and the calculation names the measurement: the level at a point and
// the class areas come from the other measurements alone.
TEST(ContourGenerator, MeasuredValuesThatAreNoLevelAreLeftOutAndNamed)
{
    int Index = -1;
    const QString Field = MeasurementField(Index);
    ASSERT_FALSE(Field.isEmpty()) << "no active indicator";
    const TRPoint Points[] = {{4, 3}, {16, 3}, {10, 8}};
    const double Values[] = {70, 75, 80};
    const double Inf = std::numeric_limits<double>::infinity();
    for (const double Bad : {std::numeric_limits<double>::quiet_NaN(), Inf, -Inf, 1e300, -1e300, 250.0}) {
        SCOPED_TRACE(Bad);
        TestModel M;
        M.AddArea(Rect({0, 0}, 0, 0, 20, 10));
        for (int i = 0; i < 3; ++i)
            AddMeasurement(M, Points[i], Index, Values[i]);
        TMeasurementED& Broken = AddMeasurement(M, {10, 2}, Index, Bad);
        Broken.SetShortName(QStringLiteral("Trasig"));
        TContourSettings S;
        SourceSettings(S, {60, 70, 75, 80, 90});
        S.SetMeasurementField(Field);
        const auto G = Calculated(M, S, ctMeasurments);

        auto I = G->GetResultInterpolator();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(I->GetPointValue(Points[i]), Values[i], 1e-9) << i;
        const double AtBroken = I->GetPointValue({10, 2});
        EXPECT_TRUE(AtBroken >= 70 && AtBroken <= 80) << AtBroken;
        auto Areas = G->GetContourAreas();
        EXPECT_GT(Areas->Count(), 0);
        for (int i = 0; i < Areas->Count(); ++i)
            for (const TGeoPoint& P : Areas->Areas(i)->Contour())
                ASSERT_TRUE(std::isfinite(P.x) && std::isfinite(P.y)) << "area " << i;
        ASSERT_EQ(G->Messages().size(), 1);
        const QString Text = G->Messages()[0];
        EXPECT_TRUE(Text.contains(QStringLiteral("nr %1 \"Trasig\"").arg(Broken.Number()))) << Text.toStdString();
        EXPECT_TRUE(Text.contains(Field)) << Text.toStdString();
    }
}

} // namespace

#include "calc/workplace/AreaUnifier.h"

#include "model/QIRData.h"
#include "tests/geometry/geos_oracle.h"
#include "tests/geometry/geos_class_polygons.h"
#include "workplace_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>

using namespace wptest;
using namespace geotest;

namespace {

// Every case runs at small coordinates and at map coordinates.
class Outline : public ::testing::TestWithParam<TRPoint> {
protected:
    TRPoint O = GetParam();
    TRPoint P(double x, double y) const { return At(O, x, y); }
    std::unique_ptr<TAreaUnifier> Hall(double w = 20, double h = 10)
    {
        auto A = Area(Rect(O, 0, 0, w, h));
        return std::make_unique<TAreaUnifier>(*A);
    }
    // Four walls x = 4, 8, 12, 16 across the hall (1.0 each inside it) and
    // four rows y = 2, 4, 6, 8 from x = 1 to 19 on them (1.805 - 4 * 0.01):
    // the three bays between the walls fall into five pieces each, the ends
    // stay whole (the rows stop short of the outer walls).
    std::vector<TGeometry> WallGrid() const
    {
        std::vector<TGeometry> Grid;
        for (const double x : {4.0, 8.0, 12.0, 16.0})
            Grid.push_back(Line(O, {{x, -1}, {x, 11}}));
        for (const double y : {2.0, 4.0, 6.0, 8.0})
            Grid.push_back(Line(O, {{1, y}, {19, y}}));
        return Grid;
    }
};

INSTANTIATE_TEST_SUITE_P(Origins, Outline, ::testing::Values(TRPoint{0, 0}, MapOrigin));

TEST_P(Outline, TouchingSubAreasBecomeOneHole)
{
    auto U = Hall();
    U->AddSubArea(Rect(O, 2, 2, 6, 6));   // 16
    U->AddSubArea(Rect(O, 6, 3, 9, 5));   // 6, sharing part of an edge with the first
    ASSERT_EQ(U->Holes().Count(), 1);
    EXPECT_NEAR(U->Holes().Get(0)->Area(), 22.0, 1e-6);
    EXPECT_NEAR(U->Area(), 200.0 - 22.0, 1e-6);
    ASSERT_EQ(U->Border().Count(), 1);

    EXPECT_FALSE(U->PointInside(P(4, 4)));      // inside the hole
    EXPECT_FALSE(U->PointInside(P(2, 4)));      // on the hole's edge
    EXPECT_FALSE(U->PointInside(P(7.5, 5)));    // on the second part's edge
    EXPECT_TRUE(U->PointInside(P(0, 5)));       // on the outer edge
    EXPECT_TRUE(U->PointInside(P(15, 5)));
    EXPECT_FALSE(U->PointInside(P(21, 5)));
    EXPECT_TRUE(U->PointOnBorder(P(6, 5.5)));
}

TEST_P(Outline, SubAreasByPlaceAndSize)
{
    // Partly overlapping: cut away from the border.
    auto U = Hall();
    U->AddSubArea(Rect(O, 15, 5, 25, 15));
    EXPECT_EQ(U->Holes().Count(), 0);
    ASSERT_EQ(U->Border().Count(), 1);
    EXPECT_NEAR(U->Area(), 175.0, 1e-6);
    EXPECT_FALSE(U->PointInside(P(17, 7)));
    EXPECT_TRUE(U->PointInside(P(17, 3)));

    // The same cut on a copy: the copy's first border polygon is the whole
    // work area, so the part cut away still counts as inside.
    auto C = U->Copy();
    EXPECT_TRUE(C->PointInside(P(17, 7)));
    EXPECT_EQ(C->Border().Count(), 2);
    EXPECT_NE(C->ID(), U->ID());
    EXPECT_EQ(C->ED().ElementId(), U->ED().ElementId());

    // A strip across the whole area divides the border.
    auto D = Hall();
    D->AddSubArea(Rect(O, 8, -1, 10, 11));
    EXPECT_EQ(D->Border().Count(), 2);
    EXPECT_NEAR(D->Area(), 180.0, 1e-6);

    // Larger than the outline: ignored although it overlaps.
    auto L = Hall();
    L->AddSubArea(Rect(O, 10, -5, 40, 20));
    EXPECT_EQ(L->Border().Count(), 1);
    EXPECT_NEAR(L->Area(), 200.0, 1e-9);

    // A border polygon covered completely by a sub-area that is not larger
    // than the whole outline stays: the difference gives no result.
    D->AddSubArea(Rect(O, -1, -1, 9, 11));
    EXPECT_EQ(D->Border().Count(), 2);
    EXPECT_NEAR(D->Area(), 180.0, 1e-6);

    // Exactly as large: not ignored.
    auto S = Hall();
    S->AddSubArea(Rect(O, 10, 0, 30, 10));
    EXPECT_NEAR(S->Area(), 100.0, 1e-6);

    // Outside: nothing changes.
    auto X = Hall();
    X->AddSubArea(Rect(O, 30, 0, 35, 5));
    EXPECT_EQ(X->Holes().Count(), 0);
    EXPECT_NEAR(X->Area(), 200.0, 1e-9);
}

TEST_P(Outline, CrossingBarrierSplitsTheBorderWithAGap)
{
    auto U = Hall();
    const TGeometry Barrier = Line(O, {{-2, 5}, {22, 5}});
    U->AddBarrier(Barrier);
    ASSERT_EQ(U->Border().Count(), 2);
    EXPECT_EQ(U->Holes().Count(), 0);
    EXPECT_NEAR(U->Area(), 198.0, 1e-5);
    // The gap is 0.1 wide around the line.
    EXPECT_FALSE(U->PointInside(P(10, 5)));
    EXPECT_FALSE(U->PointInside(P(10, 5.04)));
    EXPECT_TRUE(U->PointInside(P(10, 4.94)));
    EXPECT_TRUE(U->PointInside(P(10, 5.06)));
    EXPECT_TRUE(U->PointOnBorder(P(10, 4.95)));
    ASSERT_EQ(U->Barriers().Count(), 1);
    EXPECT_TRUE(U->Barriers().Get(0)->SameAs(Barrier, true));
}

TEST_P(Outline, BarrierInsideBecomesASlitHole)
{
    auto U = Hall();
    U->AddBarrier(Line(O, {{5, 5}, {12, 5}}));
    ASSERT_EQ(U->Holes().Count(), 1);
    const TGeometry& Slit = *U->Holes().Get(0);
    const TRRect B = Slit.Bounds();
    EXPECT_NEAR(B.MinX() - O.x, 4.95, 1e-6);
    EXPECT_NEAR(B.MaxX() - O.x, 12.05, 1e-6);
    EXPECT_NEAR(B.MinY() - O.y, 4.95, 1e-6);
    EXPECT_NEAR(B.MaxY() - O.y, 5.05, 1e-6);
    // A 7 x 0.1 band with a pointed cap of 0.05 at either end.
    EXPECT_NEAR(U->Area(), 200.0 - 0.705, 1e-5);
    EXPECT_FALSE(U->PointInside(P(4.97, 5)));
    EXPECT_TRUE(U->PointInside(P(4.9, 5)));

    // Outside the area only its copy counts (for screening).
    U->AddBarrier(Line(O, {{30, 0}, {30, 10}}));
    EXPECT_EQ(U->Holes().Count(), 1);
    EXPECT_EQ(U->Barriers().Count(), 2);
}

TEST_P(Outline, SlitReachingJustOutOfAWallBecomesAHoleInsideIt)
{
    // A barrier that ends a few centimetres short of the wall y = 0: its
    // slit's pointed cap reaches about 0.002 beyond the wall, too little to
    // cut the border. The hole is the slit's part inside the area, so that it
    // never crosses the border.
    struct TCase {
        const char* Name;
        TRPoint End;
        double Angle; // of the barrier against the wall's normal, degrees
    };
    for (const TCase& C : {TCase{"square to the wall", {10, 0.048}, 0}, TCase{"slanting", {10, 0.045}, 21}}) {
        SCOPED_TRACE(C.Name);
        const double a = C.Angle * M_PI / 180;
        auto U = Hall();
        U->AddBarrier(Line(O, {{C.End.x - 3 * std::sin(a), C.End.y + 3 * std::cos(a)}, {C.End.x, C.End.y}}));
        ASSERT_EQ(U->Holes().Count(), 1);
        ASSERT_EQ(U->Border().Count(), 1);
        EXPECT_GE(U->Holes().Get(0)->Bounds().MinY() - O.y, -1e-9);
        if (C.Angle == 0) {
            // A 3 x 0.1 band, a cap of 0.0025 at the top and the cap at
            // the wall without its tip beyond it, a triangle of 0.002 x 0.004.
            EXPECT_NEAR(U->Area(), 200 - (0.3 + 0.0025 + 0.0025 - 0.002 * 0.002), 1e-8);
        }
    }
}

// Webs of eight crossing barriers, applied together, against areas worked
// by hand: a slit is a band 0.1 wide with a pointed cap of 0.05 at either
// end (0.0025 each), two crossing slits share a square of 0.01. The same
// outline slit by slit has the same net area and as many pieces.
TEST_P(Outline, WebOfCrossingBarriers)
{
    const std::vector<TGeometry> Grid = WallGrid();
    // Inside the hall: walls x = 6 .. 12 from y = 2 to 8 (0.605 each), rows
    // y = 3 .. 6 from x = 5 to 13 (0.805), 16 crossings: one hole of 5.48
    // with nine cells of the area joined into it.
    std::vector<TGeometry> Inside;
    for (const double x : {6.0, 8.0, 10.0, 12.0})
        Inside.push_back(Line(O, {{x, 2}, {x, 8}}));
    for (const double y : {3.0, 4.0, 5.0, 6.0})
        Inside.push_back(Line(O, {{5, y}, {13, y}}));
    struct TCase {
        const char* Name;
        const std::vector<TGeometry>* Barriers;
        bool bRoom; // a room at (9..11, 5..6.02), over the row y = 6 by 0.07
        double Area;
        int Borders, Holes;
        std::vector<std::pair<TRPoint, bool>> Points;
    };
    const TCase Cases[] = {
        {"across the walls", &Grid, false, 200 - 4 * 1.0 - 4 * (1.805 - 0.04), 17, 0,
         {{{10, 3}, true}, {{10, 2}, false}, {{4, 5}, false}, {{0.5, 2}, true}, {{19.5, 4}, true}}},
        {"across the walls, the room merged", &Grid, true, 200 - 11.06 - (2 * 1.02 - 2 * 0.07), 17, 0,
         {{{10, 5.5}, false}, {{10, 4.5}, true}, {{8.5, 5.5}, true}}},
        {"inside", &Inside, false, 200 - (4 * 0.605 + 4 * 0.805 - 16 * 0.01), 1, 1,
         {{{7, 3.5}, true}, {{7, 3}, false}, {{9, 7}, true}, {{10, 7}, false}, {{15, 5}, true}}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::vector<std::unique_ptr<TGeometry>> Slits;
        std::vector<const TGeometry*> Lines, SlitPtrs;
        for (const TGeometry& G : *C.Barriers) {
            Slits.push_back(TAreaUnifier::SlitPolygon(G));
            Lines.push_back(&G);
            SlitPtrs.push_back(Slits.back().get());
        }
        auto U = Hall(), Single = Hall();
        if (C.bRoom) {
            U->AddSubArea(Rect(O, 9, 5, 11, 6.02));
            Single->AddSubArea(Rect(O, 9, 5, 11, 6.02));
        }
        U->AddBarriers(Lines, SlitPtrs);
        for (const TGeometry& G : *C.Barriers)
            Single->AddBarrier(G);
        EXPECT_NEAR(U->Area(), C.Area, 1e-6);
        EXPECT_EQ(U->Border().Count(), C.Borders);
        EXPECT_EQ(U->Holes().Count(), C.Holes);
        for (const auto& [Pt, bIn] : C.Points)
            EXPECT_EQ(U->PointInside(P(Pt.x, Pt.y)), bIn) << Pt.x << " " << Pt.y;
        EXPECT_NEAR(Single->Area(), U->Area(), 1e-6);
        EXPECT_EQ(Single->Border().Count(), U->Border().Count());
        EXPECT_EQ(Single->Holes().Count(), U->Holes().Count());
        // Every barrier's copy, in order.
        ASSERT_EQ(U->Barriers().Count(), int(C.Barriers->size()));
        for (int k = 0; k < U->Barriers().Count(); ++k)
            EXPECT_TRUE(U->Barriers().Get(k)->SameAs((*C.Barriers)[std::size_t(k)], true)) << k;
    }
}

// A cancelled control stops the barriers before the next slit: the web of
// eight crossing barriers is not cut, and the call answers false.
TEST_P(Outline, AddingBarriersStopsWhenCancelled)
{
    const std::vector<TGeometry> Grid = WallGrid();
    std::vector<std::unique_ptr<TGeometry>> Slits;
    std::vector<const TGeometry*> Lines, SlitPtrs;
    for (const TGeometry& G : Grid) {
        Slits.push_back(TAreaUnifier::SlitPolygon(G));
        Lines.push_back(&G);
        SlitPtrs.push_back(Slits.back().get());
    }
    auto U = Hall();
    const std::atomic<bool> Cancel{true};
    TWorkControl Control;
    Control.Cancel = &Cancel;
    EXPECT_FALSE(U->AddBarriers(Lines, SlitPtrs, Control));
    EXPECT_EQ(U->Barriers().Count(), 0);
    EXPECT_EQ(U->Border().Count(), 1);
    EXPECT_NEAR(U->Area(), 200, 1e-9);
}

// Large webs of crossing barriers are cut from a border piece in strips and
// joined again across the strip lines. GEOS gives the region of the piece
// less every slit (and every room the web meets) in one difference; the
// cells must be that region, as many polygons as GEOS finds, each valid, and
// no cell keeps a vertex where a strip line crossed one of its sides.
class WebInStrips : public Outline {
protected:
    TGeosPolygons G{O};
    std::vector<TGeometry> Lines;
    std::vector<std::unique_ptr<TGeometry>> Slits;
    std::vector<const TGeometry*> LinePtrs, SlitPtrs;

    void AddLine(const std::vector<XY>& APoints)
    {
        Lines.push_back(Line(O, APoints));
    }
    // Barriers 2 to 10 m long in any direction over (1..W-1, 1..H-1),
    // and two long ones each way, which join them into one web crossing the
    // area's sides.
    void RandomWeb(unsigned ASeed, int ACount, double W, double H)
    {
        std::mt19937_64 Rng(ASeed);
        std::uniform_real_distribution<double> X(1, W - 1), Y(1, H - 1), Len(2, 10), Ang(0, 2 * M_PI);
        for (int i = 0; i < ACount; ++i) {
            const double x = X(Rng), y = Y(Rng), l = Len(Rng), a = Ang(Rng);
            AddLine({{x, y}, {x + l * std::cos(a), y + l * std::sin(a)}});
        }
        for (const double f : {0.3, 0.7}) {
            AddLine({{-1, f * H}, {W + 1, f * H + 0.37}});
            AddLine({{f * W, -1}, {f * W + 0.41, H + 1}});
        }
    }
    void MakeSlits()
    {
        for (const TGeometry& L : Lines) {
            Slits.push_back(TAreaUnifier::SlitPolygon(L));
            LinePtrs.push_back(&L);
            SlitPtrs.push_back(Slits.back().get());
        }
    }
    // APieces (the cells) less AHoles against the region AWant: apart by
    // less than ATolerance of its area, as many cells as it has polygons,
    // each cell valid.
    void ExpectCells(const std::vector<const TGeometry*>& APieces, const std::vector<const TGeometry*>& AHoles,
                     const GEOSGeometry* AWant, double ATolerance) const
    {
        TGeos Got = G.Union(APieces);
        if (!AHoles.empty())
            Got = G.Own(GEOSDifference_r(G.H(), Got.get(), G.Union(AHoles).get()));
        const double Area = G.Area(AWant);
        const TGeos Apart = G.Own(GEOSSymDifference_r(G.H(), AWant, Got.get()));
        EXPECT_LT(G.Area(Apart.get()), ATolerance * Area) << "of " << Area;
        EXPECT_EQ(int(APieces.size()), GEOSGetNumGeometries_r(G.H(), AWant));
        for (const TGeometry* P : APieces)
            ASSERT_EQ(GEOSisValid_r(G.H(), G.ClassPolygon(*P).get()), 1);
    }
};

INSTANTIATE_TEST_SUITE_P(Origins, WebInStrips, ::testing::Values(TRPoint{0, 0}, MapOrigin));

// A large web through AddBarriers: cut in strips, the same cells as in one
// clip (the plain way), to what removing their short sides changes (a side
// shorter than 2 cm goes where a ring happens to start: ~1e-5 of the area):
// over one border piece with a room inside that the web meets and one it
// does not, and over the two pieces a room across the area leaves.
TEST_P(WebInStrips, LargeWebOutlineIsThatOfOneClip)
{
    constexpr double W = 44, H = 28;
    struct TCase {
        const char* Name;
        unsigned Seed;
        bool bSplit; // a room across the whole area first
    };
    for (const TCase& C : {TCase{"one piece", 41, false}, TCase{"two pieces", 42, true}}) {
        SCOPED_TRACE(C.Name);
        Lines.clear();
        Slits.clear();
        LinePtrs.clear();
        SlitPtrs.clear();
        RandomWeb(C.Seed, 190, W, H);
        MakeSlits();
        std::unique_ptr<TAreaUnifier> U[2];
        for (const bool bFast : {true, false}) {
            TWorkControl Control;
            Control.Fast = bFast;
            auto& V = U[bFast ? 0 : 1];
            V = Hall(W, H);
            V->AddSubArea(Rect(O, 21, 13, 26, 17));
            V->AddSubArea(Rect(O, 0.2, 0.2, 0.8, 0.8));
            if (C.bSplit)
                V->AddSubArea(Rect(O, 32, -1, 34, H + 1));
            ASSERT_EQ(V->Border().Count(), C.bSplit ? 2 : 1);
            ASSERT_TRUE(V->AddBarriers(LinePtrs, SlitPtrs, Control));
        }
        const auto All = [](const TGeometryList& L) {
            std::vector<const TGeometry*> R;
            for (int i = 0; i < L.Count(); ++i)
                R.push_back(L.Get(i));
            return R;
        };
        const TGeos Want = G.Own(
            GEOSDifference_r(G.H(), G.Union(All(U[1]->Border())).get(), G.Union(All(U[1]->Holes())).get()));
        ExpectCells(All(U[0]->Border()), All(U[0]->Holes()), Want.get(), 2e-5);
    }
}

TEST_P(Outline, SlitPolygonOfABentBarrier)
{
    const auto Slit = TAreaUnifier::SlitPolygon(Line(O, {{0, 0}, {4, 0}, {4, 3}}));
    ASSERT_TRUE(Slit);
    EXPECT_EQ(Slit->Shape(), gsPolygon);
    // Start cap, right line (3 vertices and its half-length point), end cap,
    // left line (the same) reversed.
    ASSERT_EQ(Slit->Count(), 10);
    EXPECT_NEAR(Slit->X(0) - O.x, -0.05, 1e-9);
    EXPECT_NEAR(Slit->Y(0) - O.y, 0.0, 1e-9);
    EXPECT_NEAR(Slit->X(5) - O.x, 4.0, 1e-9);
    EXPECT_NEAR(Slit->Y(5) - O.y, 3.05, 1e-9);
    EXPECT_FALSE(Slit->HasCrossingLines());
    EXPECT_NEAR(Slit->Area(), 7.0 * 0.1 + 0.005, 1e-6);

    EXPECT_FALSE(TAreaUnifier::SlitPolygon(Line(O, {{1, 1}, {1, 1}})));
}

// The slit of a line that turns, at any angle: between legs of equal length
// (whose moved lines have their half-length points at the turn), between
// legs shorter than the slit's inner corner lies from the turn, with a leg
// beside another, across itself. For GEOS a valid polygon that holds the
// line with 3 cm to spare and lies within 0.12 of it (a mitre reaches
// 0.05 / cos 63.5 degrees, sharper turns are bevelled); no two of its
// vertices lie within 1e-6 of each other, where the value mesh's
// triangulation would take them for one point.
TEST_P(Outline, SlitCoversALineThatTurnsSharply)
{
    struct TCase {
        const char* Name;
        std::vector<XY> Line;
    };
    const TCase Cases[] = {
        {"10 degrees", ZigZag({0, 0}, 20, 3, {10})},
        {"30 degrees", ZigZag({0, 0}, 20, 3, {-30})},
        {"90 degrees", ZigZag({0, 0}, 20, 3, {90})},
        {"170 degrees", ZigZag({0, 0}, 20, 3, {-170})},
        {"zig-zag", ZigZag({0, 0}, 0, 3, {10, -30, 90, -170, 30})},
        {"zig-zag of short legs", ZigZag({0, 0}, 0, 0.3, {10, -30, 90, -170, 170})},
        {"leg beside a leg", ZigZag({0, 0}, 0, 0.5, {170, -170})},
        // The inner corner, 0.05 from both legs, lies at their far ends.
        {"hairpins of legs as long as the inner corner lies from the turn",
         ZigZag({0, 0}, 60, 0.05 / std::tan(5 * M_PI / 180), {170, -170})},
        {"across itself", {{0, 0}, {3, 0}, {2.9, 0.08}, {2.9, -1}}},
    };
    TGeosOracle Geos;
    const GEOSContextHandle_t H = Geos.Handle();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::unique_ptr<TGeometry> Slit = TAreaUnifier::SlitPolygon(Line(O, C.Line));
        ASSERT_TRUE(Slit);
        for (int i = 0; i < Slit->Count(); ++i)
            for (int j = i + 1; j < Slit->Count(); ++j)
                EXPECT_FALSE(std::fabs(Slit->X(i) - Slit->X(j)) <= 1e-6 && std::fabs(Slit->Y(i) - Slit->Y(j)) <= 1e-6)
                    << i << " " << j;

        GEOSCoordSequence* Seq = GEOSCoordSeq_create_r(H, unsigned(C.Line.size()), 2);
        for (std::size_t i = 0; i < C.Line.size(); ++i)
            GEOSCoordSeq_setXY_r(H, Seq, unsigned(i), O.x + C.Line[i].x, O.y + C.Line[i].y);
        GEOSGeometry* L = GEOSGeom_createLineString_r(H, Seq);
        GEOSGeometry* S = Geos.Polygon(*Slit);
        GEOSGeometry* Spare = GEOSBuffer_r(H, L, 0.03, 8);
        GEOSGeometry* Reach = GEOSBuffer_r(H, L, 0.12, 8);
        EXPECT_EQ(GEOSisValid_r(H, S), 1);
        EXPECT_EQ(GEOSCovers_r(H, S, Spare), 1);
        EXPECT_EQ(GEOSCovers_r(H, Reach, S), 1);
        for (GEOSGeometry* G : {L, S, Spare, Reach})
            GEOSGeom_destroy_r(H, G);
    }
}

TEST_P(Outline, ShortSegmentsDoNotRemainAfterCutting)
{
    auto U = Hall();
    // The cut leaves a step of 0.01 at the top edge.
    U->AddSubArea(Poly(O, {{15, 10.01}, {25, 10.01}, {25, 5}, {15, 5}}));
    U->AddSubArea(Rect(O, 3, 3, 4, 4));
    U->AddSubArea(Poly(O, {{4, 3}, {4.01, 3}, {5, 3.5}, {4.01, 4}, {4, 4}}));
    for (const TGeometryList* L : {&U->Border(), &U->Holes()}) {
        for (int g = 0; g < L->Count(); ++g) {
            for (const TGeoLine& S : L->Get(g)->LineEnum())
                EXPECT_GE(S.Length(), 0.02);
        }
    }
    EXPECT_EQ(U->Holes().Count(), 1);
}

TEST_P(Outline, PointOnAndNearBorder)
{
    auto U = Hall();
    U->AddSubArea(Rect(O, 2, 2, 4, 4));
    EXPECT_TRUE(U->PointOnBorder(P(5, 0.00005)));
    EXPECT_FALSE(U->PointOnBorder(P(5, 0.0001 + 1e-7)));
    EXPECT_TRUE(U->PointOnBorder(P(3, 4.00005)));   // a hole's edge
    EXPECT_FALSE(U->PointOnBorder(P(3, 3)));
    EXPECT_TRUE(U->PointNearBorder(P(3, 3), 1.01));
    EXPECT_FALSE(U->PointNearBorder(P(3, 3), 0.99));
    // Every side is nearer than no limit; a point that is no number is near
    // none.
    EXPECT_TRUE(U->PointNearBorder(P(3, 3), std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(U->PointNearBorder({std::numeric_limits<double>::quiet_NaN(), P(3, 3).y}, 1.0));
    // Polygons added after the first question are still seen.
    U->AddSubArea(Rect(O, 10, 2, 12, 4));
    EXPECT_TRUE(U->PointOnBorder(P(11, 2)));
}

TEST_P(Outline, BadInputGivesNoOutlineAndNoException)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    for (const TGeometry& G : {Poly(O, {{0, 0}, {5, 5}}), Poly(O, {{0, 0}, {NaN, 5}, {5, 0}}),
                               Poly(O, {{0, 0}, {0, INFINITY}, {5, 0}}), Poly(O, {})}) {
        auto A = Area(G);
        TAreaUnifier U(*A);
        EXPECT_EQ(U.Border().Count(), 0);
        EXPECT_EQ(U.Area(), 0.0);
        EXPECT_NO_THROW(U.AddSubArea(Rect(O, 1, 1, 2, 2)));
        EXPECT_NO_THROW(U.AddBarrier(Line(O, {{0, 0}, {3, 3}})));
        EXPECT_FALSE(U.PointInside(P(1, 1)));
        EXPECT_FALSE(U.PointOnBorder(P(0, 0)));
    }
    auto U = Hall();
    U->AddSubArea(Poly(O, {{1, 1}, {NaN, 2}, {2, 2}}));
    U->AddSubArea(Poly(O, {{1, 1}, {2, 2}}));
    U->AddBarrier(Line(O, {{1, 1}, {2, NaN}}));
    U->AddBarrier(Line(O, {{1, 1}}));
    EXPECT_EQ(U->Holes().Count(), 0);
    EXPECT_EQ(U->Barriers().Count(), 0);
    EXPECT_NEAR(U->Area(), 200.0, 1e-9);
    // A barrier without length screens nothing but keeps its copy.
    U->AddBarrier(Line(O, {{1, 1}, {1, 1}}));
    EXPECT_EQ(U->Holes().Count(), 0);
    EXPECT_EQ(U->Barriers().Count(), 1);
}

TEST_P(Outline, AreasTouchingAtAVertexOrAlongTheWall)
{
    // Two rooms meeting at one corner inside the hall.
    auto U = Hall();
    U->AddSubArea(Rect(O, 2, 2, 4, 4));
    U->AddSubArea(Rect(O, 4, 4, 6, 6));
    EXPECT_GE(U->Holes().Count(), 1);
    EXPECT_NEAR(U->Area(), 200.0 - 8.0, 1e-5);
    EXPECT_FALSE(U->PointInside(P(4, 4)));
    EXPECT_FALSE(U->PointInside(P(3, 3)));
    EXPECT_FALSE(U->PointInside(P(5, 5)));
    EXPECT_TRUE(U->PointInside(P(3, 5)));

    // A room in the corner of the hall, sharing two walls: a hole on the
    // border; its walls are outside.
    auto C = Hall();
    C->AddSubArea(Rect(O, 0, 0, 3, 3));
    EXPECT_NEAR(C->Area(), 191.0, 1e-5);
    EXPECT_FALSE(C->PointInside(P(1, 1)));
    EXPECT_FALSE(C->PointInside(P(0, 1)));
    EXPECT_TRUE(C->PointInside(P(0, 5)));
}

TEST_P(Outline, OwnPolygonsAsArguments)
{
    auto U = Hall();
    U->AddSubArea(Rect(O, 2, 2, 4, 4));
    U->AddBarrier(Line(O, {{8, 2}, {8, 8}}));
    // A hole of the outline given back to it merges with itself.
    U->AddSubArea(*U->Holes().Get(0));
    EXPECT_NEAR(U->Area(), 200.0 - 4.0 - 0.605, 1e-5);
    // Its own border is larger than the net area: ignored.
    U->AddSubArea(*U->Border().Get(0));
    EXPECT_NEAR(U->Area(), 200.0 - 4.0 - 0.605, 1e-5);
    auto B = Hall();
    B->AddBarrier(Line(O, {{8, 2}, {8, 8}}));
    B->AddBarrier(*B->Barriers().Get(0));
    EXPECT_EQ(B->Barriers().Count(), 2);
    EXPECT_EQ(B->Holes().Count(), 1);
    EXPECT_NEAR(B->Area(), 200.0 - 0.605, 1e-5);
}

TEST_P(Outline, CrossingWorkAreaIsRepairedForTheCalculation)
{
    // A bow tie: the element copy and the border are the repaired shape, the
    // square through the same corners (a bow tie bounds no area a mesh can
    // fill); the element keeps what was drawn.
    auto A = Area(Poly(O, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}));
    TAreaUnifier U(*A);
    EXPECT_FALSE(U.ED().Geometry()->HasCrossingLines());
    ASSERT_EQ(U.Border().Count(), 1);
    EXPECT_TRUE(U.Border().Get(0)->SameAs(*U.ED().Geometry(), true));
    EXPECT_NEAR(std::fabs(U.Border().Get(0)->Area()), 100, 1e-6);
    EXPECT_NEAR(U.Area(), 100, 1e-6);
    EXPECT_TRUE(U.PointInside(At(O, 5, 1)));
    EXPECT_TRUE(A->Geometry()->HasCrossingLines());
    EXPECT_EQ(U.ED().ElementId(), A->ElementId());
}

TEST(AreaUnifierList, OutlinesOfAModel)
{
    const TRPoint O{0, 0};
    TQIRModelElements Model(true);
    auto Big = Area(Rect(O, 0, 0, 20, 10));
    auto Small = Area(Rect(O, 2, 2, 6, 6));
    auto Barrier = std::make_unique<TElementData>(etBarrier, 0);
    Barrier->Geometry()->Assign(Line(O, {{10, -1}, {10, 11}}));
    ASSERT_TRUE(Model.Add(Big.release()));
    ASSERT_TRUE(Model.Add(Barrier.release()));
    ASSERT_TRUE(Model.Add(Small.release()));

    const auto L = TAreaUnifierList::CreateFromModelData(Model);
    ASSERT_EQ(L->Count(), 2);
    TAreaUnifier& B = *L->GetItem(0);
    EXPECT_EQ(B.Holes().Count(), 1);
    EXPECT_EQ(B.Border().Count(), 2);
    EXPECT_NEAR(B.Area(), 200.0 - 16.0 - 1.0, 1e-6);
    // The larger area is ignored by the smaller one.
    EXPECT_NEAR(L->GetItem(1)->Area(), 16.0, 1e-9);
    // The barrier stands 4 m from the small area: it cannot screen a sight
    // line inside it and only the big area keeps its copy.
    EXPECT_EQ(B.Barriers().Count(), 1);
    EXPECT_EQ(L->GetItem(1)->Barriers().Count(), 0);
    EXPECT_THROW(L->GetItem(2), EArgumentOutOfRangeException);
    EXPECT_NO_THROW(L->WriteToDebug(QStringLiteral("AreaU")));
}

// The outlines of a model, which take in only the areas and barriers near
// each area, against outlines given every other area and every barrier in
// turn: the same border and hole polygons, vertex for vertex, the same net
// area, and every barrier that comes near the area. Areas in a grid that
// touch along edges and at corners, offices inside them, areas overlapping
// two bays, barriers crossing walls, one long barrier across the plant, a
// bent one, a barrier ending on a wall, unusable geometry.
TEST_P(Outline, ModelOutlinesEqualThoseOfEveryPair)
{
    TQIRModelElements Model(true);
    std::vector<TGeometry> Areas, Barriers;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            Areas.push_back(Rect(O, c * 30, r * 20, (c + 1) * 30, (r + 1) * 20));
    for (int k = 0; k < 20; k += 3)
        Areas.push_back(Rect(O, (k % 5) * 30 + 5, (k / 5) * 20 + 5, (k % 5) * 30 + 15, (k / 5) * 20 + 12));
    Areas.push_back(Rect(O, 20, 10, 40, 30));
    Areas.push_back(Poly(O, {{100, 50}, {130, 52}, {110, 70}}));
    Areas.push_back(Poly(O, {{1, 1}, {2, 2}}));
    std::mt19937 Rng(11);
    std::uniform_real_distribution<double> X(0, 150), Y(0, 80), Len(2, 15), Ang(0, 6.2832);
    for (int i = 0; i < 40; ++i) {
        const double x = X(Rng), y = Y(Rng), l = Len(Rng), a = Ang(Rng);
        Barriers.push_back(Line(O, {{x, y}, {x + l * std::cos(a), y + l * std::sin(a)}}));
    }
    Barriers.push_back(Line(O, {{-5, 35}, {155, 45}}));
    Barriers.push_back(Line(O, {{40, 5}, {50, 15}, {40, 18}}));
    Barriers.push_back(Line(O, {{60, 30}, {60, 40}}));
    Barriers.push_back(Line(O, {{70, 30}, {70, 30}}));
    Barriers.push_back(Line(O, {{70, 30}, {std::nan(""), 31}}));
    for (const TGeometry& G : Areas)
        ASSERT_TRUE(Model.Add(Area(G).release()));
    for (const TGeometry& G : Barriers) {
        auto B = std::make_unique<TElementData>(etBarrier, 0);
        B->Geometry()->Assign(G);
        ASSERT_TRUE(Model.Add(B.release()));
    }

    const auto L = TAreaUnifierList::CreateFromModelData(Model);
    const auto ModelAreas = Model.GetAreas(false);
    ASSERT_EQ(L->Count(), ModelAreas->Count());
    for (int i = 0; i < ModelAreas->Count(); ++i) {
        TAreaUnifier Expected(*ModelAreas->GetWorkArea(i));
        for (int j = 0; j < ModelAreas->Count(); ++j)
            if (j != i)
                Expected.AddSubArea(*ModelAreas->GetWorkArea(j)->Geometry());
        for (const TGeometry& G : Barriers)
            Expected.AddBarrier(G);
        const TAreaUnifier& U = *L->GetItem(i);
        ASSERT_EQ(U.Border().Count(), Expected.Border().Count()) << i;
        ASSERT_EQ(U.Holes().Count(), Expected.Holes().Count()) << i;
        for (int b = 0; b < U.Border().Count(); ++b)
            EXPECT_TRUE(U.Border().Get(b)->SameAs(*Expected.Border().Get(b), true)) << i << " " << b;
        for (int h = 0; h < U.Holes().Count(); ++h)
            EXPECT_TRUE(U.Holes().Get(h)->SameAs(*Expected.Holes().Get(h), true)) << i << " " << h;
        EXPECT_EQ(U.Area(), Expected.Area()) << i;
        if (U.Border().Count() == 0)
            continue;
        TRRect Box = U.Border().GetBounds();
        Box.Normalize();
        int Near = 0;
        for (const TGeometry* B : Expected.Barriers().ItemValues())
            if (B->Bounds().Intersects(Box))
                ++Near;
        int Kept = 0;
        for (const TGeometry* B : U.Barriers().ItemValues())
            Kept += B->Bounds().Intersects(Box);
        EXPECT_EQ(Kept, Near) << i;
    }
}

// Points inside, outside, on and beside borders and holes of an outline with
// many holes (looked up through their bounds) against the same outline's
// polygons asked one by one.
TEST_P(Outline, PointInsideWithManyHoles)
{
    auto U = Hall(100, 60);
    std::vector<TGeometry> Holes;
    for (int k = 0; k < 30; ++k) {
        const double x = 3 + (k % 6) * 16, y = 3 + (k / 6) * 11;
        Holes.push_back(k % 2 ? Rect(O, x, y, x + 6, y + 4) : Poly(O, {{x, y}, {x + 8, y + 1}, {x + 2, y + 6}}));
        U->AddSubArea(Holes.back());
    }
    U->AddBarrier(Line(O, {{0, 30}, {100, 31}}));
    ASSERT_GE(U->Holes().Count(), 20);
    const auto Reference = [&](const TRPoint& Pt) {
        bool In = false;
        for (const TGeometry* B : U->Border().ItemValues())
            In = In || B->IsPointInside(Pt);
        for (const TGeometry* H : U->Holes().ItemValues())
            In = In && !H->IsPointInside(Pt);
        return In;
    };
    std::vector<TRPoint> Points;
    std::mt19937 Rng(3);
    std::uniform_real_distribution<double> X(-2, 102), Y(-2, 62);
    for (int k = 0; k < 3000; ++k)
        Points.push_back(P(X(Rng), Y(Rng)));
    for (const TGeometry* H : U->Holes().ItemValues())
        for (const TGeoPoint& V : *H) {
            Points.push_back(V.Pos());
            Points.push_back({V.x + 1e-7, V.y - 1e-7});
        }
    for (const double x : {0.0, 100.0, -1e-9, 100 + 1e-9})
        Points.push_back(P(x, 20));
    Points.push_back({std::nan(""), O.y});
    int In = 0;
    for (const TRPoint& Pt : Points) {
        EXPECT_EQ(U->PointInside(Pt), Reference(Pt)) << Pt.x - O.x << " " << Pt.y - O.y;
        In += Reference(Pt);
    }
    EXPECT_GT(In, 1000);
}

TEST(AreaUnifierList, SequenceNumbersStayUniqueAcrossThreads)
{
    std::vector<std::vector<int>> IDs(4);
    std::vector<std::thread> Threads;
    for (auto& V : IDs) {
        Threads.emplace_back([&V] {
            auto A = Area(Rect({0, 0}, 0, 0, 1, 1));
            for (int i = 0; i < 50; ++i)
                V.push_back(TAreaUnifier(*A).ID());
        });
    }
    for (auto& T : Threads)
        T.join();
    std::set<int> All;
    for (const auto& V : IDs)
        All.insert(V.begin(), V.end());
    EXPECT_EQ(All.size(), 200u);
}

} // namespace

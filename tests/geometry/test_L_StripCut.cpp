#include "geometry/L_StripCut.h"

#include "tests/geometry/geos_class_polygons.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>

using namespace geotest;

namespace {

struct TStripXY {
    double x, y;
};

// A piece less a web of bands, cut in strips, against GEOS's difference of
// the same rings in one step. Every case runs at small coordinates and at
// map coordinates.
class StripCut : public ::testing::TestWithParam<TRPoint> {
protected:
    TRPoint O = GetParam();
    TGeosPolygons G{O};
    std::vector<TGeometry> Bands;
    std::vector<const TGeometry*> BandPtrs;

    TGeometry Ring(const std::vector<TStripXY>& APoints) const
    {
        TGeometry R(gsPolygon, hdRelative);
        for (const TStripXY& P : APoints)
            R.Add(O.x + P.x, O.y + P.y, 0, 0);
        return R;
    }
    // A band 0.1 wide round the segment AB, reaching 0.05 beyond its ends.
    void AddBand(TStripXY A, TStripXY B)
    {
        const double L = std::hypot(B.x - A.x, B.y - A.y), ux = (B.x - A.x) / L * 0.05, uy = (B.y - A.y) / L * 0.05;
        Bands.push_back(Ring({{A.x - ux + uy, A.y - uy - ux},
                              {B.x + ux + uy, B.y + uy - ux},
                              {B.x + ux - uy, B.y + uy + ux},
                              {A.x - ux - uy, A.y - uy + ux}}));
    }
    // Bands 2 to 10 m long in any direction over (1..W-1, 1..H-1), and two
    // long ones each way across the whole piece.
    void RandomWeb(unsigned ASeed, int ACount, double W, double H)
    {
        std::mt19937_64 Rng(ASeed);
        std::uniform_real_distribution<double> X(1, W - 1), Y(1, H - 1), Len(2, 10), Ang(0, 2 * M_PI);
        for (int i = 0; i < ACount; ++i) {
            const double x = X(Rng), y = Y(Rng), l = Len(Rng), a = Ang(Rng);
            AddBand({x, y}, {x + l * std::cos(a), y + l * std::sin(a)});
        }
        for (const double f : {0.3, 0.7}) {
            AddBand({-1, f * H}, {W + 1, f * H + 0.37});
            AddBand({f * W, -1}, {f * W + 0.41, H + 1});
        }
    }
    void Pointers()
    {
        BandPtrs.clear();
        for (const TGeometry& B : Bands)
            BandPtrs.push_back(&B);
    }
    // GEOS's polygon of rings given relative to O (the first the outline).
    TGeos Polygon(const std::vector<std::vector<TStripXY>>& ARings) const
    {
        std::vector<std::vector<TRPoint>> Rings;
        for (const auto& R : ARings) {
            auto& P = Rings.emplace_back();
            for (const TStripXY& V : R)
                P.push_back({V.x, V.y});
        }
        std::vector<GEOSGeometry*> Holes;
        for (std::size_t h = 1; h < Rings.size(); ++h)
            Holes.push_back(G.Ring(Rings[h]));
        return G.Own(GEOSGeom_createPolygon_r(G.H(), G.Ring(Rings[0]), Holes.data(), unsigned(Holes.size())));
    }
};

INSTANTIATE_TEST_SUITE_P(Origins, StripCut, ::testing::Values(TRPoint{0, 0}, TRPoint{5e5, 6.5e6}));

// Strips of a 40 x 30 piece, its lines at x = 40 k / n: the cells must be
// GEOS's region of the piece less every band, as many polygons as GEOS
// finds, each valid, none with a vertex where a strip line crossed one of
// its sides. The cases: a ladder (rows 3 m apart between two posts, each
// cell across every strip line, the ring round the ladder a hole of the cell
// around it); a band along a strip line crossed by rows; a diamond and a
// hook whose vertices, and the piece's own (collinear) vertex, lie on the
// strip lines; a piece with a hole joined through a bridge across a strip
// line; random webs, in strips and in one.
TEST_P(StripCut, CellsAreTheRegionOfOneDifference)
{
    constexpr double W = 40, H = 30;
    const std::vector<TStripXY> Rectangle{{0, 0}, {0, H}, {W, H}, {W, 0}};
    const std::vector<TStripXY> OnALine{{0, 0}, {0, H}, {W, H}, {W, 0}, {20, 0}};
    // Clockwise outline, the hole counter-clockwise, joined by a bridge
    // across a strip line: (0, 15) - (14, 15).
    const std::vector<TStripXY> Bridged{{0, 0},   {0, 15},  {14, 15}, {14, 10}, {26, 10}, {26, 20}, {14, 20},
                                        {14, 15}, {0, 15},  {0, H},   {W, H},   {W, 0}};
    const std::vector<TStripXY> Hole{{14, 10}, {26, 10}, {26, 20}, {14, 20}};
    struct TCase {
        const char* Name;
        int Strips;
        int Kind; // 0 ladder, 1 band on a line, 2 vertices on lines, 3 bridged hole, 4 random
    };
    const TCase Cases[] = {{"ladder", 5, 0},          {"band along a strip line", 4, 1}, {"vertices on lines", 4, 2},
                           {"bridged hole", 4, 3},    {"random web", 7, 4},           {"random web, one strip", 1, 4}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Bands.clear();
        std::vector<std::vector<TStripXY>> Want{Rectangle};
        TGeometry Piece = Ring(Rectangle);
        if (C.Kind == 0) {
            for (double y = 3; y < H - 1; y += 3)
                AddBand({4, y}, {36, y + 0.2});
            AddBand({4.5, 2}, {4.5, 28});
            AddBand({35.5, 2}, {35.2, 28});
        } else if (C.Kind == 1) {
            AddBand({20, 2}, {20, 28});
            for (double y = 4; y < H - 2; y += 4.5)
                AddBand({2, y}, {38, y + 1.3});
        } else if (C.Kind == 2) {
            Piece = Ring(OnALine);
            Bands.push_back(Ring({{20, 10}, {18, 12}, {20, 14}, {22, 12}}));
            Bands.push_back(Ring({{10, 3}, {10, 27}, {30, 27}, {30, 25}, {12, 25}, {12, 3}}));
            AddBand({5, 12}, {35, 12});
            AddBand({2, 20}, {38, 20.5});
        } else if (C.Kind == 3) {
            Piece = Ring(Bridged);
            Want.push_back(Hole);
            AddBand({5, 5}, {35, 25});
            AddBand({5, 25}, {35, 5});
            AddBand({2, 15}, {38, 15});
        } else {
            RandomWeb(7, 90, W, H);
        }
        Pointers();
        TGeometryList Pieces(true);
        ASSERT_TRUE(CutInStrips(Piece, BandPtrs, C.Strips, Pieces));
        std::vector<const TGeometry*> Cells;
        for (int p = 0; p < Pieces.Count(); ++p)
            Cells.push_back(Pieces.Get(p));

        const TGeos Region = G.Own(GEOSDifference_r(G.H(), Polygon(Want).get(), G.Union(BandPtrs).get()));
        const TGeos Apart = G.Own(GEOSSymDifference_r(G.H(), Region.get(), G.Union(Cells).get()));
        EXPECT_LT(G.Area(Apart.get()), 1e-9 * G.Area(Region.get()));
        EXPECT_EQ(int(Cells.size()), GEOSGetNumGeometries_r(G.H(), Region.get()));
        for (const TGeometry* P : Cells)
            ASSERT_EQ(GEOSisValid_r(G.H(), G.ClassPolygon(*P).get()), 1);
        // No vertex where a strip line crossed a side: one within a
        // micrometre of a line, its neighbours on either side, that neither
        // a band nor the piece has.
        const auto Given = [&](const TRPoint& P) {
            for (const TGeometry* S : BandPtrs)
                for (const TGeoPoint& V : *S)
                    if (V.Pos().DistanceTo(P) < 1e-6)
                        return true;
            for (const TGeoPoint& V : Piece)
                if (V.Pos().DistanceTo(P) < 1e-6)
                    return true;
            return false;
        };
        for (const TGeometry* Cell : Cells)
            for (int v = 0, n = Cell->Count(); v < n; ++v) {
                const double x = Cell->X(v) - O.x, Before = Cell->X((v + n - 1) % n) - O.x,
                             After = Cell->X((v + 1) % n) - O.x;
                for (int k = 1; k < C.Strips; ++k) {
                    const double X = W * k / C.Strips;
                    if (std::fabs(x - X) < 1e-6 && (Before - X) * (After - X) < 0) {
                        EXPECT_TRUE(Given(Cell->GetPoint(v).Pos())) << "strip line " << X << " at y "
                                                                    << Cell->Y(v) - O.y;
                    }
                }
            }
    }
}

// Nothing to cut (a piece of fewer than 3 vertices) gives nothing; a
// cancelled cut stops before its first strip and answers false.
TEST_P(StripCut, DegenerateAndCancelled)
{
    RandomWeb(5, 40, 30, 20);
    Pointers();
    TGeometryList Pieces(true);
    EXPECT_TRUE(CutInStrips(Ring({{0, 0}, {30, 20}}), BandPtrs, 4, Pieces));
    EXPECT_EQ(Pieces.Count(), 0);
    const std::atomic<bool> Cancel{true};
    EXPECT_FALSE(CutInStrips(Ring({{0, 0}, {0, 20}, {30, 20}, {30, 0}}), BandPtrs, 4, Pieces, &Cancel));
    EXPECT_EQ(Pieces.Count(), 0);
}

} // namespace

// The levels and class areas of halls generated from many seeds: rooms
// nested in the hall, touching its wall and each other, rooms in rooms, rooms
// cut in two by a barrier from wall to wall, barriers crossing walls, running
// along walls past a corner and standing free, a barrier across the whole
// hall; at the origin and at map coordinates.
//
// Checked from outside the mesh and the contours:
//  - no triangle of a work area's value mesh is crossed by a side of its
//    outline, nor reaches into a barrier's slit (0.05 to either side of the
//    barrier, to a point 0.05 beyond each end) or across a wall of any work
//    area as the model has them, by more than the outline may differ from
//    them;
//  - at random points, and 1 um to 1 cm to either side of every wall and
//    outside every side of every slit, the level of the result against the
//    acoustics' own level there, by the triangle that holds the point:
//    points in triangles that touch a slit are no worse than points in the
//    others, and points outside every triangle of their work area no worse
//    either. Triangles that a shadow line may cross (where the acoustics'
//    level jumps, past a barrier's end) are counted apart;
//  - every class polygon, as the shapefile writer splits it into rings, is
//    valid for GEOS (whose test st_isvalid is), lies inside its work area's
//    net area (the area without the smaller areas it meets and without the
//    slits, worked out by GEOS from the model), no two of one work area
//    overlap by more than 1e-9 of their mean area, and together they cover
//    the net area of a work area with a source within 0.5 % (the classes
//    run from 0 to 200 dB, so every level lies in one).

#include "calc/workplace/ContourGenerator.h"

#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/SourceCalculator.h"
#include "geometry/L_TriangleMesh.h"
#include "model/L_ElementDataList.h"
#include "contour_test_support.h"
#include "tests/geometry/geos_class_polygons.h"

#include "../mesh_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace wptest;
using namespace geotest;

namespace {

constexpr double HallLevelsCalcHeight = 1.2;
// Half the width of a barrier's slit, and how far it reaches beyond the ends.
constexpr double SlitHalf = 0.05;
// Deeper than this into a triangle counts as crossing it. A slit whose tip
// reaches a few millimetres out of a wall is a hole of its part inside the
// area; one that reaches out by less than the clipper's rounding can tell
// (well under a millimetre) stays whole, and its hole crosses the wall by
// that much.
constexpr double CrossDepth = 5e-4;
// How far the outline may lie from the walls and slits of the model.
constexpr double OutlineDrift = 0.02;

struct TBarrierLine {
    TRPoint A, B; // local
};

// A generated hall in local coordinates (the model's are these plus O).
struct THall {
    TRPoint O;
    TestModel M;
    // Work areas in model order; the first is the hall.
    std::vector<TRRect> Areas;
    std::vector<TBarrierLine> Barriers;

    TRPoint World(const TRPoint& P) const { return {O.x + P.x, O.y + P.y}; }
    TRPoint Local(const TRPoint& P) const { return {P.x - O.x, P.y - O.y}; }

    // The corners of a barrier's slit, counter-clockwise: the line moved
    // 0.05 to either side, its ends joined by a point 0.05 beyond each end.
    std::array<TRPoint, 6> Slit(const TBarrierLine& L) const
    {
        const double Len = std::hypot(L.B.x - L.A.x, L.B.y - L.A.y);
        const double ux = (L.B.x - L.A.x) / Len * SlitHalf, uy = (L.B.y - L.A.y) / Len * SlitHalf;
        const TRPoint& A = L.A;
        const TRPoint& B = L.B;
        return {TRPoint{A.x - ux, A.y - uy}, TRPoint{A.x + uy, A.y - ux}, TRPoint{B.x + uy, B.y - ux},
                TRPoint{B.x + ux, B.y + uy}, TRPoint{B.x - uy, B.y + ux}, TRPoint{A.x - uy, A.y + ux}};
    }
    bool InSlit(const TRPoint& P) const
    {
        for (const TBarrierLine& L : Barriers) {
            const std::array<TRPoint, 6> C = Slit(L);
            bool bIn = true;
            for (std::size_t k = 0; k < C.size() && bIn; ++k) {
                const TRPoint& S = C[k];
                const TRPoint& E = C[(k + 1) % C.size()];
                bIn = (E.x - S.x) * (P.y - S.y) - (E.y - S.y) * (P.x - S.x) >= 0;
            }
            if (bIn)
                return true;
        }
        return false;
    }
    // The work area whose floor holds P: the smallest one that holds it
    // strictly; -1 in none, or in a slit.
    int Owner(const TRPoint& P) const
    {
        int Best = -1;
        for (int i = 0; i < int(Areas.size()); ++i) {
            const TRRect& R = Areas[std::size_t(i)];
            if (P.x > R.x1 && P.x < R.x2 && P.y > R.y1 && P.y < R.y2 &&
                (Best < 0 || R.Width() * R.Height() < Areas[std::size_t(Best)].Width() * Areas[std::size_t(Best)].Height()))
                Best = i;
        }
        return Best >= 0 && InSlit(P) ? -1 : Best;
    }
};

// A hall of Scale * 30 x Scale * 20 m in cells of 15 x 10 m; each cell holds
// nothing, a room, a room touching the hall's wall, two rooms side by side, a
// room cut in two by a barrier, or a room with a room inside; barriers run
// along rooms' walls past their corners, stand free and cross the hall's
// wall; two to four sources per cell.
void MakeHall(THall& H, unsigned Seed, int Scale, const TRPoint& AOrigin)
{
    H.O = AOrigin;
    std::mt19937_64 Rng(Seed);
    const auto U = [&Rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(Rng); };
    const double W = 30.0 * Scale, Ht = 20.0 * Scale;
    // Every draw is a statement of its own: compilers evaluate a call's
    // arguments in different orders.
    const auto AddArea = [&H, &U](double x1, double y1, double x2, double y2) {
        const double Absorption = U(0.2, 0.9);
        const double Height = U(3, 8);
        H.M.AddArea(Rect(H.O, x1, y1, x2, y2), Absorption, Height);
        H.Areas.push_back({x1, y1, x2, y2});
    };
    const auto AddBarrier = [&H, &U](const TRPoint& A, const TRPoint& B) {
        H.M.AddBarrier(H.World(A), H.World(B), U(2, 4));
        H.Barriers.push_back({A, B});
    };
    AddArea(0, 0, W, Ht);
    const int Cols = 2 * Scale, Rows = 2 * Scale;
    for (int cx = 0; cx < Cols; ++cx) {
        for (int cy = 0; cy < Rows; ++cy) {
            const double x0 = cx * 15.0, y0 = cy * 10.0;
            double x1 = x0 + U(0.5, 4), x2 = x0 + 15 - U(0.5, 4), y1 = y0 + U(0.5, 3), y2 = y0 + 10 - U(0.5, 3);
            const int Kind = int(U(0, 6));
            bool bRoom = Kind != 0;
            switch (Kind) {
            case 2:
                if (cx == 0)
                    x1 = 0;
                else if (cx == Cols - 1)
                    x2 = W;
                else if (cy == 0)
                    y1 = 0;
                else if (cy == Rows - 1)
                    y2 = Ht;
                AddArea(x1, y1, x2, y2);
                break;
            case 3: {
                const double xm = U(x1 + 2, x2 - 2);
                AddArea(x1, y1, xm, y2);
                AddArea(xm, y1, x2, y2);
                break;
            }
            case 4: {
                AddArea(x1, y1, x2, y2);
                const double y = U(y1 + 0.5, y2 - 0.5);
                const double xa = x1 - U(0.3, 1);
                const double xb = x2 + U(0.3, 1);
                const double dy = U(-0.3, 0.3);
                AddBarrier({xa, y}, {xb, y + dy});
                break;
            }
            case 5: {
                AddArea(x1, y1, x2, y2);
                const double ix1 = x1 + U(0.5, 2), iy1 = y1 + U(0.5, 1.5), ix2 = x2 - U(0.5, 2), iy2 = y2 - U(0.5, 1.5);
                AddArea(ix1, iy1, ix2, iy2);
                break;
            }
            default:
                if (bRoom)
                    AddArea(x1, y1, x2, y2);
                break;
            }
            // Along a room's top wall, from inside its length past its corner.
            if (bRoom && U(0, 1) < 0.4) {
                const double xa = x1 + U(0.5, (x2 - x1) / 2);
                const double xb = x2 + U(0.5, 2);
                AddBarrier({xa, y2}, {xb, y2});
            }
            if (U(0, 1) < 0.5) {
                const TRPoint A{U(x0 + 1, x0 + 14), U(y0 + 1, y0 + 9)};
                const double Len = U(2, 6), Angle = U(0, 6.283);
                AddBarrier(A, {std::clamp(A.x + Len * std::cos(Angle), 0.3, W - 0.3),
                               std::clamp(A.y + Len * std::sin(Angle), 0.3, Ht - 0.3)});
            }
            // Across the hall's wall.
            if (cy == 0 && U(0, 1) < 0.3) {
                const double x = U(x0 + 1, x0 + 14);
                AddBarrier({x, -1}, {x + U(-1, 1), U(1, 4)});
            }
            for (int s = 0, n = 2 + int(U(0, 3)); s < n; ++s) {
                const double y = U(y0 + 0.3, y0 + 9.7);
                const double x = U(x0 + 0.3, x0 + 14.7);
                const double Lw = std::round(U(80, 105));
                const int Q = 1 << int(U(0, 4));
                H.M.AddSource(H.World({x, y}), Lw, 1.5, Q);
            }
        }
    }
    // From wall to wall across the whole hall.
    if (U(0, 1) < 0.5) {
        const double x = U(2, W - 2);
        AddBarrier({x, -1}, {x + U(-0.5, 0.5), Ht + 1});
    }
}

// ---- Triangles against slits and walls ------------------------------------------

using meshtest::TTri;

// The two convex polygons overlap by more than Depth along every axis of
// their sides (a negative Depth: they come within -Depth of each other).
template <std::size_t N, std::size_t K>
bool ConvexOverlap(const std::array<TRPoint, N>& A, const std::array<TRPoint, K>& B, double Depth)
{
    const auto Separated = [&](const TRPoint* P, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const TRPoint& S = P[i];
            const TRPoint& E = P[(i + 1) % n];
            double nx = -(E.y - S.y), ny = E.x - S.x;
            const double L = std::hypot(nx, ny);
            if (!(L > 0))
                continue;
            nx /= L;
            ny /= L;
            double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
            for (const TRPoint& Q : A) {
                a0 = std::min(a0, Q.x * nx + Q.y * ny);
                a1 = std::max(a1, Q.x * nx + Q.y * ny);
            }
            for (const TRPoint& Q : B) {
                b0 = std::min(b0, Q.x * nx + Q.y * ny);
                b1 = std::max(b1, Q.x * nx + Q.y * ny);
            }
            if (std::min(a1, b1) - std::max(a0, b0) <= Depth)
                return true;
        }
        return false;
    };
    return !Separated(A.data(), N) && !Separated(B.data(), K);
}

using meshtest::SegmentCrosses;

// The triangles of a mesh by cells of their bounds, to find the one that
// holds a point.
class TTriangleGrid {
public:
    explicit TTriangleGrid(std::vector<TTri> ATris) : FTris(std::move(ATris))
    {
        if (FTris.empty())
            return;
        FMin = {1e300, 1e300};
        TRPoint Max{-1e300, -1e300};
        for (const TTri& T : FTris)
            for (const TRPoint& P : T) {
                FMin = {std::min(FMin.x, P.x), std::min(FMin.y, P.y)};
                Max = {std::max(Max.x, P.x), std::max(Max.y, P.y)};
            }
        FN = std::max(1, int(std::sqrt(double(FTris.size()) / 4)));
        FW = std::max((Max.x - FMin.x) / FN, 1e-9);
        FH = std::max((Max.y - FMin.y) / FN, 1e-9);
        FCells.resize(std::size_t(FN) * std::size_t(FN));
        for (std::size_t t = 0; t < FTris.size(); ++t) {
            const TTri& T = FTris[t];
            const auto [i0, j0] = Cell({std::min({T[0].x, T[1].x, T[2].x}), std::min({T[0].y, T[1].y, T[2].y})});
            const auto [i1, j1] = Cell({std::max({T[0].x, T[1].x, T[2].x}), std::max({T[0].y, T[1].y, T[2].y})});
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i)
                    FCells[std::size_t(j) * std::size_t(FN) + std::size_t(i)].push_back(int(t));
        }
    }
    // The index of a triangle that holds P (its sides included); -1 if none.
    int At(const TRPoint& P) const
    {
        if (FTris.empty())
            return -1;
        const auto [i, j] = Cell(P);
        for (const int t : FCells[std::size_t(j) * std::size_t(FN) + std::size_t(i)]) {
            const TTri& T = FTris[std::size_t(t)];
            double o[3];
            for (int k = 0; k < 3; ++k) {
                const TRPoint& A = T[std::size_t(k)];
                const TRPoint& B = T[std::size_t((k + 1) % 3)];
                o[k] = (B.x - A.x) * (P.y - A.y) - (B.y - A.y) * (P.x - A.x);
            }
            if ((o[0] >= 0 && o[1] >= 0 && o[2] >= 0) || (o[0] <= 0 && o[1] <= 0 && o[2] <= 0))
                return t;
        }
        return -1;
    }
    // Calls F with the index of every triangle listed in the cells that
    // meet the bounds R (one listed in several comes as often).
    template <typename TF>
    void ForEachNear(const TRRect& R, const TF& F) const
    {
        if (FTris.empty())
            return;
        const auto [i0, j0] = Cell({R.x1, R.y1});
        const auto [i1, j1] = Cell({R.x2, R.y2});
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                for (const int t : FCells[std::size_t(j) * std::size_t(FN) + std::size_t(i)])
                    F(t);
    }
    const std::vector<TTri>& Tris() const noexcept { return FTris; }

private:
    std::pair<int, int> Cell(const TRPoint& P) const
    {
        return {std::clamp(int((P.x - FMin.x) / FW), 0, FN - 1), std::clamp(int((P.y - FMin.y) / FH), 0, FN - 1)};
    }
    std::vector<TTri> FTris;
    std::vector<std::vector<int>> FCells;
    TRPoint FMin{};
    double FW = 1, FH = 1;
    int FN = 0;
};

// The acoustics' level jumps where the sight line to a source passes a
// barrier's end: along the ray from the source through the end, beyond it.
// A linear mesh cannot follow a jump; the triangles such a ray may cross (a
// barrier end within the angle under which a source of the area sees the
// triangle, nearer than its far corner; or a source close by) are told
// apart.
class TShadowLines {
public:
    explicit TShadowLines(const THall& H) : FPerArea(H.Areas.size())
    {
        std::vector<TRPoint> Ends;
        for (const TBarrierLine& L : H.Barriers) {
            Ends.push_back(L.A);
            Ends.push_back(L.B);
        }
        const std::unique_ptr<TSourceList> Sources = H.M.Model.GetSources(false);
        for (int i = 0; i < Sources->Count(); ++i) {
            const TRPoint S = H.Local(Sources->GetSource(i)->Geometry()->GetPoint(0).Pos());
            const int a = H.Owner(S);
            if (a < 0)
                continue;
            TSource& Src = FPerArea[std::size_t(a)].emplace_back();
            Src.P = S;
            for (const TRPoint& E : Ends)
                Src.Ends.push_back({std::atan2(E.y - S.y, E.x - S.x), std::hypot(E.x - S.x, E.y - S.y)});
            std::sort(Src.Ends.begin(), Src.Ends.end());
        }
    }
    bool Crosses(int AArea, const TTri& T) const
    {
        for (const TSource& S : FPerArea[std::size_t(AArea)]) {
            const TRPoint C{(T[0].x + T[1].x + T[2].x) / 3, (T[0].y + T[1].y + T[2].y) / 3};
            const double Base = std::atan2(C.y - S.P.y, C.x - S.P.x);
            double Lo = 0, Hi = 0, Far = 0;
            for (const TRPoint& P : T) {
                const double d = std::remainder(std::atan2(P.y - S.P.y, P.x - S.P.x) - Base, GeoTwoPi);
                Lo = std::min(Lo, d);
                Hi = std::max(Hi, d);
                Far = std::max(Far, std::hypot(P.x - S.P.x, P.y - S.P.y));
            }
            if (Hi - Lo > GeoPi / 4)
                return true;
            for (const double Shift : {-GeoTwoPi, 0.0, GeoTwoPi}) {
                const auto First = std::lower_bound(S.Ends.begin(), S.Ends.end(), std::pair{Base + Lo + Shift, -1.0});
                for (auto It = First; It != S.Ends.end() && It->first <= Base + Hi + Shift; ++It)
                    if (It->second < Far)
                        return true;
            }
        }
        return false;
    }

private:
    struct TSource {
        TRPoint P;
        // Angle and distance of every barrier end, by angle.
        std::vector<std::pair<double, double>> Ends;
    };
    std::vector<std::vector<TSource>> FPerArea;
};

// ---- GEOS ---------------------------------------------------------------------

class TGeosHall : public TGeosPolygons {
public:
    explicit TGeosHall(const THall& AHall) : TGeosPolygons(AHall.O), FHall(AHall) {}

    // Work area i without the smaller work areas it meets and without the
    // slits.
    TGeos NetArea(int i) const
    {
        const auto RectPoly = [this](const TRRect& R) {
            return Polygon({{R.x1, R.y1}, {R.x2, R.y1}, {R.x2, R.y2}, {R.x1, R.y2}});
        };
        const TRRect& R = FHall.Areas[std::size_t(i)];
        TGeos Net = RectPoly(R);
        for (const TRRect& Other : FHall.Areas) {
            const bool bMeets = Other.x1 <= R.x2 && Other.x2 >= R.x1 && Other.y1 <= R.y2 && Other.y2 >= R.y1;
            if (&Other != &R && bMeets && Other.Width() * Other.Height() < R.Width() * R.Height())
                Net = Own(GEOSDifference_r(H(), Net.get(), RectPoly(Other).get()));
        }
        for (const TBarrierLine& L : FHall.Barriers) {
            const auto C = FHall.Slit(L);
            Net = Own(GEOSDifference_r(H(), Net.get(), Polygon({C.begin(), C.end()}).get()));
        }
        return Net;
    }

private:
    const THall& FHall;
};

// ---- The check of one hall --------------------------------------------------

// What the checks of many halls add up to.
struct TTally {
    // Errors of the level (dB) at points in triangles that touch a slit, in
    // other triangles, outside every triangle of their work area, and in
    // triangles that a shadow line may cross.
    std::vector<double> Touching, Elsewhere, Outside, Shadow;
    int ClassPolygons = 0;

    static double Quantile(std::vector<double> V, double q)
    {
        if (V.empty())
            return 0;
        std::sort(V.begin(), V.end());
        return V[std::min(V.size() - 1, std::size_t(q * double(V.size())))];
    }
    static double Max(const std::vector<double>& V) { return V.empty() ? 0 : *std::max_element(V.begin(), V.end()); }
};

void CheckHall(unsigned Seed, int Scale, const TRPoint& O, TTally& ATally)
{
    THall H;
    MakeHall(H, Seed, Scale, O);
    const std::string Name = "seed " + std::to_string(Seed) + ", scale " + std::to_string(Scale) +
                             (O.x == 0 ? ", origin" : ", map coordinates");
    SCOPED_TRACE(Name);

    TContourSettings Settings;
    std::vector<double> Bounds{0};
    for (int k = 0; k <= 15; ++k)
        Bounds.push_back(60 + k * 3.0);
    Bounds.push_back(200);
    SourceSettings(Settings, Bounds);
    TContourGenerator G(H.M.Model);
    G.Initialize(HallLevelsCalcHeight, Settings);
    G.Execute();
    const std::unique_ptr<TResultInterpolator> I = G.GetResultInterpolator();
    const std::unique_ptr<TContourAreaList> Classes = G.GetContourAreas();

    // The mesh of each work area, by the bounds of its outline.
    const int NAreas = int(H.Areas.size());
    std::vector<int> MeshOf(std::size_t(NAreas), -1);
    std::vector<std::unique_ptr<TTriangleGrid>> Grids;
    for (int e = 0; e < I->Count(); ++e) {
        const TRRect B = I->Area(e).ED().Geometry()->Bounds();
        for (int a = 0; a < NAreas; ++a) {
            const TRRect& R = H.Areas[std::size_t(a)];
            if (std::fabs(B.MinX() - H.O.x - R.x1) < 1e-6 && std::fabs(B.MinY() - H.O.y - R.y1) < 1e-6 &&
                std::fabs(B.MaxX() - H.O.x - R.x2) < 1e-6 && std::fabs(B.MaxY() - H.O.y - R.y2) < 1e-6)
                MeshOf[std::size_t(a)] = e;
        }
        std::vector<TTri> Tris;
        for (const TTriangleMesh::TTriangle* T : I->Mesh(e))
            Tris.push_back({H.Local(T->P1->Pos()), H.Local(T->P2->Pos()), H.Local(T->P3->Pos())});
        Grids.push_back(std::make_unique<TTriangleGrid>(std::move(Tris)));
    }

    // No triangle is crossed by a side of its work area's outline. Nor does
    // one reach into a barrier's slit or across a wall as the model has them,
    // by more than the outline may differ from them (it drops a vertex that
    // begins a side shorter than 0.02).
    std::vector<std::array<TRPoint, 6>> Slits;
    for (const TBarrierLine& L : H.Barriers)
        Slits.push_back(H.Slit(L));
    std::vector<std::pair<TRPoint, TRPoint>> Walls;
    for (const TRRect& R : H.Areas) {
        const TRPoint C[4] = {{R.x1, R.y1}, {R.x2, R.y1}, {R.x2, R.y2}, {R.x1, R.y2}};
        for (int k = 0; k < 4; ++k)
            Walls.push_back({C[k], C[(k + 1) % 4]});
    }
    std::vector<std::vector<bool>> Touches(Grids.size());
    int Crossed = 0;
    const auto Report = [&](std::size_t e, const TTri& T, const char* What) {
        if (++Crossed <= 3)
            ADD_FAILURE() << "a triangle of mesh " << e << " " << What << ": (" << T[0].x << ", " << T[0].y << ") ("
                          << T[1].x << ", " << T[1].y << ") (" << T[2].x << ", " << T[2].y << ")";
    };
    for (std::size_t e = 0; e < Grids.size(); ++e) {
        const TTriangleGrid& Grid = *Grids[e];
        Touches[e].assign(Grid.Tris().size(), false);
        std::vector<bool> Reported(Grid.Tris().size(), false);
        const auto Each = [&](const TRPoint* P, std::size_t n, const auto& AOnTriangle) {
            TRRect B{1e300, 1e300, -1e300, -1e300};
            for (std::size_t k = 0; k < n; ++k)
                B = {std::min(B.x1, P[k].x), std::min(B.y1, P[k].y), std::max(B.x2, P[k].x), std::max(B.y2, P[k].y)};
            Grid.ForEachNear(B, [&](int t) {
                if (!Reported[std::size_t(t)] && AOnTriangle(Grid.Tris()[std::size_t(t)]))
                    Reported[std::size_t(t)] = true;
            });
        };
        // The outline copy's first border polygon is the whole work area;
        // its own polygons follow.
        const TAreaUnifier& Outline = I->Area(int(e));
        for (const TGeometryList* List : {&Outline.Border(), &Outline.Holes()})
            for (int g = List == &Outline.Border() ? 1 : 0; g < List->Count(); ++g)
                for (const TGeoLine& L : List->Get(g)->LineEnum()) {
                    const TRPoint Side[2] = {H.Local(L.P1.Pos()), H.Local(L.P2.Pos())};
                    Each(Side, 2, [&](const TTri& T) {
                        if (!SegmentCrosses(T, Side[0], Side[1], CrossDepth))
                            return false;
                        Report(e, T, "is crossed by a side of its outline");
                        return true;
                    });
                }
        for (const auto& S : Slits) {
            Each(S.data(), S.size(), [&](const TTri& T) {
                if (!ConvexOverlap(T, S, OutlineDrift))
                    return false;
                Report(e, T, "reaches into a slit");
                return true;
            });
        }
        for (const auto& [A, B] : Walls) {
            const TRPoint Side[2] = {A, B};
            Each(Side, 2, [&](const TTri& T) {
                if (!SegmentCrosses(T, Side[0], Side[1], OutlineDrift))
                    return false;
                Report(e, T, "reaches across a wall");
                return true;
            });
        }
        for (std::size_t t = 0; t < Grid.Tris().size(); ++t)
            for (const auto& S : Slits)
                if (!Touches[e][t] && ConvexOverlap(Grid.Tris()[t], S, -1e-6))
                    Touches[e][t] = true;
    }
    EXPECT_EQ(Crossed, 0);

    // Probes: random points over the hall; points 1 um .. 1 cm to either side
    // of every wall and outside every side of every slit.
    std::mt19937_64 Rng(Seed * 7919u + unsigned(Scale));
    const auto U = [&Rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(Rng); };
    std::vector<TRPoint> Probes;
    const TRRect& Hall = H.Areas[0];
    for (int n = 0, N = int(Hall.Width() * Hall.Height() / 2); n < N; ++n)
        Probes.push_back({U(Hall.x1, Hall.x2), U(Hall.y1, Hall.y2)});
    const auto Beside = [&](const TRPoint& A, const TRPoint& B, bool bBothSides) {
        const double Len = std::hypot(B.x - A.x, B.y - A.y);
        const double nx = -(B.y - A.y) / Len, ny = (B.x - A.x) / Len;
        for (int k = 0; k < 3; ++k) {
            const double t = U(0, 1);
            for (const double Side : {1.0, -1.0}) {
                if (!bBothSides && Side < 0)
                    continue;
                const double d = Side * std::pow(10.0, U(-6, -2));
                Probes.push_back({A.x + t * (B.x - A.x) + d * nx, A.y + t * (B.y - A.y) + d * ny});
            }
        }
    };
    for (const auto& [A, B] : Walls)
        Beside(A, B, true);
    // The slits' corners run counter-clockwise: outwards is to the right.
    for (const auto& S : Slits)
        for (std::size_t k = 0; k < S.size(); ++k)
            Beside(S[(k + 1) % S.size()], S[k], false);

    // The acoustics' level at each probe in the outline of its work area.
    auto Outlines = TAreaUnifierList::CreateFromModelData(H.M.Model);
    std::unique_ptr<TSourceList> Sources = H.M.Model.GetSources(false);
    TSourceCalculator Acoustics(*Sources, HallLevelsCalcHeight, QStringLiteral("LW"));
    std::vector<std::unique_ptr<TPointValueList>> PerArea;
    for (int a = 0; a < NAreas; ++a)
        PerArea.push_back(std::make_unique<TPointValueList>());
    for (const TRPoint& P : Probes) {
        const int a = H.Owner(P);
        if (a >= 0)
            PerArea[std::size_t(a)]->AddPoint(H.World(P), -1e9, 0, 0);
    }
    const TShadowLines Shadows(H);
    int Checked = 0;
    for (int a = 0; a < NAreas; ++a) {
        TPointValueList& Points = *PerArea[std::size_t(a)];
        Acoustics.CalcLevels(*Outlines->Items(a), Points);
        const int e = MeshOf[std::size_t(a)];
        for (const TPointValue* P : Points) {
            // No source in the area (no level), or a point the outline has
            // in a neighbour (within its tolerance of a wall).
            if (P->Value() == -1e9 || P->Value() <= -200)
                continue;
            ASSERT_GE(e, 0) << "no mesh for work area " << a << " with a level at " << P->X() - O.x << " "
                            << P->Y() - O.y;
            const double Level = I->GetPointValue(P->Pos());
            const double Error = std::fabs(Level - P->Value());
            const int t = Grids[std::size_t(e)]->At(H.Local(P->Pos()));
            if (t < 0)
                ATally.Outside.push_back(Error);
            else if (Shadows.Crosses(a, Grids[std::size_t(e)]->Tris()[std::size_t(t)]))
                ATally.Shadow.push_back(Error);
            else
                (Touches[std::size_t(e)][std::size_t(t)] ? ATally.Touching : ATally.Elsewhere).push_back(Error);
            ++Checked;
        }
    }
    EXPECT_GT(Checked, int(Probes.size()) / 2);

    // The class polygons.
    TGeosHall Geos(H);
    std::vector<TGeos> Nets, Reaches;
    for (int a = 0; a < NAreas; ++a) {
        Nets.push_back(Geos.NetArea(a));
        Reaches.push_back(Geos.Own(
            GEOSBufferWithStyle_r(Geos.H(), Nets.back().get(), OutlineDrift, 1, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE, 5)));
    }
    std::vector<std::vector<int>> OfArea(static_cast<std::size_t>(NAreas));
    std::vector<TGeos> Polys;
    int Bad = 0;
    for (int c = 0; c < Classes->Count(); ++c) {
        const TContourArea& A = *Classes->Areas(c);
        Polys.push_back(Geos.ClassPolygon(A.Contour()));
        GEOSGeometry* P = Polys.back().get();
        if (GEOSisValid_r(Geos.H(), P) != 1) {
            char* Reason = GEOSisValidReason_r(Geos.H(), P);
            if (++Bad <= 5)
                ADD_FAILURE() << "class polygon " << c << " (class " << A.ID() << ") is not valid: " << Reason;
            GEOSFree_r(Geos.H(), Reason);
            continue;
        }
        const TGeos Inner = Geos.Own(GEOSPointOnSurface_r(Geos.H(), P));
        double x = 0, y = 0;
        GEOSGeomGetX_r(Geos.H(), Inner.get(), &x);
        GEOSGeomGetY_r(Geos.H(), Inner.get(), &y);
        const int a = H.Owner({x, y});
        if (a < 0) {
            if (++Bad <= 5)
                ADD_FAILURE() << "class polygon " << c << " lies in no work area: " << x << " " << y;
            continue;
        }
        // Inside the net area, within what the outline may differ from it.
        const double Out =
            Geos.Area(Geos.Own(GEOSDifference_r(Geos.H(), P, Reaches[std::size_t(a)].get())).get());
        if (Out > 1e-9 * Geos.Area(P) && ++Bad <= 5)
            ADD_FAILURE() << "class polygon " << c << " reaches " << Out << " m2 out of its work area " << a;
        OfArea[std::size_t(a)].push_back(c);
    }
    for (int a = 0; a < NAreas; ++a) {
        const std::vector<int>& Mine = OfArea[std::size_t(a)];
        for (std::size_t i = 0; i < Mine.size(); ++i) {
            for (std::size_t j = i + 1; j < Mine.size(); ++j) {
                GEOSGeometry* P = Polys[std::size_t(Mine[i])].get();
                GEOSGeometry* Q = Polys[std::size_t(Mine[j])].get();
                const double Mean = (Geos.Area(P) + Geos.Area(Q)) / 2;
                const double Overlap = Geos.Area(Geos.Own(GEOSIntersection_r(Geos.H(), P, Q)).get());
                if (Overlap > 1e-9 * Mean && ++Bad <= 5)
                    ADD_FAILURE() << "class polygons " << Mine[i] << " and " << Mine[j] << " of work area " << a
                                  << " overlap by " << Overlap << " m2";
            }
        }
        // A work area without a source has an empty mesh and no class areas.
        if (MeshOf[std::size_t(a)] < 0 || Grids[std::size_t(MeshOf[std::size_t(a)])]->Tris().empty())
            continue;
        std::vector<GEOSGeometry*> Parts;
        for (const int c : Mine)
            Parts.push_back(GEOSGeom_clone_r(Geos.H(), Polys[std::size_t(c)].get()));
        const TGeos All = Geos.Own(
            GEOSGeom_createCollection_r(Geos.H(), GEOS_GEOMETRYCOLLECTION, Parts.data(), unsigned(Parts.size())));
        const double Covered = Geos.Area(Geos.Own(GEOSUnaryUnion_r(Geos.H(), All.get())).get());
        const double Net = Geos.Area(Nets[std::size_t(a)].get());
        if (std::fabs(Covered - Net) > 0.005 * Net && ++Bad <= 5)
            ADD_FAILURE() << "the class polygons of work area " << a << " cover " << Covered << " of " << Net << " m2";
    }
    EXPECT_EQ(Bad, 0);
    ATally.ClassPolygons += Classes->Count();
}

// Halls from seeds FirstSeed on, at the origin (even seeds) and at map
// coordinates (odd ones). Under the sanitizers, which run several times
// slower and need no more halls to find what they look for, fewer: the
// first SanitizedSeeds of each set, and no large hall.
struct THallSet {
    const char* Name;
    unsigned FirstSeed;
    int Seeds, SanitizedSeeds;
    int Scale;
};

void PrintTo(const THallSet& S, std::ostream* Os) { *Os << S.Name; }

class ContourHallLevels : public ::testing::TestWithParam<THallSet> {};

TEST_P(ContourHallLevels, LevelsFollowTheAcousticsOnTheirSideAndClassPolygonsAreSound)
{
    const THallSet& S = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const int Seeds = S.SanitizedSeeds;
#else
    const int Seeds = S.Seeds;
#endif
    if (Seeds == 0)
        GTEST_SKIP() << "the large halls run in the plain build";
    TTally Tally;
    for (int k = 0; k < Seeds; ++k) {
        const unsigned Seed = S.FirstSeed + unsigned(k);
        CheckHall(Seed, S.Scale, Seed % 2 ? MapOrigin : TRPoint{0, 0}, Tally);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    const double TouchingMax = TTally::Max(Tally.Touching), ElsewhereMax = TTally::Max(Tally.Elsewhere);
    const double TouchingP99 = TTally::Quantile(Tally.Touching, 0.99);
    const double ElsewhereP99 = TTally::Quantile(Tally.Elsewhere, 0.99);
    std::printf("[ levels   ] %s, %d halls: points in triangles touching a slit %zu, p99 %.3f, max %.3f dB; elsewhere "
                "%zu, p99 %.3f, max %.3f dB; outside every triangle %zu, max %.3f dB; in triangles a shadow line may "
                "cross %zu, p99 %.3f, max %.3f dB; %d class polygons\n",
                S.Name, Seeds, Tally.Touching.size(), TouchingP99, TouchingMax, Tally.Elsewhere.size(), ElsewhereP99,
                ElsewhereMax, Tally.Outside.size(), TTally::Max(Tally.Outside), Tally.Shadow.size(),
                TTally::Quantile(Tally.Shadow, 0.99), TTally::Max(Tally.Shadow), Tally.ClassPolygons);
    // Beside a slit no worse than elsewhere: most points within 0.5 dB of
    // the same share elsewhere, the worst within 1 dB of the worst there
    // (the largest of a few hundred errors varies by that much from set to
    // set); in a gap between the mesh and a wall no worse than most points
    // elsewhere.
    EXPECT_LE(TouchingP99, ElsewhereP99 + 0.5);
    EXPECT_LE(TouchingMax, ElsewhereMax + 1);
    EXPECT_LE(TTally::Max(Tally.Outside), ElsewhereP99 + 0.5);
}

// Five sets of ten halls of 30 x 20 m, and five halls of 120 x 80 m, each a
// test of its own so that they run side by side.
INSTANTIATE_TEST_SUITE_P(Halls, ContourHallLevels,
                         ::testing::Values(THallSet{"Halls1", 1, 10, 3, 1}, THallSet{"Halls2", 11, 10, 3, 1},
                                           THallSet{"Halls3", 21, 10, 3, 1}, THallSet{"Halls4", 31, 10, 3, 1},
                                           THallSet{"Halls5", 41, 10, 3, 1}, THallSet{"Large1", 101, 1, 0, 4},
                                           THallSet{"Large2", 102, 1, 0, 4}, THallSet{"Large3", 103, 1, 0, 4},
                                           THallSet{"Large4", 104, 1, 0, 4}, THallSet{"Large5", 105, 1, 0, 4}),
                         [](const ::testing::TestParamInfo<THallSet>& I) { return std::string(I.param.Name); });

} // namespace

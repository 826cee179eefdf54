#include "geometry/L_TriangleMeshIso.h"

#include "geometry/L_GeoInfoList.h"
#include "geometry/L_TriInterpolator.h"
#include "geometry/L_TriangleMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

using IsoContours::TValuedCorner;

namespace {

using TField = std::function<double(double, double)>;

// A Delaunay mesh of n seeded random points in [0, 1000]^2 valued by f.
std::unique_ptr<TTriangleMesh> RandomMesh(int n, const TField& f, unsigned Seed = 17)
{
    std::mt19937 Rng(Seed);
    std::uniform_real_distribution<double> U(0, 1000);
    TPointValueList L;
    for (int i = 0; i < n; ++i) {
        const double x = U(Rng), y = U(Rng);
        L.AddPoint(x, y, f(x, y), 0, 0);
    }
    return TTriangleMesh::Generate(L, nullptr);
}

// A triangulated (n+1) x (n+1) lattice over [0, n]^2 valued by f.
std::unique_ptr<TTriangleMesh> LatticeMesh(int n, const TField& f)
{
    TPointValueList L;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            L.AddPoint(i, j, f(i, j), 0, 0);
    return TTriangleMesh::Generate(L, nullptr);
}

double Smooth(double x, double y) { return 40 * std::sin(x / 170) * std::cos(y / 130) + 0.02 * x + 0.01 * y; }

#if defined(__SANITIZE_ADDRESS__)
constexpr int LargeMeshPoints = 4000;
#else
constexpr int LargeMeshPoints = 20000;
#endif

void ExpectCornersSortedByValue(const TTriangleMesh& M)
{
    for (const TTriangleMesh::TTriangle* T : M) {
        ASSERT_LE(T->P1->Value(), T->P2->Value()) << "triangle " << T->ID();
        ASSERT_LE(T->P2->Value(), T->P3->Value()) << "triangle " << T->ID();
    }
}

} // namespace

// ---- Iso-lines ---------------------------------------------------------------

TEST(TriangleMeshIsoLines, OneTriangleGivesTheSegmentFromTheMidpointToTheMiddleCorner)
{
    TTriangleMesh M;
    M.Points().AddPoint(0, 0, 20, 0, 0);
    M.Points().AddPoint(4, 0, 0, 0, 0);
    M.Points().AddPoint(0, 6, 10, 0, 0);
    M.AddTriangle(0, 1, 2);

    auto Lines = M.CalculateIsoLines(10);
    ASSERT_EQ(Lines->Count(), 1);
    const TGeometry& G = *Lines->Items(0);
    EXPECT_EQ(G.Shape(), gsPolyline);
    ASSERT_EQ(G.Count(), 2);
    EXPECT_DOUBLE_EQ(G.X(0), 2); // midpoint of the side from 0 to 20
    EXPECT_DOUBLE_EQ(G.Y(0), 0);
    EXPECT_DOUBLE_EQ(G.X(1), 0); // the corner valued 10
    EXPECT_DOUBLE_EQ(G.Y(1), 6);
    ExpectCornersSortedByValue(M);

    EXPECT_EQ(M.CalculateIsoLines(0)->Count(), 0);  // the lowest corner belongs to the triangles below
    EXPECT_EQ(M.CalculateIsoLines(25)->Count(), 0); // above the triangle
}

TEST(TriangleMeshIsoLines, ALevelThroughMeshVerticesIsDrawnOnce)
{
    // f = x: the level x = 3 runs along triangle sides. Only the triangles
    // below it give the sides, so the lines along it measure 10, not 20.
    auto M = LatticeMesh(10, [](double x, double) { return x; });
    auto Lines = M->CalculateIsoLines(3);
    double Length = 0;
    for (int i = 0; i < Lines->Count(); ++i) {
        const TGeometry& G = *Lines->Items(i);
        Length += G.Length();
        for (int k = 0; k < G.Count(); ++k)
            EXPECT_EQ(G.X(k), 3.0);
    }
    EXPECT_NEAR(Length, 10, 1e-12);

    // A level equal to the lowest corner of every triangle it touches.
    EXPECT_EQ(M->CalculateIsoLines(0)->Count(), 0);
}

TEST(TriangleMeshIsoLines, EveryVertexLiesOnTheLevelOfARandomMesh)
{
    auto M = RandomMesh(LargeMeshPoints / 4, Smooth);
    for (const double Level : {-20.0, 0.0, 13.5}) {
        auto Lines = M->CalculateIsoLines(Level);
        ASSERT_GT(Lines->Count(), 0);
        ExpectCornersSortedByValue(*M);
        TTriInterpolator I;
        I.Prepare(M.get(), nullptr);
        int Vertices = 0;
        for (int i = 0; i < Lines->Count(); ++i) {
            const TGeometry& G = *Lines->Items(i);
            ASSERT_EQ(G.Shape(), gsPolyline);
            for (int k = 0; k < G.Count(); ++k, ++Vertices) {
                double V = 0;
                ASSERT_TRUE(I.GetValueAt(G.X(k), G.Y(k), V));
                ASSERT_NEAR(V, Level, 1e-9) << "line " << i << " vertex " << k;
            }
        }
        // Joined: far fewer lines than segments.
        EXPECT_LT(Lines->Count() * 10, Vertices);
    }
}

// ---- Band pieces and tiling ----------------------------------------------------

namespace {

// Independent oracle: the triangle clipped (Sutherland-Hodgman) to the
// half-planes f >= Low and f < High of its linear value field; its area.
double BandAreaByClipping(const TValuedCorner& A, const TValuedCorner& B, const TValuedCorner& C, double Low,
                          double High)
{
    std::vector<TValuedCorner> Poly{A, B, C};
    auto Clip = [&Poly](const std::function<double(const TValuedCorner&)>& g, bool Open) {
        auto In = [Open](double gv) { return Open ? gv > 0 : gv >= 0; };
        std::vector<TValuedCorner> Out;
        for (std::size_t i = 0; i < Poly.size(); ++i) {
            const TValuedCorner& P = Poly[i];
            const TValuedCorner& Q = Poly[(i + 1) % Poly.size()];
            const double gp = g(P), gq = g(Q);
            if (In(gp))
                Out.push_back(P);
            if (In(gp) != In(gq)) {
                const double t = gp / (gp - gq);
                Out.push_back({P.x + t * (Q.x - P.x), P.y + t * (Q.y - P.y), P.v + t * (Q.v - P.v)});
            }
        }
        Poly = Out;
    };
    Clip([Low](const TValuedCorner& P) { return P.v - Low; }, false);
    Clip([High](const TValuedCorner& P) { return High - P.v; }, true);
    double s = 0;
    for (std::size_t i = 0; i < Poly.size(); ++i) {
        const TValuedCorner& P = Poly[i];
        const TValuedCorner& Q = Poly[(i + 1) % Poly.size()];
        s += P.x * Q.y - Q.x * P.y;
    }
    return std::fabs(s) / 2;
}

double ShoelaceArea(const TRPoint* P, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += P[i].x * P[(i + 1) % n].y - P[(i + 1) % n].x * P[i].y;
    return std::fabs(s) / 2;
}

} // namespace

TEST(TriangleMeshIsoAreas, BandPieceOfEveryCase)
{
    struct TCase {
        const char* Name;
        double va, vb, vc, Low, High;
        int Corners;
    };
    const TCase Cases[] = {
        {"whole", 1, 2, 3, 0, 5, 3},
        {"cut low, quadrilateral", 0, 2, 3, 1, 5, 4},
        {"cut low, triangle", 0, 1, 3, 2, 5, 3},
        {"cut high, quadrilateral", 1, 2, 4, 0, 3, 4},
        {"cut both, pentagon", 0, 2, 4, 1, 3, 5},
        {"cut both on the upper sides", 0, 1, 4, 2, 3, 4},
        {"cut both on the lower sides", 0, 3, 4, 1, 2, 4},
        {"cut high, triangle", 1, 3, 4, 0, 2, 3},
        // Bounds on corners: the low bound is inside, the high one outside.
        {"highest corner on the low bound", 1, 2, 3, 3, 4, 3},
        {"lowest corner on the high bound", 1, 2, 3, -1, 1, 0},
        {"flat at the low bound", 2, 2, 2, 2, 3, 3},
        {"flat at the high bound", 2, 2, 2, 1, 2, 0},
        {"upper side on the high bound", 0, 2, 2, 1, 2, 5},
        {"middle corner on the low bound", 0, 1, 4, 1, 3, 5},
        {"below the band", 0, 1, 2, 3, 4, 0},
    };
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        const TValuedCorner A{0, 0, c.va}, B{4, 0, c.vb}, C{1, 4, c.vc};
        TRPoint Piece[5];
        const int n = IsoContours::BandPiece(A, B, C, c.Low, c.High, Piece);
        ASSERT_EQ(n, c.Corners);
        EXPECT_NEAR(ShoelaceArea(Piece, n), BandAreaByClipping(A, B, C, c.Low, c.High), 1e-12);
        // Every corner lies in the triangle with a value inside [Low, High].
        for (int i = 0; i < n; ++i) {
            // Barycentric weights of the corner.
            const double Det = (B.x - A.x) * (C.y - A.y) - (C.x - A.x) * (B.y - A.y);
            const double wb = ((Piece[i].x - A.x) * (C.y - A.y) - (C.x - A.x) * (Piece[i].y - A.y)) / Det;
            const double wc = ((B.x - A.x) * (Piece[i].y - A.y) - (Piece[i].x - A.x) * (B.y - A.y)) / Det;
            EXPECT_GE(wb, -1e-12);
            EXPECT_GE(wc, -1e-12);
            EXPECT_LE(wb + wc, 1 + 1e-12);
            const double v = c.va + wb * (c.vb - c.va) + wc * (c.vc - c.va);
            EXPECT_GE(v, c.Low - 1e-12) << "corner " << i;
            EXPECT_LE(v, c.High + 1e-12) << "corner " << i;
        }
    }
}

TEST(TriangleMeshIsoAreas, TilesPerSideKeepEachTileAtMost200000Slots)
{
    const std::pair<int, int> Cases[] = {{0, 1},      {1, 1},      {200000, 1},  {200001, 2},
                                         {800000, 2}, {800001, 3}, {1800001, 4}, {2147483647, 104}};
    for (const auto& [Slots, n] : Cases)
        EXPECT_EQ(IsoContours::TileCount(Slots), n) << Slots << " slots";
}

// ---- Iso-areas -----------------------------------------------------------------

namespace {

double TotalArea(const TGeometryList& L)
{
    double a = 0;
    for (int i = 0; i < L.Count(); ++i)
        a += L.Items(i)->Area();
    return a;
}

void ExpectClockwisePolygons(const TGeometryList& L)
{
    for (int i = 0; i < L.Count(); ++i) {
        const TGeometry& G = *L.Items(i);
        ASSERT_EQ(G.Shape(), gsPolygon) << "polygon " << i;
        ASSERT_GE(G.Count(), 3) << "polygon " << i;
        ASSERT_TRUE(G.IsClockwise()) << "polygon " << i;
    }
}

TValuedCorner CornerOf(const TPointValue* P) { return {P->X(), P->Y(), P->Value()}; }

} // namespace

TEST(TriangleMeshIsoAreas, TheLowBoundIsInsideTheBandAndTheHighBoundOutside)
{
    // A square flat at 10: inside [10, 11), outside [9, 10).
    auto Flat = LatticeMesh(2, [](double, double) { return 10.0; });
    auto In = Flat->CalculateIsoAreas(10, 11);
    ASSERT_EQ(In->Count(), 1);
    EXPECT_NEAR(In->Items(0)->Area(), 4, 1e-12);
    EXPECT_EQ(Flat->CalculateIsoAreas(9, 10)->Count(), 0);

    // The triangle (0, 10, 20): the level 10 through its middle corner halves it.
    TTriangleMesh M;
    M.Points().AddPoint(0, 0, 20, 0, 0);
    M.Points().AddPoint(4, 0, 0, 0, 0);
    M.Points().AddPoint(0, 6, 10, 0, 0);
    M.AddTriangle(0, 1, 2);
    for (const auto& [Low, High] : {std::pair{10., 20.}, {0., 10.}}) {
        auto Half = M.CalculateIsoAreas(Low, High);
        ExpectClockwisePolygons(*Half);
        ASSERT_EQ(Half->Count(), 1);
        EXPECT_NEAR(Half->Items(0)->Area(), 6, 1e-12);
    }
    EXPECT_EQ(M.CalculateIsoAreas(20, 30)->Count(), 0); // only a corner on the low bound
    EXPECT_EQ(M.CalculateIsoAreas(-10, 0)->Count(), 0); // only a corner on the high bound
    ExpectCornersSortedByValue(M);
}

TEST(TriangleMeshIsoAreas, AnEmptyBandLeavesTheMeshUntouched)
{
    TTriangleMesh M;
    M.Points().AddPoint(0, 0, 3, 0, 0);
    M.Points().AddPoint(1, 0, 1, 0, 0);
    M.Points().AddPoint(0, 1, 2, 0, 0);
    const TTriangleMesh::TTriangle* T = M.AddTriangle(0, 1, 2);
    int Starts = 0;
    M.Progress().OnStart = [&Starts](const QString&) { ++Starts; };
    for (const auto& [Low, High] : {std::pair{5., 5.}, {6., 5.}}) {
        EXPECT_EQ(M.CalculateIsoAreas(Low, High)->Count(), 0);
        EXPECT_EQ(T->P1, M.Points().Items(0));
        EXPECT_EQ(T->P2, M.Points().Items(1));
        EXPECT_EQ(T->P3, M.Points().Items(2));
    }
    EXPECT_EQ(Starts, 0);
    EXPECT_EQ(M.CalculateIsoAreas(0, 5)->Count(), 1);
    ExpectCornersSortedByValue(M);
}

TEST(TriangleMeshIsoAreas, BandsOfARandomMeshMatchClippedTrianglesAndAddUpToTheMesh)
{
    auto M = RandomMesh(LargeMeshPoints, Smooth);
    double MeshArea = 0, Lo = 1e300, Hi = -1e300;
    for (const TTriangleMesh::TTriangle* T : *M) {
        MeshArea += T->Area();
        for (const TPointValue* P : {T->P1, T->P2, T->P3}) {
            Lo = std::min(Lo, P->Value());
            Hi = std::max(Hi, P->Value());
        }
    }
    // Ten disjoint bands from the lowest vertex value (inside the first band)
    // to above the highest.
    std::vector<double> Bounds;
    for (int k = 0; k <= 10; ++k)
        Bounds.push_back(Lo + (Hi - Lo) * k / 10);
    Bounds.back() = Hi + 1;

    double Sum = 0;
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        auto Band = M->CalculateIsoAreas(Bounds[std::size_t(k)], Bounds[std::size_t(k) + 1]);
        ExpectClockwisePolygons(*Band);
        double Expected = 0;
        for (const TTriangleMesh::TTriangle* T : *M)
            Expected += BandAreaByClipping(CornerOf(T->P1), CornerOf(T->P2), CornerOf(T->P3), Bounds[std::size_t(k)],
                                           Bounds[std::size_t(k) + 1]);
        const double Area = TotalArea(*Band);
        EXPECT_NEAR(Area, Expected, 1e-9 * MeshArea);
        Sum += Area;
    }
    EXPECT_NEAR(Sum, MeshArea, 1e-9 * MeshArea);
    ExpectCornersSortedByValue(*M);

    // One band over everything: the joined outline of the whole mesh.
    auto All = M->CalculateIsoAreas(Lo, Hi + 1);
    ASSERT_EQ(All->Count(), 1);
    EXPECT_NEAR(All->Items(0)->Area(), MeshArea, 1e-9 * MeshArea);
}

// The same triangles in other slots, or with their corners in another
// order, give the same contours, vertex for vertex: the rings, their start
// points and their rounding must not follow the order the triangles came in.
// Values in whole steps give many equal corner values and levels through
// corners, where the order of equal corners could decide.
TEST(TriangleMeshContours, TheSameTrianglesInAnotherOrderGiveTheSameContours)
{
    const auto Base = RandomMesh(3000, [](double x, double y) { return std::round(Smooth(x, y) / 4); });
    std::vector<std::array<TPointValue*, 3>> Triangles;
    for (const TTriangleMesh::TTriangle* T : *Base)
        Triangles.push_back(T->Points());
    ASSERT_GT(Triangles.size(), 5000u);

    // Order 0: as the triangulator gave them; 1: reversed; 2: shuffled;
    // 3: shuffled, the corners of each turned by its place; 4: reversed, the
    // corners of each mirrored.
    auto Rebuilt = [&](int Order) {
        std::vector<std::array<TPointValue*, 3>> T = Triangles;
        std::mt19937 Rng{unsigned(Order)};
        if (Order == 1 || Order == 4)
            std::reverse(T.begin(), T.end());
        if (Order == 2 || Order == 3)
            std::shuffle(T.begin(), T.end(), Rng);
        auto M = std::make_unique<TTriangleMesh>(Base->Points());
        for (std::size_t i = 0; i < T.size(); ++i) {
            std::array<TPointValue*, 3> C = T[i];
            if (Order == 3)
                std::rotate(C.begin(), C.begin() + i % 3, C.end());
            if (Order == 4)
                std::swap(C[1], C[2]);
            M->AddTriangle(C[0], C[1], C[2]);
        }
        return M;
    };
    auto Vertices = [](const TGeometryList& L) {
        std::vector<std::vector<std::pair<double, double>>> V;
        for (int i = 0; i < L.Count(); ++i) {
            V.emplace_back();
            for (const TGeoPoint& P : *L.Items(i))
                V.back().emplace_back(P.x, P.y);
        }
        return V;
    };
    const std::pair<double, double> Bands[] = {{2, 5}, {-3.5, 1.25}, {0, 100}};
    const double Levels[] = {3, -1.5};
    auto Reference = Rebuilt(0);
    for (int Order = 1; Order <= 4; ++Order) {
        SCOPED_TRACE(Order);
        auto M = Rebuilt(Order);
        for (const auto& [Low, High] : Bands) {
            const auto Expected = Vertices(*Reference->CalculateIsoAreas(Low, High));
            ASSERT_FALSE(Expected.empty()) << Low;
            EXPECT_EQ(Vertices(*M->CalculateIsoAreas(Low, High)), Expected) << Low << " to " << High;
        }
        for (const double Level : Levels) {
            const auto Expected = Vertices(*Reference->CalculateIsoLines(Level));
            ASSERT_FALSE(Expected.empty()) << Level;
            EXPECT_EQ(Vertices(*M->CalculateIsoLines(Level)), Expected) << Level;
        }
    }
}

TEST(TriangleMeshIsoAreas, MoreThan200000SlotsSplitTheMeshIntoTiles)
{
    auto M = LatticeMesh(4, [](double, double) { return 1.0; });
    EXPECT_EQ(M->CalculateIsoAreas(0, 2)->Count(), 1);
    // Empty slots count: pad the mesh to 200001 slots, which asks for 2 x 2
    // tiles; pieces in different tiles are not joined.
    while (M->Count() < 200001)
        M->DeleteTriangle(M->AddTriangle(0, 1, 2)->ID());
    auto Split = M->CalculateIsoAreas(0, 2);
    EXPECT_GE(Split->Count(), 2);
    EXPECT_LE(Split->Count(), 4 * 4);
    EXPECT_NEAR(TotalArea(*Split), 16, 1e-9);
    ExpectClockwisePolygons(*Split);
}

TEST(TriangleMeshGroups, TrianglesNearOnlyWithinTheGap)
{
    // The triangle (0,0) (1,0) (0,1) against others; the gap is 1e-5.
    const TRPoint T[3] = {{0, 0}, {1, 0}, {0, 1}};
    struct TCase {
        const char* Name;
        TRPoint Other[3];
        bool Near;
    } Cases[] = {
        {"across the slanted side, 2e-5 away", {{0.5 + 2e-5, 0.5 + 2e-5}, {2, 2}, {2, 0.5}}, false},
        {"across the slanted side, 5e-6 away", {{0.5 + 5e-6, 0.5 + 5e-6}, {2, 2}, {2, 0.5}}, true},
        {"below, a side 8e-6 away", {{-1, -8e-6}, {2, -8e-6}, {0.5, -3}}, true},
        {"below, a side 1.2e-5 away", {{-1, -1.2e-5}, {2, -1.2e-5}, {0.5, -3}}, false},
        {"sharing a corner", {{1, 0}, {2, 0}, {2, 1}}, true},
        {"sharing a side", {{1, 0}, {0, 1}, {1, 1}}, true},
        {"crossing, no corner near", {{0.2, -0.5}, {0.3, -0.5}, {0.25, 2}}, true},
        {"held inside", {{0.1, 0.1}, {0.3, 0.1}, {0.1, 0.3}}, true},
        {"holding it", {{-1, -1}, {5, -1}, {-1, 5}}, true},
        {"far away", {{10, 10}, {11, 10}, {10, 11}}, false},
        {"on the line of a side, beyond its end", {{1.5, 0}, {2.5, 0}, {2, -1}}, false},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(IsoContours::TrianglesNear(T, C.Other, 1e-5), C.Near) << C.Name;
        EXPECT_EQ(IsoContours::TrianglesNear(C.Other, T, 1e-5), C.Near) << C.Name << ", swapped";
    }
}

TEST(TriangleMeshGroups, GroupsJoinSharedCornersAndTrianglesWithinTheGap)
{
    // Near (5e5, 6.5e6): a unit square of two triangles; a triangle 0.1 to
    // its right; a triangle of its own corners whose corner lies 5e-6 above
    // the square's top; a triangle beyond that one by 0.01; an empty slot.
    const double X = 5e5, Y = 6.5e6;
    TTriangleMesh M;
    for (const auto& [x, y] : std::initializer_list<std::pair<double, double>>{
             {0, 0}, {1, 0}, {1, 1}, {0, 1},              // 0-3 the square
             {1.1, 0}, {2, 0}, {1.1, 1},                  // 4-6 0.1 to the right
             {0.5, 1 + 5e-6}, {0.2, 2}, {0.8, 2},         // 7-9 just above the top
             {0.2, 2.01}, {0.8, 2.01}, {0.5, 3}})         // 10-12 0.01 above that
        M.Points().AddPoint(X + x, Y + y, 50, 0, 0);
    M.AddTriangle(0, 1, 2);
    M.AddTriangle(0, 2, 3);
    M.AddTriangle(4, 5, 6);
    M.DeleteTriangle(M.AddTriangle(0, 1, 3)->ID());
    M.AddTriangle(7, 8, 9);
    M.AddTriangle(10, 11, 12);
    EXPECT_EQ(M.SeparateGroups(1e-5), (std::vector<int>{0, 0, 1, -1, 0, 2}));

    // A corner that is no number joins everything.
    M.Points().AddPoint(std::nan(""), Y, 50, 0, 0);
    M.AddTriangle(10, 11, 13);
    EXPECT_EQ(M.SeparateGroups(1e-5), (std::vector<int>{0, 0, 0, -1, 0, 0, 0}));
}

TEST(TriangleMeshIsoAreas, AGroupLeftOutGivesOnlyTheOthersPolygons)
{
    // Two unit squares 0.5 apart, flat at 10, and a triangle sloping from
    // 0 to 20 beyond them; the second square is left out.
    TTriangleMesh M;
    for (const auto& [x, y, v] : std::initializer_list<std::array<double, 3>>{
             {0, 0, 10}, {1, 0, 10}, {1, 1, 10}, {0, 1, 10},
             {1.5, 0, 10}, {2.5, 0, 10}, {2.5, 1, 10}, {1.5, 1, 10},
             {3, 0, 0}, {5, 0, 20}, {3, 2, 20}})
        M.Points().AddPoint(x, y, v, 0, 0);
    M.AddTriangle(0, 1, 2);
    M.AddTriangle(4, 5, 6);
    M.AddTriangle(0, 2, 3);
    M.AddTriangle(8, 9, 10);
    M.AddTriangle(4, 6, 7);
    const std::vector<char> LeaveOut{0, 1, 0, 0, 1};
    auto L = M.CalculateIsoAreas(5, 15, &LeaveOut);
    ExpectClockwisePolygons(*L);
    ASSERT_EQ(L->Count(), 2);
    // In the order of the triangles' positions: the first square, then the
    // band of the sloping triangle, whose value is 10 (x - 3 + y): the part
    // with x - 3 + y < 1.5 less the part with x - 3 + y < 0.5.
    const TRRect B = L->Items(0)->Bounds();
    EXPECT_NEAR(std::min(B.x1, B.x2), 0, 1e-12);
    EXPECT_NEAR(std::max(B.x1, B.x2), 1, 1e-12);
    EXPECT_NEAR(L->Items(0)->Area(), 1, 1e-12);
    EXPECT_NEAR(L->Items(1)->Area(), 1.5 * 1.5 / 2 - 0.5 * 0.5 / 2, 1e-12);
    EXPECT_EQ(M.CalculateIsoAreas(5, 15)->Count(), 3);
}

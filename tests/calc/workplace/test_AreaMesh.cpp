#include "calc/workplace/AreaMesh.h"

#include "calc/workplace/AreaUnifier.h"
#include "geometry/DebugShapeFile.h"
#include "geometry/L_Triangulator.h"
#include "model/QIRData.h"
#include "tests/foundation/thread_time_test_support.h"
#include "workplace_test_support.h"

#include "../mesh_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace wptest;

namespace {

using meshtest::HasEdge;

using TTriangle = TTriangleMesh::TTriangle;

TRPoint Centroid(const TTriangle& T)
{
    return {(T.P1->X() + T.P2->X() + T.P3->X()) / 3, (T.P1->Y() + T.P2->Y() + T.P3->Y()) / 3};
}

class AreaMesh : public ::testing::TestWithParam<TRPoint> {
protected:
    TRPoint O = GetParam();
    // A 20 x 20 work area with a 4 x 4 work area inside (a hole).
    void MakeOutline()
    {
        FArea = Area(Rect(O, 0, 0, 20, 20));
        U = std::make_unique<TAreaUnifier>(*FArea);
        U->AddSubArea(Rect(O, 8, 6, 12, 10));
        ASSERT_NEAR(U->Area(), 384.0, 1e-6);
    }
    // Count random points inside the outline, values from AValue.
    template <typename F>
    void AddRandomPoints(TAreaMesh& M, int Count, F AValue)
    {
        std::mt19937 Rng(11);
        std::uniform_real_distribution<double> R(0.2, 19.8);
        for (int n = 0; n < Count;) {
            const TRPoint P = At(O, R(Rng), R(Rng));
            if (!U->PointInside(P) || U->PointNearBorder(P, 0.2))
                continue;
            M.AddPoint(P, AValue(P));
            ++n;
        }
    }
    std::unique_ptr<TWorkAreaED> FArea;
    std::unique_ptr<TAreaUnifier> U;
};

INSTANTIATE_TEST_SUITE_P(Origins, AreaMesh, ::testing::Values(TRPoint{0, 0}, MapOrigin));

TEST_P(AreaMesh, FollowsTheOutlineAndItsHole)
{
    MakeOutline();
    // A slit the triangulation would bridge, and one from wall to wall that
    // parts the border in two, 0.1 apart.
    U->AddBarrier(Line(O, {{3, 14}, {16, 15.5}}));
    U->AddBarrier(Line(O, {{-1, 3}, {21, 3.6}}));
    ASSERT_EQ(U->Border().Count(), 2);
    TAreaMesh M(*U);
    AddRandomPoints(M, 100, [this](const TRPoint& P) { return 50 + (P.x - O.x) + 0.5 * (P.y - O.y); });
    TTriangleMesh& Mesh = M.Mesh();

    int Missing = 0, Segments = 0;
    for (int g = 0; g < M.MeshLines().Count(); ++g) {
        for (const TGeoLine& S : M.MeshLines().Get(g)->LineEnum()) {
            ++Segments;
            Missing += !HasEdge(Mesh, S.P1.Pos(), S.P2.Pos());
        }
    }
    EXPECT_GT(Segments, 40);
    EXPECT_EQ(Missing, 0);

    double Sum = 0;
    for (const TTriangle* T : Mesh) {
        const TRPoint C = Centroid(*T);
        EXPECT_TRUE(U->PointInside(C)) << C.x - O.x << " " << C.y - O.y;
        Sum += T->Area();
        for (const TPointValue* P : T->Points()) {
            EXPECT_NE(P->Value(), TAreaMesh::UnsetValue);
            // A linear field: the extrapolated values stay in its range.
            EXPECT_GT(P->Value(), 49.0);
            EXPECT_LT(P->Value(), 81.0);
        }
    }
    // The mesh covers the outline, and nothing beyond it.
    EXPECT_NEAR(Sum, U->Area(), 1e-6);
    // Read again: the same mesh.
    EXPECT_EQ(&M.Mesh(), &Mesh);
}

TEST_P(AreaMesh, CocircularRingsAndARepeatedVertex)
{
    // A work area with a repeated and a collinear vertex; the rings of a
    // source near its wall, cut by the wall.
    FArea = Area(Poly(O, {{0, 0}, {0, 6}, {0, 12}, {0, 12}, {16, 12}, {16, 0}}));
    U = std::make_unique<TAreaUnifier>(*FArea);
    TAreaMesh M(*U);
    const TRPoint S = At(O, 2, 6);
    double Lo = 1e9, Hi = -1e9;
    for (int r = 0; r < 5; ++r) {
        const double R = 0.5 * std::pow(2.0, r);
        for (int k = 0; k < 16; ++k) {
            const TRPoint P{S.x + R * std::cos(k * GeoTwoPi / 16), S.y + R * std::sin(k * GeoTwoPi / 16)};
            if (!U->PointInside(P))
                continue;
            const double V = 95 - 20 * std::log10(R);
            M.AddPoint(P, V);
            Lo = std::min(Lo, V);
            Hi = std::max(Hi, V);
        }
    }
    TTriangleMesh& Mesh = M.Mesh();
    double Sum = 0;
    for (const TTriangle* T : Mesh) {
        EXPECT_TRUE(U->PointInside(Centroid(*T)));
        Sum += T->Area();
        for (const TPointValue* P : T->Points()) {
            EXPECT_GE(P->Value(), Lo - 1e-9);
            EXPECT_LE(P->Value(), Hi + 1e-9);
        }
    }
    // The outline covered, and nothing beyond it.
    EXPECT_NEAR(Sum, 192.0, 1e-6);
}

TEST_P(AreaMesh, ConstantFieldGivesItsValueAtEveryBoundaryPoint)
{
    MakeOutline();
    U->AddBarrier(Line(O, {{2, 15}, {15, 15}}));
    TAreaMesh M(*U);
    AddRandomPoints(M, 150, [](const TRPoint&) { return 60.0; });
    M.Mesh();
    ASSERT_GT(M.BoundaryPointCount(), 50);
    for (int i = 0; i < M.BoundaryPointCount(); ++i)
        EXPECT_NEAR(M.BoundaryPoint(i)->Value(), 60.0, 1e-9) << i;
    EXPECT_THROW(M.GetBoundPoint(M.BoundaryPointCount()), EArgumentOutOfRangeException);
}

TEST_P(AreaMesh, BoundaryPointSpacingAlongTheSides)
{
    // 400 m^2; segments of 10, 5 (2.5 spacings), 2.9 and 2.1 on the left side.
    FArea = Area(Poly(O, {{0, 0}, {0, 10}, {0, 15}, {0, 17.9}, {0, 20}, {20, 20}, {20, 0}}));
    U = std::make_unique<TAreaUnifier>(*FArea);
    TAreaMesh M(*U);
    EXPECT_EQ(M.GetBoundaryPointInterval(), -1.0);
    M.AddBoundaryPoints(-1);
    EXPECT_EQ(M.BoundaryPointCount(), 0);   // no value points, no boundary points
    for (int i = 0; i < 100; ++i)
        M.AddPoint(At(O, 1 + (i % 10) * 2, 1 + (i / 10) * 2), 0);
    EXPECT_DOUBLE_EQ(M.GetBoundaryPointInterval(), 2.0);
    M.AddBoundaryPoints(-1);
    EXPECT_DOUBLE_EQ(M.GetBoundaryPointInterval(), 2.0);
    // 5 + 2 + 1 + 1 on the left, 10 on each other side.
    ASSERT_EQ(M.BoundaryPointCount(), 39);
    // Evenly along each side, on it.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(M.BoundaryPoint(i)->X() - O.x, 0, 1e-9) << i;
        EXPECT_NEAR(M.BoundaryPoint(i)->Y() - O.y, 2.0 * i, 1e-9) << i;
        EXPECT_EQ(M.BoundaryPoint(i)->Value(), TAreaMesh::UnsetValue);
    }
    EXPECT_NEAR(M.BoundaryPoint(5)->Y() - O.y, 10, 1e-9);
    EXPECT_NEAR(M.BoundaryPoint(6)->Y() - O.y, 12.5, 1e-9);
    EXPECT_NEAR(M.BoundaryPoint(7)->Y() - O.y, 15, 1e-9);
    EXPECT_NEAR(M.BoundaryPoint(8)->Y() - O.y, 17.9, 1e-9);
    EXPECT_NEAR(M.BoundaryPoint(10)->X() - O.x, 2, 1e-9);
    EXPECT_NEAR(M.BoundaryPoint(10)->Y() - O.y, 20, 1e-9);
    ASSERT_EQ(M.MeshLines().Count(), 1);
    EXPECT_EQ(M.MeshLines().Get(0)->Count(), 39);

    // An explicit spacing.
    M.AddBoundaryPoints(5);
    EXPECT_EQ(M.GetBoundaryPointInterval(), 5.0);
    EXPECT_EQ(M.BoundaryPointCount(), 2 + 1 + 1 + 1 + 4 * 3);
}

TEST_P(AreaMesh, SetAndMergedBoundaryValuesWin)
{
    MakeOutline();
    TAreaMesh M(*U);
    AddRandomPoints(M, 60, [](const TRPoint&) { return 70.0; });
    // A value point on a vertex of the outline merges with its boundary point.
    M.AddPoint(At(O, 20, 20), 90.0);
    M.AddBoundaryPoints(-1);
    // A value set by the caller before the mesh is made is kept.
    M.BoundaryPoint(1)->SetValue(40.0);
    TTriangleMesh& Mesh = M.Mesh();
    EXPECT_EQ(M.BoundaryPoint(1)->Value(), 40.0);
    bool bCorner = false;
    for (const TTriangle* T : Mesh) {
        for (const TPointValue* P : T->Points()) {
            if (P->X() == O.x + 20 && P->Y() == O.y + 20) {
                bCorner = true;
                EXPECT_EQ(P->Value(), 90.0);
            }
        }
    }
    EXPECT_TRUE(bCorner);
}

TEST_P(AreaMesh, ZeroFieldIsNeverExtrapolated)
{
    // A weighted sum below 1e-7 gives no value: a field of zeros leaves the
    // boundary at -200.
    MakeOutline();
    TAreaMesh M(*U);
    AddRandomPoints(M, 80, [](const TRPoint&) { return 0.0; });
    M.Mesh();
    for (int i = 0; i < M.BoundaryPointCount(); ++i)
        EXPECT_EQ(M.BoundaryPoint(i)->Value(), TAreaMesh::NoValue) << i;
}

TEST_P(AreaMesh, TerminateFirstLeavesTheBoundaryUnvalued)
{
    MakeOutline();
    TAreaMesh M(*U);
    AddRandomPoints(M, 4000, [](const TRPoint&) { return 60.0; });
    M.Terminate();
    TTriangleMesh* Made = nullptr;
    const double Took = ThreadSeconds([&] { Made = &M.Mesh(); });
    // Guards a hang: processor time of this thread, which a busy machine
    // does not add to; the slowest making of this mesh seen under the address
    // checks at a load of twice the cores took 0.03 s.
    EXPECT_LT(Took, 5.0);
    TTriangleMesh& Mesh = *Made;
    EXPECT_GT(Mesh.Count(), 0);
    for (const TTriangle* T : Mesh) {
        for (const TPointValue* P : T->Points())
            EXPECT_TRUE(P->Value() == 60.0 || P->Value() == TAreaMesh::NoValue);
    }
    for (int i = 0; i < M.BoundaryPointCount(); ++i)
        EXPECT_NE(M.BoundaryPoint(i)->Value(), 60.0);
}

// The caller's control stopped: the making of the mesh stops in the
// triangulation (which would otherwise finish, and the border lines and the
// removal after it), leaving no triangle; the caller drops the mesh.
TEST_P(AreaMesh, StoppedByTheControlLeavesTheMeshUnmade)
{
    MakeOutline();
    TAreaMesh M(*U);
    const std::atomic<bool> Cancel{true};
    TWorkControl C;
    C.Cancel = &Cancel;
    M.SetControl(C);
    AddRandomPoints(M, 4000, [](const TRPoint&) { return 60.0; });
    EXPECT_EQ(M.Mesh().Count(), 0);
}

TEST_P(AreaMesh, EmptyAndDegenerateOutlines)
{
    // No value points: no boundary points, no triangles.
    MakeOutline();
    TAreaMesh Empty(*U);
    EXPECT_EQ(Empty.Mesh().Count(), 0);
    EXPECT_EQ(Empty.BoundaryPointCount(), 0);

    // Net area 0 (a work area covered by another of the same size), or no
    // outline at all: no mesh points whatever is added.
    auto A = Area(Rect(O, 0, 0, 10, 10));
    TAreaUnifier Covered(*A);
    Covered.AddSubArea(Rect(O, 0, 0, 10, 10));
    ASSERT_NEAR(Covered.Area(), 0.0, 1e-9);
    auto Bad = Area(Poly(O, {{0, 0}, {1, 1}}));
    TAreaUnifier NoOutline(*Bad);
    for (TAreaUnifier* X : {&Covered, &NoOutline}) {
        TAreaMesh M(*X);
        for (int i = 0; i < 10; ++i)
            M.AddPoint(At(O, 1 + i * 0.7, 2 + (i % 3)), 50);
        EXPECT_EQ(M.GetBoundaryPointInterval(), -1.0);
        M.AddBoundaryPoints(2.0);
        EXPECT_EQ(M.BoundaryPointCount(), 0);
        EXPECT_EQ(M.Mesh().Count(), 0);
    }
}

// A barrier that turns by 10, 30, 90 or 170 degrees: V-shapes of equal legs
// (their slit's sides have their half-length points at the turn), V-shapes
// whose turn lies 1 mm inside a wall, zig-zags of long and of short legs,
// hairpins whose legs lie within the slit's width of each other. No
// triangle of the mesh crosses the barrier by more than 1 mm, with few
// points or many.
TEST_P(AreaMesh, NoTriangleCrossesABarrierAtItsTurns)
{
    std::vector<std::pair<std::string, std::vector<XY>>> Cases;
    for (const double Turn : {10.0, -30.0, 90.0, -170.0}) {
        const std::string Angle = std::to_string(int(std::fabs(Turn)));
        Cases.push_back({"V of " + Angle, ZigZag({8, 4}, 20, 3, {Turn})});
        // Legs rising to the turn and falling from it, symmetric about the
        // wall's normal.
        const double Half = std::fabs(Turn) / 2, h = Half * M_PI / 180;
        const XY Start{10 - 3 * std::cos(h), 11.999 - 3 * std::sin(h)};
        Cases.push_back({"V of " + Angle + " at the wall", ZigZag(Start, Half, 3, {-std::fabs(Turn)})});
    }
    Cases.push_back({"zig-zag", ZigZag({3, 3}, 0, 3, {10, -30, 90, -170})});
    Cases.push_back({"zig-zag of short legs", ZigZag({9, 5}, 30, 0.3, {170, -30, 170, -170})});
    Cases.push_back({"hairpins of short legs", ZigZag({9, 5}, 30, 0.45, {170, -10, 170, -10})});
    Cases.push_back({"hairpins, a leg beside a leg", ZigZag({9, 5}, 30, 1.4, {170, -10, 170, -10})});
    // The slit's inner corner 0.05 from both legs lies at their far ends.
    Cases.push_back({"hairpins of legs as long as the inner corner lies from the turn",
                     ZigZag({9, 5}, 60, 0.05 / std::tan(5 * M_PI / 180), {170, -170})});

    for (const auto& [Name, Vertices] : Cases) {
        for (const int Points : {20, 150, 400}) {
            SCOPED_TRACE(Name + ", " + std::to_string(Points) + " points");
            FArea = Area(Rect(O, 0, 0, 20, 12));
            U = std::make_unique<TAreaUnifier>(*FArea);
            U->AddBarrier(Line(O, Vertices));
            TAreaMesh M(*U);
            std::mt19937 Rng{unsigned(Points)};
            std::uniform_real_distribution<double> R(0, 1);
            for (int n = 0; n < Points; ++n) {
                const TRPoint P = At(O, 20 * R(Rng), 12 * R(Rng));
                if (U->PointInside(P))
                    M.AddPoint(P, 60);
            }
            for (const TTriangle* T : M.Mesh()) {
                meshtest::TTri Local;
                for (int k = 0; k < 3; ++k)
                    Local[std::size_t(k)] = {T->Points()[k]->X() - O.x, T->Points()[k]->Y() - O.y};
                for (std::size_t v = 0; v + 1 < Vertices.size(); ++v) {
                    if (meshtest::SegmentCrosses(Local, {Vertices[v].x, Vertices[v].y},
                                                 {Vertices[v + 1].x, Vertices[v + 1].y}, 0.001))
                        ADD_FAILURE() << "leg " << v << ", triangle (" << Local[0].x << " " << Local[0].y << ") ("
                                      << Local[1].x << " " << Local[1].y << ") (" << Local[2].x << " " << Local[2].y
                                      << ")";
                }
            }
        }
    }
}

TEST(AreaMeshClean, CentroidOnTheBorderGoesOnAHoleEdgeStays)
{
    const TRPoint O{0, 0};
    auto A = Area(Rect(O, 0, 0, 10, 10));
    TAreaUnifier U(*A);
    U.AddSubArea(Rect(O, 4, 4, 6, 6));
    TAreaMesh M(U);

    TPointValueList Points;
    TTriangleMesh Mesh(Points);
    auto Add = [&](std::initializer_list<XY> C) {
        std::vector<TPointValue*> P;
        for (const XY& c : C)
            P.push_back(Mesh.Points().AddPoint(c.x, c.y, 0, 0, 0));
        Mesh.AddTriangle(P[0], P[1], P[2]);
    };
    Add({{-1, 5}, {-1, 6}, {2, 5.5}});          // centroid on the border
    Add({{3, 4.5}, {3, 5.5}, {6, 5}});          // centroid on the hole's edge
    Add({{7, 7}, {8, 7}, {8, 8}});              // inside
    Add({{4.5, 4.5}, {5.5, 4.5}, {5, 5.5}});    // in the hole
    Add({{11, 1}, {12, 1}, {12, 2}});           // outside
    M.CleanMesh(Mesh);
    EXPECT_EQ(Mesh.GetTriangle(0), nullptr);
    EXPECT_NE(Mesh.GetTriangle(1), nullptr);
    EXPECT_NE(Mesh.GetTriangle(2), nullptr);
    EXPECT_EQ(Mesh.GetTriangle(3), nullptr);
    EXPECT_EQ(Mesh.GetTriangle(4), nullptr);
    // The area mesh itself is untouched.
    EXPECT_EQ(M.BoundaryPointCount(), 0);
}

} // namespace

namespace {

// Two segments of the border lines cross, overlap or touch, other than
// consecutive segments of one ring at their shared vertex.
bool RingsMeet(const TGeometryList& Lines)
{
    struct TSeg {
        int Ring, Index, Count;
        TRLine L;
    };
    std::vector<TSeg> S;
    for (int g = 0; g < Lines.Count(); ++g) {
        const TGeometry& G = *Lines.Get(g);
        for (int i = 0; i < G.LineCount(); ++i)
            S.push_back({g, i, G.LineCount(), G.GetLine(i).ToRLine()});
    }
    for (std::size_t i = 0; i < S.size(); ++i) {
        for (std::size_t j = i + 1; j < S.size(); ++j) {
            const TLineIntersectionInfo I = S[i].L.Intersect(S[j].L);
            const bool bConsecutive = S[i].Ring == S[j].Ring && (S[j].Index == S[i].Index + 1 ||
                                                                 (S[i].Index == 0 && S[j].Index == S[i].Count - 1));
            if (I.DoCross || I.DoOverlap || I.DoOverlapPartial || (I.DoConnect && !bConsecutive))
                return true;
        }
    }
    return false;
}

// The boundary points lie on the outline's sides, so the border lines of
// small rooms, of a room with a barrier's slit 0.1 from its wall, stay
// simple at any spacing: neither run back over nor touch themselves or each
// other.
TEST(AreaMeshBorderLines, BorderLinesOfSmallRoomsStaySimpleAtAnySpacing)
{
    const TRPoint O{0, 0};
    struct TRoom {
        std::vector<XY> Outline;
        std::vector<XY> Barrier;
    };
    const std::vector<TRoom> Rooms = {{{{0, 0}, {0, 2}, {2, 2}, {2, 0}}, {}},
                                      {{{0, 0}, {0, 3}, {1, 3}, {1, 1}, {3, 1}, {3, 0}}, {}},
                                      {{{0, 0}, {0, 0.3}, {4, 0.3}, {4, 0}}, {}},
                                      {{{0, 0}, {1.5, 1.2}, {0.3, 2.7}, {-1.2, 1.5}}, {}},
                                      {{{0, 0}, {0, 3}, {3, 3}, {3, 0}}, {{0.5, 0.5}, {2.5, 2.2}}},
                                      {{{0, 0}, {0, 3}, {3, 3}, {3, 0}}, {{0.5, 0.15}, {2.5, 0.15}}}};
    for (std::size_t r = 0; r < Rooms.size(); ++r) {
        for (const double Spacing : {0.02, 0.05, 0.08, 0.09, 0.15, 0.4}) {
            auto A = Area(Poly(O, Rooms[r].Outline));
            TAreaUnifier U(*A);
            if (!Rooms[r].Barrier.empty())
                U.AddBarrier(Line(O, Rooms[r].Barrier));
            TAreaMesh M(U);
            M.AddPoint({1.0, 0.6}, 1);
            M.AddBoundaryPoints(Spacing);
            EXPECT_FALSE(RingsMeet(M.MeshLines())) << "room " << r << " spacing " << Spacing;
            for (int i = 0; i < M.BoundaryPointCount(); ++i) {
                double Nearest = 1e300;
                for (const TGeometryList* L : {&U.Border(), &U.Holes()})
                    for (int g = 0; g < L->Count(); ++g) {
                        double d = 0;
                        L->Get(g)->NearestPoint(M.BoundaryPoint(i)->Point(), d);
                        Nearest = std::min(Nearest, d);
                    }
                EXPECT_LT(Nearest, 1e-12) << "room " << r << " spacing " << Spacing << " point " << i;
            }
        }
    }
}

} // namespace

namespace {

// The removal of outside triangles agrees triangle by triangle with the
// polygon tests themselves, on a dense mesh over an outline with a notch,
// holes and slits, also where centroids fall on segments; and over one with
// rows of small holes and slits that cross each other and them, whose
// pockets and holes hold whole cells of the removal's grid.
TEST_P(AreaMesh, RemovalAgreesWithThePolygonTests)
{
    const std::function<void(TAreaUnifier&)> Outlines[] = {
        [this](TAreaUnifier& A) {
            A.AddSubArea(Rect(O, 15, -2, 17, 5));
            A.AddBarrier(Line(O, {{2, 15}, {15, 17.3}}));
            A.AddBarrier(Line(O, {{3, 3}, {3, 12}, {6, 14}}));
        },
        [this](TAreaUnifier& A) {
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 3; ++j)
                    A.AddSubArea(Rect(O, 1 + 4.5 * i, 12 + 2.5 * j, 3.5 + 4.5 * i, 13.5 + 2.5 * j));
            A.AddBarrier(Line(O, {{0.5, 1}, {19.5, 10.5}}));
            A.AddBarrier(Line(O, {{0.5, 10.5}, {19.5, 1}}));
            A.AddBarrier(Line(O, {{10, 0.5}, {10, 10.8}}));
            A.AddBarrier(Line(O, {{1, 1}, {7, 5}, {1, 9}, {7, 1}}));
        },
    };
    for (std::size_t k = 0; k < std::size(Outlines); ++k) {
        SCOPED_TRACE(k);
        MakeOutline();
        Outlines[k](*U);
        TAreaMesh M(*U);

        // A grid of spacing 0.25 (many centroids on axis-parallel segments)
        // and random points, over more than the outline.
        TDivConqTriangulator Tri;
        for (int i = -8; i <= 88; ++i)
            for (int j = -8; j <= 88; j += 2)
                Tri.AddPoint(O.x + i * 0.25, O.y + j * 0.25 + (i % 2) * 0.25, 0);
        std::mt19937 Rng(3);
        std::uniform_real_distribution<double> R(-2, 22);
        for (int n = 0; n < 3000; ++n)
            Tri.AddPoint(O.x + R(Rng), O.y + R(Rng), 0);
        auto Mesh = Tri.Triangulate(true);
        std::vector<TRPoint> Centroids;
        for (int i = 0; i < Mesh->Count(); ++i)
            Centroids.push_back(Mesh->GetTriangle(i) ? Centroid(*Mesh->GetTriangle(i)) : TRPoint{});
        M.CleanMesh(*Mesh);

        const auto Strict = [](const TGeometryList& L, const TRPoint& C) {
            for (int g = 0; g < L.Count(); ++g) {
                bool OnEdge = false;
                if (L.Get(g)->IsPointInside(C, OnEdge) && !OnEdge)
                    return true;
            }
            return false;
        };
        int Kept = 0;
        for (int i = 0; i < Mesh->Count(); ++i) {
            const bool bKeep =
                Strict(U->Border(), Centroids[std::size_t(i)]) && !Strict(U->Holes(), Centroids[std::size_t(i)]);
            EXPECT_EQ(Mesh->GetTriangle(i) != nullptr, bKeep) << i;
            Kept += bKeep;
        }
        EXPECT_GT(Kept, 1000);
        if (k == 1) {
            EXPECT_GT(U->Holes().Count() + U->Border().Count(), 12);
        }
    }
}

} // namespace

namespace {

// With diagnostic output switched on, the outline list and the mesh steps
// write their numbered shapefiles, which an independent reader opens.
TEST(AreaMeshDiagnostics, StepsWriteNumberedShapefiles)
{
    QTemporaryDir Dir;
    SetDebugShapeFolder(Dir.filePath(QStringLiteral("Debug")));
    DebugShapesEnabled = true;
    ResetDebugShapeFiles();
    {
        TQIRModelElements Model(true);
        auto A = Area(Rect({0, 0}, 0, 0, 10, 8));
        auto B = Area(Rect({0, 0}, 2, 2, 4, 4));
        Model.Add(A.release());
        Model.Add(B.release());
        const auto L = TAreaUnifierList::CreateFromModelData(Model);
        L->WriteToDebug(QStringLiteral("AreaU"));
        TAreaMesh M(*L->GetItem(0));
        for (int i = 0; i < 20; ++i)
            M.AddPoint({0.5 + (i % 5) * 2, 0.5 + (i / 5) * 2}, 60);
        M.Mesh();
        const QString Id = QString::number(M.ID());
        const QStringList Expected = {QStringLiteral("01_AreaU.shp"),
                                      QStringLiteral("02_area_border_") + Id + QStringLiteral(".shp"),
                                      QStringLiteral("03_area_points_") + Id + QStringLiteral(".shp"),
                                      QStringLiteral("04_area_mesh_1_original_") + Id + QStringLiteral(".shp"),
                                      QStringLiteral("05_area_mesh_2_with_borders_") + Id + QStringLiteral(".shp"),
                                      QStringLiteral("06_area_mesh_3_extrapolated_") + Id + QStringLiteral(".shp")};
        EXPECT_EQ(QDir(Dir.filePath(QStringLiteral("Debug"))).entryList({QStringLiteral("*.shp")}, QDir::Files,
                                                                           QDir::Name),
                  Expected);
        QProcess Ogr;
        Ogr.start(QStringLiteral("ogrinfo"),
                  {QStringLiteral("-al"), QStringLiteral("-q"), Dir.filePath(QStringLiteral("Debug/01_AreaU.shp"))});
        // Guards a hang: the whole test took 0.3 s under the address checks
        // at a load of twice the cores.
        ASSERT_TRUE(Ogr.waitForFinished(60000));
        const QString Out = QString::fromLocal8Bit(Ogr.readAllStandardOutput());
        EXPECT_EQ(Ogr.exitCode(), 0) << Out.toStdString();
        EXPECT_TRUE(Out.contains(QStringLiteral("_border")));
        EXPECT_TRUE(Out.contains(QStringLiteral("_hole")));
    }
    DebugShapesEnabled = false;
    SetDebugShapeFolder(QString());
    DebugFileNumber = 1;
}

} // namespace

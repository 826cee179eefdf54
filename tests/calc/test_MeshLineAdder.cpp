#include "calc/L_MeshLineAdder.h"
#include "calc/L_TriPerPoint.h"

#include "geometry/L_Predicates.h"
#include "geometry/L_Triangulator.h"

#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

using meshtest::HasEdge;

using TTriangle = TTriangleMesh::TTriangle;
using TCorners = std::array<TPointValue*, 3>;

// The triangles of a mesh as sorted corner triples, slot by slot.
std::vector<TCorners> Snapshot(const TTriangleMesh& M)
{
    std::vector<TCorners> R;
    for (int i = 0; i < M.Count(); ++i) {
        TCorners C{};
        if (const TTriangle* T = M.GetTriangle(i)) {
            C = T->Points();
            std::sort(C.begin(), C.end());
        }
        R.push_back(C);
    }
    return R;
}

// Every live triangle is listed once at each of its corners and nowhere
// else; the triangles cover AreaExpected without overlap.
void ExpectConsistent(const TTriangleMesh& M, TTriangleReferences& R, double AreaExpected)
{
    int Live = 0;
    double Area = 0;
    for (TTriangle* T : M) {
        ++Live;
        Area += T->Area();
        EXPECT_GT(T->Area(), 0.0);
        for (TPointValue* P : T->Points()) {
            const auto& L = R.GetTriangles(P);
            EXPECT_EQ(std::count(L.begin(), L.end(), T), 1);
        }
    }
    int Listed = 0;
    for (TPointValue* P : M.Points())
        Listed += R.GetTriangles(P).Count();
    EXPECT_EQ(Listed, 3 * Live);
    // Triangle areas at map coordinates carry a rounding error of about 1e-4.
    EXPECT_NEAR(Area, AreaExpected, 1e-6 * AreaExpected + 1e-3);
}

struct SquareMesh {
    // 0 (0,0), 1 (0,1), 2 (1,1), 3 (1,0) split by the diagonal 0-2.
    explicit SquareMesh(const TRPoint& O)
    {
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {0, 1}, {1, 1}, {1, 0}})
            Points.AddPoint(O.x + x, O.y + y, 0, 0, 0);
        Mesh = std::make_unique<TTriangleMesh>(Points);
        Mesh->AddTriangle(0, 1, 2);
        Mesh->AddTriangle(0, 2, 3);
    }
    TRPoint P(int i) const { return Points[i]->Pos(); }
    TPointValueList Points;
    std::unique_ptr<TTriangleMesh> Mesh;
};

class LineAdder : public ::testing::TestWithParam<TRPoint> {};
INSTANTIATE_TEST_SUITE_P(Origins, LineAdder, ::testing::Values(TRPoint{0, 0}, TRPoint{5e5, 6.5e6}));

TEST_P(LineAdder, OtherDiagonalOfASquareSwapsIt)
{
    SquareMesh S(GetParam());
    TMeshLineAdder Adder(*S.Mesh);
    EXPECT_EQ(Adder.References().GetTriangles(S.Points[0]).Count(), 2);
    EXPECT_EQ(Adder.References().GetTriangles(S.Points[1]).Count(), 1);

    ASSERT_TRUE(Adder.AddLine(S.P(1), S.P(3)));
    EXPECT_TRUE(HasEdge(*S.Mesh, S.P(1), S.P(3)));
    EXPECT_FALSE(HasEdge(*S.Mesh, S.P(0), S.P(2)));
    EXPECT_EQ(S.Mesh->GetTriangle(0), nullptr);
    EXPECT_EQ(S.Mesh->GetTriangle(1), nullptr);
    EXPECT_EQ(S.Mesh->Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Adder.References().GetTriangles(S.Points[i]).Count(), i % 2 ? 2 : 1) << i;
    ExpectConsistent(*S.Mesh, Adder.References(), 1.0);

    // Now an edge: true, nothing changes.
    const auto Before = Snapshot(*S.Mesh);
    EXPECT_TRUE(Adder.AddLine(S.P(3), S.P(1)));
    EXPECT_TRUE(Adder.AddLine(S.P(0), S.P(1)));
    EXPECT_EQ(Snapshot(*S.Mesh), Before);
    EXPECT_EQ(Adder.Counter(), 3);
}

// A segment through a third mesh point becomes the two edges along it; one
// whose end is no mesh point leaves the mesh identical.
TEST_P(LineAdder, SegmentThroughAMeshPointBecomesTheEdgesAlongIt)
{
    const TRPoint O = GetParam();
    // A 3 x 3 grid: the diagonal from corner to corner runs through the
    // centre point.
    TDivConqTriangulator Tri;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            Tri.AddPoint(O.x + i, O.y + j + (i == 1 && j != 1 ? 0.1 : 0.0), 0);
    auto Mesh = Tri.Triangulate(true);
    TMeshLineAdder Adder(*Mesh);
    const TRPoint A{O.x, O.y}, C{O.x + 1, O.y + 1}, B{O.x + 2, O.y + 2};
    ASSERT_FALSE(HasEdge(*Mesh, A, B));
    const auto Before = Snapshot(*Mesh);
    EXPECT_FALSE(Adder.AddLine(A, {O.x + 2, O.y + 2.5}));     // no mesh point there
    EXPECT_FALSE(Adder.AddLine({O.x + 0.5, O.y}, B));
    EXPECT_EQ(Snapshot(*Mesh), Before);

    EXPECT_TRUE(Adder.AddLine(B, A));
    EXPECT_TRUE(HasEdge(*Mesh, A, C));
    EXPECT_TRUE(HasEdge(*Mesh, C, B));
    ExpectConsistent(*Mesh, Adder.References(), 4.1);
    const auto After = Snapshot(*Mesh);
    EXPECT_TRUE(Adder.AddLine(A, B));
    EXPECT_EQ(Snapshot(*Mesh), After);
}

// Where two barriers' slits cross, a corner of one piece of a room lies
// 2.5e-10 off the line of the other piece's side (the points of a hall whose
// mesh came out with overlapping triangles, reduced to the six that show
// it). The sides go in as edges, and no triangle overlaps another: their
// areas sum to the hull's.
TEST_P(LineAdder, SidesBesideANearlyCollinearCornerFillWithoutOverlap)
{
    const TRPoint O = GetParam();
    const std::vector<std::pair<double, double>> Local = {{10.310862134618219, 73.97490905877203}, {11.138273302465677, 73.88784005958587},
                                   {9.957846475124825, 73.91087168175727},  {10.656978182785679, 73.07405588869005},
                                   {10.764548326667864, 73.10808647610247}, {10.060363477387, 73.80885241366923}};
    std::vector<TRPoint> P;
    TDivConqTriangulator Tri;
    for (const auto& [x, y] : Local) {
        P.push_back({O.x + x, O.y + y});
        Tri.AddPoint(P.back().x, P.back().y, 0);
    }
    auto Mesh = Tri.Triangulate(true);
    double Hull = 0;
    for (const TTriangle* T : *Mesh)
        Hull += T->Area();
    TMeshLineAdder Adder(*Mesh);
    for (const auto& [a, b] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{3, 4}, std::pair{4, 5}, std::pair{5, 3}}) {
        EXPECT_TRUE(Adder.AddLine(P[std::size_t(a)], P[std::size_t(b)])) << a << "-" << b;
        EXPECT_TRUE(HasEdge(*Mesh, P[std::size_t(a)], P[std::size_t(b)])) << a << "-" << b;
    }
    double Sum = 0;
    for (const TTriangle* T : *Mesh)
        Sum += T->Area();
    EXPECT_NEAR(Sum, Hull, 1e-9);
    ExpectConsistent(*Mesh, Adder.References(), Hull);
}

TEST(TriangleReferences, PointOutsideTheMeshGetsAKeptEmptyList)
{
    SquareMesh S({0, 0});
    TTriangleReferences R(*S.Mesh);
    EXPECT_EQ(R.Count(), 4);
    std::unique_ptr<TPointValue> Stray(TPointValue::New(TRPoint{5, 5}, 0));
    auto& L = R.GetTriangles(Stray.get());
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(R.Count(), 5);
    EXPECT_EQ(&R.GetTriangles(Stray.get()), &L);

    // Triangles stay alive while the index holds them.
    TTriangle* T = S.Mesh->GetTriangle(0);
    S.Mesh->DeleteTriangle(0);
    EXPECT_EQ(T->References(), 3u);
    R.DeleteTriangle(T);
    EXPECT_EQ(R.GetTriangles(S.Points[1]).Count(), 0);
    EXPECT_EQ(R.GetTriangles(S.Points[0]).Count(), 1);
}

TEST(LineAdderRandom, EverySegmentBecomesAnEdgeOrIsRefused)
{
    std::mt19937 Rng(7);
    std::uniform_real_distribution<double> U(0, 100);
    TDivConqTriangulator Tri;
    // The corners fix the hull, so the covered area is known.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {0, 100}, {100, 100}, {100, 0}})
        Tri.AddPoint(x, y, 0);
    for (int i = 0; i < 300; ++i)
        Tri.AddPoint(std::nearbyint(U(Rng) * 8) / 8, std::nearbyint(U(Rng) * 8) / 8, 0);
    auto Mesh = Tri.Triangulate(true);
    TMeshLineAdder Adder(*Mesh);
    const int n = Mesh->Points().Count();
    std::uniform_int_distribution<int> Pick(0, n - 1);
    int Inserted = 0;
    for (int k = 0; k < 200; ++k) {
        const TRPoint A = Mesh->Points()[Pick(Rng)]->Pos();
        const TRPoint B = Mesh->Points()[Pick(Rng)]->Pos();
        const auto Before = Snapshot(*Mesh);
        if (Adder.AddLine(A, B)) {
            ++Inserted;
            // An edge, or edges through the mesh points on it.
            bool bThrough = false;
            for (const TPointValue* P : Mesh->Points()) {
                const double t = (P->X() - A.x) * (B.x - A.x) + (P->Y() - A.y) * (B.y - A.y);
                bThrough = bThrough || (Predicates::Orient2D(A, B, P->Pos()) == 0 && t > 0 &&
                                        t < (B.x - A.x) * (B.x - A.x) + (B.y - A.y) * (B.y - A.y));
            }
            if (A.x != B.x || A.y != B.y) {
                EXPECT_TRUE(HasEdge(*Mesh, A, B) || bThrough) << k;
            }
        } else {
            EXPECT_EQ(Snapshot(*Mesh), Before) << k;
        }
    }
    EXPECT_GT(Inserted, 150);
    ExpectConsistent(*Mesh, Adder.References(), 10000.0);
}

} // namespace

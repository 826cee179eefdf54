#include "geometry/L_Triangulator.h"

#include "foundation/L_Exceptions.h"
#include "geometry/L_Predicates.h"
#include "mesh_test_support.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <set>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int RandomPoints = 20000;
#else
constexpr int RandomPoints = 100000;
#endif

double PolygonArea(const std::vector<TRPoint>& P)
{
    double A = 0;
    for (std::size_t i = 0; i < P.size(); ++i) {
        const TRPoint& a = P[i];
        const TRPoint& b = P[(i + 1) % P.size()];
        A += a.x * b.y - a.y * b.x;
    }
    return A / 2;
}

// Checks a Delaunay mesh of the distinct positions Pos: counterclockwise
// triangles, each directed edge used once, interior edges locally Delaunay
// (exactly), the Euler count and the area of the hull.
void ExpectValidDelaunay(const TTriangleMesh& M, const std::vector<TRPoint>& Pos)
{
    const std::vector<TRPoint> H = ExactHull(Pos);
    struct TEdge {
        const TPointValue *From, *To, *Apex;
    };
    auto Less = [](const TEdge& a, const TEdge& b) {
        return std::less<>()(a.From, b.From) || (a.From == b.From && std::less<>()(a.To, b.To));
    };
    std::vector<TEdge> Edges;
    double Area = 0;
    int Bad = 0;
    for (const TTriangleMesh::TTriangle* T : M) {
        if (Predicates::Orient2D(T->P1->Pos(), T->P2->Pos(), T->P3->Pos()) <= 0)
            ++Bad;
        Area += T->SignedArea();
        const TPointValue* C[3] = {T->P1, T->P2, T->P3};
        for (int i = 0; i < 3; ++i)
            Edges.push_back({C[i], C[(i + 1) % 3], C[(i + 2) % 3]});
    }
    std::sort(Edges.begin(), Edges.end(), Less);
    for (std::size_t i = 1; i < Edges.size(); ++i)
        Bad += !Less(Edges[i - 1], Edges[i]); // a directed edge used twice: overlapping triangles
    EXPECT_EQ(Bad, 0);
    int NonDelaunay = 0;
    for (const TEdge& E : Edges) {
        const TEdge Key{E.To, E.From, nullptr};
        auto It = std::lower_bound(Edges.begin(), Edges.end(), Key, Less);
        if (It != Edges.end() && It->From == E.To && It->To == E.From &&
            Predicates::InCircle(E.From->Pos(), E.To->Pos(), E.Apex->Pos(), It->Apex->Pos()) > 0)
            ++NonDelaunay;
    }
    EXPECT_EQ(NonDelaunay, 0);
    EXPECT_EQ(M.Count(), 2 * int(Pos.size()) - int(H.size()) - 2);
    const double HullArea = PolygonArea(H);
    EXPECT_NEAR(Area, HullArea, 1e-9 * HullArea);
}

std::unique_ptr<TTriangleMesh> Triangulate(const std::vector<TRPoint>& Pos)
{
    TDivConqTriangulator T;
    for (const TRPoint& P : Pos)
        T.AddPoint(P.x, P.y, 0);
    return T.Triangulate(true);
}

// The calculation grid: every source, then rings of twelve points whose
// radius doubles, a candidate dropped when a point lies within 0.2962 r.
std::vector<TRPoint> RingGrid(const std::vector<TRPoint>& Sources, double Area)
{
    std::vector<TRPoint> P = Sources;
    const double RMax = std::sqrt(Area);
    for (double r = 0.075 * std::sqrt(Area); r <= RMax; r *= 2) {
        const double R = r * 0.41887902047863906 * std::cos(std::numbers::pi / 4);
        bool Added = false;
        for (const TRPoint& S : Sources) {
            for (int e = 0; e < 360; e += 30) {
                const double a = e * std::numbers::pi / 180;
                const TRPoint C = RPoint(S.x + r * std::cos(a), S.y + r * std::sin(a));
                if (std::none_of(P.begin(), P.end(), [&](const TRPoint& Q) { return Q.DistanceTo(C) <= R; })) {
                    P.push_back(C);
                    Added = true;
                }
            }
        }
        if (!Added)
            break;
    }
    return P;
}

} // namespace

TEST(Predicates, ExactOnCocircularAndNearlyCollinearInput)
{
    // (±3, ±4), (5, 0) lie on one circle; the offset keeps every coordinate exact.
    const double o = 123456.5;
    const TRPoint a = RPoint(o + 5, o), b = RPoint(o + 3, o + 4), c = RPoint(o - 3, o + 4), d = RPoint(o - 3, o - 4);
    EXPECT_EQ(Predicates::InCircle(a, b, c, d), 0.0);
    const TRPoint Inside = RPoint(std::nextafter(d.x, o), d.y);
    const TRPoint Outside = RPoint(std::nextafter(d.x, -1e300), d.y);
    EXPECT_GT(Predicates::InCircle(a, b, c, Inside), 0.0);
    EXPECT_LT(Predicates::InCircle(a, b, c, Outside), 0.0);

    // Points one unit in the last place off a long line.
    const TRPoint p = RPoint(0.5, 0.5), q = RPoint(12, 12), r = RPoint(24, 24);
    EXPECT_EQ(Predicates::Orient2D(p, q, r), 0.0);
    EXPECT_GT(Predicates::Orient2D(p, q, RPoint(24, std::nextafter(24.0, 100.0))), 0.0);
    EXPECT_LT(Predicates::Orient2D(p, q, RPoint(24, std::nextafter(24.0, 0.0))), 0.0);
    for (int i = 0; i < 64; ++i) {
        const TRPoint s = RPoint(0.5 + i * std::ldexp(1.0, -52), 0.5);
        const double o2 = Predicates::Orient2D(s, q, r); // s below the line y = x: clockwise
        EXPECT_TRUE(i == 0 ? o2 == 0 : o2 < 0) << i;
    }
}

TEST(Triangulator, SmallAndDegenerateSets)
{
    struct TCase {
        const char* Name;
        std::vector<TRPoint> Points;
        int Triangles;
    };
    const std::vector<TCase> Cases = {
        {"none", {}, 0},
        {"one", {{1, 1}}, 0},
        {"two", {{1, 1}, {2, 2}}, 0},
        {"three collinear", {{0, 0}, {2, 2}, {1, 1}}, 1},
        {"three", {{0, 0}, {2, 0}, {1, 1}}, 1},
        {"four collinear", {{0, 0}, {3, 3}, {1, 1}, {2, 2}}, 0},
        {"five vertical", {{1, 0}, {1, 4}, {1, 2}, {1, 1}, {1, 3}}, 0},
        {"two coinciding of four", {{0, 0}, {1, 0}, {0, 1}, {1, 0}}, 1},
    };
    for (const TCase& C : Cases) {
        auto M = Triangulate(C.Points);
        EXPECT_EQ(M->Count(), C.Triangles) << C.Name;
    }

    // The three points in sorted order, without an orientation test.
    auto M = Triangulate({{2, 2}, {0, 0}, {1, 1}});
    ASSERT_EQ(M->Count(), 1);
    EXPECT_EQ(M->GetTriangle(0)->P1->X(), 0);
    EXPECT_EQ(M->GetTriangle(0)->P2->X(), 1);
    EXPECT_EQ(M->GetTriangle(0)->P3->X(), 2);

    // The unit square: its diagonal runs from (0, 1) to (1, 0).
    M = Triangulate({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    ASSERT_EQ(M->Count(), 2);
    for (const TTriangleMesh::TTriangle* T : *M) {
        EXPECT_GT(T->SignedArea(), 0);
        int OnDiagonal = 0;
        for (const TPointValue* P : T->Points())
            OnDiagonal += (P->X() == 0 && P->Y() == 1) || (P->X() == 1 && P->Y() == 0);
        EXPECT_EQ(OnDiagonal, 2);
    }
}

TEST(Triangulator, CoincidingPointsMergeIntoTheSharedObject)
{
    TPointValueList Input;
    TPointValue* First = Input.AddPoint(0, 0, 40, 0, 0);
    Input.AddPoint(1, 0, 0, 0, 0);
    Input.AddPoint(5e-7, 0, 55, 0, 0);
    Input.AddPoint(0, 1, 0, 0, 0);
    Input.AddPoint(1, 1, 0, 0, 0);
    auto M = TTriangleMesh::Generate(Input, nullptr);
    EXPECT_EQ(M->Points().Count(), 4);
    EXPECT_EQ(M->Count(), 2);
    EXPECT_EQ(First->Value(), 55);
    EXPECT_GE(M->Points().GetPointIndex(First), 0);
    // The mesh holds its own references: it outlives the caller's list.
    Input.Clear();
    EXPECT_EQ(First->References(), 1u);
    for (const TTriangleMesh::TTriangle* T : *M)
        for (const TPointValue* P : T->Points())
            EXPECT_GE(M->Points().GetPointIndex(P), 0);
}

TEST(Triangulator, RandomPointsGiveAValidDelaunayMesh)
{
    std::mt19937 Rng(12345);
    std::uniform_real_distribution<double> U(0, 1000);
    std::vector<TRPoint> Pos(RandomPoints);
    for (TRPoint& P : Pos)
        P = RPoint(U(Rng), U(Rng));
    auto M = Triangulate(Pos);
    ExpectValidDelaunay(*M, Pos);
    // IDs are the slots, in reverse order of record creation.
    for (int i = 0; i < M->Count(); ++i)
        ASSERT_EQ(M->GetTriangle(i)->ID(), i);
}

// Rings of twelve cocircular points around 50 sources, and a square lattice:
// exactly cocircular quadruples everywhere.
TEST(Triangulator, CocircularGridsGiveAValidDelaunayMesh)
{
    std::mt19937 Rng(99);
    std::uniform_real_distribution<double> U(0, 100);
    std::vector<TRPoint> Sources(50);
    for (TRPoint& S : Sources)
        S = RPoint(U(Rng), U(Rng));
    const std::vector<TRPoint> Rings = RingGrid(Sources, 100 * 100);
    ExpectValidDelaunay(*Triangulate(Rings), Rings);

    // One source: four full rings plus the source.
    const std::vector<TRPoint> One = RingGrid({RPoint(1000.1, 2000.3)}, 100);
    ASSERT_EQ(One.size(), 49u);
    ExpectValidDelaunay(*Triangulate(One), One);

    std::vector<TRPoint> Lattice;
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 40; ++j)
            Lattice.push_back(RPoint(500000.25 + i * 0.5, 6000000.5 + j * 0.5));
    ExpectValidDelaunay(*Triangulate(Lattice), Lattice);
}

// Where points are cocircular the triangulation is still one: of four points
// on one circle the diagonal kept is the one that does not touch the last of
// them by x, then y. So every unit square of a lattice is cut from its lower
// right to its upper left corner, and a convex ring of points on one circle
// is cut ear by ear, always at the last remaining point. The expected
// triangles are made here from that rule alone, and the input comes in
// several orders.
TEST(Triangulator, CocircularPointsGiveOneTriangulationWhateverTheirOrder)
{
    using TKey = std::array<std::pair<double, double>, 3>;
    auto KeyOf = [](TRPoint a, TRPoint b, TRPoint c) {
        TKey K{std::pair{a.x, a.y}, std::pair{b.x, b.y}, std::pair{c.x, c.y}};
        std::sort(K.begin(), K.end());
        return K;
    };
    auto Check = [&](std::vector<TRPoint> Pos, const std::set<TKey>& Expected, const char* Name) {
        std::mt19937 Rng(5);
        for (int Order = 0; Order < 3; ++Order) {
            if (Order == 1)
                std::reverse(Pos.begin(), Pos.end());
            if (Order == 2)
                std::shuffle(Pos.begin(), Pos.end(), Rng);
            const auto M = Triangulate(Pos);
            std::set<TKey> Got;
            for (const TTriangleMesh::TTriangle* T : *M)
                Got.insert(KeyOf(T->P1->Pos(), T->P2->Pos(), T->P3->Pos()));
            EXPECT_EQ(Got, Expected) << Name << ", order " << Order;
        }
    };

    // A lattice at map coordinates (every position exact).
    std::vector<TRPoint> Lattice;
    std::set<TKey> Squares;
    const double x0 = 500000.25, y0 = 6500000.5;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 5; ++j) {
            Lattice.push_back(RPoint(x0 + i * 0.5, y0 + j * 0.5));
            if (i < 6 && j < 4) {
                const TRPoint a = RPoint(x0 + i * 0.5, y0 + j * 0.5), b = RPoint(a.x + 0.5, a.y),
                              c = RPoint(a.x + 0.5, a.y + 0.5), d = RPoint(a.x, a.y + 0.5);
                Squares.insert(KeyOf(a, b, d));
                Squares.insert(KeyOf(b, c, d));
            }
        }
    Check(Lattice, Squares, "lattice");

    // The twelve integer points on the circle of radius 5, the twelve on
    // that of radius sqrt(50), and the first ring without three of its
    // points (no longer symmetric about its centre, where the first point by
    // x, then y would do as well as the last), each ring alone, around a
    // centre at map coordinates.
    struct TRing {
        int R2;
        std::vector<std::pair<int, int>> Left;
        const char* Name;
    };
    for (const TRing& C : {TRing{25, {}, "ring of radius 5"}, TRing{50, {}, "ring of radius sqrt(50)"},
                           TRing{25, {{5, 0}, {0, 5}, {-4, -3}}, "ring of radius 5 with gaps"}}) {
        std::vector<TRPoint> Ring;
        for (int a = -7; a <= 7; ++a)
            for (int b = -7; b <= 7; ++b)
                if (a * a + b * b == C.R2 && std::find(C.Left.begin(), C.Left.end(), std::pair{a, b}) == C.Left.end())
                    Ring.push_back(RPoint(500000.0 + a, 6500000.0 + b));
        ASSERT_EQ(Ring.size(), 12u - C.Left.size());
        std::vector<TRPoint> Around = Ring;
        std::sort(Around.begin(), Around.end(), [](const TRPoint& p, const TRPoint& q) {
            return std::atan2(p.y - 6500000.0, p.x - 500000.0) < std::atan2(q.y - 6500000.0, q.x - 500000.0);
        });
        std::set<TKey> Ears;
        while (Around.size() > 3) {
            const auto Last = std::max_element(Around.begin(), Around.end(), [](const TRPoint& p, const TRPoint& q) {
                return p.x < q.x || (p.x == q.x && p.y < q.y);
            });
            const std::size_t k = std::size_t(Last - Around.begin()), n = Around.size();
            Ears.insert(KeyOf(Around[(k + n - 1) % n], Around[k], Around[(k + 1) % n]));
            Around.erase(Last);
        }
        Ears.insert(KeyOf(Around[0], Around[1], Around[2]));
        Check(Ring, Ears, C.Name);
    }
}

TEST(Triangulator, CancelledBuildsNothing)
{
    TDivConqTriangulator T;
    for (int i = 0; i < 100; ++i)
        T.AddPoint(i % 10, i / 10 + (i % 10) * 0.01, i);
    T.Cancel();
    auto M = T.Triangulate(true);
    EXPECT_EQ(M->Count(), 0);
    EXPECT_EQ(M->Points().Count(), 100);
}

namespace {

std::vector<TRPoint> RandomPositions(int n, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    std::uniform_real_distribution<double> U(0, 1000);
    std::vector<TRPoint> P(static_cast<std::size_t>(n));
    for (TRPoint& Q : P)
        Q = RPoint(U(Rng), U(Rng));
    return P;
}

} // namespace

// A point at NaN or infinity used to send the hull merge round for ever (or
// read before the coordinates): it is left out, counted and reported.
TEST(Triangulator, NonFinitePointsAreLeftOutAndCounted)
{
    constexpr double Inf = std::numeric_limits<double>::infinity();
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    const std::vector<TRPoint> Finite = RandomPositions(200, 7);
    const std::vector<std::vector<TRPoint>> Bad = {
        {{NaN, 500}}, {{500, NaN}}, {{Inf, 500}}, {{500, -Inf}}, {{-Inf, Inf}}, {{NaN, NaN}, {Inf, 1}, {2, -Inf}}};
    for (const std::vector<TRPoint>& B : Bad) {
        TDivConqTriangulator T;
        for (std::size_t i = 0; i < Finite.size(); ++i) {
            T.AddPoint(Finite[i].x, Finite[i].y, 0);
            if (i == 100)
                for (const TRPoint& P : B)
                    T.AddPoint(P.x, P.y, 0);
        }
        QStringList Warnings;
        T.Progress().OnMessage = [&](const QString& Text, TProgressMessageType Type) {
            if (Type == pmtWarning)
                Warnings << Text;
        };
        auto M = T.Triangulate(true);
        EXPECT_EQ(T.NonFinitePoints(), int(B.size()));
        EXPECT_EQ(M->Points().Count(), 200);
        ExpectValidDelaunay(*M, Finite);
        ASSERT_EQ(Warnings.size(), 1);
        EXPECT_TRUE(Warnings[0].startsWith(QString::number(B.size()))) << Warnings[0].toStdString();
    }
}

// Positions at 1e160 or 1e-180 read before the coordinate array through the
// predicates; now they are triangulated exactly, into the same mesh as the
// positions scaled back. A set spanning more orders than the exact tests
// hold is refused with a clear error.
TEST(Triangulator, HugeAndTinyMagnitudesTriangulateExactly)
{
    const std::vector<TRPoint> Pos = RandomPositions(200, 11);
    auto Reference = Triangulate(Pos);
    // Points closer than 1e-6 count as one: the tiny sets are triangulated
    // without that check.
    for (const int Exponent : {520, -600, 200, -170}) {
        TDivConqTriangulator T;
        for (const TRPoint& P : Pos)
            T.AddPoint(std::ldexp(P.x, Exponent), std::ldexp(P.y, Exponent), 0);
        auto M = T.Triangulate(Exponent > 0);
        ASSERT_EQ(M->Count(), Reference->Count()) << Exponent;
        for (int i = 0; i < M->Count(); ++i) {
            const auto A = M->GetTriangle(i)->Points(), B = Reference->GetTriangle(i)->Points();
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(std::ldexp(A[k]->X(), -Exponent), B[k]->X());
                EXPECT_EQ(std::ldexp(A[k]->Y(), -Exponent), B[k]->Y());
            }
        }
    }

    // Near the largest doubles, on the negative side too.
    std::vector<TRPoint> Big;
    for (const TRPoint& P : Pos)
        Big.push_back(RPoint(-1e305 + P.x * 1e302, 1e306 - P.y * 1e302));
    EXPECT_EQ(Triangulate(Big)->Count(), Reference->Count());

    // 1e-70 beside 1e70 is beyond any shift.
    const std::vector<TRPoint> Wide = {{1e-70, 0}, {1e70, 0}, {0, 1e70}, {1e70, 1e70}};
    try {
        Triangulate(Wide);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidArgument& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("för långt isär"))) << E.what();
    }
    // Three points need no test at all.
    EXPECT_EQ(Triangulate({{1e-70, 0}, {1e70, 0}, {0, 1e70}})->Count(), 1);
}

// A cancel at any moment of a run leaves a mesh of finished triangles that do
// not overlap.
TEST(Triangulator, CancelAtAnyMomentLeavesFinishedTriangles)
{
    const std::vector<TRPoint> Pos = RandomPositions(5000, 3);
    const int Full = Triangulate(Pos)->Count();
    for (const double At : {0.2, 0.5, 0.8}) {
        TDivConqTriangulator T;
        for (const TRPoint& P : Pos)
            T.AddPoint(P.x, P.y, 0);
        T.Progress().OnSet = [&](double Position) {
            if (Position >= At)
                T.Cancel();
        };
        auto M = T.Triangulate(false);
        EXPECT_GT(M->Count(), 0) << At;
        EXPECT_LT(M->Count(), Full) << At;
        std::set<std::pair<const TPointValue*, const TPointValue*>> Edges;
        for (const TTriangleMesh::TTriangle* Tri : *M) {
            EXPECT_GT(Predicates::Orient2D(Tri->P1->Pos(), Tri->P2->Pos(), Tri->P3->Pos()), 0);
            const auto C = Tri->Points();
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(Edges.insert({C[k], C[(k + 1) % 3]}).second) << "overlapping triangles";
        }
    }
}

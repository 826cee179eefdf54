// The polygon joiner: grids of triangles join into one clockwise outline, a
// ring round a hole into one bridged polygon, small cases (corner contact,
// degenerate pieces, tolerance, fans), reuse after a join, and random grids
// checked against their side-connected components.

#include "geometry/L_PolygonJoiner.h"

#include "foundation/L_Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using TTriangle = std::array<TRPoint, 3>;

// Positive for counterclockwise rings.
double SignedArea(const TGeometry* G)
{
    double s = 0;
    const int n = G->Count();
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        s += G->X(i) * G->Y(j) - G->X(j) * G->Y(i);
    }
    return s / 2;
}

// The two triangles of every unit square (x, y) of the list, the diagonal
// alternating, every other triangle given counterclockwise.
std::vector<TTriangle> SquareTriangles(const std::vector<std::pair<int, int>>& Squares)
{
    std::vector<TTriangle> T;
    for (const auto& [x, y] : Squares) {
        const TRPoint a{double(x), double(y)}, b{x + 1.0, double(y)}, c{x + 1.0, y + 1.0}, d{double(x), y + 1.0};
        if ((x + y) % 2 == 0) {
            T.push_back({a, b, c});
            T.push_back({a, d, c}); // clockwise
        } else {
            T.push_back({a, b, d});
            T.push_back({b, d, c}); // clockwise
        }
    }
    return T;
}

std::vector<std::pair<int, int>> GridSquares(int n)
{
    std::vector<std::pair<int, int>> S;
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
            S.emplace_back(x, y);
    return S;
}

// A joiner holding the triangles, shuffled first unless Seed is 0.
std::unique_ptr<TPolygonJoiner> Joined(std::vector<TTriangle> T, unsigned Seed)
{
    if (Seed > 0)
        std::shuffle(T.begin(), T.end(), std::mt19937(Seed));
    auto J = TPolygonJoiner::New();
    for (const TTriangle& t : T)
        J->Add(t[0], t[1], t[2]);
    return J;
}

using TSide = std::pair<std::pair<double, double>, std::pair<double, double>>;

// The sides of a ring, directed.
std::multiset<TSide> Sides(const TGeometry* G)
{
    std::multiset<TSide> S;
    const int n = G->Count();
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        S.insert({{G->X(i), G->Y(i)}, {G->X(j), G->Y(j)}});
    }
    return S;
}

// Removes the sides whose reverse is there too, pair by pair; returns how
// many pairs went.
int RemoveReversePairs(std::multiset<TSide>& S)
{
    int Pairs = 0;
    for (auto it = S.begin(); it != S.end();) {
        const auto rev = S.find({it->second, it->first});
        if (rev != S.end() && rev != it) {
            S.erase(rev);
            it = S.erase(it);
            ++Pairs;
        } else {
            ++it;
        }
    }
    return Pairs;
}

} // namespace

TEST(PolygonJoiner, TheEighteenTrianglesOfAThreeByThreeGridMakeOneTwelveCornerPolygon)
{
    const std::vector<TTriangle> T = SquareTriangles(GridSquares(3));
    ASSERT_EQ(T.size(), 18u);
    for (unsigned Seed : {0u, 1u, 2u}) {
        auto J = Joined(T, Seed);
        ASSERT_EQ(J->Count(), 1) << Seed;
        const TGeometry* G = J->Items(0);
        EXPECT_EQ(G->Shape(), gsPolygon);
        EXPECT_EQ(G->HeightDef(), hdRelative);
        ASSERT_EQ(G->Count(), 12) << Seed;
        EXPECT_TRUE(G->IsClockwise());
        EXPECT_DOUBLE_EQ(SignedArea(G), -9);
        // Every corner lies on the outline of the 3 x 3 square, the inner
        // grid points are gone, and no position is visited twice.
        std::set<std::pair<double, double>> Seen;
        for (const TGeoPoint& P : *G) {
            const double x = P.x, y = P.y, z = P.z;
            EXPECT_TRUE(x == 0 || x == 3 || y == 0 || y == 3) << x << "," << y;
            EXPECT_EQ(z, 0);
            Seen.insert({x, y});
        }
        EXPECT_EQ(Seen.size(), 12u);
    }
}

TEST(PolygonJoiner, ARingRoundAHoleBecomesOneBridgedPolygon)
{
    // A 4 x 4 block of unit squares without its 2 x 2 middle.
    std::vector<std::pair<int, int>> Squares;
    for (const auto& S : GridSquares(4))
        if (!(S.first >= 1 && S.first <= 2 && S.second >= 1 && S.second <= 2))
            Squares.push_back(S);
    const std::vector<TTriangle> T = SquareTriangles(Squares);
    for (unsigned Seed : {0u, 7u, 8u, 9u}) {
        auto J = Joined(T, Seed);
        ASSERT_EQ(J->Count(), 1) << Seed;
        const TGeometry* G = J->Items(0);
        EXPECT_DOUBLE_EQ(SignedArea(G), -(16.0 - 4.0)) << Seed;
        // The walk runs round both boundaries; one side is passed once in
        // each direction, and what is left is the outer boundary clockwise
        // and the hole's boundary counterclockwise.
        std::multiset<TSide> S = Sides(G);
        EXPECT_EQ(RemoveReversePairs(S), 1) << Seed;
        std::multiset<TSide> Expected;
        for (int i = 0; i < 4; ++i) {
            const double a = i, b = i + 1.0;
            Expected.insert({{0, a}, {0, b}});  // outer, clockwise
            Expected.insert({{a, 4}, {b, 4}});
            Expected.insert({{4, b}, {4, a}});
            Expected.insert({{b, 0}, {a, 0}});
        }
        for (int i = 1; i < 3; ++i) {
            const double a = i, b = i + 1.0;
            Expected.insert({{1, b}, {1, a}});  // hole, counterclockwise
            Expected.insert({{a, 1}, {b, 1}});
            Expected.insert({{3, a}, {3, b}});
            Expected.insert({{b, 3}, {a, 3}});
        }
        EXPECT_EQ(S, Expected) << Seed;
    }
}

TEST(PolygonJoiner, SmallCases)
{
    struct TCase {
        const char* Name;
        std::vector<std::vector<TRPoint>> Pieces;
        int Count;
        std::vector<int> Corners; // per result, in order of the results
    };
    const std::vector<TCase> Cases{
        {"two triangles on one side, one given counterclockwise",
         {{{0, 0}, {0, 1}, {1, 0}}, {{1, 0}, {0, 1}, {1, 1}}},
         1,
         {4}},
        {"touching at one corner only", {{{0, 0}, {0, 1}, {1, 0}}, {{1, 0}, {2, 1}, {2, 0}}}, 2, {3, 3}},
        {"sides overlapping without common corners",
         {{{0, 0}, {0, 1}, {2, 0}}, {{1, 0}, {3, 0}, {2, -1}}},
         2,
         {3, 3}},
        {"a repeated corner and a piece without area are dropped",
         {{{0, 0}, {0, 1}, {1, 0}}, {{5, 5}, {5, 5}, {6, 6}}, {{7, 7}, {8, 8}, {9, 9}}, {{0, 0}, {0, 0}, {0, 0}}},
         1,
         {3}},
        {"corners within 1e-6 are one point",
         {{{0, 0}, {0, 1}, {1, 0}}, {{1 + 4e-7, -5e-7}, {4e-7, 1 + 9e-7}, {1, 1}}},
         1,
         {4}},
        {"a quadrilateral and a pentagon",
         {{{0, 0}, {0, 2}, {2, 2}, {2, 0}}, {{2, 0}, {2, 2}, {3, 2}, {4, 1}, {3, 0}}},
         1,
         {7}},
        {"a piece whose corners fall together within the tolerance is dropped",
         {{{0, 0}, {5e-7, 0}, {0, 1}}, {{3, 3}, {3, 4}, {4, 3}}},
         1,
         {3}},
    };
    for (const TCase& C : Cases) {
        auto J = TPolygonJoiner::New();
        for (const auto& P : C.Pieces) {
            if (P.size() == 3)
                J->Add(P[0], P[1], P[2]);
            else if (P.size() == 4)
                J->Add(P[0], P[1], P[2], P[3]);
            else
                J->Add(P[0], P[1], P[2], P[3], P[4]);
        }
        ASSERT_EQ(J->Count(), C.Count) << C.Name;
        for (int i = 0; i < C.Count; ++i) {
            EXPECT_EQ(J->Items(i)->Count(), C.Corners[std::size_t(i)]) << C.Name << " #" << i;
            EXPECT_TRUE(J->Items(i)->IsClockwise()) << C.Name << " #" << i;
        }
    }
}

TEST(PolygonJoiner, AFanRoundAnInnerPointLosesThePoint)
{
    for (int n : {3, 5, 12, 2000}) {
        auto J = TPolygonJoiner::New();
        const auto Rim = [n](int i) {
            const double a = 2 * 3.141592653589793 * (i % n) / n;
            return TRPoint{10 * std::cos(a), 10 * std::sin(a)};
        };
        std::vector<int> Order(static_cast<std::size_t>(n));
        std::iota(Order.begin(), Order.end(), 0);
        std::shuffle(Order.begin(), Order.end(), std::mt19937(unsigned(n)));
        for (int i : Order)
            J->Add(TRPoint{0, 0}, Rim(i), Rim(i + 1));
        ASSERT_EQ(J->Count(), 1) << n;
        const TGeometry* G = J->Items(0);
        ASSERT_EQ(G->Count(), n) << n;
        bool OnEdge = false;
        EXPECT_TRUE(G->IsPointInside(TRPoint{0, 0}, OnEdge)) << n;
        EXPECT_FALSE(OnEdge) << n;
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(std::hypot(G->X(i), G->Y(i)), 10, 1e-9) << n;
        EXPECT_TRUE(G->IsClockwise());
    }
}

TEST(PolygonJoiner, CopiesGeometriesAndKeepsItsResultsUntilTheNextJoin)
{
    auto J = TPolygonJoiner::New();
    TGeometry Square(gsPolygon, hdAbsolute);
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}})
        Square.Add(x, y, 5, 2);
    J->Add(Square);
    TGeometry Line(gsPolyline, hdRelative);
    Line.Add(1, 0, 0, 0);
    Line.Add(2, 0, 0, 0);
    Line.Add(2, 1, 0, 0);
    J->Add(Line); // open: no area, dropped
    EXPECT_EQ(Square.Count(), 4);
    EXPECT_FALSE(Square.IsClockwise()); // the caller's copy is untouched

    ASSERT_EQ(J->Count(), 1);
    TGeometry* First = J->Items(0);
    EXPECT_EQ(First->HeightDef(), hdRelative);
    EXPECT_EQ(First->Z(0), 0);
    EXPECT_TRUE(First->IsClockwise());
    // A second read neither joins again nor replaces the results.
    EXPECT_EQ(J->Count(), 1);
    EXPECT_EQ(J->Items(0), First);

    EXPECT_THROW(J->Items(1), EArgumentOutOfRangeException);
    EXPECT_THROW(J->Items(-1), EArgumentOutOfRangeException);
    auto Unread = TPolygonJoiner::New();
    Unread->Add(TRPoint{0, 0}, TRPoint{0, 1}, TRPoint{1, 0});
    EXPECT_THROW(Unread->Items(0), EArgumentOutOfRangeException);
}

TEST(PolygonJoiner, CanBeUsedAgainAfterAJoin)
{
    const std::vector<TTriangle> T = SquareTriangles(GridSquares(3));
    auto J = TPolygonJoiner::New();
    // The left column first: one 1 x 3 polygon.
    for (std::size_t i = 0; i < 6; ++i)
        J->Add(T[i][0], T[i][1], T[i][2]);
    ASSERT_EQ(J->Count(), 1);
    EXPECT_DOUBLE_EQ(SignedArea(J->Items(0)), -3);
    // The right column, apart from the left one: two polygons.
    for (std::size_t i = 12; i < 18; ++i)
        J->Add(T[i][0], T[i][1], T[i][2]);
    ASSERT_EQ(J->Count(), 2);
    // The middle column joins all of it.
    for (std::size_t i = 6; i < 12; ++i)
        J->Add(T[i][0], T[i][1], T[i][2]);
    ASSERT_EQ(J->Count(), 1);
    EXPECT_EQ(J->Items(0)->Count(), 12);
    EXPECT_DOUBLE_EQ(SignedArea(J->Items(0)), -9);
}

TEST(PolygonJoiner, RandomGridsJoinIntoTheirSideConnectedRegions)
{
    // Squares of a grid kept at random, their triangles shuffled and added
    // as points or as geometries; corners jittered below the tolerance in
    // every other run. Each joined polygon
    // must be one side-connected region: its area, and its sides (bridges
    // taken out) exactly the region's boundary, clockwise.
#if defined(__SANITIZE_ADDRESS__)
    const int n = 20;
#else
    const int n = 60;
#endif
    for (unsigned Seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 Rng(Seed);
        std::bernoulli_distribution Keep(0.6);
        std::vector<std::pair<int, int>> Squares;
        std::vector<int> Id(std::size_t(n * n), -1);
        for (const auto& S : GridSquares(n))
            if (Keep(Rng)) {
                Id[std::size_t(S.first * n + S.second)] = int(Squares.size());
                Squares.push_back(S);
            }
        // Regions: squares connected through a common side.
        std::vector<int> Parent(Squares.size());
        std::iota(Parent.begin(), Parent.end(), 0);
        const auto Find = [&Parent](int i) {
            while (Parent[std::size_t(i)] != i)
                i = Parent[std::size_t(i)] = Parent[std::size_t(Parent[std::size_t(i)])];
            return i;
        };
        for (const auto& [x, y] : Squares) {
            const int a = Id[std::size_t(x * n + y)];
            if (x + 1 < n && Id[std::size_t((x + 1) * n + y)] >= 0)
                Parent[std::size_t(Find(a))] = Find(Id[std::size_t((x + 1) * n + y)]);
            if (y + 1 < n && Id[std::size_t(x * n + y + 1)] >= 0)
                Parent[std::size_t(Find(a))] = Find(Id[std::size_t(x * n + y + 1)]);
        }
        std::map<int, std::multiset<TSide>> Boundary;
        std::map<int, int> Size;
        const auto Kept = [&](int x, int y) { return x >= 0 && y >= 0 && x < n && y < n && Id[std::size_t(x * n + y)] >= 0; };
        for (const auto& [x, y] : Squares) {
            const int r = Find(Id[std::size_t(x * n + y)]);
            ++Size[r];
            const double X = x, Y = y;
            if (!Kept(x - 1, y))
                Boundary[r].insert({{X, Y}, {X, Y + 1}});
            if (!Kept(x, y + 1))
                Boundary[r].insert({{X, Y + 1}, {X + 1, Y + 1}});
            if (!Kept(x + 1, y))
                Boundary[r].insert({{X + 1, Y + 1}, {X + 1, Y}});
            if (!Kept(x, y - 1))
                Boundary[r].insert({{X + 1, Y}, {X, Y}});
        }

        std::vector<TTriangle> T = SquareTriangles(Squares);
        std::shuffle(T.begin(), T.end(), Rng);
        const bool Jitter = Seed % 2 == 0;
        std::uniform_real_distribution<double> Small(-3e-7, 3e-7);
        auto J = TPolygonJoiner::New();
        TGeometry G(gsPolygon, hdRelative);
        for (TTriangle t : T) {
            if (Jitter)
                for (TRPoint& p : t)
                    p = {p.x + Small(Rng), p.y + Small(Rng)};
            // Every other triangle as a geometry: both ways of adding must
            // agree on direction and corners.
            if (Rng() % 2 == 0) {
                J->Add(t[0], t[1], t[2]);
            } else {
                G.Clear();
                for (const TRPoint& p : t)
                    G.Add(p, 0, 0);
                J->Add(G);
            }
        }
        ASSERT_EQ(J->Count(), int(Boundary.size())) << Seed;
        std::set<std::multiset<TSide>> Expected;
        for (const auto& [r, B] : Boundary)
            Expected.insert(B);
        std::multiset<double> ExpectedAreas, Areas;
        for (const auto& [r, s] : Size)
            ExpectedAreas.insert(double(s));
        for (int i = 0; i < J->Count(); ++i) {
            const TGeometry* G = J->Items(i);
            const double A = SignedArea(G);
            ASSERT_LT(A, 0) << Seed;
            Areas.insert(std::round(-A * 1e4) / 1e4);
            if (!Jitter) {
                std::multiset<TSide> S = Sides(G);
                RemoveReversePairs(S);
                EXPECT_EQ(Expected.count(S), 1u) << Seed << " polygon " << i;
            }
        }
        EXPECT_EQ(Areas, ExpectedAreas) << Seed;
    }
}

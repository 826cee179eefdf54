// The polyline joiner: segments in every order, joins only at a line's last
// vertex, the vertex limit, repeated merges, and a long shuffled line.

#include "geometry/L_PolylineJoiner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <set>
#include <random>
#include <vector>

namespace {

std::vector<TRPoint> Vertices(const TGeometry* G)
{
    std::vector<TRPoint> V;
    for (int i = 0; i < G->Count(); ++i)
        V.push_back(G->GetPoint(i).Pos());
    return V;
}

// The vertex x values of a line along the x axis, in either direction made
// ascending.
std::vector<double> AscendingX(const TGeometry* G)
{
    std::vector<double> X;
    for (int i = 0; i < G->Count(); ++i)
        X.push_back(G->X(i));
    if (X.size() > 1 && X.front() > X.back())
        std::reverse(X.begin(), X.end());
    return X;
}

}  // namespace

TEST(PolylineJoiner, CollinearSegmentsInEveryOrderMakeOneLine)
{
    const std::array<std::array<TRPoint, 2>, 3> Segments{
        {{{{0, 0}, {1, 0}}}, {{{1, 0}, {2, 0}}}, {{{2, 0}, {3, 0}}}}};
    std::array<int, 3> Order{0, 1, 2};
    int Orders = 0;
    do {
        TPolylineJoiner J(-1);
        for (int k : Order)
            J.Add(Segments[std::size_t(k)][0], Segments[std::size_t(k)][1]);
        TGeometryList* L = J.Lines();
        ASSERT_EQ(L->Count(), 1);
        EXPECT_EQ(L->Items(0)->Shape(), gsPolyline);
        EXPECT_EQ(AscendingX(L->Items(0)), (std::vector<double>{0, 1, 2, 3}));
        ++Orders;
    } while (std::next_permutation(Order.begin(), Order.end()));
    EXPECT_EQ(Orders, 6);
}

TEST(PolylineJoiner, JoinsOnlyAtTheLastVertex)
{
    // A segment that ends where another ends is appended reversed.
    {
        TPolylineJoiner J(-1);
        J.Add(TRPoint{0, 0}, TRPoint{1, 0});
        J.Add(TRPoint{2, 0}, TRPoint{1, 0});
        ASSERT_EQ(J.Lines()->Count(), 1);
        EXPECT_EQ(AscendingX(J.Lines()->Items(0)), (std::vector<double>{0, 1, 2}));
    }
    // Two segments that meet only at their first vertices stay apart.
    {
        TPolylineJoiner J(-1);
        J.Add(TRPoint{1, 0}, TRPoint{0, 0});
        J.Add(TRPoint{1, 0}, TRPoint{2, 0});
        EXPECT_EQ(J.Lines()->Count(), 2);
    }
    // Three segments ending at one point: one joined line, one untouched.
    {
        TPolylineJoiner J(-1);
        J.Add(TRPoint{0, 0}, TRPoint{5, 5});
        J.Add(TRPoint{10, 0}, TRPoint{5, 5});
        J.Add(TRPoint{5, 10}, TRPoint{5, 5});
        TGeometryList* L = J.Lines();
        ASSERT_EQ(L->Count(), 2);
        const int Long = L->Items(0)->Count() == 3 ? 0 : 1;
        EXPECT_EQ(L->Items(Long)->Count(), 3);
        EXPECT_EQ(L->Items(1 - Long)->Count(), 2);
    }
}

TEST(PolylineJoiner, EndsWithinTheToleranceJoinAndTheAbsorbedVertexStays)
{
    TPolylineJoiner J(-1);
    TGeoPoint A, B, C, D;
    A.Create(0, 0, 1, 0, hdRelative);
    B.Create(1, 0, 2, 0, hdRelative);
    C.Create(1.0000005, 0, 7, 0.5, hdRelative);
    D.Create(2, 0, 3, 0, hdRelative);
    J.Add(A, B);
    J.Add(C, D);
    TGeometryList* L = J.Lines();
    ASSERT_EQ(L->Count(), 1);
    const TGeometry* G = L->Items(0);
    ASSERT_EQ(G->Count(), 3);
    EXPECT_DOUBLE_EQ(G->X(1), 1.0000005);
    EXPECT_DOUBLE_EQ(G->Z(1), 7);
    EXPECT_DOUBLE_EQ(G->G(1), 0.5);

    // AddList takes copies of lines with two vertices or more.
    TGeometryList Source(true);
    auto One = std::make_unique<TGeometry>(gsPolyline, hdRelative);
    One->Add(2, 0, 0, 0);
    Source.AddData(One.release(), 0);
    auto Two = std::make_unique<TGeometry>(gsPolyline, hdRelative);
    Two->Add(2, 0, 0, 0);
    Two->Add(3, 0, 0, 0);
    TGeometry* TwoRaw = Two.get();
    Source.AddData(Two.release(), 0);
    TPolylineJoiner K(-1);
    K.AddList(Source);
    K.Add(TRPoint{0, 0}, TRPoint{2, 0});
    ASSERT_EQ(K.Lines()->Count(), 1);
    EXPECT_EQ(K.Lines()->Items(0)->Count(), 3);
    EXPECT_EQ(TwoRaw->Count(), 2);   // the caller's line is untouched
}

TEST(PolylineJoiner, VertexLimitAndASecondBatchAfterAMerge)
{
    TPolylineJoiner Limited(3);
    for (int i = 0; i < 4; ++i)
        Limited.Add(TRPoint{double(i), 0}, TRPoint{double(i + 1), 0});
    // Each line stops taking segments once it has 3 vertices.
    for (int i = 0; i < Limited.Lines()->Count(); ++i)
        EXPECT_LE(Limited.Lines()->Items(i)->Count(), 3);
    EXPECT_EQ(Limited.Lines()->Count(), 2);

    TPolylineJoiner J(-1);
    J.Add(TRPoint{0, 0}, TRPoint{1, 0});
    J.Add(TRPoint{1, 0}, TRPoint{2, 0});
    ASSERT_EQ(J.Lines()->Count(), 1);
    J.Add(TRPoint{2, 0}, TRPoint{3, 0});
    J.Add(TRPoint{3, 0}, TRPoint{4, 0});
    ASSERT_EQ(J.Lines()->Count(), 1);
    EXPECT_EQ(AscendingX(J.Lines()->Items(0)), (std::vector<double>{0, 1, 2, 3, 4}));
    J.Clear();
    EXPECT_EQ(J.Lines()->Count(), 0);
}

TEST(PolylineJoiner, ALongShuffledLineJoinsIntoOne)
{
#if defined(__SANITIZE_ADDRESS__)
    const int n = 3000;
#else
    const int n = 30000;
#endif
    std::vector<int> Order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        Order[std::size_t(i)] = i;
    std::shuffle(Order.begin(), Order.end(), std::mt19937(5));
    const auto At = [](int i) { return TRPoint{i * 0.5, (i % 7) * 0.25}; };
    TPolylineJoiner J(-1);
    for (int i : Order)
        J.Add(At(i), At(i + 1));
    TGeometryList* L = J.Lines();
    ASSERT_EQ(L->Count(), 1);
    std::vector<TRPoint> V = Vertices(L->Items(0));
    ASSERT_EQ(int(V.size()), n + 1);
    if (V.front().x > V.back().x)
        std::reverse(V.begin(), V.end());
    for (int i = 0; i <= n; ++i)
        ASSERT_TRUE(V[std::size_t(i)].SameAs(At(i), 0)) << i;
}

namespace {

// The joining rule, written plainly: lines are vertex arrays that grow by
// copying, positions are exact. Referrers of a position in the order added.
struct TReferenceJoin {
    std::vector<std::vector<TGeoPoint>> Lines;
    std::vector<THeightDefinition> Defs;
    int MaxVertices = -1;

    using TKey = std::pair<double, double>;
    std::map<TKey, std::set<int>> Refs;
    static TKey Key(const TGeoPoint& P) { return TKey(double(P.x), double(P.y)); }
    void AddRefs(int i)
    {
        if (!Lines[std::size_t(i)].empty()) {
            Refs[Key(Lines[std::size_t(i)].front())].insert(i);
            Refs[Key(Lines[std::size_t(i)].back())].insert(i);
        }
    }
    void RemoveRefs(int i)
    {
        if (!Lines[std::size_t(i)].empty()) {
            Refs[Key(Lines[std::size_t(i)].front())].erase(i);
            Refs[Key(Lines[std::size_t(i)].back())].erase(i);
        }
    }
    bool Extend(int i)
    {
        auto& L = Lines[std::size_t(i)];
        if (L.size() < 2 || (MaxVertices > 2 && int(L.size()) >= MaxVertices))
            return false;
        const TKey R = Key(L.back());
        const std::set<int>& Users = Refs[R];
        if (Users.size() <= 1)
            return false;
        int Other = -1;
        for (int k : Users)
            if (k != i && !Lines[std::size_t(k)].empty()) {
                Other = k;
                break;
            }
        if (Other < 0)
            return false;
        auto& M = Lines[std::size_t(Other)];
        RemoveRefs(i);
        L.pop_back();
        std::vector<TGeoPoint> Added = M;
        if (Key(M.front()) != R)
            std::reverse(Added.begin(), Added.end());
        for (TGeoPoint P : Added) {
            P.SetHeightDef(Defs[std::size_t(i)]);
            L.push_back(P);
        }
        AddRefs(i);
        RemoveRefs(Other);
        M.clear();
        return true;
    }
    std::vector<std::vector<TGeoPoint>> Join()
    {
        for (int i = 0; i < int(Lines.size()); ++i)
            AddRefs(i);
        for (bool Joined = true; Joined;) {
            Joined = false;
            for (int i = 0; i < int(Lines.size());)
                if (Extend(i))
                    Joined = true;
                else
                    ++i;
        }
        std::vector<std::vector<TGeoPoint>> Result;
        for (const auto& L : Lines)
            if (!L.empty())
                Result.push_back(L);
        return Result;
    }
};

bool SameVertex(const TGeoPoint& A, const TGeoPoint& B)
{
    return A.x == B.x && A.y == B.y && A.z == B.z && A.g == B.g && A.HeightDef == B.HeightDef;
}

double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

// Branching points, rings, lines of several vertices in both directions,
// mixed height definitions and the vertex limit: the joiner gives exactly
// the lines of the plain rule.
TEST(PolylineJoiner, RandomNetworksMatchThePlainRule)
{
    std::mt19937 Rng(17);
    std::uniform_int_distribution<int> Coord(0, 5), Len(2, 4), Pick(0, 9);
    for (int Round = 0; Round < 300; ++Round) {
        SCOPED_TRACE(Round);
        const int Limit = Round % 3 == 0 ? -1 : 3 + Round % 5;
        TPolylineJoiner J(Limit);
        TReferenceJoin Ref;
        Ref.MaxVertices = Limit;
        const int n = 1 + Round % 40;
        for (int i = 0; i < n; ++i) {
            const THeightDefinition Def = Pick(Rng) < 2 ? hdAbsolute : (Pick(Rng) < 1 ? hdNoHeight : hdRelative);
            TGeometry G(gsPolyline, Def);
            const int m = Len(Rng);
            for (int k = 0; k < m; ++k)
                G.Add(Coord(Rng), Coord(Rng), Pick(Rng), Pick(Rng) < 2 ? NoGroundLevel : Pick(Rng));
            if (Pick(Rng) == 0)
                G.Add(G.First());   // a ring
            TGeometryList One(true);
            One.AddData(G.Clone().release(), 0);
            J.AddList(One);
            Ref.Lines.emplace_back(G.begin(), G.end());
            Ref.Defs.push_back(Def);
        }
        const auto Expected = Ref.Join();
        TGeometryList* Got = J.Lines();
        ASSERT_EQ(Got->Count(), int(Expected.size()));
        for (int i = 0; i < Got->Count(); ++i) {
            const TGeometry* G = Got->Items(i);
            ASSERT_EQ(G->Count(), int(Expected[std::size_t(i)].size())) << i;
            for (int k = 0; k < G->Count(); ++k)
                EXPECT_TRUE(SameVertex(G->GetPoint(k), Expected[std::size_t(i)][std::size_t(k)])) << i << " " << k;
        }
    }
}

// Collinear segments listed against the line's direction join in about the
// time they take in the line's order. Copying the growing line at each join
// costs n^2 / 2 vertex copies (5 * 10^9 here, minutes of processor time);
// joining in linear time takes at most 0.25 s of this thread's processor
// time in either order (the slowest run seen, at a load of four times the
// cores), so the limit of ten times the time in order is far from both.
TEST(PolylineJoiner, SegmentsAgainstTheLineDirectionAreNotQuadratic)
{
#if defined(__SANITIZE_ADDRESS__)
    const int n = 20000;
#else
    const int n = 100000;
#endif
    const auto Join = [n](bool Reverse) {
        TPolylineJoiner J(-1);
        for (int k = 0; k < n; ++k) {
            const int i = Reverse ? n - 1 - k : k;
            J.Add(TRPoint{double(i), 0}, TRPoint{double(i + 1), 0});
        }
        const double Start = CpuSeconds();
        EXPECT_EQ(J.Lines()->Count(), 1);
        EXPECT_EQ(J.Lines()->Items(0)->Count(), n + 1);
        EXPECT_EQ(AscendingX(J.Lines()->Items(0)).back(), n);
        return CpuSeconds() - Start;
    };
    const double InOrder = Join(false);
    const double Reversed = Join(true);
    EXPECT_LT(Reversed, 10 * InOrder + 0.5) << "in order " << InOrder << " s, reversed " << Reversed << " s";
}

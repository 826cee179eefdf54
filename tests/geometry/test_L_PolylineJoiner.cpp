// The polyline joiner: segments in every order, joins only at a line's last
// vertex, the vertex limit, repeated merges, and a long shuffled line.

#include "geometry/L_PolylineJoiner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

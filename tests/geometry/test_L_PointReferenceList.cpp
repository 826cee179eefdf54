// The point reference list: positions within the tolerance are one point
// reference, the two-phase build, cleaning, clearing, and a large random set
// against a scan.

#include "geometry/L_PointReferenceList.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using TIntRefs = TPointReferenceList<int>;

TEST(PointReferenceList, PositionsWithinTheToleranceShareOneReference)
{
    TIntRefs L(1e-6);
    L.Prepare({0, 0});
    L.Prepare({0, 0.0000005});
    L.Prepare({1, 1});
    L.Prepare({1, 1});
    EXPECT_EQ(L.Count(), 2);
    TIntRefs::TPointReference* A = L.Get({0, 0});
    EXPECT_EQ(L.Get({0, 0.0000009}), A);
    EXPECT_EQ(L.Count(), 2);
    // In x-then-y order.
    EXPECT_EQ(L.Items(0), A);
    EXPECT_DOUBLE_EQ(L.Items(1)->Point().x, 1);
    EXPECT_THROW(L.Items(2), EArgumentOutOfRangeException);

    // Referrers in ascending order, each once.
    L.Add({0, 0}, 5);
    L.Add({0, 0.0000001}, 2);
    TIntRefs::TPointReference* R = L.Add({0, 0}, 5);
    EXPECT_EQ(R, A);
    ASSERT_EQ(R->List().Count(), 2);
    EXPECT_EQ(R->List().Items(0), 2);
    EXPECT_EQ(R->List().Items(1), 5);
    L.Remove({0, 0}, 5);
    EXPECT_EQ(R->List().Count(), 1);
    EXPECT_EQ(R->List().ClassName(), QStringLiteral("TPointReferenceList<System.Integer>.TReferenceList"));
    EXPECT_EQ((TGenItemList<TRPoint, TIntRefs::TPointReference*>(false).ClassName()),
              QStringLiteral("TGenItemList<L_GeoTypes.TRPoint,"
                             "L_PointReferenceList.TPointReferenceList<System.Integer>.TPointReference>"));
}

TEST(PointReferenceList, CleanDropsEmptyReferencesAndClearAllowsPrepareAgain)
{
    TIntRefs L(1e-6);
    L.Prepare({3, 3});
    L.Add({3, 3}, 1);
    // A position never prepared gets an empty reference; Clean frees it.
    TIntRefs::TPointReference* New = L.Get({7, 7});
    EXPECT_EQ(New->List().Count(), 0);
    EXPECT_EQ(L.Count(), 2);
    L.Clean();
    EXPECT_EQ(L.Count(), 1);
    EXPECT_EQ(L.Items(0)->List().Items(0), 1);
    // The map still finds what it kept.
    EXPECT_EQ(L.Get({3, 3})->List().Count(), 1);

    EXPECT_THROW(L.Prepare({1, 1}), EInvalidOperation);
    L.Clear();
    EXPECT_NO_THROW(L.Prepare({1, 1}));
    L.Prepare({2, 2});
    EXPECT_EQ(L.Count(), 2);
    EXPECT_EQ(L.Get({3, 3})->List().Count(), 0);
}

TEST(PointReferenceList, ManyPositionsAgainstAScan)
{
    // Clusters of positions jittered well within the tolerance, announced in
    // random order, some twice; Get of any jittered copy finds the one
    // reference of its cluster.
#if defined(__SANITIZE_ADDRESS__)
    const int n = 5000;
#else
    const int n = 20000;
#endif
    std::mt19937_64 Rng(3);
    std::uniform_int_distribution<int> Grid(0, 999);
    std::uniform_real_distribution<double> Jitter(-2e-7, 2e-7);
    std::vector<TRPoint> Centres;
    for (int i = 0; i < n; ++i)
        Centres.push_back({Grid(Rng) * 0.5, Grid(Rng) * 0.5});
    TIntRefs L(1e-6);
    L.SetCapacity(2 * n);
    for (const TRPoint& C : Centres) {
        L.Prepare({C.x + Jitter(Rng), C.y + Jitter(Rng)});
        L.Prepare({C.x + Jitter(Rng), C.y + Jitter(Rng)});
    }
    std::vector<TRPoint> Distinct = Centres;
    std::sort(Distinct.begin(), Distinct.end(),
              [](const TRPoint& a, const TRPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    Distinct.erase(std::unique(Distinct.begin(), Distinct.end(),
                               [](const TRPoint& a, const TRPoint& b) { return a.x == b.x && a.y == b.y; }),
                   Distinct.end());
    ASSERT_EQ(L.Count(), int(Distinct.size()));
    for (int i = 0; i < L.Count(); ++i) {
        EXPECT_NEAR(L.Items(i)->Point().x, Distinct[std::size_t(i)].x, 1e-6);
        EXPECT_NEAR(L.Items(i)->Point().y, Distinct[std::size_t(i)].y, 1e-6);
    }
    for (int i = 0; i < n; ++i) {
        const TRPoint& C = Centres[std::size_t(i)];
        L.Add({C.x + Jitter(Rng), C.y + Jitter(Rng)}, i);
    }
    EXPECT_EQ(L.Count(), int(Distinct.size()));
    int Total = 0;
    for (int i = 0; i < L.Count(); ++i)
        Total += L.Items(i)->List().Count();
    EXPECT_EQ(Total, n);
}

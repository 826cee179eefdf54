// The quad tree: root placement and growth, division, refusals, removal and
// ownership, and every query kind against a brute-force scan of the same
// items.

#include "geometry/L_GenericQuad.h"
#include "geometry/L_RectGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using TIntQuad = TGenericQuadImplementation<int>;

std::unique_ptr<TIntQuad> NewIntQuad(int MaxItems = 32)
{
    return std::make_unique<TIntQuad>(false, MaxItems);
}

// Item -> ID of a result; fails the test when an item comes twice.
std::map<int, std::intptr_t> Pairs(const TGenItemList<int, std::intptr_t>& L)
{
    std::map<int, std::intptr_t> M;
    for (int i = 0; i < L.Count(); ++i)
        EXPECT_TRUE(M.emplace(L.Items(i), L.Data(i)).second) << "item " << L.Items(i) << " returned twice";
    return M;
}

std::set<int> ItemSet(const TGenItemList<int, std::intptr_t>& L)
{
    std::set<int> S;
    for (const auto& [Item, ID] : Pairs(L))
        S.insert(Item);
    return S;
}

void ExpectRect(const TRRect& R, double x1, double y1, double x2, double y2)
{
    EXPECT_NEAR(R.x1, x1, 1e-9);
    EXPECT_NEAR(R.y1, y1, 1e-9);
    EXPECT_NEAR(R.x2, x2, 1e-9);
    EXPECT_NEAR(R.y2, y2, 1e-9);
}

// Does the segment meet the (normalised) rectangle? Liang-Barsky clipping.
bool SegmentMeetsRect(const TRLine& L, const TRRect& R)
{
    double t0 = 0, t1 = 1;
    const double dx = L.P2.x - L.P1.x, dy = L.P2.y - L.P1.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {L.P1.x - R.x1, R.x2 - L.P1.x, L.P1.y - R.y1, R.y2 - L.P1.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
        } else {
            const double t = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
    }
    return t0 <= t1;
}

class TCounted : public TObject {
public:
    explicit TCounted(int* Freed) : FFreed(Freed) {}
    ~TCounted() override { ++*FFreed; }

private:
    int* FFreed;
};

class TBox : public TBoundedObject {
public:
    using TBoundedObject::TBoundedObject;
};

}  // namespace

template <> struct TGenListTypeName<TCounted*> {
    static QString Name() { return QStringLiteral("Test.TCounted"); }
};
template <> struct TGenListTypeName<TBox*> {
    static QString Name() { return QStringLiteral("Test.TBox"); }
};

TEST(GenericQuad, RootIsPlacedOnTheFirstItemAndGrowsTowardsLaterOnes)
{
    auto Q = NewIntQuad();
    ASSERT_TRUE(Q->Add(1, 0, 0, 0, 0, 11));
    const TQuad<int>* FirstRoot = Q->TopItem();
    ExpectRect(FirstRoot->Square(), -327.68, -327.68, 327.68, 327.68);

    ASSERT_TRUE(Q->Add(2, 1000, 0, 1000, 0, 22));
    const TQuad<int>* Root = Q->TopItem();
    ExpectRect(Root->Square(), -327.68, -327.68, 2293.76, 2293.76);
    EXPECT_EQ(Root->Depth(), 0);
    ASSERT_TRUE(Root->SubDivided());
    ExpectRect(Root->SubQuad(1)->Square(), -327.68, -327.68, 983.04, 983.04);
    EXPECT_EQ(Root->SubQuad(1)->SubQuad(1), FirstRoot);
    EXPECT_EQ(FirstRoot->Depth(), 2);
    // The new point sits in quarter 2 (lower right) of the root.
    ASSERT_EQ(Root->SubQuad(2)->OwnCount(), 1);
    EXPECT_EQ(Root->SubQuad(2)->OwnEntry(0).W->Item(), 2);

    // Growth to the left and downwards keeps the old root as quarter 3.
    auto L = NewIntQuad();
    ASSERT_TRUE(L->Add(1, 0, 0, 0, 0, 0));
    const TQuad<int>* Old = L->TopItem();
    ASSERT_TRUE(L->Add(2, -400, -400, -400, -400, 0));
    ExpectRect(L->TopItem()->Square(), -983.04, -983.04, 327.68, 327.68);
    EXPECT_EQ(L->TopItem()->SubQuad(3), Old);
    EXPECT_EQ(ItemSet(*L->ItemsInRect({-1000, -1000, 1000, 1000})), (std::set<int>{1, 2}));
}

TEST(GenericQuad, GrowthFarFromTheOriginKeepsEveryItem)
{
    // The quarters of a grown root are computed at the coordinates' magnitude,
    // where they differ from the old root by more than 1e-6.
    struct TCase {
        TRPoint First, Far;
    };
    const TCase Cases[] = {{{0, 0}, {3e11, -2e11}},
                           {{0, 0}, {-7.5e11, 9.1e11}},
                           {{0, 0}, {123456789.123, 0.5}},
                           {{1e11, -1e11}, {1e11 + 1000, -1e11 - 3000}},
                           {{-4.4e11, 2e9}, {-4.4e11 - 1e6, 2e9 + 77}}};
    for (const auto& [First, Far] : Cases) {
        auto Q = NewIntQuad();
        ASSERT_TRUE(Q->Add(1, First.x, First.y, First.x + 1, First.y + 1, 1));
        ASSERT_TRUE(Q->Add(2, Far.x, Far.y, Far.x + 10, Far.y + 10, 2));
        ASSERT_TRUE(Q->Add(3, Far.x + 5, Far.y + 5, Far.x + 6, Far.y + 6, 3));
        EXPECT_EQ(ItemSet(*Q->ItemsAtPoint(First.x + 0.5, First.y + 0.5)), (std::set<int>{1}));
        EXPECT_EQ(ItemSet(*Q->ItemsAtPoint(Far.x + 5.5, Far.y + 5.5)), (std::set<int>{2, 3}));
    }
    // Beyond the largest root an item that does not touch it is refused.
    auto Q = NewIntQuad();
    ASSERT_TRUE(Q->Add(1, 0, 0, 0, 0, 0));
    EXPECT_FALSE(Q->Add(2, 1e14, 1e14, 1e14, 1e14, 0));
    EXPECT_EQ(Q->Count(), 1);
}

TEST(GenericQuad, RefusedItemsChangeNothing)
{
    const double Inf = std::numeric_limits<double>::infinity();
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    struct TCase {
        TRRect R;
        bool Taken;
    };
    const TCase Cases[] = {
        {{0, 0, 1000000, 10}, true},           // 1,000,000 itself is taken
        {{5, 1000000, 0, 0}, true},            // corners in any order
        {{0, 0, 1000000.001, 10}, false},
        {{0, 0, 10, 1000001}, false},
        {{0, 0, Inf, 1}, false},
        {{NaN, 0, 1, 1}, false},
        {{0, -Inf, 1, 1}, false},
    };
    for (const TCase& C : Cases) {
        auto Q = NewIntQuad();
        EXPECT_EQ(Q->Add(7, C.R, 0), C.Taken) << C.R.x1 << " " << C.R.y1 << " " << C.R.x2 << " " << C.R.y2;
        EXPECT_EQ(Q->Count(), C.Taken ? 1 : 0);
        EXPECT_EQ(Q->TopItem() != nullptr, C.Taken);
    }
}

TEST(GenericQuad, LeavesDivideAtMaxItemsAndStopBelowTheSmallestWidth)
{
    auto Q = NewIntQuad(32);
    // 32 points spread over the lower-left quarter stay in the root; the 33rd
    // divides it.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(Q->Add(i, -300 + i, -300, -300 + i, -300, i));
    EXPECT_FALSE(Q->TopItem()->SubDivided());
    EXPECT_EQ(Q->TopItem()->OwnCount(), 32);
    ASSERT_TRUE(Q->Add(32, 100, 100, 100, 100, 32));
    ASSERT_TRUE(Q->TopItem()->SubDivided());
    EXPECT_EQ(Q->TopItem()->OwnCount(), 0);
    EXPECT_EQ(Q->TopItem()->SubQuad(1)->OwnCount(), 32);
    EXPECT_EQ(Q->TopItem()->SubQuad(3)->OwnCount(), 1);

    // 40 items at one point on no node border end in a node narrower than
    // 0.32 that keeps all 40.
    auto P = NewIntQuad(32);
    const TRPoint At{0.01, 0.02};
    ASSERT_TRUE(P->Add(100, 5, 5, 5, 5, 0));   // the root is centred on (5, 5)
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(P->Add(i, At.x, At.y, At.x, At.y, i));
    const TQuad<int>* N = P->TopItem();
    while (N->SubDivided()) {
        const TQuad<int>* Next = nullptr;
        for (int k = 1; k <= 4; ++k)
            if (N->SubQuad(k)->Square().ContainsPoint(At))
                Next = N->SubQuad(k);
        ASSERT_NE(Next, nullptr);
        EXPECT_EQ(Next->Depth(), N->Depth() + 1);
        N = Next;
    }
    EXPECT_LT(N->Square().Width(), 0.32);
    EXPECT_EQ(N->OwnCount(), 40);
    EXPECT_EQ(P->ItemsAtPoint(At)->Count(), 40);
}

TEST(GenericQuad, ItemsHeldBySeveralNodesAreReturnedOnce)
{
    auto Q = NewIntQuad(1);
    ASSERT_TRUE(Q->Add(1, 0, 0, 0, 0, 10));
    ASSERT_TRUE(Q->Add(2, 1, 1, 1, 1, 20));
    // (0, 0) is the centre of the root: on the border of all four quarters.
    ASSERT_TRUE(Q->TopItem()->SubDivided());
    int Holders = 0;
    for (int k = 1; k <= 4; ++k)
        for (int i = 0; i < Q->TopItem()->SubQuad(k)->OwnCount(); ++i)
            Holders += Q->TopItem()->SubQuad(k)->OwnEntry(i).W->Item() == 1;
    EXPECT_GE(Holders, 2);
    EXPECT_EQ(Pairs(*Q->ItemsAtPoint(0, 0)), (std::map<int, std::intptr_t>{{1, 10}}));
    EXPECT_EQ(Pairs(*Q->ItemsInRect({-5, -5, 5, 5})), (std::map<int, std::intptr_t>{{1, 10}, {2, 20}}));

    // A point on an edge of an item's rectangle finds it; so does the rectangle
    // itself for the completely-in query.
    auto R = NewIntQuad();
    ASSERT_TRUE(R->Add(5, 10, 20, 0, 0, 0));
    EXPECT_EQ(R->ItemsAtPoint(10, 7)->Count(), 1);
    EXPECT_EQ(R->ItemsAtPoint(0, 0)->Count(), 1);
    EXPECT_EQ(R->ItemsAtPoint(10.001, 7)->Count(), 0);
    EXPECT_EQ(R->ItemsCompletelyInRect({0, 0, 10, 20})->Count(), 1);
    EXPECT_EQ(R->ItemsCompletelyInRect({0, 0, 10, 19.99})->Count(), 0);
}

TEST(GenericQuad, EveryQueryOnAnEmptyTreeGivesAnEmptyList)
{
    std::unique_ptr<TGenericQuad<int>> Q = TGenericQuad<int>::New(false, 32);
    const TRLine Line{{0, 0}, {10, 10}};
    std::vector<TGenericQuad<int>::TResult> Results;
    Results.push_back(Q->ItemsNearest({0, 0}, 10));
    Results.push_back(Q->ItemsCompletelyInRect({0, 0, 1, 1}));
    Results.push_back(Q->ItemsInRect({0, 0, 1, 1}));
    Results.push_back(Q->ItemsInCircle(0, 0, 5));
    Results.push_back(Q->ItemsAtPoint(0, 0));
    Results.push_back(Q->ItemsOnRay(0, 0, 1));
    Results.push_back(Q->ItemsOnRay(0, 0, 1, 10));
    Results.push_back(Q->ItemsOnLine(Line));
    Results.push_back(Q->ItemsCloseToLine(Line, 3));
    Results.push_back(Q->ItemsInWedge(0, 0, 1, 1, 10));
    Results.push_back(Q->ItemsInView({0, 0}, 0, 1, 2, 10));
    for (const auto& R : Results) {
        ASSERT_NE(R, nullptr);
        EXPECT_EQ(R->Count(), 0);
    }
    Q->Remove(3);
    int Index = 5;
    EXPECT_FALSE(Q->ItemExists(3, Index));
    EXPECT_EQ(Index, -1);
    EXPECT_THROW(Q->Items(0), EArgumentOutOfRangeException);
}

TEST(GenericQuad, RemoveTakesOutEveryEntryOfTheItem)
{
    auto Q = NewIntQuad(2);
    ASSERT_TRUE(Q->Add(7, 0, 0, 1, 1, 1));
    ASSERT_TRUE(Q->Add(7, 50, 50, 51, 51, 2));   // the same item twice
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(Q->Add(100 - i, i * 3.0, 0, i * 3.0 + 1, 1, i));
    EXPECT_EQ(Q->Count(), 22);
    const auto Both = Q->ItemsInRect({-1, -1, 60, 60});
    EXPECT_EQ(Both->Count(), 22);   // both entries of 7 come back, as two pairs
    EXPECT_EQ(Both->NumberOfItems(7), 2);

    // Items are read in item order; ItemExists gives the position.
    EXPECT_EQ(Q->Items(0), 7);
    EXPECT_EQ(Q->Items(1), 7);
    EXPECT_EQ(Q->Items(21), 100);
    int Index = -1;
    EXPECT_TRUE(Q->ItemExists(81, Index));
    EXPECT_EQ(Index, 2);

    Q->Remove(7);
    Q->Remove(12345);   // absent: nothing changes
    EXPECT_EQ(Q->Count(), 20);
    EXPECT_EQ(Q->ItemsInRect({-1, -1, 60, 60})->NumberOfItems(7), 0);
    EXPECT_FALSE(Q->ItemExists(7, Index));
    EXPECT_EQ(Index, -1);
    // Entries added after the index was ordered are found too.
    ASSERT_TRUE(Q->Add(3, 200, 200, 201, 201, 9));
    EXPECT_EQ(Q->Items(0), 3);
    Q->Remove(*Q->ItemsInRect({-1, -1, 29.5, 30}));   // items 100 down to 91
    EXPECT_EQ(ItemSet(*Q->ItemsInRect({-1000, -1000, 1000, 1000})),
              (std::set<int>{3, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81}));
    EXPECT_EQ(Q->Count(), 11);
}

TEST(GenericQuad, AnOwningTreeHoldsEachItemOnceAndFreesIt)
{
    int Freed = 0;
    {
        auto Q = TGenericQuad<TCounted*>::New(true, 4);
        std::vector<TCounted*> Items;
        for (int i = 0; i < 10; ++i) {
            Items.push_back(new TCounted(&Freed));
            ASSERT_TRUE(Q->Add(Items.back(), i, i, i + 1, i + 1, i));
        }
        // A second entry of a held item is refused and leaves no trace.
        EXPECT_FALSE(Q->Add(Items[3], 100, 100, 101, 101, 99));
        EXPECT_EQ(Q->Count(), 10);
        EXPECT_EQ(Q->ItemsAtPoint(100.5, 100.5)->Count(), 0);
        Q->Remove(Items[3]);
        EXPECT_EQ(Freed, 1);
        EXPECT_EQ(Q->Count(), 9);
        EXPECT_EQ(Q->ItemsAtPoint(3.5, 3.5)->Count(), 0);
    }
    EXPECT_EQ(Freed, 10);

    // A non-owning tree frees nothing.
    TCounted Kept(&Freed);
    {
        auto Q = TGenericQuad<TCounted*>::New(false, 4);
        ASSERT_TRUE(Q->Add(&Kept, 0, 0, 1, 1, 0));
        Q->Remove(&Kept);
        ASSERT_TRUE(Q->Add(&Kept, 0, 0, 1, 1, 0));
    }
    EXPECT_EQ(Freed, 10);
}

TEST(GenericQuad, GenericItemsBringTheirOwnBounds)
{
    TBox A({0, 0, 10, 10}), B({20, 20, 30, 30});
    auto Q = TGenericQuad<TBox*>::New(false, 32);
    ASSERT_TRUE(Q->AddGeneric(&A, 1));
    ASSERT_TRUE(Q->AddGeneric(&B, 2));
    const auto R = Q->ItemsInRect({25, 25, 26, 26});
    ASSERT_EQ(R->Count(), 1);
    EXPECT_EQ(R->Items(0), &B);
    EXPECT_EQ(R->Data(0), 2);
    // Integer items have no bounds of their own.
    EXPECT_FALSE(NewIntQuad()->AddGeneric(5, 0));
    // The bound tests of an item.
    EXPECT_TRUE(A.InCircle(12, 5, 2.01));
    EXPECT_FALSE(A.InCircle(20, 20, 2));   // outside the square around the circle
    EXPECT_TRUE(A.OnRay(-5, 5, 0, 5.01));
    EXPECT_FALSE(A.OnRay(-5, 5, GeoPi, 100));
    EXPECT_DOUBLE_EQ(TBox({0, 0, 3, -7}).MaxWidth(), 7);
    using TNodeList = TGenItemList<int, TBoundedItem<int>*>;
    EXPECT_EQ(TNodeList(false).ClassName(),
              QStringLiteral("TGenItemList<System.Integer,GenericQuadImplementation.TBoundedItem<System.Integer>>"));
}

TEST(GenericQuad, RaysAndWedges)
{
    auto Q = NewIntQuad(4);
    // A row of unit squares along the x axis, 0..9 at x = 10 i.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Q->Add(i, 10.0 * i, 0, 10.0 * i + 1, 1, i));
    ASSERT_TRUE(Q->Add(50, 0, 50, 1, 51, 50));

    // The ray without a length reaches to the end of the tree, ahead only.
    EXPECT_EQ(ItemSet(*Q->ItemsOnRay(35, 0.5, 0)), (std::set<int>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(ItemSet(*Q->ItemsOnRay(35, 0.5, 0, 20)), (std::set<int>{4, 5}));
    EXPECT_EQ(ItemSet(*Q->ItemsOnLine({{0.5, -5}, {0.5, 60}})), (std::set<int>{0, 50}));
    EXPECT_EQ(ItemSet(*Q->ItemsCloseToLine({{0.5, 10}, {90.5, 10}}, 9)), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Q->ItemsCloseToLine({{0.5, 10}, {90.5, 10}}, 8)->Count(), 0);

    // A wedge looking up from (0.5, -10): the limits 0 mean no limit, and the
    // item holding the apex always comes back.
    EXPECT_EQ(ItemSet(*Q->ItemsInWedge(0.5, -10, GeoPi / 2, 0.1, 0, 0)), (std::set<int>{0, 50}));
    EXPECT_EQ(ItemSet(*Q->ItemsInWedge(0.5, -10, GeoPi / 2, 0.1, 30)), (std::set<int>{0}));
    EXPECT_EQ(ItemSet(*Q->ItemsInWedge(0.5, -10, GeoPi / 2, 0.1, 30, 0)), (std::set<int>{50}));
    EXPECT_EQ(ItemSet(*Q->ItemsInWedge(90.5, 0.5, GeoPi / 2, 0.1, 0, 0)), (std::set<int>{9}));
    // The view from (45, -10) between 60 and 120 degrees sees 4 and 5 only.
    EXPECT_EQ(ItemSet(*Q->ItemsInView({45, -10}, GeoPi / 3, GeoPi * 2 / 3, 20)), (std::set<int>{4, 5}));
    EXPECT_EQ(ItemSet(*Q->ItemsInView({45, -10}, GeoPi / 3, GeoPi * 2 / 3, 5, 0)), (std::set<int>{4, 5}));
    EXPECT_EQ(Q->ItemsInView({45, -10}, GeoPi / 3, GeoPi * 2 / 3, 13, 0)->Count(), 0);
}

TEST(GenericQuad, NearestSearch)
{
    auto Q = NewIntQuad();
    ASSERT_TRUE(Q->Add(1, 0, 0, 0, 0, 0));
    ASSERT_TRUE(Q->Add(2, 200, 0, 200, 0, 0));
    // MaxDistance below 1 searches up to 100000.
    EXPECT_EQ(ItemSet(*Q->ItemsNearest({190, 0}, 0.5)), (std::set<int>{2}));
    // The search stops at the distance within which item 2 surely lies.
    EXPECT_EQ(ItemSet(*Q->ItemsNearest({50000, 0}, 0.5)), (std::set<int>{2}));
    EXPECT_EQ(ItemSet(*Q->ItemsNearest({100, 0}, 0)), (std::set<int>{1, 2}));
    // Nothing within MaxDistance: empty.
    EXPECT_EQ(Q->ItemsNearest({100, 100}, 50)->Count(), 0);
}

// Seeded random rectangles: rectangle queries equal a scan (each item once,
// with its ID); circle and line queries hold every item the exact test finds
// and nothing the bounding-circle test rejects; the nearest search holds the
// nearest items, also at node borders; all of it again after removing a third
// of the items. Far from the origin the root grows through squares whose
// borders are subject to rounding.
void CheckRandomItems(int n, int nq, TRPoint Origin, unsigned Seed)
{
    std::mt19937_64 Rng(Seed);
    std::uniform_real_distribution<double> Pos(-5000, 5000), Size(0, 1), Unit(0, 1);
    const auto RandomPoint = [&] { return TRPoint{Origin.x + Pos(Rng), Origin.y + Pos(Rng)}; };
    std::vector<TRRect> Items(static_cast<std::size_t>(n));
    auto Q = NewIntQuad();
    for (int i = 0; i < n; ++i) {
        // Mostly small items, some large, a few points; corners in any order.
        const double s = Size(Rng);
        const double w = s < 0.05 ? 0 : (s < 0.9 ? 40 * Unit(Rng) : 2000 * Unit(Rng));
        const double h = s < 0.05 ? 0 : (s < 0.9 ? 40 * Unit(Rng) : 2000 * Unit(Rng));
        const TRPoint P = RandomPoint();
        Items[std::size_t(i)] = Unit(Rng) < 0.5 ? TRRect{P.x, P.y, P.x + w, P.y + h} : TRRect{P.x + w, P.y, P.x, P.y + h};
        ASSERT_TRUE(Q->Add(i, Items[std::size_t(i)], 1000 + i));
        Items[std::size_t(i)].Normalize();
    }
    std::vector<bool> Live(std::size_t(n), true);

    const auto Check = [&](const char* Stage) {
        SCOPED_TRACE(Stage);
        for (int k = 0; k < nq; ++k) {
            const TRPoint C = RandomPoint();
            const double Rad = 300 * Unit(Rng);
            const TRRect A{C.x, C.y, C.x + 600 * Unit(Rng) - 300, C.y + 600 * Unit(Rng) - 300};
            const TRLine Line{C, {C.x + 1500 * Unit(Rng) - 750, C.y + 1500 * Unit(Rng) - 750}};
            const TRay Ray = TRay::Create(Line);
            std::map<int, std::intptr_t> InRect, Inside;
            std::set<int> CircleExact, CircleBound, LineExact, LineBound;
            for (int i = 0; i < n; ++i) {
                if (!Live[std::size_t(i)])
                    continue;
                const TRRect& R = Items[std::size_t(i)];
                if (R.Intersects(A))
                    InRect[i] = 1000 + i;
                if (A.ContainsRect(R))
                    Inside[i] = 1000 + i;
                if (R.DistanceTo(C) <= Rad)
                    CircleExact.insert(i);
                if (TGenericQuadItem::RectInCircle(R, C, Rad))
                    CircleBound.insert(i);
                if (SegmentMeetsRect(Line, R))
                    LineExact.insert(i);
                if (TGenericQuadItem::RectOnRay(R, Ray))
                    LineBound.insert(i);
            }
            ASSERT_EQ(Pairs(*Q->ItemsInRect(A)), InRect);
            ASSERT_EQ(Pairs(*Q->ItemsCompletelyInRect(A)), Inside);
            const std::set<int> Circle = ItemSet(*Q->ItemsInCircle(C, Rad));
            const std::set<int> OnLine = ItemSet(*Q->ItemsOnLine(Line));
            ASSERT_TRUE(std::includes(Circle.begin(), Circle.end(), CircleExact.begin(), CircleExact.end()));
            ASSERT_TRUE(std::includes(CircleBound.begin(), CircleBound.end(), Circle.begin(), Circle.end()));
            ASSERT_TRUE(std::includes(OnLine.begin(), OnLine.end(), LineExact.begin(), LineExact.end()));
            ASSERT_TRUE(std::includes(LineBound.begin(), LineBound.end(), OnLine.begin(), OnLine.end()));
        }

        // Nearest: random points and points on the borders of nodes (the
        // root's square split in halves down to 1/64).
        const TRRect Root = Q->TopItem()->Square();
        std::vector<TRPoint> Probes;
        for (int k = 0; k < nq; ++k) {
            const int Div = 1 << (1 + k % 6);
            const double Step = Root.Width() / Div;
            const double x = Root.x1 + Step * double(1 + Rng() % unsigned(Div - 1));
            const double y = Root.y1 + Step * double(1 + Rng() % unsigned(Div - 1));
            const TRPoint P = RandomPoint();
            Probes.push_back(P);
            Probes.push_back(k % 3 == 0 ? TRPoint{x, y} : (k % 3 == 1 ? TRPoint{x, P.y} : TRPoint{P.x, y}));
        }
        std::vector<double> Dist(std::size_t(n), 0.0);
        for (const TRPoint& P : Probes) {
            double Best = std::numeric_limits<double>::max();
            for (int i = 0; i < n; ++i) {
                if (!Live[std::size_t(i)])
                    continue;
                Dist[std::size_t(i)] = Items[std::size_t(i)].DistanceTo(P);
                Best = std::min(Best, Dist[std::size_t(i)]);
            }
            const std::set<int> Found = ItemSet(*Q->ItemsNearest(P, 0));
            for (int i = 0; i < n; ++i) {
                if (Live[std::size_t(i)] && Dist[std::size_t(i)] <= Best) {
                    ASSERT_TRUE(Found.count(i)) << "nearest item " << i << " missed at " << P.x << ", " << P.y;
                }
            }
        }
    };
    Check("all items");
    for (int i = 0; i < n; i += 3) {
        Q->Remove(i);
        Live[std::size_t(i)] = false;
    }
    EXPECT_EQ(Q->Count(), n - (n + 2) / 3);
    Check("a third removed");
}

TEST(GenericQuad, RandomItemsAgainstBruteForce)
{
#if defined(__SANITIZE_ADDRESS__)
    const int Scale = 5;
#else
    const int Scale = 1;
#endif
    CheckRandomItems(20000 / Scale, 100 / Scale, {0, 0}, 12);
    CheckRandomItems(4000 / Scale, 60 / Scale, {3e9, -7e10}, 13);
}

TEST(GenericQuad, PointsOnTheClosedBoundsOfAnItemFindIt)
{
    {
        auto Q = NewIntQuad();
        ASSERT_TRUE(Q->Add(1, 0.1, 0.1, 0.2, 0.4, 0));
        for (const TRPoint P : {TRPoint{0.1, 0.4}, TRPoint{0.2, 0.4}, TRPoint{0.1, 0.1}, TRPoint{0.2, 0.1},
                                TRPoint{0.15, 0.4}, TRPoint{0.2, 0.3}})
            EXPECT_EQ(Q->ItemsAtPoint(P)->Count(), 1) << P.x << ", " << P.y;
    }
    // Every corner and a point on every side of random items, at the origin
    // and at map coordinates.
    for (const TRPoint Origin : {TRPoint{0, 0}, TRPoint{5e5, 6.5e6}}) {
        std::mt19937_64 Rng(21);
        std::uniform_real_distribution<double> Pos(0, 1000), Size(0, 5), Unit(0, 1);
        auto Q = NewIntQuad();
        std::vector<TRRect> Items;
        for (int i = 0; i < 2500; ++i) {
            const double x = Origin.x + Pos(Rng), y = Origin.y + Pos(Rng);
            Items.push_back({x, y, x + Size(Rng), y + Size(Rng)});
            ASSERT_TRUE(Q->Add(i, Items.back(), i));
        }
        int Missed = 0;
        for (int i = 0; i < int(Items.size()); ++i) {
            const TRRect& R = Items[std::size_t(i)];
            const double t = Unit(Rng);
            const TRPoint OnBounds[] = {R.LowerLeft(), R.UpperLeft(), R.UpperRight(), R.LowerRight(),
                                        {R.x1 + t * (R.x2 - R.x1), R.y2}, {R.x2, R.y1 + t * (R.y2 - R.y1)}};
            for (const TRPoint& P : OnBounds)
                Missed += ItemSet(*Q->ItemsAtPoint(P)).count(i) == 0;
        }
        EXPECT_EQ(Missed, 0) << "at " << Origin.x << ", " << Origin.y;
    }
}

TEST(GenericQuad, AnItemTheQuartersRefuseStaysInTheParent)
{
    // The target is exactly twice as wide as a quarter of the node it falls
    // in, and the two quarters' widths round apart.
    auto Q = NewIntQuad(1);
    ASSERT_TRUE(Q->Add(1, 1600.24, 1066.8, 1600.24, 1066.8, 1));
    ASSERT_TRUE(Q->Add(2, 2150, 1950, 2150.1, 1950.1, 2));
    ASSERT_TRUE(Q->Add(3, 2127.2, 1963.52, 2147.68, 1978.72, 3));
    ASSERT_TRUE(Q->Add(4, 2150.2, 1950.2, 2150.3, 1950.3, 4));
    EXPECT_EQ(ItemSet(*Q->ItemsAtPoint(2138.24, 1966.24)), (std::set<int>{3}));
    EXPECT_EQ(ItemSet(*Q->ItemsInRect({2138, 1966, 2138.5, 1966.5})), (std::set<int>{3}));
    EXPECT_EQ(ItemSet(*Q->ItemsAtPoint(2130, 1970)), (std::set<int>{3}));

    // Items as wide as nodes of many sizes, at many places: every point inside
    // an item finds it.
    for (const TRPoint Origin : {TRPoint{1600.24, 1066.8}, TRPoint{5e5 + 0.37, 6.5e6 - 0.11}, TRPoint{-3.3e4, 17.17}}) {
        std::mt19937_64 Rng(31);
        std::uniform_real_distribution<double> Pos(0, 2000), Unit(0, 1);
        auto T = NewIntQuad(1);
        ASSERT_TRUE(T->Add(-1, Origin.x, Origin.y, Origin.x, Origin.y, 0));
        std::vector<TRRect> Items;
        for (int i = 0; i < 3000; ++i) {
            const double w = 655.36 / double(1 << (2 + Rng() % 6));
            const double x = Origin.x + Pos(Rng), y = Origin.y + Pos(Rng);
            Items.push_back({x, y, x + w, y + w * Unit(Rng)});
            ASSERT_TRUE(T->Add(i, Items.back(), i));
        }
        int Missed = 0;
        for (int i = 0; i < int(Items.size()); ++i) {
            const TRRect& R = Items[std::size_t(i)];
            for (int k = 0; k < 4; ++k) {
                const TRPoint P{R.x1 + Unit(Rng) * (R.x2 - R.x1), R.y1 + Unit(Rng) * (R.y2 - R.y1)};
                Missed += ItemSet(*T->ItemsAtPoint(P)).count(i) == 0;
                Missed += ItemSet(*T->ItemsInRect({P.x, P.y, P.x, P.y})).count(i) == 0;
            }
        }
        EXPECT_EQ(Missed, 0) << "at " << Origin.x << ", " << Origin.y;
    }
}

TEST(GenericQuad, DivisionStopsWhereTheMiddleRoundsOntoABorder)
{
    // Far from the origin a node's middle rounds onto its border long before
    // the node is narrower than 0.32.
    for (const double M : {2.25e15, 1e16, 3e17}) {
        auto Q = NewIntQuad(32);
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(Q->Add(i, M, M, M, M, i)) << M;
        EXPECT_EQ(Q->Count(), 40);
        EXPECT_EQ(Q->ItemsAtPoint(M, M)->Count(), 40) << M;
        EXPECT_EQ(Q->ItemsInRect({M - 1e4, M - 1e4, M + 1e4, M + 1e4})->Count(), 40) << M;
        // A second place nearby, within the root or beyond it.
        const double N = M + 1e5;
        bool Taken = false;
        EXPECT_NO_THROW(Taken = Q->Add(99, N, N, N, N, 99)) << M;
        if (Taken) {
            EXPECT_EQ(ItemSet(*Q->ItemsAtPoint(N, N)), (std::set<int>{99})) << M;
        }
    }
    // Where the first root rounds to a point the items are refused cleanly.
    auto Q = NewIntQuad(32);
    int Taken = 0;
    for (int i = 0; i < 40; ++i)
        EXPECT_NO_THROW(Taken += Q->Add(i, 1e19, 1e19, 1e19, 1e19, i));
    EXPECT_NO_THROW(Taken += Q->Add(99, 1e19 + 1e6, 1e19, 1e19 + 1e6, 1e19, 99));
    EXPECT_EQ(Q->Count(), Taken);
    EXPECT_EQ(Q->ItemsInRect({0, 0, 2e19, 2e19})->Count(), Taken);
}

// The grid of rectangles answers by the same tests; a query far outside the
// grid, with a huge or infinite reach or with a position that is not a
// number lands in the end cells instead of overflowing a cell index.
TEST(RectGrid, FarHugeAndNonNumberQueries)
{
    // Nine unit squares in a row, 10 m apart, near map coordinates.
    const double X = 5e5, Y = 6.5e6;
    std::vector<TRRect> Rects;
    std::vector<int> All;
    for (int i = 0; i < 9; ++i) {
        Rects.push_back({X + 10 * i, Y, X + 10 * i + 1, Y + 1});
        All.push_back(i);
    }
    TRectGrid Grid(Rects);
    const double Inf = std::numeric_limits<double>::infinity();
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const std::vector<int> None;
    struct TCase {
        TRPoint Centre;
        double Radius;
        std::vector<int> Expected;
    };
    const TCase Circles[] = {
        {{1e300, 1e300}, 1, None},     {{-1e300, Y}, 1, None},  {{X, Y}, 1e300, All},
        {{X, Y}, Inf, All},            {{NaN, NaN}, 1, None},   {{X + 10.5, Y + 0.5}, 0.1, {1}},
        {{X + 80.5, -1e300}, 1, None}, {{X + 81, Y + 1}, 0, {8}}, {{1e300, Y + 0.5}, 1e300, All},
    };
    std::vector<int> Found;
    for (const TCase& C : Circles) {
        Grid.InCircle(C.Centre, C.Radius, Found);
        EXPECT_EQ(Found, C.Expected) << C.Centre.x << " " << C.Centre.y << " " << C.Radius;
    }
    Grid.InRect({-1e300, -1e300, 1e300, 1e300}, Found);
    EXPECT_EQ(Found, All);
    Grid.InRect({-Inf, -Inf, Inf, Inf}, Found);
    EXPECT_EQ(Found, All);
    Grid.InRect({1e300, 1e300, Inf, Inf}, Found);
    EXPECT_EQ(Found, None);
}

// A thread's copy of a grid answers as the grid does; a copy stopped by its
// cancel flag answers nothing rather than part of the answer.
TEST(RectGrid, ACopyAnswersAsTheGridOrNothingWhenStopped)
{
    // More rectangles than one block of the copy holds.
    std::vector<TRRect> Rects;
    for (int i = 0; i < 20000; ++i) {
        const double x = 5e5 + (i % 200) * 2.0, y = 6.5e6 + (i / 200) * 2.0;
        Rects.push_back({x, y, x + 1.5, y + 1.5});
    }
    TRectGrid Grid(Rects);
    std::vector<int> Expected, Found;
    const TRRect Query{5e5 + 10.2, 6.5e6 + 10.2, 5e5 + 15.8, 6.5e6 + 15.8};
    for (int i = 0; i < int(Rects.size()); ++i)
        if (!(Rects[std::size_t(i)].x2 < Query.x1 || Rects[std::size_t(i)].x1 > Query.x2 ||
              Rects[std::size_t(i)].y2 < Query.y1 || Rects[std::size_t(i)].y1 > Query.y2))
            Expected.push_back(i);
    ASSERT_EQ(Expected.size(), 9u);
    std::atomic<bool> Cancel{false};
    TRectGrid Copy(Grid, &Cancel);
    Copy.InRect(Query, Found);
    EXPECT_EQ(Found, Expected);
    Cancel = true;
    TRectGrid Stopped(Grid, &Cancel);
    Stopped.InRect(Query, Found);
    EXPECT_TRUE(Found.empty());
    Grid.InRect(Query, Found);
    EXPECT_EQ(Found, Expected);
}

// The keyed list over the key and data types the program uses: natural order
// of every key type, ownership by type, tolerant point keys and run-time
// class names.

#include "containers/L_GENList.h"
#include "foundation/L_GeoTypes.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// A class of later code, declared with its own qualified name.
class TShape : public TObject {
public:
    explicit TShape(int* Freed = nullptr) : FFreed(Freed) {}
    ~TShape() override
    {
        if (FFreed)
            ++*FFreed;
    }
    double Size = 1.0;

private:
    int* FFreed;
};

// A plain record of later code.
struct TCrossing {
    int Index;
    double Dist;
    TShape* Part;
};

template <typename T>
int Cmp(const T& a, const T& b)
{
    return DefaultComparer<T>()->Compare(a, b);
}

int Sign(int v) { return (v > 0) - (v < 0); }

template <typename TItem, typename TData>
std::vector<TItem> ItemsOf(const TGenItemList<TItem, TData>& L)
{
    std::vector<TItem> v;
    for (TItem i : L.ItemValues())
        v.push_back(i);
    return v;
}

}  // namespace

template <> struct TGenListTypeName<TShape*> {
    static QString Name() { return QStringLiteral("Test.TShape"); }
};
template <> struct TGenListTypeName<TCrossing> {
    static QString Name() { return QStringLiteral("Test.TCrossing"); }
};

TEST(GenListKeys, NaturalOrderOfEveryKeyType)
{
    // Integers: signed, -1/0/1, no overflow at the ends of the range.
    EXPECT_EQ(Cmp(-1, 0), -1);
    EXPECT_EQ(Cmp(INT_MIN, INT_MAX), -1);
    EXPECT_EQ(Cmp(INT_MAX, INT_MIN), 1);
    EXPECT_EQ(Cmp(7, 7), 0);
    EXPECT_EQ(Cmp<std::intptr_t>(INTPTR_MIN, 1), -1);
    EXPECT_EQ(Cmp<std::intptr_t>(std::intptr_t(1) << 40, 1), 1);
    // Word: unsigned, the difference.
    EXPECT_EQ(Cmp<std::uint16_t>(65535, 1), 65534);
    EXPECT_EQ(Cmp<std::uint16_t>(1, 3), -2);
    // Boolean: False before True.
    EXPECT_EQ(Cmp(false, true), -1);
    EXPECT_EQ(Cmp(true, false), 1);
    EXPECT_EQ(Cmp(true, true), 0);
    // Double: a NaN equals every value.
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Cmp(1.0, 2.0), -1);
    EXPECT_EQ(Cmp(2.0, 1.0), 1);
    EXPECT_EQ(Cmp(NaN, 5.0), 0);
    EXPECT_EQ(Cmp(-5.0, NaN), 0);
    EXPECT_EQ(Cmp(-0.0, 0.0), 0);
    // Text: ordinal UTF-16 units, case-sensitive; a prefix comes first.
    EXPECT_LT(Cmp<QString>("B", "a"), 0);
    EXPECT_EQ(Cmp<QString>("B", "a"), 'B' - 'a');
    EXPECT_LT(Cmp<QString>("ab", "abc"), 0);
    EXPECT_LT(Cmp<QString>("", "a"), 0);
    EXPECT_EQ(Cmp<QString>("abc", "abc"), 0);
    EXPECT_GT(Cmp<QString>(QString(QChar(0xFFFF)), QString::fromUcs4(U"\U0001F600")), 0);  // units, not code points
    // Records: bytes in memory order, not numbers. 1.0 is 00..F0 3F and 2.0
    // is 00..00 40, so (1, 0) comes after (2, 0).
    EXPECT_EQ(Cmp(TRPoint{1, 0}, TRPoint{2, 0}), 0xF0);
    EXPECT_EQ(Cmp(TRPoint{1, 2}, TRPoint{1, 2}), 0);
    EXPECT_NE(Cmp(TRRect{0, 0, 1, 1}, TRRect{0, 0, 1, 2}), 0);
    // Objects and shared references: identity.
    TShape a, b;
    EXPECT_EQ(Cmp<TShape*>(&a, &a), 0);
    EXPECT_EQ(Sign(Cmp<TShape*>(&a, &b)), -Sign(Cmp<TShape*>(&b, &a)));
    EXPECT_NE(Cmp<TShape*>(&a, &b), 0);
    auto s1 = std::make_shared<int>(1), s2 = std::make_shared<int>(1);
    EXPECT_EQ(Cmp(s1, s1), 0);
    EXPECT_NE(Cmp(s1, s2), 0);
}

TEST(GenListKeys, SortedListsFollowTheNaturalOrder)
{
    TGenItemList<bool, int> Flags(false, dupAccept);
    Flags.Add(true);
    Flags.Add(false);
    EXPECT_EQ(ItemsOf(Flags), (std::vector<bool>{false, true}));

    TGenItemList<std::uint16_t, int> Words(false, dupIgnore);
    for (std::uint16_t w : {65535, 1, 32768})
        Words.Add(w);
    EXPECT_EQ(ItemsOf(Words), (std::vector<std::uint16_t>{1, 32768, 65535}));

    TGenItemList<QString, double> Names(false);
    for (const char* n : {"abc", "a", "B", "ab", ""})
        Names.Add(n);
    Names.SetSorted(true);
    EXPECT_EQ(ItemsOf(Names), (std::vector<QString>{"", "B", "a", "ab", "abc"}));
    EXPECT_FALSE(Names.Contains("A"));
}

TEST(GenListKeys, NaNKeyIsContainedInEveryNonEmptyDoubleList)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    for (bool bSorted : {false, true}) {
        TGenItemList<double, int> L(false);
        L.SetSorted(bSorted);
        EXPECT_FALSE(L.Contains(NaN));
        L.Add(3.5);
        L.Add(-1.0);
        EXPECT_TRUE(L.Contains(NaN));
        EXPECT_EQ(L.Add(NaN), bSorted ? -1 : 2);
    }
}

TEST(GenListKeys, OwnershipFollowsTheTypeArguments)
{
    int Freed = 0;
    {
        // Rectangle keys, object data, owning "contents": the data go.
        TGenItemList<TRRect, TShape*> Tiles(true);
        Tiles.AddData(TRRect{0, 0, 1, 1}, new TShape(&Freed));
        Tiles.AddData(TRRect{1, 0, 2, 1}, new TShape(&Freed));
        Tiles.AddData(TRRect{2, 0, 3, 1}, new TShape(&Freed));
        Tiles.Delete(0);
        EXPECT_EQ(Freed, 1);
        Tiles.Clear();
        EXPECT_EQ(Freed, 3);
        Tiles.AddData(TRRect{}, new TShape(&Freed));
    }
    EXPECT_EQ(Freed, 4);

    // Records and numbers under the same constructor: nothing to free.
    TShape Kept(&Freed);
    {
        TGenItemList<double, TCrossing> Cuts(true);
        Cuts.AddData(0.5, TCrossing{1, 0.5, &Kept});
        Cuts.AddData(0.25, TCrossing{2, 0.25, &Kept});
        EXPECT_FALSE((TGenItemList<double, TCrossing>::FDataIsClass));
        Cuts.Sort();
        EXPECT_EQ(Cuts.FirstData().Index, 2);
        EXPECT_EQ(Cuts.LastItem(), 0.5);
        Cuts.Delete(0);
        EXPECT_EQ(Cuts.GetData(0).Part, &Kept);
        TCrossing Empty = TGenItemList<double, TCrossing>(false).LastData();
        EXPECT_EQ(Empty.Part, nullptr);
        EXPECT_EQ(Empty.Index, 0);
    }
    EXPECT_EQ(Freed, 4);
}

TEST(GenListKeys, ObjectKeysAreComparedByIdentity)
{
    TShape a, b, c;  // equal contents, three keys
    for (TDuplicates Dups : {dupIgnore, dupAccept}) {
        TGenItemList<TShape*, int> Set(false, Dups);
        EXPECT_EQ(Set.Add(&b), 0);
        EXPECT_GE(Set.Add(&a), 0);
        EXPECT_GE(Set.Add(&c), 0);
        EXPECT_EQ(Set.Count(), 3);
        EXPECT_EQ(Set.Add(&a) >= 0, Dups == dupAccept);
        for (TShape* s : {&a, &b, &c})
            EXPECT_TRUE(Set.Contains(s));
        TShape d;
        EXPECT_FALSE(Set.Contains(&d));
        EXPECT_TRUE(Set.Remove(&b));
        EXPECT_FALSE(Set.Contains(&b));
        EXPECT_TRUE(Set.Contains(&a));
    }
}

TEST(GenListKeys, PointKeysWithThePointComparer)
{
    // Tolerance 0 stands for 1e-12: these two positions are one key.
    const TRPoint p{1, 2}, q{1 + 1e-13, 2}, r{1, 2 + 1e-9};
    TGenItemList<TRPoint, int> Exact(false);
    Exact.AddData(r, 0);
    Exact.AddData(p, 1);
    Exact.AddData(TRPoint{0.5, 9}, 2);
    Exact.SetItemComparer(MakeComparer<TRPoint>(CreatePointComparer(0)));
    Exact.SetSorted(true);
    int Index = -1;
    EXPECT_TRUE(Exact.Find(q, Index));
    EXPECT_EQ(Exact.GetData(Index), 1);
    EXPECT_EQ(Exact.Add(q), -1);
    EXPECT_EQ(Exact.IndexOf(r), 2);

    // Without the comparer the bytes of 1 and 1 + 1e-13 differ.
    TGenItemList<TRPoint, int> Bytes(false, dupIgnore);
    Bytes.Add(p);
    EXPECT_FALSE(Bytes.Contains(q));

    // Fixed points (duplicates ignored) and a vertex multiset (accepted) at 1e-6.
    TGenItemList<TRPoint, bool> Fixed(false);
    Fixed.SetItemComparer(MakeComparer<TRPoint>(TPointComparer(1e-6)));
    Fixed.SetSorted(true);
    TGenItemList<TRPoint, bool> Vertices(false);
    Vertices.SetDuplicates(dupAccept);
    Vertices.SetItemComparer(MakeComparer<TRPoint>(TPointComparer(1e-6)));
    Vertices.SetSorted(true);
    for (const TRPoint& v : {TRPoint{0, 0}, TRPoint{5, 5}, TRPoint{5e-7, -5e-7}, TRPoint{0, 0}, TRPoint{3, 1}}) {
        Fixed.AddData(v, true);
        Vertices.AddData(v, true);
    }
    EXPECT_EQ(Fixed.Count(), 3);
    EXPECT_EQ(Vertices.Count(), 5);
    EXPECT_EQ(Vertices.NumberOfItems(TRPoint{2e-7, 0}), 3);
    EXPECT_EQ(Vertices.NumberOfItems(TRPoint{5, 5}), 1);
    EXPECT_EQ(Vertices.NumberOfItems(TRPoint{4, 4}), 0);

    // An empty shared comparer is ignored like a null one.
    Fixed.SetItemComparer(MakeComparer<TRPoint>(std::shared_ptr<TPointComparer>()));
    EXPECT_TRUE(Fixed.Contains(TRPoint{1e-7, 0}));
}

TEST(GenListKeys, SortingTenThousandTolerantPoints)
{
    std::mt19937 Rng(11);
    std::uniform_int_distribution<int> Cell(0, 60);
    std::uniform_real_distribution<double> Jitter(-2e-7, 2e-7);

    // Cells 1 apart, jitter well inside the tolerance: a consistent order.
    TGenItemList<TRPoint, int> Grid(false);
    Grid.SetItemComparer(MakeComparer<TRPoint>(TPointComparer(1e-6)));
    for (int i = 0; i < 10000; ++i)
        Grid.AddData(TRPoint{Cell(Rng) + Jitter(Rng), Cell(Rng) + Jitter(Rng)}, i);
    Grid.Sort();
    TPointComparer Tol(1e-6);
    for (int i = 0; i + 1 < Grid.Count(); ++i)
        ASSERT_LE(Tol.Compare(Grid.Get(i), Grid.Get(i + 1)), 0) << i;
    std::vector<int> Seen(10000, 0);
    for (int d : Grid.DataValues())
        ++Seen[std::size_t(d)];
    EXPECT_EQ(std::count(Seen.begin(), Seen.end(), 1), 10000);

    // Spacing at the tolerance (equality is not transitive) and NaN
    // coordinates (a NaN point is not even equal to itself): the sort keeps
    // every entry and stays inside the list.
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    std::uniform_int_distribution<int> Steps(0, 400);
    TGenItemList<TRPoint, int> Chain(false);
    Chain.SetItemComparer(MakeComparer<TRPoint>(TPointComparer(1e-6)));
    for (int i = 0; i < 10000; ++i) {
        TRPoint P{Steps(Rng) * 0.9e-6, Steps(Rng) * 0.9e-6};
        if (i % 13 == 0)
            P.x = NaN;
        if (i % 17 == 0)
            P.y = NaN;
        Chain.AddData(P, i);
    }
    Chain.SetSorted(true);
    std::fill(Seen.begin(), Seen.end(), 0);
    for (int d : Chain.DataValues())
        ++Seen[std::size_t(d)];
    EXPECT_EQ(std::count(Seen.begin(), Seen.end(), 1), 10000);
    Chain.RemoveDuplicates();
    EXPECT_GT(Chain.Count(), 0);
}

TEST(GenListKeys, NameTableKeepsTheFirstValueOfARepeatedName)
{
    TGenItemList<QString, double> Values(false);
    bool bFirst = true;
    const std::vector<std::pair<QString, double>> Lines = {{"P2", 61.5}, {"P1", 70.0}, {"P2", 99.0}, {"p1", 40.0}};
    for (const auto& [Name, Value] : Lines) {
        Values.AddData(Name, Value);
        if (bFirst)
            Values.SetSorted(true);
        bFirst = false;
    }
    double v = 0;
    EXPECT_TRUE(Values.FindItemData("P2", v));
    EXPECT_EQ(v, 61.5);
    EXPECT_TRUE(Values.FindItemData("p1", v));
    EXPECT_EQ(v, 40.0);
    EXPECT_EQ(ItemsOf(Values), (std::vector<QString>{"P1", "P2", "p1"}));
}

TEST(GenListKeys, ClassNamesOfInstancesCarryTheQualifiedTypeNames)
{
    TGenItemList<TShape*, std::intptr_t> Shapes(false, dupIgnore);
    try {
        Shapes.Put(0, nullptr);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "TGenItemList<Test.TShape,System.NativeInt> Operation not allowed on sorted list");
    }
    EXPECT_EQ((TGenItemList<QString, std::shared_ptr<ITimer>>(false).ClassName()),
              "TGenItemList<System.string,L_Timers.ITimer>");
    EXPECT_EQ((TGenItemList<TRPoint, bool>(false).ClassName()), "TGenItemList<L_GeoTypes.TRPoint,System.Boolean>");
    EXPECT_EQ((TGenItemList<TRRect, TShape*>(false).ClassName()), "TGenItemList<L_GeoTypes.TRRect,Test.TShape>");
    EXPECT_EQ((TGenItemList<std::uint16_t, TObject*>(false).ClassName()), "TGenItemList<System.Word,System.TObject>");
    EXPECT_EQ((TGenItemList<double, TCrossing>(false).ClassName()), "TGenItemList<System.Double,Test.TCrossing>");
}

/*
 * Tests the generic list of item/data pairs in its sorted and unsorted modes, through small
 * helpers: TTracked writes its own destruction into a shared log, ItemsOf and DataOf snapshot a
 * list so whole contents compare at once, Fill gives each item a datum ten times its value,
 * TChangeLog records every notification with the count seen during it, and ErrorText turns a
 * thrown Exception into its message. The cases cover notifications, duplicate rules, range errors,
 * ownership and the order of frees, AddList/Assign/Copy, capacity growth, searching, sorting and
 * reversing, and the routing of calls through overridable methods. The rest covers enumerators and
 * the named list forms. Throughout, the constructor with one bool is an unsorted list, the second
 * argument a duplicates mode gives a sorted one, and two bools set item and data ownership.
 */
#include "containers/L_GENList.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// An object that writes its destruction into a shared log.
class TTracked : public TObject {
public:
    // The log is not owned; it must outlive every TTracked, because the destructor appends to it.
    TTracked(QStringList* Log, QString Name) : FLog(Log), FName(std::move(Name)) {}
    // Tests compare the "free" lines with the notification lines to see whether an object is freed
    // before or after its removal is reported.
    ~TTracked() override { FLog->append(QStringLiteral("free ") + FName); }
    const QString& Name() const { return FName; }

private:
    QStringList* FLog;
    QString FName;
};

// Casts any non-null object to TTracked, so only TTracked data or null may reach it; "nil" makes
// an empty datum slot visible in a log.
QString Text(const TObject* o)
{
    return o ? static_cast<const TTracked*>(o)->Name() : QStringLiteral("nil");
}

// Reads through Get by index, so the snapshot shows the list's own order rather than anything
// stored elsewhere.
template <typename TItem, typename TData>
std::vector<TItem> ItemsOf(const TGenItemList<TItem, TData>& L)
{
    std::vector<TItem> v;
    for (int i = 0; i < L.Count(); ++i)
        v.push_back(L.Get(i));
    return v;
}

template <typename TItem, typename TData>
std::vector<TData> DataOf(const TGenItemList<TItem, TData>& L)
{
    std::vector<TData> v;
    for (int i = 0; i < L.Count(); ++i)
        v.push_back(L.GetData(i));
    return v;
}

using TIntList = TGenItemList<int, int>;

// The datum is ten times the item, so after a sort the data show whether they moved with their
// items: {3,1,2} sorted gives data {10,20,30}.
void Fill(TIntList& L, const std::vector<int>& Items)
{
    for (int i : Items)
        L.AddData(i, i * 10);
}

// Records every notification with the count seen during it.
struct TChangeLog {
    QStringList Entries;
    template <typename TList>
    void Attach(TList& L)
    {
        // The lambda holds the list by reference, so the list must outlive the handler. n= is the
        // Count read during the notification, which shows whether the entry is already counted or
        // already gone.
        L.OnChange = [this, &L](const auto& Item, const auto& Data, TGenListChange Action) {
            Entries.append(QStringLiteral("%1 %2/%3 n=%4")
                               .arg(Action == lcAdded ? "add" : "rem")
                               .arg(Show(Item))
                               .arg(Show(Data))
                               .arg(L.Count()));
        };
    }
    // Overloads pick the formatting by the list's item and data types, so one TChangeLog serves
    // both int lists and object-data lists.
    static QString Show(int v) { return QString::number(v); }
    static QString Show(TObject* o) { return Text(o); }
};

class TIntComparerDesc : public IComparer<int> {
public:
    // Reverses the order: Compare(1, 3) gives 2, so 3 sorts before 1.
    int Compare(const int& Left, const int& Right) const override { return Right - Left; }
};

// Only Exception is caught; any other exception escapes and fails the test. A call that throws
// nothing yields "<no error>", which then fails a string comparison rather than passing silently.
QString ErrorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

// These specializations give the test types names for class names in messages; int and TObject*
// use the names the library supplies, as the expected "System.Integer" strings show.
template <> struct TGenListTypeName<TTracked*> {
    static QString Name() { return QStringLiteral("Test.TTracked"); }
};
template <> struct TGenListTypeName<std::shared_ptr<int>> {
    static QString Name() { return QStringLiteral("Test.ICounted"); }
};

// ---------------------------------------------------------------- adding

TEST(GenItemList, AddNotifiesWithTheEntryCountedAndTheDefaultDatum)
{
    // An unsorted list that owns nothing.
    TIntList L(false);
    TChangeLog Log;
    Log.Attach(L);
    EXPECT_EQ(L.AddData(7, 70), 0);
    EXPECT_EQ(L.Add(3), 1);
    L.InsertData(0, 5, 50);
    // Each add notification already counts the new entry (n=1 on the first) but shows datum 0, not
    // 70, 50: the datum is stored only after the notification.
    EXPECT_EQ(Log.Entries, QStringList({"add 7/0 n=1", "add 3/0 n=2", "add 5/0 n=3"}));
    EXPECT_EQ(ItemsOf(L), (std::vector<int>{5, 7, 3}));
    // Add without a datum stores the default 0.
    EXPECT_EQ(DataOf(L), (std::vector<int>{50, 70, 0}));
}

TEST(GenItemList, DuplicateRulesOfASortedList)
{
    struct TCase {
        TDuplicates Dups;
        int Result;
        std::vector<int> After;
        QString Error;
    };
    // In a sorted list, dupIgnore returns -1 and changes nothing, dupAccept inserts 2 at index 1
    // (before the existing 2), and dupError throws with the class name as prefix.
    const TCase Cases[] = {
        {dupIgnore, -1, {1, 2, 3}, {}},
        {dupAccept, 1, {1, 2, 2, 3}, {}},
        {dupError, 0, {1, 2, 3}, "TGenItemList<System.Integer,System.Integer> Duplicates not allowed"},
    };
    for (const TCase& c : Cases) {
        SCOPED_TRACE(int(c.Dups));
        TIntList L(false, c.Dups);
        Fill(L, {3, 1, 2});
        int Notified = 0;
        L.OnChange = [&](const int&, const int&, TGenListChange) { ++Notified; };
        if (c.Error.isEmpty()) {
            EXPECT_EQ(L.AddData(2, 99), c.Result);
            // A notification goes out only when an entry is actually added.
            EXPECT_EQ(Notified, c.Result >= 0 ? 1 : 0);
        } else {
            EXPECT_EQ(ErrorText([&] { L.AddData(2, 99); }), c.Error);
            EXPECT_THROW(L.Add(2), EListError);
            EXPECT_EQ(Notified, 0);
        }
        EXPECT_EQ(ItemsOf(L), c.After);
        // NumberOfData(99) shows whether the refused datum was stored anyway.
        EXPECT_EQ(L.NumberOfData(99), c.Dups == dupAccept ? 1 : 0);
    }
}

TEST(GenItemList, SortedAcceptListFindsTheLeftmostEqualItem)
{
    TIntList L(false, dupAccept);
    // Fill order 2,3,2,1,2 lands sorted as {1,2,2,2,3}; Find must report 1, the first of the run
    // of 2s, not any match.
    Fill(L, {2, 3, 2, 1, 2});
    ASSERT_EQ(ItemsOf(L), (std::vector<int>{1, 2, 2, 2, 3}));
    int Index = -1;
    EXPECT_TRUE(L.Find(2, Index));
    EXPECT_EQ(Index, 1);
    EXPECT_EQ(L.NumberOfItems(2), 3);
    // An accepted duplicate goes to the front of its run, so its datum is found at index 1.
    EXPECT_EQ(L.AddData(2, 77), 1);
    EXPECT_EQ(L.GetData(1), 77);
    // On a sorted dupAccept list, Remove takes every equal entry: all four 2s go and {1,3}
    // remains.
    EXPECT_TRUE(L.Remove(2));
    EXPECT_EQ(ItemsOf(L), (std::vector<int>{1, 3}));
}

TEST(GenItemList, SortedListRefusesPositionalWritesButTakesData)
{
    TIntList L(false, dupIgnore);
    Fill(L, {1, 2, 3});
    const QString Msg = "TGenItemList<System.Integer,System.Integer> Operation not allowed on sorted list";
    EXPECT_EQ(ErrorText([&] { L.Put(0, 9); }), Msg);
    EXPECT_EQ(ErrorText([&] { L.Put(-1, 9); }), Msg);  // the sorted state is tested before the index
    EXPECT_EQ(ErrorText([&] { L.Insert(0, 9); }), Msg);
    EXPECT_EQ(ErrorText([&] { L.InsertData(0, 9, 9); }), Msg);
    EXPECT_EQ(ErrorText([&] { L.Exchange(0, 2); }), Msg);
    EXPECT_EQ(ItemsOf(L), (std::vector<int>{1, 2, 3}));
    // PutData is allowed on a sorted list because data do not affect the order.
    L.PutData(1, 42);
    EXPECT_EQ(DataOf(L), (std::vector<int>{10, 42, 30}));
}

TEST(GenItemList, IndexOutsideTheListRaisesTheRangeErrorAndChangesNothing)
{
    TIntList L(false);
    Fill(L, {1, 2, 3});
    // Insert at Count (3) appends and is allowed, so Insert at 4 is the first out-of-range index,
    // while Get, Put, PutData and Delete fail at 3 already.
    const std::vector<std::pair<const char*, std::function<void()>>> Cases = {
        {"Get -1", [&] { L.Get(-1); }},
        {"Get Count", [&] { L.Get(3); }},
        {"Put", [&] { L.Put(3, 0); }},
        {"GetData", [&] { L.GetData(-1); }},
        {"PutData", [&] { L.PutData(3, 0); }},
        {"Delete", [&] { L.Delete(3); }},
        {"Insert", [&] { L.Insert(4, 0); }},
        {"Insert -1", [&] { L.Insert(-1, 0); }},
        {"Exchange", [&] { L.Exchange(0, 3); }},
        {"Exchange -1", [&] { L.Exchange(-1, 1); }},
    };
    for (const auto& [Name, f] : Cases) {
        SCOPED_TRACE(Name);
        // Only the range error is caught; any other exception type escapes and fails this case.
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const EArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.Message(), "Argument out of range");
        }
        EXPECT_EQ(ItemsOf(L), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(DataOf(L), (std::vector<int>{10, 20, 30}));
    }
    // Insert at Count appends, giving {1,2,3,4}; exchanging 0 and 3 then gives {4,2,3,1}.
    L.Insert(3, 4);
    L.Exchange(0, 3);
    EXPECT_EQ(ItemsOf(L), (std::vector<int>{4, 2, 3, 1}));
}

TEST(GenItemList, EmptyListGivesDefaultsAndIgnoresDeleteFirstLast)
{
    // On an empty list, First/Last return default values instead of throwing, and
    // DeleteFirst/DeleteLast do nothing.
    TGenItemList<int, TObject*> L(true);
    EXPECT_EQ(L.FirstItem(), 0);
    EXPECT_EQ(L.LastItem(), 0);
    EXPECT_EQ(L.FirstData(), nullptr);
    EXPECT_EQ(L.LastData(), nullptr);
    L.DeleteFirst();
    L.DeleteLast();
    EXPECT_EQ(L.Count(), 0);
    TGenItemList<QString, double> S(false);
    EXPECT_EQ(S.LastItem(), QString());
    EXPECT_EQ(S.FirstData(), 0.0);
}

// ---------------------------------------------------------------- ownership

TEST(GenItemList, OwningListFreesObjectDataAfterTheNotification)
{
    QStringList Log;
    // On the heap so the test can observe what delete frees; the handler reads Count through the
    // same pointer.
    auto* L = new TGenItemList<int, TObject*>(true);
    L->OnChange = [&](const int& Item, TObject* const& Data, TGenListChange Action) {
        Log.append(QStringLiteral("%1 %2 %3 n=%4").arg(Action == lcAdded ? "add" : "rem").arg(Item).arg(Text(Data)).arg(L->Count()));
    };
    L->AddData(1, new TTracked(&Log, "a"));
    L->AddData(2, new TTracked(&Log, "b"));
    L->AddData(3, new TTracked(&Log, "c"));
    L->AddData(4, new TTracked(&Log, "d"));
    auto* Replaced = L->GetData(0);
    L->PutData(0, new TTracked(&Log, "a2"));  // the old datum stays the caller's
    // PutData does not free the datum it replaces, so the test deletes it itself.
    EXPECT_FALSE(Log.contains("free a"));
    delete Replaced;
    Log.clear();

    L->Delete(1);
    // The removal is reported with the count already reduced to 3, and the object is freed only
    // after that.
    EXPECT_EQ(Log, QStringList({"rem 2 b n=3", "free b"}));
    Log.clear();
    L->Clear();  // owning: from the last entry to the first, each freed after its notification
    EXPECT_EQ(Log, QStringList({"rem 4 d n=2", "free d", "rem 3 c n=1", "free c", "rem 1 a2 n=0", "free a2"}));
    // Clear also releases the storage: capacity drops to 0.
    EXPECT_EQ(L->Capacity(), 0);
    Log.clear();

    L->AddData(5, new TTracked(&Log, "e"));
    Log.clear();
    delete L;  // frees owned objects, OnChange hears nothing
    EXPECT_EQ(Log, QStringList({"free e"}));
}

TEST(GenItemList, OwnershipActsOnlyOnObjectTypesAndByFlag)
{
    QStringList Log;
    {
        // Items and data both objects: item freed before datum.
        TGenItemList<TTracked*, TObject*> Both(true);
        // The list owns both items and data.
        Both.AddData(new TTracked(&Log, "i1"), new TTracked(&Log, "d1"));
        Both.Delete(0);
        EXPECT_EQ(Log, QStringList({"free i1", "free d1"}));
        Log.clear();
    }
    // Declared after Log, so it is destroyed first and can still append to it; no list may own it.
    TTracked Keep(&Log, "keep");
    {
        // Owns items but not data, so only i2 is freed when the list goes out of scope.
        TGenItemList<TTracked*, TObject*> ItemsOnly(true, false);
        ItemsOnly.AddData(new TTracked(&Log, "i2"), &Keep);
        EXPECT_TRUE(ItemsOnly.OwnsItems());
        EXPECT_FALSE(ItemsOnly.OwnsContents());
    }
    EXPECT_EQ(Log, QStringList({"free i2"}));
    Log.clear();
    {
        // Flags changed after construction act on later removals.
        TGenItemList<int, TObject*> L(true);
        L.AddData(1, &Keep);
        // The flag is read when the list is destroyed, so Keep is not freed even though the list
        // was built owning.
        L.SetOwnsContents(false);
    }
    EXPECT_TRUE(Log.isEmpty());
    {
        // Counted values are released with their entries, whatever the flags.
        auto Shared = std::make_shared<int>(5);
        TGenItemList<QString, std::shared_ptr<int>> L(true);
        L.AddData("x", Shared);
        L.AddData("y", Shared);
        EXPECT_EQ(Shared.use_count(), 3);
        L.Delete(0);
        EXPECT_EQ(Shared.use_count(), 2);
        L.Clear();
        EXPECT_EQ(Shared.use_count(), 1);
    }
}

TEST(GenItemList, IgnoredDuplicateLeavesTheDatumWithTheCaller)
{
    QStringList Log;
    // Owning list with dupIgnore, so the second datum under key 1 is refused and must not be freed
    // or kept.
    TGenItemList<int, TObject*> L(true, dupIgnore);
    L.AddData(1, new TTracked(&Log, "first"));
    TTracked* Second = new TTracked(&Log, "second");
    EXPECT_EQ(L.AddData(1, Second), -1);
    EXPECT_EQ(Text(L.GetData(0)), "first");
    EXPECT_TRUE(Log.isEmpty());
    // The refused object stays the caller's, so the test frees it.
    delete Second;
}

TEST(GenItemList, ClearOnANonOwningListReportsInIndexOrderWithCountZero)
{
    TIntList L(false);
    Fill(L, {4, 5, 6});
    TChangeLog Log;
    Log.Attach(L);
    L.Clear();
    // A non-owning Clear reports in index order 4, 5, 6 with n=0 every time, unlike an owning
    // Clear, which goes from last to first with a falling count.
    EXPECT_EQ(Log.Entries, QStringList({"rem 4/40 n=0", "rem 5/50 n=0", "rem 6/60 n=0"}));
    EXPECT_EQ(L.Capacity(), 0);
}

namespace {
// A subclass that hooks DoChange and keeps it for its own destruction.
class TWatchedList : public TGenItemList<int, int> {
public:
    // The base constructor with one false makes an unsorted list that owns nothing.
    explicit TWatchedList(QStringList* Log) : TGenItemList(false), FLog(Log) {}
    // Destroying the entries here, while the subclass still exists, keeps the removals going
    // through this DoChange override.
    ~TWatchedList() override { DestroyEntries(); }

protected:
    // Logs every change, then forwards to the base, which is what reaches OnChange.
    void DoChange(const int& Item, const int& Data, TGenListChange Action) override
    {
        FLog->append(QStringLiteral("%1 %2").arg(Action == lcAdded ? "add" : "rem").arg(Item));
        TGenItemList::DoChange(Item, Data, Action);
    }

private:
    QStringList* FLog;
};
}  // namespace

TEST(GenItemList, DestructionSilencesOnChangeButNotAnOverridingDoChange)
{
    QStringList Log;
    int Heard = 0;
    {
        TWatchedList L(&Log);
        L.Add(1);
        L.Add(2);
        L.OnChange = [&](const int&, const int&, TGenListChange) { ++Heard; };
        L.Add(3);
    }
    // OnChange, attached after two adds, hears only "add 3"; the removals during destruction reach
    // only the override.
    EXPECT_EQ(Heard, 1);
    EXPECT_EQ(Log, QStringList({"add 1", "add 2", "add 3", "rem 1", "rem 2", "rem 3"}));
}

// ---------------------------------------------------------------- AddList, Assign, Copy

TEST(GenItemList, AddListRefusesToShareOwnedObjects)
{
    QStringList Log;
    // The source owns both items and data.
    TGenItemList<TTracked*, TObject*> Owner(true);
    Owner.AddData(new TTracked(&Log, "i"), new TTracked(&Log, "d"));

    TGenItemList<TTracked*, TObject*> ItemOwner(true, false);
    // A target that owns what the source owns would free the same objects twice, so AddList throws
    // EPropertyError and copies nothing.
    EXPECT_EQ(ErrorText([&] { ItemOwner.AddList(Owner); }),
              "TGenItemList<TItem, TData>.AddList - source list owns items, cannot assume ownership");
    TGenItemList<TTracked*, TObject*> DataOwner(false, true);
    EXPECT_EQ(ErrorText([&] { DataOwner.AddList(Owner); }),
              "TGenItemList<TItem, TData>.AddList - source list owns data, cannot assume ownership");
    EXPECT_THROW(ItemOwner.AddList(Owner), EPropertyError);
    EXPECT_EQ(ItemOwner.Count() + DataOwner.Count(), 0);

    TGenItemList<TTracked*, TObject*> Viewer(false);
    // A target that owns nothing shares the same pointers.
    Viewer.AddList(Owner);
    EXPECT_EQ(Viewer.Count(), 1);
    EXPECT_EQ(Viewer.Get(0), Owner.Get(0));

    // Value types are never refused.
    TIntList A(true), B(true);
    Fill(A, {1, 2});
    B.AddList(A);
    EXPECT_EQ(ItemsOf(B), (std::vector<int>{1, 2}));
}

TEST(GenItemList, AddListAndAssignFollowTheTargetsRules)
{
    TIntList Source(false);
    Fill(Source, {3, 1, 3, 2});
    // Sorted descending with dupIgnore: AddList of {3,1,3,2} skips the second 3 and yields
    // {9,3,2,1}.
    TIntList Target(false, dupIgnore);
    Target.SetItemComparer(std::make_shared<TIntComparerDesc>());
    Fill(Target, {9});
    Target.AddList(Source);
    EXPECT_EQ(ItemsOf(Target), (std::vector<int>{9, 3, 2, 1}));
    // Assign replaces the contents but keeps the target's comparer, sorting and duplicate rule:
    // {3,2,1}.
    Target.Assign(Source);
    EXPECT_EQ(ItemsOf(Target), (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(Target.Sorted());
    EXPECT_EQ(ItemsOf(Source), (std::vector<int>{3, 1, 3, 2}));

    // AddList adds in source order 3, 1, 3; the second 3 throws, leaving the already-added
    // {0,1,3}.
    TIntList Strict(false, dupError);
    Fill(Strict, {0});
    EXPECT_THROW(Strict.AddList(Source), EListError);
    EXPECT_EQ(ItemsOf(Strict), (std::vector<int>{0, 1, 3}));  // entries before the failing one stay
}

TEST(GenItemList, CopyIsAPlainNonOwningListWithDefaultComparers)
{
    QStringList Log;
    // Declared after Log, so the owned TTracked objects are freed while Log still exists.
    TIDObjectList Ids(true, dupAccept);
    Ids.SetItemComparer(MakeComparer<int>(TIntComparerDesc()));
    for (int id : {5, 1, 5, 3})
        Ids.AddData(id, new TTracked(&Log, QString::number(id)));
    Ids.OnChange = [](const int&, TObject* const&, TGenListChange) {};
    ASSERT_EQ(ItemsOf(Ids), (std::vector<int>{5, 5, 3, 1}));

    // The copy owns nothing, has no handler and uses the default comparer, so it re-sorts
    // ascending while keeping the sorted flag and dupAccept.
    std::unique_ptr<TGenItemList<int, TObject*>> C = Ids.Copy();
    EXPECT_EQ(C->ClassName(), "TGenItemList<System.Integer,System.TObject>");
    EXPECT_FALSE(C->OwnsItems());
    EXPECT_FALSE(C->OwnsData());
    EXPECT_FALSE(C->OnChange);
    EXPECT_TRUE(C->Sorted());
    EXPECT_EQ(C->Duplicates(), dupAccept);
    EXPECT_EQ(ItemsOf(*C), (std::vector<int>{1, 3, 5, 5}));  // sorted by the default comparer
    // Data move with their items: index 1 holds id 3 and its datum "3".
    EXPECT_EQ(Text(C->GetData(1)), "3");
    C.reset();
    // The copy shares pointers but owns none, so destroying it frees nothing.
    EXPECT_TRUE(Log.isEmpty());
}

// ---------------------------------------------------------------- capacity

TEST(GenItemList, CapacityGrowsInTheListsOwnSteps)
{
    TIntList L(false);
    EXPECT_EQ(L.Capacity(), 0);
    std::vector<int> Seen;
    // Records each new capacity as entries are added one at a time.
    for (int i = 0; i < 200; ++i) {
        L.Add(i);
        if (Seen.empty() || Seen.back() != L.Capacity())
            Seen.push_back(L.Capacity());
        if (i == 12) {
            EXPECT_EQ(L.Capacity(), 28);
        }
    }
    // The steps fit adding 4 up to 12, then 16 up to 76, then a quarter of the capacity: 76+19=95,
    // 95+23=118, 118+29=147, 147+36=183, 183+45=228.
    EXPECT_EQ(Seen, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183, 228}));
    // A request below Count sets the capacity to Count: 10 with 200 entries gives 200, and later 0
    // with 199 gives 199, with the entries intact.
    L.SetCapacity(10);
    EXPECT_EQ(L.Capacity(), 200);
    L.SetCapacity(1000);
    EXPECT_EQ(L.Capacity(), 1000);
    L.DeleteLast();
    L.SetCapacity(0);
    EXPECT_EQ(L.Capacity(), 199);
    EXPECT_EQ(L.Get(198), 198);
}

// ---------------------------------------------------------------- searching

TEST(GenItemList, SearchesOnSortedAndUnsortedLists)
{
    // Sorted {1,3}; a missed Find reports the insertion point: 2 gives 1, 4 gives 2, 0 gives 0.
    TIntList S(false, dupIgnore);
    Fill(S, {3, 1});
    struct TCase {
        int Item;
        bool Found;
        int Index;
    };
    for (const TCase& c : {TCase{2, false, 1}, TCase{4, false, 2}, TCase{0, false, 0}, TCase{3, true, 1}}) {
        int Index = -7;
        EXPECT_EQ(S.Find(c.Item, Index), c.Found) << c.Item;
        EXPECT_EQ(Index, c.Index) << c.Item;
    }
    EXPECT_EQ(S.IndexOf(2), -1);
    EXPECT_EQ(S.IndexOf(3), 1);

    TIntList U(false);
    Fill(U, {5, 1, 5});
    EXPECT_EQ(U.IndexOf(5), 0);
    EXPECT_EQ(U.NumberOfItems(5), 2);
    // Unlike a sorted list, an unsorted miss sets Index to -1.
    int Index = 9;
    EXPECT_FALSE(U.Find(7, Index));
    EXPECT_EQ(Index, -1);
    // On an unsorted list, Remove takes every equal entry: both 5s go, and a second Remove finds
    // none and returns false.
    EXPECT_TRUE(U.Remove(5));
    EXPECT_EQ(ItemsOf(U), (std::vector<int>{1}));
    EXPECT_FALSE(U.Remove(5));

    TIntList E(false, dupAccept);
    // An empty sorted list reports insertion point 0 on a miss.
    EXPECT_FALSE(E.Find(1, Index));
    EXPECT_EQ(Index, 0);
    EXPECT_EQ(E.NumberOfItems(1), 0);
    EXPECT_FALSE(E.Contains(1));
}

TEST(GenItemList, RemoveOnASortedIgnoreListTakesOneEntry)
{
    // Unsorted duplicates survive switching Sorted on; Remove then takes one.
    TIntList L(false);
    Fill(L, {3, 1, 3});
    L.SetSorted(true);
    EXPECT_EQ(ItemsOf(L), (std::vector<int>{1, 3, 3}));
    // Counting on a sorted dupIgnore list stops at one match, even with two 3s present.
    EXPECT_EQ(L.NumberOfItems(3), 1);
    EXPECT_TRUE(L.Remove(3));
    EXPECT_EQ(ItemsOf(L), (std::vector<int>{1, 3}));
    // Once duplicates raise an error, adding an existing item throws.
    L.SetDuplicates(dupError);
    EXPECT_THROW(L.Add(3), EListError);
}

TEST(GenItemList, DataSearchesAreLinearByTheDataComparer)
{
    TIntList L(false, dupAccept);
    L.AddData(3, 7);
    L.AddData(1, 8);
    L.AddData(2, 7);
    int Index = -1;
    // Data are searched linearly in the current sorted order: items {1,2,3} carry data {8,7,7}, so
    // 7 is first found at 1.
    EXPECT_TRUE(L.FindData(7, Index));
    EXPECT_EQ(Index, 1);
    EXPECT_EQ(L.IndexOfData(8), 0);
    EXPECT_EQ(L.NumberOfData(7), 2);
    EXPECT_FALSE(L.FindData(9, Index));
    EXPECT_EQ(Index, -1);
    int Data = 5;
    EXPECT_TRUE(L.FindItemData(2, Data));
    EXPECT_EQ(Data, 7);
    EXPECT_FALSE(L.FindItemData(4, Data));
    // A failed FindItemData resets Data to the default 0.
    EXPECT_EQ(Data, 0);

    // A replaced data comparer: equal when the parities agree.
    class TParity : public IComparer<int> {
    public:
        int Compare(const int& a, const int& b) const override { return (a & 1) - (b & 1); }
    };
    L.SetDataComparer(std::make_shared<TParity>());
    // The nullptr call leaves the parity comparer in place: NumberOfData(1) counts 7 and 7, and
    // NumberOfData(0) counts 8.
    L.SetDataComparer(nullptr);
    EXPECT_EQ(L.NumberOfData(1), 2);
    EXPECT_EQ(L.NumberOfData(0), 1);
}

TEST(GenItemList, EqualToComparesItemsAndDataInOrder)
{
    TIntList A(false), B(false, dupAccept);
    EXPECT_TRUE(A.EqualTo(B));
    Fill(A, {1, 2});
    Fill(B, {2, 1});
    // A is unsorted {1,2} and B sorted {1,2}, so they compare equal entry by entry, data included.
    EXPECT_TRUE(A.EqualTo(B));
    B.PutData(0, 11);
    EXPECT_FALSE(A.EqualTo(B));

    struct TCounting : IComparer<int> {
        mutable int Calls = 0;
        int Compare(const int& a, const int& b) const override { return ++Calls, a - b; }
    };
    auto Counter = std::make_shared<TCounting>();
    A.SetItemComparer(Counter);
    B.Add(7);
    // With different counts, EqualTo answers false without calling the item comparer even once.
    EXPECT_FALSE(A.EqualTo(B));
    EXPECT_EQ(Counter->Calls, 0);
}

// ---------------------------------------------------------------- ordering

TEST(GenItemList, RemoveDuplicatesKeepsTheFirstOfEachRunAndTheSortedFlag)
{
    struct TCase {
        std::vector<int> In;
        std::vector<int> Out;
    };
    // Unsorted inputs come out sorted with one entry per run, e.g. {4,4,4,1,1} gives {1,4}, and
    // the flag returns to unsorted.
    const TCase Cases[] = {{{2, 1, 2}, {1, 2}}, {{1, 1}, {1}}, {{}, {}}, {{7}, {7}}, {{4, 4, 4, 1, 1}, {1, 4}}};
    for (const TCase& c : Cases) {
        TIntList L(false);
        Fill(L, c.In);
        L.RemoveDuplicates();
        EXPECT_EQ(ItemsOf(L), c.Out);
        EXPECT_FALSE(L.Sorted());
    }
    // The survivor of a run keeps its own datum.
    TIntList L(false, dupAccept);
    L.AddData(5, 1);
    L.AddData(5, 2);
    L.RemoveDuplicates();
    // dupAccept puts 5/2 before 5/1, so the first of the run carries datum 2.
    EXPECT_EQ(DataOf(L), (std::vector<int>{2}));
    EXPECT_TRUE(L.Sorted());
}

TEST(GenItemList, RemoveDuplicatesRestoresTheFlagWhenTheComparerRaises)
{
    struct TFailing : IComparer<int> {
        int Compare(const int& a, const int& b) const override
        {
            if (a == 13 || b == 13)
                throw EListError("boom");
            return a - b;
        }
    };
    TIntList L(false);
    Fill(L, {2, 13, 1});
    L.SetItemComparer(std::make_shared<TFailing>());
    // The throw on 13 must still leave the list unsorted and complete.
    EXPECT_THROW(L.RemoveDuplicates(), EListError);
    EXPECT_FALSE(L.Sorted());
    EXPECT_EQ(L.Count(), 3);
}

TEST(GenItemList, SortAndTheSortedSwitch)
{
    TIntList L(false, dupIgnore);
    Fill(L, {1, 2, 3});
    L.SetItemComparer(std::make_shared<TIntComparerDesc>());
    L.Sort();  // sorted already: nothing happens
    EXPECT_EQ(ItemsOf(L), (std::vector<int>{1, 2, 3}));
    L.SetSorted(false);
    // After unsorting, Sort orders by the descending comparer but leaves the flag off.
    L.Sort();
    EXPECT_EQ(ItemsOf(L), (std::vector<int>{3, 2, 1}));
    EXPECT_FALSE(L.Sorted());
    EXPECT_EQ(DataOf(L), (std::vector<int>{30, 20, 10}));  // data travel with their items

    // Sort, Sorted and Reverse send no notification.
    int Heard = 0;
    L.OnChange = [&](const int&, const int&, TGenListChange) { ++Heard; };
    // Restores ascending order before the silent reorderings.
    L.SetItemComparer(DefaultComparer<int>());
    L.Reverse();
    L.SetSorted(true);
    L.SetSorted(false);
    L.Sort();
    EXPECT_EQ(Heard, 0);
}

TEST(GenItemList, ReverseFlipsAnUnsortedList)
{
    const std::vector<std::pair<std::vector<int>, std::vector<int>>> Cases = {
        {{1, 2, 3}, {3, 2, 1}}, {{1, 2}, {2, 1}}, {{1}, {1}}, {{}, {}}, {{1, 2, 3, 4}, {4, 3, 2, 1}}};
    for (const auto& [In, Out] : Cases) {
        TIntList L(false);
        Fill(L, In);
        L.Reverse();
        EXPECT_EQ(ItemsOf(L), Out);
    }
    TIntList S(false, dupIgnore);
    Fill(S, {1, 2});
    // Reverse leaves a sorted list unchanged.
    S.Reverse();
    EXPECT_EQ(ItemsOf(S), (std::vector<int>{1, 2}));
}

TEST(GenItemList, QuickSortOrdersLargeListsWithManyEqualItems)
{
    std::mt19937 Rng(7);
    for (int n : {2, 3, 17, 1000, 20000}) {
        // Small ranges give many equal keys; since data equal items, matching data prove that
        // pairs stay together.
        for (int Range : {2, 50, 1000000}) {
            TIntList L(false);
            std::vector<int> Expect;
            for (int i = 0; i < n; ++i) {
                const int v = int(Rng() % unsigned(Range));
                L.AddData(v, v);
                Expect.push_back(v);
            }
            L.Sort();
            std::sort(Expect.begin(), Expect.end());
            ASSERT_EQ(ItemsOf(L), Expect) << n << " " << Range;
            ASSERT_EQ(DataOf(L), Expect);
        }
    }
    // Already ordered and reversed inputs.
    TIntList L(false);
    // A fully reversed input of 100000 entries, sorted by switching the flag on.
    for (int i = 0; i < 100000; ++i)
        L.Add(100000 - i);
    L.SetSorted(true);
    EXPECT_EQ(L.FirstItem(), 1);
    EXPECT_EQ(L.LastItem(), 100000);
}

TEST(GenItemList, DoubleKeysDropASecondEntryAtTheSameDistance)
{
    TGenItemList<double, int> L(false, dupIgnore);
    EXPECT_EQ(L.AddData(2.5, 0), 0);
    // 1.0 sorts before 2.5 and so lands at index 0; the second 2.5 is refused.
    EXPECT_EQ(L.AddData(1.0, 1), 0);
    EXPECT_EQ(L.AddData(2.5, 2), -1);
    EXPECT_EQ(DataOf(L), (std::vector<int>{1, 0}));
}

TEST(GenItemList, SortingNaNKeysStaysInsideTheList)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    std::mt19937 Rng(3);
    TGenItemList<double, int> L(false);
    // Every seventh key is NaN, which compares neither below nor above anything.
    for (int i = 0; i < 10000; ++i)
        L.AddData(i % 7 == 0 ? NaN : double(Rng() % 1000), i);
    L.Sort();
    std::vector<int> Data = DataOf(L);
    // Sorted data equal to 0..9999 prove that sorting lost or duplicated no entry.
    std::sort(Data.begin(), Data.end());
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(Data[std::size_t(i)], i);
    L.SetSorted(true);
    EXPECT_TRUE(L.Contains(NaN));
    EXPECT_EQ(L.Count(), 10000);
}

namespace {
// A comparer that is not reflexive: every pair orders "after".
class TAlwaysAfter : public IComparer<int> {
public:
    // Inconsistent comparers test that sorting stays within bounds and only permutes the entries.
    int Compare(const int&, const int&) const override { return 1; }
};
class TAlwaysBefore : public IComparer<int> {
public:
    int Compare(const int&, const int&) const override { return -1; }
};
}  // namespace

TEST(GenItemList, SortingWithAnInconsistentComparerKeepsEveryEntry)
{
    for (auto Comparer : {std::shared_ptr<IComparer<int>>(std::make_shared<TAlwaysAfter>()),
                          std::shared_ptr<IComparer<int>>(std::make_shared<TAlwaysBefore>())}) {
        TIntList L(false);
        for (int i = 0; i < 5000; ++i)
            L.Add(i);
        L.SetItemComparer(Comparer);
        L.Sort();
        std::vector<int> Items = ItemsOf(L);
        std::sort(Items.begin(), Items.end());
        ASSERT_EQ(Items.size(), 5000u);
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(Items[std::size_t(i)], i);
    }
}

// ---------------------------------------------------------------- virtual routing

namespace {
// Counts the calls that reach the overridable slots.
class TCountingList : public TGenItemList<int, int> {
public:
    // Each override counts calls, then forwards, so the tests can see which public operations
    // route through it.
    TCountingList() : TGenItemList(false) {}
    mutable int Finds = 0;
    int Deletes = 0, AddDatas = 0, Exchanges = 0;
    bool Find(const int& Item, int& Index) const override
    {
        ++Finds;
        return TGenItemList::Find(Item, Index);
    }
    void Delete(int Index) override
    {
        ++Deletes;
        TGenItemList::Delete(Index);
    }
    int AddData(const int& Value, const int& DataVal) override
    {
        ++AddDatas;
        return TGenItemList::AddData(Value, DataVal);
    }
    void Exchange(int Index1, int Index2) override
    {
        ++Exchanges;
        TGenItemList::Exchange(Index1, Index2);
    }
};
}  // namespace

TEST(GenItemList, OperationsGoThroughTheOverridableSlots)
{
    TCountingList L;
    TIntList Source(false);
    Fill(Source, {4, 2, 4, 1});
    L.AddList(Source);
    // AddList adds each source entry through the AddData slot: 4 calls.
    EXPECT_EQ(L.AddDatas, 4);
    L.Sort();
    // Sort moves entries through the Exchange slot.
    EXPECT_GT(L.Exchanges, 0);
    L.Finds = 0;
    EXPECT_TRUE(L.Contains(2));
    L.NumberOfItems(2);
    EXPECT_EQ(L.Finds, 1);  // unsorted Contains finds; unsorted counting scans
    L.SetSorted(true);
    L.Finds = 0;
    L.IndexOf(2);
    int d;
    L.FindItemData(2, d);
    L.Add(3);
    L.NumberOfItems(4);
    // On the sorted list, IndexOf, FindItemData, Add and NumberOfItems each call Find once.
    EXPECT_EQ(L.Finds, 4);
    L.RemoveDuplicates();
    L.Remove(3);
    L.Clear();
    // After Add(3) the list is {1,2,3,4,4}; RemoveDuplicates deletes one 4 and Remove deletes 3,
    // giving two Deletes.
    EXPECT_EQ(L.Deletes, 2);  // a list that owns nothing clears without Delete
}

// ---------------------------------------------------------------- enumerators

TEST(GenItemListEnumerators, RangeLoopsOverItemsAndData)
{
    TIntList L(false);
    int Steps = 0;
    for (int i : L.ItemValues())
        Steps += i + 1;
    // A loop over an empty list never runs its body.
    EXPECT_EQ(Steps, 0);

    Fill(L, {3, 1, 2});
    std::vector<int> Items, Data;
    for (int i : L.ItemValues())
        Items.push_back(i);
    for (int d : L.DataValues())
        Data.push_back(d);
    EXPECT_EQ(Items, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(Data, (std::vector<int>{30, 10, 20}));

    Items.clear();
    for (int i : L.ItemValues())  // a second loop starts again at the first entry
        Items.push_back(i);
    EXPECT_EQ(Items, (std::vector<int>{3, 1, 2}));

    TGenItemList<int, TObject*> Objects(false);
    Objects.Add(1);
    Objects.Add(2);
    // Add without a datum stores nullptr.
    for (TObject* o : Objects.DataValues())
        EXPECT_EQ(o, nullptr);
}

TEST(GenItemListEnumerators, NestedLoopsEachVisitEveryItem)
{
    TIntList L(false);
    Fill(L, {1, 2, 3, 4});
    std::vector<std::pair<int, int>> Pairs;
    // Each range loop gets its own cursor, so the nested loops do not disturb each other.
    for (int a : L.ItemValues())
        for (int b : L.ItemValues())
            Pairs.emplace_back(a, b);
    ASSERT_EQ(Pairs.size(), 16u);
    for (int a = 1; a <= 4; ++a) {
        for (int b = 1; b <= 4; ++b)
            EXPECT_EQ(Pairs[std::size_t((a - 1) * 4 + b - 1)], std::make_pair(a, b));
    }

    // The same with explicit cursors.
    int Visits = 0;
    auto Outer = L.ItemValues().GetEnumerator();
    while (Outer->MoveNext()) {
        auto Inner = L.ItemValues().GetEnumerator();
        while (Inner->MoveNext())
            Visits += Inner->Current() == Outer->Current() ? 100 : 1;
    }
    // 4 matching pairs score 100 each and 12 non-matching pairs score 1 each.
    EXPECT_EQ(Visits, 4 * 100 + 12);
}

TEST(GenItemListEnumerators, CursorIsAPlainIndex)
{
    TIntList L(false);
    Fill(L, {1, 2, 3});
    auto E = L.ItemValues().GetEnumerator();
    // A fresh cursor stands before the first entry, so Current throws until MoveNext.
    EXPECT_THROW(E->Current(), EArgumentOutOfRangeException);
    ASSERT_TRUE(E->MoveNext());
    EXPECT_EQ(E->GetCurrent(), 1);

    // Added at the end during the loop: visited. Deleted before the cursor:
    // the entry that moves into its place is skipped.
    std::vector<int> Seen;
    // Trace: at index 0, item 1 appends 4 to give {1,2,3,4}; at index 1, item 2 deletes index 0 to
    // give {2,3,4}; index 2 is then 4, so 3 is never seen.
    for (int i : L.ItemValues()) {
        Seen.push_back(i);
        if (i == 1)
            L.Add(4);
        if (i == 2)
            L.Delete(0);
    }
    EXPECT_EQ(Seen, (std::vector<int>{1, 2, 4}));

    auto D = L.DataValues().GetEnumerator();
    while (D->MoveNext()) {
    }
    // Past the end, Current throws the range error too.
    EXPECT_THROW(D->Current(), EArgumentOutOfRangeException);
}

// ---------------------------------------------------------------- named forms

TEST(GenItemListNamedForms, ErrorsAndCopiesCarryTheRightClassName)
{
    TIDObjectList Ids(false, dupError);
    Ids.Add(7);
    // A named form uses its own name in errors.
    EXPECT_EQ(ErrorText([&] { Ids.Add(7); }), "TIDObjectList Duplicates not allowed");

    TIDIntegerList Ints(false, dupIgnore);
    EXPECT_EQ(ErrorText([&] { Ints.Insert(0, 1); }), "TIDIntegerList Operation not allowed on sorted list");

    TDoubleIntegerList Dist(false);
    Dist.AddData(2.0, 1);
    Dist.AddData(1.0, 2);
    EXPECT_EQ(Dist.ClassName(), "TDoubleIntegerList");
    auto C = Dist.Copy();
    // The copy of a named form carries the generic class name and stays unsorted like its source.
    EXPECT_EQ(C->ClassName(), "TGenItemList<System.Double,System.Integer>");
    EXPECT_FALSE(C->Sorted());
    EXPECT_EQ(DataOf(*C), (std::vector<int>{1, 2}));
    C->SetSorted(true);
    EXPECT_EQ(ErrorText([&] { C->Put(0, 0.0); }),
              "TGenItemList<System.Double,System.Integer> Operation not allowed on sorted list");
}

TEST(GenItemListNamedForms, UnsortedIdListAppendsRepeatedIds)
{
    TIDObjectList Ids(false);
    // An unsorted ID list appends repeated ids; IndexOf gives the first.
    EXPECT_EQ(Ids.Add(4), 0);
    EXPECT_EQ(Ids.Add(4), 1);
    EXPECT_EQ(Ids.IndexOf(4), 0);

    // Merge order: equal left edges all stay, walked in increasing key order.
    TDoubleIntegerList Edges(false);
    for (int i = 0; i < 6; ++i)
        Edges.AddData(double(i % 3), i);
    // dupAccept is set before sorting is switched on, so every equal key stays.
    Edges.SetDuplicates(dupAccept);
    Edges.SetSorted(true);
    EXPECT_EQ(ItemsOf(Edges), (std::vector<double>{0, 0, 1, 1, 2, 2}));
}

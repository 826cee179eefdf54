#pragma once
// The generic keyed list: an ordered list of (item, datum) pairs, either in
// insertion order or kept sorted by the item comparer under a duplicate rule.
// The list can own the objects it holds (object types only: pointers to
// classes), reports every insertion and removal through DoChange / OnChange,
// and offers range views over its items and its data.
//
// Header only: the named stopwatches of the base library keep their timers in
// these lists and must not need compiled container code.
//
// Element access inside the list goes through the virtual operations
// (GetCount, Get, GetData, Find, Delete, AddData, Exchange), so a subclass that
// overrides one of them is seen by every other operation.

#include "foundation/L_Exceptions.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// Root of the program's object classes. Lists typed on TObject* (the ID lists
// of the model) hold any object derived from it; an owning list frees its
// objects through this virtual destructor.
class TObject {
public:
    virtual ~TObject() = default;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

enum TGenListChange { lcAdded, lcRemoved };

// The comparer interface of sorted lists and searches: Compare(Left, Right)
// gives a negative number when Left orders before Right, 0 when they are equal
// and a positive number otherwise. Lists share comparers through shared_ptr.
template <typename T>
class IComparer {
public:
    virtual ~IComparer() = default;
    virtual int Compare(const T& Left, const T& Right) const = 0;
};

template <typename T>
struct GenListIsSharedPtr : std::false_type {};
template <typename T>
struct GenListIsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// Plugs any class with `int Compare(const T&, const T&) const` (such as
// TPointComparer), held by value or shared, into a list:
//   List.SetItemComparer(MakeComparer<TRPoint>(TPointComparer(1e-6)));
//   List.SetItemComparer(MakeComparer<TRPoint>(CreatePointComparer(1e-6)));
template <typename T, typename TCompareClass>
class TComparerAdapter : public IComparer<T> {
public:
    explicit TComparerAdapter(TCompareClass Comparer) : FComparer(std::move(Comparer)) {}
    int Compare(const T& Left, const T& Right) const override
    {
        if constexpr (GenListIsSharedPtr<TCompareClass>::value)
            return FComparer->Compare(Left, Right);
        else
            return FComparer.Compare(Left, Right);
    }

private:
    TCompareClass FComparer;
};

// An empty shared comparer gives an empty result, which lists ignore.
template <typename T, typename TCompareClass>
std::shared_ptr<IComparer<T>> MakeComparer(TCompareClass Comparer)
{
    if constexpr (GenListIsSharedPtr<TCompareClass>::value) {
        if (!Comparer)
            return nullptr;
    }
    return std::make_shared<TComparerAdapter<T, TCompareClass>>(std::move(Comparer));
}

template <typename T>
inline constexpr bool GenListDependentFalse = false;

// The natural order of a type, as every new list starts with it:
// - Boolean and unsigned types narrower than int: the difference of the values;
// - other integers and enumerations: -1, 0 or 1;
// - floating point: -1 when less, 1 when greater, else 0 (a NaN equals all);
// - QString: ordinal UTF-16 units, case-sensitive; the first differing unit
//   decides by its difference, else the shorter text comes first;
// - object pointers: identity, ordered by address (signed);
// - shared interface references: ordered by address (unsigned);
// - plain records: their bytes in memory order, unsigned, the first differing
//   byte deciding by its difference.
// Another type gets its order by an explicit specialisation of this class.
template <typename T>
class TDefaultComparer : public IComparer<T> {
public:
    int Compare(const T& Left, const T& Right) const override
    {
        if constexpr (std::is_same_v<T, bool>) {
            return int(Left) - int(Right);
        } else if constexpr (std::is_enum_v<T>) {
            using U = std::underlying_type_t<T>;
            return Sign(U(Left), U(Right));
        } else if constexpr (std::is_integral_v<T>) {
            if constexpr (std::is_unsigned_v<T> && sizeof(T) < sizeof(int))
                return int(Left) - int(Right);
            else
                return Sign(Left, Right);
        } else if constexpr (std::is_floating_point_v<T>) {
            return Sign(Left, Right);
        } else if constexpr (std::is_same_v<T, QString>) {
            const qsizetype n = std::min(Left.size(), Right.size());
            const QChar* a = Left.constData();
            const QChar* b = Right.constData();
            for (qsizetype i = 0; i < n; ++i) {
                if (a[i] != b[i])
                    return int(a[i].unicode()) - int(b[i].unicode());
            }
            return int(std::clamp<qsizetype>(Left.size() - Right.size(), INT_MIN, INT_MAX));
        } else if constexpr (std::is_pointer_v<T>) {
            return Sign(reinterpret_cast<std::intptr_t>(Left), reinterpret_cast<std::intptr_t>(Right));
        } else if constexpr (GenListIsSharedPtr<T>::value) {
            return Sign(reinterpret_cast<std::uintptr_t>(Left.get()), reinterpret_cast<std::uintptr_t>(Right.get()));
        } else if constexpr (std::is_class_v<T> && std::is_trivially_copyable_v<T>) {
            const auto* a = reinterpret_cast<const unsigned char*>(&Left);
            const auto* b = reinterpret_cast<const unsigned char*>(&Right);
            for (std::size_t i = 0; i < sizeof(T); ++i) {
                if (a[i] != b[i])
                    return int(a[i]) - int(b[i]);
            }
            return 0;
        } else {
            static_assert(GenListDependentFalse<T>, "no natural order for this type: specialise TDefaultComparer");
            return 0;
        }
    }

private:
    template <typename V>
    static int Sign(V Left, V Right)
    {
        return Left < Right ? -1 : (Right < Left ? 1 : 0);
    }
};

// The shared default comparer of a type.
template <typename T>
std::shared_ptr<IComparer<T>> DefaultComparer()
{
    static const std::shared_ptr<IComparer<T>> Comparer = std::make_shared<TDefaultComparer<T>>();
    return Comparer;
}

// Object types are pointers to classes: only they can be owned and freed.
template <typename T>
struct TGenListTraits {
    static constexpr bool IsClass = std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>;

    static void Free(T Value)
    {
        if constexpr (IsClass)
            delete Value;
    }
};

// Unit-qualified type names for the run-time class name of a list
// ("TGenItemList<System.Integer,System.TObject>"), which the list's error
// messages begin with. Each type used as item or datum declares its name
// beside its own declaration; the names of the base library's types are
// declared here. A pairing of later code then needs nothing more than that,
// plus a point comparer when its key is a TRPoint that is searched:
//   template <> struct TGenListTypeName<TGeometry*> {
//       static QString Name() { return QStringLiteral("L_GeoInfo.TGeometry"); }
//   };
//   template <typename T> struct TGenListTypeName<TBoundedItem<T>*> {
//       static QString Name()
//       { return "L_GenericQuad.TBoundedItem<" + TGenListTypeName<T>::Name() + ">"; }
//   };
//   auto Map = std::make_unique<TGenItemList<TRPoint, TPointReference*>>(true);
//   Map->SetItemComparer(MakeComparer<TRPoint>(TPointComparer(1e-6)));
//   Map->SetSorted(true);
template <typename T>
struct TGenListTypeName {
    static_assert(GenListDependentFalse<T>, "declare TGenListTypeName<T> for this item or data type");
    static QString Name() { return QString(); }
};

struct TRPoint;
struct TRRect;
class ITimer;

template <> struct TGenListTypeName<int> {
    static QString Name() { return QStringLiteral("System.Integer"); }
};
// NativeInt: the signed integer of pointer width.
template <> struct TGenListTypeName<std::intptr_t> {
    static QString Name() { return QStringLiteral("System.NativeInt"); }
};
template <> struct TGenListTypeName<std::uint16_t> {
    static QString Name() { return QStringLiteral("System.Word"); }
};
template <> struct TGenListTypeName<bool> {
    static QString Name() { return QStringLiteral("System.Boolean"); }
};
template <> struct TGenListTypeName<double> {
    static QString Name() { return QStringLiteral("System.Double"); }
};
template <> struct TGenListTypeName<QString> {
    static QString Name() { return QStringLiteral("System.string"); }
};
template <> struct TGenListTypeName<TObject*> {
    static QString Name() { return QStringLiteral("System.TObject"); }
};
template <> struct TGenListTypeName<TRPoint> {
    static QString Name() { return QStringLiteral("L_GeoTypes.TRPoint"); }
};
template <> struct TGenListTypeName<TRRect> {
    static QString Name() { return QStringLiteral("L_GeoTypes.TRRect"); }
};
template <> struct TGenListTypeName<std::shared_ptr<ITimer>> {
    static QString Name() { return QStringLiteral("L_Timers.ITimer"); }
};

template <typename TItem, typename TData>
class TGenItemList {
    class TGENListItem;

    // A cursor over the items (bData false) or the data (bData true).
    template <bool bData>
    class TValueEnumerator {
    public:
        using TValue = std::conditional_t<bData, TData, TItem>;

        explicit TValueEnumerator(const TGenItemList* aList) : FList(aList) {}
        TValueEnumerator(const TValueEnumerator&) = delete;
        TValueEnumerator& operator=(const TValueEnumerator&) = delete;

        // A fresh cursor on the same list, owned by the caller.
        std::unique_ptr<TValueEnumerator> GetEnumerator() const { return std::make_unique<TValueEnumerator>(FList); }
        // Steps on; the list's count is read anew at every step.
        bool MoveNext() { return ++FIndex < FList->GetCount(); }
        // Raises the range error before the first MoveNext and after the last.
        TValue GetCurrent() const { return Read(FList, FIndex); }
        TValue Current() const { return GetCurrent(); }

        // Range loops: every loop runs its own cursor, so loops over one list
        // may be nested or repeated.
        struct TEnd {};
        class TCursor {
        public:
            TCursor(const TGenItemList* aList, int aIndex) : FList(aList), FIndex(aIndex) {}
            TValue operator*() const { return Read(FList, FIndex); }
            TCursor& operator++()
            {
                ++FIndex;
                return *this;
            }
            bool operator==(TEnd) const { return FIndex >= FList->GetCount(); }

        private:
            const TGenItemList* FList;
            int FIndex;
        };
        TCursor begin() const { return TCursor(FList, 0); }
        TEnd end() const { return {}; }

    private:
        static TValue Read(const TGenItemList* aList, int Index)
        {
            if constexpr (bData)
                return aList->GetData(Index);
            else
                return aList->Get(Index);
        }

        int FIndex = -1;
        const TGenItemList* FList;
    };

public:
    using TItemEnumerator = TValueEnumerator<false>;
    using TDataEnumerator = TValueEnumerator<true>;
    using TGenListChangeNotification = std::function<void(const TItem& Item, const TData& Data, TGenListChange Action)>;

    static constexpr bool FItemIsClass = TGenListTraits<TItem>::IsClass;
    static constexpr bool FDataIsClass = TGenListTraits<TData>::IsClass;

    // Unsorted, dupIgnore, default comparers.
    explicit TGenItemList(bool bOwnsContents) : FItemEnum(this), FDataEnum(this) { Init(bOwnsContents, bOwnsContents); }
    TGenItemList(bool bOwnsItems, bool bOwnsData) : FItemEnum(this), FDataEnum(this) { Init(bOwnsItems, bOwnsData); }
    // The sorted forms: the constructors that take a duplicate rule create the
    // list sorted under that rule.
    TGenItemList(bool bOwnsContents, TDuplicates Dups) : TGenItemList(bOwnsContents, bOwnsContents, Dups) {}
    TGenItemList(bool bOwnsItems, bool bOwnsData, TDuplicates Dups) : TGenItemList(bOwnsItems, bOwnsData)
    {
        FDuplicates = Dups;
        SetSorted(true);
    }

    TGenItemList(const TGenItemList&) = delete;
    TGenItemList& operator=(const TGenItemList&) = delete;

    // Frees owned objects; OnChange hears nothing of it. A subclass whose
    // DoChange must see these removals calls DestroyEntries in its own
    // destructor.
    virtual ~TGenItemList()
    {
        OnChange = nullptr;
        Clear();
    }

    // The run-time class name that error messages begin with; subclasses and
    // named forms give their own.
    virtual QString ClassName() const
    {
        return QStringLiteral("TGenItemList<") + TGenListTypeName<TItem>::Name() + QLatin1Char(',') +
               TGenListTypeName<TData>::Name() + QLatin1Char('>');
    }

    // Properties.
    int Capacity() const { return GetCapacity(); }
    int Count() const { return GetCount(); }
    TDuplicates Duplicates() const { return FDuplicates; }
    // Takes effect on later additions only.
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool Sorted() const { return FSorted; }
    // True sorts the entries first (removing nothing); false only clears the flag.
    void SetSorted(bool Value)
    {
        if (Value == FSorted)
            return;
        if (Value)
            Sort();
        FSorted = Value;
    }
    const TItemEnumerator& ItemValues() const { return FItemEnum; }
    const TDataEnumerator& DataValues() const { return FDataEnum; }
    bool OwnsItems() const { return FOwnsItems; }
    void SetOwnsItems(bool Value) { FOwnsItems = Value; }
    bool OwnsData() const { return FOwnsData; }
    void SetOwnsData(bool Value) { FOwnsData = Value; }
    bool OwnsContents() const { return FOwnsItems && FOwnsData; }
    void SetOwnsContents(bool Value) { FOwnsItems = FOwnsData = Value; }
    TItem Items(int Index) const { return Get(Index); }
    TItem operator[](int Index) const { return Get(Index); }
    TData Data(int Index) const { return GetData(Index); }

    // Called with every added and removed entry (see DoChange).
    TGenListChangeNotification OnChange;

    virtual int GetCount() const { return int(FList.size()); }
    // Allocated entries of the store; 0 before the first insertion.
    virtual int GetCapacity() const { return FCapacity; }
    // Never below Count; may shrink.
    virtual void SetCapacity(int Value)
    {
        Value = std::max(Value, int(FList.size()));
        if (std::size_t(Value) > FList.capacity()) {
            FList.reserve(std::size_t(Value));
        } else if (std::size_t(Value) < FList.capacity()) {
            std::vector<TGENListItem*> Smaller;
            Smaller.reserve(std::size_t(Value));
            Smaller.assign(FList.begin(), FList.end());
            FList.swap(Smaller);
        }
        FCapacity = Value;
    }

    virtual TItem Get(int Index) const
    {
        CheckIndex(Index);
        return FList[std::size_t(Index)]->FItem;
    }
    // Refused on a sorted list. Frees nothing and notifies nothing.
    virtual void Put(int Index, const TItem& Item)
    {
        if (FSorted)
            Error(QStringLiteral("Operation not allowed on sorted list"));
        CheckIndex(Index);
        FList[std::size_t(Index)]->FItem = Item;
    }
    virtual TData GetData(int Index) const
    {
        CheckIndex(Index);
        return FList[std::size_t(Index)]->FData;
    }
    // Allowed on sorted lists. Frees nothing and notifies nothing.
    virtual void PutData(int Index, const TData& DataVal)
    {
        CheckIndex(Index);
        FList[std::size_t(Index)]->FData = DataVal;
    }

    // Removes every entry. A list that owns objects deletes from the last entry
    // to the first; otherwise the count drops to 0 at once and the removals are
    // reported in index order.
    virtual void Clear()
    {
        if ((FOwnsItems && FItemIsClass) || (FOwnsData && FDataIsClass)) {
            while (GetCount() > 0)
                DeleteLast();
        }
        std::vector<std::unique_ptr<TGENListItem>> Removed;
        Removed.reserve(FList.size());
        for (TGENListItem* Entry : FList)
            Removed.emplace_back(Entry);
        std::vector<TGENListItem*>().swap(FList);
        FCapacity = 0;
        for (auto& Entry : Removed) {
            ListNotify(*Entry, lcRemoved);
            Entry.reset();
        }
    }

    // Clear, then AddList; the list keeps its own settings.
    virtual void Assign(const TGenItemList& Source)
    {
        Clear();
        AddList(Source);
    }

    // Adds every entry of AList by this list's rules. Refuses a source whose
    // objects both lists would own.
    virtual void AddList(const TGenItemList& AList)
    {
        if (FItemIsClass && AList.OwnsItems() && FOwnsItems)
            throw EPropertyError(QStringLiteral(
                "TGenItemList<TItem, TData>.AddList - source list owns items, cannot assume ownership"));
        if (FDataIsClass && AList.OwnsData() && FOwnsData)
            throw EPropertyError(QStringLiteral(
                "TGenItemList<TItem, TData>.AddList - source list owns data, cannot assume ownership"));
        const int n = AList.GetCount();
        for (int i = 0; i < n; ++i)
            AddData(AList.Get(i), AList.GetData(i));
    }

    // A plain list of the generic class that owns nothing, with default
    // comparers, the same duplicate rule, every entry, sorted when this is.
    std::unique_ptr<TGenItemList> Copy() const
    {
        auto Result = std::make_unique<TGenItemList>(false);
        Result->SetDuplicates(FDuplicates);
        Result->AddList(*this);
        if (FSorted)
            Result->SetSorted(true);
        return Result;
    }

    // The index of the new entry, or -1 when a sorted dupIgnore list already
    // holds an equal item. The entry's datum is the default.
    virtual int Add(const TItem& Item)
    {
        int Index = GetCount();
        if (FSorted && Find(Item, Index)) {
            if (FDuplicates == dupIgnore)
                return -1;
            if (FDuplicates == dupError)
                Error(QStringLiteral("Duplicates not allowed"));
        }
        InsertItem(Index, Item);
        return Index;
    }

    // Add, then the datum at the new index. When nothing was added DataVal
    // stays the caller's (not stored, not freed).
    virtual int AddData(const TItem& Value, const TData& DataVal)
    {
        const int Index = Add(Value);
        if (Index >= 0)
            PutData(Index, DataVal);
        return Index;
    }

    // Removes entry Index: reports it, frees the entry, then the owned item,
    // then the owned datum.
    virtual void Delete(int Index)
    {
        CheckIndex(Index);
        struct TAside {
            TItem Item{};
            TData Data{};
            bool bItem = false;
            bool bData = false;
            ~TAside()
            {
                if (bItem)
                    TGenListTraits<TItem>::Free(Item);
                if (bData)
                    TGenListTraits<TData>::Free(Data);
            }
        } Aside;
        TGENListItem* Raw = FList[std::size_t(Index)];
        if (FOwnsItems && FItemIsClass) {
            Aside.Item = Raw->FItem;
            Aside.bItem = true;
        }
        if (FOwnsData && FDataIsClass) {
            Aside.Data = Raw->FData;
            Aside.bData = true;
        }
        std::unique_ptr<TGENListItem> Entry(Raw);
        FList.erase(FList.begin() + Index);
        ListNotify(*Entry, lcRemoved);
    }

    void DeleteFirst()
    {
        if (GetCount() > 0)
            Delete(0);
    }
    void DeleteLast()
    {
        if (GetCount() > 0)
            Delete(GetCount() - 1);
    }

    // Index 0 to Count; refused on a sorted list.
    virtual void Insert(int Index, const TItem& Item)
    {
        if (FSorted)
            Error(QStringLiteral("Operation not allowed on sorted list"));
        InsertItem(Index, Item);
    }
    void InsertData(int Index, const TItem& Item, const TData& DataVal)
    {
        Insert(Index, Item);
        PutData(Index, DataVal);
    }

    // Entries equal by the two comparers of this list, in the same order.
    bool EqualTo(const TGenItemList& AList) const
    {
        const int n = GetCount();
        if (n != AList.GetCount())
            return false;
        for (int i = 0; i < n; ++i) {
            if (FCompareItem->Compare(Get(i), AList.Get(i)) != 0 ||
                FCompareData->Compare(GetData(i), AList.GetData(i)) != 0)
                return false;
        }
        return true;
    }

    // Swaps two entries; refused on a sorted list, both indices checked.
    virtual void Exchange(int Index1, int Index2)
    {
        if (FSorted)
            Error(QStringLiteral("Operation not allowed on sorted list"));
        CheckIndex(Index1);
        CheckIndex(Index2);
        std::swap(FList[std::size_t(Index1)], FList[std::size_t(Index2)]);
    }

    // Sorted: binary search; Index is the equal entry (the leftmost one under
    // dupAccept) or where Item belongs. Unsorted: IndexOf.
    virtual bool Find(const TItem& Item, int& Index) const
    {
        if (!FSorted) {
            Index = IndexOf(Item);
            return Index >= 0;
        }
        bool Result = false;
        int L = 0;
        int H = GetCount() - 1;
        while (L <= H) {
            const int I = L + (H - L) / 2;
            const int C = FCompareItem->Compare(Get(I), Item);
            if (C < 0) {
                L = I + 1;
            } else {
                H = I - 1;
                if (C == 0) {
                    Result = true;
                    if (FDuplicates != dupAccept)
                        L = I;
                }
            }
        }
        Index = L;
        return Result;
    }

    virtual bool FindData(const TData& aData, int& Index) const
    {
        Index = IndexOfData(aData);
        return Index >= 0;
    }

    // aData is the default when the item is absent.
    bool FindItemData(const TItem& aItem, TData& aData) const
    {
        int Index;
        const bool Result = Find(aItem, Index);
        aData = Result ? GetData(Index) : TData{};
        return Result;
    }

    bool Contains(const TItem& Item) const
    {
        int Index;
        return Find(Item, Index);
    }

    virtual int IndexOf(const TItem& Item) const
    {
        if (FSorted) {
            int Index;
            return Find(Item, Index) ? Index : -1;
        }
        const int n = GetCount();
        for (int i = 0; i < n; ++i) {
            if (FCompareItem->Compare(Item, Get(i)) == 0)
                return i;
        }
        return -1;
    }

    // Linear, also on sorted lists.
    int IndexOfData(const TData& DataVal) const
    {
        const int n = GetCount();
        for (int i = 0; i < n; ++i) {
            if (FCompareData->Compare(GetData(i), DataVal) == 0)
                return i;
        }
        return -1;
    }

    int NumberOfItems(const TItem& Item) const
    {
        if (!FSorted) {
            int Result = 0;
            const int n = GetCount();
            for (int i = 0; i < n; ++i) {
                if (FCompareItem->Compare(Item, Get(i)) == 0)
                    ++Result;
            }
            return Result;
        }
        int i;
        if (!Find(Item, i))
            return 0;
        if (FDuplicates != dupAccept)
            return 1;
        while (i > 0 && FCompareItem->Compare(Item, Get(i - 1)) == 0)
            --i;
        int Result = 0;
        const int n = GetCount();
        while (i < n && FCompareItem->Compare(Item, Get(i)) == 0) {
            ++Result;
            ++i;
        }
        return Result;
    }

    int NumberOfData(const TData& DataVal) const
    {
        int Result = 0;
        const int n = GetCount();
        for (int i = 0; i < n; ++i) {
            if (FCompareData->Compare(DataVal, GetData(i)) == 0)
                ++Result;
        }
        return Result;
    }

    // Every equal entry, except on a sorted dupIgnore list, where one.
    virtual bool Remove(const TItem& Item)
    {
        bool Result = false;
        int Index;
        while (Find(Item, Index)) {
            Delete(Index);
            Result = true;
            if (FSorted && FDuplicates == dupIgnore)
                break;
        }
        return Result;
    }

    // Sorts, keeps the first entry of each run of equal items, and restores
    // the sorted flag (also when a step raises).
    virtual void RemoveDuplicates()
    {
        const bool WasSorted = FSorted;
        try {
            SetSorted(true);
            int i = 0;
            while (i + 1 < GetCount()) {
                if (FCompareItem->Compare(Get(i), Get(i + 1)) == 0)
                    Delete(i + 1);
                else
                    ++i;
            }
        } catch (...) {
            SetSorted(WasSorted);
            throw;
        }
        SetSorted(WasSorted);
    }

    // Sorts an unsorted list in place by the item comparer (not stable); the
    // sorted flag stays as it is. Does nothing on a sorted list.
    virtual void Sort()
    {
        if (FSorted || GetCount() < 2)
            return;
        QuickSort(0, GetCount() - 1);
    }

    void Reverse()
    {
        if (FSorted || FList.size() < 2)
            return;
        std::reverse(FList.begin(), FList.end());
    }

    // A null comparer is ignored; the list is not sorted again.
    void SetItemComparer(std::shared_ptr<IComparer<TItem>> ItemComparer)
    {
        if (ItemComparer)
            FCompareItem = std::move(ItemComparer);
    }
    void SetDataComparer(std::shared_ptr<IComparer<TData>> DataComparer)
    {
        if (DataComparer)
            FCompareData = std::move(DataComparer);
    }

    // The default value of the type on an empty list.
    TItem FirstItem() const { return GetCount() > 0 ? Get(0) : TItem{}; }
    TData FirstData() const { return GetCount() > 0 ? GetData(0) : TData{}; }
    TItem LastItem() const { return GetCount() > 0 ? Get(GetCount() - 1) : TItem{}; }
    TData LastData() const { return GetCount() > 0 ? GetData(GetCount() - 1) : TData{}; }

protected:
    // The change hook: lcAdded after an entry is in place (its datum still the
    // default), lcRemoved after it has left the list and before its owned
    // objects are freed. Overrides call the base to keep OnChange working.
    virtual void DoChange(const TItem& Item, const TData& Data, TGenListChange Action)
    {
        if (OnChange)
            OnChange(Item, Data, Action);
    }

    // For the destructor of a subclass that overrides DoChange: drops OnChange
    // and clears while the override is still in place.
    void DestroyEntries()
    {
        OnChange = nullptr;
        Clear();
    }

    [[noreturn]] void Error(const QString& Msg) const { throw EListError(ClassName() + QLatin1Char(' ') + Msg); }

private:
    class TGENListItem {
    public:
        TGENListItem(const TItem& Item, const TData& Data) : FItem(Item), FData(Data) {}
        TItem FItem;
        TData FData;
    };

    void Init(bool bOwnsItems, bool bOwnsData)
    {
        FSorted = false;
        FDuplicates = dupIgnore;
        FCompareItem = DefaultComparer<TItem>();
        FCompareData = DefaultComparer<TData>();
        FOwnsItems = bOwnsItems;
        FOwnsData = bOwnsData;
    }

    void CheckIndex(int Index) const
    {
        if (Index < 0 || std::size_t(Index) >= FList.size())
            throw EArgumentOutOfRangeException();
    }

    void InsertItem(int Index, const TItem& Item)
    {
        if (Index < 0 || std::size_t(Index) > FList.size())
            throw EArgumentOutOfRangeException();
        if (int(FList.size()) == FCapacity)
            Grow();
        auto Entry = std::make_unique<TGENListItem>(Item, TData{});
        FList.insert(FList.begin() + Index, Entry.get());
        ListNotify(*Entry.release(), lcAdded);
    }

    // 4 while the capacity is at most 8, 16 up to 64, then a quarter.
    void Grow()
    {
        const int Cap = FCapacity;
        const int Delta = Cap > 64 ? Cap / 4 : (Cap > 8 ? 16 : 4);
        SetCapacity(Cap + Delta);
    }

    // Hoare partition around the middle item, swapping through Exchange. The
    // smaller part is sorted by recursion and the larger one by the loop, so
    // the depth stays logarithmic; the partitions, and so the result, are
    // those of the left-first order. The scans stop at the range ends, so a
    // comparer that is not reflexive (a NaN point) cannot lead them out.
    void QuickSort(int L, int R)
    {
        while (L < R) {
            int I = L;
            int J = R;
            const TItem P = Get(L + (R - L) / 2);
            do {
                while (I < R && FCompareItem->Compare(Get(I), P) < 0)
                    ++I;
                while (J > L && FCompareItem->Compare(Get(J), P) > 0)
                    --J;
                if (I <= J) {
                    Exchange(I, J);
                    ++I;
                    --J;
                }
            } while (I <= J);
            if (J - L < R - I) {
                if (L < J)
                    QuickSort(L, J);
                L = I;
            } else {
                if (I < R)
                    QuickSort(I, R);
                R = J;
            }
        }
    }

    void ListNotify(const TGENListItem& Entry, TGenListChange Action) { DoChange(Entry.FItem, Entry.FData, Action); }

    std::vector<TGENListItem*> FList;
    int FCapacity = 0;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
    std::shared_ptr<IComparer<TItem>> FCompareItem;
    std::shared_ptr<IComparer<TData>> FCompareData;
    bool FOwnsItems = false;
    bool FOwnsData = false;
    TItemEnumerator FItemEnum;
    TDataEnumerator FDataEnum;
};

// Element IDs with an optional object (not owned by the ID lists of the model).
class TIDObjectList : public TGenItemList<int, TObject*> {
public:
    using TGenItemList<int, TObject*>::TGenItemList;
    QString ClassName() const override { return QStringLiteral("TIDObjectList"); }
};

class TIDIntegerList : public TGenItemList<int, int> {
public:
    using TGenItemList<int, int>::TGenItemList;
    QString ClassName() const override { return QStringLiteral("TIDIntegerList"); }
};

class TDoubleIntegerList : public TGenItemList<double, int> {
public:
    using TGenItemList<double, int>::TGenItemList;
    QString ClassName() const override { return QStringLiteral("TDoubleIntegerList"); }
};

#pragma once
// TPointReferenceList<T>: a map from 2-D positions to the objects (or
// indices) that use them. Positions equal within the list's tolerance in x
// and in y are one position with one point reference, which lists its
// referrers once each, in the default order of T.
//
// The map is built in two phases: positions are first announced with Prepare
// into an unsorted list; the first query sorts them once and fills the map in
// that order, instead of inserting each position into a sorted structure.
// Every search goes through the keyed list's own binary search with the
// tolerant point comparer.

#include "containers/L_GENList.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_GeoTypes.h"

#include <memory>
#include <vector>

template <typename T>
class TPointReferenceList;

// The referrers of one position: sorted, each at most once, owning nothing.
template <typename T>
class TPointReferenceListReferences : public TGenItemList<T, bool> {
public:
    TPointReferenceListReferences() : TGenItemList<T, bool>(false, false, dupIgnore) {}
    QString ClassName() const override
    {
        return QStringLiteral("TPointReferenceList<") + TGenListTypeName<T>::Name() +
               QStringLiteral(">.TReferenceList");
    }
};

// One distinct position and its referrers; owned by the map.
template <typename T>
class TPointReferenceListReference : public TObject {
public:
    using TReferenceList = TPointReferenceListReferences<T>;

    explicit TPointReferenceListReference(const TRPoint& aPoint) : FPoint(aPoint) {}
    // The position as first seen.
    const TRPoint& Point() const { return FPoint; }
    TReferenceList& List() { return FList; }
    const TReferenceList& List() const { return FList; }

private:
    TRPoint FPoint;
    TReferenceList FList;
};

template <typename T>
struct TGenListTypeName<TPointReferenceListReference<T>*> {
    static QString Name()
    {
        return QStringLiteral("L_PointReferenceList.TPointReferenceList<") + TGenListTypeName<T>::Name() +
               QStringLiteral(">.TPointReference");
    }
};

template <typename T>
class TPointReferenceList : public TObject {
public:
    using TReferenceList = TPointReferenceListReferences<T>;
    using TPointReference = TPointReferenceListReference<T>;
    using TPointMap = TGenItemList<TRPoint, TPointReference*>;
    using TPendingList = TGenItemList<TRPoint, bool>;

    explicit TPointReferenceList(double epsilon)
        : FComparer(MakeComparer<TRPoint>(TPointComparer(epsilon))),
          FPointMap(std::make_unique<TPointMap>(true, true, dupIgnore)),
          FPending(std::make_unique<TPendingList>(false))
    {
        FPointMap->SetItemComparer(FComparer);
        // The sorted constructor sorted an empty list; the comparer is in place
        // before the first entry.
        FPending->SetItemComparer(FComparer);
    }

    // Announces a position; only before the map is built.
    void Prepare(const TRPoint& aPoint)
    {
        if (FBuilt)
            throw EInvalidOperation(
                QStringLiteral("TPointReferenceList.Prepare - initialization has already been done"));
        FPending->Add(aPoint);
    }

    // The point reference of the position (made when new), with aReference
    // among its referrers.
    TPointReference* Add(const TRPoint& aPoint, const T& aReference)
    {
        TPointReference* R = FindOrAddPoint(aPoint);
        R->List().Add(aReference);
        return R;
    }

    // Never null: an unknown position gets an empty point reference.
    TPointReference* Get(const TRPoint& aPoint) { return FindOrAddPoint(aPoint); }

    void Remove(const TRPoint& aPoint, const T& aReference) { FindOrAddPoint(aPoint)->List().Remove(aReference); }

    // Frees every point reference without referrers.
    void Clean()
    {
        BuildMap();
        const int n = FPointMap->Count();
        int Empty = 0;
        for (int i = 0; i < n; ++i)
            Empty += FPointMap->Data(i)->List().Count() == 0;
        if (Empty == 0)
            return;
        // One pass into a new map rather than deletions from the middle.
        auto Kept = std::make_unique<TPointMap>(true, true, dupIgnore);
        Kept->SetItemComparer(FComparer);
        Kept->SetCapacity(n - Empty);
        FPointMap->SetOwnsData(false);
        std::vector<TPointReference*> Freed;
        Freed.reserve(std::size_t(Empty));
        for (int i = 0; i < n; ++i) {
            TPointReference* R = FPointMap->Data(i);
            if (R->List().Count() == 0)
                Freed.push_back(R);
            else
                Kept->AddData(FPointMap->Items(i), R);
        }
        FPointMap = std::move(Kept);
        for (TPointReference* R : Freed)
            delete R;
    }

    // Frees every point reference and forgets the announced positions;
    // Prepare is allowed again.
    void Clear()
    {
        FPointMap->Clear();
        FPending->Clear();
        FPending->SetSorted(false);
        FBuilt = false;
    }

    // The number of distinct positions.
    int Count()
    {
        BuildMap();
        return FPointMap->Count();
    }
    // In x-then-y order.
    TPointReference* Items(int Index)
    {
        BuildMap();
        return FPointMap->Data(Index);
    }
    TPointReference* GetPointReference(int Index) { return Items(Index); }
    int Capacity() const { return FPointMap->Capacity(); }
    void SetCapacity(int Value)
    {
        FPointMap->SetCapacity(Value);
        FPending->SetCapacity(Value);
    }

private:
    void BuildMap()
    {
        if (FBuilt)
            return;
        const int n = FPending->Count();
        if (n > 0) {
            FPending->Sort();
            const TPointComparer Exact(0);
            bool HaveLast = false;
            TRPoint Last;
            for (int i = 0; i < n; ++i) {
                const TRPoint P = FPending->Items(i);
                if (HaveLast && Exact.Compare(P, Last) == 0)
                    continue;
                const int Index = FPointMap->Add(P);
                if (Index >= 0) {
                    FPointMap->PutData(Index, new TPointReference(P));
                    Last = P;
                    HaveLast = true;
                }
            }
            FPending->Clear();
        }
        FBuilt = true;
    }

    TPointReference* FindOrAddPoint(const TRPoint& aPoint)
    {
        BuildMap();
        int Index;
        if (FPointMap->Find(aPoint, Index))
            return FPointMap->Data(Index);
        auto R = std::make_unique<TPointReference>(aPoint);
        Index = FPointMap->Add(aPoint);
        FPointMap->PutData(Index, R.get());
        return R.release();
    }

    std::shared_ptr<IComparer<TRPoint>> FComparer;
    std::unique_ptr<TPointMap> FPointMap;
    std::unique_ptr<TPendingList> FPending;
    bool FBuilt = false;
};

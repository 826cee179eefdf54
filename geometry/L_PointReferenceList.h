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

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

template <typename T>
class TPointReferenceList;

// x, then y; a coordinate that is not a number comes after every number, so
// that sorting positions with it is well defined.
inline bool PositionLess(const TRPoint& A, const TRPoint& B) noexcept
{
    const auto Less = [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); };
    if (Less(A.x, B.x))
        return true;
    if (Less(B.x, A.x))
        return false;
    return Less(A.y, B.y);
}

// Groups positions as the point map does. Sorted is in PositionLess order; the
// result gives, for each position, the index of the kept position it belongs
// to (its own index when it is kept). A position is kept unless x and y each
// lie within Tolerance of a position kept before it, so a chain of positions
// closer than the tolerance to their neighbours does not collapse into one.
inline std::vector<int> GroupByKeptPosition(const std::vector<TRPoint>& Sorted, double Tolerance)
{
    const std::size_t n = Sorted.size();
    std::vector<int> Group(n);
    // The kept positions in order, and for each the start of its run of
    // equal x among them (a run is in ascending y).
    std::vector<int> Kept, RunStart;
    for (std::size_t k = 0; k < n; ++k) {
        const TRPoint& E = Sorted[k];
        int Found = -1;
        std::size_t End = Kept.size();
        while (End > 0 && E.x - Sorted[std::size_t(Kept[End - 1])].x <= Tolerance) {
            const std::size_t Start = std::size_t(RunStart[End - 1]);
            const auto First = std::lower_bound(Kept.begin() + std::ptrdiff_t(Start), Kept.begin() + std::ptrdiff_t(End),
                                                E.y - Tolerance,
                                                [&](int K, double Y) { return Sorted[std::size_t(K)].y < Y; });
            if (First != Kept.begin() + std::ptrdiff_t(End) && Sorted[std::size_t(*First)].y <= E.y + Tolerance) {
                Found = *First;
                break;
            }
            End = Start;
        }
        if (Found >= 0) {
            Group[k] = Found;
            continue;
        }
        const bool SameRun = !Kept.empty() && Sorted[std::size_t(Kept.back())].x == E.x;
        RunStart.push_back(SameRun ? RunStart.back() : int(Kept.size()));
        Kept.push_back(int(k));
        Group[k] = int(k);
    }
    return Group;
}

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

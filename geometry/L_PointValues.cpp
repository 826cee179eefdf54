/*
 * Keeps lists of valued points, each a reference-counted TPointValue that several lists may share.
 * A list counts itself on every point it appends, and Release frees a point once no list holds it.
 * TPointValueList stores its points in a vector in list order and builds two lookup indices lazily
 * on the first search: one by pointer identity and one by exact position. Every change of order or
 * membership calls Changed, so the next search rebuilds them. ResolveDuplicates sorts the
 * positions, groups those within DuplicateTolerance through GroupByKeptPosition, and folds each
 * group into one surviving point, while TPointMultiValueList gathers several values per point for
 * a cumulator.
 */
#include "geometry/L_PointValues.h"

#include "foundation/L_Calc.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_ReadWriteFactory.h"
#include "foundation/L_Timers.h"
#include "geometry/L_BigBuffer.h"
#include "geometry/L_ConvexHull.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_PointReferenceList.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cassert>
#include <limits>

namespace {

// Above this capacity Reserve stops doubling and instead grows by this many entries at a time.
constexpr std::size_t LargeGrowthStep = 65536;
// Room reserved ahead from a count read from a file: a false count must not
// allocate, so larger lists grow while their points are actually read.
constexpr qint32 MaxReservedOnRead = 65536;
// Two points whose x and whose y each differ by at most this are duplicates for ResolveDuplicates.
constexpr double DuplicateTolerance = 1e-6;

} // namespace

// ---- TPointValue ----

TPointValue::~TPointValue()
{
    // A point still counted by some list must not be deleted directly; only Release frees it, and
    // only when its count reaches zero.
    assert(FReferences == 0 && "TPointValue freed while a list still holds it");
}

// The new point starts with no references; it is owned by whichever list appends it.
TPointValue* TPointValue::New(double X, double Y, double AValue, double Height, double GroundLevel)
{
    TGeoPoint P;
    P.Create(X, Y, Height, GroundLevel, hdUserDefined);
    return new TPointValue(P, AValue);
}

// Fields are read in the order Write writes them; a height definition that is negative or not a
// valid definition raises EInOutError before it is stored.
void TPointValue::Read(IReader& Reader)
{
    Reader.ReadDouble(FPoint.x, QStringLiteral("X"));
    Reader.ReadDouble(FPoint.y, QStringLiteral("Y"));
    Reader.ReadDouble(FPoint.z, QStringLiteral("Z"));
    Reader.ReadDouble(FPoint.g, QStringLiteral("G"));
    qint32 HDef = 0;
    Reader.ReadInteger(HDef, QStringLiteral("HDef"));
    if (HDef < 0 || !IsValidHeightDefinition(std::uint8_t(HDef)) || HDef > 255)
        throw EInOutError(QStringLiteral("Ogiltig höjddefinition PointValues"));
    FPoint.HeightDef = THeightDefinition(HDef);
    Reader.ReadDouble(FValue, QStringLiteral("Value"));
}

void TPointValue::Write(IWriter& Writer) const
{
    Writer.WriteDouble(FPoint.x, QStringLiteral("X"));
    Writer.WriteDouble(FPoint.y, QStringLiteral("Y"));
    Writer.WriteDouble(FPoint.z, QStringLiteral("Z"));
    Writer.WriteDouble(FPoint.g, QStringLiteral("G"));
    Writer.WriteInteger(qint32(FPoint.HeightDef), QStringLiteral("HDef"));
    Writer.WriteDouble(FValue, QStringLiteral("Value"));
}

namespace {
// Adapts the static TPointValue::Compare to the comparer interface that the generic lists take.
class TPointValueComparer final : public IComparer<TPointValue*> {
public:
    int Compare(TPointValue* const& Left, TPointValue* const& Right) const override
    {
        return TPointValue::Compare(Left, Right);
    }
};
} // namespace

// One comparer instance, made on the first call and shared by every caller after it.
std::shared_ptr<IComparer<TPointValue*>> TPointValue::Comparer()
{
    static const std::shared_ptr<IComparer<TPointValue*>> C = std::make_shared<TPointValueComparer>();
    return C;
}

// ---- TPointValueList ----

TPointValueList::TPointValueList(const QString& aDescription)
    : FDescription(aDescription), FProgress(std::make_unique<TProgressInterface>())
{
}

// Clear releases every point, so points held only by this list are freed here.
TPointValueList::~TPointValueList() { Clear(); }

// Null is ignored. Each call drops one count, and the last list to let go deletes the point, so a
// point shared by reference outlives every list but the last.
void TPointValueList::Release(TPointValue* aPoint) noexcept
{
    if (!aPoint)
        return;
    assert(aPoint->FReferences > 0);
    if (--aPoint->FReferences == 0)
        delete aPoint;
}

// Both lazy indices depend on order and membership, so every mutation must end here.
void TPointValueList::Changed() noexcept
{
    FIndicesValid = false;
    FPosIndicesValid = false;
}

// Example: capacity 0 grows to 4, 4 to 8, 65536 to 131072 (still doubling at exactly the step),
// and 131072 to 196608; when Needed is larger than that result, Needed is reserved instead.
void TPointValueList::Reserve(std::size_t Needed)
{
    const std::size_t Cap = FItems.capacity();
    if (Needed <= Cap)
        return;
    // Up to 65536 entries the storage doubles; above that it grows in steps
    // of 65536 entries.
    std::size_t NewCap = Cap <= LargeGrowthStep ? std::max<std::size_t>(Cap * 2, 4) : Cap + LargeGrowthStep;
    FItems.reserve(std::max(NewCap, Needed));
}

// The count check comes before any change, so a full count leaves the list untouched; the count
// rises only after push_back succeeds, so it always equals the number of slots holding the point.
void TPointValueList::Append(TPointValue* aPoint)
{
    if (aPoint->FReferences == std::numeric_limits<std::uint32_t>::max())
        throw EListError(QStringLiteral("TPointValueList.AddPoint - too many references to one point"));
    Reserve(FItems.size() + 1);
    FItems.push_back(aPoint);
    ++aPoint->FReferences;
    Changed();
}

TPointValue* TPointValueList::AddPoint(double X, double Y, double AValue, double Height, double GroundLevel)
{
    // The unique_ptr frees the new point if Append throws; once the point is appended, the list's
    // count owns it and the pointer is released.
    std::unique_ptr<TPointValue> P(TPointValue::New(X, Y, AValue, Height, GroundLevel));
    Append(P.get());
    return P.release();
}

TPointValue* TPointValueList::AddPoint(const TRPoint& APoint, double AValue, double Height, double GroundLevel)
{
    return AddPoint(APoint.x, APoint.y, AValue, Height, GroundLevel);
}

TPointValue* TPointValueList::AddPoint(const TGeoPoint& APoint, double AValue)
{
    std::unique_ptr<TPointValue> P(TPointValue::New(APoint, AValue));
    Append(P.get());
    return P.release();
}

// By reference, the same object is shared and counted once more. Otherwise a fresh point is made
// with a copy of the position and value, so later changes to either point do not reach the other.
TPointValue* TPointValueList::AddPoint(TPointValue* aPointValue, bool ByReference)
{
    if (ByReference) {
        Append(aPointValue);
        return aPointValue;
    }
    return AddPoint(aPointValue->Point(), aPointValue->Value());
}

void TPointValueList::AddPoints(const TPointValueList& aPointList, bool ByReference)
{
    // Copied first: the source may be this list.
    const std::vector<TPointValue*> Source = aPointList.FItems;
    // Room for the whole batch is taken up front, so the loop appends without growing the vector.
    Reserve(FItems.size() + Source.size());
    for (TPointValue* P : Source)
        AddPoint(P, ByReference);
}

std::unique_ptr<TPointValueList> TPointValueList::Clone(bool ByReference) const
{
    auto Result = std::make_unique<TPointValueList>();
    Result->Assign(*this, ByReference);
    return Result;
}

void TPointValueList::Assign(const TPointValueList& Source, bool ByReference)
{
    Assign(Source, ByReference, nullptr);
}

// Returns false when ACancel is raised mid-copy, leaving this list with the points copied so far.
// Returns true otherwise, including on assignment to itself, which changes nothing.
bool TPointValueList::Assign(const TPointValueList& Source, bool ByReference, const std::atomic<bool>* ACancel)
{
    if (&Source == this)
        return true;
    // This list's old points are released before any of the new ones are counted.
    Clear();
    FDescription = Source.FDescription;
    FItems.reserve(Source.FItems.capacity());
    TProgressInterface& SP = Source.Progress();
    TProgressStep Step(SP);
    const qint64 n = Source.Count();
    TCancelPoll Poll(ACancel);
    for (qint64 i = 0; i < n; ++i) {
        if (Poll())
            return false;
        AddPoint(Source.FItems[std::size_t(i)], ByReference);
        // Progress is reported on the source list's interface every 100 points.
        if ((i + 1) % 100 == 0)
            SP.SetPos(i + 1, n);
    }
    return true;
}

TPointValue* TPointValueList::Items(int Index) const
{
    // A negative index or one at or past Count raises EArgumentOutOfRangeException before any
    // access.
    if (Index < 0 || Index >= Count())
        throw EArgumentOutOfRangeException();
    return FItems[std::size_t(Index)];
}

void TPointValueList::Delete(int Index)
{
    // Items validates the index; the point leaves the vector before Release, which may delete it.
    TPointValue* P = Items(Index);
    FItems.erase(FItems.begin() + Index);
    Changed();
    Release(P);
}

void TPointValueList::Clear()
{
    // The vector is emptied before any point is released, so nothing a release triggers sees a
    // half-cleared list; points are released from last to first.
    std::vector<TPointValue*> Old;
    Old.swap(FItems);
    Changed();
    for (auto It = Old.rbegin(); It != Old.rend(); ++It)
        Release(*It);
}

void TPointValueList::Exchange(int Index1, int Index2)
{
    // Called only for their range checks, so a bad index throws before anything is swapped.
    Items(Index1);
    Items(Index2);
    std::swap(FItems[std::size_t(Index1)], FItems[std::size_t(Index2)]);
    Changed();
}

void TPointValueList::Sort()
{
    // Sorted on a copy of the positions: no pointer is followed while sorting.
    struct TKey {
        double x, y;
        TPointValue* P;
    };
    std::vector<TKey> Keys;
    Keys.reserve(FItems.size());
    for (TPointValue* P : FItems)
        Keys.push_back({P->X(), P->Y(), P});
    // Orders by x, then by y, using the copied keys. std::sort is not stable, so points sharing a
    // position may change their relative order.
    std::sort(Keys.begin(), Keys.end(), [](const TKey& A, const TKey& B) {
        double d = A.x - B.x;
        if (d == 0)
            d = A.y - B.y;
        return d < 0;
    });
    for (std::size_t i = 0; i < Keys.size(); ++i)
        FItems[i] = Keys[i].P;
    Changed();
}

void TPointValueList::SetCapacity(int Value)
{
    // Only grows: a value at or below Count leaves the storage as it is.
    if (Value > Count())
        FItems.reserve(std::size_t(Value));
}

void TPointValueList::RemoveValues(double aValue)
{
    // One pass that keeps the order; released afterwards.
    std::vector<TPointValue*> Removed;
    // The predicate removes values within 1e-10 of aValue as IsEqual judges, and collects each
    // removed point in list order.
    auto Keep = std::remove_if(FItems.begin(), FItems.end(), [&](TPointValue* P) {
        if (!IsEqual(P->Value(), aValue, 1e-10))
            return false;
        Removed.push_back(P);
        return true;
    });
    // With nothing removed, the indices stay valid and Changed is not called.
    if (Removed.empty())
        return;
    FItems.erase(Keep, FItems.end());
    Changed();
    for (auto It = Removed.rbegin(); It != Removed.rend(); ++It)
        Release(*It);
}

namespace {

bool ValueBelow(const TPointValue* A, const TPointValue* B)
{
    return A->Value() < B->Value();
}

} // namespace

double TPointValueList::GetMinValue() const
{
    // An empty list yields 0 for both the minimum and the maximum.
    if (FItems.empty())
        return 0;
    return (*std::min_element(FItems.begin(), FItems.end(), ValueBelow))->Value();
}

double TPointValueList::GetMaxValue() const
{
    if (FItems.empty())
        return 0;
    return (*std::max_element(FItems.begin(), FItems.end(), ValueBelow))->Value();
}

// Holds (pointer, list index) pairs sorted by pointer, then by index; a point held more than once
// by reference appears once per slot.
void TPointValueList::BuildIdentityIndex() const
{
    if (FIndicesValid)
        return;
    FIndices.clear();
    FIndices.reserve(FItems.size());
    for (std::size_t i = 0; i < FItems.size(); ++i)
        FIndices.emplace_back(FItems[i], int(i));
    std::sort(FIndices.begin(), FIndices.end());
    FIndicesValid = true;
}

// Returns the smallest list index that holds exactly this pointer, or -1 if none does; std::less
// gives a total order over the pointers.
int TPointValueList::GetPointIndex(const TPointValue* aPoint) const
{
    BuildIdentityIndex();
    auto It = std::lower_bound(FIndices.begin(), FIndices.end(), aPoint,
                               [](const std::pair<const TPointValue*, int>& E, const TPointValue* P) {
                                   return std::less<const TPointValue*>()(E.first, P);
                               });
    return It != FIndices.end() && It->first == aPoint ? It->second : -1;
}

// Holds (position, list index) pairs in exact position order; the stable sort keeps points that
// share a position in list order.
void TPointValueList::BuildPositionIndex() const
{
    if (FPosIndicesValid)
        return;
    FPosIndices.clear();
    FPosIndices.reserve(FItems.size());
    for (std::size_t i = 0; i < FItems.size(); ++i)
        FPosIndices.emplace_back(FItems[i]->Pos(), int(i));
    const TPointComparer C(0);
    std::stable_sort(FPosIndices.begin(), FPosIndices.end(),
                     [&C](const auto& A, const auto& B) { return C.Compare(A.first, B.first) < 0; });
    FPosIndicesValid = true;
}

// The result is the rank of the first matching entry in the position index, not a list index; -1
// when no point lies exactly at aPosition.
int TPointValueList::FindPosition(const TRPoint& aPosition) const
{
    BuildPositionIndex();
    const TPointComparer C(0);
    auto It = std::lower_bound(FPosIndices.begin(), FPosIndices.end(), aPosition,
                               [&C](const auto& E, const TRPoint& P) { return C.Compare(E.first, P) < 0; });
    if (It == FPosIndices.end() || C.Compare(It->first, aPosition) != 0)
        return -1;
    return int(It - FPosIndices.begin());
}

bool TPointValueList::FindPoint(const TRPoint& aPosition, int& aIndex) const
{
    aIndex = FindPosition(aPosition);
    return aIndex >= 0;
}

// Maps the rank through the position index to a list slot, so aPoint is the earliest point in list
// order at that exact position; aPoint is left untouched when nothing matches.
bool TPointValueList::FindPoint(const TRPoint& aPosition, TPointValue*& aPoint) const
{
    const int Rank = FindPosition(aPosition);
    if (Rank < 0)
        return false;
    aPoint = FItems[std::size_t(FPosIndices[std::size_t(Rank)].second)];
    return true;
}

namespace {

// True when no two of the positions Sorted (in (x, y) order, all numbers)
// lie within Tolerance of each other in both x and y. Looks back over the
// positions whose x lies within the tolerance, at most a few of them:
// false (unsure) beyond that, where the full grouping decides.
template <class TEntries>
bool ApartBeyond(const TEntries& Sorted, double Tolerance) noexcept
{
    // Past this many look-backs the answer is false (unsure), which only means the full grouping
    // runs.
    constexpr int MaxLookBack = 16;
    std::size_t RunStart = 0; // the first of the positions with this x
    for (std::size_t k = 1; k < Sorted.size(); ++k) {
        const TRPoint& P = Sorted[k].first;
        // Within one x run the entries ascend in y, so the previous entry is the nearest in y.
        // Example with Tolerance 1e-6: (2, 1) followed by (2, 1.0000005) differ by 5e-7 and give
        // false.
        if (P.x != Sorted[k - 1].first.x)
            RunStart = k;
        else if (P.y - Sorted[k - 1].first.y <= Tolerance) // the nearest of its run, in ascending y
            return false;
        int Looked = 0;
        // Walks back from the start of the run over earlier x values within Tolerance of P.x; each
        // step counts toward MaxLookBack.
        for (std::size_t j = RunStart; j-- > 0 && P.x - Sorted[j].first.x <= Tolerance;) {
            if (++Looked > MaxLookBack || std::fabs(P.y - Sorted[j].first.y) <= Tolerance)
                return false;
        }
    }
    return true;
}

} // namespace

void TPointValueList::ResolveDuplicates(TCumulatorAbstract& DuplicateCumulator, bool bSortByPosition)
{
    // Wraps the cumulator as a resolver: it is cleared and fed the group's values in list order.
    // The result starts as the first value, so it stays the first value whenever Calculate leaves
    // it unchanged.
    ResolveDuplicates(
        [&DuplicateCumulator](const std::vector<double>& Values) {
        DuplicateCumulator.Clear();
        for (double V : Values)
            DuplicateCumulator.AddValue(V);
        double Result = Values.front();
        DuplicateCumulator.Calculate(Result);
        return Result;
        },
        bSortByPosition);
}

// Merges points that lie within DuplicateTolerance of each other in both x and y. In each group,
// the point earliest in the list stays and takes DuplicateResolver's value for the group's values
// in list order; the others are released. With bSortByPosition the survivors end in (x, y) order,
// otherwise in list order. A list of fewer than two points is left alone.
void TPointValueList::ResolveDuplicates(const TResolveDuplicateFunction& DuplicateResolver, bool bSortByPosition)
{
    TScopedTimer Timer(QStringLiteral("TPointValueList.ResolveDuplicates"));
    TProgressStep Step(*FProgress);

    const std::size_t n = FItems.size();
    if (n < 2)
        return;

    // Positions in (x, y) order; ties by list index.
    std::vector<std::pair<TRPoint, int>, TBigBufferAllocator<std::pair<TRPoint, int>>> Entries;
    Entries.reserve(n);
    bool AnyNaN = false;
    for (std::size_t i = 0; i < n; ++i) {
        const TRPoint Pos = FItems[i]->Pos();
        AnyNaN = AnyNaN || std::isnan(Pos.x) || std::isnan(Pos.y);
        Entries.emplace_back(Pos, int(i));
    }
    // A NaN coordinate needs PositionLess, which places it after every number; ApartBeyond is
    // skipped in that case because its differences assume numbers.
    if (AnyNaN) {
        std::sort(Entries.begin(), Entries.end(), [](const auto& A, const auto& B) {
            if (PositionLess(A.first, B.first))
                return true;
            return !PositionLess(B.first, A.first) && A.second < B.second;
        });
    } else {
        // Without a NaN the plain comparisons order the same way.
        std::sort(Entries.begin(), Entries.end(), [](const auto& A, const auto& B) {
            if (A.first.x != B.first.x)
                return A.first.x < B.first.x;
            if (A.first.y != B.first.y)
                return A.first.y < B.first.y;
            return A.second < B.second;
        });
    }
    const bool Apart = !AnyNaN && ApartBeyond(Entries, DuplicateTolerance);
    if (Apart) {
        // No two points lie within the tolerance of each other: nothing to
        // merge, and the order found is the only one.
        if (bSortByPosition) {
            // Through a copy, back into the list's own room.
            std::vector<TPointValue*, TBigBufferAllocator<TPointValue*>> Items(n);
            for (std::size_t k = 0; k < n; ++k)
                Items[k] = FItems[std::size_t(Entries[k].second)];
            std::copy(Items.begin(), Items.end(), FItems.begin());
            Changed();
        }
        return;
    }
    std::vector<TRPoint> Sorted;
    std::vector<int> Order;
    Sorted.reserve(n);
    Order.reserve(n);
    for (const auto& [Pos, Index] : Entries) {
        Sorted.push_back(Pos);
        Order.push_back(Index);
    }
    // Entries is freed here, before the grouping allocates its own arrays.
    decltype(Entries)().swap(Entries);
    FProgress->SetPos(0.2);

    // A point belongs to the group of the kept point it lies within the
    // tolerance of; groups do not chain.
    const std::vector<int> Group = GroupByKeptPosition(Sorted, DuplicateTolerance);
    bool AnyDuplicate = false;
    // Stops at the first point grouped under another; Group[k] == k means the point is kept as its
    // own group.
    for (std::size_t k = 0; k < n && !AnyDuplicate; ++k)
        AnyDuplicate = Group[k] != int(k);
    FProgress->SetPos(0.4);
    if (!AnyDuplicate) {
        if (bSortByPosition) {
            // Positions are distinct: the order of Sorted is the only one.
            std::vector<TPointValue*> Items;
            Items.reserve(n);
            for (const int i : Order)
                Items.push_back(FItems[std::size_t(i)]);
            FItems.swap(Items);
            Changed();
        }
        return;
    }

    // Members of each group in list order: (group, list index).
    std::vector<std::pair<int, int>> Members;
    Members.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        Members.emplace_back(Group[k], Order[k]);
    // Sorting by (group, list index) puts each group's members together, with the earliest list
    // point first. Example: list points 0 at (1, 1) value 2, 1 at (5, 5) value 7 and 2 at (1,
    // 1.0000005) value 4 sort as 0, 2, 1 and group as [0, 0, 2]. Members then become (0,0), (0,2),
    // (2,1), so point 0 takes the resolver's value of [2, 4] and point 2 is dropped.
    std::sort(Members.begin(), Members.end());

    // Drop is indexed by list position, not by sorted position.
    std::vector<char> Drop(n, 0);
    std::vector<double> Values;
    for (std::size_t a = 0; a < Members.size();) {
        std::size_t b = a + 1;
        while (b < Members.size() && Members[b].first == Members[a].first)
            ++b;
        if (b - a > 1) {
            Values.clear();
            for (std::size_t m = a; m < b; ++m)
                Values.push_back(FItems[std::size_t(Members[m].second)]->Value());
            // The survivor is the group's earliest point in list order, which need not be the
            // position the grouping kept.
            TPointValue* Kept = FItems[std::size_t(Members[a].second)];
            Kept->SetValue(DuplicateResolver(Values));
            for (std::size_t m = a + 1; m < b; ++m)
                Drop[std::size_t(Members[m].second)] = 1;
        }
        a = b;
    }
    FProgress->SetPos(0.6);

    // Keep the kept points, in list order or in position order (no two of
    // them share a position); release the others.
    std::vector<TPointValue*> Removed;
    if (bSortByPosition) {
        std::vector<TPointValue*> Items;
        Items.reserve(n);
        for (const int i : Order)
            (Drop[std::size_t(i)] ? Removed : Items).push_back(FItems[std::size_t(i)]);
        FItems.swap(Items);
    } else {
        // Compacts in place, keeping list order.
        std::size_t Out = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (Drop[i])
                Removed.push_back(FItems[i]);
            else
                FItems[Out++] = FItems[i];
        }
        FItems.resize(Out);
    }
    // The indices are invalidated before any point is released.
    Changed();
    for (TPointValue* P : Removed)
        Release(P);
    FProgress->SetPos(0.8);
}

// The convex hull of the points' positions, as computed by TConvexHull.
std::unique_ptr<TGeometry> TPointValueList::GetBoundary() const { return TConvexHull::ConvexHull(*this); }

TRRect TPointValueList::Bounds() const
{
    TRRect R;
    if (FItems.empty())
        return R;
    // Starting from the first point gives a degenerate rectangle for a single point; an empty list
    // returns a default TRRect.
    R.Create(FItems.front()->Pos(), FItems.front()->Pos());
    for (const TPointValue* P : FItems)
        R.Extend(P->Pos());
    return R;
}

void TPointValueList::Read(IReader& Reader)
{
    QString Head;
    // Expects the header PVL. Version 1 carries no description and version 2 does; any other
    // version is rejected.
    Reader.StartSection(Head, QStringLiteral("PointValues"));
    if (Head != QLatin1String("PVL"))
        throw EInOutError(QStringLiteral("Header mismatch PointValues ") + Head);
    qint32 Version = 0;
    Reader.ReadInteger(Version, QStringLiteral("Version"));
    if (Version != 1 && Version != 2)
        throw EInOutError(QStringLiteral("Version mismatch PointValues"));
    if (Version >= 2)
        Reader.ReadString(FDescription, QStringLiteral("Descr"));
    qint32 n = 0;
    Reader.ReadInteger(n, QStringLiteral("NrPoints"));
    if (n < 0)
        throw EInOutError(QStringLiteral("Ogiltigt antal punkter PointValues"));
    // Read points are appended after any already in the list, with up-front room capped at
    // MaxReservedOnRead.
    Reserve(FItems.size() + std::size_t(std::min(n, MaxReservedOnRead)));

    TProgressStep Step(*FProgress);
    for (qint32 i = 0; i < n; ++i) {
        if (i % 50 == 0)
            FProgress->SetPos(qint64(i), qint64(n));
        // Each point is read into a fresh object, which the unique_ptr frees if reading or
        // appending throws.
        std::unique_ptr<TPointValue> P(TPointValue::New(0, 0, 0, 0, 0));
        P->Read(Reader);
        Append(P.get());
        P.release();
    }
    Reader.EndSection();
}

void TPointValueList::Read(QIODevice* aStream)
{
    auto Reader = TReaderFactory::CreateFromStream(aStream);
    Read(*Reader);
}

void TPointValueList::Write(IWriter& Writer) const
{
    // Always writes version 2 with the description, a form that Read accepts.
    Writer.StartSection(QStringLiteral("PVL"), QStringLiteral("PointValues"));
    Writer.WriteInteger(2, QStringLiteral("Version"));
    Writer.WriteString(FDescription, QStringLiteral("Descr"));
    Writer.WriteInteger(Count(), QStringLiteral("NrPoints"));
    for (const TPointValue* P : FItems)
        P->Write(Writer);
    Writer.EndSection();
}

void TPointValueList::Write(QIODevice* aStream) const
{
    auto Writer = TWriterFactory::CreateFromStream(aStream);
    Write(*Writer);
    // The stream form closes its writer once everything is written.
    Writer->Close();
}

// ---- TPointMultiValueList ----

TPointMultiValueList::TPointMultiValueList() : TGenItemList(false, true, dupIgnore) {}

TPointMultiValueList::~TPointMultiValueList() = default;

double TPointMultiValueList::NoValue() noexcept { return std::bit_cast<double>(std::uint64_t(0xFFF8000000000000ull)); }

// A point already listed gets aValue appended to its values, so values gather in call order with
// duplicates kept. A new point gets a one-element vector, released from the unique_ptr only after
// AddData returns so that a throwing AddData does not leak it.
void TPointMultiValueList::AddPointValue(TPointValue* aPoint, double aValue)
{
    int Index;
    if (Find(aPoint, Index)) {
        GetData(Index)->push_back(aValue);
        return;
    }
    auto Values = std::make_unique<std::vector<double>>(1, aValue);
    AddData(aPoint, Values.get());
    Values.release();
}

// Feeds every value of the entry at aIndex to the cleared cumulator, passing NaN entries as
// AddNoValue, and returns Calculate's result, with aValue written by Calculate.
bool TPointMultiValueList::Cumulate(int aIndex, TCumulatorAbstract& aCumulator, double& aValue) const
{
    const std::vector<double>* Values = GetData(aIndex);
    aCumulator.Clear();
    for (double V : *Values) {
        if (std::isnan(V))
            aCumulator.AddNoValue();
        else
            aCumulator.AddValue(V);
    }
    return aCumulator.Calculate(aValue);
}

#pragma once
// Valued points: a 3-D vertex carrying one Double value (a sound level, for
// instance), lists of them shared by reference count, and a keyed list that
// collects several values per point.
//
// Sharing rule: a TPointValue is owned jointly by the TPointValueList entries
// that hold it. Every entry added through a list raises the point's count,
// every entry deleted lowers it, and the point is freed when the count drops
// to 0. Everything else that refers to a point (mesh triangles, keys of a
// TPointMultiValueList, spatial indexes) does not count and relies on some
// list keeping the point alive. A point that never entered a list is freed by
// whoever made it.

#include "containers/L_GENList.h"
#include "foundation/L_GeoTypes.h"
#include "foundation/L_ProgressInterface.h"
#include "foundation/L_ReadWrite.h"
#include "foundation/L_ValueCumulator.h"
#include "foundation/L_WorkControl.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;
class TGeometry;
class TPointValueList;

class TPointValue {
public:
    TPointValue(const TGeoPoint& aPoint, double aValue) noexcept : FPoint(aPoint), FValue(aValue) {}
    // Only a point no list holds any more may be destroyed.
    ~TPointValue();
    TPointValue(const TPointValue&) = delete;
    TPointValue& operator=(const TPointValue&) = delete;

    static TPointValue* New(const TRPoint& aPoint, double aValue) { return New(aPoint.x, aPoint.y, aValue, 0, 0); }
    static TPointValue* New(const TGeoPoint& aPoint, double aValue) { return new TPointValue(aPoint, aValue); }
    // Height definition hdUserDefined.
    static TPointValue* New(double X, double Y, double AValue, double Height, double GroundLevel);

    const TGeoPoint& Point() const noexcept { return FPoint; }
    double Value() const noexcept { return FValue; }
    void SetValue(double aValue) noexcept { FValue = aValue; }
    TRPoint Pos() const noexcept { return {FPoint.x, FPoint.y}; }
    double X() const noexcept { return FPoint.x; }
    double Y() const noexcept { return FPoint.y; }
    // Number of list entries holding the point.
    std::uint32_t References() const noexcept { return FReferences; }

    // X, Y, Z, G (Double), HDef (Integer), Value (Double).
    void Read(IReader& Reader);
    void Write(IWriter& Writer) const;

    // By x, then y, exact: -1, 0 or 1 (1 also when a difference is NaN).
    static int Compare(const TPointValue* A, const TPointValue* B) noexcept
    {
        double d = A->FPoint.x - B->FPoint.x;
        if (d == 0)
            d = A->FPoint.y - B->FPoint.y;
        return d == 0 ? 0 : (d < 0 ? -1 : 1);
    }
    static std::shared_ptr<IComparer<TPointValue*>> Comparer();
    static void SwapValues(TPointValue*& A, TPointValue*& B) noexcept { std::swap(A, B); }

private:
    friend class TPointValueList;

    TGeoPoint FPoint;
    double FValue;
    // Wider than a byte so that it cannot wrap; see TPointValueList.
    std::uint32_t FReferences = 0;
};

template <> struct TGenListTypeName<TPointValue*> {
    static QString Name() { return QStringLiteral("L_PointValues.TPointValue"); }
};

class TPointValueList {
public:
    // Receives the values of one group of coinciding points and returns the
    // value the group keeps.
    using TResolveDuplicateFunction = std::function<double(const std::vector<double>& Values)>;

    explicit TPointValueList(const QString& aDescription = QString());
    virtual ~TPointValueList();
    TPointValueList(const TPointValueList&) = delete;
    TPointValueList& operator=(const TPointValueList&) = delete;

    // A new list with the same description and points: shared objects when
    // ByReference, otherwise copies.
    std::unique_ptr<TPointValueList> Clone(bool ByReference) const;
    // Empties this list, then takes Source's description and points.
    void Assign(const TPointValueList& Source, bool ByReference);
    // The same, stopped once ACancel (null: never) is set, polled every few
    // thousand points: false, and the list holds a part of Source.
    bool Assign(const TPointValueList& Source, bool ByReference, const std::atomic<bool>* ACancel);

    // Appending. Each returns the point now at the end of the list.
    TPointValue* AddPoint(double X, double Y, double AValue, double Height, double GroundLevel);
    TPointValue* AddPoint(const TRPoint& APoint, double AValue, double Height, double GroundLevel);
    TPointValue* AddPoint(const TGeoPoint& APoint, double AValue);
    // aPointValue itself when ByReference, else a new point with its position
    // and value.
    TPointValue* AddPoint(TPointValue* aPointValue, bool ByReference);
    void AddPoints(const TPointValueList& aPointList, bool ByReference);

    // Entries.
    int Count() const noexcept { return int(FItems.size()); }
    TPointValue* Items(int Index) const;
    TPointValue* operator[](int Index) const { return Items(Index); }
    TPointValue* First() const { return Items(0); }
    TPointValue* Last() const { return Items(Count() - 1); }
    auto begin() const noexcept { return FItems.cbegin(); }
    auto end() const noexcept { return FItems.cend(); }
    // Deleting releases the point (freed when no other list holds it).
    void Delete(int Index);
    void Clear();
    void Exchange(int Index1, int Index2);
    // Orders the entries by TPointValue::Compare.
    void Sort();
    int Capacity() const noexcept { return int(FItems.capacity()); }
    // Never below Count.
    void SetCapacity(int Value);

    // Deletes, from the last entry to the first, every point whose value is
    // within 1e-10 of aValue.
    void RemoveValues(double aValue);
    // 0 for an empty list.
    double GetMinValue() const;
    double GetMaxValue() const;
    // List index of that very object, -1 when absent.
    int GetPointIndex(const TPointValue* aPoint) const;
    // A point exactly at aPosition (x and y within 1e-12). aIndex is the
    // rank of the match among all positions in (x, y) order, -1 when absent;
    // it equals the list index when the list is sorted without coinciding
    // points, as a mesh's point list is.
    bool FindPoint(const TRPoint& aPosition, int& aIndex) const;
    // aPoint is left alone when absent.
    bool FindPoint(const TRPoint& aPosition, TPointValue*& aPoint) const;

    // Merges points within 1e-6 of each other into the earliest of them in
    // the list, whose value becomes the cumulated value of the group (values
    // in list order); the others are deleted and the order of the kept
    // points may change. A cumulator without a result leaves the kept
    // point's own value. With bSortByPosition the kept points end up in
    // (x, y) order, as Sort leaves them, from the same single sort.
    void ResolveDuplicates(TCumulatorAbstract& DuplicateCumulator, bool bSortByPosition = false);
    void ResolveDuplicates(const TResolveDuplicateFunction& DuplicateResolver, bool bSortByPosition = false);

    // The clockwise convex outline of all positions (a new gsPolygon).
    std::unique_ptr<TGeometry> GetBoundary() const;

    // Bytes of the entry storage.
    qint64 Size() const noexcept { return qint64(FItems.capacity()) * 8; }
    // The rectangle spanned by all positions; empty (all 0) for an empty list.
    TRRect Bounds() const;

    // The "PointValues" section (head "PVL"); reading appends the points.
    void Read(IReader& Reader);
    void Read(QIODevice* aStream);
    void Write(IWriter& Writer) const;
    void Write(QIODevice* aStream) const;

    const QString& Description() const noexcept { return FDescription; }
    void SetDescription(const QString& Value) { FDescription = Value; }
    TProgressInterface& Progress() const noexcept { return *FProgress; }

private:
    void Append(TPointValue* aPoint);
    void Reserve(std::size_t Needed);
    void Changed() noexcept;
    static void Release(TPointValue* aPoint) noexcept;
    void BuildIdentityIndex() const;
    void BuildPositionIndex() const;
    int FindPosition(const TRPoint& aPosition) const;

    std::vector<TPointValue*> FItems;
    QString FDescription;
    std::unique_ptr<TProgressInterface> FProgress;
    // Lookup indexes, built on the first lookup after a change.
    mutable std::vector<std::pair<const TPointValue*, int>> FIndices;
    mutable std::vector<std::pair<TRPoint, int>> FPosIndices;
    mutable bool FIndicesValid = false;
    mutable bool FPosIndicesValid = false;
};

// Point to the values collected for it; sorted by point identity, owning the
// value lists but not the points.
class TPointMultiValueList : public TGenItemList<TPointValue*, std::vector<double>*> {
public:
    TPointMultiValueList();
    ~TPointMultiValueList() override;
    QString ClassName() const override { return QStringLiteral("TPointMultiValueList"); }

    // The marker of a missing value: the quiet NaN FFF8000000000000.
    static double NoValue() noexcept;

    void AddPointValue(TPointValue* aPoint, double aValue);
    void AddPointNoValue(TPointValue* aPoint) { AddPointValue(aPoint, NoValue()); }
    // Feeds the values of entry aIndex to the cleared cumulator (the marker
    // through AddNoValue) and returns its Calculate.
    bool Cumulate(int aIndex, TCumulatorAbstract& aCumulator, double& aValue) const;
};

template <> struct TGenListTypeName<std::vector<double>*> {
    static QString Name() { return QStringLiteral("System.Generics.Collections.TList<System.Double>"); }
};

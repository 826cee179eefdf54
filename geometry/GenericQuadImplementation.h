#pragma once
// The working classes of the quad tree (included by L_GenericQuad.h).
//
// The tree is a region quad tree of square nodes. It starts as a square
// 655.36 wide centred on the first item and grows outwards by doubling
// towards items outside it. A leaf divides into four quarters when an item
// arrives while it holds MaxItems entries; an item goes down into every
// quarter its rectangle touches while it is narrower than twice the quarter,
// so one item may sit in several nodes. Each query returns it once: the
// wrapper is marked while it is in the running query's found list.
//
// Nodes keep their entries as (normalised rectangle, wrapper) pairs, so the
// tests of a query read contiguous memory and touch a wrapper only for a hit.
// The tree's item index is kept in item order once it has been read by
// position or searched; later entries are appended and merged in when next
// needed, and removed entries are dropped in batches, so neither a long run
// of additions nor one of removals is quadratic.

#include "geometry/L_GenericQuad.h"

#include "foundation/L_Exceptions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <unordered_set>
#include <vector>

// An item with a fixed rectangle.
class TBoundedObject : public TGenericQuadItem {
public:
    explicit TBoundedObject(const TRRect& ObjBounds) : FBounds(ObjBounds) {}
    TRRect GetBounds() const override { return FBounds; }

protected:
    TRRect FBounds;
};

// One per tree, shared by its nodes.
class TQuadSettings : public TObject {
public:
    explicit TQuadSettings(int AMaxItems) : MaxItems(AMaxItems) {}
    // A leaf that holds this many own entries divides when another arrives.
    int MaxItems;
};

template <typename TItem>
class TGenericQuadImplementation;
template <typename TItem>
class TQuad;

// The wrapper under which the tree stores one entered item.
template <typename TItem>
class TBoundedItem : public TGenericQuadItem {
public:
    TItem Item() const { return FItem; }
    std::intptr_t ID() const { return FID; }
    // Set while the wrapper is in the running query's found list.
    bool Added() const { return FAdded; }
    void SetAdded(bool Value) { FAdded = Value; }

protected:
    TBoundedItem(const TItem& Item, std::intptr_t aID) : FItem(Item), FID(aID) {}

    TItem FItem;
    std::intptr_t FID;
    bool FAdded = false;

private:
    friend class TGenericQuadImplementation<TItem>;
    friend class TQuad<TItem>;
    // The normalised rectangle the tree placed the entry by; removal finds
    // the nodes through it.
    TRRect FPlacedBounds;
};

// Bounds read from the item, which is itself a TGenericQuadItem.
template <typename TItem>
class TBoundedItemGeneric : public TBoundedItem<TItem> {
public:
    TBoundedItemGeneric(const TItem& Item, std::intptr_t aID) : TBoundedItem<TItem>(Item, aID) {}
    TRRect GetBounds() const override { return this->FItem->GetBounds(); }
};

// Bounds given by the caller, corners in the caller's order.
template <typename TItem>
class TBoundedItemUnknown : public TBoundedItem<TItem> {
public:
    TBoundedItemUnknown(const TItem& Item, std::intptr_t aID, const TRRect& Bounds)
        : TBoundedItem<TItem>(Item, aID), FBounds(Bounds)
    {
    }
    TRRect GetBounds() const override { return FBounds; }

protected:
    TRRect FBounds;
};

template <typename T>
struct TGenListTypeName<TBoundedItem<T>*> {
    static QString Name()
    {
        return QStringLiteral("GenericQuadImplementation.TBoundedItem<") + TGenListTypeName<T>::Name() +
               QLatin1Char('>');
    }
};

// TRRect::Intersects for two normalised rectangles (overlap or touch).
inline bool QuadRectsMeet(const TRRect& A, const TRRect& B) noexcept
{
    return !(A.x2 < B.x1 || A.x1 > B.x2 || A.y2 < B.y1 || A.y1 > B.y2);
}

// Order of items in the index and in node lists: the keyed list's default
// order of the item type (identity for objects, value for numbers).
template <typename TItem>
inline int QuadCompareItems(const TItem& A, const TItem& B)
{
    static const TDefaultComparer<TItem> Comparer;
    return Comparer.Compare(A, B);
}

// One node of the tree; FBounds is its square, normalised. Neighbouring
// nodes share their border coordinates exactly, so an entry that lies
// strictly inside a node's square is held by that node alone and needs no
// duplicate check in a query.
template <typename TItem>
class TQuad : public TBoundedObject {
public:
    using TWrapper = TBoundedItem<TItem>;
    struct TEntry {
        TRRect R;   // normalised bounds of the entry
        TWrapper* W;
        std::intptr_t ID;
        TItem Item;
        bool Shared;   // R touches the border of the node's square
    };
    // What a query collects: the entries found, and the wrappers of shared
    // entries marked Added on the way.
    struct TFound {
        std::vector<const TEntry*> Entries;
        std::vector<TWrapper*> Marked;
    };

    // With ASubQuad the node divides and adopts ASubQuad as the quarter with
    // its square; on an exception the caller keeps ASubQuad.
    TQuad(const TRRect& Bounds, int ADepth, TQuadSettings* Settings, TQuad* ASubQuad)
        : TBoundedObject(Bounds), FSettings(Settings)
    {
        FBounds.Normalize();
        if (ASubQuad) {
            if (!Subdivide())
                throw EInvalidArgument(QStringLiteral("TQuad<TItem>.Create - subdivision error. parameters not valid"));
            // A grown root is computed from coordinates that may lie far from
            // the origin, where its quarters differ from the old root by more
            // than rounding at the root's first width: match within a
            // fraction of the width (quarters lie half a width apart), then
            // give the new quarters the old root's border coordinates.
            const TRRect& S = ASubQuad->FBounds;
            const double Eps = std::max(1e-6, FBounds.Width() * 1e-4);
            int Match = -1;
            for (int i = 0; i < 4 && Match < 0; ++i) {
                const TRRect& Q = FQuarters[std::size_t(i)];
                if (IsEqual(Q.x1, S.x1, Eps) && IsEqual(Q.y1, S.y1, Eps) && IsEqual(Q.x2, S.x2, Eps) &&
                    IsEqual(Q.y2, S.y2, Eps))
                    Match = i;
            }
            if (Match < 0)
                throw Exception(QStringLiteral("TQuad<TItem>.Create incorrect subitem bounds"));
            const double MidX = Match == 0 || Match == 3 ? S.x2 : S.x1;
            const double MidY = Match == 0 || Match == 1 ? S.y2 : S.y1;
            SetQuarters(MidX, MidY);
            for (std::size_t i = 0; i < 4; ++i)
                FSubQuads[i]->FBounds = FQuarters[i];
            FSubQuads[std::size_t(Match)].reset(ASubQuad);
        }
        SetDepth(ADepth);
    }

    int Depth() const { return FDepth; }
    void SetDepth(int Value)
    {
        FDepth = Value;
        if (FSubDivided)
            for (auto& Q : FSubQuads)
                Q->SetDepth(Value + 1);
    }
    bool SubDivided() const { return FSubDivided; }
    // Quarter 1 to 4: lower left, lower right, upper right, upper left; nil
    // until the node divides.
    TQuad* SubQuad(int Index) const { return FSubQuads[std::size_t(Index - 1)].get(); }
    int OwnCount() const { return int(FMyItems.size()); }
    const TEntry& OwnEntry(int Index) const { return FMyItems[std::size_t(Index)]; }
    const TRRect& Square() const { return FBounds; }

    // Takes the wrapper with its normalised rectangle B into this node or
    // the quarters below; false when B misses the square or is too wide.
    bool AddItem(TWrapper* W, const TRRect& B)
    {
        if (!QuadRectsMeet(FBounds, B))
            return false;
        if (RectMaxWidth(B) >= 2 * RectMaxWidth(FBounds))
            return false;
        PlaceItem(W, B);
        return true;
    }

    // Drops every entry of the item from the nodes that B touches.
    void RemoveItem(const TItem& Item, const TRRect& B)
    {
        if (!QuadRectsMeet(FBounds, B))
            return;
        if (FSubDivided)
            for (auto& Q : FSubQuads)
                Q->RemoveItem(Item, B);
        const auto Less = [](const TEntry& L, const TEntry& R) { return QuadCompareItems(L.Item, R.Item) < 0; };
        if (!std::is_sorted(FMyItems.begin(), FMyItems.end(), Less))
            std::stable_sort(FMyItems.begin(), FMyItems.end(), Less);
        std::erase_if(FMyItems, [&](const TEntry& E) { return QuadCompareItems(E.Item, Item) == 0; });
    }

    // Walks the nodes that pass NodeTest, quarters first, and collects every
    // entry that passes ItemTest and has not been found yet.
    template <typename TNodeTest, typename TItemTest>
    void Collect(const TNodeTest& NodeTest, const TItemTest& ItemTest, TFound& Found) const
    {
        if (NodeTest(FBounds))
            CollectBelow(NodeTest, ItemTest, Found);
    }

    // Branch and bound for a distance within which some item surely lies;
    // MaxDistance is lowered to it, ItemBounds is that item's rectangle.
    bool FindNearest(const TRPoint& aPoint, double& MaxDistance, TRRect& ItemBounds) const
    {
        const double d = FBounds.DistanceTo(aPoint);
        if (d > MaxDistance)
            return false;
        bool Found = false;
        TRRect Best;
        if (FSubDivided) {
            // Quarters nearest first; equal distances all kept, in number order.
            std::array<double, 4> Dist;
            std::array<int, 4> Order{0, 1, 2, 3};
            for (std::size_t i = 0; i < 4; ++i)
                Dist[i] = FQuarters[i].DistanceTo(aPoint);
            std::stable_sort(Order.begin(), Order.end(),
                             [&](int a, int b) { return Dist[std::size_t(a)] < Dist[std::size_t(b)]; });
            for (int k : Order) {
                if (Dist[std::size_t(k)] > MaxDistance)
                    break;
                TRRect Bq;
                if (FSubQuads[std::size_t(k)]->FindNearest(aPoint, MaxDistance, Bq)) {
                    if (!Found || MaxDistance > MaxDistanceToItem(aPoint, Bq))
                        Best = Bq;
                    MaxDistance = std::min(MaxDistanceToItem(aPoint, Best), MaxDistance);
                    Found = true;
                }
            }
        }
        if (!FMyItems.empty() && d < MaxDistance) {
            for (const TEntry& E : FMyItems) {
                if (E.R.DistanceTo(aPoint) > MaxDistance)
                    continue;
                if (!Found || MaxDistance > MaxDistanceToItem(aPoint, E.R))
                    Best = E.R;
                Found = true;
                MaxDistance = std::min(MaxDistanceToItem(aPoint, Best), MaxDistance);
            }
        }
        if (Found)
            ItemBounds = Best;
        return Found;
    }

    // The distance from P within which an item with bounds Q surely lies.
    static double MaxDistanceToItem(const TRPoint& P, const TRRect& Q)
    {
        if (Q.ContainsPoint(P)) {
            const double H = std::max(Q.LeftSide().DistanceTo(P), Q.RightSide().DistanceTo(P));
            const double V = std::max(Q.TopSide().DistanceTo(P), Q.BottomSide().DistanceTo(P));
            return std::min(H, V);
        }
        double Result = 0, D = 0;
        const TRLine Sides[4] = {Q.LeftSide(), Q.RightSide(), Q.BottomSide(), Q.TopSide()};
        for (int i = 0; i < 4; ++i) {
            Sides[i].FarthestEndPoint(P, D);
            Result = i == 0 ? D : std::min(Result, D);
        }
        return Result;
    }

private:
    friend class TGenericQuadImplementation<TItem>;

    template <typename TNodeTest, typename TItemTest>
    void CollectBelow(const TNodeTest& NodeTest, const TItemTest& ItemTest, TFound& Found) const
    {
        if (FSubDivided)
            for (std::size_t i = 0; i < 4; ++i)
                if (NodeTest(FQuarters[i]))
                    FSubQuads[i]->CollectBelow(NodeTest, ItemTest, Found);
        for (const TEntry& E : FMyItems) {
            if (!ItemTest(E.R))
                continue;
            if (E.Shared) {
                if (E.W->FAdded)
                    continue;
                E.W->FAdded = true;
                Found.Marked.push_back(E.W);
            }
            Found.Entries.push_back(&E);
        }
    }

    void AddToMyItems(TWrapper* W, const TRRect& B)
    {
        if (!FSubDivided && int(FMyItems.size()) >= FSettings->MaxItems && Subdivide()) {
            AddItem(W, B);
            return;
        }
        const TRRect& S = FBounds;
        const bool Shared = !(B.x1 > S.x1 && B.x2 < S.x2 && B.y1 > S.y1 && B.y2 < S.y2);
        FMyItems.push_back({B, W, W->FID, W->FItem, Shared});
    }

    // Hands the entry to every quarter it touches, or to none: when one of
    // them refuses it as too wide (the quarters' widths may round apart), the
    // node keeps it, so that every place the entry covers finds it.
    bool OfferToQuarters(TWrapper* W, const TRRect& B)
    {
        const double Width = RectMaxWidth(B);
        bool Touched[4];
        bool Any = false;
        for (std::size_t i = 0; i < 4; ++i) {
            const TRRect& S = FQuarters[i];
            Touched[i] = QuadRectsMeet(S, B);
            if (Touched[i] && Width >= 2 * RectMaxWidth(S))
                return false;
            Any = Any || Touched[i];
        }
        if (!Any)
            return false;
        for (std::size_t i = 0; i < 4; ++i)
            if (Touched[i])
                FSubQuads[i]->PlaceItem(W, B);
        return true;
    }

    // AddItem once B is known to touch the square and fit it.
    void PlaceItem(TWrapper* W, const TRRect& B)
    {
        if (!FSubDivided || !OfferToQuarters(W, B))
            AddToMyItems(W, B);
    }

    void SetQuarters(double MidX, double MidY)
    {
        const double X0 = FBounds.x1, Y0 = FBounds.y1, X1 = FBounds.x2, Y1 = FBounds.y2;
        FQuarters = {TRRect{X0, Y0, MidX, MidY}, TRRect{MidX, Y0, X1, MidY}, TRRect{MidX, MidY, X1, Y1},
                     TRRect{X0, MidY, MidX, Y1}};
    }

public:
    // A square divides while half its width is at least 0.16 and its middle
    // lies strictly inside it: far from the origin the middle rounds onto a
    // border long before that, and a quarter would equal its parent.
    static bool CanDivide(const TRRect& Square) noexcept
    {
        const double h = Square.Width() * 0.5;
        if (!(h >= 0.16))
            return false;
        const double MidX = Square.x1 + h, MidY = Square.y1 + h;
        return Square.x1 < MidX && MidX < Square.x2 && Square.y1 < MidY && MidY < Square.y2;
    }

private:
    bool Subdivide()
    {
        if (!CanDivide(FBounds))
            return false;
        const double h = FBounds.Width() * 0.5;
        SetQuarters(FBounds.x1 + h, FBounds.y1 + h);
        for (std::size_t i = 0; i < 4; ++i)
            FSubQuads[i] = std::make_unique<TQuad>(FQuarters[i], FDepth + 1, FSettings, nullptr);
        FSubDivided = true;
        std::vector<TEntry> Kept;
        for (const TEntry& E : FMyItems)
            if (!OfferToQuarters(E.W, E.R))
                Kept.push_back(E);
        FMyItems.swap(Kept);
        return true;
    }

    std::array<std::unique_ptr<TQuad>, 4> FSubQuads;
    std::array<TRRect, 4> FQuarters;   // the squares of FSubQuads
    bool FSubDivided = false;
    int FDepth = 0;
    TQuadSettings* FSettings;
    std::vector<TEntry> FMyItems;
};

template <typename TItem>
class TGenericQuadImplementation : public TGenericQuad<TItem> {
public:
    using typename TGenericQuad<TItem>::TResultList;
    using typename TGenericQuad<TItem>::TResult;
    using TWrapper = TBoundedItem<TItem>;
    using TNode = TQuad<TItem>;
    using TGenericQuad<TItem>::ItemsInCircle;
    using TGenericQuad<TItem>::ItemsOnRay;
    using TGenericQuad<TItem>::ItemsInWedge;
    using TGenericQuad<TItem>::Remove;
    using TGenericQuad<TItem>::Add;

    static constexpr bool FItemIsClass = TGenListTraits<TItem>::IsClass;

    TGenericQuadImplementation(bool bOwnsItems, int MaxItemsPerQuad)
        : FOwnsItems(bOwnsItems), FSettings(std::make_unique<TQuadSettings>(MaxItemsPerQuad))
    {
    }

    ~TGenericQuadImplementation() override
    {
        ResetFoundItems();
        FTopItem.reset();
        for (const TIndexEntry& E : FIndex) {
            if (!E.W)
                continue;
            if (FOwnsItems)
                TGenListTraits<TItem>::Free(E.Item);
            delete E.W;
        }
    }

    // The root, nil before the first item.
    const TNode* TopItem() const { return FTopItem.get(); }

    int GetCount() const override { return FLive; }

    TItem GetItem(int AIndex) override
    {
        SortItems();
        Compact();
        if (AIndex < 0 || AIndex >= int(FIndex.size()))
            throw EArgumentOutOfRangeException();
        return FIndex[std::size_t(AIndex)].Item;
    }

    bool Add(const TItem& Item, const TRRect& ItemBounds, std::intptr_t aItemID) override
    {
        return AddBoundedItem(std::make_unique<TBoundedItemUnknown<TItem>>(Item, aItemID, ItemBounds));
    }

    bool Add(const TItem& Item, double MinX, double MinY, double MaxX, double MaxY, std::intptr_t aItemID) override
    {
        return Add(Item, TRRect{MinX, MinY, MaxX, MaxY}, aItemID);
    }

    bool AddGeneric(const TItem& Item, std::intptr_t aItemID) override
    {
        if constexpr (std::is_pointer_v<TItem> &&
                      std::is_base_of_v<TGenericQuadItem, std::remove_cv_t<std::remove_pointer_t<TItem>>>) {
            if (!Item)
                return false;
            return AddBoundedItem(std::make_unique<TBoundedItemGeneric<TItem>>(Item, aItemID));
        } else {
            (void)Item;
            (void)aItemID;
            return false;
        }
    }

    void Remove(const TItem& aItem) override
    {
        SortItems();
        auto Range = std::equal_range(FIndex.begin(), FIndex.end(), TIndexEntry{aItem, nullptr}, IndexLess);
        for (auto It = Range.first; It != Range.second; ++It) {
            if (!It->W)
                continue;
            TWrapper* W = It->W;
            if (FTopItem)
                FTopItem->RemoveItem(aItem, W->FPlacedBounds);
            It->W = nullptr;
            ++FRemoved;
            --FLive;
            delete W;
            if (FOwnsItems) {
                FOwnedItems.erase(aItem);
                TGenListTraits<TItem>::Free(aItem);
                break;
            }
        }
        if (FRemoved > 64 && std::size_t(FRemoved) * 2 > FIndex.size())
            Compact();
    }

    void Remove(const TResultList& aItemList) override
    {
        const int n = aItemList.Count();
        for (int i = 0; i < n; ++i)
            Remove(aItemList.Items(i));
    }

    bool ItemExists(const TItem& aItem, int& AIndex) override
    {
        SortItems();
        Compact();
        auto It = std::lower_bound(FIndex.begin(), FIndex.end(), TIndexEntry{aItem, nullptr}, IndexLess);
        AIndex = It != FIndex.end() && QuadCompareItems(It->Item, aItem) == 0 ? int(It - FIndex.begin()) : -1;
        return AIndex >= 0;
    }

    TResult ItemsNearest(const TRPoint& aPoint, double MaxDistance) override
    {
        if (MaxDistance < 1)
            MaxDistance = 100000;
        TRRect ItemBounds;
        if (!FTopItem || !FTopItem->FindNearest(aPoint, MaxDistance, ItemBounds)) {
            ResetFoundItems();
            return GetFoundItems();
        }
        return ItemsInCircle(aPoint, MaxDistance);
    }

    TResult ItemsCompletelyInRect(const TRRect& ARect) override
    {
        TRRect A = ARect;
        A.Normalize();
        return RunQuery([&](const TRRect& S) { return QuadRectsMeet(S, A); },
                        [&](const TRRect& R) { return A.ContainsRect(R); });
    }

    TResult ItemsInRect(const TRRect& ARect) override
    {
        TRRect A = ARect;
        A.Normalize();
        const auto Test = [&](const TRRect& R) { return QuadRectsMeet(R, A); };
        return RunQuery(Test, Test);
    }

    // TGenericQuadItem::RectInCircle on normalised rectangles.
    TResult ItemsInCircle(const TRPoint& ACentrePoint, double Radius) override
    {
        const TRPoint& C = ACentrePoint;
        TRRect Square{C.x - Radius, C.y - Radius, C.x + Radius, C.y + Radius};
        Square.Normalize();
        const auto Test = [&](const TRRect& R) {
            return QuadRectsMeet(R, Square) && TGenericQuadItem::CircleMeetsRect(R, C, Radius);
        };
        return RunQuery(Test, Test);
    }

    TResult ItemsOnRay(double X, double Y, double Direction) override
    {
        const TRPoint P{X, Y};
        const double Reach = FTopItem ? FTopItem->Square().MaxCornerDistance(P) : 0.0;
        return ItemsOnRay(TRay::CreateDirected(P, Direction, Reach));
    }

    TResult ItemsOnRay(double X, double Y, double Direction, double MaxDist) override
    {
        return ItemsOnRay(TRay::CreateDirected({X, Y}, Direction, MaxDist));
    }

    TResult ItemsOnRay(const TRay& Ray) override
    {
        const auto Test = [&](const TRRect& R) { return TGenericQuadItem::RectOnRay(R, Ray); };
        return RunQuery(Test, Test);
    }

    TResult ItemsCloseToLine(const TRLine& ALine, double MaxDistFromLine) override
    {
        const TRay Ray = TRay::Create(ALine);
        const auto Test = [&](const TRRect& R) { return TGenericQuadItem::RectCloseToRay(R, Ray, MaxDistFromLine); };
        return RunQuery(Test, Test);
    }

    TResult ItemsInWedge(double X, double Y, double Direction, double WedgeAngle, double MaxDist) override
    {
        return ItemsInWedge(X, Y, Direction, WedgeAngle, 0.0, MaxDist);
    }

    TResult ItemsInWedge(double X, double Y, double Direction, double WedgeAngle, double MinDist,
                         double MaxDist) override
    {
        const TWedge Wedge = TWedge::Create({X, Y}, Direction, WedgeAngle);
        const auto Test = [&](const TRRect& R) { return TGenericQuadItem::RectInWedge(R, Wedge, MinDist, MaxDist); };
        return RunQuery(Test, Test);
    }

private:
    struct TIndexEntry {
        TItem Item;
        TWrapper* W;   // nullptr once removed
    };
    static bool IndexLess(const TIndexEntry& A, const TIndexEntry& B) { return QuadCompareItems(A.Item, B.Item) < 0; }

    static constexpr double MaxItemSize = 1000000.0;
    static constexpr double RootWidth = 655.36;

    bool AddBoundedItem(std::unique_ptr<TWrapper> W)
    {
        TRRect B = W->GetBounds();
        B.Normalize();
        if (!std::isfinite(B.x1) || !std::isfinite(B.y1) || !std::isfinite(B.x2) || !std::isfinite(B.y2))
            return false;
        if (B.Width() > MaxItemSize || B.Height() > MaxItemSize)
            return false;
        if (FOwnsItems && FOwnedItems.count(W->FItem))
            return false;
        if (!FTopItem)
            CreateTopItem(B);
        while (!FTopItem->Square().ContainsRect(B)) {
            if (!GrowTopItem(B))
                break;
        }
        W->FPlacedBounds = B;
        if (!FTopItem->AddItem(W.get(), B))
            return false;
        FIndex.push_back({W->FItem, W.get()});
        if (FOwnsItems)
            FOwnedItems.insert(W->FItem);
        (void)W.release();
        ++FLive;
        return true;
    }

    void CreateTopItem(const TRRect& B)
    {
        const double cx = (B.x1 + B.x2) * 0.5, cy = (B.y1 + B.y2) * 0.5;
        const double x1 = cx - RootWidth * 0.5, y1 = cy - RootWidth * 0.5;
        FTopItem = std::make_unique<TNode>(TRRect{x1, y1, x1 + RootWidth, y1 + RootWidth}, 0, FSettings.get(), nullptr);
    }

    // Doubles the root towards B; false when the root is already wider than
    // 10^12.
    bool GrowTopItem(const TRRect& B)
    {
        const TRRect S = FTopItem->Square();
        const double W = S.Width(), H = S.Height();
        if (std::isnan(W) || std::log10(W) > 12)
            return false;
        TRRect N = S;
        if (S.x1 > B.x1)
            N.x1 = S.x1 - W;
        else
            N.x2 = S.x2 + W;
        if (S.y1 > B.y1)
            N.y1 = S.y1 - H;
        else
            N.y2 = S.y2 + H;
        // Where the coordinates are too coarse for the doubled square to
        // divide, the root cannot grow.
        if (!TNode::CanDivide(N))
            return false;
        auto Root = std::make_unique<TNode>(N, 0, FSettings.get(), FTopItem.get());
        (void)FTopItem.release();
        FTopItem = std::move(Root);
        return true;
    }

    // Puts the index in item order: later entries are sorted and merged in.
    void SortItems()
    {
        if (FSortedEnd >= FIndex.size())
            return;
        const auto Mid = FIndex.begin() + std::ptrdiff_t(FSortedEnd);
        std::stable_sort(Mid, FIndex.end(), IndexLess);
        std::inplace_merge(FIndex.begin(), Mid, FIndex.end(), IndexLess);
        FSortedEnd = FIndex.size();
    }

    // Drops the removed entries, keeping the order.
    void Compact()
    {
        if (FRemoved == 0)
            return;
        std::size_t Kept = 0, KeptSorted = 0;
        for (std::size_t i = 0; i < FIndex.size(); ++i) {
            if (!FIndex[i].W)
                continue;
            if (i < FSortedEnd)
                ++KeptSorted;
            FIndex[Kept++] = FIndex[i];
        }
        FIndex.resize(Kept);
        FSortedEnd = KeptSorted;
        FRemoved = 0;
    }

    template <typename TNodeTest, typename TItemTest>
    TResult RunQuery(const TNodeTest& NodeTest, const TItemTest& ItemTest)
    {
        ResetFoundItems();
        if (FTopItem)
            FTopItem->Collect(NodeTest, ItemTest, FFoundItems);
        return GetFoundItems();
    }

    void ResetFoundItems()
    {
        FFoundItems.Entries.clear();
        FFoundItems.Marked.clear();
    }

    TResult GetFoundItems()
    {
        for (TWrapper* W : FFoundItems.Marked)
            W->FAdded = false;
        auto Result = std::make_unique<TResultList>(false);
        Result->SetCapacity(int(FFoundItems.Entries.size()));
        for (const auto* E : FFoundItems.Entries)
            Result->AddData(E->Item, E->ID);
        ResetFoundItems();
        return Result;
    }

    bool FOwnsItems;
    std::unique_ptr<TQuadSettings> FSettings;
    std::unique_ptr<TNode> FTopItem;
    // Every entry taken in, item to wrapper (owned); W is nil for entries
    // removed since the last compaction. [0, FSortedEnd) is in item order.
    std::vector<TIndexEntry> FIndex;
    std::size_t FSortedEnd = 0;
    int FLive = 0;
    int FRemoved = 0;
    // The items of an owning tree, which holds each item once.
    std::unordered_set<TItem> FOwnedItems;
    typename TNode::TFound FFoundItems;
};

template <typename TItem>
std::unique_ptr<TGenericQuad<TItem>> TGenericQuad<TItem>::New(bool bOwnsItems, int MaxItemsPerQuad)
{
    return std::make_unique<TGenericQuadImplementation<TItem>>(bOwnsItems, MaxItemsPerQuad);
}

#pragma once
// Quad-tree spatial index over bounded items.
//
// Any item type (object pointers or plain integers) is entered with an axis-
// aligned rectangle and an ID of the caller's choosing, and found again by
// point, rectangle, circle, ray, line and wedge queries. Every query returns a
// new keyed list of (item, ID) pairs that the caller owns.
//
// Users see TGenericQuad<TItem> and make a tree with TGenericQuad<TItem>::New;
// the working classes are in GenericQuadImplementation.h, included at the end.
//
// The tests work on bounding shapes (the rectangle, or the circle around it
// for rays, lines and circles): results are candidates whose exact geometry
// the caller checks where it matters. A tree is used by one thread at a time;
// even queries change its state.

#include "containers/L_GENList.h"
#include "foundation/L_GeoTypes.h"

#include <algorithm>
#include <cstdint>
#include <memory>

// Base of everything that carries its own bounds. The tests below look at
// Bounds only; the static forms take the rectangle directly.
class TGenericQuadItem : public TObject {
public:
    virtual TRRect GetBounds() const = 0;
    TRRect Bounds() const { return GetBounds(); }

    bool OnRay(double X, double Y, double Direction, double MaxDist) const
    {
        return RectOnRay(Bounds(), TRay::CreateDirected({X, Y}, Direction, MaxDist));
    }
    bool OnRay(const TRay& Ray) const { return RectOnRay(Bounds(), Ray); }
    bool CloseToRay(const TRay& Ray, double MaxDist) const { return RectCloseToRay(Bounds(), Ray, MaxDist); }
    bool InWedge(double X, double Y, double Direction, double WedgeAngle, double MaxDist) const
    {
        return InWedge(X, Y, Direction, WedgeAngle, 0.0, MaxDist);
    }
    bool InWedge(double X, double Y, double Direction, double WedgeAngle, double MinDist, double MaxDist) const
    {
        return RectInWedge(Bounds(), TWedge::Create({X, Y}, Direction, WedgeAngle), MinDist, MaxDist);
    }
    bool InCircle(double X, double Y, double Radius) const { return RectInCircle(Bounds(), {X, Y}, Radius); }
    bool InCircle(const TRPoint& pos, double Radius) const { return RectInCircle(Bounds(), pos, Radius); }
    double MaxWidth() const { return RectMaxWidth(Bounds()); }

    // The circle around R comes within the ray (a finite ray as its segment,
    // an infinite one as its whole carrier line).
    static bool RectOnRay(const TRRect& R, const TRay& Ray) noexcept
    {
        return Ray.DistanceTo(R.Center()) <= R.Radius();
    }
    static bool RectCloseToRay(const TRRect& R, const TRay& Ray, double MaxDist) noexcept
    {
        return Ray.DistanceTo(R.Center()) <= R.Radius() + MaxDist;
    }
    // The square around the circle touches R and the circle around R meets
    // the circle.
    static bool RectInCircle(const TRRect& R, const TRPoint& pos, double Radius) noexcept
    {
        const TRRect Square{pos.x - Radius, pos.y - Radius, pos.x + Radius, pos.y + Radius};
        return Square.Intersects(R) && CircleMeetsRect(R, pos, Radius);
    }
    // The circle around R meets the circle. The radius of the circle around R
    // is measured to one corner and the distance to the centre rounds on its
    // own, so a circle that reaches R itself counts too (tested first, it
    // needs no root): a point on R's closed bounds always meets it.
    static bool CircleMeetsRect(const TRRect& R, const TRPoint& pos, double Radius) noexcept
    {
        const double dx = std::max(std::max(R.MinX() - pos.x, pos.x - R.MaxX()), 0.0);
        const double dy = std::max(std::max(R.MinY() - pos.y, pos.y - R.MaxY()), 0.0);
        if (dx * dx + dy * dy <= Radius * Radius)
            return true;
        return R.Center().DistanceTo(pos) <= R.Radius() + Radius;
    }
    // R holds the apex, or lies within the distance limits (0: no limit) and
    // shares a direction with the wedge.
    static bool RectInWedge(const TRRect& R, const TWedge& Wedge, double MinDist, double MaxDist) noexcept;
    static double RectMaxWidth(const TRRect& R) noexcept { return std::max(R.Width(), R.Height()); }
};

// The abstract index. Queries (the operations named Items...) return a new
// list of (item, ID) pairs, each item once, that owns nothing; a tree
// without items returns an empty list.
template <typename TItem>
class TGenericQuad : public TObject {
public:
    using TResultList = TGenItemList<TItem, std::intptr_t>;
    using TResult = std::unique_ptr<TResultList>;

    // The number of entries; an item entered twice counts twice.
    virtual int GetCount() const = 0;
    int Count() const { return GetCount(); }
    // The items in item order (the keyed list's range error outside 0 to
    // Count - 1).
    virtual TItem GetItem(int AIndex) = 0;
    TItem Items(int AIndex) { return GetItem(AIndex); }

    // False when the item is refused: non-finite bounds, wider or higher than
    // 1,000,000, outside the largest root, or already held by an owning tree.
    virtual bool Add(const TItem& Item, const TRRect& ItemBounds, std::intptr_t aItemID) = 0;
    virtual bool Add(const TItem& Item, double MinX, double MinY, double MaxX, double MaxY,
                     std::intptr_t aItemID) = 0;
    // For items that are TGenericQuadItem objects; false for any other type.
    virtual bool AddGeneric(const TItem& Item, std::intptr_t aItemID) = 0;
    // Takes out every entry of the item (one in an owning tree, which frees it).
    virtual void Remove(const TItem& aItem) = 0;
    virtual void Remove(const TResultList& aItemList) = 0;

    // The items whose bounds come within the distance at which some item is
    // sure to lie (a MaxDistance below 1 searches up to 100000).
    virtual TResult ItemsNearest(const TRPoint& aPoint, double MaxDistance) = 0;
    virtual TResult ItemsCompletelyInRect(const TRRect& ARect) = 0;
    virtual TResult ItemsInRect(const TRRect& ARect) = 0;
    virtual TResult ItemsInCircle(const TRPoint& ACentrePoint, double Radius) = 0;
    // The half-line from (X, Y) in Direction, as far as the tree reaches.
    virtual TResult ItemsOnRay(double X, double Y, double Direction) = 0;
    virtual TResult ItemsOnRay(double X, double Y, double Direction, double MaxDist) = 0;
    virtual TResult ItemsOnRay(const TRay& Ray) = 0;
    virtual TResult ItemsOnLine(const TRLine& ALine) { return ItemsOnRay(TRay::Create(ALine)); }
    virtual TResult ItemsCloseToLine(const TRLine& ALine, double MaxDistFromLine) = 0;
    virtual TResult ItemsInWedge(double X, double Y, double Direction, double WedgeAngle, double MaxDist) = 0;
    virtual TResult ItemsInWedge(double X, double Y, double Direction, double WedgeAngle, double MinDist,
                                 double MaxDist) = 0;
    // AIndex: the position in item order, -1 when absent.
    virtual bool ItemExists(const TItem& aItem, int& AIndex) = 0;

    // Items whose rectangle holds the point, border included.
    TResult ItemsAtPoint(const TRPoint& aPoint) { return ItemsInCircle(aPoint, 0.0); }
    TResult ItemsAtPoint(double posX, double posY) { return ItemsAtPoint(TRPoint{posX, posY}); }
    TResult ItemsInCircle(double X, double Y, double Radius) { return ItemsInCircle(TRPoint{X, Y}, Radius); }
    TResult ItemsInView(const TRPoint& ViewPoint, double ViewAngleFrom, double ViewAngleTo, double MaxDist)
    {
        return ItemsInWedge(ViewPoint.x, ViewPoint.y, ViewAngleFrom + (ViewAngleTo - ViewAngleFrom) * 0.5,
                            ViewAngleTo - ViewAngleFrom, MaxDist);
    }
    TResult ItemsInView(const TRPoint& ViewPoint, double ViewAngleFrom, double ViewAngleTo, double MinDist,
                        double MaxDist)
    {
        return ItemsInWedge(ViewPoint.x, ViewPoint.y, ViewAngleFrom + (ViewAngleTo - ViewAngleFrom) * 0.5,
                            ViewAngleTo - ViewAngleFrom, MinDist, MaxDist);
    }

    // A new tree; MaxItemsPerQuad entries make a leaf divide on the next one.
    static std::unique_ptr<TGenericQuad> New(bool bOwnsItems, int MaxItemsPerQuad);
};

#include "geometry/GenericQuadImplementation.h"

#pragma once
// Geometry parts: the segments of geometries (the vertices of point
// geometries) as items of a quad tree, and a list of them that indexes its
// parts on first use and catches the index up as parts are added.
//
// A part is a view on its geometry: it copies nothing, so the geometry must
// outlive the part and keep its vertices while parts refer to it.

#include "geometry/L_GenericQuad.h"
#include "geometry/L_GeoInfo.h"

#include <cmath>
#include <memory>
#include <vector>

class TGeometryPart : public TGenericQuadItem {
public:
    // A part index that does not fit the geometry (segments, or vertices of
    // a point geometry) makes an invalid part, which lies at (-1e9, -1e9).
    TGeometryPart(const TGeometry* aGeo, int aPartIndex);

    // Vertex PartIndex; the placeholder (-1e9, -1e9) for an invalid part.
    TGeoPoint Point() const;
    // Segment PartIndex; a zero-length line on Point for a point geometry
    // or an invalid part.
    TGeoLine Line() const;
    int PartIndex() const noexcept { return FIndex; }
    const TGeometry* Geo() const noexcept { return FGeo; }
    bool Valid() const noexcept { return FValid; }
    // The rectangle of Line, corners as they are.
    TRRect GetBounds() const override { return Line().ToRRect(); }
    std::unique_ptr<TGeometryPart> Clone() const { return std::make_unique<TGeometryPart>(FGeo, FIndex); }
    bool IsLine() const noexcept { return FGeo->Shape() != gsPoint; }
    bool IsPoint() const noexcept { return FGeo->Shape() == gsPoint; }

private:
    int FIndex;
    const TGeometry* FGeo;
    bool FValid;
};

template <>
struct TGenListTypeName<TGeometryPart*> {
    static QString Name() { return QStringLiteral("L_GeoParts.TGeometryPart"); }
};

// Owns its parts; the quad tree refers to them.
template <typename TPart>
class TGeometryPartListGeneric : public TObject {
public:
    using TQuad = TGenericQuad<TPart*>;

    TGeometryPartListGeneric() = default;
    TGeometryPartListGeneric(const TGeometryPartListGeneric&) = delete;
    TGeometryPartListGeneric& operator=(const TGeometryPartListGeneric&) = delete;
    ~TGeometryPartListGeneric() override { FQuad.reset(); }

    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    // EArgumentOutOfRangeException outside 0 .. Count - 1.
    TPart* Items(int Index) const
    {
        if (Index < 0 || Index >= Count())
            throw EArgumentOutOfRangeException();
        return FItems[static_cast<std::size_t>(Index)].get();
    }
    // The index over the parts, made on first use (not owning, 32 items per
    // quad) and caught up with the parts added since; part i has ID i + 1.
    // The tree refuses parts longer than it takes (and non-finite ones):
    // those are in Refused, not in the tree.
    TQuad& Quad()
    {
        if (!FQuad)
            FQuad = TQuad::New(false, 32);
        for (; FQuadCnt < Count(); ++FQuadCnt) {
            TPart* Part = FItems[static_cast<std::size_t>(FQuadCnt)].get();
            if (!FQuad->AddGeneric(Part, FQuadCnt + 1))
                FRefused.push_back(FQuadCnt);
        }
        return *FQuad;
    }
    // The indices of the parts the tree refused.
    const std::vector<int>& Refused()
    {
        Quad();
        return FRefused;
    }

    // The candidate parts along the segment, and near a point: what the tree
    // finds, followed by the refused parts that pass the same test (all of
    // them when their bounds are not finite). Use these rather than Quad's
    // queries, so that no long part is lost.
    typename TQuad::TResult ItemsOnLine(const TRLine& ALine)
    {
        const TRay Ray = TRay::Create(ALine);
        return WithRefused(Quad().ItemsOnLine(ALine),
                           [&](const TRRect& R) { return TGenericQuadItem::RectOnRay(R, Ray); });
    }
    typename TQuad::TResult ItemsInCircle(const TRPoint& ACentrePoint, double Radius)
    {
        return WithRefused(Quad().ItemsInCircle(ACentrePoint, Radius), [&](const TRRect& R) {
            return TGenericQuadItem::RectInCircle(R, ACentrePoint, Radius);
        });
    }

protected:
    std::unique_ptr<TQuad> FQuad;
    int FQuadCnt = 0;
    std::vector<std::unique_ptr<TPart>> FItems;
    std::vector<int> FRefused;

private:
    template <typename TTest>
    typename TQuad::TResult WithRefused(typename TQuad::TResult Found, const TTest& Test)
    {
        for (const int i : FRefused) {
            TPart* Part = FItems[static_cast<std::size_t>(i)].get();
            const TRRect R = Part->GetBounds();
            const bool Finite =
                std::isfinite(R.x1) && std::isfinite(R.y1) && std::isfinite(R.x2) && std::isfinite(R.y2);
            if (!Finite || Test(R))
                Found->AddData(Part, i + 1);
        }
        return Found;
    }
};

class TGeometryPartList : public TGeometryPartListGeneric<TGeometryPart> {
public:
    // An empty list; with aGeo its parts.
    explicit TGeometryPartList(const TGeometry* aGeo = nullptr);
    // One part per vertex of a point geometry, else one per segment.
    void Add(const TGeometry* aGeo);
};

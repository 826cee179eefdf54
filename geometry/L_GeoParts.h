#pragma once
// Geometry parts: the segments of geometries (the vertices of point
// geometries) as items of a quad tree, and a list of them that indexes its
// parts on first use and catches the index up as parts are added.
//
// A part is a view on its geometry: it copies nothing, so the geometry must
// outlive the part and keep its vertices while parts refer to it.

#include "geometry/L_GenericQuad.h"
#include "geometry/L_GeoInfo.h"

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
    // The index over every part, made on first use (not owning, 32 items per
    // quad) and caught up with the parts added since; part i has ID i + 1.
    TQuad& Quad()
    {
        if (!FQuad)
            FQuad = TQuad::New(false, 32);
        for (; FQuadCnt < Count(); ++FQuadCnt)
            FQuad->AddGeneric(FItems[static_cast<std::size_t>(FQuadCnt)].get(), FQuadCnt + 1);
        return *FQuad;
    }

protected:
    std::unique_ptr<TQuad> FQuad;
    int FQuadCnt = 0;
    std::vector<std::unique_ptr<TPart>> FItems;
};

class TGeometryPartList : public TGeometryPartListGeneric<TGeometryPart> {
public:
    // An empty list; with aGeo its parts.
    explicit TGeometryPartList(const TGeometry* aGeo = nullptr);
    // One part per vertex of a point geometry, else one per segment.
    void Add(const TGeometry* aGeo);
};

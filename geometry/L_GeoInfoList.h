#pragma once
// TGeometryList: the list of geometries every multi-geometry result comes in.
// A keyed list of (geometry, NativeInt) pairs, owning its geometries or only
// referring to them, with a spatial index over the geometries' bounds that is
// built on first use and kept in step with additions and removals.
//
// The index holds each geometry with the bounds it had when it entered the
// list (or when the index was built): changing a geometry in place does not
// update it; Move drops it and the next read of Quad builds it anew.
//
// Stream (no tag or version of its own): Int32 N, N "KXGEO" records, the
// streamer's end marker. The data values are not stored.

#include "containers/L_GENList.h"
#include "geometry/L_GenericQuad.h"
#include "geometry/L_GeoInfo.h"

#include <cstdint>
#include <memory>

class QIODevice;

class TGeometryList : public TGenItemList<TGeometry*, std::intptr_t> {
public:
    using TBase = TGenItemList<TGeometry*, std::intptr_t>;
    using TQuadIndex = TGenericQuad<TGeometry*>;

    explicit TGeometryList(bool bOwnsContents) : TBase(bOwnsContents) {}
    ~TGeometryList() override;

    QString ClassName() const override { return QStringLiteral("TGeometryList"); }

    // The index, built on first read; owned by the list.
    TQuadIndex* Quad();
    // The index when it has been built, else null.
    TQuadIndex* QuadIfBuilt() const { return FQuad.get(); }

    // The same entries in order; with bOwnsContents copies of the geometries,
    // otherwise the same objects. Data values are copied.
    std::unique_ptr<TGeometryList> Clone(bool bOwnsContents) const;
    // Appends a copy of every geometry of AList with its data value; only on
    // a list that owns its items (EInvalidArgument otherwise).
    void AddList(const TBase& AList) override;

    void SaveToStream(QIODevice* AStream) const;
    // Clears the list and makes it own its contents; the geometries read stay
    // also when the stream is malformed (false).
    bool LoadFromStream(QIODevice* AStream);

    // Normalised; all 0 without geometries.
    TRRect GetBounds() const;
    // Drops the index, then moves every geometry horizontally.
    void Move(double dX, double dY);
    // Every geometry of aGeoList is the same (with heights) as some geometry
    // of this list, and the counts agree.
    bool SameAs(const TGeometryList* aGeoList) const;
    bool SameAs(const TGeometryList& aGeoList) const { return SameAs(&aGeoList); }

    // Holes joined into polygons through a bridge are split off into
    // ExtractedHoles, which must own its items (EInvalidArgument otherwise);
    // the outlines stay in their places.
    void ExtractHoles(TGeometryList& ExtractedHoles);
    // Closed geometries lying inside others are joined into them as holes;
    // the merged polygons (data 0) follow the open geometries, which keep
    // their order. Nothing changes when no ring lies inside another. Only on
    // a list that owns its contents (EInvalidOp otherwise).
    void MergeHoles();

    // ---- compound operations (each changes the list in place) ---------------
    // Overlapping closed geometries are replaced by their union. Only on a
    // list that owns its contents (EInvalidOp otherwise).
    void MergePolygons();
    // The polylines are taken out, joined end to end and appended (data 0).
    // Only on a list that owns its contents (EInvalidOp otherwise).
    void JoinLines();
    // Every gsPolygon of more than maxVertices vertices is replaced by its
    // pieces (TGeometry::Divide(maxVertices)), appended with its data value.
    // EInvalidArgument when maxVertices is below 4; the AddList error on a
    // list that does not own its items.
    void Tile(int maxVertices);
    // Every member is replaced by its pieces clipped by the closed AGeo.
    // cmUnion: the members meeting AGeo's bounds and AGeo are merged
    // (MergePolygons) and appended. Other modes: members meeting AGeo's bounds
    // are replaced by their pieces; of the others, cmIntersect drops them
    // (they lie outside the area) and the other modes keep them. Both need a
    // list that owns its items (the AddList error otherwise).
    void ClipWith(const TGeometry& AGeo, TClipMode ClipMode);

protected:
    void DoChange(TGeometry* const& Item, const std::intptr_t& Data, TGenListChange Action) override;

private:
    std::unique_ptr<TQuadIndex> FQuad;
};

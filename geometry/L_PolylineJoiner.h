#pragma once
// TPolylineJoiner: turns a heap of segments and polylines into as few
// polylines as possible by joining lines whose end points coincide within
// 1e-6. A line is only ever extended at its last vertex, by a line that
// starts or ends there; lines that meet only at their first vertices stay
// apart. The shared vertex of a join is the absorbed line's.
//
// Every add stores a copy. Lines merges what was added since the last merge
// (a joiner can take further lines after a merge) and returns the list, still
// owned by the joiner.

#include "geometry/L_GeoInfo.h"
#include "geometry/L_PointReferenceList.h"

#include <memory>

class TPolylineJoiner : public TObject {
public:
    // MaxVerticesPerPolyline: a line with that many vertices takes no more
    // (2 or less: no limit).
    explicit TPolylineJoiner(int MaxVerticesPerPolyline);
    ~TPolylineJoiner() override;
    TPolylineJoiner(const TPolylineJoiner&) = delete;
    TPolylineJoiner& operator=(const TPolylineJoiner&) = delete;

    // Drops every line and point reference.
    void Clear();
    // A two-vertex gsPolyline, hdRelative, z = g = 0.
    void Add(const TRPoint& p1, const TRPoint& p2);
    // A two-vertex gsPolyline with p1's height definition, vertices as given.
    void Add(const TGeoPoint& p1, const TGeoPoint& p2);
    // Every line of Lines with more than one vertex.
    void AddList(const TGeometryList& Lines);
    // The joined lines.
    TGeometryList* Lines();

private:
    using TReferences = TPointReferenceList<TGeometry*>;

    void AddCopy(std::unique_ptr<TGeometry> ALine);
    void DoMerge();
    void AddReferences(TGeometry* ALine);
    void RemoveReferences(TGeometry* ALine);
    bool ExtendLine(TGeometry* ALine);
    void ConsumeLine(TGeometry* ALine);
    void PackLines();

    std::unique_ptr<TReferences> FReferences;
    // Owning, in the order added.
    std::unique_ptr<TGeometryList> FLines;
    bool FDirty = false;
    int FMaxVertices;
};

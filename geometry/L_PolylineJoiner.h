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
//
// A join links the two lines' vertex storage instead of copying the growing
// line, and each joined line is written out once at the end, so the time
// grows with the number of vertices whatever the order of the lines.

#include "geometry/L_GeoInfo.h"
#include "geometry/L_PointReferenceList.h"

#include <memory>
#include <vector>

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
    // Line i's references carry the index i; in a referrer list the lines are
    // in the order they were added.
    using TReferences = TPointReferenceList<int>;
    // An end of a stored line: 2 * line index + (0 for its first vertex, 1 for
    // its last); -1 for none.
    using TEnd = int;
    struct TChain;

    void AddCopy(std::unique_ptr<TGeometry> ALine);
    void DoMerge();
    TGeoPoint EndPoint(TEnd End) const;
    // Lists the chain of ALine at its two ends, or takes it off them.
    void SetReferences(int ALine, bool AListed);
    bool ExtendLine(int ALine);
    void ConsumeLine(int ALine);
    template <typename TVisit>
    void WalkChain(int ALine, const TVisit& Visit) const;
    void ConvertChain(int ALine, THeightDefinition Def);
    void BuildLine(int ALine);
    void PackLines();

    std::unique_ptr<TReferences> FReferences;
    // Owning, in the order added.
    std::unique_ptr<TGeometryList> FLines;
    // The chains of the running merge, one per line (see DoMerge).
    std::vector<TChain> FChains;
    // The point reference of each line end (index TEnd) during a merge.
    std::vector<TReferences::TPointReference*> FEndRefs;
    bool FDirty = false;
    int FMaxVertices;
};

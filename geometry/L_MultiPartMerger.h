#pragma once
// Puts rings together into outlines with holes: every ring that lies inside
// another is joined into it as a hole through a bridge (TGeometry::InsertHole).
//
// Rings are offered in order of their left edge (of equal left edges the
// larger ring first), each to the rings before it; the first that accepts it
// takes it. A ring inside a hole (an island) stays a polygon of its own, and
// so does a ring no other ring accepts. Open geometries are ignored.

#include <memory>
#include <vector>

class TGeometry;
class TGeometryList;

class TMultiPartMerger {
public:
    TMultiPartMerger();
    ~TMultiPartMerger();
    TMultiPartMerger(const TMultiPartMerger&) = delete;
    TMultiPartMerger& operator=(const TMultiPartMerger&) = delete;

    // What a ring may become: any ring may be joined into another as a hole
    // or take holes; a ring known to be an outline (or a hole) is only ever
    // the one (or the other). The buffer generator knows this of its rings.
    enum TRingRole : unsigned char { rrAny, rrOutline, rrHole };

    // A clockwise copy of a closed APoly joins the input; others are ignored.
    void Add(const TGeometry& APoly, TRingRole ARole = rrAny);
    // Empties the input; the last output goes with the next merge.
    void Clear();
    // Merges unless already merged; true when the output has fewer polygons
    // than the input.
    bool MergeParts();
    // The merged polygons (merging first when needed), owned by the merger.
    int Count();
    TGeometry& Polygon(int index);

private:
    std::unique_ptr<TGeometryList> FInput;
    std::vector<TRingRole> FRoles;
    std::unique_ptr<TGeometryList> FOutput;
    bool FMerged = false;
};

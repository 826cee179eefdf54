#pragma once
// Boolean operations on densely self-crossing rings, read with the even-odd
// rule, on an integer grid.
//
// The clipping library handles a ring that crosses itself many times badly:
// it joins the regions that meet at the crossings into one output ring and
// walks that ring again at every join, so a ring with k crossings costs
// about k^2 (10^4 random vertices, 10^7 crossings: minutes). Here all sides
// of both operands are cut at their crossings (a packed R-tree finds the
// pairs of sides whose boxes meet) and the faces of the resulting plane
// graph are labelled with their even-odd state in each operand, walking from
// face to face across the sides; the result's boundary is then traced along
// the sides that separate a face of the result from one outside it. The
// crossings are decided and ordered exactly (128-bit orientation tests,
// 256-bit comparisons of the crossings' positions along a side); a crossing
// point is rounded to the grid only when it is written out. O((n + k) log n)
// for n sides and k crossings; an intersection first cuts each operand down
// to the other's box, so that only the crossings there are built.
//
// The regions of the result that meet only at a point come back as
// polygons of their own (the library joins some of them into one ring that
// touches itself): the same region, but not always the same number of
// pieces.

#include "foundation/L_GeoTypes.h"
#include "geometry/L_ClipperAdapter.h"

#include <cstddef>
#include <vector>

// One polygon of the result: outline counter-clockwise, holes clockwise.
struct TIntPolygon {
    TIntRing Outline;
    TIntRingList Holes;
};

enum class TArrangementAnswer : std::uint8_t {
    Done,      // Result holds the answer
    Sparse,    // fewer crossings within the operands than asked for
    Degenerate, // sides that overlap, a vertex on another side, three sides
                // through one point, or coordinates beyond 2^60: not handled
    TooLarge    // more crossings than a clip may hold in memory
};

// Whether the sides of the rings (ring r ends before point RingEnds[r])
// cross each other fewer than Limit times: a quick look, O(n) for the usual
// outline whose sides are short beside its extent, that answers false
// (not known) where long sides or crowded places would make it slow.
bool FewSelfCrossings(const TIntXY* Points, const std::size_t* RingEnds, std::size_t Rings, std::size_t Limit);

// Subject combined with Clip by Mode, both read with the even-odd rule.
// Rings are closed implicitly; rings may share vertices, sides of no
// length are left out. With fewer than MinCrossings crossings of sides
// within the subject or within the clip, nothing more is built and the
// answer is Sparse.
TArrangementAnswer ArrangementBoolean(const TIntRingList& Subject, const TIntRingList& Clip, TClipMode Mode,
                                      std::size_t MinCrossings, std::vector<TIntPolygon>& Result);

#pragma once
// The one door to the polygon clipping library: boolean operations on rings
// of doubles and the offsetting of integer polygons. Nothing outside
// L_ClipperAdapter.cpp sees the library's types.
//
// Both entries are reentrant: every call works on its own data and its own
// grid, so clips may run on several threads at once.

#include "foundation/L_Exceptions.h"
#include "foundation/L_GeoTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A ring of planar positions; the closing segment back to the first vertex
// is implied.
using TXYRing = std::vector<TRPoint>;
using TXYRingList = std::vector<TXYRing>;

// Whether a position inside the subject or not (bInSubject) and inside the
// clip or not (bInClip) lies in the result of Mode.
constexpr bool InClipResult(TClipMode Mode, bool bInSubject, bool bInClip) noexcept
{
    switch (Mode) {
    case cmIntersect:
        return bInSubject && bInClip;
    case cmDifference:
        return bInSubject && !bInClip;
    case cmXOR:
        return bInSubject != bInClip;
    case cmUnion:
        return bInSubject || bInClip;
    }
    return false;
}

// Corner style of an offset outline.
enum TJoinType : std::uint8_t { jtSquare, jtRound, jtMiter };

struct TIntXY {
    std::int64_t X = 0, Y = 0;
    bool operator==(const TIntXY&) const noexcept = default;
};
using TIntRing = std::vector<TIntXY>;
using TIntRingList = std::vector<TIntRing>;

// A failure inside the clipping library (a coordinate it cannot represent,
// an operation it gave up on). The pieces computed so far are not usable.
class EPolygonClipError : public Exception {
    using Exception::Exception;
};

// Subject combined with Clip by Mode. Both sets are read with the even-odd
// rule, so self-crossing rings and rings inside rings count as holes. The
// positions are snapped to a grid whose step is Tolerance rounded up to a
// power of two: positions closer than that count as the same. A ring that
// runs through a position more than once (a hole joined in through a
// bridge, a spike) is read as the loops between its visits, so a bridge
// never becomes a cut.
//
// Each polygon of the result is one ring, counter-clockwise, with its holes
// (clockwise) joined in through bridges between vertices: from a vertex of
// the outline (or of a hole joined before) to the hole's leftmost vertex,
// once round the hole and back. A bridge crosses nothing and adds no
// vertex; a hole that touches its outline is joined in where it touches. An
// island inside a hole is a polygon of its own. Operands without edges give
// an empty result. Raises EPolygonClipError when a coordinate does not fit
// the grid (non-finite, or beyond 4.6e18 steps) or the library fails.
//
// Operands that cross themselves densely (DenseCrossings crossings or more
// within the subject or within the clip) are combined through the plane
// graph of their sides instead of the library, which takes time quadratic
// in the crossings there (L_ArrangementBoolean.h); the region is the same,
// but regions of the result that meet at a point come back apart. Route
// forces one way or the other, to compare them; where the graph does not
// handle the input (overlapping sides, a vertex on another side), the
// library combines it.
//
// With Fill frNonZero the rings of each operand are read by their turning
// instead: a position lies inside where they wind round it other than zero
// times, so rings turned the same way that overlap count once, and a hole
// joined in (turned the other way) stays a hole. The library combines such
// operands, whatever the Route.
enum TBooleanRoute : std::uint8_t { brAuto, brLibrary, brArrangement };
enum TFillRule : std::uint8_t { frEvenOdd, frNonZero };
constexpr std::size_t DenseCrossings = 5000;

TXYRingList PolygonBoolean(const TXYRingList& Subject, const TXYRingList& Clip, TClipMode Mode,
                           double Tolerance, TBooleanRoute Route = brAuto, TFillRule Fill = frEvenOdd);

// PolygonBoolean for an intersection or a difference whose clip is large
// next to the subject: the same result, at the cost of the clip's sides near
// the subject. The library sweeps a line across the plane and gives only
// what lies in the subject, so only the clip's sides that meet the band the
// subject sweeps matter there: each stretch of a clip ring that stays
// outside that band is replaced by one side between its ends (outside the
// band as well), and a ring wholly outside goes. The grid, the way of
// combining and the direction of the sweep are chosen on the whole clip, as
// PolygonBoolean chooses them. Other modes and fill rules go to
// PolygonBoolean.
TXYRingList PolygonBooleanNearSubject(const TXYRingList& Subject, const TXYRingList& Clip, TClipMode Mode,
                                      double Tolerance, TFillRule Fill = frEvenOdd);

// The closed integer polygons (outlines counter-clockwise, holes clockwise)
// offset by Delta units, positive outwards, with the given corner style; a
// mitred corner reaching further than MiterLimit times Delta is squared off.
// Round corners deviate at most a quarter unit from the true arc. Raises
// EPolygonClipError when the library fails.
TIntRingList OffsetIntegerPolygons(const TIntRingList& Polygons, double Delta, TJoinType Join,
                                   double MiterLimit);

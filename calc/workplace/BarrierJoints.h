#pragma once
// The joints of barrier lines: the points where pieces of barriers meet,
// and whether a way (a sight line from a source, the way out of a barrier's
// slit, the way from a point to a level beside a wall) passes through one as
// through the wall.
//
// Why: walls come from plans in pieces, a line with a vertex at every bend,
// or lines that meet end to end (a plan splits its walls at every junction
// and door jamb). The crossing test of two segments counts a way through an
// end of a segment as a touch, not a crossing, so a way through the point
// where two pieces meet crosses neither of them: a machine lined up with a
// joint heard unscreened through the wall, and the levels of a wall drawn
// whole and drawn in pieces differed by up to 9 dB.
//
// How: a joint is a point where the ends of two or more segments meet, an
// inner vertex of a line (the ends of its two segments there) or an end that
// lines share (ends within Tolerance of the first of them). Each end there
// is a piece of the joint, running from that end to its segment's other
// end. A way passes through a joint when the joint lies within Tolerance of
// it and its foot on the way lies more than Tolerance from both of the way's
// ends (a way that starts or ends at a barrier only touches it); it crosses
// there when some piece runs off to its left and some to its right. A free
// end, a corner touched from outside (both pieces on one side), a way along a
// piece and a piece shorter than Tolerance (no direction) cross nothing.
//
// The ends are sorted by cells of Tolerance and each one's neighbours looked
// up among them: O(n log n) for n segments, however many ends share an x or
// a y (the walls of a plan drawn to a grid). The joints near a way are found
// by their x; Crossed() costs O(log n) plus the joints within the way's x
// range. Ends that are not finite numbers, or beyond 10^12, make no joint.

#include "foundation/L_GeoTypes.h"

#include <cstdint>
#include <span>
#include <vector>

class TBarrierJoints {
public:
    // Ends this close to the first of them are one joint; a way passing
    // this close to a joint passes through it (in metres).
    static constexpr double Tolerance = 1e-3;

    struct TPiece {
        std::uint32_t Segment; // its index among the segments given
        TRPoint End, Far;      // its segment's end at the joint and the other end
    };
    struct TJoint {
        TRPoint Pos;                // the first of its ends, in the order of x, then y
        std::uint32_t First, Count; // its pieces: Pieces()[First .. First + Count)
    };

    TBarrierJoints() = default;
    // The joints of ASegments (any order, any number of lines).
    explicit TBarrierJoints(const std::vector<TRLine>& ASegments);

    // In the order of their x.
    const std::vector<TJoint>& Joints() const noexcept { return FJoints; }
    std::span<const TPiece> Pieces(const TJoint& AJoint) const noexcept
    {
        return {FPieces.data() + AJoint.First, AJoint.Count};
    }
    bool Empty() const noexcept { return FJoints.empty(); }

    // The way from AWay.P1 to AWay.P2 passes through the point AJoint:
    // AJoint lies within Tolerance of its line, and its foot on the line
    // between the way's ends, more than Tolerance from each. AFoot (when
    // given) is then set to that foot.
    static bool PassesThrough(const TRLine& AWay, const TRPoint& AJoint, TRPoint* AFoot = nullptr) noexcept;
    // The side of AWay (looking from P1 to P2) to which APiece runs off
    // from its end: 1 left, -1 right, 0 along the way (within 1e-9 rad) or
    // without a direction (shorter than Tolerance).
    static int Side(const TRLine& AWay, const TPiece& APiece) noexcept;
    // AWay passes through AJoint with pieces running off to both sides.
    bool Crosses(const TRLine& AWay, const TJoint& AJoint) const noexcept;
    // AWay crosses some joint so.
    bool Crossed(const TRLine& AWay) const noexcept;

private:
    std::vector<TJoint> FJoints;
    std::vector<TPiece> FPieces;
};

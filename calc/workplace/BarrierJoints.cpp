/*
 * Gathers the ends of barrier segments that lie within Tolerance of one another into joints, and
 * tells whether a straight way crosses a barrier at one of them. The constructor groups ends
 * through a grid of Tolerance-sized cells. Each joint gets a run of pieces (segment, its end at
 * the joint, its far end), and joints are stored in increasing x of their first end. Crossed picks
 * joints near the way by that x order. Crosses then asks PassesThrough whether the way runs
 * through the joint, and Side which side of the way each piece leaves on.
 */
#include "calc/workplace/BarrierJoints.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace {

// Ends beyond this make no joint (their cells would not fit an integer).
constexpr double MaxJointCoordinate = 1e12;
// A piece closer than this to the way's direction (in radians) runs along it.
constexpr double AlongWay = 1e-9;

// One end of a segment; bSecond marks that it is the segment's P2.
struct TJointEnd {
    std::int64_t cx, cy; // its cell of Tolerance
    TRPoint P;
    std::uint32_t Segment;
    bool bSecond;
};

// Cell first, so that each cell's ends form one run that a lower_bound on (cx, cy) finds; the
// other fields make the order total, so equal cells always sort alike.
auto CellKey(const TJointEnd& E) noexcept { return std::tie(E.cx, E.cy, E.P.x, E.P.y, E.Segment, E.bSecond); }

} // namespace

TBarrierJoints::TBarrierJoints(const std::vector<TRLine>& ASegments)
{
    std::vector<TJointEnd> Ends;
    Ends.reserve(2 * ASegments.size());
    for (std::size_t s = 0; s < ASegments.size(); ++s)
        for (const bool bSecond : {false, true}) {
            const TRPoint& P = bSecond ? ASegments[s].P2 : ASegments[s].P1;
            // The negated test also skips NaN coordinates, since every comparison with NaN is
            // false.
            if (!(std::fabs(P.x) <= MaxJointCoordinate && std::fabs(P.y) <= MaxJointCoordinate))
                continue;
            Ends.push_back({std::int64_t(std::floor(P.x / Tolerance)), std::int64_t(std::floor(P.y / Tolerance)), P,
                            std::uint32_t(s), bSecond});
        }
    std::sort(Ends.begin(), Ends.end(), [](const TJointEnd& A, const TJointEnd& B) { return CellKey(A) < CellKey(B); });
    // Each end not yet taken, in the order of x and y, takes the ends within
    // Tolerance of it, which lie in its cell or the eight around it.
    std::vector<std::uint32_t> Order(Ends.size());
    std::iota(Order.begin(), Order.end(), 0u);
    std::sort(Order.begin(), Order.end(), [&Ends](std::uint32_t a, std::uint32_t b) {
        const TJointEnd &A = Ends[a], &B = Ends[b];
        return std::tie(A.P.x, A.P.y, A.Segment, A.bSecond) < std::tie(B.P.x, B.P.y, B.Segment, B.bSecond);
    });
    std::vector<char> Taken(Ends.size(), 0);
    std::vector<std::uint32_t> Members;
    for (const std::uint32_t i : Order) {
        if (Taken[i])
            continue;
        Taken[i] = 1;
        const TJointEnd& R = Ends[i];
        Members.assign(1, i);
        // An end within Tolerance of R differs from it by at most Tolerance in each coordinate, so
        // its floored cell index differs by at most one; the 3x3 block holds every candidate.
        for (std::int64_t cx = R.cx - 1; cx <= R.cx + 1; ++cx)
            for (std::int64_t cy = R.cy - 1; cy <= R.cy + 1; ++cy) {
                auto It = std::lower_bound(Ends.begin(), Ends.end(), std::pair{cx, cy},
                                           [](const TJointEnd& E, const std::pair<std::int64_t, std::int64_t>& C) {
                                               return std::tie(E.cx, E.cy) < std::tie(C.first, C.second);
                                           });
                for (; It != Ends.end() && It->cx == cx && It->cy == cy; ++It) {
                    const std::size_t k = std::size_t(It - Ends.begin());
                    const double dx = It->P.x - R.P.x, dy = It->P.y - R.P.y;
                    if (!Taken[k] && dx * dx + dy * dy <= Tolerance * Tolerance) {
                        Taken[k] = 1;
                        Members.push_back(std::uint32_t(k));
                    }
                }
            }
        // A lone end meets nothing: it stays taken but makes no joint.
        if (Members.size() < 2)
            continue;
        std::sort(Members.begin(), Members.end(), [&Ends](std::uint32_t a, std::uint32_t b) {
            return std::tie(Ends[a].Segment, Ends[a].bSecond) < std::tie(Ends[b].Segment, Ends[b].bSecond);
        });
        // The joint stands at R, the smallest untaken end by x and y, not at a mean of its
        // members; since Order visits ends by x, FJoints grows in x order as Crossed's search
        // needs.
        FJoints.push_back({R.P, std::uint32_t(FPieces.size()), std::uint32_t(Members.size())});
        for (const std::uint32_t k : Members) {
            const TRLine& S = ASegments[Ends[k].Segment];
            // End is the point at the joint and Far the other end, so End to Far points away from
            // the joint.
            FPieces.push_back({Ends[k].Segment, Ends[k].bSecond ? S.P2 : S.P1, Ends[k].bSecond ? S.P1 : S.P2});
        }
    }
}

bool TBarrierJoints::PassesThrough(const TRLine& AWay, const TRPoint& AJoint, TRPoint* AFoot) noexcept
{
    const double dx = AWay.P2.x - AWay.P1.x, dy = AWay.P2.y - AWay.P1.y;
    const double D2 = dx * dx + dy * dy;
    // Rejects a way without length and one whose length is infinite or NaN.
    if (!(D2 > 0 && D2 < HUGE_VAL))
        return false;
    const double wx = AJoint.x - AWay.P1.x, wy = AJoint.y - AWay.P1.y;
    // The joint's distance from the way's line and its foot's from P1, both
    // times the way's length D.
    const double Across = dx * wy - dy * wx, Along = dx * wx + dy * wy;
    const double D = std::sqrt(D2);
    // Keeps a joint within Tolerance of the way's line whose foot lies more than Tolerance from
    // either end. Example: way (0,0) to (10,0), joint (5, y) with |y| <= Tolerance: Across = 10y,
    // Along = 50, inside (10 Tolerance, 100 - 10 Tolerance) while Tolerance < 5.
    if (!(Across * Across <= Tolerance * Tolerance * D2 && Along > Tolerance * D && Along < D2 - Tolerance * D))
        return false;
    if (AFoot != nullptr)
        *AFoot = {AWay.P1.x + dx * (Along / D2), AWay.P1.y + dy * (Along / D2)};
    return true;
}

int TBarrierJoints::Side(const TRLine& AWay, const TPiece& APiece) noexcept
{
    const double dx = AWay.P2.x - AWay.P1.x, dy = AWay.P2.y - AWay.P1.y;
    const double fx = APiece.Far.x - APiece.End.x, fy = APiece.Far.y - APiece.End.y;
    const double F2 = fx * fx + fy * fy;
    // A piece shorter than Tolerance gives no direction to judge.
    if (!(F2 > Tolerance * Tolerance))
        return 0;
    const double Cross = dx * fy - dy * fx;
    // Scaling by both lengths makes the test one on the angle's sine: a piece within about 1e-9
    // rad of the way, either way round, runs along it and counts 0.
    const double Off = AlongWay * std::sqrt((dx * dx + dy * dy) * F2);
    return Cross > Off ? 1 : (Cross < -Off ? -1 : 0);
}

bool TBarrierJoints::Crosses(const TRLine& AWay, const TJoint& AJoint) const noexcept
{
    if (!PassesThrough(AWay, AJoint.Pos))
        return false;
    bool bLeft = false, bRight = false;
    for (const TPiece& P : Pieces(AJoint)) {
        const int s = Side(AWay, P);
        bLeft = bLeft || s > 0;
        bRight = bRight || s < 0;
    }
    // Pieces on one side only, or along the way, mean the way grazes the joint; only pieces
    // leaving to both sides mean the way passes through the barrier there.
    return bLeft && bRight;
}

bool TBarrierJoints::Crossed(const TRLine& AWay) const noexcept
{
    // Widened by Tolerance, as PassesThrough accepts joints that far off the line.
    const double MinX = std::min(AWay.P1.x, AWay.P2.x) - Tolerance, MaxX = std::max(AWay.P1.x, AWay.P2.x) + Tolerance;
    const double MinY = std::min(AWay.P1.y, AWay.P2.y) - Tolerance, MaxY = std::max(AWay.P1.y, AWay.P2.y) + Tolerance;
    auto It = std::lower_bound(FJoints.begin(), FJoints.end(), MinX,
                               [](const TJoint& J, double X) { return J.Pos.x < X; });
    for (; It != FJoints.end() && It->Pos.x <= MaxX; ++It)
        if (It->Pos.y >= MinY && It->Pos.y <= MaxY && Crosses(AWay, *It))
            return true;
    return false;
}

#pragma once
// The positions a ring passes more than once: the ends of a bridge through
// which a hole is joined into the ring, or where the ring touches itself.
// Exact positions (no tolerance); O(n log n) to make, O(log n) a question.

#include "foundation/L_GeoTypes.h"

#include <algorithm>
#include <utility>
#include <vector>

class TRepeatedVertices {
public:
    explicit TRepeatedVertices(std::vector<TRPoint> APositions) : FSorted(std::move(APositions))
    {
        std::sort(FSorted.begin(), FSorted.end(), ByXY);
    }
    // P is one of the positions, and is there more than once.
    bool Has(const TRPoint& P) const
    {
        const auto [From, To] = std::equal_range(FSorted.begin(), FSorted.end(), P, ByXY);
        return To - From > 1;
    }

private:
    static bool ByXY(const TRPoint& A, const TRPoint& B) { return A.x < B.x || (A.x == B.x && A.y < B.y); }
    std::vector<TRPoint> FSorted;
};

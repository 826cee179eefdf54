#pragma once
// Groups of the indices 0 .. n-1 that grow by uniting two of them (the
// vertices near each other, the nodes at one point): each group is named by
// its lowest index, so that the names do not depend on the order of the
// unions. Paths are halved as they are walked.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

template <class TIndex = int>
class TUnionFind {
public:
    explicit TUnionFind(std::size_t n = 0) { Reset(n); }

    // N groups of one index each; keeps the room it has.
    void Reset(std::size_t n)
    {
        FRoot.resize(n);
        std::iota(FRoot.begin(), FRoot.end(), TIndex(0));
    }
    std::size_t Size() const noexcept { return FRoot.size(); }

    // The lowest index of A's group.
    TIndex Find(TIndex a) noexcept
    {
        while (FRoot[std::size_t(a)] != a)
            a = FRoot[std::size_t(a)] = FRoot[std::size_t(FRoot[std::size_t(a)])];
        return a;
    }
    // One group of A's and B's.
    void Unite(TIndex a, TIndex b) noexcept
    {
        a = Find(a);
        b = Find(b);
        if (a != b)
            FRoot[std::size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<TIndex> FRoot;
};

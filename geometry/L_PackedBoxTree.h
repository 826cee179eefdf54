#pragma once
// A static R-tree over the boxes of items (segments, mostly), for the
// searches that look for pairs of items whose boxes meet: the crossing
// search of a ring and the noding of self-crossing rings before a clip.

#include "foundation/L_GeoTypes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

struct TItemBox {
    double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;

    static TItemBox Of(const TRLine& L) noexcept
    {
        return {std::min(L.P1.x, L.P2.x), std::min(L.P1.y, L.P2.y), std::max(L.P1.x, L.P2.x),
                std::max(L.P1.y, L.P2.y)};
    }
    bool Meets(const TItemBox& B) const noexcept
    {
        return MinX <= B.MaxX && B.MinX <= MaxX && MinY <= B.MaxY && B.MinY <= MaxY;
    }
    void Include(const TItemBox& B) noexcept
    {
        MinX = std::min(MinX, B.MinX);
        MinY = std::min(MinY, B.MinY);
        MaxX = std::max(MaxX, B.MaxX);
        MaxY = std::max(MaxY, B.MaxY);
    }
    bool Finite() const noexcept
    {
        return std::isfinite(MinX) && std::isfinite(MinY) && std::isfinite(MaxX) && std::isfinite(MaxY);
    }
};

// A static R-tree over item boxes, packed sort-tile-recursive: each level is
// sorted into vertical slices by the boxes' centres and each slice by height,
// and runs of Fanout entries become the nodes of the level above.
class TPackedBoxTree {
public:
    void Build(const std::vector<TItemBox>& Boxes, const std::vector<int>& Ids)
    {
        FLevels.clear();
        std::vector<TEntry> Level;
        Level.reserve(Ids.size());
        for (const int Id : Ids)
            Level.push_back({Boxes[std::size_t(Id)], Id, Id});
        while (!Level.empty()) {
            SortTiles(Level);
            std::vector<TEntry> Up;
            if (Level.size() > Fanout) {
                Up.reserve((Level.size() + Fanout - 1) / Fanout);
                for (std::size_t First = 0; First < Level.size(); First += Fanout) {
                    TEntry Node{Level[First].Box, int(First), Level[First].Low};
                    const std::size_t Last = std::min(Level.size(), First + Fanout);
                    for (std::size_t k = First + 1; k < Last; ++k) {
                        Node.Box.Include(Level[k].Box);
                        Node.Low = std::min(Node.Low, Level[k].Low);
                    }
                    Up.push_back(Node);
                }
            }
            FLevels.push_back(std::move(Level));
            Level = std::move(Up);
        }
    }

    // Calls Visit with the id of every item whose box meets Q, until it
    // returns true; true when it did.
    template <class TVisit>
    bool Query(const TItemBox& Q, TVisit&& Visit)
    {
        if (FLevels.empty())
            return false;
        FStack.clear();
        const std::size_t Top = FLevels.size() - 1;
        auto Enter = [&](std::size_t k, std::size_t i) {
            const TEntry& E = FLevels[k][i];
            if (!Q.Meets(E.Box))
                return false;
            if (k == 0)
                return bool(Visit(E.Id));
            FStack.push_back({k, i});
            return false;
        };
        for (std::size_t i = 0; i < FLevels[Top].size(); ++i) {
            if (Enter(Top, i))
                return true;
        }
        while (!FStack.empty()) {
            const auto [k, i] = FStack.back();
            FStack.pop_back();
            const auto First = std::size_t(FLevels[k][i].Id);
            const std::size_t Last = std::min(FLevels[k - 1].size(), First + Fanout);
            for (std::size_t c = First; c < Last; ++c) {
                if (Enter(k - 1, c))
                    return true;
            }
        }
        return false;
    }

    // Calls Visit(a, b) once for every pair of items whose boxes meet,
    // leaving out the subtrees whose smallest item ids Skip refuses: a
    // traversal of the tree against itself, so that neighbouring items
    // share the work of the levels above them.
    template <class TSkip, class TVisit>
    void Pairs(TSkip&& Skip, TVisit&& Visit) const
    {
        if (FLevels.empty())
            return;
        const std::size_t Top = FLevels.size() - 1;
        for (std::size_t i = 0; i < FLevels[Top].size(); ++i) {
            for (std::size_t j = i; j < FLevels[Top].size(); ++j)
                PairsOf(Top, i, j, Skip, Visit);
        }
    }

private:
    static constexpr std::size_t Fanout = 8;
    struct TEntry {
        TItemBox Box;
        int Id;
        int Low; // the smallest item id below
    };

    template <class TSkip, class TVisit>
    void PairsOf(std::size_t k, std::size_t i, std::size_t j, TSkip& Skip, TVisit& Visit) const
    {
        const TEntry& A = FLevels[k][i];
        const TEntry& B = FLevels[k][j];
        if (Skip(A.Low, B.Low) || (i != j && !A.Box.Meets(B.Box)))
            return;
        if (k == 0) {
            if (i != j)
                Visit(A.Id, B.Id);
            return;
        }
        const std::vector<TEntry>& Below = FLevels[k - 1];
        const auto FA = std::size_t(A.Id), LA = std::min(Below.size(), FA + Fanout);
        const auto FB = std::size_t(B.Id), LB = std::min(Below.size(), FB + Fanout);
        for (std::size_t c = FA; c < LA; ++c) {
            if (i == j) {
                for (std::size_t d = c; d < LA; ++d)
                    PairsOf(k - 1, c, d, Skip, Visit);
            } else if (Below[c].Box.Meets(B.Box)) {
                for (std::size_t d = FB; d < LB; ++d)
                    PairsOf(k - 1, c, d, Skip, Visit);
            }
        }
    }

    static void SortTiles(std::vector<TEntry>& E)
    {
        auto CentreX = [](const TEntry& A) { return A.Box.MinX + A.Box.MaxX; };
        auto CentreY = [](const TEntry& A) { return A.Box.MinY + A.Box.MaxY; };
        // Ties (boxes of one size side by side) are ordered along the other
        // axis, so that a node does not gather boxes from all along a slice.
        std::sort(E.begin(), E.end(), [&](const TEntry& A, const TEntry& B) {
            return CentreX(A) < CentreX(B) || (CentreX(A) == CentreX(B) && CentreY(A) < CentreY(B));
        });
        const std::size_t Nodes = (E.size() + Fanout - 1) / Fanout;
        const auto Slices = std::size_t(std::ceil(std::sqrt(double(Nodes))));
        const std::size_t SliceSize = std::max<std::size_t>(1, Slices) * Fanout;
        for (std::size_t First = 0; First < E.size(); First += SliceSize) {
            const auto Last = E.begin() + std::ptrdiff_t(std::min(E.size(), First + SliceSize));
            std::sort(E.begin() + std::ptrdiff_t(First), Last,
                      [&](const TEntry& A, const TEntry& B) {
                          return CentreY(A) < CentreY(B) || (CentreY(A) == CentreY(B) && CentreX(A) < CentreX(B));
                      });
        }
    }

    // Level 0 holds the items (Id: the item's id); a node of level k holds
    // the Fanout entries of level k - 1 from its Id on (fewer at the end).
    std::vector<std::vector<TEntry>> FLevels;
    std::vector<std::pair<std::size_t, std::size_t>> FStack;
};

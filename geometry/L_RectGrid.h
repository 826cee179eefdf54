#pragma once
// A uniform grid of cells over rectangles, for the passes of the contour
// calculation that look for the neighbours of many small items (pieces of
// contour lines, class areas, sides of work-area outlines) among many.
//
// Built once from all rectangles; a query visits the cells the query
// rectangle covers and marks what it has seen, so a grid is queried by one
// thread at a time (a thread of its own takes a copy, which can be stopped). Its answers are those
// of TGenericQuad's tests on the same rectangles, in ascending order of the
// rectangles' ids (as the callers' results depend on the order), at a
// fraction of the cost: no tree to descend and no list to allocate per
// query. sqrt(n) x sqrt(n) cells (at most 1025 a side); a rectangle is kept
// in every cell it covers, so long thin ones across many cells cost memory
// in proportion.

#include "foundation/L_GeoTypes.h"
#include "foundation/L_WorkControl.h"
#include "geometry/L_GenericQuad.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

// Rectangles (by ID, as entered) in a uniform grid of cells; a query gives
// the IDs, ascending, of the rectangles that meet it by the tests of
// TGenericQuad: a rectangle query, the rectangles overlap or touch; a circle
// query, that with the circle's square and the circle reaching the
// rectangle (TGenericQuadItem::CircleMeetsRect).
class TRectGrid {
public:
    // ACancel (null: none) is polled between blocks of the building
    // (L_WorkControl.h): once it is set, the grid stops and answers nothing.
    explicit TRectGrid(std::vector<TRRect> ARects, const std::atomic<bool>* ACancel = nullptr)
        : FRects(std::move(ARects))
    {
        if (!Build(ACancel))
            FRects.clear();
    }

    // A copy of AOther for a thread of its own, made a block at a time with
    // ACancel polled between blocks: once it is set, the copy stops and
    // answers nothing (a copy of a grid over millions of sides takes tens
    // of milliseconds).
    TRectGrid(const TRectGrid& AOther, const std::atomic<bool>* ACancel)
        : FBounds(AOther.FBounds), FCellW(AOther.FCellW), FCellH(AOther.FCellH), FNX(AOther.FNX), FNY(AOther.FNY),
          FStamp(AOther.FStamp)
    {
        if (!CopyCancellable(FRects, AOther.FRects, ACancel) || !CopyCancellable(FStart, AOther.FStart, ACancel) ||
            !CopyCancellable(FItems, AOther.FItems, ACancel) || !CopyCancellable(FMark, AOther.FMark, ACancel))
            FRects.clear();
    }
    TRectGrid(const TRectGrid&) = default;
    TRectGrid(TRectGrid&&) = default;
    TRectGrid& operator=(const TRectGrid&) = default;
    TRectGrid& operator=(TRectGrid&&) = default;
    void InRect(const TRRect& ARect, std::vector<int>& AOut)
    {
        TRRect A = ARect;
        A.Normalize();
        Query(A, [&A](const TRRect& R) { return RectsMeet(R, A); }, AOut);
    }
    // bSorted false: in no particular order.
    void InCircle(const TRPoint& C, double Radius, std::vector<int>& AOut, bool bSorted = true)
    {
        TRRect Square{C.x - Radius, C.y - Radius, C.x + Radius, C.y + Radius};
        Square.Normalize();
        Query(Square,
              [&](const TRRect& R) { return RectsMeet(R, Square) && TGenericQuadItem::CircleMeetsRect(R, C, Radius); },
              AOut, bSorted);
    }

    // The cells, for a pass over the rectangles that share one: AVisit(c,
    // First, Last) with the IDs of cell c in [First, Last), ascending.
    template <typename F>
    void ForEachCell(F AVisit) const
    {
        if (FRects.empty())
            return;
        for (std::size_t c = 0; c + 1 < FStart.size(); ++c)
            AVisit(c, FItems.data() + FStart[c], FItems.data() + FStart[c + 1]);
    }
    // The cell that holds a point (one outside the grid: the nearest cell).
    std::size_t CellAt(const TRPoint& P) const
    {
        return std::size_t(CellX(P.x)) * std::size_t(FNY) + std::size_t(CellY(P.y));
    }

private:
    bool Build(const std::atomic<bool>* ACancel)
    {
        if (!GrowCancellable(FMark, FRects.size(), 0u, ACancel))
            return false;
        if (FRects.empty())
            return true;
        FBounds = FRects.front();
        for (const TRRect& R : FRects) {
            FBounds.IncludePoint({R.MinX(), R.MinY()});
            FBounds.IncludePoint({R.MaxX(), R.MaxY()});
        }
        FBounds.Normalize();
        const int n = std::clamp(int(std::sqrt(double(FRects.size()))), 1, 1024);
        FCellW = std::max(FBounds.Width() / n, 1e-9);
        FCellH = std::max(FBounds.Height() / n, 1e-9);
        FNX = CellIndex(FBounds.Width() / FCellW, 1025) + 1;
        FNY = CellIndex(FBounds.Height() / FCellH, 1025) + 1;
        // A counting sort of the (cell, rectangle) entries: FStart[c + 1]
        // counts those of cell c, then holds where cell c starts, then (as
        // the entries are put in) where it ends; shifted back by one cell.
        if (!GrowCancellable(FStart, std::size_t(FNX) * std::size_t(FNY) + 1, 0, ACancel) ||
            !ForCells(FRects, [this](std::size_t c, int) { ++FStart[c + 1]; }, ACancel))
            return false;
        for (std::size_t c = 1; c < FStart.size(); ++c)
            FStart[c] += FStart[c - 1];
        if (!GrowCancellable(FItems, std::size_t(FStart.back()), 0, ACancel) ||
            !ForCells(FRects, [this](std::size_t c, int id) { FItems[std::size_t(FStart[c]++)] = id; }, ACancel))
            return false;
        for (std::size_t c = FStart.size() - 1; c > 0; --c)
            FStart[c] = FStart[c - 1];
        FStart[0] = 0;
        return true;
    }

    static bool RectsMeet(const TRRect& A, const TRRect& B) noexcept
    {
        return !(A.x2 < B.x1 || A.x1 > B.x2 || A.y2 < B.y1 || A.y1 > B.y2);
    }
    // The cell ACell of ACount (0 .. ACount - 1), a position beyond either
    // end in the end cell. Clamped before it is made an int: a far point,
    // a huge radius or an infinite one would not fit, and one that is not a
    // number goes to cell 0.
    static int CellIndex(double ACell, int ACount)
    {
        if (ACell >= ACount - 1)
            return ACount - 1;
        return ACell >= 0 ? int(ACell) : 0;
    }
    int CellX(double x) const { return CellIndex(std::floor((x - FBounds.MinX()) / FCellW), FNX); }
    int CellY(double y) const { return CellIndex(std::floor((y - FBounds.MinY()) / FCellH), FNY); }
    // False once ACancel is set (polled every CancelBlock rectangles).
    template <typename F>
    bool ForCells(const std::vector<TRRect>& ARects, F AVisit, const std::atomic<bool>* ACancel) const
    {
        for (std::size_t i = 0; i < ARects.size(); ++i) {
            if (i % CancelBlock<TRRect> == 0 && IsCancelled(ACancel))
                return false;
            const TRRect& R = ARects[i];
            for (int x = CellX(R.MinX()); x <= CellX(R.MaxX()); ++x)
                for (int y = CellY(R.MinY()); y <= CellY(R.MaxY()); ++y)
                    AVisit(std::size_t(x) * std::size_t(FNY) + std::size_t(y), int(i));
        }
        return true;
    }
    template <typename F>
    void Query(const TRRect& A, F AMeets, std::vector<int>& AOut, bool bSorted = true)
    {
        AOut.clear();
        if (FRects.empty())
            return;
        ++FStamp;
        for (int x = CellX(A.MinX()); x <= CellX(A.MaxX()); ++x)
            for (int y = CellY(A.MinY()); y <= CellY(A.MaxY()); ++y) {
                const std::size_t c = std::size_t(x) * std::size_t(FNY) + std::size_t(y);
                for (int k = FStart[c]; k < FStart[c + 1]; ++k) {
                    const int id = FItems[std::size_t(k)];
                    if (FMark[std::size_t(id)] == FStamp)
                        continue;
                    FMark[std::size_t(id)] = FStamp;
                    if (AMeets(FRects[std::size_t(id)]))
                        AOut.push_back(id);
                }
            }
        if (bSorted)
            std::sort(AOut.begin(), AOut.end());
    }

    std::vector<TRRect> FRects;
    TRRect FBounds{};
    double FCellW = 1, FCellH = 1;
    int FNX = 1, FNY = 1;
    std::vector<int> FStart, FItems;
    std::vector<unsigned> FMark;
    unsigned FStamp = 0;
};

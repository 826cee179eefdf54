#include "geometry/L_ClipperAdapter.h"

#include "geometry/L_ArrangementBoolean.h"
#include "geometry/L_RectGrid.h"

#include <clipper.hpp>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <bit>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The library's limit for coordinates (its 128-bit range).
constexpr double MaxGridValue = 4.6e18;

// Positions to grid steps and back. The step is a power of two, so scaling
// is exact and only the rounding to the grid changes a coordinate.
class TGrid {
public:
    explicit TGrid(double Tolerance)
    {
        if (std::isnan(Tolerance) || std::isinf(Tolerance))
            throw EPolygonClipError(QStringLiteral("PolygonBoolean - invalid tolerance"));
        if (Tolerance < DBL_MIN)
            Tolerance = DBL_MIN;
        int E = 0;
        const double M = std::frexp(Tolerance, &E); // Tolerance = M * 2^E, M in [0.5, 1)
        if (M == 0.5)
            --E;
        FStep = std::ldexp(1.0, E);
        FInvStep = std::ldexp(1.0, -E);
    }

    ClipperLib::cInt ToGrid(double V) const
    {
        const double S = V * FInvStep;
        if (!(std::fabs(S) <= MaxGridValue))
            throw EPolygonClipError(QStringLiteral("PolygonBoolean - koordinaten %1 ligger utanför klippningens område")
                                        .arg(V, 0, 'g', 17));
        return static_cast<ClipperLib::cInt>(RoundToEven(S));
    }
    double FromGrid(ClipperLib::cInt V) const noexcept { return static_cast<double>(V) * FStep; }

private:
    double FStep = 1, FInvStep = 1;

    // std::nearbyint in the default rounding mode (to nearest, ties to
    // even), without the call into the maths library it compiles to: below
    // 2^52 adding 2^52 leaves no bits after the point, from there on every
    // double is whole.
    static double RoundToEven(double S) noexcept
    {
        constexpr double Whole = 4503599627370496.0; // 2^52
        const double A = std::fabs(S);
        return A < Whole ? std::copysign((A + Whole) - Whole, S) : S;
    }
};

// The first slot of a position in an open addressed table of Slots (a
// power of two) slots.
std::size_t SlotOf(const ClipperLib::IntPoint& P, std::size_t Slots)
{
    std::uint64_t h = static_cast<std::uint64_t>(P.X) * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(P.Y);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return static_cast<std::size_t>(h) & (Slots - 1);
}

// Working storage of AddRingLoops.
struct TLoopBuffers {
    std::vector<std::uint32_t> Table, Nodes, NodeOf, NodeId, SideTable, OutStart, Out, NextOut, StackAt, NodeStack;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Again;
    std::vector<std::uint8_t> IsNode, Kept, Repeated;
    ClipperLib::Path Stack;
};

// Adds the ring on the grid to Paths. Where the ring runs along a side
// both ways (a bridge to a hole joined in, a spike), the two runs cancel
// under the even-odd rule; the library would keep them as a cut. They are
// left out, and the sides that remain are walked into closed loops that
// touch no position twice, which is the same region under the even-odd
// rule.
void AddRingLoops(const TXYRing& Ring, const TGrid& Grid, ClipperLib::Paths& Paths)
{
    const std::size_t n = Ring.size();
    if (n < 3)
        return;
    ClipperLib::Path Path;
    Path.reserve(n);
    for (const TRPoint& P : Ring)
        Path.emplace_back(Grid.ToGrid(P.x), Grid.ToGrid(P.y));

    // The vertices at a position met before, each with the first vertex
    // there (an open addressed table over the positions). Most rings have
    // none and go to the library as they are. The buffers stay with the
    // thread from clip to clip.
    thread_local TLoopBuffers B;
    constexpr std::uint32_t Free = ~std::uint32_t(0);
    std::size_t Slots = std::bit_ceil(std::max<std::size_t>(16, 4 * n));
    B.Table.assign(Slots, Free);
    B.Again.clear();
    std::uint32_t* const Table = B.Table.data();
    const ClipperLib::IntPoint* const Points = Path.data();
    for (std::uint32_t i = 0; i < n; ++i) {
        const ClipperLib::IntPoint P = Points[i];
        std::size_t Slot = SlotOf(P, Slots);
        std::uint32_t j;
        while ((j = Table[Slot]) != Free && !(Points[j] == P))
            Slot = (Slot + 1) & (Slots - 1);
        if (j == Free)
            Table[Slot] = i;
        else
            B.Again.emplace_back(i, j);
    }
    if (B.Again.empty()) {
        Paths.push_back(std::move(Path));
        return;
    }

    // Between two vertices at repeated positions the ring runs through
    // positions it meets once only: the walk below has no choice there. So
    // the ring is cut into runs at those vertices (the nodes) and at vertex
    // 0, where the walk starts; run k goes from node k to node k + 1 (the
    // last one back to vertex 0). Nodes are numbered by position: the node
    // index of the first vertex at their position.
    std::vector<std::uint32_t>&Nodes = B.Nodes, &NodeId = B.NodeId, &NodeOf = B.NodeOf;
    std::vector<std::uint8_t>& IsNode = B.IsNode;
    IsNode.assign(n, 0);
    IsNode[0] = 1;
    for (const auto& [i, First] : B.Again)
        IsNode[i] = IsNode[First] = 1;
    Nodes.resize(n + 1);
    NodeOf.resize(n);
    std::uint32_t m = 0;
    for (std::uint32_t v = 0; v < n; ++v) {
        NodeOf[v] = m;
        Nodes[m] = v;
        m += IsNode[v];
    }
    Nodes.resize(m);
    NodeId.resize(m);
    for (std::uint32_t k = 0; k < m; ++k)
        NodeId[k] = k;
    B.Repeated.assign(m, 0);
    for (const auto& [i, First] : B.Again) {
        NodeId[NodeOf[i]] = NodeOf[First];
        B.Repeated[NodeOf[First]] = 1;
    }
    std::vector<std::uint8_t>& Repeated = B.Repeated;
    // Where run k starts and ends (as nodes; the end of the last is node 0),
    // and its end as a vertex (n for the last).
    auto From = [&NodeId](std::uint32_t k) { return NodeId[k]; };
    auto To = [&NodeId, m](std::uint32_t k) { return NodeId[k + 1 < m ? k + 1 : 0]; };
    auto EndOf = [&Nodes, m, n](std::uint32_t k) { return k + 1 < m ? Nodes[k + 1] : static_cast<std::uint32_t>(n); };

    // Only a run of one side between two repeated positions can be run
    // both ways: each such side, in the ring's order, cancels a side run the
    // other way that is still open (a table keyed by the positions), else
    // waits for one. Sides of no length cancel alone.
    auto SideSlot = [](std::uint32_t a, std::uint32_t b, std::size_t Slots) {
        std::uint64_t h = (std::uint64_t(a) << 32 | b) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 31;
        return static_cast<std::size_t>(h) & (Slots - 1);
    };
    B.Kept.assign(m, 1);
    std::vector<std::uint8_t>& Kept = B.Kept;
    Slots = std::bit_ceil(std::max<std::size_t>(16, 2 * std::size_t(m)));
    std::vector<std::uint32_t>& SideTable = B.SideTable;
    SideTable.assign(Slots, Free);
    for (std::uint32_t k = 0; k < m; ++k) {
        const std::uint32_t a = From(k), b = To(k);
        if (EndOf(k) != Nodes[k] + 1 || !Repeated[a] || !Repeated[b])
            continue;
        if (a == b) {
            Kept[k] = 0;
            continue;
        }
        bool bMatched = false;
        for (std::size_t Slot = SideSlot(b, a, Slots); SideTable[Slot] != Free; Slot = (Slot + 1) & (Slots - 1)) {
            const std::uint32_t j = SideTable[Slot];
            if (Kept[j] && From(j) == b && To(j) == a) {
                Kept[k] = Kept[j] = 0;
                bMatched = true;
                break;
            }
        }
        if (!bMatched) {
            std::size_t Slot = SideSlot(a, b, Slots);
            while (SideTable[Slot] != Free)
                Slot = (Slot + 1) & (Slots - 1);
            SideTable[Slot] = k;
        }
    }

    // The runs kept leave every position as often as they enter it, so a
    // walk along unused runs from a position comes back to it. A position
    // met again on the walk closes the loop since its first visit: the
    // library mishandles a ring that touches itself, so every loop goes to
    // it as a ring of its own. Only a node can be met again.
    B.OutStart.assign(m + 1, 0);
    B.Out.resize(m);
    std::vector<std::uint32_t>&OutStart = B.OutStart, &Out = B.Out;
    for (std::uint32_t k = 0; k < m; ++k)
        if (Kept[k])
            ++OutStart[From(k) + 1];
    for (std::uint32_t v = 0; v < m; ++v)
        OutStart[v + 1] += OutStart[v];
    B.NextOut.assign(OutStart.begin(), OutStart.end() - 1);
    std::vector<std::uint32_t>& NextOut = B.NextOut;
    for (std::uint32_t k = 0; k < m; ++k)
        if (Kept[k])
            Out[NextOut[From(k)]++] = k;
    NextOut.assign(OutStart.begin(), OutStart.end() - 1);

    B.StackAt.assign(m, Free);
    std::vector<std::uint32_t>&StackAt = B.StackAt, &NodeStack = B.NodeStack;
    ClipperLib::Path& Stack = B.Stack;
    auto Visit = [&](std::uint32_t I, const ClipperLib::IntPoint& P) {
        const std::uint32_t k = StackAt[I];
        if (k == Free) {
            StackAt[I] = static_cast<std::uint32_t>(Stack.size());
            Stack.push_back(P);
            NodeStack.push_back(I);
            return;
        }
        if (Stack.size() - k >= 3)
            Paths.emplace_back(Stack.begin() + std::ptrdiff_t(k), Stack.end());
        while (StackAt[NodeStack.back()] > k) {
            StackAt[NodeStack.back()] = Free;
            NodeStack.pop_back();
        }
        Stack.resize(k + 1);
    };
    for (std::uint32_t First = 0; First < m; ++First) {
        if (!Kept[First])
            continue;
        Stack.clear();
        NodeStack.clear();
        std::uint32_t At = From(First);
        Visit(At, Path[Nodes[First]]);
        while (NextOut[At] < OutStart[At + 1]) {
            const std::uint32_t Run = Out[NextOut[At]++];
            Kept[Run] = 0;
            const std::uint32_t End = EndOf(Run);
            Stack.insert(Stack.end(), Path.begin() + std::ptrdiff_t(Nodes[Run]) + 1, Path.begin() + std::ptrdiff_t(End));
            At = To(Run);
            Visit(At, Path[End < n ? End : 0]);
        }
        for (const std::uint32_t I : NodeStack)
            StackAt[I] = Free;
    }
}

// Sums over the sides of the paths, for the choice of the way to combine
// them (FewSelfCrossings) and of the sweep (SweepAcrossX), taken as each
// path is made, while it is at hand. Each is added up in the order those
// choices read the paths in.
struct TSideSums {
    // Of the paths of one operand: their vertices, bounds, and the sides'
    // extents along x plus along y (each path from its closing side on).
    std::size_t Vertices = 0;
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0, Length = 0;
};
struct TSweepSums {
    // Of the paths of both operands, the subject's first: the sides'
    // extents along x and along y (each path from its first side on) and
    // the bounds.
    double Dx = 0, Dy = 0;
    ClipperLib::cInt X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
    bool bFirst = true;
};

void AddSideSums(const ClipperLib::Path& Path, TSideSums& Own, TSweepSums& Both)
{
    const std::size_t n = Path.size();
    if (n == 0)
        return;
    const ClipperLib::IntPoint* P = Path.data();
    if (Own.Vertices == 0) {
        Own.X0 = Own.X1 = double(P[0].X);
        Own.Y0 = Own.Y1 = double(P[0].Y);
    }
    Own.Vertices += n;
    if (Both.bFirst) {
        Both.X0 = Both.X1 = P[0].X;
        Both.Y0 = Both.Y1 = P[0].Y;
        Both.bFirst = false;
    }
    const double ClosingX = std::fabs(double(P[0].X) - double(P[n - 1].X));
    const double ClosingY = std::fabs(double(P[0].Y) - double(P[n - 1].Y));
    double Length = Own.Length + (ClosingX + ClosingY), Dx = Both.Dx, Dy = Both.Dy;
    double OX0 = Own.X0, OX1 = Own.X1, OY0 = Own.Y0, OY1 = Own.Y1;
    ClipperLib::cInt BX0 = Both.X0, BX1 = Both.X1, BY0 = Both.Y0, BY1 = Both.Y1;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = double(P[i].X), y = double(P[i].Y);
        OX0 = std::min(OX0, x);
        OX1 = std::max(OX1, x);
        OY0 = std::min(OY0, y);
        OY1 = std::max(OY1, y);
        BX0 = std::min(BX0, P[i].X);
        BX1 = std::max(BX1, P[i].X);
        BY0 = std::min(BY0, P[i].Y);
        BY1 = std::max(BY1, P[i].Y);
        if (i > 0) {
            const double dx = std::fabs(x - double(P[i - 1].X)), dy = std::fabs(y - double(P[i - 1].Y));
            Length += dx + dy;
            Dx += dx;
            Dy += dy;
        }
    }
    Own = {Own.Vertices, OX0, OY0, OX1, OY1, Length};
    Both = {Dx + ClosingX, Dy + ClosingY, BX0, BX1, BY0, BY1, false};
}

ClipperLib::Paths ToPaths(const TXYRingList& Rings, const TGrid& Grid, TSideSums& Own, TSweepSums& Both)
{
    ClipperLib::Paths Paths;
    Paths.reserve(Rings.size());
    for (const TXYRing& Ring : Rings) {
        const std::size_t From = Paths.size();
        AddRingLoops(Ring, Grid, Paths);
        for (std::size_t i = From; i < Paths.size(); ++i)
            AddSideSums(Paths[i], Own, Both);
    }
    return Paths;
}

// The ring of a path on the grid; where x and y were swapped for the clip,
// they are swapped back and the ring reversed, so that outlines run
// counter-clockwise again.
TXYRing FromPath(const ClipperLib::Path& Path, const TGrid& Grid, bool bSwapped)
{
    TXYRing Ring;
    Ring.reserve(Path.size());
    if (!bSwapped) {
        for (const ClipperLib::IntPoint& P : Path)
            Ring.push_back({Grid.FromGrid(P.X), Grid.FromGrid(P.Y)});
        return Ring;
    }
    for (auto P = Path.rbegin(); P != Path.rend(); ++P)
        Ring.push_back({Grid.FromGrid(P->Y), Grid.FromGrid(P->X)});
    return Ring;
}

// Whether a sweep across x meets fewer sides at a time than one across y:
// the sides' total extent along the sweep line over the extent swept.
bool SweepAcrossX(const TSweepSums& S)
{
    const double W = static_cast<double>(S.X1) - static_cast<double>(S.X0);
    const double H = static_cast<double>(S.Y1) - static_cast<double>(S.Y0);
    // Dy / H against Dx / W, without dividing by an extent of zero.
    return S.Dy * W > 2 * S.Dx * H;
}

// The library sweeps a line across y and keeps every side the line meets in
// its working set. Sides mostly along y (the slits of a comb-shaped area)
// keep that set large: then x and y of both operands are swapped for the
// clip, which mirrors the rings (the answer is swapped back as it is read).
// Whether they were swapped.
bool SwapAxesForSweep(const TSweepSums& S, ClipperLib::Paths& Subject, ClipperLib::Paths& Clip)
{
    if (!SweepAcrossX(S))
        return false;
    for (ClipperLib::Paths* Paths : {&Subject, &Clip})
        for (ClipperLib::Path& Path : *Paths)
            for (ClipperLib::IntPoint& P : Path)
                std::swap(P.X, P.Y);
    return true;
}

// The sides of some rings on the grid by rows of their height, so that a
// question about a height looks at the sides of one row only (about the
// square root of their number for ordinary rings) instead of every side.
class TSideRows {
public:
    TSideRows() = default;
    TSideRows(const ClipperLib::Path* ARings, std::size_t ACount) { Build(ARings, ACount); }

    void Build(const ClipperLib::Path* ARings, std::size_t ACount)
    {
        FBuilt = true;
        std::size_t n = 0;
        for (std::size_t p = 0; p < ACount; ++p)
            for (const ClipperLib::IntPoint& P : ARings[p]) {
                FY0 = n == 0 ? P.Y : std::min(FY0, P.Y);
                FY1 = n == 0 ? P.Y : std::max(FY1, P.Y);
                ++n;
            }
        if (n == 0)
            return;
        FRows = std::clamp<std::size_t>(static_cast<std::size_t>(std::sqrt(static_cast<double>(n))), 1, 4096);
        FStart.assign(FRows + 1, 0);
        const auto Span = [this](const ClipperLib::Path& Ring, std::size_t i, auto AVisit) {
            const ClipperLib::IntPoint &A = Ring[i], &B = Ring[(i + 1) % Ring.size()];
            for (std::size_t r = Row(std::min(A.Y, B.Y)), Last = Row(std::max(A.Y, B.Y)); r <= Last; ++r)
                AVisit(r);
        };
        for (std::size_t p = 0; p < ACount; ++p)
            for (std::size_t i = 0; i < ARings[p].size(); ++i)
                Span(ARings[p], i, [this](std::size_t r) { ++FStart[r + 1]; });
        for (std::size_t r = 0; r < FRows; ++r)
            FStart[r + 1] += FStart[r];
        FSides.resize(FStart[FRows]);
        std::vector<std::size_t> Fill(FStart.begin(), FStart.end() - 1);
        for (std::size_t p = 0; p < ACount; ++p)
            for (std::size_t i = 0; i < ARings[p].size(); ++i)
                Span(ARings[p], i, [&](std::size_t r) {
                    FSides[Fill[r]++] = {static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(i)};
                });
    }
    bool Built() const noexcept { return FBuilt; }

    // Calls AVisit(ring, i) with every side i of a ring whose height range
    // may hold y (at least every one that holds it).
    template <typename F>
    void ForRow(long double y, F AVisit) const
    {
        if (FRows == 0 || y < FY0 || y > FY1)
            return;
        const std::size_t r = Row(y);
        for (std::size_t k = FStart[r]; k < FStart[r + 1]; ++k)
            AVisit(FSides[k].first, FSides[k].second);
    }

private:
    // Monotone in y: a side's rows run from the row of its lower end to
    // that of its upper one.
    std::size_t Row(long double y) const
    {
        const long double Share = (y - FY0) / (static_cast<long double>(FY1) - FY0 + 1);
        return std::min(FRows - 1, static_cast<std::size_t>(Share * static_cast<long double>(FRows)));
    }

    bool FBuilt = false;
    ClipperLib::cInt FY0 = 0, FY1 = 0;
    std::size_t FRows = 0;
    std::vector<std::size_t> FStart;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> FSides;
};

// Whether a position lies in the result of the operation, by the even-odd
// rule on the operands (on the grid).
class TResultTest {
public:
    TResultTest(const ClipperLib::Paths& ASubject, const ClipperLib::Paths& AClip, TClipMode AMode, TFillRule AFill)
        : FSubject(ASubject), FClip(AClip), FMode(AMode), FFill(AFill)
    {
    }

    // Whether the region a ring encloses lies in the result, tested at a
    // point well inside it: on the line across the ring's widest gap
    // between the heights of its vertices, in the middle of the widest
    // stretch inside. False when the ring encloses no area.
    bool Encloses(const ClipperLib::Path& Ring)
    {
        std::vector<ClipperLib::cInt> Ys;
        Ys.reserve(Ring.size());
        for (const ClipperLib::IntPoint& P : Ring)
            Ys.push_back(P.Y);
        std::sort(Ys.begin(), Ys.end());
        long double Gap = 0, y = 0;
        for (std::size_t i = 1; i < Ys.size(); ++i) {
            const long double g = static_cast<long double>(Ys[i]) - Ys[i - 1];
            if (g > Gap) {
                Gap = g;
                y = (static_cast<long double>(Ys[i]) + Ys[i - 1]) / 2;
            }
        }
        if (Gap == 0)
            return false;
        std::vector<long double> Xs;
        for (std::size_t i = 0, n = Ring.size(); i < n; ++i) {
            const ClipperLib::IntPoint &A = Ring[i], &B = Ring[(i + 1) % n];
            if ((A.Y > y) != (B.Y > y))
                Xs.push_back(A.X + (y - A.Y) * (static_cast<long double>(B.X) - A.X) /
                                       (static_cast<long double>(B.Y) - A.Y));
        }
        std::sort(Xs.begin(), Xs.end());
        long double Width = -1, x = 0;
        for (std::size_t i = 0; i + 1 < Xs.size(); i += 2)
            if (Xs[i + 1] - Xs[i] > Width) {
                Width = Xs[i + 1] - Xs[i];
                x = (Xs[i] + Xs[i + 1]) / 2;
            }
        return Width > 0 && Contains(x, y);
    }

private:
    const ClipperLib::Paths& FSubject;
    const ClipperLib::Paths& FClip;
    TClipMode FMode;
    TFillRule FFill;
    TSideRows FSubjectRows, FClipRows;

    // By the crossings of a ray towards +x: their number (even-odd) or
    // their sum by the sides' direction (non-zero).
    bool Inside(const ClipperLib::Paths& Paths, TSideRows& Rows, long double x, long double y) const
    {
        if (!Rows.Built())
            Rows.Build(Paths.data(), Paths.size());
        int Crossings = 0, Winding = 0;
        Rows.ForRow(y, [&](std::size_t p, std::size_t i) {
            const ClipperLib::Path& Path = Paths[p];
            const ClipperLib::IntPoint &A = Path[i], &B = Path[(i + 1) % Path.size()];
            if ((A.Y > y) == (B.Y > y))
                return;
            const long double x0 =
                A.X + (y - A.Y) * (static_cast<long double>(B.X) - A.X) / (static_cast<long double>(B.Y) - A.Y);
            if (x < x0) {
                ++Crossings;
                Winding += B.Y > A.Y ? 1 : -1;
            }
        });
        return FFill == frNonZero ? Winding != 0 : Crossings % 2 != 0;
    }
    bool Contains(long double x, long double y)
    {
        return InClipResult(FMode, Inside(FSubject, FSubjectRows, x, y), Inside(FClip, FClipRows, x, y));
    }
};

// One polygon of the library's answer: outline counter-clockwise, holes
// clockwise.
struct TOutPolygon {
    ClipperLib::Path Outline;
    std::vector<ClipperLib::Path> Holes;
};

// Where a position lies against one ring on the grid, exactly, from the
// sides of the row of its height.
class TRingLocator {
public:
    explicit TRingLocator(const ClipperLib::Path& ARing) : FRing(ARing), FRows(&ARing, ARing.size() < 3 ? 0 : 1) {}

    // 1 inside, 0 outside, -1 on the ring.
    int Locate(const ClipperLib::IntPoint& P) const
    {
        bool bInside = false, bOn = false;
        FRows.ForRow(P.Y, [&](std::size_t, std::size_t i) {
            const ClipperLib::IntPoint &A = FRing[i], &B = FRing[(i + 1) % FRing.size()];
            if (bOn || P.Y < std::min(A.Y, B.Y) || P.Y > std::max(A.Y, B.Y))
                return;
            const __int128 Cross = (__int128(B.X) - A.X) * (__int128(P.Y) - A.Y) -
                                   (__int128(B.Y) - A.Y) * (__int128(P.X) - A.X);
            if (Cross == 0 && P.X >= std::min(A.X, B.X) && P.X <= std::max(A.X, B.X))
                bOn = true;
            // A side crossing the ray towards +x (its lower end counted, its
            // upper one not).
            else if ((A.Y > P.Y) != (B.Y > P.Y) && (B.Y > A.Y ? Cross > 0 : Cross < 0))
                bInside = !bInside;
        });
        return bOn ? -1 : bInside ? 1 : 0;
    }

    // Where the first of the vertices of ARing that is not on this ring
    // lies: 1 inside, 0 outside; -1 when all of them are on it.
    int LocateRing(const ClipperLib::Path& ARing) const
    {
        for (const ClipperLib::IntPoint& P : ARing) {
            const int Where = Locate(P);
            if (Where >= 0)
                return Where;
        }
        return -1;
    }

private:
    const ClipperLib::Path& FRing;
    TSideRows FRows;
};

// The library may give a hole to an outline that does not hold it: where
// many polygons with many holes come out of one clip, a hole has been seen
// 37 m outside its outline, in another polygon of the answer, which then
// lacked it and covered the hole's region. A hole whose first vertex clearly
// inside or outside its outline lies outside goes to the smallest other
// outline that holds it (every vertex inside or on it). One that no outline
// holds (bounded by two polygons that touch at two points) stays where the
// library put it.
void RehomeHoles(std::vector<TOutPolygon>& Polygons)
{
    struct TOrphan {
        std::size_t Polygon, Hole;
    };
    std::vector<TOrphan> Orphans;
    for (std::size_t p = 0; p < Polygons.size(); ++p) {
        if (Polygons[p].Holes.empty())
            continue;
        const TRingLocator Outline(Polygons[p].Outline);
        for (std::size_t h = 0; h < Polygons[p].Holes.size(); ++h)
            if (Outline.LocateRing(Polygons[p].Holes[h]) == 0)
                Orphans.push_back({p, h});
    }
    if (Orphans.empty())
        return;
    struct TBox {
        ClipperLib::cInt X0, Y0, X1, Y1;
    };
    std::vector<TBox> Boxes;
    std::vector<long double> Sizes;
    for (const TOutPolygon& Polygon : Polygons) {
        TBox B{Polygon.Outline[0].X, Polygon.Outline[0].Y, Polygon.Outline[0].X, Polygon.Outline[0].Y};
        long double Twice = 0;
        for (std::size_t i = 0, n = Polygon.Outline.size(); i < n; ++i) {
            const ClipperLib::IntPoint &P = Polygon.Outline[i], &Q = Polygon.Outline[(i + 1) % n];
            B = {std::min(B.X0, P.X), std::min(B.Y0, P.Y), std::max(B.X1, P.X), std::max(B.Y1, P.Y)};
            Twice += static_cast<long double>(P.X) * Q.Y - static_cast<long double>(Q.X) * P.Y;
        }
        Boxes.push_back(B);
        Sizes.push_back(std::fabs(Twice));
    }
    // Whether an outline holds the hole: no vertex outside it, one inside.
    const auto Holds = [](const TRingLocator& AOutline, const ClipperLib::Path& AHole) {
        bool bInside = false;
        for (const ClipperLib::IntPoint& V : AHole) {
            const int Where = AOutline.Locate(V);
            if (Where == 0)
                return false;
            bInside = bInside || Where == 1;
        }
        return bInside;
    };
    // The moves, then the holes moved away taken out (from the last down).
    std::vector<std::pair<TOrphan, std::size_t>> Moves;
    for (const TOrphan& O : Orphans) {
        const ClipperLib::Path& Hole = Polygons[O.Polygon].Holes[O.Hole];
        const ClipperLib::IntPoint& P = Hole[0];
        std::size_t Best = Polygons.size();
        for (std::size_t k = 0; k < Polygons.size(); ++k) {
            const TBox& B = Boxes[k];
            if (k == O.Polygon || P.X < B.X0 || P.X > B.X1 || P.Y < B.Y0 || P.Y > B.Y1 ||
                (Best < Polygons.size() && Sizes[k] >= Sizes[Best]))
                continue;
            if (Holds(TRingLocator(Polygons[k].Outline), Hole))
                Best = k;
        }
        if (Best < Polygons.size())
            Moves.push_back({O, Best});
    }
    for (const auto& [O, To] : Moves)
        Polygons[To].Holes.push_back(Polygons[O.Polygon].Holes[O.Hole]);
    for (auto M = Moves.rbegin(); M != Moves.rend(); ++M) {
        std::vector<ClipperLib::Path>& From = Polygons[M->first.Polygon].Holes;
        From.erase(From.begin() + std::ptrdiff_t(M->first.Hole));
    }
}

// The polygons of the answer (islands in holes are polygons of their own),
// each hole with the outline that holds it. With InResult, a hole without
// islands that encloses a part of the result is taken for the polygon it is.
std::vector<TOutPolygon> CollectPolygons(ClipperLib::PolyTree& Tree, TResultTest* InResult)
{
    std::vector<TOutPolygon> Polygons;
    auto IsRegion = [InResult](const ClipperLib::PolyNode* Hole) {
        return InResult && Hole->Childs.empty() && InResult->Encloses(Hole->Contour);
    };
    for (ClipperLib::PolyNode* Node = Tree.GetFirst(); Node; Node = Node->GetNext()) {
        if (Node->IsHole() || Node->Contour.size() < 3)
            continue;
        const std::size_t At = Polygons.size();
        Polygons.push_back({std::move(Node->Contour), {}});
        for (ClipperLib::PolyNode* Hole : Node->Childs) {
            if (Hole->Contour.size() < 3)
                continue;
            if (IsRegion(Hole)) {
                Polygons.push_back({ClipperLib::Path(Hole->Contour.rbegin(), Hole->Contour.rend()), {}});
                Hole->Contour.clear();
            } else {
                Polygons[At].Holes.push_back(Hole->Contour);
            }
        }
    }
    RehomeHoles(Polygons);
    return Polygons;
}

// Whether two outlines share a position.
bool OutlinesMeet(const std::vector<TOutPolygon>& Polygons)
{
    if (Polygons.size() < 2)
        return false;
    std::size_t n = 0;
    for (const TOutPolygon& Polygon : Polygons)
        n += Polygon.Outline.size();
    const std::size_t Slots = std::bit_ceil(std::max<std::size_t>(16, 2 * n));
    struct TEntry {
        ClipperLib::IntPoint P;
        std::size_t Owner;
    };
    std::vector<TEntry> Table(Slots, {{0, 0}, ~std::size_t(0)});
    for (std::size_t k = 0; k < Polygons.size(); ++k)
        for (const ClipperLib::IntPoint& P : Polygons[k].Outline) {
            std::size_t Slot = SlotOf(P, Slots);
            for (; Table[Slot].Owner != ~std::size_t(0); Slot = (Slot + 1) & (Slots - 1))
                if (Table[Slot].P == P) {
                    if (Table[Slot].Owner != k)
                        return true;
                    break;
                }
            if (Table[Slot].Owner == ~std::size_t(0))
                Table[Slot] = {P, k};
        }
    return false;
}

// Where two outlines leave a position they share along the same line and
// one goes on past the other's next vertex, the library has left out that
// vertex as lying on a straight side, and does not see the stretch as
// shared. The vertex is put back into the longer side (one at a time, the
// positions looked up again after each).
void AddSharedVertices(std::vector<TOutPolygon>& Polygons)
{
    struct TAt {
        ClipperLib::IntPoint P;
        std::size_t Ring, Index;
    };
    std::vector<TAt> All;
    for (int Round = 0; Round < 64; ++Round) {
        All.clear();
        for (std::size_t r = 0; r < Polygons.size(); ++r)
            for (std::size_t i = 0; i < Polygons[r].Outline.size(); ++i)
                All.push_back({Polygons[r].Outline[i], r, i});
        std::sort(All.begin(), All.end(), [](const TAt& A, const TAt& B) {
            return A.P.X != B.P.X ? A.P.X < B.P.X : A.P.Y < B.P.Y;
        });
        bool bAdded = false;
        for (std::size_t g = 0; g < All.size() && !bAdded;) {
            std::size_t e = g + 1;
            while (e < All.size() && All[e].P == All[g].P)
                ++e;
            for (std::size_t a = g; a < e && !bAdded; ++a)
                for (std::size_t b = g; b < e && !bAdded; ++b) {
                    if (All[a].Ring >= All[b].Ring)
                        continue;
                    ClipperLib::Path &RA = Polygons[All[a].Ring].Outline, &RB = Polygons[All[b].Ring].Outline;
                    const ClipperLib::IntPoint S = All[g].P;
                    for (const std::size_t StepA : {std::size_t(1), RA.size() - 1})
                        for (const std::size_t StepB : {std::size_t(1), RB.size() - 1}) {
                            if (bAdded)
                                break;
                            const std::size_t ia = (All[a].Index + StepA) % RA.size();
                            const std::size_t ib = (All[b].Index + StepB) % RB.size();
                            const ClipperLib::IntPoint X = RA[ia], Y = RB[ib];
                            // Along the same line within a grid step (the
                            // crossings the library made are rounded to it).
                            const long double ax = static_cast<long double>(X.X) - S.X,
                                              ay = static_cast<long double>(X.Y) - S.Y;
                            const long double bx = static_cast<long double>(Y.X) - S.X,
                                              by = static_cast<long double>(Y.Y) - S.Y;
                            const long double La = ax * ax + ay * ay, Lb = bx * bx + by * by;
                            const long double Cross = ax * by - ay * bx;
                            if (X == Y || ax * bx + ay * by <= 0 || Cross * Cross > std::max(La, Lb))
                                continue;
                            // The nearer vertex goes between S and the farther one.
                            const bool bIntoB = La < Lb;
                            ClipperLib::Path& Into = bIntoB ? RB : RA;
                            const std::size_t At = bIntoB ? All[b].Index : All[a].Index;
                            const std::size_t Step = bIntoB ? StepB : StepA;
                            Into.insert(Into.begin() + std::ptrdiff_t(Step == 1 ? At + 1 : At), bIntoB ? X : Y);
                            bAdded = true;
                        }
                }
            g = e;
        }
        if (!bAdded)
            return;
    }
}

// Joins the holes of one polygon into its outline, on the grid, where every
// test is exact. The outline runs counter-clockwise and the holes clockwise,
// as the library gives them. Each hole, from the leftmost one, is bridged
// from its leftmost vertex to a vertex it sees: of the outline edges a ray
// towards decreasing x meets, the nearest gives a candidate (its end point
// with the smaller x); a vertex inside the triangle of the hole's vertex,
// the ray's hit and the candidate would block the view, and then the one at
// the smallest angle to the ray is taken instead (the bridge search of
// Mapbox's ear-cutting triangulator).
class THoleJoiner {
public:
    explicit THoleJoiner(const ClipperLib::Path& Outline)
    {
        FNodes.reserve(Outline.size() * 2);
        FStart = AddRing(Outline);
    }

    void Join(const std::vector<const ClipperLib::Path*>& Holes)
    {
        std::vector<std::size_t> Leftmost;
        Leftmost.reserve(Holes.size());
        for (const ClipperLib::Path* Hole : Holes) {
            if (Hole->size() < 3)
                continue;
            std::size_t L = AddRing(*Hole);
            for (std::size_t p = FNodes[L].Next; p != L; p = FNodes[p].Next)
                if (FNodes[p].P.X < FNodes[L].P.X || (FNodes[p].P.X == FNodes[L].P.X && FNodes[p].P.Y < FNodes[L].P.Y))
                    L = p;
            Leftmost.push_back(L);
        }
        std::sort(Leftmost.begin(), Leftmost.end(), [this](std::size_t A, std::size_t B) {
            return FNodes[A].P.X != FNodes[B].P.X ? FNodes[A].P.X < FNodes[B].P.X : FNodes[A].P.Y < FNodes[B].P.Y;
        });
        if (Leftmost.size() >= IndexedFrom)
            BuildIndex();
        for (const std::size_t H : Leftmost) {
            const std::size_t Bridge = FRows > 0 ? FindBridgeIndexed(H) : FindBridge(H);
            const std::size_t a = Bridge == NoNode ? FStart : Bridge;
            Split(a, H);
            if (FRows > 0)
                IndexSplit(a, H);
        }
    }

    ClipperLib::Path Ring() const
    {
        ClipperLib::Path R;
        R.reserve(FNodes.size());
        std::size_t p = FStart;
        do {
            R.push_back(FNodes[p].P);
            p = FNodes[p].Next;
        } while (p != FStart);
        return R;
    }

private:
    static constexpr std::size_t NoNode = ~std::size_t(0);
    struct TNode {
        ClipperLib::IntPoint P;
        std::size_t Prev, Next;
    };
    std::vector<TNode> FNodes;
    std::size_t FStart = 0;

    std::size_t AddRing(const ClipperLib::Path& Ring)
    {
        const std::size_t First = FNodes.size(), n = Ring.size();
        for (std::size_t i = 0; i < n; ++i)
            FNodes.push_back({Ring[i], First + (i + n - 1) % n, First + (i + 1) % n});
        return First;
    }

    // Twice the signed area of the triangle p, q, r with the sign the bridge
    // search is written for (negative where the usual orientation test is
    // positive); exact for every coordinate on the grid.
    static __int128 Area(const ClipperLib::IntPoint& p, const ClipperLib::IntPoint& q, const ClipperLib::IntPoint& r)
    {
        return (__int128(q.Y) - p.Y) * (__int128(r.X) - q.X) - (__int128(q.X) - p.X) * (__int128(r.Y) - q.Y);
    }
    // Where the edge A-B (not level) crosses the line y = Y.
    static long double CrossingX(const ClipperLib::IntPoint& A, const ClipperLib::IntPoint& B, ClipperLib::cInt Y)
    {
        return static_cast<long double>(A.X) +
               static_cast<long double>(Y - A.Y) * static_cast<long double>(B.X - A.X) / static_cast<long double>(B.Y - A.Y);
    }
    const ClipperLib::IntPoint& At(std::size_t n) const { return FNodes[n].P; }
    const ClipperLib::IntPoint& PrevOf(std::size_t n) const { return FNodes[FNodes[n].Prev].P; }
    const ClipperLib::IntPoint& NextOf(std::size_t n) const { return FNodes[FNodes[n].Next].P; }

    // The diagonal from node a towards b runs inside the ring at a.
    bool LocallyInside(std::size_t a, const ClipperLib::IntPoint& b) const
    {
        const ClipperLib::IntPoint &A = At(a), &P = PrevOf(a), &N = NextOf(a);
        return Area(P, A, N) < 0 ? Area(A, b, N) >= 0 && Area(A, P, b) >= 0 : Area(A, b, P) < 0 || Area(A, N, b) < 0;
    }
    bool SectorContainsSector(std::size_t m, std::size_t p) const
    {
        return Area(PrevOf(m), At(m), PrevOf(p)) < 0 && Area(NextOf(p), At(m), NextOf(m)) < 0;
    }
    // P inside or on the triangle a, b, c (given in the search's winding).
    static bool InTriangle(long double ax, long double ay, long double bx, long double by, long double cx,
                           long double cy, long double px, long double py)
    {
        return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
               (bx - px) * (cy - py) >= (cx - px) * (by - py);
    }

    std::size_t FindBridge(std::size_t Hole) const
    {
        const ClipperLib::IntPoint H = At(Hole);
        std::size_t p = FStart, m = NoNode;
        long double qx = -std::numeric_limits<long double>::infinity();
        if (At(p) == H)
            return p;
        do {
            const ClipperLib::IntPoint &A = At(p), &B = NextOf(p);
            if (B == H)
                return FNodes[p].Next;
            if (H.Y <= A.Y && H.Y >= B.Y && B.Y != A.Y) {
                // The hole's vertex lies on this edge: joined in where it touches.
                if (Area(A, B, H) == 0 && std::min(A.X, B.X) <= H.X && H.X <= std::max(A.X, B.X))
                    return A.X < B.X ? p : FNodes[p].Next;
                const long double x = CrossingX(A, B, H.Y);
                if (x <= H.X && x > qx) {
                    qx = x;
                    m = A.X < B.X ? p : FNodes[p].Next;
                }
            }
            p = FNodes[p].Next;
        } while (p != FStart);
        if (m == NoNode)
            return NoNode;

        // A vertex inside the triangle of the hole's vertex, the hit and the
        // candidate blocks the view; the one nearest in angle to the ray is
        // visible.
        const std::size_t Stop = m;
        const ClipperLib::IntPoint M = At(m);
        const long double hx = H.X, hy = H.Y, mx = M.X, my = M.Y;
        long double TanMin = std::numeric_limits<long double>::infinity();
        p = m;
        do {
            const ClipperLib::IntPoint& P = At(p);
            if (H.X >= P.X && P.X >= M.X && H.X != P.X &&
                InTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, P.X, P.Y)) {
                const long double Tan = std::fabs(hy - P.Y) / (hx - P.X);
                if (LocallyInside(p, H) &&
                    (Tan < TanMin ||
                     (Tan == TanMin && (P.X > At(m).X || (P.X == At(m).X && SectorContainsSector(m, p)))))) {
                    m = p;
                    TanMin = Tan;
                }
            }
            p = FNodes[p].Next;
        } while (p != Stop);
        return m;
    }

    // With many holes, each search walks the whole ring joined so far. The
    // ring's edges (by their start node, in rows of their y-range) and
    // nodes (in the row of their y) are then indexed as they join, and a
    // search looks only at those of the rows it reaches. Where the walk's
    // order would decide (two candidates equally good, a vertex of the
    // ring at the hole's vertex, the hole's vertex on an edge), the walk
    // itself decides: the bridge is the walk's.
    static constexpr std::size_t IndexedFrom = 16;
    std::size_t FRows = 0;
    ClipperLib::cInt FY0 = 0, FY1 = 0;
    std::vector<std::vector<std::uint32_t>> FEdgeRows, FNodeRows;
    std::vector<std::uint32_t> FSeen;
    std::uint32_t FVisit = 0;
    std::vector<std::size_t> FFound;

    std::size_t Row(ClipperLib::cInt Y) const
    {
        const long double Share = (static_cast<long double>(Y) - FY0) / (static_cast<long double>(FY1) - FY0 + 1);
        return std::min(FRows - 1, static_cast<std::size_t>(std::max<long double>(0, Share * FRows)));
    }
    void IndexEdge(std::size_t p)
    {
        const ClipperLib::cInt A = At(p).Y, B = NextOf(p).Y;
        for (std::size_t r = Row(std::min(A, B)), Last = Row(std::max(A, B)); r <= Last; ++r)
            FEdgeRows[r].push_back(static_cast<std::uint32_t>(p));
    }
    void IndexNode(std::size_t p) { FNodeRows[Row(At(p).Y)].push_back(static_cast<std::uint32_t>(p)); }
    void BuildIndex()
    {
        FY0 = FY1 = FNodes[FStart].P.Y;
        for (const TNode& N : FNodes) {
            FY0 = std::min(FY0, N.P.Y);
            FY1 = std::max(FY1, N.P.Y);
        }
        FRows = std::clamp<std::size_t>(static_cast<std::size_t>(std::sqrt(static_cast<double>(FNodes.size()))), 1, 4096);
        FEdgeRows.assign(FRows, {});
        FNodeRows.assign(FRows, {});
        std::size_t p = FStart;
        do {
            IndexEdge(p);
            IndexNode(p);
            p = FNodes[p].Next;
        } while (p != FStart);
    }
    // After Split(a, b): the edge from a changed (to b), the hole's nodes and
    // the two new nodes joined (an edge whose geometry changed is listed
    // again; a listing left behind is tested against the edge as it is).
    void IndexSplit(std::size_t a, std::size_t b)
    {
        IndexEdge(a);
        const std::size_t a2 = FNodes[b].Prev == a ? FNodes.size() - 2 : NoNode;
        std::size_t p = b;
        do {
            IndexEdge(p);
            IndexNode(p);
            p = FNodes[p].Next;
        } while (p != a2 && p != a);
        if (a2 != NoNode) {
            IndexEdge(a2);
            IndexNode(a2);
        }
    }
    // The nodes listed in rows First..Last, each once.
    template <typename TRowList>
    void Gather(const TRowList& Rows, std::size_t First, std::size_t Last)
    {
        FFound.clear();
        if (++FVisit == 0) {
            std::fill(FSeen.begin(), FSeen.end(), 0);
            FVisit = 1;
        }
        FSeen.resize(FNodes.size(), 0);
        for (std::size_t r = First; r <= Last; ++r)
            for (const std::uint32_t p : Rows[r])
                if (FSeen[p] != FVisit) {
                    FSeen[p] = FVisit;
                    FFound.push_back(p);
                }
    }
    std::size_t FindBridgeIndexed(std::size_t Hole)
    {
        const ClipperLib::IntPoint H = At(Hole);
        if (At(FStart) == H)
            return FStart;
        if (H.Y < FY0 || H.Y > FY1)
            return FindBridge(Hole);
        // The edges the walk would take: their y-range holds H.Y.
        Gather(FEdgeRows, Row(H.Y), Row(H.Y));
        std::size_t m = NoNode;
        long double qx = -std::numeric_limits<long double>::infinity();
        bool bTie = false;
        for (const std::size_t p : FFound) {
            const ClipperLib::IntPoint &A = At(p), &B = NextOf(p);
            if (B == H)
                return FindBridge(Hole);
            if (H.Y <= A.Y && H.Y >= B.Y && B.Y != A.Y) {
                if (Area(A, B, H) == 0 && std::min(A.X, B.X) <= H.X && H.X <= std::max(A.X, B.X))
                    return FindBridge(Hole);
                const long double x = CrossingX(A, B, H.Y);
                if (x <= H.X && x > qx) {
                    qx = x;
                    m = A.X < B.X ? p : FNodes[p].Next;
                    bTie = false;
                } else if (x <= H.X && x == qx) {
                    bTie = true;
                }
            }
        }
        if (bTie)
            return FindBridge(Hole);
        if (m == NoNode)
            return NoNode;
        // The vertices in the triangle of the hole's vertex, the hit and the
        // candidate: the one of the smallest angle, when it is the only one.
        const ClipperLib::IntPoint M = At(m);
        const long double hx = H.X, hy = H.Y, mx = M.X, my = M.Y;
        Gather(FNodeRows, Row(std::min(H.Y, M.Y)), Row(std::max(H.Y, M.Y)));
        long double TanMin = std::numeric_limits<long double>::infinity();
        std::size_t Best = m;
        bTie = false;
        for (const std::size_t p : FFound) {
            const ClipperLib::IntPoint& P = At(p);
            if (H.X >= P.X && P.X >= M.X && H.X != P.X &&
                InTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, P.X, P.Y) && LocallyInside(p, H)) {
                const long double Tan = std::fabs(hy - P.Y) / (hx - P.X);
                if (Tan < TanMin) {
                    TanMin = Tan;
                    Best = p;
                    bTie = false;
                } else if (Tan == TanMin) {
                    bTie = true;
                }
            }
        }
        return bTie ? FindBridge(Hole) : Best;
    }

    // Links outline node a to hole node b: a, b, round the hole back to b,
    // a again, on along the outline.
    void Split(std::size_t a, std::size_t b)
    {
        const std::size_t a2 = FNodes.size(), b2 = a2 + 1;
        const std::size_t an = FNodes[a].Next, bp = FNodes[b].Prev;
        FNodes.push_back({At(a), b2, an});
        FNodes.push_back({At(b), bp, a2});
        FNodes[a].Next = b;
        FNodes[b].Prev = a;
        FNodes[an].Prev = a2;
        FNodes[bp].Next = b2;
    }
};

ClipperLib::ClipType ToClipType(TClipMode Mode)
{
    switch (Mode) {
    case cmIntersect:
        return ClipperLib::ctIntersection;
    case cmDifference:
        return ClipperLib::ctDifference;
    case cmXOR:
        return ClipperLib::ctXor;
    case cmUnion:
        return ClipperLib::ctUnion;
    }
    throw EPolygonClipError(QStringLiteral("PolygonBoolean - unknown clip mode"));
}

ClipperLib::JoinType ToJoinType(TJoinType Join)
{
    switch (Join) {
    case jtSquare:
        return ClipperLib::jtSquare;
    case jtRound:
        return ClipperLib::jtRound;
    case jtMiter:
        return ClipperLib::jtMiter;
    }
    throw EPolygonClipError(QStringLiteral("OffsetIntegerPolygons - unknown corner style"));
}

[[noreturn]] void RaiseLibraryError(const char* Where, const std::exception& E)
{
    throw EPolygonClipError(QStringLiteral("%1 - %2").arg(QLatin1String(Where), QString::fromUtf8(E.what())));
}

// The rings of the library's answer as paths (without its tree of holes,
// whose upkeep costs the library, where a clip splits rings many times,
// time of the number of rings for each split) nested by containment: a
// ring is held by every other ring that a vertex of it not on that ring
// lies inside. Rings of the answer never cross, so the rings that hold one
// nest in one another: its parent is the innermost of them, and a ring
// held by an odd number is a hole. The rings whose bounds hold those of a
// ring (found through a grid of the bounds) are asked, each through an
// index of its sides by rows, where the first vertex of the ring not on
// them lies.
//
// The polygons come as CollectPolygons gives them from the tree: in the
// order of the answer, each polygon followed by those inside its holes.
// False where the depth of a ring and its turn (outlines counter-clockwise)
// disagree, other than for a lone sliver (below): a ring the library split
// off and left turned the wrong way, or a hole bounded by outlines that
// touch, which no single outline holds, is placed as the tree places it.
// Where they agree, the tree nests the rings the same (compared on every
// clip of the contour tests and scaling scenes).
bool CollectNested(ClipperLib::Paths& Rings, TResultTest* InResult, std::vector<TOutPolygon>& Polygons)
{
    Polygons.clear();
    Rings.erase(std::remove_if(Rings.begin(), Rings.end(), [](const ClipperLib::Path& R) { return R.size() < 3; }),
                Rings.end());
    const std::size_t n = Rings.size();
    constexpr std::size_t None = ~std::size_t(0);
    std::vector<std::size_t> Parent(n, None), Depth(n, 0);
    // The bounds of the rings in a grid: a ring that holds another holds
    // its bounds. Each ring that may hold one gets an index of its sides
    // by rows (built when first needed).
    std::vector<TRRect> Bounds(n);
    for (std::size_t a = 0; a < n; ++a) {
        ClipperLib::cInt X0 = Rings[a][0].X, Y0 = Rings[a][0].Y, X1 = X0, Y1 = Y0;
        for (const ClipperLib::IntPoint& P : Rings[a]) {
            X0 = std::min(X0, P.X);
            X1 = std::max(X1, P.X);
            Y0 = std::min(Y0, P.Y);
            Y1 = std::max(Y1, P.Y);
        }
        // Rounding to doubles keeps the order of the coordinates, so a
        // ring's bounds still meet those of every ring that holds it.
        Bounds[a] = {double(X0), double(Y0), double(X1), double(Y1)};
    }
    std::unique_ptr<TRectGrid> Grid;
    std::vector<std::unique_ptr<TRingLocator>> Locators(n);
    std::vector<int> Near;
    const auto Locator = [&](std::size_t b) -> const TRingLocator& {
        if (!Locators[b])
            Locators[b] = std::make_unique<TRingLocator>(Rings[b]);
        return *Locators[b];
    };
    if (n > 1) {
        Grid = std::make_unique<TRectGrid>(Bounds);
        std::vector<std::size_t> HolderStart(n + 1, 0), Holders;
        for (std::size_t a = 0; a < n; ++a) {
            Grid->InRect(Bounds[a], Near);
            for (const int k : Near) {
                const std::size_t b = std::size_t(k);
                const TRRect &A = Bounds[a], &B = Bounds[b];
                if (b == a || A.MinX() < B.MinX() || A.MaxX() > B.MaxX() || A.MinY() < B.MinY() || A.MaxY() > B.MaxY())
                    continue;
                if (Locator(b).LocateRing(Rings[a]) == 1)
                    Holders.push_back(b);
            }
            HolderStart[a + 1] = Holders.size();
        }
        for (std::size_t a = 0; a < n; ++a)
            Depth[a] = HolderStart[a + 1] - HolderStart[a];
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t h = HolderStart[a]; h < HolderStart[a + 1]; ++h)
                if (Parent[a] == None || Depth[Holders[h]] > Depth[Parent[a]])
                    Parent[a] = Holders[h];
    }
    std::vector<std::uint8_t> HasChild(n, 0);
    for (std::size_t a = 0; a < n; ++a)
        if (Parent[a] != None)
            HasChild[Parent[a]] = 1;
    // Whether a vertex of ring a lies on another ring.
    const auto Touches = [&](std::size_t a) {
        if (!Grid)
            return false;
        Grid->InRect(Bounds[a], Near);
        for (const int k : Near)
            if (std::size_t(k) != a)
                for (const ClipperLib::IntPoint& P : Rings[a])
                    if (Locator(std::size_t(k)).Locate(P) == -1)
                        return true;
        return false;
    };
    for (std::size_t a = 0; a < n; ++a) {
        const ClipperLib::Path& Ring = Rings[a];
        long double Twice = 0, Perimeter = 0;
        for (std::size_t i = 0, m = Ring.size(); i < m; ++i) {
            const ClipperLib::IntPoint &P = Ring[i], &Q = Ring[(i + 1) % m];
            Twice += static_cast<long double>(P.X) * Q.Y - static_cast<long double>(Q.X) * P.Y;
        }
        const bool bHole = Depth[a] % 2 == 1;
        if (Twice != 0 && (Twice < 0) == bHole)
            continue;
        // An outline by its depth but turned as a hole (or without area)
        // may be a sliver the library split off a ring and left turned so,
        // which its tree keeps as an outline: one narrower than two grid
        // steps (twice its area over its perimeter) that touches no other
        // ring. One inside a hole stays an island of that hole here, where
        // the tree may hang it elsewhere (so that it comes at another place
        // in the order of the polygons). Any other disagreement (a hole no
        // single outline holds) is the tree's to settle.
        if (bHole || Twice > 0 || HasChild[a])
            return false;
        for (std::size_t i = 0, m = Ring.size(); i < m; ++i) {
            const ClipperLib::IntPoint &P = Ring[i], &Q = Ring[(i + 1) % m];
            Perimeter += std::hypot(static_cast<long double>(Q.X) - P.X, static_cast<long double>(Q.Y) - P.Y);
        }
        if (!(-Twice < 2 * Perimeter) || Touches(a))
            return false;
    }
    // The children of each ring (slot 0 those of none), in the order of
    // the answer.
    std::vector<std::size_t> ChildStart(n + 2, 0), Children(n);
    const auto Slot = [](std::size_t Node) { return Node == None ? 0 : Node + 1; };
    for (std::size_t a = 0; a < n; ++a)
        ++ChildStart[Slot(Parent[a]) + 1];
    for (std::size_t k = 1; k < ChildStart.size(); ++k)
        ChildStart[k] += ChildStart[k - 1];
    {
        std::vector<std::size_t> Fill(ChildStart.begin(), ChildStart.end() - 1);
        for (std::size_t a = 0; a < n; ++a)
            Children[Fill[Slot(Parent[a])]++] = a;
    }
    const auto ChildrenOf = [&](std::size_t Node) {
        return std::pair{Children.begin() + std::ptrdiff_t(ChildStart[Slot(Node)]),
                         Children.begin() + std::ptrdiff_t(ChildStart[Slot(Node) + 1])};
    };
    // Depth first, as the tree is walked: a polygon with its holes (or,
    // with InResult, a hole without islands that encloses a part of the
    // result as the polygon it is), then the polygons inside its holes.
    std::vector<std::pair<std::size_t, bool>> Stack; // ring, whether a hole
    for (auto [From, c] = ChildrenOf(None); c != From;)
        Stack.push_back({*--c, false});
    while (!Stack.empty()) {
        const auto [Node, bHole] = Stack.back();
        Stack.pop_back();
        const auto [From, To] = ChildrenOf(Node);
        for (auto c = To; c != From;)
            Stack.push_back({*--c, !bHole});
        if (bHole)
            continue;
        const std::size_t At = Polygons.size();
        Polygons.push_back({std::move(Rings[Node]), {}});
        for (auto c = From; c != To; ++c) {
            const ClipperLib::Path& Hole = Rings[*c];
            const auto [HoleFrom, HoleTo] = ChildrenOf(*c);
            if (InResult && HoleFrom == HoleTo && InResult->Encloses(Hole))
                Polygons.push_back({ClipperLib::Path(Hole.rbegin(), Hole.rend()), {}});
            else
                Polygons[At].Holes.push_back(Hole);
        }
    }
    RehomeHoles(Polygons);
    return true;
}

// Runs the library on the paths into Out (paths or a tree). False, without
// running it, when the paths hold no edge (the library would answer as if
// it had failed).
template <typename TOut>
bool RunLibrary(const ClipperLib::Paths& Subject, const ClipperLib::Paths& Clip, ClipperLib::ClipType Type,
                ClipperLib::PolyFillType Fill, TOut& Out)
{
    try {
        ClipperLib::Clipper C;
        bool bEdges = C.AddPaths(Subject, ClipperLib::ptSubject, true);
        bEdges = C.AddPaths(Clip, ClipperLib::ptClip, true) || bEdges;
        if (!bEdges)
            return false;
        if (!C.Execute(Type, Out, Fill, Fill))
            throw EPolygonClipError(QStringLiteral("PolygonBoolean - klippningsbiblioteket misslyckades"));
    } catch (const ClipperLib::clipperException& E) {
        RaiseLibraryError("PolygonBoolean", E);
    }
    return true;
}

// The polygons of the library's answer (see CollectPolygons; with
// bRegions, a hole without islands that encloses a part of the result is
// the polygon it is): nested here where the rings allow it, else from the
// library's tree. False when the paths hold no edge.
bool AnswerPolygons(const ClipperLib::Paths& Subject, const ClipperLib::Paths& Clip, TClipMode Mode, TFillRule Fill,
                    bool bRegions, std::vector<TOutPolygon>& Polygons)
{
    const ClipperLib::ClipType Type = ToClipType(Mode);
    const ClipperLib::PolyFillType FillType = Fill == frNonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
    ClipperLib::Paths Rings;
    if (!RunLibrary(Subject, Clip, Type, FillType, Rings))
        return false;
    TResultTest InResult{Subject, Clip, Mode, Fill};
    if (CollectNested(Rings, bRegions ? &InResult : nullptr, Polygons))
        return true;
    ClipperLib::PolyTree Tree;
    RunLibrary(Subject, Clip, Type, FillType, Tree);
    Polygons = CollectPolygons(Tree, bRegions ? &InResult : nullptr);
    return true;
}

// Whether the sides of the paths cross each other fewer times than make the
// library slow (a quick look that may not know). Rings that cross
// themselves densely are made of long sides: an outline whose sides are on
// average shorter than a 32nd of its extent is taken for an ordinary one
// without a closer look (which would cost a tenth of the clip).
bool FewSelfCrossings(const ClipperLib::Paths& Paths, const TSideSums& S)
{
    const std::size_t n = S.Vertices;
    if (n * (n - 1) / 2 < DenseCrossings || 32 * S.Length < double(n) * std::max(S.X1 - S.X0, S.Y1 - S.Y0))
        return true;
    thread_local std::vector<TIntXY> Points;
    thread_local std::vector<std::size_t> Ends;
    Points.clear();
    Ends.clear();
    for (const ClipperLib::Path& Path : Paths) {
        for (const ClipperLib::IntPoint& P : Path)
            Points.push_back({P.X, P.Y});
        Ends.push_back(Points.size());
    }
    return FewSelfCrossings(Points.data(), Ends.data(), Ends.size(), DenseCrossings);
}

TIntRingList ToIntRings(const ClipperLib::Paths& Paths)
{
    TIntRingList Rings(Paths.size());
    for (std::size_t i = 0; i < Paths.size(); ++i) {
        Rings[i].reserve(Paths[i].size());
        for (const ClipperLib::IntPoint& P : Paths[i])
            Rings[i].push_back({P.X, P.Y});
    }
    return Rings;
}

ClipperLib::Path ToPath(const TIntRing& Ring)
{
    ClipperLib::Path Path;
    Path.reserve(Ring.size());
    for (const TIntXY& P : Ring)
        Path.emplace_back(P.X, P.Y);
    return Path;
}

// The polygons as rings with their holes joined in.
TXYRingList JoinedRings(const std::vector<TOutPolygon>& Polygons, const TGrid& Grid, bool bSwapped)
{
    TXYRingList Result;
    Result.reserve(Polygons.size());
    std::vector<const ClipperLib::Path*> Holes;
    for (const TOutPolygon& Polygon : Polygons) {
        if (Polygon.Holes.empty()) {
            Result.push_back(FromPath(Polygon.Outline, Grid, bSwapped));
            continue;
        }
        Holes.clear();
        for (const ClipperLib::Path& Hole : Polygon.Holes)
            Holes.push_back(&Hole);
        THoleJoiner Joiner(Polygon.Outline);
        Joiner.Join(Holes);
        Result.push_back(FromPath(Joiner.Ring(), Grid, bSwapped));
    }
    return Result;
}


// Whether the three positions lie on one line (as the library tests it
// when it leaves out a vertex between collinear sides).
bool Collinear(const ClipperLib::IntPoint& A, const ClipperLib::IntPoint& B, const ClipperLib::IntPoint& C)
{
    using W = __int128;
    return (W(A.Y) - W(B.Y)) * (W(B.X) - W(C.X)) == (W(A.X) - W(B.X)) * (W(B.Y) - W(C.Y));
}

// The paths with every stretch that keeps outside the rows Y0..Y1 replaced
// by one side between its ends; a path wholly outside goes. A side next to
// a kept one on one line with it stays, so that the library joins the same
// sides into one as it would on the whole path.
void KeepBand(ClipperLib::Paths& Paths, ClipperLib::cInt Y0, ClipperLib::cInt Y1)
{
    std::vector<char> Meets;
    std::vector<char> Kept;
    std::size_t Out = 0;
    for (std::size_t p = 0; p < Paths.size(); ++p) {
        ClipperLib::Path& Path = Paths[p];
        const std::size_t n = Path.size();
        Meets.assign(n, 0);
        bool bAny = false, bAll = true;
        for (std::size_t i = 0; i < n; ++i) {
            const ClipperLib::IntPoint& A = Path[i];
            const ClipperLib::IntPoint& B = Path[(i + 1) % n];
            Meets[i] = std::max(A.Y, B.Y) >= Y0 && std::min(A.Y, B.Y) <= Y1;
            bAny = bAny || Meets[i];
            bAll = bAll && Meets[i];
        }
        if (!bAny)
            continue;
        if (!bAll) {
            // Sides on one line with a kept side are kept, until none is
            // added.
            for (bool bGrew = true; bGrew;) {
                bGrew = false;
                for (std::size_t i = 0; i < n; ++i) {
                    if (Meets[i])
                        continue;
                    const std::size_t Prev = (i + n - 1) % n, Next = (i + 1) % n;
                    const ClipperLib::IntPoint& A = Path[i];
                    const ClipperLib::IntPoint& B = Path[Next];
                    if ((Meets[Prev] && Collinear(Path[Prev], A, B)) ||
                        (Meets[Next] && Collinear(A, B, Path[(i + 2) % n]))) {
                        Meets[i] = 1;
                        bGrew = true;
                    }
                }
            }
            // A vertex stays when a side at it is kept.
            Kept.assign(n, 0);
            for (std::size_t i = 0; i < n; ++i)
                Kept[i] = Meets[i] || Meets[(i + n - 1) % n];
            // A new side on one line with a kept side next to it would be
            // joined with it: such a stretch stays as it is.
            for (std::size_t i = 0; i < n; ++i) {
                if (!Kept[i] || Meets[i])
                    continue;
                // Vertex i ends a kept side and starts a stretch left out.
                std::size_t j = (i + 1) % n;
                while (!Kept[j])
                    j = (j + 1) % n;
                const std::size_t Before = (i + n - 1) % n;
                std::size_t After = (j + 1) % n;
                if (j == i || Collinear(Path[Before], Path[i], Path[j]) || Collinear(Path[i], Path[j], Path[After]) ||
                    (Path[i].X == Path[j].X && Path[i].Y == Path[j].Y))
                    for (std::size_t k = (i + 1) % n; k != j; k = (k + 1) % n)
                        Kept[k] = 1;
            }
            std::size_t w = 0;
            for (std::size_t i = 0; i < n; ++i)
                if (Kept[i])
                    Path[w++] = Path[i];
            Path.resize(w);
        }
        if (Out != p)
            Paths[Out] = std::move(Path);
        ++Out;
    }
    Paths.resize(Out);
}

// PolygonBoolean; with bNearSubject, an intersection or a difference reads
// the clip only in the band of rows the subject spans (see
// PolygonBooleanNearSubject).
TXYRingList Boolean(const TXYRingList& Subject, const TXYRingList& Clip, TClipMode Mode, double Tolerance,
                    TBooleanRoute Route, TFillRule Fill, bool bNearSubject)
{
    const TGrid Grid(Tolerance);
    ToClipType(Mode); // an unknown mode raises before any work
    TSideSums SubjectSums, ClipSums;
    TSweepSums Sweep;
    ClipperLib::Paths SubjectPaths = ToPaths(Subject, Grid, SubjectSums, Sweep);
    ClipperLib::Paths ClipPaths = ToPaths(Clip, Grid, ClipSums, Sweep);
    bool bBand = bNearSubject && (Mode == cmIntersect || Mode == cmDifference) && Fill == frEvenOdd;
    if (Fill == frEvenOdd &&
        (Route == brArrangement ||
         (Route == brAuto && !(FewSelfCrossings(SubjectPaths, SubjectSums) && FewSelfCrossings(ClipPaths, ClipSums))))) {
        // Dense crossings: the arrangement's answer, or the library's on
        // the whole clip where it gives none.
        bBand = false;
        std::vector<TIntPolygon> Arranged;
        switch (ArrangementBoolean(ToIntRings(SubjectPaths), ToIntRings(ClipPaths), Mode,
                                   Route == brArrangement ? 0 : DenseCrossings, Arranged)) {
        case TArrangementAnswer::Done: {
            TXYRingList Result;
            Result.reserve(Arranged.size());
            std::vector<TOutPolygon> Holed(1);
            for (TIntPolygon& Polygon : Arranged) {
                if (Polygon.Holes.empty()) {
                    TXYRing& Ring = Result.emplace_back();
                    Ring.reserve(Polygon.Outline.size());
                    for (const TIntXY& P : Polygon.Outline)
                        Ring.push_back({Grid.FromGrid(P.X), Grid.FromGrid(P.Y)});
                } else {
                    Holed[0].Outline = ToPath(Polygon.Outline);
                    Holed[0].Holes.clear();
                    for (const TIntRing& Hole : Polygon.Holes)
                        Holed[0].Holes.push_back(ToPath(Hole));
                    Result.push_back(std::move(JoinedRings(Holed, Grid, false).front()));
                }
                Polygon = {};
            }
            return Result;
        }
        case TArrangementAnswer::TooLarge:
            throw EPolygonClipError(QStringLiteral("PolygonBoolean - ringarna korsar varandra för många gånger"));
        case TArrangementAnswer::Sparse:
        case TArrangementAnswer::Degenerate:
            break;
        }
    }
    const bool bSwap = SwapAxesForSweep(Sweep, SubjectPaths, ClipPaths);
    if (bBand) {
        bool bFirst = true;
        ClipperLib::cInt Y0 = 0, Y1 = 0;
        for (const ClipperLib::Path& Path : SubjectPaths)
            for (const ClipperLib::IntPoint& P : Path) {
                Y0 = bFirst ? P.Y : std::min(Y0, P.Y);
                Y1 = bFirst ? P.Y : std::max(Y1, P.Y);
                bFirst = false;
            }
        if (bFirst)
            return {};
        // The library orders the sweep's starting points by row only:
        // where two of them in the band share a row, the order it takes
        // them in depends on the whole list, and the clip is made on all
        // of it.
        thread_local std::vector<ClipperLib::cInt> Rows;
        Rows.clear();
        for (const ClipperLib::Paths* Paths : {&SubjectPaths, &ClipPaths})
            for (const ClipperLib::Path& Path : *Paths) {
                const std::size_t n = Path.size();
                for (std::size_t i = 0; i < n; ++i) {
                    const ClipperLib::cInt Y = Path[i].Y, P = Path[(i + n - 1) % n].Y, N = Path[(i + 1) % n].Y;
                    if (Y >= Y0 && Y <= Y1 && ((Y >= P && Y >= N) || (Y <= P && Y <= N)))
                        Rows.push_back(Y);
                }
            }
        std::sort(Rows.begin(), Rows.end());
        if (std::adjacent_find(Rows.begin(), Rows.end()) == Rows.end())
            KeepBand(ClipPaths, Y0, Y1);
    }

    // The library may take the side of a ring for the wrong one where the
    // operands share sides and vertices: a region of the result then comes
    // as a hole. A hole (without islands) that encloses a part of the
    // result (tested on the operands) is such a region, a polygon of its
    // own. Seen in unions and exclusive-ors only, where the regions of both
    // operands make up the result; the test looks at the sides of the
    // operands in the row of its point.
    const bool bMerging = Mode == cmUnion || Mode == cmXOR;
    std::vector<TOutPolygon> Polygons;
    if (!AnswerPolygons(SubjectPaths, ClipPaths, Mode, Fill, bMerging, Polygons))
        return {};
    // A union may also leave a region in two polygons that share a side:
    // where polygons share a vertex, they are united once more, with the
    // vertices the library left out on shared stretches put back.
    if (bMerging && OutlinesMeet(Polygons)) {
        AddSharedVertices(Polygons);
        ClipperLib::Paths All;
        for (TOutPolygon& Polygon : Polygons) {
            All.push_back(std::move(Polygon.Outline));
            for (ClipperLib::Path& Hole : Polygon.Holes)
                All.push_back(std::move(Hole));
        }
        if (!AnswerPolygons(All, {}, cmUnion, frNonZero, false, Polygons))
            throw EPolygonClipError(QStringLiteral("PolygonBoolean - klippningsbiblioteket misslyckades"));
    }

    return JoinedRings(Polygons, Grid, bSwap);
}

} // namespace

TXYRingList PolygonBoolean(const TXYRingList& Subject, const TXYRingList& Clip, TClipMode Mode, double Tolerance,
                           TBooleanRoute Route, TFillRule Fill)
{
    return Boolean(Subject, Clip, Mode, Tolerance, Route, Fill, false);
}

TXYRingList PolygonBooleanNearSubject(const TXYRingList& Subject, const TXYRingList& Clip, TClipMode Mode,
                                      double Tolerance, TFillRule Fill)
{
    return Boolean(Subject, Clip, Mode, Tolerance, brAuto, Fill, true);
}

TIntRingList OffsetIntegerPolygons(const TIntRingList& Polygons, double Delta, TJoinType Join, double MiterLimit)
{
    ClipperLib::Paths Paths(Polygons.size());
    for (std::size_t i = 0; i < Polygons.size(); ++i) {
        Paths[i].reserve(Polygons[i].size());
        for (const TIntXY& P : Polygons[i]) {
            if (std::fabs(static_cast<double>(P.X)) > MaxGridValue || std::fabs(static_cast<double>(P.Y)) > MaxGridValue)
                throw EPolygonClipError(QStringLiteral("OffsetIntegerPolygons - koordinat utanför klippningens område"));
            Paths[i].emplace_back(P.X, P.Y);
        }
    }
    if (!std::isfinite(Delta))
        throw EPolygonClipError(QStringLiteral("OffsetIntegerPolygons - invalid distance"));

    ClipperLib::Paths Solution;
    try {
        ClipperLib::ClipperOffset Offset(MiterLimit);
        Offset.AddPaths(Paths, ToJoinType(Join), ClipperLib::etClosedPolygon);
        Offset.Execute(Solution, Delta);
    } catch (const ClipperLib::clipperException& E) {
        RaiseLibraryError("OffsetIntegerPolygons", E);
    }

    return ToIntRings(Solution);
}

#include "geometry/L_PolygonRings.h"

#include "geometry/L_GeoInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <utility>

namespace {

// Parts of a ring this close touch, whatever the precision: areas are in
// metres, and the program's own are cleaned to a micrometre (nearer
// positions made one, which may move a vertex off a side it lay on by as much).
constexpr double TouchDistance = 1e-6;

// A position's key: the bit patterns of x and y (with -0 taken as 0), so
// that only exactly equal positions meet.
struct TPosKey {
    std::uint64_t X, Y;
    bool operator==(const TPosKey&) const noexcept = default;
};

struct TPosKeyHash {
    std::size_t operator()(const TPosKey& K) const noexcept
    {
        std::uint64_t h = K.X * 0x9E3779B97F4A7C15ull ^ (K.Y + 0x632BE59BD9B4E019ull + (K.X << 6) + (K.X >> 2));
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
};

TPosKey KeyOf(const TGeoPoint& P) noexcept
{
    return {std::bit_cast<std::uint64_t>(P.x + 0.0), std::bit_cast<std::uint64_t>(P.y + 0.0)};
}

bool SamePos(const TGeoPoint& A, const TGeoPoint& B) noexcept { return A.x == B.x && A.y == B.y; }

// Twice the signed area (counter-clockwise positive), taken relative to the
// first vertex so that map coordinates keep their precision.
double TwiceSignedArea(const TGeoPointArray& R)
{
    const std::size_t n = R.size();
    if (n < 3)
        return 0;
    const double X0 = R[0].x, Y0 = R[0].y;
    double A = 0;
    for (std::size_t i = 1; i + 1 < n; ++i)
        A += (R[i].x - X0) * (R[i + 1].y - Y0) - (R[i + 1].x - X0) * (R[i].y - Y0);
    return A;
}

// Whether the ring turns back at C along the line it came: the end of the
// shorter of the two sides at C within ATolerance of the line of the longer
// one, on the way back (the sides meet at an angle below 60 degrees; a
// small jog across the line is no turn back).
bool TurnsBack(const TGeoPoint& P, const TGeoPoint& C, const TGeoPoint& Q, double ATolerance) noexcept
{
    if (SamePos(P, Q))
        return true;
    const double ax = C.x - P.x, ay = C.y - P.y, bx = Q.x - C.x, by = Q.y - C.y;
    const double La = std::hypot(ax, ay), Lb = std::hypot(bx, by);
    if (!(ax * bx + ay * by <= -0.5 * La * Lb))
        return false;
    return std::fabs(ax * by - ay * bx) <= ATolerance * std::max(La, Lb);
}

// The spacing of doubles at V.
double StepAt(double V) noexcept
{
    V = std::fabs(V);
    return std::nextafter(V, std::numeric_limits<double>::infinity()) - V;
}

// The bounds of a non-empty ring: (x1, y1) the lowest, (x2, y2) the highest
// coordinates.
TRRect RingBox(const TGeoPointArray& R)
{
    // (Vertices are packed: their members are read by value.)
    TRRect B;
    B.x1 = B.x2 = R[0].x;
    B.y1 = B.y2 = R[0].y;
    for (const TGeoPoint& P : R) {
        const double x = P.x, y = P.y;
        B.x1 = std::min(B.x1, x);
        B.x2 = std::max(B.x2, x);
        B.y1 = std::min(B.y1, y);
        B.y2 = std::max(B.y2, y);
    }
    return B;
}

// The larger of the width and height of a non-empty ring, and the largest
// magnitude of its coordinates.
std::pair<double, double> ExtentOf(const TGeoPointArray& R)
{
    const TRRect B = RingBox(R);
    return {std::max(B.x2 - B.x1, B.y2 - B.y1),
            std::max({std::fabs(B.x1), std::fabs(B.x2), std::fabs(B.y1), std::fabs(B.y2)})};
}

// How far apart two runs along one line may lie and still count as one: the
// grid the clipping works on for an area of this extent (clipped pieces
// have their vertices rounded to it), and never less than a few steps of the
// coordinates' own precision.
double SpikeTolerance(const TGeoPointArray& Pts)
{
    const auto [Extent, Far] = ExtentOf(Pts);
    return std::max(4 * std::sqrt(StepAt(Extent)) / 1024, 16 * StepAt(Far));
}

// Drops the vertices within ATolerance of the one before (steps across a
// side as small as its precision, which hide where it turns back) and those
// where the ring turns back, until there are none.
void RemoveSpikes(TGeoPointArray& R, double ATolerance)
{
    auto Near = [ATolerance](const TGeoPoint& A, const TGeoPoint& B) {
        return std::fabs(A.x - B.x) <= ATolerance && std::fabs(A.y - B.y) <= ATolerance;
    };
    bool bChanged = true;
    TGeoPointArray Out;
    while (bChanged && R.size() >= 3) {
        bChanged = false;
        Out.clear();
        for (const TGeoPoint& V : R) {
            if (!Out.empty() && Near(Out.back(), V)) {
                bChanged = true;
                continue;
            }
            Out.push_back(V);
            while (Out.size() >= 3 &&
                   TurnsBack(Out[Out.size() - 3], Out[Out.size() - 2], Out.back(), ATolerance)) {
                Out.erase(Out.end() - 2);
                bChanged = true;
            }
        }
        // Round the closing vertex.
        while (Out.size() >= 3) {
            const std::size_t n = Out.size();
            if (Near(Out[n - 1], Out[0]) || TurnsBack(Out[n - 2], Out[n - 1], Out[0], ATolerance)) {
                Out.pop_back();
            } else if (TurnsBack(Out[n - 1], Out[0], Out[1], ATolerance)) {
                Out.erase(Out.begin());
            } else {
                break;
            }
            bChanged = true;
        }
        R.swap(Out);
    }
    if (R.size() < 3)
        R.clear();
}

// -1 outside, 1 inside, 0 on the border of ring R.
int PointInRing(const TGeoPoint& P, const TGeoPointArray& R)
{
    bool bInside = false;
    const std::size_t n = R.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double ax = R[j].x, ay = R[j].y, bx = R[i].x, by = R[i].y, px = P.x, py = P.y;
        const double Cross = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
        if (Cross == 0 && px >= std::min(ax, bx) && px <= std::max(ax, bx) && py >= std::min(ay, by) &&
            py <= std::max(ay, by))
            return 0;
        if ((ay > py) != (by > py)) {
            const double X = ax + (py - ay) / (by - ay) * (bx - ax);
            if (px < X)
                bInside = !bInside;
        }
    }
    return bInside ? 1 : -1;
}

// Whether ring H lies in ring O: its first vertex off O's border decides.
bool RingInRing(const TGeoPointArray& H, const TGeoPointArray& O)
{
    for (const TGeoPoint& P : H) {
        const int Where = PointInRing(P, O);
        if (Where != 0)
            return Where > 0;
    }
    return true;
}

// A uniform grid of cells over the ring's bounds holding vertex numbers.
class TVertexGrid {
public:
    TVertexGrid(const TGeoPointArray& APts, double ACell) : FCell(ACell)
    {
        const TRRect B = RingBox(APts);
        FX0 = B.x1;
        FX1 = B.x2;
        FY0 = B.y1;
        FY1 = B.y2;
        FNX = CellOf(FX1, FX0, std::numeric_limits<int>::max()) + 1;
        FNY = CellOf(FY1, FY0, std::numeric_limits<int>::max()) + 1;
        FStart.assign(std::size_t(FNX) * std::size_t(FNY) + 1, 0);
        for (const TGeoPoint& P : APts)
            ++FStart[Cell(P.x, P.y) + 1];
        for (std::size_t c = 1; c < FStart.size(); ++c)
            FStart[c] += FStart[c - 1];
        std::vector<std::uint32_t> Fill(FStart.begin(), FStart.end() - 1);
        FItems.resize(APts.size());
        for (std::size_t i = 0; i < APts.size(); ++i)
            FItems[Fill[Cell(APts[i].x, APts[i].y)]++] = std::uint32_t(i);
    }

    // Calls AVisit with every vertex in the cells that meet the rectangle.
    template <typename F>
    void ForRect(double x1, double y1, double x2, double y2, F AVisit) const
    {
        const int cx1 = CellOf(x1, FX0, FNX), cx2 = CellOf(x2, FX0, FNX);
        const int cy1 = CellOf(y1, FY0, FNY), cy2 = CellOf(y2, FY0, FNY);
        for (int cx = cx1; cx <= cx2; ++cx)
            for (int cy = cy1; cy <= cy2; ++cy) {
                const std::size_t c = std::size_t(cx) * std::size_t(FNY) + std::size_t(cy);
                for (std::uint32_t k = FStart[c]; k < FStart[c + 1]; ++k)
                    AVisit(FItems[k]);
            }
    }

private:
    int CellOf(double v, double v0, int n) const
    {
        const double c = std::floor((v - v0) / FCell);
        return c <= 0 ? 0 : c >= double(n - 1) ? n - 1 : int(c);
    }
    std::size_t Cell(double x, double y) const
    {
        return std::size_t(CellOf(x, FX0, FNX)) * std::size_t(FNY) + std::size_t(CellOf(y, FY0, FNY));
    }

    double FCell;
    double FX0 = 0, FX1 = 0, FY0 = 0, FY1 = 0;
    int FNX = 1, FNY = 1;
    std::vector<std::uint32_t> FStart, FItems;
};

// Where the ring touches itself (a hole its outline, two holes each other,
// the outline itself) at a point of a side, or runs along itself with
// vertices that differ, its parts meet at no shared position, so nothing
// tells them apart, and split as they are they cross each other. Here
// positions within ATolerance of each other take the position of the first
// of them, and a vertex within ATolerance of a side it is no end of is put
// into that side: touching parts then share positions, and parts that run
// along each other share sides, run both ways.
void JoinTouchingParts(TGeoPointArray& Pts, double ATolerance)
{
    const std::size_t n = Pts.size();
    // About one vertex per cell; a cell never narrower than the tolerance.
    const double Cell =
        std::max(ExtentOf(Pts).first / std::clamp(std::sqrt(double(n)), 1.0, 1024.0), 4 * ATolerance);
    {
        const TVertexGrid Grid(Pts, Cell);
        std::vector<std::uint32_t> Root(n);
        for (std::size_t i = 0; i < n; ++i)
            Root[i] = std::uint32_t(i);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = Pts[i].x, y = Pts[i].y;
            Grid.ForRect(x - ATolerance, y - ATolerance, x + ATolerance, y + ATolerance, [&](std::uint32_t k) {
                if (k < i && Root[k] == k && std::fabs(Pts[k].x - x) <= ATolerance &&
                    std::fabs(Pts[k].y - y) <= ATolerance && (Root[i] == i || k < Root[i]))
                    Root[i] = k;
            });
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (Root[i] != i) {
                Pts[i].x = Pts[Root[i]].x;
                Pts[i].y = Pts[Root[i]].y;
            }
        }
    }

    // Vertices on sides, by side and then along it.
    const TVertexGrid Grid(Pts, Cell);
    struct TOnSide {
        std::uint32_t Side;
        double t;
        std::uint32_t Vertex;
    };
    std::vector<TOnSide> On;
    for (std::size_t i = 0; i < n; ++i) {
        const TGeoPoint& A = Pts[i];
        const TGeoPoint& B = Pts[(i + 1) % n];
        const double ax = A.x, ay = A.y, dx = B.x - ax, dy = B.y - ay;
        const double L2 = dx * dx + dy * dy;
        if (!(L2 > 0))
            continue;
        const double L = std::sqrt(L2);
        Grid.ForRect(std::min(ax, double(B.x)) - ATolerance, std::min(ay, double(B.y)) - ATolerance,
                     std::max(ax, double(B.x)) + ATolerance, std::max(ay, double(B.y)) + ATolerance,
                     [&](std::uint32_t k) {
                         const TGeoPoint& P = Pts[k];
                         if (SamePos(P, A) || SamePos(P, B))
                             return;
                         const double px = P.x - ax, py = P.y - ay;
                         const double t = (px * dx + py * dy) / L2;
                         if (t <= 0 || t >= 1 || std::fabs(px * dy - py * dx) > ATolerance * L)
                             return;
                         On.push_back({std::uint32_t(i), t, k});
                     });
    }
    if (On.empty())
        return;
    std::sort(On.begin(), On.end(), [](const TOnSide& a, const TOnSide& b) {
        return a.Side != b.Side ? a.Side < b.Side : a.t < b.t;
    });
    TGeoPointArray Out;
    Out.reserve(n + On.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Out.push_back(Pts[i]);
        for (; k < On.size() && On[k].Side == i; ++k) {
            const TGeoPoint& P = Pts[On[k].Vertex];
            if (SamePos(Out.back(), P))
                continue;
            TGeoPoint V = Pts[i];
            V.x = P.x;
            V.y = P.y;
            Out.push_back(V);
        }
    }
    Pts.swap(Out);
}

} // namespace

std::vector<TPolygonRing> PolygonRings(const TGeometry& AArea)
{
    // The vertices without repeats of the one before.
    TGeoPointArray Pts;
    Pts.reserve(std::size_t(AArea.Count()));
    for (const TGeoPoint& P : AArea) {
        if (!std::isfinite(P.x) || !std::isfinite(P.y))
            return {};
        if (Pts.empty() || !SamePos(Pts.back(), P))
            Pts.push_back(P);
    }
    while (Pts.size() > 1 && SamePos(Pts.front(), Pts.back()))
        Pts.pop_back();
    if (Pts.size() < 3)
        return {};
    const double Tolerance = SpikeTolerance(Pts);
    JoinTouchingParts(Pts, std::max(Tolerance, TouchDistance));
    // Positions taken as one may repeat the one before.
    Pts.erase(std::unique(Pts.begin(), Pts.end(), SamePos), Pts.end());
    while (Pts.size() > 1 && SamePos(Pts.front(), Pts.back()))
        Pts.pop_back();
    const std::size_t n = Pts.size();
    if (n < 3)
        return {};

    // Each vertex numbered by the first vertex at its position.
    std::unordered_map<TPosKey, std::uint32_t, TPosKeyHash> PosId;
    PosId.reserve(n);
    std::vector<std::uint32_t> Id(n);
    for (std::size_t i = 0; i < n; ++i)
        Id[i] = PosId.try_emplace(KeyOf(Pts[i]), std::uint32_t(PosId.size())).first->second;
    const std::size_t Positions = PosId.size();

    // Side i runs from vertex i to vertex i + 1. A side run the other way
    // as well (a bridge, a side shared by two rings) cancels with it.
    std::vector<std::uint8_t> Kept(n, 1);
    if (Positions < n) {
        std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> Open;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t a = Id[i], b = Id[(i + 1) % n];
            auto Back = Open.find(b << 32 | a);
            if (Back != Open.end() && !Back->second.empty()) {
                Kept[Back->second.back()] = 0;
                Back->second.pop_back();
                Kept[i] = 0;
            } else {
                Open[a << 32 | b].push_back(std::uint32_t(i));
            }
        }
    }

    // The sides kept leave every position as often as they enter it: walks
    // along them come back where they started. A walk meeting a position it
    // passed closes the loop since then, which becomes a ring of its own.
    std::vector<std::vector<std::uint32_t>> OutOf(Positions);
    for (std::size_t i = 0; i < n; ++i)
        if (Kept[i])
            OutOf[Id[i]].push_back(std::uint32_t(i));
    constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> StackAt(Positions, None);
    std::vector<std::uint32_t> Stack;
    std::vector<TGeoPointArray> Loops;
    std::vector<std::uint8_t> Used(n, 0);
    auto Visit = [&](std::uint32_t v) {
        const std::uint32_t p = Id[v];
        const std::size_t k = StackAt[p];
        if (k == None) {
            StackAt[p] = Stack.size();
            Stack.push_back(v);
            return;
        }
        if (Stack.size() - k >= 3) {
            TGeoPointArray& L = Loops.emplace_back();
            for (std::size_t j = k; j < Stack.size(); ++j)
                L.push_back(Pts[Stack[j]]);
        }
        for (std::size_t j = k + 1; j < Stack.size(); ++j)
            StackAt[Id[Stack[j]]] = None;
        Stack.resize(k + 1);
    };
    // Where the ring passes a position more than once, the walk leaves it by
    // the side that keeps the area on the same hand, turning towards it as
    // sharply as it can: each loop then bounds one piece of the area (a hole
    // that touches its outline at two points parts the area in two).
    const double Way = TwiceSignedArea(Pts) >= 0 ? 1 : -1;
    auto Direction = [&](std::size_t From, std::size_t To) {
        return std::atan2(double(Pts[To].y) - Pts[From].y, double(Pts[To].x) - Pts[From].x);
    };
    auto NextSide = [&](std::size_t e, std::uint32_t v) -> std::size_t {
        const std::vector<std::uint32_t>& Out = OutOf[Id[v]];
        if (Out.size() == 1)
            return Used[Out[0]] ? None : Out[0];
        // The turn from the way back, measured towards the area's side
        // (clockwise when the area lies to the left).
        const double Back = Direction(v, e);
        std::size_t Best = None;
        double BestTurn = 0;
        for (const std::uint32_t c : Out) {
            if (Used[c])
                continue;
            double Turn = Way * (Back - Direction(v, (c + 1) % n));
            Turn = std::fmod(Turn, 2 * std::numbers::pi);
            if (Turn <= 0)
                Turn += 2 * std::numbers::pi;
            if (Best == None || Turn < BestTurn) {
                Best = c;
                BestTurn = Turn;
            }
        }
        return Best;
    };
    // Walks start where the ring passes once, so that every choice at a
    // position passed more than once is made by the turn.
    for (int Pass = 0; Pass < 2; ++Pass) {
        for (std::uint32_t s = 0; s < n; ++s) {
            if (!Kept[s] || Used[s] || (Pass == 0 && OutOf[Id[s]].size() > 1))
                continue;
            Stack.clear();
            Visit(s);
            for (std::size_t e = s; e != None;) {
                Used[e] = 1;
                const std::uint32_t v = std::uint32_t((e + 1) % n);
                Visit(v);
                e = NextSide(e, v);
            }
            for (const std::uint32_t v : Stack)
                StackAt[Id[v]] = None;
        }
    }

    // Spikes go, then loops without area.
    struct TLoop {
        TGeoPointArray Points;
        double Area2;
    };
    std::vector<TLoop> Rings;
    double Largest = 0;
    double OutlineSign = 1;
    for (TGeoPointArray& L : Loops) {
        RemoveSpikes(L, Tolerance);
        if (L.size() < 3)
            continue;
        const double Extent = ExtentOf(L).first;
        const double A2 = TwiceSignedArea(L);
        if (!(std::fabs(A2) > 1e-14 * Extent * Extent))
            continue;
        if (std::fabs(A2) > Largest) {
            Largest = std::fabs(A2);
            OutlineSign = A2 > 0 ? 1 : -1;
        }
        Rings.push_back({std::move(L), A2});
    }

    // Outlines run the way of the largest ring; each hole goes to the
    // smallest outline it lies in.
    std::vector<std::size_t> Outlines;
    for (std::size_t r = 0; r < Rings.size(); ++r)
        if (Rings[r].Area2 * OutlineSign > 0)
            Outlines.push_back(r);
    std::vector<std::vector<std::size_t>> HolesOf(Rings.size());
    std::vector<std::size_t> Orphans;
    for (std::size_t r = 0; r < Rings.size(); ++r) {
        if (Rings[r].Area2 * OutlineSign > 0)
            continue;
        std::size_t Best = None;
        for (const std::size_t o : Outlines) {
            if (Outlines.size() > 1 && !RingInRing(Rings[r].Points, Rings[o].Points))
                continue;
            if (Best == None || std::fabs(Rings[o].Area2) < std::fabs(Rings[Best].Area2))
                Best = o;
        }
        if (Best == None)
            Orphans.push_back(r);
        else
            HolesOf[Best].push_back(r);
    }

    std::vector<TPolygonRing> Result;
    Result.reserve(Rings.size());
    auto Emit = [&](std::size_t r, bool bHole) {
        TPolygonRing& Ring = Result.emplace_back();
        Ring.Points = std::move(Rings[r].Points);
        Ring.bHole = bHole;
        // Outlines clockwise (negative area), holes counter-clockwise.
        if ((Rings[r].Area2 > 0) != bHole)
            std::reverse(Ring.Points.begin(), Ring.Points.end());
    };
    for (const std::size_t o : Outlines) {
        Emit(o, false);
        for (const std::size_t h : HolesOf[o])
            Emit(h, true);
    }
    // A hole in no outline is taken for an outline of its own.
    for (const std::size_t r : Orphans)
        Emit(r, false);
    return Result;
}

void ForEachLoop(const TGeometry& ARing, int AStart, const std::function<void(const std::vector<int>&)>& AVisit)
{
    const int n = ARing.Count();
    if (n == 0)
        return;
    // Each vertex's position as a number, the same for exactly equal
    // positions: the vertices ordered by key, equal ones numbered alike
    // (a table of a slot per vertex, no allocation per vertex).
    struct TKeyed {
        TPosKey Key;
        int Vertex;
    };
    std::vector<TKeyed> Keyed(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v)
        Keyed[std::size_t(v)] = {KeyOf(ARing.GetPoint(v)), v};
    std::sort(Keyed.begin(), Keyed.end(), [](const TKeyed& A, const TKeyed& B) {
        return A.Key.X != B.Key.X ? A.Key.X < B.Key.X : A.Key.Y < B.Key.Y;
    });
    std::vector<std::size_t> PosOf(static_cast<std::size_t>(n));
    std::size_t Positions = 0;
    for (std::size_t i = 0; i < Keyed.size(); ++i) {
        if (i > 0 && !(Keyed[i].Key == Keyed[i - 1].Key))
            ++Positions;
        PosOf[std::size_t(Keyed[i].Vertex)] = Positions;
    }
    // The vertices walked and not yet taken into a loop, and where each
    // position stands among them (None: not among them).
    constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> At(Positions + 1, None);
    std::vector<int> Stack, Loop;
    for (int k = 0; k <= n; ++k) {
        const int v = (AStart + k) % n;
        std::size_t& Found = At[PosOf[std::size_t(v)]];
        if (Found == None) {
            Found = Stack.size();
            Stack.push_back(v);
            continue;
        }
        const std::size_t From = Found;
        Loop.assign(Stack.begin() + std::ptrdiff_t(From), Stack.end());
        AVisit(Loop);
        for (std::size_t j = From + 1; j < Stack.size(); ++j)
            At[PosOf[std::size_t(Stack[j])]] = None;
        Stack.resize(From + 1);
    }
}

#include "geometry/L_PolygonRings.h"

#include "geometry/L_GeoInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

namespace {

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

// The larger of the width and height of a non-empty ring, and the largest
// magnitude of its coordinates.
std::pair<double, double> ExtentOf(const TGeoPointArray& R)
{
    // (Vertices are packed: their members are read by value.)
    double X1 = R[0].x, X2 = X1, Y1 = R[0].y, Y2 = Y1;
    for (const TGeoPoint& P : R) {
        const double x = P.x, y = P.y;
        X1 = std::min(X1, x);
        X2 = std::max(X2, x);
        Y1 = std::min(Y1, y);
        Y2 = std::max(Y2, y);
    }
    return {std::max(X2 - X1, Y2 - Y1), std::max({std::fabs(X1), std::fabs(X2), std::fabs(Y1), std::fabs(Y2)})};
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
    std::vector<std::size_t> NextOut(Positions, 0);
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
    auto NextSide = [&](std::uint32_t v) -> std::size_t {
        // Along the ring where it can, else any side still open there.
        if (Kept[v] && !Used[v])
            return v;
        std::vector<std::uint32_t>& Out = OutOf[Id[v]];
        for (std::size_t& k = NextOut[Id[v]]; k < Out.size(); ++k)
            if (!Used[Out[k]])
                return Out[k];
        return None;
    };
    for (std::uint32_t s = 0; s < n; ++s) {
        if (!Kept[s] || Used[s])
            continue;
        Stack.clear();
        Visit(s);
        for (std::size_t e = s; e != None;) {
            Used[e] = 1;
            const std::uint32_t v = std::uint32_t((e + 1) % n);
            Visit(v);
            e = NextSide(v);
        }
        for (const std::uint32_t v : Stack)
            StackAt[Id[v]] = None;
    }

    // Spikes go, then loops without area.
    struct TLoop {
        TGeoPointArray Points;
        double Area2;
    };
    std::vector<TLoop> Rings;
    double Largest = 0;
    double OutlineSign = 1;
    const double Tolerance = SpikeTolerance(Pts);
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

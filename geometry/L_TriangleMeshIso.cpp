// Iso-lines and iso-areas of a valued triangle mesh.
#include "geometry/L_TriangleMeshIso.h"

#include "foundation/L_Timers.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PolygonJoiner.h"
#include "geometry/L_PolylineJoiner.h"
#include "geometry/L_RectGrid.h"
#include "geometry/L_TriangleMesh.h"
#include "geometry/L_UnionFind.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace IsoContours {

namespace {

// The point at level t on the side from A to B.
inline TRPoint EdgePoint(const TValuedCorner& A, const TValuedCorner& B, double t) noexcept
{
    const double d = std::fabs(A.v - B.v);
    if (d == 0)
        return {(A.x + B.x) * 0.5, (A.y + B.y) * 0.5};
    const double wa = std::fabs(t - B.v) / d, wb = std::fabs(t - A.v) / d;
    return {A.x * wa + B.x * wb, A.y * wa + B.y * wb};
}

inline TRPoint Pos(const TValuedCorner& C) noexcept { return {C.x, C.y}; }

} // namespace

int TileCount(int Slots) noexcept
{
    constexpr double MaxSlotsPerTile = 200000;
    int n = 1;
    while (double(Slots) / (double(n) * double(n)) > MaxSlotsPerTile)
        ++n;
    return n;
}

bool LevelSegment(const TValuedCorner& A, const TValuedCorner& B, const TValuedCorner& C, double Value,
                  TRPoint& From, TRPoint& To) noexcept
{
    if (!(A.v < Value && Value <= C.v) || A.v == C.v)
        return false;
    From = EdgePoint(A, C, Value);
    if (Value < B.v)
        To = EdgePoint(A, B, Value);
    else if (Value > B.v)
        To = EdgePoint(B, C, Value);
    else
        To = Pos(B);
    return true;
}

int BandPiece(const TValuedCorner& A, const TValuedCorner& B, const TValuedCorner& C, double L, double H,
              TRPoint (&Piece)[5]) noexcept
{
    const double va = A.v, vb = B.v, vc = C.v;
    if (H <= va || L > vc)
        return 0;
    if (va >= L && vc < H) { // whole
        Piece[0] = Pos(A);
        Piece[1] = Pos(B);
        Piece[2] = Pos(C);
        return 3;
    }
    if (va < L && L < vb && vc < H) { // cut low, quadrilateral
        Piece[0] = EdgePoint(A, B, L);
        Piece[1] = Pos(B);
        Piece[2] = Pos(C);
        Piece[3] = EdgePoint(A, C, L);
        return 4;
    }
    if (va < L && vb <= L && vc < H) { // cut low, triangle
        Piece[0] = EdgePoint(A, C, L);
        Piece[1] = EdgePoint(B, C, L);
        Piece[2] = Pos(C);
        return 3;
    }
    if (va >= L && vb <= H && H <= vc) { // cut high, quadrilateral
        Piece[0] = Pos(A);
        Piece[1] = Pos(B);
        Piece[2] = EdgePoint(B, C, H);
        Piece[3] = EdgePoint(A, C, H);
        return 4;
    }
    if (va < L && L <= vb && vb <= H && H <= vc) { // cut both, pentagon
        Piece[0] = EdgePoint(A, B, L);
        Piece[1] = Pos(B);
        Piece[2] = EdgePoint(B, C, H);
        Piece[3] = EdgePoint(A, C, H);
        Piece[4] = EdgePoint(A, C, L);
        return 5;
    }
    if (va < L && vb < L && H <= vc) { // cut both on the upper sides
        Piece[0] = EdgePoint(B, C, L);
        Piece[1] = EdgePoint(B, C, H);
        Piece[2] = EdgePoint(A, C, H);
        Piece[3] = EdgePoint(A, C, L);
        return 4;
    }
    if (va < L && vb > H) { // cut both on the lower sides
        Piece[0] = EdgePoint(A, B, L);
        Piece[1] = EdgePoint(A, B, H);
        Piece[2] = EdgePoint(A, C, H);
        Piece[3] = EdgePoint(A, C, L);
        return 4;
    }
    if (va >= L && vb > H) { // cut high, triangle
        Piece[0] = Pos(A);
        Piece[1] = EdgePoint(A, B, H);
        Piece[2] = EdgePoint(A, C, H);
        return 3;
    }
    return 0; // only reached with NaN values or bounds
}

namespace {

// Twice the signed area of abc: positive when c lies left of a->b.
inline double Orient(const TRPoint& a, const TRPoint& b, const TRPoint& c) noexcept
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The squared distance of p from the segment ab.
inline double SegmentDistance2(const TRPoint& p, const TRPoint& a, const TRPoint& b) noexcept
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

inline bool Opposite(double u, double v) noexcept { return (u < 0 && v > 0) || (u > 0 && v < 0); }

// p strictly inside the triangle T (either turn).
inline bool StrictlyInside(const TRPoint& p, const TRPoint (&T)[3]) noexcept
{
    const double d1 = Orient(T[0], T[1], p), d2 = Orient(T[1], T[2], p), d3 = Orient(T[2], T[0], p);
    return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

// True when the line of a side of T (its normal) parts T from U by more
// than Gap: then no point of T is within Gap of one of U.
bool SideParts(const TRPoint (&T)[3], const TRPoint (&U)[3], double Gap) noexcept
{
    for (int i = 0; i < 3; ++i) {
        const TRPoint& a = T[i];
        const TRPoint& b = T[(i + 1) % 3];
        const double nx = a.y - b.y, ny = b.x - a.x;
        const double Length = std::sqrt(nx * nx + ny * ny);
        if (!(Length > 0))
            continue;
        double TLo = nx * a.x + ny * a.y, THi = TLo;
        const double c = nx * T[(i + 2) % 3].x + ny * T[(i + 2) % 3].y;
        TLo = std::min(TLo, c);
        THi = std::max(THi, c);
        double ULo = nx * U[0].x + ny * U[0].y, UHi = ULo;
        for (int k = 1; k < 3; ++k) {
            const double u = nx * U[k].x + ny * U[k].y;
            ULo = std::min(ULo, u);
            UHi = std::max(UHi, u);
        }
        if (ULo - THi > Gap * Length || TLo - UHi > Gap * Length)
            return true;
    }
    return false;
}

} // namespace

bool TrianglesNear(const TRPoint (&T1)[3], const TRPoint (&T2)[3], double Gap) noexcept
{
    // Most pairs lie apart across a side of one of them.
    if (SideParts(T1, T2, Gap) || SideParts(T2, T1, Gap))
        return false;
    const double G2 = Gap * Gap;
    for (int i = 0; i < 3; ++i) {
        const TRPoint& a = T1[i];
        const TRPoint& b = T1[(i + 1) % 3];
        for (int j = 0; j < 3; ++j) {
            const TRPoint& c = T2[j];
            const TRPoint& d = T2[(j + 1) % 3];
            if (SegmentDistance2(a, c, d) <= G2 || SegmentDistance2(c, a, b) <= G2)
                return true;
            // Sides that cross without an end near the other side cross
            // strictly; any other meeting puts an end on a side.
            if (Opposite(Orient(a, b, c), Orient(a, b, d)) && Opposite(Orient(c, d, a), Orient(c, d, b)))
                return true;
        }
    }
    // Apart from their sides: one holds the other, or they are apart.
    return StrictlyInside(T1[0], T2) || StrictlyInside(T2[0], T1);
}

} // namespace IsoContours

namespace {

using IsoContours::TValuedCorner;

inline TValuedCorner Corner(const TPointValue* P) noexcept { return {P->X(), P->Y(), P->Value()}; }

} // namespace

std::unique_ptr<TGeometryList> TTriangleMesh::CalculateIsoLines(double Value)
{
    TScopedTimer Timer(QStringLiteral("TTriangleMesh.CalculateIsoLines"));
    TPolylineJoiner Joiner(-1);
    {
        TProgressStep Step(*FProgress);
        TWalkProgress Walk(*FProgress, Count());
        TRPoint From, To;
        for (TTriangle* T : PositionOrder()) {
            Walk.Step();
            T->OrderByValue();
            if (IsoContours::LevelSegment(Corner(T->P1), Corner(T->P2), Corner(T->P3), Value, From, To))
                Joiner.Add(From, To);
        }
    }
    return Joiner.Lines()->Clone(true);
}

std::vector<int> TTriangleMesh::SeparateGroups(double Gap) const
{
    TScopedTimer Timer(QStringLiteral("TTriangleMesh.SeparateGroups"));
    const int n = Count();
    std::vector<int> Group(std::size_t(n), -1);
    // The slots' sets (of live slots only), each named by its least slot.
    TUnionFind<int> Sets{std::size_t(n)};
    const auto Used = [this](int i) { return FTriangles->Items(i) != nullptr; };

    // The bounds of the corners, and whether all are finite numbers.
    bool Finite = true;
    double MinX = std::numeric_limits<double>::infinity(), MaxX = -MinX, MinY = MinX, MaxY = -MinX;
    std::size_t Live = 0;
    for (int i = 0; i < n; ++i) {
        const TTriangle* T = FTriangles->Items(i);
        if (!T)
            continue;
        ++Live;
        for (const TPointValue* P : {T->P1, T->P2, T->P3}) {
            const double x = P->X(), y = P->Y();
            Finite = Finite && std::isfinite(x) && std::isfinite(y);
            MinX = std::min(MinX, x);
            MaxX = std::max(MaxX, x);
            MinY = std::min(MinY, y);
            MaxY = std::max(MaxY, y);
        }
    }
    if (Live == 0)
        return Group;
    if (!Finite) {
        for (int i = 0; i < n; ++i)
            if (Used(i))
                Group[std::size_t(i)] = 0;
        return Group;
    }
    {
        // Shared corners: the points met so far in a table by a hash of
        // their address (open addressing, more places than corners), each
        // with the first slot that had it; every corner joins that slot.
        const int Bits = std::max(6, int(std::bit_width(3 * Live)));
        const std::size_t Mask = (std::size_t(1) << Bits) - 1;
        std::vector<const TPointValue*> Points(Mask + 1, nullptr);
        std::vector<int> FirstSlot(Mask + 1, -1);
        for (int i = 0; i < n; ++i) {
            const TTriangle* T = FTriangles->Items(i);
            if (!T)
                continue;
            for (const TPointValue* P : {T->P1, T->P2, T->P3}) {
                std::size_t h = std::size_t(
                    (std::uint64_t(reinterpret_cast<std::uintptr_t>(P)) * 0x9E3779B97F4A7C15ull) >> (64 - Bits));
                while (Points[h] && Points[h] != P)
                    h = (h + 1) & Mask;
                if (Points[h]) {
                    Sets.Unite(FirstSlot[h], i);
                } else {
                    Points[h] = P;
                    FirstSlot[h] = i;
                }
            }
        }
    }

    // Triangles within Gap of each other, found in a grid of their bounds
    // grown by Gap (live slots only); corners relative to the lower left of
    // the bounds, kept side by side for the pairs' tests.
    struct TLocal {
        TRPoint C[3];
    };
    // The set of each live slot by shared corners alone; a cell whose
    // triangles are all of one such set needs no look.
    std::vector<int> Slots, CornerSet;
    std::vector<TLocal> Local;
    std::vector<TRRect> Boxes;
    Slots.reserve(Live);
    CornerSet.reserve(Live);
    Local.reserve(Live);
    Boxes.reserve(Live);
    for (int i = 0; i < n; ++i) {
        const TTriangle* T = FTriangles->Items(i);
        if (!T)
            continue;
        CornerSet.push_back(Sets.Find(i));
        const TLocal L{{{T->P1->X() - MinX, T->P1->Y() - MinY},
                        {T->P2->X() - MinX, T->P2->Y() - MinY},
                        {T->P3->X() - MinX, T->P3->Y() - MinY}}};
        const TRPoint(&C)[3] = L.C;
        Slots.push_back(i);
        Local.push_back(L);
        Boxes.push_back({std::min({C[0].x, C[1].x, C[2].x}) - Gap, std::min({C[0].y, C[1].y, C[2].y}) - Gap,
                         std::max({C[0].x, C[1].x, C[2].x}) + Gap, std::max({C[0].y, C[1].y, C[2].y}) + Gap});
    }
    const TRectGrid Grid(Boxes);
    Grid.ForEachCell([&](std::size_t c, const int* First, const int* Last) {
        bool bOneSet = true;
        for (const int* p = First + 1; p < Last && bOneSet; ++p)
            bOneSet = CornerSet[std::size_t(*p)] == CornerSet[std::size_t(*First)];
        if (bOneSet)
            return;
        for (const int* p = First; p < Last; ++p) {
            const int i = Slots[std::size_t(*p)];
            const TRRect& A = Boxes[std::size_t(*p)];
            for (const int* q = p + 1; q < Last; ++q) {
                const int j = Slots[std::size_t(*q)];
                const TRRect& B = Boxes[std::size_t(*q)];
                if (A.x2 < B.x1 || B.x2 < A.x1 || A.y2 < B.y1 || B.y2 < A.y1 ||
                    CornerSet[std::size_t(*p)] == CornerSet[std::size_t(*q)])
                    continue;
                // A pair is looked at once: in the cell of the lower left
                // corner of the overlap of its bounds.
                if (Grid.CellAt({std::max(A.x1, B.x1), std::max(A.y1, B.y1)}) != c || Sets.Find(i) == Sets.Find(j))
                    continue;
                if (IsoContours::TrianglesNear(Local[std::size_t(*p)].C, Local[std::size_t(*q)].C, Gap))
                    Sets.Unite(i, j);
            }
        }
    });

    // Groups numbered in the order of their first slots: the roots.
    std::vector<int> Number(std::size_t(n), -1);
    int Groups = 0;
    for (int i = 0; i < n; ++i) {
        if (!Used(i))
            continue;
        const int r = Sets.Find(i);
        if (Number[std::size_t(r)] < 0)
            Number[std::size_t(r)] = Groups++;
        Group[std::size_t(i)] = Number[std::size_t(r)];
    }
    return Group;
}

std::unique_ptr<TGeometryList> TTriangleMesh::CalculateIsoAreas(double LowValue, double HighValue)
{
    return CalculateIsoAreas(LowValue, HighValue, nullptr);
}

std::unique_ptr<TGeometryList> TTriangleMesh::CalculateIsoAreas(double LowValue, double HighValue,
                                                                const std::vector<char>* LeaveOut)
{
    auto Result = std::make_unique<TGeometryList>(true);
    if (LowValue >= HighValue)
        return Result;

    // Tiles column by column over the bounds grown by 1, each with its own
    // joiner, so that no joiner takes much more than 200000 triangles.
    struct TTile {
        TRRect Rect;
        std::unique_ptr<TPolygonJoiner> Joiner;
    };
    const int n = IsoContours::TileCount(Count());
    std::vector<TTile> Tiles;
    Tiles.reserve(std::size_t(n) * std::size_t(n));
    if (n == 1) {
        // One tile over the grown bounds holds every corner: it takes every
        // triangle without the walk for the bounds or a test per triangle.
        Tiles.push_back({TRRect(), TPolygonJoiner::New()});
    } else {
        TRRect Area = Bounds();
        Area.Normalize();
        Area.CreateCoords(Area.x1 - 1, Area.y1 - 1, Area.x2 + 1, Area.y2 + 1);
        const double w = Area.Width() / n, h = Area.Height() / n;
        for (int j = 1; j <= n; ++j)
            for (int k = 1; k <= n; ++k) {
                TRRect R;
                R.CreateCoords(Area.x1 + (j - 1) * w, Area.y1 + (k - 1) * h, Area.x1 + j * w, Area.y1 + k * h);
                Tiles.push_back({R, TPolygonJoiner::New()});
            }
    }

    TScopedTimer Timer(QStringLiteral("TTriangleMesh.CalculateIsoAreas"));
    {
        TProgressStep Step(*FProgress);
        TWalkProgress Walk(*FProgress, Count());
        TRPoint Piece[5];
        for (TTriangle* T : PositionOrder()) {
            Walk.Step();
            if (LeaveOut && std::size_t(T->ID()) < LeaveOut->size() && (*LeaveOut)[std::size_t(T->ID())])
                continue;
            T->OrderByValue();
            const TValuedCorner A = Corner(T->P1);
            const int Corners = IsoContours::BandPiece(A, Corner(T->P2), Corner(T->P3), LowValue, HighValue, Piece);
            if (Corners == 0)
                continue;
            // The tile of the lowest-valued corner, first in tile order.
            TPolygonJoiner* Joiner = nullptr;
            if (n == 1) {
                Joiner = Tiles.front().Joiner.get();
            } else {
                const TRPoint Key{A.x, A.y};
                for (const TTile& Tile : Tiles)
                    if (Tile.Rect.ContainsPoint(Key)) {
                        Joiner = Tile.Joiner.get();
                        break;
                    }
                if (!Joiner)
                    continue;
            }
            if (Corners == 3)
                Joiner->Add(Piece[0], Piece[1], Piece[2]);
            else if (Corners == 4)
                Joiner->Add(Piece[0], Piece[1], Piece[2], Piece[3]);
            else
                Joiner->Add(Piece[0], Piece[1], Piece[2], Piece[3], Piece[4]);
        }
    }
    {
        TProgressStep Step(*FProgress);
        const qint64 TileCount = qint64(Tiles.size());
        for (qint64 j = 0; j < TileCount; ++j) {
            FProgress->SetPos(j, TileCount);
            TPolygonJoiner& Joiner = *Tiles[std::size_t(j)].Joiner;
            const int c = Joiner.Count();
            for (int i = 0; i < c; ++i) {
                std::unique_ptr<TGeometry> Copy = Joiner.Items(i)->Clone();
                Result->Add(Copy.get());
                (void)Copy.release();
            }
        }
    }
    return Result;
}

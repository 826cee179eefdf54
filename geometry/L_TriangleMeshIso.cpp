// Iso-lines and iso-areas of a valued triangle mesh.
#include "geometry/L_TriangleMeshIso.h"

#include "foundation/L_Timers.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PolygonJoiner.h"
#include "geometry/L_PolylineJoiner.h"
#include "geometry/L_TriangleMesh.h"

#include <cmath>
#include <cstdint>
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

std::unique_ptr<TGeometryList> TTriangleMesh::CalculateIsoAreas(double LowValue, double HighValue)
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

#pragma once
// The per-triangle steps of the mesh's iso-lines and iso-areas
// (TTriangleMesh::CalculateIsoLines / CalculateIsoAreas), kept apart so that
// they can be checked on their own. Plain doubles only: nothing here
// allocates.
//
// A triangle enters with its corners sorted by value, A.v <= B.v <= C.v.
// Points on a side are found by linear interpolation of the corner values;
// for two equal corner values the midpoint of the side stands in.

#include "foundation/L_GeoTypes.h"

namespace IsoContours {

// A corner: position and value.
struct TValuedCorner {
    double x = 0, y = 0, v = 0;
};

// Tiles per side for the iso-areas of a mesh with Slots triangle slots: the
// least n >= 1 with Slots / n^2 <= 200000.
int TileCount(int Slots) noexcept;

// The segment of the level Value through a triangle. False when the
// triangle gives none (Value not in (A.v, C.v]); a corner on the level
// belongs to the triangles below it.
bool LevelSegment(const TValuedCorner& A, const TValuedCorner& B, const TValuedCorner& C, double Value,
                  TRPoint& From, TRPoint& To) noexcept;

// The piece of a triangle whose values lie in [Low, High): its 3, 4 or 5
// corners in Piece and their count as the result; 0 when the triangle does
// not reach the band. Pieces may repeat corners or have no area where a
// corner value equals a bound; whoever joins them drops those.
int BandPiece(const TValuedCorner& A, const TValuedCorner& B, const TValuedCorner& C, double Low, double High,
              TRPoint (&Piece)[5]) noexcept;

// True when the closed triangles ABC and DEF come within Gap of each other
// (touching, overlapping or one holding the other included). It may also
// answer true for some farther pairs (collinear sides on one line, a
// triangle without area), never false for a nearer one. Corners relative to
// a local origin.
bool TrianglesNear(const TRPoint (&T1)[3], const TRPoint (&T2)[3], double Gap) noexcept;

} // namespace IsoContours

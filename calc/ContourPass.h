#pragma once
// What the passes of the contour calculation share: the control of long
// work they take (L_WorkControl.h: the cancel flag, the progress, the
// threads and the fast paths), the owner of what a stopped pass leaves
// behind (L_AbandonedWork.h) and the margin around a clip's grid.
//
// The passes (ContourClipping.h, ContourIslands.h, ClassBorderLines.h) take
// lists and give lists; TContourGenerator runs them in their order and owns
// what they work on. A pass tests the cancel flag in every loop that may run
// long; once it is set, the pass stops at its next test and answers false,
// its result incomplete (the caller drops it).

#include "foundation/L_AbandonedWork.h"
#include "foundation/L_WorkControl.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_PolyClipper.h"

#include <cstddef>
#include <vector>

// Far wider than the grid of a clip at map coordinates (about 1e-9 m): a
// polygon whose bounds lie farther than this from another's gives no piece
// in a clip with it.
inline constexpr double ClipMargin = 1e-3;

// A point this close to a side of a work area's border or hole polygon lies
// on that side (TAreaUnifier::PointOnBorder).
inline constexpr double OutlineBorderDistance = 0.0001;

// One clip with this many vertices or more (thousands of cells of a bay's
// barrier web) takes a tenth of a second, and the clipping library polls no
// cancel flag: a pass runs it through RunAbandonable, where a cancel need not
// wait for it.
inline constexpr std::size_t AbandonableClipPoints = 8192;

// A clip that runs on a thread of its own: its own clipper, its own copy of
// the subject, and the other operands (which the holder of the pass's
// TAbandonedWork keeps until it has joined the thread).
struct TLongClip {
    TPolyClipper Clipper;
    TGeometry Subject;
    std::vector<const TGeometry*> Other;
    bool bClipped = false;
};

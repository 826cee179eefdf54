#pragma once
// The contour lines of a calculation: the borders between neighbouring class
// areas, made from the edges of the final (disjoint) class areas.
//
// Every edge of every class area that does not lie on a work-area border
// (both ends within OutlineBorderDistance of a side of a border or hole
// polygon of some outline) is a piece, its ends rounded to the
// millimetre. Where two class areas meet, the common border is collected
// twice, once from each side: of two pieces that share an end (within
// DuplicateEndDistance) and differ in value, the one of the higher value
// goes, so the piece of the lower class remains, whose value (its upper
// bound) is the value between the two classes. Pieces whose ends meet
// (within JoinDistance) are then joined into lines: a line grows at both
// ends, each end taking the first piece or earlier line (in their order)
// found there, until nothing meets it; the meeting vertex is kept from both.
//
// Lists in, list out: the class areas (in order) and the border and hole
// polygons of every work-area outline; the lines, each with the ID and the
// upper bound of the class area its first piece came from, in the order in
// which their first pieces were collected (class area by class area, holes
// first, then the outline). A class area of few holes is split into its
// rings by TGeometry::ExtractHoles; with the control's Fast on, one that
// passes more than 64 positions twice (some 32 holes joined in: a hall area
// holding hundreds of rooms) in one walk (ForEachLoop), whose rings come in
// another order: the same lines, in another order. Reports progress (2 for the
// pieces, 15 over the doubles, 10 per visit in the join, 3 at the end) and
// stops at its next test once the control's cancel flag is set: per ring of
// the pieces, per piece in the doubles and the join, and per 64 KB while it
// fills its arrays (L_WorkControl.h); it then answers false, the lines
// incomplete, and what it had made goes to AAbandoned (freed here without
// one).
//
// Cost: O(n) pieces for n class-area vertices, each tested against the
// sides near it through a grid of their bounds (L_RectGrid.h); the doubles
// and the join look only at pieces whose bounds meet, through a grid of the
// pieces' bounds. The pieces are collected on up to Threads threads, in
// runs of class areas taken in their order, so the result does not depend on
// the number of threads.

#include "calc/ContourPass.h"

#include <vector>

class TContourAreaList;
class TGeometry;
class TIsoLineList;

bool MakeClassBorderLines(const TContourAreaList& AAreas, const std::vector<const TGeometry*>& AWalls,
                          const TWorkControl& AControl, TIsoLineList& ALines,
                          TAbandonedWork* AAbandoned = nullptr);

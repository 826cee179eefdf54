#pragma once
// The class areas of one work area made disjoint: each class keeps what no
// higher class covers.
//
// The contouring gives each class the whole region at or above its lower
// value, so the area of a class also covers every higher class; smoothing
// then moves each class's border on its own, so neighbouring classes may
// overlap or leave slivers between them. Here, from the highest class down,
// each class is cut by the union of all classes above it (not only the next
// one up), so that no two classes overlap whatever smoothing did. After the
// cut, three repairs keep the pieces valid polygons that meet exactly:
//  - a piece is cleaned: positions closer than SnapDistance become one (the
//    lowest of them, so that two class areas whose common border passes
//    both take the same), and spikes and repeated positions go; a piece
//    smaller than MinIslandShare of the mean class area (a sliver the
//    clipper's rounding leaves) goes;
//    a ring that touches itself with two outlines side by side is split
//    into polygons of their own;
//  - a small class area (below SmallClassAreaShare of the mean) whose
//    bounds meet those of a higher one with a side near it is cut by it once
//    more (the rounding of the clips may leave them overlapping by a hair);
//    where one of the two is large, only when their common region (the
//    large one read in the small one's rows only) is not far below the
//    least area a cut must take away to be kept;
//  - vertices of different classes closer than SharedVertexDistance take the
//    position of the highest class's vertex, so that where two classes meet,
//    the lower one's border runs exactly along the higher one's.
//
// Lists in, list out: the class areas of one work area (in the order of the
// calculation's list) and the mean area of all class areas of the
// calculation (the measure of a sliver); the disjoint class areas, from the
// highest class down, with their ID and band, in AResult (emptied first).
// Areas whose lower value is not a number are cut by no class: they come
// first, cleaned and kept as the pieces of a cut are (a repeated vertex
// goes, a ring that touches itself is split, one smaller than
// MinIslandShare of the mean goes), and their vertices do not move in the
// repairs. False once the control's cancel flag is set (tested per
// class and per cut); the result is then incomplete, and what the cut had
// made goes to AAbandoned (freed here without one), as does the thread of
// a union of many vertices that polls no flag (waited for without one).
//
// Cost: per class, one union of its pieces, one difference with the
// classes above and one union into them, each O(m log m) in the vertices m
// of the polygons involved; the repairs are O(m log m) through a grid of
// the pieces' bounds and of the vertices. The pieces of a class are united
// one after the other, each with the union of those before it, which costs
// their number times their size; with the control's Fast on, a class of
// more than a few pieces (UnitedOneByOne) unites in one clip those of its
// pieces that meet another (found through a grid of their sides), the
// others staying as they are, and only those of its pieces whose bounds
// meet those of a class area above are cut by them and united into them,
// the others joining them as they are: the same regions, to the rounding
// of a clip.

#include "calc/ContourPass.h"

#include <vector>

class TContourArea;
class TContourAreaList;

bool CutIslands(const std::vector<const TContourArea*>& AAreas, double AMean, const TWorkControl& AControl,
                TContourAreaList& AResult, TAbandonedWork* AAbandoned = nullptr);

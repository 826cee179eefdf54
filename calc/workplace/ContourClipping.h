#pragma once
// The class areas of one work area cut to its outline.
//
// The class areas come from the work area's value mesh, whose border lines
// follow boundary points shifted a few centimetres off the outline's sides,
// and smoothing moves them further: they reach a little beyond the border
// and into the holes (smaller work areas inside, barrier slits). Here each
// class area is intersected with every border polygon of the outline whose
// bounds it meets, and each of those pieces loses, in one clip, what lies in
// the holes of the outline whose bounds meet its own (found through a packed
// box tree; the holes of an outline do not overlap, so they are read
// together); a piece that lies wholly in holes belongs to the work areas
// there and goes.
//
// Lists in, list out: the class areas (in order), the outline's border and
// hole polygons; the pieces come out as new class areas with the ID and band
// of their class area, in the order of the class areas, then of the border
// polygons, then as the clips give them. A class area that meets no border
// polygon gives nothing. Stops at the next area or hole once the cancel flag
// (null: none) is set; the result is then incomplete.
//
// Cost: one intersection per class area and border polygon whose bounds
// meet, and one difference per piece with the holes near it, each
// O(m log m) in the vertices m of the polygons involved (L_PolyClipper.h),
// so the step grows with the vertices, not with pieces times holes (a hall
// area holding hundreds of rooms as holes, each class area of it cut by one
// hole after another, cost the square of their number).

#include <atomic>

class TContourAreaList;
class TGeometryList;

void ClipClassAreas(const TContourAreaList& AAreas, const TGeometryList& ABorder, const TGeometryList& AHoles,
                    TContourAreaList& AResult, const std::atomic<bool>* ACancel);

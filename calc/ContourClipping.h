#pragma once
// The class areas of one work area cut to its outline.
//
// The class areas come from the work area's value mesh, whose border lines
// follow boundary points shifted a few centimetres off the outline's sides,
// and smoothing moves them further: they reach a little beyond the border
// and into the holes (smaller work areas inside, barrier slits). Here each
// class area is intersected, in one clip, with the border polygons of the
// outline whose bounds meet its own, and each piece of it loses, in one
// clip, what lies in the holes of the outline whose bounds meet its own
// (both found through a packed box tree; the border polygons of an outline
// do not overlap, nor do its holes, so each set is read together); a piece
// that lies wholly in holes belongs to the work areas there and goes.
//
// Lists in, list out: the class areas (in order), the outline's border and
// hole polygons; the pieces come out as new class areas with the ID and band
// of their class area, in the order of the class areas, then as the clips
// give them. A class area that meets no border polygon gives nothing. Stops
// at the next area or piece once the control's cancel flag is set, and
// answers false (the result is then incomplete). A clip with thousands of
// vertices near the area (a bay cut by a web of barriers) polls no flag:
// with an AAbandoned it runs through RunAbandonable, and a cancel leaves it
// running on its thread; ABorder and AHoles must then be kept until
// AAbandoned has joined it.
//
// Cost: per class area one intersection with the border polygons near it,
// and per piece one difference with the holes near it, each O(m log m) in
// the vertices m of the polygons involved (L_PolyClipper.h): the step grows
// with the vertices, not with class areas times border polygons or pieces
// times holes (a hall area holding hundreds of rooms as holes, each class
// area of it cut by one hole after another, cost the square of their
// number, as did a bay cut into hundreds of border polygons by barriers).
// The clips read those polygons only in the rows the piece spans
// (TPolyClipper::SetClipNearSubject): a pocket between barriers does not
// pay for the whole bay's border. With the control's Fast off, each clip
// takes all border (hole) polygons and reads them whole: the same pieces.

#include "calc/ContourPass.h"

class TContourAreaList;
class TGeometryList;

bool ClipClassAreas(const TContourAreaList& AAreas, const TGeometryList& ABorder, const TGeometryList& AHoles,
                    const TWorkControl& AControl, TContourAreaList& AResult,
                    TAbandonedWork* AAbandoned = nullptr);

#pragma once
// The class areas of one work area's value mesh: for each class of the
// contour settings whose range is not empty, the regions of the mesh from
// its low value up to the top of the last class, as clockwise polygons of
// three vertices or more, each a class area with the class's index and band,
// in the order of the classes. A class area that is the same polygon as one
// after it (TGeometry::SameAs, to 1e-6) is dropped, so that only the one of
// the highest class stays; a group of triangles that joins no others (a
// pocket closed by barriers) and lies wholly at or above the low values of
// two classes made one after the other is not made for the lower one.
//
// Stops at the next class, and every 256 polygons of the comparison, once
// the control's cancel flag is set, and answers false (the result is then
// incomplete).
//
// Cost: per class one iso-area walk over the mesh; the comparison looks
// only at polygons of as many vertices whose left edges lie within 2e-6 of
// each other (sorted by both).

#include "foundation/L_WorkControl.h"

class TContourAreaList;
class TContourDefinition;
class TTriangleMesh;

bool MakeClassAreas(TTriangleMesh& AMesh, const TContourDefinition& AClasses, const TWorkControl& AControl,
                    TContourAreaList& AResult);

#pragma once
// The contour export: the areas of a contour result as an ESRI shapefile, or
// its lines as a DXF file, written from the lists alone.
//
// Neither asks nor tells the user anything: the caller chooses the file and
// tells the user, and each writer answers whether the file was written and,
// when not, why, in the words the user is told (the caller's message names
// the file). A file that cannot be written leaves the files there before as
// they were: the shapefile set is discarded, the DXF file is replaced
// atomically.

#include <QString>

class TContourAreaList;
class TContourDefinition;
class TIsoLineList;

// What an export answers.
struct TContourExportResult {
    bool Written = false;
    // Why the file was not written; empty when it was.
    QString Cause;
};

// The areas as a polygon shapefile with the Real fields "FROM", "TO" and
// "AREA" (2 decimals: the area's value band and the polygon's area), one
// feature per area in list order. Without areas the set is written with its
// three columns and no feature.
TContourExportResult WriteContourShapeFile(const TContourAreaList& AAreas, const QString& AFilename);

// The lines as a DXF file of release 12: one layer entry per line, in line
// order, except for a line of the same class as the line before it (lines of
// one class that are not adjacent give repeated entries), named after the
// upper value of the line's class in ADefs with two decimals and '.' (a line
// whose class ADefs no longer holds keeps its own value), colour the class
// index; then one 3D polyline per line on its layer, colour the class index,
// thickness 32, every vertex at that upper value as z. No lines: nothing is
// written.
TContourExportResult WriteContourDxfFile(const TIsoLineList& ALines, const TContourDefinition& ADefs,
                                         const QString& AFilename);

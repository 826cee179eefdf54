#pragma once
// Diagnostic shapefiles: intermediate outlines, meshes and points of the
// contour calculation written as numbered shapefiles (01_name, 02_name, ...)
// into a debug folder in the user's cache folder.
//
// Everything here depends on DebugShapesEnabled, which is off: then no
// folder is made, no file written, and every operation returns at once.
// With the switch on, each file has one text field "TEXT" of 40 characters
// (longer texts are cut); files that cannot be written are simply missing
// (their messages go to no one). A file whose name is taken by a link
// replaces the link: nothing is written outside the folder.

#include <QString>

#include <memory>

class TGDI_ShapeFile;
class TGeometry;
class TPointValueList;
class TTriangleMesh;

// The debug switch; off, and set by no code path of the program.
extern bool DebugShapesEnabled;
// Number of the next file; 1 at start and after ResetDebugShapeFiles.
extern int DebugFileNumber;

// The debug folder, ending in '/': "Debug" in the program's folder of the
// user's cache folder, made when first needed (switch on only). Empty when
// it cannot be used (not made, or a symbolic link).
QString DebugShapeFolder();
// Points the debug folder elsewhere (for tests); an empty name restores the
// default.
void SetDebugShapeFolder(const QString& AFolder);
// With the switch on, deletes the numbered .shp, .shx and .dbf files this
// unit writes in the debug folder: regular files of this user only (links
// are neither followed nor removed, other users' files stay);
// in any case the numbering starts again at 1.
void ResetDebugShapeFiles();

enum TDebugShapeType { dstPolygon, dstPolyline, dstPoint };

class TDebugShapeFile {
public:
    // With the switch on, starts the next numbered file: "NN_" + AFilename
    // ("debug_shape" when empty) in the debug folder, of the shape's type.
    TDebugShapeFile(const QString& AFilename, TDebugShapeType AShape);
    // Completes the file (a file without items is removed).
    ~TDebugShapeFile();
    TDebugShapeFile(const TDebugShapeFile&) = delete;
    TDebugShapeFile& operator=(const TDebugShapeFile&) = delete;

    // Each returns false when nothing could be written (always with the
    // switch off).
    // One polygon per triangle, z the corner values, TEXT "Tri_" + record number.
    bool AddMesh(const TTriangleMesh& AMesh);
    // A copy of AGeo when it has vertices.
    bool AddItem(const TGeometry* AGeo, const QString& AText);
    bool AddPoint(double X, double Y, const QString& AText);
    // One point per list entry, z its value, TEXT its index.
    bool AddPointValues(const TPointValueList& aPVL);
    // Completes the file; false when it could not be saved.
    bool Close();

    static void SaveMesh(const QString& AFilename, const TTriangleMesh& AMesh);
    static void SavePointValueList(const QString& AFilename, const TPointValueList& aPVL);
    // The switch; when on, dsf is a new file.
    static bool New(const QString& AFilename, TDebugShapeType AShape, std::unique_ptr<TDebugShapeFile>& dsf);

private:
    bool WriteItem(const QString& AText);

    std::unique_ptr<TGDI_ShapeFile> FFile;
};

#pragma once
// The DXF writer of the contour export: an ASCII DXF file of release 12
// ("AC1009") with a header section, a tables section holding one layer table,
// and an entities section of 3D polylines made of vertices.
//
// The lines of the file are collected in memory and written by Save, which
// replaces the file atomically and raises when it cannot: an existing file
// stays as it was unless the whole new one is in place. Nothing is written
// when no file name is set (the user cancelled the save dialog), and nothing
// is ever written on destruction.
//
// Real numbers are written with two decimals and '.' as decimal separator
// whatever the user's locale; no process-wide number setting is touched, so
// other threads formatting numbers meanwhile are not affected.
//
// The caller's order: set the file name (the save dialog is the caller's,
// with DxfFileFilter and DxfDefaultSuffix), DXFheader, DXFbeginlayertable,
// DXFlayertable per layer, DXFeindelayertable, DXFbeginentities, per polyline
// DXFstartpoly, DXFnextpoly per vertex and DXFendpoly, DXFendentities, Save.
// The order is not checked.

#include <QString>
#include <QStringList>

// The save dialog's filter and default extension for DXF files.
inline constexpr const char* DxfFileFilter = "AutoCAD filer (*.dxf *.DXF)";
inline constexpr const char* DxfDefaultSuffix = "dxf";

class TDxfExporter {
public:
    TDxfExporter() = default;
    TDxfExporter(const TDxfExporter&) = delete;
    TDxfExporter& operator=(const TDxfExporter&) = delete;

    // The file Save writes; empty (the default) writes nothing.
    const QString& FileName() const { return FFilename; }
    void SetFileName(const QString& AFileName) { FFilename = AFileName; }

    // The lines collected so far, without line ends.
    const QStringList& Lines() const { return FFile; }

    // The HEADER section: version, insertion base, extents and limits of the
    // drawing (x1, y1) - (x2, y2), and the fixed drawing settings.
    void DXFheader(double x1, double y1, double x2, double y2);
    // The start of the tables section and its line type table, which holds
    // every line type the file uses (a layer's or a vertex's, "CONTINUOUS"
    // always): an entry is added there when a line type is first used.
    void DXFbegintables();
    void DXFendtables();
    // DXFbegintables and the start of the layer table.
    void DXFbeginlayertable();
    // One layer: its name ("." and "," become "_"), line type ("CONTINUOUS"
    // when empty) and colour index (kleur + 1, within 1..255).
    void DXFlayertable(const QString& naam, const QString& ltype, int kleur);
    // The end of the layer table and DXFendtables.
    void DXFeindelayertable();
    void DXFbeginentities();
    // Starts a polyline; its vertices take the layer, line type, colour and
    // thickness given here (no thickness group when it is negative).
    void DXFstartpoly(const QString& Layer, const QString& LineType, int Color, int Thickness);
    // One vertex of the current polyline. Raises EConvertError for a
    // coordinate that is not a finite number (no reader could read it back).
    void DXFnextpoly(double x, double y, double z);
    void DXFendpoly();
    // The end of the entities section and of the file.
    void DXFendentities();

    // Writes the lines to FileName, each ended by CR LF, in 8-bit text
    // (characters above 255 become "?"), and puts the file in place of any
    // existing one. False, writing nothing, when no file name is set. Raises
    // EFCreateError or EWriteError naming the file and the cause; the
    // existing file is then left unchanged.
    bool Save() const;
    // The bytes Save writes.
    QByteArray FileBytes() const;

private:
    void Group(int Code, const QString& Value);
    void Group(int Code, const char* Value);
    void IntGroup(int Code, int Value);
    void RealGroup(int Code, double Value);
    void LayerGroup();
    void LineTypeGroup();
    void ColorGroup(int Color);
    // Makes sure the line type table has an entry for ALineType.
    void UseLineType(const QString& ALineType);
    void AddLineTypeEntry(const QString& ALineType);

    QString FFilename;
    QStringList FFile;
    QString FCurrentLayer;
    int FCurrentColor = 0;
    QString FCurrentLineType;
    double FCurrentThickness = 0;
    // The line types with an entry, and where the next entry goes (the
    // table's end) and the table's entry count stands; -1 before the table.
    QStringList FLineTypes;
    int FLineTypeTableEnd = -1;
    int FLineTypeCountAt = -1;
};

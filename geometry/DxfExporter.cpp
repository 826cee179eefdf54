/*
 * Builds a DXF drawing in memory as a list of lines, each group being a code line followed by a
 * value line, and turns it into bytes with CR LF endings. Callers produce the header, the tables
 * (line types and layers) and POLYLINE entities with their VERTEX records in file order; line-type
 * names seen before DXFbegintables are collected and written when the LTYPE table opens, and names
 * first seen later are spliced into that table by line index. Save writes all lines at once and
 * throws EWriteError when the write comes up short.
 */
#include "geometry/DxfExporter.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_Strings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <initializer_list>

namespace {

// A string value on one line: a line break or other control character in it
// would shift every later group code, so each becomes "_".
QString OneLine(QString S)
{
    for (QChar& C : S) {
        // Example: "a\nb" becomes "a_b".
        if (C.unicode() < 0x20 || C.unicode() == 0x7F)
            C = QLatin1Char('_');
    }
    return S;
}

// DXF names may contain neither "." nor ",".
QString DxfName(QString S)
{
    S.replace(QLatin1Char('.'), QLatin1Char('_'));
    S.replace(QLatin1Char(','), QLatin1Char('_'));
    return S;
}

// The dash pattern of the common line types (in drawing units: dashes
// positive, gaps negative, dots 0); any other line type is drawn solid.
struct TLineTypePattern {
    const char* Name;
    const char* Description;
    std::initializer_list<double> Elements;
};

const TLineTypePattern LineTypePatterns[] = {
    {"CONTINUOUS", "Solid line", {}},
    {"DASHED", "__ __ __ __ __", {0.5, -0.25}},
    {"HIDDEN", "_ _ _ _ _ _ _", {0.25, -0.125}},
    {"CENTER", "____ _ ____ _", {1.25, -0.25, 0.25, -0.25}},
    {"DASHDOT", "__ . __ . __ .", {0.5, -0.25, 0.0, -0.25}},
    {"DOT", ". . . . . . .", {0.0, -0.25}},
    {"DOTTED", ". . . . . . .", {0.0, -0.25}},
    {"PHANTOM", "_____ _ _ _____", {1.25, -0.25, 0.25, -0.25, 0.25, -0.25}},
    {"DIVIDE", "____ . . ____", {0.5, -0.25, 0.0, -0.25, 0.0, -0.25}},
    {"BORDER", "__ __ . __ __ .", {0.5, -0.25, 0.5, -0.25, 0.0, -0.25}},
};

QString LineTypeName(const QString& ALineType)
{
    // An empty line type means solid.
    return ALineType.isEmpty() ? QStringLiteral("CONTINUOUS") : OneLine(ALineType);
}

} // namespace

void TDxfExporter::Group(int Code, const QString& Value)
{
    FFile.append(QString::number(Code));
    FFile.append(OneLine(Value));
}

void TDxfExporter::Group(int Code, const char* Value)
{
    Group(Code, QString::fromLatin1(Value));
}

void TDxfExporter::IntGroup(int Code, int Value)
{
    Group(Code, QString::number(Value));
}

void TDxfExporter::RealGroup(int Code, double Value)
{
    if (!std::isfinite(Value))
        throw EConvertError(QStringLiteral("TDxfExporter - %1 is not a valid DXF number (group %2)")
                                .arg(QString::number(Value))
                                .arg(Code));
    // Always '.', whatever the locale: FloatToStrFixed depends on none.
    Group(Code, FloatToStrFixed(Value, 2));
}

void TDxfExporter::LayerGroup()
{
    // Layer "0" is used when no layer is set.
    Group(8, FCurrentLayer.isEmpty() ? QStringLiteral("0") : DxfName(FCurrentLayer));
}

void TDxfExporter::LineTypeGroup()
{
    // Registering the name first means every line type a vertex uses gets an LTYPE entry.
    UseLineType(FCurrentLineType);
    Group(6, LineTypeName(FCurrentLineType));
}

void TDxfExporter::UseLineType(const QString& ALineType)
{
    const QString Name = LineTypeName(ALineType);
    // Names are compared case-insensitively, so "dashed" after "DASHED" adds no entry.
    if (FLineTypes.contains(Name, Qt::CaseInsensitive))
        return;
    FLineTypes.append(Name);
    // Before the tables are begun the name is only remembered; DXFbegintables writes its entry.
    if (FLineTypeTableEnd >= 0)
        AddLineTypeEntry(Name);
}

void TDxfExporter::AddLineTypeEntry(const QString& ALineType)
{
    // The entry is made at the end of the lines and moved into the table.
    const int From = int(FFile.size());
    const TLineTypePattern* Pattern = nullptr;
    for (const TLineTypePattern& P : LineTypePatterns)
        if (ALineType.compare(QLatin1String(P.Name), Qt::CaseInsensitive) == 0)
            Pattern = &P;
    // The pattern length is the sum of absolute element lengths: DASHED gives 0.5 + 0.25 = 0.75.
    double Total = 0;
    if (Pattern != nullptr)
        for (const double E : Pattern->Elements)
            Total += std::fabs(E);
    Group(0, "LTYPE");
    Group(2, ALineType);
    IntGroup(70, 0);
    Group(3, Pattern != nullptr ? QString::fromLatin1(Pattern->Description) : QStringLiteral("Solid line"));
    IntGroup(72, 65);
    IntGroup(73, Pattern != nullptr ? int(Pattern->Elements.size()) : 0);
    Group(40, QString::number(Total, 'f', 4));
    if (Pattern != nullptr)
        for (const double E : Pattern->Elements)
            Group(49, QString::number(E, 'f', 4));
    // Entry is the lines just appended; they are cut off the end and inserted in order at
    // FLineTypeTableEnd, before ENDTAB, which then moves past them.
    const QStringList Entry = FFile.mid(From);
    FFile.erase(FFile.begin() + From, FFile.end());
    for (int i = 0; i < Entry.size(); ++i)
        FFile.insert(FLineTypeTableEnd + i, Entry[i]);
    FLineTypeTableEnd += int(Entry.size());
    // The LTYPE table's count value is rewritten with the number of names known so far.
    FFile[FLineTypeCountAt] = QString::number(FLineTypes.size());
}

void TDxfExporter::ColorGroup(int Color)
{
    // Colour c is index c + 1; 0 (by block) and 256 (by layer) are not used.
    const long long Index = static_cast<long long>(Color) + 1;
    // long long keeps INT_MAX + 1 from overflowing; e.g. 0 gives 1, 300 is capped to 255, -5 gives
    // -4 and is raised to 1.
    IntGroup(62, int(std::clamp<long long>(Index, 1, 255)));
}

void TDxfExporter::DXFheader(double x1, double y1, double x2, double y2)
{
    Group(0, "SECTION");
    Group(2, "HEADER");
    Group(9, "$ACADVER");
    Group(1, "AC1009");
    Group(9, "$INSBASE");
    RealGroup(10, 0);
    RealGroup(20, 0);
    RealGroup(30, 0);
    Group(9, "$EXTMIN");
    RealGroup(10, x1);
    RealGroup(20, y1);
    RealGroup(30, 0);
    Group(9, "$EXTMAX");
    RealGroup(10, x2);
    RealGroup(20, y2);
    RealGroup(30, 0);
    Group(9, "$LIMMIN");
    RealGroup(10, x1);
    RealGroup(20, y1);
    Group(9, "$LIMMAX");
    RealGroup(10, x2);
    RealGroup(20, y2);
    Group(9, "$ORTHOMODE");
    IntGroup(70, 1);
    Group(9, "$REGENMODE");
    IntGroup(70, 1);
    Group(9, "$MIRRTEXT");
    IntGroup(70, 1);
    Group(9, "$DIMSCALE");
    RealGroup(40, 1);
    Group(9, "$ANGBASE");
    RealGroup(50, 0);
    Group(9, "$ANGDIR");
    IntGroup(70, 0);
    Group(9, "$AUNITS");
    IntGroup(70, 0);
    Group(9, "$CECOLOR");
    IntGroup(62, 256);
    Group(9, "$LIMCHECK");
    IntGroup(70, 1);
    Group(0, "ENDSEC");
}

void TDxfExporter::DXFbegintables()
{
    Group(0, "SECTION");
    Group(2, "TABLES");
    // A second call, as from DXFbeginlayertable after an earlier one, opens a section without
    // another LTYPE table.
    if (FLineTypeTableEnd >= 0)
        return;
    Group(0, "TABLE");
    Group(2, "LTYPE");
    IntGroup(70, 0);
    // Index of the value line of group 70, the table's entry count, rewritten by each
    // AddLineTypeEntry.
    FLineTypeCountAt = int(FFile.size()) - 1;
    Group(0, "ENDTAB");
    // Index of ENDTAB's code line; entries are inserted there, ahead of ENDTAB.
    FLineTypeTableEnd = int(FFile.size()) - 2;
    if (!FLineTypes.contains(QStringLiteral("CONTINUOUS"), Qt::CaseInsensitive))
        FLineTypes.prepend(QStringLiteral("CONTINUOUS"));
    // Iterates a copy of the names; CONTINUOUS comes first when it was not already among them.
    for (const QString& Name : QStringList(FLineTypes))
        AddLineTypeEntry(Name);
}

void TDxfExporter::DXFendtables()
{
    Group(0, "ENDSEC");
}

void TDxfExporter::DXFbeginlayertable()
{
    DXFbegintables();
    Group(0, "TABLE");
    Group(2, "LAYER");
    IntGroup(70, 0);
}

void TDxfExporter::DXFlayertable(const QString& naam, const QString& ltype, int kleur)
{
    Group(0, "LAYER");
    Group(2, DxfName(naam));
    IntGroup(70, 0);
    UseLineType(ltype);
    Group(6, LineTypeName(ltype));
    ColorGroup(kleur);
}

void TDxfExporter::DXFeindelayertable()
{
    Group(0, "ENDTAB");
    DXFendtables();
}

void TDxfExporter::DXFbeginentities()
{
    Group(0, "SECTION");
    Group(2, "ENTITIES");
}

void TDxfExporter::DXFstartpoly(const QString& Layer, const QString& LineType, int Color, int Thickness)
{
    FCurrentLayer = Layer;
    FCurrentLineType = LineType;
    FCurrentColor = Color;
    FCurrentThickness = Thickness;
    Group(0, "POLYLINE");
    LayerGroup();
    // Group 66 set to 1 says vertices follow; the POLYLINE ends at DXFendpoly's SEQEND.
    IntGroup(66, 1);
    IntGroup(70, 0);
}

void TDxfExporter::DXFnextpoly(double x, double y, double z)
{
    Group(0, "VERTEX");
    LayerGroup();
    LineTypeGroup();
    ColorGroup(FCurrentColor);
    IntGroup(70, 0);
    // A negative thickness leaves out group 39.
    if (FCurrentThickness >= 0)
        RealGroup(39, FCurrentThickness);
    RealGroup(10, x);
    RealGroup(20, y);
    RealGroup(30, z);
}

void TDxfExporter::DXFendpoly()
{
    Group(0, "SEQEND");
}

void TDxfExporter::DXFendentities()
{
    Group(0, "ENDSEC");
    Group(0, "EOF");
}

QByteArray TDxfExporter::FileBytes() const
{
    QByteArray Bytes;
    QByteArray Line;
    for (const QString& S : FFile) {
        // Each line is converted by UnicodeToAnsi and ended with CR LF.
        UnicodeToAnsi(S, Line);
        Bytes += Line;
        Bytes += "\r\n";
    }
    return Bytes;
}

bool TDxfExporter::Save() const
{
    if (FFilename.isEmpty())
        return false;
    const QByteArray Bytes = FileBytes();
    TAtomicFileStream File(FFilename, false);
    // errno is cleared so a value left over from earlier calls is not reported as the reason.
    errno = 0;
    if (File.write(Bytes) != Bytes.size()) {
        QString Reason = File.errorString();
        // When the stream gives no useful text the system error text for errno is used.
        if (Reason.isEmpty() || Reason == QLatin1String("Unknown error"))
            Reason = ErrnoText(errno);
        throw EWriteError(QStringLiteral("Filen \"%1\" kan inte sparas. %2").arg(FFilename, Reason));
    }
    // Commit is reached only after the whole buffer was written; a throw above skips it.
    File.Commit();
    return true;
}

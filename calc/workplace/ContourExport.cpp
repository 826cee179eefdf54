/*
 * Writes contour results to files. The class areas become a polygon shapefile with three float
 * columns, and the iso-lines become a DXF with one layer entry per run of lines of one class. Each
 * writer catches std::exception and returns a TContourExportResult that holds either success or
 * the cause text. The shapefile writer discards its partly written set on every failure. Its
 * fields are created and handed to the record before OpenWrite, and their values are set for each
 * area before each WriteItem.
 */
#include "calc/workplace/ContourExport.h"

#include "calc/ContourClassDefinitions.h"
#include "calc/ContourDataLists.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_GDIFactory.h"
#include "foundation/L_ProgressInterface.h"
#include "geometry/DxfExporter.h"
#include "geometry/L_GDI_ShapeFile.h"
#include "geometry/L_GeoInfo.h"

#include <QStringList>

#include <algorithm>
#include <memory>

TContourExportResult WriteContourShapeFile(const TContourAreaList& AAreas, const QString& AFilename)
{
    std::unique_ptr<TGDI_ShapeFile> File = TGDI_ShapeFile::CreateShapeFile(AFilename);
    // Without areas the set holds its three columns and no row.
    File->SetKeepEmpty(true);
    QStringList Errors;
    // The file reports its errors through its progress hook; collecting them lets a failure give
    // the file's own cause in place of the text passed to Failed.
    File->Progress()->OnMessage = [&Errors](const QString& Msg, TProgressMessageType Type) {
        if (Type == pmtError)
            Errors << Msg;
    };
    // Every failure, a false return or a thrown exception, goes through here, so the partly
    // written set is always discarded.
    auto Failed = [&](const QString& ACause) {
        File->Discard();
        return TContourExportResult{false, Errors.isEmpty() ? ACause : Errors.join(QLatin1Char('\n'))};
    };
    TGDIRecord& Attributes = *File->Attributes();
    // The record owns the fields after AddField; Fields keeps plain pointers to them so each row's
    // values can be set.
    TGDIField* Fields[3];
    const QString Names[3] = {QStringLiteral("FROM"), QStringLiteral("TO"), QStringLiteral("AREA")};
    for (int i = 0; i < 3; ++i) {
        auto Field = CreateFloatField(Names[i], Names[i], Names[i], 0, 2, gftNormal);
        Fields[i] = Field.get();
        Attributes.AddField(std::move(Field));
    }
    try {
        if (!File->OpenWrite(stPolygon))
            return Failed(QStringLiteral("filerna kunde inte skapas"));
        for (int i = 0; i < AAreas.Count(); ++i) {
            TContourArea* A = AAreas.Areas(i);
            File->Geometry().Clear();
            File->Geometry().Assign(A->Contour());
            Fields[0]->SetAsFloat(A->FromVal());
            Fields[1]->SetAsFloat(A->ToVal());
            // AREA is the polygon's own area from its geometry, while FROM and TO are the class
            // band.
            Fields[2]->SetAsFloat(A->Contour().Area());
            if (!File->WriteItem())
                return Failed(QStringLiteral("ett område kunde inte skrivas"));
        }
        if (!File->Close())
            return Failed(QStringLiteral("filerna kunde inte slutföras"));
    } catch (const std::exception& E) {
        return Failed(ExceptionMessage(E));
    }
    return {true, QString()};
}

TContourExportResult WriteContourDxfFile(const TIsoLineList& ALines, const TContourDefinition& ADefs,
                                         const QString& AFilename)
{
    if (ALines.Count() == 0)
        return {false, QStringLiteral("det finns inga konturlinjer")};
    // The upper value of the line's class; a line of a class that is no
    // longer defined keeps its own value.
    auto High = [&](const TIsoLine* L) {
        // A class ID outside 0 .. ADefs.Count() - 1, for example 5 with three classes or any
        // negative ID, takes the line's own value.
        return L->ID() >= 0 && L->ID() < ADefs.Count() ? ADefs.ContourClass(L->ID())->HighValue() : L->Value();
    };
    auto LayerName = [&](const TIsoLine* L) { return QString::number(High(L), 'f', 2); };
    try {
        TDxfExporter Dxf;
        Dxf.SetFileName(AFilename);
        // The header extent is the union of all lines' bounds, seeded with the first line, which
        // the empty check above guarantees.
        TRRect B = ALines.Lines(0)->Line().Bounds();
        for (int i = 1; i < ALines.Count(); ++i) {
            const TRRect R = ALines.Lines(i)->Line().Bounds();
            B = {std::min(B.x1, R.x1), std::min(B.y1, R.y1), std::max(B.x2, R.x2), std::max(B.y2, R.y2)};
        }
        Dxf.DXFheader(B.x1, B.y1, B.x2, B.y2);
        Dxf.DXFbeginlayertable();
        for (int i = 0; i < ALines.Count(); ++i) {
            const TIsoLine* L = ALines.Lines(i);
            // Only the line before is compared: IDs 1, 1, 2, 1 give layer entries for 1, 2 and 1.
            if (i > 0 && ALines.Lines(i - 1)->ID() == L->ID())
                continue;
            Dxf.DXFlayertable(LayerName(L), QStringLiteral("CONTINUOUS"), L->ID());
        }
        Dxf.DXFeindelayertable();
        Dxf.DXFbeginentities();
        for (int i = 0; i < ALines.Count(); ++i) {
            const TIsoLine* L = ALines.Lines(i);
            // H gives both the layer name and the z of every vertex, so a line lies at its class's
            // upper value.
            const double H = High(L);
            Dxf.DXFstartpoly(LayerName(L), QString(), L->ID(), 32);
            const TGeometry& G = L->Line();
            for (int k = 0; k < G.Count(); ++k)
                Dxf.DXFnextpoly(G.X(k), G.Y(k), H);
            Dxf.DXFendpoly();
        }
        Dxf.DXFendentities();
        if (!Dxf.Save())
            return {false, QStringLiteral("inget filnamn")};
    } catch (const std::exception& E) {
        return {false, ExceptionMessage(E)};
    }
    return {true, QString()};
}

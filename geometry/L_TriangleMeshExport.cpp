// Export of a triangle mesh as a shapefile.
#include "geometry/L_TriangleMesh.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_GDIFactory.h"
#include "geometry/L_GDI_ShapeFile.h"
#include "geometry/L_GeoInfo.h"

bool TTriangleMesh::SaveToShapeFile(const QString& AFile)
{
    Pack();
    std::unique_ptr<TGDI_ShapeFile> File = TGDI_ShapeFile::CreateShapeFile(AFile);
    File->Progress()->SetSubscriber(FProgress.get());
    TGDIRecord& Attributes = *File->Attributes();
    TGDIField* Fields[3];
    const QString Names[3] = {QStringLiteral("V1"), QStringLiteral("V2"), QStringLiteral("V3")};
    for (int i = 0; i < 3; ++i) {
        auto Field = CreateBoundedFloatField(Names[i], Names[i], Names[i], -1e9, 1e9, 0, 4, gftNormal);
        Fields[i] = Field.get();
        Attributes.AddField(std::move(Field));
    }
    if (!File->OpenWrite(stPolygonZ))
        return false;
    // All or nothing: a triangle that cannot be written (a corner value its
    // field cannot take, a refused item) leaves the previous files as they
    // were.
    TGeometry& Geo = File->Geometry();
    try {
        for (const TTriangle* Tri : *this) {
            Geo.Clear();
            const TPointValue* Corners[3] = {Tri->P1, Tri->P2, Tri->P3};
            for (int i = 0; i < 3; ++i) {
                Geo.Add(Corners[i]->X(), Corners[i]->Y(), Corners[i]->Value(), NoGroundLevel);
                Fields[i]->SetAsFloat(Corners[i]->Value());
            }
            if (!File->WriteItem()) {
                File->Discard();
                return false;
            }
        }
    } catch (const std::exception& E) {
        File->Progress()->ShowMessage(
            QStringLiteral("Triangelnätet sparades inte i \"%1\": %2").arg(AFile, ExceptionMessage(E)), pmtError);
        File->Discard();
        return false;
    }
    return File->Close();
}

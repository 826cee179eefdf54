/*
 * Writes diagnostic shapefiles, each named after a running number of two or more digits, into a
 * debug folder, and does nothing while DebugShapesEnabled is false. The folder comes from
 * SetDebugShapeFolder or the user's cache location, is refused when it is a symbolic link and made
 * when missing; ResetDebugShapeFiles clears matching files of the current user and restarts the
 * numbering. TDebugShapeFile wraps one TGDI_ShapeFile with a single TEXT field: each Add method
 * fills the shape file's geometry and writes one record through WriteItem.
 */
#include "geometry/DebugShapeFile.h"

#include "foundation/L_GDIFactory.h"
#include "foundation/L_ProgramInfo.h"
#include "geometry/L_GDI_ShapeFile.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_PointValues.h"
#include "geometry/L_TriangleMesh.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

bool DebugShapesEnabled = false;
int DebugFileNumber = 1;

namespace {

QString& FolderOverride()
{
    static QString Folder;
    return Folder;
}

// Characters of the "TEXT" field.
constexpr int TextLength = 40;

// A regular file of this user's own (a link is not followed).
bool IsOwnFile(const QString& APath)
{
    struct stat St {};
    // lstat describes a link itself, so a link is neither regular nor counted as own; geteuid is
    // the effective user of this process.
    return ::lstat(QFile::encodeName(APath).constData(), &St) == 0 && S_ISREG(St.st_mode) && St.st_uid == ::geteuid();
}

QString WithSlash(const QString& AFolder)
{
    return AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

} // namespace

QString DebugShapeFolder()
{
    QString Folder = FolderOverride();
    if (Folder.isEmpty()) {
        const QString Cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (Cache.isEmpty())
            return QString();
        const QString Program = ProgramName.isEmpty() ? QStringLiteral("quirnhollow") : ProgramName;
        Folder = WithSlash(Cache) + Program + QStringLiteral("/Debug");
    }
    Folder = WithSlash(Folder);
    // A link could take the files (and the reset) anywhere: it is not used.
    const QFileInfo Info(Folder.chopped(1));
    if (Info.isSymLink())
        return QString();
    if (!Info.isDir() && !QDir().mkpath(Folder))
        return QString();
    return Folder;
}

void SetDebugShapeFolder(const QString& AFolder)
{
    FolderOverride() = AFolder;
}

void ResetDebugShapeFiles()
{
    DebugFileNumber = 1;
    if (!DebugShapesEnabled)
        return;
    const QString Folder = DebugShapeFolder();
    if (Folder.isEmpty())
        return;
    // Only names like "01_outline.shp" (two or more digits, an underscore, a shapefile extension)
    // are removed; other files stay.
    static const QRegularExpression Ours(QStringLiteral("^[0-9]{2,}_.+\\.(shp|shx|dbf)$"));
    QDirIterator It(Folder, QDir::Files | QDir::Hidden | QDir::System);
    while (It.hasNext()) {
        It.next();
        const QFileInfo Entry = It.fileInfo();
        if (IsOwnFile(Entry.filePath()) && Ours.match(Entry.fileName()).hasMatch())
            QFile::remove(Entry.filePath());
    }
}

TDebugShapeFile::TDebugShapeFile(const QString& AFilename, TDebugShapeType AShape)
{
    if (!DebugShapesEnabled)
        return;
    const QString Folder = DebugShapeFolder();
    // The number is used up even when no folder is available: 1 gives "01_", 123 gives "123_".
    const QString Prefix = QStringLiteral("%1_").arg(DebugFileNumber, 2, 10, QLatin1Char('0'));
    ++DebugFileNumber;
    if (Folder.isEmpty())
        return;
    const QString Name = AFilename.isEmpty() ? QStringLiteral("debug_shape") : AFilename;
    FFile = TGDI_ShapeFile::CreateShapeFile(Folder + Prefix + Name);
    const QString Text = QStringLiteral("TEXT");
    FFile->Attributes()->AddField(CreateStringField(Text, Text, Text, TextLength, QString(), gftNormal));
    // Indexed by TDebugShapeType, whose order dstPolygon, dstPolyline, dstPoint matches this
    // array.
    static constexpr TShapeFileType Types[] = {stPolygonZ, stPolyLineZ, stPointZ};
    FFile->OpenWrite(Types[AShape]);
}

TDebugShapeFile::~TDebugShapeFile() = default;

bool TDebugShapeFile::Close()
{
    return FFile && FFile->Close();
}

// Callers check FFile first; the text goes into field 0, the only field, and the current geometry
// is written as one record.
bool TDebugShapeFile::WriteItem(const QString& AText)
{
    // A longer text is cut to the field.
    FFile->Attributes()->Fields(0)->SetAsText(AText.left(TextLength));
    return FFile->WriteItem();
}

bool TDebugShapeFile::AddMesh(const TTriangleMesh& AMesh)
{
    if (!FFile)
        return false;
    bool Ok = true;
    TGeometry& Geo = FFile->Geometry();
    for (const TTriangleMesh::TTriangle* Tri : AMesh) {
        Geo.Clear();
        for (const TPointValue* P : Tri->Points())
            Geo.Add(P->X(), P->Y(), P->Value(), NoGroundLevel);
        // WriteItem runs before && so every triangle is still tried after a failure; the label
        // uses the count before this write, e.g. 3 records give "Tri_4".
        Ok = WriteItem(QStringLiteral("Tri_%1").arg(FFile->RecordCount() + 1)) && Ok;
    }
    return Ok;
}

bool TDebugShapeFile::AddItem(const TGeometry* AGeo, const QString& AText)
{
    // An empty or null geometry writes nothing and returns false.
    if (!FFile || AGeo == nullptr || AGeo->Count() == 0)
        return false;
    FFile->Geometry().Assign(AGeo);
    return WriteItem(AText);
}

bool TDebugShapeFile::AddPoint(double X, double Y, const QString& AText)
{
    if (!FFile)
        return false;
    FFile->Geometry().Clear();
    FFile->Geometry().Add(X, Y, 0, NoGroundLevel);
    return WriteItem(AText);
}

bool TDebugShapeFile::AddPointValues(const TPointValueList& aPVL)
{
    if (!FFile)
        return false;
    bool Ok = true;
    TGeometry& Geo = FFile->Geometry();
    for (int i = 0; i < aPVL.Count(); ++i) {
        const TPointValue* P = aPVL[i];
        Geo.Clear();
        Geo.Add(P->X(), P->Y(), P->Value(), NoGroundLevel);
        Ok = WriteItem(QString::number(i)) && Ok;
    }
    return Ok;
}

void TDebugShapeFile::SaveMesh(const QString& AFilename, const TTriangleMesh& AMesh)
{
    if (!DebugShapesEnabled)
        return;
    // A local file, completed when it goes out of scope at the end of this function.
    TDebugShapeFile File(AFilename, dstPolygon);
    File.AddMesh(AMesh);
}

void TDebugShapeFile::SavePointValueList(const QString& AFilename, const TPointValueList& aPVL)
{
    if (!DebugShapesEnabled)
        return;
    TDebugShapeFile File(AFilename, dstPoint);
    File.AddPointValues(aPVL);
}

bool TDebugShapeFile::New(const QString& AFilename, TDebugShapeType AShape, std::unique_ptr<TDebugShapeFile>& dsf)
{
    if (!DebugShapesEnabled)
        return false;
    // dsf is left untouched when the switch is off.
    dsf = std::make_unique<TDebugShapeFile>(AFilename, AShape);
    return true;
}

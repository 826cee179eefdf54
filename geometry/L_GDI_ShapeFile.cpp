/*
 * Reads and writes shapefile sets: a .shp of geometry records, a .shx index of record offsets and
 * lengths, and a .dbf attribute table handled by the DBF object. Writing runs OpenWrite, then one
 * WriteItem per FGeometry, then Close. Close rewrites the .shp header with the final length and
 * bounds, saves the index and commits all three streams together, and WriteItem starts a new
 * numbered volume once a size limit is passed. Reading runs OpenRead, ReadFirstItem, then
 * ReadNextItem. Each item is one point record or one part of a polyline or polygon record, parsed
 * by TPolyInfo, and every part of a record shares that record's attribute row. File lengths and
 * offsets are stored as counts of 16-bit words, so byte counts are halved on write and doubled on
 * read.
 */
#include "geometry/L_GDI_ShapeFile.h"

#include "foundation/L_BufferedStream.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_MultiPartMerger.h"
#include "geometry/L_PolygonRings.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unistd.h>

namespace {

// Pairs the numeric shape type code used in the files with a display name.
struct TTypeInfo {
    std::int32_t Code;
    const char* Name;
};

// In the order of TShapeFileType.
constexpr TTypeInfo TypeInfos[] = {
    {0, "Null Shape"}, {1, "Point"},         {3, "Polyline"},      {5, "Polygon"},       {8, "Multi-Point"},
    {11, "PointZ"},    {13, "PolylineZ"},    {15, "PolygonZ"},     {18, "Multi-PointZ"}, {21, "PointM"},
    {23, "PolylineM"}, {25, "PolygonM"},     {28, "Multi-PointM"}, {31, "Multi-Patch"},
};

// Little- and big-endian numbers into a byte buffer, at a running position.
class TByteWriter {
public:
    // No bounds are checked; the caller sizes the buffer beforehand, as ToBytes and the record
    // writers do.
    explicit TByteWriter(char* AData) : FData(AData) {}
    void LE32(std::int32_t V)
    {
        // Writes through a char pointer, so the target need not be aligned.
        qToLittleEndian<qint32>(V, FData + FPos);
        FPos += 4;
    }
    void BE32(std::int32_t V)
    {
        qToBigEndian<qint32>(V, FData + FPos);
        FPos += 4;
    }
    // Doubles are always little-endian in these files.
    void D(double V)
    {
        qToLittleEndian<double>(V, FData + FPos);
        FPos += 8;
    }
    // 32 bytes in the file's box order: XMin, YMin, XMax, YMax.
    void Box(const TBounds& B)
    {
        D(B.XMin);
        D(B.YMin);
        D(B.XMax);
        D(B.YMax);
    }
    // The number of bytes written so far.
    qint64 Pos() const { return FPos; }

private:
    char* FData;
    qint64 FPos = 0;
};

// Reads numbers from a buffer whose size the caller has checked.
inline std::int32_t LE32At(const char* P)
{
    return qFromLittleEndian<qint32>(P);
}
inline std::int32_t BE32At(const char* P)
{
    return qFromBigEndian<qint32>(P);
}
inline double DAt(const char* P)
{
    return qFromLittleEndian<double>(P);
}

// Only the file name part is searched, so dots in directory names are left alone. For
// "/data/roads.v2.shp" the name "roads.v2.shp" has its last dot at 8, so 12 - 8 = 4 characters are
// cut, giving "/data/roads.v2". A name with no dot, or whose only dot is its first character,
// comes back unchanged.
QString WithoutExtension(const QString& AFilename)
{
    const QFileInfo Info(AFilename);
    const QString Name = Info.fileName();
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    if (Dot <= 0)
        return AFilename;
    return AFilename.left(AFilename.size() - (Name.size() - Dot));
}

// On the first merge the incoming range is taken as it is, so the targets need no sentinel start
// values; after that they only widen.
void MergeRange(double& AMin, double& AMax, double BMin, double BMax, bool bFirst)
{
    if (bFirst) {
        AMin = BMin;
        AMax = BMax;
    } else {
        AMin = std::min(AMin, BMin);
        AMax = std::max(AMax, BMax);
    }
}

} // namespace

// --- shape types ----------------------------------------------------------------------

std::int32_t ShapeTypeCode(TShapeFileType AType)
{
    // Indexes TypeInfos by the enum value, so the enum order and the table order must stay the
    // same.
    return TypeInfos[AType].Code;
}

// An unknown code gives stNullShape, which is not among the supported types that OpenRead accepts.
TShapeFileType ShapeTypeFromCode(std::int32_t ACode)
{
    for (std::size_t i = 0; i < std::size(TypeInfos); ++i)
        if (TypeInfos[i].Code == ACode)
            return TShapeFileType(i);
    return stNullShape;
}

QString ShapeTypeName(TShapeFileType AType)
{
    return QString::fromLatin1(TypeInfos[AType].Name);
}

bool IsPointShapeType(TShapeFileType AType)
{
    return AType == stPoint || AType == stPointZ || AType == stPointM;
}

bool IsPolygonShapeType(TShapeFileType AType)
{
    return AType == stPolygon || AType == stPolygonZ || AType == stPolygonM;
}

bool IsPolyLineShapeType(TShapeFileType AType)
{
    return AType == stPolyLine || AType == stPolyLineZ || AType == stPolyLineM;
}

bool IsZShapeType(TShapeFileType AType)
{
    return AType == stPointZ || AType == stPolyLineZ || AType == stPolygonZ || AType == stMultiPointZ;
}

bool IsMShapeType(TShapeFileType AType)
{
    return AType == stPointM || AType == stPolyLineM || AType == stPolygonM || AType == stMultiPointM;
}

// --- TFileHeader --------------------------------------------------------------------------

QByteArray TFileHeader::ToBytes() const
{
    // Starts from a zeroed buffer of Size bytes. The file code, the unused words and the length
    // are big-endian; the version, the type and both boxes are little-endian. BoundsZM holds the Z
    // range in XMin/YMin and the M range in XMax/YMax, so it is written as Zmin, Zmax, Mmin, Mmax.
    QByteArray B(Size, '\0');
    TByteWriter W(B.data());
    W.BE32(FileCode);
    for (std::int32_t U : Unused)
        W.BE32(U);
    W.BE32(FileLength);
    W.LE32(Version);
    W.LE32(ShapeType);
    W.Box(BoundsXY);
    W.Box(BoundsZM);
    return B;
}

// A buffer shorter than Size leaves the header untouched and returns false; bytes past the 100
// read here are ignored.
bool TFileHeader::FromBytes(const QByteArray& Bytes)
{
    if (Bytes.size() < Size)
        return false;
    const char* P = Bytes.constData();
    FileCode = BE32At(P);
    // Five unused words fill bytes 4 to 23.
    for (int i = 0; i < 5; ++i)
        Unused[i] = BE32At(P + 4 + 4 * i);
    FileLength = BE32At(P + 24);
    Version = LE32At(P + 28);
    ShapeType = LE32At(P + 32);
    BoundsXY = {DAt(P + 36), DAt(P + 44), DAt(P + 52), DAt(P + 60)};
    BoundsZM = {DAt(P + 68), DAt(P + 76), DAt(P + 84), DAt(P + 92)};
    return true;
}

// --- TIndexFile -----------------------------------------------------------------------------

bool TIndexFile::Load(QString& ErrorMsg)
{
    // Records are cleared first, so a failed load leaves an empty index.
    FRecords.clear();
    QByteArray Bytes;
    try {
        std::unique_ptr<TBufferedStream> Stream = OpenBufferedFileStream(FFilename, fmOpenRead);
        Bytes = Stream->readAll();
    } catch (const std::exception& E) {
        ErrorMsg = ExceptionMessage(E);
        return false;
    }
    if (!FHeader.FromBytes(Bytes)) {
        ErrorMsg = QStringLiteral("Shape index file %1 could not be read").arg(FFilename);
        return false;
    }
    // Each entry is two big-endian words, an offset and a length, both in 16-bit units. A trailing
    // partial entry is dropped: 36 bytes past the header give 4 entries and leave 4 bytes unread.
    const qsizetype Entries = (Bytes.size() - TFileHeader::Size) / 8;
    FRecords.reserve(std::size_t(Entries));
    const char* P = Bytes.constData() + TFileHeader::Size;
    for (qsizetype i = 0; i < Entries; ++i, P += 8)
        FRecords.emplace_back(BE32At(P), BE32At(P + 4));
    return true;
}

bool TIndexFile::Save(QIODevice* AStream, QString& ErrorMsg)
{
    // The header's length covers the whole index in 16-bit words; for 3 records that is (Size +
    // 24) / 2.
    const qint64 Size = TFileHeader::Size + 8 * qint64(FRecords.size());
    FHeader.FileLength = std::int32_t(Size / 2);
    QByteArray Bytes = FHeader.ToBytes();
    // Grows the header bytes to make room for the entries, which the writer fills from just past
    // the header.
    Bytes.resize(Size);
    TByteWriter W(Bytes.data() + TFileHeader::Size);
    for (const TIndexRecord& R : FRecords) {
        W.BE32(R.OffSet());
        W.BE32(R.Length());
    }
    try {
        // Seeking to 0 writes the whole index over from the start. A failed write is turned into
        // an exception, so both kinds of failure reach ErrorMsg through the same catch.
        if (!AStream->seek(0) || !WriteFully(AStream, Bytes.constData(), Bytes.size()))
            throw EWriteError(StreamErrorText(AStream));
        // Buffered streams hold data until flushed, and only they are flushed here.
        if (auto* Buffered = dynamic_cast<TBufferedStream*>(AStream))
            Buffered->Flush();
        return true;
    } catch (const std::exception& E) {
        ErrorMsg = ExceptionMessage(E);
        return false;
    }
}

void TIndexFile::AddNewIndex(qint64 AOffset, qint64 ALength)
{
    // Byte values are stored as 16-bit word counts; a record at byte offset 100 is stored as 50.
    FRecords.emplace_back(std::int32_t(AOffset / 2), std::int32_t(ALength / 2));
}

// --- TPolyInfo ------------------------------------------------------------------------------

TPolyInfo::TPolyInfo()
    : FPolyList(std::make_unique<TGeometryList>(true)), FPartMerger(std::make_unique<TMultiPartMerger>())
{
}

TPolyInfo::~TPolyInfo() = default;

int TPolyInfo::Count() const
{
    return FPolyList->Count();
}

// The geometry stays in FPolyList; the caller gets a pointer into it.
TGeometry* TPolyInfo::GetPoly(int AIndex) const
{
    return FPolyList->Items(AIndex);
}

// The length is checked against the bytes left in the stream before the buffer is sized, so a
// corrupt length fails instead of allocating.
bool TPolyInfo::ReadFromStream(QIODevice* AStream, TShapeFileType AShape, qint64 RecordLength)
{
    FPolyList->Clear();
    if (RecordLength < 0 || RecordLength > AStream->size() - AStream->pos())
        return false;
    FBuffer.resize(RecordLength);
    if (AStream->read(FBuffer.data(), RecordLength) != RecordLength)
        return false;
    return ReadFromBytes(FBuffer.constData(), RecordLength, AShape);
}

// AData starts just after the record's 4-byte shape type. The layout is a 32-byte box, the part
// count at 32, the point count at 36, the part starts from 40, then 16 bytes of x and y per point,
// then optional Z and M blocks. All state is reset first, so a failed parse leaves no geometries
// behind.
bool TPolyInfo::ReadFromBytes(const char* AData, qint64 ALength, TShapeFileType AShape)
{
    FPolyList->Clear();
    FPoints.clear();
    FPartOffset.clear();
    FHasZ = false;
    FHasM = false;
    FNumParts = 0;
    FNumPoints = 0;
    if (ALength < 40)
        return false;
    FBox = {DAt(AData), DAt(AData + 8), DAt(AData + 16), DAt(AData + 24)};
    FNumParts = LE32At(AData + 32);
    FNumPoints = LE32At(AData + 36);
    if (FNumParts < 0 || FNumPoints < 0)
        return false;
    qint64 Pos = 40;
    // Computed in 64 bits so large counts cannot overflow. Two parts and 5 points need 8 + 80 = 88
    // bytes after the 40-byte head.
    if (4 * qint64(FNumParts) + 16 * qint64(FNumPoints) > ALength - Pos)
        return false;
    // Part starts must run strictly upwards inside the points.
    FPartOffset.resize(std::size_t(FNumParts));
    // Strictly rising starts give each part at least one point.
    for (std::int32_t i = 0; i < FNumParts; ++i, Pos += 4) {
        const std::int32_t Start = LE32At(AData + Pos);
        if (Start < 0 || Start >= FNumPoints || (i > 0 && Start <= FPartOffset[std::size_t(i - 1)]))
            return false;
        FPartOffset[std::size_t(i)] = Start;
    }
    FPoints.resize(std::size_t(FNumPoints));
    for (TGeoPoint& P : FPoints) {
        const double X = DAt(AData + Pos), Y = DAt(AData + Pos + 8);
        if (!std::isfinite(X) || !std::isfinite(Y))
            return false;
        // z and g start at 0 and stay 0 unless a block below fills them.
        P.Create(X, Y, 0, 0, hdRelative);
        Pos += 16;
    }
    // A block follows when the record holds it whole; a Z type may end
    // after its Z block, as ESRI allows.
    const qint64 BlockSize = 16 + 8 * qint64(FNumPoints);
    // A range and one value per point, into z or (bZ false) g. The vertex
    // is packed: its members are set by name, never through a pointer.
    auto ReadBlock = [&](double& AMin, double& AMax, bool bZ) {
        // A block that does not fit returns false without moving Pos; 5 points need a block of 16
        // + 40 = 56 bytes.
        if (ALength - Pos < BlockSize)
            return false;
        AMin = DAt(AData + Pos);
        AMax = DAt(AData + Pos + 8);
        Pos += 16;
        for (TGeoPoint& P : FPoints) {
            const double V = DAt(AData + Pos);
            if (bZ)
                P.z = V;
            else
                P.g = V;
            Pos += 8;
        }
        return true;
    };
    // For M types the only block holds measures, which go into z, the same place the writer takes
    // them from. A Z type's M block is read into g, and only after its Z block was read.
    if (IsZShapeType(AShape) || IsMShapeType(AShape))
        FHasZ = ReadBlock(FZMin, FZMax, true);
    if (IsZShapeType(AShape) && FHasZ)
        FHasM = ReadBlock(FMMin, FMMax, false);
    BuildGeometries();
    return true;
}

// Builds one geometry per part. A polygon ring drops its repeated closing vertex. Two or more
// polygon rings go to the part merger, and its polygons replace the parts only when merging
// succeeds; otherwise the separate rings stay.
void TPolyInfo::BuildGeometries()
{
    const TGeoShape Shape = FIsPolygon ? gsPolygon : gsPolyline;
    for (std::int32_t i = 0; i < FNumParts; ++i) {
        const std::size_t Start = std::size_t(FPartOffset[std::size_t(i)]);
        // A part ends where the next one starts; the last part ends at the last point.
        std::size_t End = i + 1 < FNumParts ? std::size_t(FPartOffset[std::size_t(i + 1)]) : FPoints.size();
        // A ring repeats its first vertex at its end; the geometry implies it.
        if (FIsPolygon && End - Start > 1 && FPoints[Start].Pos().SameAs(FPoints[End - 1].Pos(), 0))
            --End;
        auto Geo = std::make_unique<TGeometry>(Shape, hdRelative);
        for (std::size_t k = Start; k < End; ++k) {
            const TGeoPoint P = FPoints[k];
            Geo->Add(P.x, P.y, P.z, P.g);
        }
        // The list takes ownership of the released geometry.
        FPolyList->Add(Geo.release());
    }
    // Polylines and single rings need no merging.
    if (!FIsPolygon || FNumParts < 2)
        return;
    FPartMerger->Clear();
    for (int i = 0; i < FPolyList->Count(); ++i)
        FPartMerger->Add(*FPolyList->Items(i));
    if (!FPartMerger->MergeParts())
        return;
    // The merger keeps its own polygons, so clones go into the list.
    FPolyList->Clear();
    for (int i = 0; i < FPartMerger->Count(); ++i)
        FPolyList->Add(FPartMerger->Polygon(i).Clone().release());
}

// --- TGDI_ShapeFile -------------------------------------------------------------------------

TGDI_ShapeFile::TGDI_ShapeFile()
    : FGeometry(std::make_unique<TGeometry>()), FProgress(std::make_unique<TProgressInterface>())
{
}

TGDI_ShapeFile::~TGDI_ShapeFile() = default;

// Returns a TShapefile whatever the file name.
std::unique_ptr<TGDI_ShapeFile> TGDI_ShapeFile::CreateShapeFile(const QString& AFilename)
{
    return std::make_unique<TShapefile>(AFilename);
}

// --- TShapefile -----------------------------------------------------------------------------

TShapefile::TShapefile(const QString& AFilename)
    : FBaseFilename(AFilename),
      FDBFFile(TGDI_DBFfile::CreateFile()),
      FKnownShapeTypes{stPoint, stPolyLine, stPolygon, stPointZ, stPolyLineZ, stPolygonZ, stPointM, stPolyLineM,
                       stPolygonM},
      FCurrentPoly(std::make_unique<TPolyInfo>())
{
    // Any extension is dropped and the three file names are built from what is left. FBaseFilename
    // keeps the name as given, and OpenNextVolume builds its numbered names from it.
    SetFileNames(WithoutExtension(AFilename));
    // DBF messages go to this object's progress. Errors are counted, so WriteItem can tell that a
    // row failed by comparing the count before and after writing it.
    FDBFFile->Progress()->SetSubscriber(FProgress.get());
    FDBFFile->Progress()->OnMessage = [this](const QString&, TProgressMessageType AType) {
        if (AType == pmtError)
            ++FDBFErrorCount;
    };
}

// Closing completes a set still open for writing, or discards it when no records were written.
TShapefile::~TShapefile()
{
    Close();
}

void TShapefile::SetFileNames(const QString& ABase)
{
    FMainFilename = ABase + QStringLiteral(".shp");
    FIndexFilename = ABase + QStringLiteral(".shx");
    FDBaseFilename = ABase + QStringLiteral(".dbf");
}

void TShapefile::Error(const QString& AMessage) const
{
    FProgress->ShowMessage(AMessage, pmtError);
}

// Shared by reading and writing, and the caller sets FReadMode first. Reading loads the index,
// opens the .shp and opens the table. Writing creates the .shp and .shx streams here; OpenWrite
// creates the .dbf stream itself. On failure every stream opened so far is released, so Close
// finds nothing half-open.
bool TShapefile::Open()
{
    FRecordNr = 0;
    FCurrentRecord = 0;
    FCurrentPart = 0;
    FIndexFile = std::make_unique<TIndexFile>(FIndexFilename);
    if (FReadMode) {
        QString Msg;
        // The loader's detailed message is dropped; only the file name is reported.
        if (!FIndexFile->Load(Msg)) {
            Error(QStringLiteral("Shape index file %1 could not be read").arg(FIndexFilename));
            FIndexFile.reset();
            return false;
        }
    }
    try {
        if (FReadMode) {
            FMainFile = OpenBufferedFileStream(FMainFilename, fmOpenRead);
        } else {
            // All three targets are tried before anything is written.
            FMainFile = CreateSetFileStream(FMainFilename);
            FIndexStream = CreateSetFileStream(FIndexFilename);
        }
    } catch (const std::exception& E) {
        Error(ExceptionMessage(E));
        FMainFile.reset();
        FIndexFile.reset();
        return false;
    }
    if (FReadMode) {
        // The table makes a field for each of its columns.
        FDBFFile->FieldRecord()->Clear();
        if (!FDBFFile->OpenRead(FDBaseFilename)) {
            FMainFile.reset();
            FIndexFile.reset();
            return false;
        }
    }
    return true;
}

// Close runs while FReadMode still holds the old mode, so an earlier set is finished or released
// under its own mode. Every early exit puts FReadMode back to true, which marks the object as idle
// for the next Close.
bool TShapefile::OpenWrite(TShapeFileType AShapeType)
{
    FBoundsInitialized = false;
    FMBoundsInitialized = false;
    Close();
    FReadMode = false;
    FRecordCount = 0;
    FWriteFailed = false;
    FMainSize = 0;
    if (!FKnownShapeTypes.Contains(AShapeType)) {
        Error(QStringLiteral("Shapefile shapetype of %1 not supported").arg(ShapeTypeName(AShapeType)));
        FReadMode = true;
        return false;
    }
    FShapeType = AShapeType;
    // FGeometry gets the shape that the chosen file type stores, so callers fill in the right
    // kind.
    FGeometry->SetShape(IsPointShapeType(AShapeType) ? gsPoint : IsPolygonShapeType(AShapeType) ? gsPolygon
                                                                                                : gsPolyline);
    if (!Open()) {
        FReadMode = true;
        return false;
    }
    std::unique_ptr<QIODevice> Table;
    try {
        Table = CreateSetFileStream(FDBaseFilename);
    } catch (const std::exception& E) {
        Error(ExceptionMessage(E));
        DiscardWrite();
        return false;
    }
    // The table stream is handed over to the DBF object.
    if (!FDBFFile->OpenWriteStream(FDBaseFilename, std::move(Table))) {
        DiscardWrite();
        return false;
    }
    // A placeholder header: its length and bounds are not final until CloseWrite seeks back and
    // writes them. Writing it now also counts its bytes into FMainSize, so the first record's
    // offset comes right after the header.
    FFileHeader = TFileHeader();
    FFileHeader.ShapeType = ShapeTypeCode(AShapeType);
    if (!WriteBytes(FFileHeader.ToBytes())) {
        DiscardWrite();
        return false;
    }
    // The index gets a copy now and the final one in CloseWrite.
    FIndexFile->Header() = FFileHeader;
    FOpened = true;
    return true;
}

// FMainSize grows only on success and is the offset of the next record. A failure sets
// FWriteFailed, which blocks later WriteItem calls and makes CloseWrite report failure.
bool TShapefile::WriteBytes(const QByteArray& ABytes)
{
    try {
        if (!WriteFully(FMainFile.get(), ABytes.constData(), ABytes.size()))
            throw EWriteError(StreamErrorText(FMainFile.get()));
    } catch (const std::exception& E) {
        Error(ExceptionMessage(E));
        FWriteFailed = true;
        return false;
    }
    FMainSize += ABytes.size();
    return true;
}

// Also used as the last step of CloseWrite after a commit, to release the streams. FReadMode true
// marks the object as idle.
void TShapefile::DiscardWrite()
{
    // Uncommitted streams leave their targets as they were.
    FMainFile.reset();
    FIndexStream.reset();
    FIndexFile.reset();
    FDBFFile->Discard();
    FOpened = false;
    FReadMode = true;
}

// An empty set is kept only when FKeepEmpty is set, this is volume 1 and no record was written. An
// empty later volume is always removed.
bool TShapefile::CloseWrite()
{
    if (FRecordCount <= 0 && !(FKeepEmpty && FFileNumber == 1 && FRecordCount == 0)) {
        // Nothing written: the set is not left behind, nor an older one.
        DiscardWrite();
        for (const QString& Name : {FMainFilename, FIndexFilename, FDBaseFilename})
            if (QFileInfo(Name).isFile())
                QFile::remove(Name);
        // Removing the files is not counted as a failure; only an earlier write failure is.
        return !FWriteFailed;
    }
    bool Ok = !FWriteFailed;
    if (Ok) {
        // The total size includes the header and is stored in 16-bit words.
        FFileHeader.FileLength = std::int32_t(FMainSize / 2);
        try {
            const QByteArray Header = FFileHeader.ToBytes();
            if (!FMainFile->seek(0) || !WriteFully(FMainFile.get(), Header.constData(), Header.size()))
                throw EWriteError(StreamErrorText(FMainFile.get()));
            FMainFile->Flush();
        } catch (const std::exception& E) {
            Error(ExceptionMessage(E));
            Ok = false;
        }
    }
    if (Ok) {
        // The index gets the final bounds; Save replaces the length with the index's own size.
        FIndexFile->Header() = FFileHeader;
        QString Msg;
        Ok = FIndexFile->Save(FIndexStream.get(), Msg);
        if (!Ok)
            Error(Msg);
    }
    std::unique_ptr<QIODevice> Table;
    if (Ok) {
        // CompleteWrite hands back the table stream, or null when the table could not be finished.
        Table = FDBFFile->CompleteWrite();
        Ok = Table != nullptr;
    }
    if (Ok) {
        try {
            // The .shp first: readers open the set by it.
            CommitStreamSet({FMainFile.get(), FIndexStream.get(), Table.get()});
        } catch (const std::exception& E) {
            Error(ExceptionMessage(E));
            Ok = false;
        }
    }
    // The table stream is released before the rest. Streams that were committed keep their files;
    // after a failure none was committed, so the old files stay as they were.
    Table.reset();
    DiscardWrite();
    if (!Ok)
        Error(QStringLiteral("Shapefilen \"%1\" kunde inte sparas").arg(FMainFilename));
    return Ok;
}

// Reading has nothing to abandon. A write is dropped without committing, so the target files stay
// as they were.
void TShapefile::Discard()
{
    if (FReadMode)
        return;
    DiscardWrite();
    FCurrentPart = 0;
    FCurrentRecord = 0;
}

// A write that opened fully is completed. A write whose OpenWrite failed midway is discarded. A
// read releases the table, the .shp and the index. Every path ends idle in read mode, and only a
// failed CloseWrite returns false.
bool TShapefile::Close()
{
    bool Ok = true;
    if (!FReadMode) {
        if (FOpened)
            Ok = CloseWrite();
        else
            DiscardWrite();
    } else {
        FDBFFile->Close();
        FMainFile.reset();
        FIndexFile.reset();
    }
    FOpened = false;
    FReadMode = true;
    FCurrentPart = 0;
    FCurrentRecord = 0;
    return Ok;
}

// The current volume is closed and committed under its current names first. With base "roads" and
// FFileNumber 1, the finished "roads.*" set is handed to CopyFileSetOver as "roads_1.*", and
// writing goes on in "roads_2.*". From then on the current names already equal the _N names, so no
// copy is made.
bool TShapefile::OpenNextVolume()
{
    if (!Close())
        return false;
    // Built from FBaseFilename rather than the current names, so suffixes never stack up as
    // "roads_2_3".
    const QString Base = WithoutExtension(FBaseFilename);
    const QString Name = Base + QStringLiteral("_%1").arg(FFileNumber);
    const QString VolumeMessage = QStringLiteral("Continuing writing to new file \"%1\"");
    bool CopiesOk = true;
    if (FMainFilename.compare(Name + QStringLiteral(".shp"), Qt::CaseInsensitive) != 0) {
        try {
            CopyFileSetOver({{FMainFilename, Name + QStringLiteral(".shp")},
                             {FIndexFilename, Name + QStringLiteral(".shx")},
                             {FDBaseFilename, Name + QStringLiteral(".dbf")}});
        } catch (const std::exception& E) {
            Error(ExceptionMessage(E));
            CopiesOk = false;
        }
        FProgress->ShowMessage(VolumeMessage.arg(Name + QStringLiteral(".shp")), pmtMessage);
    } else {
        FProgress->ShowMessage(VolumeMessage.arg(FMainFilename), pmtMessage);
    }
    ++FFileNumber;
    SetFileNames(Base + QStringLiteral("_%1").arg(FFileNumber));
    FProgress->ShowMessage(VolumeMessage.arg(FMainFilename), pmtMessage);
    // A failed copy still moves the number on, but no new volume is opened.
    return CopiesOk && OpenWrite(FShapeType);
}

// In BoundsZM, XMin/YMin hold the Z range and XMax/YMax the M range. M types keep their measures
// in the vertices' z, so they pass their z range as the M range. The first call after OpenWrite
// replaces the header's defaults instead of widening them.
void TShapefile::IncludeBounds(const TBounds& ABox, double AZMin, double AZMax, double AMMin, double AMMax)
{
    const bool First = !FBoundsInitialized;
    TBounds& XY = FFileHeader.BoundsXY;
    MergeRange(XY.XMin, XY.XMax, ABox.XMin, ABox.XMax, First);
    MergeRange(XY.YMin, XY.YMax, ABox.YMin, ABox.YMax, First);
    TBounds& ZM = FFileHeader.BoundsZM;
    if (IsZShapeType(FShapeType)) {
        MergeRange(ZM.XMin, ZM.YMin, AZMin, AZMax, First);
        MergeRange(ZM.XMax, ZM.YMax, AMMin, AMMax, First);
    } else if (IsMShapeType(FShapeType)) {
        // The measures of the M types are the vertices' z.
        MergeRange(ZM.XMax, ZM.YMax, AZMin, AZMax, First);
    }
    FBoundsInitialized = true;
}

// The sizes are checked before a record is written, so a record never straddles two volumes, but a
// volume may pass FVolumeSize by the one record that triggered the switch.
bool TShapefile::WriteItem()
{
    if (!FOpened || FReadMode)
        return false;
    if (FWriteFailed) {
        Error(QStringLiteral("Shapefilen \"%1\" kunde inte skrivas").arg(FMainFilename));
        return false;
    }
    const int N = FGeometry->Count();
    if (N == 0) {
        Error(QStringLiteral("TShapefile.WriteItem - attempted to write item with 0 points"));
        return false;
    }
    if (N == 1 && !IsPointShapeType(FShapeType)) {
        Error(QStringLiteral("TShapefile.WriteItem - attempted to write a polyline/polygon with 1 point"));
        return false;
    }
    if (N == 2 && IsPolygonShapeType(FShapeType)) {
        Error(QStringLiteral("TShapefile.WriteItem - attempted to write a polygon with 2 points"));
        return false;
    }
    if (FMainSize > FVolumeSize || FDBFFile->Size() > FVolumeSize) {
        if (!OpenNextVolume()) {
            Error(QStringLiteral("TShapefile.WriteItem - unable to open next volume"));
            return false;
        }
    }
    // Record numbers in the file start at 1 while FRecordNr starts at 0: the first item gets
    // FRecordNr 0 and is written as record 1.
    FRecordNr = FCurrentRecord;
    ++FCurrentRecord;
    ++FRecordCount;
    if (IsPointShapeType(FShapeType))
        WritePointRecord(FCurrentRecord);
    else
        WriteMultiPointRecord(FCurrentRecord);
    if (FWriteFailed)
        return false;
    // A failed row shows up only as an error message, which the handler set in the constructor
    // counts.
    const int Before = FDBFErrorCount;
    FDBFFile->WriteRecord();
    // The shape is written: a row that failed leaves the set unusable.
    if (FDBFErrorCount != Before)
        FWriteFailed = true;
    return !FWriteFailed;
}

// The content is the 4-byte type plus 16 bytes of x and y, 20 in all. PointM adds the measure for
// 28, and PointZ adds z and the measure for 36. The index entry takes FMainSize before the write,
// which is this record's offset. PointZ writes g as its measure; PointM writes z.
void TShapefile::WritePointRecord(std::int32_t ARecordNo)
{
    const TGeoPoint P = FGeometry->GetPoint(0);
    const int ContentLength = FShapeType == stPoint ? 20 : FShapeType == stPointZ ? 36 : 28;
    IncludeBounds({P.x, P.y, P.x, P.y}, P.z, P.z, P.g, P.g);
    FIndexFile->AddNewIndex(FMainSize, ContentLength);
    FRecordBuffer.resize(TShapeRecordHeader::Size + ContentLength);
    TByteWriter W(FRecordBuffer.data());
    W.BE32(ARecordNo);
    // The length excludes the record header and is stored in 16-bit words.
    W.BE32(ContentLength / 2);
    W.LE32(ShapeTypeCode(FShapeType));
    W.D(P.x);
    W.D(P.y);
    if (FShapeType == stPointZ) {
        W.D(P.z);
        W.D(P.g);
    } else if (FShapeType == stPointM) {
        W.D(P.z);
    }
    WriteBytes(FRecordBuffer);
}

// The parts are written as a polyline as it is, or as the ring split of a polygon. The record
// holds the box, the counts, the part starts, x and y for every point, then the Z and M blocks the
// type needs.
void TShapefile::WriteMultiPointRecord(std::int32_t ARecordNo)
{
    const bool Polygon = IsPolygonShapeType(FShapeType);
    // The parts: a polyline as it is; a polygon as its simple rings, each
    // closed by repeating its first vertex (outlines clockwise, each followed
    // by its holes counter-clockwise; holes joined in through bridges come
    // apart again).
    std::vector<TPolygonRing> Rings;
    if (Polygon) {
        const TGeoShape Shape = FGeometry->Shape();
        // The shape is switched to polygon for SetClockwise and then put back. The reordered
        // vertices stay in FGeometry.
        FGeometry->SetShape(gsPolygon);
        FGeometry->SetClockwise();
        FGeometry->SetShape(Shape);
        Rings = PolygonRings(*FGeometry);
    }
    if (Rings.empty()) {
        // A polyline, or a polygon without area: one part as given.
        TPolygonRing& Ring = Rings.emplace_back();
        Ring.Points.reserve(std::size_t(FGeometry->Count()));
        for (const TGeoPoint& P : *FGeometry)
            Ring.Points.push_back(P);
    }
    // Each polygon ring gains its closing vertex: rings of 4 and 3 points give 9 points.
    qint64 NumPoints = 0;
    for (const TPolygonRing& Ring : Rings)
        NumPoints += qint64(Ring.Points.size()) + (Polygon ? 1 : 0);
    const auto NumParts = std::int32_t(Rings.size());
    // The same walk feeds the bounds, the coordinates and both blocks, so their values stay in
    // step point for point.
    auto ForAllPoints = [&](auto&& Do) {
        for (const TPolygonRing& Ring : Rings) {
            for (const TGeoPoint& P : Ring.Points)
                Do(P);
            if (Polygon)
                Do(Ring.Points.front());
        }
    };

    TBounds Box;
    double ZMin = 0, ZMax = 0, MMin = 0, MMax = 0;
    bool First = true;
    ForAllPoints([&](const TGeoPoint& P) {
        MergeRange(Box.XMin, Box.XMax, P.x, P.x, First);
        MergeRange(Box.YMin, Box.YMax, P.y, P.y, First);
        MergeRange(ZMin, ZMax, P.z, P.z, First);
        MergeRange(MMin, MMax, P.g, P.g, First);
        First = false;
    });
    IncludeBounds(Box, ZMin, ZMax, MMin, MMax);

    const qint64 BlockSize = 16 + 8 * NumPoints;
    const int Blocks = IsZShapeType(FShapeType) ? 2 : IsMShapeType(FShapeType) ? 1 : 0;
    // 44 bytes are the type, the box and the two counts. A PolygonZ with rings of 4 and 3 has 2
    // parts and 9 points, giving 44 + 8 + 144 + 2 * (16 + 72) = 372 bytes, written as 186 words.
    const qint64 ContentLength = 44 + 4 * qint64(NumParts) + 16 * NumPoints + Blocks * BlockSize;
    FIndexFile->AddNewIndex(FMainSize, ContentLength);
    FRecordBuffer.resize(TShapeRecordHeader::Size + ContentLength);
    TByteWriter W(FRecordBuffer.data());
    W.BE32(ARecordNo);
    W.BE32(std::int32_t(ContentLength / 2));
    W.LE32(ShapeTypeCode(FShapeType));
    W.Box(Box);
    W.LE32(NumParts);
    W.LE32(std::int32_t(NumPoints));
    // In that example the parts start at 0 and at 5, counting the closing vertex of the first
    // ring.
    std::int32_t Start = 0;
    for (const TPolygonRing& Ring : Rings) {
        W.LE32(Start);
        Start += std::int32_t(Ring.Points.size()) + (Polygon ? 1 : 0);
    }
    ForAllPoints([&W](const TGeoPoint& P) {
        W.D(P.x);
        W.D(P.y);
    });
    if (Blocks > 0) {
        // Z types: z, then the ground levels as measures; M types: z as measures.
        W.D(ZMin);
        W.D(ZMax);
        ForAllPoints([&W](const TGeoPoint& P) { W.D(P.z); });
    }
    if (Blocks > 1) {
        W.D(MMin);
        W.D(MMax);
        ForAllPoints([&W](const TGeoPoint& P) { W.D(P.g); });
    }
    // A failure sets FWriteFailed, which WriteItem checks right after this call.
    WriteBytes(FRecordBuffer);
}

// All three files must exist before anything is opened. After an error the header still supplies
// its shape type when at least 36 bytes were read. An unsupported type, or a table with fewer rows
// than the index has entries, closes the set again.
bool TShapefile::OpenRead()
{
    Close();
    FReadMode = true;
    const QString Names[] = {FMainFilename, FIndexFilename, FDBaseFilename};
    for (const QString& Name : Names) {
        if (!QFileInfo(Name).isFile()) {
            Error(QStringLiteral("Shapefile not complete. At least one of the following files are missing: %1 %2 %3")
                      .arg(QFileInfo(Names[0]).fileName(), QFileInfo(Names[1]).fileName(),
                           QFileInfo(Names[2]).fileName()));
            return false;
        }
    }
    if (!Open())
        return false;
    FOpened = true;
    const QByteArray Header = FMainFile->read(TFileHeader::Size);
    if (!FFileHeader.FromBytes(Header)) {
        Error(QStringLiteral("Shapefile header could not read"));
        FFileHeader = TFileHeader();
        FFileHeader.ShapeType = Header.size() >= 36 ? LE32At(Header.constData() + 32) : 0;
    }
    FShapeType = ShapeTypeFromCode(FFileHeader.ShapeType);
    if (!FKnownShapeTypes.Contains(FShapeType)) {
        Error(QStringLiteral("Shapefile shapetype of %1 not supported").arg(ShapeTypeName(FShapeType)));
        Close();
        return false;
    }
    // The record count comes from the index entries, not from scanning the .shp.
    FRecordCount = FIndexFile->Count();
    if (FDBFFile->NumberOfRecords() < FRecordCount) {
        Error(QStringLiteral(
                  "Record number mismatch. Shape file (.shp) has %1 records and attributes (.dbf) has %2 records")
                  .arg(FRecordCount)
                  .arg(FDBFFile->NumberOfRecords()));
        Close();
        return false;
    }
    return true;
}

// The carried measure starts from 0 on each pass over the file.
bool TShapefile::ReadFirstItem()
{
    FPreviousMValue = 0;
    if (!FOpened || !FReadMode || !FIndexFile || FIndexFile->Count() == 0)
        return false;
    FCurrentRecord = 0;
    FCurrentPart = 0;
    return ReadNextItem();
}

// Attributes are reset and a row is read only when a record starts, so every part of a record
// shares that row. Deleted rows and null shapes are passed over in the loop until a shape is read
// or the records run out.
bool TShapefile::ReadNextItem()
{
    // A null shape is passed over: the next record is read in its place.
    for (;;) {
        FRecordNr = FCurrentRecord;
        FGeometry->Clear();
        if (FCurrentPart == 0)
            Attributes()->SetToDefaults();
        if (!FOpened || !FReadMode || FCurrentRecord >= FRecordCount)
            return false;
        if (FCurrentPart == 0) {
            // Shape and row are paired by number; a shape whose row was
            // deleted is deleted too and passed over.
            bool RowRead = false, RowDeleted = false;
            try {
                RowRead = FDBFFile->ReadRecordAt(FCurrentRecord, RowDeleted);
            } catch (const std::exception& E) {
                // A value its column's field cannot take.
                Error(ExceptionMessage(E));
            }
            if (!RowRead) {
                Error(QStringLiteral("Attribute file (.dbf) has fewer records than the (.shp) file"));
                return false;
            }
            if (RowDeleted) {
                ++FCurrentRecord;
                continue;
            }
        }
        // ReadPoint moves to the next record itself; ReadPolyPart does so after a record's last
        // part.
        const TReadResult Result = IsPointShapeType(FShapeType) ? ReadPoint() : ReadPolyPart();
        if (Result == TReadResult::NullShape)
            continue;
        if (Result == TReadResult::Failed) {
            Error(QStringLiteral("Record %1 could not be read from shapefile").arg(FCurrentRecord));
            return false;
        }
        return true;
    }
}

// The offset from the index must lie at or past the file header, with room for the record header.
// The content length, doubled from 16-bit words, must hold at least the shape type and fit in the
// file. FRecordBuffer then holds the content only, beginning with the shape type.
bool TShapefile::ReadRecord(int AIndex)
{
    const TIndexRecord& Entry = FIndexFile->GetIndexRecord(AIndex);
    const qint64 Offset = Entry.ByteOffset();
    const qint64 FileSize = FMainFile->size();
    char Head[TShapeRecordHeader::Size];
    if (Offset < TFileHeader::Size || Offset > FileSize - TShapeRecordHeader::Size || !FMainFile->seek(Offset) ||
        FMainFile->read(Head, sizeof(Head)) != qint64(sizeof(Head))) {
        Error(QStringLiteral("Record header for record %1 could not be read").arg(AIndex));
        return false;
    }
    FRecordHeader.RecordNo = BE32At(Head);
    const qint64 Length = 2 * qint64(BE32At(Head + 4));
    // The content holds at least its shape type and lies inside the file.
    if (Length < 4 || Length > FileSize - Offset - TShapeRecordHeader::Size)
        return false;
    FRecordHeader.Length = std::int32_t(Length);
    FRecordBuffer.resize(Length);
    return FMainFile->read(FRecordBuffer.data(), Length) == Length;
}

// The record index is used up even when reading fails, so the next call moves on. Content offsets
// are type 0, x 4, y 12, z 20 and measure 28.
TShapefile::TReadResult TShapefile::ReadPoint()
{
    const int Index = FCurrentRecord++;
    if (!ReadRecord(Index))
        return TReadResult::Failed;
    const char* Data = FRecordBuffer.constData();
    const qint64 Length = FRecordBuffer.size();
    // Shape type 0 is the null shape in TypeInfos.
    if (LE32At(Data) == 0)
        return TReadResult::NullShape;
    FGeometry->SetShape(gsPoint);
    switch (FShapeType) {
    case stPoint:
        if (Length < 20)
            return TReadResult::Failed;
        FGeometry->SetHeightDef(hdNoHeight);
        FGeometry->Add(DAt(Data + 4), DAt(Data + 12), 0, 0);
        return TReadResult::Read;
    case stPointZ:
    // For PointM the value at offset 20 is its measure, which goes into z, while M stays 0 and the
    // height definition stays relative.
    case stPointM: {
        if (Length < 28)
            return TReadResult::Failed;
        double M = 0;
        THeightDefinition Def = hdRelative;
        if (FShapeType == stPointZ) {
            // The measure is optional: a record without it takes the
            // previous record's.
            if (Length >= 36) {
                M = DAt(Data + 28);
                Def = hdUserDefined;
            } else {
                // A PointZ of 28 bytes following one with measure 5 gets 5 too.
                M = FPreviousMValue;
            }
            FPreviousMValue = M;
        }
        FGeometry->SetHeightDef(Def);
        FGeometry->Add(DAt(Data + 4), DAt(Data + 12), DAt(Data + 20), M);
        return TReadResult::Read;
    }
    default:
        Error(QStringLiteral("TShapefile.ReadPoint - trying to read a unsupported shapetype"));
        return TReadResult::Failed;
    }
}

// The first part of a record reads and parses the record; later parts reuse the parsed parts in
// FCurrentPoly. A failed or null record moves on to the next record, so the caller's loop does not
// read it again.
TShapefile::TReadResult TShapefile::ReadPolyPart()
{
    if (FCurrentPart == 0) {
        const int Index = FCurrentRecord;
        if (!ReadRecord(Index)) {
            ++FCurrentRecord;
            return TReadResult::Failed;
        }
        if (LE32At(FRecordBuffer.constData()) == 0) {
            ++FCurrentRecord;
            return TReadResult::NullShape;
        }
        FCurrentPoly->SetIsPolygon(IsPolygonShapeType(FShapeType));
        // Skips the 4-byte shape type that ReadFromBytes does not expect.
        if (!FCurrentPoly->ReadFromBytes(FRecordBuffer.constData() + 4, FRecordBuffer.size() - 4, FShapeType)) {
            ++FCurrentRecord;
            return TReadResult::Failed;
        }
        // A record with no parts is treated like a null shape.
        if (FCurrentPoly->Count() == 0) {
            ++FCurrentRecord;
            return TReadResult::NullShape;
        }
    }
    const TGeometry& Part = *FCurrentPoly->GetPoly(FCurrentPart);
    // No height without a Z block, relative heights with one, user-defined heights when measures
    // were read too.
    THeightDefinition Def = hdNoHeight;
    if (FCurrentPoly->HasZ())
        Def = hdRelative;
    if (FCurrentPoly->HasM())
        Def = hdUserDefined;
    FGeometry->SetShape(FCurrentPoly->IsPolygon() ? gsPolygon : gsPolyline);
    FGeometry->SetHeightDef(Def);
    // The plain types carry no heights: z is 0 and the ground level is NoGroundLevel.
    const bool Plain = FShapeType == stPolyLine || FShapeType == stPolygon;
    for (int i = 0; i < Part.Count(); ++i) {
        const TGeoPoint P = Part.GetPoint(i);
        if (Plain)
            FGeometry->Add(P.x, P.y, 0, NoGroundLevel);
        else
            FGeometry->Add(P.x, P.y, P.z, P.g);
    }
    // After the last part the next call starts a new record and reads its row.
    if (++FCurrentPart >= FCurrentPoly->Count()) {
        FCurrentPart = 0;
        ++FCurrentRecord;
    }
    return TReadResult::Read;
}

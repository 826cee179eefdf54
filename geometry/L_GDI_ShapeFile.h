#pragma once
// ESRI shapefiles: the main file (.shp) with the shapes, the index file
// (.shx) with one entry per shape and the attribute table (.dbf, dBase III)
// with one row per shape, as the ESRI Shapefile Technical Description lays
// them out. The files are read and written item by item: an item is one
// geometry together with the attribute record whose fields are the columns
// of the table.
//
// Writing: CreateShapeFile(name); add the fields to Attributes; OpenWrite;
// per item fill Geometry and the attribute values and call WriteItem; Close
// (or free the object). A polyline record holds one part; a polygon record
// holds the simple rings of its geometry (holes joined in through bridges
// come apart again): each outline clockwise followed by its holes
// counter-clockwise, every ring closed by repeating its first vertex. Z types carry a Z block
// (the vertices' z) and an M block (their ground levels g); M types carry only
// the M block, holding the vertices' z. A set whose .shp or .dbf passes
// 1.5 GiB continues in files named after the creation name with "_2", "_3"...
//
// Files are written beside their targets and put in place at Close, and only
// when everything was written: a failed export leaves the previous files as
// they were. The three are put in place as one set (CommitStreamSet): every
// target is checked first, and the .shp is removed before the others are
// replaced and put in place last, so a reader finds the old set whole, the
// new set whole, or no set, whenever the export is killed. Targets that are
// symbolic links are replaced, never written through. A set closed without a
// record is removed (unless KeepEmpty is set). An item whose shape was written but whose row failed
// fails the whole set.
//
// Reading checks every offset, count and part start against the record and
// the file; a record that does not hold together is reported as unreadable.
//
// Problems never raise: they are messages on Progress (pmtError, the volume
// change pmtMessage) and a false result.

#include "foundation/L_EnumSet.h"
#include "foundation/L_GDIRecord.h"
#include "foundation/L_GDI_DBFfile.h"
#include "foundation/L_GeoTypes.h"
#include "foundation/L_ProgressInterface.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class QIODevice;
class TBufferedStream;
class TGeometry;
class TGeometryList;
class TMultiPartMerger;

enum TShapeFileType : std::uint8_t {
    stNullShape,
    stPoint,
    stPolyLine,
    stPolygon,
    stMultiPoint,
    stPointZ,
    stPolyLineZ,
    stPolygonZ,
    stMultiPointZ,
    stPointM,
    stPolyLineM,
    stPolygonM,
    stMultiPointM,
    stMultiPatch
};

using TShapeFileTypeSet = TEnumSet<TShapeFileType>;

// The ESRI code of a type, and the type of a code (stNullShape for a code
// that is not a shape type).
std::int32_t ShapeTypeCode(TShapeFileType AType);
TShapeFileType ShapeTypeFromCode(std::int32_t ACode);
// The name used in messages: "Polygon", "Multi-PointZ"...
QString ShapeTypeName(TShapeFileType AType);
bool IsPointShapeType(TShapeFileType AType);
bool IsPolygonShapeType(TShapeFileType AType);
bool IsPolyLineShapeType(TShapeFileType AType);
bool IsZShapeType(TShapeFileType AType);
bool IsMShapeType(TShapeFileType AType);

struct TBounds {
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};

// The 100-byte header shared by the main and the index file. The second
// bounds hold ZMin, ZMax, MMin, MMax in this order.
struct TFileHeader {
    static constexpr int Size = 100;
    static constexpr std::int32_t ShapeFileCode = 9994;
    static constexpr std::int32_t ShapeFileVersion = 1000;

    std::int32_t FileCode = ShapeFileCode;
    std::int32_t Unused[5] = {};
    std::int32_t FileLength = 0; // in 16-bit words
    std::int32_t Version = ShapeFileVersion;
    std::int32_t ShapeType = 0;
    TBounds BoundsXY;
    TBounds BoundsZM;

    QByteArray ToBytes() const;
    // False when fewer than Size bytes are given.
    bool FromBytes(const QByteArray& Bytes);
};

// The 8-byte header before each record of the main file; Length is the
// content length (without this header), in bytes once read.
struct TShapeRecordHeader {
    static constexpr int Size = 8;
    std::int32_t RecordNo = 0;
    std::int32_t Length = 0;
};

// One entry of the index file, in 16-bit words as stored.
class TIndexRecord {
public:
    TIndexRecord(std::int32_t AOffset, std::int32_t ALength) : FOffSet(AOffset), FLength(ALength) {}
    std::int32_t OffSet() const { return FOffSet; }
    std::int32_t Length() const { return FLength; }
    qint64 ByteOffset() const { return qint64(FOffSet) * 2; }
    qint64 ByteLength() const { return qint64(FLength) * 2; }

private:
    std::int32_t FOffSet;
    std::int32_t FLength;
};

// The index file (.shx): the header and an entry per record of the main file.
class TIndexFile {
public:
    explicit TIndexFile(const QString& AFilename) : FFilename(AFilename) {}

    // Reads the header and every whole entry; false (ErrorMsg set) when the
    // file cannot be opened or its header is short.
    bool Load(QString& ErrorMsg);
    // Writes the header (its length patched to the file's size) and the
    // entries to AStream, a new file that the caller puts in place. False
    // (ErrorMsg set) on a failure.
    bool Save(QIODevice* AStream, QString& ErrorMsg);
    // Offset and length in bytes; stored in words.
    void AddNewIndex(qint64 AOffset, qint64 ALength);
    const TIndexRecord& GetIndexRecord(int AIndex) const { return FRecords.at(std::size_t(AIndex)); }
    int Count() const { return int(FRecords.size()); }
    void Clear() { FRecords.clear(); }
    TFileHeader& Header() { return FHeader; }
    const QString& Filename() const { return FFilename; }

private:
    QString FFilename;
    TFileHeader FHeader;
    std::vector<TIndexRecord> FRecords;
};

// One multi-part record (polyline or polygon types) being read: its parts as
// geometries, polygon rings that lie inside others joined into them as holes.
class TPolyInfo {
public:
    TPolyInfo();
    ~TPolyInfo();
    TPolyInfo(const TPolyInfo&) = delete;
    TPolyInfo& operator=(const TPolyInfo&) = delete;

    // Reads RecordLength bytes at the stream's position (the record after its
    // shape type code) and builds the geometries. False when the bytes are
    // not there or do not hold together (counts, part starts, blocks).
    bool ReadFromStream(QIODevice* AStream, TShapeFileType AShape, qint64 RecordLength);
    // The same on bytes already read.
    bool ReadFromBytes(const char* AData, qint64 ALength, TShapeFileType AShape);
    int Count() const;
    TGeometry* GetPoly(int AIndex) const;
    bool IsPolygon() const { return FIsPolygon; }
    void SetIsPolygon(bool Value) { FIsPolygon = Value; }
    bool HasZ() const { return FHasZ; }
    bool HasM() const { return FHasM; }

private:
    void BuildGeometries();

    std::int32_t FNumParts = 0;
    std::int32_t FNumPoints = 0;
    bool FIsPolygon = false;
    TBounds FBox;
    std::vector<std::int32_t> FPartOffset;
    TGeoPointArray FPoints;
    double FZMin = 0, FZMax = 0, FMMin = 0, FMMax = 0;
    std::unique_ptr<TGeometryList> FPolyList;
    std::unique_ptr<TMultiPartMerger> FPartMerger;
    bool FHasZ = false;
    bool FHasM = false;
    QByteArray FBuffer;
};

class TGDI_ShapeFile {
public:
    // A new shapefile object for AFilename (its extension is replaced by
    // .shp, .shx and .dbf); closed.
    static std::unique_ptr<TGDI_ShapeFile> CreateShapeFile(const QString& AFilename);

    TGDI_ShapeFile();
    virtual ~TGDI_ShapeFile();
    TGDI_ShapeFile(const TGDI_ShapeFile&) = delete;
    TGDI_ShapeFile& operator=(const TGDI_ShapeFile&) = delete;

    virtual TGDIRecord* GetAttributes() const = 0;
    virtual QString GetFilename() const = 0;
    virtual void Release() { delete this; }
    // Closes what is open, then opens the three files for reading. The
    // fields of Attributes are replaced by one per column of the table.
    virtual bool OpenRead() = 0;
    // Closes what is open, then starts the three files for writing. The
    // fields of Attributes become the table's columns.
    virtual bool OpenWrite(TShapeFileType AShapeType) = 0;
    virtual bool ReadFirstItem() = 0;
    // The next item into Geometry and Attributes; false at the end or on a
    // failure (reported).
    virtual bool ReadNextItem() = 0;
    // Writes Geometry with the current attribute values as the next record;
    // false when the item was refused or could not be written (reported).
    virtual bool WriteItem() = 0;
    // Ends reading, or completes the files being written and puts them in
    // place; false when they could not be completed (the previous files then
    // stay as they were). Freeing the object closes it too.
    virtual bool Close() = 0;
    // Ends writing without putting anything in place: the previous files
    // stay as they were.
    virtual void Discard() = 0;

    TGDIRecord* Attributes() const { return GetAttributes(); }
    QString Filename() const { return GetFilename(); }
    std::int32_t RecordCount() const { return FRecordCount; }
    std::int32_t CurrentRecord() const { return FRecordNr; }
    TShapeFileType ShapeType() const { return FShapeType; }
    void SetShapeType(TShapeFileType Value) { FShapeType = Value; }
    TGeometry& Geometry() const { return *FGeometry; }
    TProgressInterface* Progress() const { return FProgress.get(); }
    // A set written without a record is removed when closed, unless this is
    // set: then it is put in place with its columns and no row.
    bool KeepEmpty() const { return FKeepEmpty; }
    void SetKeepEmpty(bool Value) { FKeepEmpty = Value; }

protected:
    bool FKeepEmpty = false;
    TShapeFileType FShapeType = stNullShape;
    std::int32_t FRecordCount = -1;
    std::int32_t FRecordNr = 0;
    std::unique_ptr<TGeometry> FGeometry;
    std::unique_ptr<TProgressInterface> FProgress;
};

class TShapefile final : public TGDI_ShapeFile {
public:
    // A volume is full once its .shp or .dbf is larger than this.
    static constexpr qint64 DefaultVolumeSize = 1610612736;

    explicit TShapefile(const QString& AFilename);
    ~TShapefile() override;

    TGDIRecord* GetAttributes() const override { return FDBFFile->FieldRecord(); }
    QString GetFilename() const override { return FMainFilename; }
    bool OpenRead() override;
    bool OpenWrite(TShapeFileType AShapeType) override;
    bool ReadFirstItem() override;
    bool ReadNextItem() override;
    bool WriteItem() override;
    bool Close() override;
    void Discard() override;

    // For tests of the volume change: the size past which a volume is full.
    void SetVolumeSize(qint64 ABytes) { FVolumeSize = ABytes; }

private:
    enum class TReadResult { Read, NullShape, Failed };

    void SetFileNames(const QString& ABase);
    void Error(const QString& AMessage) const;
    bool Open();
    // Ends writing: commits the three files, or discards them when anything
    // failed or no record was written (then existing targets are removed).
    bool CloseWrite();
    void DiscardWrite();
    bool OpenNextVolume();
    // The record header and content of index entry AIndex into FRecordBuffer.
    bool ReadRecord(int AIndex);
    TReadResult ReadPoint();
    TReadResult ReadPolyPart();
    bool WriteBytes(const QByteArray& ABytes);
    void WritePointRecord(std::int32_t ARecordNo);
    void WriteMultiPointRecord(std::int32_t ARecordNo);
    void IncludeBounds(const TBounds& ABox, double AZMin, double AZMax, double AMMin, double AMMax);
    // Number of error messages the attribute table has reported so far.
    int DBFErrors() const { return FDBFErrorCount; }

    QString FBaseFilename;
    QString FMainFilename, FIndexFilename, FDBaseFilename;
    std::unique_ptr<TBufferedStream> FMainFile;
    std::unique_ptr<TBufferedStream> FIndexStream; // the .shx being written
    TFileHeader FFileHeader;
    std::unique_ptr<TIndexFile> FIndexFile;
    std::unique_ptr<TGDI_DBFfile> FDBFFile;
    int FFileNumber = 1;
    TShapeFileTypeSet FKnownShapeTypes;
    TShapeRecordHeader FRecordHeader;
    bool FBoundsInitialized = false;
    bool FMBoundsInitialized = false;
    bool FOpened = false;
    bool FReadMode = true;
    bool FWriteFailed = false;
    std::unique_ptr<TPolyInfo> FCurrentPoly;
    std::int32_t FCurrentPart = 0;
    std::int32_t FCurrentRecord = 0;
    double FPreviousMValue = 0;
    qint64 FMainSize = 0;
    qint64 FVolumeSize = DefaultVolumeSize;
    int FDBFErrorCount = 0;
    QByteArray FRecordBuffer;
};

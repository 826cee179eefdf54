#pragma once
// dBase III tables (.dbf) read and written record by record. The columns are
// the typed fields of a field record: for writing, the caller defines the
// fields in FieldRecord before OpenWrite and each WriteRecord stores their
// current values; for reading, OpenRead makes a field for each column and
// each record read leaves its values in them.
//
// Problems are reported as messages through Progress and a false result, not
// raised. A table being written replaces an existing file only when it is
// closed without a failure.
//
// Layout: a 32-byte header (version 3, date of the last update, number of
// records, header length, record length), a 32-byte descriptor per column,
// the byte 0x0D, the records (a flag byte, blank for a live record, then each
// column's bytes) and the byte 0x1A.

#include "foundation/L_GDIRecord.h"
#include "foundation/L_ProgressInterface.h"

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One column descriptor as stored in the file.
struct TDBFFieldFormat {
    char FFieldname[11] = {};   // at most 10 single-byte characters, rest zero
    char FFieldType = 0;        // "C", "D", "F", "L", "M" or "N"
    std::int32_t FAddress = 0;  // written 0, ignored when read
    std::uint8_t FFieldLength = 0;
    std::uint8_t FDecimalCount = 0;
    char FReserved[14] = {};

    static constexpr int Size = 32;
    // The name bytes widened as Windows-1252 text, trimmed of characters up
    // to code 32 at both ends.
    QString GetFieldName() const;
    void FromBytes(const char* Bytes);
    void ToBytes(char* Bytes) const;
};

// One column: its descriptor and the typed field that holds its value.
class TDBFField {
public:
    TDBFField() = default;
    ~TDBFField();
    TDBFField(const TDBFField&) = delete;
    TDBFField& operator=(const TDBFField&) = delete;

    // Hands the field over to the caller: the column no longer owns it.
    TGDIField* GetGDIField();
    // The field as it is, keeping ownership where it lies.
    TGDIField* PeekGDIField() const { return FGDIField; }
    // Makes the descriptor from a field (for writing); the column does not
    // own the field. Raises ERangeError for a name dBase cannot hold.
    void SetGDIField(TGDIField* Value);
    const TDBFFieldFormat& FieldFormat() const { return FFieldDesc; }
    // Copies the descriptor and makes a new typed field for it (owned).
    void SetFieldFormat(const TDBFFieldFormat& Value);

    bool ReadDescFromStream(QIODevice* AStream, QString& ErrorMsg);
    void WriteDescToStream(QIODevice* AStream) const;
    // Reads the column's bytes into its field; false on a short read.
    bool ReadValueFromStream(QIODevice* AStream);
    // Writes exactly the column's length; a number that does not fit is
    // written as asterisks and reported in ErrorMsg (false).
    bool WriteValueToStream(QIODevice* AStream, QString& ErrorMsg) const;

private:
    void ReleaseOwnField();

    bool FOwnGDIField = false;
    TGDIField* FGDIField = nullptr;
    TDBFFieldFormat FFieldDesc;
};

class TDBFFieldList {
public:
    TDBFFieldList() = default;
    ~TDBFFieldList() { Clear(); }
    TDBFFieldList(const TDBFFieldList&) = delete;
    TDBFFieldList& operator=(const TDBFFieldList&) = delete;

    void Clear() { FFields.clear(); }
    int Count() const { return int(FFields.size()); }
    TDBFField* Fields(int AIndex) const { return FFields.at(size_t(AIndex)).get(); }
    // The last record read was deleted.
    bool Deleted() const { return FDeleted; }

    // A column for each field of the record, sub-records included.
    void SetGDIFields(const TGDIRecord& Fields);
    // Reads the (HeaderLength - 32) / 32 descriptors at the stream's
    // position; memo columns are read and dropped.
    bool LoadFromDBF(QIODevice* AStream, int HeaderLength, QString& ErrorMsg);
    // The sum of the column lengths.
    int RecordDataLength() const;
    bool ReadRecord(QIODevice* AStream);
    // False when a value had to be replaced by asterisks (ErrorMsg says which).
    bool WriteRecord(QIODevice* AStream, QString& ErrorMsg);

private:
    std::vector<std::unique_ptr<TDBFField>> FFields;
    bool FDeleted = false;
};

class TGDI_DBFfile {
public:
    // A new dBase III table object.
    static std::unique_ptr<TGDI_DBFfile> CreateFile();

    TGDI_DBFfile();
    virtual ~TGDI_DBFfile();
    TGDI_DBFfile(const TGDI_DBFfile&) = delete;
    TGDI_DBFfile& operator=(const TGDI_DBFfile&) = delete;

    TGDIRecord* FieldRecord() const { return FGDIRecord.get(); }
    TProgressInterface* Progress() const { return FProgress.get(); }
    std::int32_t NumberOfRecords() const { return GetNumberOfRecords(); }
    qint64 Size() const { return GetSize(); }

    virtual std::int32_t GetNumberOfRecords() const = 0;
    virtual qint64 GetSize() const = 0;
    virtual void Release() { delete this; }
    virtual bool OpenRead(const QString& AFilename) = 0;
    virtual bool OpenWrite(const QString& AFilename) = 0;
    // Starts the table AFilename in AStream, a new file that the caller puts
    // in place (CompleteWrite hands it back).
    virtual bool OpenWriteStream(const QString& AFilename, std::unique_ptr<QIODevice> AStream) = 0;
    // Completes the table being written (end byte, record count and length)
    // and hands its stream over uncommitted, for the caller to put in place
    // with the files it belongs with. Null when it could not be completed
    // (reported); the table is closed either way.
    virtual std::unique_ptr<QIODevice> CompleteWrite() = 0;
    virtual void Close() = 0;
    // Ends reading or writing without completing a file being written: an
    // existing file of that name is left as it was.
    virtual void Discard() = 0;
    virtual bool ReadFirstRecord() = 0;
    virtual bool ReadNextRecord() = 0;
    // Reads the row with the given number, deleted or not; ADeleted tells
    // which. Readers that pair rows with other data by number use this.
    virtual bool ReadRecordAt(std::int32_t ARecordNr, bool& ADeleted) = 0;
    virtual void WriteRecord() = 0;

protected:
    std::unique_ptr<TGDIRecord> FGDIRecord;
    std::unique_ptr<TProgressInterface> FProgress;
};

class TDBFFile final : public TGDI_DBFfile {
public:
    TDBFFile();
    ~TDBFFile() override;

    std::int32_t GetNumberOfRecords() const override { return FNumRecords; }
    // The open file's size in bytes; 0 when none is open.
    qint64 GetSize() const override;
    bool OpenRead(const QString& AFilename) override;
    bool OpenWrite(const QString& AFilename) override;
    bool OpenWriteStream(const QString& AFilename, std::unique_ptr<QIODevice> AStream) override;
    std::unique_ptr<QIODevice> CompleteWrite() override;
    // Ends reading, or completes the file being written and puts it in place.
    void Close() override;
    void Discard() override;
    bool ReadFirstRecord() override;
    bool ReadNextRecord() override;
    bool ReadRecordAt(std::int32_t ARecordNr, bool& ADeleted) override;
    void WriteRecord() override;

private:
    bool ReadHeader();
    void CloseStream(bool bCommit);

    QString FFileName;
    std::unique_ptr<QIODevice> FFile;
    bool FOpened = false;
    bool FReadMode = true;
    bool FWriteFailed = false;
    std::int32_t FCurrentRecord = 0;
    std::int16_t FHeaderLength = 0;
    std::int16_t FRecordLength = 0;
    std::int32_t FNumRecords = 0;
    TDBFFieldList FDBFFields;
};

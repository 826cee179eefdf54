/*
 * Reads and writes dBase III (.dbf) files through the typed fields of a TGDIRecord.
 * TDBFFieldFormat is one 32-byte column descriptor, and TDBFField ties a descriptor to a GDI
 * field: it builds either one from the other and converts the column's fixed-width bytes to and
 * from the field's text. TDBFFieldList keeps the columns in file order and reads or writes a whole
 * record with its deletion flag. In TDBFFile, OpenRead reads the header and descriptors and hands
 * the new columns' fields to FGDIRecord, after which ReadFirstRecord and ReadNextRecord fill those
 * fields one record at a time. OpenWrite instead makes columns from FGDIRecord's fields and writes
 * the header; WriteRecord appends the current values, and Close (through CompleteWrite) adds the
 * end marker and patches the record count and record length into the header.
 */
#include "foundation/L_GDI_DBFfile.h"

#include "foundation/L_BufferedStream.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_GDIFieldKinds.h"
#include "foundation/L_Strings.h"

#include <QBuffer>
#include <QDate>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include "foundation/L_Round.h"

namespace {

const char* const MsgVersionNotValid = "dBase (.dbf) file version not valid";
const char* const MsgHeaderShort = "dBase-filens (.dbf) huvud kan inte läsas";
const char* const MsgHeaderNotValid = "dBase-filens (.dbf) huvud är ogiltigt";
const char* const MsgTruncated = "dBase-filen (.dbf) är avkortad";
const char* const MsgDescShort = "Field definition can not be read";

const int MaxDBFNameLength = 10;
const char LiveRecord = 0x20;
const char EndOfDescriptors = 0x0D;
const char EndOfFile = 0x1A;

// Strips leading and trailing characters whose code is 32 or below, so zero-padded names and
// space-padded values lose their padding, e.g. the 11 name bytes "NAME" plus seven zero bytes give
// "NAME".
QString Trim32(const QString& S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 32)
        ++b;
    while (e > b && S[e - 1].unicode() <= 32)
        --e;
    return S.mid(b, e - b);
}

// 10^k as the nearest single-precision value (exact up to k = 10).
double PowerOfTenSingle(int k)
{
    // A negative k counts as 0 and gives 1; the value passes through float, so larger powers are
    // rounded to single precision.
    return double(float(std::pow(10.0, std::max(k, 0))));
}

// The largest value a numeric column of length L with D decimals holds,
// keeping one character for the decimal point when there are decimals.
double MaxValueFor(int L, int D)
{
    // Traced: L=5, D=0 gives k=5 and 99999; L=5, D=2 gives k=4 and 9999; L=12, D=0 gives 10^12-1,
    // which is capped to 2147483647 because such a column becomes an integer field.
    const int w = std::min(L, 15);
    const int k = D < 1 ? w : w - 1;
    double r = PowerOfTenSingle(k) - 1;
    if (D == 0)
        r = std::min(r, 2147483647.0);
    return r;
}

// The smallest value: one character for the minus sign, one more for the
// decimal point when there are decimals.
double MinValueFor(int L, int D)
{
    // Traced: L=5, D=0 gives k=4 and -9999; L=5, D=2 gives k=3 and -999; with no decimals the
    // result is never below -2147483647.
    const int w = std::min(L, 15);
    int k = w - 1;
    if (D > 0)
        --k;
    double r = -(PowerOfTenSingle(k) - 1);
    if (D == 0)
        r = std::max(r, -2147483647.0);
    return r;
}

// Characters of the whole part of |v| (1 when |v| <= 1), plus P + 1 for the
// decimals when P > 0 and 1 for a minus sign, at most 20.
int DigitsFor(double v, int P)
{
    // Example: v=-123.4, P=2 gives 3 for "123", plus 3 for ".dd", plus 1 for the sign, so 7; v=0.5
    // with P=0 gives 1.
    const double a = std::fabs(v);
    int n = 1;
    if (a > 1) {
        n = int(QString::number(std::floor(a), 'f', 0).size());
    }
    if (P > 0)
        n += P + 1;
    if (v < 0)
        ++n;
    return std::min(n, 20);
}

int WidthFor(double MinVal, double MaxVal, int P)
{
    // A range with decimals or outside 32 bits is measured with DigitsFor (a negative P adds no
    // decimals); otherwise the text of the rounded bounds is measured, sign included, e.g.
    // -100..5000 gives max(4, 4) = 4.
    if (P != 0 || MinVal < -2147483648.0 || MaxVal > 2147483647.0)
        return std::max(DigitsFor(MinVal, P), DigitsFor(MaxVal, P));
    const auto Len = [](double v) { return int(QString::number(qint64(std::nearbyint(v))).size()); };
    return std::max(Len(MinVal), Len(MaxVal));
}

void WriteAll(QIODevice* Stream, const QByteArray& Bytes)
{
    // A short write turns into an EWriteError carrying the stream's error text, so callers only
    // need to catch exceptions.
    if (!WriteFully(Stream, Bytes.constData(), Bytes.size()))
        throw EWriteError(QStringLiteral("Skrivfel: ") + StreamErrorText(Stream));
}

} // namespace

// --- TDBFFieldFormat -----------------------------------------------------------------

QString TDBFFieldFormat::GetFieldName() const
{
    // All 11 name bytes are decoded, and the zero padding after the name is then trimmed away.
    return Trim32(AnsiToUnicode(QByteArray(FFieldname, sizeof(FFieldname))));
}

// Descriptor layout: name in bytes 0-10, type letter at 11, little-endian address at 12-15, length
// at 16, decimal count at 17, and reserved bytes 18-31. Bytes must hold 32 bytes.
void TDBFFieldFormat::FromBytes(const char* Bytes)
{
    std::memcpy(FFieldname, Bytes, 11);
    FFieldType = Bytes[11];
    FAddress = qFromLittleEndian<qint32>(Bytes + 12);
    FFieldLength = std::uint8_t(Bytes[16]);
    FDecimalCount = std::uint8_t(Bytes[17]);
    std::memcpy(FReserved, Bytes + 18, 14);
}

// The exact inverse of FromBytes, with the same offsets.
void TDBFFieldFormat::ToBytes(char* Bytes) const
{
    std::memcpy(Bytes, FFieldname, 11);
    Bytes[11] = FFieldType;
    qToLittleEndian<qint32>(FAddress, Bytes + 12);
    Bytes[16] = char(FFieldLength);
    Bytes[17] = char(FDecimalCount);
    std::memcpy(Bytes + 18, FReserved, 14);
}

// --- TDBFField -----------------------------------------------------------------------

TDBFField::~TDBFField()
{
    // The GDI field is released only if this column still owns it, that is, it was never handed
    // out through GetGDIField.
    ReleaseOwnField();
}

void TDBFField::ReleaseOwnField()
{
    if (FOwnGDIField && FGDIField != nullptr)
        FGDIField->Release();
    FGDIField = nullptr;
    FOwnGDIField = false;
}

// Handing the field out ends ownership, so the receiver (ReadHeader gives it to FGDIRecord)
// releases it; the column keeps the pointer so it can still fill the field's value.
TGDIField* TDBFField::GetGDIField()
{
    FOwnGDIField = false;
    return FGDIField;
}

// Used when writing: the column borrows Value and never releases it. The descriptor is reset first
// so that unused name bytes stay zero. Names longer than 10 characters, or holding a character
// with no single ANSI byte, raise ERangeError.
void TDBFField::SetGDIField(TGDIField* Value)
{
    ReleaseOwnField();
    FFieldDesc = TDBFFieldFormat();
    FGDIField = Value;
    const QString Name = Value->FieldName();
    if (Name.size() > MaxDBFNameLength)
        throw ERangeError(QStringLiteral("Field name length %1 exceeds dBase (.dbf) file specifications").arg(Name));
    for (qsizetype i = 0; i < Name.size(); ++i) {
        char B;
        if (!CharToAnsi(Name[i], B))
            throw ERangeError(QStringLiteral("dBase III files do not support unicode character field names"));
        FFieldDesc.FFieldname[i] = B;
    }
    switch (Value->DataType()) {
    case gdtString: {
        const auto* S = dynamic_cast<const TGDIStringField*>(Value);
        const int MaxLength = S != nullptr ? S->MaxLength() : 0;
        FFieldDesc.FFieldType = 'C';
        // A MaxLength of 0 or less gives 254; otherwise the length is capped at 254, e.g. 40 stays
        // 40 and 300 becomes 254.
        FFieldDesc.FFieldLength = std::uint8_t(MaxLength > 0 ? std::min(MaxLength, 254) : 254);
        break;
    }
    case gdtFloat: {
        const auto* F = dynamic_cast<const TGDIFloatField*>(Value);
        const int P = F != nullptr ? F->Precision() : -1;
        FFieldDesc.FFieldType = 'N';
        // A constrained float is sized from its range, e.g. 0..1000 with precision 2 gives max(4,
        // 7) = 7; an unconstrained one gets 16 characters. A negative precision gives 2 decimals.
        FFieldDesc.FFieldLength =
            std::uint8_t(F != nullptr && F->Constrained() ? WidthFor(F->MinValue(), F->MaxValue(), P) : 16);
        FFieldDesc.FDecimalCount = std::uint8_t(P >= 0 ? std::min(P, 255) : 2);
        break;
    }
    case gdtInteger: {
        const auto* I = dynamic_cast<const TGDIIntegerField*>(Value);
        FFieldDesc.FFieldType = 'N';
        // An unconstrained integer gets 11 characters; a constrained one is sized from its bounds,
        // e.g. -50..200 gives 3.
        FFieldDesc.FFieldLength =
            std::uint8_t(I != nullptr && I->Constrained() ? WidthFor(I->MinValue(), I->MaxValue(), 0) : 11);
        break;
    }
    // Any other data type keeps type byte 0 and length 0, so WriteValueToStream writes no bytes
    // for it.
    case gdtBoolean:
        FFieldDesc.FFieldType = 'L';
        FFieldDesc.FFieldLength = 1;
        break;
    }
}

// Used when reading: it builds a new field owned by this column from the descriptor, after
// releasing any field the column already owned.
void TDBFField::SetFieldFormat(const TDBFFieldFormat& Value)
{
    FFieldDesc = Value;
    ReleaseOwnField();
    const QString Name = FFieldDesc.GetFieldName();
    const int L = FFieldDesc.FFieldLength;
    const int D = FFieldDesc.FDecimalCount;
    // A length of 0 leaves no room for a value, so the range is pinned to 0..0 with default 0;
    // otherwise precision is capped at 20 and the range comes from the column width.
    auto MakeFloat = [&]() {
        auto* F = new TGDIFloatField(Name);
        if (L > 0) {
            F->SetPrecision(std::min(D, 20));
            F->SetConstraints(MinValueFor(L, D), MaxValueFor(L, D));
        } else {
            F->SetConstraints(0, 0);
            F->SetDefaultVal(0);
        }
        return F;
    };
    TGDIField* Field = nullptr;
    switch (FFieldDesc.FFieldType) {
    case 'C': {
        auto* S = new TGDIStringField(Name);
        S->SetConstraints(std::max(L, 1));
        Field = S;
        break;
    }
    // A date column gets a float field with no precision or range set here; its column text is
    // given to it through SetAsText.
    case 'D':
        Field = new TGDIFloatField(Name);
        break;
    case 'F':
        Field = MakeFloat();
        break;
    case 'L':
        Field = new TGDIBooleanField(Name);
        break;
    // Decimals, or more than 10 characters, may exceed 32 bits and give a float field. N(10,0)
    // stays an integer with range -999999999..2147483647.
    case 'N':
        if (D > 0 || L > 10) {
            Field = MakeFloat();
        } else {
            auto* I = new TGDIIntegerField(Name);
            if (L > 0) {
                I->SetConstraints(RoundToInt(MinValueFor(L, 0)), RoundToInt(MaxValueFor(L, 0)));
            } else {
                I->SetConstraints(0, 0);
                I->SetDefaultVal(0);
            }
            Field = I;
        }
        break;
    // FGDIField stays nullptr, so ReadValueFromStream consumes the column's bytes and drops them,
    // and ReadHeader adds no field for it.
    default: // "M": no value of its own; its bytes are passed over
        return;
    }
    // The column owns the new field until ReadHeader takes it with GetGDIField.
    Field->SetFieldType(gftNormal);
    FGDIField = Field;
    FOwnGDIField = true;
}

// Reads one 32-byte descriptor and rejects any type letter other than C, D, F, L, M or N.
bool TDBFField::ReadDescFromStream(QIODevice* AStream, QString& ErrorMsg)
{
    char Bytes[TDBFFieldFormat::Size];
    if (AStream->read(Bytes, sizeof(Bytes)) != qint64(sizeof(Bytes))) {
        ErrorMsg = QString::fromLatin1(MsgDescShort);
        return false;
    }
    TDBFFieldFormat Desc;
    Desc.FromBytes(Bytes);
    // strchr also finds the terminating zero of its string, so a zero type byte needs the explicit
    // test.
    if (std::strchr("CDFLMN", Desc.FFieldType) == nullptr || Desc.FFieldType == 0) {
        ErrorMsg = QStringLiteral("dBase field type %1 not supported").arg(AnsiToUnicode(QByteArray(1, Desc.FFieldType)));
        return false;
    }
    SetFieldFormat(Desc);
    return true;
}

void TDBFField::WriteDescToStream(QIODevice* AStream) const
{
    QByteArray Bytes(TDBFFieldFormat::Size, '\0');
    FFieldDesc.ToBytes(Bytes.data());
    WriteAll(AStream, Bytes);
}

// A zero-length column reads no bytes and sets the field to its default.
bool TDBFField::ReadValueFromStream(QIODevice* AStream)
{
    const int L = FFieldDesc.FFieldLength;
    if (L == 0) {
        if (FGDIField != nullptr)
            FGDIField->SetToDefault();
        return true;
    }
    const QByteArray Bytes = AStream->read(L);
    if (Bytes.size() != L)
        return false;
    if (FGDIField == nullptr)
        return true;
    // A column filled only with '*' is the empty value, as WriteValueToStream writes it for empty
    // or overflowing fields.
    const bool bEmpty = std::all_of(Bytes.begin(), Bytes.end(), [](char c) { return c == '*'; });
    FGDIField->SetEmpty(bEmpty);
    if (!bEmpty)
        FGDIField->SetAsText(Trim32(AnsiToUnicode(Bytes)));
    return true;
}

// The bytes are filled with spaces for 'C' and zero bytes otherwise, so a shorter value is
// left-aligned with that padding.
bool TDBFField::WriteValueToStream(QIODevice* AStream, QString& ErrorMsg) const
{
    const int L = FFieldDesc.FFieldLength;
    if (L == 0 || FGDIField == nullptr)
        return true;
    const char Letter = FFieldDesc.FFieldType;
    QByteArray Bytes(L, Letter == 'C' ? ' ' : '\0');
    bool Fits = true;
    if (FGDIField->Empty()) {
        Bytes.fill('*');
    } else {
        QByteArray Text;
        if (Letter == 'N' || Letter == 'F') {
            // Numbers in fixed notation with the column's decimals.
            if (FGDIField->DataType() == gdtInteger) {
                Text = QByteArray::number(FGDIField->AsInteger());
            } else {
                const double v = FGDIField->AsFloat();
                // A non-finite value becomes L+1 stars, which forces the overflow path below and
                // ends as a column of stars.
                Text = std::isfinite(v) ? QByteArray::number(v, 'f', FFieldDesc.FDecimalCount) : QByteArray(L + 1, '*');
            }
        } else {
            Text = FGDIField->AsAnsiString();
        }
        // Example: L=5, D=2 and 123.456 give "123.46", which is six characters, so the column
        // becomes "*****"; 'C' text is cut to L bytes instead. In both cases the message is set
        // and false is returned.
        if (Text.size() > L) {
            Fits = false;
            if (Letter == 'C') {
                Text.truncate(L);
            } else {
                Text = QByteArray(L, '*');
            }
            ErrorMsg = QStringLiteral("Värdet \"%1\" i fältet \"%2\" ryms inte i %3 tecken i dBase-filen (.dbf)")
                           .arg(FGDIField->AsText(), FGDIField->FieldName())
                           .arg(L);
        }
        std::memcpy(Bytes.data(), Text.constData(), size_t(Text.size()));
    }
    WriteAll(AStream, Bytes);
    return Fits;
}

// --- TDBFFieldList -------------------------------------------------------------------

void TDBFFieldList::SetGDIFields(const TGDIRecord& Fields)
{
    // Appends one borrowing column per field in flat order without clearing first. If SetGDIField
    // raises, the columns made so far remain, which is why OpenWriteStream clears on failure.
    const int n = Fields.FieldCount(true);
    for (int i = 0; i < n; ++i) {
        auto Column = std::make_unique<TDBFField>();
        Column->SetGDIField(Fields.GetField(i));
        FFields.push_back(std::move(Column));
    }
}

bool TDBFFieldList::LoadFromDBF(QIODevice* AStream, int HeaderLength, QString& ErrorMsg)
{
    Clear();
    // The descriptor count comes from the header length, and integer division drops the 1-byte
    // terminator, e.g. 129 gives 97 / 32 = 3.
    const int n = (HeaderLength - 32) / 32;
    for (int i = 0; i < n; ++i) {
        auto Column = std::make_unique<TDBFField>();
        if (!Column->ReadDescFromStream(AStream, ErrorMsg))
            return false;
        FFields.push_back(std::move(Column));
    }
    return true;
}

int TDBFFieldList::RecordDataLength() const
{
    // Sums the column lengths only; the deletion flag byte is counted by the callers.
    int Sum = 0;
    for (const auto& Column : FFields)
        Sum += Column->FieldFormat().FFieldLength;
    return Sum;
}

bool TDBFFieldList::ReadRecord(QIODevice* AStream)
{
    char Flag;
    if (AStream->read(&Flag, 1) != 1)
        return false;
    // Any flag other than a space marks the record deleted, and its values are not read.
    FDeleted = Flag != LiveRecord;
    if (FDeleted)
        return true; // the next record is positioned by its number
    for (const auto& Column : FFields)
        if (!Column->ReadValueFromStream(AStream))
            return false;
    return true;
}

bool TDBFFieldList::WriteRecord(QIODevice* AStream, QString& ErrorMsg)
{
    // The record is made in memory first, so that a field that raises leaves
    // no partial record in the file.
    QByteArray Record;
    QBuffer Buffer(&Record);
    Buffer.open(QIODevice::WriteOnly);
    Record.append(LiveRecord);
    // The buffer is placed after the flag byte so the columns follow it; every column is written
    // even after one overflows, and only the first message is kept.
    Buffer.seek(1);
    bool AllFit = true;
    for (const auto& Column : FFields) {
        QString Msg;
        if (!Column->WriteValueToStream(&Buffer, Msg)) {
            AllFit = false;
            if (ErrorMsg.isEmpty())
                ErrorMsg = Msg;
        }
    }
    WriteAll(AStream, Record);
    return AllFit;
}

// --- TGDI_DBFfile --------------------------------------------------------------------

TGDI_DBFfile::TGDI_DBFfile()
    : FGDIRecord(std::make_unique<TGDIRecord>(true)), FProgress(std::make_unique<TProgressInterface>())
{
}

TGDI_DBFfile::~TGDI_DBFfile() = default;

// The factory's only product is TDBFFile.
std::unique_ptr<TGDI_DBFfile> TGDI_DBFfile::CreateFile()
{
    return std::make_unique<TDBFFile>();
}

// --- TDBFFile ------------------------------------------------------------------------

TDBFFile::TDBFFile() = default;

TDBFFile::~TDBFFile()
{
    // Close finishes an open write, so a file dropped while writing still gets its end marker and
    // header counts.
    Close();
}

qint64 TDBFFile::GetSize() const
{
    return FFile ? FFile->size() : 0;
}

// Refuses while already open. Fields taken from the columns are added to FGDIRecord, so they
// remain even when the header then fails.
bool TDBFFile::OpenRead(const QString& AFilename)
{
    if (FOpened)
        return false;
    FReadMode = true;
    FCurrentRecord = 0;
    FNumRecords = 0;
    FFileName = AFilename;
    try {
        FFile = OpenBufferedFileStream(AFilename, fmOpenRead, false);
    } catch (const std::exception& e) {
        FProgress->ShowMessage(ExceptionMessage(e), pmtError);
        return false;
    }
    FOpened = ReadHeader();
    if (!FOpened)
        FFile.reset();
    return FOpened;
}

// Header bytes: 0 is the version and must be 3, 4-7 hold the record count, 8-9 the header length
// and 10-11 the record length, all little-endian.
bool TDBFFile::ReadHeader()
{
    bool Result = true;
    try {
        char Header[32];
        if (FFile->read(Header, sizeof(Header)) != qint64(sizeof(Header))) {
            FProgress->ShowMessage(QString::fromLatin1(MsgHeaderShort), pmtError);
            return false;
        }
        if (Header[0] != 3) {
            FProgress->ShowMessage(QString::fromLatin1(MsgVersionNotValid), pmtError);
            return false;
        }
        FNumRecords = qFromLittleEndian<qint32>(Header + 4);
        FHeaderLength = qFromLittleEndian<qint16>(Header + 8);
        FRecordLength = qFromLittleEndian<qint16>(Header + 10);

        QString Msg;
        if (!FDBFFields.LoadFromDBF(FFile.get(), FHeaderLength, Msg)) {
            FProgress->ShowMessage(Msg, pmtError);
            Result = false;
        }
        for (int i = 0; i < FDBFFields.Count(); ++i) {
            TDBFField* Column = FDBFFields.Fields(i);
            TGDIField* Field = Column->PeekGDIField();
            if (Field == nullptr)
                continue;
            // Only the first column of a name reaches FGDIRecord; a later duplicate stays owned by
            // its column, so its values are read and dropped.
            if (FGDIRecord->FieldIndex(Field->FieldName()) < 0) {
                FGDIRecord->AddField(Column->GetGDIField());
            } else {
                // The column keeps the field; its values go nowhere.
                Field->SetIgnoreErrors(true);
                FProgress->ShowMessage(
                    QStringLiteral("Duplicate field \"%1\" in DBF file. Only first field will be read")
                        .arg(Field->FieldName()),
                    pmtWarning);
            }
        }
        FGDIRecord->SetDecimalChar(QLatin1Char('.'));

        // Every record must lie inside the file and hold its columns.
        if (Result) {
            const qint64 DataLength = 1 + qint64(FDBFFields.RecordDataLength());
            // The header must hold at least 32 bytes plus the terminator, and each record must
            // hold the flag plus all columns. The file must hold every record, e.g. header 97 with
            // 100 records of 21 bytes needs 2197 bytes.
            if (FNumRecords < 0 || FHeaderLength < 33 || FRecordLength < DataLength) {
                FProgress->ShowMessage(QString::fromLatin1(MsgHeaderNotValid), pmtError);
                Result = false;
            } else if (FFile->size() < qint64(FHeaderLength) + qint64(FNumRecords) * FRecordLength) {
                FProgress->ShowMessage(QString::fromLatin1(MsgTruncated), pmtError);
                Result = false;
            }
        }
    } catch (...) {
        // Errors of the typed fields made for the columns leave the result as it is.
    }
    // Leaves the stream at the first record, even when the header was rejected.
    if (FHeaderLength > 0)
        FFile->seek(FHeaderLength);
    return Result;
}

bool TDBFFile::OpenWrite(const QString& AFilename)
{
    if (FOpened)
        return false;
    std::unique_ptr<QIODevice> Stream;
    try {
        Stream = OpenBufferedFileStream(AFilename, fmCreate, false);
    } catch (const std::exception& e) {
        FProgress->ShowMessage(ExceptionMessage(e), pmtError);
        return false;
    }
    return OpenWriteStream(AFilename, std::move(Stream));
}

// The columns come from FGDIRecord's fields as they are now, so fields must be added before
// opening. The column widths are fixed from that point on.
bool TDBFFile::OpenWriteStream(const QString& AFilename, std::unique_ptr<QIODevice> AStream)
{
    if (FOpened || AStream == nullptr)
        return false;
    FReadMode = false;
    FCurrentRecord = 0;
    FNumRecords = 0;
    FWriteFailed = false;
    FGDIRecord->SetDecimalChar(QLatin1Char('.'));
    FDBFFields.Clear();
    try {
        FDBFFields.SetGDIFields(*FGDIRecord);
    } catch (const Exception& e) {
        FDBFFields.Clear();
        FProgress->ShowMessage(e.Message(), pmtError);
        return false;
    }
    const qint64 HeaderLength = 32 + 32 * qint64(FDBFFields.Count()) + 1;
    const qint64 RecordLength = 1 + qint64(FDBFFields.RecordDataLength());
    // The header stores both lengths as 16-bit values, so e.g. 1100 columns (35233 header bytes)
    // are refused.
    if (HeaderLength > INT16_MAX || RecordLength > INT16_MAX) {
        FDBFFields.Clear();
        FProgress->ShowMessage(QStringLiteral("För många eller för långa fält för en dBase-fil (.dbf)"), pmtError);
        return false;
    }
    FFileName = AFilename;
    try {
        FFile = std::move(AStream);
        const QDate Today = QDate::currentDate();
        QByteArray Header(32, '\0');
        Header[0] = 3;
        // Byte 1 holds the year modulo 1900, and bytes 2 and 3 hold the month and day. The record
        // count and record length stay zero until CompleteWrite patches them.
        Header[1] = char(Today.year() % 1900);
        Header[2] = char(Today.month());
        Header[3] = char(Today.day());
        qToLittleEndian<qint16>(qint16(HeaderLength), Header.data() + 8);
        WriteAll(FFile.get(), Header);
        for (int i = 0; i < FDBFFields.Count(); ++i)
            FDBFFields.Fields(i)->WriteDescToStream(FFile.get());
        WriteAll(FFile.get(), QByteArray(1, EndOfDescriptors));
    } catch (const std::exception& e) {
        FProgress->ShowMessage(ExceptionMessage(e), pmtError);
        FFile.reset(); // nothing is put in place of an existing file
        return false;
    }
    FHeaderLength = qint16(HeaderLength);
    FRecordLength = qint16(RecordLength);
    FOpened = true;
    return true;
}

// A value that does not fit is reported, but its record is still written and counted. A stream
// error stops all further writes and makes CompleteWrite refuse the file.
void TDBFFile::WriteRecord()
{
    if (!FOpened || FReadMode || FWriteFailed)
        return;
    QString Msg;
    try {
        if (!FDBFFields.WriteRecord(FFile.get(), Msg))
            FProgress->ShowMessage(Msg, pmtError);
    } catch (const EStreamError& e) {
        FWriteFailed = true;
        FProgress->ShowMessage(e.Message(), pmtError);
        return;
    }
    ++FCurrentRecord;
    FNumRecords = FCurrentRecord;
}

// Takes the stream and marks the file closed, appends the end byte, then rereads the header to
// patch the record count and record length. The stream must be seekable and readable; the caller
// commits the stream it returns, and nullptr means failure.
std::unique_ptr<QIODevice> TDBFFile::CompleteWrite()
{
    if (!FOpened || FReadMode)
        return nullptr;
    std::unique_ptr<QIODevice> Stream = std::move(FFile);
    FOpened = false;
    if (FWriteFailed) {
        FProgress->ShowMessage(QStringLiteral("dBase (.dbf) file \"%1\" not saved").arg(FFileName), pmtError);
        return nullptr;
    }
    try {
        Stream->seek(Stream->size());
        WriteAll(Stream.get(), QByteArray(1, EndOfFile));
        Stream->seek(0);
        QByteArray Header = Stream->read(32);
        if (Header.size() != 32)
            throw EReadError(QStringLiteral("Stream read error: ") + StreamErrorText(Stream.get()));
        qToLittleEndian<qint32>(FCurrentRecord, Header.data() + 4);
        qToLittleEndian<qint16>(FRecordLength, Header.data() + 10);
        Stream->seek(0);
        WriteAll(Stream.get(), Header);
        if (auto* Buffered = dynamic_cast<TBufferedStream*>(Stream.get()))
            Buffered->Flush();
    } catch (const std::exception& e) {
        FProgress->ShowMessage(ExceptionMessage(e), pmtError);
        return nullptr;
    }
    return Stream;
}

void TDBFFile::Close()
{
    // Write errors, including errors from CommitStream, are reported through FProgress rather than
    // raised.
    if (!FOpened)
        return;
    if (!FReadMode) {
        std::unique_ptr<QIODevice> Stream = CompleteWrite();
        if (Stream) {
            try {
                CommitStream(Stream.get());
            } catch (const std::exception& e) {
                FProgress->ShowMessage(ExceptionMessage(e), pmtError);
            }
        }
        return;
    }
    FFile.reset();
    FOpened = false;
}

void TDBFFile::Discard()
{
    // No end marker is written and no commit is made.
    FFile.reset(); // an uncommitted stream leaves the target as it was
    FOpened = false;
}

// Starts again at record 0; the result is false when the file has no live record.
bool TDBFFile::ReadFirstRecord()
{
    if (!FOpened || !FReadMode)
        return false;
    FFile->seek(FHeaderLength);
    FCurrentRecord = 0;
    return ReadNextRecord();
}

// Skips deleted records and stops with false at the last record or on a read error.
bool TDBFFile::ReadNextRecord()
{
    bool Deleted = false;
    while (ReadRecordAt(FCurrentRecord, Deleted))
        if (!Deleted)
            return true;
    return false;
}

bool TDBFFile::ReadRecordAt(std::int32_t ARecordNr, bool& ADeleted)
{
    ADeleted = false;
    if (!FOpened || !FReadMode || ARecordNr < 0 || ARecordNr >= FNumRecords)
        return false;
    // The defaults are set first, so a deleted record or a zero-length column leaves default
    // values in the fields.
    FGDIRecord->SetToDefaults();
    // Each record is found by its number, so that a record longer than its
    // columns or a passed-over memo column shifts nothing after it.
    if (!FFile->seek(qint64(FHeaderLength) + qint64(ARecordNr) * FRecordLength) ||
        !FDBFFields.ReadRecord(FFile.get())) {
        FProgress->ShowMessage(QString::fromLatin1(MsgTruncated), pmtError);
        return false;
    }
    // Points at the next record so ReadNextRecord continues from here.
    FCurrentRecord = ARecordNr + 1;
    ADeleted = FDBFFields.Deleted();
    return true;
}

/*
 * Converts between bytes and upper-case hexadecimal text, turns integers, doubles and booleans
 * into fixed text forms and back, and builds on these the shared half of the text and XML forms.
 * TTextualWriter and TTextualReader resolve each name, expand string lists, streams and blobs into
 * suffixed entries, and pass each entry as one name and one text to the form's PutValue or
 * GetValue. Both sides must make the same calls in the same order, so that numbered names and
 * suffixes line up. The stream helpers write fully, resize the device kinds they know, and finish,
 * discard or atomically save files.
 */
#include "foundation/L_ReadWrite.h"

#include "foundation/L_BufferedStream.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_Strings.h"

#include <QBuffer>
#include <QFileDevice>
#include <QSaveFile>

#include <cstring>
#include <exception>
#include <memory>

namespace {

// Indexed by a nibble (0 to 15), so the trailing null of the literal is never reached.
const char HexDigits[] = "0123456789ABCDEF";

// "1" to "9" and "A" to "F" (either case) have their values; every other
// character, "0" included, counts as 0.
int NibbleOf(QChar C)
{
    const char16_t u = C.unicode();
    if (u >= u'1' && u <= u'9')
        return u - u'0';
    // Upper and lower case give the same value, so "a7" and "A7" both decode to 167.
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    // Never raises, so malformed hexadecimal decodes without error; e.g. "G1" gives 0 * 16 + 1 =
    // 1.
    return 0;
}

// Bytes read per step by StreamToString (1 MiB), so a large stream is converted without one
// whole-stream byte array.
const qint64 StreamCopyChunk = 1048576;

} // namespace

// --- TStringBinConverter --------------------------------------------------------

QString TStringBinConverter::BlobToString(const void* Value, qint32 Size)
{
    // Null data or a non-positive size gives an empty string without reading anything.
    if (Size <= 0 || Value == nullptr)
        return QString();
    const auto* p = static_cast<const unsigned char*>(Value);
    // Exactly two characters per byte, filled in place; e.g. byte 167: 167 >> 4 = 10 gives "A" and
    // 167 & 15 = 7 gives "7", so "A7".
    QString Result(2 * qsizetype(Size), Qt::Uninitialized);
    QChar* out = Result.data();
    for (qint32 i = 0; i < Size; ++i) {
        *out++ = QLatin1Char(HexDigits[p[i] >> 4]);
        *out++ = QLatin1Char(HexDigits[p[i] & 15]);
    }
    return Result;
}

QString TStringBinConverter::StreamToString(QIODevice* Value)
{
    const qint64 Size = Value->size();
    // An empty stream returns before any seek, so its position is left as it was.
    if (Size <= 0)
        return QString();
    Value->seek(0);
    QString Result;
    // Two characters per byte, reserved once so the chunked appends below do not reallocate.
    Result.reserve(2 * Size);
    QByteArray Chunk;
    qint64 Left = Size;
    while (Left > 0) {
        Chunk = Value->read(qMin(Left, StreamCopyChunk));
        // A read that yields nothing ends the loop; the text then covers only the bytes read so
        // far, and no error is raised.
        if (Chunk.isEmpty())
            break;
        Result += BlobToString(Chunk.constData(), qint32(Chunk.size()));
        Left -= Chunk.size();
    }
    // Rewound after reading so the next user of the stream finds it at the start.
    Value->seek(0);
    return Result;
}

QByteArray TStringBinConverter::StringToBytes(const QString& Data)
{
    // Whole pairs only: "A7F" has size 3, so n = 1 and the trailing "F" is dropped.
    const qsizetype n = Data.size() / 2;
    QByteArray Result(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        Result[i] = char(NibbleOf(Data[2 * i]) * 16 + NibbleOf(Data[2 * i + 1]));
    return Result;
}

qint32 TStringBinConverter::StringToBlob(void* Value, qint32 Capacity, const QString& Data)
{
    if (Capacity <= 0 || Value == nullptr)
        return 0;
    // The smaller of the pair count and the capacity; e.g. 10 digits into Capacity 3 write 3 bytes
    // and return 3, and unused capacity is left untouched.
    const qint32 n = qint32(qMin<qsizetype>(Data.size() / 2, Capacity));
    auto* p = static_cast<unsigned char*>(Value);
    for (qint32 i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(NibbleOf(Data[2 * i]) * 16 + NibbleOf(Data[2 * i + 1]));
    return n;
}

void TStringBinConverter::StringToStream(QIODevice* Value, const QString& Data)
{
    const QByteArray Bytes = StringToBytes(Data);
    Value->seek(0);
    // Goes through RWWriteBytes, so a short write raises EWriteError instead of returning quietly.
    RWWriteBytes(Value, Bytes.constData(), Bytes.size());
    Value->seek(0);
}

// --- Stream helpers --------------------------------------------------------------

void RWSetStreamSize(QIODevice* Stream, qint64 Size)
{
    // Each known kind is tried in turn and returns once handled; a TBufferedStream sets its size
    // through its own SetSize.
    if (auto* Buffered = dynamic_cast<TBufferedStream*>(Stream)) {
        Buffered->SetSize(Size);
        return;
    }
    if (auto* Buffer = qobject_cast<QBuffer*>(Stream)) {
        // The position is moved back first so it never lies past the end of a shrunk buffer; e.g.
        // position 100 with Size 40 becomes 40.
        if (Buffer->pos() > Size)
            Buffer->seek(Size);
        Buffer->buffer().resize(Size);
        return;
    }
    if (auto* File = qobject_cast<QFileDevice*>(Stream)) {
        // A failed resize becomes EStreamError carrying the device's own error text.
        if (!File->resize(Size))
            throw EStreamError(QStringLiteral("Strömmens storlek kan inte sättas: ") + File->errorString());
        return;
    }
    // Any other device cannot be resized here; it passes only when it already has the requested
    // size.
    if (Stream->size() == Size)
        return;
    throw EStreamError(QStringLiteral("Strömmens storlek kan inte sättas"));
}

void RWWriteBytes(QIODevice* Stream, const char* Data, qint64 Size)
{
    // Zero or negative sizes write nothing and never touch the stream.
    if (Size <= 0)
        return;
    // A false return of WriteFully becomes EWriteError with the stream's error text, so callers
    // never see a short count.
    if (!WriteFully(Stream, Data, Size))
        throw EWriteError(QStringLiteral("Skrivfel: ") + StreamErrorText(Stream));
}

// --- Value texts ---------------------------------------------------------------------

QString RWIntegerToText(qint64 Value)
{
    // Decimal; qint32 values widen to qint64 here, so both integer kinds share one text form.
    return QString::number(Value);
}

qint64 RWTextToInt64(const QString& Text)
{
    bool ok = false;
    // Surrounding whitespace is allowed and only base 10 is accepted: " 42 " gives 42, while
    // "0x2A" or an empty text raises EConvertError.
    const qint64 v = Text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' är inte ett giltigt heltal").arg(Text));
    return v;
}

qint32 RWTextToInteger(const QString& Text)
{
    bool ok = false;
    // Same rules as RWTextToInt64, limited to the qint32 range, so "3000000000" raises.
    const qint32 v = Text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' är inte ett giltigt heltal").arg(Text));
    return v;
}

QString RWDoubleToText(double Value)
{
    // Uses "." as the decimal separator, the same one RWTextToDouble expects.
    return FloatToStrSep(Value, QLatin1Char('.'), -1);
}

double RWTextToDouble(const QString& Text)
{
    return StrToFloatSep(Text, QLatin1Char('.'), 0.0);
}

QString RWBooleanToText(bool Value)
{
    return Value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

bool RWTextToBoolean(const QString& Text)
{
    // Exact, case-sensitive match: only "TRUE" is true; "true", "1" or an empty text read as false
    // without error.
    return Text == QLatin1String("TRUE");
}

// --- TTextualWriter ------------------------------------------------------------------

QString TTextualWriter::ResolveName(const QString& Name)
{
    if (!Name.isEmpty())
        return Name;
    // Only an empty name takes the level's next number, e.g. the third unnamed value there becomes
    // "Item3"; a named value leaves the counter alone.
    return QStringLiteral("Item") + QString::number(NextItemNumber());
}

void TTextualWriter::WriteFileHeader(const QString& Header)
{
    // Stored under the fixed name "FileId", outside the Item numbering.
    PutValue(QStringLiteral("FileId"), Header);
}

void TTextualWriter::WriteString(const QString& Value, const QString& Name)
{
    PutValue(ResolveName(Name), Value);
}

void TTextualWriter::WriteInteger(qint32 Value, const QString& Name)
{
    PutValue(ResolveName(Name), RWIntegerToText(Value));
}

void TTextualWriter::WriteInt64(qint64 Value, const QString& Name)
{
    PutValue(ResolveName(Name), RWIntegerToText(Value));
}

void TTextualWriter::WriteDouble(double Value, const QString& Name)
{
    PutValue(ResolveName(Name), RWDoubleToText(Value));
}

void TTextualWriter::WriteBoolean(bool Value, const QString& Name)
{
    PutValue(ResolveName(Name), RWBooleanToText(Value));
}

void TTextualWriter::WriteStringList(const QStringList& Value, const QString& Name)
{
    // The whole list takes one name (one number if unnamed) and its entries are suffixed from it;
    // e.g. "Tags" with two strings gives Tags_Count = 2, Tags_0 and Tags_1.
    const QString Base = ResolveName(Name);
    PutValue(Base + QStringLiteral("_Count"), RWIntegerToText(Value.size()));
    for (qsizetype i = 0; i < Value.size(); ++i)
        PutValue(Base + QLatin1Char('_') + QString::number(i), Value[i]);
}

void TTextualWriter::WriteStream(QIODevice* Value, const QString& Name)
{
    const QString Base = ResolveName(Name);
    // The size entry comes before the data entry, the order TTextualReader::ReadStream reads them
    // in; StreamToString leaves the stream rewound.
    PutValue(Base + QStringLiteral("_Size"), RWIntegerToText(Value->size()));
    PutValue(Base + QStringLiteral("_Data"), TStringBinConverter::StreamToString(Value));
}

void TTextualWriter::WriteBlob(const void* Value, qint32 Size, const QString& Name)
{
    const QString Base = ResolveName(Name);
    // Same layout as WriteStream: Base_Size, then Base_Data with two hexadecimal digits per byte.
    PutValue(Base + QStringLiteral("_Size"), RWIntegerToText(Size));
    PutValue(Base + QStringLiteral("_Data"), TStringBinConverter::BlobToString(Value, Size));
}

// --- TTextualReader ------------------------------------------------------------------

QString TTextualReader::ResolveName(const QString& Name)
{
    if (!Name.isEmpty())
        return Name;
    // Must number exactly as TTextualWriter::ResolveName does, or unnamed values are looked up
    // under other names.
    return QStringLiteral("Item") + QString::number(NextItemNumber());
}

void TTextualReader::ReadFileHeader(QString& Header)
{
    // Same fixed name as the writer uses.
    Header = GetValue(QStringLiteral("FileId"));
}

void TTextualReader::ReadString(QString& Value, const QString& Name)
{
    Value = GetValue(ResolveName(Name));
}

void TTextualReader::ReadInteger(qint32& Value, const QString& Name)
{
    Value = RWTextToInteger(GetValue(ResolveName(Name)));
}

void TTextualReader::ReadInt64(qint64& Value, const QString& Name)
{
    Value = RWTextToInt64(GetValue(ResolveName(Name)));
}

void TTextualReader::ReadDouble(double& Value, const QString& Name)
{
    Value = RWTextToDouble(GetValue(ResolveName(Name)));
}

void TTextualReader::ReadBoolean(bool& Value, const QString& Name)
{
    Value = RWTextToBoolean(GetValue(ResolveName(Name)));
}

void TTextualReader::ReadStringList(QStringList& Value, const QString& Name)
{
    const QString Base = ResolveName(Name);
    Value.clear();
    const qint32 Count = RWTextToInteger(GetValue(Base + QStringLiteral("_Count")));
    // No reservation: the count is untrusted, and every entry needs a line or
    // an element of its own.
    if (Count > 0 && !ValuesLeft(Count))
        throw ERWFileTruncated();
    // Entries are fetched in index order, matching the order the writer put them in.
    for (qint32 i = 0; i < Count; ++i)
        Value.append(GetValue(Base + QLatin1Char('_') + QString::number(i)));
}

void TTextualReader::ReadStream(QIODevice* Value, const QString& Name)
{
    const QString Base = ResolveName(Name);
    RWTextToInt64(GetValue(Base + QStringLiteral("_Size"))); // must be a number; not compared
    // Fetched and decoded before the stream is touched, so an error from GetValue leaves the
    // stream unchanged.
    const QByteArray Bytes = TStringBinConverter::StringToBytes(GetValue(Base + QStringLiteral("_Data")));
    Value->seek(0);
    RWWriteBytes(Value, Bytes.constData(), Bytes.size());
    // Cuts off old content beyond the stored bytes; e.g. 10 old bytes overwritten by 4 stored ones
    // leave size 4.
    RWSetStreamSize(Value, Bytes.size());
    Value->seek(0);
}

void TTextualReader::ReadBlob(void* Value, qint32 Size, const QString& Name)
{
    const QString Base = ResolveName(Name);
    // The stored size must equal the caller's buffer size exactly.
    if (RWTextToInt64(GetValue(Base + QStringLiteral("_Size"))) != Size)
        throw ERWBlobSizeMismatch();
    const QString Data = GetValue(Base + QStringLiteral("_Data"));
    // The data must also hold enough digit pairs: Size 4 needs at least 8 digits; extra digits are
    // ignored because StringToBlob stops at Size.
    if (Size > 0 && Data.size() / 2 < Size)
        throw ERWBlobSizeMismatch();
    TStringBinConverter::StringToBlob(Value, Size, Data);
}

// --- Owned streams -----------------------------------------------------------------

void RWFinishOwnedStream(QIODevice* Stream)
{
    // Owned from here on, so the stream is freed even when CommitStream raises.
    std::unique_ptr<QIODevice> Owned(Stream);
    CommitStream(Stream);
}

void RWDiscardOwnedStream(QIODevice* Stream) noexcept
{
    // A file stream that replaces its target discards what was written when
    // it is freed without a commit.
    if (auto* Save = qobject_cast<QSaveFile*>(Stream))
        Save->cancelWriting();
    delete Stream;
}

void RWCloseUnclosedWriter(IWriter& Writer, int Uncaught, QIODevice* OwnedStream, const char* WriterName) noexcept
{
    // More exceptions in flight than when the writer was made means this call runs during an
    // unwinding that began later, so the output is dropped instead of completed.
    if (std::uncaught_exceptions() > Uncaught) {
        RWDiscardOwnedStream(OwnedStream);
        return;
    }
    // Close may raise, but this path must not, so a failure is only logged.
    try {
        Writer.Close();
    } catch (const std::exception& e) {
        qWarning("%s: %s", WriterName, e.what());
    }
}

void RWSaveFile(const QString& FileName, const QByteArray& Data)
{
    TAtomicFileStream File(FileName, false);
    RWWriteBytes(&File, Data.constData(), Data.size());
    // Reached only when every byte was written; an exception from RWWriteBytes skips the commit.
    File.Commit();
}

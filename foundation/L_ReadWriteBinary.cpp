/*
 * Writes and reads the binary form: little-endian fixed-size numbers, strings as a 32-bit count
 * followed by UTF-16 code units or 8-bit bytes, and sections as a head string followed by a 32-bit
 * body size. TBinWriter writes a zero size when a section starts and patches it at EndSection, so
 * its stream must be seekable. TBinReader keeps a stack of section end offsets with the stream
 * size at the bottom and checks each read against the innermost end, so a false count raises
 * instead of reading into the next section. Names are accepted and ignored on both sides.
 */
#include "foundation/L_ReadWriteBinary.h"

#include "foundation/L_BufferedStream.h"
#include "foundation/L_Strings.h"

#include <QtEndian>

#include <exception>
#include <utility>

namespace {

// Bytes copied per step (1 MiB) when a stream value is written or read.
const qint64 BinaryCopyChunk = 1048576;

template <typename T>
void ToLittle(T Value, unsigned char* Out)
{
    // Little-endian whatever the host order, so the same bytes read back on any platform.
    qToLittleEndian<T>(Value, Out);
}

// Only ASCII "a" to "z" are folded to upper case; e.g. "Layer" equals "LAYER", while other letters
// must match exactly.
bool SameAsciiCaseless(const QString& A, const QString& B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a >= u'a' && a <= u'z')
            a = char16_t(a - 32);
        if (b >= u'a' && b <= u'z')
            b = char16_t(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

// --- TBinWriter ----------------------------------------------------------------------

TBinWriter::TBinWriter(QIODevice* Stream, bool OwnsStream)
    : FStream(Stream), FOwnsStream(OwnsStream), FUncaught(std::uncaught_exceptions())
{
    // Only an owned stream is rewound; a borrowed one is written from its current position on.
    if (FOwnsStream)
        FStream->seek(0);
}

TBinWriter::~TBinWriter()
{
    // A borrowed stream is left to its owner; only an owned one is closed or discarded here.
    if (!FClosed && FOwnsStream)
        RWCloseUnclosedWriter(*this, FUncaught, FStream, "TBinWriter");
}

void TBinWriter::Close()
{
    if (FClosed)
        return;
    // Marked closed before finishing, so a raising commit is not tried again by the destructor.
    FClosed = true;
    if (FOwnsStream)
        RWFinishOwnedStream(std::exchange(FStream, nullptr));
}

void TBinWriter::Put(const void* Data, qint64 Size)
{
    if (FStream == nullptr)
        throw EInvalidOpException(QStringLiteral("TBinWriter - writer is closed"));
    RWWriteBytes(FStream, static_cast<const char*>(Data), Size);
}

void TBinWriter::PutString(const QString& Value)
{
    // In 8-bit mode the stored count is the byte count after conversion, which can differ from the
    // character count.
    if (FANSIstrings) {
        QByteArray Bytes;
        UnicodeToAnsi(Value, Bytes);
        WriteInteger(qint32(Bytes.size()), QString());
        Put(Bytes.constData(), Bytes.size());
        return;
    }
    // Keeps 2 * size within qint32; the stored count is in UTF-16 code units.
    if (Value.size() > (INT32_MAX / 2))
        throw EWriteError(QStringLiteral("TBinWriter.WriteString - string too long"));
    WriteInteger(qint32(Value.size()), QString());
    QByteArray Bytes(2 * Value.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(Bytes.data());
    // E.g. "ab" is written as count 2, then bytes 61 00 62 00.
    for (qsizetype i = 0; i < Value.size(); ++i)
        ToLittle<quint16>(Value[i].unicode(), out + 2 * i);
    Put(Bytes.constData(), Bytes.size());
}

void TBinWriter::WriteFileHeader(const QString& Header)
{
    PutString(Header);
}

void TBinWriter::StartSection(const QString& SectionHead, const QString&)
{
    PutString(SectionHead);
    // A zero size goes out now and is overwritten in EndSection once the body length is known.
    const quint32 Placeholder = 0;
    Put(&Placeholder, 4);
    // The offset right after the size field, where the body starts.
    FSectionStack.push_back(FStream->pos());
}

void TBinWriter::EndSection()
{
    if (FSectionStack.empty())
        throw EInvalidOpException(QStringLiteral("TBinWriter.EndSection - no open section"));
    if (FStream == nullptr)
        throw EInvalidOpException(QStringLiteral("TBinWriter - writer is closed"));
    // Trace: a size field at 10 to 13 gives P = 14; a 6-byte body leaves Q = 20, so 6 is written
    // at 10 and the position returns to 20.
    const qint64 P = FSectionStack.back();
    const qint64 Q = FStream->pos();
    // The size field holds only an unsigned 32-bit value.
    if (Q - P > qint64(UINT32_MAX))
        throw EWriteError(QStringLiteral("TBinWriter.EndSection - section larger than 4 GiB"));
    unsigned char Size[4];
    ToLittle<quint32>(quint32(Q - P), Size);
    if (!FStream->seek(P - 4))
        RaiseSeekError(FStream, QStringLiteral("TBinWriter.EndSection"), QStringLiteral("stream can not seek"));
    Put(Size, 4);
    if (!FStream->seek(Q))
        RaiseSeekError(FStream, QStringLiteral("TBinWriter.EndSection"), QStringLiteral("stream can not seek"));
    // Popped only after both seeks succeed; a raising seek leaves the section on the stack.
    FSectionStack.pop_back();
}

void TBinWriter::WriteString(const QString& Value, const QString&)
{
    PutString(Value);
}

void TBinWriter::WriteInteger(qint32 Value, const QString&)
{
    unsigned char b[4];
    ToLittle<qint32>(Value, b);
    Put(b, 4);
}

void TBinWriter::WriteInt64(qint64 Value, const QString&)
{
    unsigned char b[8];
    ToLittle<qint64>(Value, b);
    Put(b, 8);
}

void TBinWriter::WriteDouble(double Value, const QString&)
{
    unsigned char b[8];
    ToLittle<double>(Value, b);
    Put(b, 8);
}

void TBinWriter::WriteBoolean(bool Value, const QString&)
{
    const unsigned char b = Value ? 1 : 0;
    Put(&b, 1);
}

void TBinWriter::WriteStringList(const QStringList& Value, const QString&)
{
    // The count is stored as qint32.
    if (Value.size() > INT32_MAX)
        throw EWriteError(QStringLiteral("TBinWriter.WriteStringList - list too long"));
    WriteInteger(qint32(Value.size()), QString());
    for (const QString& S : Value)
        PutString(S);
}

void TBinWriter::WriteStream(QIODevice* Value, const QString&)
{
    const qint64 Size = Value->size();
    if (Size > INT32_MAX)
        throw EWriteError(QStringLiteral("TBinWriter.WriteStream - stream larger than 2 GiB"));
    // The whole stream from position 0 whatever its current position; it is left at the end of the
    // copied bytes, not rewound.
    Value->seek(0);
    WriteInteger(qint32(Size), QString());
    qint64 Left = Size;
    while (Left > 0) {
        const QByteArray Chunk = Value->read(qMin(Left, BinaryCopyChunk));
        // A source that ends early raises, since the count already written promises Size bytes.
        if (Chunk.isEmpty())
            throw EReadError(QStringLiteral("TBinWriter.WriteStream - source stream read error"));
        Put(Chunk.constData(), Chunk.size());
        Left -= Chunk.size();
    }
}

void TBinWriter::WriteBlob(const void* Value, qint32 Size, const QString&)
{
    // The count is written even for zero or negative sizes; bytes follow only for a positive size,
    // which TBinReader::ReadBlob expects.
    WriteInteger(Size, QString());
    if (Size > 0)
        Put(Value, Size);
}

void TBinWriter::SetANSI(bool bANSI)
{
    // Affects only strings written after this call; the reader must switch at the same place, as
    // StartSectionANSISafe does when a head matches in 8-bit text.
    FANSIstrings = bANSI;
}

// --- TBinReader ----------------------------------------------------------------------

TBinReader::TBinReader(QIODevice* Stream, bool OwnsStream)
    : FStream(Stream), FOwnsStream(OwnsStream), FStreamSize(Stream->size())
{
    if (FOwnsStream)
        FStream->seek(0);
    // The stream size is the outermost end; it stays at the bottom of the stack, which EndSection
    // and SkipSection refuse to pop.
    FSectionStack.push_back(FStreamSize);
}

TBinReader::~TBinReader()
{
    // A borrowed stream is never freed here.
    if (FOwnsStream)
        delete FStream;
}

void TBinReader::Seek(qint64 Position)
{
    if (!FStream->seek(Position))
        throw EReadError(QStringLiteral("TBinReader - stream can not seek"));
}

// Raises unless Size bytes from the position lie inside the innermost section
// (and so inside the stream).
void TBinReader::CheckExtent(qint64 Size)
{
    const qint64 Pos = FStream->pos();
    // Raises for a negative size, a position at or past the section end, or a size running past
    // it; e.g. end 20, position 18, Size 4 raises, and so does Size 0 at position 20.
    if (Size < 0 || Pos >= CurrentEnd() || Size > CurrentEnd() - Pos)
        throw ERWBlockSizeMismatch();
}

void TBinReader::Get(void* Data, qint64 Size)
{
    CheckExtent(Size);
    const qint64 n = FStream->read(static_cast<char*>(Data), Size);
    if (n < 0)
        throw EReadError(QStringLiteral("Stream read error: ") + FStream->errorString());
    // A short read inside the section's bounds means the stream ended before its stated size.
    if (n != Size)
        throw ERWFileTruncated();
}

qint32 TBinReader::GetCount()
{
    unsigned char b[4];
    Get(b, 4);
    // Serves both as string and list counts and as ReadInteger values.
    return qFromLittleEndian<qint32>(b);
}

QString TBinReader::GetString(bool bANSI)
{
    const qint32 N = GetCount();
    // A zero or negative count is an empty string and consumes only the 4 count bytes.
    if (N <= 0)
        return QString();
    const qint64 Bytes = bANSI ? qint64(N) : 2 * qint64(N);
    const qint64 Pos = FStream->pos();
    // Checked before allocating, so a false count of 1,000,000,000 cannot allocate 2 GB when the
    // section has few bytes left.
    if (Bytes > CurrentEnd() - Pos)
        throw ERWBlockSizeMismatch();
    QByteArray Data(Bytes, Qt::Uninitialized);
    Get(Data.data(), Bytes);
    if (bANSI)
        return AnsiToUnicode(Data);
    QString Result(N, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(Data.constData());
    for (qint32 i = 0; i < N; ++i)
        Result[i] = QChar(qFromLittleEndian<quint16>(in + 2 * i));
    return Result;
}

// Reads a section's size field and pushes its end.
void TBinReader::EnterSection()
{
    const qint64 Pos = FStream->pos();
    // Past the stream is truncation; past the enclosing section but inside the stream is a block
    // mismatch. The same split applies to the end below.
    if (Pos + 4 > FStreamSize)
        throw ERWFileTruncated();
    if (Pos + 4 > CurrentEnd())
        throw ERWBlockSizeMismatch();
    unsigned char b[4];
    if (FStream->read(reinterpret_cast<char*>(b), 4) != 4)
        throw ERWFileTruncated();
    // Counted from just after the size field, where TBinWriter took P.
    const qint64 End = FStream->pos() + qint64(qFromLittleEndian<quint32>(b));
    if (End > FStreamSize)
        throw ERWFileTruncated();
    if (End > CurrentEnd())
        throw ERWBlockSizeMismatch();
    FSectionStack.push_back(End);
}

void TBinReader::ReadFileHeader(QString& Header)
{
    Header = GetString(FANSIStrings);
}

void TBinReader::StartSection(QString& SectionHead, const QString&)
{
    SectionHead = GetString(FANSIStrings);
    EnterSection();
}

bool TBinReader::StartSectionANSISafe(const QString& ExpectedHeader, const QString&)
{
    // Each failing path returns to this position, so a probe that does not match consumes nothing.
    const qint64 P = FStream->pos();
    bool Found = false;
    try {
        // A UTF-16 read of an 8-bit count asks for twice the bytes and can overrun the section;
        // that mismatch is swallowed so the 8-bit retry runs, but in 8-bit mode it is real and
        // raised again.
        Found = SameAsciiCaseless(GetString(FANSIStrings), ExpectedHeader);
    } catch (const ERWBlockSizeMismatch&) {
        if (FANSIStrings)
            throw;
    }
    if (!Found) {
        Seek(P);
        try {
            Found = SameAsciiCaseless(GetString(true), ExpectedHeader);
        } catch (...) {
            Seek(P);
            throw;
        }
        // Once a section has been found in 8-bit text, every later string
        // is read as such; a probe for another head leaves the mode alone.
        if (Found)
            FANSIStrings = true;
    }
    if (!Found) {
        Seek(P);
        return false;
    }
    // Only a matching head enters the section.
    EnterSection();
    return true;
}

void TBinReader::EndSection()
{
    if (FSectionStack.size() <= 1)
        throw EInvalidOpException(QStringLiteral("TBinReader.EndSection - no open section"));
    // A section must be read to its exact end; bytes left over raise ERWBlockSizeMismatch.
    if (FStream->pos() != CurrentEnd())
        throw ERWBlockSizeMismatch();
    FSectionStack.pop_back();
}

void TBinReader::SkipSection()
{
    if (FSectionStack.size() <= 1)
        throw EInvalidOpException(QStringLiteral("TBinReader.SkipSection - no open section"));
    // Jumps over the rest of the body, so the end check in EndSection then holds.
    Seek(CurrentEnd());
    EndSection();
}

void TBinReader::PeekSection(QString& SectionHead, QString& SectionName)
{
    const qint64 P = FStream->pos();
    try {
        SectionHead = GetString(FANSIStrings);
    } catch (...) {
        // Restored on failure too, so a peek never consumes.
        FStream->seek(P);
        throw;
    }
    // The binary form stores no names, so the name is always empty.
    SectionName.clear();
    Seek(P);
}

bool TBinReader::ReachedEndOfSection()
{
    // At the outermost level this means the end of the stream.
    return FStream->pos() == CurrentEnd();
}

void TBinReader::ReadString(QString& Value, const QString&)
{
    Value = GetString(FANSIStrings);
}

void TBinReader::ReadInteger(qint32& Value, const QString&)
{
    Value = GetCount();
}

void TBinReader::ReadInt64(qint64& Value, const QString&)
{
    unsigned char b[8];
    Get(b, 8);
    Value = qFromLittleEndian<qint64>(b);
}

void TBinReader::ReadDouble(double& Value, const QString&)
{
    unsigned char b[8];
    Get(b, 8);
    Value = qFromLittleEndian<double>(b);
}

void TBinReader::ReadBoolean(bool& Value, const QString&)
{
    unsigned char b;
    Get(&b, 1);
    // Any nonzero byte reads as true.
    Value = b != 0;
}

void TBinReader::ReadStringList(QStringList& Value, const QString&)
{
    Value.clear();
    const qint32 Count = GetCount();
    // Every string needs at least its 4-byte count, which bounds a false count.
    if (Count > 0 && qint64(Count) * 4 > CurrentEnd() - FStream->pos())
        throw ERWBlockSizeMismatch();
    for (qint32 i = 0; i < Count; ++i)
        Value.append(GetString(FANSIStrings));
}

void TBinReader::ReadStream(QIODevice* Value, const QString&)
{
    const qint32 Size = GetCount();
    // A negative stored size counts as 0 and just empties the target.
    const qint64 n = qMax<qint64>(Size, 0);
    // Checked before the target is touched, so an oversized count leaves it unchanged.
    if (n > CurrentEnd() - FStream->pos())
        throw ERWBlockSizeMismatch();
    Value->seek(0);
    // Emptied first so longer old content does not remain; a device RWSetStreamSize cannot resize
    // raises here unless already empty.
    RWSetStreamSize(Value, 0);
    Value->seek(0);
    qint64 Left = n;
    QByteArray Chunk;
    while (Left > 0) {
        const qint64 Part = qMin(Left, BinaryCopyChunk);
        // One buffer is reused for every chunk.
        Chunk.resize(Part);
        Get(Chunk.data(), Part);
        RWWriteBytes(Value, Chunk.constData(), Part);
        Left -= Part;
    }
    Value->seek(0);
}

void TBinReader::ReadBlob(void* Value, qint32 Size, const QString&)
{
    // The stored count must equal Size; e.g. a stored 8 for Size 4 raises before any data byte is
    // read.
    if (GetCount() != Size)
        throw ERWBlobSizeMismatch();
    if (Size > 0)
        Get(Value, Size);
}

/*
 * Turns typed values into little-endian bytes and writes or reads them at the bound stream's
 * current position. Failures are kept as an error text; WriteBlob is the exception and raises.
 * Every read goes through ReadBytes or ReadChecked, which zero-fill or shorten the result on a
 * short read and record it. Lengths and counts are checked against the stream's remaining bytes
 * and the size caps before any allocation. Header reads save the position with StorePos and go
 * back to it with RestorePos on a mismatch. A recorded error stays until it is overwritten, read
 * through ErrorMessage or cleared, so callers can test ErrorEncountered once after a run of reads.
 */
#include "foundation/L_BinStreamer.h"

#include "foundation/L_BufferedStream.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_Strings.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString ReadMessage(qint64 AExpected, qint64 ARead)
{
    return QStringLiteral("Expected %1 bytes but %2 are read.").arg(AExpected).arg(ARead);
}

QString BlobSizeMessage(qint64 ASize)
{
    return QStringLiteral("Blob size %1 exceeds max of %2.").arg(ASize).arg(TBinaryStreamer::MaxBlobSize);
}

// Day 0 of stored date values: 1900-01-01 00:00 is stored as 2.0, and noon on that day as 2.5.
const QDate DateTimeBase(1899, 12, 30);
constexpr double MsPerDay = 86400000.0;

} // namespace

TBinaryStreamer::TBinaryStreamer(QIODevice* AStream)
{
    if (AStream != nullptr)
        StartStreaming(AStream);
}

void TBinaryStreamer::StartStreaming(QIODevice* AStream)
{
    FStream = AStream;
    // With a null stream, StorePos leaves FPos at this 0.
    FPos = 0;
    StorePos();
    ClearError();
}

void TBinaryStreamer::StorePos()
{
    if (FStream != nullptr)
        FPos = FStream->pos();
}

void TBinaryStreamer::RestorePos()
{
    if (FStream != nullptr)
        FStream->seek(FPos);
}

void TBinaryStreamer::SetANSI(bool bANSIStrings)
{
    FANSIStrings = bANSIStrings;
    ClearError();
}

QString TBinaryStreamer::ErrorMessage()
{
    QString message = FErrorMessage;
    FErrorMessage.clear();
    return message;
}

// --- bytes ------------------------------------------------------------------

qint64 TBinaryStreamer::Remaining() const
{
    if (FStream == nullptr)
        return 0;
    // A sequential device has no known size, so callers skip their size checks and rely on short
    // reads being recorded.
    if (FStream->isSequential())
        return -1;
    return std::max<qint64>(0, FStream->size() - FStream->pos());
}

bool TBinaryStreamer::CountFits(qint64 ACount, qint64 AMinBytesEach)
{
    const qint64 remaining = Remaining();
    // Dividing instead of multiplying cannot overflow. Example: 1000 items of 8 bytes with 100
    // bytes left gives 1000 > 12, so the count does not fit and the message reads "Expected 8000
    // bytes but 100 are read."
    const bool fits = ACount >= 0 && (remaining < 0 || AMinBytesEach <= 0 || ACount <= remaining / AMinBytesEach);
    if (!fits)
        SetError(ReadMessage(std::max<qint64>(ACount, 0) * std::max<qint64>(AMinBytesEach, 1), std::max<qint64>(remaining, 0)));
    return fits;
}

void TBinaryStreamer::WriteChecked(const char* AData, qint64 ACount)
{
    if (ACount <= 0)
        return;
    // A null stream counts as a failed write, so an error with 0 bytes written is recorded.
    const qint64 written = FStream != nullptr ? FStream->write(AData, ACount) : -1;
    if (written != ACount)
        SetError(QStringLiteral("Expected %1 bytes but %2 are written.").arg(ACount).arg(std::max<qint64>(written, 0)));
}

QByteArray TBinaryStreamer::ReadChecked(qint64 ACount)
{
    QByteArray result;
    if (ACount <= 0)
        return result;
    const qint64 remaining = Remaining();
    qint64 wanted = ACount;
    // Asking for 1 GB with 10 bytes left allocates only 10 bytes, and the short read is then
    // recorded below.
    if (remaining >= 0)
        wanted = std::min(wanted, remaining);
    // Grow with what arrives, never by the count that was asked for.
    while (result.size() < wanted) {
        const qint64 part = std::min(wanted - result.size(), CopyChunkSize);
        const qsizetype start = result.size();
        result.resize(start + part);
        const qint64 got = FStream->read(result.data() + start, part);
        result.resize(start + std::max<qint64>(got, 0));
        // A chunk that comes back short means the device has nothing more to give now, so the loop
        // stops instead of spinning.
        if (got < part)
            break;
    }
    if (result.size() < ACount)
        SetError(ReadMessage(ACount, result.size()));
    return result;
}

void TBinaryStreamer::WriteBytes(const void* ABuffer, qint64 ACount)
{
    WriteChecked(static_cast<const char*>(ABuffer), ACount);
}

qint64 TBinaryStreamer::ReadBytes(void* ABuffer, qint64 ACount)
{
    if (ACount <= 0)
        return 0;
    qint64 got = FStream != nullptr ? FStream->read(static_cast<char*>(ABuffer), ACount) : -1;
    got = std::max<qint64>(got, 0);
    if (got < ACount) {
        // The unread tail is zeroed so that decoders such as ReadLittle see zeros rather than
        // leftover bytes.
        std::memset(static_cast<char*>(ABuffer) + got, 0, static_cast<size_t>(ACount - got));
        SetError(ReadMessage(ACount, got));
    }
    return got;
}

// --- numbers ----------------------------------------------------------------

namespace {

template <class T>
T ReadLittle(TBinaryStreamer& AStreamer, bool* AOk = nullptr)
{
    uchar bytes[sizeof(T)] = {};
    // The value is still decoded after a short read; the zero-filled bytes make a short integer
    // read yield 0.
    const bool ok = AStreamer.ReadBytes(bytes, sizeof(T)) == static_cast<qint64>(sizeof(T));
    if (AOk != nullptr)
        *AOk = ok;
    return qFromLittleEndian<T>(bytes);
}

template <class T>
void WriteLittle(TBinaryStreamer& AStreamer, T AValue)
{
    uchar bytes[sizeof(T)];
    qToLittleEndian<T>(AValue, bytes);
    AStreamer.WriteBytes(bytes, sizeof(T));
}

} // namespace

qint32 TBinaryStreamer::GetStreamInteger() { return ReadLittle<qint32>(*this); }
void TBinaryStreamer::SetStreamInteger(qint32 AValue) { WriteLittle<qint32>(*this, AValue); }
qint64 TBinaryStreamer::GetStreamInt64() { return ReadLittle<qint64>(*this); }
void TBinaryStreamer::SetStreamInt64(qint64 AValue) { WriteLittle<qint64>(*this, AValue); }
float TBinaryStreamer::GetStreamSingle() { return ReadLittle<float>(*this); }
void TBinaryStreamer::SetStreamSingle(float AValue) { WriteLittle<float>(*this, AValue); }
double TBinaryStreamer::GetStreamDouble() { return ReadLittle<double>(*this); }
void TBinaryStreamer::SetStreamDouble(double AValue) { WriteLittle<double>(*this, AValue); }

bool TBinaryStreamer::GetStreamBoolean()
{
    // Any nonzero byte reads as true.
    return ReadLittle<quint8>(*this) != 0;
}

void TBinaryStreamer::SetStreamBoolean(bool AValue)
{
    WriteLittle<quint8>(*this, AValue ? 1 : 0);
}

double TBinaryStreamer::DateTimeToDouble(const QDateTime& AValue)
{
    if (!AValue.isValid())
        return 0;
    const QDateTime local = AValue.toLocalTime();
    const double days = static_cast<double>(DateTimeBase.daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / MsPerDay;
    // Before the base date, the time of day is subtracted. Example: one day before the base at
    // 06:00 gives -1.25, which DoubleToDateTime splits back into -1 days and 0.25.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime TBinaryStreamer::DoubleToDateTime(double AValue)
{
    // Beyond year 9999 (and below year 1) no date of the program lies.
    if (!std::isfinite(AValue) || AValue > 2958466.0 || AValue < -693594.0)
        return QDateTime();
    const double days = std::trunc(AValue);
    // Rounding a fraction just below 1 can reach 86400000 ms; clamping keeps the last millisecond
    // of the day, so QTime stays valid.
    const qint64 ms = std::min<qint64>(std::llround(std::fabs(AValue - days) * MsPerDay), 86399999);
    return QDateTime(DateTimeBase.addDays(static_cast<qint64>(days)),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QDateTime TBinaryStreamer::GetStreamDateTime()
{
    return DoubleToDateTime(GetStreamDouble());
}

void TBinaryStreamer::SetStreamDateTime(const QDateTime& AValue)
{
    SetStreamDouble(DateTimeToDouble(AValue));
}

// --- strings ----------------------------------------------------------------

void TBinaryStreamer::SetStreamString(const QString& AValue)
{
    if (FANSIStrings) {
        QByteArray bytes;
        UnicodeToAnsi(AValue, bytes);
        // In ANSI mode the count is the converted byte length, and no character size follows.
        SetStreamInteger(static_cast<qint32>(bytes.size()));
        WriteChecked(bytes.constData(), bytes.size());
        return;
    }
    const qint32 n = static_cast<qint32>(AValue.size());
    SetStreamInteger(n);
    // An empty string is only the Integer 0, which matches ReadStringLength returning 0 without
    // reading more.
    if (n == 0)
        return;
    SetStreamInteger(2);
    // constData, not utf16: utf16 reallocates a string made from literal
    // data to terminate it, which races when two threads write one tag.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    WriteChecked(reinterpret_cast<const char*>(AValue.constData()), 2 * qint64(n));
#else
    // On big-endian hosts the code units are swapped into a temporary buffer before writing.
    QByteArray bytes(2 * qsizetype(n), Qt::Uninitialized);
    qToLittleEndian<quint16>(reinterpret_cast<const quint16*>(AValue.constData()), n, bytes.data());
    WriteChecked(bytes.constData(), bytes.size());
#endif
}

qint32 TBinaryStreamer::ReadStringLength()
{
    bool ok = false;
    const qint32 n = ReadLittle<qint32>(*this, &ok);
    // A zero or negative count reads as empty without an error of its own; a failed read was
    // already recorded by ReadBytes.
    if (!ok || n <= 0)
        return 0;
    if (n > MaxStringLength) {
        SetError(QStringLiteral("Stringlength %1 exceeds max of %2.").arg(n).arg(MaxStringLength));
        return 0;
    }
    return n;
}

QString TBinaryStreamer::ReadUnicodeString()
{
    const qint32 n = ReadStringLength();
    if (n == 0)
        return QString();
    bool ok = false;
    const qint32 charSize = ReadLittle<qint32>(*this, &ok);
    if (!ok)
        return QString();
    // When the character size is wrong, the characters are left unread and only the error is kept.
    if (charSize != 2) {
        SetError(QStringLiteral("Unexpected char size"));
        return QString();
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // The common case: the whole text is there; read it in place.
    if (Remaining() >= 2 * qint64(n)) {
        QString text(n, Qt::Uninitialized);
        const qint64 got = FStream->read(reinterpret_cast<char*>(text.data()), 2 * qint64(n));
        if (got == 2 * qint64(n))
            return text;
        SetError(ReadMessage(2 * qint64(n), std::max<qint64>(got, 0)));
        // Only whole code units that arrived are kept: 7 bytes read leave 3 characters.
        text.truncate(std::max<qint64>(got, 0) / 2);
        return text;
    }
#endif
    const QByteArray bytes = ReadChecked(2 * qint64(n));
    // An odd trailing byte from a short read is dropped by the division.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(bytes.constData(), bytes.size() / 2, text.data());
    return text;
}

QString TBinaryStreamer::ReadAnsiString()
{
    const qint32 n = ReadStringLength();
    if (n == 0)
        return QString();
    return AnsiToUnicode(ReadChecked(n));
}

QString TBinaryStreamer::GetStreamString()
{
    return FANSIStrings ? ReadAnsiString() : ReadUnicodeString();
}

void TBinaryStreamer::WriteStrings(const QStringList& AStrings)
{
    SetStreamInteger(static_cast<qint32>(AStrings.size()));
    for (const QString& s : AStrings)
        SetStreamString(s);
}

void TBinaryStreamer::ReadStrings(QStringList& AStrings)
{
    bool ok = false;
    const qint32 count = ReadLittle<qint32>(*this, &ok);
    if (!ok || count <= 0)
        return;
    // The count is not trusted: every string read consumes at least its
    // Integer length or records a short read, which ends the loop, so a
    // damaged count costs no more than the bytes that are there.
    const QString before = FErrorMessage;
    // The error is cleared so the check in the loop sees only this loop's failures. A good read
    // restores the earlier error; a failed read replaces it.
    FErrorMessage.clear();
    for (qint32 i = 0; i < count; ++i) {
        const QString s = GetStreamString();
        if (ErrorEncountered())
            return;
        AStrings.append(s);
    }
    FErrorMessage = before;
}

// --- header, end marker, blob -----------------------------------------------

void TBinaryStreamer::WriteHeader(const QString& AHeaderID, qint32 AVersion)
{
    SetStreamString(AHeaderID);
    SetStreamInteger(AVersion);
}

bool TBinaryStreamer::ReadHeader(const QString& AHeaderID, qint32& AVersion)
{
    StorePos();
    // The current mode is tried first. On a mismatch the same bytes are re-read as an ANSI string,
    // so an ANSI-stored identifier matches without the mode changing; the caller decides from the
    // version.
    bool match = GetStreamString() == AHeaderID;
    if (!match) {
        RestorePos();
        ClearError();
        const QString found = ReadAnsiString();
        match = found == AHeaderID;
        if (!match) {
            SetError(QStringLiteral("Expected header \"%1\" but found \"%2\".").arg(AHeaderID, found));
            RestorePos();
        }
    }
    // AVersion is set to -1 before the version is read, so a short version read leaves -1 and
    // returns false.
    AVersion = -1;
    if (!match)
        return false;
    // This drops the error left by the first, failed attempt when the ANSI re-read matched.
    ClearError();
    bool ok = false;
    const qint32 version = ReadLittle<qint32>(*this, &ok);
    if (ok)
        AVersion = version;
    return !ErrorEncountered();
}

bool TBinaryStreamer::ReadOptionalHeader(const QString& AHeaderID, qint32& AVersion)
{
    if (ReadHeader(AHeaderID, AVersion))
        return true;
    RestorePos();
    // ErrorMessage is called only because reading the error clears it.
    ErrorMessage();
    return false;
}

void TBinaryStreamer::WriteEndMarker()
{
    if (FANSIStrings) {
        // The ANSI end marker is the two raw bytes with no length, and the write is not checked.
        if (FStream != nullptr)
            FStream->write("\r\n", 2);
        return;
    }
    SetStreamString(CrLf);
}

bool TBinaryStreamer::ReadEndMarker()
{
    QString text;
    if (FANSIStrings) {
        const QByteArray bytes = ReadChecked(2);
        // The short read was already recorded by ReadChecked.
        if (bytes.size() < 2)
            return false;
        text = AnsiToUnicode(bytes);
    } else {
        text = GetStreamString();
    }
    return text == CrLf && !ErrorEncountered();
}

void TBinaryStreamer::WriteBlob(QIODevice* AStream)
{
    const qint64 size = AStream != nullptr ? AStream->size() : 0;
    // The size is checked before anything is written, so an oversized blob leaves the target
    // stream untouched.
    if (size > MaxBlobSize)
        throw EStreamError(BlobSizeMessage(size));
    SetStreamInteger(static_cast<qint32>(size));
    if (size <= 0)
        return;
    // The whole source is copied from its start, whatever its position was, and it is left at its
    // end.
    if (!AStream->seek(0))
        throw EReadError(QStringLiteral("Stream read error"));
    QByteArray chunk;
    for (qint64 done = 0; done < size;) {
        chunk = AStream->read(std::min(size - done, CopyChunkSize));
        if (chunk.isEmpty())
            throw EReadError(QStringLiteral("Stream read error"));
        if (FStream == nullptr || !WriteFully(FStream, chunk.constData(), chunk.size()))
            throw EWriteError(QStringLiteral("Skrivfel: ") + StreamErrorText(FStream));
        done += chunk.size();
    }
}

std::unique_ptr<QBuffer> TBinaryStreamer::ReadBlob()
{
    auto result = std::make_unique<QBuffer>();
    // The returned buffer is open for reading and writing and stands at its end after a good read;
    // callers seek before reading it.
    result->open(QIODevice::ReadWrite);
    // An earlier recorded error makes ReadBlob consume nothing.
    if (ErrorEncountered())
        return result;
    bool ok = false;
    const qint32 n = ReadLittle<qint32>(*this, &ok);
    if (!ok)
        return result;
    // All three checks run and the last failing one sets the message: a size of 60000000 with 10
    // bytes left records "Stream too small for expected data."
    if (n < 0)
        SetError(QStringLiteral("Negative BLOB size found."));
    if (n > MaxBlobSize)
        SetError(BlobSizeMessage(n));
    const qint64 remaining = Remaining();
    if (remaining >= 0 && n > remaining)
        SetError(QStringLiteral("Stream too small for expected data."));
    if (ErrorEncountered() || n <= 0)
        return result;
    for (qint64 done = 0; done < n;) {
        const QByteArray chunk = ReadChecked(std::min<qint64>(n - done, CopyChunkSize));
        // Partial content is discarded, so a failed read always returns an empty buffer.
        if (ErrorEncountered()) {
            result->buffer().clear();
            result->seek(0);
            return result;
        }
        result->write(chunk);
        done += chunk.size();
    }
    return result;
}

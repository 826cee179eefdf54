#pragma once
// The typed little-endian reader and writer beneath every binary record
// format. It works at the stream's current position, never owns the stream,
// and records errors as a text instead of raising them (a blob too large to
// write excepted).
//
// Layout: Integer 4 bytes, Int64 8, Single 4, Double 8, DateTime 8 (a Double:
// days since 30 December 1899, time of day as the fraction), Boolean 1.
// A string is an Integer count of UTF-16 code units and, when that is not 0,
// an Integer character size (2) and the code units; in ANSI mode an Integer
// byte count and one byte per character. A header is a string and an Integer
// version; the end marker is the string CR LF (in ANSI mode the two bytes).
//
// A reader never trusts a count or a length from the stream: each is checked
// against what remains before anything is allocated or looped over.

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstring>
#include <memory>
#include <type_traits>

class TBinaryStreamer {
public:
    static constexpr qint32 MaxStringLength = 50000000;
    static constexpr qint64 MaxBlobSize = 50000000;
    static constexpr qint64 CopyChunkSize = 1048576;

    explicit TBinaryStreamer(QIODevice* AStream = nullptr);

    // Binds the streamer to AStream, remembers its position and clears the
    // error; the string mode stays.
    void StartStreaming(QIODevice* AStream);
    QIODevice* Stream() const { return FStream; }

    void StorePos();
    void RestorePos();

    // true: one byte per character. Clears the error.
    void SetANSI(bool bANSIStrings);
    bool ANSIStrings() const { return FANSIStrings; }

    void WriteHeader(const QString& AHeaderID, qint32 AVersion);
    // Reads the identifier (also as an ANSI string when it does not match in
    // the current mode) and the version. On a mismatch: false, AVersion -1,
    // the stream back where the header began and the error recorded. Never
    // changes the string mode.
    bool ReadHeader(const QString& AHeaderID, qint32& AVersion);
    // Reads the header when it is there. Without it (an older form of the
    // record) the position stays where the header would have started, no
    // error is kept and the result is false.
    bool ReadOptionalHeader(const QString& AHeaderID, qint32& AVersion);

    void WriteEndMarker();
    // True when CR LF follows and no error is recorded.
    bool ReadEndMarker();

    void WriteStrings(const QStringList& AStrings);
    // Appends the strings read to AStrings; on a short read the strings read
    // until then stay and the short read is recorded.
    void ReadStrings(QStringList& AStrings);

    // The size of AStream as an Integer and the whole of it from its start.
    // Raises EStreamError above MaxBlobSize.
    void WriteBlob(QIODevice* AStream);
    // A new memory stream with the blob, standing at its end; empty when an
    // error is (or gets) recorded.
    std::unique_ptr<QBuffer> ReadBlob();

    // Raw bytes, as they lie in memory.
    void WriteBytes(const void* ABuffer, qint64 ACount);
    // Returns the number of bytes read; a short read is recorded.
    qint64 ReadBytes(void* ABuffer, qint64 ACount);

    template <class T>
    void WriteRaw(const T& AValue)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        WriteBytes(&AValue, sizeof(T));
    }
    template <class T>
    T ReadRaw()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        char bytes[sizeof(T)] = {};
        ReadBytes(bytes, sizeof(T));
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    // The value properties: Get reads one value, Set writes one.
    QString GetStreamString();
    void SetStreamString(const QString& AValue);
    qint32 GetStreamInteger();
    void SetStreamInteger(qint32 AValue);
    qint64 GetStreamInt64();
    void SetStreamInt64(qint64 AValue);
    float GetStreamSingle();
    void SetStreamSingle(float AValue);
    double GetStreamDouble();
    void SetStreamDouble(double AValue);
    // Local date and time; an invalid QDateTime is written as 0.
    QDateTime GetStreamDateTime();
    void SetStreamDateTime(const QDateTime& AValue);
    bool GetStreamBoolean();
    void SetStreamBoolean(bool AValue);

    // Whether a count read from the stream can be true: not negative, and at
    // least ACount x AMinBytesEach bytes are left (unknown on a sequential
    // stream, where only the sign is checked). A count that cannot be true is
    // recorded as a short read, so the record reading it stops there.
    bool CountFits(qint64 ACount, qint64 AMinBytesEach);

    bool ErrorEncountered() const { return !FErrorMessage.isEmpty(); }
    bool GetErrorEncountered() const { return ErrorEncountered(); }
    // The recorded error; reading it clears it.
    QString ErrorMessage();

    // DateTime as stored: days since 30 December 1899 (local time).
    static double DateTimeToDouble(const QDateTime& AValue);
    static QDateTime DoubleToDateTime(double AValue);

private:
    void WriteChecked(const char* AData, qint64 ACount);
    // Reads up to ACount bytes; the allocation never exceeds what the stream
    // can deliver. A short read is recorded.
    QByteArray ReadChecked(qint64 ACount);
    // Bytes left between position and size; -1 when unknown (sequential).
    qint64 Remaining() const;
    // The count before a string's characters; 0 when it is 0 or negative, and
    // also when it cannot be read or exceeds MaxStringLength (both recorded
    // as the error).
    qint32 ReadStringLength();
    QString ReadAnsiString();
    QString ReadUnicodeString();
    void SetError(const QString& AMessage) { FErrorMessage = AMessage; }
    void ClearError() { FErrorMessage.clear(); }

    QIODevice* FStream = nullptr;
    bool FANSIStrings = false;
    qint64 FPos = 0;
    QString FErrorMessage;
};

// Copies an object through its stored form: Write(stream) puts the source on
// a stream in memory, Read(stream) takes it back from the start.
template <class TWrite, class TRead>
void CopyThroughStream(TWrite&& Write, TRead&& Read)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::ReadWrite);
    Write(&Buffer);
    Buffer.seek(0);
    Read(&Buffer);
}

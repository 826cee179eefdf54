#pragma once
// The compact binary form of the sectioned reader and writer, on any seekable
// stream. Little-endian, nothing aligned; names are neither stored nor
// checked. A section is its head (a string), a 32-bit unsigned size S and S
// bytes of contents. Strings are a 32-bit count of UTF-16 code units and the
// UTF-16LE text, or in 8-bit mode a count of bytes and one byte per
// character.
//
// The reader checks every value, string, stream, blob and section against the
// end of the innermost open section and the end of the stream before reading
// it, so that a damaged file raises ERWBlockSizeMismatch or ERWFileTruncated
// instead of reading into what follows or allocating on a false count.

#include "foundation/L_ReadWrite.h"

#include <vector>

class TBinWriter final : public IWriter {
public:
    // OwnsStream: the stream is written from position 0 and freed with the
    // writer; otherwise writing starts at its current position and the stream
    // stays the caller's.
    TBinWriter(QIODevice* Stream, bool OwnsStream);
    ~TBinWriter() override;

    void WriteFileHeader(const QString& Header) override;
    void StartSection(const QString& SectionHead, const QString& SectionName) override;
    void EndSection() override;
    void WriteString(const QString& Value, const QString& Name) override;
    void WriteInteger(qint32 Value, const QString& Name) override;
    void WriteInt64(qint64 Value, const QString& Name) override;
    void WriteDouble(double Value, const QString& Name) override;
    void WriteBoolean(bool Value, const QString& Name) override;
    void WriteStringList(const QStringList& Value, const QString& Name) override;
    void WriteStream(QIODevice* Value, const QString& Name) override;
    void WriteBlob(const void* Value, qint32 Size, const QString& Name) override;
    void SetANSI(bool bANSI) override;
    void Close() override;

private:
    void Put(const void* Data, qint64 Size);
    void PutString(const QString& Value);

    std::vector<qint64> FSectionStack; // position after each open section's size field
    QIODevice* FStream;
    bool FOwnsStream;
    bool FANSIstrings = false;
    bool FClosed = false;
    int FUncaught;
};

class TBinReader final : public IReader {
public:
    // OwnsStream: reading starts at position 0 and the stream is freed with
    // the reader; otherwise reading starts at its current position. At the
    // outermost level everything up to the end of the stream is accepted.
    TBinReader(QIODevice* Stream, bool OwnsStream);
    ~TBinReader() override;

    void ReadFileHeader(QString& Header) override;
    void StartSection(QString& SectionHead, const QString& SectionName) override;
    bool StartSectionANSISafe(const QString& ExpectedHeader, const QString& SectionName) override;
    void EndSection() override;
    void SkipSection() override;
    void PeekSection(QString& SectionHead, QString& SectionName) override;
    bool ReachedEndOfSection() override;
    void ReadString(QString& Value, const QString& Name) override;
    void ReadInteger(qint32& Value, const QString& Name) override;
    void ReadInt64(qint64& Value, const QString& Name) override;
    void ReadDouble(double& Value, const QString& Name) override;
    void ReadBoolean(bool& Value, const QString& Name) override;
    void ReadStringList(QStringList& Value, const QString& Name) override;
    void ReadStream(QIODevice* Value, const QString& Name) override;
    void ReadBlob(void* Value, qint32 Size, const QString& Name) override;

private:
    qint64 CurrentEnd() const { return FSectionStack.back(); }
    void CheckExtent(qint64 Size);
    void Get(void* Data, qint64 Size);
    qint32 GetCount();
    QString GetString(bool bANSI);
    void EnterSection();
    void Seek(qint64 Position);

    std::vector<qint64> FSectionStack; // end of each open section over the end of the stream
    QIODevice* FStream;
    bool FOwnsStream;
    bool FANSIStrings = false;
    qint64 FStreamSize;
};

#pragma once
// The text form of the sectioned reader and writer: UTF-16LE text without a
// byte-order mark, every line ending in CR LF, one line "name=value" per
// value, indented by two blanks per open section. A section is written as
//
//   StartSection=<name>
//     SectionId=<head>
//     EndSectionLine=<8-digit number of the EndSection line>
//     ...values and nested sections...
//   EndSection=<number of this line>
//
// The reader checks every line's name, and uses the end-line numbers to check
// that a section was read exactly and to skip a section line by line.
// Names may not contain "=" nor begin or end with blanks or control
// characters, and no name or value may hold CR or LF: the writer refuses them
// with ERWFormatError, since they could not be read back.

#include "foundation/L_ReadWrite.h"

#include <vector>

class TTextSectionWrite {
public:
    explicit TTextSectionWrite(qint64 APosition) : FPosition(APosition) {}
    qint64 Position() const { return FPosition; }
    void SetPosition(qint64 Value) { FPosition = Value; }
    qint32 LastCount() const { return FLastCount; }
    void IncLast() { ++FLastCount; }

private:
    qint64 FPosition;        // byte offset of the section's EndSectionLine line
    qint32 FLastCount = 0;   // unnamed values of this level so far
};

struct TTextSectionRead {
    qint64 SectionEnd;       // number of the section's EndSection line
    qint32 Lastcount = 0;    // unnamed values of this level read so far
};

class TTextWriter final : public TTextualWriter {
public:
    // Takes ownership of the stream and writes from its current position.
    explicit TTextWriter(QIODevice* Stream);
    ~TTextWriter() override;

    void StartSection(const QString& SectionHead, const QString& SectionName) override;
    void EndSection() override;
    // Raises EInvalidOpException: the text form has no 8-bit strings.
    void SetANSI(bool bANSI) override;
    void Close() override;

protected:
    void PutValue(const QString& Name, const QString& Text) override;
    int NextItemNumber() override;

private:
    void PutLine(const QString& Name, const QString& Text, bool bCount = true);
    QIODevice* Stream();

    std::vector<TTextSectionWrite> FSectionStack;
    QIODevice* FStream;
    qint64 FCurrentLine = 0;
    bool FClosed = false;
    int FUncaught;
};

class TTextReader final : public TTextualReader {
public:
    // Takes ownership of the stream and reads from its current position.
    explicit TTextReader(QIODevice* AStream);
    ~TTextReader() override;

    void StartSection(QString& SectionHead, const QString& SectionName) override;
    // Raises EInvalidOp: the text form has no 8-bit strings.
    bool StartSectionANSISafe(const QString& ExpectedHeader, const QString& SectionName) override;
    void EndSection() override;
    void SkipSection() override;
    void PeekSection(QString& SectionHead, QString& SectionName) override;
    bool ReachedEndOfSection() override;

protected:
    QString GetValue(const QString& Name) override;
    int NextItemNumber() override;
    bool ValuesLeft(qint64 Count) const override;

private:
    static constexpr int BufferUnits = 4096;

    bool FillBuffer();
    // The next line without its CR LF (Line may be null to only pass over
    // it); false when no complete line is left.
    bool NextLine(QString* Line);
    qint64 LogicalPosition() const;
    void RestorePosition(qint64 Position);

    std::vector<TTextSectionRead> FSectionStack;
    QIODevice* FStream;
    qint64 FCurrentLine = 0;
    char16_t FBuffer[BufferUnits + 1];
    int FBufferLength = 0;
    int FBufferPointer = 0;
    bool FHasOddByte = false;  // one byte of a code unit read ahead
    char FOddByte = 0;
};

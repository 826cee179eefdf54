#pragma once
// Sectioned reading and writing: a file header, nested sections (a head and a
// name each) and named values, in a binary, a text or an XML form. A
// persistent object writes itself through IWriter and reads itself back
// through IReader without knowing the form; TWriterFactory and TReaderFactory
// (L_ReadWriteFactory.h) choose the form.
//
// Reading is strictly sequential: the reader is called with the same sequence
// of operations, kinds and names as the writer was. Names are checked by the
// text and XML forms and ignored by the binary form. An empty name is numbered
// per section level ("Item1", "Item2", ...) the same way on both sides.

#include "foundation/L_Exceptions.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

// --- Exceptions of the framework ------------------------------------------------

class ERWBlockSizeMismatch : public Exception {
public:
    ERWBlockSizeMismatch() : Exception(QStringLiteral("Block size mismatch")) {}
};

class ERWBlobSizeMismatch : public Exception {
public:
    ERWBlobSizeMismatch() : Exception(QStringLiteral("Blob size mismatch")) {}
};

class ERWWrongSection : public Exception {
public:
    explicit ERWWrongSection(const QString& SectionName)
        : Exception(QStringLiteral("Wrong section: ") + SectionName) {}
};

class ERWToMuchElements : public Exception {
public:
    ERWToMuchElements() : Exception(QStringLiteral("Trying to read to much elements")) {}
};

class ERWWrongItem : public Exception {
public:
    explicit ERWWrongItem(const QString& ItemName)
        : Exception(QStringLiteral("Wrong item read ") + ItemName) {}
};

class ERWFileTruncated : public Exception {
public:
    ERWFileTruncated() : Exception(QStringLiteral("File truncated")) {}
};

// Data that a form cannot hold (a line break in the text form, a character or
// element name XML does not allow) or a document that does not parse.
class ERWFormatError : public Exception {
    using Exception::Exception;
};

// --- Interfaces ----------------------------------------------------------------------

class IWriter {
public:
    virtual ~IWriter() = default;

    virtual void WriteFileHeader(const QString& Header) = 0;
    virtual void StartSection(const QString& SectionHead, const QString& SectionName) = 0;
    virtual void EndSection() = 0;
    virtual void WriteString(const QString& Value, const QString& Name = QString()) = 0;
    virtual void WriteInteger(qint32 Value, const QString& Name = QString()) = 0;
    virtual void WriteInt64(qint64 Value, const QString& Name = QString()) = 0;
    virtual void WriteDouble(double Value, const QString& Name = QString()) = 0;
    virtual void WriteBoolean(bool Value, const QString& Name = QString()) = 0;
    virtual void WriteStringList(const QStringList& Value, const QString& Name = QString()) = 0;
    // The stream's whole contents from position 0.
    virtual void WriteStream(QIODevice* Value, const QString& Name = QString()) = 0;
    virtual void WriteBlob(const void* Value, qint32 Size, const QString& Name = QString()) = 0;
    // 8-bit strings for everything that follows (binary form only).
    virtual void SetANSI(bool bANSI) = 0;

    // Completes the output (for files: writes or commits the file) and reports
    // a failure by raising. The destructor does the same when Close was not
    // called, but cannot raise; a writer destroyed while an exception unwinds
    // discards a file it would have replaced, so the old file stays intact.
    virtual void Close() = 0;
};

class IReader {
public:
    virtual ~IReader() = default;

    virtual void ReadFileHeader(QString& Header) = 0;
    // Enters the next section and gives its head; the text and XML forms check
    // the stored name against SectionName.
    virtual void StartSection(QString& SectionHead, const QString& SectionName) = 0;
    // Whether the next section has ExpectedHeader as its head (the binary form
    // also tries 8-bit text and switches to 8-bit strings when that matches).
    virtual bool StartSectionANSISafe(const QString& ExpectedHeader, const QString& SectionName) = 0;
    virtual void EndSection() = 0;
    virtual void SkipSection() = 0;
    virtual void PeekSection(QString& SectionHead, QString& SectionName) = 0;
    virtual bool ReachedEndOfSection() = 0;
    virtual void ReadString(QString& Value, const QString& Name = QString()) = 0;
    virtual void ReadInteger(qint32& Value, const QString& Name = QString()) = 0;
    virtual void ReadInt64(qint64& Value, const QString& Name = QString()) = 0;
    virtual void ReadDouble(double& Value, const QString& Name = QString()) = 0;
    virtual void ReadBoolean(bool& Value, const QString& Name = QString()) = 0;
    // Clears the list, then adds the stored strings in order.
    virtual void ReadStringList(QStringList& Value, const QString& Name = QString()) = 0;
    // Replaces the stream's contents with the stored bytes; position 0 after.
    virtual void ReadStream(QIODevice* Value, const QString& Name = QString()) = 0;
    // Fills Size bytes; a stored size other than Size raises ERWBlobSizeMismatch.
    virtual void ReadBlob(void* Value, qint32 Size, const QString& Name = QString()) = 0;
};

// --- Hexadecimal text of bytes --------------------------------------------------

class TStringBinConverter {
public:
    // Two upper-case hexadecimal digits per byte, high nibble first.
    static QString BlobToString(const void* Value, qint32 Size);
    // The whole stream from position 0; the position is 0 afterwards.
    static QString StreamToString(QIODevice* Value);
    // The bytes of Data (pairs of digits; an odd last digit is ignored, any
    // character that is not a hexadecimal digit counts as 0) written to the
    // start of Value, at most Capacity of them. Returns the number written.
    static qint32 StringToBlob(void* Value, qint32 Capacity, const QString& Data);
    // The bytes of Data written into the stream from position 0; bytes beyond
    // them stay. The position is 0 afterwards.
    static void StringToStream(QIODevice* Value, const QString& Data);
    // The bytes of Data as a byte array.
    static QByteArray StringToBytes(const QString& Data);
};

// --- Shared helpers of the forms --------------------------------------------------

// Sets a memory, file or buffered stream's size; raises EStreamError for
// other devices whose size differs.
void RWSetStreamSize(QIODevice* Stream, qint64 Size);

// Completes a stream that a writer owns and frees it: a file that replaces
// another is committed (CommitStream), any other stream flushed. Raises when
// that fails (the stream is freed all the same).
void RWFinishOwnedStream(QIODevice* Stream);
// Frees a stream that a writer owns without completing it: a file that would
// have replaced another is dropped and the old file stays. Never raises.
void RWDiscardOwnedStream(QIODevice* Stream) noexcept;

// What a writer's destructor does when Close was not called: closes the
// writer, or, while an exception unwinds that began after the writer was made
// (Uncaught: std::uncaught_exceptions() at that time), discards OwnedStream
// (may be null) instead. Never raises: a failing Close is logged under
// WriterName.
void RWCloseUnclosedWriter(IWriter& Writer, int Uncaught, QIODevice* OwnedStream, const char* WriterName) noexcept;

// Replaces the file with Data as one step: the old file stays when writing
// fails. Raises EFCreateError or EWriteError.
void RWSaveFile(const QString& FileName, const QByteArray& Data);

// Writes all of Data or raises EWriteError.
void RWWriteBytes(QIODevice* Stream, const char* Data, qint64 Size);

// Base of the text and XML forms: names unnamed values, splits string lists,
// streams and blobs into their entries and converts values to and from text.
class TTextualWriter : public IWriter {
public:
    void WriteFileHeader(const QString& Header) override;
    void WriteString(const QString& Value, const QString& Name) override;
    void WriteInteger(qint32 Value, const QString& Name) override;
    void WriteInt64(qint64 Value, const QString& Name) override;
    void WriteDouble(double Value, const QString& Name) override;
    void WriteBoolean(bool Value, const QString& Name) override;
    void WriteStringList(const QStringList& Value, const QString& Name) override;
    void WriteStream(QIODevice* Value, const QString& Name) override;
    void WriteBlob(const void* Value, qint32 Size, const QString& Name) override;

protected:
    // One value line or element with its final name.
    virtual void PutValue(const QString& Name, const QString& Text) = 0;
    // Increments the unnamed-value counter of the current level and returns it.
    virtual int NextItemNumber() = 0;

private:
    QString ResolveName(const QString& Name);
};

class TTextualReader : public IReader {
public:
    void ReadFileHeader(QString& Header) override;
    void ReadString(QString& Value, const QString& Name) override;
    void ReadInteger(qint32& Value, const QString& Name) override;
    void ReadInt64(qint64& Value, const QString& Name) override;
    void ReadDouble(double& Value, const QString& Name) override;
    void ReadBoolean(bool& Value, const QString& Name) override;
    void ReadStringList(QStringList& Value, const QString& Name) override;
    void ReadStream(QIODevice* Value, const QString& Name) override;
    void ReadBlob(void* Value, qint32 Size, const QString& Name) override;

protected:
    // The text of the next value, checked against its final name.
    virtual QString GetValue(const QString& Name) = 0;
    virtual int NextItemNumber() = 0;
    // Whether Count more values can still be read; a form whose reads past
    // the end give empty values answers from what is left, so that a false
    // list count ends with an error instead of a loop over empty entries.
    virtual bool ValuesLeft(qint64 Count) const { Q_UNUSED(Count); return true; }

private:
    QString ResolveName(const QString& Name);
};

// Value texts shared by the text and XML forms.
QString RWIntegerToText(qint64 Value);
qint64 RWTextToInt64(const QString& Text);
qint32 RWTextToInteger(const QString& Text);
QString RWDoubleToText(double Value);
double RWTextToDouble(const QString& Text);
QString RWBooleanToText(bool Value);
bool RWTextToBoolean(const QString& Text);

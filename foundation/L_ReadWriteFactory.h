#pragma once
// The only way to obtain a sectioned reader or writer: the form is chosen by
// a file's extension (".TXT" text, ".XML" XML, letter case ignored, anything
// else binary) or given for a stream.
//
// Writers on files replace the file as one step when they are closed (see
// IWriter::Close): a writer that fails, or is left by an exception, leaves the
// previous file as it was.

#include "foundation/L_ReadWrite.h"

#include <memory>

class TWriterFactory {
public:
    // The binary form on the stream, from its current position; the stream
    // stays the caller's unless OwnsStream.
    static std::unique_ptr<IWriter> CreateFromStream(QIODevice* Stream, bool OwnsStream = false);
    static std::unique_ptr<IWriter> CreateFromBinStream(QIODevice* Stream, bool OwnsStream = false);
    // The text form on the stream, which the writer always takes over.
    static std::unique_ptr<IWriter> CreateFromTextStream(QIODevice* Stream);
    static std::unique_ptr<IWriter> CreateFromFile(const QString& Filename);
    static std::unique_ptr<IWriter> CreateFromBinFile(const QString& Filename);
    static std::unique_ptr<IWriter> CreateFromTextFile(const QString& Filename);
    static std::unique_ptr<IWriter> CreateFromXMLFile(const QString& Filename);
};

class TReaderFactory {
public:
    static std::unique_ptr<IReader> CreateFromStream(QIODevice* Stream, bool OwnsStream = false);
    static std::unique_ptr<IReader> CreateFromBinStream(QIODevice* Stream, bool OwnsStream = false);
    static std::unique_ptr<IReader> CreateFromTextStream(QIODevice* Stream);
    static std::unique_ptr<IReader> CreateFromFile(const QString& Filename);
    static std::unique_ptr<IReader> CreateFromBinFile(const QString& Filename);
    static std::unique_ptr<IReader> CreateFromTextFile(const QString& Filename);
    static std::unique_ptr<IReader> CreateFromXMLFile(const QString& Filename);
};

// The extension of the file name's last component from its last ".", dot
// included, in capitals; empty when there is none.
QString RWUpperExtension(const QString& Filename);

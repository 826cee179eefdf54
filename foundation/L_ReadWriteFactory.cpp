/*
 * Builds the binary, text or XML reader and writer. File names are sorted into a form by
 * RWUpperExtension, and one template shared by both factories dispatches on that form to the
 * matching CreateFrom...File method. Stream methods without a form give the binary form. The
 * binary and text file methods open the stream themselves and hand it over with ownership, while
 * the XML reader and writer receive the file name.
 */
#include "foundation/L_ReadWriteFactory.h"

#include "foundation/L_ReadWriteBinary.h"
#include "foundation/L_ReadWriteText.h"
#include "foundation/L_ReadWriteXML.h"

#include "foundation/L_FileUtils.h"

#include <QFile>

namespace {

enum class TForm { Binary, Text, XML };

// Only an exact capitalized match picks text or XML: "a.XmL" gives XML, while "a.xml.bak" (".BAK")
// and a name with no extension give binary.
TForm FormOf(const QString& Filename)
{
    const QString Ext = RWUpperExtension(Filename);
    if (Ext == QLatin1String(".TXT"))
        return TForm::Text;
    if (Ext == QLatin1String(".XML"))
        return TForm::XML;
    return TForm::Binary;
}

// The reader or writer of the form the file's extension names, from either
// factory.
template <typename TFactory>
auto CreateFromFileOfForm(const QString& Filename)
{
    // The return type is deduced from all three returns, so each factory's three CreateFrom...File
    // methods must return the same type.
    switch (FormOf(Filename)) {
    case TForm::Text:
        return TFactory::CreateFromTextFile(Filename);
    case TForm::XML:
        return TFactory::CreateFromXMLFile(Filename);
    default:
        return TFactory::CreateFromBinFile(Filename);
    }
}

// A plain file stream, opened at the first attempt.
QIODevice* OpenTextForReading(const QString& Filename)
{
    // Held in a unique_ptr until the open succeeds, so the QFile is freed when EFOpenError is
    // thrown; release then hands ownership to the caller.
    auto File = std::make_unique<QFile>(Filename);
    if (!File->open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Filen \"%1\" kan inte öppnas. %2").arg(Filename, File->errorString()));
    return File.release();
}

} // namespace

QString RWUpperExtension(const QString& Filename)
{
    // A dot before the last separator of either kind belongs to a directory, so "dir.v2/file"
    // yields an empty string while "a.txt" yields ".TXT".
    const qsizetype Slash = qMax(Filename.lastIndexOf(QLatin1Char('/')), Filename.lastIndexOf(QLatin1Char('\\')));
    const qsizetype Dot = Filename.lastIndexOf(QLatin1Char('.'));
    if (Dot < 0 || Dot < Slash)
        return QString();
    QString Ext = Filename.mid(Dot);
    // Only ASCII a to z are raised, by subtracting 32 ('x' 120 becomes 'X' 88); any other
    // character stays as written.
    for (QChar& c : Ext)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return Ext;
}

// --- TWriterFactory ------------------------------------------------------------------

std::unique_ptr<IWriter> TWriterFactory::CreateFromStream(QIODevice* Stream, bool OwnsStream)
{
    return CreateFromBinStream(Stream, OwnsStream);
}

std::unique_ptr<IWriter> TWriterFactory::CreateFromBinStream(QIODevice* Stream, bool OwnsStream)
{
    return std::make_unique<TBinWriter>(Stream, OwnsStream);
}

std::unique_ptr<IWriter> TWriterFactory::CreateFromTextStream(QIODevice* Stream)
{
    return std::make_unique<TTextWriter>(Stream);
}

std::unique_ptr<IWriter> TWriterFactory::CreateFromFile(const QString& Filename)
{
    return CreateFromFileOfForm<TWriterFactory>(Filename);
}

std::unique_ptr<IWriter> TWriterFactory::CreateFromBinFile(const QString& Filename)
{
    // OwnsStream true, so the opened stream is freed with the writer, and writing starts at
    // position 0.
    return std::make_unique<TBinWriter>(OpenBufferedFileStream(Filename, fmCreate, false).release(), true);
}

std::unique_ptr<IWriter> TWriterFactory::CreateFromTextFile(const QString& Filename)
{
    return std::make_unique<TTextWriter>(new TAtomicFileStream(Filename, false));
}

std::unique_ptr<IWriter> TWriterFactory::CreateFromXMLFile(const QString& Filename)
{
    return std::make_unique<TXMLWriter>(Filename);
}

// --- TReaderFactory ------------------------------------------------------------------

std::unique_ptr<IReader> TReaderFactory::CreateFromStream(QIODevice* Stream, bool OwnsStream)
{
    return CreateFromBinStream(Stream, OwnsStream);
}

std::unique_ptr<IReader> TReaderFactory::CreateFromBinStream(QIODevice* Stream, bool OwnsStream)
{
    return std::make_unique<TBinReader>(Stream, OwnsStream);
}

std::unique_ptr<IReader> TReaderFactory::CreateFromTextStream(QIODevice* Stream)
{
    return std::make_unique<TTextReader>(Stream);
}

std::unique_ptr<IReader> TReaderFactory::CreateFromFile(const QString& Filename)
{
    return CreateFromFileOfForm<TReaderFactory>(Filename);
}

std::unique_ptr<IReader> TReaderFactory::CreateFromBinFile(const QString& Filename)
{
    return std::make_unique<TBinReader>(OpenBufferedFileStream(Filename, fmOpenRead, false).release(), true);
}

std::unique_ptr<IReader> TReaderFactory::CreateFromTextFile(const QString& Filename)
{
    // The text reader deletes its stream in its destructor, so the opened QFile is handed over and
    // not kept here.
    return std::make_unique<TTextReader>(OpenTextForReading(Filename));
}

std::unique_ptr<IReader> TReaderFactory::CreateFromXMLFile(const QString& Filename)
{
    return std::make_unique<TXMLReader>(Filename);
}

/*
 * Tests the writer and reader factories, which pick the binary, text or XML form from a file's
 * extension or build a form on a caller's stream. Each test writes through IWriter and reads back
 * through IReader, so both sides must make the same calls in the same order: file header, values,
 * and each StartSection paired with an EndSection. WriteSample and ReadSample mirror each other
 * call for call, so changing one needs the same change in the other. Further tests pin the exact
 * bytes of the text form and the XML layout. Others cover which streams a writer or reader frees,
 * keeping the old file when a write fails, and errors on missing files and folders.
 */
#include "foundation/L_ReadWriteFactory.h"

#include "foundation/L_ReadWriteBinary.h"
#include "foundation/L_ReadWriteText.h"
#include "foundation/L_ReadWriteXML.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file never
// equals written content that is not empty.
QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Builds the expected text-form bytes: each line gets CR LF appended and every UTF-16 code unit is
// stored low byte first, with no byte order mark. Example: "H" followed by CR LF becomes 48 00 0D
// 00 0A 00.
QByteArray Utf16Lines(const QStringList& Lines)
{
    QByteArray Out;
    for (const QString& L : Lines)
        for (QChar c : L + QStringLiteral("\r\n")) {
            Out.append(char(c.unicode() & 0xFF));
            Out.append(char(c.unicode() >> 8));
        }
    return Out;
}

// Header H, section PVL "PointValues" with Version 2 and Descr abc.
void WriteExample(IWriter& W)
{
    W.WriteFileHeader(QStringLiteral("H"));
    W.StartSection(QStringLiteral("PVL"), QStringLiteral("PointValues"));
    W.WriteInteger(2, QStringLiteral("Version"));
    W.WriteString(QStringLiteral("abc"), QStringLiteral("Descr"));
    W.EndSection();
}

// The reader compares these with exact equality, so the round trip must keep every bit. The list
// includes values with no exact short decimal form, large and tiny exponents, negatives and a
// value near the low end of the double range.
const double SampleDoubles[] = {0.1, 0.0001, 1e-5, 1e20, -2.5, 123456.789012345, -1.5e-300};

// Everything a caller can write, with named and unnamed values at several
// levels, so that the numbering of unnamed values is exercised on both sides.
void WriteSample(IWriter& W)
{
    W.WriteFileHeader(QStringLiteral("Sample file"));
    // An unnamed value at file level before any section; ReadSample reads it back with an empty
    // name at the same place.
    W.WriteInteger(1, QString());
    W.StartSection(QStringLiteral("PVL"), QStringLiteral("Point values"));
    W.WriteInteger(2, QStringLiteral("Version"));
    for (double d : SampleDoubles)
        W.WriteDouble(d, QString());
    W.WriteInt64(Q_INT64_C(-9000000000), QString());
    W.WriteBoolean(true, QString());
    W.WriteBoolean(false, QStringLiteral("Flag"));
    // Leading and trailing blanks, a tab, an equals sign and characters outside Latin-1, one of
    // them needing a surrogate pair, must all come back unchanged.
    W.WriteString(QStringLiteral("  a = b \t\u00e9\u20ac\U0001F600 "), QString());
    W.WriteString(QString(), QString());
    // A section with nothing in it, so the reader must report its end straight away.
    W.StartSection(QStringLiteral("EMPTY"), QString());
    W.EndSection();
    W.WriteStringList({QStringLiteral("x"), QString(), QStringLiteral("z")}, QString());
    W.WriteStringList({}, QStringLiteral("None"));
    // The explicit length keeps the leading zero byte; the bytes cover 0, 127, 128 and 255.
    QByteArray Bytes("\x00\x7f\x80\xff", 4);
    QBuffer Stream(&Bytes);
    Stream.open(QIODevice::ReadOnly);
    W.WriteStream(&Stream, QString());
    QByteArray NoBytes;
    QBuffer EmptyStream(&NoBytes);
    EmptyStream.open(QIODevice::ReadOnly);
    // A stream of zero length must round trip to an empty target.
    W.WriteStream(&EmptyStream, QString());
    const unsigned char Blob[5] = {0, 171, 255, 1, 2};
    W.WriteBlob(Blob, 5, QString());
    W.EndSection();
    // An unnamed value after the outer section closes, so the file-level numbering must carry on
    // from the value written before the section.
    W.WriteInteger(3, QString());
}

// Reads everything WriteSample wrote, in the same order, and checks each value. Any call added,
// dropped or moved on either side shows up as a failed expectation or a reader exception.
void ReadSample(IReader& R)
{
    QString s, Head;
    qint32 i;
    qint64 i64;
    double d;
    bool b;
    QStringList List;
    R.ReadFileHeader(s);
    EXPECT_EQ(s, QStringLiteral("Sample file"));
    R.ReadInteger(i, QString());
    EXPECT_EQ(i, 1);
    // The expected name selects the section, and the head it was written with comes back in Head.
    R.StartSection(Head, QStringLiteral("Point values"));
    EXPECT_EQ(Head, QStringLiteral("PVL"));
    R.ReadInteger(i, QStringLiteral("Version"));
    EXPECT_EQ(i, 2);
    for (double Expected : SampleDoubles) {
        R.ReadDouble(d, QString());
        EXPECT_EQ(d, Expected);
    }
    R.ReadInt64(i64, QString());
    EXPECT_EQ(i64, Q_INT64_C(-9000000000));
    R.ReadBoolean(b, QString());
    EXPECT_TRUE(b);
    R.ReadBoolean(b, QStringLiteral("Flag"));
    EXPECT_FALSE(b);
    R.ReadString(s, QString());
    EXPECT_EQ(s, QStringLiteral("  a = b \t\u00e9\u20ac\U0001F600 "));
    R.ReadString(s, QString());
    EXPECT_TRUE(s.isEmpty());
    R.StartSection(Head, QString());
    EXPECT_EQ(Head, QStringLiteral("EMPTY"));
    EXPECT_TRUE(R.ReachedEndOfSection());
    R.EndSection();
    R.ReadStringList(List, QString());
    EXPECT_EQ(List, QStringList({QStringLiteral("x"), QString(), QStringLiteral("z")}));
    R.ReadStringList(List, QStringLiteral("None"));
    EXPECT_TRUE(List.isEmpty());
    // The target starts longer than the stored stream. The checks below show that ReadStream
    // replaces the whole buffer contents, not just its start, and leaves the position at 0.
    QByteArray Target("longer than the stored stream");
    QBuffer Stream(&Target);
    Stream.open(QIODevice::ReadWrite);
    R.ReadStream(&Stream, QString());
    EXPECT_EQ(Target, QByteArray("\x00\x7f\x80\xff", 4));
    EXPECT_EQ(Stream.pos(), 0);
    R.ReadStream(&Stream, QString());
    // Reading the empty stream into the same buffer must empty it again.
    EXPECT_TRUE(Target.isEmpty());
    unsigned char Blob[5] = {};
    R.ReadBlob(Blob, 5, QString());
    EXPECT_EQ(Blob[1], 171);
    EXPECT_EQ(Blob[4], 2);
    // After the blob nothing is left in the outer section.
    EXPECT_TRUE(R.ReachedEndOfSection());
    R.EndSection();
    R.ReadInteger(i, QString());
    EXPECT_EQ(i, 3);
    // At file level, true means the whole file has been read.
    EXPECT_TRUE(R.ReachedEndOfSection());
}

// Searches the executable search path, so a test can skip rather than fail where the tool is not
// installed.
bool HaveTool(const char* Name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(Name)).isEmpty();
}

} // namespace

// Only the last extension counts, in any letter case: .xml gives XML, .txt gives text, and
// anything else or no extension gives binary. A folder named like a text file does not count, but
// a name that is only .TXT is still text.
TEST(ReadWriteFactory, FormByExtension)
{
    QTemporaryDir Dir;
    struct Case {
        const char* name;
        const char* form; // "bin", "txt", "xml"
    } cases[] = {
        {"a.xml", "xml"}, {"B.Txt", "txt"}, {"c.XmL", "xml"}, {"d.dat", "bin"},
        {"noext", "bin"}, {"f.txt.bak", "bin"}, {"dir.txt/g", "bin"}, {".TXT", "txt"},
    };
    // The folder must exist so the writer for dir.txt/g can create its file.
    QDir().mkpath(Dir.filePath(QStringLiteral("dir.txt")));
    for (const auto& c : cases) {
        const QString Path = Dir.filePath(QString::fromLatin1(c.name));
        {
            auto W = TWriterFactory::CreateFromFile(Path);
            // The concrete class of the result shows which form the factory picked.
            const std::string Form = dynamic_cast<TBinWriter*>(W.get())    ? "bin"
                                     : dynamic_cast<TTextWriter*>(W.get()) ? "txt"
                                     : dynamic_cast<TXMLWriter*>(W.get())  ? "xml"
                                                                           : "?";
            EXPECT_EQ(Form, c.form) << c.name;
            // Writing and closing creates the file, so the reader factory below has something to
            // open.
            WriteExample(*W);
            W->Close();
        }
        auto R = TReaderFactory::CreateFromFile(Path);
        const std::string Form = dynamic_cast<TBinReader*>(R.get())    ? "bin"
                                 : dynamic_cast<TTextReader*>(R.get()) ? "txt"
                                 : dynamic_cast<TXMLReader*>(R.get())  ? "xml"
                                                                       : "?";
        EXPECT_EQ(Form, c.form) << c.name;
    }
}

// The same sample round trips in each of the three forms, so every form must handle each value
// kind, the numbering of unnamed values and empty containers.
TEST(ReadWriteFactory, RoundTripInEveryForm)
{
    QTemporaryDir Dir;
    for (const char* Name : {"s.dat", "s.txt", "s.xml"}) {
        SCOPED_TRACE(Name);
        const QString Path = Dir.filePath(QString::fromLatin1(Name));
        {
            auto W = TWriterFactory::CreateFromFile(Path);
            WriteSample(*W);
            W->Close();
        }
        auto R = TReaderFactory::CreateFromFile(Path);
        ReadSample(*R);
    }
}

// Pins the text form byte for byte. The 240 bytes are 120 UTF-16 units: the seven lines hold 8,
// 24, 15, 25, 11, 11 and 12 characters, plus CR LF each. Nested lines are indented two blanks.
// EndSectionLine holds, in eight digits, the 1-based line number of the matching EndSection line,
// here 7.
TEST(ReadWriteFactory, TextExampleIsByteExact)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("x.TXT"));
    {
        auto W = TWriterFactory::CreateFromFile(Path);
        WriteExample(*W);
    } // released without Close: the destructor completes the file
    const QByteArray Bytes = ReadAll(Path);
    EXPECT_EQ(Bytes.size(), 240);
    EXPECT_EQ(Bytes, Utf16Lines({QStringLiteral("FileId=H"), QStringLiteral("StartSection=PointValues"),
                                 QStringLiteral("  SectionId=PVL"), QStringLiteral("  EndSectionLine=00000007"),
                                 QStringLiteral("  Version=2"), QStringLiteral("  Descr=abc"),
                                 QStringLiteral("EndSection=7")}));

    auto R = TReaderFactory::CreateFromFile(Path);
    QString s, Head;
    qint32 i;
    R->ReadFileHeader(s);
    EXPECT_EQ(s, QStringLiteral("H"));
    R->StartSection(Head, QStringLiteral("PointValues"));
    EXPECT_EQ(Head, QStringLiteral("PVL"));
    R->ReadInteger(i, QStringLiteral("Version"));
    // Descr is still unread, so the section has not ended.
    EXPECT_FALSE(R->ReachedEndOfSection());
    R->ReadString(s, QStringLiteral("Descr"));
    EXPECT_TRUE(R->ReachedEndOfSection());
    R->EndSection();
    // After the only section closes, the whole file has been read.
    EXPECT_TRUE(R->ReachedEndOfSection());
}

// Section names and values holding markup characters and line breaks must come back unchanged.
// Doubles must keep their shortest text with an upper-case exponent, and xmllint must accept the
// file.
TEST(ReadWriteFactory, XmlFilePassesXmllintAndKeepsDoubles)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("x.XmL"));
    {
        auto W = TWriterFactory::CreateFromFile(Path);
        WriteExample(*W);
        W->StartSection(QStringLiteral("D"), QStringLiteral("Doubles <&> \"quoted\"\r\n"));
        for (double d : {0.1, 0.0001, 1e-5, 1e20, -2.5})
            W->WriteDouble(d, QString());
        W->WriteString(QStringLiteral("cr\rlf\ncrlf\r\n<&>"), QStringLiteral("Text"));
        W->EndSection();
        W->Close();
    }
    const QByteArray Xml = ReadAll(Path);
    // The file has no XML declaration and no whitespace between elements. The root is Model, and a
    // section is an element named by its head, with the section name in a Description attribute.
    EXPECT_TRUE(Xml.startsWith("<Model><FileId>H</FileId><PVL Description=\"PointValues\"><Version>2</Version>"
                               "<Descr>abc</Descr></PVL>"))
        << Xml.constData();
    EXPECT_TRUE(Xml.contains("<Item1>0.1</Item1><Item2>0.0001</Item2><Item3>1E-5</Item3><Item4>1E20</Item4>"
                             "<Item5>-2.5</Item5>"))
        << Xml.constData();

    auto R = TReaderFactory::CreateFromFile(Path);
    QString s, Head;
    qint32 i;
    R->ReadFileHeader(s);
    R->StartSection(Head, QStringLiteral("PointValues"));
    R->ReadInteger(i, QStringLiteral("Version"));
    R->ReadString(s, QStringLiteral("Descr"));
    R->EndSection();
    R->StartSection(Head, QStringLiteral("Doubles <&> \"quoted\"\r\n"));
    for (double Expected : {0.1, 0.0001, 1e-5, 1e20, -2.5}) {
        double d = 0;
        R->ReadDouble(d, QString());
        EXPECT_EQ(d, Expected);
    }
    R->ReadString(s, QStringLiteral("Text"));
    EXPECT_EQ(s, QStringLiteral("cr\rlf\ncrlf\r\n<&>"));
    R->EndSection();

    // The skip comes after the round trip, so those checks still count where the tool is missing.
    if (!HaveTool("xmllint"))
        GTEST_SKIP() << "xmllint not installed";
    QProcess Lint;
    Lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), Path});
    // Guards a hang: the whole test took 0.03 s under the address checks at a
    // load of twice the cores.
    ASSERT_TRUE(Lint.waitForFinished(30000));
    EXPECT_EQ(Lint.exitCode(), 0) << Lint.readAllStandardError().constData();
    // Any output on standard error fails the test too, not only a non-zero exit code.
    EXPECT_TRUE(Lint.readAllStandardError().isEmpty());
}

TEST(ReadWriteFactory, StreamsOwnedOrKept)
{
    // A binary writer on a caller's stream writes after what is there and
    // leaves the stream open.
    QByteArray Bytes("HEAD");
    QBuffer Kept(&Bytes);
    Kept.open(QIODevice::ReadWrite);
    Kept.seek(4);
    {
        // A binary writer created on a caller's stream starts at its current position, so the
        // integer 5 lands after HEAD as four bytes, low byte first.
        auto W = TWriterFactory::CreateFromStream(&Kept);
        W->WriteInteger(5, QString());
    }
    EXPECT_TRUE(Kept.isOpen());
    EXPECT_EQ(Bytes, QByteArray("HEAD\x05\x00\x00\x00", 8));

    // The text form frees the stream it was given.
    QByteArray Text;
    // QPointer turns null once the QBuffer is deleted, which is how the test sees that the writer
    // freed it.
    QPointer<QBuffer> Given = new QBuffer(&Text);
    Given->open(QIODevice::ReadWrite);
    {
        auto W = TWriterFactory::CreateFromTextStream(Given);
        WriteExample(*W);
    }
    EXPECT_TRUE(Given.isNull());
    // The same 240 bytes as the file written in TextExampleIsByteExact.
    EXPECT_EQ(Text.size(), 240);
    QPointer<QBuffer> Source = new QBuffer(&Text);
    Source->open(QIODevice::ReadOnly);
    {
        auto R = TReaderFactory::CreateFromTextStream(Source);
        QString s;
        R->ReadFileHeader(s);
        EXPECT_EQ(s, QStringLiteral("H"));
    }
    EXPECT_TRUE(Source.isNull());
}

// For each form, a writer destroyed during stack unwinding, without Close, must leave the file
// written earlier byte for byte as it was.
TEST(ReadWriteFactory, FailedWriteKeepsThePreviousFile)
{
    QTemporaryDir Dir;
    for (const char* Name : {"keep.dat", "keep.txt", "keep.xml"}) {
        SCOPED_TRACE(Name);
        const QString Path = Dir.filePath(QString::fromLatin1(Name));
        {
            auto W = TWriterFactory::CreateFromFile(Path);
            WriteExample(*W);
            W->Close();
        }
        const QByteArray Before = ReadAll(Path);
        // If Before were empty, the final comparison could pass even though nothing had ever been
        // written.
        ASSERT_FALSE(Before.isEmpty());
        try {
            auto W = TWriterFactory::CreateFromFile(Path);
            W->WriteFileHeader(QStringLiteral("new"));
            throw std::runtime_error("caller failed half way");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(ReadAll(Path), Before);
    }
}

// Opening a missing file for reading raises in every form. For a missing folder, the binary writer
// raises when it is created, while the XML writer raises only when Close writes the file.
TEST(ReadWriteFactory, MissingFilesRaiseOnOpen)
{
    QTemporaryDir Dir;
    for (const char* Name : {"none.dat", "none.txt", "none.xml"})
        EXPECT_THROW(TReaderFactory::CreateFromFile(Dir.filePath(QString::fromLatin1(Name))), EFileStreamError)
            << Name;
    const QString InMissingFolder = Dir.filePath(QStringLiteral("no/such/folder/f.dat"));
    EXPECT_THROW(TWriterFactory::CreateFromFile(InMissingFolder), EFileStreamError);
    auto W = TWriterFactory::CreateFromFile(Dir.filePath(QStringLiteral("no/such/folder/f.xml")));
    EXPECT_THROW(W->Close(), EStreamError);
}

/*
 * Tests the text form directly on in-memory buffers. Write runs a body of writer calls and decodes
 * what was written, and TReaderOn builds a reader over given text; both convert between QString
 * and UTF-16 stored low byte first. TwoSections is the shared sample: the writer test must
 * reproduce it exactly, and the reader tests walk it with peeks, skips and wrong names. The other
 * tests cover the numbering of unnamed values, reads past the end, lines that cross the reader's
 * blocks, and text the form cannot store.
 */
#include "foundation/L_ReadWriteText.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>
#include <memory>

namespace {

// Stores each UTF-16 code unit as its low byte, then its high byte.
QByteArray Utf16(const QString& Text)
{
    QByteArray Out;
    for (QChar c : Text) {
        Out.append(char(c.unicode() & 0xFF));
        Out.append(char(c.unicode() >> 8));
    }
    return Out;
}

// Undoes Utf16. The loop needs both bytes of a pair, so a trailing odd byte is dropped.
QString FromUtf16(const QByteArray& Bytes)
{
    QString Out;
    for (qsizetype i = 0; i + 1 < Bytes.size(); i += 2)
        Out.append(QChar(char16_t(quint8(Bytes[i]) | (quint8(Bytes[i + 1]) << 8))));
    return Out;
}

// Runs Body on a text writer over a fresh buffer and returns the decoded text. Close runs before
// the bytes are decoded.
QString Write(const std::function<void(IWriter&)>& Body)
{
    QByteArray Bytes;
    auto* Buffer = new QBuffer(&Bytes);
    Buffer->open(QIODevice::ReadWrite);
    {
        TTextWriter W(Buffer);
        Body(W);
        W.Close();
    }
    return FromUtf16(Bytes);
}

// Bytes is declared before R, so it is constructed first and destroyed last. The bytes the buffer
// points at therefore exist for the reader's whole life.
struct TReaderOn {
    QByteArray Bytes;
    std::unique_ptr<IReader> R;
    explicit TReaderOn(const QString& Text) : Bytes(Utf16(Text))
    {
        auto* Buffer = new QBuffer(&Bytes);
        Buffer->open(QIODevice::ReadOnly);
        R = std::make_unique<TTextReader>(Buffer);
    }
    IReader* operator->() { return R.get(); }
};

// Two sections, the first holding three integers and a nested section.
const QString TwoSections = QStringLiteral(
    "StartSection=First\r\n"
    "  SectionId=A\r\n"
    "  EndSectionLine=00000012\r\n"
    "  One=1\r\n"
    "  Two=2\r\n"
    "  StartSection=Inner\r\n"
    "    SectionId=I\r\n"
    "    EndSectionLine=00000010\r\n"
    "    Deep=4\r\n"
    "  EndSection=10\r\n"
    "  Three=3\r\n"
    "EndSection=12\r\n"
    "StartSection=Second\r\n"
    "  SectionId=B\r\n"
    "  EndSectionLine=00000017\r\n"
    "  Four=4\r\n"
    "EndSection=17\r\n");

} // namespace

// The writer must produce TwoSections exactly: two blanks of indent per level, and the end-line
// numbers 12 for First, 10 for Inner and 17 for Second, each the 1-based line of that section's
// EndSection.
TEST(TextForm, WriterLayoutMatchesWhatTheReaderExpects)
{
    const QString Text = Write([](IWriter& W) {
        W.StartSection(QStringLiteral("A"), QStringLiteral("First"));
        W.WriteInteger(1, QStringLiteral("One"));
        W.WriteInteger(2, QStringLiteral("Two"));
        W.StartSection(QStringLiteral("I"), QStringLiteral("Inner"));
        W.WriteInteger(4, QStringLiteral("Deep"));
        W.EndSection();
        W.WriteInteger(3, QStringLiteral("Three"));
        W.EndSection();
        W.StartSection(QStringLiteral("B"), QStringLiteral("Second"));
        W.WriteInteger(4, QStringLiteral("Four"));
        W.EndSection();
    });
    EXPECT_EQ(Text.toStdString(), TwoSections.toStdString());
}

// Unnamed values are numbered from 1 per level, and a section takes no number, so the blob after
// it is Item3. A list writes a count line, then one line per entry numbered from 0. A blob writes
// its size, then its bytes as two hex digits each.
TEST(TextForm, UnnamedValuesAreNumberedPerLevel)
{
    const QString Text = Write([](IWriter& W) {
        W.WriteInteger(10, QString());
        W.WriteStringList({QStringLiteral("a"), QStringLiteral("b")}, QString());
        W.StartSection(QStringLiteral("S"), QStringLiteral("N"));
        W.WriteInteger(11, QString());
        W.EndSection();
        const unsigned char Blob[2] = {1, 2};
        W.WriteBlob(Blob, 2, QString());
    });
    EXPECT_EQ(Text.toStdString(), std::string("Item1=10\r\nItem2_Count=2\r\nItem2_0=a\r\nItem2_1=b\r\n"
                                   "StartSection=N\r\n  SectionId=S\r\n  EndSectionLine=00000009\r\n"
                                   "  Item1=11\r\nEndSection=9\r\nItem3_Size=2\r\nItem3_Data=0102\r\n"));
}

TEST(TextForm, SkipPeekAndEndChecks)
{
    {
        TReaderOn R(TwoSections);
        QString Head, Name;
        qint32 i;
        // Peeking twice gives the same answer, so a peek does not move the reader.
        R->PeekSection(Head, Name);
        R->PeekSection(Head, Name);
        EXPECT_EQ(Head, QStringLiteral("A"));
        EXPECT_EQ(Name, QStringLiteral("First"));
        R->StartSection(Head, QStringLiteral("First"));
        R->ReadInteger(i, QStringLiteral("One"));
        // Skips the rest of First, including the nested Inner section, after only one value has
        // been read.
        R->SkipSection();
        R->StartSection(Head, QString()); // an empty name accepts any
        EXPECT_EQ(Head, QStringLiteral("B"));
        R->ReadInteger(i, QStringLiteral("Four"));
        EXPECT_EQ(i, 4);
        EXPECT_TRUE(R->ReachedEndOfSection());
        R->EndSection();
        EXPECT_TRUE(R->ReachedEndOfSection());
    }
    {
        TReaderOn R(TwoSections); // one value too few
        QString Head;
        qint32 i;
        R->StartSection(Head, QStringLiteral("First"));
        R->ReadInteger(i, QStringLiteral("One"));
        // Closing a section that still has unread values raises instead of passing over them.
        EXPECT_THROW(R->EndSection(), ERWWrongItem);
    }
    {
        TReaderOn R(TwoSections); // one value too many
        QString Head;
        qint32 i;
        R->StartSection(Head, QString());
        R->SkipSection();
        R->StartSection(Head, QStringLiteral("Second"));
        R->ReadInteger(i, QStringLiteral("Four"));
        // Reading past the last value of a section raises ERWWrongItem.
        EXPECT_THROW(R->ReadInteger(i, QStringLiteral("Four")), ERWWrongItem);
    }
    {
        TReaderOn R(QString(TwoSections).replace(QStringLiteral("=00000017"), QStringLiteral("=00000016")));
        QString Head;
        qint32 i;
        R->StartSection(Head, QString());
        R->SkipSection();
        R->StartSection(Head, QString());
        R->ReadInteger(i, QStringLiteral("Four"));
        EXPECT_THROW(R->EndSection(), ERWBlockSizeMismatch);
    }
    {
        TReaderOn R(TwoSections);
        QString Head;
        qint32 i;
        R->StartSection(Head, QString());
        R->ReadInteger(i, QStringLiteral("One"));
        // Names must match in order: Two is next, so asking for Three raises instead of searching
        // ahead.
        EXPECT_THROW(R->ReadInteger(i, QStringLiteral("Three")), ERWWrongItem);
    }
}

// In the text form the message names the section found in the file, not the one asked for.
TEST(TextForm, WrongSectionNamesTheStoredName)
{
    TReaderOn R(TwoSections);
    QString Head;
    try {
        R->StartSection(Head, QStringLiteral("Other"));
        FAIL();
    } catch (const ERWWrongSection& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Wrong section: First"));
    }
}

// On an empty stream a string reads as empty and a double as 0, while an integer raises a
// conversion error.
TEST(TextForm, EmptyStreamAndReadsPastTheEnd)
{
    TReaderOn R{QString()};
    EXPECT_TRUE(R->ReachedEndOfSection());
    QString s = QStringLiteral("x");
    R->ReadString(s, QStringLiteral("Any"));
    EXPECT_TRUE(s.isEmpty());
    double d = 7;
    R->ReadDouble(d, QString());
    EXPECT_EQ(d, 0.0);
    qint32 i;
    EXPECT_THROW(R->ReadInteger(i, QString()), EConvertError);
}

// A count larger than the lines that follow is refused as a truncated file; the second reader
// shows that a count that fits is read normally.
TEST(TextForm, ListCountBeyondTheLastLineIsRefused)
{
    TReaderOn R(QStringLiteral("L_Count=2147483647\r\nL_0=a\r\n"));
    QStringList List;
    EXPECT_THROW(R->ReadStringList(List, QStringLiteral("L")), ERWFileTruncated);
    TReaderOn Fits(QStringLiteral("L_Count=1\r\nL_0=a\r\n"));
    Fits->ReadStringList(List, QStringLiteral("L"));
    EXPECT_EQ(List, QStringList{QStringLiteral("a")});
}

TEST(TextForm, LinesAcrossBufferBoundaries)
{
    // Lines longer than the reader's block, CR LF split across two blocks, a
    // lone CR inside a line and a trailing line without CR LF.
    const QString Long(5000, QLatin1Char('x'));
    // After the 4-unit line "P=\r\n" (Shift 0), "Split=" and 4085 units put
    // the CR at unit 4095, the last of the first block.
    const QString Split(4085, QLatin1Char('y'));
    QString Text = QStringLiteral("Long=") + Long + QStringLiteral("\r\n");
    Text = QStringLiteral("Split=") + Split + QStringLiteral("\r\n") + Text;
    Text += QStringLiteral("Cr=a\rb\r\nTail=no line end");
    // With Shift 0, the CR is at unit 4095 and the LF at 4096, on either side of the block
    // boundary. Shifts 1 and 2 move both into the next block, with the CR on its first or second
    // unit.
    for (int Shift = 0; Shift < 3; ++Shift) {
        SCOPED_TRACE(Shift);
        const QString Pad = QStringLiteral("P=") + QString(Shift, QLatin1Char('p')) + QStringLiteral("\r\n");
        TReaderOn R(Pad + Text);
        QString s;
        R->ReadString(s, QStringLiteral("P"));
        R->ReadString(s, QStringLiteral("Split"));
        EXPECT_EQ(s, Split);
        R->ReadString(s, QStringLiteral("Long"));
        EXPECT_EQ(s, Long);
        R->ReadString(s, QStringLiteral("Cr"));
        // A lone CR stays part of the value; only CR LF ends a line.
        EXPECT_EQ(s, QStringLiteral("a\rb"));
        EXPECT_TRUE(R->ReachedEndOfSection());
    }
}

// The writer raises ERWFormatError for a line break in a value, a list entry or a section name,
// for an equals sign in a name, and for a blank at the end of a name.
TEST(TextForm, TextThatCannotBeStoredIsRefused)
{
    struct Case {
        const char* what;
        std::function<void(IWriter&)> write;
    } cases[] = {
        {"CR LF in a value", [](IWriter& W) { W.WriteString(QStringLiteral("a\r\nb"), QStringLiteral("V")); }},
        {"LF in a value", [](IWriter& W) { W.WriteString(QStringLiteral("a\nb"), QStringLiteral("V")); }},
        {"CR in a list entry", [](IWriter& W) { W.WriteStringList({QStringLiteral("\r")}, QString()); }},
        {"= in a name", [](IWriter& W) { W.WriteInteger(1, QStringLiteral("a=b")); }},
        {"blank at a name's end", [](IWriter& W) { W.WriteInteger(1, QStringLiteral("a ")); }},
        {"line break in a section name",
         [](IWriter& W) { W.StartSection(QStringLiteral("H"), QStringLiteral("a\nb")); }},
    };
    for (auto& c : cases) {
        QByteArray Bytes;
        auto* Buffer = new QBuffer(&Bytes);
        Buffer->open(QIODevice::ReadWrite);
        TTextWriter W(Buffer);
        EXPECT_THROW(c.write(W), ERWFormatError) << c.what;
    }
}

// Turning ANSI mode off on the text writer raises EInvalidOpException, and StartSectionANSISafe on
// the text reader raises EInvalidOp.
TEST(TextForm, EightBitModeIsRefused)
{
    QByteArray Bytes;
    auto* Buffer = new QBuffer(&Bytes);
    Buffer->open(QIODevice::ReadWrite);
    TTextWriter W(Buffer);
    EXPECT_THROW(W.SetANSI(false), EInvalidOpException);
    TReaderOn R(TwoSections);
    EXPECT_THROW(R->StartSectionANSISafe(QStringLiteral("A"), QString()), EInvalidOp);
}

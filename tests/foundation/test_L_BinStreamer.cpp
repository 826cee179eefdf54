/*
 * Tests TBinaryStreamer, which writes and reads little-endian integers, floats, date-times,
 * booleans, length-prefixed strings, string lists, blobs, and a named and versioned header over a
 * QIODevice. SetANSI picks the string form. A Unicode string is a character count, a char size of
 * 2 and UTF-16 units, and an ANSI string is one byte per character, read as Windows-1252. A read
 * error is recorded, not thrown: it stays until SetANSI or StartStreaming clears it, later reads
 * return empty values without consuming bytes, and ErrorMessage returns the text once and then
 * empties it. Writing an oversized blob throws EStreamError.
 */
#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <functional>

namespace {

// bytes is declared before buffer, so the array exists when the QBuffer is built over it. The
// buffer is opened read-write, so a test can write, seek back, read and inspect the raw bytes.
struct MemoryStream {
    QByteArray bytes;
    QBuffer buffer{&bytes};
    explicit MemoryStream(const QByteArray& AContents = {}) : bytes(AContents) { buffer.open(QIODevice::ReadWrite); }
};

QByteArray Hex(const char* AHex)
{
    return QByteArray::fromHex(AHex);
}

// A stream that only goes forward and cannot tell its size.
class SequentialStream : public QIODevice {
public:
    explicit SequentialStream(const QByteArray& AData) : FData(AData) { open(ReadOnly); }
    // Being sequential, this stream has no size that a claimed length could be checked against,
    // which LongLengthOnAStreamOfUnknownSize relies on.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* AData, qint64 AMax) override
    {
        // Returns at most what is left, and 0 once at the end, so a long request ends as a short
        // read.
        const qint64 n = std::min<qint64>(AMax, FData.size() - FPos);
        memcpy(AData, FData.constData() + FPos, n);
        FPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FPos = 0;
};

// A stream that claims a size it does not hold.
class HugeStream : public QIODevice {
public:
    explicit HugeStream(qint64 ASize) : FSize(ASize) { open(ReadOnly); }
    // Claims ASize bytes while every read fails with -1, so the size limit of WriteBlob can be
    // reached without holding that much data.
    qint64 size() const override { return FSize; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 FSize;
};

} // namespace

TEST(BinaryStreamer, ByteLayout)
{
    struct Case {
        const char* name;
        bool ansi;
        std::function<void(TBinaryStreamer&)> write;
        QByteArray expected;
    };
    // Each case writes into a fresh buffer and compares exact bytes. All numbers are
    // little-endian. The Unicode "A" is count 1, char size 2 and one 2-byte unit, while the ANSI
    // "A" is count 1 and one byte. An empty string is a zero count alone in both modes. Booleans
    // take one byte each. The header is a string followed by the version as a 32-bit integer.
    const Case cases[] = {
        {"empty string", false, [](TBinaryStreamer& s) { s.SetStreamString(""); }, Hex("00000000")},
        {"empty ANSI string", true, [](TBinaryStreamer& s) { s.SetStreamString(""); }, Hex("00000000")},
        {"string A", false, [](TBinaryStreamer& s) { s.SetStreamString("A"); }, Hex("010000000200000041 00")},
        {"ANSI string A", true, [](TBinaryStreamer& s) { s.SetStreamString("A"); }, Hex("0100000041")},
        {"ANSI é and €", true, [](TBinaryStreamer& s) { s.SetStreamString(QString::fromUtf8("é€")); },
         Hex("02000000E93F")},
        {"Integer", false, [](TBinaryStreamer& s) { s.SetStreamInteger(-2); }, Hex("FEFFFFFF")},
        {"Int64", false, [](TBinaryStreamer& s) { s.SetStreamInt64(0x0102030405060708); }, Hex("0807060504030201")},
        {"Single", false, [](TBinaryStreamer& s) { s.SetStreamSingle(1.0f); }, Hex("0000803F")},
        {"Double", false, [](TBinaryStreamer& s) { s.SetStreamDouble(1.0); }, Hex("000000000000F03F")},
        {"DateTime 1 Jan 1900 noon", false,
         [](TBinaryStreamer& s) { s.SetStreamDateTime(QDateTime(QDate(1900, 1, 1), QTime(12, 0))); },
         Hex("0000000000000440")},
        {"Booleans", false, [](TBinaryStreamer& s) { s.SetStreamBoolean(true); s.SetStreamBoolean(false); },
         Hex("0100")},
        {"header", false, [](TBinaryStreamer& s) { s.WriteHeader("DATALIST", 10); },
         Hex("08000000020000004400410054004100 4C00490053005400 0A000000")},
        {"end marker", false, [](TBinaryStreamer& s) { s.WriteEndMarker(); }, Hex("02000000020000000D000A00")},
        {"ANSI end marker", true, [](TBinaryStreamer& s) { s.WriteEndMarker(); }, Hex("0D0A")},
        {"string list", true, [](TBinaryStreamer& s) { s.WriteStrings({"a", "", "bc"}); },
         Hex("03000000 0100000061 00000000 020000006263")},
        {"raw", false, [](TBinaryStreamer& s) { s.WriteRaw<quint8>(7); s.WriteRaw<quint16>(0x0102); },
         Hex("070201")},
    };
    // A separate buffer and streamer per case keeps the mode or an error of one case from reaching
    // the next. No write may record an error.
    for (const Case& c : cases) {
        MemoryStream stream;
        TBinaryStreamer streamer(&stream.buffer);
        streamer.SetANSI(c.ansi);
        c.write(streamer);
        EXPECT_EQ(stream.bytes.toHex(' '), c.expected.toHex(' ')) << c.name;
        EXPECT_FALSE(streamer.ErrorEncountered()) << c.name;
    }
}

TEST(BinaryStreamer, ValuesReadBackInBothModes)
{
    for (const bool ansi : {false, true}) {
        MemoryStream stream;
        TBinaryStreamer streamer(&stream.buffer);
        streamer.SetANSI(ansi);
        const QString text = QString::fromUtf8("Mätpunkt é");
        const QDateTime when(QDate(2026, 12, 14), QTime(8, 30, 15, 250));
        // An early date and a time with milliseconds check that the date-time encoding keeps both
        // the day and the time of day across the round trip.
        const QDateTime before(QDate(1899, 12, 29), QTime(6, 0));
        streamer.WriteHeader("REC", 3);
        streamer.SetStreamString(text);
        streamer.SetStreamString(QString::fromUtf8("Ω"));
        streamer.SetStreamInteger(-123456);
        streamer.SetStreamInt64(-(qint64(1) << 40));
        streamer.SetStreamSingle(2.5f);
        streamer.SetStreamDouble(-1e-300);
        streamer.SetStreamDateTime(when);
        streamer.SetStreamDateTime(before);
        streamer.SetStreamBoolean(true);
        streamer.WriteStrings({"x", "", "y"});
        streamer.WriteEndMarker();

        // A second streamer reads from position 0 in the same mode, so each value must come back
        // in write order.
        stream.buffer.seek(0);
        TBinaryStreamer reader(&stream.buffer);
        reader.SetANSI(ansi);
        qint32 version = 0;
        ASSERT_TRUE(reader.ReadHeader("REC", version));
        EXPECT_EQ(version, 3);
        EXPECT_EQ(reader.GetStreamString(), text);
        // In ANSI mode Ω has no single byte and comes back as "?", while é in text survives in
        // both modes.
        EXPECT_EQ(reader.GetStreamString(), ansi ? "?" : QString::fromUtf8("Ω"));
        EXPECT_EQ(reader.GetStreamInteger(), -123456);
        EXPECT_EQ(reader.GetStreamInt64(), -(qint64(1) << 40));
        EXPECT_EQ(reader.GetStreamSingle(), 2.5f);
        EXPECT_EQ(reader.GetStreamDouble(), -1e-300);
        EXPECT_EQ(reader.GetStreamDateTime(), when);
        EXPECT_EQ(reader.GetStreamDateTime(), before);
        EXPECT_TRUE(reader.GetStreamBoolean());
        QStringList list{"kept"};
        // ReadStrings appends to the list it gets, so "kept" stays first.
        reader.ReadStrings(list);
        EXPECT_EQ(list, (QStringList{"kept", "x", "", "y"}));
        EXPECT_TRUE(reader.ReadEndMarker());
        // Nothing is left after the end marker, so every value was read with the same size it was
        // written with.
        EXPECT_TRUE(stream.buffer.atEnd());
    }
}

TEST(BinaryStreamer, AnsiStringsAreReadAsWindows1252)
{
    // A count of 3 followed by three single bytes, decoded as Windows-1252 into é, € and A.
    MemoryStream stream(Hex("03000000E98041"));
    TBinaryStreamer streamer(&stream.buffer);
    streamer.SetANSI(true);
    EXPECT_EQ(streamer.GetStreamString(), QString::fromUtf8("é€A"));
}

TEST(BinaryStreamer, ReadHeaderMismatchLeavesThePosition)
{
    MemoryStream stream(Hex("FFFF"));
    stream.bytes.append(QByteArray::fromHex("05000000020000004F00540048004500520001000000"));
    // Two filler bytes come before the header, so the position check below can show that a
    // mismatch seeks back to 2 rather than to 0.
    stream.buffer.seek(2);
    TBinaryStreamer streamer(&stream.buffer);
    qint32 version = 5;
    EXPECT_FALSE(streamer.ReadHeader("DATALIST", version));
    // A failed header check sets the version to -1 whatever it held before.
    EXPECT_EQ(version, -1);
    EXPECT_EQ(stream.buffer.pos(), 2);
    // The ANSI read found the length 5 and the first five bytes.
    EXPECT_EQ(streamer.ErrorMessage(),
              QStringLiteral("Expected header \"DATALIST\" but found \"%1\".")
                  .arg(QString::fromLatin1("\x02\x00\x00\x00\x4f", 5)));
    // The second call returns empty, so reading the message also clears it.
    EXPECT_EQ(streamer.ErrorMessage(), "");

    MemoryStream empty;
    TBinaryStreamer onEmpty(&empty.buffer);
    // An empty stream fails the same way and also sets the version to -1.
    EXPECT_FALSE(onEmpty.ReadHeader("DATALIST", version));
    EXPECT_EQ(version, -1);
}

TEST(BinaryStreamer, AnsiHeaderIsFoundInUnicodeMode)
{
    MemoryStream stream(QByteArray::fromHex("08000000") + "DATALIST" + QByteArray::fromHex("01000000"));
    TBinaryStreamer streamer(&stream.buffer);
    qint32 version = 0;
    // An ANSI header is accepted in Unicode mode and its version read, yet the streamer stays in
    // Unicode mode and records no error.
    EXPECT_TRUE(streamer.ReadHeader("DATALIST", version));
    EXPECT_EQ(version, 1);
    EXPECT_FALSE(streamer.ANSIStrings());
    EXPECT_FALSE(streamer.ErrorEncountered());
}

// Damaged lengths and counts: each gives its message at once, consumes what
// the table says and allocates nothing near the length it claims.
TEST(BinaryStreamer, DamagedInputIsRecorded)
{
    enum What { String, Strings, Blob, Integer, EndMarker };
    struct Case {
        const char* name;
        QByteArray bytes;
        What what;
        QString message;
        qint64 consumed;
    };
    // consumed is the position after the failing read. A negative or over-limit length stops after
    // its 4 bytes, and a negative string length gives an empty string with no message. A wrong
    // char size stops after 8 bytes. For "short text", a count of 1000 asks for 2000 bytes, only 2
    // arrive, and the one character read is returned. A blob longer than what remains is refused
    // after its size field, before any data is read.
    const Case cases[] = {
        {"negative length", Hex("FBFFFFFF41"), String, "", 4},
        {"length above limit", Hex("81F0FA02020000004100"), String, "Stringlength 50000001 exceeds max of 50000000.", 4},
        {"huge length", Hex("FFFFFF7F020000004100"), String, "Stringlength 2147483647 exceeds max of 50000000.", 4},
        {"char size", Hex("01000000040000004100"), String, "Unexpected char size", 8},
        {"short text", Hex("E8030000020000004100"), String, "Expected 2000 bytes but 2 are read.", 10},
        {"short Integer", Hex("0102"), Integer, "Expected 4 bytes but 2 are read.", 2},
        {"huge string count", Hex("FFFFFF7F"), Strings, "Expected 4 bytes but 0 are read.", 4},
        {"negative blob", Hex("FEFFFFFF00"), Blob, "Negative BLOB size found.", 4},
        {"huge blob", Hex("FFFFFF7F00"), Blob, "Stream too small for expected data.", 4},
        {"short blob", Hex("0A000000414243"), Blob, "Stream too small for expected data.", 4},
        {"missing end marker", Hex("0200"), EndMarker, "Expected 4 bytes but 2 are read.", 2},
    };
    for (const Case& c : cases) {
        MemoryStream stream(c.bytes);
        TBinaryStreamer streamer(&stream.buffer);
        // Only "short text" keeps the character it got; every other damaged string reads as empty.
        if (c.what == String)
            EXPECT_EQ(streamer.GetStreamString(), c.name == QString("short text") ? "A" : "") << c.name;
        else if (c.what == Strings) {
            QStringList list;
            streamer.ReadStrings(list);
            EXPECT_TRUE(list.isEmpty()) << c.name;
        } else if (c.what == Blob)
            EXPECT_EQ(streamer.ReadBlob()->size(), 0) << c.name;
        else if (c.what == Integer)
            streamer.GetStreamInteger();
        else
            EXPECT_FALSE(streamer.ReadEndMarker()) << c.name;
        // The position shows that no damaged length made the reader consume more bytes than the
        // case allows.
        EXPECT_EQ(stream.buffer.pos(), c.consumed) << c.name;
        EXPECT_EQ(streamer.ErrorMessage(), c.message) << c.name;
    }
}

// A count larger than the strings that follow keeps the strings read until
// the short read, which is recorded.
TEST(BinaryStreamer, ShortStringListKeepsTheStringsRead)
{
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList strings;
        QString message;
    } cases[] = {
        {"count above the strings", Hex("05000000" "0100000002000000" "4100" "00000000"), {"kept", "A", ""},
         "Expected 4 bytes but 0 are read."},
        {"last text cut", Hex("03000000" "0100000002000000" "4200" "0200000002000000" "4300"), {"kept", "B"},
         "Expected 4 bytes but 2 are read."},
        {"huge count", Hex("FFFFFF7F" "0100000002000000" "4400" "00"), {"kept", "D"},
         "Expected 4 bytes but 1 are read."},
    };
    // In "huge count", a count of 0x7FFFFFFF is not acted on in advance: one string is read, the
    // single leftover byte gives a short read, and reading stops there.
    for (const auto& c : cases) {
        MemoryStream stream(c.bytes);
        TBinaryStreamer streamer(&stream.buffer);
        QStringList list{"kept"};
        streamer.ReadStrings(list);
        EXPECT_EQ(list, c.strings) << c.name;
        EXPECT_EQ(streamer.ErrorMessage(), c.message) << c.name;
    }
}

TEST(BinaryStreamer, LongLengthOnAStreamOfUnknownSize)
{
    // The length asks for 40000000 characters, which is under the limit, so 80000000 bytes are
    // requested. The sequential stream supplies only 2, and the one character read is kept.
    SequentialStream stream(Hex("005A6202020000004100"));
    TBinaryStreamer streamer(&stream);
    EXPECT_EQ(streamer.GetStreamString(), "A");
    EXPECT_EQ(streamer.ErrorMessage(), "Expected 80000000 bytes but 2 are read.");
}

TEST(BinaryStreamer, ErrorStaysUntilCleared)
{
    MemoryStream stream(Hex("0A000000414243"));
    TBinaryStreamer streamer(&stream.buffer);
    // The blob claims 10 bytes but only 3 follow its size field. After that error even a rewound
    // stream is not read; SetANSI clears the error. Then two integer reads on the 7 bytes take 4
    // and find 3, which records a new error that StartStreaming clears.
    streamer.ReadBlob();
    EXPECT_TRUE(streamer.ErrorEncountered());
    stream.buffer.seek(0);
    EXPECT_EQ(streamer.ReadBlob()->size(), 0);
    EXPECT_EQ(stream.buffer.pos(), 0) << "nothing is read after an error";
    EXPECT_FALSE(streamer.ReadEndMarker());
    streamer.SetANSI(false);
    EXPECT_FALSE(streamer.ErrorEncountered());
    streamer.GetStreamInteger();
    streamer.GetStreamInteger();
    EXPECT_TRUE(streamer.ErrorEncountered());
    streamer.StartStreaming(&stream.buffer);
    EXPECT_FALSE(streamer.ErrorEncountered());
}

TEST(BinaryStreamer, Blobs)
{
    MemoryStream source("0123456789");
    source.buffer.seek(5);
    MemoryStream target;
    TBinaryStreamer streamer(&target.buffer);
    // The source is written whole from its start despite its position 5, as a 32-bit size followed
    // by the bytes. An empty source gives a zero size alone.
    streamer.WriteBlob(&source.buffer);
    MemoryStream empty;
    streamer.WriteBlob(&empty.buffer);
    EXPECT_EQ(target.bytes, Hex("0A000000") + "0123456789" + Hex("00000000"));

    target.buffer.seek(0);
    // The returned buffer holds exactly the blob's bytes and is positioned at its end.
    const auto blob = streamer.ReadBlob();
    EXPECT_EQ(blob->data(), "0123456789");
    EXPECT_EQ(blob->pos(), 10);
    EXPECT_EQ(streamer.ReadBlob()->size(), 0);
    EXPECT_FALSE(streamer.ErrorEncountered());

    // One byte over the limit makes WriteBlob throw EStreamError with the size in the message,
    // unlike read errors, which are only recorded.
    HugeStream huge(50000001);
    try {
        streamer.WriteBlob(&huge);
        FAIL() << "no exception";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message(), "Blob size 50000001 exceeds max of 50000000.");
    }
}

TEST(BinaryStreamer, ShortWriteIsRecorded)
{
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    // A write to a read-only buffer is recorded like a short read, with the byte count that was
    // written.
    TBinaryStreamer streamer(&readOnly);
    streamer.SetStreamInteger(1);
    EXPECT_EQ(streamer.ErrorMessage(), "Expected 4 bytes but 0 are written.");
}

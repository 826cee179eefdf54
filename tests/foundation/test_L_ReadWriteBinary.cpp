#include "foundation/L_ReadWriteBinary.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>
#include <memory>

namespace {

QByteArray Write(const std::function<void(IWriter&)>& Body)
{
    QByteArray Bytes;
    auto* Buffer = new QBuffer(&Bytes);
    Buffer->open(QIODevice::ReadWrite);
    {
        TBinWriter W(Buffer, true);
        Body(W);
        W.Close();
    }
    return Bytes;
}

std::unique_ptr<IReader> ReaderOn(QByteArray& Bytes)
{
    auto* Buffer = new QBuffer(&Bytes);
    Buffer->open(QIODevice::ReadOnly);
    return std::make_unique<TBinReader>(Buffer, true);
}

QByteArray Hex(const char* Text)
{
    return QByteArray::fromHex(QByteArray(Text));
}

// A file with one of everything, nested sections included.
void WriteSample(IWriter& W)
{
    W.WriteFileHeader(QStringLiteral("QIRTEST"));
    W.StartSection(QStringLiteral("PVL"), QStringLiteral("PointValues"));
    W.WriteInteger(-7, QStringLiteral("Version"));
    W.WriteInt64(Q_INT64_C(-5000000000), QString());
    W.WriteDouble(0.1, QString());
    W.WriteBoolean(true, QString());
    W.WriteString(QStringLiteral("h\u00e9llo \u20ac"), QString());
    W.WriteString(QString(), QString());
    W.StartSection(QStringLiteral("IN"), QStringLiteral("Inner"));
    W.WriteStringList({QStringLiteral("a"), QString(), QStringLiteral("ccc")}, QString());
    W.WriteStringList({}, QString());
    W.EndSection();
    QByteArray StreamBytes("\x00\x01\x02\xff", 4);
    QBuffer Stream(&StreamBytes);
    Stream.open(QIODevice::ReadOnly);
    W.WriteStream(&Stream, QString());
    const unsigned char Blob[3] = {9, 8, 7};
    W.WriteBlob(Blob, 3, QString());
    W.EndSection();
    W.WriteInteger(99, QString());
}

void ReadSample(IReader& R)
{
    QString s, head;
    qint32 i;
    qint64 i64;
    double d;
    bool b;
    QStringList list;
    R.ReadFileHeader(s);
    EXPECT_EQ(s, QStringLiteral("QIRTEST"));
    R.StartSection(head, QStringLiteral("ignored by this form"));
    EXPECT_EQ(head, QStringLiteral("PVL"));
    R.ReadInteger(i, QString());
    EXPECT_EQ(i, -7);
    R.ReadInt64(i64, QString());
    EXPECT_EQ(i64, Q_INT64_C(-5000000000));
    R.ReadDouble(d, QString());
    EXPECT_EQ(d, 0.1);
    R.ReadBoolean(b, QString());
    EXPECT_TRUE(b);
    R.ReadString(s, QString());
    EXPECT_EQ(s, QStringLiteral("h\u00e9llo \u20ac"));
    R.ReadString(s, QString());
    EXPECT_TRUE(s.isEmpty());
    R.StartSection(head, QString());
    EXPECT_EQ(head, QStringLiteral("IN"));
    R.ReadStringList(list, QString());
    EXPECT_EQ(list, QStringList({QStringLiteral("a"), QString(), QStringLiteral("ccc")}));
    list = {QStringLiteral("stale")};
    R.ReadStringList(list, QString());
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(R.ReachedEndOfSection());
    R.EndSection();
    QByteArray Target("0123456789");
    QBuffer Stream(&Target);
    Stream.open(QIODevice::ReadWrite);
    R.ReadStream(&Stream, QString());
    EXPECT_EQ(Target, QByteArray("\x00\x01\x02\xff", 4)); // shortened to the stored size
    EXPECT_EQ(Stream.pos(), 0);
    unsigned char Blob[3] = {};
    R.ReadBlob(Blob, 3, QString());
    EXPECT_EQ(Blob[0], 9);
    EXPECT_EQ(Blob[2], 7);
    R.EndSection();
    R.ReadInteger(i, QString());
    EXPECT_EQ(i, 99);
    EXPECT_TRUE(R.ReachedEndOfSection());
}

} // namespace

TEST(BinaryForm, SectionLayoutIsExact)
{
    const QByteArray Bytes = Write([](IWriter& W) {
        W.StartSection(QStringLiteral("AB"), QStringLiteral("Name not stored"));
        W.WriteInteger(7, QStringLiteral("nor this"));
        W.EndSection();
    });
    EXPECT_EQ(Bytes, Hex("02000000" "41004200" "04000000" "07000000"));
}

TEST(BinaryForm, ValueLayouts)
{
    const unsigned char Blob[2] = {0xAA, 0xBB};
    const QByteArray Bytes = Write([&](IWriter& W) {
        W.WriteString(QString(), QString());
        W.WriteBoolean(true, QString());
        W.WriteInt64(-2, QString());
        W.WriteDouble(1.0, QString());
        W.WriteStringList({QStringLiteral("x")}, QString());
        W.WriteBlob(Blob, 2, QString());
        W.SetANSI(true);
        W.WriteString(QStringLiteral("\u00e9\u20ac"), QString());
    });
    EXPECT_EQ(Bytes, Hex("00000000" "01" "feffffffffffffff" "000000000000f03f"
                         "01000000" "01000000" "7800" "02000000" "aabb" "02000000" "e93f"));
}

TEST(BinaryForm, RoundTripOfEveryKind)
{
    QByteArray Bytes = Write(WriteSample);
    auto R = ReaderOn(Bytes);
    ReadSample(*R);
}

TEST(BinaryForm, EmbeddedInALargerStreamThatTheCallerKeeps)
{
    QByteArray Bytes("PREFIX");
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadWrite);
    Buffer.seek(Bytes.size());
    {
        TBinWriter W(&Buffer, false);
        WriteSample(W);
        W.Close();
    }
    ASSERT_TRUE(Buffer.isOpen());
    EXPECT_TRUE(Bytes.startsWith("PREFIX"));
    Buffer.seek(6);
    TBinReader R(&Buffer, false);
    ReadSample(R);
    EXPECT_EQ(Buffer.pos(), Bytes.size());
}

TEST(BinaryForm, SectionSizeBeyondTheStreamIsTruncation)
{
    QByteArray Bytes = Write([](IWriter& W) {
        W.StartSection(QStringLiteral("AB"), QString());
        W.WriteInteger(7, QString());
        W.EndSection();
    });
    Bytes[8] = char(4 + 10);
    auto R = ReaderOn(Bytes);
    QString Head;
    EXPECT_THROW(R->StartSection(Head, QString()), ERWFileTruncated);
}

TEST(BinaryForm, ValueRunningPastItsSectionEndIsRefused)
{
    // A section holding 4 bytes, followed by more data in the stream: a double
    // starting 4 bytes before the section end must not read into what follows.
    QByteArray Bytes = Write([](IWriter& W) {
        W.StartSection(QStringLiteral("AB"), QString());
        W.WriteInteger(7, QString());
        W.EndSection();
        W.WriteInteger(8, QString());
    });
    auto R = ReaderOn(Bytes);
    QString Head;
    double d;
    R->StartSection(Head, QString());
    EXPECT_THROW(R->ReadDouble(d, QString()), ERWBlockSizeMismatch);
}

TEST(BinaryForm, EmptySectionAndReadsAtTheEnd)
{
    QByteArray Bytes = Write([](IWriter& W) {
        W.StartSection(QStringLiteral("E"), QString());
        W.EndSection();
    });
    EXPECT_EQ(Bytes, Hex("01000000" "4500" "00000000"));
    auto R = ReaderOn(Bytes);
    QString Head, Name;
    R->StartSection(Head, QString());
    EXPECT_TRUE(R->ReachedEndOfSection());
    qint32 i;
    bool b;
    QString s;
    EXPECT_THROW(R->ReadInteger(i, QString()), ERWBlockSizeMismatch);
    EXPECT_THROW(R->ReadBoolean(b, QString()), ERWBlockSizeMismatch);
    EXPECT_THROW(R->ReadString(s, QString()), ERWBlockSizeMismatch);
    EXPECT_THROW(R->PeekSection(Head, Name), ERWBlockSizeMismatch);
    R->EndSection();
    EXPECT_TRUE(R->ReachedEndOfSection());
}

TEST(BinaryForm, EndSectionChecksExactConsumption)
{
    QByteArray Bytes = Write([](IWriter& W) {
        W.StartSection(QStringLiteral("S"), QString());
        W.WriteInteger(1, QString());
        W.WriteInteger(2, QString());
        W.EndSection();
        W.WriteInteger(3, QString());
    });
    auto R = ReaderOn(Bytes);
    QString Head;
    qint32 i;
    R->StartSection(Head, QString());
    R->ReadInteger(i, QString());
    EXPECT_THROW(R->EndSection(), ERWBlockSizeMismatch);
    R->SkipSection();
    R->ReadInteger(i, QString());
    EXPECT_EQ(i, 3);
}

TEST(BinaryForm, PeekSectionKeepsThePosition)
{
    QByteArray Bytes = Write([](IWriter& W) {
        W.StartSection(QStringLiteral("PVL"), QStringLiteral("PointValues"));
        W.WriteInteger(5, QString());
        W.EndSection();
    });
    auto R = ReaderOn(Bytes);
    QString Head, Name = QStringLiteral("x");
    for (int k = 0; k < 2; ++k) {
        R->PeekSection(Head, Name);
        EXPECT_EQ(Head, QStringLiteral("PVL"));
        EXPECT_TRUE(Name.isEmpty());
    }
    R->StartSection(Head, QString());
    EXPECT_EQ(Head, QStringLiteral("PVL"));
    qint32 i;
    R->ReadInteger(i, QString());
    EXPECT_EQ(i, 5);
    R->EndSection();
}

TEST(BinaryForm, BlobSizeMustMatch)
{
    const unsigned char Blob[5] = {1, 2, 3, 4, 5};
    QByteArray Bytes = Write([&](IWriter& W) { W.WriteBlob(Blob, 5, QString()); });
    auto R = ReaderOn(Bytes);
    unsigned char Out[5];
    EXPECT_THROW(R->ReadBlob(Out, 4, QString()), ERWBlobSizeMismatch);
}

TEST(BinaryForm, AnsiSafeSectionStart)
{
    QByteArray Bytes = Write([](IWriter& W) {
        W.SetANSI(true);
        W.StartSection(QStringLiteral("KXGEO"), QString());
        W.WriteString(QStringLiteral("caf\u00e9"), QString());
        W.EndSection();
    });
    auto R = ReaderOn(Bytes);
    EXPECT_FALSE(R->StartSectionANSISafe(QStringLiteral("OTHER"), QString()));
    QString Head, Name, s;
    R->PeekSection(Head, Name); // position unchanged by the failed probe
    EXPECT_TRUE(R->StartSectionANSISafe(QStringLiteral("kxgeo"), QString()));
    R->ReadString(s, QString());
    EXPECT_EQ(s, QStringLiteral("caf\u00e9"));
    R->EndSection();

    // A Unicode file stays in Unicode mode.
    QByteArray Uni = Write([](IWriter& W) {
        W.StartSection(QStringLiteral("KXGEO"), QString());
        W.WriteString(QStringLiteral("\u20ac"), QString());
        W.EndSection();
    });
    auto R2 = ReaderOn(Uni);
    EXPECT_TRUE(R2->StartSectionANSISafe(QStringLiteral("KXGEO"), QString()));
    R2->ReadString(s, QString());
    EXPECT_EQ(s, QStringLiteral("\u20ac"));
}

TEST(BinaryForm, AnsiStringsDecodeAsWindows1252)
{
    QByteArray Section = Write([](IWriter& W) {
        W.SetANSI(true);
        W.StartSection(QStringLiteral("HEAD"), QString());
        W.EndSection();
    });
    QByteArray All = Section + Hex("03000000" "41" "80" "e9");
    auto R = ReaderOn(All);
    QString s;
    ASSERT_TRUE(R->StartSectionANSISafe(QStringLiteral("HEAD"), QString()));
    R->EndSection();
    R->ReadString(s, QString());
    EXPECT_EQ(s, QStringLiteral("A\u20ac\u00e9"));
}

TEST(BinaryForm, FalseCountsAreRefusedBeforeAllocating)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::function<void(IReader&)> read;
    } cases[] = {
        {"string count", Hex("ffffff7f" "4100"), [](IReader& R) { QString s; R.ReadString(s, QString()); }},
        {"list count", Hex("ffffff7f" "00000000"), [](IReader& R) { QStringList l; R.ReadStringList(l, QString()); }},
        {"stream size", Hex("ffffff7f" "00"),
         [](IReader& R) {
             QByteArray t;
             QBuffer b(&t);
             b.open(QIODevice::ReadWrite);
             R.ReadStream(&b, QString());
         }},
        {"blob size", Hex("10000000" "0102"),
         [](IReader& R) { unsigned char b[16]; R.ReadBlob(b, 16, QString()); }},
        {"nested section past its parent", Hex("01000000" "4100" "0c000000" "01000000" "4200" "05000000" "00000000" "ff"),
         [](IReader& R) { QString h; R.StartSection(h, QString()); R.StartSection(h, QString()); }},
    };
    for (auto& c : cases) {
        auto R = ReaderOn(c.bytes);
        EXPECT_THROW(c.read(*R), ERWBlockSizeMismatch) << c.name;
    }
}

TEST(BinaryForm, EveryTruncationGivesAClearError)
{
    const QByteArray Full = Write(WriteSample);
    for (qsizetype n = 0; n < Full.size(); ++n) {
        QByteArray Cut = Full.left(n);
        auto R = ReaderOn(Cut);
        try {
            ReadSample(*R);
            ADD_FAILURE() << "no error at length " << n;
        } catch (const ERWFileTruncated&) {
        } catch (const ERWBlockSizeMismatch&) {
        }
    }
}

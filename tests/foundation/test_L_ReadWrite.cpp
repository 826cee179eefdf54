#include "foundation/L_ReadWrite.h"

#include <gtest/gtest.h>

#include <QBuffer>

TEST(StringBinConverter, BlobToStringUpperCaseHighNibbleFirst)
{
    const unsigned char bytes[] = {0, 171, 255, 0x0F};
    EXPECT_EQ(TStringBinConverter::BlobToString(bytes, 3), QStringLiteral("00ABFF"));
    EXPECT_EQ(TStringBinConverter::BlobToString(bytes, 4), QStringLiteral("00ABFF0F"));
    EXPECT_EQ(TStringBinConverter::BlobToString(bytes, 0), QString());
    EXPECT_EQ(TStringBinConverter::BlobToString(bytes, -3), QString());
}

TEST(StringBinConverter, StringToBlobCases)
{
    struct Case {
        const char* text;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"00abFF", {0, 171, 255}},
        {"00ABF", {0, 171}},            // odd last digit ignored
        {"G1zZ", {0x01, 0x00}},         // a non-digit counts as 0
        {"", {}},
        {"7f80", {0x7F, 0x80}},
    };
    for (const auto& c : cases) {
        unsigned char out[8];
        std::fill(std::begin(out), std::end(out), 0xEE);
        const qint32 n = TStringBinConverter::StringToBlob(out, 8, QString::fromLatin1(c.text));
        ASSERT_EQ(n, qint32(c.bytes.size())) << c.text;
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(out[i], c.bytes[i]) << c.text << " byte " << i;
        EXPECT_EQ(out[c.bytes.size()], 0xEE) << c.text;
    }
}

TEST(StringBinConverter, StringToBlobNeverWritesPastCapacity)
{
    unsigned char out[3] = {0, 0, 0xEE};
    EXPECT_EQ(TStringBinConverter::StringToBlob(out, 2, QStringLiteral("010203040506")), 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 0xEE);
}

TEST(StringBinConverter, StreamRoundTripRewindsAndKeepsTail)
{
    QByteArray data("\x01\x02\xfe", 3);
    QBuffer src(&data);
    src.open(QIODevice::ReadWrite);
    src.seek(2);
    EXPECT_EQ(TStringBinConverter::StreamToString(&src), QStringLiteral("0102FE"));
    EXPECT_EQ(src.pos(), 0);

    QByteArray target("abcdef");
    QBuffer dst(&target);
    dst.open(QIODevice::ReadWrite);
    TStringBinConverter::StringToStream(&dst, QStringLiteral("0102"));
    EXPECT_EQ(dst.pos(), 0);
    EXPECT_EQ(target, QByteArray("\x01\x02" "cdef"));

    QByteArray empty;
    QBuffer e(&empty);
    e.open(QIODevice::ReadWrite);
    EXPECT_EQ(TStringBinConverter::StreamToString(&e), QString());
}

TEST(ValueText, DoublesUseDotAndGeneralFormat)
{
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {0.1, "0.1"}, {0.0001, "0.0001"}, {0.00001, "1E-5"}, {1e20, "1E20"},
        {-2.5, "-2.5"}, {1.5e-7, "1.5E-7"}, {1e15, "1E15"}, {123456789012345678.0, "1.23456789012346E17"},
        {0.0, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RWDoubleToText(c.v), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(RWTextToDouble(QString::fromLatin1(c.text)), RWTextToDouble(RWDoubleToText(c.v)));
    }
    EXPECT_EQ(RWTextToDouble(QStringLiteral("abc")), 0.0);
    EXPECT_EQ(RWTextToDouble(QStringLiteral("1,5")), 0.0);
}

TEST(ValueText, IntegersAndBooleans)
{
    EXPECT_EQ(RWIntegerToText(-42), QStringLiteral("-42"));
    EXPECT_EQ(RWTextToInteger(QStringLiteral("00000007")), 7);
    EXPECT_EQ(RWTextToInt64(QStringLiteral("-9223372036854775808")), INT64_MIN);
    EXPECT_THROW(RWTextToInteger(QStringLiteral("abc")), EConvertError);
    EXPECT_THROW(RWTextToInteger(QStringLiteral("")), EConvertError);
    EXPECT_THROW(RWTextToInteger(QStringLiteral("2147483648")), EConvertError);
    EXPECT_EQ(RWBooleanToText(true), QStringLiteral("TRUE"));
    EXPECT_TRUE(RWTextToBoolean(QStringLiteral("TRUE")));
    EXPECT_FALSE(RWTextToBoolean(QStringLiteral("true")));
    EXPECT_FALSE(RWTextToBoolean(QStringLiteral("1")));
}

TEST(RWExceptions, Messages)
{
    EXPECT_EQ(ERWBlockSizeMismatch().Message(), QStringLiteral("Block size mismatch"));
    EXPECT_EQ(ERWBlobSizeMismatch().Message(), QStringLiteral("Blob size mismatch"));
    EXPECT_EQ(ERWWrongSection(QStringLiteral("PV")).Message(), QStringLiteral("Wrong section: PV"));
    EXPECT_EQ(ERWToMuchElements().Message(), QStringLiteral("Trying to read to much elements"));
    EXPECT_EQ(ERWWrongItem(QStringLiteral("NrPoints")).Message(), QStringLiteral("Wrong item read NrPoints"));
    EXPECT_EQ(ERWFileTruncated().Message(), QStringLiteral("File truncated"));
}

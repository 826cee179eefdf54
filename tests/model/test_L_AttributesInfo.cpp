/*
 * Checks the saved block of TAttributesInfo: a tagged, versioned header, the raw Data bytes, the
 * Extra items marked for streaming, and an end marker. Helpers build a sample: a five-byte blob,
 * one streamed double item and one unstreamed integer item. Other helpers save an info to a byte
 * array and read a double item back by name. The tests check the byte layout, loading, Assign, the
 * messages raised for damaged blocks, and that EqualAttrInfo looks only at Data.
 */
#include "model/L_AttributesInfo.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "model/QIRGlobalVar.h"

#include <gtest/gtest.h>

namespace {

// Writes AInfo into a fresh in-memory buffer and returns the bytes; the buffer is opened
// write-only, so the result holds only this save.
QByteArray Saved(const TAttributesInfo& AInfo)
{
    QByteArray bytes;
    QBuffer stream(&bytes);
    stream.open(QIODevice::WriteOnly);
    AInfo.SaveToStream(&stream);
    return bytes;
}

void FillSample(TAttributesInfo& AInfo)
{
    // The blob holds a zero byte and 0xff, so the explicit length 5 is needed; without it the
    // literal would stop at the zero.
    AInfo.Data()->write(QByteArray("\x01\x02\x03\x00\xff", 5));
    {
        IDataItem item = AInfo.Extra().Add("SRC_CONTRIB", true);
        item.Streamer()->SetStreamDouble(61.5);
    }
    // Added with false, this item is left out of saves and copies, which the tests below check.
    IDataItem hidden = AInfo.Extra().Add("LOCAL", false);
    hidden.Streamer()->SetStreamInteger(7);
}

double ItemDouble(const TAttributesInfo& AInfo, const QString& AName)
{
    IDataItem item;
    // -1 marks a missing item; the tests expect 61.5, so a missing item shows up as a mismatch.
    if (!AInfo.Extra().FindData(AName, item))
        return -1;
    return item.Streamer()->GetStreamDouble();
}

TEST(TAttributesInfo, BlockLayoutAndRoundTripKeepBytesAndStreamedItems)
{
    TAttributesInfo info;
    FillSample(info);
    const QByteArray bytes = Saved(info);

    // Header: count 8, size 2, "ATTRINFO" in UTF-16, version 1; then the blob.
    QBuffer in(const_cast<QByteArray*>(&bytes));
    in.open(QIODevice::ReadOnly);
    TBinaryStreamer s(&in);
    EXPECT_EQ(s.GetStreamString(), "ATTRINFO");
    EXPECT_EQ(s.GetStreamInteger(), 1);
    EXPECT_EQ(s.GetStreamInteger(), 5);
    // 4 + 4 + 16 + 4 + 4 = 32: the tag string's count, size and 16 text bytes, the version, then
    // the blob length 5, so the blob bytes start at offset 32.
    EXPECT_EQ(bytes.mid(4 + 4 + 16 + 4 + 4, 5), QByteArray("\x01\x02\x03\x00\xff", 5));
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x02\x00\x00\x00\x02\x00\x00\x00\x0d\x00\x0a\x00", 12)));

    in.seek(0);
    TAttributesInfo back;
    EXPECT_TRUE(back.LoadFromStream(&in));
    // Loading must consume the whole block, end marker included.
    EXPECT_EQ(in.pos(), bytes.size());
    EXPECT_EQ(back.Data()->data(), info.Data()->data());
    EXPECT_EQ(ItemDouble(back, "SRC_CONTRIB"), 61.5);
    EXPECT_EQ(back.Extra().DataIdx("LOCAL"), -1); // not marked for streaming

    TAttributesInfo copy;
    copy.Assign(&info);
    EXPECT_EQ(copy.Data()->data(), info.Data()->data());
    EXPECT_EQ(ItemDouble(copy, "SRC_CONTRIB"), 61.5);
    EXPECT_EQ(copy.Extra().DataIdx("LOCAL"), -1);
}

TEST(TAttributesInfo, AssignWhileAnOldFileIsReadStillCopies)
{
    TAttributesInfo info;
    FillSample(info);
    // The global flag is reset after the call even if Assign throws, because EXPECT_NO_THROW
    // catches the exception; later tests would otherwise run with it set.
    ReadAnsiStrings = true;
    TAttributesInfo copy;
    EXPECT_NO_THROW(copy.Assign(&info));
    ReadAnsiStrings = false;
    EXPECT_EQ(copy.Data()->data(), info.Data()->data());
    EXPECT_EQ(ItemDouble(copy, "SRC_CONTRIB"), 61.5);
}

TEST(TAttributesInfo, DamagedBlocksRaiseTheirMessages)
{
    TAttributesInfo info;
    FillSample(info);
    const QByteArray good = Saved(info);

    QByteArray wrongVersion = good;
    wrongVersion[24] = 2; // version Integer after the 24 bytes of the tag string
    QByteArray badEnd = good;
    badEnd[badEnd.size() - 2] = 'X';
    QByteArray truncated = good.left(good.size() - 20);

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
        // True where the header was accepted and loading got far enough to replace Data before
        // failing; header failures leave Data as it was.
        bool changesData;
    } cases[] = {
        {"version 2", wrongVersion, "TAttributesInfo.LoadFromStream - Invalid header version", false},
        {"other tag", QByteArray("\x04\x00\x00\x00\x02\x00\x00\x00K\x00X\x00G\x00O\x00", 16),
         "TAttributesInfo.LoadFromStream - Invalid header version", false},
        {"empty", QByteArray(), "TAttributesInfo.LoadFromStream - Invalid header version", false},
        {"end marker", badEnd, "TAttributesInfo.LoadFromStream - Stream read error", true},
        {"truncated", truncated, "TAttributesInfo.LoadFromStream - Stream read error", true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAttributesInfo target;
        target.Data()->write("keep");
        QBuffer in(&c.bytes);
        in.open(QIODevice::ReadOnly);
        try {
            target.LoadFromStream(&in);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(target.Data()->data() == "keep", !c.changesData);
    }
    // A blob announcing more than the block holds reads as empty Data.
    QByteArray shortBlob = good.left(32);
    QBuffer in(&shortBlob);
    in.open(QIODevice::ReadOnly);
    TAttributesInfo target;
    EXPECT_THROW(target.LoadFromStream(&in), EReadError);
    EXPECT_EQ(target.Data()->size(), 0);
}

TEST(TAttributesInfo, EqualAttrInfoComparesDataOnly)
{
    TAttributesInfo a, b, c;
    EXPECT_TRUE(TAttributesInfo::EqualAttrInfo(&a, &b));
    a.Extra().Add("X", true);
    EXPECT_TRUE(TAttributesInfo::EqualAttrInfo(&a, &b)); // Extra differs: still equal
    EXPECT_FALSE(TAttributesInfo::EqualAttrInfo(&a, nullptr));
    EXPECT_FALSE(TAttributesInfo::EqualAttrInfo(nullptr, &a));
    a.Data()->write("abcd");
    b.Data()->write("abcd");
    c.Data()->write("abXd");
    EXPECT_TRUE(TAttributesInfo::EqualAttrInfo(&a, &a));
    EXPECT_TRUE(TAttributesInfo::EqualAttrInfo(&a, &b));
    EXPECT_FALSE(TAttributesInfo::EqualAttrInfo(&a, &c));
    EXPECT_EQ(a.Data()->pos(), 3); // stopped after the differing byte
    b.Data()->write("e");
    // b is now "abcde", one byte longer than a.
    EXPECT_FALSE(TAttributesInfo::EqualAttrInfo(&a, &b));
}

} // namespace

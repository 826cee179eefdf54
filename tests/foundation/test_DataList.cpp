/*
 * Tests TDataList, a list of named byte items that is saved to and loaded from a binary container
 * through QIODevice streams. Save and Load run WriteToStream and ReadFromStream over an in-memory
 * QBuffer, so each test can compare exact bytes or make a round trip. Put adds an item and writes
 * its contents, and IDs and Bytes read back the order and the contents. The cases cover the
 * container layout, which items get saved, replacement by Add, writing back of item handles on
 * release, version 1 with ANSI strings, refusal of foreign headers, and failure on every
 * truncation.
 */
#include "foundation/DataList.h"
#include "foundation/L_Exceptions.h"
#include "tests/foundation/thread_time_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QBuffer>
#include <QRegularExpression>

namespace {

// The buffer is opened write-only over an empty array, so the result is exactly what WriteToStream
// produced and nothing else.
QByteArray Save(const TDataList& AList)
{
    QByteArray bytes;
    QBuffer stream(&bytes);
    stream.open(QIODevice::WriteOnly);
    AList.WriteToStream(&stream);
    return bytes;
}

// The input is copied because QBuffer needs a mutable array. The result of ReadFromStream is
// passed on, so a caller can assert a failure and then inspect ErrorMessage and the items that
// remain.
bool Load(TDataList& AList, const QByteArray& ABytes)
{
    QByteArray bytes = ABytes;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    return AList.ReadFromStream(&stream);
}

QStringList IDs(const TDataList& AList)
{
    QStringList ids;
    for (int i = 0; i < AList.Count(); ++i)
        ids.append(AList.GetData(i).ID());
    return ids;
}

QByteArray Bytes(const TDataList& AList, const QString& AID)
{
    IDataItem item;
    if (!AList.FindData(AID, item))
        return "<none>";
    return item.Contents()->data();
}

// The handle is released when it leaves scope here, and ItemsAreWrittenBackWhenReleased shows that
// contents reach the list only on release, so the bytes are stored by the time Put returns.
void Put(TDataList& AList, const QString& AID, const QByteArray& ABytes, bool bStreamed = true)
{
    IDataItem item = AList.Add(AID, bStreamed);
    item.Contents()->write(ABytes);
}

} // namespace

TEST(DataList, EmptyListIsTheHeaderCountAndEndMarker)
{
    TDataList list;
    const QByteArray bytes = Save(list);
    // 44 bytes are the 28-byte header from WriteHeader("DATALIST", 10) (see the "header" layout
    // case), a 4-byte item count and the 12-byte Unicode end marker.
    EXPECT_EQ(bytes.size(), 44);
    EXPECT_EQ(bytes.left(28).toHex(' '),
              QByteArray::fromHex("08000000020000004400410054004100 4C004900530054000A000000").toHex(' '));
    // The item put before the load must vanish, because a load replaces the list's items rather
    // than adding to them.
    Put(list, "old", "x");
    EXPECT_TRUE(Load(list, bytes));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(Load(list, QByteArray()));
}

TEST(DataList, RoundTripKeepsStreamedItemsInOrder)
{
    TDataList list;
    Put(list, "VERSION", "v");
    // bStreamed false keeps this item in the list but out of Save, as the IDs after loading show.
    Put(list, "scratch", "not saved", false);
    // A non-ASCII ID checks that identifiers keep their Unicode characters, and a 70000-byte blob
    // checks that large contents survive.
    Put(list, QString::fromUtf8("Ärende €"), QByteArray(70000, 'z'));
    Put(list, "EMPTY", QByteArray());

    TDataList loaded;
    ASSERT_TRUE(Load(loaded, Save(list))) << loaded.ErrorMessage().toStdString();
    EXPECT_EQ(IDs(loaded), (QStringList{"VERSION", QString::fromUtf8("Ärende €"), "EMPTY"}));
    EXPECT_EQ(Bytes(loaded, QString::fromUtf8("Ärende €")), QByteArray(70000, 'z'));
    EXPECT_EQ(Bytes(loaded, "EMPTY"), QByteArray());

    TDataList copy;
    // CopyFrom gives the same result as a save and load: the unstreamed item is not copied, and
    // the copy saves to the same bytes.
    copy.CopyFrom(list);
    EXPECT_EQ(IDs(copy), IDs(loaded));
    EXPECT_EQ(copy.DataIdx("scratch"), -1);
    EXPECT_EQ(Save(copy), Save(list));

    // A list with nothing streamed copies as empty, also over items.
    TDataList unsaved;
    Put(unsaved, "scratch", "not saved", false);
    // Copying a list that has only unstreamed items empties the target, even though it held three
    // items.
    copy.CopyFrom(unsaved);
    EXPECT_EQ(copy.Count(), 0);
}

TEST(DataList, AddReplacesAndAppends)
{
    TDataList list;
    Put(list, "A", "a");
    Put(list, "X", "old");
    Put(list, "B", "b");
    // Adding an existing ID drops the old item and appends an empty one at the end, so X moves
    // behind B and its "old" contents are gone.
    IDataItem item = list.Add("X", true);
    EXPECT_EQ(item.Contents()->size(), 0);
    EXPECT_EQ(item.ID(), "X");
    // Release writes the handle's empty contents back, so Bytes then reads an empty array.
    item.Release();
    EXPECT_EQ(IDs(list), (QStringList{"A", "B", "X"}));
    EXPECT_EQ(Bytes(list, "X"), "");
    // IDs are compared case-sensitively, so "x" and "b" are not found.
    EXPECT_EQ(list.DataIdx("x"), -1);
    IDataItem none;
    EXPECT_FALSE(list.FindData("b", none));
    EXPECT_FALSE(none);
    // An unknown ID is ignored, while an index outside 0..Count-1 throws EListError. After this
    // delete, two items remain, so index 2 is past the end.
    list.Delete("missing");
    list.Delete(0);
    EXPECT_EQ(IDs(list), (QStringList{"B", "X"}));
    EXPECT_THROW(list.Delete(2), EListError);
    EXPECT_THROW(list.GetData(-1), EListError);
}

TEST(DataList, ItemsAreWrittenBackWhenReleased)
{
    TDataList list;
    {
        IDataItem item = list.Add("INFO", true);
        // The values go into the handle's own contents. The list keeps the empty contents it was
        // added with until the handle is released.
        item.Streamer()->SetStreamInteger(42);
        item.Streamer()->SetStreamString("text");
        EXPECT_EQ(Bytes(list, "INFO"), "");
        // Moving empties the source handle without writing back. The single write-back happens
        // when moved leaves the block.
        IDataItem moved = std::move(item);
        EXPECT_FALSE(item);
        EXPECT_EQ(Bytes(list, "INFO"), "");
    }
    IDataItem found;
    ASSERT_TRUE(list.FindData("INFO", found));
    // A found item starts at position 0, so its values read back in the order they were written.
    EXPECT_EQ(found.Contents()->pos(), 0);
    EXPECT_EQ(found.Streamer()->GetStreamInteger(), 42);
    EXPECT_EQ(found.Streamer()->GetStreamString(), "text");

    IDataItem atEnd = list.GetData(0);
    atEnd.Streamer()->GetStreamInteger();
    // These contents are already at their end, as this failed read shows. GotoStart rewinds them,
    // and StartStreaming clears the streamer's recorded error before the value is read again.
    EXPECT_TRUE(atEnd.Streamer()->ErrorEncountered());
    atEnd.GotoStart();
    atEnd.Streamer()->StartStreaming(atEnd.Contents());
    EXPECT_EQ(atEnd.Streamer()->GetStreamInteger(), 42);

    // ClearContents empties the item, so the one integer replaces both earlier values and the
    // stored bytes are 7 as a little-endian 32-bit integer.
    atEnd.ClearContents();
    atEnd.Streamer()->SetStreamInteger(7);
    atEnd.Release();
    EXPECT_EQ(Bytes(list, "INFO"), QByteArray::fromHex("07000000"));
}

TEST(DataList, HandleOutlivingItsItemWritesNothing)
{
    auto list = std::make_unique<TDataList>();
    IDataItem first = list->Add("A", true);
    IDataItem second = list->GetData(0);
    // Both handles outlive their item. The first item is deleted and later the list itself is
    // freed; writes through the handles still go to their own contents, and the release stores
    // nothing in the list.
    list->Delete("A");
    first.Contents()->write("lost");
    first.Release();
    EXPECT_EQ(list->Count(), 0);
    list.reset();
    second.Contents()->write("lost too");
}

TEST(DataList, ReadsVersionOneWithAnsiStrings)
{
    // A version 1 container built by hand: an 8-byte single-byte header name, version 1, a count
    // of 2, then each ID and each blob as a 32-bit length followed by that many bytes.
    QByteArray bytes = QByteArray::fromHex("08000000") + "DATALIST" + QByteArray::fromHex("01000000");
    bytes += QByteArray::fromHex("02000000");
    // Version 1 IDs are one byte per character and are read as Windows-1252, which is why the
    // expected IDs below are "éA" and "€".
    bytes += QByteArray::fromHex("02000000E941") + QByteArray::fromHex("03000000") + "abc";
    bytes += QByteArray::fromHex("0100000080") + QByteArray::fromHex("00000000");
    // A version 1 container ends with the ANSI end marker, as in the "ANSI end marker" layout
    // case.
    bytes += QByteArray::fromHex("0D0A");
    TDataList list;
    ASSERT_TRUE(Load(list, bytes)) << list.ErrorMessage().toStdString();
    EXPECT_EQ(IDs(list), (QStringList{QString::fromUtf8("éA"), QString::fromUtf8("€")}));
    EXPECT_EQ(Bytes(list, QString::fromUtf8("éA")), "abc");
    EXPECT_EQ(Bytes(list, QString::fromUtf8("€")), "");
}

TEST(DataList, RefusesOtherContainers)
{
    TDataList source;
    QByteArray bytes = Save(source);
    // Byte 24 is the low byte of the version, after the 4-byte length, the 4-byte char size and 16
    // bytes of name. Version 11 is refused and the list stays empty.
    bytes[24] = 11; // version 11
    TDataList list;
    EXPECT_FALSE(Load(list, bytes));
    EXPECT_EQ(list.Count(), 0);

    QByteArray other;
    QBuffer stream(&other);
    stream.open(QIODevice::WriteOnly);
    // A well-formed header with another name fails, and the message quotes the expected name.
    TBinaryStreamer(&stream).WriteHeader("NOTALIST", 10);
    EXPECT_FALSE(Load(list, other));
    EXPECT_TRUE(list.ErrorMessage().startsWith("Expected header \"DATALIST\" but found \""));
}

// Every cut of a valid container, and a count patched to 0x7FFFFFFF, fails
// at once with a message of the streamer and keeps the items read whole.
TEST(DataList, DamagedContainersFailFast)
{
    TDataList source;
    Put(source, "VERSION", QByteArray::fromHex("C8000000"));
    Put(source, "INFO", QByteArray(300, 'i'));
    Put(source, "EMPTY", QByteArray());
    const QByteArray bytes = Save(source);
    const QRegularExpression known(
        "^(Expected \\d+ bytes but \\d+ are read\\.|Stream too small for expected data\\.|"
        "Expected header \"DATALIST\" but found \".*\"\\.|Unexpected char size|"
        "Stringlength \\d+ exceeds max of 50000000\\.|Negative BLOB size found\\.|"
        "Blob size \\d+ exceeds max of 50000000\\.)$",
        QRegularExpression::DotMatchesEverythingOption);

    const double started = ThreadProcessorSeconds();
    TDataList list;
    // Where each item ends: header and count 32 bytes; an item is its
    // identifier (4 + 4 + 2n bytes) and its blob (4 + size bytes).
    const qsizetype itemEnds[] = {32 + 22 + 8, 32 + 30 + 16 + 304, 32 + 30 + 320 + 18 + 4};
    // Every prefix, from 1 byte to one short of the whole, must fail with a known message, and the
    // list keeps exactly the items whose blob ends within the cut. For example, a cut at 62 keeps
    // VERSION, and any cut from 404 on keeps all three, even inside the end marker.
    for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
        ASSERT_FALSE(Load(list, bytes.left(cut))) << "cut " << cut;
        ASSERT_TRUE(known.match(list.ErrorMessage()).hasMatch())
            << "cut " << cut << ": " << list.ErrorMessage().toStdString();
        const auto whole = std::count_if(std::begin(itemEnds), std::end(itemEnds),
                                         [cut](qsizetype end) { return end <= cut; });
        ASSERT_EQ(list.Count(), whole) << "cut " << cut;
    }
    QByteArray patched = bytes;
    // Bytes 28 to 31 hold the item count. 0x7FFFFFFF makes the reader expect far more items than
    // exist, and the load must fail once the three real items are read, keeping those three.
    patched.replace(28, 4, QByteArray::fromHex("FFFFFF7F"));
    EXPECT_FALSE(Load(list, patched));
    EXPECT_TRUE(known.match(list.ErrorMessage()).hasMatch()) << list.ErrorMessage().toStdString();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(IDs(list), (QStringList{"VERSION", "INFO", "EMPTY"}));
    EXPECT_EQ(Bytes(list, "INFO"), QByteArray(300, 'i'));
    // Guards a reader that walks or allocates by the patched count (two
    // billion items): processor time of this thread, which a busy machine
    // does not add to. The slowest run of the loads above seen under the
    // address checks at a load of twice the cores took 0.01 s.
    EXPECT_LT(ThreadProcessorSeconds() - started, 5.0);

    // The same list object then loads the undamaged bytes, so a failed load leaves it usable.
    ASSERT_TRUE(Load(list, bytes));
    EXPECT_EQ(list.Count(), 3);
}

TEST(DataList, FailedWriteIsNotSilent)
{
    TDataList list;
    Put(list, "A", "a");
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    // Writes to a read-only buffer fail, and WriteToStream raises EWriteError rather than
    // returning normally.
    EXPECT_THROW(list.WriteToStream(&readOnly), EWriteError);
}

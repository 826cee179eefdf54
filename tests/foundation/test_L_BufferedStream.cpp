/*
 * Tests TBufferedStream, a QIODevice that holds reads and writes of an inner device in blocks and
 * writes changes back on Flush, on destruction, or when a long write passes a block. It has its
 * own position starting at 0 and a size that includes unflushed writes, clamps Seek to the
 * stream's bounds, cuts the inner stream with SetSize, and frees the inner device when told it
 * owns it. A randomized test checks everything against a plain byte array.
 */
#include "foundation/L_BufferedStream.h"
#include "foundation/L_Exceptions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPointer>
#include <random>

namespace {

QByteArray Pattern(int ASize, int ASeed = 1)
{
    QByteArray bytes(ASize, Qt::Uninitialized);
    for (int i = 0; i < ASize; ++i)
        bytes[i] = static_cast<char>((i * 31 + ASeed * 7 + i / 251) & 0xFF);
    return bytes;
}

struct MemoryStream {
    QByteArray bytes;
    QBuffer buffer{&bytes};
    explicit MemoryStream(const QByteArray& AContents = {}) : bytes(AContents) { buffer.open(QIODevice::ReadWrite); }
};

} // namespace

TEST(BufferedStream, MissingInnerStreamRaises)
{
    try {
        // A null inner stream makes the constructor throw EStreamError.
        TBufferedStream stream(nullptr, false);
        FAIL() << "no exception";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message(), "TBufferedStream.Create - parameter = nil");
    }
}

TEST(BufferedStream, StartsAtZeroWhateverTheInnerPosition)
{
    MemoryStream inner(Pattern(500));
    // The inner position 123 is ignored: the buffered stream starts at 0, and the first read
    // returns the inner stream's first bytes.
    inner.buffer.seek(123);
    TBufferedStream stream(&inner.buffer, false);
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_EQ(stream.size(), 500);
    EXPECT_EQ(stream.read(4), inner.bytes.left(4));
}

TEST(BufferedStream, EmptyInnerStreamGetsItsBytesOnFlushOrDestruction)
{
    MemoryStream inner;
    {
        TBufferedStream stream(&inner.buffer, false);
        char byte;
        // Reading an empty stream returns 0 bytes. The following write stays buffered, so size is
        // already 10 while the inner array is empty until Flush.
        EXPECT_EQ(stream.read(&byte, 1), 0);
        ASSERT_EQ(stream.write("0123456789", 10), 10);
        EXPECT_EQ(stream.size(), 10);
        EXPECT_EQ(inner.bytes.size(), 0);
        stream.Flush();
        EXPECT_EQ(inner.bytes, "0123456789");
        stream.seek(2);
        // This change after Flush is not flushed by hand; the destructor writes it back when the
        // block ends.
        stream.write("ab", 2);
    }
    EXPECT_EQ(inner.bytes, "01ab456789");
}

TEST(BufferedStream, LongWriteGoesBackBlockByBlock)
{
    MemoryStream inner;
    TBufferedStream stream(&inner.buffer, false);
    const QByteArray data = Pattern(70000);
    ASSERT_EQ(stream.write(data), 70000);
    // Part of the 70000-byte write, 65537 bytes, reaches the inner stream during the write itself,
    // and the rest arrives only on Flush.
    EXPECT_EQ(inner.bytes.size(), 65537);
    EXPECT_EQ(stream.size(), 70000);
    stream.Flush();
    EXPECT_EQ(inner.bytes, data);
}

TEST(BufferedStream, SeekIsClampedToTheStream)
{
    MemoryStream inner(Pattern(500));
    TBufferedStream stream(&inner.buffer, false);
    struct Case {
        qint64 offset;
        TSeekOrigin origin;
        qint64 expected;
    };
    // On 500 bytes: 1000000 from the start clamps to 500, -5 clamps to 0, -10 from the end gives
    // 490, and +20 from the end stays 500. Then 100 from the start, and -30 from the current
    // position 100 gives 70.
    const Case cases[] = {
        {1000000, soBeginning, 500}, {-5, soBeginning, 0}, {-10, soEnd, 490},
        {20, soEnd, 500},            {100, soBeginning, 100}, {-30, soCurrent, 70},
        {0, soCurrent, 70},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.expected) << c.offset << " " << c.origin;
        EXPECT_EQ(stream.pos(), c.expected);
    }
    // seek past the end returns false yet moves to the clamped end, 500.
    EXPECT_FALSE(stream.seek(1000000));
    EXPECT_EQ(stream.pos(), 500);
    EXPECT_TRUE(stream.atEnd());
}

TEST(BufferedStream, ReadAcrossBlockBoundaries)
{
    const QByteArray data = Pattern(3 * 65537 + 11);
    MemoryStream inner(data);
    TBufferedStream stream(&inner.buffer, false);
    // The read from 65530 and the long read from 10 each need more than one buffered block, and
    // the readAll calls after them must return exactly the remaining bytes.
    ASSERT_TRUE(stream.seek(65530));
    EXPECT_EQ(stream.read(20), data.mid(65530, 20));
    ASSERT_TRUE(stream.seek(10));
    EXPECT_EQ(stream.read(3 * 65537), data.mid(10, 3 * 65537));
    EXPECT_EQ(stream.readAll(), data.mid(10 + 3 * 65537));
    stream.seek(0);
    EXPECT_EQ(stream.readAll(), data);
}

// Random seeks, reads and writes agree with the same operations on a plain
// byte array, also where blocks must be loaded back from the inner stream.
TEST(BufferedStream, RandomAccessMatchesAPlainBuffer)
{
    // A fixed seed makes every run take the same 400 steps, so a failing step number can be
    // replayed.
    std::mt19937 random(7);
    MemoryStream inner(Pattern(150000));
    QByteArray model = inner.bytes;
    TBufferedStream stream(&inner.buffer, false);
    qint64 position = 0;
    for (int step = 0; step < 400; ++step) {
        const int what = random() % 3;
        if (what == 0) {
            // A target past the end is clamped here just as the stream clamps it, which keeps
            // position in step with the stream.
            position = std::min<qint64>(random() % (model.size() + 1000), model.size());
            stream.seek(position);
        } else if (what == 1) {
            const int count = random() % 90000;
            const QByteArray got = stream.read(count);
            ASSERT_EQ(got, model.mid(position, count)) << "step " << step;
            position += got.size();
        } else {
            const QByteArray data = Pattern(random() % 90000, step);
            ASSERT_EQ(stream.write(data), data.size());
            // A write past the end grows the model as the stream grows.
            if (position + data.size() > model.size())
                model.resize(position + data.size());
            model.replace(position, data.size(), data);
            position += data.size();
        }
        ASSERT_EQ(stream.pos(), position);
        ASSERT_EQ(stream.size(), model.size());
    }
    stream.Flush();
    EXPECT_EQ(inner.bytes, model);
}

TEST(BufferedStream, SetSizeCutsTheInnerStreamAndKeepsThePosition)
{
    MemoryStream inner(Pattern(200000));
    TBufferedStream stream(&inner.buffer, false);
    stream.seek(150000);
    // The write at 150000 leaves a changed block above the new size. SetSize(100000) must still
    // cut the inner stream to 100000, and it moves the position to the new end.
    stream.write("xyz", 3);
    stream.SetSize(100000);
    EXPECT_EQ(inner.bytes.size(), 100000);
    EXPECT_EQ(stream.size(), 100000);
    EXPECT_EQ(stream.pos(), 100000);
    stream.seek(99998);
    // A read of 10 bytes at 99998 returns only the 2 bytes left before the new end.
    EXPECT_EQ(stream.read(10), Pattern(200000).mid(99998, 2));
}

TEST(BufferedStream, OwnedInnerStreamIsFreed)
{
    // QPointer turns null once the buffer is deleted, which shows that the owning stream freed it
    // when it was destroyed.
    QPointer<QBuffer> inner = new QBuffer;
    inner->open(QIODevice::ReadWrite);
    {
        TBufferedStream stream(inner.data(), true);
        stream.write("abc", 3);
    }
    EXPECT_TRUE(inner.isNull());
}

/*
 * Tests the packed element records and TEmployeePositions, which keeps per-position hours, noise
 * reduction, noise and dose for an employee. A position block is a count, then two doubles per
 * position (hours, then reduction), then an end marker; PositionsBlock builds such blocks, damaged
 * ones included. The tests check that hours are clamped to 0–24 and that out-of-range indexes are
 * ignored. They also check which setters set Modified, the written size, and how reading treats
 * non-finite hours and damaged blocks.
 */
#include "model/L_ElementAttributes.h"

#include "foundation/L_BinStreamer.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <vector>

namespace {

TEST(ElementRecords, LayoutIsPackedLittleEndian)
{
    // Packed, with no padding: Total follows 72 bytes of spectrum, Q follows the 8-byte Total, and
    // the work area's absorption follows a single flag byte.
    EXPECT_EQ(offsetof(TSourceAttr, Total), 72u);
    EXPECT_EQ(offsetof(TSourceAttr, Q), 80u);
    EXPECT_EQ(offsetof(TWorkAreaAttr, FAbsorption), 1u);
    EXPECT_EQ(offsetof(TWorkAreaAttr, FHeight), 9u);
    for (double v : DefaultMeasurementRec.FValues)
        EXPECT_EQ(v, -200.0);
}

TEST(ElementRecords, NoiseDoseTypeKeepsItsStoredOrdinals)
{
    // The ordinals are what gets stored, so reordering the enumerators would change the meaning of
    // saved values.
    EXPECT_EQ(int(ndLEX), 0);
    EXPECT_EQ(int(ndTWA), 1);
    EXPECT_EQ(TNoiseDoseType(1), ndTWA);
}

QByteArray PositionsBlock(qint32 ACount, const std::vector<double>& APairs, bool bEndMarker = true)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    TBinaryStreamer s(&out);
    s.SetStreamInteger(ACount);
    for (double v : APairs)
        s.SetStreamDouble(v);
    if (bEndMarker)
        s.WriteEndMarker();
    return bytes;
}

TEST(TEmployeePositions, SettersClampIgnoreOutOfRangeAndTrackModified)
{
    TEmployeePositions p;
    EXPECT_FALSE(p.Modified());
    p.SetCount(3);
    EXPECT_TRUE(p.Modified());
    p.SetTimeAtPos(0, 30);
    // Hours are clamped to 0..24, so 30 becomes 24 and -1 becomes 0. Indexes 5 and -1 lie outside
    // the 3 positions and are ignored, so the total is 24 + 0 + 2 = 26.
    p.SetTimeAtPos(1, -1);
    p.SetTimeAtPos(2, 2);
    p.SetTimeAtPos(5, 2);
    p.SetTimeAtPos(-1, 2);
    EXPECT_EQ(p.GetTimeAtPos(0), 24);
    EXPECT_EQ(p.GetTimeAtPos(1), 0);
    EXPECT_EQ(p.GetTimeAtPos(5), 0);
    EXPECT_EQ(p.TotalTime(), 26);
    // Hours that are no number are no time: 0, and the sum stays a number.
    p.SetTimeAtPos(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(p.GetTimeAtPos(1), 0);
    EXPECT_EQ(p.TotalTime(), 26);

    p.SetNoiseAtPos(0, 90);
    p.SetReductionAtPos(0, 25);
    // The noise read back is the set noise less the reduction: 90 - 25 = 65.
    EXPECT_EQ(p.GetNoiseAtPos(0), 65);
    EXPECT_EQ(p.GetReductionAtPos(0), 25);

    QByteArray bytes;
    QBuffer io(&bytes);
    io.open(QIODevice::ReadWrite);
    p.WriteToStream(&io);
    EXPECT_FALSE(p.Modified());
    // A 4-byte count, 16 bytes per position and a 12-byte end marker; writing clears Modified.
    EXPECT_EQ(bytes.size(), 4 + 3 * 16 + 12);
    p.SetNoiseAtPos(1, 80); // a dose-calculation result does not mark the positions modified
    EXPECT_FALSE(p.Modified());
    p.SetReductionAtPos(1, 5); // the stored reduction does
    EXPECT_TRUE(p.Modified());
    p.WriteToStream(&io);
    p.SetDoseAtPos(1, 0.5);
    EXPECT_TRUE(p.Modified());

    // Shrinking keeps the leading positions.
    p.SetCount(1);
    EXPECT_EQ(p.GetTimeAtPos(0), 24);
    p.SetCount(2);
    // Growing again gives a fresh position: the reduction 5 set before the shrink is not brought
    // back.
    EXPECT_EQ(p.GetTimeAtPos(1), 0);
    EXPECT_EQ(p.GetReductionAtPos(1), 0);
}

TEST(TEmployeePositions, ReadsBlocksAndRefusesDamagedOnes)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double Inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QByteArray bytes;
        bool result;
        int count;
        double lastTime;
        double totalTime = 0;
        std::vector<int> notANumber = {};  // the positions whose hours were none
    } cases[] = {
        {"hours clamped", PositionsBlock(2, {1, 3, 30, 4}), true, 2, 24, 25},
        // The other positions keep their hours; the one of no number counts
        // as 0 h and is told.
        {"hours of no number", PositionsBlock(3, {2, 0, NaN, 0, 5, 1}), true, 3, 5, 7, {1}},
        {"hours of no number only", PositionsBlock(2, {NaN, 0, -NaN, 0}), true, 2, 0, 0, {0, 1}},
        {"infinite and huge hours as typed ones", PositionsBlock(4, {Inf, 0, -Inf, 0, 1e300, 0, -1e300, 0}), true, 4, 0,
         48},
        {"empty block", PositionsBlock(0, {}), true, 0, 0},
        {"huge count", PositionsBlock(0x7FFFFFFF, {1, 2}), false, 0, 0},
        {"negative count", PositionsBlock(-5, {}), false, 0, 0},
        {"count beyond data", PositionsBlock(3, {1, 2, 3, 4}), false, 0, 0},
        {"no end marker", PositionsBlock(1, {5, 6}, false), false, 0, 0},
        {"no bytes", QByteArray(), false, 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEmployeePositions p;
        QBuffer in(&c.bytes);
        in.open(QIODevice::ReadOnly);
        // Failed reads leave the positions empty, and no read, good or bad, sets Modified.
        EXPECT_EQ(p.ReadFromStream(&in), c.result);
        EXPECT_EQ(p.Count(), c.count);
        EXPECT_FALSE(p.Modified());
        if (c.count > 0) {
            EXPECT_EQ(p.GetTimeAtPos(c.count - 1), c.lastTime);
        }
        EXPECT_EQ(p.TotalTime(), c.totalTime);
        EXPECT_EQ(p.HoursNotANumber(), c.notANumber);
    }
    QByteArray bytes = PositionsBlock(2, {1, 3, 30, 4});
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TEmployeePositions p;
    p.ReadFromStream(&in);
    EXPECT_EQ(p.GetReductionAtPos(0), 3);
    EXPECT_EQ(p.GetReductionAtPos(1), 4);
    // Reading consumes the end marker as well.
    EXPECT_EQ(in.pos(), bytes.size());
}

} // namespace

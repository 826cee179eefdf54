/*
 * Tests WorldToDevice, which turns a rectangle in millimetres, centimetres or tenths of a
 * millimetre into device pixels. A fake device reports chosen pixel, millimetre and dpi values, so
 * each expected edge can be worked out by hand. The cases cover truncation, negative edges,
 * products wider than 32 bits, devices with no physical size, images, active and idle painters,
 * and the single-precision unit factors.
 */
#include "foundation/L_GraphicsHelper.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A device with chosen pixel and millimetre sizes.
class TFakeDevice : public QPaintDevice {
public:
    TFakeDevice(int w, int h, int wmm, int hmm, int dpi) : W(w), H(h), WMM(wmm), HMM(hmm), Dpi(dpi) {}
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return W;
        case PdmHeight: return H;
        case PdmWidthMM: return WMM;
        case PdmHeightMM: return HMM;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return Dpi;
        case PdmDevicePixelRatio: return 1;
        // Reports a ratio of 1 in scaled form: Qt divides this metric by devicePixelRatioFScale(),
        // which gives back 1.
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    int W, H, WMM, HMM, Dpi;
};

// Takes two corner points, so right and bottom are inclusive and the expected rectangles read edge
// for edge as written.
QRect Edges(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); }

TEST(WorldToDevice, ConvertsEachEdgeWithTruncationAtTheTwoPlaces)
{
    // A4 at 600 dpi: 4960 x 7016 pixels on 210 x 297 mm.
    const TFakeDevice a4(4960, 7016, 210, 297, 600);
    struct Case { QRect In; TWorldUnits U; QRect Out; };
    const Case cases[] = {
        // 10 * 4960 div 210 = 236; 20 * 7016 div 297 = 472
        {Edges(10, 20, 200, 287), wuMM, Edges(236, 472, 4723, 6779)},
        // factor 10: 49600 per cm
        {Edges(1, 2, 20, 28), wuCM, Edges(236, 472, 4723, 6614)},
        // the single 0.1 gives trunc(4960 * F) = 496 and trunc(7016 * F) = 701
        {Edges(100, 200, 2000, 2870), wuTenthMM, Edges(236, 472, 4723, 6773)},
        // division truncates towards zero for negative edges
        {Edges(-10, -1, 0, 0), wuMM, Edges(-236, -23, 0, 0)},
        // products beyond 32 bits do not wrap
        {Edges(100000, 0, 0, 0), wuCM, Edges(23619047, 0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorldToDevice(a4, c.In, c.U), c.Out) << c.U;
}

TEST(WorldToDevice, DeviceWithoutPhysicalSizeUsesItsLogicalResolution)
{
    // 4960 pixels at 600 dpi are 210 mm (209.97 rounded).
    const TFakeDevice noMM(4960, 7016, 0, 0, 600);
    EXPECT_EQ(WorldToDevice(noMM, Edges(10, 20, 0, 0), wuMM), Edges(236, 472, 0, 0));

    // A device reporting zero size and zero dpi must give an all-zero rectangle instead of
    // dividing by zero.
    const TFakeDevice nothing(0, 0, 0, 0, 0);
    EXPECT_EQ(WorldToDevice(nothing, Edges(10, 20, 30, 40), wuMM), Edges(0, 0, 0, 0));
}

TEST(WorldToDevice, WorksOnAnImageAndThroughAPainter)
{
    QImage img(4960, 100, QImage::Format_RGB32);
    // 4960 px / 0.210 m is about 23619.05 dots per metre; the assert checks that Qt rounds this
    // back to 210 mm.
    img.setDotsPerMeterX(23619); // 210 mm across
    img.setDotsPerMeterY(23619);
    ASSERT_EQ(img.widthMM(), 210);
    EXPECT_EQ(WorldToDevice(img, Edges(10, 0, 0, 0), wuMM).left(), 236);

    QPainter p(&img);
    EXPECT_EQ(WorldToDevice(p, Edges(10, 0, 0, 0), wuMM).left(), 236);
    p.end();
    // A painter that is not active on any device gives an all-zero rectangle.
    const QPainter idle;
    EXPECT_EQ(WorldToDevice(idle, Edges(10, 0, 0, 0), wuMM), Edges(0, 0, 0, 0));
}

TEST(WorldToDevice, UnitFactorsAreSinglePrecision)
{
    EXPECT_EQ(WorldUnitFactor(wuCM), 10.0f);
    EXPECT_EQ(WorldUnitFactor(wuMM), 1.0f);
    // Widening 0.1f to double shows the float value exactly.
    EXPECT_EQ(static_cast<double>(WorldUnitFactor(wuTenthMM)), 0.10000000149011612);
}

} // namespace

#include "view/ViewDrawer.h"

#include "geometry/L_GeoInfo.h"
#include "view/ViewScaler.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A white 40 x 40 image shown at scale 1: world (x, y) is pixel (x, 40 - y).
struct Canvas {
    QImage Image{40, 40, QImage::Format_RGB32};
    TViewScaler Scaler{QRect(QPoint(0, 0), QPoint(40, 40)), TRRect{0, 0, 40, 40}};
    Canvas() { Image.fill(Qt::white); }

    int BlackPixels() const
    {
        int n = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x)
                n += Image.pixel(x, y) == qRgb(0, 0, 0);
        return n;
    }
};

TEST(TViewDrawer, MarksAreInvertedSquaresThatASecondMarkingRemoves)
{
    Canvas c;
    TGeometry geo(gsPolyline, hdRelative);
    geo.Add(10, 30, 0, 0);  // pixel (10, 10)
    geo.Add(30, 10, 0, 0);  // pixel (30, 30)

    QPainter p(&c.Image);
    p.setPen(QPen(Qt::red, 3));
    p.setBrush(Qt::green);
    TViewDrawer d(&p, &c.Scaler);
    d.MarkObject(&geo);
    p.end();
    EXPECT_EQ(c.BlackPixels(), 2 * 36);
    EXPECT_EQ(c.Image.pixel(7, 7), qRgb(0, 0, 0));
    EXPECT_EQ(c.Image.pixel(12, 12), qRgb(0, 0, 0));
    EXPECT_EQ(c.Image.pixel(13, 12), qRgb(255, 255, 255));
    EXPECT_EQ(c.Image.pixel(6, 7), qRgb(255, 255, 255));

    // Pen, brush and mode are the caller's again; marking again restores the
    // image.
    p.begin(&c.Image);
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(Qt::red, 3));
    p.setBrush(Qt::green);
    TViewDrawer again(&p, &c.Scaler);
    again.MarkObject(&geo);
    EXPECT_EQ(p.pen(), QPen(Qt::red, 3));
    EXPECT_EQ(p.brush(), QBrush(Qt::green));
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
    p.end();
    EXPECT_EQ(c.BlackPixels(), 0);
}

TEST(TViewDrawer, MarksGrowWithTheSymbolUnitAndNeedACanvas)
{
    Canvas c;
    TGeometry geo(gsPoint, hdRelative);
    geo.Add(20, 20, 0, 0);
    TViewDrawer none(nullptr, &c.Scaler);
    none.MarkObject(&geo);  // no canvas: nothing is drawn

    QPainter p(&c.Image);
    TViewDrawer d(&p, &c.Scaler);
    d.SetOneUnit(2);
    d.MarkObject(&geo);
    p.end();
    EXPECT_EQ(c.BlackPixels(), 12 * 12);
    EXPECT_EQ(c.Image.pixel(14, 14), qRgb(0, 0, 0));
    EXPECT_EQ(c.Image.pixel(25, 25), qRgb(0, 0, 0));
}

}  // namespace

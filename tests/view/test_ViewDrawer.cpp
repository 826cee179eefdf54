#include "view/ViewDrawer.h"

#include "geometry/L_GeoInfo.h"
#include "view/ViewScaler.h"
#include "tests/foundation/controls/qt_app.h"
#include "tests/view/view_test_support.h"

#include <QImage>
#include <QPen>
#include <QPicture>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>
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


// A white image shown at scale 1: world (x, y) is pixel (x, height - y).
struct Page {
    QImage Image;
    TViewScaler Scaler;
    Page(int w, int h) : Image(w, h, QImage::Format_RGB32), Scaler(QRect(QPoint(0, 0), QPoint(w, h)), TRRect{0, 0, double(w), double(h)})
    {
        Image.fill(Qt::white);
    }
    TRPoint World(int px, int py) const { return {double(px), double(Image.height() - py)}; }
    // The bounding box of the pixels that are not white; empty when none.
    QRect Ink() const
    {
        QRect box;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x)
                if (Image.pixel(x, y) != qRgb(255, 255, 255))
                    box |= QRect(x, y, 1, 1);
        return box;
    }
    int Count(QRgb c) const
    {
        int n = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x)
                n += Image.pixel(x, y) == c;
        return n;
    }
};

TEST(TViewDrawer, SymbolsCoverTheirPixelsAndKeepTheBrush)
{
    // ptSquare with OneUnit 3 at (100, 100) is the rectangle (91, 91, 109,
    // 109): the pixels 91..108, filled in the pen's colour.
    Page pg(200, 200);
    QPainter p(&pg.Image);
    p.setPen(QPen(Qt::blue));
    p.setBrush(QBrush(Qt::green, Qt::Dense4Pattern));
    TViewDrawer d(&p, &pg.Scaler);
    d.SetOneUnit(3);
    d.DrawPoint(pg.World(100, 100), ptSquare);
    EXPECT_EQ(p.brush(), QBrush(Qt::green, Qt::Dense4Pattern));
    p.end();
    EXPECT_EQ(pg.Ink(), QRect(QPoint(91, 91), QPoint(108, 108)));
    EXPECT_EQ(pg.Count(qRgb(0, 0, 255)), 18 * 18);

    // Every style leaves the brush as it was; ptNone draws nothing at all.
    for (TPointStyle style : {ptNone, ptPoint, ptReceiver, ptStar, ptCircle, ptSquare, ptTriangle}) {
        SCOPED_TRACE(int(style));
        Page q(60, 60);
        QPainter qp(&q.Image);
        qp.setPen(QPen(Qt::red));
        qp.setBrush(QBrush(Qt::yellow, Qt::CrossPattern));
        TViewDrawer qd(&qp, &q.Scaler);
        qd.DrawPoint(q.World(30, 30), style);
        EXPECT_EQ(qp.brush(), QBrush(Qt::yellow, Qt::CrossPattern));
        EXPECT_EQ(qp.pen(), QPen(Qt::red));
        qp.end();
        if (style == ptNone)
            EXPECT_TRUE(q.Ink().isEmpty());
        else
            EXPECT_TRUE(QRect(20, 20, 21, 21).contains(q.Ink())) << q.Ink().x() << "," << q.Ink().y();
    }
}

TEST(TViewDrawer, ReceiverHasItsCentreSquareOnlyOnLargerUnits)
{
    for (int u : {1, 3}) {
        Page pg(80, 80);
        QPainter p(&pg.Image);
        p.setPen(QPen(Qt::black));
        p.setBrush(Qt::NoBrush);
        TViewDrawer d(&p, &pg.Scaler);
        d.SetOneUnit(u);
        d.DrawPoint(pg.World(40, 40), ptReceiver);
        p.end();
        EXPECT_EQ(pg.Image.pixel(40, 40), qRgb(0, 0, 0)) << u;  // the centre pixel
        EXPECT_EQ(pg.Image.pixel(39, 39), u > 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << u;
    }
}

TEST(TViewDrawer, PictureSymbolsTreatTheirCornerColourAsTransparent)
{
    QImage sym(5, 3, QImage::Format_RGB32);
    sym.fill(Qt::cyan);
    Page pg(40, 40);
    QPainter p(&pg.Image);
    TViewDrawer d(&p, &pg.Scaler);
    d.DrawPoint(pg.World(20, 20), sym);  // all pixels the corner's colour: nothing
    sym.setPixel(4, 2, qRgb(255, 0, 0));
    sym.setPixel(1, 0, qRgb(0, 0, 0));
    TGeometry geo(gsPolyline, hdRelative);
    geo.Add(pg.World(20, 20), 0, 0);
    geo.Add(pg.World(30, 10), 0, 0);
    d.MarkObject(&geo, sym);
    p.end();
    // Pixel (i, j) of the symbol lands on (x + i - 5 div 2, y + j - 3 div 2).
    EXPECT_EQ(pg.Image.pixel(22, 21), qRgb(255, 0, 0));
    EXPECT_EQ(pg.Image.pixel(19, 19), qRgb(0, 0, 0));
    EXPECT_EQ(pg.Image.pixel(32, 11), qRgb(255, 0, 0));
    EXPECT_EQ(pg.Count(qRgb(255, 255, 255)), 40 * 40 - 4);
}

TEST(TViewDrawer, TransparentAreas)
{
    EXPECT_EQ(TViewDrawer::GetTransparentColor(0x0000FF, 50), qRgba(255, 0, 0, 128));  // red at 50
    EXPECT_EQ(TViewDrawer::GetTransparentColor(0xFF8000, 75), qRgba(0, 128, 255, 64));
    EXPECT_EQ(qAlpha(TViewDrawer::GetTransparentColor(0x0000FF, 1)), 252);  // 252.45
    EXPECT_EQ(qAlpha(TViewDrawer::GetTransparentColor(0x0000FF, 150)), 0);
    EXPECT_EQ(TViewDrawer::GetTransparentColor(0x123456, 0), qRgba(0x56, 0x34, 0x12, 255));

    Page pg(40, 40);
    QPainter p(&pg.Image);
    p.setPen(QPen(Qt::black, 3));
    p.setBrush(QColor(255, 0, 0));
    TViewDrawer d(&p, &pg.Scaler);
    TGeometry sq(gsPolygon, hdRelative);
    for (auto [x, y] : {std::pair{10, 10}, {30, 10}, {30, 30}, {10, 30}})
        sq.Add(pg.World(x, y), 0, 0);
    d.DrawAreaTransparent(&sq, 50);
    EXPECT_EQ(p.pen(), QPen(Qt::black, 3));
    EXPECT_EQ(p.brush(), QBrush(QColor(255, 0, 0)));
    p.end();
    const QColor mid = pg.Image.pixelColor(20, 20);
    EXPECT_EQ(mid.red(), 255);
    EXPECT_NEAR(mid.green(), 127, 1);
    EXPECT_EQ(pg.Image.pixel(10, 20), pg.Image.pixel(20, 20));  // no outline
}

TEST(TViewDrawer, LabelAnchorsFollowTheAlignment)
{
    struct Case {
        TLabelAlignment A;
        int Angle;
        QPoint TopLeft;
    };
    // Text 31 x 12 at (100, 100).
    for (const Case& c : {Case{laLeftTop, 0, {100, 100}}, Case{laCenter, 0, {84, 94}}, Case{laLeftBottom, 0, {100, 88}},
                          Case{laRightTop, 0, {69, 100}}, Case{laCenterTop, 0, {84, 100}},
                          Case{laRightBottom, 900, {88, 131}}, Case{laLeftTop, 900, {100, 100}},
                          Case{laCenter, 900, {94, 116}}, Case{laLeftBottom, 1800, {100, 112}}}) {
        SCOPED_TRACE(int(c.A) * 10000 + c.Angle);
        EXPECT_EQ(TViewDrawer::AlignLabelPoint(QPoint(100, 100), 31, 12, c.A, c.Angle), c.TopLeft);
    }
}

void UseArial(QPainter& p, int pixelSize)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixelSize);
    p.setFont(f);
    p.setPen(Qt::black);
}

// Where the ink of a label lies from its anchor, along and across the text.
struct LabelInk {
    int AlongMin, AlongMax, AcrossMin, AcrossMax;
};

LabelInk DrawAlignedLabel(TLabelAlignment a, int angle, bool bPrinting, bool bBaselineCanvas)
{
    Page pg(200, 200);
    QPainter p(&pg.Image);
    UseArial(p, 20);
    TViewDrawer d(&p, &pg.Scaler);
    d.SetPrinting(bPrinting);
    d.SetTextBaseline(bBaselineCanvas);
    d.DrawLabel(pg.World(100, 100), QStringLiteral("HHH"), a, angle);
    p.end();
    LabelInk ink{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    const double r = angle * 0.1 * M_PI / 180;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (qGray(pg.Image.pixel(x, y)) < 128) {
                const int along = int(std::lround((x - 100) * std::cos(r) - (y - 100) * std::sin(r)));
                const int across = int(std::lround((x - 100) * std::sin(r) + (y - 100) * std::cos(r)));
                ink = {std::min(ink.AlongMin, along), std::max(ink.AlongMax, along), std::min(ink.AcrossMin, across),
                       std::max(ink.AcrossMax, across)};
            }
    return ink;
}

TEST(TViewDrawer, LabelsLieOnTheNamedSideOfTheirAnchor)
{
    EnsureApp();
    const TLabelAlignment all[] = {laLeftBottom, laLeftTop,    laCenter,       laRightBottom, laRightTop,
                                   laLeftCenter, laRightCenter, laCenterBottom, laCenterTop};
    for (int angle : {0, 900}) {
        for (TLabelAlignment a : all) {
            SCOPED_TRACE(QStringLiteral("alignment %1 angle %2").arg(int(a)).arg(angle).toStdString());
            const LabelInk ink = DrawAlignedLabel(a, angle, false, false);
            ASSERT_LT(ink.AlongMin, ink.AlongMax);
            const bool left = a == laLeftBottom || a == laLeftTop || a == laLeftCenter;
            const bool right = a == laRightBottom || a == laRightTop || a == laRightCenter;
            const bool bottom = a == laLeftBottom || a == laRightBottom || a == laCenterBottom;
            const bool top = a == laLeftTop || a == laRightTop || a == laCenterTop;
            if (left)
                EXPECT_TRUE(ink.AlongMin >= 0 && ink.AlongMin <= 4) << ink.AlongMin;
            else if (right)
                EXPECT_TRUE(ink.AlongMax <= 0 && ink.AlongMax >= -5) << ink.AlongMax;
            else
                EXPECT_LE(std::abs(ink.AlongMin + ink.AlongMax), 4);
            // Capitals: the ink spans ascent minus cap height to the ascent.
            if (top)
                EXPECT_TRUE(ink.AcrossMin >= 0 && ink.AcrossMin <= 6) << ink.AcrossMin;
            else if (bottom)
                EXPECT_TRUE(ink.AcrossMax <= 0 && ink.AcrossMax >= -7) << ink.AcrossMax;
            else
                EXPECT_LE(std::abs(ink.AcrossMin + ink.AcrossMax), 4);
        }
    }
    // On a page that places text by its baseline, a printed label lands where
    // it lands on screen; an unswitched one is drawn from its baseline.
    const LabelInk screen = DrawAlignedLabel(laLeftTop, 0, false, false);
    const LabelInk page = DrawAlignedLabel(laLeftTop, 0, true, true);
    EXPECT_EQ(page.AcrossMin, screen.AcrossMin);
    EXPECT_EQ(page.AlongMin, screen.AlongMin);
    const LabelInk baseline = DrawAlignedLabel(laLeftTop, 0, false, true);
    EXPECT_LT(baseline.AcrossMax, screen.AcrossMin + 2);
}

TEST(TViewDrawer, NodeNumbersAndFallbackLevels)
{
    EnsureApp();
    Page pg(200, 100);
    QPainter p(&pg.Image);
    UseArial(p, 14);
    const Qt::BGMode mode = p.backgroundMode();
    TViewDrawer d(&p, &pg.Scaler);
    TGeometry line(gsPolyline, hdRelative);
    for (int x : {20, 90, 160})
        line.Add(pg.World(x, 60), 0, 0);
    d.DrawGeometryLabels(&line, gltNodeNr);
    EXPECT_EQ(p.backgroundMode(), mode);
    p.end();
    // 1, 2 and 3: each to the right of and above its vertex, none below.
    for (int x : {20, 90, 160}) {
        int ink = 0;
        for (int y = 0; y < 100; ++y)
            for (int dx = 0; dx < 40; ++dx)
                if (qGray(pg.Image.pixel(x + dx - 5, y)) < 128) {
                    ++ink;
                    EXPECT_GE(dx, 5);
                    EXPECT_LE(y, 60);
                }
        EXPECT_GT(ink, 5) << x;
    }
}

TEST(TViewDrawer, ShapesPicturesAndRectangles)
{
    Page pg(60, 60);
    QPainter p(&pg.Image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::blue);
    TViewDrawer d(&p, &pg.Scaler);
    d.DrawRect(pg.World(10, 10), pg.World(5, 20));  // both corner pixels covered
    QImage pic(2, 2, QImage::Format_RGB32);
    pic.fill(Qt::red);
    d.DrawGraphic(RRectCoords(30, 30, 40, 50), pic);  // pixels x 30..39, y 10..29
    TGeometry empty(gsPolygon, hdRelative);
    d.DrawObject(&empty);
    d.DrawArea(&empty);
    d.DrawGeometryLabels(&empty, gltNodeNr);
    TGeometry one(gsLine, hdRelative);
    one.Add(1, 1, 0, 0);
    d.DrawObject(&one);  // a line of one vertex draws nothing
    p.end();
    EXPECT_EQ(pg.Count(qRgb(0, 0, 255)), 6 * 11);
    EXPECT_EQ(pg.Image.pixel(5, 10), qRgb(0, 0, 255));
    EXPECT_EQ(pg.Image.pixel(10, 20), qRgb(0, 0, 255));
    EXPECT_EQ(pg.Count(qRgb(255, 0, 0)), 10 * 20);
    EXPECT_EQ(pg.Image.pixel(30, 10), qRgb(255, 0, 0));
    EXPECT_EQ(pg.Image.pixel(39, 29), qRgb(255, 0, 0));
}

TEST(TViewDrawer, ArrowsAndFirstPointMarksRemoveThemselves)
{
    Page pg(80, 80);
    QPainter p(&pg.Image);
    p.fillRect(QRect(0, 0, 40, 80), Qt::darkGreen);
    const QImage before = pg.Image.copy();
    p.setPen(QPen(Qt::red, 2));
    p.setBrush(Qt::yellow);
    TViewDrawer d(&p, &pg.Scaler);
    TGeometry area(gsPolygon, hdRelative);
    for (auto [x, y] : {std::pair{10, 10}, {70, 15}, {60, 70}, {15, 60}})
        area.Add(pg.World(x, y), 0, 0);
    d.DrawArrows(&area);
    d.MarkFirstPoint(&area);
    EXPECT_NE(pg.Image, before);
    EXPECT_EQ(p.pen(), QPen(Qt::red, 2));
    EXPECT_EQ(p.brush(), QBrush(Qt::yellow));
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
    d.MarkFirstPoint(&area);
    d.DrawArrows(&area);
    p.end();
    EXPECT_EQ(pg.Image, before);
}

TEST(TBrushAndPenAbstract, PutsBackWhatItSaved)
{
    // A drawing style of one kind: its own pen and brush over the saved ones.
    struct TRedStyle : TBrushAndPenAbstract {
        void SetBrushAndPen(QPainter* ACanvas) override
        {
            TBrushAndPenAbstract::SetBrushAndPen(ACanvas);
            ACanvas->setPen(QPen(Qt::red, 2));
            ACanvas->setBrush(Qt::red);
            ACanvas->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        }
    };
    QImage img(4, 4, QImage::Format_RGB32);
    QPainter p(&img);
    p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
    p.setBrush(QBrush(Qt::green, Qt::Dense3Pattern));
    TRedStyle style;
    style.SetBrushAndPen(&p);
    EXPECT_EQ(p.pen(), QPen(Qt::red, 2));
    style.RestoreBrushAndPen(&p);
    EXPECT_EQ(p.pen(), QPen(Qt::blue, 1, Qt::DashLine));
    EXPECT_EQ(p.brush(), QBrush(Qt::green, Qt::Dense3Pattern));
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
}

TEST(TViewDrawer, PictureOfEverySymbolAndLabelAlignment)
{
    EnsureApp();
    Page pg(1020, 440);
    QPainter p(&pg.Image);
    UseArial(p, 12);
    TViewDrawer d(&p, &pg.Scaler);
    d.SetOneUnit(2);
    const char* names[] = {"ptNone", "ptPoint", "ptReceiver", "ptStar", "ptCircle", "ptSquare", "ptTriangle"};
    for (int s = 0; s <= ptTriangle; ++s) {
        p.setPen(Qt::darkBlue);
        p.setBrush(QColor(255, 220, 120));
        d.DrawPoint(pg.World(60 + 140 * s, 40), TPointStyle(s));
        p.setPen(Qt::black);
        d.DrawLabel(pg.World(60 + 140 * s, 70), QString::fromLatin1(names[s]), laCenterTop, 0);
    }
    const char* aligns[] = {"LeftBottom", "LeftTop",   "Center",       "RightBottom", "RightTop",
                            "LeftCenter", "RightCenter", "CenterBottom", "CenterTop"};
    for (int a = 0; a <= laCenterTop; ++a)
        for (int k = 0; k < 2; ++k) {
            const QPoint at(60 + 110 * a, k == 0 ? 150 : 330);
            p.setPen(Qt::red);
            p.drawLine(at.x() - 6, at.y(), at.x() + 6, at.y());
            p.drawLine(at.x(), at.y() - 6, at.x(), at.y() + 6);
            p.setPen(Qt::black);
            d.DrawLabel(pg.World(at.x(), at.y()), QString::fromLatin1(aligns[a]), TLabelAlignment(a), k * 900);
        }
    p.end();
    const QString file = QStringLiteral(QIR_TEST_BINARY_DIR "/view_drawer_symbols_and_labels.png");
    EXPECT_TRUE(pg.Image.save(file));
}

// What lies outside the canvas is left out, and the picture stays the same:
// areas, polylines with thick pens, lines, symbols and labels inside, across
// the edges, just outside (within a pen's or a glyph's reach) and far
// outside a 200 x 120 view, drawn on it and on a canvas three times as large
// that shows the same view in its middle (where everything but the far ones
// is seen); the middle must equal the small picture pixel for pixel. Long
// labels anchored far out reach in and must be drawn.
TEST(TViewDrawer, WhatLiesOutsideTheCanvasIsLeftOutWithTheSamePicture)
{
    EnsureApp();
    const auto Draw = [](QPainter& p, TViewScaler& Scaler) {
        UseArial(p, 14);
        TViewDrawer d(&p, &Scaler);
        d.SetOneUnit(2);
        for (int k = 0; k < 60; ++k) {
            const double x = -90 + (k % 10) * 41, y = -80 + (k / 10) * 53, r = 4 + (k % 7) * 6;
            TGeometry g(gsPolygon, hdRelative);
            for (int v = 0; v < 7; ++v)
                g.Add(x + r * std::cos(v * 0.9), y + r * std::sin(v * 0.9), 0, 0);
            p.setPen(QPen(Qt::darkBlue, k % 3 == 0 ? 0 : k % 5));
            p.setBrush(QColor(255, 200, 120));
            d.DrawArea(&g);
            d.DrawAreaTransparent(&g, 50);
            g.SetShape(gsPolyline);
            p.setPen(QPen(Qt::darkGreen, 6));
            d.DrawMultiLine(&g);
            p.setPen(Qt::black);
            d.DrawPoint({x, y}, TPointStyle(1 + k % 6));
            d.DrawLabel(TRPoint{x, y}, QStringLiteral("Label %1").arg(k), TLabelAlignment(k % 9), k % 4 == 3 ? 450 : 0);
        }
        // Thick lines and labels just beyond each edge.
        p.setPen(QPen(Qt::red, 9));
        for (const auto& [a, b] : {std::pair<TRPoint, TRPoint>{{-3, -20}, {-3, 140}}, {{203, -20}, {203, 140}},
                                   {{-20, -4}, {220, -4}}, {{-20, 124}, {220, 124}}}) {
            TGeometry l(gsLine, hdRelative);
            l.Add(a.x, a.y, 0, 0);
            l.Add(b.x, b.y, 0, 0);
            d.DrawObject(&l);
        }
        p.setPen(Qt::black);
        d.DrawLabel(TRPoint{100, -2}, QStringLiteral("Below"), laCenterTop, 0);
        d.DrawLabel(TRPoint{100, 123}, QStringLiteral("Above"), laCenterBottom, 0);
        d.DrawLabel(TRPoint{-1, 60}, QStringLiteral("Left"), laRightCenter, 0);
        d.DrawLabel(TRPoint{201, 60}, QStringLiteral("Right"), laLeftCenter, 0);
        // Long labels whose anchors lie far out but whose texts reach in,
        // turned or not, and one in a polygon's middle.
        const QString Long = QStringLiteral("A long label that reaches into the view");
        d.DrawLabel(TRPoint{-200, 60}, Long, laLeftCenter, 0);
        d.DrawLabel(TRPoint{120, -230}, Long, laLeftBottom, 900);
        d.DrawLabel(TRPoint{400, 20}, Long, laRightBottom, 0);
        TGeometry Far(gsPolygon, hdRelative);
        for (const TRPoint& v : {TRPoint{-320, 90}, TRPoint{-300, 90}, TRPoint{-310, 110}})
            Far.Add(v.x, v.y, 0, 0);
        d.DrawLabel(&Far, Long + Long, laCenter, glpHalfway);
    };
    Page Small(200, 120);
    {
        QPainter p(&Small.Image);
        Draw(p, Small.Scaler);
    }
    QImage Large(600, 360, QImage::Format_RGB32);
    Large.fill(Qt::white);
    {
        QPainter p(&Large);
        p.translate(200, 120);
        Draw(p, Small.Scaler);
    }
    const QImage Middle = Large.copy(200, 120, 200, 120);
    int Differ = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            Differ += Middle.pixel(x, y) != Small.Image.pixel(x, y);
    EXPECT_EQ(Differ, 0);
    EXPECT_TRUE(Small.Image.save(QStringLiteral(QIR_TEST_BINARY_DIR "/view_drawer_left_out.png")));
    EXPECT_TRUE(Large.save(QStringLiteral(QIR_TEST_BINARY_DIR "/view_drawer_left_out_large.png")));
}

// A plan whose labels switch between two fonts from one label to the next
// (as a measurement point's two lines do), in every way the sections place
// them: by alignment (turned too), beside a point, in a polygon's middle, in
// two lines at a point, node numbers; over filled areas, partly across the
// canvas's edges. Texts and fonts are given, so that a test can change one.
struct LabelledPlan {
    QFont First{QStringLiteral("Arial")};
    QFont Second{QStringLiteral("Arial")};
    QString Prefix = QStringLiteral("Pump ");
    LabelledPlan()
    {
        First.setPixelSize(13);
        Second.setPointSize(9);
        Second.setBold(true);
    }
    void Draw(QPainter& p, TViewDrawer& d) const
    {
        for (int k = 0; k < 48; ++k) {
            const double x = -10 + (k % 8) * 33, y = -6 + (k / 8) * 27;
            TGeometry g(gsPolygon, hdRelative);
            for (int v = 0; v < 6; ++v)
                g.Add(x + 11 * std::cos(v * 1.05), y + 9 * std::sin(v * 1.05), 0, 0);
            p.setPen(QPen(Qt::darkBlue, 0));
            p.setBrush(QColor(255, 210, 140));
            d.DrawArea(&g);
            p.setPen(k % 3 == 0 ? QColor(Qt::black) : QColor(Qt::darkRed));
            p.setFont(k % 2 == 0 ? First : Second);
            const QString text = Prefix + QString::number(k);
            switch (k % 6) {
            case 0:
            case 1:
                d.DrawLabel(TRPoint{x, y}, text, TLabelAlignment(k % 9), 0);
                break;
            case 2:
                d.DrawLabel(&g, text, laCenter, glpHalfway);
                break;
            case 3:
                d.DrawLabel(TRPoint{x, y}, text);
                break;
            case 4: {
                TGeometry pt(gsPoint, hdRelative);
                pt.Add(x, y, 0, 0);
                d.DrawLabel(&pt, text + QChar(0x00FF) + QStringLiteral("L%1").arg(k), laLeftBottom, glpHalfway);
                break;
            }
            default:
                d.DrawLabel(TRPoint{x, y}, text, laLeftBottom, 300);
                d.DrawGeometryLabels(&g, gltNodeNr);
                break;
            }
        }
    }
};

// The picture of the plan drawn by the drawer (through its scaler) on a
// white 240 x 140 image of the given resolution.
QImage DrawPlan(const LabelledPlan& Plan, TViewDrawer& d, int DotsPerMeter = 3780)
{
    QImage Image(240, 140, QImage::Format_RGB32);
    Image.setDotsPerMeterX(DotsPerMeter);
    Image.setDotsPerMeterY(DotsPerMeter);
    Image.fill(Qt::white);
    QPainter p(&Image);
    d.SetCanvas(&p);
    Plan.Draw(p, d);
    d.SetCanvas(nullptr);
    return Image;
}

// Labels are laid out once per text and font and kept: a plan drawn again by
// the same drawer (every label kept) equals its first picture (every label
// laid out anew) pixel for pixel, although its labels switch font from one
// to the next; and labels equal plain QPainter text in the same fonts.
TEST(TViewDrawer, KeptLabelsDrawTheSamePictureAsNewlyLaidOutOnes)
{
    EnsureApp();
    TViewScaler Scaler(QRect(QPoint(0, 0), QPoint(240, 140)), TRRect{0, 0, 240, 140});
    const LabelledPlan Plan;
    TViewDrawer d(nullptr, &Scaler);
    const QImage Cold = DrawPlan(Plan, d);
    const QImage Warm = DrawPlan(Plan, d);
    const QImage Again = DrawPlan(Plan, d);
    EXPECT_EQ(DifferentPixels(Cold, Warm), 0);
    EXPECT_EQ(DifferentPixels(Cold, Again), 0);
    EXPECT_GT(DifferentPixels(Cold, QImage(240, 140, QImage::Format_RGB32)), 2000);  // it drew something
    EXPECT_TRUE(Warm.save(QStringLiteral(QIR_TEST_BINARY_DIR "/view_drawer_kept_labels.png")));

    // Labels by their top-left corner in alternating fonts, level and
    // turned, drawn twice by the drawer (laid out, then kept), against plain
    // drawText on its baseline the font's ascent lower, turned about the
    // top-left corner.
    QFont Underlined = Plan.First;
    Underlined.setUnderline(true);
    const QFont* fonts[] = {&Plan.First, &Plan.Second, &Underlined};
    struct Text {
        QString Text;
        int Font;
        int Angle;
    };
    const Text texts[] = {{QStringLiteral("Fläkt 7"), 0, 0},     {QStringLiteral("Kompressor"), 1, 0},
                          {QStringLiteral("Fläkt 7"), 2, 0},     {QStringLiteral("Åsa/Öst"), 1, 0},
                          {QStringLiteral("Kompressor"), 0, 300}, {QStringLiteral("Åsa/Öst"), 1, 3300},
                          {QStringLiteral("Fläkt 7"), 2, 450},    {QStringLiteral("Kompressor"), 1, 123}};
    const auto At = [](int round, int i) { return QPoint(10 + 120 * round, 20 + 28 * i); };
    Page drawn(240, 240), plain(240, 240);
    {
        QPainter p(&drawn.Image);
        p.setPen(Qt::black);
        TViewDrawer t(&p, &drawn.Scaler);
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 8; ++i) {
                p.setFont(*fonts[texts[i].Font]);
                t.DrawLabel(drawn.World(At(round, i).x(), At(round, i).y()), texts[i].Text, laLeftTop, texts[i].Angle);
            }
    }
    {
        QPainter p(&plain.Image);
        p.setPen(Qt::black);
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 8; ++i) {
                p.setFont(*fonts[texts[i].Font]);
                p.save();
                p.translate(At(round, i));
                p.rotate(-texts[i].Angle * 0.1);
                p.drawText(0, p.fontMetrics().ascent(), texts[i].Text);
                p.restore();
            }
    }
    EXPECT_EQ(DifferentPixels(drawn.Image, plain.Image), 0);
    EXPECT_GT(DifferentPixels(drawn.Image, Page(240, 240).Image), 400);
    EXPECT_TRUE(drawn.Image.save(QStringLiteral(QIR_TEST_BINARY_DIR "/view_drawer_labels_as_plain_text.png")));

    // On a picture being recorded (a page; as large as what has been drawn
    // on it so far) the labels are drawn and the turned ones stay text:
    // played back, the picture equals one recorded by plain drawText.
    QPicture recorded, plainRecorded;
    {
        QPainter p(&recorded);
        p.setPen(Qt::black);
        TViewDrawer t(&p, &drawn.Scaler);
        for (int i = 4; i < 8; ++i) {
            p.setFont(*fonts[texts[i].Font]);
            t.DrawLabel(drawn.World(At(0, i).x(), At(0, i).y()), texts[i].Text, laLeftTop, texts[i].Angle);
        }
    }
    {
        QPainter p(&plainRecorded);
        p.setPen(Qt::black);
        for (int i = 4; i < 8; ++i) {
            p.setFont(*fonts[texts[i].Font]);
            p.save();
            p.translate(At(0, i));
            p.rotate(-texts[i].Angle * 0.1);
            p.drawText(0, p.fontMetrics().ascent(), texts[i].Text);
            p.restore();
        }
    }
    Page played(240, 240), plainPlayed(240, 240);
    {
        QPainter p(&played.Image);
        p.drawPicture(0, 0, recorded);
    }
    {
        QPainter p(&plainPlayed.Image);
        p.drawPicture(0, 0, plainRecorded);
    }
    EXPECT_EQ(DifferentPixels(played.Image, plainPlayed.Image), 0);
    EXPECT_GT(DifferentPixels(played.Image, Page(240, 240).Image), 200);
}

// A kept label is not drawn once its text, font, the device's resolution or
// the view's scale has changed: the drawer that drew the plan before draws
// the changed plan as a drawer that never drew anything does, and that
// picture differs from the plan's before the change.
TEST(TViewDrawer, EditedTextFontResolutionOrZoomDrawLabelsAnew)
{
    EnsureApp();
    const QRect View(QPoint(0, 0), QPoint(240, 140));
    const TRRect World{0, 0, 240, 140};
    struct Change {
        const char* Name;
        std::function<void(LabelledPlan&)> Edit;
        int DotsPerMeter;
        TRRect World;
    };
    const Change changes[] = {
        {"text", [](LabelledPlan& p) { p.Prefix = QStringLiteral("Fan "); }, 3780, World},
        {"font size", [](LabelledPlan& p) { p.First.setPixelSize(16); }, 3780, World},
        {"font weight", [](LabelledPlan& p) { p.Second.setBold(false); }, 3780, World},
        {"resolution", [](LabelledPlan&) {}, 2 * 3780, World},
        {"zoom", [](LabelledPlan&) {}, 3780, TRRect{20, 10, 140, 80}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.Name);
        TViewScaler Scaler(View, World);
        LabelledPlan Plan;
        TViewDrawer Warm(nullptr, &Scaler);
        const QImage Before = DrawPlan(Plan, Warm);
        c.Edit(Plan);
        Scaler.SetWorldRect(c.World);
        Scaler.ZoomToWorld();
        const QImage After = DrawPlan(Plan, Warm, c.DotsPerMeter);
        TViewDrawer Cold(nullptr, &Scaler);
        const QImage Fresh = DrawPlan(Plan, Cold, c.DotsPerMeter);
        EXPECT_EQ(DifferentPixels(After, Fresh), 0);
        EXPECT_GT(DifferentPixels(After, Before), 100);
        EXPECT_TRUE(After.save(QStringLiteral(QIR_TEST_BINARY_DIR "/view_drawer_labels_after_%1.png")
                                   .arg(QString::fromLatin1(c.Name).replace(QLatin1Char(' '), QLatin1Char('_')))));
    }
}

// A redraw asks for the labels the one before asked for, in the same order,
// and the drawer compares each with the one at the same place before: labels
// edited in place in the strings a section keeps, labels that change places,
// one left out, one added, equal texts in other strings and two frames drawn
// without a new canvas all draw what a drawer that never drew anything draws.
TEST(TViewDrawer, LabelsThatChangeBetweenRedrawsAreDrawnAsTheyAreNow)
{
    EnsureApp();
    TViewScaler Scaler(QRect(QPoint(0, 0), QPoint(240, 140)), TRRect{0, 0, 240, 140});
    QFont First(QStringLiteral("Arial"));
    First.setPixelSize(12);
    QFont Second(QStringLiteral("Arial"));
    Second.setPointSize(8);
    Second.setBold(true);
    std::vector<QString> texts;
    for (int k = 0; k < 30; ++k)
        texts.push_back(QStringLiteral("Valve %1").arg(k));
    const auto Picture = [&](TViewDrawer& d, int Frames) {
        QImage Image(240, 140, QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter p(&Image);
        p.setPen(Qt::black);
        d.SetCanvas(&p);
        for (int f = 0; f < Frames; ++f)
            for (size_t k = 0; k < texts.size(); ++k) {
                p.setFont(k % 2 != 0 ? Second : First);
                d.DrawLabel(TRPoint{4.0 + double(k % 5) * 47, 12.0 + double(k / 5) * 21}, texts[k], laLeftBottom,
                            k % 7 == 6 ? 200 : 0);
            }
        d.SetCanvas(nullptr);
        return Image;
    };
    TViewDrawer Warm(nullptr, &Scaler);
    const QImage FirstPicture = Picture(Warm, 1);
    QImage Blank(240, 140, QImage::Format_RGB32);
    Blank.fill(Qt::white);
    EXPECT_GT(DifferentPixels(FirstPicture, Blank), 300);
    struct Change {
        const char* Name;
        std::function<void(std::vector<QString>&)> Edit;
        int Frames;
    };
    const Change changes[] = {
        {"edited in place",
         [](std::vector<QString>& t) {
             t[3][0] = QLatin1Char('W');
             t[4].data()[6] = QLatin1Char('9');
             t[6].append(QLatin1Char('!'));
         },
         1},
        {"swapped",
         [](std::vector<QString>& t) {
             std::swap(t[0], t[1]);
             std::swap(t[7], t[20]);
         },
         1},
        {"one left out", [](std::vector<QString>& t) { t.erase(t.begin() + 2); }, 1},
        {"one added", [](std::vector<QString>& t) { t.insert(t.begin() + 10, QStringLiteral("Damper")); }, 1},
        {"equal texts in new strings",
         [](std::vector<QString>& t) {
             for (QString& s : t)
                 s = QString(s.constData(), s.size());
         },
         1},
        {"twice on one canvas", [](std::vector<QString>&) {}, 2},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.Name);
        c.Edit(texts);
        const QImage After = Picture(Warm, c.Frames);
        TViewDrawer Cold(nullptr, &Scaler);
        EXPECT_EQ(DifferentPixels(After, Picture(Cold, c.Frames)), 0);
    }
}

// Stars equal the four plain QPainter lines they stand for, pixel for pixel,
// for thin and thick pens, every unit, stars cut by the canvas's edges, a
// shifted or antialiased painter and a see-through pen;
// and a label leaves the painter's background settings as they were while
// never drawing a box behind its text.
TEST(TViewDrawer, StarsMatchPlainLinesAndLabelsKeepTheBackgroundSettings)
{
    EnsureApp();
    const QPoint centres[] = {{30, 30}, {2, 3}, {58, 57}, {-4, 30}, {30, 64}};
    struct Painter {
        QPoint Shift;
        bool Antialiased;
        QColor Colour;
    };
    const Painter painters[] = {{{0, 0}, false, Qt::darkRed},
                                {{7, -3}, false, Qt::darkRed},
                                {{0, 0}, true, Qt::darkRed},
                                {{0, 0}, false, QColor(0, 0, 255, 100)}};
    for (const Painter& setup : painters)
        for (int u : {1, 2, 3, 20})
            for (qreal width : {0.0, 1.0, 3.0})
                for (const QPoint& c : centres) {
                    SCOPED_TRACE(QStringLiteral("shift %1 antialiased %2 alpha %3 unit %4 width %5 at %6,%7")
                                     .arg(setup.Shift.x()).arg(setup.Antialiased).arg(setup.Colour.alpha())
                                     .arg(u).arg(width).arg(c.x()).arg(c.y()).toStdString());
                    const auto Prepare = [&](QPainter& p) {
                        p.translate(setup.Shift);
                        p.setRenderHint(QPainter::Antialiasing, setup.Antialiased);
                        p.setPen(QPen(setup.Colour, width));
                    };
                    Page drawn(60, 60), plain(60, 60);
                    {
                        QPainter p(&drawn.Image);
                        Prepare(p);
                        TViewDrawer d(&p, &drawn.Scaler);
                        d.SetOneUnit(u);
                        d.DrawPoint(drawn.World(c.x(), c.y()), ptStar);
                        d.DrawPoint(drawn.World(c.x() + 9, c.y() - 9), ptStar);
                    }
                    {
                        QPainter p(&plain.Image);
                        Prepare(p);
                        for (const QPoint& at : {c, c + QPoint(9, -9)}) {
                            const int x = at.x(), y = at.y();
                            p.drawLine(x - 5 * u, y, x + 6 * u, y);
                            p.drawLine(x - 4 * u, y - 4 * u, x + 5 * u, y + 5 * u);
                            p.drawLine(x - 4 * u, y + 4 * u, x + 5 * u, y - 5 * u);
                            p.drawLine(x, y - 5 * u, x, y + 6 * u);
                        }
                    }
                    EXPECT_EQ(drawn.Image, plain.Image);
                }

    struct Setting {
        Qt::BGMode Mode;
        QBrush Background;
    };
    const Setting settings[] = {{Qt::OpaqueMode, QBrush(Qt::red)},
                                {Qt::TransparentMode, QBrush(Qt::red)},
                                {Qt::OpaqueMode, QBrush(Qt::white)},
                                {Qt::TransparentMode, QBrush(Qt::white)},
                                {Qt::OpaqueMode, QBrush(Qt::red, Qt::Dense4Pattern)}};
    for (const Setting& s : settings) {
        SCOPED_TRACE(int(s.Mode));
        Page pg(120, 40);
        QPainter p(&pg.Image);
        UseArial(p, 14);
        p.setBackgroundMode(s.Mode);
        p.setBackground(s.Background);
        TViewDrawer d(&p, &pg.Scaler);
        d.DrawLabel(pg.World(60, 20), QStringLiteral("Label"), laCenter, 0);
        d.DrawLabel(pg.World(10, 30), QStringLiteral("Turned"), laLeftBottom, 300);
        EXPECT_EQ(p.backgroundMode(), s.Mode);
        EXPECT_EQ(p.background(), s.Background);
        p.end();
        EXPECT_FALSE(pg.Ink().isEmpty());
        EXPECT_EQ(pg.Count(qRgb(255, 0, 0)), 0);
    }
}

}  // namespace

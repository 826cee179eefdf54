/*
 * Checks how TContourSettings draws its legend, plus the tables that turn stored pen and brush
 * styles into Qt styles. In the first test the legend is painted onto a device whose engine
 * records each text with its position and each filled polygon with the brush that was current. The
 * test then checks the label texts, the colours and patterns of the swatches, and where they sit.
 * In the second test the legend is painted onto a QImage, and the test checks pixels, transparency
 * and that the painter's pen and brush are put back. Both drawing tests need a QGuiApplication
 * first, so they call EnsureApp.
 */
#include "calc/ContourSettings.h"

#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <gtest/gtest.h>

namespace {

// Text drawing in Qt needs a QGuiApplication. One is made only if no application exists yet, and
// it is never deleted, so every test in the process shares it.
void EnsureApp()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    // Qt keeps references to argc and argv for as long as the application exists, so they are
    // statics rather than locals.
    static int argc = 1;
    static char name[] = "test_calc";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// A paint device that keeps what is drawn on it: the texts and the filled
// polygons with their brushes.
class TRecordingEngine : public QPaintEngine {
public:
    // Each polygon is stored with the brush that was current when it was drawn, so swatches can be
    // told apart from the box background by their brush.
    struct TPolygon {
        QPolygonF Points;
        QBrush Brush;
    };
    std::vector<QString> Texts;
    std::vector<QPointF> TextAt;
    std::vector<TPolygon> Polygons;

    // Claiming every feature makes QPainter pass shapes and text straight to this engine, so they
    // arrive here to be recorded.
    TRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Only brush changes are tracked. QPainter reports the state before the drawing call that uses
    // it, so FBrush always holds the brush for the next polygon.
    void updateState(const QPaintEngineState& State) override
    {
        if (State.state() & QPaintEngine::DirtyBrush)
            FBrush = State.brush();
    }
    // Pixmaps are not recorded; the override is there only because QPaintEngine requires one.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& P, const QTextItem& Item) override
    {
        Texts.push_back(Item.text());
        TextAt.push_back(P);
    }
    void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode) override
    {
        Polygons.push_back({QPolygonF(QList<QPointF>(Points, Points + Count)), FBrush});
    }
    // Integer polygons are converted to floating point and passed on, so both overloads end up in
    // Polygons.
    void drawPolygon(const QPoint* Points, int Count, PolygonDrawMode Mode) override
    {
        QList<QPointF> F;
        for (int i = 0; i < Count; ++i)
            F.push_back(Points[i]);
        drawPolygon(F.constData(), Count, Mode);
    }
    Type type() const override { return QPaintEngine::User; }

private:
    QBrush FBrush;
};

// The engine is a mutable member because paintEngine is const yet must hand out the engine for
// recording.
class TRecordingDevice : public QPaintDevice {
public:
    TRecordingDevice(int W, int H) : FW(W), FH(H) {}
    QPaintEngine* paintEngine() const override { return &FEngine; }
    TRecordingEngine& Engine() const { return FEngine; }

protected:
    // Font and pixel sizes come from these metrics: a fixed 96 dpi and a pixel ratio of 1 keep the
    // layout the same on every machine. Any metric not listed reports 0.
    int metric(PaintDeviceMetric M) const override
    {
        switch (M) {
        case PdmWidth:
            return FW;
        case PdmHeight:
            return FH;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        // Qt expects this metric as the ratio multiplied by devicePixelRatioFScale, so a ratio of
        // 1 returns that scale itself.
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int FW, FH;
    mutable TRecordingEngine FEngine;
};

// Classes [35, 40), [40, 42.5), [42.5, 50): one decimal, four characters.
void ThreeClasses(TContourSettings& S)
{
    TContourDefinition& D = S.ClassDefs();
    // The default class definitions are cleared first, so the legend shows only these three
    // classes.
    D.Clear();
    const double Bounds[] = {35, 40, 42.5, 50};
    const TColor Fills[] = {ComposeColor(255, 0, 0), ComposeColor(0, 160, 0), ComposeColor(0, 0, 255)};
    const TBrushStyle Styles[] = {bsSolid, bsDiagCross, bsSolid};
    for (int i = 0; i < 3; ++i) {
        TContourClass* C = D.AddContour();
        C->SetLowValue(Bounds[i]);
        C->SetHighValue(Bounds[i + 1]);
        C->SetFillColor(Fills[i]);
        C->SetFillStyle(Styles[i]);
    }
}

TEST(ContourLegend, OneSwatchAndOneNumberTextPerClass)
{
    EnsureApp();
    TContourSettings S;
    ThreeClasses(S);
    // 42.5 needs one decimal, which makes the widest label number, such as 42.5, four characters
    // long.
    ASSERT_EQ(S.ClassDefs().GetNrDecimals(), 1);
    ASSERT_EQ(S.ClassDefs().GetNrDigits(), 4);

    TRecordingDevice Device(400, 300);
    TViewScaler Scaler(QRect(0, 0, 400, 300), TRRect{0, 0, 400, 300});
    QPoint BottomLeft;
    {
        QPainter P(&Device);
        TViewDrawer D(&P, &Scaler);
        S.DrawLegend(D, BottomLeft, false, QStringLiteral("dB(A)"));
    }
    const TRecordingEngine& E = Device.Engine();
    ASSERT_EQ(E.Texts.size(), 3u);
    EXPECT_EQ(E.Texts[0], QStringLiteral("35.0 - 40.0 dB(A)"));
    EXPECT_EQ(E.Texts[1], QStringLiteral("40.0 - 42.5 dB(A)"));
    EXPECT_EQ(E.Texts[2], QStringLiteral("42.5 - 50.0 dB(A)"));

    // The swatches: filled with their class's colour and pattern, in rows
    // running down from the top, left of their texts.
    std::vector<const TRecordingEngine::TPolygon*> Swatches;
    // The white box background and any polygons drawn without a brush are skipped, leaving the
    // class swatches in drawing order.
    for (const auto& Poly : E.Polygons)
        if (Poly.Brush.color() != Qt::white && Poly.Brush.style() != Qt::NoBrush)
            Swatches.push_back(&Poly);
    ASSERT_EQ(Swatches.size(), 3u);
    EXPECT_EQ(Swatches[0]->Brush.color(), QColor(255, 0, 0));
    EXPECT_EQ(Swatches[1]->Brush.color(), QColor(0, 160, 0));
    EXPECT_EQ(Swatches[1]->Brush.style(), Qt::DiagCrossPattern);
    EXPECT_EQ(Swatches[2]->Brush.color(), QColor(0, 0, 255));
    for (int i = 0; i < 3; ++i) {
        const QRectF R = Swatches[std::size_t(i)]->Points.boundingRect();
        EXPECT_LT(R.right(), E.TextAt[std::size_t(i)].x());
        EXPECT_GT(R.height(), 5);
        if (i > 0) {
            const QRectF Above = Swatches[std::size_t(i) - 1]->Points.boundingRect();
            // Consecutive swatches touch, within one pixel, so the rows form a single column.
            EXPECT_NEAR(R.top(), Above.bottom(), 1.0);
        }
        EXPECT_GT(E.TextAt[std::size_t(i)].y(), R.top());
        EXPECT_LE(E.TextAt[std::size_t(i)].y(), R.bottom());
    }
    // The box sits in the top right corner.
    EXPECT_GT(BottomLeft.x(), 0);
    EXPECT_LT(BottomLeft.x(), 400);
    // DrawLegend reports the box's bottom-left corner through BottomLeft; it lies below the last
    // swatch.
    EXPECT_GT(BottomLeft.y(), Swatches[2]->Points.boundingRect().bottom());
}

// Drawn on a picture: a white box with a black outline in the top right
// corner, the swatches' colours inside it; the painter's pen and brush are
// put back.
TEST(ContourLegend, DrawnOnAPicture)
{
    EnsureApp();
    TContourSettings S;
    ThreeClasses(S);
    S.SetTransparency(50);
    QImage Image(400, 300, QImage::Format_RGB32);
    Image.fill(QColor(200, 200, 200));
    TViewScaler Scaler(QRect(0, 0, 400, 300), TRRect{0, 0, 400, 300});
    QPoint BottomLeft;
    {
        QPainter P(&Image);
        const QPen Pen(Qt::magenta, 3);
        P.setPen(Pen);
        P.setBrush(Qt::cyan);
        TViewDrawer D(&P, &Scaler);
        S.DrawLegend(D, BottomLeft, false, QStringLiteral("dB"));
        // DrawLegend must restore the caller's pen and brush once it returns.
        EXPECT_EQ(P.pen(), Pen);
        EXPECT_EQ(P.brush(), QBrush(Qt::cyan));
    }
    // The picture is written to the test build directory so the result can be looked at by eye.
    Image.save(QStringLiteral(QIR_TEST_BINARY_DIR "/contour_legend.png"));
    EXPECT_EQ(Image.pixelColor(398, 1), QColor(Qt::black)) << "the outline's top right";
    // Two pixels left of the box still have the grey fill, so the box starts at BottomLeft.x.
    EXPECT_EQ(Image.pixelColor(BottomLeft.x() - 2, 2), QColor(200, 200, 200)) << "left of the box";
    int Reddish = 0;
    // Scans only the box, right of BottomLeft.x and above BottomLeft.y. Pure red at half
    // transparency over white blends to about (255, 128, 128), which passes the reddish test.
    for (int y = 0; y < BottomLeft.y(); ++y)
        for (int x = BottomLeft.x(); x < 400; ++x) {
            const QColor C = Image.pixelColor(x, y);
            Reddish += C.red() > 200 && C.green() < 160 && C.blue() < 160;
        }
    EXPECT_GT(Reddish, 50) << "the first swatch, half transparent over white";
}

TEST(ContourLegend, StoredStylesMapToQtThroughOneTable)
{
    EXPECT_EQ(PenStyleToQt(psSolid), Qt::SolidLine);
    EXPECT_EQ(PenStyleToQt(psDash), Qt::DashLine);
    EXPECT_EQ(PenStyleToQt(psDot), Qt::DotLine);
    EXPECT_EQ(PenStyleToQt(psDashDot), Qt::DashDotLine);
    EXPECT_EQ(PenStyleToQt(psDashDotDot), Qt::DashDotDotLine);
    EXPECT_EQ(PenStyleToQt(psClear), Qt::NoPen);
    // Values outside the tables, such as 99, -1 or 8 below, fall back to a solid line or a solid
    // pattern.
    EXPECT_EQ(PenStyleToQt(TPenStyle(99)), Qt::SolidLine);
    EXPECT_EQ(PenStyleToQt(TPenStyle(-1)), Qt::SolidLine);
    EXPECT_EQ(BrushStyleToQt(bsSolid), Qt::SolidPattern);
    EXPECT_EQ(BrushStyleToQt(bsClear), Qt::NoBrush);
    EXPECT_EQ(BrushStyleToQt(bsHorizontal), Qt::HorPattern);
    EXPECT_EQ(BrushStyleToQt(bsVertical), Qt::VerPattern);
    EXPECT_EQ(BrushStyleToQt(bsFDiagonal), Qt::FDiagPattern);
    EXPECT_EQ(BrushStyleToQt(bsBDiagonal), Qt::BDiagPattern);
    EXPECT_EQ(BrushStyleToQt(bsCross), Qt::CrossPattern);
    EXPECT_EQ(BrushStyleToQt(bsDiagCross), Qt::DiagCrossPattern);
    EXPECT_EQ(BrushStyleToQt(TBrushStyle(8)), Qt::SolidPattern);
}

} // namespace

#include "view/FrameRecording.h"

#include "geometry/L_GeoInfo.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"
#include "tests/foundation/controls/qt_app.h"
#include "tests/foundation/thread_limit_test_support.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QBitmap>
#include <QFontMetrics>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace {

constexpr int W = 421, H = 317;

// Where two pictures differ: the number of pixels and the first of them.
std::string Difference(const QImage& A, const QImage& B)
{
    if (A.size() != B.size())
        return "sizes differ";
    int n = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x)
            if (A.pixel(x, y) != B.pixel(x, y)) {
                if (n++ == 0)
                    first = QPoint(x, y);
            }
    if (n == 0)
        return {};
    return std::to_string(n) + " pixels differ, first at (" + std::to_string(first.x()) + ", " +
           std::to_string(first.y()) + ")";
}

TGeometry MakeShape(TGeoShape AShape, std::initializer_list<TRPoint> APoints)
{
    TGeometry g(AShape, hdRelative);
    for (const TRPoint& p : APoints)
        g.Add(p.x, p.y, 0, 0);
    return g;
}

// A view's frame with what the sections draw: outlines in thin, wide,
// dashed and antialiased pens, hatched, transparent and solid fills, star
// and picture symbols, not-xor marks, labels in two fonts at angles, plain
// text, a clip of the section's own and a turned painter; many of them
// across the rows where strips meet. Seed varies the labels and positions.
void DrawScene(QPainter& P, TViewDrawer& D, int Seed)
{
    std::mt19937 rng{unsigned(Seed)};
    std::uniform_real_distribution<double> x(-20, W + 20), y(-20, H + 20), r(2, 30);
    D.SetCanvas(&P);
    QFont font(QStringLiteral("Arial"), 7);
    QFont bold(font);
    bold.setBold(true);
    P.setFont(font);

    // Thin outlines, solid fills.
    P.setPen(QPen(Qt::darkBlue, 0));
    P.setBrush(QColor(255, 200, 120));
    for (int i = 0; i < 60; ++i) {
        const TRPoint c{x(rng), y(rng)};
        const double rr = r(rng);
        TGeometry g(gsPolygon, hdRelative);
        for (int k = 0; k < 9; ++k)
            g.Add(c.x + rr * std::cos(k * 0.7), c.y + rr * std::sin(k * 1.3), 0, 0);
        D.DrawArea(&g);
        D.DrawLabel(c, QStringLiteral("A%1").arg(i + Seed), TLabelAlignment(i % 9), 0);
    }
    // Hatch brushes and a wide mitred pen over large areas across the strips.
    const Qt::BrushStyle hatches[] = {Qt::BDiagPattern, Qt::CrossPattern, Qt::Dense4Pattern, Qt::DiagCrossPattern};
    for (int i = 0; i < 4; ++i) {
        P.setPen(QPen(QColor(20, 120, 20), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        P.setBrush(QBrush(QColor(40 * i, 90, 160), hatches[i]));
        const TGeometry g = MakeShape(gsPolygon, {{30.0 + 90 * i, 10}, {80.0 + 90 * i, 300}, {10.0 + 90 * i, 250}});
        D.DrawArea(&g);
    }
    // Dashed and antialiased lines from edge to edge.
    P.setRenderHint(QPainter::Antialiasing, true);
    P.setPen(QPen(Qt::red, 2, Qt::DashDotLine));
    for (int i = 0; i < 12; ++i) {
        const TGeometry g = MakeShape(gsPolyline, {{x(rng), -30}, {x(rng), y(rng)}, {x(rng), H + 30}});
        D.DrawMultiLine(&g);
    }
    P.setPen(QPen(QColor(0, 0, 0, 160), 1.5));
    P.setBrush(QColor(0, 160, 255, 90));
    D.DrawCircle({W / 2.0, H / 2.0}, 120);
    QPainterPath curve;
    curve.moveTo(5, 5);
    curve.cubicTo(W, 40, -50, H - 40, W - 5, H - 5);
    P.drawPath(curve);
    P.setRenderHint(QPainter::Antialiasing, false);
    // Transparent fills.
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(200, 0, 0));
    for (int i = 0; i < 10; ++i) {
        const TRPoint c{x(rng), y(rng)};
        const TGeometry g = MakeShape(gsPolygon, {{c.x, c.y}, {c.x + 60, c.y + 5}, {c.x + 20, c.y + 70}});
        D.DrawAreaTransparent(&g, 50);
    }
    // Symbols: stars (a kept picture), the other styles and a picture.
    P.setPen(QPen(Qt::black, 0));
    P.setBrush(Qt::yellow);
    QImage symbol(7, 5, QImage::Format_RGB32);
    symbol.fill(Qt::white);
    for (int i = 0; i < 5; ++i)
        symbol.setPixel(i + 1, i, qRgb(0, 128, 0));
    for (int i = 0; i < 80; ++i) {
        const TRPoint c{x(rng), y(rng)};
        D.DrawPoint(c, TPointStyle(ptPoint + i % 6));
        if (i % 4 == 0)
            D.DrawPoint({c.x + 9, c.y}, symbol);
        P.setFont(i % 2 ? bold : font);
        D.DrawLabel(c, QStringLiteral("S%1 Öl").arg(i * 7 + Seed), laLeftTop, i % 3 == 0 ? 450 : 0);
    }
    // Labels along lines, turned.
    P.setPen(QPen(Qt::darkGreen, 0));
    for (int i = 0; i < 10; ++i) {
        const TGeometry g = MakeShape(gsPolyline, {{x(rng), y(rng)}, {x(rng), y(rng)}, {x(rng), y(rng)}});
        D.DrawMultiLine(&g);
        D.DrawLabel(&g, QStringLiteral("Linje %1").arg(i), laLeftBottom, glpEveryNode);
    }
    // Wide strokes and labels just above every row where strips may meet
    // (multiples of 8), reaching below it.
    P.setPen(QPen(Qt::darkCyan, 6, Qt::SolidLine, Qt::FlatCap));
    for (int row = 8; row < H; row += 8) {
        const double wx = 10 + (row * 7) % (W - 40), wy = H - (row - 1.5);
        const TGeometry g = MakeShape(gsPolyline, {{wx, wy}, {wx + 15, wy}});
        D.DrawMultiLine(&g);
        D.DrawLabel(TRPoint{wx + 20, H - (row - 1.0)}, QStringLiteral("R%1").arg(row), laLeftCenter, 0);
    }
    // Not-xor selection marks.
    const TGeometry marked = MakeShape(gsPolyline, {{40, 150}, {200, 158}, {390, 161}});
    D.MarkObject(&marked);
    // A section's own clip and plain text.
    P.save();
    P.setClipRect(QRect(50, 60, 300, 97));
    P.setPen(QPen(Qt::magenta, 4));
    P.drawLine(0, 0, W, H);
    P.setFont(bold);
    P.drawText(QPointF(40, 160.5), QStringLiteral("Klippt text över gränsen"));
    P.restore();
    // A turned and scaled painter.
    P.save();
    P.translate(W / 2.0, H / 2.0);
    P.rotate(17);
    P.scale(1.5, 1.5);
    P.setRenderHint(QPainter::Antialiasing, true);
    P.setPen(QPen(Qt::blue, 1));
    P.setBrush(QBrush(Qt::green, Qt::Dense6Pattern));
    P.drawRect(QRectF(-60, -40, 120, 80));
    P.drawText(QPointF(-50, 0), QStringLiteral("Vriden"));
    P.restore();
    D.SetCanvas(nullptr);
}

QImage Blank()
{
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QImage Direct(TViewDrawer& D, int Seed)
{
    QImage image = Blank();
    QPainter p(&image);
    DrawScene(p, D, Seed);
    return image;
}

QImage Played(TViewDrawer& D, TFramePlayer& Player, int Seed, bool* Playable = nullptr)
{
    QImage image = Blank();
    TFrameRecording recording(image);
    // Painted while it is recorded.
    Player.Start(recording, image);
    {
        QPainter p(&recording);
        DrawScene(p, D, Seed);
    }
    EXPECT_TRUE(recording.Finished());
    const bool bPlayed = Player.Finish();
    EXPECT_EQ(bPlayed, recording.Playable());
    if (Playable)
        *Playable = bPlayed;
    return image;
}

struct Scene : ::testing::Test {
    TViewScaler Scaler{QRect(QPoint(0, 0), QPoint(W, H)), TRRect{0, 0, W, H}};
    void SetUp() override { EnsureApp(); }
};

// Each strip count puts the strips' edges on other rows; each frame of a
// player finds texts its threads laid out before and new ones.
TEST_F(Scene, PaintedInStripsGivesThePixelsOfTheFrameDrawnDirectly)
{
    TViewDrawer direct(nullptr, &Scaler), recorded(nullptr, &Scaler);
    for (int threads : {1, 2, 3, 5, 8}) {
        TFramePlayer player(threads);
        ASSERT_EQ(player.Threads(), threads);
        for (int seed : {1, 2, 1}) {
            bool playable = false;
            const QImage a = Direct(direct, seed);
            const QImage b = Played(recorded, player, seed, &playable);
            EXPECT_TRUE(playable);
            EXPECT_EQ(Difference(a, b), "") << threads << " threads, frame " << seed;
        }
    }
    // The scene draws something in every strip.
    const QImage a = Direct(direct, 3);
    EXPECT_NE(a.copy(0, 0, W, 8), Blank().copy(0, 0, W, 8));
    EXPECT_NE(a.copy(0, H - 8, W, 8), Blank().copy(0, H - 8, W, 8));
}

// On a machine that gives no more threads the player paints the whole frame
// on the thread it has, instead of waiting for strips nobody paints.
TEST_F(Scene, WithoutNewThreadsTheFrameIsPaintedWhole)
{
    TViewDrawer direct(nullptr, &Scaler), recorded(nullptr, &Scaler);
    std::unique_ptr<TFramePlayer> player;
    {
        TNoNewThreads NoThreads;
        player = std::make_unique<TFramePlayer>(3);
    }
    ASSERT_EQ(player->Threads(), 1);
    EXPECT_EQ(Difference(Direct(direct, 1), Played(recorded, *player, 1)), "");
}

TEST_F(Scene, AFrameOfCallsThatCannotBePaintedAgainIsNotPlayable)
{
    QPixmap tile(4, 4);
    tile.fill(Qt::red);
    QBitmap bits(4, 4);
    bits.clear();
    const std::pair<const char*, std::function<void(QPainter&)>> cases[] = {
        {"tiled pixmap", [&](QPainter& p) { p.drawTiledPixmap(QRect(0, 0, 40, 40), tile); }},
        {"one-bit pixmap", [&](QPainter& p) { p.drawPixmap(3, 3, bits); }},
        {"pixmap brush",
         [&](QPainter& p) {
             p.setBrush(QBrush(tile));
             p.drawRect(1, 1, 30, 30);
         }},
        {"round clip",
         [&](QPainter& p) {
             QPainterPath round;
             round.addEllipse(QRectF(10, 10, 50, 50));
             p.setClipPath(round);
             p.drawLine(0, 0, 80, 80);
         }},
        {"clip on half pixels",
         [&](QPainter& p) {
             p.setClipRect(QRectF(10.5, 10, 50, 50));
             p.drawLine(0, 0, 80, 80);
         }},
        {"underlined text",
         [&](QPainter& p) {
             QFont f = p.font();
             f.setUnderline(true);
             p.setFont(f);
             p.drawText(20, 20, QStringLiteral("Under"));
         }},
        {"right-to-left text", [&](QPainter& p) { p.drawText(20, 20, QStringLiteral("\u05E9\u05DC\u05D5\u05DD")); }},
    };
    // The strips are being painted from the calls before; the target stays
    // as it was.
    TFramePlayer player(3);
    for (const auto& [name, draw] : cases) {
        QImage target = Blank();
        TFrameRecording recording(target);
        player.Start(recording, target);
        QPainter p(&recording);
        for (int i = 0; i < 3000; ++i)
            p.drawLine(0, i % H, W, H - i % H);
        EXPECT_TRUE(recording.Playable()) << name;
        draw(p);
        p.drawLine(0, 0, 10, 10);
        p.end();
        EXPECT_FALSE(recording.Playable()) << name;
        EXPECT_FALSE(player.Finish()) << name;
        EXPECT_EQ(target, Blank()) << name;
    }
    // A clip of whole pixels, in a translated painter, stays playable.
    QImage target = Blank();
    TFrameRecording recording(target);
    player.Start(recording, target);
    QPainter p(&recording);
    p.translate(3, 4);
    p.setClipRect(QRect(10, 10, 50, 50));
    p.drawLine(0, 0, 80, 80);
    p.end();
    EXPECT_TRUE(recording.Playable());
    EXPECT_TRUE(player.Finish());
    // The line y = x + 1 on the target, within the clip (13..62, 14..63)
    // only.
    EXPECT_EQ(target.pixel(20, 21), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(70, 71), qRgb(255, 255, 255));
}

// The recording has the target's size and resolution, so that fonts given
// in points have the pixels they have on the target.
TEST_F(Scene, TheRecordingMeasuresAsItsTarget)
{
    QImage target(640, 480, QImage::Format_ARGB32_Premultiplied);
    target.setDotsPerMeterX(11811);  // 300 dots an inch
    target.setDotsPerMeterY(5906);   // 150
    const TFrameRecording recording(target);
    EXPECT_EQ(recording.width(), 640);
    EXPECT_EQ(recording.height(), 480);
    EXPECT_EQ(recording.logicalDpiX(), 300);
    EXPECT_EQ(recording.logicalDpiY(), 150);
    EXPECT_EQ(recording.depth(), 32);
    EXPECT_DOUBLE_EQ(recording.devicePixelRatio(), 1.0);
    const QFont font(QStringLiteral("Arial"), 12);
    EXPECT_EQ(QFontMetrics(font, &recording).height(), QFontMetrics(font, &target).height());
}

}  // namespace

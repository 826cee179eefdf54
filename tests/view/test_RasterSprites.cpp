// Kept pixels of shapes and texts against what the raster engine paints:
// every picture painted from them must equal, pixel for pixel, the one
// QPainter paints by itself, wherever it lies and whatever lies under it.

#include "view/RasterSprites.h"

#include "geometry/L_GeoInfo.h"
#include "view/FrameRecording.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"
#include "tests/foundation/controls/qt_app.h"
#include "tests/view/view_test_support.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace raster_sprites_test {
namespace {

constexpr int W = 260, H = 180;

// A background of many colours, so that a pixel painted over or blended
// wrongly shows.
QImage Background(QImage::Format AFormat = QImage::Format_RGB32)
{
    QImage image(W, H, AFormat);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
    return image;
}


std::vector<QPoint> Moved(const std::vector<QPoint>& APoints, QPoint ABy)
{
    std::vector<QPoint> m;
    for (const QPoint& p : APoints)
        m.push_back(p + ABy);
    return m;
}

struct ShapeCase {
    const char* Name;
    std::vector<QPoint> Points;
    TShapeSprites::TMode Mode;
    qreal PenWidth;
    Qt::PenCapStyle Cap;
    bool Brush;
};

std::vector<ShapeCase> ShapeCases()
{
    std::vector<QPoint> star;
    for (int k = 0; k < 20; ++k) {
        const double a = k * 2 * M_PI / 20, r = k % 2 ? 14.3 : 6.1;
        star.push_back(QPoint(int(std::lround(r * std::cos(a))), int(std::lround(r * std::sin(a)))));
    }
    const std::vector<QPoint> bow = {{0, 0}, {30, 20}, {30, 0}, {0, 20}};  // crossing itself
    const std::vector<QPoint> zigzag = {{0, 0}, {7, 25}, {9, -3}, {31, 4}, {31, 4}, {2, 11}, {40, 12}};
    return {
        {"TwentyCornerStar", star, TShapeSprites::OddEven, 0, Qt::SquareCap, true},
        {"StarOutlineOnly", star, TShapeSprites::OddEven, 1, Qt::FlatCap, false},
        {"StarFillOnly", star, TShapeSprites::Winding, -1, Qt::SquareCap, true},
        {"BowTieOddEven", bow, TShapeSprites::OddEven, 0, Qt::SquareCap, true},
        {"BowTieWinding", bow, TShapeSprites::Winding, 1, Qt::RoundCap, true},
        {"CollinearPolygon", {{0, 0}, {10, 5}, {20, 10}, {40, 20}}, TShapeSprites::OddEven, 0, Qt::SquareCap, true},
        {"DuplicatePoints", {{0, 0}, {0, 0}, {25, 3}, {25, 3}, {12, 30}}, TShapeSprites::OddEven, 0, Qt::SquareCap,
         true},
        {"OneVertex", {{0, 0}}, TShapeSprites::Polyline, 0, Qt::SquareCap, false},
        {"TwoVertexPolygon", {{0, 0}, {17, 9}}, TShapeSprites::OddEven, 0, Qt::SquareCap, true},
        {"PolylineSquareCap", zigzag, TShapeSprites::Polyline, 0, Qt::SquareCap, false},
        {"PolylineFlatCap", zigzag, TShapeSprites::Polyline, 1, Qt::FlatCap, false},
        {"PolylineRoundCap", zigzag, TShapeSprites::Polyline, 1, Qt::RoundCap, false},
        {"SteepSliver", {{0, 0}, {1, 60}, {2, 0}}, TShapeSprites::OddEven, 0, Qt::SquareCap, true},
    };
}

// Draws the case's points moved by ABy with QPainter alone.
void PaintShape(QPainter& P, const ShapeCase& C, QPoint ABy)
{
    const std::vector<QPoint> m = Moved(C.Points, ABy);
    if (C.Mode == TShapeSprites::Polyline)
        P.drawPolyline(m.data(), int(m.size()));
    else
        P.drawPolygon(m.data(), int(m.size()), C.Mode == TShapeSprites::Winding ? Qt::WindingFill : Qt::OddEvenFill);
}

void SetStyle(QPainter& P, const ShapeCase& C)
{
    if (C.PenWidth < 0)
        P.setPen(Qt::NoPen);
    else {
        QPen pen(QColor(20, 40, 160), C.PenWidth);
        pen.setCapStyle(C.Cap);
        P.setPen(pen);
    }
    P.setBrush(C.Brush ? QBrush(QColor(250, 190, 60)) : QBrush(Qt::NoBrush));
}

// A shape's pixels are taken the second time it is asked for, and painted
// anywhere else (another whole-pixel place) they equal QPainter's drawing
// there: fill, outline, ends and crossings.
TEST(TShapeSprites, KeptPixelsEqualThePaintersAnywhere)
{
    EnsureApp();
    const QPoint at[] = {{60, 50}, {61, 50}, {143, 97}, {200, 130}};
    for (const ShapeCase& c : ShapeCases()) {
        SCOPED_TRACE(c.Name);
        QImage kept = Background(QImage::Format_ARGB32_Premultiplied), plain = kept;
        TShapeSprites shapes;
        {
            QPainter p(&plain);
            SetStyle(p, c);
            for (const QPoint& a : at)
                PaintShape(p, c, a);
        }
        QPainter p(&kept);
        SetStyle(p, c);
        ASSERT_TRUE(TShapeSprites::Suits(p, c.Mode));
        const std::vector<QPoint> first = Moved(c.Points, at[0]);
        EXPECT_FALSE(shapes.Find(p, first.data(), int(first.size()), c.Mode)) << "first seen: drawn by the painter";
        PaintShape(p, c, at[0]);
        const TRasterTarget target = TRasterTarget::Of(p);
        ASSERT_TRUE(target);
        for (const QPoint& a : at) {
            if (a == at[0])
                continue;
            const std::vector<QPoint> m = Moved(c.Points, a);
            const TKeptSprite sprite = shapes.Find(p, m.data(), int(m.size()), c.Mode);
            ASSERT_TRUE(sprite);
            PaintSprite(target, m[0].x(), m[0].y(), *sprite.Sprite,
                        c.Brush ? SpriteColour(p.brush().color()) : 0,
                        c.PenWidth < 0 ? 0 : SpriteColour(p.pen().color()));
        }
        p.end();
        EXPECT_EQ(DifferentPixels(kept, plain), 0);
    }
}

// Pens and brushes whose pixels are not the painter's colours, and
// antialiased painting, are left to the painter; so are shapes that differ
// in a point or in the pen's kind.
TEST(TShapeSprites, OnlyPlainOpaquePaintingIsKept)
{
    EnsureApp();
    QImage image = Background(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const auto Suits = [&](const std::function<void(QPainter&)>& ASet, TShapeSprites::TMode AMode) {
        p.save();
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(Qt::red);
        ASet(p);
        const bool suits = TShapeSprites::Suits(p, AMode);
        p.restore();
        return suits;
    };
    EXPECT_TRUE(Suits([](QPainter&) {}, TShapeSprites::OddEven));
    EXPECT_FALSE(Suits([](QPainter& q) { q.setRenderHint(QPainter::Antialiasing); }, TShapeSprites::OddEven));
    EXPECT_FALSE(Suits([](QPainter& q) { q.setPen(QPen(QColor(0, 0, 0, 128), 0)); }, TShapeSprites::OddEven));
    EXPECT_FALSE(Suits([](QPainter& q) { q.setBrush(QColor(255, 0, 0, 200)); }, TShapeSprites::OddEven));
    EXPECT_FALSE(Suits([](QPainter& q) { q.setBrush(Qt::BDiagPattern); }, TShapeSprites::OddEven));
    EXPECT_FALSE(Suits([](QPainter& q) { q.setPen(QPen(Qt::black, 2)); }, TShapeSprites::OddEven));
    EXPECT_FALSE(Suits([](QPainter& q) { q.setPen(QPen(Qt::black, 0, Qt::DashLine)); }, TShapeSprites::OddEven));
    // A polyline has no fill: its brush does not count.
    EXPECT_TRUE(Suits([](QPainter& q) { q.setBrush(QColor(255, 0, 0, 100)); }, TShapeSprites::Polyline));
    EXPECT_FALSE(Suits([](QPainter& q) { q.setPen(Qt::NoPen); }, TShapeSprites::Polyline));

    TShapeSprites shapes;
    p.setPen(QPen(Qt::black, 0));
    const std::vector<QPoint> a = {{10, 10}, {30, 12}, {20, 30}}, b = {{10, 10}, {30, 12}, {20, 31}};
    EXPECT_FALSE(shapes.Find(p, a.data(), 3, TShapeSprites::OddEven));
    EXPECT_FALSE(shapes.Find(p, b.data(), 3, TShapeSprites::OddEven));  // another shape: seen once
    EXPECT_FALSE(shapes.Find(p, a.data(), 3, TShapeSprites::Winding));  // another call
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap));
    EXPECT_FALSE(shapes.Find(p, a.data(), 3, TShapeSprites::OddEven));  // another pen
    EXPECT_TRUE(shapes.Find(p, a.data(), 3, TShapeSprites::OddEven));
    EXPECT_FALSE(shapes.Find(p, a.data(), 0, TShapeSprites::OddEven));
}

// Beyond the shapes it keeps, the cache forgets them all and starts a new
// store; a sprite found before lives on in the old store as long as its
// holder keeps it (as a recording does).
TEST(TShapeSprites, AFullCacheStartsAgainAndHoldersKeepTheOldStore)
{
    EnsureApp();
    QImage image = Background(QImage::Format_ARGB32_Premultiplied), plain = image;
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::red);
    TShapeSprites shapes;
    const std::vector<QPoint> a = {{10, 10}, {40, 14}, {22, 35}};
    shapes.Find(p, a.data(), 3, TShapeSprites::OddEven);
    const TKeptSprite kept = shapes.Find(p, a.data(), 3, TShapeSprites::OddEven);
    ASSERT_TRUE(kept);
    const std::shared_ptr<const TSpriteStore> store = shapes.Store();
    for (int i = 0; i < 100001; ++i) {
        const QPoint q[3] = {{0, 0}, {i % 1000 + 1, 0}, {0, i / 1000 + 1}};
        shapes.Find(p, q, 3, TShapeSprites::Polyline);
    }
    EXPECT_NE(shapes.Store(), store);
    EXPECT_FALSE(shapes.Find(p, a.data(), 3, TShapeSprites::OddEven)) << "forgotten: seen anew";
    const TRasterTarget target = TRasterTarget::Of(p);
    PaintSprite(target, 120, 90, *kept.Sprite, SpriteColour(Qt::red), SpriteColour(Qt::black));
    p.end();
    {
        QPainter q(&plain);
        q.setPen(QPen(Qt::black, 0));
        q.setBrush(Qt::red);
        q.drawPolygon(Moved(a, QPoint(110, 80)).data(), 3, Qt::OddEvenFill);
    }
    EXPECT_EQ(DifferentPixels(image, plain), 0);
}

struct TextCase {
    const char* Name;
    QFont Font;
};

std::vector<TextCase> TextCases()
{
    QFont small(QStringLiteral("Arial"), 7), bold(QStringLiteral("Arial"), 8), italic(QStringLiteral("Arial"), 13),
        serif(QStringLiteral("DejaVu Serif"), 15), large(QStringLiteral("Arial"), 30);
    bold.setBold(true);
    italic.setItalic(true);
    serif.setItalic(true);
    return {{"Small", small}, {"Bold", bold}, {"Italic", italic}, {"SerifItalic", serif}, {"Large", large}};
}

const QString Texts[] = {QStringLiteral("E1234"), QStringLiteral("Fläkt 7"), QStringLiteral("AV Tj ffi"),
                         QStringLiteral("Åsa/Öst"), QStringLiteral("WWW"), QStringLiteral(" "),
                         QStringLiteral("75,3 dB(A)")};

// A text's kept pixels, painted by its top-left corner anywhere (partly
// outside the picture too) in any opaque colour, equal the painter's text
// there: glyphs that overlap one another blended in turn, over every
// background colour.
TEST(TTextSprites, KeptTextsEqualThePaintersText)
{
    EnsureApp();
    const QPoint at[] = {{5, 5}, {90, 61}, {-13, 120}, {200, -6}, {230, 170}};
    const QColor colours[] = {Qt::black, QColor(200, 20, 30), QColor(0x12, 0x34, 0x56)};
    for (const TextCase& c : TextCases()) {
        SCOPED_TRACE(c.Name);
        QImage kept = Background(), plain = kept;
        TTextSprites texts;
        {
            QPainter p(&plain);
            p.setFont(c.Font);
            const int ascent = p.fontMetrics().ascent();
            int k = 0;
            for (const QString& t : Texts)
                for (const QPoint& a : at) {
                    p.setPen(colours[k++ % 3]);
                    p.drawText(a.x(), a.y() + ascent, t);
                }
        }
        QPainter p(&kept);
        p.setFont(c.Font);
        const TRasterTarget target = TRasterTarget::Of(p);
        ASSERT_TRUE(target);
        int k = 0;
        for (const QString& t : Texts) {
            const TKeptSprite sprite =
                texts.Make(t, c.Font, TLaidOutLine::Prepared(t, c.Font), p.device(), p.renderHints());
            ASSERT_TRUE(sprite) << qPrintable(t);
            for (const QPoint& a : at)
                PaintSprite(target, a.x(), a.y(), *sprite.Sprite, 0, SpriteColour(colours[k++ % 3]));
        }
        p.end();
        EXPECT_EQ(DifferentPixels(kept, plain), 0);
    }
}

// Texts that are not one plain line, or glyphs too large to keep, are left
// to the painter.
TEST(TTextSprites, TextsThatCannotBeKept)
{
    EnsureApp();
    QImage image = Background();
    QFont font(QStringLiteral("Arial"), 9), huge(QStringLiteral("Arial"), 140), underlined = font;
    underlined.setUnderline(true);
    TTextSprites texts;
    const auto Make = [&](const QString& t, const QFont& f) {
        return bool(texts.Make(t, f, TLaidOutLine::Prepared(t, f), &image, {}));
    };
    EXPECT_TRUE(Make(QStringLiteral("Fläkt"), font));
    EXPECT_FALSE(Make(QStringLiteral("a\tb"), font));
    EXPECT_FALSE(Make(QStringLiteral("a\nb"), font));
    EXPECT_FALSE(Make(QStringLiteral("Fläkt"), underlined));
    EXPECT_FALSE(Make(QStringLiteral("Fläkt"), huge));
    EXPECT_FALSE(Make(QString(), font));
    EXPECT_FALSE(texts.Make(QStringLiteral("x"), font, TLaidOutLine::Prepared(QStringLiteral("x"), font), nullptr, {}));
}

// A plan of labelled areas, polylines and stars, in world coordinates equal
// to the pixels (y up).
struct Plan {
    std::vector<TGeometry> Areas, Lines;
    std::vector<TRPoint> Points;
    std::vector<QString> Labels;
    Plan()
    {
        std::mt19937_64 rng(99);
        std::uniform_real_distribution<double> x(-20, W + 20), y(-20, H + 20), r(2, 14), d(-15, 15);
        for (int i = 0; i < 40; ++i) {
            TGeometry g(gsPolygon, hdRelative);
            const double cx = x(rng), cy = y(rng), radius = r(rng);
            for (int k = 0; k < 12; ++k)
                g.Add(cx + radius * std::cos(k * M_PI / 6), cy + radius * std::sin(k * M_PI / 6), 0, 0);
            Areas.push_back(std::move(g));
            TGeometry l(gsPolyline, hdRelative);
            double px = x(rng), py = y(rng);
            for (int k = 0; k < 6; ++k) {
                l.Add(px, py, 0, 0);
                px += d(rng);
                py += d(rng);
            }
            Lines.push_back(std::move(l));
            Points.push_back({x(rng), y(rng)});
            Labels.push_back(QStringLiteral("E%1").arg(i * 37));
        }
    }
    void Draw(QPainter& P, TViewDrawer& D) const
    {
        QFont first(QStringLiteral("Arial"), 7), second(QStringLiteral("Arial"), 8);
        second.setBold(true);
        P.setPen(QPen(Qt::darkBlue, 0));
        P.setBrush(QColor(255, 200, 120));
        D.SetCanvas(&P);
        for (const TGeometry& g : Areas)
            D.DrawArea(&g);
        for (const TGeometry& g : Lines)
            D.DrawMultiLine(&g);
        for (const TRPoint& p : Points)
            D.DrawPoint(p, ptStar);
        for (size_t i = 0; i < Points.size(); ++i) {
            P.setFont(i % 2 ? second : first);
            P.setPen(i % 3 ? QColor(Qt::black) : QColor(160, 0, 40));
            D.DrawLabel(Points[i], Labels[i], laLeftTop, 0);
        }
        D.SetCanvas(nullptr);
    }
};

// The same drawer's redraws, on the picture directly and recorded and
// painted in strips, equal the plan drawn by QPainter alone (a clip of the
// whole picture leaves every call to it) from the third redraw on, when
// the shapes' and labels' pixels are kept; and a recording keeps the
// pixels it paints after its drawer is gone.
TEST(TViewDrawerSprites, RedrawsFromKeptPixelsEqualThePaintersPicture)
{
    EnsureApp();
    const Plan plan;
    TViewScaler scaler(QRect(QPoint(0, 0), QPoint(W, H)), TRRect{0, 0, double(W), double(H)});
    QImage plain = Background();
    {
        QPainter p(&plain);
        p.setClipRect(QRect(0, 0, W, H));
        TViewDrawer d(nullptr, &scaler);
        plan.Draw(p, d);
    }
    TViewDrawer direct(nullptr, &scaler), strips(nullptr, &scaler);
    TFramePlayer player(3);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        QImage a = Background();
        {
            QPainter p(&a);
            plan.Draw(p, direct);
        }
        EXPECT_EQ(DifferentPixels(a, plain), 0);
        QImage b = Background();
        TFrameRecording recording(b);
        player.Start(recording, b);
        {
            QPainter p(&recording);
            plan.Draw(p, strips);
        }
        ASSERT_TRUE(player.Finish());
        EXPECT_EQ(DifferentPixels(b, plain), 0);
    }
    QImage c = Background();
    TFrameRecording recording(c);
    {
        auto d = std::make_unique<TViewDrawer>(nullptr, &scaler);
        for (int frame = 0; frame < 2; ++frame) {
            QImage scratch = Background();
            QPainter p(&scratch);
            plan.Draw(p, *d);
        }
        QPainter p(&recording);
        plan.Draw(p, *d);
    }
    ASSERT_TRUE(player.Play(recording, c));
    EXPECT_EQ(DifferentPixels(c, plain), 0);
    EXPECT_TRUE(c.save(QStringLiteral(QIR_TEST_BINARY_DIR "/raster_sprites_plan.png")));
}

// Where the canvas does not paint as the kept pixels were taken (a clip,
// a scale, another way of combining, antialiasing, a picture of other
// pixels), every redraw is the painter's own.
TEST(TViewDrawerSprites, OtherCanvasesGiveThePaintersPicture)
{
    EnsureApp();
    const Plan plan;
    TViewScaler scaler(QRect(QPoint(0, 0), QPoint(W, H)), TRRect{0, 0, double(W), double(H)});
    struct Canvas {
        const char* Name;
        QImage::Format Format;
        std::function<void(QPainter&)> Set;
    };
    const Canvas canvases[] = {
        {"Clipped", QImage::Format_RGB32, [](QPainter& p) { p.setClipRect(QRect(30, 20, 150, 100)); }},
        {"Scaled", QImage::Format_RGB32, [](QPainter& p) { p.scale(1.5, 1.5); }},
        {"HalfPixel", QImage::Format_RGB32, [](QPainter& p) { p.translate(0.5, 0); }},
        {"Moved", QImage::Format_RGB32, [](QPainter& p) { p.translate(7, -3); }},
        {"Multiply", QImage::Format_RGB32,
         [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }},
        {"HalfOpaque", QImage::Format_RGB32, [](QPainter& p) { p.setOpacity(0.5); }},
        {"Antialiased", QImage::Format_RGB32, [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }},
        {"ARGB32", QImage::Format_ARGB32, [](QPainter&) {}},
        {"RGB888", QImage::Format_RGB888, [](QPainter&) {}},
    };
    for (const Canvas& c : canvases) {
        SCOPED_TRACE(c.Name);
        // Drawn by a new drawer each time (nothing kept) and by one drawer
        // three times.
        QImage plain = Background(c.Format);
        {
            QPainter p(&plain);
            c.Set(p);
            TViewDrawer d(nullptr, &scaler);
            plan.Draw(p, d);
        }
        TViewDrawer d(nullptr, &scaler);
        for (int frame = 0; frame < 3; ++frame) {
            QImage image = Background(c.Format);
            {
                QPainter p(&image);
                c.Set(p);
                plan.Draw(p, d);
            }
            EXPECT_EQ(DifferentPixels(image, plain), 0) << frame;
        }
    }
}

}  // namespace
}  // namespace raster_sprites_test

/*
 * Draws the objects of a view (lines, areas, point symbols, labels, arcs, arrows and images) onto
 * a QPainter, mapping world coordinates to pixels through the TViewScaler. Most drawing methods
 * first test the object's pixel box against the painter's device with OutsideCanvas and return
 * early when nothing could be seen. Polylines, polygons, star symbols and level texts may be drawn
 * as sprites instead: SpriteCanvas decides whether the painter's state allows that, and PutSprite
 * either adds them to a TFrameRecording or paints them straight into the raster target. Making new
 * sprites is rationed by a time budget (MayTakePixels, TookPixels). Laid-out texts are cached per
 * font and device resolution, so UseCanvasFont must come before LaidOut or any text output.
 */
#include "view/ViewDrawer.h"

#include "foundation/L_Calc.h"
#include "foundation/L_Round.h"
#include "foundation/L_Strings.h"
#include "geometry/L_GeoInfo.h"
#include "view/FrameRecording.h"
#include "view/RasterSprites.h"
#include "view/ViewScaler.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Pixels this far out lie on no device; symbols there are not drawn, so that
// their offsets stay far from the int range.
constexpr int FarPixel = 1 << 28;

// True when both coordinates lie strictly within FarPixel of zero; (1 << 28, 0) already fails.
// Callers test this before adding symbol or text reaches to a point, so those sums stay far from
// the int range.
bool OnCanvasRange(const QPoint& P)
{
    return std::abs(P.x()) < FarPixel && std::abs(P.y()) < FarPixel;
}

// A + B in pixels, held to the int range.
int PixelAdd(int A, double B)
{
    // The sum is formed in double, so an A near INT_MAX plus a positive B cannot wrap before
    // ClampToInt holds it.
    return ClampToInt(double(A) + B);
}

// Puts back the painter settings an operation changes.
class TPenBrushKeeper {
public:
    // Only pen, brush and composition mode are kept; a font or transform changed inside the scope
    // stays changed. The destructor runs on every return path of the caller, so early returns
    // still restore these three.
    explicit TPenBrushKeeper(QPainter* P) : FP(P), FPen(P->pen()), FBrush(P->brush()), FMode(P->compositionMode()) {}
    ~TPenBrushKeeper()
    {
        FP->setPen(FPen);
        FP->setBrush(FBrush);
        FP->setCompositionMode(FMode);
    }
    // Not copyable, so one saved state is written back only once.
    TPenBrushKeeper(const TPenBrushKeeper&) = delete;
    TPenBrushKeeper& operator=(const TPenBrushKeeper&) = delete;

private:
    QPainter* FP;
    QPen FPen;
    QBrush FBrush;
    QPainter::CompositionMode FMode;
};

// White background, transparent mode (no box behind the text), put back at
// the end. A painter already so is left alone: a label is drawn thousands of
// times a frame, and every setting changed costs a state update.
class TTextBackground {
public:
    // Each of the two settings is recorded and changed only when it differs from the wanted one,
    // and the destructor writes back only what its flag marks as changed.
    explicit TTextBackground(QPainter* P) : FP(P)
    {
        if (P->backgroundMode() != Qt::TransparentMode) {
            FMode = P->backgroundMode();
            FModeChanged = true;
            P->setBackgroundMode(Qt::TransparentMode);
        }
        const QBrush& b = P->background();
        // A brush counts as already white only when it is solid, exactly white and has no
        // transform; any other brush is saved and replaced.
        if (b.style() != Qt::SolidPattern || b.color() != QColor(Qt::white) || !b.transform().isIdentity()) {
            FBackground = b;
            FBackgroundChanged = true;
            P->setBackground(Qt::white);
        }
    }
    ~TTextBackground()
    {
        if (FBackgroundChanged)
            FP->setBackground(FBackground);
        if (FModeChanged)
            FP->setBackgroundMode(FMode);
    }
    TTextBackground(const TTextBackground&) = delete;
    TTextBackground& operator=(const TTextBackground&) = delete;

private:
    QPainter* FP;
    QBrush FBackground;
    // Meaningful only while FModeChanged is set; otherwise it is never written back.
    Qt::BGMode FMode = Qt::TransparentMode;
    bool FBackgroundChanged = false;
    bool FModeChanged = false;
};

}  // namespace

// --- TBrushAndPenAbstract -----------------------------------------------------

void TBrushAndPenAbstract::SetBrushAndPen(QPainter* ACanvas)
{
    // RestoreBrushAndPen writes back whatever the last call here stored, so a save has to come
    // before each restore.
    FBrush = ACanvas->brush();
    FPen = ACanvas->pen();
    FPenMode = ACanvas->compositionMode();
}

void TBrushAndPenAbstract::RestoreBrushAndPen(QPainter* ACanvas)
{
    ACanvas->setBrush(FBrush);
    ACanvas->setPen(FPen);
    ACanvas->setCompositionMode(FPenMode);
}

// --- TViewDrawer --------------------------------------------------------------

TViewDrawer::TViewDrawer(QPainter* ACanvas, TViewScaler* AView) : FCanvas(ACanvas), FView(AView) {}

TViewDrawer::~TViewDrawer() = default;

// True only when a sprite gives the pixels the painter would: source-over, full opacity, no clip,
// no view transform and a world transform that is at most a translation by whole pixels. AOffset
// receives that translation. When the painter records into a TFrameRecording, ARecording is set
// and the recording decides; otherwise ATarget is taken from the painter's device and the result
// is whether that worked. The three outputs go together into PutSprite.
bool TViewDrawer::SpriteCanvas(TRasterTarget& ATarget, TFrameRecording*& ARecording, QPoint& AOffset) const
{
    // Painted as the painter paints: in whole pixels, without a clip, plainly
    // over what is there.
    if (FCanvas->compositionMode() != QPainter::CompositionMode_SourceOver || FCanvas->opacity() != 1 ||
        FCanvas->hasClipping() || FCanvas->viewTransformEnabled())
        return false;
    const QTransform& world = FCanvas->worldTransform();
    // type() above TxTranslate means scaling, rotation, shear or projection. An offset such as
    // 10.5 fails the floor test, and offsets beyond a million are refused so the int conversion
    // below stays in range.
    if (world.type() > QTransform::TxTranslate || world.dx() != std::floor(world.dx()) ||
        world.dy() != std::floor(world.dy()) || std::abs(world.dx()) > 1e6 || std::abs(world.dy()) > 1e6)
        return false;
    AOffset = QPoint(int(world.dx()), int(world.dy()));
    ARecording = TFrameRecording::Of(FCanvas);
    if (ARecording)
        return ARecording->SuitsSprites();
    ATarget = TRasterTarget::Of(*FCanvas);
    return bool(ATarget);
}

// With a recording, the sprite, its box, the shared store that owns it and both colours are added
// to the recording, where the shared store keeps the sprite alive; otherwise the sprite is painted
// at AAt into ATarget at once. Callers pass 0 as a colour where there is no brush or no pen.
void TViewDrawer::PutSprite(const TRasterTarget& ATarget, TFrameRecording* ARecording, QPoint AAt,
                            const TRasterSprite* ASprite, const QRect& ABox,
                            const std::shared_ptr<const TSpriteStore>& AStore, QRgb AFill, QRgb APen)
{
    if (ARecording)
        ARecording->AddSprite(AAt, {ASprite, ABox}, AStore, AFill, APen);
    else
        PaintSprite(ATarget, AAt.x(), AAt.y(), *ASprite, AFill, APen);
}

namespace {
// The steady clock never goes back, so the differences taken below are never negative from clock
// changes.
qint64 Nanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// The share of the time that passes, and the most at once, that may go to
// taking pixels.
constexpr double TakeShare = 0.25;
// At most 8 ms of budget is ever saved up, however long the drawer was idle.
constexpr double MostTakeSeconds = 0.008;
}  // namespace

// A time budget: the time since the last check is credited at 25 percent, capped at 8 ms. Example:
// with a budget of 0, 20 ms later it holds 5 ms; 100 ms later it is held at 8 ms. Making is
// allowed while the budget is positive, so one slow make may push it below zero and later calls
// are refused until elapsed time pays it back.
bool TViewDrawer::MayTakePixels()
{
    const qint64 now = Nanoseconds();
    FTakeSeconds = std::min(MostTakeSeconds, FTakeSeconds + TakeShare * 1e-9 * double(now - FTakeChecked));
    FTakeChecked = now;
    return FTakeSeconds > 0;
}

// The whole time since AStart is charged, and the check mark moves to now, so the making time is
// not also credited at 25 percent by the next MayTakePixels.
void TViewDrawer::TookPixels(qint64 AStart)
{
    const qint64 now = Nanoseconds();
    FTakeSeconds -= 1e-9 * double(now - AStart);
    FTakeChecked = now;
}

// Draws the shape from FShapes as a sprite and returns true, or returns false so the caller draws
// it with the painter. Nothing is drawn for an empty shape, a canvas that takes no sprites or a
// painter state TShapeSprites does not accept for this mode. The sprite is placed at the first
// pixel plus the world offset.
bool TViewDrawer::DrawShapeSprite(const QPolygon& APixels, int AMode)
{
    const auto mode = TShapeSprites::TMode(AMode);
    TRasterTarget target;
    TFrameRecording* recording = nullptr;
    QPoint offset;
    if (APixels.isEmpty() || !SpriteCanvas(target, recording, offset) || !TShapeSprites::Suits(*FCanvas, mode))
        return false;
    // Only shapes well inside the device: the painter cuts the others at its
    // edges, which may move the pixels of their outlines.
    const QSize device = recording ? recording->Size() : QSize(target.Width, target.Height);
    // Each point must lie at least 4 pixels inside every edge: on an 800 pixel wide device x may
    // run from 4 to 795.
    constexpr int Margin = 4;
    for (const QPoint& p : APixels) {
        // Widened to 64 bits so that adding the offset to a large coordinate cannot overflow.
        const qint64 x = qint64(p.x()) + offset.x(), y = qint64(p.y()) + offset.y();
        if (x < Margin || y < Margin || x >= device.width() - Margin || y >= device.height() - Margin)
            return false;
    }
    if (!FShapes)
        FShapes = std::make_unique<TShapeSprites>();
    TKeptSprite sprite = FShapes->Find(*FCanvas, APixels.constData(), int(APixels.size()), mode, false);
    // A miss becomes a new sprite only when FShapes reports pending work and the budget allows;
    // the time taken is charged to the budget.
    if (!sprite && FShapes->Pending() && MayTakePixels()) {
        const qint64 start = Nanoseconds();
        sprite = FShapes->TakePending(*FCanvas, APixels.constData(), int(APixels.size()), mode);
        TookPixels(start);
    }
    if (!sprite)
        return false;
    const QPen& pen = FCanvas->pen();
    const QBrush& brush = FCanvas->brush();
    // The fill colour is the brush's when there is a brush and the outline colour the pen's when
    // there is a pen, each 0 otherwise.
    PutSprite(target, recording, APixels.first() + offset, sprite.Sprite, sprite.Box, FShapes->Store(),
              brush.style() == Qt::NoBrush ? 0 : SpriteColour(brush.color()),
              pen.style() == Qt::NoPen ? 0 : SpriteColour(pen.color()));
    return true;
}

// Each text carries a state. Unseen texts are only marked Seen and drawn by the painter, so a text
// drawn once never costs a sprite. A Seen text gets a sprite when the budget allows, ending Kept
// or Refused; a Refused text is never tried again. A Kept sprite is used while its store's
// generation and the render hints it was made with still match.
bool TViewDrawer::DrawTextSprite(QPoint P, TLaidOutText& AText)
{
    if (AText.SpriteState == TLaidOutText::Refused)
        return false;
    TRasterTarget target;
    TFrameRecording* recording = nullptr;
    QPoint offset;
    if (!SpriteCanvas(target, recording, offset))
        return false;
    const QPen& pen = FCanvas->pen();
    // Only an opaque pen of one plain colour qualifies; gradient or texture pens, translucent ones
    // and extended-range colours are drawn by the painter.
    if (pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255 ||
        pen.color().spec() == QColor::ExtendedRgb)
        return false;
    const QPainter::RenderHints hints = FCanvas->renderHints();
    // A text whose sprite's store was replaced is taken again.
    if (AText.SpriteState == TLaidOutText::Kept && AText.SpriteGeneration != FTexts->Generation())
        AText.SpriteState = TLaidOutText::Seen;
    switch (AText.SpriteState) {
    case TLaidOutText::Unseen:
        AText.SpriteState = TLaidOutText::Seen;
        return false;
    case TLaidOutText::Seen: {
        if (!MayTakePixels())
            return false;
        if (!FTexts)
            FTexts = std::make_unique<TTextSprites>();
        const qint64 start = Nanoseconds();
        // The text sprite cache is created on first use. Make gets the text, the font, the
        // prepared line, the device and the current hints.
        const TKeptSprite kept = FTexts->Make(AText.Text.text(), FFont->Font, AText.Text, FCanvas->device(), hints);
        TookPixels(start);
        AText.Sprite = kept.Sprite;
        AText.SpriteBox = kept.Box;
        AText.SpriteGeneration = FTexts->Generation();
        AText.SpriteHints = hints;
        AText.SpriteState = kept ? TLaidOutText::Kept : TLaidOutText::Refused;
        if (!kept)
            return false;
        break;
    }
    default:
        break;
    }
    // A text stays Kept when the hints differ; it is then drawn by the painter for as long as they
    // differ, and its sprite is used again once they match.
    if (AText.SpriteHints != hints)
        return false;
    PutSprite(target, recording, P + offset, AText.Sprite, AText.SpriteBox, FTexts->Store(), 0,
              SpriteColour(pen.color()));
    return true;
}

// Maps every vertex to pixels into the member FPixels, resized to the vertex count, and returns a
// reference to it; the next call overwrites it, so the result is used before mapping another
// geometry.
const QPolygon& TViewDrawer::GeometryToPixels(const TGeometry* GeoInfo)
{
    const int n = GeoInfo->Count();
    FPixels.resize(n);
    QPoint* p = FPixels.data();
    const TViewScaler::TPixelMap ToPixel = FView->PixelMap();
    for (const TGeoPoint& v : *GeoInfo)
        *p++ = ToPixel(v.Pos());
    return FPixels;
}

// True only when the rectangle, grown by AMargin on every side, surely misses the device. Where
// that cannot be told (no device, a recorded picture, a transform that cannot be inverted) it
// answers false and the caller draws.
bool TViewDrawer::OutsideCanvas(const QRect& APixels, int AMargin) const
{
    const QPaintDevice* Device = FCanvas->device();
    // A picture being recorded is as large as what has been drawn on it.
    if (Device == nullptr || Device->devType() == QInternal::Picture)
        return false;
    // The device's pixels in the painter's coordinates. A device whose
    // pixels are finer than its coordinates (a picture of a higher pixel
    // ratio) only makes this larger than what is seen: nothing seen is left
    // out.
    QRectF Seen(0, 0, Device->width(), Device->height());
    // Without a view transform the combined one is the world's; that one is
    // read without building a product for every item.
    const bool bView = FCanvas->viewTransformEnabled();
    if (!bView && FCanvas->worldTransform().type() == QTransform::TxNone) {
        // The common case, without copying a transform: the test below on
        // the device's own rectangle, in doubles (no edge overflows).
        if (Seen.isEmpty())
            return true;
        const QRect n = APixels.normalized();
        // QRect's right and bottom are inclusive, hence the + 1. Example: an 800 by 600 device and
        // a rectangle from x = 820 with margin 10: 810 < 800 fails, so the rectangle is outside.
        return !(double(n.left()) - AMargin < Seen.right() && double(n.right()) + 1 + AMargin > 0 &&
                 double(n.top()) - AMargin < Seen.bottom() && double(n.bottom()) + 1 + AMargin > 0);
    }
    // Otherwise the device rectangle is mapped back into painter coordinates; under rotation its
    // bounding box is larger than what is seen, never smaller, so nothing visible is culled.
    const QTransform T = !bView ? FCanvas->worldTransform() : FCanvas->combinedTransform();
    if (!T.isIdentity()) {
        if (!T.isInvertible())
            return false;
        Seen = T.inverted().mapRect(Seen);
    }
    const QRectF Drawn = QRectF(APixels.normalized()).adjusted(-AMargin, -AMargin, AMargin, AMargin);
    return !Seen.intersects(Drawn);
}

// The bounds' two corners are mapped and then ordered by min and max, since the mapping may flip
// an axis; the pen's reach is the margin. Without a view nothing is culled.
bool TViewDrawer::OutsideCanvas(const TGeometry* AGeoInfo) const
{
    if (!FView)
        return false;
    const TRRect B = AGeoInfo->Bounds();
    const TViewScaler::TPixelMap ToPixel = FView->PixelMap();
    const QPoint p1 = ToPixel(B.P1());
    const QPoint p2 = ToPixel(B.P2());
    return OutsideCanvas(QRect(QPoint(std::min(p1.x(), p2.x()), std::min(p1.y(), p2.y())),
                               QPoint(std::max(p1.x(), p2.x()), std::max(p1.y(), p2.y()))),
                         PenReach());
}

// Example: a cosmetic pen of width 0 gives 2 pixels, a pen of width 1.5 gives 2 + 3 = 5. The cap
// at a million keeps the int conversion in range.
int TViewDrawer::PenReach() const
{
    // The pen's outline with its joins reaches out by up to its width.
    return 2 + int(std::min(1e6, std::ceil(2 * FCanvas->pen().widthF())));
}

// L and T are included, R and B are not. Example (10, 10, 20, 20): the fill covers pixels 10 to
// 19, and drawRect(10, 10, 9, 9) with a one-pixel pen outlines the same pixels 10 to 19.
void TViewDrawer::DeviceRect(int L, int T, int R, int B)
{
    // Without a pen, or with a thin pen of the solid brush's colour, the
    // rectangle is one fill of exactly its edges (each pixel painted once,
    // which a raster operation needs). Otherwise QPainter's outline covers
    // x .. x + width, so the rectangle is one pixel narrower than its edges.
    const QPen& pen = FCanvas->pen();
    const QBrush& brush = FCanvas->brush();
    if (pen.style() == Qt::NoPen)
        FCanvas->fillRect(QRect(L, T, R - L, B - T), brush);
    else if (brush.style() == Qt::SolidPattern && brush.color() == pen.color() && pen.widthF() <= 1)
        FCanvas->fillRect(QRect(L, T, R - L, B - T), pen.color());
    else
        FCanvas->drawRect(QRect(L, T, R - L - 1, B - T - 1));
}

// Same edge rule as DeviceRect: (0, 0, 7, 7) gives an ellipse in a 6 by 6 rectangle.
void TViewDrawer::DeviceEllipse(int L, int T, int R, int B)
{
    FCanvas->drawEllipse(QRect(L, T, R - L - 1, B - T - 1));
}

// The painter's brush is left as the window colour after this. The fill's width and height are
// right minus left and bottom minus top of the view rectangle.
void TViewDrawer::ClearView()
{
    if (!FCanvas || !FView)
        return;
    FCanvas->setBrush(QBrush(ColorToQColor(clWindow), Qt::SolidPattern));
    const QRect& v = FView->View();
    FCanvas->fillRect(QRect(v.left(), v.top(), v.right() - v.left(), v.bottom() - v.top()), FCanvas->brush());
}

// Lines are drawn between their first two points only, after culling; rectangles and polygons are
// filled areas; any other shape draws nothing here.
void TViewDrawer::DrawObject(const TGeometry* GeoInfo)
{
    if (!FCanvas || !GeoInfo)
        return;
    switch (GeoInfo->Shape()) {
    case gsLine:
        if (GeoInfo->Count() >= 2 && !OutsideCanvas(GeoInfo))
            FCanvas->drawLine(FView->ScalePointToView(GeoInfo->GetPoint(0).Pos()),
                              FView->ScalePointToView(GeoInfo->GetPoint(1).Pos()));
        break;
    case gsRectangle:
    case gsPolygon:
        DrawArea(GeoInfo);
        break;
    case gsPolyline:
        DrawMultiLine(GeoInfo);
        break;
    default:
        break;
    }
}

// Culled first, then drawn as a sprite when one is possible, else with drawPolyline.
void TViewDrawer::DrawMultiLine(const TGeometry* AGeoInfo)
{
    if (!FCanvas || !AGeoInfo || AGeoInfo->Count() == 0 || OutsideCanvas(AGeoInfo))
        return;
    const QPolygon& p = GeometryToPixels(AGeoInfo);
    if (!DrawShapeSprite(p, TShapeSprites::Polyline))
        FCanvas->drawPolyline(p.constData(), int(p.size()));
}

void TViewDrawer::DrawArea(const TGeometry* AGeoInfo)
{
    if (!FCanvas || !AGeoInfo || AGeoInfo->Count() == 0 || OutsideCanvas(AGeoInfo))
        return;
    const QPolygon& p = GeometryToPixels(AGeoInfo);
    // The sprite mode and the painter both fill odd-even, so either path covers the same pixels.
    if (!DrawShapeSprite(p, TShapeSprites::OddEven))
        FCanvas->drawPolygon(p.constData(), int(p.size()), Qt::OddEvenFill);
}

// Transparency is a percentage. 0 or less is opaque (255); 25 gives round(75 × 2.55) = 191; 100
// and above give 0.
QRgb TViewDrawer::GetTransparentColor(TColor aColor, int Transparency)
{
    std::uint8_t r = 0, g = 0, b = 0;
    SplitColor(ColorToRGB(aColor), r, g, b);
    const int alpha =
        Transparency > 0 ? std::clamp(RoundToInt((100.0 - Transparency) * 255.0 / 100.0), 0, 255) : 255;
    return qRgba(r, g, b, alpha);
}

// Fills with the brush's colour made translucent, no outline, winding fill and source-over; the
// keeper restores pen, brush and mode. This path never uses sprites.
void TViewDrawer::DrawAreaTransparent(const TGeometry* AGeoInfo, int Transparency)
{
    if (!FCanvas || !AGeoInfo || AGeoInfo->Count() == 0 || OutsideCanvas(AGeoInfo))
        return;
    const QRgb argb = GetTransparentColor(QColorToColor(FCanvas->brush().color()), Transparency);
    const QPolygon& p = GeometryToPixels(AGeoInfo);
    TPenBrushKeeper keep(FCanvas);
    FCanvas->setPen(Qt::NoPen);
    FCanvas->setBrush(QColor::fromRgba(argb));
    FCanvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    FCanvas->drawPolygon(p.constData(), int(p.size()), Qt::WindingFill);
}

// Every vertex gets the symbol; a style of ptNone draws nothing.
void TViewDrawer::DrawPoints(const TGeometry* GeoInfo, TPointStyle PointStyle)
{
    if (!FCanvas || !GeoInfo || PointStyle == ptNone)
        return;
    for (const TGeoPoint& v : *GeoInfo)
        DrawPoint(v.Pos(), PointStyle);
}

void TViewDrawer::DrawPoints(const TGeometry* GeoInfo, const QImage& PointImg)
{
    if (!FCanvas || !GeoInfo)
        return;
    for (const TGeoPoint& v : *GeoInfo)
        DrawPoint(v.Pos(), PointImg);
}

// FOneUnit must lie from 1 to 1000; every symbol's size is a multiple of it.
void TViewDrawer::DrawPoint(const TRPoint& APoint, TPointStyle APointStyle)
{
    if (!FCanvas || APointStyle == ptNone)
        return;
    const QPoint c = FView->ScalePointToView(APoint);
    if (!OnCanvasRange(c) || FOneUnit <= 0 || FOneUnit > 1000)
        return;
    // Every symbol lies within 6 units of its point.
    if (OutsideCanvas(QRect(c, c), 6 * FOneUnit + PenReach()))
        return;
    const int x = c.x(), y = c.y(), u = FOneUnit;
    // Only the styles that fill change the brush; the others leave the
    // painter's state alone (a plant draws thousands of symbols a frame).
    const bool fills = APointStyle != ptReceiver && APointStyle != ptStar;
    // Only styles that fill copy the brush, to write it back at the end; the others never touch
    // it.
    const QBrush brush = fills ? FCanvas->brush() : QBrush();
    const QColor penColour = FCanvas->pen().color();
    switch (APointStyle) {
    // A filled square of 2 units: with u = 1, DeviceRect(x - 1, y - 1, x + 1, y + 1) covers the 2
    // by 2 pixels from x - 1 to x.
    case ptPoint:
        FCanvas->setBrush(QBrush(penColour, Qt::SolidPattern));
        DeviceRect(x - u, y - u, x + u, y + u);
        break;
    case ptReceiver:
        DeviceEllipse(x - 3 * u, y - 3 * u, x + 4 * u, y + 4 * u);
        FCanvas->drawLine(x + 3 * u, y - 4 * u, x + 3 * u, y + 5 * u);
        FCanvas->fillRect(QRect(x, y, 1, 1), penColour);
        if (u > 1)
            DeviceRect(x - 1, y - 1, x + 1, y + 1);
        break;
    case ptStar: {
        // Drawn from the cached star image when the painter allows; otherwise as four lines.
        if (DrawCachedStar(x, y))
            break;
        const QLine star[4] = {{x - 5 * u, y, x + 6 * u, y},
                               {x - 4 * u, y - 4 * u, x + 5 * u, y + 5 * u},
                               {x - 4 * u, y + 4 * u, x + 5 * u, y - 5 * u},
                               {x, y - 5 * u, x, y + 6 * u}};
        FCanvas->drawLines(star, 4);
        break;
    }
    // The brush is cleared so the circle is an outline; it is written back at the end since this
    // style counts as filling.
    case ptCircle:
        FCanvas->setBrush(Qt::NoBrush);
        DeviceEllipse(x - 3 * u, y - 3 * u, x + 3 * u, y + 3 * u);
        break;
    case ptSquare:
        FCanvas->setBrush(QBrush(penColour, Qt::SolidPattern));
        DeviceRect(x - 3 * u, y - 3 * u, x + 3 * u, y + 3 * u);
        break;
    case ptTriangle: {
        FCanvas->setBrush(QBrush(penColour, Qt::SolidPattern));
        // The first vertex is repeated to close the outline.
        const QPoint t[4] = {{x, y - 3 * u}, {x - 4 * u, y + 2 * u}, {x + 4 * u, y + 2 * u}, {x, y - 3 * u}};
        FCanvas->drawPolygon(t, 4);
        break;
    }
    default:
        break;
    }
    if (fills)
        FCanvas->setBrush(brush);
}

// Returns false when the caller must draw the star as lines. The star is drawn once into FStar,
// centred at (o, o) with o = 5u + 1, and rebuilt only when the unit or the pen changes. Example: u
// = 1 gives o = 6 and a 14 by 14 image whose lines reach from 1 to 12.
bool TViewDrawer::DrawCachedStar(int X, int Y)
{
    // The copy gives the lines' pixels where both are drawn by the raster
    // engine without antialiasing, in whole pixels, with a pen of one colour
    // that covers what it paints.
    // Large units (a picture of many pixels per unit) are drawn as lines,
    // so that the kept image stays small.
    const int u = FOneUnit;
    if (u > 16)
        return false;
    const QPen& pen = FCanvas->pen();
    const QPaintEngine* engine = FCanvas->paintEngine();
    const QTransform& world = FCanvas->worldTransform();
    // A recording is painted by the raster engine.
    const bool bRaster = (engine && engine->type() == QPaintEngine::Raster) || TFrameRecording::Of(FCanvas);
    if (!bRaster || pen.style() != Qt::SolidLine || pen.widthF() > 1 ||
        pen.brush().style() != Qt::SolidPattern || !pen.brush().transform().isIdentity() || pen.color().alpha() != 255 ||
        FCanvas->compositionMode() != QPainter::CompositionMode_SourceOver ||
        FCanvas->testRenderHint(QPainter::Antialiasing) || FCanvas->viewTransformEnabled() ||
        world.type() > QTransform::TxTranslate || world.dx() != std::floor(world.dx()) ||
        world.dy() != std::floor(world.dy()))
        return false;
    const int o = 5 * u + 1;
    // A null image, a new unit or a different pen makes the image and its sprite again.
    if (FStar.isNull() || FStarUnit != u || FStarPen != pen) {
        FStar = QImage(o + 6 * u + 2, o + 6 * u + 2, QImage::Format_ARGB32_Premultiplied);
        if (FStar.isNull())
            return false;
        FStar.fill(Qt::transparent);
        QPainter p(&FStar);
        p.setPen(pen);
        const QLine star[4] = {{o - 5 * u, o, o + 6 * u, o},
                               {o - 4 * u, o - 4 * u, o + 5 * u, o + 5 * u},
                               {o - 4 * u, o + 4 * u, o + 5 * u, o - 5 * u},
                               {o, o - 5 * u, o, o + 6 * u}};
        p.drawLines(star, 4);
        FStarUnit = u;
        FStarPen = pen;
        // Its pixels are the pen's colour or transparent.
        TRasterSprite sprite;
        const QRgb colour = SpriteColour(pen.color());
        // When no sprite can be made from the image, FStarSprite stays empty and the image itself
        // is drawn below.
        const bool bKept = SpriteOfMarks(FStar, FStar.rect(), QPoint(0, 0), colour, colour, false, sprite);
        FStarSprite.reset();
        if (bKept) {
            auto store = std::make_shared<TSpriteStore>();
            store->Add(std::move(sprite));
            FStarSprite = std::move(store);
        }
    }
    TRasterTarget target;
    TFrameRecording* recording = nullptr;
    QPoint offset;
    // The sprite is used when it exists and the canvas takes sprites; otherwise the image is
    // drawn, which under the checks above gives the same pixels as the lines.
    if (FStarSprite && SpriteCanvas(target, recording, offset)) {
        const TRasterSprite& star = FStarSprite->Sprites.front();
        PutSprite(target, recording, QPoint(X - o, Y - o) + offset, &star, star.Box, FStarSprite, 0,
                  SpriteColour(pen.color()));
        return true;
    }
    FCanvas->drawImage(QPoint(X - o, Y - o), FStar);
    return true;
}

// Converts the picture to ARGB32 and makes every pixel equal to its top-left pixel fully
// transparent. The result is kept by the picture's cache key, so drawing the same picture many
// times converts it once.
const QImage& TViewDrawer::MaskedSymbol(const QImage& APicture)
{
    if (APicture.cacheKey() == FSymbolKey && !FSymbol.isNull())
        return FSymbol;
    FSymbolKey = APicture.cacheKey();
    FSymbol = APicture.convertToFormat(QImage::Format_ARGB32);
    if (FSymbol.isNull())
        return FSymbol;
    const QRgb key = FSymbol.pixel(0, 0);
    for (int j = 0; j < FSymbol.height(); ++j) {
        // In ARGB32 each pixel of a scan line is one QRgb.
        QRgb* line = reinterpret_cast<QRgb*>(FSymbol.scanLine(j));
        for (int i = 0; i < FSymbol.width(); ++i)
            if (line[i] == key)
                line[i] = 0;
    }
    return FSymbol;
}

// The image is centred on the point: a 15 pixel wide symbol starts 7 pixels left of it.
void TViewDrawer::DrawPoint(const TRPoint& APoint, const QImage& PointImg)
{
    if (!FCanvas || PointImg.isNull())
        return;
    const QImage& symbol = MaskedSymbol(PointImg);
    const QPoint c = FView->ScalePointToView(APoint);
    if (!OnCanvasRange(c))
        return;
    const QPoint at(c.x() - symbol.width() / 2, c.y() - symbol.height() / 2);
    if (OutsideCanvas(QRect(at, symbol.size()), 1))
        return;
    // Drawn with source-over whatever the painter's mode, then the mode is put back.
    const QPainter::CompositionMode mode = FCanvas->compositionMode();
    FCanvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    FCanvas->drawImage(at, symbol);
    FCanvas->setCompositionMode(mode);
}

// Black squares under NotSourceXorDestination invert the pixels below; drawing the same marks
// again inverts them back. DeviceRect fills each pixel once here, which keeps that reversal exact.
void TViewDrawer::MarkObject(const TGeometry* GeoInfo)
{
    if (!FCanvas || !GeoInfo)
        return;
    TPenBrushKeeper keep(FCanvas);
    FCanvas->setPen(QPen(Qt::black));
    FCanvas->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    DrawPoints(GeoInfo, ptSquare);
}

void TViewDrawer::MarkObject(const TGeometry* GeoInfo, const QImage& MarkedImg)
{
    DrawPoints(GeoInfo, MarkedImg);
}

// The radius is scaled and rounded to pixels; PixelAdd keeps the ellipse's edges within the int
// range.
void TViewDrawer::DrawCircle(const TRPoint& ACenter, double ARadius)
{
    if (!FCanvas)
        return;
    const int r = RoundToInt(FView->ScaleWorldDistToView(ARadius));
    const QPoint c = FView->ScalePointToView(ACenter);
    // The absolute radius without negating INT_MIN; culling happens only when centre and radius
    // are in range, otherwise the circle is drawn.
    const int a = r < 0 ? -std::max(r, -INT_MAX) : r;
    if (OnCanvasRange(c) && a < FarPixel &&
        OutsideCanvas(QRect(QPoint(c.x() - a, c.y() - a), QPoint(c.x() + a, c.y() + a)), PenReach()))
        return;
    DeviceEllipse(PixelAdd(c.x(), -double(r)), PixelAdd(c.y(), -double(r)), PixelAdd(c.x(), r), PixelAdd(c.y(), r));
}

// Moves the anchor P to the top-left corner of a text of W by H pixels turned by Angle tenths of a
// degree: along the text by none, half or all of W, then across it by none, half or all of H,
// rounding half-even after each move. Example: Angle 0, W 40, H 12, laCenter moves P by (-20, -6);
// Angle 900 with laRightBottom adds 40 to y and takes 12 from x.
QPoint TViewDrawer::AlignLabelPoint(QPoint P, int W, int H, TLabelAlignment Alignment, int Angle)
{
    // Most labels are level: their cosine and sine (exactly 1 and 0)
    // without computing them.
    const double a = Angle * 0.1;
    const double c = Angle == 0 ? 1.0 : CosDeg(a), s = Angle == 0 ? 0.0 : SinDeg(a);
    double x = P.x(), y = P.y();
    double along = 0;
    switch (Alignment) {
    case laCenter:
    case laCenterBottom:
    case laCenterTop:
        along = 0.5;
        break;
    case laRightBottom:
    case laRightTop:
    case laRightCenter:
        along = 1;
        break;
    default:
        break;
    }
    if (along != 0) {
        x = RoundHalfEven(x - W * c * along);
        y = RoundHalfEven(y + W * s * along);
    }
    double across = 0;
    switch (Alignment) {
    case laLeftBottom:
    case laRightBottom:
    case laCenterBottom:
        across = 1;
        break;
    case laCenter:
    case laLeftCenter:
    case laRightCenter:
        across = 0.5;
        break;
    default:
        break;
    }
    if (across != 0) {
        x = RoundHalfEven(x - H * s * across);
        y = RoundHalfEven(y - H * c * across);
    }
    return {ClampToInt(x), ClampToInt(y)};
}

namespace {
// Texts kept at most over all fonts; the cache starts again beyond it.
constexpr qsizetype MaxLaidOutTexts = 20000;
// Fonts whose texts are kept at once; the one unused longest goes first.
constexpr std::size_t MaxLaidOutFonts = 8;
}  // namespace

// Selects the cache entry for the painter's font and the device's logical dpi, creating it and
// measuring its height and ascents once. At most 8 entries are kept; when full the one used
// longest ago goes, its texts leave the count, and the slot list is cleared because slots point
// into it. Each call marks the entry as just used.
void TViewDrawer::UseCanvasFont()
{
    const QFont& font = FCanvas->font();
    // A font given in points has more pixels on a finer device.
    const QPaintDevice* device = FCanvas->device();
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    const auto Matches = [&](const TFontTexts& f) { return f.DpiX == dpiX && f.DpiY == dpiY && f.Font == font; };
    if (!FFont || !Matches(*FFont)) {
        FFont = nullptr;
        for (const std::unique_ptr<TFontTexts>& f : FFontTexts)
            if (Matches(*f)) {
                FFont = f.get();
                break;
            }
        if (!FFont) {
            if (FFontTexts.size() >= MaxLaidOutFonts) {
                const auto oldest =
                    std::min_element(FFontTexts.begin(), FFontTexts.end(),
                                     [](const auto& a, const auto& b) { return a->LastUse < b->LastUse; });
                FLaidOutCount -= qsizetype((*oldest)->Texts.size());
                FFontTexts.erase(oldest);
                // Slots hold pointers into the removed entry's texts, so they must not be used
                // again.
                ForgetTextSlots();
            }
            auto f = std::make_unique<TFontTexts>();
            f->Font = font;
            f->DpiX = dpiX;
            f->DpiY = dpiY;
            const QFontMetrics fm = FCanvas->fontMetrics();
            f->Height = fm.height();
            f->Ascent = fm.ascent();
            // The fractional ascent places glyph runs exactly, while the rounded ascent places
            // plain text.
            f->AscentF = QFontMetricsF(font, device).ascent();
            FFont = f.get();
            FFontTexts.push_back(std::move(f));
        }
        FTextHeight = FFont->Height;
        FTextAscent = FFont->Ascent;
    }
    FFont->LastUse = ++FFontUses;
}

void TViewDrawer::ForgetTextSlots()
{
    FTextSlots.clear();
    FNextSlot = 0;
}

// Returns the laid-out form of AText in the current font. Redraws tend to draw the same texts in
// the same order, so the slot at FNextSlot is checked first, comparing shared character data by
// pointer before comparing text. A miss looks the text up in the font's map and creates it there;
// at 20000 texts every font's texts and all slots are cleared first. The slot sequence then
// records the result.
TViewDrawer::TLaidOutText& TViewDrawer::LaidOut(const QString& AText)
{
    // Texts that share their characters are equal: a string's characters
    // are not changed while another string shares them (the slot's does).
    if (FNextSlot < FTextSlots.size()) {
        TTextSlot& slot = FTextSlots[FNextSlot];
        if (slot.Font == FFont &&
            ((slot.Text.constData() == AText.constData() && slot.Text.size() == AText.size()) || slot.Text == AText)) {
            ++FNextSlot;
            return *slot.Laid;
        }
    }
    TLaidOutText* laid = nullptr;
    auto it = FFont->Texts.find(AText);
    if (it != FFont->Texts.end())
        laid = &it->second;
    else {
        if (FLaidOutCount >= MaxLaidOutTexts) {
            for (const std::unique_ptr<TFontTexts>& f : FFontTexts)
                f->Texts.clear();
            FLaidOutCount = 0;
            ForgetTextSlots();
        }
        TLaidOutText t;
        t.Text = TLaidOutLine::Prepared(AText, FFont->Font);
        // The extra pixel is part of the width used for alignment and culling boxes.
        t.Width = FCanvas->fontMetrics().horizontalAdvance(AText) + 1;
        ++FLaidOutCount;
        laid = &FFont->Texts.emplace(AText, std::move(t)).first->second;
    }
    // A drawer that is not given a new canvas for each redraw starts again
    // at the first slot once it has as many as texts may be kept.
    if (FNextSlot >= std::size_t(MaxLaidOutTexts))
        FNextSlot = 0;
    TTextSlot slot{FFont, AText, laid};
    if (FNextSlot < FTextSlots.size())
        FTextSlots[FNextSlot] = std::move(slot);
    else
        FTextSlots.push_back(std::move(slot));
    ++FNextSlot;
    return *laid;
}

// True only when the text surely lies far off the device, judged without laying it out. Example:
// 10 characters of height 15 give a reach of 2 × (10 × 8 × 15 + 2 × 15) + 15 + 2 = 2477 pixels
// around P. Long texts, tabs, odd heights or points out of range answer false, and the text is
// then laid out and drawn.
bool TViewDrawer::FarOutsideCanvas(QPoint P, const QString& AText) const
{
    // Without laying the text out: no character advances more than eight
    // line heights, and the text's box lies within its width and two line
    // heights of its anchor however it is aligned and turned. Tabs go to tab
    // stops and are not bounded so.
    const qsizetype n = AText.size();
    if (n > 4096 || FTextHeight <= 0 || FTextHeight > 100000 || !OnCanvasRange(P) ||
        AText.contains(QLatin1Char('\t')))
        return false;
    const qint64 reach = 2 * (n * 8 * qint64(FTextHeight) + 2 * qint64(FTextHeight)) + FTextHeight + 2;
    return reach < FarPixel && OutsideCanvas(QRect(P, P), int(reach));
}

// Culled by the text's box, then drawn as a sprite when possible, else added to a recording as
// static text with its box grown by a line height, else drawn as static text by the painter.
void TViewDrawer::DrawTextTopLeft(QPoint P, TLaidOutText& AText, const QString& AString)
{
    // Glyphs may reach out of the text's box by part of a line height.
    if (OnCanvasRange(P) && OutsideCanvas(QRect(P.x(), P.y(), AText.Width, FTextHeight), FTextHeight + 2))
        return;
    if (OnCanvasRange(P) && DrawTextSprite(P, AText))
        return;
    // A static text is placed by the top-left corner of its line, whose
    // baseline lies the font's ascent below it.
    if (TFrameRecording* recording = TFrameRecording::Of(FCanvas)) {
        const int h = FTextHeight + 2;
        recording->AddStaticText(FCanvas, P, AText.Text, AString, FFont->Font,
                                 QRectF(P.x() - h, P.y() - h, AText.Width + 2.0 * h, FTextHeight + 2.0 * h));
        return;
    }
    FCanvas->drawStaticText(P, AText.Text);
}

// With FTextBaseline set, P is taken as the baseline and raised by the ascent to the text's top.
void TViewDrawer::TextOut(QPoint P, const QString& AText)
{
    UseCanvasFont();
    if (FarOutsideCanvas(P, AText))
        return;
    DrawTextTopLeft(FTextBaseline ? QPoint(P.x(), PixelAdd(P.y(), -double(FTextAscent))) : P, LaidOut(AText), AText);
}

// Angle is in tenths of a degree and P is the anchor named by Alignment. bBaselineSwitch set drops
// the baseline shift even when FTextBaseline is on. Whole turns go through DrawTextTopLeft and so
// may use sprites; any other angle draws with a turned painter.
void TViewDrawer::TextOutRotated(QPoint P, TLabelAlignment Alignment, int Angle, const QString& AText,
                                 bool bBaselineSwitch)
{
    UseCanvasFont();
    if (FarOutsideCanvas(P, AText))
        return;
    TLaidOutText& t = LaidOut(AText);
    P = AlignLabelPoint(P, t.Width, FTextHeight, Alignment, Angle);
    const int dy = FTextBaseline && !bBaselineSwitch ? -FTextAscent : 0;
    if (Angle % 3600 == 0) {
        DrawTextTopLeft(QPoint(P.x(), PixelAdd(P.y(), dy)), t, AText);
        return;
    }
    // The text turns about its top-left corner, counter-clockwise on the
    // screen (pixel y grows downwards).
    QTransform turn;
    turn.translate(P.x(), P.y());
    turn.rotate(-Angle * 0.1);
    // The turned box is used to cull only when all its edges lie within FarPixel; otherwise the
    // text is drawn.
    const QRectF box = turn.mapRect(QRectF(0, dy, t.Width, FTextHeight));
    if (std::abs(box.left()) < FarPixel && std::abs(box.right()) < FarPixel && std::abs(box.top()) < FarPixel &&
        std::abs(box.bottom()) < FarPixel && OutsideCanvas(box.toAlignedRect(), FTextHeight + 2))
        return;
    // Glyph runs for one line of text without lines of the font: a line
    // break, tab, separator, underline, overline or strike-out is drawn as
    // plain text draws it.
    if (!t.RunsMade) {
        t.RunsMade = true;
        t.Runs = TLaidOutLine::LineRuns(AText, FFont->Font, FCanvas->device());
    }
    // The painter is turned so the text is drawn at the origin; the saved transform is put back
    // afterwards.
    const QTransform old = FCanvas->worldTransform();
    FCanvas->translate(P);
    FCanvas->rotate(-Angle * 0.1);
    // Only a raster canvas draws glyph runs as it draws text; pages and
    // pictures (printing, export) keep the text itself.
    const QPaintEngine* engine = FCanvas->paintEngine();
    TFrameRecording* recording = TFrameRecording::Of(FCanvas);
    if (!t.Runs.isEmpty() && recording) {
        // Painted by the raster engine.
        const int h = FTextHeight + 2;
        recording->AddGlyphRuns(FCanvas, QPointF(0, dy + FTextAscent - FFont->AscentF), t.Runs, AText, FFont->Font,
                                QRectF(-h, dy - h, t.Width + 2.0 * h, FTextHeight + 2.0 * h));
    } else if (t.Runs.isEmpty() || !engine || engine->type() != QPaintEngine::Raster) {
        // drawText places its baseline at y, hence the rounded ascent is added to the top.
        FCanvas->drawText(0, dy + FTextAscent, AText);
    } else {
        // The runs are placed by the exact ascent, plain text by the rounded
        // one.
        const QPointF at(0, dy + FTextAscent - FFont->AscentF);
        for (const QGlyphRun& run : t.Runs)
            FCanvas->drawGlyphRun(at, run);
    }
    FCanvas->setWorldTransform(old);
}

// The text is drawn with a white, transparent background; FPrinting is passed as the baseline
// switch.
void TViewDrawer::DrawLabel(const TRPoint& APoint, const QString& ALabel, TLabelAlignment Alignment, int Angle)
{
    if (!FCanvas)
        return;
    TTextBackground background(FCanvas);
    TextOutRotated(FView->ScalePointToView(APoint), Alignment, Angle, ALabel, FPrinting);
}

// Draws in Arial of 8 points with a black pen, 3 units right of and 13 units above the point; the
// font and pen are set back by hand afterwards.
void TViewDrawer::DrawLabel(const TRPoint& APoint, const QString& ALabel)
{
    if (!FCanvas)
        return;
    const QFont font = FCanvas->font();
    const QPen pen = FCanvas->pen();
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(8);
    FCanvas->setFont(arial);
    FCanvas->setPen(QPen(Qt::black));
    {
        TTextBackground background(FCanvas);
        const QPoint c = FView->ScalePointToView(APoint);
        TextOut(QPoint(PixelAdd(c.x(), 3.0 * FOneUnit), PixelAdd(c.y(), -13.0 * FOneUnit)), ALabel);
    }
    FCanvas->setFont(font);
    FCanvas->setPen(pen);
}

namespace {

// Angle of a segment in degrees for a label along it: arctan(dy/dx), plus
// 360 when it runs down to the right; a vertical one gives 90 going up, 0
// going down.
double SegmentLabelAngle(double dx, double dy)
{
    // Example: dx = 1, dy = -1 gives -45 + 360 = 315; dx = -1, dy = 1 gives -45, left as it is.
    if (dx == 0)
        return dy > 0 ? 90 : 0;
    double a = ArcTanDeg(dy / dx);
    if (dy < 0 && dx > 0)
        a += 360;
    return a;
}

}  // namespace

// Places one label by the geometry's shape: beside a point, along a line at vertices or halfway,
// along the longer side of a rectangle, or centred on a polygon's bounds. Empty labels and
// geometries without vertices draw nothing.
void TViewDrawer::DrawLabel(const TGeometry* GeoInfo, const QString& ALabel, TLabelAlignment Alignment,
                            TGeometryLabelPosition LineLabelPos)
{
    if (!FCanvas || !GeoInfo || ALabel.isEmpty() || GeoInfo->Count() == 0)
        return;
    TTextBackground background(FCanvas);
    const int u = FOneUnit;
    const int n = GeoInfo->Count();
    switch (GeoInfo->Shape()) {
    case gsPoint: {
        const QPoint c = FView->ScalePointToView(GeoInfo->GetPoint(0).Pos());
        // A label holding U+00FF is split there: the part before goes above the point, the part
        // after, at most 255 characters, below it.
        const qsizetype split = ALabel.indexOf(QChar(0x00FF));
        if (split >= 0) {
            TextOut(QPoint(PixelAdd(c.x(), 3.0 * u), PixelAdd(c.y(), (FPrinting ? -16.0 : -13.0) * u)),
                    ALabel.left(split));
            TextOut(QPoint(PixelAdd(c.x(), 3.0 * u), PixelAdd(c.y(), 3.0 * u)), ALabel.mid(split + 1, 255));
            break;
        }
        // The alignment names where the text lies from the point.
        TLabelAlignment a = Alignment;
        // The alignment names the text's side of the point, so the anchor is the text's opposite
        // corner: text to the left and below is anchored at its right-top corner.
        switch (Alignment) {
        case laLeftBottom:
            a = laRightTop;
            break;
        case laRightTop:
            a = laLeftBottom;
            break;
        case laLeftTop:
            a = laRightBottom;
            break;
        case laRightBottom:
            a = laLeftTop;
            break;
        default:
            break;
        }
        TextOutRotated(c, a, 0, ALabel, FPrinting);
        break;
    }
    case gsLine:
    case gsPolyline: {
        if (n < 2)
            break;
        // A label at vertex i, along the segment to the next vertex (for the
        // last one from the previous vertex).
        auto atVertex = [&](int i) {
            const TRPoint p = GeoInfo->GetPoint(i).Pos();
            const TRPoint a = GeoInfo->GetPoint(i < n - 1 ? i : i - 1).Pos();
            const TRPoint b = GeoInfo->GetPoint(i < n - 1 ? i + 1 : i).Pos();
            const double dx = b.x - a.x, dy = b.y - a.y;
            // A segment running leftwards anchors the text at its right end, else at its left end;
            // the angle is passed in tenths of a degree.
            TextOutRotated(FView->ScalePointToView(p), dx < 0 ? laRightBottom : laLeftBottom,
                           RoundToInt(SegmentLabelAngle(dx, dy) * 10), ALabel, FPrinting);
        };
        switch (LineLabelPos) {
        case glpHalfway: {
            int next = -1;
            // next is taken as the index of the vertex after the halfway point; a value outside 1
            // to n - 1 falls back to the first segment, whose direction then turns the label.
            const TGeoPoint p = GeoInfo->GetPointAtDistFromFirstVertex(GeoInfo->Length() / 2, next);
            if (next < 1 || next >= n)
                next = 1;
            const TRPoint a = GeoInfo->GetPoint(next - 1).Pos();
            const TRPoint b = GeoInfo->GetPoint(next).Pos();
            TextOutRotated(FView->ScalePointToView(p.Pos()), laCenterBottom,
                           RoundToInt(SegmentLabelAngle(b.x - a.x, b.y - a.y) * 10), ALabel, FPrinting);
            break;
        }
        case glpFirstNode:
            atVertex(0);
            break;
        case glpLastNode:
            atVertex(n - 1);
            break;
        case glpFirstAndLastNode:
            atVertex(0);
            atVertex(n - 1);
            break;
        case glpEveryNode:
            for (int i = 0; i < n; ++i)
                atVertex(i);
            break;
        }
        break;
    }
    case gsRectangle: {
        if (n != 4)
            break;
        const TRPoint v0 = GeoInfo->GetPoint(0).Pos(), v1 = GeoInfo->GetPoint(1).Pos();
        const TRPoint v2 = GeoInfo->GetPoint(2).Pos(), v3 = GeoInfo->GetPoint(3).Pos();
        // Along the longer side, turned to read from left to right within 45
        // degrees of the horizontal.
        double dx = v1.x - v0.x, dy = v1.y - v0.y;
        if (v0.DistanceTo(v1) < v1.DistanceTo(v2)) {
            dx = v2.x - v1.x;
            dy = v2.y - v1.y;
        }
        // A side steeper than 45 degrees is turned by a right angle: a side of (0, 10) becomes
        // (10, 0) and the label lies level.
        if (std::fabs(dy) > std::fabs(dx)) {
            const double t = dx;
            dx = dy;
            dy = -t;
        }
        // Flipping both signs keeps the same line but makes it read from left to right.
        if (dx < 0) {
            dx = -dx;
            dy = -dy;
        }
        const int angle = RoundToInt(SegmentLabelAngle(dx, dy) * 10);
        // After sorting by x the first two corners are the leftmost and the last two the
        // rightmost; lower and upper pick the one of smaller or larger y. Other alignments keep
        // the centre of the diagonal from v0 to v2.
        TRPoint sorted[4] = {v0, v1, v2, v3};
        std::sort(std::begin(sorted), std::end(sorted), [](const TRPoint& a, const TRPoint& b) { return a.x < b.x; });
        auto lower = [](const TRPoint& a, const TRPoint& b) { return a.y <= b.y ? a : b; };
        auto upper = [](const TRPoint& a, const TRPoint& b) { return a.y > b.y ? a : b; };
        TRPoint anchor{(v0.x + v2.x) / 2, (v0.y + v2.y) / 2};
        switch (Alignment) {
        case laLeftBottom:
            anchor = lower(sorted[0], sorted[1]);
            break;
        case laLeftTop:
            anchor = upper(sorted[0], sorted[1]);
            break;
        case laRightBottom:
            anchor = lower(sorted[2], sorted[3]);
            break;
        case laRightTop:
            anchor = upper(sorted[2], sorted[3]);
            break;
        default:
            break;
        }
        TextOutRotated(FView->ScalePointToView(anchor), Alignment, angle, ALabel, FPrinting);
        break;
    }
    case gsPolygon: {
        const QPoint c = FView->ScalePointToView(GeoInfo->Bounds().Center());
        // The font is set first, since the far test and the width come from it; the text is
        // centred by half its width less one.
        UseCanvasFont();
        if (FarOutsideCanvas(c, ALabel))
            break;
        TextOut(QPoint(PixelAdd(c.x(), -0.5 * (LaidOut(ALabel).Width - 1)), c.y()), ALabel);
        break;
    }
    default:
        break;
    }
}

// Node numbers start at 1 and sit 5 pixels right of each vertex. Other label types print the
// ground level, the relative height or both with two decimals, or "<-->" when the ground level is
// invalid; rectangles and polygons get one label, from the first vertex, at their bounds' centre.
void TViewDrawer::DrawGeometryLabels(const TGeometry* AGeoInfo, TGeometryLabelType LabelType)
{
    if (!FCanvas || !AGeoInfo || AGeoInfo->Count() == 0)
        return;
    TTextBackground background(FCanvas);
    const int n = AGeoInfo->Count();
    if (LabelType == gltNodeNr) {
        for (int i = 0; i < n; ++i) {
            const QPoint c = FView->ScalePointToView(AGeoInfo->GetPoint(i).Pos());
            TextOutRotated(QPoint(PixelAdd(c.x(), 5), c.y()), laLeftBottom, 0, QString::number(i + 1), false);
        }
        return;
    }
    const bool valid = AGeoInfo->GroundLevelValid();
    auto text = [&](int i) {
        if (!valid)
            return QStringLiteral("<-->");
        const TGeoPoint p = AGeoInfo->GetPoint(i);
        switch (LabelType) {
        case gltGround:
            return FloatToStrDigits(p.g, 2);
        case gltHeight:
            return FloatToStrDigits(p.GetHeightRelative(), 2);
        default:
            return FloatToStrDigits(p.g, 2) + QLatin1Char('/') + FloatToStrDigits(p.GetHeightRelative(), 2);
        }
    };
    switch (AGeoInfo->Shape()) {
    case gsRectangle:
    case gsPolygon:
        TextOutRotated(FView->ScalePointToView(AGeoInfo->Bounds().Center()), laCenter, 0, text(0), false);
        break;
    case gsPoint:
    case gsLine:
    case gsPolyline:
        for (int i = 0; i < n; ++i)
            TextOutRotated(FView->ScalePointToView(AGeoInfo->GetPoint(i).Pos()), laLeftBottom, 0, text(i), false);
        break;
    default:
        break;
    }
}

void TViewDrawer::DrawGraphic(const TRRect& Rect, const QImage& Graphic)
{
    if (!FCanvas || Graphic.isNull())
        return;
    // The image is stretched into the pixel rectangle of Rect.
    const QRect r = FView->ScaleRectToView(Rect);
    // Edges to a pixel rectangle: right and bottom exclusive.
    FCanvas->drawImage(QRectF(r.left(), r.top(), double(r.right()) - r.left(), double(r.bottom()) - r.top()),
                       Graphic);
}

void TViewDrawer::DrawLine(const TRPoint& Point1, const TRPoint& Point2)
{
    if (!FCanvas)
        return;
    const QPoint a = FView->ScalePointToView(Point1), b = FView->ScalePointToView(Point2);
    // Culling is tried only when both ends are in range; otherwise the line is drawn.
    if (OnCanvasRange(a) && OnCanvasRange(b) &&
        OutsideCanvas(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                            QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))),
                      PenReach()))
        return;
    FCanvas->drawLine(a, b);
}

void TViewDrawer::DrawRect(const TRPoint& Point1, const TRPoint& Point2)
{
    if (!FCanvas)
        return;
    const QPoint a = FView->ScalePointToView(Point1), b = FView->ScalePointToView(Point2);
    // The corners are included, so 1 is added for DeviceRect's exclusive edges: corners (10, 10)
    // and (20, 20) give DeviceRect(10, 10, 21, 21), covering pixels 10 to 20.
    DeviceRect(std::min(a.x(), b.x()), std::min(a.y(), b.y()), PixelAdd(std::max(a.x(), b.x()), 1),
               PixelAdd(std::max(a.y(), b.y()), 1));
}

// Angles are whole degrees counted from the positive x axis with y taken upwards, hence the minus
// on the sines. Equal angles draw nothing, and an arc whose ends meet in one pixel is drawn as
// that pixel.
void TViewDrawer::DrawArc(const TRPoint& ACenter, double ARadius, int AStartAngle, int AStopAngle)
{
    if (!FCanvas || AStartAngle == AStopAngle)
        return;
    const int r = RoundToInt(FView->ScaleWorldDistToView(ARadius));
    const QPoint c = FView->ScalePointToView(ACenter);
    if (2.0 * c.x() > 32767 || 2.0 * c.y() > 32767 || !OnCanvasRange(c) || std::abs(r) >= FarPixel)
        return;
    const QPoint s(PixelAdd(c.x(), std::trunc(r * CosDeg(AStartAngle))),
                   PixelAdd(c.y(), -std::trunc(r * SinDeg(AStartAngle))));
    const QPoint e(PixelAdd(c.x(), std::trunc(r * CosDeg(AStopAngle))),
                   PixelAdd(c.y(), -std::trunc(r * SinDeg(AStopAngle))));
    if (s == e) {
        FCanvas->drawLine(s, e);
        return;
    }
    // Example: start 350, stop 10 gives -340, so 20 degrees; start 10, stop 370 gives 0, so a full
    // 360. QPainter takes angles in sixteenths of a degree.
    int span = (AStopAngle - AStartAngle) % 360;
    if (span <= 0)
        span += 360;
    FCanvas->drawArc(QRect(c.x() - r, c.y() - r, 2 * r - 1, 2 * r - 1), (AStartAngle % 360) * 16, span * 16);
}

// The head is centred on the pixel midpoint of A and B, with its tip 5 pixels ahead of it along
// the direction, its base 10 pixels behind the tip and its base corners 5 pixels to either side;
// pixel y is opposite to the sine's sign.
void TViewDrawer::DrawArrow(const TRPoint& A, const TRPoint& B)
{
    const double a = std::atan2(B.y - A.y, B.x - A.x);
    const double c = std::cos(a), s = std::sin(a);
    const QPoint m = FView->ScalePointToView({(A.x + B.x) / 2, (A.y + B.y) / 2});
    if (!OnCanvasRange(m))
        return;
    const QPoint t(m.x() + RoundToInt(5 * c), m.y() - RoundToInt(5 * s));
    const QPoint b(t.x() - RoundToInt(10 * c), t.y() + RoundToInt(10 * s));
    const QPoint head[3] = {t, {b.x() + RoundToInt(5 * s), b.y() + RoundToInt(5 * c)},
                            {b.x() - RoundToInt(5 * s), b.y() - RoundToInt(5 * c)}};
    FCanvas->drawPolygon(head, 3);
}

// Arrows are filled black without a pen under NotSourceXorDestination, so drawing them again
// removes them. Polygons also get the closing edge; rectangles get arrows on the sides from vertex
// 0 to 1 and from 3 to 2.
void TViewDrawer::DrawArrows(const TGeometry* GeoInfo)
{
    if (!FCanvas || !GeoInfo)
        return;
    const int n = GeoInfo->Count();
    TPenBrushKeeper keep(FCanvas);
    FCanvas->setPen(Qt::NoPen);
    FCanvas->setBrush(QBrush(Qt::black, Qt::SolidPattern));
    FCanvas->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    auto arrow = [&](int i, int j) { DrawArrow(GeoInfo->GetPoint(i).Pos(), GeoInfo->GetPoint(j).Pos()); };
    switch (GeoInfo->Shape()) {
    case gsLine:
    case gsPolyline:
        for (int i = 0; i + 1 < n; ++i)
            arrow(i, i + 1);
        break;
    case gsPolygon:
        for (int i = 0; i + 1 < n; ++i)
            arrow(i, i + 1);
        if (n > 1)
            arrow(n - 1, 0);
        break;
    case gsRectangle:
        if (n >= 4) {
            arrow(0, 1);
            arrow(3, 2);
        }
        break;
    default:
        break;
    }
}

// Circles the first vertex of a closed geometry, windows excepted, with a one-pixel black pen
// under the same inverting mode, so it can be removed by drawing it again.
void TViewDrawer::MarkFirstPoint(const TGeometry* GeoInfo)
{
    if (!FCanvas || !GeoInfo || GeoInfo->Count() == 0 || !GeoInfo->Closed() || GeoInfo->Shape() == gsWindow)
        return;
    TPenBrushKeeper keep(FCanvas);
    FCanvas->setPen(QPen(Qt::black, 1, Qt::SolidLine));
    FCanvas->setBrush(Qt::NoBrush);
    FCanvas->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    const QPoint c = FView->ScalePointToView(GeoInfo->GetPoint(0).Pos());
    if (!OnCanvasRange(c))
        return;
    // DeviceEllipse(c - 7, c + 7) gives a 13 by 13 pixel circle centred on the vertex.
    DeviceEllipse(c.x() - 7, c.y() - 7, c.x() + 7, c.y() + 7);
}

// Converts the point's pixel position to thousandths of a millimetre on the device: x × 1000 ×
// widthMM / width. Example: a device 800 pixels and 200 mm wide maps x = 400 to 100000. Without a
// device or with an empty one the result is (0, 0).
QPoint TViewDrawer::WorldToMM(const TRPoint& APoint) const
{
    const QPoint p = FView->ScalePointToView(APoint);
    const QPaintDevice* d = FCanvas ? FCanvas->device() : nullptr;
    if (!d || d->width() <= 0 || d->height() <= 0)
        return {};
    return {ClampToInt(double(qint64(p.x()) * 1000 * d->widthMM() / d->width())),
            ClampToInt(double(qint64(p.y()) * 1000 * d->heightMM() / d->height()))};
}

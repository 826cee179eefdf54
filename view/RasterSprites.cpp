/*
 * Speeds up painting by keeping the pixels of small aliased shapes and short text lines as
 * sprites. A sprite is a list of horizontal runs relative to an anchor, each of fill, of pen or of
 * glyph coverages, which PaintSprite writes straight into a 32-bit raster image in any colour.
 * Shapes are drawn once on a scratch picture in two mark colours and read back by SpriteOfMarks;
 * glyphs are drawn white on black, and their red values are kept as coverage. TShapeSprites keys
 * shapes by style and point offsets and captures a shape only when it is seen again. TTextSprites
 * assembles text from cached glyphs and keeps a sprite only when painting it matches the painter's
 * own drawing byte for byte. Sprites live in a TSpriteStore that is replaced, not emptied, when it
 * grows too large.
 */
#include "view/RasterSprites.h"

#include "view/FrameRecording.h"

#include <QGlyphRun>
#include <QPaintEngine>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// x's four channels times a / 255, each rounded to the nearest.
inline quint32 ChannelsTimes(quint32 x, quint32 a)
{
    // Spreads the channels into 16-bit lanes, bytes 0 and 2 in the low half and bytes 1 and 3 in
    // the high half, so each channel times a, at most 255 * 255, stays within its lane.
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    // Adding t / 256 and a half before the shift divides each lane by 255 with rounding: channel
    // 200 times 128 is 25600, and (25600 + 100 + 128) >> 8 = 100, the nearest to 100.39.
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    // The high lanes shift down by 24, back to bytes 1 and 3.
    return quint32(t) | quint32(t >> 24);
}

// The opaque pen's colour times each coverage: a glyph's pixel of coverage
// c becomes Over[c] + the pixel times (255 - c) / 255 (the pen over the
// pixel by the coverage; unchanged at 0, the pen at 255). Made for the last
// colour asked for on each thread.
const quint32* PenTimesCoverage(quint32 APen)
{
    // Thread-local, so painting on several threads never shares a table while it is being rebuilt.
    thread_local quint32 table[256];
    thread_local quint32 pen = 0;
    thread_local bool made = false;
    // The 256 products are rebuilt only when the pen changes, so a text painted in one colour
    // costs one build.
    if (!made || pen != APen) {
        for (quint32 c = 0; c < 256; ++c)
            table[c] = ChannelsTimes(APen, c);
        pen = APen;
        made = true;
    }
    return table;
}

// Shapes larger than this each way, and glyphs of larger fonts, are left
// to the painter.
constexpr int MaxShapeSide = 2048;
constexpr qreal MaxGlyphPixels = 128;
// Beyond this many kept pixels or shapes all are forgotten (between calls).
constexpr std::size_t MaxStoreBytes = std::size_t(48) << 20;
constexpr std::size_t MaxShapes = 100000;
constexpr qsizetype MaxGlyphs = 20000;

// A new store, shared.
void NewStore(std::shared_ptr<TSpriteStore>& AStore, std::shared_ptr<const TSpriteStore>& AShared)
{
    AStore = std::make_shared<TSpriteStore>();
    AShared = AStore;
}

// The colours a shape is drawn in to tell its pixels apart.
constexpr QRgb MarkFill = 0xff0000ff;
// Both marks differ from each other and from 0, the value the shape scratch picture is cleared to,
// so every pixel read back is empty, fill or pen.
constexpr QRgb MarkPen = 0xffff0000;

bool Opaque(const QColor& AColour)
{
    // Extended-RGB colours are refused too, as their components may lie outside what 8-bit
    // channels hold.
    return AColour.alpha() == 255 && AColour.spec() != QColor::ExtendedRgb;
}

}  // namespace

// --- TSpriteStore -------------------------------------------------------------

TRasterSprite& TSpriteStore::Add(TRasterSprite&& ASprite)
{
    // Shrinking first brings the sizes counted in Bytes close to the storage the sprite keeps;
    // callers compare Bytes with MaxStoreBytes.
    ASprite.Runs.shrink_to_fit();
    ASprite.Coverage.shrink_to_fit();
    Bytes += sizeof(TRasterSprite) + ASprite.Runs.size() * sizeof(TRasterSprite::TRun) + ASprite.Coverage.size();
    Sprites.push_back(std::move(ASprite));
    return Sprites.back();
}

// --- SpriteOfMarks ---------------------------------------------------------------

bool SpriteOfMarks(const QImage& AImage, const QRect& ARect, QPoint AAnchor, QRgb AFillMark, QRgb APenMark,
                   bool AEdgesEmpty, TRasterSprite& ASprite)
{
    const QRect r = ARect & AImage.rect();
    // The rectangle must lie wholly inside a 32-bit image, since each pixel is read as one QRgb.
    if (r != ARect || AImage.depth() != 32)
        return false;
    QRect box;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(AImage.constScanLine(y));
        int x = r.left();
        while (x <= r.right()) {
            const QRgb v = line[x];
            if (v == 0) {
                ++x;
                continue;
            }
            // Any other colour, such as a blended pixel, refuses the sprite; with AEdgesEmpty, a
            // mark on the left, top or bottom edge means the shape may reach beyond the rectangle.
            if ((v != AFillMark && v != APenMark) ||
                (AEdgesEmpty && (x == r.left() || y == r.top() || y == r.bottom())))
                return false;
            // A run is the longest stretch of one mark, so fill and pen pixels end up in separate
            // runs.
            int e = x + 1;
            while (e <= r.right() && line[e] == v)
                ++e;
            // The right edge is tested here, where a run that reaches it ends.
            if (AEdgesEmpty && e > r.right())
                return false;
            // Example: pixels 3 to 6 of row 5 with anchor (2, 2) give Dx 1, Dy 3, Length 4; the
            // coverage offset is unused by fill and pen runs.
            ASprite.Runs.push_back({x - AAnchor.x(), y - AAnchor.y(), e - x,
                                    v == APenMark ? TRasterSprite::Pen : TRasterSprite::Fill, 0});
            box |= QRect(x, y, e - x, 1);
            x = e;
        }
    }
    // With no runs, the box stays null.
    ASprite.Box = box.translated(-AAnchor);
    return true;
}

// --- TScratchPicture ----------------------------------------------------------

TScratchPicture::TScratchPicture() = default;
TScratchPicture::~TScratchPicture() = default;

QPainter* TScratchPicture::Prepare(int AW, int AH, QImage::Format AFormat, QRgb AFill, int ADpmX, int ADpmY)
{
    if (AW <= 0 || AH <= 0)
        return nullptr;
    // The picture is reused and never shrinks: a new image is at least as large as the old one
    // each way, and is made only when the old one is too small or has another format.
    const bool bNew = FImage.isNull() || FImage.width() < AW || FImage.height() < AH || FImage.format() != AFormat;
    const bool bDpm = (ADpmX != 0 && FImage.dotsPerMeterX() != ADpmX) || (ADpmY != 0 && FImage.dotsPerMeterY() != ADpmY);
    // The painter is ended before the image is replaced or its resolution changes, and a new one
    // then begins on it.
    if (bNew || bDpm || !FPainter) {
        FPainter.reset();
        if (bNew)
            FImage = QImage(std::max(AW, FImage.isNull() ? 0 : FImage.width()),
                            std::max(AH, FImage.isNull() ? 0 : FImage.height()), AFormat);
        // A null image or a painter that fails to begin gives nullptr, which the callers treat as
        // a refusal.
        if (FImage.isNull())
            return nullptr;
        if (ADpmX != 0)
            FImage.setDotsPerMeterX(ADpmX);
        if (ADpmY != 0)
            FImage.setDotsPerMeterY(ADpmY);
        FPainter = std::make_unique<QPainter>(&FImage);
        if (!FPainter->isActive()) {
            FPainter.reset();
            return nullptr;
        }
    }
    // Only the top-left AW by AH area is cleared, the only area callers read; every caller passes
    // a 32-bit format, as the fill writes QRgb values. The pen, brush and hints carry over from
    // earlier calls, so callers set the ones they rely on.
    const TRasterTarget pixels = Pixels();
    for (int y = 0; y < AH; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(pixels.Bits + qsizetype(y) * pixels.BytesPerLine), AW, AFill);
    return FPainter.get();
}

TRasterTarget TScratchPicture::Pixels()
{
    // Painted on by its own painter only.
    return TRasterTarget::Pixels(FImage);
}

// --- TRasterTarget ------------------------------------------------------------

bool TRasterTarget::Suits(const QImage& AImage)
{
    // Both formats hold one 32-bit value per pixel, which PaintSprite writes whole; a device pixel
    // ratio other than 1 would make logical and stored pixels differ.
    return (AImage.format() == QImage::Format_RGB32 || AImage.format() == QImage::Format_ARGB32_Premultiplied) &&
           AImage.devicePixelRatio() == 1;
}

TRasterTarget TRasterTarget::Of(const QPainter& APainter)
{
    const QPaintEngine* engine = APainter.paintEngine();
    QPaintDevice* device = APainter.device();
    // Only the raster engine painting a QImage exposes pixels that can be written directly; any
    // other device gives an empty target.
    if (!engine || engine->type() != QPaintEngine::Raster || !device || device->devType() != QInternal::Image)
        return {};
    const QImage& image = *static_cast<const QImage*>(device);
    // A picture shared with a copy is painted by the painter alone: its
    // pixels are the copy's too.
    if (!Suits(image) || !image.isDetached())
        return {};
    // The painter paints on these same pixels.
    return Pixels(image);
}

TRasterTarget TRasterTarget::Pixels(const QImage& AImage)
{
    TRasterTarget t;
    if (AImage.isNull())
        return t;
    // constBits never detaches, so writes through Bits land in the image's current pixel data.
    t.Bits = const_cast<uchar*>(AImage.constBits());
    t.BytesPerLine = AImage.bytesPerLine();
    t.Width = AImage.width();
    t.Height = AImage.height();
    return t;
}

QRgb SpriteColour(const QColor& AColour)
{
    return AColour.rgba64().toArgb32();
}

void PaintSprite(const TRasterTarget& ATarget, int AX, int AY, const TRasterSprite& ASprite, QRgb AFill, QRgb APen)
{
    const quint32 colours[2] = {AFill, APen};
    // Text sprites blend each pixel by coverage through the pen's table; shape sprites copy one
    // colour per run.
    const quint32* over = ASprite.Text ? PenTimesCoverage(APen) : nullptr;
    const quint8* coverage = ASprite.Coverage.data();
    const qint64 w = ATarget.Width, h = ATarget.Height;
    const qsizetype bpl = ATarget.BytesPerLine;
    const QRect& box = ASprite.Box;
    // Tested in 64 bits so a far-off position cannot overflow; as Box encloses every run, the
    // unclipped path below stays inside the image.
    const bool bInside = qint64(AX) + box.left() >= 0 && qint64(AX) + box.right() < w &&
                         qint64(AY) + box.top() >= 0 && qint64(AY) + box.bottom() < h;
    if (bInside) {
        // The common case: nothing to cut.
        uchar* const base = ATarget.Bits + qsizetype(AY) * bpl + qsizetype(AX) * 4;
        if (over) {
            for (const TRasterSprite::TRun& r : ASprite.Runs) {
                quint32* dst = reinterpret_cast<quint32*>(base + qsizetype(r.Dy) * bpl) + r.Dx;
                const quint8* c = coverage + r.Offset;
                for (qint32 i = 0; i < r.Length; ++i)
                    dst[i] = over[c[i]] + ChannelsTimes(dst[i], 255 - c[i]);
            }
        } else {
            for (const TRasterSprite::TRun& r : ASprite.Runs) {
                quint32* dst = reinterpret_cast<quint32*>(base + qsizetype(r.Dy) * bpl) + r.Dx;
                // Kind's low bit chooses between AFill and APen.
                const quint32 colour = colours[r.Kind & 1];
                for (qint32 i = 0; i < r.Length; ++i)
                    dst[i] = colour;
            }
        }
        return;
    }
    // Clipped path: rows outside the target are skipped, and each run is cut at both sides.
    for (const TRasterSprite::TRun& r : ASprite.Runs) {
        const qint64 y = qint64(AY) + r.Dy;
        if (y < 0 || y >= h)
            continue;
        qint64 x0 = qint64(AX) + r.Dx, x1 = x0 + r.Length;
        // Pixels cut on the left also advance the coverage: AX = -3 with Dx 1 and Length 5 gives
        // x0 = -2 and skip 2, so three pixels are painted from coverage offset 2.
        const qint64 skip = x0 < 0 ? -x0 : 0;
        x0 += skip;
        x1 = std::min(x1, w);
        if (x0 >= x1)
            continue;
        quint32* dst = reinterpret_cast<quint32*>(ATarget.Bits + y * bpl) + x0;
        const qint64 n = x1 - x0;
        if (over) {
            const quint8* c = coverage + r.Offset + skip;
            for (qint64 i = 0; i < n; ++i)
                dst[i] = over[c[i]] + ChannelsTimes(dst[i], 255 - c[i]);
        } else
            std::fill_n(dst, n, colours[r.Kind & 1]);
    }
}

// --- TShapeSprites ------------------------------------------------------------

TShapeSprites::TShapeSprites() = default;
TShapeSprites::~TShapeSprites() = default;

bool TShapeSprites::Suits(const QPainter& APainter, TMode AMode)
{
    // Antialiased edges blend with what lies beneath, which a sprite of plain fill and pen pixels
    // cannot reproduce.
    if (APainter.testRenderHint(QPainter::Antialiasing))
        return false;
    const QPen& pen = APainter.pen();
    const bool bPen = pen.style() != Qt::NoPen;
    // The pen must be solid, opaque and at most one pixel wide, so each pixel it touches takes
    // exactly its colour.
    if (bPen && (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern || !Opaque(pen.color()) ||
                 !(pen.widthF() >= 0 && pen.widthF() <= 1)))
        return false;
    const QBrush& brush = APainter.brush();
    // A polyline is never filled, so its brush is ignored.
    const bool bBrush = AMode != Polyline && brush.style() != Qt::NoBrush;
    if (bBrush && (brush.style() != Qt::SolidPattern || !Opaque(brush.color())))
        return false;
    // At least one of pen and brush must draw.
    return bPen || bBrush;
}

TKeptSprite TShapeSprites::Find(const QPainter& APainter, const QPoint* APoints, int ACount, TMode AMode,
                                bool ATake)
{
    FPending = nullptr;
    // Empty calls and calls with over 4096 points are not kept.
    if (ACount < 1 || ACount > 4096)
        return {};
    const QPen& pen = APainter.pen();
    const bool bPen = pen.style() != Qt::NoPen;
    const bool bBrush = AMode != Polyline && APainter.brush().style() != Qt::NoBrush;
    // What decides the pixels besides the points: the call, and the kind of
    // pen (its ends and corners, its width of at most one pixel).
    quint64 style = quint64(AMode) | (bPen ? 4u : 0u) | (bBrush ? 8u : 0u);
    if (bPen)
        style |= (quint64(pen.capStyle()) << 8) | (quint64(pen.joinStyle()) << 16) |
                 (quint64(pen.isCosmetic()) << 24) | (quint64(std::lround(pen.widthF() * 1024)) << 32);
    // The points relative to the first.
    const QPoint o = APoints[0];
    // The hash mixes the style with every offset from the first point, so the same shape moved
    // elsewhere finds the same entry; Same then compares fully, because different shapes can share
    // a hash.
    quint64 hash = 1469598103934665603ULL ^ style;
    for (int i = 0; i < ACount; ++i) {
        hash = (hash ^ quint32(APoints[i].x() - o.x())) * 1099511628211ULL;
        hash = (hash ^ quint32(APoints[i].y() - o.y())) * 1099511628211ULL;
    }
    const auto Same = [&](const TEntry& e) {
        if (e.Style != style || e.Points.size() != ACount)
            return false;
        for (int i = 0; i < ACount; ++i)
            if (e.Points[i] != APoints[i] - o)
                return false;
        return true;
    };
    auto it = FEntries.find(hash);
    // A shape is captured only on its second sighting; the first one is only recorded below.
    if (it != FEntries.end() && Same(it->second)) {
        TEntry& e = it->second;
        // Once captured or refused, the result is reused without drawing again.
        if (e.Kept || e.Refused)
            return e.Kept;
        // Every Find clears FPending first, so TakePending acts only right after the Find that set
        // it.
        FPending = &e;
        return ATake ? TakePending(APainter, APoints, ACount, AMode) : TKeptSprite{};
    }
    // Reaching a limit drops every entry together with the store its sprites live in.
    if (FEntries.size() >= MaxShapes || (FStore && FStore->Bytes >= MaxStoreBytes)) {
        // Recordings that paint the old store's sprites keep it.
        FEntries.clear();
        NewStore(FStore, FStoreShared);
    }
    // A different shape under the same hash is overwritten, so the newer shape is the one that can
    // be captured next time.
    TEntry& e = FEntries[hash];
    e.Points.resize(ACount);
    for (int i = 0; i < ACount; ++i)
        e.Points[i] = APoints[i] - o;
    e.Style = style;
    e.Kept = {};
    e.Refused = false;
    return {};
}

TKeptSprite TShapeSprites::TakePending(const QPainter& APainter, const QPoint* APoints, int ACount, TMode AMode)
{
    TEntry* e = FPending;
    FPending = nullptr;
    if (!e)
        return {};
    if (!FStore)
        NewStore(FStore, FStoreShared);
    TRasterSprite sprite;
    // A refusal is remembered, so the shape is not drawn again.
    e->Refused = !Capture(APainter, APoints, ACount, AMode, sprite);
    if (!e->Refused) {
        const QRect box = sprite.Box;
        e->Kept = {&FStore->Add(std::move(sprite)), box};
    }
    return e->Kept;
}

bool TShapeSprites::Capture(const QPainter& APainter, const QPoint* APoints, int ACount, TMode AMode,
                            TRasterSprite& ASprite)
{
    int l = APoints[0].x(), r = l, t = APoints[0].y(), b = t;
    for (int i = 1; i < ACount; ++i) {
        l = std::min(l, APoints[i].x());
        r = std::max(r, APoints[i].x());
        t = std::min(t, APoints[i].y());
        b = std::max(b, APoints[i].y());
    }
    // Tested in 64 bits, as far-apart int coordinates overflow a plain difference.
    if (qint64(r) - l > MaxShapeSide || qint64(b) - t > MaxShapeSide)
        return false;
    // A margin that the pen's ends and corners stay within.
    constexpr int M = 4;
    // Example: points (10, 20), (13, 20) and (13, 22) give W = 4 + 8 = 12, H = 3 + 8 = 11 and
    // shift (-6, -16), which puts the first point, the anchor, at (4, 4).
    const int W = r - l + 1 + 2 * M, H = b - t + 1 + 2 * M;
    // Cleared to 0, so only pixels drawn in a mark colour are non-zero.
    QPainter* p = FScratch.Prepare(W, H, QImage::Format_ARGB32_Premultiplied, 0);
    if (!p)
        return false;
    FShifted.resize(std::size_t(ACount));
    const QPoint shift(M - l, M - t);
    for (int i = 0; i < ACount; ++i)
        FShifted[std::size_t(i)] = APoints[i] + shift;
    const QPen& pen = APainter.pen();
    if (pen.style() == Qt::NoPen)
        p->setPen(Qt::NoPen);
    else {
        // The copy keeps the width, cap and join that form the key, and changes only the colour.
        QPen marked = pen;
        marked.setColor(QColor::fromRgba(MarkPen));
        p->setPen(marked);
    }
    if (AMode == Polyline || APainter.brush().style() == Qt::NoBrush)
        p->setBrush(Qt::NoBrush);
    else
        p->setBrush(QColor::fromRgba(MarkFill));
    if (AMode == Polyline)
        p->drawPolyline(FShifted.data(), ACount);
    else
        p->drawPolygon(FShifted.data(), ACount, AMode == Winding ? Qt::WindingFill : Qt::OddEvenFill);
    // Pixels at the margin's edge lie beyond what was drawn.
    return SpriteOfMarks(FScratch.Image(), QRect(0, 0, W, H), APoints[0] + shift, MarkFill, MarkPen, true, ASprite);
}

// --- TTextSprites -------------------------------------------------------------

TTextSprites::TTextSprites() = default;
TTextSprites::~TTextSprites() = default;

const TTextSprites::TGlyph& TTextSprites::Glyph(const QRawFont& AFont, quint32 AIndex, int AFractionX,
                                                int AFractionY, QPainter::RenderHints AHints)
{
    // Cached per raw font, then by glyph index and by the position's fraction in 64ths of a pixel,
    // since each fraction can rasterise differently.
    std::unordered_map<quint64, TGlyph>& glyphs = FGlyphs[AFont];
    const quint64 key = (quint64(AIndex) << 16) | (quint64(AFractionX) << 8) | quint64(AFractionY);
    auto it = glyphs.find(key);
    if (it != glyphs.end())
        return it->second;
    // Every new entry counts, refused ones too; Make empties the cache once the count passes
    // MaxGlyphs.
    ++FGlyphCount;
    TGlyph& g = glyphs[key];
    const qreal size = AFont.pixelSize();
    if (!(size > 0 && size <= MaxGlyphPixels)) {
        g.Refused = true;
        return g;
    }
    // The glyph white on black, its pen position at (K, K) plus the
    // fraction: the red of each pixel is the glyph's coverage there.
    const int S = int(std::ceil(size * 4)) + 16, K = S / 2;
    QPainter* p = FScratch.Prepare(S, S, QImage::Format_ARGB32_Premultiplied, 0xff000000);
    if (!p) {
        g.Refused = true;
        return g;
    }
    // Sets exactly AHints, since the reused painter keeps hints from earlier calls.
    p->setRenderHints(AHints);
    p->setRenderHints(~AHints, false);
    p->setPen(Qt::white);
    QGlyphRun run;
    run.setRawFont(AFont);
    run.setGlyphIndexes({AIndex});
    run.setPositions({QPointF(K + AFractionX / 64.0, K + AFractionY / 64.0)});
    p->drawGlyphRun(QPointF(0, 0), run);
    const QImage& scratch = FScratch.Image();
    int bl = S, br = -1, bt = S, bb = -1;
    for (int y = 0; y < S; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < S; ++x) {
            const QRgb v = line[x];
            // Opaque black is the background and carries no coverage.
            if (v == 0xff000000)
                continue;
            // Coloured (sub-pixel) glyphs, and glyphs reaching the edge,
            // are not kept.
            if (qRed(v) != qGreen(v) || qGreen(v) != qBlue(v) || qAlpha(v) != 255 || x == 0 || y == 0 ||
                x == S - 1 || y == S - 1) {
                g.Refused = true;
                return g;
            }
            bl = std::min(bl, x);
            br = std::max(br, x);
            bt = std::min(bt, y);
            bb = std::max(bb, y);
        }
    }
    // A glyph with no pixels, such as a space, keeps an empty box and coverage; Make skips it
    // rather than refusing.
    if (br < 0)
        return g;
    g.Box = QRect(QPoint(bl, bt), QPoint(br, bb));
    g.Coverage.resize(std::size_t(g.Box.width()) * std::size_t(g.Box.height()));
    for (int y = bt; y <= bb; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = bl; x <= br; ++x)
            g.Coverage[std::size_t(y - bt) * std::size_t(g.Box.width()) + std::size_t(x - bl)] = quint8(qRed(line[x]));
    }
    // Made relative to the pen position, so Make adds the glyph's whole-pixel position to it.
    g.Box.translate(-K, -K);
    return g;
}

TKeptSprite TTextSprites::Make(const QString& AText, const QFont& AFont, const QStaticText& AStatic,
                               const QPaintDevice* ADevice, QPainter::RenderHints AHints)
{
    if (!ADevice || AText.isEmpty())
        return {};
    if (!FStore || FStore->Bytes >= MaxStoreBytes) {
        // Recordings that paint the old store's sprites keep it.
        NewStore(FStore, FStoreShared);
        // FGeneration counts the store replacements.
        ++FGeneration;
    }
    // Emptied before any glyph is looked up, so the glyph references gathered below stay valid for
    // the rest of this call.
    if (FGlyphCount > MaxGlyphs) {
        FGlyphs.clear();
        FGlyphCount = 0;
    }
    const QList<QGlyphRun> runs = TLaidOutLine::LineRuns(AText, AFont, ADevice);
    if (runs.isEmpty())
        return {};
    // The glyphs' pixels in the order they are painted: placed glyphs,
    // then each pixel's coverages in layers (a pixel's first coverage in
    // the first layer, its second, where a later glyph covers it too, in
    // the second ...), each layer's rows as one run.
    struct TPlaced {
        const TGlyph* Glyph;
        int X, Y;
    };
    std::vector<TPlaced> placed;
    QRect box;
    for (const QGlyphRun& run : runs) {
        const QRawFont font = run.rawFont();
        if (!font.isValid())
            return {};
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (indexes.size() != positions.size())
            return {};
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            // Positions in 64ths of a pixel, as the painter takes them.
            const qreal px = positions[i].x() * 64, py = positions[i].y() * 64;
            // Far-off positions are refused, keeping the 64ths within qint64 and the pixel
            // positions within int.
            if (!(std::abs(px) < 1e8 && std::abs(py) < 1e8))
                return {};
            // The low six bits are the fraction, and the shift floors to whole pixels, negative
            // values too: -0.5 pixels is -32, giving fraction 32 and pixel -1.
            const qint64 x64 = qint64(px), y64 = qint64(py);
            const TGlyph& g = Glyph(font, indexes[i], int(x64 & 63), int(y64 & 63), AHints);
            // One refused glyph refuses the whole text.
            if (g.Refused)
                return {};
            if (g.Coverage.empty())
                continue;
            const int ox = int(x64 >> 6) + g.Box.left(), oy = int(y64 >> 6) + g.Box.top();
            placed.push_back({&g, ox, oy});
            box |= QRect(ox, oy, g.Box.width(), g.Box.height());
        }
    }
    TRasterSprite made;
    made.Text = true;
    TRasterSprite* sprite = &made;
    // Text beyond these bounds is left to the painter.
    if (box.width() > 2048 || box.height() > 512 || std::abs(box.left()) > 4096 || std::abs(box.top()) > 4096)
        return {};
    if (!box.isEmpty()) {
        constexpr int MaxLayers = 4;
        const std::size_t bw = std::size_t(box.width()), cells = bw * std::size_t(box.height());
        // Layers are needed because painting blends each glyph in turn, so one pixel's coverages
        // cannot be merged into one; a pixel under more than MaxLayers coverages refuses the text.
        std::vector<quint8> layers(cells * MaxLayers, 0), depth(cells, 0);
        int used = 1;
        for (const TPlaced& p : placed) {
            const int w = p.Glyph->Box.width();
            for (int y = 0; y < p.Glyph->Box.height(); ++y)
                for (int x = 0; x < w; ++x) {
                    const quint8 c = p.Glyph->Coverage[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                    if (c == 0)
                        continue;
                    const std::size_t cell = std::size_t(p.Y + y - box.top()) * bw + std::size_t(p.X + x - box.left());
                    if (depth[cell] == MaxLayers)
                        return {};
                    layers[std::size_t(depth[cell]) * cells + cell] = c;
                    used = std::max(used, int(++depth[cell]));
                }
        }
        for (int k = 0; k < used; ++k)
            for (int y = 0; y < box.height(); ++y) {
                const quint8* row = layers.data() + std::size_t(k) * cells + std::size_t(y) * bw;
                // A row's run spans its first to last non-zero coverage; the zeros inside leave
                // their pixels unchanged when painted.
                int first = 0, last = box.width() - 1;
                while (first <= last && row[first] == 0)
                    ++first;
                while (last >= first && row[last] == 0)
                    --last;
                if (first > last)
                    continue;
                // Offset is where the run's coverages start in the sprite's shared Coverage array.
                sprite->Runs.push_back({box.left() + first, box.top() + y, last - first + 1, TRasterSprite::Glyph,
                                        quint32(sprite->Coverage.size())});
                sprite->Coverage.insert(sprite->Coverage.end(), row + first, row + last + 1);
            }
    }
    sprite->Box = box;
    // Text that covers no pixel needs no check and is kept with no runs.
    if (box.isEmpty())
        return {&FStore->Add(std::move(made)), box};
    // The check: the text drawn by the painter and from the kept pixels on
    // the same grey, in a colour of its own, at the device's resolution.
    constexpr int M = 4;
    const int W = box.width() + 2 * M, H = box.height() + 2 * M;
    // Dots per inch become dots per metre, so the painter's copy is laid out at the device's
    // resolution.
    const int dpmX = qRound(ADevice->logicalDpiX() / 0.0254), dpmY = qRound(ADevice->logicalDpiY() / 0.0254);
    QPainter* qt = FQt.Prepare(W, H, QImage::Format_RGB32, 0xff808080, dpmX, dpmY);
    if (!qt || FKept.Prepare(W, H, QImage::Format_RGB32, 0xff808080) == nullptr)
        return {};
    // Whole dots per metre may not give back the device's DPI exactly; the comparison would then
    // not reflect the device, so the text is refused.
    if (FQt.Image().logicalDpiX() != ADevice->logicalDpiX() || FQt.Image().logicalDpiY() != ADevice->logicalDpiY())
        return {};
    const QPoint anchor(M - box.left(), M - box.top());
    const QColor colour(0x20, 0x40, 0x60);
    qt->setRenderHints(AHints);
    qt->setRenderHints(~AHints, false);
    qt->setFont(AFont);
    qt->setPen(colour);
    // Both versions are drawn at the same anchor over the same grey, the painter's in FQt and the
    // sprite's in FKept; AFill 0 is unused by glyph runs.
    qt->drawStaticText(anchor, AStatic);
    PaintSprite(FKept.Pixels(), anchor.x(), anchor.y(), *sprite, 0, SpriteColour(colour));
    // Any differing byte in the W by H area refuses the sprite, so a kept text paints as the
    // painter drew it here.
    for (int y = 0; y < H; ++y)
        if (std::memcmp(FQt.Image().constScanLine(y), FKept.Image().constScanLine(y), std::size_t(W) * 4) != 0)
            return {};
    return {&FStore->Add(std::move(made)), box};
}

#pragma once
// The pixels the raster engine paints for a shape or a line of text, kept
// so that a redraw writes the same pixels again without scan-converting,
// stroking or laying out anything.
//
// A shape (a polygon or polyline of whole pixels, drawn without
// antialiasing in opaque colours) paints each pixel either in the brush's
// colour or in the pen's; which ones depends only on the shape's pixels
// relative to its first vertex and on the pen's kind, not on the colours or
// where it lies. It is drawn once by the raster engine on a scratch picture
// in two marker colours, and the two sets of pixels are kept.
//
// A text (a plain line drawn without a transform in an opaque colour) is
// painted glyph after glyph, each pixel blended with the pen's colour by
// the glyph's coverage there. The coverage of each glyph at each sub-pixel
// position is taken from the raster engine (the glyph drawn white on black)
// and kept; a text's glyphs are kept in the order the engine paints them.
// A text whose kept pixels do not give what the engine paints (checked once
// on a grey picture: other glyph positions, gamma-corrected or sub-pixel
// rendering) is not kept.
//
// Both are kept only where the pixels are the same: whole-pixel positions,
// no clip, plain source-over painting; elsewhere the painter draws.

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRect>
#include <QStaticText>

#include <QVarLengthArray>

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

// A shape's or text's pixels relative to its anchor (a shape's first
// vertex, a text's top-left corner).
struct TRasterSprite {
    enum TKind : quint8 { Fill, Pen, Glyph };
    // Length pixels of row Dy from column Dx on: a shape's in the colour
    // of its kind; a text's blended by the coverages at Coverage[Offset ...]
    // (some of them 0). A text's runs of one pixel are painted in their
    // order: each pixel's coverages of the glyphs over it in turn.
    struct TRun {
        qint32 Dx;
        qint32 Dy;
        qint32 Length;
        TKind Kind;
        quint32 Offset;
    };
    std::vector<TRun> Runs;
    std::vector<quint8> Coverage;
    // Every pixel painted, relative to the anchor.
    QRect Box;
    // Its runs are a text's.
    bool Text = false;
};

// Where kept sprites live: shared with the recordings that paint them, so
// that a store that is replaced lives on until they are painted.
struct TSpriteStore {
    std::deque<TRasterSprite> Sprites;
    std::size_t Bytes = 0;
    TRasterSprite& Add(TRasterSprite&& ASprite);
};

// A kept sprite, its box read without reaching its pixels.
struct TKeptSprite {
    const TRasterSprite* Sprite = nullptr;
    QRect Box;
    explicit operator bool() const { return Sprite != nullptr; }
};

// The pixels of a picture of 32-bit pixels that a painter paints on.
struct TRasterTarget {
    uchar* Bits = nullptr;
    qsizetype BytesPerLine = 0;
    int Width = 0;
    int Height = 0;
    explicit operator bool() const { return Bits != nullptr; }
    // A picture sprites can be painted on: of RGB32 or premultiplied ARGB32
    // pixels, of pixel ratio 1.
    static bool Suits(const QImage& AImage);
    // The picture the painter paints on with the raster engine, where it
    // suits; none otherwise.
    static TRasterTarget Of(const QPainter& APainter);
    // The pixels of a picture that only its own painter paints on, written
    // in place (none for a null picture).
    static TRasterTarget Pixels(const QImage& AImage);
};

// A picture drawn on again and again, with a painter kept on it.
class TScratchPicture {
public:
    TScratchPicture();
    ~TScratchPicture();
    TScratchPicture(const TScratchPicture&) = delete;
    TScratchPicture& operator=(const TScratchPicture&) = delete;
    // At least AW x AH pixels of AFormat (of ADpm dots per metre each way
    // where not 0), that part filled with AFill; the painter on it (its pen,
    // brush, font and hints as the last user left them), or null where the
    // picture cannot be made.
    QPainter* Prepare(int AW, int AH, QImage::Format AFormat, QRgb AFill, int ADpmX = 0, int ADpmY = 0);
    const QImage& Image() const { return FImage; }
    TRasterTarget Pixels();

private:
    QImage FImage;
    std::unique_ptr<QPainter> FPainter;
};

// Paints the sprite with its anchor on pixel (AX, AY): fill runs in AFill,
// pen runs in APen, glyph runs blended with APen by their coverage (both
// opaque colours); what lies outside the picture is left out.
void PaintSprite(const TRasterTarget& ATarget, int AX, int AY, const TRasterSprite& ASprite, QRgb AFill, QRgb APen);

// The runs of the pixels of ARect of a picture of 32-bit pixels that are
// AFillMark (Fill) or APenMark (Pen), relative to the pixel AAnchor; false
// where a pixel is neither nor 0 (or, with AEdgesEmpty, a pixel on the
// rectangle's edge is not 0).
bool SpriteOfMarks(const QImage& AImage, const QRect& ARect, QPoint AAnchor, QRgb AFillMark, QRgb APenMark,
                   bool AEdgesEmpty, TRasterSprite& ASprite);

// The painter's colour as the raster engine paints it (opaque colours).
QRgb SpriteColour(const QColor& AColour);

// The shapes seen in earlier redraws and their pixels.
class TShapeSprites {
public:
    TShapeSprites();
    ~TShapeSprites();
    TShapeSprites(const TShapeSprites&) = delete;
    TShapeSprites& operator=(const TShapeSprites&) = delete;

    // The kinds of call a shape is drawn by.
    enum TMode : quint8 { OddEven, Winding, Polyline };
    // The pixels of the shape through APoints (in pixels) drawn by the
    // painter's pen and brush (both plain, opaque, the pen at most one
    // pixel wide); null the first time a shape is asked for (it is then
    // drawn by the painter, and its pixels are taken the next time it is
    // asked for with ATake), and for shapes whose pixels cannot be kept.
    TKeptSprite Find(const QPainter& APainter, const QPoint* APoints, int ACount, TMode AMode, bool ATake = true);
    // The store the sprites found lie in.
    const std::shared_ptr<const TSpriteStore>& Store() const { return FStoreShared; }
    // The last shape asked for without ATake was seen before: its pixels
    // would be taken with it.
    bool Pending() const { return FPending != nullptr; }
    // Takes the pixels of that shape (the same points, call and painter
    // state as asked for), as Find with ATake would.
    TKeptSprite TakePending(const QPainter& APainter, const QPoint* APoints, int ACount, TMode AMode);

    // The painter's pen and brush can be kept so (solid, opaque, thin).
    static bool Suits(const QPainter& APainter, TMode AMode);

private:
    struct TEntry {
        // Relative to the first.
        QVarLengthArray<QPoint, 24> Points;
        quint64 Style = 0;
        TKeptSprite Kept;
        bool Refused = false;
    };
    bool Capture(const QPainter& APainter, const QPoint* APoints, int ACount, TMode AMode, TRasterSprite& ASprite);
    std::unordered_map<quint64, TEntry> FEntries;
    std::shared_ptr<TSpriteStore> FStore;
    std::shared_ptr<const TSpriteStore> FStoreShared;
    // The entry of the last shape asked for, when seen before but not taken
    // (entries stay where they are until the cache starts over).
    TEntry* FPending = nullptr;
    TScratchPicture FScratch;
    std::vector<QPoint> FShifted;
};

// The texts laid out in earlier redraws and their pixels, with the glyphs
// they are made of.
class TTextSprites {
public:
    TTextSprites();
    ~TTextSprites();
    TTextSprites(const TTextSprites&) = delete;
    TTextSprites& operator=(const TTextSprites&) = delete;

    // The pixels of AText in AFont on a device of ADevice's resolution,
    // placed by its top-left corner as QPainter::drawStaticText places
    // AStatic (AText prepared in AFont), drawn with AHints; null where they
    // cannot be kept.
    TKeptSprite Make(const QString& AText, const QFont& AFont, const QStaticText& AStatic,
                     const QPaintDevice* ADevice, QPainter::RenderHints AHints);
    // The store the sprites made lie in, and its number: a sprite made from
    // a store of another number is gone.
    const std::shared_ptr<const TSpriteStore>& Store() const { return FStoreShared; }
    quint64 Generation() const { return FGeneration; }

private:
    struct TGlyph {
        bool Refused = false;
        QRect Box;
        std::vector<quint8> Coverage;
    };
    const TGlyph& Glyph(const QRawFont& AFont, quint32 AIndex, int AFractionX, int AFractionY,
                        QPainter::RenderHints AHints);
    QHash<QRawFont, std::unordered_map<quint64, TGlyph>> FGlyphs;
    qsizetype FGlyphCount = 0;
    std::shared_ptr<TSpriteStore> FStore;
    std::shared_ptr<const TSpriteStore> FStoreShared;
    quint64 FGeneration = 0;
    TScratchPicture FScratch;
    TScratchPicture FQt;
    TScratchPicture FKept;
};

#pragma once
// The drawer through which the project sections paint world geometry on a
// canvas (a QPainter on the screen view, a printed page or a picture),
// converting every world coordinate through a view scaler; and the base of
// the drawing styles of the element kinds.
//
// Rectangles and ellipses are given as four pixel edges (left, top, right,
// bottom) whose right and bottom are exclusive: (91, 91, 109, 109) covers the
// pixels 91..108 in both directions. Symbol sizes and pixel offsets are
// multiples of OneUnit, so that a printed page keeps the screen's proportions.
//
// Every operation puts back the pen, brush, font, composition mode and
// background settings of the painter that it changes (ClearView leaves its
// brush, as the views expect).

#include "containers/L_GENList.h"
#include "foundation/L_Color.h"
#include "foundation/L_GeoTypes.h"
#include "view/ViewTypes.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPolygon>
#include <QStaticText>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

class TFrameRecording;
class TShapeSprites;
class TTextSprites;
struct TRasterSprite;
struct TRasterTarget;
struct TSpriteStore;

class TGeometry;
class TViewScaler;

// The drawing style of one element kind: sets the canvas's pen and brush for
// its kind before the elements are drawn and puts the saved ones back
// afterwards. Each kind's section makes and frees its own.
class TBrushAndPenAbstract : public TObject {
public:
    TBrushAndPenAbstract() = default;
    ~TBrushAndPenAbstract() override = default;

    // Saves the canvas's brush and pen (with the pen's raster mode, which a
    // QPainter keeps as its composition mode). A descendant calls this first
    // and then sets the canvas's pen and brush for its kind.
    virtual void SetBrushAndPen(QPainter* ACanvas);
    // Puts the saved brush and pen back; sections call it after drawing.
    void RestoreBrushAndPen(QPainter* ACanvas);

protected:
    QPen FPen;
    QBrush FBrush;
    QPainter::CompositionMode FPenMode = QPainter::CompositionMode_SourceOver;
};

class TViewDrawer {
public:
    // Neither the canvas nor the scaler is owned. Without a canvas the drawing
    // operations draw nothing.
    TViewDrawer(QPainter* ACanvas, TViewScaler* AView);
    virtual ~TViewDrawer();
    TViewDrawer(const TViewDrawer&) = delete;
    TViewDrawer& operator=(const TViewDrawer&) = delete;

    QPainter* Canvas() const { return FCanvas; }
    // A QPainter lives for one paint; the screen drawer lives as long as its
    // view and is given the painter of each paint (or null between them).
    void SetCanvas(QPainter* ACanvas)
    {
        FCanvas = ACanvas;
        FNextSlot = 0;
    }
    TViewScaler* Scaler() const { return FView; }
    // Pixels per symbol unit: 1 on screen, more on a printed page.
    int OneUnit() const { return FOneUnit; }
    void SetOneUnit(int Value) { FOneUnit = Value; }
    // The drawer paints a printed page or picture.
    bool Printing() const { return FPrinting; }
    void SetPrinting(bool Value) { FPrinting = Value; }
    // The canvas places plain text by its baseline, as the print engine's
    // pages do; on other canvases text is placed by its top-left corner.
    // Aligned labels drawn while Printing are placed by their top-left corner
    // on either kind, so they land on a page where they land on screen.
    bool TextBaseline() const { return FTextBaseline; }
    void SetTextBaseline(bool Value) { FTextBaseline = Value; }

    // Fills the scaler's view with the window colour (the brush stays so).
    void ClearView();

    // By shape: gsLine the segment of its first two vertices, gsRectangle and
    // gsPolygon a polygon filled with the canvas's brush, gsPolyline a
    // polyline; other shapes nothing.
    void DrawObject(const TGeometry* GeoInfo);
    // A polyline through all vertices, whatever the shape.
    void DrawMultiLine(const TGeometry* AGeoInfo);
    // A polygon through all vertices with the canvas's pen and brush.
    void DrawArea(const TGeometry* AGeoInfo);
    // The polygon filled (winding rule, no outline) with the brush's colour at
    // Transparency per cent.
    void DrawAreaTransparent(const TGeometry* AGeoInfo, int Transparency);
    // ARGB of a colour at a transparency: alpha = round half to even of
    // (100 - Transparency) x 2.55, held to 0..255 (50 gives 128, 75 gives
    // 64); a transparency of 0 or less gives the opaque colour.
    static QRgb GetTransparentColor(TColor aColor, int Transparency);

    // The symbol at every vertex; ptNone draws nothing.
    void DrawPoints(const TGeometry* GeoInfo, TPointStyle PointStyle);
    // The picture centred on every vertex; the colour of its pixel (0, 0) is
    // transparent.
    void DrawPoints(const TGeometry* GeoInfo, const QImage& PointImg);
    // One symbol at the pixel of APoint. The brush is as before afterwards;
    // the pen is used as it is.
    void DrawPoint(const TRPoint& APoint, TPointStyle APointStyle);
    void DrawPoint(const TRPoint& APoint, const QImage& PointImg);

    // Selection marks: a black square of 6 units at every vertex, drawn in the
    // not-xor raster mode, so drawing the same marks twice removes them. The
    // canvas's pen, brush and mode are as before afterwards.
    void MarkObject(const TGeometry* GeoInfo);
    // The picture at every vertex.
    void MarkObject(const TGeometry* GeoInfo, const QImage& MarkedImg);

    // A circle of ARadius world units with the canvas's pen and brush.
    void DrawCircle(const TRPoint& ACenter, double ARadius);

    // The text at the pixel of APoint, the named point of its box on the
    // anchor, rotated counter-clockwise by Angle tenths of a degree.
    void DrawLabel(const TRPoint& APoint, const QString& ALabel, TLabelAlignment Alignment, int Angle);
    // Black Arial of 8 points at 3 units right of and 13 units above the
    // point.
    void DrawLabel(const TRPoint& APoint, const QString& ALabel);
    // A label placed by the geometry's shape (see the implementation).
    void DrawLabel(const TGeometry* GeoInfo, const QString& ALabel, TLabelAlignment Alignment,
                   TGeometryLabelPosition LineLabelPos);
    // Node numbers, ground levels and/or heights at the vertices.
    void DrawGeometryLabels(const TGeometry* AGeoInfo, TGeometryLabelType LabelType);

    // The picture stretched into the pixels of Rect (P1 at the left-bottom,
    // P2 at the right-top).
    void DrawGraphic(const TRRect& Rect, const QImage& Graphic);

    void DrawLine(const TRPoint& Point1, const TRPoint& Point2);
    // A rectangle covering both corner pixels.
    void DrawRect(const TRPoint& Point1, const TRPoint& Point2);
    // The arc counter-clockwise from AStartAngle to AStopAngle degrees.
    void DrawArc(const TRPoint& ACenter, double ARadius, int AStartAngle, int AStopAngle);
    // An arrowhead at the middle of each segment, pointing along it.
    void DrawArrows(const TGeometry* GeoInfo);
    // A not-xor circle around the first vertex of a rectangle or polygon.
    void MarkFirstPoint(const TGeometry* GeoInfo);
    // The pixel of APoint in thousandths of millimetres on the device.
    QPoint WorldToMM(const TRPoint& APoint) const;

    // Where a text of width W and height H starts (its top-left corner) so
    // that the point of its box named by Alignment lies on P, for a text
    // rotated by Angle tenths of a degree.
    static QPoint AlignLabelPoint(QPoint P, int W, int H, TLabelAlignment Alignment, int Angle);

private:
    // The pixels of all vertices in FPixels (kept between calls, so that
    // drawing allocates nothing once it has grown).
    const QPolygon& GeometryToPixels(const TGeometry* GeoInfo);
    // Nothing drawn within AMargin pixels of APixels (painter coordinates)
    // could change a pixel of the canvas's device.
    bool OutsideCanvas(const QRect& APixels, int AMargin) const;
    // The same for the geometry's pixels drawn with the canvas's pen.
    bool OutsideCanvas(const TGeometry* AGeoInfo) const;
    // How far the canvas's pen paints beyond the pixels it is drawn through.
    int PenReach() const;
    // A rectangle or ellipse by its four edges, right and bottom exclusive.
    void DeviceRect(int L, int T, int R, int B);
    void DeviceEllipse(int L, int T, int R, int B);
    // The text aligned on P and rotated; with bBaselineSwitch it is placed by
    // its top-left corner on a baseline canvas too.
    void TextOutRotated(QPoint P, TLabelAlignment Alignment, int Angle, const QString& AText, bool bBaselineSwitch);
    // Unrotated text at P by the canvas's own placement.
    void TextOut(QPoint P, const QString& AText);
    void DrawArrow(const TRPoint& A, const TRPoint& B);
    // The picture with its pixel (0, 0) colour made transparent; kept for the
    // next call with the same picture.
    const QImage& MaskedSymbol(const QImage& APicture);

    // A laid-out text with its width (advance + 1). A view draws the same
    // labels on every redraw, and laying a text out costs more than drawing
    // it, so each text is laid out once per font and kept.
    // A turned text is drawn from its glyph runs (made on first use), which
    // turn with the painter as its plain drawing does.
    // Its pixels are taken from the painter the second time it is drawn
    // (TTextSprites) and painted from then on.
    struct TLaidOutText {
        QStaticText Text;
        int Width = 0;
        bool RunsMade = false;
        QList<QGlyphRun> Runs;
        enum : quint8 { Unseen, Seen, Kept, Refused } SpriteState = Unseen;
        QPainter::RenderHints SpriteHints;
        // Of the text sprites' store of that number.
        const TRasterSprite* Sprite = nullptr;
        QRect SpriteBox;
        quint64 SpriteGeneration = 0;
    };
    // The texts laid out in one font on devices of one resolution (which
    // decides the font's pixels), with the font's line height and ascent.
    // The sections switch between a few fonts within one redraw (two lines
    // of a label in two fonts), so several are kept at once.
    struct TFontTexts {
        QFont Font;
        int DpiX = 0;
        int DpiY = 0;
        int Height = 0;
        int Ascent = 0;
        // The exact ascent, of which Ascent is the rounded one.
        qreal AscentF = 0;
        quint64 LastUse = 0;
        // Its nodes stay where they are as texts are added.
        std::unordered_map<QString, TLaidOutText> Texts;
    };
    // A text asked for in a redraw, with the font it was laid out in: a
    // redraw asks for the same texts in the same order as the one before,
    // so the text in the next slot is compared first and mostly no lookup
    // is needed. The slots are forgotten whenever laid-out texts are.
    struct TTextSlot {
        const TFontTexts* Font = nullptr;
        QString Text;
        TLaidOutText* Laid = nullptr;
    };
    // The slot compared with the next text asked for: the first one after
    // a new canvas is given.
    std::vector<TTextSlot> FTextSlots;
    std::size_t FNextSlot = 0;
    void ForgetTextSlots();
    // The text laid out in the canvas's font (UseCanvasFont first).
    TLaidOutText& LaidOut(const QString& AText);
    // Makes the canvas's font and resolution the current one of the texts
    // kept, with its height and ascent.
    void UseCanvasFont();
    // A text at P (its anchor or a corner) lies outside the canvas whatever
    // its layout: it need not be laid out (UseCanvasFont first).
    bool FarOutsideCanvas(QPoint P, const QString& AText) const;
    // Unrotated text (AString laid out) with its top-left corner at P;
    // nothing when it lies outside the canvas.
    void DrawTextTopLeft(QPoint P, TLaidOutText& AText, const QString& AString);

    // The canvas's next call may be painted from kept pixels: on its
    // picture (ATarget) or on the recording it paints on (ARecording), the
    // painter's coordinates moved by AOffset pixels.
    bool SpriteCanvas(TRasterTarget& ATarget, TFrameRecording*& ARecording, QPoint& AOffset) const;
    // Paints or records the sprite with its anchor at painter pixel AAt.
    static void PutSprite(const TRasterTarget& ATarget, TFrameRecording* ARecording, QPoint AAt,
                          const TRasterSprite* ASprite, const QRect& ABox,
                          const std::shared_ptr<const TSpriteStore>& AStore, QRgb AFill, QRgb APen);
    // The polygon or polyline through FPixels from its kept pixels; false
    // where the canvas is to draw it.
    bool DrawShapeSprite(const QPolygon& APixels, int AMode);
    // The text from its kept pixels; false where the canvas is to draw it.
    bool DrawTextSprite(QPoint P, TLaidOutText& AText);
    std::unique_ptr<TShapeSprites> FShapes;
    std::unique_ptr<TTextSprites> FTexts;
    // Taking a shape's or text's pixels costs a few times its drawing: the
    // time spent on it is held to a share of the time that passes, so that
    // no redraw is much slower than one without keeping; what is not taken
    // in one redraw is taken in the next ones.
    bool MayTakePixels();
    void TookPixels(qint64 AStart);
    double FTakeSeconds = 0;
    qint64 FTakeChecked = 0;

    QPainter* FCanvas;
    TViewScaler* FView;
    int FOneUnit = 1;
    bool FPrinting = false;
    bool FTextBaseline = false;
    QPolygon FPixels;
    qint64 FSymbolKey = 0;
    QImage FSymbol;
    // A star of a thin, solid, opaque pen drawn once for its pen and unit
    // and copied to each point; false where the copy would not give the same
    // pixels as the lines (other pens, modes, transforms or canvases).
    bool DrawCachedStar(int X, int Y);
    QImage FStar;
    // Its opaque pixels, where it has no others.
    std::shared_ptr<const TSpriteStore> FStarSprite;
    QPen FStarPen;
    int FStarUnit = 0;
    std::vector<std::unique_ptr<TFontTexts>> FFontTexts;
    // The canvas's font's texts (one of FFontTexts) and its metrics.
    TFontTexts* FFont = nullptr;
    int FTextHeight = 0;
    int FTextAscent = 0;
    quint64 FFontUses = 0;
    qsizetype FLaidOutCount = 0;
};

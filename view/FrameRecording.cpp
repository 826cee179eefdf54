/*
 * Records the painter calls made on a device shaped like a QImage and plays them back on several
 * threads, each painting one horizontal strip of the target. TFrameRecording is both the paint
 * device and the store: its engine turns draw calls and state changes into commands with
 * device-space boxes, and every 2000 commands a segment is completed for the threads waiting in
 * NextSegment. TFramePlayer's workers play each segment into full-size pictures of their own and
 * copy back only their strip's rows; Finish paints strip 0 on the calling thread, waits for the
 * workers and sets the next frame's strip sizes. When the recording is not Playable, no strip is
 * copied back.
 */
#include "view/FrameRecording.h"

#include "view/RasterSprites.h"

#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QTextItem>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <limits>

// --- TLaidOutLine -------------------------------------------------------------

QStaticText TLaidOutLine::Prepared(const QString& AText, const QFont& AFont)
{
    QStaticText t;
    // Plain-text format keeps tags in the string from being read as rich text.
    t.setTextFormat(Qt::PlainText);
    t.setText(AText);
    // Preparing with the identity transform and the font lays the glyphs out once, so each
    // drawStaticText reuses that layout.
    t.prepare(QTransform(), AFont);
    return t;
}

QList<QGlyphRun> TLaidOutLine::LineRuns(const QString& AText, const QFont& AFont, const QPaintDevice* ADevice)
{
    // Any line break, tab or separator means the text is not one plain line; such text, like
    // underlined, overlined or struck-out text, gets an empty list of runs.
    const bool bPlainLine = std::none_of(AText.begin(), AText.end(), [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    if (!bPlainLine || AFont.underline() || AFont.overline() || AFont.strikeOut())
        return {};
    // QTextLayout takes a non-const device but only reads its resolution.
    QTextLayout layout(AText, AFont, const_cast<QPaintDevice*>(ADevice));
    layout.beginLayout();
    // A single line with no width set takes the whole text.
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

// --- the engine that records ----------------------------------------------------

class TFrameRecordingEngine : public QPaintEngine {
public:
    // With every feature claimed, QPainter passes each call to this engine as made rather than
    // breaking it into simpler ones first.
    explicit TFrameRecordingEngine(TFrameRecording* ARecording)
        : QPaintEngine(QPaintEngine::AllFeatures), FR(ARecording)
    {
    }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override
    {
        // Ending the painter completes the recording through Finish.
        FR->Finish();
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& AState) override
    {
        // Each dirty flag of the painter maps to one recorded field; the three clip flags share
        // ClipField.
        const QPaintEngine::DirtyFlags d = AState.state();
        unsigned f = 0;
        using S = TFrameRecording::TState;
        if (d & DirtyPen)
            f |= S::PenField;
        if (d & DirtyBrush)
            f |= S::BrushField;
        if (d & DirtyBrushOrigin)
            f |= S::BrushOriginField;
        if (d & DirtyBackground)
            f |= S::BackgroundField;
        if (d & DirtyBackgroundMode)
            f |= S::BackgroundModeField;
        if (d & DirtyTransform)
            f |= S::TransformField;
        if (d & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled))
            f |= S::ClipField;
        if (d & DirtyHints)
            f |= S::HintsField;
        if (d & DirtyCompositionMode)
            f |= S::CompositionField;
        if (d & DirtyOpacity)
            f |= S::OpacityField;
        // A change that sets none of these flags notes nothing.
        if (f != 0)
            FR->NoteState(AState.painter(), f);
    }

    template <class P>
    static QRectF BoundsOf(const P* APoints, int ACount)
    {
        if (ACount <= 0)
            return {};
        // Minimum and maximum over all points: (1,5) and (4,2) give left 1, top 2, right 4, bottom
        // 5.
        qreal l = APoints[0].x(), r = l, t = APoints[0].y(), b = t;
        for (int i = 1; i < ACount; ++i) {
            l = std::min<qreal>(l, APoints[i].x());
            r = std::max<qreal>(r, APoints[i].x());
            t = std::min<qreal>(t, APoints[i].y());
            b = std::max<qreal>(b, APoints[i].y());
        }
        return QRectF(QPointF(l, t), QPointF(r, b));
    }

    template <class T>
    int Append(std::vector<T>& AList, const T* AItems, int ACount)
    {
        // The command keeps the start index into the segment's list and the count, so one list
        // holds the items of many calls.
        const int index = int(AList.size());
        AList.insert(AList.end(), AItems, AItems + ACount);
        return index;
    }

    void drawPolygon(const QPoint* APoints, int ACount, PolygonDrawMode AMode) override
    {
        using O = TFrameRecording::TOp;
        // The draw mode is kept so that Play can pick the matching QPainter call.
        FR->Add(O::PolygonI, Append(FR->FSegment->PointsI, APoints, ACount), ACount, FR->ShapeBox(BoundsOf(APoints, ACount)),
                quint8(AMode));
    }
    void drawPolygon(const QPointF* APoints, int ACount, PolygonDrawMode AMode) override
    {
        using O = TFrameRecording::TOp;
        FR->Add(O::PolygonF, Append(FR->FSegment->PointsF, APoints, ACount), ACount, FR->ShapeBox(BoundsOf(APoints, ACount)),
                quint8(AMode));
    }
    void drawPoints(const QPoint* APoints, int ACount) override
    {
        using O = TFrameRecording::TOp;
        FR->Add(O::PointsI, Append(FR->FSegment->PointsI, APoints, ACount), ACount, FR->ShapeBox(BoundsOf(APoints, ACount)));
    }
    void drawPoints(const QPointF* APoints, int ACount) override
    {
        using O = TFrameRecording::TOp;
        FR->Add(O::PointsF, Append(FR->FSegment->PointsF, APoints, ACount), ACount, FR->ShapeBox(BoundsOf(APoints, ACount)));
    }
    void drawLines(const QLine* ALines, int ACount) override
    {
        using O = TFrameRecording::TOp;
        QRectF b;
        for (int i = 0; i < ACount; ++i)
            b |= QRectF(ALines[i].p1(), ALines[i].p2()).normalized().adjusted(0, 0, 1e-9, 1e-9);
        FR->Add(O::LinesI, Append(FR->FSegment->LinesI, ALines, ACount), ACount, FR->ShapeBox(b));
    }
    void drawLines(const QLineF* ALines, int ACount) override
    {
        using O = TFrameRecording::TOp;
        QRectF b;
        for (int i = 0; i < ACount; ++i)
            b |= QRectF(ALines[i].p1(), ALines[i].p2()).normalized().adjusted(0, 0, 1e-9, 1e-9);
        FR->Add(O::LinesF, Append(FR->FSegment->LinesF, ALines, ACount), ACount, FR->ShapeBox(b));
    }
    void drawRects(const QRect* ARects, int ACount) override
    {
        using O = TFrameRecording::TOp;
        QRectF b;
        for (int i = 0; i < ACount; ++i)
            b |= QRectF(ARects[i]).normalized().adjusted(-1, -1, 1, 1);
        FR->Add(O::RectsI, Append(FR->FSegment->RectsI, ARects, ACount), ACount, FR->ShapeBox(b));
    }
    void drawRects(const QRectF* ARects, int ACount) override
    {
        using O = TFrameRecording::TOp;
        QRectF b;
        for (int i = 0; i < ACount; ++i)
            b |= ARects[i].normalized().adjusted(-1, -1, 1, 1);
        FR->Add(O::RectsF, Append(FR->FSegment->RectsF, ARects, ACount), ACount, FR->ShapeBox(b));
    }
    void drawEllipse(const QRect& ARect) override
    {
        using O = TFrameRecording::TOp;
        // An ellipse is stored as one item of the same rectangle lists as drawRects.
        FR->Add(O::EllipseI, Append(FR->FSegment->RectsI, &ARect, 1), 1,
                FR->ShapeBox(QRectF(ARect).normalized().adjusted(-1, -1, 1, 1)));
    }
    void drawEllipse(const QRectF& ARect) override
    {
        using O = TFrameRecording::TOp;
        FR->Add(O::EllipseF, Append(FR->FSegment->RectsF, &ARect, 1), 1,
                FR->ShapeBox(ARect.normalized().adjusted(-1, -1, 1, 1)));
    }
    void drawPath(const QPainterPath& APath) override
    {
        const int index = int(FR->FSegment->Paths.size());
        FR->FSegment->Paths.push_back(APath);
        // The control points enclose the curve, so their rectangle bounds the path.
        FR->Add(TFrameRecording::TOp::Path, index, 1, FR->ShapeBox(APath.controlPointRect().adjusted(-1, -1, 1, 1)));
    }
    void drawImage(const QRectF& ARect, const QImage& AImage, const QRectF& ASource,
                   Qt::ImageConversionFlags AFlags) override
    {
        const int index = int(FR->FSegment->Images.size());
        FR->FSegment->Images.push_back({ARect, AImage, ASource, AFlags});
        // Images have no pen, so only 2 device pixels of margin are added.
        FR->Add(TFrameRecording::TOp::Image, index, 1, FR->DeviceBox(ARect.normalized(), 0, 2));
    }
    void drawPixmap(const QRectF& ARect, const QPixmap& APixmap, const QRectF& ASource) override
    {
        // A one-bit pixmap is drawn in the pen's colour; other pixmaps are
        // drawn as the pictures they hold.
        if (APixmap.depth() == 1) {
            FR->NotPlayable();
            return;
        }
        // Turned into an image so that Play needs only drawImage for pictures.
        drawImage(ARect, APixmap.toImage(), ASource, Qt::AutoColor);
    }
    // Tiled pixmaps are not recorded.
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { FR->NotPlayable(); }
    void drawTextItem(const QPointF& AAt, const QTextItem& AItem) override
    {
        const QFont& font = AItem.font();
        // Glyphs without their text, right-to-left text and lines drawn
        // along the text cannot be drawn again from the text alone.
        if (AItem.text().isEmpty() || (AItem.renderFlags() & QTextItem::RightToLeft) || font.underline() ||
            font.overline() || font.strikeOut()) {
            FR->NotPlayable();
            return;
        }
        const int index = int(FR->FSegment->Texts.size());
        // The text keeps its font as an index into the segment's fonts and has no static text or
        // runs, so Play draws it with drawText.
        FR->FSegment->Texts.push_back({AAt, AItem.text(), FR->FSegment->FontIndex(font), {}, {}});
        const qreal h = AItem.ascent() + AItem.descent();
        // The box runs from the ascent above the baseline across the width; a margin of h + 2 user
        // units covers glyphs that reach beyond the item's width and height.
        FR->Add(TFrameRecording::TOp::TextItem, index, 1,
                FR->DeviceBox(QRectF(AAt.x(), AAt.y() - AItem.ascent(), AItem.width(), h), h + 2, 2));
    }

private:
    // The engine is owned by the recording it points to.
    TFrameRecording* FR;
};

// --- TFrameRecording ----------------------------------------------------------

TFrameRecording::TFrameRecording(const QImage& ATarget)
    : FSize(ATarget.size()),
      FDpiX(ATarget.logicalDpiX()),
      FDpiY(ATarget.logicalDpiY()),
      FPhysDpiX(ATarget.physicalDpiX()),
      FPhysDpiY(ATarget.physicalDpiY()),
      FDepth(ATarget.depth()),
      FDpr(ATarget.devicePixelRatio()),
      FSuitsSprites(TRasterTarget::Suits(ATarget)),
      FEngine(std::make_unique<TFrameRecordingEngine>(this))
{
}

// Each assignment frees one segment after taking its successor, so a long chain is freed without
// recursion through the unique_ptr destructors.
TFrameRecording::~TFrameRecording()
{
    // The segments one after the other, not nested.
    std::unique_ptr<TSegment> next = std::move(FFirst.Next);
    while (next)
        next = std::move(next->Next);
}

QPaintEngine* TFrameRecording::paintEngine() const
{
    return FEngine.get();
}

int TFrameRecording::metric(PaintDeviceMetric AMetric) const
{
    // The metrics are the target's, so fonts and layouts measured while recording match those on
    // the target; millimetres come from pixels and logical dpi, e.g. 960 pixels at 96 dpi give 254
    // mm.
    switch (AMetric) {
    case PdmWidth:
        return FSize.width();
    case PdmHeight:
        return FSize.height();
    case PdmWidthMM:
        return FDpiX > 0 ? qRound(FSize.width() * 25.4 / FDpiX) : 0;
    case PdmHeightMM:
        return FDpiY > 0 ? qRound(FSize.height() * 25.4 / FDpiY) : 0;
    case PdmNumColors:
        return 0;
    case PdmDepth:
        return FDepth;
    case PdmDpiX:
        return FDpiX;
    case PdmDpiY:
        return FDpiY;
    case PdmPhysicalDpiX:
        return FPhysDpiX;
    case PdmPhysicalDpiY:
        return FPhysDpiY;
    case PdmDevicePixelRatio:
        return int(FDpr);
    case PdmDevicePixelRatioScaled:
        return int(FDpr * devicePixelRatioFScale());
    }
    // Any other metric falls to QPaintDevice's default.
    return QPaintDevice::metric(AMetric);
}

TFrameRecording* TFrameRecording::Of(const QPainter* ACanvas)
{
    // Null for a null painter or one painting on another device, so callers take the recording's
    // own text and sprite paths only while recording.
    return ACanvas ? dynamic_cast<TFrameRecording*>(ACanvas->device()) : nullptr;
}

namespace {

// A brush drawn from a picture or pixmap of its own.
bool Textured(const QBrush& ABrush)
{
    // Pens, brushes and backgrounds of this style make the recording not playable in NoteState.
    return ABrush.style() == Qt::TexturePattern;
}

// The clip of the painter in target pixels, when it is a rectangle of whole
// pixels.
bool DeviceClipRect(const QPainter* APainter, QRect& AClip)
{
    // The clip is mapped into target pixels by the painter's full transform.
    const QPainterPath path = APainter->combinedTransform().map(APainter->clipPath());
    const QRectF b = path.boundingRect();
    // A rectangle path has at most five elements, a move and four lines; more elements, or edges
    // that are not finite or lie beyond 1e8, are not taken as a pixel rectangle.
    if (path.elementCount() > 5 || !std::isfinite(b.left()) || !std::isfinite(b.right()) ||
        !std::isfinite(b.top()) || !std::isfinite(b.bottom()) || std::abs(b.left()) > 1e8 ||
        std::abs(b.right()) > 1e8 || std::abs(b.top()) > 1e8 || std::abs(b.bottom()) > 1e8)
        return false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Every element must sit on an edge of the bounding box, which holds only for an
        // axis-aligned rectangle.
        if ((e.x != b.left() && e.x != b.right()) || (e.y != b.top() && e.y != b.bottom()))
            return false;
    }
    // Every edge must lie on a whole pixel.
    if (b.left() != std::floor(b.left()) || b.right() != std::floor(b.right()) || b.top() != std::floor(b.top()) ||
        b.bottom() != std::floor(b.bottom()))
        return false;
    // QRect's right and bottom are inclusive, hence the 1 taken off: edges 10 and 20 give a QRect
    // from 10 to 19, 10 pixels wide.
    AClip = QRect(QPoint(int(b.left()), int(b.top())), QPoint(int(b.right()) - 1, int(b.bottom()) - 1));
    return true;
}

}  // namespace

void TFrameRecording::NoteState(const QPainter* APainter, unsigned AFields)
{
    // The first state of a recording is the whole state of the painter.
    const bool bFirst = !FHaveState;
    if (bFirst)
        AFields = ~0u;
    FHaveState = true;
    // The state is noted before every text: a new one is made only for
    // fields that changed.
    unsigned changed = 0;
    if (AFields & TState::PenField) {
        const QPen& pen = APainter->pen();
        if (Textured(pen.brush()))
            NotPlayable();
        // Compared with FCurrent, so only a real change makes a new state; on the first call even
        // default values are stored.
        if (bFirst || pen != FCurrent.Pen) {
            FCurrent.Pen = pen;
            // A pen of a dash style works out its pattern when first asked
            // and keeps it in its shared data: done here, before the painting
            // threads share the pen, so that they only read it.
            (void)FCurrent.Pen.dashPattern();
            changed |= TState::PenField;
        }
    }
    if (AFields & TState::BrushField) {
        const QBrush& brush = APainter->brush();
        if (Textured(brush))
            NotPlayable();
        if (bFirst || brush != FCurrent.Brush) {
            FCurrent.Brush = brush;
            changed |= TState::BrushField;
        }
    }
    if (AFields & TState::BrushOriginField) {
        const QPointF o(APainter->brushOrigin());
        if (bFirst || o != FCurrent.BrushOrigin) {
            FCurrent.BrushOrigin = o;
            changed |= TState::BrushOriginField;
        }
    }
    if (AFields & TState::BackgroundField) {
        const QBrush& b = APainter->background();
        if (Textured(b))
            NotPlayable();
        if (bFirst || b != FCurrent.Background) {
            FCurrent.Background = b;
            changed |= TState::BackgroundField;
        }
    }
    if (AFields & TState::BackgroundModeField) {
        const Qt::BGMode m = APainter->backgroundMode();
        if (bFirst || m != FCurrent.BackgroundMode) {
            FCurrent.BackgroundMode = m;
            changed |= TState::BackgroundModeField;
        }
    }
    if (AFields & TState::TransformField) {
        // With the view transform on, the combined transform includes the window and viewport;
        // Play sets it as the whole transform.
        const QTransform& t =
            APainter->viewTransformEnabled() ? APainter->combinedTransform() : APainter->worldTransform();
        if (bFirst || t != FCurrent.Transform) {
            FCurrent.Transform = t;
            changed |= TState::TransformField;
        }
    }
    if (AFields & TState::ClipField) {
        const bool clipped = APainter->hasClipping();
        QRect clip;
        // A clip that is not a whole-pixel rectangle in target space cannot be replayed by the
        // setClipRect in Play.
        if (clipped && !DeviceClipRect(APainter, clip))
            NotPlayable();
        // An unclipped painter keeps an empty QRect, so turning clipping on or off is still seen
        // as a change.
        if (bFirst || clipped != FCurrent.Clipped || clip != FCurrent.Clip) {
            FCurrent.Clipped = clipped;
            FCurrent.Clip = clip;
            changed |= TState::ClipField;
        }
    }
    if (AFields & TState::HintsField) {
        const QPainter::RenderHints h = APainter->renderHints();
        if (bFirst || h != FCurrent.Hints) {
            FCurrent.Hints = h;
            changed |= TState::HintsField;
        }
    }
    if (AFields & TState::CompositionField) {
        const QPainter::CompositionMode m = APainter->compositionMode();
        if (bFirst || m != FCurrent.Composition) {
            FCurrent.Composition = m;
            changed |= TState::CompositionField;
        }
    }
    if (AFields & TState::OpacityField) {
        const qreal o = APainter->opacity();
        if (bFirst || o != FCurrent.Opacity) {
            FCurrent.Opacity = o;
            changed |= TState::OpacityField;
        }
    }
    if (changed == 0)
        return;
    // The new state holds only the changed fields; Play applies only those, relying on the states
    // before it in order.
    TState s;
    s.Fields = changed;
    if (changed & TState::PenField)
        s.Pen = FCurrent.Pen;
    if (changed & TState::BrushField)
        s.Brush = FCurrent.Brush;
    if (changed & TState::BrushOriginField)
        s.BrushOrigin = FCurrent.BrushOrigin;
    if (changed & TState::BackgroundField)
        s.Background = FCurrent.Background;
    if (changed & TState::BackgroundModeField)
        s.BackgroundMode = FCurrent.BackgroundMode;
    if (changed & TState::TransformField)
        s.Transform = FCurrent.Transform;
    if (changed & TState::ClipField) {
        s.Clipped = FCurrent.Clipped;
        s.Clip = FCurrent.Clip;
    }
    if (changed & TState::HintsField)
        s.Hints = FCurrent.Hints;
    if (changed & TState::CompositionField)
        s.Composition = FCurrent.Composition;
    if (changed & TState::OpacityField)
        s.Opacity = FCurrent.Opacity;
    const int index = int(FSegment->States.size());
    FSegment->States.push_back(std::move(s));
    // A null box means the state command is played in every strip.
    Add(TOp::State, index, 1, QRect());
}

QRect TFrameRecording::DeviceBox(const QRectF& ABox, qreal AMargin, int ADeviceMargin) const
{
    QRectF b = ABox.adjusted(-AMargin, -AMargin, AMargin, AMargin);
    // The box is in user coordinates; mapRect gives the bounding box of its mapped corners, also
    // under rotation.
    if (!FCurrent.Transform.isIdentity())
        b = FCurrent.Transform.mapRect(b);
    b.adjust(-ADeviceMargin, -ADeviceMargin, ADeviceMargin, ADeviceMargin);
    // Where the box is not known, every strip plays the call.
    constexpr qreal Far = 1e8;
    // NaN fails every comparison and so also gives the null box.
    if (!(std::abs(b.left()) < Far && std::abs(b.right()) < Far && std::abs(b.top()) < Far &&
          std::abs(b.bottom()) < Far))
        return {};
    // Rounding outward keeps partly covered pixels inside the box.
    return QRect(QPoint(int(std::floor(b.left())), int(std::floor(b.top()))),
                 QPoint(int(std::ceil(b.right())), int(std::ceil(b.bottom()))));
}

QRect TFrameRecording::ShapeBox(const QRectF& ABounds) const
{
    const QPen& pen = FCurrent.Pen;
    // Without a pen only 2 device pixels are added.
    if (pen.style() == Qt::NoPen)
        return DeviceBox(ABounds, 0, 2);
    // A pen reaches out by half its width, its joins and caps by up to the
    // miter limit times its width.
    const qreal reach = std::max<qreal>(1, pen.widthF()) * std::max<qreal>(2, pen.miterLimit());
    // A cosmetic pen's width is in device pixels, so its reach is a device margin (at most 1e6),
    // e.g. 6 + 2 = 8 pixels; otherwise the reach is in user units and scales with the transform.
    if (pen.isCosmetic())
        return DeviceBox(ABounds, 0, int(std::min<qreal>(1e6, std::ceil(reach))) + 2);
    return DeviceBox(ABounds, reach, 2);
}

void TFrameRecording::Add(TOp AOp, int AIndex, int ACount, const QRect& ABox, quint8 AMode)
{
    // Segments of this many calls: the painting threads start on a frame
    // soon after it has begun.
    constexpr size_t SegmentCalls = 2000;
    // Commands go to FSegment, the segment being recorded; its lists are only appended to until it
    // is completed.
    FSegment->Commands.push_back({AOp, AMode, AIndex, ACount, ABox});
    if (FSegment->Commands.size() >= SegmentCalls)
        CompleteSegment(false);
}

void TFrameRecording::CompleteSegment(bool ALast)
{
    // The last segment gets no successor, so NextSegment returns null after it.
    std::unique_ptr<TSegment> next = ALast ? nullptr : std::make_unique<TSegment>();
    TSegment* segment = FSegment;
    // The next segment holds about as much as this one: its lists start at
    // this one's sizes rather than growing (and copying) to them.
    if (next) {
        const auto Reserve = [](auto& ANext, const auto& AThis) { ANext.reserve(AThis.size()); };
        Reserve(next->Commands, segment->Commands);
        Reserve(next->States, segment->States);
        Reserve(next->PointsI, segment->PointsI);
        Reserve(next->PointsF, segment->PointsF);
        Reserve(next->LinesI, segment->LinesI);
        Reserve(next->LinesF, segment->LinesF);
        Reserve(next->RectsI, segment->RectsI);
        Reserve(next->RectsF, segment->RectsF);
        Reserve(next->Images, segment->Images);
        Reserve(next->Texts, segment->Texts);
        Reserve(next->Sprites, segment->Sprites);
    }
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Once finished, a later completion changes no segment and its new successor is freed.
        if (FFinished)
            return;
        if (next)
            FSegment = next.get();
        segment->Next = std::move(next);
        // The release store pairs with the acquire load in NextSegment's spin, so a thread that
        // sees Complete also sees the segment's lists.
        segment->Complete.store(true, std::memory_order_release);
        FFinished = ALast;
    }
    // Waiters are woken after the lock is released.
    FCompleted.notify_all();
}

bool TFrameRecording::Finished() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FFinished;
}

const TFrameRecording::TSegment* TFrameRecording::NextSegment(const TSegment& ASegment) const
{
    // A painting thread soon catches up with the recording: it waits a
    // little without sleeping first, as waking from a sleep can take
    // milliseconds on a busy machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (!ASegment.Complete.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    std::unique_lock<std::mutex> lock(FMutex);
    // The relaxed load is enough here, as Complete was set while the same mutex was held.
    FCompleted.wait(lock, [&] { return ASegment.Complete.load(std::memory_order_relaxed); });
    // Null after the last segment.
    return ASegment.Next.get();
}

void TFrameRecording::AddStaticText(QPainter* ACanvas, const QPointF& ATopLeft, const QStaticText& AText,
                                    const QString& AString, const QFont& AFont, const QRectF& ABox)
{
    // Text drawn here bypasses the engine, so the painter's state for TextFields is noted first
    // and this text plays with the pen and transform it was drawn with.
    NoteState(ACanvas, TState::TextFields);
    const int index = int(FSegment->Texts.size());
    // The static text as prepared here is what the strip played without a text cache draws.
    FSegment->Texts.push_back({ATopLeft, AString, FSegment->FontIndex(AFont), AText, {}});
    Add(TOp::StaticText, index, 1, DeviceBox(ABox, 0, 2));
}

void TFrameRecording::AddGlyphRuns(QPainter* ACanvas, const QPointF& AAt, const QList<QGlyphRun>& ARuns,
                                   const QString& AString, const QFont& AFont, const QRectF& ABox)
{
    NoteState(ACanvas, TState::TextFields);
    const int index = int(FSegment->Texts.size());
    FSegment->Texts.push_back({AAt, AString, FSegment->FontIndex(AFont), {}, ARuns});
    // The runs as given are what the strip played without a text cache draws.
    Add(TOp::GlyphRuns, index, 1, DeviceBox(ABox, 0, 2));
}

void TFrameRecording::AddSprite(const QPoint& AAt, const TKeptSprite& ASprite,
                                const std::shared_ptr<const TSpriteStore>& AStore, QRgb AFill, QRgb APen)
{
    // A sprite that is empty or has an empty box adds nothing.
    if (!ASprite || ASprite.Box.isEmpty())
        return;
    // Each distinct store is held once in FStores.
    if (std::find(FStores.begin(), FStores.end(), AStore) == FStores.end())
        FStores.push_back(AStore);
    // One pixel of margin on each side of the sprite's box at its place.
    const QRect box = ASprite.Box.translated(AAt).adjusted(-1, -1, 1, 1);
    const int index = int(FSegment->Sprites.size());
    FSegment->Sprites.push_back({AAt, ASprite.Sprite, AFill, APen});
    Add(TOp::Sprite, index, 1, box);
}

int TFrameRecording::TSegment::FontIndex(const QFont& AFont)
{
    // A frame's texts come in a few fonts, mostly one after the other in
    // the same.
    if (LastFont >= 0 && Fonts[size_t(LastFont)] == AFont)
        return LastFont;
    const auto it = std::find(Fonts.begin(), Fonts.end(), AFont);
    // When the font is not found the iterator is the end, so the index is the old size, which is
    // the index the pushed font gets.
    LastFont = int(it - Fonts.begin());
    if (it == Fonts.end())
        Fonts.push_back(AFont);
    return LastFont;
}

// The texts a painting thread has laid out in its own fonts.
struct TFrameRecording::TTextCache {
    // The static text and the runs are made when first needed, each with a flag of its own, since
    // an empty result is a valid one.
    struct TEntry {
        bool StaticMade = false;
        QStaticText Static;
        bool RunsMade = false;
        QList<QGlyphRun> Runs;
    };
    // Held by pointer: a frame keeps the texts of its fonts while it plays.
    QHash<QFont, std::shared_ptr<QHash<QString, TEntry>>> Fonts;
    qsizetype Count = 0;
    // Beyond this many texts the cache starts again (between frames).
    static constexpr qsizetype MaxTexts = 40000;

    QHash<QString, TEntry>& Of(const QFont& AFont)
    {
        // operator[] inserts a null pointer for a new font, which is replaced by an empty table;
        // the table stays at one address as Fonts grows, so the pointers Play keeps stay valid.
        std::shared_ptr<QHash<QString, TEntry>>& texts = Fonts[AFont];
        if (!texts)
            texts = std::make_shared<QHash<QString, TEntry>>();
        return *texts;
    }
    TEntry& Entry(QHash<QString, TEntry>& ATexts, const QString& AText)
    {
        auto t = ATexts.find(AText);
        if (t != ATexts.end())
            return t.value();
        // Count counts texts over all fonts and grows only on insertion.
        ++Count;
        return ATexts.insert(AText, {}).value();
    }
    // Between frames.
    void Trim()
    {
        // The whole cache is cleared at once, e.g. at the first Trim after the 40,001st text.
        if (Count > MaxTexts) {
            Fonts.clear();
            Count = 0;
        }
    }
};

std::unique_ptr<TFrameRecording::TTextCache> TFrameRecording::NewTextCache()
{
    return std::make_unique<TTextCache>();
}

struct TFrameRecording::TPlayState {
    QTransform Transform;
    // The font set on the painter.
    const QFont* Font = nullptr;
};

void TFrameRecording::Play(const TSegment& ASegment, QPainter& P, const QRect& AStrip, TTextCache* ATexts,
                           TPlayState& AState) const
{
    QTransform& transform = AState.Transform;
    // The texts of the thread in each font of the segment.
    std::vector<QHash<QString, TTextCache::TEntry>*> fontTexts(ASegment.Fonts.size(), nullptr);
    const auto UseFont = [&](int AFont) {
        const QFont& f = ASegment.Fonts[size_t(AFont)];
        // Compared by address first, then by value, so setFont is called only when the font really
        // differs.
        if (AState.Font != &f) {
            if (!AState.Font || !(*AState.Font == f))
                P.setFont(f);
            AState.Font = &f;
        }
    };
    const auto Entry = [&](const TTextDraw& t) -> TTextCache::TEntry& {
        QHash<QString, TTextCache::TEntry>*& texts = fontTexts[size_t(t.Font)];
        if (!texts)
            texts = &ATexts->Of(ASegment.Fonts[size_t(t.Font)]);
        return ATexts->Entry(*texts, t.Text);
    };
    // A strip that covers every row skips the box test.
    const bool bAllRows = AStrip.top() <= 0 && AStrip.bottom() >= FSize.height() - 1;
    // The pixels the painter paints on, for the sprites; found when first
    // needed.
    TRasterTarget pixels;
    bool bPixels = false;
    for (const TCommand& c : ASegment.Commands) {
        if (c.Op == TOp::State) {
            const TState& s = ASegment.States[size_t(c.Index)];
            if (s.Fields & TState::PenField)
                P.setPen(s.Pen);
            if (s.Fields & TState::BrushField)
                P.setBrush(s.Brush);
            if (s.Fields & TState::BrushOriginField)
                P.setBrushOrigin(s.BrushOrigin);
            if (s.Fields & TState::BackgroundField)
                P.setBackground(s.Background);
            if (s.Fields & TState::BackgroundModeField)
                P.setBackgroundMode(s.BackgroundMode);
            if (s.Fields & TState::HintsField) {
                // Every hint not in s.Hints is turned off before those in it are turned on, so the
                // painter ends with exactly s.Hints.
                P.setRenderHints(~s.Hints, false);
                P.setRenderHints(s.Hints, true);
            }
            if (s.Fields & TState::CompositionField)
                P.setCompositionMode(s.Composition);
            if (s.Fields & TState::OpacityField)
                P.setOpacity(s.Opacity);
            if (s.Fields & TState::TransformField)
                transform = s.Transform;
            if (s.Fields & TState::ClipField) {
                // The clip in target pixels.
                P.resetTransform();
                if (s.Clipped)
                    P.setClipRect(s.Clip);
                else
                    P.setClipping(false);
            }
            // A transform change alone is applied here too; the transform in AState carries over
            // from one segment to the next.
            if (s.Fields & (TState::TransformField | TState::ClipField))
                P.setTransform(transform);
            continue;
        }
        // Commands with a null box play in every strip.
        if (!bAllRows && !c.Box.isNull() && !c.Box.intersects(AStrip))
            continue;
        // A polygon's points, whole or fractional.
        const auto Polygon = [&](const auto* p) {
            // c.Mode holds the QPaintEngine draw mode recorded by drawPolygon.
            if (c.Mode == QPaintEngine::PolylineMode)
                P.drawPolyline(p, c.Count);
            else if (c.Mode == QPaintEngine::ConvexMode)
                P.drawConvexPolygon(p, c.Count);
            else
                P.drawPolygon(p, c.Count, c.Mode == QPaintEngine::WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        };
        switch (c.Op) {
        case TOp::PolygonI:
            Polygon(ASegment.PointsI.data() + c.Index);
            break;
        case TOp::PolygonF:
            Polygon(ASegment.PointsF.data() + c.Index);
            break;
        case TOp::PointsI:
            P.drawPoints(ASegment.PointsI.data() + c.Index, c.Count);
            break;
        case TOp::PointsF:
            P.drawPoints(ASegment.PointsF.data() + c.Index, c.Count);
            break;
        case TOp::LinesI:
            P.drawLines(ASegment.LinesI.data() + c.Index, c.Count);
            break;
        case TOp::LinesF:
            P.drawLines(ASegment.LinesF.data() + c.Index, c.Count);
            break;
        case TOp::RectsI:
            P.drawRects(ASegment.RectsI.data() + c.Index, c.Count);
            break;
        case TOp::RectsF:
            P.drawRects(ASegment.RectsF.data() + c.Index, c.Count);
            break;
        case TOp::EllipseI:
            P.drawEllipse(ASegment.RectsI[size_t(c.Index)]);
            break;
        case TOp::EllipseF:
            P.drawEllipse(ASegment.RectsF[size_t(c.Index)]);
            break;
        case TOp::Path: {
            // A path makes the form the engine draws from when first drawn
            // and keeps it in its shared data, so each thread draws a copy of
            // its own (moving a point to where it is makes the copy).
            QPainterPath path = ASegment.Paths[size_t(c.Index)];
            if (path.isEmpty())
                break;
            const QPainterPath::Element first = path.elementAt(0);
            path.setElementPositionAt(0, first.x, first.y);
            P.drawPath(path);
            break;
        }
        case TOp::Image: {
            const TImageDraw& d = ASegment.Images[size_t(c.Index)];
            P.drawImage(d.Rect, d.Image, d.Source, d.Flags);
            break;
        }
        case TOp::TextItem: {
            const TTextDraw& t = ASegment.Texts[size_t(c.Index)];
            UseFont(t.Font);
            P.drawText(t.At, t.Text);
            break;
        }
        case TOp::StaticText: {
            const TTextDraw& t = ASegment.Texts[size_t(c.Index)];
            UseFont(t.Font);
            // Without a cache, as for the calling thread's strip, the static text prepared while
            // recording is drawn.
            if (!ATexts) {
                P.drawStaticText(t.At, t.Static);
                break;
            }
            TTextCache::TEntry& e = Entry(t);
            if (!e.StaticMade) {
                // With a cache the text is laid out again on this thread in the painter's font,
                // once per text and font.
                e.Static = TLaidOutLine::Prepared(t.Text, P.font());
                e.StaticMade = true;
            }
            P.drawStaticText(t.At, e.Static);
            break;
        }
        case TOp::GlyphRuns: {
            const TTextDraw& t = ASegment.Texts[size_t(c.Index)];
            const QList<QGlyphRun>* runs = &t.Runs;
            if (ATexts) {
                TTextCache::TEntry& e = Entry(t);
                if (!e.RunsMade) {
                    // Laid out for the picture's device, once per text and font on this thread.
                    e.Runs = TLaidOutLine::LineRuns(t.Text, ASegment.Fonts[size_t(t.Font)], P.device());
                    e.RunsMade = true;
                }
                runs = &e.Runs;
            }
            for (const QGlyphRun& run : *runs)
                P.drawGlyphRun(t.At, run);
            break;
        }
        case TOp::Sprite: {
            if (!bPixels) {
                pixels = TRasterTarget::Of(P);
                bPixels = true;
            }
            const TSpriteDraw& d = ASegment.Sprites[size_t(c.Index)];
            // Without a raster target the sprites are skipped.
            if (pixels)
                PaintSprite(pixels, d.At.x(), d.At.y(), *d.Sprite, d.Fill, d.Pen);
            break;
        }
        case TOp::State:
            break;
        }
    }
}

// --- TFramePlayer -------------------------------------------------------------

class TFramePlayer::TWorker : public QThread {
public:
    TWorker(TFramePlayer* APlayer, int AStrip) : FPlayer(APlayer), FStrip(AStrip) {}

protected:
    // Each worker paints the strip given at construction; strip 0 is the calling thread's.
    void run() override { FPlayer->Work(FStrip); }

private:
    TFramePlayer* FPlayer;
    int FStrip;
};

int TFramePlayer::IdealThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, MaxThreads);
}

TFramePlayer::TFramePlayer(int AThreads)
    : FThreads(std::clamp(AThreads, 1, MaxThreads)),
      FPictures(size_t(FThreads)),
      FShare(1.0 / FThreads),
      FStripSeconds(size_t(FThreads), 0.0)
{
    // Workers take strips 1 to FThreads - 1.
    for (int i = 1; i < FThreads; ++i) {
        FWorkers.push_back(std::make_unique<TWorker>(this, i));
        FWorkers.back()->start();
        // A thread that neither runs nor has finished after start() was not started.
        if (!FWorkers.back()->isRunning() && !FWorkers.back()->isFinished()) {
            // The system gives no more threads now (a busy machine): the
            // strips are those of the threads there are.
            FWorkers.pop_back();
            // FThreads shrinks to the threads started so far, counting the calling thread.
            FThreads = i;
            FPictures.resize(size_t(FThreads));
            FStripSeconds.resize(size_t(FThreads));
            FShare = 1.0 / FThreads;
            break;
        }
    }
}

TFramePlayer::~TFramePlayer()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // FStop is set under the lock, so a waiting worker sees it when woken.
        FStop = true;
    }
    FStart.notify_all();
    for (const std::unique_ptr<TWorker>& w : FWorkers)
        w->wait();
}

void TFramePlayer::Work(int AStrip)
{
    // The worker's texts, in fonts of its own thread; freed on it.
    std::unique_ptr<TFrameRecording::TTextCache> texts = TFrameRecording::NewTextCache();
    quint64 seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(FMutex);
            // A worker wakes for each new value of FJob or for the stop; seen keeps it from
            // painting one job twice.
            FStart.wait(lock, [&] { return FStop || FJob != seen; });
            if (FStop)
                return;
            seen = FJob;
        }
        const double seconds = PaintStrip(AStrip, texts.get());
        // The cache is trimmed between frames only.
        texts->Trim();
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStripSeconds[size_t(AStrip)] = seconds;
            // The last worker to finish wakes Finish.
            if (--FPending == 0)
                FDone.notify_all();
        }
    }
}

namespace {
double SecondsSince(std::chrono::steady_clock::time_point AStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}
}  // namespace

double TFramePlayer::PaintStrip(int AStrip, TFrameRecording::TTextCache* ATexts)
{
    const QImage& target = *FTarget;
    // The strip's rows run from FEdges[AStrip] up to FEdges[AStrip + 1].
    const QRect strip(0, FEdges[size_t(AStrip)], target.width(),
                      FEdges[size_t(AStrip) + 1] - FEdges[size_t(AStrip)]);
    const TFrameRecording& recording = *FRecording;
    // The strip is painted on a picture of the whole target's size of its
    // own, unclipped, so that every call is laid out and turned into pixels
    // as on the target itself (a clip would cut lines short); its rows are
    // then copied to the target.
    QImage& picture = FPictures[size_t(AStrip)];
    bool bPicture = !strip.isEmpty();
    // The picture is made again only when the target's size or format changes; otherwise it is
    // kept from frame to frame.
    if (bPicture && (picture.size() != target.size() || picture.format() != target.format())) {
        picture = QImage(target.size(), target.format());
        bPicture = !picture.isNull();
    }
    const qsizetype bpl = target.bytesPerLine();
    // Same size and format give the same bytesPerLine, so the strip's rows lie at the same byte
    // offsets in picture and target.
    const qsizetype rows = qsizetype(strip.top()) * bpl, size = qsizetype(strip.height()) * bpl;
    double seconds = 0;
    const TFrameRecording::TSegment* segment = recording.FirstSegment();
    if (!bPicture) {
        // Nothing to paint; the segments are waited for all the same, so
        // that the recording is finished when this returns.
        while (segment)
            segment = recording.NextSegment(*segment);
        return 0;
    }
    picture.setDotsPerMeterX(target.dotsPerMeterX());
    picture.setDotsPerMeterY(target.dotsPerMeterY());
    picture.setDevicePixelRatio(target.devicePixelRatio());
    // The strip's present target rows are copied in first, so calls that blend paint over what is
    // already there; the picture's other rows keep whatever they held.
    std::memcpy(picture.bits() + rows, FBits + rows, size_t(size));
    {
        QPainter p(&picture);
        TFrameRecording::TPlayState state;
        while (segment) {
            const TFrameRecording::TSegment* next = recording.NextSegment(*segment);
            // Segments are walked even when not playable, so this thread keeps pace; Playable is
            // checked for each segment, as a later call can end it.
            if (recording.Playable()) {
                const auto start = std::chrono::steady_clock::now();
                recording.Play(*segment, p, strip, ATexts, state);
                seconds += SecondsSince(start);
            }
            segment = next;
        }
    }
    if (recording.Playable())
        std::memcpy(FBits + rows, picture.constBits() + rows, size_t(size));
    return seconds;
}

void TFramePlayer::Start(TFrameRecording& ARecording, QImage& ATarget)
{
    FRecording = &ARecording;
    FTarget = &ATarget;
    // Made writable here, on the calling thread.
    FBits = ATarget.isNull() || ATarget.size() != ARecording.Size() ? nullptr : ATarget.bits();
    // This thread's strip first, then equal strips, their edges on rows of
    // multiples of 8.
    const int h = FBits ? ATarget.height() : 0;
    // Each strip has a picture of the target's size: no more strips than
    // fit into MaxPictureBytes (the others are empty, their pictures freed).
    constexpr qsizetype MaxPictureBytes = qsizetype(192) << 20;
    // For example, a 4000 by 3000 ARGB32 target of 48,000,000 bytes gives 201,326,592 /
    // 48,000,000, so 4 strips.
    const int strips = int(std::clamp<qsizetype>(MaxPictureBytes / std::max<qsizetype>(1, ATarget.sizeInBytes()), 1,
                                                 FThreads));
    FStrips = strips;
    // Pictures of strips beyond the count are freed.
    for (int k = strips; k < FThreads; ++k)
        FPictures[size_t(k)] = QImage();
    FEdges.assign(size_t(FThreads) + 1, h);
    FEdges[0] = 0;
    // Example: h 1000, 4 strips, FShare 0.25 give lround(31.25) * 8 = 248 rows for this thread's
    // strip.
    const int first = strips == 1 ? h : int(std::lround(std::min(FShare, 1.0 / strips) * h / 8)) * 8;
    for (int k = 1; k < strips; ++k)
        FEdges[size_t(k)] = std::min(h, first + int(qint64(h - first) * (k - 1) / (strips - 1)) / 8 * 8);
    // The start time is kept as a tick count, which Finish turns back into a time point.
    FStartTime = std::chrono::steady_clock::now().time_since_epoch().count();
    if (!FWorkers.empty()) {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // FPending and FJob change together under the lock, so each woken worker counts down
            // one pending strip.
            FPending = int(FWorkers.size());
            ++FJob;
        }
        FStart.notify_all();
    }
}

bool TFramePlayer::Finish()
{
    const auto started = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(FStartTime));
    // The time since Start, which is the time spent recording when the caller paints between Start
    // and Finish.
    const double recorded = SecondsSince(started);
    // The calling thread paints strip 0 with no text cache, drawing the texts as laid out while
    // recording.
    FStripSeconds[0] = PaintStrip(0, nullptr);
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FDone.wait(lock, [&] { return FPending == 0; });
    }
    const bool bPlayable = FBits && FRecording->Playable();
    // This thread records while the others paint: its share of the rows is
    // what balances its recording and painting with theirs.
    double painted = 0;
    for (double s : FStripSeconds)
        painted += s;
    if (bPlayable && FStrips > 1 && painted > 0) {
        // Example: painted 0.4 s, recorded 0.05 s and 4 strips give (0.4 - 0.15) / 1.6 = 0.156,
        // below the limit of 0.25.
        const double share =
            std::clamp((painted - recorded * (FStrips - 1)) / (painted * FStrips), 0.0, 1.0 / FStrips);
        // Half the old share and half the new, so strip sizes change gradually: 0.25 and 0.156
        // give 0.203.
        FShare = 0.5 * FShare + 0.5 * share;
    }
    // Cleared so that the player holds no pointer to this recording or target after the frame.
    FRecording = nullptr;
    FTarget = nullptr;
    return bPlayable;
}

bool TFramePlayer::Play(TFrameRecording& ARecording, QImage& ATarget)
{
    // Finish follows at once, so the recording's segments must be completed by another thread or
    // beforehand, as Finish waits in NextSegment for each one.
    Start(ARecording, ATarget);
    return Finish();
}

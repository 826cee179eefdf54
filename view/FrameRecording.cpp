#include "view/FrameRecording.h"

#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QTextItem>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// --- TLaidOutLine -------------------------------------------------------------

QStaticText TLaidOutLine::Prepared(const QString& AText, const QFont& AFont)
{
    QStaticText t;
    t.setTextFormat(Qt::PlainText);
    t.setText(AText);
    t.prepare(QTransform(), AFont);
    return t;
}

QList<QGlyphRun> TLaidOutLine::LineRuns(const QString& AText, const QFont& AFont, const QPaintDevice* ADevice)
{
    const bool bPlainLine = std::none_of(AText.begin(), AText.end(), [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    if (!bPlainLine || AFont.underline() || AFont.overline() || AFont.strikeOut())
        return {};
    // QTextLayout takes a non-const device but only reads its resolution.
    QTextLayout layout(AText, AFont, const_cast<QPaintDevice*>(ADevice));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

// --- the engine that records ----------------------------------------------------

class TFrameRecordingEngine : public QPaintEngine {
public:
    explicit TFrameRecordingEngine(TFrameRecording* ARecording)
        : QPaintEngine(QPaintEngine::AllFeatures), FR(ARecording)
    {
    }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& AState) override
    {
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
        if (f != 0)
            FR->NoteState(AState.painter(), f);
    }

    template <class P>
    static QRectF BoundsOf(const P* APoints, int ACount)
    {
        if (ACount <= 0)
            return {};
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
        const int index = int(AList.size());
        AList.insert(AList.end(), AItems, AItems + ACount);
        return index;
    }

    void drawPolygon(const QPoint* APoints, int ACount, PolygonDrawMode AMode) override
    {
        using O = TFrameRecording::TOp;
        FR->Add(O::PolygonI, Append(FR->FPointsI, APoints, ACount), ACount, FR->ShapeBox(BoundsOf(APoints, ACount)),
                quint8(AMode));
    }
    void drawPolygon(const QPointF* APoints, int ACount, PolygonDrawMode AMode) override
    {
        using O = TFrameRecording::TOp;
        FR->Add(O::PolygonF, Append(FR->FPointsF, APoints, ACount), ACount, FR->ShapeBox(BoundsOf(APoints, ACount)),
                quint8(AMode));
    }
    void drawPoints(const QPoint* APoints, int ACount) override
    {
        using O = TFrameRecording::TOp;
        FR->Add(O::PointsI, Append(FR->FPointsI, APoints, ACount), ACount, FR->ShapeBox(BoundsOf(APoints, ACount)));
    }
    void drawPoints(const QPointF* APoints, int ACount) override
    {
        using O = TFrameRecording::TOp;
        FR->Add(O::PointsF, Append(FR->FPointsF, APoints, ACount), ACount, FR->ShapeBox(BoundsOf(APoints, ACount)));
    }
    void drawLines(const QLine* ALines, int ACount) override
    {
        using O = TFrameRecording::TOp;
        QRectF b;
        for (int i = 0; i < ACount; ++i)
            b |= QRectF(ALines[i].p1(), ALines[i].p2()).normalized().adjusted(0, 0, 1e-9, 1e-9);
        FR->Add(O::LinesI, Append(FR->FLinesI, ALines, ACount), ACount, FR->ShapeBox(b));
    }
    void drawLines(const QLineF* ALines, int ACount) override
    {
        using O = TFrameRecording::TOp;
        QRectF b;
        for (int i = 0; i < ACount; ++i)
            b |= QRectF(ALines[i].p1(), ALines[i].p2()).normalized().adjusted(0, 0, 1e-9, 1e-9);
        FR->Add(O::LinesF, Append(FR->FLinesF, ALines, ACount), ACount, FR->ShapeBox(b));
    }
    void drawRects(const QRect* ARects, int ACount) override
    {
        using O = TFrameRecording::TOp;
        QRectF b;
        for (int i = 0; i < ACount; ++i)
            b |= QRectF(ARects[i]).normalized().adjusted(-1, -1, 1, 1);
        FR->Add(O::RectsI, Append(FR->FRectsI, ARects, ACount), ACount, FR->ShapeBox(b));
    }
    void drawRects(const QRectF* ARects, int ACount) override
    {
        using O = TFrameRecording::TOp;
        QRectF b;
        for (int i = 0; i < ACount; ++i)
            b |= ARects[i].normalized().adjusted(-1, -1, 1, 1);
        FR->Add(O::RectsF, Append(FR->FRectsF, ARects, ACount), ACount, FR->ShapeBox(b));
    }
    void drawEllipse(const QRect& ARect) override
    {
        using O = TFrameRecording::TOp;
        FR->Add(O::EllipseI, Append(FR->FRectsI, &ARect, 1), 1,
                FR->ShapeBox(QRectF(ARect).normalized().adjusted(-1, -1, 1, 1)));
    }
    void drawEllipse(const QRectF& ARect) override
    {
        using O = TFrameRecording::TOp;
        FR->Add(O::EllipseF, Append(FR->FRectsF, &ARect, 1), 1,
                FR->ShapeBox(ARect.normalized().adjusted(-1, -1, 1, 1)));
    }
    void drawPath(const QPainterPath& APath) override
    {
        const int index = int(FR->FPaths.size());
        FR->FPaths.push_back(APath);
        FR->Add(TFrameRecording::TOp::Path, index, 1, FR->ShapeBox(APath.controlPointRect().adjusted(-1, -1, 1, 1)));
    }
    void drawImage(const QRectF& ARect, const QImage& AImage, const QRectF& ASource,
                   Qt::ImageConversionFlags AFlags) override
    {
        const int index = int(FR->FImages.size());
        FR->FImages.push_back({ARect, AImage, ASource, AFlags});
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
        drawImage(ARect, APixmap.toImage(), ASource, Qt::AutoColor);
    }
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
        const int index = int(FR->FTexts.size());
        FR->FTexts.push_back({AAt, AItem.text(), FR->FontIndex(font), {}, {}});
        const qreal h = AItem.ascent() + AItem.descent();
        FR->Add(TFrameRecording::TOp::TextItem, index, 1,
                FR->DeviceBox(QRectF(AAt.x(), AAt.y() - AItem.ascent(), AItem.width(), h), h + 2, 2));
    }

private:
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
      FEngine(std::make_unique<TFrameRecordingEngine>(this))
{
}

TFrameRecording::~TFrameRecording() = default;

QPaintEngine* TFrameRecording::paintEngine() const
{
    return FEngine.get();
}

int TFrameRecording::metric(PaintDeviceMetric AMetric) const
{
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
    return QPaintDevice::metric(AMetric);
}

TFrameRecording* TFrameRecording::Of(const QPainter* ACanvas)
{
    return ACanvas ? dynamic_cast<TFrameRecording*>(ACanvas->device()) : nullptr;
}

namespace {

// A brush drawn from a picture or pixmap of its own.
bool Textured(const QBrush& ABrush)
{
    return ABrush.style() == Qt::TexturePattern;
}

// The clip of the painter in target pixels, when it is a rectangle of whole
// pixels.
bool DeviceClipRect(const QPainter* APainter, QRect& AClip)
{
    const QPainterPath path = APainter->combinedTransform().map(APainter->clipPath());
    const QRectF b = path.boundingRect();
    if (path.elementCount() > 5 || !std::isfinite(b.left()) || !std::isfinite(b.right()) ||
        !std::isfinite(b.top()) || !std::isfinite(b.bottom()) || std::abs(b.left()) > 1e8 ||
        std::abs(b.right()) > 1e8 || std::abs(b.top()) > 1e8 || std::abs(b.bottom()) > 1e8)
        return false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if ((e.x != b.left() && e.x != b.right()) || (e.y != b.top() && e.y != b.bottom()))
            return false;
    }
    if (b.left() != std::floor(b.left()) || b.right() != std::floor(b.right()) || b.top() != std::floor(b.top()) ||
        b.bottom() != std::floor(b.bottom()))
        return false;
    AClip = QRect(QPoint(int(b.left()), int(b.top())), QPoint(int(b.right()) - 1, int(b.bottom()) - 1));
    return true;
}

}  // namespace

void TFrameRecording::NoteState(const QPainter* APainter, unsigned AFields)
{
    // The first state of a recording is the whole state of the painter.
    if (FStates.empty())
        AFields = ~0u;
    TState s;
    if (AFields & TState::PenField) {
        const QPen& pen = APainter->pen();
        if (Textured(pen.brush()))
            NotPlayable();
        if (FStates.empty() || pen != FCurrent.Pen) {
            FCurrent.Pen = s.Pen = pen;
            s.Fields |= TState::PenField;
        }
    }
    if (AFields & TState::BrushField) {
        const QBrush& brush = APainter->brush();
        if (Textured(brush))
            NotPlayable();
        if (FStates.empty() || brush != FCurrent.Brush) {
            FCurrent.Brush = s.Brush = brush;
            s.Fields |= TState::BrushField;
        }
    }
    if (AFields & TState::BrushOriginField) {
        const QPointF o(APainter->brushOrigin());
        if (FStates.empty() || o != FCurrent.BrushOrigin) {
            FCurrent.BrushOrigin = s.BrushOrigin = o;
            s.Fields |= TState::BrushOriginField;
        }
    }
    if (AFields & TState::BackgroundField) {
        const QBrush& b = APainter->background();
        if (Textured(b))
            NotPlayable();
        if (FStates.empty() || b != FCurrent.Background) {
            FCurrent.Background = s.Background = b;
            s.Fields |= TState::BackgroundField;
        }
    }
    if (AFields & TState::BackgroundModeField) {
        const Qt::BGMode m = APainter->backgroundMode();
        if (FStates.empty() || m != FCurrent.BackgroundMode) {
            FCurrent.BackgroundMode = s.BackgroundMode = m;
            s.Fields |= TState::BackgroundModeField;
        }
    }
    if (AFields & TState::TransformField) {
        const QTransform& t =
            APainter->viewTransformEnabled() ? APainter->combinedTransform() : APainter->worldTransform();
        if (FStates.empty() || t != FCurrent.Transform) {
            FCurrent.Transform = s.Transform = t;
            s.Fields |= TState::TransformField;
        }
    }
    if (AFields & TState::ClipField) {
        const bool clipped = APainter->hasClipping();
        QRect clip;
        if (clipped && !DeviceClipRect(APainter, clip))
            NotPlayable();
        if (FStates.empty() || clipped != FCurrent.Clipped || clip != FCurrent.Clip) {
            FCurrent.Clipped = s.Clipped = clipped;
            FCurrent.Clip = s.Clip = clip;
            s.Fields |= TState::ClipField;
        }
    }
    if (AFields & TState::HintsField) {
        const QPainter::RenderHints h = APainter->renderHints();
        if (FStates.empty() || h != FCurrent.Hints) {
            FCurrent.Hints = s.Hints = h;
            s.Fields |= TState::HintsField;
        }
    }
    if (AFields & TState::CompositionField) {
        const QPainter::CompositionMode m = APainter->compositionMode();
        if (FStates.empty() || m != FCurrent.Composition) {
            FCurrent.Composition = s.Composition = m;
            s.Fields |= TState::CompositionField;
        }
    }
    if (AFields & TState::OpacityField) {
        const qreal o = APainter->opacity();
        if (FStates.empty() || o != FCurrent.Opacity) {
            FCurrent.Opacity = s.Opacity = o;
            s.Fields |= TState::OpacityField;
        }
    }
    if (s.Fields == 0)
        return;
    const int index = int(FStates.size());
    FStates.push_back(std::move(s));
    FCommands.push_back({TOp::State, 0, index, 1, QRect()});
}

QRect TFrameRecording::DeviceBox(const QRectF& ABox, qreal AMargin, int ADeviceMargin) const
{
    QRectF b = ABox.adjusted(-AMargin, -AMargin, AMargin, AMargin);
    if (!FCurrent.Transform.isIdentity())
        b = FCurrent.Transform.mapRect(b);
    b.adjust(-ADeviceMargin, -ADeviceMargin, ADeviceMargin, ADeviceMargin);
    // Where the box is not known, every strip plays the call.
    constexpr qreal Far = 1e8;
    if (!(std::abs(b.left()) < Far && std::abs(b.right()) < Far && std::abs(b.top()) < Far &&
          std::abs(b.bottom()) < Far))
        return {};
    return QRect(QPoint(int(std::floor(b.left())), int(std::floor(b.top()))),
                 QPoint(int(std::ceil(b.right())), int(std::ceil(b.bottom()))));
}

QRect TFrameRecording::ShapeBox(const QRectF& ABounds) const
{
    const QPen& pen = FCurrent.Pen;
    if (pen.style() == Qt::NoPen)
        return DeviceBox(ABounds, 0, 2);
    // A pen reaches out by half its width, its joins and caps by up to the
    // miter limit times its width.
    const qreal reach = std::max<qreal>(1, pen.widthF()) * std::max<qreal>(2, pen.miterLimit());
    if (pen.isCosmetic())
        return DeviceBox(ABounds, 0, int(std::min<qreal>(1e6, std::ceil(reach))) + 2);
    return DeviceBox(ABounds, reach, 2);
}

void TFrameRecording::Add(TOp AOp, int AIndex, int ACount, const QRect& ABox, quint8 AMode)
{
    FCommands.push_back({AOp, AMode, AIndex, ACount, ABox});
}

namespace {
constexpr unsigned TextStateFields = 1 | 32 | 64 | 128 | 256 | 512;
}

void TFrameRecording::AddStaticText(QPainter* ACanvas, const QPointF& ATopLeft, const QStaticText& AText,
                                    const QString& AString, const QFont& AFont, const QRectF& ABox)
{
    NoteState(ACanvas, TextStateFields);
    const int index = int(FTexts.size());
    FTexts.push_back({ATopLeft, AString, FontIndex(AFont), AText, {}});
    Add(TOp::StaticText, index, 1, DeviceBox(ABox, 0, 2));
}

void TFrameRecording::AddGlyphRuns(QPainter* ACanvas, const QPointF& AAt, const QList<QGlyphRun>& ARuns,
                                   const QString& AString, const QFont& AFont, const QRectF& ABox)
{
    NoteState(ACanvas, TextStateFields);
    const int index = int(FTexts.size());
    FTexts.push_back({AAt, AString, FontIndex(AFont), {}, ARuns});
    Add(TOp::GlyphRuns, index, 1, DeviceBox(ABox, 0, 2));
}

int TFrameRecording::FontIndex(const QFont& AFont)
{
    // A frame's texts come in a few fonts, mostly one after the other in
    // the same.
    if (FLastFont >= 0 && FFonts[size_t(FLastFont)] == AFont)
        return FLastFont;
    const auto it = std::find(FFonts.begin(), FFonts.end(), AFont);
    FLastFont = int(it - FFonts.begin());
    if (it == FFonts.end())
        FFonts.push_back(AFont);
    return FLastFont;
}

// The texts a painting thread has laid out in its own fonts.
struct TFrameRecording::TTextCache {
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
        ++Count;
        return ATexts.insert(AText, {}).value();
    }
    // Between frames.
    void Trim()
    {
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

void TFrameRecording::Play(QPainter& P, const QRect& AStrip, TTextCache* ATexts) const
{
    QTransform transform;
    // The font set on the painter (of FFonts), and the texts of the thread
    // in each font of the recording.
    int font = -1;
    std::vector<QHash<QString, TTextCache::TEntry>*> fontTexts(FFonts.size(), nullptr);
    const auto UseFont = [&](int AFont) {
        if (AFont != font) {
            P.setFont(FFonts[size_t(AFont)]);
            font = AFont;
        }
    };
    const auto Entry = [&](const TTextDraw& t) -> TTextCache::TEntry& {
        QHash<QString, TTextCache::TEntry>*& texts = fontTexts[size_t(t.Font)];
        if (!texts)
            texts = &ATexts->Of(FFonts[size_t(t.Font)]);
        return ATexts->Entry(*texts, t.Text);
    };
    const bool bAllRows = AStrip.top() <= 0 && AStrip.bottom() >= FSize.height() - 1;
    for (const TCommand& c : FCommands) {
        if (c.Op == TOp::State) {
            const TState& s = FStates[size_t(c.Index)];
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
            if (s.Fields & (TState::TransformField | TState::ClipField))
                P.setTransform(transform);
            continue;
        }
        if (!bAllRows && !c.Box.isNull() && !c.Box.intersects(AStrip))
            continue;
        switch (c.Op) {
        case TOp::PolygonI: {
            const QPoint* p = FPointsI.data() + c.Index;
            if (c.Mode == QPaintEngine::PolylineMode)
                P.drawPolyline(p, c.Count);
            else if (c.Mode == QPaintEngine::ConvexMode)
                P.drawConvexPolygon(p, c.Count);
            else
                P.drawPolygon(p, c.Count, c.Mode == QPaintEngine::WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
            break;
        }
        case TOp::PolygonF: {
            const QPointF* p = FPointsF.data() + c.Index;
            if (c.Mode == QPaintEngine::PolylineMode)
                P.drawPolyline(p, c.Count);
            else if (c.Mode == QPaintEngine::ConvexMode)
                P.drawConvexPolygon(p, c.Count);
            else
                P.drawPolygon(p, c.Count, c.Mode == QPaintEngine::WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
            break;
        }
        case TOp::PointsI:
            P.drawPoints(FPointsI.data() + c.Index, c.Count);
            break;
        case TOp::PointsF:
            P.drawPoints(FPointsF.data() + c.Index, c.Count);
            break;
        case TOp::LinesI:
            P.drawLines(FLinesI.data() + c.Index, c.Count);
            break;
        case TOp::LinesF:
            P.drawLines(FLinesF.data() + c.Index, c.Count);
            break;
        case TOp::RectsI:
            P.drawRects(FRectsI.data() + c.Index, c.Count);
            break;
        case TOp::RectsF:
            P.drawRects(FRectsF.data() + c.Index, c.Count);
            break;
        case TOp::EllipseI:
            P.drawEllipse(FRectsI[size_t(c.Index)]);
            break;
        case TOp::EllipseF:
            P.drawEllipse(FRectsF[size_t(c.Index)]);
            break;
        case TOp::Path:
            P.drawPath(FPaths[size_t(c.Index)]);
            break;
        case TOp::Image: {
            const TImageDraw& d = FImages[size_t(c.Index)];
            P.drawImage(d.Rect, d.Image, d.Source, d.Flags);
            break;
        }
        case TOp::TextItem: {
            const TTextDraw& t = FTexts[size_t(c.Index)];
            UseFont(t.Font);
            P.drawText(t.At, t.Text);
            break;
        }
        case TOp::StaticText: {
            const TTextDraw& t = FTexts[size_t(c.Index)];
            UseFont(t.Font);
            if (!ATexts) {
                P.drawStaticText(t.At, t.Static);
                break;
            }
            TTextCache::TEntry& e = Entry(t);
            if (!e.StaticMade) {
                e.Static = TLaidOutLine::Prepared(t.Text, P.font());
                e.StaticMade = true;
            }
            P.drawStaticText(t.At, e.Static);
            break;
        }
        case TOp::GlyphRuns: {
            const TTextDraw& t = FTexts[size_t(c.Index)];
            const QList<QGlyphRun>* runs = &t.Runs;
            if (ATexts) {
                TTextCache::TEntry& e = Entry(t);
                if (!e.RunsMade) {
                    e.Runs = TLaidOutLine::LineRuns(t.Text, FFonts[size_t(t.Font)], P.device());
                    e.RunsMade = true;
                }
                runs = &e.Runs;
            }
            for (const QGlyphRun& run : *runs)
                P.drawGlyphRun(t.At, run);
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
    void run() override { FPlayer->Work(FStrip); }

private:
    TFramePlayer* FPlayer;
    int FStrip;
};

int TFramePlayer::IdealThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, MaxThreads);
}

TFramePlayer::TFramePlayer(int AThreads) : FThreads(std::clamp(AThreads, 1, MaxThreads)), FPictures(size_t(FThreads))
{
    for (int i = 1; i < FThreads; ++i) {
        FWorkers.push_back(std::make_unique<TWorker>(this, i));
        FWorkers.back()->start();
    }
}

TFramePlayer::~TFramePlayer()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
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
            FStart.wait(lock, [&] { return FStop || FJob != seen; });
            if (FStop)
                return;
            seen = FJob;
        }
        PaintStrip(AStrip, texts.get());
        texts->Trim();
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (--FPending == 0)
                FDone.notify_all();
        }
    }
}

void TFramePlayer::PaintStrip(int AStrip, TFrameRecording::TTextCache* ATexts)
{
    const QImage& target = *FTarget;
    const int h = target.height();
    // Strip edges on rows of multiples of 8.
    const auto Edge = [&](int k) { return k >= FThreads ? h : int(qint64(h) * k / FThreads) / 8 * 8; };
    const QRect strip(0, Edge(AStrip), target.width(), Edge(AStrip + 1) - Edge(AStrip));
    if (strip.isEmpty())
        return;
    // The strip is painted on a picture of the whole target's size of its
    // own, unclipped, so that every call is laid out and turned into pixels
    // as on the target itself (a clip would cut lines short); its rows are
    // then copied to the target.
    QImage& picture = FPictures[size_t(AStrip)];
    if (picture.size() != target.size() || picture.format() != target.format()) {
        picture = QImage(target.size(), target.format());
        if (picture.isNull())
            return;
    }
    picture.setDotsPerMeterX(target.dotsPerMeterX());
    picture.setDotsPerMeterY(target.dotsPerMeterY());
    picture.setDevicePixelRatio(target.devicePixelRatio());
    const qsizetype bpl = target.bytesPerLine();
    const qsizetype rows = qsizetype(strip.top()) * bpl, size = qsizetype(strip.height()) * bpl;
    std::memcpy(picture.bits() + rows, FBits + rows, size_t(size));
    {
        QPainter p(&picture);
        FRecording->Play(p, strip, ATexts);
    }
    std::memcpy(FBits + rows, picture.constBits() + rows, size_t(size));
}

void TFramePlayer::Play(const TFrameRecording& ARecording, QImage& ATarget)
{
    if (ATarget.isNull() || ATarget.size() != ARecording.Size())
        return;
    FRecording = &ARecording;
    FTarget = &ATarget;
    // Made writable here, on the calling thread.
    FBits = ATarget.bits();
    if (FWorkers.empty()) {
        PaintStrip(0, nullptr);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FPending = int(FWorkers.size());
        ++FJob;
    }
    FStart.notify_all();
    PaintStrip(0, nullptr);
    std::unique_lock<std::mutex> lock(FMutex);
    FDone.wait(lock, [&] { return FPending == 0; });
}

#pragma once
// A frame of the view drawn once and painted on several threads.
//
// A TFrameRecording is a paint device of the size and resolution of a target
// picture: a QPainter on it keeps every drawing call and state change in
// order. A TFramePlayer paints the recording on the target in horizontal
// strips, one per thread, while it is being recorded: the calls are kept in
// segments, and a thread paints each segment once it is complete. Each strip
// is painted on a picture of the target's size of its own, unclipped, with
// the calls as they were made, so that every shape is laid out and turned
// into pixels exactly as when it is drawn on the target directly; the
// strip's rows are then copied to the target. Calls whose pixels lie wholly
// outside a strip are not painted in it.
//
// Texts are laid out once on the thread that records; a player thread lays
// out its own copy in fonts of its own (a font is used on one thread only)
// and keeps it for the next frames.
//
// A recording that holds something a player cannot paint as it was drawn (a
// tiled or one-bit pixmap, a pixmap brush, a clip that is not a rectangle of
// whole pixels, right-to-left or underlined text) is not Playable: the
// target is then left as it was, and the frame is to be drawn on it
// directly.
//
// One painter records on a recording, once: its end completes the recording.

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStaticText>
#include <QString>
#include <QTransform>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class TFrameRecordingEngine;
struct TRasterSprite;
struct TKeptSprite;
struct TSpriteStore;

// A text laid out for drawing: as a static text placed by its top-left
// corner, or as glyph runs of one line (which turn with the painter).
struct TLaidOutLine {
    // The text prepared in the font (plain text, no transform).
    static QStaticText Prepared(const QString& AText, const QFont& AFont);
    // The glyph runs of the text laid out as one line in the font on the
    // device; none for a text with line breaks or tabs, or a font with
    // lines (underline, overline, strike-out), which plain text draws.
    static QList<QGlyphRun> LineRuns(const QString& AText, const QFont& AFont, const QPaintDevice* ADevice);
};

class TFrameRecording : public QPaintDevice {
public:
    // A recording for a target of the picture's size and resolution.
    explicit TFrameRecording(const QImage& ATarget);
    ~TFrameRecording() override;
    TFrameRecording(const TFrameRecording&) = delete;
    TFrameRecording& operator=(const TFrameRecording&) = delete;

    QPaintEngine* paintEngine() const override;

    // The canvas paints on a recording.
    static TFrameRecording* Of(const QPainter* ACanvas);

    // A static text with its top-left corner at ATopLeft in the painter's
    // coordinates, prepared from AText in AFont (the painter's font). ABox
    // is where its glyphs lie, in the painter's coordinates.
    void AddStaticText(QPainter* ACanvas, const QPointF& ATopLeft, const QStaticText& AText, const QString& AString,
                       const QFont& AFont, const QRectF& ABox);
    // Glyph runs laid out from AText in AFont (TLaidOutLine::LineRuns) drawn
    // at AAt with the painter's current transform and pen.
    void AddGlyphRuns(QPainter* ACanvas, const QPointF& AAt, const QList<QGlyphRun>& ARuns, const QString& AString,
                      const QFont& AFont, const QRectF& ABox);

    // The pixels of a sprite kept in AStore with its anchor on target
    // pixel AAt, in AFill and APen (PaintSprite). The recording keeps the
    // store.
    void AddSprite(const QPoint& AAt, const TKeptSprite& ASprite, const std::shared_ptr<const TSpriteStore>& AStore,
                   QRgb AFill, QRgb APen);
    // Sprites can be painted on the target (TRasterTarget::Suits).
    bool SuitsSprites() const { return FSuitsSprites; }

    // Every call recorded can be painted by a player as it was drawn.
    bool Playable() const { return FPlayable.load(std::memory_order_acquire); }
    // The painter on the recording has ended.
    bool Finished() const;
    QSize Size() const { return FSize; }

    // The text cache of a painting thread.
    struct TTextCache;
    static std::unique_ptr<TTextCache> NewTextCache();

protected:
    int metric(PaintDeviceMetric AMetric) const override;

private:
    friend class TFrameRecordingEngine;
    friend class TFramePlayer;

    enum class TOp : quint8 {
        State,
        PolygonI,
        PolygonF,
        LinesI,
        LinesF,
        RectsI,
        RectsF,
        PointsI,
        PointsF,
        EllipseI,
        EllipseF,
        Path,
        Image,
        TextItem,
        StaticText,
        GlyphRuns,
        Sprite
    };
    // One call: its kind, its data (an index into one of the lists below
    // with a count, or a polygon mode) and the target pixels it may change
    // (empty: every strip plays it).
    struct TCommand {
        TOp Op;
        quint8 Mode;
        int Index;
        int Count;
        QRect Box;
    };
    // The painter state the calls after it are drawn in; Fields names the
    // ones that change.
    struct TState {
        enum : unsigned {
            PenField = 1,
            BrushField = 2,
            BrushOriginField = 4,
            BackgroundField = 8,
            BackgroundModeField = 16,
            TransformField = 32,
            ClipField = 64,
            HintsField = 128,
            CompositionField = 256,
            OpacityField = 512,
            // What a text is drawn in.
            TextFields = PenField | TransformField | ClipField | HintsField | CompositionField | OpacityField
        };
        unsigned Fields = 0;
        QPen Pen;
        QBrush Brush;
        QPointF BrushOrigin;
        QBrush Background;
        Qt::BGMode BackgroundMode = Qt::TransparentMode;
        QTransform Transform;
        bool Clipped = false;
        QRect Clip;
        QPainter::RenderHints Hints;
        QPainter::CompositionMode Composition = QPainter::CompositionMode_SourceOver;
        qreal Opacity = 1;
    };
    struct TImageDraw {
        QRectF Rect;
        QImage Image;
        QRectF Source;
        Qt::ImageConversionFlags Flags;
    };
    struct TSpriteDraw {
        QPoint At;
        const TRasterSprite* Sprite;
        QRgb Fill;
        QRgb Pen;
    };
    struct TTextDraw {
        QPointF At;
        QString Text;
        // Of the segment's Fonts.
        int Font;
        QStaticText Static;
        QList<QGlyphRun> Runs;
    };
    // A run of calls with their data; complete (and no longer changed) once
    // the next one is started or the recording has finished.
    struct TSegment {
        std::vector<TCommand> Commands;
        std::vector<TState> States;
        std::vector<QPoint> PointsI;
        std::vector<QPointF> PointsF;
        std::vector<QLine> LinesI;
        std::vector<QLineF> LinesF;
        std::vector<QRect> RectsI;
        std::vector<QRectF> RectsF;
        std::vector<QPainterPath> Paths;
        std::vector<TImageDraw> Images;
        std::vector<TTextDraw> Texts;
        std::vector<TSpriteDraw> Sprites;
        std::vector<QFont> Fonts;
        int LastFont = -1;
        // Set when complete.
        std::unique_ptr<TSegment> Next;
        std::atomic<bool> Complete{false};
        // The index of the font in Fonts (added if new).
        int FontIndex(const QFont& AFont);
    };
    // What a strip's painting carries from one segment to the next.
    struct TPlayState;
    // Paints the segment on the painter of a target of the recording's
    // size, the calls that may change pixels of AStrip. ATexts is the text
    // cache of the painting thread; null on the thread that recorded.
    void Play(const TSegment& ASegment, QPainter& APainter, const QRect& AStrip, TTextCache* ATexts,
              TPlayState& AState) const;
    // The segment after ASegment, once ASegment is complete; null at the end.
    const TSegment* NextSegment(const TSegment& ASegment) const;
    const TSegment* FirstSegment() const { return &FFirst; }
    // Completes the segment being recorded (ALast: the recording's last).
    void CompleteSegment(bool ALast);
    void Finish() { CompleteSegment(true); }

    // The painter's state as it is now, noted where it differs from the
    // state of the calls before.
    void NoteState(const QPainter* APainter, unsigned AFields);
    // The target pixels a call may change: ABox (painter coordinates, grown
    // by AMargin there) in the current transform, grown by ADeviceMargin
    // pixels; an empty rectangle where that is not known.
    QRect DeviceBox(const QRectF& ABox, qreal AMargin, int ADeviceMargin) const;
    // The same for a shape outlined with the current pen.
    QRect ShapeBox(const QRectF& ABounds) const;
    void Add(TOp AOp, int AIndex, int ACount, const QRect& ABox, quint8 AMode = 0);
    void NotPlayable() { FPlayable.store(false, std::memory_order_release); }

    QSize FSize;
    int FDpiX, FDpiY, FPhysDpiX, FPhysDpiY, FDepth;
    qreal FDpr;
    bool FSuitsSprites;
    // The stores of the sprites recorded.
    std::vector<std::shared_ptr<const TSpriteStore>> FStores;
    std::unique_ptr<TFrameRecordingEngine> FEngine;
    std::atomic<bool> FPlayable{true};
    bool FHaveState = false;
    TState FCurrent;
    TSegment FFirst;
    // The segment being recorded.
    TSegment* FSegment = &FFirst;
    // Guards the segments' Complete and Next for the painting threads.
    mutable std::mutex FMutex;
    mutable std::condition_variable FCompleted;
    bool FFinished = false;
};

// Paints recordings in strips on a fixed set of threads: the calling thread
// paints the first strip, one worker thread each of the others. A worker
// keeps its texts between frames, so each paints the same strip every
// frame. The calling thread records while the workers paint, so its strip
// is made as much smaller as its recording takes.
class TFramePlayer {
public:
    // AThreads strips (at least 1, at most MaxThreads); by default as many
    // as the machine runs at once. Fewer when the system gives no more
    // threads: Threads() tells how many.
    explicit TFramePlayer(int AThreads = IdealThreads());
    ~TFramePlayer();
    TFramePlayer(const TFramePlayer&) = delete;
    TFramePlayer& operator=(const TFramePlayer&) = delete;

    // Each strip is painted on a picture of the target's size: at most
    // this many.
    static constexpr int MaxThreads = 8;
    static int IdealThreads();
    int Threads() const { return FThreads; }

    // Starts painting a recording on a target of its size while it is being
    // recorded (on this thread); Finish, after the recording's painter has
    // ended, paints this thread's strip and returns when all strips are
    // painted: true when the recording was playable and the target has the
    // frame, false when the target is as it was.
    void Start(TFrameRecording& ARecording, QImage& ATarget);
    bool Finish();
    // Both on a finished recording.
    bool Play(TFrameRecording& ARecording, QImage& ATarget);

private:
    class TWorker;
    void Work(int AStrip);
    // Paints strip AStrip of the current job; the seconds it painted (not
    // waiting for segments).
    double PaintStrip(int AStrip, TFrameRecording::TTextCache* ATexts);

    int FThreads;
    std::vector<std::unique_ptr<TWorker>> FWorkers;
    std::mutex FMutex;
    std::condition_variable FStart, FDone;
    quint64 FJob = 0;
    int FPending = 0;
    bool FStop = false;
    TFrameRecording* FRecording = nullptr;
    QImage* FTarget = nullptr;
    uchar* FBits = nullptr;
    // The strips painted in this frame, and the rows at which they start
    // (and the target's height).
    int FStrips = 1;
    std::vector<int> FEdges;
    // The picture each strip is painted on, kept between frames.
    std::vector<QImage> FPictures;
    // The share of the rows the calling thread paints, and what the strips
    // took in the last frame.
    double FShare = 0;
    std::vector<double> FStripSeconds;
    qint64 FStartTime = 0;
};

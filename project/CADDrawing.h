#pragma once
// A DXF drawing read into a display list: every entity of the model space,
// with block references expanded, as paths (lines, polylines with bulges,
// splines, the outlines of solids and traces, points as a pixel), elliptic
// arcs (arcs, circles and ellipses under the references' transforms) and
// texts, each with its layer, colour and bounds in drawing units. It draws
// the part of the drawing a view shows and finds the characteristic points
// (ends, middles, centres) near a point for snapping. A hatch is drawn as
// its boundary (every edge of every loop, not its seed points), not filled;
// a polyline with a width as the outline of its band. An entity's colour is
// its true colour, else its colour index, else its layer's or its block
// reference's; white and colours too light for the white paper are drawn in
// the contrasting colour (OnWhitePaper). Texts read as they are written: the
// special codes (%%d degree, %%c diameter, %%p plus-minus, %%% percent) are
// decoded in single-line and multi-line texts, and so in dimensions,
// attributes and multileaders. A drawing of release 2004 or earlier keeps
// its strings (names and texts alike) in the Windows code page its header
// names ($DWGCODEPAGE: ANSI_874, 932, 936, 949, 950, 1250 to 1258), and is
// read in it; a later one, or one naming no page, Windows-1252 or a page
// without a decoder here, is read as UTF-8 where its bytes are that, else as
// Windows-1252. Characters written as codes, "\U+XXXX" or the MIF code
// "\M+nXXYY" of a double-byte page (a big font's text), read as those
// characters in every name and text; a multi-line text's code split between
// its chunks reads whole (project/DxfText.h).
//
// What the drawing's author sees in the model is what is read: entities of
// paper-space layouts are left out; layers the file switches off or freezes
// start hidden; the names of layers, blocks and dimension styles are compared
// as CAD programs compare them, their character codes read and without
// regard to the case of any letter (DxfNameKey), a layer taking the name the
// layer table gives it (an entity's spelling only where the table has no
// entry); objects with an extrusion direction (a mirrored arc has
// (0, 0, -1)) are placed from their object coordinate system; dimensions
// (their block "*D..."), leaders with their arrowheads, attribute values of
// block references (hidden with the reference; invisible ones not at all),
// attribute definitions standing in the model (as their tag) and
// multileaders (leader lines, arrowheads, landing and text) are drawn as the
// lines, outlines and texts they consist of. A multi-line text wraps at its
// reference width, a column break starting a line; an aligned or fitted text
// fills the line between its two points; a text's bounds are its box (as the
// drawing draws it), so texts count in the extents. A spline given by fit
// points only is the cubic curve through them. The extents are those of what
// the shown layers show.
//
// Reading is done by dxflib, handed the file pair by pair; what it does not
// hand over (each entity's space and extrusion, a dimension's block,
// multileaders, dimension styles, invisible attributes, polyline widths) is
// read from the same group codes beside it, and the pairs that are not the
// entity's own (a multi-line text's embedded object, a hatch's seed points)
// are kept from it. Binary DXF is read as the same pairs. A file that ends
// without its end-of-file mark is read when its sections are all closed.
// The counts in the file that make the parser allocate are checked against
// the file's size first; integer values outside int count as not given.

#include "foundation/L_GeoTypes.h"
#include "geometry/L_GenericQuad.h"

#include <QByteArray>
#include <QImage>
#include <QLine>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TViewScaler;

class TCADDrawing {
public:
    // Limits that keep a hostile file from exhausting memory.
    static constexpr std::size_t MaxVertices = 20000000;
    static constexpr int MaxInsertDepth = 32;
    // Entities and block references drawn, block references expanded.
    static constexpr std::size_t MaxObjects = 5000000;

    struct TDrawOptions {
        bool Monochrome = false;
        bool ShowText = true;
        int PenWidth = 1;  // pixels
        // A printed page: drawn through the painter as vectors.
        bool Printing = false;
    };

    TCADDrawing();
    ~TCADDrawing();
    TCADDrawing(const TCADDrawing&) = delete;
    TCADDrawing& operator=(const TCADDrawing&) = delete;

    // Called with the share of a reading done so far (0 .. 100), on the
    // reading's thread.
    using TOnLoadProgress = std::function<void(int APercent)>;

    // Reads the file; false with the cause when it cannot be read, is no DXF
    // drawing or yields no entity. Touches nothing but this drawing: it may
    // run on a worker thread.
    bool LoadFromFile(const QString& AFileName, QString& ACause, const TOnLoadProgress& AProgress = {});
    // The same from the file's bytes (text or binary DXF).
    bool LoadFromData(const QByteArray& AData, QString& ACause, const TOnLoadProgress& AProgress = {});

    int LayerCount() const { return int(FLayers.size()); }
    const QString& LayerName(int AIndex) const { return FLayers[std::size_t(AIndex)].Name; }
    bool LayerVisible(int AIndex) const { return FLayers[std::size_t(AIndex)].Visible; }
    void SetLayerVisible(int AIndex, bool AValue)
    {
        FLayers[std::size_t(AIndex)].Visible = AValue;
        FShownExtentsValid = false;
    }

    // The bounds of what the shown layers show, in drawing units (MinX,
    // MinY, MaxX, MaxY); of everything when they show nothing; all zero for
    // an empty drawing.
    const TRRect& Extents() const;
    // Entities read from the file (block contents once, references once).
    int EntityCount() const { return FEntityCount; }
    int PrimitiveCount() const { return int(FPrims.size()); }

    // Draws what the scaler's view shows. Drawing units are world units x
    // AScale. Nothing is drawn for hidden layers; texts only with ShowText.
    void Draw(QPainter* ACanvas, const TViewScaler& AScaler, double AScale, const TDrawOptions& AOptions);

    // The characteristic point of a visible entity nearest to APoint and at
    // most ARadius away (drawing units): true and the point, else false.
    bool SnapPoint(const TRPoint& APoint, double ARadius, TRPoint& ASnap);

    // Builds the snap index now (it is built on first use otherwise).
    void PrepareSnapping();

    // Parser side, filled while reading.
    struct TVertex {
        double x, y, bulge;
    };
    enum class TPrimKind : std::uint8_t { Path, Arc, Text };
    struct TPrim {
        TPrimKind Kind;
        bool Closed;
        std::int32_t Layer;
        // The layer of the model's entity it comes from (a block reference,
        // a dimension): hidden with that layer too.
        std::int32_t Owner;
        std::uint32_t Rgb;    // as drawn on the white paper (OnWhitePaper)
        std::uint32_t First;  // Path: first vertex; Arc, Text: index into their list
        std::uint32_t Count;  // Path: vertex count
        TRRect Bounds;        // normalised
    };
    // Centre + U cos t + V sin t for t from T0 over Sweep (radians, signed).
    struct TArc {
        double Cx, Cy, Ux, Uy, Vx, Vy, T0, Sweep;
    };
    struct TText {
        QStringList Lines;
        double X, Y;       // anchor
        double Height;     // of a capital, drawing units
        double Angle;      // radians, counter-clockwise
        double WidthFactor;  // negative: mirrored
        double LineSpacing;  // between baselines, drawing units
        int HAlign;        // 0 left, 1 centre, 2 right
        int VAlign;        // 0 baseline, 1 bottom, 2 middle, 3 top
    };
    struct TSnapPoint {
        double x, y;
        std::int32_t Layer, Owner;
    };
    struct TLayer {
        QString Name;
        QString Key;  // DxfNameKey of the name
        std::uint32_t Rgb;
        // False for a layer the file switches off or freezes.
        bool Visible = true;
    };

    // What was read, for tests and benchmarks.
    const std::vector<TPrim>& Prims() const { return FPrims; }
    const TVertex* PathVertices(const TPrim& APrim) const { return FVertices.data() + APrim.First; }
    const TText& Text(const TPrim& APrim) const { return FTexts[APrim.First]; }
    // Shown while both its layer and the layer of its model entity are.
    bool PrimVisible(const TPrim& APrim) const
    {
        return FLayers[std::size_t(APrim.Layer)].Visible && FLayers[std::size_t(APrim.Owner)].Visible;
    }

private:
    friend class TDxfReader;

    void Clear();
    void BuildSnapIndex();

    std::vector<TLayer> FLayers;
    std::vector<TVertex> FVertices;
    std::vector<TArc> FArcs;
    std::vector<TText> FTexts;
    std::vector<TPrim> FPrims;
    std::vector<TSnapPoint> FSnapPoints;
    TRRect FExtents;
    mutable TRRect FShownExtents;
    mutable bool FShownExtentsValid = false;
    int FEntityCount = 0;

    // Snap points relative to the centre of the extents.
    TRPoint FSnapOrigin;
    std::unique_ptr<TGenericQuad<std::intptr_t>> FSnapQuad;

    // Kept between draws, so that drawing allocates nothing once grown.
    struct TBatch {
        std::uint32_t Rgb;
        std::vector<QLine> Lines;
        std::vector<QPoint> Points;
    };
    std::vector<QPoint> FPixels;
    QImage FLayer;
    std::vector<TBatch> FBatches;
    std::vector<std::ptrdiff_t> FTextPrims;
};

// The colour of an AutoCAD colour index (1 .. 255); 7 and anything outside
// give black (the view's paper is white).
std::uint32_t AciColour(int AIndex);

// The colour (0xRRGGBB) in which a colour of the drawing is drawn on the
// white paper of the view, the printed page and the pictures. White, and a
// colour too light to be told from the paper, is drawn in the colour that
// index 7 gets, as CAD programs draw white on a white sheet; every other
// colour as it is. Too light is each of red, green and blue at least 240 of
// 255: within 6 % of white in every channel. A light colour with a hue of its
// own keeps it: yellow (255, 255, 0), for one, has 93 % of white's luminance,
// which a rule on luminance alone would take for the paper.
std::uint32_t OnWhitePaper(std::uint32_t ARgb);

#pragma once
// The font that drawings and contour settings store with themselves
// ("FONT"): a font by name, style, point size and colour, and also as a
// height in world units for labels that keep their size relative to the
// model. The print records hold it too (print/PrintTypes.h); the font dialog
// that edits it is the printer's (print/FontDialog.h), so that the drawing
// and the calculation need no widgets.

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Color.h"
#include "view/ViewScaler.h"

#include <QColor>
#include <QFont>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <optional>

class QPainter;

// Font styles as bits; bit n is style number n of the "FONT" record.
enum TFontStyle : std::uint8_t { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };
using TFontStyles = std::uint8_t;
inline constexpr TFontStyles FontStyleBit(TFontStyle S) { return TFontStyles(1u << unsigned(S)); }

// A font by name, style, point size and colour, and also as a height in
// world units (Scaled) for labels that keep their size relative to the model.
//
// A canvas font is a QFont with a colour (on a QPainter: its font and its
// pen's colour).
class TFontSettings {
public:
    static constexpr std::int32_t MinSize = 1;
    static constexpr std::int32_t MaxSize = 60;
    // Point sizes of a world-sized font on a canvas.
    static constexpr std::int32_t MinScaledSize = 4;
    static constexpr std::int32_t MaxScaledSize = 72;
    // A world height below this is derived again from the point size.
    static constexpr double MinScaled = 0.1;

    // Takes the application's font (no style, colour black) when an
    // application object exists; otherwise stays uninitialised and takes it
    // at the first use.
    TFontSettings();
    TFontSettings(const TFontSettings&) = delete;
    TFontSettings& operator=(const TFontSettings&) = delete;

    const QString& FontName();
    void SetFontName(const QString& Value);
    TFontStyles Style();
    void SetStyle(TFontStyles Value);
    // As stored: a size read from a file is kept, and limited only where it
    // is applied to a font.
    std::int32_t Size();
    // Limited to 1 .. 60.
    void SetSize(std::int32_t Value);
    TColor Colour();
    void SetColour(TColor Value);
    double Scaled() const { return FScaled; }
    void SetScaled(double Value) { FScaled = Value; }
    bool Initialized() const { return FInitialized; }
    bool InitializedScaled() const { return FInitializedScaled; }
    void ApplyScaleFactor(double AValue) { FScaled *= AValue; }
    // The world height is derived again at the next scaled use.
    void ClearScale() { FInitializedScaled = false; }
    // A valid world height: unless one is set (and at least MinScaled), the
    // height the point size has on the screen at the scaler's scale.
    void EnsureScaled(const TViewScaler* AScaler);

    // Saves the canvas font for Restore, then gives it the settings' name,
    // size (limited to 1 .. 60), colour and style.
    void SetFont(QFont& AFont, QColor& AColour);
    void SetFont(QPainter* ACanvas);
    // Saves the canvas font for Restore, then gives it the settings' name,
    // colour and style and the point size that the world height has through
    // the scaler on a device of ADpi pixels per inch (4 .. 72 points).
    void SetScaled(QFont& AFont, QColor& AColour, const TViewScaler* AScaler, int ADpi);
    void SetScaled(QPainter* ACanvas, const TViewScaler* AScaler);
    // What SetScaled gives the canvas (font and colour) and what Restore
    // puts back after it, worked out once for labels drawn in turn: every
    // label of a kind is in the same font whatever the canvas font before it
    // was, so the canvas can switch between these two. Saves the canvas font
    // as SetScaled does; the canvas is left as it is.
    void ScaledFonts(const QPainter* ACanvas, const TViewScaler* AScaler, QFont& AScaled, QColor& AColour,
                     QFont& ARestored);
    // The canvas font saved by the last SetFont or SetScaled; nothing when
    // none was saved.
    void Restore(QFont& AFont, QColor& AColour);
    void Restore(QPainter* ACanvas);
    // Name, style, size and colour of a canvas font as they are.
    void ReadFromFont(const QFont& AFont, const QColor& AColour);

    // Gives a canvas font the settings' name, style and colour with the point
    // size APointSize (not limited here), without saving the canvas font.
    // The font dialog (print/FontDialog.h) presets itself so.
    void ApplyTo(QFont& AFont, QColor& AColour, int APointSize);

    // Copies ASource through a memory stream (not its saved canvas font).
    void Assign(TFontSettings& ASource);

    // The "FONT" record, version 1.
    void WriteToStream(QIODevice* AStream);
    // Reads a "FONT" record, or the older form without header (no height).
    // Strings are 8-bit when the project file being read stores them so
    // (bAnsiStrings); heights read then are derived again at their first use.
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings = false);

private:
    void EnsureInitialized();
    // A canvas font as a font record keeps it: name, style, point size and
    // colour. Kept as plain values, since labels save and restore their font
    // thousands of times a redraw.
    struct TSavedFont {
        QString Name;
        TFontStyles Style = 0;
        std::int32_t Size = 0;
        TColor Colour = clBlack;
    };
    static TSavedFont SavedFont(const QFont& AFont, const QColor& AColour);
    // A name, style and colour on a canvas font, with a point size.
    static void ApplyTo(QFont& AFont, QColor& ACanvasColour, const QString& AName, TFontStyles AStyle, TColor AColour,
                        int APointSize);

    TBinaryStreamer FBS;
    std::optional<TSavedFont> FPrevious;  // none until a font was saved
    QString FFontName;
    TFontStyles FStyle = 0;
    std::int32_t FSize = 8;
    TColor FColour = clBlack;
    double FScaled = 0;
    bool FInitialized = false;
    bool FInitializedScaled = false;
};

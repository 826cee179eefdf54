#pragma once
// The small persistent records of printing: the font description that
// drawings and contour settings store with themselves ("FONT"), the page
// headers, the report parts and their fonts, the printed model pictures
// ("PRINTMODEL") and the project's print set-up ("PRINTSETTINGS").
//
// Readers take the 8-bit flag of the project file being read
// (bAnsiStrings): files of the old format store 8-bit strings.

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Color.h"
#include "view/ViewScaler.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QPainter;
class QWidget;

// Base of the print records: each record writes and reads through its own
// streamer, bound to the stream it is given.
class TPrintStreamer {
public:
    TPrintStreamer() = default;
    virtual ~TPrintStreamer() = default;
    TPrintStreamer(const TPrintStreamer&) = delete;
    TPrintStreamer& operator=(const TPrintStreamer&) = delete;

    virtual void WriteToStream(QIODevice* AStream) { FBS.StartStreaming(AStream); }
    bool ReadFromStream(QIODevice* AStream) { return ReadFromStream(AStream, false); }
    virtual bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings)
    {
        Q_UNUSED(bAnsiStrings);
        FBS.StartStreaming(AStream);
        return true;
    }

protected:
    TBinaryStreamer FBS;
};

// Font styles as bits; bit n is style number n of the "FONT" record.
enum TFontStyle : std::uint8_t { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };
using TFontStyles = std::uint8_t;
inline constexpr TFontStyles FontStyleBit(TFontStyle S) { return TFontStyles(1u << unsigned(S)); }

// A font by name, style, point size and colour, and also as a height in
// world units (Scaled) for labels that keep their size relative to the model.
//
// A canvas font is a QFont with a colour (on a QPainter: its font and its
// pen's colour).
class TFontSettings : public TPrintStreamer {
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

    // The font dialog with its effects (underline, strike-out, colour),
    // preset with the settings; OK takes name, style, size (1 .. 60) and
    // colour and gives true.
    bool Edit(QWidget* AParent = nullptr);
    // The same for a world-sized font: the dialog shows the size the world
    // height has on the screen at the scaler's scale, and OK takes the world
    // height of the size chosen as well.
    bool EditScaled(const TViewScaler* AScaler, QWidget* AParent = nullptr);

    // Copies ASource through a memory stream (not its saved canvas font).
    void Assign(TFontSettings& ASource);

    // The "FONT" record, version 1.
    void WriteToStream(QIODevice* AStream) override;
    // Reads a "FONT" record, or the older form without header (no height).
    // Strings are 8-bit when the project file being read stores them so
    // (bAnsiStrings); heights read then are derived again at their first use.
    using TPrintStreamer::ReadFromStream;
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings) override;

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
    void ApplyTo(QFont& AFont, QColor& AColour, int APointSize);

    std::optional<TSavedFont> FPrevious;  // none until a font was saved
    QString FFontName;
    TFontStyles FStyle = 0;
    std::int32_t FSize = 8;
    TColor FColour = clBlack;
    double FScaled = 0;
    bool FInitialized = false;
    bool FInitializedScaled = false;
};

// The left and right page header lines and their font.
class TPrintHeaders : public TPrintStreamer {
public:
    QStringList& Left() { return FLeft; }
    QStringList& Right() { return FRight; }
    TFontSettings& Font() { return FFont; }
    // Empties both lists; the font stays.
    void Clear();

    // The lines and the font, no header of its own.
    void WriteToStream(QIODevice* AStream) override;
    // Empties the lists first; true when the block ends with its end marker.
    // A line count that the bytes left cannot hold stops the reading.
    using TPrintStreamer::ReadFromStream;
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings) override;

private:
    QStringList FLeft;
    QStringList FRight;
    TFontSettings FFont;
};

// A report part that is printed or not.
class TPrintInfoBasic : public TPrintStreamer {
public:
    bool Print() const { return FPrint; }
    void SetPrint(bool Value) { FPrint = Value; }

    void WriteToStream(QIODevice* AStream) override;
    // False only when the flag cannot be read.
    using TPrintStreamer::ReadFromStream;
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings) override;

private:
    bool FPrint = true;
};

// A report part printed with a font of its own: the flag, then the font.
class TPrintInfoFont : public TPrintInfoBasic {
public:
    TFontSettings& Font() { return FFont; }

    void WriteToStream(QIODevice* AStream) override;
    // The result is that of the font record, so that a damaged block stops
    // what follows it.
    using TPrintStreamer::ReadFromStream;
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings) override;

private:
    TFontSettings FFont;
};

// The printed pictures of the model.
class TPrintModel : public TPrintStreamer {
public:
    // The entry of Views that stands for the view shown on the screen.
    static QString CurrentViewEntry() { return QStringLiteral("(Nuvarande åsikt)"); }

    // The legend font is Arial of 6 points.
    TPrintModel();

    bool Print() const { return FPrint; }
    void SetPrint(bool Value) { FPrint = Value; }
    bool ContourLegend() const { return FContourLegend; }
    void SetContourLegend(bool Value) { FContourLegend = Value; }
    bool ScaleLegend() const { return FScaleLegend; }
    void SetScaleLegend(bool Value) { FScaleLegend = Value; }
    // Never stored: false after every read.
    bool InfoLegend() const { return FInfoLegend; }
    void SetInfoLegend(bool Value) { FInfoLegend = Value; }
    TFontSettings& LegendFont() { return FFont; }
    // Names of the named views to print.
    QStringList& Views() { return FViews; }

    // The "PRINTMODEL" record, version 1.
    void WriteToStream(QIODevice* AStream) override;
    // Reads a "PRINTMODEL" record or the older form without header (the three
    // flags and the font only).
    using TPrintStreamer::ReadFromStream;
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings) override;

private:
    bool FPrint = true;
    bool FContourLegend = true;
    bool FScaleLegend = true;
    bool FInfoLegend = false;
    TFontSettings FFont;
    QStringList FViews;
};

// The project's print set-up.
class TPrintSettings : public TPrintStreamer {
public:
    TPrintHeaders& Headers() { return FHeaders; }
    // The project information page and its font.
    TPrintInfoFont& ProjectInfo() { return FProjectInfo; }
    // The table of measurements.
    TPrintInfoBasic& Measurements() { return FMeasurements; }
    TPrintModel& Model() { return FModel; }
    // The employees' noise dose tables and their font.
    TPrintInfoFont& NoiseDose() { return FNoiseDose; }
    // The table of sources.
    TPrintInfoBasic& Sources() { return FSources; }
    // The report font (measurement and source tables).
    TFontSettings& Font() { return FFont; }
    // The project's named views.
    TViewList& Views() { return FViews; }

    // The "PRINTSETTINGS" record, version 1.
    void WriteToStream(QIODevice* AStream) override;
    // Reads the parts in order, each only while every part before it was
    // read whole; parts not read keep their values. The older form without
    // header has no named views and no end marker.
    using TPrintStreamer::ReadFromStream;
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings) override;

private:
    TPrintHeaders FHeaders;
    TPrintInfoFont FProjectInfo;
    TPrintInfoBasic FMeasurements;
    TPrintModel FModel;
    TPrintInfoFont FNoiseDose;
    TPrintInfoBasic FSources;
    TFontSettings FFont;
    TViewList FViews;
};

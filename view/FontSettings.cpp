/*
 * Holds a font as name, style bits, point size and colour, plus a height in world units (FScaled),
 * and moves it between these settings, QFont/QColor pairs, QPainter canvases and the "FONT" stream
 * record. Every accessor first calls EnsureInitialized, so settings made before the application
 * object exists take the application font at their first use. SetFont and SetScaled save the
 * canvas font into FPrevious before changing it, and Restore applies that saved copy back, so a
 * Restore undoes the latest of those calls. The world height comes from the point size at the
 * screen's resolution in EnsureScaled and is turned back into points for one device in SetScaled.
 */
#include "view/FontSettings.h"

#include "foundation/L_Round.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace {
const QString FontTag = QStringLiteral("FONT");
constexpr qint32 FontVersion = 1;
// The four style bits that WriteToStream writes; ReadFromStream accepts bit numbers up to 7.
constexpr int StyleCount = 4;

// Logical pixels per inch of the screen (96 without one).
int ScreenDpi()
{
    // primaryScreen is asked only when an application object exists; otherwise 96 is used.
    const QScreen* screen = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

// Logical pixels per inch of a painter's device (the screen's without one).
int CanvasDpi(const QPainter* ACanvas)
{
    const QPaintDevice* d = ACanvas->device();
    // A missing device, or one that reports 0 or less, falls back to the screen's resolution.
    return d && d->logicalDpiY() > 0 ? d->logicalDpiY() : ScreenDpi();
}

// The canvas font of a painter: its font and its pen's colour.
void PutCanvasFont(QPainter* ACanvas, const QFont& AFont, const QColor& AColour)
{
    ACanvas->setFont(AFont);
    // The pen is taken, recoloured and set back, so its width and style stay as they were.
    QPen pen = ACanvas->pen();
    pen.setColor(AColour);
    ACanvas->setPen(pen);
}
} // namespace

TFontSettings::TFontSettings()
{
    EnsureInitialized();
}

void TFontSettings::EnsureInitialized()
{
    // Until an application exists nothing is taken, and each accessor tries again; once
    // initialised, the values are never reset here.
    if (FInitialized || QGuiApplication::instance() == nullptr)
        return;
    const QFont F = QGuiApplication::font();
    FFontName = F.family();
    FStyle = 0;
    // A font sized in pixels has point size -1, so 8 is used then.
    FSize = F.pointSize() > 0 ? F.pointSize() : 8;
    FColour = clBlack;
    FInitialized = true;
}

const QString& TFontSettings::FontName()
{
    EnsureInitialized();
    return FFontName;
}

void TFontSettings::SetFontName(const QString& Value)
{
    EnsureInitialized();
    FFontName = Value;
}

TFontStyles TFontSettings::Style()
{
    EnsureInitialized();
    return FStyle;
}

void TFontSettings::SetStyle(TFontStyles Value)
{
    EnsureInitialized();
    FStyle = Value;
}

std::int32_t TFontSettings::Size()
{
    EnsureInitialized();
    return FSize;
}

void TFontSettings::SetSize(std::int32_t Value)
{
    EnsureInitialized();
    // For example, 0 becomes 1 and 100 becomes 60.
    FSize = std::clamp(Value, MinSize, MaxSize);
}

TColor TFontSettings::Colour()
{
    EnsureInitialized();
    return FColour;
}

void TFontSettings::SetColour(TColor Value)
{
    EnsureInitialized();
    FColour = Value;
}

void TFontSettings::Assign(TFontSettings& ASource)
{
    // The source is written as a "FONT" record and read back with 8-bit strings off, so name,
    // style, size, colour and FScaled are copied and FInitializedScaled ends true.
    CopyThroughStream([&](QIODevice* S) { ASource.WriteToStream(S); }, [&](QIODevice* S) { ReadFromStream(S, false); });
}

void TFontSettings::EnsureScaled(const TViewScaler* AScaler)
{
    EnsureInitialized();
    // A height below MinScaled counts as unset even once derived, for example 0 from a record or
    // from a call without a scaler.
    if (FInitializedScaled && FScaled >= MinScaled)
        return;
    // For example, FSize 12 at 96 dpi takes the scaler's world distance for 12 view units times
    // 96/72. Without a scaler the height is 0, which stays below MinScaled, so the next call
    // derives it again.
    FScaled = (AScaler ? AScaler->ScaleViewDistToWorld(FSize) : 0.0) * ScreenDpi() / 72.0;
    FInitializedScaled = true;
}

void TFontSettings::ApplyTo(QFont& AFont, QColor& ACanvasColour, const QString& AName, TFontStyles AStyle,
                            TColor AColour, int APointSize)
{
    AFont.setFamily(AName);
    AFont.setPointSize(APointSize);
    // Each style bit sets one QFont flag; bits 4 to 7, which a record may hold, change nothing
    // here.
    AFont.setBold(AStyle & FontStyleBit(fsBold));
    AFont.setItalic(AStyle & FontStyleBit(fsItalic));
    AFont.setUnderline(AStyle & FontStyleBit(fsUnderline));
    AFont.setStrikeOut(AStyle & FontStyleBit(fsStrikeOut));
    ACanvasColour = ColorToQColor(AColour);
}

void TFontSettings::ApplyTo(QFont& AFont, QColor& AColour, int APointSize)
{
    ApplyTo(AFont, AColour, FFontName, FStyle, FColour, APointSize);
}

TFontSettings::TSavedFont TFontSettings::SavedFont(const QFont& AFont, const QColor& AColour)
{
    TSavedFont saved;
    saved.Name = AFont.family();
    if (AFont.bold())
        saved.Style |= FontStyleBit(fsBold);
    if (AFont.italic())
        saved.Style |= FontStyleBit(fsItalic);
    if (AFont.underline())
        saved.Style |= FontStyleBit(fsUnderline);
    if (AFont.strikeOut())
        saved.Style |= FontStyleBit(fsStrikeOut);
    // A font sized in pixels has no point size: it is taken at the screen's
    // resolution.
    saved.Size = AFont.pointSize() > 0 ? AFont.pointSize()
                                       : std::max(1, RoundToInt(AFont.pixelSize() * 72.0 / ScreenDpi()));
    saved.Colour = QColorToColor(AColour);
    return saved;
}

void TFontSettings::SetFont(QFont& AFont, QColor& AColour)
{
    EnsureInitialized();
    FPrevious = SavedFont(AFont, AColour);
    // A size read from a record is kept as stored and limited only here.
    ApplyTo(AFont, AColour, std::clamp(FSize, MinSize, MaxSize));
}

void TFontSettings::SetFont(QPainter* ACanvas)
{
    QFont font = ACanvas->font();
    QColor colour = ACanvas->pen().color();
    SetFont(font, colour);
    PutCanvasFont(ACanvas, font, colour);
}

void TFontSettings::SetScaled(QFont& AFont, QColor& AColour, const TViewScaler* AScaler, int ADpi)
{
    EnsureInitialized();
    // The font is saved before the height is derived, so Restore gives back the canvas font as it
    // was on entry.
    FPrevious = SavedFont(AFont, AColour);
    EnsureScaled(AScaler);
    const double w = AScaler ? AScaler->ScaleWorldDistToView(FScaled) : 0.0;
    // For example, a view width of 16 at 96 dpi gives round(16 * 72 / 96) = 12 points; without a
    // scaler w is 0, and the clamp raises it to 4 points.
    const int points = RoundToInt(w * 72.0 / (ADpi > 0 ? ADpi : ScreenDpi()));
    ApplyTo(AFont, AColour, std::clamp(points, MinScaledSize, MaxScaledSize));
}

void TFontSettings::SetScaled(QPainter* ACanvas, const TViewScaler* AScaler)
{
    QFont font = ACanvas->font();
    QColor colour = ACanvas->pen().color();
    SetScaled(font, colour, AScaler, CanvasDpi(ACanvas));
    PutCanvasFont(ACanvas, font, colour);
}

void TFontSettings::ScaledFonts(const QPainter* ACanvas, const TViewScaler* AScaler, QFont& AScaled,
                                QColor& AColour, QFont& ARestored)
{
    QFont font = ACanvas->font();
    QColor colour = ACanvas->pen().color();
    SetScaled(font, colour, AScaler, CanvasDpi(ACanvas));
    AScaled = font;
    AColour = colour;
    // Restore applies the font just saved from this canvas, so ARestored is that font rebuilt from
    // its name, style, point size and colour, and FPrevious stays set to it.
    Restore(font, colour);
    ARestored = font;
}

void TFontSettings::Restore(QFont& AFont, QColor& AColour)
{
    // With no saved font the font and colour are left unchanged.
    if (!FPrevious)
        return;
    ApplyTo(AFont, AColour, FPrevious->Name, FPrevious->Style, FPrevious->Colour, std::max(FPrevious->Size, MinSize));
}

void TFontSettings::Restore(QPainter* ACanvas)
{
    QFont font = ACanvas->font();
    QColor colour = ACanvas->pen().color();
    Restore(font, colour);
    PutCanvasFont(ACanvas, font, colour);
}

void TFontSettings::ReadFromFont(const QFont& AFont, const QColor& AColour)
{
    EnsureInitialized();
    // A pixel-sized font is turned into points here as in SavedFont, e.g. 16 pixels at 96 dpi give
    // 12 points.
    const TSavedFont f = SavedFont(AFont, AColour);
    FFontName = f.Name;
    FStyle = f.Style;
    FSize = f.Size;
    FColour = f.Colour;
}

void TFontSettings::WriteToStream(QIODevice* AStream)
{
    EnsureInitialized();
    FBS.StartStreaming(AStream);
    FBS.SetANSI(false);
    FBS.WriteHeader(FontTag, FontVersion);
    FBS.SetStreamString(FFontName);
    // Styles are written as a count and then each set bit number: bold with underline gives 2, 0,
    // 2.
    int Count = 0;
    for (int S = 0; S < StyleCount; ++S)
        if (FStyle & (1u << S))
            ++Count;
    FBS.SetStreamInteger(Count);
    for (int S = 0; S < StyleCount; ++S)
        if (FStyle & (1u << S))
            FBS.SetStreamInteger(S);
    FBS.SetStreamInteger(FSize);
    FBS.SetStreamInteger(FColour);
    FBS.SetStreamDouble(FScaled);
    FBS.WriteEndMarker();
}

bool TFontSettings::ReadFromStream(QIODevice* AStream, bool bAnsiStrings)
{
    EnsureInitialized();
    FBS.StartStreaming(AStream);
    FBS.SetANSI(bAnsiStrings);
    qint32 Version = -1;
    // Version stays -1 unless a header sets it; only version 1 reads a height after the colour, so
    // the older form leaves FScaled as it was.
    FBS.ReadOptionalHeader(FontTag, Version);
    FFontName = FBS.GetStreamString();
    const qint32 Count = FBS.GetStreamInteger();
    FStyle = 0;
    // Each style number takes four bytes: a count beyond what is left is damage.
    bool Ok = !FBS.ErrorEncountered() && FBS.CountFits(Count, 4);
    for (qint32 I = 0; Ok && I < Count; ++I) {
        const qint32 S = FBS.GetStreamInteger();
        if (FBS.ErrorEncountered())
            Ok = false;
        else if (S >= 0 && S <= 7)
            FStyle = TFontStyles(FStyle | (1u << S));
    }
    bool Result = false;
    // When the style data fails, size, colour and height are not read and the result is false,
    // though name and style have already been replaced.
    if (Ok) {
        FSize = FBS.GetStreamInteger();
        FColour = FBS.GetStreamInteger();
        if (Version == 1)
            FScaled = FBS.GetStreamDouble();
        Result = FBS.ReadEndMarker();
    }
    // Strings go back to 16 bits so the next write or read starts from that default.
    FBS.SetANSI(false);
    // After an 8-bit read the height counts as unset and EnsureScaled derives it again; after any
    // other read a stored height below MinScaled is still derived again there.
    FInitializedScaled = !bAnsiStrings;
    return Result;
}

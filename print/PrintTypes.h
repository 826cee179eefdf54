#pragma once
// The small persistent records of printing. So far: the font description
// that drawings and contour settings store with themselves ("FONT" record).

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Color.h"

#include <QIODevice>
#include <QString>
#include <cstdint>

// Base of the print records: each record writes and reads through its own
// streamer, bound to the stream it is given.
class TPrintStreamer {
public:
    TPrintStreamer() = default;
    virtual ~TPrintStreamer() = default;
    TPrintStreamer(const TPrintStreamer&) = delete;
    TPrintStreamer& operator=(const TPrintStreamer&) = delete;

    virtual void WriteToStream(QIODevice* AStream) { FBS.StartStreaming(AStream); }
    virtual bool ReadFromStream(QIODevice* AStream)
    {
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
class TFontSettings : public TPrintStreamer {
public:
    static constexpr std::int32_t MinSize = 1;
    static constexpr std::int32_t MaxSize = 60;

    // Takes the application's font (no style, colour black) when an
    // application object exists; otherwise stays uninitialised and takes it
    // at the first use.
    TFontSettings();

    const QString& FontName();
    void SetFontName(const QString& Value);
    TFontStyles Style();
    void SetStyle(TFontStyles Value);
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
    void ClearScale() { FInitializedScaled = false; }

    // Copies ASource through a memory stream.
    void Assign(TFontSettings& ASource);

    // The "FONT" record, version 1.
    void WriteToStream(QIODevice* AStream) override;
    // Reads a "FONT" record, or the older form without header (no height).
    // Strings are 8-bit when the project file being read stores them so
    // (bAnsiStrings); heights read then are derived again at their first use.
    bool ReadFromStream(QIODevice* AStream) override { return ReadFromStream(AStream, false); }
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings);

private:
    void EnsureInitialized();

    QString FFontName;
    TFontStyles FStyle = 0;
    std::int32_t FSize = 8;
    TColor FColour = clBlack;
    double FScaled = 0;
    bool FInitialized = false;
    bool FInitializedScaled = false;
};

#include "print/PrintTypes.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <algorithm>

namespace {
const QString FontTag = QStringLiteral("FONT");
constexpr qint32 FontVersion = 1;
constexpr int StyleCount = 4;
} // namespace

TFontSettings::TFontSettings()
{
    EnsureInitialized();
}

void TFontSettings::EnsureInitialized()
{
    if (FInitialized || QGuiApplication::instance() == nullptr)
        return;
    const QFont F = QGuiApplication::font();
    FFontName = F.family();
    FStyle = 0;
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
    QBuffer Buffer;
    Buffer.open(QIODevice::ReadWrite);
    ASource.WriteToStream(&Buffer);
    Buffer.seek(0);
    ReadFromStream(&Buffer, false);
}

void TFontSettings::WriteToStream(QIODevice* AStream)
{
    EnsureInitialized();
    TPrintStreamer::WriteToStream(AStream);
    FBS.SetANSI(false);
    FBS.WriteHeader(FontTag, FontVersion);
    FBS.SetStreamString(FFontName);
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
    TPrintStreamer::ReadFromStream(AStream);
    FBS.SetANSI(bAnsiStrings);
    qint32 Version = -1;
    if (!FBS.ReadHeader(FontTag, Version))
        FBS.ErrorMessage(); // the older form: no header, read from where it would have been
    FFontName = FBS.GetStreamString();
    const qint32 Count = FBS.GetStreamInteger();
    FStyle = 0;
    // Each style number takes four bytes: a count beyond what is left is damage.
    const qint64 Left = AStream->isSequential() ? -1 : AStream->size() - AStream->pos();
    bool Ok = !FBS.ErrorEncountered() && (Left < 0 || qint64(Count) * 4 <= Left);
    for (qint32 I = 0; Ok && I < Count; ++I) {
        const qint32 S = FBS.GetStreamInteger();
        if (FBS.ErrorEncountered())
            Ok = false;
        else if (S >= 0 && S <= 7)
            FStyle = TFontStyles(FStyle | (1u << S));
    }
    bool Result = false;
    if (Ok) {
        FSize = FBS.GetStreamInteger();
        FColour = FBS.GetStreamInteger();
        if (Version == 1)
            FScaled = FBS.GetStreamDouble();
        Result = FBS.ReadEndMarker();
    }
    FBS.SetANSI(false);
    FInitializedScaled = !bAnsiStrings;
    return Result;
}

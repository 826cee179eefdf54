/*
 * Serializes the print records, each through its own TBinaryStreamer bound to the device it is
 * given. Writers always write 16-bit strings. Readers take the file's 8-bit flag where older data
 * may hold 8-bit text. Composite records bind their own streamer, then let each nested record bind
 * its own to the same device, so parts must be read back in the order they were written. Readers
 * stop at the first part that fails.
 */
#include "print/PrintTypes.h"

namespace {
const QString PrintModelTag = QStringLiteral("PRINTMODEL");
constexpr qint32 PrintModelVersion = 1;
const QString PrintSettingsTag = QStringLiteral("PRINTSETTINGS");
constexpr qint32 PrintSettingsVersion = 1;
// A string takes at least its Integer length.
constexpr qint64 MinStringBytes = 4;

// The reading side is ReadStringList below, which expects a count followed by that many strings.
void WriteStringList(TBinaryStreamer& ABS, const QStringList& AList)
{
    ABS.WriteStrings(AList);
}

// A count and that many strings; the count is checked against the bytes
// left first, and the reading stops at the first error.
bool ReadStringList(TBinaryStreamer& ABS, QStringList& AList)
{
    // At 4 bytes at least per string, a count of 30 needs at least 120 bytes left before any
    // string is read.
    const qint32 n = ABS.GetStreamInteger();
    if (ABS.ErrorEncountered() || !ABS.CountFits(n, MinStringBytes))
        return false;
    for (qint32 i = 0; i < n; ++i) {
        const QString s = ABS.GetStreamString();
        if (ABS.ErrorEncountered())
            return false;
        // Strings read before a failure stay appended, so callers that need a clean list empty it
        // first, as TPrintHeaders and TPrintModel do.
        AList.append(s);
    }
    return true;
}
} // namespace

// --- TPrintHeaders -------------------------------------------------------------

void TPrintHeaders::Clear()
{
    FLeft.clear();
    FRight.clear();
}

void TPrintHeaders::WriteToStream(QIODevice* AStream)
{
    // Written always as 16-bit strings, whatever format the file was read in.
    FBS.StartStreaming(AStream);
    FBS.SetANSI(false);
    WriteStringList(FBS, FLeft);
    WriteStringList(FBS, FRight);
    // The font writes through its own binding to the same device, between the lists and this
    // streamer's end marker.
    FFont.WriteToStream(AStream);
    FBS.WriteEndMarker();
}

bool TPrintHeaders::ReadFromStream(QIODevice* AStream, bool bAnsiStrings)
{
    // Emptied first, so lines from an earlier read never mix with these.
    Clear();
    FBS.StartStreaming(AStream);
    FBS.SetANSI(bAnsiStrings);
    // The order matches WriteToStream. A failing part skips every later one, the end marker
    // included.
    const bool ok = ReadStringList(FBS, FLeft) && ReadStringList(FBS, FRight) &&
                    FFont.ReadFromStream(AStream, bAnsiStrings) && FBS.ReadEndMarker();
    // Reset to 16-bit, so a later write on this streamer does not keep the old file's 8-bit mode.
    FBS.SetANSI(false);
    return ok;
}

// --- TPrintInfoBasic, TPrintInfoFont ------------------------------------------------

void TPrintInfoBasic::WriteToStream(QIODevice* AStream)
{
    FBS.StartStreaming(AStream);
    FBS.SetStreamBoolean(FPrint);
}

// Only a boolean, so the 8-bit flag plays no part. FPrint changes only when the read succeeds.
bool TPrintInfoBasic::ReadFromStream(QIODevice* AStream, bool /*bAnsiStrings*/)
{
    FBS.StartStreaming(AStream);
    const bool print = FBS.GetStreamBoolean();
    if (FBS.ErrorEncountered())
        return false;
    FPrint = print;
    return true;
}

void TPrintInfoFont::WriteToStream(QIODevice* AStream)
{
    TPrintInfoBasic::WriteToStream(AStream);
    FFont.WriteToStream(AStream);
}

bool TPrintInfoFont::ReadFromStream(QIODevice* AStream, bool bAnsiStrings)
{
    // The flag first, then the font, as written. The font is not read when the flag fails.
    return TPrintInfoBasic::ReadFromStream(AStream, bAnsiStrings) && FFont.ReadFromStream(AStream, bAnsiStrings);
}

// --- TPrintModel -------------------------------------------------------------------

TPrintModel::TPrintModel()
{
    FFont.SetFontName(QStringLiteral("Arial"));
    FFont.SetSize(6);
}

void TPrintModel::WriteToStream(QIODevice* AStream)
{
    FBS.StartStreaming(AStream);
    FBS.SetANSI(false);
    FBS.WriteHeader(PrintModelTag, PrintModelVersion);
    FBS.SetStreamBoolean(FPrint);
    FBS.SetStreamBoolean(FContourLegend);
    FBS.SetStreamBoolean(FScaleLegend);
    FFont.WriteToStream(AStream);
    WriteStringList(FBS, FViews);
    FBS.WriteEndMarker();
}

// FInfoLegend is not in the record, so every read resets it, even one that fails.
bool TPrintModel::ReadFromStream(QIODevice* AStream, bool bAnsiStrings)
{
    FInfoLegend = false;
    FBS.StartStreaming(AStream);
    FBS.SetANSI(false);
    qint32 version = -1;
    const bool bHeader = FBS.ReadOptionalHeader(PrintModelTag, version);
    const bool print = FBS.GetStreamBoolean();
    const bool contourLegend = FBS.GetStreamBoolean();
    const bool scaleLegend = FBS.GetStreamBoolean();
    // The three flags are stored together, and only when all three were read.
    if (FBS.ErrorEncountered())
        return false;
    FPrint = print;
    FContourLegend = contourLegend;
    FScaleLegend = scaleLegend;
    // The font is read before the branch. FViews is emptied so that an older or other-version
    // record ends with no views.
    const bool fontRead = FFont.ReadFromStream(AStream, bAnsiStrings);
    FViews.clear();
    // Headerless form, other version or failed font: the view list and end marker are skipped and
    // the font's result is returned. A headerless record that reads cleanly therefore counts as
    // read.
    if (!bHeader || version != PrintModelVersion || !fontRead)
        return fontRead;
    // The view names are 16-bit strings in every file that has them.
    return ReadStringList(FBS, FViews) && FBS.ReadEndMarker();
}

// --- TPrintSettings --------------------------------------------------------------------

void TPrintSettings::WriteToStream(QIODevice* AStream)
{
    FBS.StartStreaming(AStream);
    FBS.SetANSI(false);
    FBS.WriteHeader(PrintSettingsTag, PrintSettingsVersion);
    FHeaders.WriteToStream(AStream);
    FProjectInfo.WriteToStream(AStream);
    FMeasurements.WriteToStream(AStream);
    FModel.WriteToStream(AStream);
    FNoiseDose.WriteToStream(AStream);
    FFont.WriteToStream(AStream);
    FSources.WriteToStream(AStream);
    FViews.WriteToStream(AStream);
    FBS.WriteEndMarker();
}

bool TPrintSettings::ReadFromStream(QIODevice* AStream, bool bAnsiStrings)
{
    // Never stored: cleared by every read, also one that stops before the
    // model part.
    FModel.SetInfoLegend(false);
    FBS.StartStreaming(AStream);
    FBS.SetANSI(false);
    qint32 version = -1;
    const bool bHeader = FBS.ReadOptionalHeader(PrintSettingsTag, version);
    // Each part reads with the file's 8-bit flag and binds its own streamer to the device.
    const auto read = [&](auto& APart) { return APart.ReadFromStream(AStream, bAnsiStrings); };
    // Must match the write order. The first failing part stops the read, and later parts keep
    // their values.
    if (!(read(FHeaders) && read(FProjectInfo) && read(FMeasurements) && read(FModel) && read(FNoiseDose) &&
          read(FFont) && read(FSources)))
        return false;
    // Headerless or other-version data ends after the sources. FViews keeps its values and no end
    // marker is expected.
    if (!bHeader || version != PrintSettingsVersion)
        return true;
    // The view list is read without the 8-bit flag.
    if (!FViews.ReadFromStream(AStream))
        return false;
    // This streamer is bound again after the view list has read from the same device, then reads
    // the end marker.
    FBS.StartStreaming(AStream);
    return FBS.ReadEndMarker();
}

/*
 * Writes and reads the project's descriptive data as one tagged binary record through
 * TBinaryStreamer: header, name, creator and date, last changer and date, a counted memo, a
 * counted list of name/value information fields and an end marker. Dates are the streamer's double
 * form of the current clock time. Reading accepts record versions 1 and 2, and only version 2
 * carries the information fields. On a device of known size, each count read is checked against
 * the bytes still left before its list is filled.
 */
#include "model/ProjectInfo.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Clock.h"
#include "foundation/L_ProgramInfo.h"
#include "model/ConfigData.h"
#include "model/QIRGlobalVar.h"

namespace {

const QString ProjectInfoTag = QStringLiteral("PROJECT_INFO");

double Now() { return TBinaryStreamer::DateTimeToDouble(CurrentDateTime()); }

// Whether ACount items of at least AMinBytes each can still follow.
bool CountFits(QIODevice* AStream, qint32 ACount, qint64 AMinBytes)
{
    // A streamed Integer is signed, so a damaged count can be negative and is refused here.
    if (ACount < 0)
        return false;
    // A sequential device has no known size, so it always passes, and only the streamer's error
    // flag ends the loops. Example: 3 memo lines need at least 3 * 4 = 12 bytes, so with 10 bytes
    // left the count is refused.
    return AStream->isSequential() || qint64(ACount) * AMinBytes <= AStream->size() - AStream->pos();
}

// The smallest string: its length Integer.
constexpr qint64 MinStringBytes = 4;

} // namespace

TProjectInfo::TProjectInfo()
    : FCreatedBy(UserName), FCreatedDate(Now()), FProjectName(QStringLiteral("<new project>"))
{
    // A new project starts as changed by its creator at about the same moment.
    SetModified();
    FMeta = ConfigFile().MetaInfo();
}

void TProjectInfo::SetModified()
{
    FChangedBy = UserName;
    FChangedDate = Now();
}

void TProjectInfo::SetToDefaultMetaInfo()
{
    FMeta = ConfigFile().MetaInfo();
}

void TProjectInfo::SaveToStream(QIODevice* AStream) const
{
    TBinaryStreamer BS(AStream);
    BS.WriteHeader(ProjectInfoTag, RecordVersion);
    BS.SetStreamString(FProjectName);
    BS.SetStreamString(FCreatedBy);
    BS.SetStreamDouble(FCreatedDate);
    BS.SetStreamString(FChangedBy);
    BS.SetStreamDouble(FChangedDate);
    BS.SetStreamInteger(qint32(FMemo.size()));
    for (const QString& Line : FMemo)
        BS.SetStreamString(Line);
    BS.SetStreamInteger(qint32(FMeta.size()));
    // A line name=value is stored as the pair; a line without a name (no
    // "=", or one in front) as an empty name and the whole line, which reads
    // back as it was.
    for (const QString& Line : FMeta) {
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        // The split is at the first '='. Example: "a=b=c" is stored as name "a" and value "b=c",
        // and "=x" (Eq 0) as an empty name and "=x". Reading joins both back unchanged.
        BS.SetStreamString(Eq <= 0 ? QString() : Line.left(Eq));
        BS.SetStreamString(Eq <= 0 ? Line : Line.mid(Eq + 1));
    }
    BS.WriteEndMarker();
}

bool TProjectInfo::ReadFromStream(QIODevice* AStream)
{
    FMemo.clear();
    TBinaryStreamer BS(AStream);
    // The scope switches the streamer to 8-bit strings for files without a VERSION item and back
    // on every return below.
    TAnsiStringsScope Ansi(BS);
    qint32 Version = -1;
    if (!BS.ReadHeader(ProjectInfoTag, Version) || (Version != 1 && Version != 2))
        return false;
    FProjectName = BS.GetStreamString();
    FCreatedBy = BS.GetStreamString();
    FCreatedDate = BS.GetStreamDouble();
    FChangedBy = BS.GetStreamString();
    FChangedDate = BS.GetStreamDouble();
    const qint32 MemoCount = BS.GetStreamInteger();
    // A count read after a stream error is not trusted, so the memo is not filled from it.
    if (BS.ErrorEncountered() || !CountFits(AStream, MemoCount, MinStringBytes))
        return false;
    // The loop stops at the first stream error, and the memo keeps the lines read so far.
    for (qint32 I = 0; I < MemoCount && !BS.ErrorEncountered(); ++I)
        FMemo.append(BS.GetStreamString());
    if (Version == 2) {
        FMeta.clear();
        const qint32 FieldCount = BS.GetStreamInteger();
        // Each field is two strings, name and value, hence twice the smallest string.
        if (BS.ErrorEncountered() || !CountFits(AStream, FieldCount, 2 * MinStringBytes))
            return false;
        for (qint32 I = 0; I < FieldCount && !BS.ErrorEncountered(); ++I) {
            const QString Name = BS.GetStreamString();
            const QString Value = BS.GetStreamString();
            FMeta.append(Name.isEmpty() ? Value : Name + QLatin1Char('=') + Value);
        }
    }
    // The result depends on the end marker only after every field has been read.
    return BS.ReadEndMarker();
}

/*
 * Defines indicator (unit) definitions: display texts, unit, empty value, decimals and a contour
 * settings file name. Presets come from an INI-style text file. The project's list of indicators,
 * with active flags and contour settings, is stored as a "UnitDef" block. That list is a global
 * created with defaults on first use. EnsureEntries fills it with NrOfIndicators entries before
 * indexed access, and after reads and resets each entry's contour measurement field is set to
 * VALUE1, VALUE2 and so on. Contour files are looked up in the program folder only.
 */
#include "model/UnitDefinitions.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_GDIFieldKinds.h"
#include "foundation/L_Strings.h"
#include "model/QIRGlobalVar.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

const QString UnitDefTag = QStringLiteral("UnitDef");
const QString Occupational = QStringLiteral("Occupational noise level");

// The presets file is small; anything larger is not read.
constexpr qint64 MaxPresetsFileSize = 16 * 1024 * 1024;

// Bytes of the smallest list entry: the active flag and a "UnitDef" header.
constexpr qint64 MinEntryBytes = 1 + 4 + 4 + 2 * 7 + 4;

// Decimals from a file, limited to what the indicator dialog offers, so
// that the value fields built from them can take them.
qint32 ClampDecimals(qint32 ADecimals) { return std::clamp<qint32>(ADecimals, 0, MaxIndicatorDecimals); }

// Example: index 0 gives "VALUE1", and index 9 gives "VALUE10".
QString ValueField(int AIndex) { return QStringLiteral("VALUE") + QString::number(AIndex + 1); }

// A small INI reader: sections in file order, keys without regard to case.
struct TIniSection {
    QString Name;
    std::vector<std::pair<QString, QString>> Values;
    bool Find(const QString& AKey, QString& AValue) const
    {
        for (const auto& [Key, Value] : Values)
            if (Key.compare(AKey, Qt::CaseInsensitive) == 0) {
                AValue = Value;
                return true;
            }
        return false;
    }
};

std::vector<TIniSection> ParseIni(const QString& AText)
{
    std::vector<TIniSection> Sections;
    QSet<QString> Known; // the section names so far, case-folded
    const QStringList Lines = AText.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString& Raw : Lines) {
        const QString Line = Raw.trimmed();
        if (Line.isEmpty() || Line.startsWith(QLatin1Char(';')))
            continue;
        // Only a whole line in brackets starts a section; the name between them is trimmed.
        if (Line.startsWith(QLatin1Char('[')) && Line.endsWith(QLatin1Char(']'))) {
            const QString Name = Line.mid(1, Line.size() - 2).trimmed();
            const QString Key = Name.toCaseFolded();
            if (!Known.contains(Key)) {
                Known.insert(Key);
                Sections.push_back({Name, {}});
            } else {
                // Example: "[A]" and later "[a]" compare equal case-folded. The second gets an
                // unnamed placeholder, so its keys are dropped rather than merged into another
                // section. Placeholders are removed at the end.
                Sections.push_back({QString(), {}}); // a repeated section adds nothing new
            }
            continue;
        }
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        // Skips lines without '=' or starting with it, keys before any section, and keys of
        // repeated sections.
        if (Eq <= 0 || Sections.empty() || Sections.back().Name.isEmpty())
            continue;
        // Repeated keys are all kept; Find returns the first.
        Sections.back().Values.emplace_back(Line.left(Eq).trimmed(), Line.mid(Eq + 1).trimmed());
    }
    std::erase_if(Sections, [](const TIniSection& S) { return S.Name.isEmpty(); });
    return Sections;
}

void LoadFromSection(TUnitDefinition& D, const TIniSection& S)
{
    QString V;
    if (S.Find(QStringLiteral("Description"), V))
        D.FDescription = V;
    if (S.Find(QStringLiteral("Name"), V))
        D.FShortDesc = V;
    if (S.Find(QStringLiteral("Unit"), V))
        D.FUnit = V;
    double F = 0;
    // The value is tried with '.' as the decimal separator first, then with ','. A value that
    // parses with neither leaves the empty value as it was.
    if (S.Find(QStringLiteral("NoValue"), V) &&
        (TryParseFloat(V, QLatin1Char('.'), F) || TryParseFloat(V, QLatin1Char(','), F)))
        D.FEmptyValue = F;
    std::int32_t I = 0;
    // A missing or unparsable key leaves the definition's value. A parsed value is clamped, so
    // "99" becomes MaxIndicatorDecimals.
    if (S.Find(QStringLiteral("DecimalPrecision"), V) && TryParseInteger(V.trimmed(), I))
        D.FDecimals = ClampDecimals(I);
    if (S.Find(QStringLiteral("ContourSettings"), V))
        D.FContourFile = V;
}

std::unique_ptr<TProjectUnitDefinitionList>& Holder()
{
    static std::unique_ptr<TProjectUnitDefinitionList> L;
    return L;
}

} // namespace

int ActiveUnitDefIndex = 0;

// Refuses, with an empty result, an empty name, one starting with a slash or backslash, one with a
// drive letter ("C:x"), any ".." part, and a last part that is empty or ".".
QString ContourSettingsFilePath(const QString& AName)
{
    const QString Name = AName.trimmed();
    if (Name.isEmpty() || Name.startsWith(QLatin1Char('/')) || Name.startsWith(QLatin1Char('\\')) ||
        (Name.size() >= 2 && Name[1] == QLatin1Char(':')))
        return QString();
    const QStringList Parts = Name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (const QString& P : Parts)
        if (P.trimmed() == QLatin1String(".."))
            return QString();
    // Only the last part is used. Example: "sub/x.csf" gives the program folder followed by
    // "x.csf".
    const QString File = Parts.last();
    if (File.isEmpty() || File == QLatin1String("."))
        return QString();
    return GetProgramFolder() + File;
}

// --- TUnitDefinition ---------------------------------------------------------

void TUnitDefinition::Assign(const TUnitDefinition& ASource)
{
    FDescription = ASource.FDescription;
    FShortDesc = ASource.FShortDesc;
    FUnit = ASource.FUnit;
    FEmptyValue = ASource.FEmptyValue;
    FDecimals = ASource.FDecimals;
    FContourFile = ASource.FContourFile;
}

void TUnitDefinition::WriteToStream(QIODevice* AStream)
{
    TBinaryStreamer BS(AStream);
    BS.WriteHeader(UnitDefTag, RecordVersion);
    BS.SetStreamString(FDescription);
    BS.SetStreamString(FShortDesc);
    BS.SetStreamString(FUnit);
    BS.SetStreamDouble(FDefaultValue);
    BS.SetStreamDouble(FEmptyValue);
    BS.SetStreamInteger(FDecimals);
    BS.SetStreamString(FContourFile);
    BS.WriteEndMarker();
}

bool TUnitDefinition::ReadFromStream(QIODevice* AStream)
{
    TBinaryStreamer BS(AStream);
    qint32 Version = -1;
    if (!BS.ReadHeader(UnitDefTag, Version))
        return false;
    FDescription = BS.GetStreamString();
    // Version 1 records have no short description, so FShortDesc keeps its current value.
    if (Version >= 2)
        FShortDesc = BS.GetStreamString();
    FUnit = BS.GetStreamString();
    FDefaultValue = BS.GetStreamDouble();
    FEmptyValue = BS.GetStreamDouble();
    // Decimals from the stream are clamped like those from a presets file.
    FDecimals = ClampDecimals(BS.GetStreamInteger());
    FContourFile = BS.GetStreamString();
    return BS.ReadEndMarker();
}

QString TUnitDefinition::GetFullDisplayText() const
{
    return FShortDesc + QStringLiteral(" - ") + FDescription + QStringLiteral(" [") + FUnit + QLatin1Char(']');
}

QString TUnitDefinition::GetShortUnitText() const
{
    return FShortDesc + QStringLiteral(" [") + FUnit + QLatin1Char(']');
}

void TUnitDefinition::SetMeasurementPreset()
{
    FDescription = QString::fromUtf8("Mätningar");
    FShortDesc = QString::fromUtf8("Värde");
    FUnit = QStringLiteral("dB(A)");
    FEmptyValue = -200;
    FDecimals = 1;
    FContourFile = QStringLiteral("cOccupationalNoise.csf");
}

bool TUnitDefinitionList::Load(const QString& AFile)
{
    // Only a regular file, and only up to a size that presets can have: a
    // FIFO or a device at the name is never read.
    QByteArray Bytes;
    if (!ReadRegularFile(AFile, MaxPresetsFileSize, Bytes))
        return false;
    // UTF-8, with or without a byte-order mark, else Windows-1252.
    const QByteArrayView Text = QByteArrayView(Bytes).sliced(Bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0);
    // Each named section becomes one definition, in file order. Keys a section lacks keep what a
    // new TUnitDefinition holds.
    for (const TIniSection& S : ParseIni(DecodeText(Text))) {
        auto D = std::make_unique<TUnitDefinition>();
        LoadFromSection(*D, S);
        push_back(std::move(D));
    }
    return true;
}

// --- TProjectUnitDefinition --------------------------------------------------

void TProjectUnitDefinition::Assign(const TUnitDefinition& ASource)
{
    // Compared before Assign overwrites FContourFile. The settings are reloaded only when the name
    // changes apart from case, so "a.csf" to "A.CSF" keeps them.
    const bool Same = FContourFile.compare(ASource.FContourFile, Qt::CaseInsensitive) == 0;
    TUnitDefinition::Assign(ASource);
    if (!Same)
        LoadContourSettings();
}

void TProjectUnitDefinition::WriteToStream(QIODevice* AStream)
{
    TUnitDefinition::WriteToStream(AStream);
    FContourSettings.SaveToStream(AStream);
}

namespace {

// Names in ProjectReadNotes the contour classes that the last read of
// ASettings left out, as being those of AWhere.
void NoteLeftOutClasses(TContourSettings& ASettings, const QString& AWhere)
{
    const QStringList& LeftOut = ASettings.ClassDefs().LeftOutClasses();
    if (!LeftOut.isEmpty())
        ProjectReadNotes.append(QString::fromUtf8("%1: konturklasser lämnades utanför: %2")
                                    .arg(AWhere, LeftOut.join(QStringLiteral("; "))));
}

} // namespace

bool TProjectUnitDefinition::ReadFromStream(QIODevice* AStream)
{
    // The measurement field is kept and restored afterwards, whatever the read did and whether it
    // succeeded.
    const QString Field = FContourSettings.MeasurementField();
    bool Result = TUnitDefinition::ReadFromStream(AStream);
    if (Result) {
        // The contour settings follow the unit record in the stream and are read only when the
        // record was.
        Result = FContourSettings.ReadFromStream(AStream, ReadAnsiStrings);
        NoteLeftOutClasses(FContourSettings, QStringLiteral("\"UNITCONFIG\", indikatorn \"%1\"").arg(FShortDesc));
    }
    FContourSettings.SetMeasurementField(Field);
    return Result;
}

void TProjectUnitDefinition::LoadContourSettings()
{
    const QString Path = ContourSettingsFilePath(FContourFile);
    // For a refused name or a missing file, the current settings stay.
    if (Path.isEmpty() || !QFileInfo(Path).isFile())
        return;
    const QString Field = FContourSettings.MeasurementField();
    // An in-memory copy of the current settings, read back if the file's read fails partway and
    // leaves them half changed.
    QBuffer Snapshot;
    Snapshot.open(QIODevice::ReadWrite);
    FContourSettings.SaveToStream(&Snapshot);
    try {
        std::unique_ptr<QFile> File = OpenFileStream(Path, fmOpenRead | fmShareDenyWrite);
        if (!FContourSettings.ReadFromStream(File.get(), ReadAnsiStrings)) {
            Snapshot.seek(0);
            FContourSettings.ReadFromStream(&Snapshot);
        } else {
            NoteLeftOutClasses(FContourSettings, QStringLiteral("\"%1\"").arg(Path));
        }
    } catch (const std::exception&) {
        // The settings keep what they hold.
    }
    FContourSettings.SetMeasurementField(Field);
}

// --- TProjectUnitDefinitionList ----------------------------------------------

void TProjectUnitDefinitionList::EnsureEntries()
{
    if (FInitialized)
        return;
    // Only the first entry starts active.
    for (int I = 0; I < NrOfIndicators; ++I)
        AddData(I == 0, new TProjectUnitDefinition);
    SetMeasurementFields();
    FInitialized = true;
}

void TProjectUnitDefinitionList::SetMeasurementFields()
{
    for (int I = 0; I < NrOfIndicators && I < Count(); ++I)
        Data(I)->ContourSettings().SetMeasurementField(ValueField(I));
}

void TProjectUnitDefinitionList::SetDefaults()
{
    EnsureEntries();
    // Only entry 0 is changed; the other entries keep their values and flags.
    SetActive(0, true);
    TProjectUnitDefinition* D = Data(0);
    D->SetMeasurementPreset();
    D->FShortDesc = QStringLiteral("SPL");
    D->FDescription = Occupational;
    D->LoadContourSettings();
    SetMeasurementFields();
}

void TProjectUnitDefinitionList::UpdateQIR()
{
    static const char* const Bands[] = {"31 Hz", "63 Hz", "125 Hz", "250 Hz", "500 Hz",
                                        "1 kHz ", "2 kHz", "4 kHz", "8 kHz"};
    EnsureEntries();
    // Entries 0 to 8 become inactive octave-band presets. Entry 9 (SPL) becomes active and entry
    // 10 (Lpeak) inactive. Entries 9 and 10 keep their unit, empty value, decimals and contour
    // file name; only their names and descriptions change.
    for (int I = 0; I < 9; ++I) {
        SetActive(I, false);
        TProjectUnitDefinition* D = Data(I);
        D->SetMeasurementPreset();
        D->FShortDesc = QString::fromLatin1(Bands[I]);
        D->FDescription = Occupational;
        D->LoadContourSettings();
    }
    SetActive(9, true);
    Data(9)->FShortDesc = QStringLiteral("SPL");
    Data(9)->FDescription = Occupational;
    Data(9)->LoadContourSettings();
    SetActive(10, false);
    Data(10)->FShortDesc = QStringLiteral("Lpeak");
    Data(10)->FDescription = Occupational;
    Data(10)->LoadContourSettings();
    SetMeasurementFields();
}

int TProjectUnitDefinitionList::ActiveIndex(int AIndex)
{
    EnsureEntries();
    // Counts the active entries up to and including AIndex, minus one. Example: with flags T,F,T,
    // AIndex 2 gives 1 and AIndex 1 gives 0.
    int Counter = -1;
    for (int I = 0; I < Count(); ++I) {
        if (IsActive(I))
            ++Counter;
        if (I == AIndex)
            break;
    }
    return Counter;
}

int TProjectUnitDefinitionList::RealIndex(int ActiveIndex)
{
    EnsureEntries();
    // The inverse: the position of the ActiveIndex-th active entry. Example: with flags T,F,T,
    // ActiveIndex 1 gives 2, and ActiveIndex 2 gives -1.
    int Counter = -1;
    for (int I = 0; I < Count(); ++I) {
        if (IsActive(I))
            ++Counter;
        if (IsActive(I) && Counter == ActiveIndex)
            return I;
    }
    return -1;
}

void TProjectUnitDefinitionList::SaveToSteam(QIODevice* AStream)
{
    EnsureEntries();
    TBinaryStreamer BS(AStream);
    BS.WriteHeader(UnitDefTag, BlockVersion);
    // Each entry is written as its active flag followed by its own record, with contour settings
    // for project entries.
    BS.SetStreamInteger(Count());
    for (int I = 0; I < Count(); ++I) {
        BS.SetStreamBoolean(IsActive(I));
        Data(I)->WriteToStream(AStream);
    }
    BS.WriteEndMarker();
}

bool TProjectUnitDefinitionList::ReadFromStream(QIODevice* AStream)
{
    EnsureEntries();
    TBinaryStreamer BS(AStream);
    qint32 Version = -1;
    bool Result = false;
    if (BS.ReadHeader(UnitDefTag, Version)) {
        const qint32 N = BS.GetStreamInteger();
        // -1 marks a device of unknown size, on which the size check below is skipped.
        const qint64 Left = AStream->isSequential() ? -1 : AStream->size() - AStream->pos();
        // Example: 11 entries need at least 11 * 27 = 297 bytes left. A count of zero or less is
        // refused.
        if (!BS.ErrorEncountered() && N > 0 && (Left < 0 || qint64(N) * MinEntryBytes <= Left)) {
            bool EntryOk = true;
            // Each entry's flag is set before its record is read. Entries read before a failure
            // keep their new values.
            for (qint32 K = 0; K < N && K < Count(); ++K) {
                SetActive(K, BS.GetStreamBoolean());
                EntryOk = !BS.ErrorEncountered() && Data(K)->ReadFromStream(AStream);
                if (!EntryOk)
                    break;
            }
            Result = EntryOk && BS.ReadEndMarker();
        }
    }
    // Runs whatever the outcome, so the measurement fields are set and at least one entry is
    // active even after a failed read.
    SetMeasurementFields();
    bool AnyActive = false;
    for (int I = 0; I < Count(); ++I)
        AnyActive = AnyActive || IsActive(I);
    if (!AnyActive && Count() > 0)
        SetActive(0, true);
    return Result;
}

// --- globals -------------------------------------------------------------------

TProjectUnitDefinitionList& ProjectUnitDefs()
{
    // Created with defaults on the first call, and again after ResetProjectUnitDefs.
    if (!Holder()) {
        Holder() = std::make_unique<TProjectUnitDefinitionList>();
        Holder()->SetDefaults();
    }
    return *Holder();
}

TProjectUnitDefinition* GetActiveUnitDefinition()
{
    // ActiveUnitDefIndex is passed to Data as it stands.
    return ProjectUnitDefs().Data(ActiveUnitDefIndex);
}

void ResetProjectUnitDefs()
{
    // The old list is freed, a new one is built with defaults, and the active index returns to the
    // first entry.
    Holder().reset();
    ProjectUnitDefs();
    ActiveUnitDefIndex = 0;
}

/*
 * Builds and reads the settings text of a field, and builds fields. The writer collects Key=Value
 * lines with CR LF ends, then wraps them in the section line and a closing empty line. The reader
 * scans any INI text line by line and keeps only the pairs under the matching section. It answers
 * lookups by a linear search that ignores the case of ASCII letters. The factory functions make a
 * field of each kind and set its constraints, defaults and field type. CreateField picks the class
 * by data type and passes any settings text to the field itself.
 */
#include "foundation/L_GDIFactory.h"

namespace {

const QString kSection = QStringLiteral("GDIDEF");
const QString kEol = QStringLiteral("\r\n");

// Strips every code unit at or below 32 (space and all control characters) from both ends, e.g.
// "\t a=1 \r" gives "a=1".
QString TrimBlanks(QStringView S)
{
    qsizetype B = 0, E = S.size();
    while (B < E && S.at(B).unicode() <= 32)
        ++B;
    while (E > B && S.at(E - 1).unicode() <= 32)
        --E;
    return S.mid(B, E - B).toString();
}

} // namespace

// ----------------------------------------------------------- settings text

void TGDISettingsWriter::WriteString(const QString& Key, const QString& Value)
{
    FLines += Key + QLatin1Char('=') + Value + kEol;
}

void TGDISettingsWriter::WriteInteger(const QString& Key, std::int32_t Value)
{
    WriteString(Key, QString::number(Value));
}

void TGDISettingsWriter::WriteFloat(const QString& Key, double Value)
{
    // The separator is fixed rather than taken from the locale, so ReadFloat, which also parses
    // with '.', reads the value back.
    WriteString(Key, FormatFieldFloat(Value, QChar(u'.'), -1));
}

QString TGDISettingsWriter::Text() const
{
    // For example, a single WriteInteger("Max", 5) gives "[GDIDEF]\r\nMax=5\r\n\r\n".
    return QLatin1Char('[') + kSection + QLatin1Char(']') + kEol + FLines + kEol;
}

TGDISettingsReader::TGDISettingsReader(const QString& Text)
{
    bool InSection = false;
    qsizetype Pos = 0;
    const qsizetype Len = Text.size();
    while (Pos < Len) {
        qsizetype End = Pos;
        while (End < Len && Text.at(End) != u'\r' && Text.at(End) != u'\n')
            ++End;
        const QString Line = TrimBlanks(QStringView(Text).mid(Pos, End - Pos));
        Pos = End;
        // CR LF, a lone CR or a lone LF ends the line. For "\n\r", the CR is met on the next pass
        // as an empty line and skipped.
        if (Pos < Len && Text.at(Pos) == u'\r')
            ++Pos;
        if (Pos < Len && Text.at(Pos) == u'\n')
            ++Pos;

        if (Line.isEmpty() || Line.startsWith(QLatin1Char(';')))
            continue;
        // Every section line sets InSection afresh, so keys in any later section are ignored. The
        // name is trimmed and compared ignoring case, so "[ gdidef ]" matches.
        if (Line.startsWith(QLatin1Char('[')) && Line.endsWith(QLatin1Char(']'))) {
            InSection = GDISameText(TrimBlanks(QStringView(Line).mid(1, Line.size() - 2)), kSection);
            continue;
        }
        if (!InSection)
            continue;
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        // Skips lines with no '=' or with '=' first. Only the key is trimmed: "Max = 5" gives key
        // "Max" and value " 5".
        if (Eq <= 0)
            continue;
        const QString Key = TrimBlanks(QStringView(Line).left(Eq));
        // The first occurrence of a key wins. A later duplicate, even one differing only in case,
        // is dropped.
        if (!Key.isEmpty() && !Find(Key))
            FValues.append({Key, Line.mid(Eq + 1)});
    }
}

// Linear search with GDISameText. The pointer points into FValues and stays valid while the reader
// lives.
const QString* TGDISettingsReader::Find(const QString& Key) const
{
    for (const auto& KV : FValues)
        if (GDISameText(KV.first, Key))
            return &KV.second;
    return nullptr;
}

bool TGDISettingsReader::ValueExists(const QString& Key) const { return Find(Key) != nullptr; }

QString TGDISettingsReader::ReadString(const QString& Key, const QString& Default) const
{
    const QString* V = Find(Key);
    return V ? *V : Default;
}

std::int32_t TGDISettingsReader::ReadInteger(const QString& Key, std::int32_t Default) const
{
    const QString* V = Find(Key);
    std::int32_t Result = 0;
    // A value that is present but does not parse also gives Default.
    return V && TryParseInteger(*V, Result) ? Result : Default;
}

double TGDISettingsReader::ReadFloat(const QString& Key, double Default) const
{
    const QString* V = Find(Key);
    double Result = 0;
    return V && TryParseFloat(*V, QChar(u'.'), Result) ? Result : Default;
}

// --------------------------------------------------------------- factories

std::unique_ptr<TGDIStringField> CreateStringField(const QString& Name, const QString& ShortDesc,
                                                   const QString& LongDesc, std::int32_t MaxLength,
                                                   const QString& DefaultVal, TGDIFieldType FieldType)
{
    auto F = std::make_unique<TGDIStringField>(Name, ShortDesc, LongDesc);
    F->SetConstraints(MaxLength);
    F->SetDefaultVal(DefaultVal);
    F->SetFieldType(FieldType);
    return F;
}

std::unique_ptr<TGDIIntegerField> CreateIntegerField(const QString& Name, const QString& ShortDesc,
                                                     const QString& LongDesc, std::int32_t DefaultVal,
                                                     TGDIFieldType FieldType)
{
    auto F = std::make_unique<TGDIIntegerField>(Name, ShortDesc, LongDesc);
    F->SetDefaultVal(DefaultVal);
    F->SetFieldType(FieldType);
    return F;
}

std::unique_ptr<TGDIFloatField> CreateFloatField(const QString& Name, const QString& ShortDesc,
                                                 const QString& LongDesc, double DefaultVal,
                                                 std::int32_t Precision, TGDIFieldType FieldType)
{
    auto F = std::make_unique<TGDIFloatField>(Name, ShortDesc, LongDesc);
    F->SetDefaultVal(DefaultVal);
    F->SetPrecision(Precision);
    F->SetFieldType(FieldType);
    return F;
}

std::unique_ptr<TGDIFloatField> CreateBoundedFloatField(const QString& Name, const QString& ShortDesc,
                                                        const QString& LongDesc, double MinVal,
                                                        double MaxVal, double DefaultVal,
                                                        std::int32_t Precision, TGDIFieldType FieldType)
{
    // The bounds are set after the default, so the default is never checked against them.
    auto F = CreateFloatField(Name, ShortDesc, LongDesc, DefaultVal, Precision, FieldType);
    F->SetConstraints(MinVal, MaxVal);
    return F;
}

std::unique_ptr<TGDIField> CreateField(TGDIDataType ADataType, const QString& AName, const QString& ASettings)
{
    std::unique_ptr<TGDIField> F;
    switch (ADataType) {
    case gdtFloat:
        F = std::make_unique<TGDIFloatField>(AName);
        break;
    case gdtInteger:
        F = std::make_unique<TGDIIntegerField>(AName);
        break;
    case gdtBoolean:
        F = std::make_unique<TGDIBooleanField>(AName);
        break;
    case gdtString:
    default:
        F = std::make_unique<TGDIStringField>(AName);
        break;
    }
    // An empty text leaves the field as its constructor made it; otherwise the field parses the
    // text itself.
    if (!ASettings.isEmpty())
        F->SetSettingsAsString(ASettings);
    return F;
}

#include "foundation/L_INI.h"

#include "foundation/L_FileUtils.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/L_Strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <list>
#include <mutex>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Organisation = QStringLiteral("Pelk");

void SortNoCase(QStringList& AList)
{
    std::sort(AList.begin(), AList.end(),
              [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
}

// StrToIntDef: decimal in the Integer range, or hexadecimal after "$" or
// "0x" up to 32 bits (which may give a negative Integer).
qint32 ToInteger(const QString& AText, qint32 ADefault)
{
    QString text = AText.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) && text.size() > 1 && !text.at(1).isDigit()) {
        negative = true;
        text.remove(0, 1);
    }
    QString digits;
    if (text.startsWith(QLatin1Char('$')))
        digits = text.mid(1);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = text.mid(2);
    bool ok = false;
    if (!digits.isNull()) {
        const qulonglong value = digits.toULongLong(&ok, 16);
        if (!ok || value > UINT32_MAX)
            return ADefault;
        const quint32 bits = static_cast<quint32>(value);
        return static_cast<qint32>(negative ? 0u - bits : bits);
    }
    if (negative)
        return ADefault;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        return ADefault;
    return static_cast<qint32>(value);
}

// Why AFileName cannot be written, or created with the folders it needs:
// the cause, naming the file or folder; empty when it can.
QString WriteProblem(const QString& AFileName)
{
    const auto denied = [](const QString& APath) {
        errno = 0;
        if (::access(QFile::encodeName(APath).constData(), W_OK | X_OK) == 0)
            return QString();
        return QStringLiteral("%1 går inte att skriva: %2").arg(APath, ErrnoText(errno != 0 ? errno : EACCES));
    };
    QFileInfo info(AFileName);
    if (info.exists()) {
        if (!info.isFile())
            return QStringLiteral("%1 är ingen vanlig fil").arg(AFileName);
        errno = 0;
        if (::access(QFile::encodeName(AFileName).constData(), W_OK) != 0)
            return QStringLiteral("%1 går inte att skriva: %2").arg(AFileName, ErrnoText(errno != 0 ? errno : EACCES));
        return denied(info.absolutePath());
    }
    QString folder = info.absolutePath();
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return QStringLiteral("%1 har ingen mapp att skapas i").arg(AFileName);
        folder = parent;
    }
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("%1 är ingen mapp").arg(folder);
    return denied(folder);
}

// A settings file is read at most this large; a larger one reads as empty
// and is never written over.
constexpr qint64 MaxSettingsFile = qint64(64) << 20;
// A write waits at most this long for another process's save of the file.
constexpr int LockWaitMs = 10000;

bool IsBlank(char AChar) { return AChar == ' ' || AChar == '\t'; }

const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

bool IsHex(QChar AChar)
{
    return (AChar >= QLatin1Char('0') && AChar <= QLatin1Char('9'))
           || (AChar.toLower() >= QLatin1Char('a') && AChar.toLower() <= QLatin1Char('f'));
}

// The character at AIndex, with its low surrogate when it is the high half
// of a pair; a lone half stands alone.
QStringView CharAt(const QString& AText, qsizetype AIndex)
{
    const bool pair = AText.at(AIndex).isHighSurrogate() && AIndex + 1 < AText.size()
                      && AText.at(AIndex + 1).isLowSurrogate();
    return QStringView(AText).mid(AIndex, pair ? 2 : 1);
}

// A half of a surrogate pair without its other half: no UTF-8 holds it.
bool IsLoneSurrogate(QStringView AChar) { return AChar.size() == 1 && AChar.front().isSurrogate(); }

// A name as found in the file: trimmed, "%XX" and "%UXXXX" decoded (older
// files escape blanks, non-ASCII letters and the like that way);
// "%General" is the section "General".
QString DecodeName(const QByteArray& ARaw)
{
    const QString text = DecodeText(ARaw).trimmed();
    if (!text.contains(QLatin1Char('%')))
        return text;
    if (text.compare(QLatin1String("%General"), Qt::CaseInsensitive) == 0)
        return text.mid(1);
    QString name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%')) {
            if (i + 5 < text.size() && text.at(i + 1) == QLatin1Char('U') && IsHex(text.at(i + 2))
                && IsHex(text.at(i + 3)) && IsHex(text.at(i + 4)) && IsHex(text.at(i + 5))) {
                name += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
                i += 5;
                continue;
            }
            if (i + 2 < text.size() && IsHex(text.at(i + 1)) && IsHex(text.at(i + 2))) {
                name += QChar(char16_t(text.mid(i + 1, 2).toUShort(nullptr, 16)));
                i += 2;
                continue;
            }
        }
        name += text.at(i);
    }
    return name;
}

// A new name as it is written: as it stands, but for what would not read
// back as the same name.
QByteArray EncodeName(const QString& AName, bool bSection)
{
    QByteArray result;
    for (qsizetype i = 0; i < AName.size(); i += CharAt(AName, i).size()) {
        const QStringView character = CharAt(AName, i);
        const QChar c = character.front();
        const bool edge = i == 0 || i + character.size() == AName.size();
        const bool escape = c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('%')
                            || (bSection ? c == QLatin1Char(']') : c == QLatin1Char('='))
                            || (edge && c.isSpace()) || IsLoneSurrogate(character)
                            || (i == 0 && (c == QLatin1Char(';') || c == QLatin1Char('#') || c == QLatin1Char('[')));
        if (!escape)
            result += character.toUtf8();
        else if (c.unicode() <= 0xFF)
            result += '%' + QByteArray::number(c.unicode(), 16).rightJustified(2, '0').toUpper();
        else
            result += "%U" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    }
    return result;
}

// Backslash escapes of older files and of quoted values.
QString Unescape(const QString& AText)
{
    QString result;
    result.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText.at(i);
        if (c != QLatin1Char('\\') || i + 1 == AText.size()) {
            result += c;
            continue;
        }
        const QChar e = AText.at(++i);
        switch (e.unicode()) {
        case 'a': result += QChar(7); break;
        case 'b': result += QChar(8); break;
        case 'f': result += QChar(12); break;
        case 'n': result += QChar(10); break;
        case 'r': result += QChar(13); break;
        case 't': result += QChar(9); break;
        case 'v': result += QChar(11); break;
        case 'x': {
            uint code = 0;
            int digits = 0;
            while (i + 1 < AText.size() && IsHex(AText.at(i + 1)) && digits < 4) {
                code = code * 16 + uint(QString(AText.at(++i)).toUInt(nullptr, 16));
                ++digits;
            }
            result += QChar(char16_t(code));
            break;
        }
        default:
            if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                uint code = uint(e.unicode() - '0');
                for (int digits = 1; digits < 3 && i + 1 < AText.size() && AText.at(i + 1) >= QLatin1Char('0')
                                     && AText.at(i + 1) <= QLatin1Char('7');
                     ++digits)
                    code = code * 8 + uint(AText.at(++i).unicode() - '0');
                result += QChar(char16_t(code));
            } else {
                result += e; // "\\", "\"", "\'", "\?" and anything unknown
            }
        }
    }
    return result;
}

// Whether the text inside a value's double quotes is in the form this store
// writes: every backslash begins an escape (\\, \", \n, \t, \x09; earlier
// versions also wrote \a, \0 and the like) and every double quote is
// escaped. Only then are its escapes decoded.
bool StoreEscapes(const QString& AText)
{
    static const QString escapes = QStringLiteral("abfnrtv\"'?\\01234567");
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (AText.at(i) == QLatin1Char('"'))
            return false;
        if (AText.at(i) != QLatin1Char('\\'))
            continue;
        if (i + 1 == AText.size())
            return false;
        const QChar e = AText.at(++i);
        if (e == QLatin1Char('x') ? i + 1 == AText.size() || !IsHex(AText.at(i + 1)) : !escapes.contains(e))
            return false;
    }
    return true;
}

// Whether a bare value is one that Qt's INI files of earlier versions wrote
// with escapes: every backslash begins an escape, and it escapes a backslash
// or a double quote (C:\\data, say \"hi\"), as paths typed by hand do not
// (a leading \\ begins a network path: \\server\temp). Any other bare value
// stands as it is typed: D:\temp\new.csv keeps its backslashes.
bool EarlierEscapes(const QString& AText)
{
    if (!StoreEscapes(AText.startsWith(QLatin1String("\\\\")) ? AText.mid(2) : AText))
        return false;
    for (qsizetype i = AText.startsWith(QLatin1String("\\\\")) ? 2 : 0; i + 1 < AText.size(); ++i) {
        if (AText.at(i) != QLatin1Char('\\'))
            continue;
        const QChar e = AText.at(++i);
        if (e == QLatin1Char('\\') || e == QLatin1Char('"'))
            return true;
    }
    return false;
}

// A value as found after the "=" (already trimmed). A value in double quotes
// loses them; its escapes are decoded when it is in the form this store
// writes, otherwise it stands as typed.
QString DecodeValue(const QByteArray& ARaw)
{
    QString text = DecodeText(ARaw);
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        const QString inner = text.mid(1, text.size() - 2);
        return StoreEscapes(inner) ? Unescape(inner) : inner;
    }
    if (EarlierEscapes(text))
        text = Unescape(text);
    if (text.startsWith(QLatin1Char('@'))) {
        if (text == QLatin1String("@Invalid()"))
            return QString();
        if (text.startsWith(QLatin1String("@@")))
            return text.mid(1);
        if (text.startsWith(QLatin1String("@ByteArray(")) && text.endsWith(QLatin1Char(')')))
            return text.mid(11, text.size() - 12);
    }
    return text;
}

// A value as it is written: bare when it reads back the same, else quoted
// with its escapes.
QByteArray EncodeValue(const QString& AValue)
{
    bool quote = !AValue.isEmpty() && (AValue.front().isSpace() || AValue.back().isSpace());
    quote = quote || (AValue.size() >= 2 && AValue.startsWith(QLatin1Char('"')) && AValue.endsWith(QLatin1Char('"')));
    quote = quote || (AValue.startsWith(QLatin1Char('@')) && DecodeValue(AValue.toUtf8()) != AValue);
    quote = quote || AValue.contains(QLatin1Char('\\'));
    for (qsizetype i = 0; i < AValue.size(); i += CharAt(AValue, i).size()) {
        const char16_t u = AValue.at(i).unicode();
        quote = quote || u < 0x20 || u == 0x7F || IsLoneSurrogate(CharAt(AValue, i));
    }
    if (!quote)
        return AValue.toUtf8();
    QByteArray result = "\"";
    bool hexNext = false;
    for (qsizetype i = 0; i < AValue.size(); i += CharAt(AValue, i).size()) {
        const QStringView character = CharAt(AValue, i);
        const QChar c = character.front();
        const char16_t u = c.unicode();
        if (hexNext && IsHex(c)) {
            result += "\\x" + QByteArray::number(u, 16);
            continue;
        }
        hexNext = false;
        switch (u) {
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '"': result += "\\\""; break;
        case '\\': result += "\\\\"; break;
        default:
            if (u < 0x20 || u == 0x7F || IsLoneSurrogate(character)) {
                result += "\\x" + QByteArray::number(u, 16);
                hexNext = true;
            } else {
                result += character.toUtf8();
            }
        }
    }
    return result + '"';
}

// The state of a file on disk, to tell whether it changed since it was read.
QByteArray FileStamp(const QString& AFileName)
{
    struct stat info {};
    if (::stat(QFile::encodeName(AFileName).constData(), &info) != 0)
        return QByteArray("-");
    return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino)) + ':'
           + QByteArray::number(qint64(info.st_size)) + ':' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
           + QByteArray::number(qint64(info.st_mtim.tv_nsec)) + ':' + QByteArray::number(quint64(info.st_mode));
}

} // namespace

// --- TIniText ---------------------------------------------------------------

// The lines of one INI file, each with its own line break, and where every
// section and key is. Lines are kept in a list, so that a write touches its
// own line only and the places of the others stay valid.
class TIniText {
public:
    explicit TIniText(const QByteArray& ABytes) { Parse(ABytes); }

    QByteArray Bytes() const
    {
        QByteArray result;
        result.reserve(FSize);
        for (const TLine& line : FLines)
            result += line.Text;
        return result;
    }

    // A section counts when it holds a key.
    bool SectionExists(const QString& ASection) const
    {
        const TSection* section = FindSection(ASection);
        return section != nullptr && !section->Names.isEmpty();
    }
    bool ValueExists(const QString& ASection, const QString& AIdent) const { return FindKey(ASection, AIdent) != nullptr; }
    QString Value(const QString& ASection, const QString& AIdent, const QString& ADefault) const
    {
        const TLine* line = FindKey(ASection, AIdent);
        return line == nullptr ? ADefault : DecodeValue(line->Value());
    }
    QStringList Keys(const QString& ASection) const
    {
        const TSection* section = FindSection(ASection);
        return section != nullptr ? section->Names : QStringList();
    }

    void Write(const QString& ASection, const QString& AIdent, const QString& AValue)
    {
        if (TLine* line = FindKey(ASection, AIdent)) {
            if (DecodeValue(line->Value()) == AValue)
                return;
            const QByteArray value = EncodeValue(AValue);
            FSize += value.size() - (line->ValueEnd - line->ValueStart);
            line->Text.replace(line->ValueStart, line->ValueEnd - line->ValueStart, value);
            line->ValueEnd = line->ValueStart + value.size();
            return;
        }
        const QString name = AIdent.trimmed();
        const QByteArray encoded = EncodeName(name, false);
        TLine key;
        key.Text = encoded + '=' + EncodeValue(AValue) + FLineBreak;
        key.Kind = lkKey;
        key.ValueStart = encoded.size() + 1;
        key.ValueEnd = key.Text.size() - FLineBreak.size();
        TSection* section = FindSection(ASection);
        if (section == nullptr) {
            // A new section at the end, after a blank line.
            if (!FLines.empty()) {
                EndLine(FLines.back());
                if (FLines.back().Kind != lkBlank)
                    Append(FLines.end(), Plain(FLineBreak, lkBlank));
            }
            const auto header =
                Append(FLines.end(), Plain('[' + EncodeName(ASection.trimmed(), true) + ']' + FLineBreak, lkSection));
            section = &AddSection(ASection.trimmed(), header);
        }
        // After the section's last key, or its header when it has none.
        EndLine(*section->LastKey);
        const auto at = Append(std::next(section->LastKey), std::move(key));
        AddKey(*section, name, at);
    }

    void Delete(const QString& ASection, const QString& AIdent)
    {
        TSection* section = FindSection(ASection);
        if (section == nullptr)
            return;
        const auto found = section->Keys.constFind(AIdent.trimmed().toCaseFolded());
        if (found == section->Keys.constEnd())
            return;
        FSize -= (*found)->Text.size();
        FLines.erase(*found);
        // A later line of the same key (written by hand) counts now.
        section->Keys.clear();
        section->Names.clear();
        section->LastKey = section->Header;
        for (auto it = std::next(section->Header); it != FLines.end() && it->Kind != lkSection; ++it)
            if (it->Kind == lkKey && !it->Name.isEmpty())
                AddKey(*section, it->Name, it);
    }

    // The section's header and every line up to the next section.
    void Erase(const QString& ASection)
    {
        const QString folded = ASection.trimmed().toCaseFolded();
        const auto found = FSectionIndex.find(folded);
        if (found == FSectionIndex.end())
            return;
        auto it = found->Header;
        do {
            FSize -= it->Text.size();
            it = FLines.erase(it);
        } while (it != FLines.end() && it->Kind != lkSection);
        FSectionIndex.erase(found);
    }

private:
    enum TLineKind { lkBlank, lkComment, lkSection, lkKey, lkOther };
    struct TLine {
        QByteArray Text; // with its line break, if it has one
        TLineKind Kind = lkOther;
        qsizetype ValueStart = 0, ValueEnd = 0;
        QString Name; // of a key
        QByteArray Value() const { return Text.mid(ValueStart, ValueEnd - ValueStart); }
    };
    using TLineList = std::list<TLine>;
    static TLine Plain(const QByteArray& AText, TLineKind AKind)
    {
        TLine line;
        line.Text = AText;
        line.Kind = AKind;
        return line;
    }
    struct TSection {
        TLineList::iterator Header, LastKey;
        QStringList Names;                          // the first spelling of each key, in file order
        QHash<QString, TLineList::iterator> Keys;   // case-folded key -> its first line
    };

    const TSection* FindSection(const QString& ASection) const
    {
        const auto found = FSectionIndex.constFind(ASection.trimmed().toCaseFolded());
        return found == FSectionIndex.constEnd() ? nullptr : &*found;
    }
    TSection* FindSection(const QString& ASection)
    {
        const auto found = FSectionIndex.find(ASection.trimmed().toCaseFolded());
        return found == FSectionIndex.end() ? nullptr : &*found;
    }
    const TLine* FindKey(const QString& ASection, const QString& AIdent) const
    {
        const TSection* section = FindSection(ASection);
        if (section == nullptr)
            return nullptr;
        const auto found = section->Keys.constFind(AIdent.trimmed().toCaseFolded());
        return found == section->Keys.constEnd() ? nullptr : &**found;
    }
    TLine* FindKey(const QString& ASection, const QString& AIdent)
    {
        return const_cast<TLine*>(std::as_const(*this).FindKey(ASection, AIdent));
    }

    TSection& AddSection(const QString& AName, TLineList::iterator AHeader)
    {
        return *FSectionIndex.insert(AName.toCaseFolded(), TSection{AHeader, AHeader, {}, {}});
    }
    static void AddKey(TSection& ASection, const QString& AName, TLineList::iterator ALine)
    {
        const QString folded = AName.toCaseFolded();
        if (!ASection.Keys.contains(folded)) {
            ASection.Keys.insert(folded, ALine);
            ASection.Names.append(AName);
        }
        ASection.LastKey = ALine;
    }
    TLineList::iterator Append(TLineList::iterator ABefore, TLine ALine)
    {
        FSize += ALine.Text.size();
        return FLines.insert(ABefore, std::move(ALine));
    }
    // A line without its break (the file's last) gets one before another
    // follows. A last line ended by a lone CR has its break but for the LF
    // that completes it: the CR stays a break, never a part of the value.
    void EndLine(TLine& ALine)
    {
        if (ALine.Text.endsWith('\n'))
            return;
        const QByteArray end = ALine.Text.endsWith('\r') ? QByteArray("\n") : FLineBreak;
        ALine.Text += end;
        FSize += end.size();
    }

    void Parse(const QByteArray& ABytes)
    {
        FSize = ABytes.size();
        const char* data = ABytes.constData();
        const qsizetype size = ABytes.size();
        TSection* current = nullptr;
        for (qsizetype start = 0; start < size;) {
            const qsizetype newline = ABytes.indexOf('\n', start);
            const qsizetype end = newline < 0 ? size : newline + 1;
            qsizetype brk = newline < 0 ? size : newline;
            if (brk > start && data[brk - 1] == '\r')
                --brk;
            if (FLines.empty())
                FLineBreak = newline >= 0 && brk < newline ? QByteArray("\r\n") : QByteArray("\n");
            TLine line;
            line.Text = ABytes.mid(start, end - start);
            qsizetype first = start;
            // A byte-order mark ahead of the first line stays in the file
            // but belongs to no name.
            if (start == 0 && ABytes.startsWith(Utf8Bom) && brk >= Utf8Bom.size())
                first = Utf8Bom.size();
            while (first < brk && IsBlank(data[first]))
                ++first;
            qsizetype last = brk;
            while (last > first && IsBlank(data[last - 1]))
                --last;
            const auto at = FLines.insert(FLines.end(), TLine{});
            if (first == last) {
                line.Kind = lkBlank;
            } else if (data[first] == ';' || data[first] == '#') {
                line.Kind = lkComment;
            } else if (data[first] == '[') {
                line.Kind = lkSection;
                qsizetype close = first + 1;
                while (close < last && data[close] != ']')
                    ++close;
                const QString name = DecodeName(ABytes.mid(first + 1, close - first - 1));
                current = nullptr;
                // A second section of a name already met is kept, but only
                // the first one counts.
                if (!name.isEmpty() && !FSectionIndex.contains(name.toCaseFolded()))
                    current = &AddSection(name, at);
            } else {
                const qsizetype equals = ABytes.indexOf('=', first);
                if (equals >= 0 && equals < last) {
                    line.Kind = lkKey;
                    qsizetype value = equals + 1;
                    while (value < last && IsBlank(data[value]))
                        ++value;
                    line.ValueStart = value - start;
                    line.ValueEnd = std::max(value, last) - start;
                    line.Name = DecodeName(ABytes.mid(first, equals - first));
                    if (current != nullptr && !line.Name.isEmpty())
                        AddKey(*current, line.Name, at);
                }
            }
            *at = std::move(line);
            start = end;
        }
    }

    TLineList FLines;
    QHash<QString, TSection> FSectionIndex;
    QByteArray FLineBreak = QByteArray("\n");
    qsizetype FSize = 0;
};

// --- TSettingsFile ----------------------------------------------------------

TSettingsFile::TSettingsFile(const QString& AFileName, TKind AKind) : FFileName(AFileName), FKind(AKind)
{
    Refresh();
}

TSettingsFile::~TSettingsFile() = default;

void TSettingsFile::Refresh() const
{
    // Changes not yet saved are what this object reads until they are.
    if (FText && !FChanges.empty())
        return;
    const QByteArray stamp = FileStamp(FFileName);
    if (FText && stamp == FStamp)
        return;
    QByteArray bytes;
    // Reading a FIFO would wait for a writer for ever: only a regular file
    // is read; anything else, or a file too large, reads as empty.
    if (!ReadRegularFile(FFileName, MaxSettingsFile, bytes))
        bytes.clear();
    FText = std::make_unique<TIniText>(std::move(bytes));
    FStamp = stamp;
}

void TSettingsFile::PrepareWrite(const QString& AWhat)
{
    const QString problem = WriteProblem(FFileName);
    if (!problem.isEmpty())
        RaiseWriteError(AWhat, problem);
}

bool TSettingsFile::CanWrite() const
{
    return WriteProblem(FFileName).isEmpty();
}

bool TSettingsFile::ValueExists(const QString& ASection, const QString& AIdent) const
{
    Refresh();
    return FText->ValueExists(ASection, AIdent);
}

QString TSettingsFile::ReadString(const QString& ASection, const QString& AIdent, const QString& ADefault) const
{
    Refresh();
    return FText->Value(ASection, AIdent, ADefault);
}

qint32 TSettingsFile::ReadInteger(const QString& ASection, const QString& AIdent, qint32 ADefault) const
{
    if (!ValueExists(ASection, AIdent))
        return ADefault;
    return ToInteger(ReadString(ASection, AIdent, QString()), ADefault);
}

QStringList TSettingsFile::ReadSection(const QString& ASection) const
{
    Refresh();
    QStringList keys = FText->Keys(ASection);
    SortNoCase(keys);
    return keys;
}

bool TSettingsFile::SectionExists(const QString& ASection) const
{
    Refresh();
    return FText->SectionExists(ASection);
}

void TSettingsFile::RaiseWriteError(const QString& AWhat, const QString& ACause) const
{
    QString why = ACause;
    if (why.isEmpty())
        why = WriteProblem(FFileName);
    if (why.isEmpty())
        why = QStringLiteral("%1 kunde inte skrivas").arg(FFileName);
    if (FKind == skRegistry)
        throw ERegistryException(QStringLiteral("Inställningen '%1' kunde inte sparas: %2").arg(AWhat, why));
    throw EIniFileException(QStringLiteral("Det går inte att skriva till %1: %2").arg(FFileName, why));
}

void TSettingsFile::Change(const TChange& AChange, const QString& AWhat)
{
    PrepareWrite(AWhat);
    Refresh();
    if (FChanges.empty())
        FPendingWhat = AWhat;
    FChanges.push_back(AChange);
    switch (AChange.Kind) {
    case TChange::ckWrite: FText->Write(AChange.Section, AChange.Ident, AChange.Value); break;
    case TChange::ckDelete: FText->Delete(AChange.Section, AChange.Ident); break;
    case TChange::ckErase: FText->Erase(AChange.Section); break;
    }
    if (FUpdateDepth == 0)
        Save(AWhat);
}

void TSettingsFile::Save(const QString& AWhat)
{
    std::vector<TChange> changes;
    changes.swap(FChanges);
    // Whatever happens, what is read next follows the disk.
    FText.reset();
    // One process at a time: the file is read again under the lock and the
    // changes are made on what it holds now.
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        Refresh();
        RaiseWriteError(AWhat, QStringLiteral("mappen %1 kan inte skapas").arg(folder));
    }
    QLockFile lock(FFileName + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(LockWaitMs)) {
        Refresh();
        RaiseWriteError(AWhat, lock.error() == QLockFile::LockFailedError
                                   ? QStringLiteral("%1 är låst av ett annat program").arg(FFileName)
                                   : QStringLiteral("%1.lock kan inte skapas").arg(FFileName));
    }
    QByteArray before;
    const bool existed = ReadRegularFile(FFileName, MaxSettingsFile, before);
    if (!existed && QFileInfo::exists(FFileName)) {
        Refresh();
        RaiseWriteError(AWhat, QFileInfo(FFileName).isFile()
                                   ? QStringLiteral("%1 är för stor eller kan inte läsas").arg(FFileName)
                                   : QString());
    }
    TIniText text(before);
    for (const TChange& change : changes) {
        switch (change.Kind) {
        case TChange::ckWrite: text.Write(change.Section, change.Ident, change.Value); break;
        case TChange::ckDelete: text.Delete(change.Section, change.Ident); break;
        case TChange::ckErase: text.Erase(change.Section); break;
        }
    }
    // Nothing really changed: the file stays as it is (or is not made).
    if (text.Bytes() == before) {
        Refresh();
        return;
    }
    QString cause;
    try {
        TAtomicFileStream stream(FFileName, false);
        if (stream.write(text.Bytes()) != text.Bytes().size()) {
            const QString reason = stream.errorString();
            throw EWriteError(reason.isEmpty() ? ErrnoText(EIO) : reason);
        }
        stream.Commit();
    } catch (const Exception& E) {
        cause = E.Message();
    }
    if (cause.isEmpty()) {
        // Read back: a save the disk did not take whole is undone.
        QByteArray written;
        if (ReadRegularFile(FFileName, MaxSettingsFile, written) && written == text.Bytes()) {
            Refresh();
            return;
        }
        cause = QStringLiteral("%1 skrevs inte hel (disken kan vara full)").arg(FFileName);
        try {
            if (!existed) {
                QFile::remove(FFileName);
            } else {
                TAtomicFileStream restore(FFileName, false);
                if (restore.write(before) != before.size())
                    throw EWriteError(restore.errorString());
                restore.Commit();
            }
            cause += QStringLiteral("; det tidigare innehållet lades tillbaka");
        } catch (const Exception& E) {
            cause += QStringLiteral("; det tidigare innehållet kunde inte läggas tillbaka: ") + E.Message();
        }
    }
    Refresh();
    RaiseWriteError(AWhat, cause);
}

void TSettingsFile::WriteString(const QString& ASection, const QString& AIdent, const QString& AValue)
{
    if (ASection.trimmed().isEmpty() || AIdent.trimmed().isEmpty())
        RaiseWriteError(AIdent, QStringLiteral("en sektion och en nyckel behövs"));
    Change({TChange::ckWrite, ASection.trimmed(), AIdent.trimmed(), AValue}, AIdent);
}

void TSettingsFile::EndUpdate()
{
    if (FUpdateDepth == 0 || --FUpdateDepth > 0 || FChanges.empty())
        return;
    Save(FPendingWhat);
}

void TSettingsFile::DeleteKey(const QString& ASection, const QString& AIdent)
{
    if (!ValueExists(ASection, AIdent))
        return;
    Change({TChange::ckDelete, ASection, AIdent, QString()}, AIdent);
}

void TSettingsFile::EraseSection(const QString& ASection)
{
    if (!SectionExists(ASection))
        return;
    Change({TChange::ckErase, ASection, QString(), QString()}, ASection);
}

// --- TRegIniFiles -----------------------------------------------------------

TSettingsFile& TRegIniFiles::ReadPart(const QString& Sectie, const QString& Ident, TWelkeIniFile Welke)
{
    if (Welke == wifU)
        return *UserIni;
    if (Welke == wifP)
        return *ProgIni;
    return UserIni->ValueExists(Sectie, Ident) ? *UserIni : *ProgIni;
}

QString TRegIniFiles::ReadString(const QString& Sectie, const QString& Ident, const QString& Default,
                                 TWelkeIniFile Welke)
{
    return ReadPart(Sectie, Ident, Welke).ReadString(Sectie, Ident, Default);
}

qint32 TRegIniFiles::ReadInteger(const QString& Sectie, const QString& Ident, qint32 Default, TWelkeIniFile Welke)
{
    return ReadPart(Sectie, Ident, Welke).ReadInteger(Sectie, Ident, Default);
}

bool TRegIniFiles::ReadBool(const QString& Sectie, const QString& Ident, bool Default, TWelkeIniFile Welke)
{
    return ReadInteger(Sectie, Ident, Default ? 1 : 0, Welke) != 0;
}

QStringList TRegIniFiles::ReadSection(const QString& Sectie, TWelkeIniFile Welke)
{
    if (Welke == wifU)
        return UserIni->ReadSection(Sectie);
    if (Welke == wifP)
        return ProgIni->ReadSection(Sectie);
    QStringList result = UserIni->ReadSection(Sectie);
    QSet<QString> known;
    for (const QString& ident : result)
        known.insert(ident.toCaseFolded());
    for (const QString& ident : ProgIni->ReadSection(Sectie))
        if (!known.contains(ident.toCaseFolded()))
            result.append(ident);
    SortNoCase(result);
    return result;
}

bool TRegIniFiles::SectionExists(const QString& Sectie, TWelkeIniFile Welke)
{
    if (Welke == wifU)
        return UserIni->SectionExists(Sectie);
    if (Welke == wifP)
        return ProgIni->SectionExists(Sectie);
    return UserIni->SectionExists(Sectie) || ProgIni->SectionExists(Sectie);
}

void TRegIniFiles::DeleteKey(const QString& Sectie, const QString& Ident, TWelkeIniFile Welke)
{
    if (!SectionExists(Sectie, Welke))
        return;
    if (Welke == wifU || (Welke == wifUP && UserIni->SectionExists(Sectie)))
        UserIni->DeleteKey(Sectie, Ident);
    else
        ProgIni->DeleteKey(Sectie, Ident);
}

void TRegIniFiles::WriteString(const QString& Sectie, const QString& Ident, TWelkeIniFile Welke,
                               const QString& Waarde)
{
    if (Welke == wifP) {
        ProgIni->WriteString(Sectie, Ident, Waarde);
        return;
    }
    if (Welke == wifU) {
        UserIni->WriteString(Sectie, Ident, Waarde);
        return;
    }
    try {
        UserIni->WriteString(Sectie, Ident, Waarde);
    } catch (const Exception& UserFailure) {
        try {
            ProgIni->WriteString(Sectie, Ident, Waarde);
        } catch (const Exception& ProgFailure) {
            // The program part's failure, told with why the user part failed
            // first: that is the part the value belongs in.
            const QString Both = UserFailure.Message() + QStringLiteral("; ") + ProgFailure.Message();
            if (dynamic_cast<const ERegistryException*>(&ProgFailure) != nullptr)
                throw ERegistryException(Both);
            if (dynamic_cast<const EIniFileException*>(&ProgFailure) != nullptr)
                throw EIniFileException(Both);
            throw;
        }
    }
}

void TRegIniFiles::WriteInteger(const QString& Sectie, const QString& Ident, TWelkeIniFile Welke, qint32 Waarde)
{
    WriteString(Sectie, Ident, Welke, QString::number(Waarde));
}

void TRegIniFiles::WriteBool(const QString& Sectie, const QString& Ident, TWelkeIniFile Welke, bool Waarde)
{
    WriteInteger(Sectie, Ident, Welke, Waarde ? 1 : 0);
}

void TRegIniFiles::BeginUpdate()
{
    UserIni->BeginUpdate();
    ProgIni->BeginUpdate();
}

void TRegIniFiles::EndUpdate()
{
    // Both parts are saved, whatever the first of them raises.
    std::exception_ptr failure;
    for (TSettingsFile* part : {UserIni.get(), ProgIni.get()}) {
        try {
            part->EndUpdate();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// --- the two forms ----------------------------------------------------------

namespace {

// Whether an INI file can be written, learnt without writing anything: the
// file and its folder (or the first existing folder above it) are looked at.
bool ProbeIniFile(const TSettingsFile& AFile)
{
    return AFile.CanWrite();
}

} // namespace

TIniFiles::TIniFiles()
{
    const QString fileName = ProgramName + QStringLiteral(".INI");
    const QString programFile = GetProgramFolder() + fileName;
    ProgIni = std::make_shared<TSettingsFile>(programFile, TSettingsFile::skIni);
    const bool programWritable = ProbeIniFile(*ProgIni);

    QString userFile;
    try {
        userFile = GetUserSettingsFolder() + fileName;
    } catch (const Exception&) {
    }
    if (!userFile.isEmpty()) {
        auto user = std::make_shared<TSettingsFile>(userFile, TSettingsFile::skIni);
        if (ProbeIniFile(*user)) {
            UserIni = std::move(user);
            return;
        }
    }
    if (!programWritable)
        throw EInvalidOp(QStringLiteral("Unable create ini file : ") + programFile);
    UserIni = ProgIni;
}

namespace {

struct TNoticeState {
    std::mutex Lock;
    TSettingsNotice Notice;
    bool Told = false;
};

TNoticeState& NoticeState()
{
    static TNoticeState State;
    return State;
}

// What the notice tells of a failure with the message ACause.
QString SettingsNotSavedText(const QString& ACause)
{
    return QStringLiteral("Inställningarna kan inte sparas.\n\n%1\n\nProgrammet fortsätter, men det som ändras "
                          "i inställningarna (senaste filer, fönstrens placering och liknande) sparas inte "
                          "förrän felet är åtgärdat.")
        .arg(ACause);
}

} // namespace

TSettingsNotice SetSettingsNotice(TSettingsNotice ANotice)
{
    TNoticeState& state = NoticeState();
    const std::lock_guard<std::mutex> guard(state.Lock);
    state.Told = false;
    return std::exchange(state.Notice, std::move(ANotice));
}

void TellSettingsNotSaved(const std::exception& AFailure) noexcept
{
    try {
        const QString cause = ExceptionMessage(AFailure);
        qWarning("%s", qUtf8Printable(QStringLiteral("Inställningar sparades inte: ") + cause));
        TSettingsNotice notice;
        {
            TNoticeState& state = NoticeState();
            const std::lock_guard<std::mutex> guard(state.Lock);
            if (state.Told || !state.Notice)
                return;
            state.Told = true;
            notice = state.Notice;
        }
        notice(SettingsNotSavedText(cause));
    } catch (...) {
        // Telling failed too (no memory, a notice that raised): the log has it.
    }
}

void RunAtProcessEnd(void (*ARoutine)())
{
    if (QCoreApplication::instance() != nullptr)
        qAddPostRoutine(ARoutine);
    else
        std::atexit(ARoutine);
}

QString RegistryUserFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + Organisation
           + QLatin1Char('/') + ProgramName + QStringLiteral(".conf");
}

QString RegistryProgramFileName()
{
    QString folder = QStringLiteral("/etc/xdg");
    const QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (!dirs.isEmpty())
        folder = dirs.first();
    return QDir::cleanPath(folder) + QLatin1Char('/') + Organisation + QLatin1Char('/') + ProgramName
           + QStringLiteral(".conf");
}

TRegistryFiles::TRegistryFiles()
{
    ProgIni = std::make_shared<TSettingsFile>(RegistryProgramFileName(), TSettingsFile::skRegistry);
    UserIni = std::make_shared<TSettingsFile>(RegistryUserFileName(), TSettingsFile::skRegistry);
}

// --- TRegistrySection -------------------------------------------------------

TRegistrySection::TRegistrySection(const QString& ASection)
    : FReg(std::make_unique<TSettingsFile>(RegistryUserFileName(), TSettingsFile::skRegistry)), FSection(ASection)
{
}

QString TRegistrySection::ReadString(const QString& Ident, const QString& Default)
{
    return FReg->ReadString(FSection, Ident, Default);
}

qint32 TRegistrySection::ReadInteger(const QString& Ident, qint32 Default)
{
    return FReg->ReadInteger(FSection, Ident, Default);
}

double TRegistrySection::ReadFloat(const QString& Ident, double Default)
{
    if (!FReg->ValueExists(FSection, Ident))
        return Default;
    bool ok = false;
    const double value = FReg->ReadString(FSection, Ident, QString()).trimmed().toDouble(&ok);
    return ok ? value : Default;
}

bool TRegistrySection::ReadBool(const QString& Ident, bool Default)
{
    return ReadInteger(Ident, Default ? 1 : 0) != 0;
}

void TRegistrySection::WriteString(const QString& Ident, const QString& Value)
{
    FReg->WriteString(FSection, Ident, Value);
}

void TRegistrySection::WriteInteger(const QString& Ident, qint32 Value)
{
    FReg->WriteString(FSection, Ident, QString::number(Value));
}

void TRegistrySection::WriteFloat(const QString& Ident, double Value)
{
    FReg->WriteString(FSection, Ident, QString::number(Value, 'g', QLocale::FloatingPointShortest));
}

void TRegistrySection::WriteBool(const QString& Ident, bool Value)
{
    WriteInteger(Ident, Value ? 1 : 0);
}

bool TRegistrySection::ValueExists(const QString& Ident)
{
    return FReg->ValueExists(FSection, Ident);
}

void TRegistrySection::DeleteKey(const QString& Ident)
{
    FReg->DeleteKey(FSection, Ident);
}

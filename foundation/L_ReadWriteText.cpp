/*
 * Writes and reads the line-based text form. The writer encodes each "name=value" line itself in
 * PutLine and counts the lines; StartSection writes a placeholder end-line number that EndSection
 * overwrites in place by seeking back. The reader decodes the stream into lines through a fixed
 * buffer and counts them. It also keeps each open section's expected EndSection line number on a
 * stack, which EndSection, SkipSection and ReachedEndOfSection compare with the count. PeekSection
 * reads ahead and then seeks back to the remembered byte position.
 */
#include "foundation/L_ReadWriteText.h"

#include "foundation/L_BufferedStream.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// The largest number eight decimal digits hold, the width of the EndSectionLine placeholder.
const qint64 MaxLines = 99999999;

bool IsBlankOrControl(QChar C)
{
    return C.unicode() <= 32;
}

// The name part of a line: blanks and control characters removed at both ends.
QString TrimName(QStringView Name)
{
    // Trimming the front removes the writer's indentation; the value after "=" is never trimmed.
    qsizetype b = 0, e = Name.size();
    while (b < e && IsBlankOrControl(Name[b]))
        ++b;
    while (e > b && IsBlankOrControl(Name[e - 1]))
        --e;
    return Name.mid(b, e - b).toString();
}

bool HasLineBreak(const QString& S)
{
    return S.contains(QLatin1Char('\r')) || S.contains(QLatin1Char('\n'));
}

void CheckName(const QString& Name)
{
    // TrimName would drop blanks at the ends and the first "=" splits name from value, so such a
    // name could not match when read back.
    if (Name.isEmpty() || Name.contains(QLatin1Char('=')) || HasLineBreak(Name) ||
        IsBlankOrControl(Name.front()) || IsBlankOrControl(Name.back()))
        throw ERWFormatError(QStringLiteral("Textformen kan inte lagra namnet \"%1\"").arg(Name));
}

void CheckText(const QString& Name, const QString& Text)
{
    if (HasLineBreak(Text))
        throw ERWFormatError(QStringLiteral("Textformen kan inte lagra en radbrytning i \"%1\"").arg(Name));
}

} // namespace

// --- TTextWriter ---------------------------------------------------------------------

TTextWriter::TTextWriter(QIODevice* Stream) : FStream(Stream), FUncaught(std::uncaught_exceptions())
{
    FSectionStack.emplace_back(0);
}

TTextWriter::~TTextWriter()
{
    if (!FClosed)
        RWCloseUnclosedWriter(*this, FUncaught, FStream, "TTextWriter");
}

void TTextWriter::Close()
{
    if (FClosed)
        return;
    FClosed = true;
    RWFinishOwnedStream(std::exchange(FStream, nullptr));
}

QIODevice* TTextWriter::Stream()
{
    if (FStream == nullptr)
        throw EInvalidOpException(QStringLiteral("TTextWriter - writer is closed"));
    return FStream;
}

void TTextWriter::PutLine(const QString& Name, const QString& Text, bool bCount)
{
    if (bCount && FCurrentLine >= MaxLines)
        throw EWriteError(QStringLiteral("TTextWriter - more lines than the text form can number"));
    const qsizetype Indent = 2 * qsizetype(FSectionStack.size() - 1);
    // Two bytes per code unit: a value "7" named "X" one level deep takes 2 + 1 + 1 + 1 + 2 = 7
    // units, 14 bytes.
    const qsizetype Units = Indent + Name.size() + 1 + Text.size() + 2;
    QByteArray Bytes(2 * Units, '\0');
    char* out = Bytes.data();
    auto put = [&out](char16_t u) {
        *out++ = char(u & 0xFF);
        *out++ = char(u >> 8);
    };
    for (qsizetype i = 0; i < Indent; ++i)
        put(u' ');
    for (QChar c : Name)
        put(c.unicode());
    put(u'=');
    for (QChar c : Text)
        put(c.unicode());
    put(u'\r');
    put(u'\n');
    RWWriteBytes(Stream(), Bytes.constData(), Bytes.size());
    if (bCount)
        ++FCurrentLine;
}

int TTextWriter::NextItemNumber()
{
    FSectionStack.back().IncLast();
    return FSectionStack.back().LastCount();
}

void TTextWriter::PutValue(const QString& Name, const QString& Text)
{
    CheckName(Name);
    CheckText(Name, Text);
    PutLine(Name, Text);
}

void TTextWriter::StartSection(const QString& SectionHead, const QString& SectionName)
{
    CheckText(QStringLiteral("StartSection"), SectionName);
    CheckText(QStringLiteral("SectionId"), SectionHead);
    PutLine(QStringLiteral("StartSection"), SectionName);
    // Pushed before SectionId, so SectionId and EndSectionLine are indented as the new section's
    // contents while StartSection stays at the outer level.
    FSectionStack.emplace_back(0);
    PutLine(QStringLiteral("SectionId"), SectionHead);
    // Offset of the placeholder line, written as eight zeros so the final number fills exactly the
    // same bytes.
    FSectionStack.back().SetPosition(Stream()->pos());
    PutLine(QStringLiteral("EndSectionLine"), QStringLiteral("00000000"));
}

void TTextWriter::EndSection()
{
    if (FSectionStack.size() <= 1)
        throw EInvalidOpException(QStringLiteral("TTextWriter.EndSection - no open section"));
    if (FCurrentLine >= MaxLines)
        throw EWriteError(QStringLiteral("TTextWriter - more lines than the text form can number"));
    QIODevice* S = Stream();
    const qint64 EndLine = FCurrentLine + 1;
    const qint64 Q = S->pos();
    if (!S->seek(FSectionStack.back().Position()))
        RaiseSeekError(S, QStringLiteral("TTextWriter.EndSection"), QStringLiteral("stream can not seek"));
    // Written before the pop so the indentation, and with it the byte length, matches the
    // placeholder; bCount false because that line was counted when first written.
    PutLine(QStringLiteral("EndSectionLine"), QStringLiteral("%1").arg(EndLine, 8, 10, QLatin1Char('0')), false);
    if (!S->seek(Q))
        RaiseSeekError(S, QStringLiteral("TTextWriter.EndSection"), QStringLiteral("stream can not seek"));
    FSectionStack.pop_back();
    PutLine(QStringLiteral("EndSection"), QString::number(EndLine));
}

void TTextWriter::SetANSI(bool)
{
    throw EInvalidOpException(QStringLiteral("TTextWriter.SetANSI - not supported"));
}

// --- TTextReader ---------------------------------------------------------------------

TTextReader::TTextReader(QIODevice* AStream) : FStream(AStream)
{
    const qint64 Start = FStream->pos();
    qint64 Lines = 0;
    while (NextLine(nullptr))
        ++Lines;
    RestorePosition(Start);
    FSectionStack.push_back({Lines + 1, 0});
}

TTextReader::~TTextReader()
{
    delete FStream;
}

bool TTextReader::FillBuffer()
{
    char Bytes[2 * BufferUnits];
    int Have = 0;
    if (FHasOddByte) {
        Bytes[0] = FOddByte;
        Have = 1;
        FHasOddByte = false;
    }
    // A byte carried from the previous read goes first, so a code unit split across reads is
    // joined; 7 bytes with nothing carried give 3 units and carry 1.
    const qint64 n = FStream->read(Bytes + Have, sizeof(Bytes) - Have);
    if (n < 0)
        throw EReadError(QStringLiteral("Stream read error: ") + FStream->errorString());
    Have += int(n);
    FBufferLength = Have / 2;
    FBufferPointer = 0;
    for (int i = 0; i < FBufferLength; ++i)
        FBuffer[i] = char16_t(quint8(Bytes[2 * i]) | (quint8(Bytes[2 * i + 1]) << 8));
    if (Have % 2 != 0) {
        FHasOddByte = true;
        FOddByte = Bytes[Have - 1];
    }
    return FBufferLength > 0;
}

bool TTextReader::NextLine(QString* Line)
{
    if (Line != nullptr)
        Line->clear();
    for (;;) {
        if (FBufferPointer >= FBufferLength && !FillBuffer())
            return false;
        const char16_t* Begin = FBuffer + FBufferPointer;
        const char16_t* End = FBuffer + FBufferLength;
        const char16_t* CR = std::find(Begin, End, u'\r');
        if (Line != nullptr)
            Line->append(reinterpret_cast<const QChar*>(Begin), CR - Begin);
        FBufferPointer = int(CR - FBuffer);
        // No CR in the buffer yet, so refill and keep appending; if the stream ends first, false
        // is returned and text after the last CR LF is never read.
        if (CR == End)
            continue;
        ++FBufferPointer; // past the CR
        if (FBufferPointer >= FBufferLength && !FillBuffer())
            return false; // a CR at the very end ends no line
        if (FBuffer[FBufferPointer] == u'\n') {
            ++FBufferPointer;
            return true;
        }
        if (Line != nullptr)
            Line->append(QLatin1Char('\r'));
    }
}

// Byte offset in the stream of the next code unit not yet consumed.
qint64 TTextReader::LogicalPosition() const
{
    // For example, position 8192 with 4096 units buffered and 10 consumed gives 8192 − 8172 = 20,
    // the byte after the tenth unit.
    return FStream->pos() - 2 * qint64(FBufferLength - FBufferPointer) - (FHasOddByte ? 1 : 0);
}

void TTextReader::RestorePosition(qint64 Position)
{
    if (!FStream->seek(Position))
        throw EReadError(QStringLiteral("TTextReader - stream can not seek"));
    FBufferLength = 0;
    FBufferPointer = 0;
    FHasOddByte = false;
}

int TTextReader::NextItemNumber()
{
    return ++FSectionStack.back().Lastcount;
}

QString TTextReader::GetValue(const QString& Name)
{
    QString Line;
    if (!NextLine(&Line))
        return QString();
    const qsizetype Eq = Line.indexOf(QLatin1Char('='));
    // A line without "=" has an empty name, which matches only an empty Name, and then the whole
    // line is the value.
    const QString LineName = Eq < 0 ? QString() : TrimName(QStringView(Line).left(Eq));
    if (LineName != Name)
        throw ERWWrongItem(Name);
    ++FCurrentLine;
    return Eq < 0 ? Line : Line.mid(Eq + 1);
}

void TTextReader::StartSection(QString& SectionHead, const QString& SectionName)
{
    const QString Stored = GetValue(QStringLiteral("StartSection"));
    if (!SectionName.isEmpty() && Stored != SectionName)
        throw ERWWrongSection(Stored);
    SectionHead = GetValue(QStringLiteral("SectionId"));
    const qint32 End = RWTextToInteger(GetValue(QStringLiteral("EndSectionLine")));
    FSectionStack.push_back({End, 0});
}

bool TTextReader::StartSectionANSISafe(const QString&, const QString&)
{
    throw EInvalidOp(QStringLiteral("TTextReader.StartSection - this version not implemented for TTextReader"));
}

void TTextReader::EndSection()
{
    if (FSectionStack.size() <= 1)
        throw EInvalidOpException(QStringLiteral("TTextReader.EndSection - no open section"));
    // Taken before the pop; reading the EndSection line then makes FCurrentLine that line's
    // number, which must equal the end stored by StartSection.
    const qint64 End = FSectionStack.back().SectionEnd;
    FSectionStack.pop_back();
    RWTextToInteger(GetValue(QStringLiteral("EndSection")));
    if (End != FCurrentLine)
        throw ERWBlockSizeMismatch();
}

void TTextReader::SkipSection()
{
    if (FSectionStack.size() <= 1)
        throw EInvalidOpException(QStringLiteral("TTextReader.SkipSection - no open section"));
    while (FCurrentLine < FSectionStack.back().SectionEnd - 1) {
        if (!NextLine(nullptr))
            break;
        ++FCurrentLine;
    }
    EndSection();
}

void TTextReader::PeekSection(QString& SectionHead, QString& SectionName)
{
    // Byte position and line count are restored on success and on failure, so peeking consumes
    // nothing.
    const qint64 Position = LogicalPosition();
    const qint64 Line = FCurrentLine;
    try {
        SectionName = GetValue(QStringLiteral("StartSection"));
        SectionHead = GetValue(QStringLiteral("SectionId"));
    } catch (...) {
        RestorePosition(Position);
        FCurrentLine = Line;
        throw;
    }
    RestorePosition(Position);
    FCurrentLine = Line;
}

bool TTextReader::ValuesLeft(qint64 Count) const
{
    // Measured against the outermost level, so it counts lines left in the whole stream, not in
    // the current section.
    return Count <= FSectionStack.front().SectionEnd - 1 - FCurrentLine;
}

bool TTextReader::ReachedEndOfSection()
{
    // True when the next line is the open section's EndSection line.
    return FSectionStack.back().SectionEnd == FCurrentLine + 1;
}

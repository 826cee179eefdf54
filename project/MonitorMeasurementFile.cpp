#include "project/MonitorMeasurementFile.h"

#include "foundation/L_GDIField.h"
#include "foundation/L_INI.h"
#include "foundation/L_Strings.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/UnitDefinitions.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString MonitorSection = QStringLiteral("Monitor");
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// The user's part of the INI store, or none when the store falls back to the
// program's shared file (the monitor's settings never come from there).
std::shared_ptr<TSettingsFile> UserSettings()
{
    try {
        TIniFiles Ini;
        if (Ini.UserIni == nullptr || Ini.UserIni == Ini.ProgIni)
            return nullptr;
        return Ini.UserIni;
    } catch (const Exception&) {
        return nullptr;
    }
}

// The UTF-8 bytes of each separator character: a line of UTF-8 is split as
// bytes, which needs no decoding (a character's bytes never occur inside
// another character's in UTF-8).
std::vector<QByteArray> SeparatorBytes(const QString& ASeparators)
{
    std::vector<QByteArray> Result;
    for (qsizetype I = 0; I < ASeparators.size(); ++I) {
        const bool Pair = ASeparators.at(I).isHighSurrogate() && I + 1 < ASeparators.size();
        Result.push_back(ASeparators.mid(I, Pair ? 2 : 1).toUtf8());
        I += Pair ? 1 : 0;
    }
    return Result;
}

// The Windows-1252 byte of each separator character that code page has: a
// line that is no UTF-8 is split at these.
std::vector<QByteArray> AnsiSeparatorBytes(const QString& ASeparators)
{
    std::vector<QByteArray> Result;
    for (int Byte = 1; Byte < 256; ++Byte) {
        const QByteArray Ansi(1, char(Byte));
        if (ASeparators.contains(AnsiToUnicode(Ansi).at(0)))
            Result.push_back(Ansi);
    }
    return Result;
}

bool IsAscii(QByteArrayView AText)
{
    return std::none_of(AText.begin(), AText.end(),
                        [](char AByte) { return static_cast<unsigned char>(AByte) >= 0x80; });
}

// Calls AField(index, bytes) for each field of a line, split at every
// separator; the number of fields.
template <class TField>
int ForEachField(QByteArrayView ALine, const std::vector<QByteArray>& ASeparators, TField&& AField)
{
    int Field = 0;
    qsizetype Start = 0;
    for (qsizetype I = 0;;) {
        qsizetype Length = 0;
        if (I < ALine.size()) {
            for (const QByteArray& Separator : ASeparators)
                if (ALine.sliced(I).startsWith(Separator)) {
                    Length = Separator.size();
                    break;
                }
            if (Length == 0) {
                ++I;
                continue;
            }
        }
        AField(Field++, ALine.sliced(Start, I - Start));
        if (I >= ALine.size())
            return Field;
        I += Length;
        Start = I;
    }
}

// A field without the blanks around it and one leading and one trailing
// double quote ("  LEQ dB -A ", "\"A1\"" and "\" A1 \"" are LEQ dB -A and A1).
QByteArrayView CleanField(QByteArrayView AField)
{
    QByteArrayView Field = AField.trimmed();
    if (Field.startsWith('"'))
        Field = Field.sliced(1);
    if (Field.endsWith('"'))
        Field.chop(1);
    return Field.trimmed();
}

// The last field equal to AName without regard to case; -1 when none.
int ColumnOf(const QStringList& AHeader, const QString& AName)
{
    int Result = -1;
    for (int I = 0; I < AHeader.size(); ++I)
        if (AHeader.at(I).compare(AName, Qt::CaseInsensitive) == 0)
            Result = I;
    return Result;
}

// A level written with "," or "." as the decimal separator; NaN when the
// text is no finite number.
double ParseLevel(QString Text)
{
    Text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool Ok = false;
    const double Value = QLocale::c().toDouble(Text, &Ok);
    return Ok && std::isfinite(Value) ? Value : std::nan("");
}

// Opens the file without blocking, so that a FIFO or device at the path
// cannot hold the reading; -1 with errno set when it cannot be opened.
int OpenMonitored(const QString& AFileName)
{
    return ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

QString CleanFileName(const QString& AName)
{
    if (AName.isEmpty())
        return QString();
    return QDir::cleanPath(QFileInfo(AName).absoluteFilePath());
}

bool SameTime(const timespec& A, const timespec& B) { return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec; }

qint64 Nanoseconds(const timespec& ATime) { return qint64(ATime.tv_sec) * 1'000'000'000 + ATime.tv_nsec; }

} // namespace

// What one reading gives the interface thread.
struct TMonitorReading {
    bool HasTable = false; // the header has both columns
    TMonitorMeasurementFile::TNameTable Table;
    QString Problem; // why the file gives no levels; empty when it gives them
    bool Unmatched = false; // the problem: no line names a measurement
};

// The reading side of the monitor: the state of the file as far as it was
// read, and the first level of every name asked for. Used by one thread at
// a time.
class TMonitorReader {
public:
    TMonitorReader(QString AFileName, QString ASeparators, QString ANameColumn, QString AValueColumn)
        : FFileName(std::move(AFileName)), FSeparators(SeparatorBytes(ASeparators)),
          FAnsiSeparators(AnsiSeparatorBytes(ASeparators)),
          FAsciiSeparators(std::all_of(ASeparators.begin(), ASeparators.end(),
                                       [](QChar AChar) { return AChar.unicode() < 0x80; })),
          FNameColumn(std::move(ANameColumn)), FValueColumn(std::move(AValueColumn))
    {
    }

    // One reading: on from where the last one stopped while what it read is
    // still there as it was, else from the start. ANames: the names whose
    // levels count.
    TMonitorReading Read(const QSet<QString>& ANames, const std::atomic<bool>& ACancel);

    std::atomic<qint64> BytesRead{0};
    std::atomic<qint64> BytesChecked{0};

private:
    enum THeader { hdNone, hdColumns, hdMissing };
    // How the file's text is stored, told by its first bytes: UTF-16 after
    // a byte-order mark, else bytes, UTF-8 or, field by field where they are
    // no UTF-8, Windows-1252.
    enum TEncoding { enBytes, enUtf16LE, enUtf16BE };
    // A digest of bytes given in pieces of any size: tells whether a file's
    // bytes are still those read before. Taken eight bytes at a time, each
    // step a one-to-one map of the running value, so that a change within
    // any eight bytes always changes the digest; fast enough to check a file
    // of many megabytes at each change.
    struct TDigest {
        void Add(const char* AData, size_t ASize)
        {
            size_t I = 0;
            for (; FPendingBytes != 0 && I < ASize; ++I)
                Pend(AData[I]);
            quint64 H = FValue;
            for (; I + 8 <= ASize; I += 8) {
                quint64 Word;
                std::memcpy(&Word, AData + I, 8);
                H = Mixed(H, Word);
            }
            FValue = H;
            for (; I < ASize; ++I)
                Pend(AData[I]);
        }
        quint64 Value() const { return FPendingBytes == 0 ? FValue : Mixed(FValue, FPending); }

    private:
        quint64 FValue = 0xcbf29ce484222325ULL;
        quint64 FPending = 0; // the bytes short of a word, the first lowest
        int FPendingBytes = 0;

        static quint64 Mixed(quint64 AValue, quint64 AWord)
        {
            const quint64 H = (AValue ^ AWord) * 0x9e3779b97f4a7c15ULL;
            return H ^ (H >> 29);
        }
        void Pend(char AByte)
        {
            FPending |= quint64(static_cast<unsigned char>(AByte)) << (8 * FPendingBytes);
            if (++FPendingBytes == 8) {
                FValue = Mixed(FValue, FPending);
                FPending = 0;
                FPendingBytes = 0;
            }
        }
    };

    // The most names of the file a message shows.
    static constexpr int NamesShown = 5;
    // Time stamps this close to the moment they were looked at may still be
    // those of a later write: file systems keep them in steps of up to two
    // seconds (FAT), local ones in steps of the kernel's clock tick.
    static constexpr qint64 StampStepNs = 2'000'000'000;

    // The encoding the first bytes of a file tell.
    static TEncoding EncodingOf(QByteArrayView AStart)
    {
        if (AStart.startsWith("\xFF\xFE"))
            return enUtf16LE;
        if (AStart.startsWith("\xFE\xFF"))
            return enUtf16BE;
        return enBytes;
    }
    // The bytes of a character of the line breaks: of LF and CR.
    qsizetype UnitSize() const { return FEncoding == enBytes ? 1 : 2; }
    // The UTF-16 code unit at AData.
    char16_t UnitAt(const char* AData) const
    {
        const auto First = static_cast<unsigned char>(AData[0]);
        const auto Second = static_cast<unsigned char>(AData[1]);
        return FEncoding == enUtf16LE ? char16_t(Second << 8 | First) : char16_t(First << 8 | Second);
    }
    // Where the next line break in AData[AFrom, ASize) starts; -1 when there
    // is none. In UTF-16 (AFrom and ASize even, at whole units) it is the
    // unit LF, never a byte 0x0A of another character's unit.
    qsizetype NextBreak(const char* AData, qsizetype AFrom, qsizetype ASize) const
    {
        // The byte 0x0A of the unit LF is its second in big-endian.
        const qsizetype Within = FEncoding == enUtf16BE ? 1 : 0;
        for (qsizetype I = AFrom; I < ASize;) {
            const auto* Byte = static_cast<const char*>(std::memchr(AData + I, '\n', size_t(ASize - I)));
            if (Byte == nullptr)
                return -1;
            const qsizetype At = (Byte - AData) - Within;
            if (FEncoding == enBytes || ((At - AFrom) % 2 == 0 && UnitAt(AData + At) == u'\n'))
                return At;
            I = (Byte - AData) + 1;
        }
        return -1;
    }
    // The separators' bytes for a line: their UTF-8, or their Windows-1252
    // where a separator is beyond ASCII and the line is no UTF-8.
    const std::vector<QByteArray>& SeparatorsOf(QByteArrayView ALine) const
    {
        return FAsciiSeparators || ALine.isValidUtf8() ? FSeparators : FAnsiSeparators;
    }

    void Reset()
    {
        FOffset = 0;
        FEnd = 0;
        FDigest = TDigest();
        FSkipping = false;
        FHeader = hdNone;
        FTable.clear();
        FOtherNames.clear();
        FProblem.clear();
    }
    // Whether the first FEnd bytes are still those read: their digest, read
    // whole without taking their lines.
    bool DigestKept(int AFd, const std::atomic<bool>& ACancel)
    {
        TDigest Digest;
        std::vector<char> Buffer(size_t(64 * 1024));
        for (qint64 Position = 0; Position < FEnd;) {
            const qint64 Size = std::min<qint64>(qint64(Buffer.size()), FEnd - Position);
            const ssize_t N = ::pread(AFd, Buffer.data(), size_t(Size), off_t(Position));
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0 || ACancel)
                return false;
            Digest.Add(Buffer.data(), size_t(N));
            BytesChecked += N;
            Position += N;
        }
        return Digest.Value() == FDigest.Value();
    }
    // Whether what was read before is still in the file as it was, so that
    // the reading goes on from where the last one stopped.
    bool Kept(int AFd, const struct stat& ASt, const std::atomic<bool>& ACancel);
    // Takes one whole line as it is in the file, without its LF: drops a CR
    // before that, and takes a line of UTF-16 as its UTF-8.
    void TakeRaw(QByteArrayView ARaw);
    // One line in UTF-8 or Windows-1252, without its line break; bTooLong: a
    // line longer than lines may be, passed over.
    void TakeLine(QByteArrayView ALine, bool bTooLong);

    QString FFileName;
    std::vector<QByteArray> FSeparators;
    std::vector<QByteArray> FAnsiSeparators;
    bool FAsciiSeparators = true; // then a line's separators are the same bytes in both
    QString FNameColumn, FValueColumn;
    dev_t FDevice = 0;
    ino_t FInode = 0;
    qint64 FOffset = 0;     // bytes read, up to the end of the last whole line
    qint64 FEnd = 0;        // bytes read, up to where the last reading met the file's end
    TDigest FDigest;        // of the first FEnd bytes
    // The file as the last reading found it before it read: its size and
    // time stamps, and whether these were too recent to tell a later write.
    qint64 FSize = -1;
    timespec FModified{}, FStatusChanged{};
    bool FRecent = true;
    bool FSkipping = false; // within a line longer than lines may be
    TEncoding FEncoding = enBytes; // told when the file is read from its start
    THeader FHeader = hdNone;
    int FNameCol = -1, FValueCol = -1, FFieldCount = 0;
    QSet<QString> FNames;
    QSet<QByteArray> FNameBytes; // the same in UTF-8
    TMonitorMeasurementFile::TNameTable FTable;
    // While no line names a measurement: the first names of the file, one
    // more than a message shows.
    QStringList FOtherNames;
    QString FProblem;
};

void TMonitorReader::TakeRaw(QByteArrayView ARaw)
{
    const qsizetype Unit = UnitSize();
    QByteArrayView Line = ARaw;
    if (Line.size() >= Unit && (FEncoding == enBytes ? Line.back() == '\r' : UnitAt(Line.end() - 2) == u'\r'))
        Line.chop(Unit);
    if (Line.size() > TMonitorMeasurementFile::MaxLineLength) {
        TakeLine(QByteArrayView(), true);
        return;
    }
    if (FEncoding == enBytes) {
        TakeLine(Line, false);
        return;
    }
    // Split, trimmed and looked up as a line of UTF-8; the byte-order mark
    // before the header, kept as U+FEFF, is dropped there as in UTF-8.
    QStringDecoder Decoder(FEncoding == enUtf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString Text = Decoder(Line);
    TakeLine(Text.toUtf8(), false);
}

void TMonitorReader::TakeLine(QByteArrayView ALine, bool bTooLong)
{
    if (FHeader == hdNone) {
        FHeader = hdMissing;
        if (bTooLong)
            return; // no header to be read: nothing to take
        QStringList Header;
        const QByteArrayView Fields = ALine.sliced(ALine.startsWith(Utf8Bom) ? Utf8Bom.size() : 0);
        FFieldCount = ForEachField(Fields, SeparatorsOf(Fields), [&Header](int, QByteArrayView AField) {
            Header << DecodeText(CleanField(AField)).trimmed();
        });
        FNameCol = ColumnOf(Header, FNameColumn);
        FValueCol = ColumnOf(Header, FValueColumn);
        if (FNameCol >= 0 && FValueCol >= 0) {
            FHeader = hdColumns;
            return;
        }
        QStringList Missing;
        if (FNameCol < 0)
            Missing << QStringLiteral("\"%1\" (NameColumn)").arg(FNameColumn);
        if (FValueCol < 0)
            Missing << QStringLiteral("\"%1\" (IndicatorColumn)").arg(FValueColumn);
        FProblem = QStringLiteral("Mätfilen %1 kan inte följas: dess första rad har ingen kolumn %2. "
                                  "Kolumnerna där är \"%3\".")
                       .arg(FFileName, Missing.join(QStringLiteral(" eller ")),
                            Header.join(QStringLiteral("\", \"")));
        return;
    }
    if (FHeader != hdColumns || bTooLong)
        return;
    QByteArrayView NameField, ValueField;
    const int Count = ForEachField(ALine, SeparatorsOf(ALine), [&](int AIndex, QByteArrayView AField) {
        if (AIndex == FNameCol)
            NameField = AField;
        if (AIndex == FValueCol)
            ValueField = AField;
    });
    if (Count < FFieldCount)
        return; // cut short, or not a data line
    // Looked up as UTF-8 bytes: most lines name no measurement. A name
    // beyond ASCII not found so is looked up as its text, Windows-1252 when
    // it is no UTF-8 (not as bytes: those of one name in Windows-1252 can be
    // those of another in UTF-8).
    const QByteArrayView Name = CleanField(NameField);
    const bool Found = FNameBytes.contains(QByteArray::fromRawData(Name.data(), Name.size()));
    const QString Key = Found || !IsAscii(Name) ? DecodeText(Name) : QString();
    if (!Found && (Key.isEmpty() || !FNames.contains(Key))) {
        // Kept to tell the user which names the file has, should none of
        // them name a measurement.
        if (FTable.isEmpty() && FOtherNames.size() <= NamesShown && !Name.isEmpty()) {
            const QString Other = DecodeText(Name);
            if (!FOtherNames.contains(Other))
                FOtherNames << Other;
        }
        return;
    }
    if (!FTable.contains(Key))
        FTable.insert(Key, ParseLevel(DecodeText(CleanField(ValueField))));
}

TMonitorReading TMonitorReader::Read(const QSet<QString>& ANames, const std::atomic<bool>& ACancel)
{
    TMonitorReading Result;
    // A failed open is tried again a few times: the instrument may hold the
    // file for a moment while it writes.
    int Fd = -1;
    for (int Attempt = 0; Attempt < 5; ++Attempt) {
        if (Attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Fd = OpenMonitored(FFileName);
        if (Fd >= 0 || errno == ENOENT || errno == ENOTDIR || ACancel)
            break;
    }
    if (Fd < 0) {
        Reset();
        return Result;
    }
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } Close{Fd};
    // The clock before the file's stamps: a write after them that leaves
    // them as they are falls in the same step of the stamps' clock.
    timespec Before{};
    ::clock_gettime(CLOCK_REALTIME, &Before);
    struct stat St {};
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
        Reset();
        return Result;
    }
    const bool SameFile = St.st_dev == FDevice && St.st_ino == FInode;
    if (!SameFile || ANames != FNames || !Kept(Fd, St, ACancel)) {
        Reset();
        FDevice = St.st_dev;
        FInode = St.st_ino;
        FNames = ANames;
        FNameBytes.clear();
        for (const QString& Name : ANames)
            FNameBytes.insert(Name.toUtf8());
    }
    FSize = St.st_size;
    FModified = St.st_mtim;
    FStatusChanged = St.st_ctim;
    FRecent = std::max(Nanoseconds(St.st_mtim), Nanoseconds(St.st_ctim)) >= Nanoseconds(Before) - StampStepNs;

    // On from FOffset: every whole line is taken; a line not yet ended is
    // read again by the next reading, unless it is already too long to be
    // taken (then it is passed over up to its end).
    qint64 Position = FOffset;
    QByteArray Pending; // the line begun at FOffset
    std::vector<char> Buffer(size_t(64 * 1024));
    bool Failed = false;
    while (!ACancel) {
        const ssize_t N = ::pread(Fd, Buffer.data(), Buffer.size(), off_t(Position));
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            Failed = N < 0;
            break;
        }
        BytesRead += N;
        // Each byte joins the digest the first time it is read.
        if (Position + N > FEnd) {
            const qint64 From = std::max(Position, FEnd);
            FDigest.Add(Buffer.data() + (From - Position), size_t(Position + N - From));
            FEnd = Position + N;
        }
        if (Position == 0)
            FEncoding = EncodingOf(QByteArrayView(Buffer.data(), N));
        // UTF-16 is taken in whole units: the half of one at the file's end,
        // still being written, is read again with its other half.
        const qsizetype Unit = UnitSize();
        const qsizetype Size = N - N % Unit;
        if (Size == 0)
            break;
        const char* Data = Buffer.data();
        qsizetype Start = 0;
        while (Start < Size) {
            const qsizetype Break = NextBreak(Data, Start, Size);
            const qsizetype End = Break >= 0 ? Break : Size;
            if (Break < 0) {
                // The rest of the chunk: a line not yet ended.
                if (!FSkipping && Pending.size() + (End - Start) > TMonitorMeasurementFile::MaxLineLength + Unit) {
                    TakeLine(QByteArrayView(), true); // a header too long ends the header
                    FSkipping = true;
                    Pending.truncate(0);
                }
                if (FSkipping)
                    FOffset = Position + End;
                else
                    Pending.append(Data + Start, End - Start);
                Start = End;
                break;
            }
            if (FSkipping) {
                FSkipping = false;
            } else if (Pending.isEmpty()) {
                TakeRaw(QByteArrayView(Data + Start, End - Start));
            } else {
                Pending.append(Data + Start, End - Start);
                TakeRaw(Pending);
            }
            Pending.truncate(0);
            Start = End + Unit;
            FOffset = Position + Start;
        }
        Position += Size;
    }
    if (ACancel || Failed) {
        // Where this reading stopped is not known well enough to go on from.
        Reset();
        FDevice = 0;
        FInode = 0;
        return Result;
    }
    Result.HasTable = FHeader == hdColumns;
    if (Result.HasTable)
        Result.Table = FTable;
    Result.Problem = FProblem;
    if (Result.HasTable && FTable.isEmpty() && !FOtherNames.isEmpty()) {
        Result.Unmatched = true;
        Result.Problem = QStringLiteral("Mätfilen %1 ger inga mätvärden: ingen rad har i kolumnen \"%2\" (NameColumn) "
                                        "namnet på en mätpunkt. Namnen där är \"%3\"%4.")
                             .arg(FFileName, FNameColumn,
                                  FOtherNames.mid(0, NamesShown).join(QStringLiteral("\", \"")),
                                  FOtherNames.size() > NamesShown ? QStringLiteral(" med flera") : QString());
    }
    return Result;
}

bool TMonitorReader::Kept(int AFd, const struct stat& ASt, const std::atomic<bool>& ACancel)
{
    if (ASt.st_size < FEnd)
        return false; // shorter than what was read: written anew
    // Grown: lines appended, as long as the bytes read are still those read
    // (an instrument may write its table anew in place, longer).
    if (ASt.st_size > FEnd)
        return DigestKept(AFd, ACancel);
    // As long as what was read: written in place since, or not at all.
    const bool StampsKept = SameTime(ASt.st_mtim, FModified) && SameTime(ASt.st_ctim, FStatusChanged);
    if (FSize == FEnd && StampsKept && !FRecent)
        return true;
    if (FSize == FEnd && !StampsKept)
        return false;
    // The stamps cannot tell (too recent, or the file grew while it was
    // read): the bytes themselves do.
    return DigestKept(AFd, ACancel);
}

TMonitorMeasurementFile::TMonitorMeasurementFile(const TIDObjectList* AItems, TOnUpdate AOnUpdate)
    : FOnUpdate(std::move(AOnUpdate)), FItems(AItems)
{
    if (const auto User = UserSettings(); User != nullptr && User->SectionExists(MonitorSection)) {
        FMonitorFile = CleanFileName(User->ReadString(MonitorSection, QStringLiteral("MonitorFile"), QString()));
        FNameColumn = User->ReadString(MonitorSection, QStringLiteral("NameColumn"), QString());
        FIndicatorColumn = User->ReadString(MonitorSection, QStringLiteral("IndicatorColumn"), QString());
        FDecimalSeparator = User->ReadString(MonitorSection, QStringLiteral("DecimalSeparator"), QStringLiteral("."));
        FFieldSeparator = User->ReadString(MonitorSection, QStringLiteral("FieldSeparator"), QStringLiteral(";"));
    }
    FGDI = std::make_unique<TGDI_Measurement>();
    FGDI->SetIgnoreErrors(true);
    for (TGDIField* Field : *FGDI)
        if (!FNameColumn.isEmpty() && Field->ShortDesc() == FNameColumn)
            FGDINameField = Field;
    FReader = std::make_unique<TMonitorReader>(FMonitorFile, FFieldSeparator, FNameColumn.trimmed(),
                                               FIndicatorColumn.trimmed());
}

TMonitorMeasurementFile::~TMonitorMeasurementFile()
{
    StopWatching();
    StopReading();
}

bool TMonitorMeasurementFile::IsVisible()
{
    const auto User = UserSettings();
    return User != nullptr && User->SectionExists(MonitorSection);
}

qint64 TMonitorMeasurementFile::BytesRead() const
{
    return FReader->BytesRead;
}

qint64 TMonitorMeasurementFile::BytesChecked() const
{
    return FReader->BytesChecked;
}

// Runs AWork on the main thread's next turn, unless the monitor has gone or
// stopped watching by then (a watcher is never changed from its own handler).
void TMonitorMeasurementFile::Later(void (TMonitorMeasurementFile::*AWork)())
{
    const std::weak_ptr<bool> Alive = FAlive;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, Alive, AWork] {
            if (const auto Live = Alive.lock(); Live != nullptr && *Live)
                (this->*AWork)();
        },
        Qt::QueuedConnection);
}

void TMonitorMeasurementFile::FollowFolder()
{
    if (FFileWatcher == nullptr || FMonitorFile.isEmpty())
        return;
    const QString Dir = QFileInfo(FMonitorFile).absolutePath();
    if (QFileInfo(Dir).isDir()) {
        // The folder is (back) there: watch it anew and take over what the
        // file holds now.
        FFolderWatcher.reset();
        FFileWatcher->SetActived(false);
        FFileWatcher->SetActived(true);
        FileChanged(foAdded, FMonitorFile, QString());
        return;
    }
    // Gone: wait for it in the nearest folder above that is there.
    QString Above = Dir;
    while (!QFileInfo(Above).isDir()) {
        const QString Parent = QFileInfo(Above).absolutePath();
        if (Parent == Above)
            return;
        Above = Parent;
    }
    const QString Watched = Above.endsWith(QLatin1Char('/')) ? Above : Above + QLatin1Char('/');
    if (FFolderWatcher == nullptr || FFolderWatcher->WatchedDir() != Watched) {
        FFolderWatcher = std::make_unique<TFileSystemWatcher>();
        FFolderWatcher->SetOnChange([this](TFileOperation Op, const QString&, const QString&) {
            if (Op != foRemoved)
                Later(&TMonitorMeasurementFile::FollowFolder);
        });
        FFolderWatcher->SetNotifyFilters(TNotifyFilters{nfDirNameChange});
        FFolderWatcher->SetWatchedDir(Watched);
        FFolderWatcher->SetWatchSubTree(false);
        FFolderWatcher->SetActived(true);
    }
    // Made meanwhile, before the watch was in place.
    QString Check = Dir;
    while (Check != Above && !QFileInfo(Check).isDir())
        Check = QFileInfo(Check).absolutePath();
    if (Check != Above)
        Later(&TMonitorMeasurementFile::FollowFolder);
}

void TMonitorMeasurementFile::StartWatching()
{
    if (FFileWatcher == nullptr)
        FFileWatcher = std::make_unique<TFileSystemWatcher>();
    FFileWatcher->SetOnChange([this](TFileOperation Op, const QString& Name1, const QString& Name2) {
        FileChanged(Op, Name1, Name2);
    });
    // Every change but reading: each reading of the file would otherwise
    // report itself as a change and start the next one, without end.
    TNotifyFilters Filters = TNotifyFilters::All();
    Filters.Exclude(nfAccessChange);
    FFileWatcher->SetNotifyFilters(Filters);
    FFileWatcher->SetWatchedDir(FMonitorFile.isEmpty() ? QString()
                                                       : QFileInfo(FMonitorFile).absolutePath() + QLatin1Char('/'));
    FFileWatcher->SetWatchSubTree(false);
    if (!FMonitorFile.isEmpty())
        FFileWatcher->SetActived(true);
    FAlive = std::make_shared<bool>(true);
    FileChanged(foAdded, FMonitorFile, QString());
    if (!FMonitorFile.isEmpty() && !QFileInfo(QFileInfo(FMonitorFile).absolutePath()).isDir())
        FollowFolder();
}

void TMonitorMeasurementFile::StopWatching()
{
    if (FAlive != nullptr)
        *FAlive = false;
    FAlive.reset();
    FFolderWatcher.reset();
    if (FFileWatcher != nullptr) {
        FFileWatcher->SetActived(false);
        FFileWatcher.reset();
    }
    StopReading();
}

void TMonitorMeasurementFile::FileChanged(TFileOperation FileOperation, const QString& FileName1,
                                          const QString& FileName2)
{
    // Read even when the name column names no field of the measurements: the
    // user is told which names the file has.
    if (FMonitorFile.isEmpty())
        return;
    // The watcher reports lost changes as a change of the folder itself, and
    // the folder's removal as its own: it is followed until it is back.
    const QString Dir = QFileInfo(FMonitorFile).absolutePath();
    if (FileOperation == foRemoved && FileName1 == Dir) {
        if (FFileWatcher != nullptr)
            Later(&TMonitorMeasurementFile::FollowFolder);
        return;
    }
    const bool Lost = FileOperation == foModified && FileName1 == Dir;
    const bool Counts = Lost || ((FileOperation == foAdded || FileOperation == foModified) && FileName1 == FMonitorFile)
                        || (FileOperation == foRenamed && FileName2 == FMonitorFile);
    if (!Counts)
        return;
    if (FReading) {
        FAgain = true; // one more reading when this one ends
        return;
    }
    StartReading();
}

bool TMonitorMeasurementFile::HasMeasurement() const
{
    for (int I = 0; FItems != nullptr && I < FItems->Count(); ++I)
        if (dynamic_cast<TMeasurementED*>(FItems->Data(I)) != nullptr)
            return true;
    return false;
}

QString TMonitorMeasurementFile::NameOf(TMeasurementED* AMeasurement)
{
    FGDI->SetToDefaults();
    FGDI->FromElementData(AMeasurement);
    FGDI->SetModified(false);
    return FGDINameField->AsString();
}

void TMonitorMeasurementFile::StartReading()
{
    // The names to look for are taken here, on the interface thread, which
    // owns the measurements.
    QSet<QString> Names;
    for (int I = 0; FGDINameField != nullptr && FItems != nullptr && I < FItems->Count(); ++I)
        if (auto* Meas = dynamic_cast<TMeasurementED*>(FItems->Data(I)))
            Names.insert(NameOf(Meas));
    FReading = true;
    FAgain = false;
    {
        const std::lock_guard<std::mutex> Guard(FLock);
        FRequest = TRequest{std::move(Names), FGeneration};
    }
    FWake.notify_one();
    // One thread for the monitor's readings, waiting between them: the
    // interface thread hands a reading over and never waits for it.
    if (FThread.joinable())
        return;
    try {
        FThread = std::thread([this] { ReadingThread(); });
    } catch (const std::system_error&) {
        // The system gives no thread now (a busy machine): this reading is
        // made here, the window waiting for it, and the next one tries to
        // start the thread again.
        std::optional<TRequest> Request;
        {
            const std::lock_guard<std::mutex> Guard(FLock);
            Request.swap(FRequest);
        }
        if (Request)
            ReadOnce(std::move(*Request), FLife);
    }
}

void TMonitorMeasurementFile::ReadingThread()
{
    const std::weak_ptr<int> Life = FLife;
    for (;;) {
        TRequest Request;
        {
            std::unique_lock<std::mutex> Guard(FLock);
            FWake.wait(Guard, [this] { return FQuit || FRequest.has_value(); });
            if (FQuit)
                return;
            Request = std::move(*FRequest);
            FRequest.reset();
        }
        ReadOnce(std::move(Request), Life);
    }
}

void TMonitorMeasurementFile::ReadOnce(TRequest ARequest, const std::weak_ptr<int>& ALife)
{
    auto Reading = std::make_shared<TMonitorReading>(FReader->Read(ARequest.Names, FCancel));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, Life = ALife, Generation = ARequest.Generation, Reading] {
            if (Life.lock() != nullptr)
                ReadingDone(Generation, *Reading);
        },
        Qt::QueuedConnection);
}

void TMonitorMeasurementFile::ReadingDone(quint64 AGeneration, TMonitorReading& AReading)
{
    if (AGeneration != FGeneration)
        return; // stopped meanwhile
    FReading = false;
    // The owner's handlers may end the monitor: copies of them are called,
    // and nothing of the monitor is touched once it has gone.
    const std::weak_ptr<int> Life = FLife;
    if (AReading.HasTable) {
        try {
            const TOnUpdate Update = FOnUpdate;
            if (ApplyValues(AReading.Table) && Update)
                Update(this);
        } catch (const std::exception& E) {
            // The levels of this reading are not taken; the next change tries
            // again.
            qWarning("Mätvärden från %s togs inte: %s", qUtf8Printable(FMonitorFile), qUtf8Printable(ExceptionMessage(E)));
        }
        if (Life.expired())
            return;
    }
    if (FAgain)
        StartReading();
    // That no line names a measurement is not worth a word while there are
    // none.
    if (!AReading.Problem.isEmpty() && !FTold && (!AReading.Unmatched || HasMeasurement())) {
        FTold = true;
        const TOnMessage Tell = OnMessage;
        if (Tell)
            Tell(AReading.Problem);
    }
}

void TMonitorMeasurementFile::StopReading()
{
    ++FGeneration; // a result on its way is dropped
    if (FThread.joinable()) {
        {
            const std::lock_guard<std::mutex> Guard(FLock);
            FQuit = true;
        }
        FCancel = true;
        FWake.notify_one();
        FThread.join();
    }
    FQuit = false;
    FCancel = false;
    FRequest.reset();
    FReading = false;
    FAgain = false;
}

bool TMonitorMeasurementFile::ApplyValues(const TNameTable& ATable)
{
    TProjectUnitDefinition* Active = GetActiveUnitDefinition();
    if (Active == nullptr || FItems == nullptr || FGDINameField == nullptr)
        return false;
    const QString TargetName = Active->ContourSettings().MeasurementField();
    TGDIField* Target = nullptr;
    if (!FGDI->FindField(TargetName, Target) || Target == nullptr)
        return false;
    bool SlotOk = false;
    const int Slot = TargetName.mid(5).toInt(&SlotOk) - 1;
    if (!TargetName.startsWith(QStringLiteral("VALUE")) || !SlotOk || Slot < 0 || Slot >= NrOfMeasurementValues)
        return false;

    bool Result = false;
    for (int I = 0; I < FItems->Count(); ++I) {
        auto* Meas = dynamic_cast<TMeasurementED*>(FItems->Data(I));
        if (Meas == nullptr)
            continue;
        const auto Found = ATable.constFind(NameOf(Meas));
        if (Found == ATable.constEnd())
            continue;
        const double Level = *Found;
        if (std::isnan(Level))
            continue;  // not a number: the measurement keeps its level
        TMeasurementRec Values = Meas->GetMeasuredValue();
        const double Before = Values.FValues[size_t(Slot)];
        Target->SetAsFloat(Level);  // a level the field refuses is dropped
        const double After = Target->AsFloat();
        if (After == Before)
            continue;
        Values.FValues[size_t(Slot)] = After;
        Meas->SetMeasuredValue(Values);
        Result = true;
    }
    return Result;
}

#include "foundation/L_INI.h"

#include "foundation/L_FileUtils.h"
#include "foundation/L_ProgramInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Organisation = QStringLiteral("Pelk");

// Changes made to each settings file through any settings object of this
// process: the objects on one file share what they read, so an index made
// before a change through another object is made again.
std::mutex GenerationsMutex;
QHash<QString, quint64> Generations;

quint64 Generation(const QString& AFile)
{
    const std::lock_guard<std::mutex> lock(GenerationsMutex);
    return Generations.value(AFile);
}

quint64 NextGeneration(const QString& AFile)
{
    const std::lock_guard<std::mutex> lock(GenerationsMutex);
    return ++Generations[AFile];
}

QStringList SectionLevels(const QString& ASection)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return ASection.split(separators, Qt::SkipEmptyParts);
}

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
        return QStringLiteral("%1 cannot be written: %2").arg(APath, ErrnoText(errno != 0 ? errno : EACCES));
    };
    QFileInfo info(AFileName);
    if (info.exists()) {
        if (!info.isFile())
            return QStringLiteral("%1 is not a regular file").arg(AFileName);
        errno = 0;
        if (::access(QFile::encodeName(AFileName).constData(), W_OK) != 0)
            return QStringLiteral("%1 cannot be written: %2").arg(AFileName, ErrnoText(errno != 0 ? errno : EACCES));
        return denied(info.absolutePath());
    }
    QString folder = info.absolutePath();
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return QStringLiteral("%1 has no folder to be made in").arg(AFileName);
        folder = parent;
    }
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("%1 is not a folder").arg(folder);
    return denied(folder);
}

// The key lines of a file that QSettings wrote: every key is one line of
// its own ("key=value", line breaks in values escaped), apart from section
// lines ("[...]") and the empty lines between sections; -1 when the file
// does not end with a line break (a write cut short).
qsizetype KeyLines(const QByteArray& AText)
{
    if (AText.isEmpty())
        return 0;
    if (!AText.endsWith('\n'))
        return -1;
    qsizetype keys = 0;
    for (qsizetype start = 0; start < AText.size();) {
        const qsizetype end = AText.indexOf('\n', start);
        if (end > start && AText.at(start) != '[')
            ++keys;
        start = end + 1;
    }
    return keys;
}

// A settings file is read whole at most this large.
constexpr qint64 MaxSettingsFile = qint64(1) << 30;

} // namespace

// --- TSettingsFile ----------------------------------------------------------

TSettingsFile::TSettingsFile(const QString& AFileName, TKind AKind) : FFileName(AFileName), FKind(AKind)
{
    Open();
}

bool TSettingsFile::Open()
{
    if (FSettings)
        return true;
    // Reading a FIFO would wait for a writer for ever.
    const QFileInfo info(FFileName);
    if (info.exists() && !info.isFile())
        return false;
    FSettings = std::make_unique<QSettings>(FFileName, QSettings::IniFormat);
    FIndexed = false;
    return true;
}

void TSettingsFile::PrepareWrite(const QString& AWhat)
{
    const QString problem = WriteProblem(FFileName);
    if (problem.isEmpty() && Open())
        return;
    // A file that has gone (or was replaced by something else) since it was
    // read no longer holds what was read: reads follow the disk again.
    if (FSettings && FUpdateDepth == 0 && !QFileInfo(FFileName).isFile()) {
        FSettings.reset();
        FIndexed = false;
    }
    RaiseWriteError(AWhat, problem);
}

bool TSettingsFile::CanWrite() const
{
    return WriteProblem(FFileName).isEmpty();
}

bool TSettingsFile::IndexIsCurrent() const
{
    return FIndexed && FIndexGeneration == Generation(FFileName);
}

void TSettingsFile::BuildIndex() const
{
    FIndex.clear();
    FIndexed = true;
    FIndexGeneration = Generation(FFileName);
    if (!FSettings)
        return;
    for (const QString& path : FSettings->allKeys()) {
        // Keys outside every section are not found by section.
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            IndexKey(path.left(slash), path.mid(slash + 1));
    }
}

void TSettingsFile::IndexKey(const QString& AGroup, const QString& AKey) const
{
    // The section, and with a new section every section above it.
    QString group = AGroup;
    for (bool leaf = true;; leaf = false) {
        std::vector<TSection>& spellings = FIndex[group.toCaseFolded()];
        auto it = std::find_if(spellings.begin(), spellings.end(),
                               [&group](const TSection& ASection) { return ASection.Actual == group; });
        const bool known = it != spellings.end();
        if (!known) {
            spellings.push_back({group, {}});
            it = spellings.end() - 1;
        }
        if (leaf) {
            QStringList& names = it->Keys[AKey.toCaseFolded()];
            if (!names.contains(AKey))
                names.append(AKey);
        }
        const qsizetype slash = group.lastIndexOf(QLatin1Char('/'));
        if (known || slash <= 0)
            return;
        group.truncate(slash);
    }
}

const TSettingsFile::TSection* TSettingsFile::FindSection(const QString& ASection) const
{
    if (!FSettings)
        return nullptr;
    if (!IndexIsCurrent())
        BuildIndex();
    const QString path = SectionLevels(ASection).join(QLatin1Char('/'));
    if (path.isEmpty())
        return nullptr;
    const auto found = FIndex.constFind(path.toCaseFolded());
    if (found == FIndex.constEnd() || found->empty())
        return nullptr;
    for (const TSection& section : *found)
        if (section.Actual == path)
            return &section;
    return &found->front();
}

QString TSettingsFile::ActualGroup(const QString& ASection) const
{
    const TSection* section = FindSection(ASection);
    return section != nullptr ? section->Actual : QString();
}

QStringList TSettingsFile::ChildKeys(const QString& AGroup) const
{
    const TSection* section = AGroup.isEmpty() ? nullptr : FindSection(AGroup);
    QStringList keys;
    if (section != nullptr)
        for (const QStringList& names : section->Keys)
            keys += names;
    return keys;
}

QString TSettingsFile::ActualKey(const QString& AGroup, const QString& AIdent) const
{
    const TSection* section = AGroup.isEmpty() ? nullptr : FindSection(AGroup);
    if (section == nullptr)
        return QString();
    const auto found = section->Keys.constFind(AIdent.toCaseFolded());
    if (found == section->Keys.constEnd() || found->isEmpty())
        return QString();
    return found->contains(AIdent) ? AIdent : found->first();
}

bool TSettingsFile::ValueExists(const QString& ASection, const QString& AIdent) const
{
    return !ActualKey(ActualGroup(ASection), AIdent).isEmpty();
}

QString TSettingsFile::ReadString(const QString& ASection, const QString& AIdent, const QString& ADefault) const
{
    const QString group = ActualGroup(ASection);
    const QString key = ActualKey(group, AIdent);
    if (key.isEmpty())
        return ADefault;
    const QVariant value = FSettings->value(group + QLatin1Char('/') + key);
    // An unquoted value with commas reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

qint32 TSettingsFile::ReadInteger(const QString& ASection, const QString& AIdent, qint32 ADefault) const
{
    if (!ValueExists(ASection, AIdent))
        return ADefault;
    return ToInteger(ReadString(ASection, AIdent, QString()), ADefault);
}

QStringList TSettingsFile::ReadSection(const QString& ASection) const
{
    QStringList keys = ChildKeys(ActualGroup(ASection));
    SortNoCase(keys);
    return keys;
}

bool TSettingsFile::SectionExists(const QString& ASection) const
{
    return !ActualGroup(ASection).isEmpty();
}

void TSettingsFile::RaiseWriteError(const QString& AWhat, const QString& ACause) const
{
    QString why = ACause;
    if (why.isEmpty())
        why = WriteProblem(FFileName);
    if (why.isEmpty())
        why = QStringLiteral("%1 could not be written").arg(FFileName);
    if (FKind == skRegistry)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1': %2").arg(AWhat, why));
    throw EIniFileException(QStringLiteral("Unable to write to %1: %2").arg(FFileName, why));
}

void TSettingsFile::Save(const QString& AWhat)
{
    if (FUpdateDepth > 0) {
        if (!FPending)
            FPendingWhat = AWhat;
        FPending = true;
        return;
    }
    // What the file held, put back should the write be cut short.
    QByteArray before;
    const bool existed = ReadRegularFile(FFileName, MaxSettingsFile, before);
    // A sync also takes in what others changed in the file.
    FSettings->sync();
    NextGeneration(FFileName);
    if (FSettings->status() != QSettings::NoError) {
        // The status keeps the first error for good: a file found damaged
        // when it was read (kept as far as it could be read) fails every
        // later sync, although each write rewrites the file whole. A fresh
        // reading of the file tells whether this write took.
        if (FSettings->status() != QSettings::FormatError)
            RaiseWriteError(AWhat);
        FSettings.reset();
        if (!Open() || FSettings->status() != QSettings::NoError)
            RaiseWriteError(AWhat);
    }
    CheckWrittenWhole(AWhat, existed ? &before : nullptr);
}

void TSettingsFile::CheckWrittenWhole(const QString& AWhat, const QByteArray* ABefore)
{
    // QSettings reports a sync as done when the last of the file could not
    // be written (a full disk, a file size limit) and puts the cut file in
    // place of the old one.
    QByteArray written;
    const qsizetype keys = FSettings->allKeys().size();
    if (ReadRegularFile(FFileName, MaxSettingsFile, written) ? KeyLines(written) == keys
                                                              : keys == 0 && !QFileInfo::exists(FFileName))
        return;
    QString why = QStringLiteral("%1 was cut short when it was written (the disk may be full)").arg(FFileName);
    struct stat cut {};
    const bool stamped = ::stat(QFile::encodeName(FFileName).constData(), &cut) == 0;
    try {
        if (ABefore == nullptr) {
            QFile::remove(FFileName);
        } else {
            TAtomicFileStream restore(FFileName, false);
            if (restore.write(*ABefore) != ABefore->size())
                throw EWriteError(restore.errorString());
            restore.Commit();
        }
        why += QStringLiteral("; its previous contents were put back");
    } catch (const Exception& E) {
        why += QStringLiteral("; its previous contents could not be put back: ") + E.Message();
    }
    // What is kept in memory follows the file again. QSettings keeps what it
    // wrote for the process and reads the file again only when its size or
    // time has changed: the time is set apart from that of the cut file.
    if (stamped) {
        timespec times[2] = {{0, UTIME_OMIT}, cut.st_mtim};
        times[1].tv_sec -= 1;
        ::utimensat(AT_FDCWD, QFile::encodeName(FFileName).constData(), times, 0);
    }
    FSettings.reset();
    FIndexed = false;
    NextGeneration(FFileName);
    Open();
    RaiseWriteError(AWhat, why);
}

void TSettingsFile::WriteString(const QString& ASection, const QString& AIdent, const QString& AValue)
{
    PrepareWrite(AIdent);
    QString group = ActualGroup(ASection);
    if (group.isEmpty())
        group = SectionLevels(ASection).join(QLatin1Char('/'));
    QString key = ActualKey(group, AIdent);
    if (key.isEmpty())
        key = AIdent;
    if (group.isEmpty() || key.isEmpty())
        RaiseWriteError(AIdent, QStringLiteral("a section and a key are needed"));
    if (!IndexIsCurrent())
        BuildIndex();
    FSettings->setValue(group + QLatin1Char('/') + key, AValue);
    IndexKey(group, key);
    FIndexGeneration = NextGeneration(FFileName);
    Save(AIdent);
}

void TSettingsFile::EndUpdate()
{
    if (FUpdateDepth == 0 || --FUpdateDepth > 0 || !FPending)
        return;
    FPending = false;
    Save(FPendingWhat);
}

void TSettingsFile::DeleteKey(const QString& ASection, const QString& AIdent)
{
    const QString group = ActualGroup(ASection);
    const QString key = ActualKey(group, AIdent);
    if (key.isEmpty())
        return;
    PrepareWrite(AIdent);
    FSettings->remove(group + QLatin1Char('/') + key);
    NextGeneration(FFileName);
    Save(AIdent);
}

void TSettingsFile::EraseSection(const QString& ASection)
{
    const QString group = ActualGroup(ASection);
    if (group.isEmpty())
        return;
    PrepareWrite(ASection);
    FSettings->remove(group);
    NextGeneration(FFileName);
    Save(ASection);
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

// The probe of an INI file: a value written and erased again.
bool ProbeIniFile(TSettingsFile& AFile)
{
    try {
        AFile.WriteString(QStringLiteral("PELKLIB"), QStringLiteral("Test"), QStringLiteral("Test"));
        AFile.EraseSection(QStringLiteral("PELKLIB"));
        return true;
    } catch (const Exception&) {
        return false;
    }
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

#include "foundation/L_FileUtils.h"

#include "foundation/L_Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

constexpr qint64 CopyChunk = 1048576;
constexpr int OpenAttempts = 5;
constexpr int OpenPauseMs = 350;

QString ProgramFilePath()
{
    if (QCoreApplication::instance() != nullptr)
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ProgramFileName()
{
    return QFileInfo(ProgramFilePath()).fileName();
}

QString WithDelimiter(const QString& AFolder)
{
    return AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

QString NotFoundMessage(const QString& AFileName)
{
    return QStringLiteral("Kunde inte öppna fil. Fil %1 hittades inte.").arg(AFileName);
}

// Copies the whole of ASource (from its start) to ATarget at its position.
bool CopyAll(QIODevice& ASource, QIODevice& ATarget)
{
    if (!ASource.seek(0))
        return false;
    QByteArray chunk;
    for (;;) {
        chunk = ASource.read(CopyChunk);
        if (chunk.isEmpty())
            return ASource.atEnd();
        if (ATarget.write(chunk) != chunk.size())
            return false;
    }
}

// An existing file that may not be written: no write bit at all (also for
// root, who passes every access check), or no write access for this user.
bool IsReadOnlyFile(const QString& AFileName)
{
    const QFileInfo info(AFileName);
    if (!info.isFile())
        return false;
    const auto writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return (info.permissions() & writeBits) == 0
           || ::access(QFile::encodeName(AFileName).constData(), W_OK) != 0;
}

class TTempFolder {
public:
    TTempFolder()
    {
        QString name = ProgramFileName();
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            name.truncate(dot);
        if (name.isEmpty())
            name = QStringLiteral("program");
        FDir = std::make_unique<QTemporaryDir>(WithDelimiter(QDir::tempPath()) + name + QStringLiteral("-XXXXXX"));
        if (FDir->isValid())
            FPath = WithDelimiter(FDir->path());
        else
            FTemplate = WithDelimiter(QDir::tempPath()) + name;
    }

    QString Path()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (FPath.isEmpty())
            throw EFCreateError(QStringLiteral("Kunde inte skapa temporär mapp %1").arg(FTemplate));
        if (!QFileInfo(FPath).isDir()
            && !QDir().mkdir(FPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            throw EFCreateError(QStringLiteral("Kunde inte skapa temporär mapp %1").arg(FPath));
        return FPath;
    }

private:
    std::mutex FMutex;
    std::unique_ptr<QTemporaryDir> FDir; // removes the folder at process end
    QString FPath;
    QString FTemplate;
};

QString RemoveLastExtension(const QString& AName)
{
    const qsizetype dot = AName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? AName.left(dot) : AName;
}

// Opens one attempt of OpenFileStream.
std::unique_ptr<QFile> OpenOnce(const QString& AFileName, quint16 AMode, bool bUseTempCopy)
{
    if (bUseTempCopy)
        return std::make_unique<TTempDirStream>(AFileName, AMode);
    if (IsWriteMode(AMode))
        return std::make_unique<TAtomicFileStream>(AFileName, (AMode & fmCreate) != fmCreate);
    auto file = std::make_unique<QFile>(AFileName);
    if (!file->open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, file->errorString()));
    return file;
}

std::unique_ptr<QFile> OpenWithRetries(const QString& AFileName, quint16 AMode, bool bUseTempCopy)
{
    if (!QFileInfo(AFileName).isFile() && (AMode & fmCreate) != fmCreate)
        throw EFOpenError(NotFoundMessage(AFileName));
    for (int attempt = 1;; ++attempt) {
        try {
            return OpenOnce(AFileName, AMode, bUseTempCopy);
        } catch (const Exception&) {
            if (attempt >= OpenAttempts)
                throw;
        }
        QThread::msleep(OpenPauseMs);
    }
}

} // namespace

bool IsWriteMode(quint16 AMode)
{
    return (AMode & fmCreate) == fmCreate || (AMode & 0x3) == fmOpenWrite || (AMode & 0x3) == fmOpenReadWrite;
}

QString GetProgramFolder()
{
    return WithDelimiter(QFileInfo(ProgramFilePath()).absolutePath());
}

QString GetWindowsFolder()
{
    return QStringLiteral("/");
}

QString GetSystemFolder()
{
    return QStringLiteral("/usr/lib");
}

QString GetTempFolder()
{
    static TTempFolder folder;
    return folder.Path();
}

QString GetUserSettingsFolder()
{
    const QString folder = WithDelimiter(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                           + WithDelimiter(RemoveLastExtension(ProgramFileName()));
    QDir().mkpath(folder);
    return folder;
}

QString MakeTempFileName(const QString& APrefix)
{
    QString folder;
    try {
        folder = GetTempFolder();
    } catch (const Exception&) {
        return QString();
    }
    QTemporaryFile file(folder + APrefix + QStringLiteral("XXXXXX.tmp"));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}

bool CopyFileOver(const QString& ASource, const QString& ATarget)
{
    QFile source(ASource);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(ATarget);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    if (!CopyAll(source, target)) {
        target.cancelWriting();
        return false;
    }
    if (!target.commit())
        return false;
    QFile::setPermissions(ATarget, source.permissions() | QFile::WriteOwner);
    return true;
}

void ClearFolder(const QString& AFolder, bool bSubFolders)
{
    const QFileInfo folder(AFolder);
    if (!folder.isDir())
        return;
    QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isDir() && !entry.isSymLink()) {
            if (bSubFolders)
                QDir(entry.filePath()).removeRecursively();
        } else {
            QFile::remove(entry.filePath());
        }
    }
}

bool IsFolderWritable(const QString& AFolder)
{
    if (AFolder.isEmpty() || !QFileInfo(AFolder).isDir())
        return false;
    const QString folder = WithDelimiter(AFolder);
    for (int n = 0; n <= 9998; ++n) {
        const QString probe = folder + QStringLiteral("##-%1.!!!").arg(n);
        if (QFileInfo::exists(probe) || QFileInfo(probe).isSymLink())
            continue;
        QFile file(probe);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        file.close();
        return file.remove();
    }
    return false;
}

// ---------------------------------------------------------------------------

TAtomicFileStream::TAtomicFileStream(const QString& ATarget, bool bKeepContents)
    : FTarget(ATarget)
{
    // Write to the file a symbolic link points at, as an in-place write would.
    const QFileInfo info(ATarget);
    if (info.isSymLink())
        FTarget = info.symLinkTarget();
    const QFileInfo target(FTarget);
    if (IsReadOnlyFile(FTarget)) {
        const QString message = QStringLiteral("%1 \"%2\". Permission denied")
                                    .arg(bKeepContents ? QStringLiteral("Cannot open file")
                                                       : QStringLiteral("Cannot create file"),
                                         ATarget);
        if (bKeepContents)
            throw EFOpenError(message);
        throw EFCreateError(message);
    }
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(false);
    if (!temp.open())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(ATarget, temp.errorString()));
    const QString tempName = temp.fileName();
    temp.close();
    setFileName(tempName);
    if (!open(QIODevice::ReadWrite)) {
        const QString reason = errorString();
        QFile::remove(tempName);
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(ATarget, reason));
    }
    if (bKeepContents && target.isFile()) {
        QFile existing(FTarget);
        if (!existing.open(QIODevice::ReadOnly) || !CopyAll(existing, *this) || !seek(0)) {
            const QString reason = existing.errorString();
            close();
            QFile::remove(tempName);
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(ATarget, reason));
        }
        setPermissions(existing.permissions());
    }
}

TAtomicFileStream::~TAtomicFileStream()
{
    if (!FCommitted) {
        close();
        QFile::remove(fileName());
    }
}

void TAtomicFileStream::Commit()
{
    if (FCommitted)
        return;
    if (!isOpen())
        throw EWriteError(QStringLiteral("Cannot save file \"%1\". The file is closed.").arg(FTarget));
    bool ok = flush() && ::fsync(handle()) == 0;
    QString reason = ok ? QString() : errorString();
    if (ok) {
        const QFileInfo existing(FTarget);
        if (existing.exists())
            setPermissions(existing.permissions());
        else
            setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        const QByteArray from = QFile::encodeName(fileName());
        const QByteArray to = QFile::encodeName(FTarget);
        ok = std::rename(from.constData(), to.constData()) == 0;
        if (!ok)
            reason = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!ok)
        throw EWriteError(QStringLiteral("Cannot save file \"%1\". %2").arg(FTarget, reason));
    FCommitted = true;
    close();
}

// ---------------------------------------------------------------------------

TTempDirStream::TTempDirStream(const QString& AFilename, quint16 Mode)
    : FOrgName(AFilename), FOpenMode(Mode)
{
    const bool create = (Mode & fmCreate) == fmCreate;
    if (!create && !QFileInfo(AFilename).isFile()) {
        FErrorRaised = true;
        throw EFOpenError(NotFoundMessage(AFilename));
    }
    FTempName = MakeTempFileName(QString());
    if (FTempName.isEmpty()) {
        FErrorRaised = true;
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". No temporary file.").arg(AFilename));
    }
    if (!create && !CopyFileOver(AFilename, FTempName)) {
        FErrorRaised = true;
        QFile::remove(FTempName);
        throw EFOpenError(QStringLiteral("Tillgång till fil %1 nekas.").arg(AFilename));
    }
    setFileName(FTempName);
    QIODevice::OpenMode mode = IsWriteMode(Mode) ? QIODevice::ReadWrite : QIODevice::ReadOnly;
    if (create)
        mode |= QIODevice::Truncate;
    if (!open(mode)) {
        FErrorRaised = true;
        const QString reason = errorString();
        QFile::remove(FTempName);
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(AFilename, reason));
    }
}

TTempDirStream::~TTempDirStream()
{
    close();
    if (!FTempName.isEmpty())
        QFile::remove(FTempName);
}

void TTempDirStream::Commit()
{
    if (FErrorRaised || !IsWriteMode(FOpenMode))
        return;
    if (!isOpen() || !flush())
        throw EWriteError(QStringLiteral("Cannot save file \"%1\". %2").arg(FOrgName, errorString()));
    if (IsReadOnlyFile(FOrgName))
        throw EWriteError(QStringLiteral("Cannot save file \"%1\". Permission denied").arg(FOrgName));
    const qint64 position = pos();
    QSaveFile target(FOrgName);
    bool ok = target.open(QIODevice::WriteOnly) && CopyAll(*this, target);
    const QString reason = target.errorString();
    ok = ok && target.commit();
    seek(position);
    if (!ok)
        throw EWriteError(QStringLiteral("Cannot save file \"%1\". %2").arg(FOrgName, reason));
}

// ---------------------------------------------------------------------------

std::unique_ptr<QFile> OpenFileStream(const QString& AFileName, quint16 AMode)
{
    return OpenWithRetries(AFileName, AMode, false);
}

std::unique_ptr<TBufferedStream> OpenBufferedFileStream(const QString& AFileName, quint16 AMode, bool bUseTempCopy)
{
    std::unique_ptr<QFile> file = OpenWithRetries(AFileName, AMode, bUseTempCopy);
    auto buffered = std::make_unique<TBufferedStream>(file.get(), true);
    file.release();
    return buffered;
}

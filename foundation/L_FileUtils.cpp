/*
 * Provides the program's file helpers: standard folders, a private temporary folder, bounded
 * reads, and streams that save atomically. A TAtomicFileStream writes into a hidden, flock-locked
 * file beside its target and renames it over the target on Commit. A stream destroyed uncommitted
 * removes its file, and RemoveLeftOverSaves clears the unlocked files that killed saves left
 * behind. TTempDirStream edits a copy in the temporary folder and writes it back through a
 * TAtomicFileStream. CommitStreamSet puts several prepared atomic streams in place together,
 * keeping hard-link backups so that it can roll back. OpenWithRetries retries failed opens.
 */
#include "foundation/L_FileUtils.h"

#include "foundation/L_Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// CopyAll reads and writes in pieces of this many bytes (1 MiB), so a large file is never held
// whole in memory.
constexpr qint64 CopyChunk = 1048576;
// With five attempts and a 350 ms pause between them, a failing open gives up after four pauses,
// about 1.4 s of waiting.
constexpr int OpenAttempts = 5;
constexpr int OpenPauseMs = 350;

QString ProgramFilePath()
{
    // Without an application object, the path comes from resolving the kernel's /proc/self/exe
    // link.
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
    // "/tmp" becomes "/tmp/", and "/tmp/" is returned unchanged.
    return AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

QString NotFoundMessage(const QString& AFileName)
{
    return QStringLiteral("Kunde inte öppna fil. Fil %1 hittades inte.").arg(AFileName);
}

// Copies the whole of ASource (from its start) to ATarget at its position.
bool CopyAll(QIODevice& ASource, QIODevice& ATarget)
{
    // Rewinding the source means the whole source is copied whatever its position; the target is
    // written from wherever it stands.
    if (!ASource.seek(0))
        return false;
    QByteArray chunk;
    for (;;) {
        chunk = ASource.read(CopyChunk);
        // An empty read means either the end or a read error; atEnd tells them apart.
        if (chunk.isEmpty())
            return ASource.atEnd();
        // A short write counts as a failure.
        if (ATarget.write(chunk) != chunk.size())
            return false;
    }
}

// Whether APath names a folder itself (not a link to one).
bool IsFolderEntry(const QString& APath)
{
    struct stat st {};
    // lstat does not follow links, so a link to a folder gives false.
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder of this user's own: a real folder, not a link to one.
bool IsOwnFolder(const QString& APath)
{
    struct stat st {};
    QString path = APath;
    // Trailing slashes are dropped because lstat of "x/" would resolve a link at x; "/" alone is
    // kept.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Besides being a real folder, it must belong to the effective user.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool EntryExists(const QString& APath)
{
    struct stat st {};
    QString path = APath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The files an atomic save writes beside its target: hidden, named after the
// target, six random characters, and this suffix.
const QString SaveSuffix = QStringLiteral(".qirsave");
// Six matches the XXXXXX run in the QTemporaryFile pattern and the random part MakeBackup builds.
constexpr qsizetype SaveRandomLength = 6;

QString SavePrefix(const QFileInfo& ATarget)
{
    // For "/a/b.txt" this gives ".b.txt.", so a save file is named like ".b.txt.k3Zq9a.qirsave".
    return QLatin1Char('.') + ATarget.fileName() + QLatin1Char('.');
}

// Removes the files that interrupted saves of ATarget left beside it: named
// as TAtomicFileStream names them, regular files of this user, and locked by
// no living stream (a save in progress holds its lock; a killed one does not).
void RemoveLeftOverSaves(const QString& ATarget)
{
    const QFileInfo target(ATarget);
    const QString prefix = SavePrefix(target);
    const QString folder = target.absolutePath();
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        // The exact length check rejects other names that share prefix and suffix: for "b.txt" it
        // is 7 + 6 + 8 = 21 characters.
        if (name.size() != prefix.size() + SaveRandomLength + SaveSuffix.size() || !name.startsWith(prefix)
            || !name.endsWith(SaveSuffix))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray encoded = QFile::encodeName(path);
        // O_NOFOLLOW refuses a link at the name, and O_NONBLOCK keeps the open from blocking on a
        // FIFO.
        const int fd = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // The non-blocking lock fails while a living stream holds it, so that file is kept;
        // SameFile makes sure the name still refers to the opened file before it is unlinked.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path))
            ::unlink(encoded.constData());
        ::close(fd);
    }
}

// Lazily made private folder under the system temp path, named after the program. If it has
// vanished it is made again; if another entry has taken its place, it is given up for a new one.
class TTempFolder {
public:
    TTempFolder()
    {
        // "tool.bin" gives "tool", so folders are named like "/tmp/tool-Ab12Cd".
        QString name = ProgramFileName();
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            name.truncate(dot);
        if (name.isEmpty())
            name = QStringLiteral("program");
        FTemplate = WithDelimiter(QDir::tempPath()) + name;
        MakeFolder();
    }

    QString Path()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // An empty path means QTemporaryDir could not make the folder at all.
        if (FPath.isEmpty())
            throw EFCreateError(QStringLiteral("Kunde inte skapa temporär mapp %1").arg(FTemplate));
        if (!IsOwnFolder(FPath)) {
            if (!EntryExists(FPath)) {
                // Removed: made again in its place.
                if (!QDir().mkdir(FPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) || !IsOwnFolder(FPath))
                    throw EFCreateError(QStringLiteral("Kunde inte skapa temporär mapp %1").arg(FPath));
            } else {
                // Replaced by a link or by something else: never written
                // through nor emptied at the end; a new private folder
                // takes its place.
                const QString old = FPath;
                // Auto-removal is turned off so that destroying the old QTemporaryDir, which
                // MakeFolder does by replacing it, never deletes recursively through whatever now
                // stands at that name.
                FDir->setAutoRemove(false);
                MakeFolder();
                if (FPath.isEmpty())
                    throw EFCreateError(QStringLiteral("Kunde inte skapa temporär mapp %1").arg(old));
            }
        }
        return FPath;
    }

private:
    void MakeFolder()
    {
        FDir = std::make_unique<QTemporaryDir>(FTemplate + QStringLiteral("-XXXXXX"));
        // The stored path always ends in '/'; an empty one marks failure for Path.
        FPath = FDir->isValid() ? WithDelimiter(FDir->path()) : QString();
    }

    // Serialises Path, because the folder may be checked or remade from several threads.
    std::mutex FMutex;
    std::unique_ptr<QTemporaryDir> FDir; // removes the folder at process end
    QString FPath;
    QString FTemplate;
};

QString RemoveLastExtension(const QString& AName)
{
    const qsizetype dot = AName.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the first character counts: "app.bin" gives "app", "a.b.c" gives "a.b", and
    // ".hidden" is kept whole.
    return dot > 0 ? AName.left(dot) : AName;
}

// Opens one attempt of OpenFileStream.
std::unique_ptr<QFile> OpenOnce(const QString& AFileName, quint16 AMode, bool bUseTempCopy)
{
    // A temporary copy is used whatever the mode; otherwise writes go through an atomic stream and
    // reads through a plain QFile.
    if (bUseTempCopy)
        return std::make_unique<TTempDirStream>(AFileName, AMode);
    // The existing contents are copied in unless the mode includes fmCreate, which starts the file
    // empty.
    if (IsWriteMode(AMode))
        return std::make_unique<TAtomicFileStream>(AFileName, (AMode & fmCreate) != fmCreate);
    auto file = std::make_unique<QFile>(AFileName);
    if (!file->open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Filen \"%1\" kan inte öppnas. %2").arg(AFileName, file->errorString()));
    return file;
}

std::unique_ptr<QFile> OpenWithRetries(const QString& AFileName, quint16 AMode, bool bUseTempCopy)
{
    // A missing file without fmCreate fails at once, without any of the retries.
    if (!QFileInfo(AFileName).isFile() && (AMode & fmCreate) != fmCreate)
        throw EFOpenError(NotFoundMessage(AFileName));
    for (int attempt = 1;; ++attempt) {
        try {
            // Any Exception from OpenOnce is retried; the one from the last attempt is rethrown
            // unchanged.
            return OpenOnce(AFileName, AMode, bUseTempCopy);
        } catch (const Exception&) {
            if (attempt >= OpenAttempts)
                throw;
        }
        QThread::msleep(OpenPauseMs);
    }
}

} // namespace

bool SameFile(int AFd, const QString& APath)
{
    struct stat open {}, named {};
    // Device and inode must match. The name is read with lstat, so a link at APath never matches
    // the file it points to.
    return ::fstat(AFd, &open) == 0 && ::lstat(QFile::encodeName(APath).constData(), &named) == 0
           && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

QString ErrnoText(int AErrno)
{
    return QString::fromLocal8Bit(std::strerror(AErrno));
}

bool TellsNoCause(const QString& AErrorText)
{
    // Qt's generic "Unknown error" text, plain or translated, carries no cause, so callers fall
    // back to errno.
    return AErrorText.isEmpty() || AErrorText == QLatin1String("Unknown error")
           || AErrorText == QCoreApplication::translate("QIODevice", "Unknown error");
}

bool ReadRegularFile(const QString& AFileName, qint64 AMaxSize, QByteArray& AContents)
{
    AContents.clear();
    // O_NONBLOCK keeps opening a FIFO from blocking before fstat rejects it as not regular.
    const int fd = ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= AMaxSize;
    if (ok) {
        // The size may change while the file is read: never more than the cap.
        AContents.resize(qsizetype(st.st_size) + 1);
        qint64 done = 0;
        for (;;) {
            const ssize_t got = ::read(fd, AContents.data() + done, size_t(AContents.size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            done += got;
            if (done == AContents.size()) {
                if (done > AMaxSize) {
                    ok = false;
                    break;
                }
                // Growth doubles the buffer up to cap + 1. With cap 100, a full 11-byte buffer
                // grows to 22; filling 101 bytes means the file is over the cap and the read
                // fails.
                AContents.resize(std::min<qint64>(AMaxSize + 1, 2 * done));
            }
        }
        // On failure the contents are left empty, never partial.
        AContents.resize(ok ? done : 0);
    }
    ::close(fd);
    return ok;
}

QString ReadOnlyReason(const QString& AFileName)
{
    const QFileInfo info(AFileName);
    // A name that is not a regular file (missing, a folder) gives no reason, so callers go on.
    if (!info.isFile())
        return QString();
    // errno is cleared so that a failure that sets no errno is still reported, as EACCES.
    errno = 0;
    if (::access(QFile::encodeName(AFileName).constData(), W_OK) != 0)
        return ErrnoText(errno != 0 ? errno : EACCES);
    // Root passes the access check; a file without any write bit is still
    // one the user has made read-only.
    const auto writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if ((info.permissions() & writeBits) == 0)
        return ErrnoText(EACCES);
    return QString();
}

bool IsWriteMode(quint16 AMode)
{
    // The low two bits hold the access mode; fmCreate is tested as a whole mask.
    return (AMode & fmCreate) == fmCreate || (AMode & 0x3) == fmOpenWrite || (AMode & 0x3) == fmOpenReadWrite;
}

QString GetProgramFolder()
{
    // The folder of the executable, with a trailing '/'.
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
    // The function-local static is built once, on first use; C++ makes that initialisation
    // thread-safe, and Path locks for every later check.
    static TTempFolder folder;
    return folder.Path();
}

QString GetUserSettingsFolder()
{
    // For a program "app.bin" this is the generic config location followed by "app/".
    const QString folder = WithDelimiter(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                           + WithDelimiter(RemoveLastExtension(ProgramFileName()));
    QDir().mkpath(folder);
    return folder;
}

QString MakeTempFileName(const QString& APrefix)
{
    QString folder;
    try {
        // A temp folder that cannot be made gives an empty name rather than an exception.
        folder = GetTempFolder();
    } catch (const Exception&) {
        return QString();
    }
    QTemporaryFile file(folder + APrefix + QStringLiteral("XXXXXX.tmp"));
    // The file is left on disk, so the returned name stays reserved until the caller removes it.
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
    try {
        // Passing true replaces a link at ATarget with a file rather than writing through it; on
        // any failure the uncommitted stream removes its file and the target is untouched.
        TAtomicFileStream target(ATarget, false, true);
        if (!CopyAll(source, target))
            return false;
        // The copy gets the source's permissions plus owner write.
        target.SetCommitPermissions(source.permissions() | QFile::WriteOwner);
        target.Commit();
        return true;
    } catch (const Exception&) {
        return false;
    }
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
        // A link to a folder is removed as an entry and never followed; real subfolders are
        // removed only with bSubFolders.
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
    // Probes "##-0.!!!" up to "##-9998.!!!" and uses the first free name, so an existing file is
    // never touched.
    for (int n = 0; n <= 9998; ++n) {
        const QString probe = folder + QStringLiteral("##-%1.!!!").arg(n);
        // exists follows links, so the isSymLink test catches a dangling link at the name.
        if (QFileInfo::exists(probe) || QFileInfo(probe).isSymLink())
            continue;
        QFile file(probe);
        // NewOnly makes creation fail if the name appears meanwhile; any failed create answers
        // false.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        file.close();
        return file.remove();
    }
    return false;
}

// ---------------------------------------------------------------------------

TAtomicFileStream::TAtomicFileStream(const QString& ATarget, bool bKeepContents, bool bReplaceLink)
    : FTarget(ATarget)
{
    // Write to the file a symbolic link points at, as an in-place write would
    // (unless the link itself is to be replaced).
    const QFileInfo info(ATarget);
    // Only the link's target path is resolved here; that is where the file will be renamed to.
    if (!bReplaceLink && info.isSymLink())
        FTarget = info.symLinkTarget();
    const QFileInfo target(FTarget);
    // A folder at the name can never be replaced by the file.
    const bool folder = bReplaceLink ? IsFolderEntry(FTarget) : target.isDir();
    // A link being replaced is not checked for read-only, since the link entry itself is what is
    // renamed over.
    const QString readOnly = folder ? ErrnoText(EISDIR) : bReplaceLink ? QString() : ReadOnlyReason(FTarget);
    if (!readOnly.isEmpty()) {
        const QString message = (bKeepContents ? QStringLiteral("Filen \"%1\" kan inte öppnas. %2")
                                               : QStringLiteral("Filen \"%1\" kan inte skapas. %2"))
                                    .arg(ATarget, readOnly);
        if (bKeepContents)
            throw EFOpenError(message);
        throw EFCreateError(message);
    }
    // The file is locked from its creation until the stream ends, so that no
    // other save's clean-up takes it for a left-over; one that vanished
    // before it was locked is made again.
    const QString pattern = target.absolutePath() + QLatin1Char('/') + SavePrefix(target)
                            + QString(SaveRandomLength, QLatin1Char('X')) + SaveSuffix;
    // Each attempt makes a new uniquely named file; after five that vanish before being locked,
    // construction fails.
    for (int attempt = 1;; ++attempt) {
        QTemporaryFile temp(pattern);
        temp.setAutoRemove(false);
        if (!temp.open())
            throw EFCreateError(QStringLiteral("Filen \"%1\" kan inte skapas. %2").arg(ATarget, temp.errorString()));
        const QString tempName = temp.fileName();
        // The QTemporaryFile is closed and the name reopened through this QFile, so the stream
        // holds the descriptor the lock is taken on.
        temp.close();
        setFileName(tempName);
        if (!open(QIODevice::ReadWrite)) {
            const QString reason = errorString();
            QFile::remove(tempName);
            throw EFCreateError(QStringLiteral("Filen \"%1\" kan inte skapas. %2").arg(ATarget, reason));
        }
        // A left-over clean-up may unlink the file between its creation and the lock; SameFile
        // catches that, and the loop makes another.
        if (::flock(handle(), LOCK_EX) == 0 && SameFile(handle(), tempName))
            break;
        close();
        if (attempt >= 5)
            throw EFCreateError(QStringLiteral("Filen \"%1\" kan inte skapas. Filen bredvid den försvinner hela tiden.").arg(ATarget));
    }
    if (bKeepContents && target.isFile()) {
        QFile existing(FTarget);
        // The copy leaves the position at the end, so seek(0) puts writing back at the start, as
        // for an in-place open.
        if (!existing.open(QIODevice::ReadOnly) || !CopyAll(existing, *this) || !seek(0)) {
            const QString reason = existing.errorString();
            close();
            QFile::remove(fileName());
            throw EFOpenError(QStringLiteral("Filen \"%1\" kan inte öppnas. %2").arg(ATarget, reason));
        }
        // Copying the permissions keeps a committed replacement as accessible as the file it
        // replaces.
        setPermissions(existing.permissions());
    }
}

TAtomicFileStream::~TAtomicFileStream()
{
    // After a commit the file has become the target and must not be removed.
    if (!FCommitted) {
        // Removed before the descriptor (and its lock) goes.
        QFile::remove(fileName());
        close();
    }
}

void TAtomicFileStream::PrepareCommit()
{
    if (!isOpen())
        throw EWriteError(QStringLiteral("Filen \"%1\" kan inte sparas. Filen är stängd.").arg(FTarget));
    errno = 0;
    // flush empties Qt's buffer and fsync puts the data on disk before any rename can expose it.
    if (!flush() || ::fsync(handle()) != 0) {
        QString reason = errorString();
        if (TellsNoCause(reason))
            reason = ErrnoText(errno);
        throw EWriteError(QStringLiteral("Filen \"%1\" kan inte sparas. %2").arg(FTarget, reason));
    }
    const QFileInfo existing(FTarget);
    // Permissions come from SetCommitPermissions first, else from the existing target, else owner
    // read-write and read for all.
    if (FPermissionsSet)
        setPermissions(FPermissions);
    else if (existing.exists())
        setPermissions(existing.permissions());
    else
        setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

void TAtomicFileStream::FinishCommit()
{
    // Marked committed before the close so the destructor leaves the renamed file alone; the
    // clean-up then runs with this stream's lock released.
    FCommitted = true;
    close();
    RemoveLeftOverSaves(FTarget);
}

void TAtomicFileStream::Commit()
{
    // A second Commit does nothing.
    if (FCommitted)
        return;
    PrepareCommit();
    // rename replaces the target in one step. If it fails the stream stays uncommitted, and its
    // destructor removes the written file.
    if (std::rename(QFile::encodeName(fileName()).constData(), QFile::encodeName(FTarget).constData()) != 0)
        throw EWriteError(QStringLiteral("Filen \"%1\" kan inte sparas. %2").arg(FTarget, ErrnoText(errno)));
    FinishCommit();
}

// ---------------------------------------------------------------------------

TTempDirStream::TTempDirStream(const QString& AFilename, quint16 Mode)
    : FOrgName(AFilename), FOpenMode(Mode)
{
    // fmCreate starts from an empty copy; other modes need an existing regular file, which is
    // copied into the temporary folder.
    const bool create = (Mode & fmCreate) == fmCreate;
    if (!create && !QFileInfo(AFilename).isFile()) {
        FErrorRaised = true;
        throw EFOpenError(NotFoundMessage(AFilename));
    }
    FTempName = MakeTempFileName(QString());
    if (FTempName.isEmpty()) {
        FErrorRaised = true;
        throw EFCreateError(QStringLiteral("Filen \"%1\" kan inte skapas. Ingen temporär fil.").arg(AFilename));
    }
    if (!create && !CopyFileOver(AFilename, FTempName)) {
        FErrorRaised = true;
        QFile::remove(FTempName);
        throw EFOpenError(QStringLiteral("Tillgång till fil %1 nekas.").arg(AFilename));
    }
    setFileName(FTempName);
    // Any write mode opens the copy read-write; Truncate empties it for fmCreate.
    QIODevice::OpenMode mode = IsWriteMode(Mode) ? QIODevice::ReadWrite : QIODevice::ReadOnly;
    if (create)
        mode |= QIODevice::Truncate;
    if (!open(mode)) {
        FErrorRaised = true;
        const QString reason = errorString();
        QFile::remove(FTempName);
        throw EFOpenError(QStringLiteral("Filen \"%1\" kan inte öppnas. %2").arg(AFilename, reason));
    }
}

TTempDirStream::~TTempDirStream()
{
    // The copy is always removed, committed or not; the original changes only through Commit.
    close();
    if (!FTempName.isEmpty())
        QFile::remove(FTempName);
}

void TTempDirStream::Commit()
{
    // Read-only modes and streams that failed to open write nothing back.
    if (FErrorRaised || !IsWriteMode(FOpenMode))
        return;
    if (!isOpen() || !flush())
        throw EWriteError(QStringLiteral("Filen \"%1\" kan inte sparas. %2").arg(FOrgName, errorString()));
    // A read-only original is refused before anything is written beside it.
    const QString readOnly = ReadOnlyReason(FOrgName);
    if (!readOnly.isEmpty())
        throw EWriteError(QStringLiteral("Filen \"%1\" kan inte sparas. %2").arg(FOrgName, readOnly));
    const qint64 position = pos();
    // CopyAll rewinds this stream; the guard restores the caller's position on return and on
    // exception.
    struct TRestore {
        QFile& File;
        qint64 Position;
        ~TRestore() { File.seek(Position); }
    } restore{*this, position};
    // Without bReplaceLink a link at the original name is written through to its target.
    TAtomicFileStream target(FOrgName, false);
    if (!CopyAll(*this, target)) {
        const QString reason = target.error() != QFileDevice::NoError ? target.errorString() : errorString();
        throw EWriteError(QStringLiteral("Filen \"%1\" kan inte sparas. %2").arg(FOrgName, reason));
    }
    target.Commit();
}

// ---------------------------------------------------------------------------

std::unique_ptr<QFile> OpenFileStream(const QString& AFileName, quint16 AMode)
{
    // Opens the file directly, with the existence check and retries, and no temporary copy.
    return OpenWithRetries(AFileName, AMode, false);
}

std::unique_ptr<TBufferedStream> OpenBufferedFileStream(const QString& AFileName, quint16 AMode, bool bUseTempCopy)
{
    std::unique_ptr<QFile> file = OpenWithRetries(AFileName, AMode, bUseTempCopy);
    // The raw pointer is taken before release, so if building the buffered stream throws, the
    // unique_ptr still frees the file.
    auto buffered = std::make_unique<TBufferedStream>(file.get(), true);
    file.release();
    return buffered;
}

// --- sets of files ---------------------------------------------------------

std::unique_ptr<TBufferedStream> CreateSetFileStream(const QString& ATarget)
{
    // A read-only file is not replaced, even where its link could be.
    const QString readOnly = QFileInfo(ATarget).isSymLink() ? QString() : ReadOnlyReason(ATarget);
    // Only a non-link target is checked; a link is replaced by the new file, not written through.
    if (!readOnly.isEmpty())
        throw EFCreateError(QStringLiteral("Filen \"%1\" kan inte skapas. %2").arg(ATarget, readOnly));
    // true replaces a link at ATarget with the new file itself.
    auto file = std::make_unique<TAtomicFileStream>(ATarget, false, true);
    auto buffered = std::make_unique<TBufferedStream>(file.get(), true);
    file.release();
    return buffered;
}

namespace {

// One file of a set being put in place.
struct TSetMember {
    TAtomicFileStream* Stream = nullptr;
    // Names are kept encoded so the rename calls of the commit can use them directly.
    QByteArray Target;  // the name it takes
    QByteArray Written; // the file written beside it
    QByteArray Backup;  // a second name of the previous file, empty when none
    // Set once the written file has been renamed onto Target, so a rollback removes a new file
    // that had no backup.
    bool Replaced = false;
};

TAtomicFileStream* AtomicStreamOf(QIODevice* AStream)
{
    // Buffered wrappers are flushed and unwrapped, so all written data has reached the atomic
    // stream before it is committed.
    if (auto* buffered = dynamic_cast<TBufferedStream*>(AStream)) {
        buffered->Flush();
        return AtomicStreamOf(buffered->Stream());
    }
    return dynamic_cast<TAtomicFileStream*>(AStream);
}

// A second name (hard link) for the previous file beside it, named as the
// left-overs of killed saves are, so that one left by a kill is cleared by
// the next save. Empty when the entry does not exist or the file system has
// no hard links: that file cannot be put back on a failure.
QByteArray MakeBackup(const QByteArray& ATarget)
{
    struct stat st {};
    // lstat, so a dangling link still counts as an entry to back up.
    if (::lstat(ATarget.constData(), &st) != 0)
        return QByteArray();
    const QFileInfo target(QFile::decodeName(ATarget));
    // 62 letters; sizeof - 1 leaves out the closing NUL.
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString random;
        for (qsizetype i = 0; i < SaveRandomLength; ++i)
            random += QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof(Letters) - 1))]);
        const QByteArray name = QFile::encodeName(target.absolutePath() + QLatin1Char('/') + SavePrefix(target)
                                                  + random + SaveSuffix);
        // linkat gives the existing file a second name; a name already taken is retried, up to 100
        // times, and any other error gives up.
        if (::linkat(AT_FDCWD, ATarget.constData(), AT_FDCWD, name.constData(), 0) == 0)
            return name;
        if (errno != EEXIST)
            return QByteArray();
    }
    return QByteArray();
}

// Puts the previous files back, the one readers open last; a new file that
// replaced nothing is removed again.
void RollBack(std::vector<TSetMember>& AMembers)
{
    // Indices run 1 … n-1 and then 0, so member 0, the one readers open last, is restored last:
    // for three members the order is 1, 2, 0.
    for (std::size_t i = 1; i <= AMembers.size(); ++i) {
        TSetMember& m = AMembers[i % AMembers.size()];
        if (!m.Backup.isEmpty()) {
            ::rename(m.Backup.constData(), m.Target.constData());
            ::unlink(m.Backup.constData()); // left when it named the target's file already
        } else if (m.Replaced) {
            ::unlink(m.Target.constData());
        }
        // Cleared so that a backup is never used twice.
        m.Backup.clear();
    }
}

TCommitStepObserver& CommitStepObserver()
{
    // Function-local static, so the observer exists before its first use from any translation
    // unit.
    static TCommitStepObserver observer;
    return observer;
}

} // namespace

TCommitStepObserver SetCommitStepObserver(TCommitStepObserver AObserver)
{
    // Returns the observer it replaces, so callers can put it back later.
    TCommitStepObserver previous = std::move(CommitStepObserver());
    CommitStepObserver() = std::move(AObserver);
    return previous;
}

void CommitStreamSet(const std::vector<QIODevice*>& AStreams)
{
    int stepCount = 0;
    // The observer sees a running step number before each step: with n streams there are 4n+1
    // steps, 0 to 4n, for example 0 to 8 for two.
    const auto step = [&stepCount] {
        if (const TCommitStepObserver& observer = CommitStepObserver())
            observer(stepCount);
        ++stepCount;
    };
    std::vector<TSetMember> members;
    for (QIODevice* stream : AStreams) {
        TAtomicFileStream* atomic = AtomicStreamOf(stream);
        // A stream already committed has no written file left to put in place.
        if (atomic == nullptr || atomic->FCommitted)
            throw EWriteError(QStringLiteral("CommitStreamSet - not a file written beside its target"));
        members.push_back({atomic, QFile::encodeName(atomic->FTarget), QFile::encodeName(atomic->fileName()), {}});
    }
    // An empty set commits nothing.
    if (members.empty())
        return;
    // Every target first: nothing is replaced when one of them cannot be.
    for (const TSetMember& m : members) {
        const QString target = QFile::decodeName(m.Target);
        if (IsFolderEntry(target))
            throw EWriteError(QStringLiteral("Filen \"%1\" kan inte sparas. %2").arg(target, ErrnoText(EISDIR)));
        const QString readOnly = QFileInfo(target).isSymLink() ? QString() : ReadOnlyReason(target);
        if (!readOnly.isEmpty())
            throw EWriteError(QStringLiteral("Filen \"%1\" kan inte sparas. %2").arg(target, readOnly));
    }
    // All data is flushed and synced before the first target changes, so a write error leaves
    // every target untouched.
    for (const TSetMember& m : members) {
        step();
        m.Stream->PrepareCommit();
    }

    // Backups are made before anything is renamed, so a rollback can restore each previous file.
    for (TSetMember& m : members) {
        step();
        m.Backup = MakeBackup(m.Target);
    }
    // Rolls back all members, then reports the failed one. The streams stay uncommitted, so their
    // destructors remove what is still beside the targets.
    auto fail = [&](const TSetMember& AAt, int AErrno) {
        RollBack(members);
        throw EWriteError(QStringLiteral("Filen \"%1\" kan inte sparas. %2").arg(QFile::decodeName(AAt.Target), ErrnoText(AErrno)));
    };
    // From here until the last rename readers find no set.
    step();
    // Member 0's target goes first, and its absence marks the set as incomplete; ENOENT just means
    // it was new.
    if (::unlink(members[0].Target.constData()) != 0 && errno != ENOENT)
        fail(members[0], errno);
    for (std::size_t i = 1; i < members.size(); ++i) {
        step();
        if (::rename(members[i].Written.constData(), members[i].Target.constData()) != 0)
            fail(members[i], errno);
        members[i].Replaced = true;
    }
    // Member 0 comes last, so once it is present every other member is already new.
    step();
    if (::rename(members[0].Written.constData(), members[0].Target.constData()) != 0)
        fail(members[0], errno);
    for (TSetMember& m : members) {
        step();
        if (!m.Backup.isEmpty())
            ::unlink(m.Backup.constData());
        // FinishCommit marks each stream committed and clears its left-overs, including backups
        // left by earlier kills.
        m.Stream->FinishCommit();
    }
}

void CopyFileSetOver(const std::vector<std::pair<QString, QString>>& ACopies)
{
    std::vector<std::unique_ptr<TBufferedStream>> targets;
    std::vector<QIODevice*> streams;
    // A failure on any pair throws before the commit; the streams made so far are destroyed, so no
    // target changes.
    for (const auto& [source, target] : ACopies) {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Filen \"%1\" kan inte öppnas. %2").arg(source, file.errorString()));
        // Each target is written through CreateSetFileStream, so a link at a target is replaced
        // rather than followed.
        targets.push_back(CreateSetFileStream(target));
        if (!CopyAll(file, *targets.back()))
            throw EWriteError(QStringLiteral("Filen \"%1\" kan inte sparas. %2").arg(target, StreamErrorText(targets.back().get())));
        streams.push_back(targets.back().get());
    }
    // All copies are put in place together, or none are.
    CommitStreamSet(streams);
}

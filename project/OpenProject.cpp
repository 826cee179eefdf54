#include "project/OpenProject.h"

#include "foundation/DataList.h"
#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/QIRConst.h"
#include "model/Preferences.h"
#include "model/ProjectInfo.h"
#include "model/QIRData.h"
#include "project/ProjectData.h"
#include "view/forms/F_Viewer.h"
#include "view/forms/ViewClicker.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all of ABytes on the descriptor: 0 when done, else the errno of the
// failure (ENOSPC for a write that took nothing).
int WriteAll(int AFd, const QByteArray& ABytes)
{
    qint64 done = 0;
    while (done < ABytes.size()) {
        const ssize_t n = ::write(AFd, ABytes.constData() + done, size_t(ABytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    return 0;
}

QString NfoName(const QString& ALockFile)
{
    const QFileInfo info(ALockFile);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".nfo"));
}

// Reads one string of the binary streamer, keeping at most AMax characters
// and stepping over the rest. False when the stream is damaged.
bool ReadCappedString(QFile& AFile, TBinaryStreamer& AStreamer, int AMax, QString& AText)
{
    AText.clear();
    const qint32 length = AStreamer.GetStreamInteger();
    if (AStreamer.ErrorEncountered() || length < 0)
        return false;
    if (length == 0)
        return true;
    const qint32 charSize = AStreamer.GetStreamInteger();
    if (AStreamer.ErrorEncountered() || charSize != 2)
        return false;
    const qint64 bytes = qint64(length) * 2;
    if (bytes > AFile.size() - AFile.pos())
        return false;
    const qint64 kept = qMin<qint64>(length, AMax);
    QByteArray raw(kept * 2, Qt::Uninitialized);
    if (AStreamer.ReadBytes(raw.data(), raw.size()) != raw.size())
        return false;
    for (qint64 i = 0; i < kept; ++i) {
        const char16_t c = char16_t(quint8(raw[2 * i]) | (quint8(raw[2 * i + 1]) << 8));
        AText += QChar(c).isPrint() || QChar::isSurrogate(c) ? QChar(c) : QChar(u' ');
    }
    return AFile.seek(AFile.pos() + (bytes - kept * 2));
}

} // namespace

TLockFile::~TLockFile()
{
    Unlock();
}

QString TLockFile::LockFileOf(const QString& AFile)
{
    const QFileInfo info(AFile);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".lck"));
}

void TLockFile::SetFile(const QString& AFile)
{
    Unlock();
    FPath = QFileInfo(AFile).absolutePath();
    FFile = LockFileOf(AFile);
}

bool TLockFile::Lock(std::vector<TUserMessage>& ANotes, QString* ACannotCreate)
{
    Unlock();
    if (FFile.isEmpty() || !QFileInfo(FPath).isDir())
        return false;
    return DoLock(ACannotCreate, ANotes);
}

bool TLockFile::Lock(QString* ACannotCreate)
{
    std::vector<TUserMessage> notes;
    const bool locked = Lock(notes, ACannotCreate);
    for (const TUserMessage& note : notes)
        TellUser(note.Icon, note.Caption, note.Text);
    return locked;
}

void TLockFile::Unlock()
{
    if (!FLocked)
        return;
    // The name is removed while the lock is still held, so that nobody can
    // take over the file between the two steps; and only when it still
    // leads to the file this object holds.
    const QByteArray path = QFile::encodeName(FFile);
    if (SameFile(FFd, FFile))
        ::unlink(path.constData());
    ::close(FFd);
    FFd = -1;
    FLocked = false;
}

bool TLockFile::MoveTo(const QString& AFile)
{
    TLockFile next;
    next.SetFile(AFile);
    if (!next.Lock())
        return false;
    Unlock();
    FPath = next.FPath;
    FFile = next.FFile;
    FFd = next.FFd;
    FLocked = true;
    next.FFd = -1;
    next.FLocked = false;
    return true;
}

int TLockFile::TryLockDescriptor(int AFd)
{
    while (::flock(AFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

TLockFile::TForeignProbe TLockFile::ProbeForeignLock(const QByteArray& APath)
{
    const int openErrno = errno;
    const int fd = ::open(APath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        errno = openErrno;
        return fpFailed;
    }
    struct stat held {};
    TForeignProbe result = fpFailed;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)) {
        const int lockError = TryLockDescriptor(fd);
        if (lockError == EWOULDBLOCK || lockError == EAGAIN) {
            result = fpHeld;
        } else if (lockError == 0) {
            // Stale: removed (when it is still the file at the name) so that
            // a lock of our own can be made in its place.
            if (!SameFile(fd, FFile) || ::unlink(APath.constData()) == 0)
                result = fpRemoved;
        }
    }
    ::close(fd);
    if (result == fpFailed)
        errno = openErrno;
    return result;
}

bool TLockFile::DoLock(QString* ACannotCreate, std::vector<TUserMessage>& ANotes)
{
    const QByteArray path = QFile::encodeName(FFile);
    const QString caption = ProgramName;
    auto cannotCreate = [&](const QString& ACause) {
        struct stat existing {};
        if (ACannotCreate && ::lstat(path.constData(), &existing) != 0 && errno == ENOENT) {
            *ACannotCreate = ACause;
            return false;
        }
        ANotes.push_back({TBoxIcon::Critical, caption,
                          QStringLiteral("Unable to create lock file (%1)").arg(FFile) + QStringLiteral("\n\n") + ACause});
        return false;
    };

    // A few rounds cover the races with another program that removes or
    // takes over the lock file between our steps.
    for (int round = 0; round < 5; ++round) {
        bool created = true;
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ELOOP) {
                // A symbolic link is never a lock of ours; it is removed,
                // never followed.
                ::unlink(path.constData());
                continue;
            }
            if (fd < 0 && errno == ENOENT)
                continue; // unlocked meanwhile
            if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
                // Another user's lock file, which we may not write: read
                // access is enough to learn whether it is held.
                switch (ProbeForeignLock(path)) {
                case fpHeld:
                    AddInUse(NfoName(FFile), ANotes);
                    return false;
                case fpRemoved:
                    continue;
                case fpFailed:
                    break;
                }
                return cannotCreate(ErrnoText(errno));
            }
        }
        if (fd < 0)
            return cannotCreate(ErrnoText(errno));
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return cannotCreate(QStringLiteral("Ingen vanlig fil"));
        }

        const int lockError = TryLockDescriptor(fd);
        if (lockError == EWOULDBLOCK || lockError == EAGAIN) {
            ::close(fd);
            AddInUse(NfoName(FFile), ANotes);
            return false;
        }
        if (lockError != 0) {
            const bool openAnyway =
                AskUser(caption, QStringLiteral("Mappen %1 kan inte låsa filer (%2), så det går inte att kontrollera om "
                                                "någon annan har projektet öppet.\n\nÖppna det ändå?")
                                     .arg(QDir::toNativeSeparators(FPath), ErrnoText(lockError)));
            if (!openAnyway) {
                if (created)
                    ::unlink(path.constData());
                ::close(fd);
                return false;
            }
        } else {
            // The file locked must still be the one at the name: another
            // program may have unlocked and removed it before we locked.
            if (!SameFile(fd, FFile)) {
                ::close(fd);
                continue;
            }
        }
        FFd = fd;
        FLocked = true;
        WriteLockInfo();
        return true;
    }
    return cannotCreate(QStringLiteral("Låsfilen ändras hela tiden."));
}

void TLockFile::WriteLockInfo()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TBinaryStreamer streamer(&buffer);
    const QLocale locale(QLocale::Swedish, QLocale::Sweden);
    streamer.SetStreamString(UserName);
    streamer.SetStreamString(locale.toString(QDate::currentDate(), QLocale::ShortFormat) + QLatin1Char(' ')
                             + locale.toString(QTime::currentTime(), QLocale::LongFormat));
    const QByteArray bytes = buffer.data();

    // The lock file is taken over in place (it may be a stale one with old
    // contents); a failure to write it leaves the lock held all the same.
    if (::ftruncate(FFd, 0) == 0 && ::lseek(FFd, 0, SEEK_SET) == 0)
        WriteAll(FFd, bytes);

    // The copy that others read; a failure here only means they learn less.
    try {
        TAtomicFileStream nfo(NfoName(FFile), false, true);
        if (nfo.write(bytes) == bytes.size())
            nfo.Commit();
    } catch (const Exception&) {
    }
}

void TLockFile::AddInUse(const QString& ANfo, std::vector<TUserMessage>& ANotes)
{
    QString user, time;
    if (!ReadLockInfo(ANfo, user, time))
        return;
    ANotes.push_back({TBoxIcon::Information, ProgramName,
                      QStringLiteral("This file is already in use. Opened by %1 at %2.").arg(user, time)});
}

bool TLockFile::ReadLockInfo(const QString& AFileName, QString& AUser, QString& ATime)
{
    AUser.clear();
    ATime.clear();
    const int fd = ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    TBinaryStreamer streamer(&file);
    QString user, time;
    if (!ReadCappedString(file, streamer, MaxNfoText, user) || !ReadCappedString(file, streamer, MaxNfoText, time))
        return false;
    AUser = user;
    ATime = time;
    return true;
}


// ---------------------------------------------------------------- the open project

TOpenProject::TOpenProject() : FProject(NewProjectData()), FLockFile(std::make_unique<TLockFile>()) {}

TOpenProject::~TOpenProject() = default;

std::unique_ptr<TProjectData> TOpenProject::NewProjectData()
{
    auto project = std::make_unique<TProjectData>();
    project->SetProjectFile([this] { return NamedFile(); });
    return project;
}

void TOpenProject::Initialize()
{
    if (OnInitialize)
        OnInitialize(FProject.get());
    FOrigProj = Serialise();
}

bool TOpenProject::SaveAsksForName() const { return FNew || FDemo || !FProtectedFile.isEmpty(); }

QByteArray TOpenProject::Serialise() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    FProject->SaveToStream(&buffer);
    return bytes;
}

bool TOpenProject::NeedsSaveQuestion() const { return FProject && Serialise() != FOrigProj; }

TRoadResult TOpenProject::Findable(const QString& AFile)
{
    TRoadResult result;
    result.File = AFile;
    if (!QFileInfo(AFile).isFile()) {
        result.Outcome = TRoadOutcome::roRefused;
        result.Cause = QStringLiteral("hittades inte");
        result.Notes.push_back({TBoxIcon::Information, ProgramName, QStringLiteral("Projekt fil (%1) hittades inte").arg(AFile)});
    }
    return result;
}

QString TOpenProject::CopyDemoProject(const QString& AFromFolder)
{
    const QString temp = GetTempFolder();
    for (const QFileInfo& info : QDir(AFromFolder).entryInfoList(QDir::Files)) {
        if (!info.fileName().startsWith(QStringLiteral("demo")))
            continue;
        CopyFileOver(info.absoluteFilePath(), temp + info.fileName());
    }
    return temp + QStringLiteral("demo") + ProjectFileExtension;
}

void TOpenProject::Discard()
{
    FProject.reset();
    FOrigProj.clear();
    if (ViewForm) {
        ViewForm->Cancel();
        ViewForm->Clicker()->Clear();
    }
    GetModelElements().Clear();
}

void TOpenProject::MakeNew()
{
    Discard();
    FProject = NewProjectData();
    if (OnInitialize)
        OnInitialize(FProject.get());
    FProject->UpdateSelectedUnit();
    FOrigProj = Serialise();
    FNew = true;
    FProtectedFile.clear();
}

TRoadResult TOpenProject::Open(const QString& AFile, bool bDemo)
{
    TRoadResult result = Findable(AFile);
    if (!result.Done())
        return result;
    const QString file = QFileInfo(AFile).absoluteFilePath();
    result.File = file;

    // A file that cannot be read at all leaves the open project as it was.
    QByteArray bytes;
    QString readError;
    if (QFileInfo(file).size() > MaxProjectFileSize) {
        readError = QStringLiteral("filen är större än %1 MB").arg(MaxProjectFileSize / (1024 * 1024));
    } else {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            readError = in.errorString();
        else {
            bytes = in.readAll();
            if (in.error() != QFile::NoError)
                readError = in.errorString();
        }
    }
    if (!readError.isEmpty()) {
        FNameGivenUp = false;
        result.Outcome = TRoadOutcome::roRefused;
        result.Cause = readError;
        result.Notes.push_back(
            {TBoxIcon::Warning, ProgramName, QStringLiteral("Projektet %1 kunde inte läsas: %2").arg(file, readError)});
        return result;
    }
    // A file that is no project is never locked, so that nothing is written
    // beside it.
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TDataList container;
        if (!container.ReadFromStream(&buffer))
            return FailedOpen(file, container.ErrorMessage());
    }

    // The new file is locked before anything of the open project goes; a
    // refused lock leaves that project open and locked (the lock's notes
    // tell why).
    std::unique_ptr<TLockFile> lock;
    if (!(FLockFile->Locked() && FLockFile->FileName() == TLockFile::LockFileOf(file))) {
        lock = std::make_unique<TLockFile>();
        lock->SetFile(file);
        if (!lock->Lock(result.Notes)) {
            FNameGivenUp = false;
            result.Outcome = TRoadOutcome::roRefused;
            return result;
        }
    }

    Discard();
    if (lock)
        FLockFile = std::move(lock);
    FProject = NewProjectData();
    FProject->SetName(file);
    FFile = file;
    FNameGivenUp = false;
    if (OnInitialize)
        OnInitialize(FProject.get());
    TProjectReadResult read;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        try {
            read = FProject->ReadFromStream(&buffer);
            if (!read.Read)
                readError = read.Error;
        } catch (const std::exception& e) {
            read.Read = false;
            readError = ExceptionMessage(e);
        }
    }
    if (!read.Read)
        return FailedOpen(file, readError);

    FOrigProj = bytes;
    FProtectedFile.clear();
    if (!read.FailedItems.isEmpty()) {
        result.Notes.push_back(
            {TBoxIcon::Warning, ProgramName,
             QStringLiteral("Delar av projektet %1 kunde inte läsas:\n%2\n\nSpara projektet under ett nytt namn.")
                 .arg(file, read.FailedItems.join(QLatin1Char('\n')))});
        FProtectedFile = file;
    }
    if (!read.Notes.isEmpty())
        result.Notes.push_back({TBoxIcon::Information, ProgramName,
                                QStringLiteral("Följande ändrades när projektet %1 lästes in:\n%2")
                                                           .arg(file, read.Notes.join(QLatin1Char('\n')))});
    if (read.NewerFile)
        FProtectedFile = file;
    if (QFileInfo(file).suffix().compare(QStringLiteral("bdl"), Qt::CaseInsensitive) == 0)
        FProtectedFile = file;

    FDemo = bDemo;
    FFolder = QFileInfo(file).absolutePath();
    if (!FDemo)
        TPreferences::GetInstance().SetProjectFolder(FFolder);
    FNew = false;
    return result;
}

TRoadResult TOpenProject::FailedOpen(const QString& AFile, const QString& ACause)
{
    // Nothing half-read stays: a clean new project, no lock on the file.
    FLockFile->Unlock();
    FFile.clear();
    FNameGivenUp = false;
    FDemo = false;
    MakeNew();
    TRoadResult result;
    result.Outcome = TRoadOutcome::roFailed;
    result.File = AFile;
    result.Cause = ACause;
    result.Notes.push_back(
        {TBoxIcon::Warning, ProgramName, QStringLiteral("Projektet %1 kunde inte läsas: %2").arg(AFile, ACause)});
    return result;
}

void TOpenProject::Close()
{
    if (!FDemo)
        FNameGivenUp = true;
}

TRoadResult TOpenProject::New()
{
    FDemo = false;
    // The closed project's file is free for others again.
    FLockFile->Unlock();
    FFile.clear();
    FNameGivenUp = false;
    MakeNew();
    return TRoadResult();
}

void TOpenProject::WriteFile(const QString& AFile, const QByteArray& ABytes)
{
    TAtomicFileStream stream(AFile, false);
    if (!stream.isOpen() && !stream.open(QIODevice::ReadWrite))
        throw EFCreateError(QStringLiteral("%1: %2").arg(AFile, stream.errorString()));
    // Written on the descriptor, so that a failure names the system's cause
    // (a full disk, a file-size limit).
    if (const int error = WriteAll(stream.handle(), ABytes))
        throw EWriteError(QStringLiteral("%1: %2").arg(AFile, QString::fromLocal8Bit(std::strerror(error))));
    stream.Commit();
}

TRoadResult TOpenProject::Save(bool bSaveAs)
{
    TRoadResult result;
    result.File = NamedFile();
    const bool go = bSaveAs || NeedsSaveQuestion() || (!FProtectedFile.isEmpty() && !FNew);
    if (!go)
        return result;
    const bool ask = bSaveAs || SaveAsksForName() || NamedFile().isEmpty();
    QString target = NamedFile();
    if (ask) {
        const QString start = FDemo ? TPreferences::GetInstance().ProjectFolder() : FFolder;
        QString chosen;
        if (!OnChooseFileName || !OnChooseFileName(start, chosen)) {
            result.Outcome = TRoadOutcome::roRefused;
            return result;
        }
        target = QFileInfo(chosen).absoluteFilePath();
        result.File = target;
        if (!FProtectedFile.isEmpty() && target == FProtectedFile) {
            result.Outcome = TRoadOutcome::roRefused;
            result.Cause = QStringLiteral("lästes in med fel, av en nyare programversion eller från en annan produkt");
            result.Notes.push_back(
                {TBoxIcon::Warning, ProgramName, QStringLiteral("Projektet kan inte sparas över %1, som lästes in med fel, av en nyare "
                                                   "programversion eller från en annan produkt. Välj ett nytt namn.")
                                        .arg(target)});
            return result;
        }
    }
    if (target.isEmpty()) {
        result.Outcome = TRoadOutcome::roRefused;
        return result;
    }

    // A target other than the locked file is locked before it is written; a
    // target another program holds is refused (the lock's notes say why).
    // A lock file that cannot be made (a folder we may not write) is no
    // message of its own: the write names the cause.
    std::unique_ptr<TLockFile> lock;
    QString cannotCreate;
    if (!(FLockFile->Locked() && FLockFile->FileName() == TLockFile::LockFileOf(target))) {
        lock = std::make_unique<TLockFile>();
        lock->SetFile(target);
        if (!lock->Lock(result.Notes, &cannotCreate) && QFileInfo::exists(TLockFile::LockFileOf(target))) {
            result.Outcome = TRoadOutcome::roRefused;
            return result;
        }
    }

    // A failed save keeps who changed the project last, and so the modified
    // state as it was.
    TProjectInfo* info = FProject->Info();
    const QString changedBy = info->ChangedBy();
    const double changedDate = info->ChangedDate();
    info->SetModified();
    const QByteArray bytes = Serialise();
    try {
        WriteFile(target, bytes);
    } catch (const std::exception& e) {
        info->SetChanged(changedBy, changedDate);
        result.Outcome = TRoadOutcome::roFailed;
        result.Cause = cannotCreate.isEmpty()
                           ? ExceptionMessage(e)
                           : QStringLiteral("%1 kan inte skapas: mappen %2 går inte att skriva i (%3).")
                                 .arg(target, QFileInfo(target).absolutePath(), cannotCreate);
        result.Notes.push_back(
            {TBoxIcon::Critical, ProgramName, QStringLiteral("Följande fel påträffades vid sparande av projekt: ") + result.Cause});
        return result;
    }
    if (lock && lock->Locked())
        FLockFile = std::move(lock);
    FOrigProj = bytes;
    if (ask) {
        FFile = target;
        FNameGivenUp = false;
        FProject->SetName(target);
        FFolder = QFileInfo(target).absolutePath();
        FDemo = false;
        FNew = false;
        FProtectedFile.clear();
        result.Named = true;
    }
    return result;
}

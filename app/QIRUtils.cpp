#include "app/QIRUtils.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/controls/F_StandardDialogs.h"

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

QString NfoName(const QString& ALockFile)
{
    const QFileInfo info(ALockFile);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".nfo"));
}

bool SameFile(const struct stat& A, const struct stat& B)
{
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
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

void TLockFile::SetFile(const QString& AFile)
{
    Unlock();
    const QFileInfo info(AFile);
    FPath = info.absolutePath();
    FFile = info.dir().filePath(info.completeBaseName() + QStringLiteral(".lck"));
}

bool TLockFile::Lock(QString* ACannotCreate)
{
    Unlock();
    if (FFile.isEmpty() || !QFileInfo(FPath).isDir())
        return false;
    return DoLock(ACannotCreate);
}

void TLockFile::Unlock()
{
    if (!FLocked)
        return;
    // The name is removed while the lock is still held, so that nobody can
    // take over the file between the two steps; and only when it still
    // leads to the file this object holds.
    const QByteArray path = QFile::encodeName(FFile);
    struct stat held {}, current {};
    if (::fstat(FFd, &held) == 0 && ::lstat(path.constData(), &current) == 0 && SameFile(held, current))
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
            struct stat current {};
            if (::lstat(APath.constData(), &current) != 0 || !SameFile(held, current)
                || ::unlink(APath.constData()) == 0)
                result = fpRemoved;
        }
    }
    ::close(fd);
    if (result == fpFailed)
        errno = openErrno;
    return result;
}

bool TLockFile::DoLock(QString* ACannotCreate)
{
    const QByteArray path = QFile::encodeName(FFile);
    const QString caption = ProgramName;
    auto cannotCreate = [&](const QString& ACause) {
        struct stat existing {};
        if (ACannotCreate && ::lstat(path.constData(), &existing) != 0 && errno == ENOENT) {
            *ACannotCreate = ACause;
            return false;
        }
        ShowMessageBox(TBoxIcon::Critical, caption,
                       QStringLiteral("Unable to create lock file (%1)").arg(FFile) + QStringLiteral("\n\n") + ACause);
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
                    ShowInUse(NfoName(FFile));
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
            ShowInUse(NfoName(FFile));
            return false;
        }
        if (lockError != 0) {
            const auto answer = ShowMessageBox(
                TBoxIcon::Question, caption,
                QStringLiteral("Mappen %1 kan inte låsa filer (%2), så det går inte att kontrollera om någon "
                               "annan har projektet öppet.\n\nÖppna det ändå?")
                    .arg(QDir::toNativeSeparators(FPath), ErrnoText(lockError)),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes) {
                if (created)
                    ::unlink(path.constData());
                ::close(fd);
                return false;
            }
        } else {
            // The file locked must still be the one at the name: another
            // program may have unlocked and removed it before we locked.
            struct stat current {};
            if (::lstat(path.constData(), &current) != 0 || !SameFile(held, current)) {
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
    if (::ftruncate(FFd, 0) == 0 && ::lseek(FFd, 0, SEEK_SET) == 0) {
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(FFd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
    }

    // The copy that others read; a failure here only means they learn less.
    try {
        TAtomicFileStream nfo(NfoName(FFile), false, true);
        if (nfo.write(bytes) == bytes.size())
            nfo.Commit();
    } catch (const Exception&) {
    }
}

void TLockFile::ShowInUse(const QString& ANfo) const
{
    QString user, time;
    if (!ReadLockInfo(ANfo, user, time))
        return;
    ShowMessageBox(TBoxIcon::Information, ProgramName,
                   QStringLiteral("This file is already in use. Opened by %1 at %2.").arg(user, time));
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

bool ExecuteProjectFileDialog(bool bSave, const QString& AInitialDir, const QString& ATitle,
                              const QString& AExtension, QString& AFileName, QWidget* AParent)
{
    AFileName.clear();
    QString ext = AExtension;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    const QString filter = FileFilterBothCases(ProgramName + QStringLiteral(" projekt"), {ext});
    const QString caption = ATitle.isEmpty() ? ProgramName : ATitle;
    QString start = AInitialDir;
    for (;;) {
        QString name = bSave ? ChooseSaveFile(ATitle, start, filter, AParent)
                             : ChooseOpenFile(ATitle, start, filter, AParent);
        if (name.isEmpty())
            return false;
        name = QFileInfo(name).absoluteFilePath();
        start = name;
        if (bSave && !AExtension.isEmpty() && !name.endsWith(AExtension, Qt::CaseInsensitive)) {
            // The chooser asked about the name without the extension.
            name += AExtension;
            if (QFileInfo::exists(name)
                && ShowMessageBox(TBoxIcon::Question, caption,
                                  QStringLiteral("%1 finns redan.\nVill du ersätta den?")
                                      .arg(QDir::toNativeSeparators(name)),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                       != QMessageBox::Yes)
                continue;
        }
        const QFileInfo info(name);
        if (!info.dir().exists()) {
            ShowMessageBox(TBoxIcon::Warning, caption,
                           QStringLiteral("%1\nMappen finns inte.").arg(QDir::toNativeSeparators(name)));
            continue;
        }
        if (!bSave && !info.isFile()) {
            ShowMessageBox(TBoxIcon::Warning, caption,
                           QStringLiteral("%1\nFilen hittades inte.").arg(QDir::toNativeSeparators(name)));
            continue;
        }
        const QString readOnly = ReadOnlyReason(name);
        if (!readOnly.isEmpty()) {
            ShowMessageBox(TBoxIcon::Warning, caption,
                           QStringLiteral("%1\nFilen är skrivskyddad (%2); välj en annan fil.")
                               .arg(QDir::toNativeSeparators(name), readOnly));
            continue;
        }
        AFileName = name;
        return true;
    }
}

#pragma once
// The program's folders and how its files are opened.
//
// Files opened for writing are never written in place: the data goes to a
// new file beside the target (or to a copy in the temporary folder) and takes
// the target's place only when the stream is committed (CommitStream, or
// Commit on the stream). A stream destroyed without a commit leaves the
// previous file untouched.

#include "foundation/L_BufferedStream.h"

#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Open modes: the low bits give the access, 0x10 .. 0x40 the sharing (not
// enforced on this platform) and fmCreate creates or empties the file.
enum : quint16 {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// True when the mode creates the file or gives write access.
bool IsWriteMode(quint16 AMode);

// Folder of the running program file, ending in '/'.
QString GetProgramFolder();
// The system's root and library folders, standing for the Windows folders.
QString GetWindowsFolder();
QString GetSystemFolder();
// The program's temporary folder, ending in '/': private to this process
// (mode 0700), created on first use and removed with its contents when the
// process ends. Raises EFCreateError when it cannot be created.
QString GetTempFolder();
// The user's settings folder for this program, ending in '/'; created when
// missing.
QString GetUserSettingsFolder();
// A new, empty, uniquely named file in the temporary folder; empty when none
// can be made.
QString MakeTempFileName(const QString& APrefix);
// Puts a copy of ASource in place of ATarget. The target is replaced only
// when the whole copy succeeded; a target that is a symbolic link is itself
// replaced (the file it points at is never written, nor its permissions
// changed). The copy gets the source's permissions, writable by the owner.
bool CopyFileOver(const QString& ASource, const QString& ATarget);
// Deletes the files directly in AFolder and, when asked, its subfolders with
// their contents; entries that cannot be deleted are skipped. Symbolic links
// are removed, never followed.
void ClearFolder(const QString& AFolder, bool bSubFolders);
// Whether a probe file can be created and deleted in the existing folder.
bool IsFolderWritable(const QString& AFolder);

// The system's text for an errno value ("No space left on device").
QString ErrnoText(int AErrno);
// Whether a device's error text tells no cause: empty, or Qt's "Unknown
// error" in English or in the translation installed ("Okänt fel").
bool TellsNoCause(const QString& AErrorText);

// Whether APath names the same file as the open descriptor AFd (and is not
// a link to it).
bool SameFile(int AFd, const QString& APath);

// Reads the whole of AFileName into AContents when it is a regular file (a
// link to one is followed) of at most AMaxSize bytes; false otherwise. A
// FIFO, a device or a folder at the name is never read, and opening never
// waits for a writer.
bool ReadRegularFile(const QString& AFileName, qint64 AMaxSize, QByteArray& AContents);

// Why the existing file AFileName may not be written, in the system's words:
// "Permission denied" for a file without any write bit (which holds for root
// too) or without write access for this user, "Read-only file system" on a
// read-only mount. Empty when it may be written or does not exist.
QString ReadOnlyReason(const QString& AFileName);

// A file being written beside its target, put in the target's place by
// Commit. Opened for reading and writing; with bKeepContents it starts as a
// copy of the existing target. A target that is a symbolic link is written
// through, as an in-place write would be, unless bReplaceLink: then the link
// itself is replaced, and a read-only target is replaced as if deleted.
//
// The file beside the target is hidden (".<name>.XXXXXX.qirsave") and locked
// while the stream lives. A save killed midway leaves it behind; the next
// successful Commit onto the same target removes every such file that no
// living stream holds.
class TAtomicFileStream : public QFile, public ICommitStream {
public:
    TAtomicFileStream(const QString& ATarget, bool bKeepContents, bool bReplaceLink = false);
    ~TAtomicFileStream() override;
    void Commit() override;
    QString DisplayName() const override { return FTarget; }
    const QString& TargetName() const { return FTarget; }
    // The permissions the target gets at Commit; by default those of the
    // file it replaces, or read-write for the owner and readable by all.
    void SetCommitPermissions(QFile::Permissions APermissions)
    {
        FPermissions = APermissions;
        FPermissionsSet = true;
    }

private:
    friend void CommitStreamSet(const std::vector<QIODevice*>& AStreams);
    // Everything of Commit before the rename: the data on disk and the
    // target's permissions on the file. Raises EWriteError.
    void PrepareCommit();
    // After the rename: the stream is done, left-overs of killed saves go.
    void FinishCommit();

    QString FTarget;
    bool FCommitted = false;
    QFile::Permissions FPermissions;
    bool FPermissionsSet = false;
};

// A new file for ATarget, written beside it and wrapped in a buffered
// stream, for a set of files put in place together by CommitStreamSet. A
// target that is a symbolic link is replaced, never written through; a
// read-only target and a folder at the target's name are refused at once
// (EFCreateError naming the file and the cause).
std::unique_ptr<TBufferedStream> CreateSetFileStream(const QString& ATarget);

// Puts the files of AStreams (TAtomicFileStreams, as made by
// CreateSetFileStream, directly or inside buffered streams) in place as one
// set. Every target is checked before any is replaced. The first stream's
// target, the file by which readers open the set, is removed before the
// others are replaced and put in place last: whenever the process is
// killed, that name gives the old set whole, the new set whole, or no set.
// On a failure the previous files are put back where the file system allows,
// and EWriteError names the file and the cause.
void CommitStreamSet(const std::vector<QIODevice*>& AStreams);
// Called, when installed, before each step of CommitStreamSet that changes
// the file system, with the step's number counted from 0 in each call, so
// that a test can end a save at every one of them. Returns the observer
// installed before; an empty one removes it.
using TCommitStepObserver = std::function<void(int AStep)>;
TCommitStepObserver SetCommitStepObserver(TCommitStepObserver AObserver);

// Copies every source over its target, the targets put in place as one set
// (CommitStreamSet; the first pair's target is the one readers open). Raises
// on a failure, the targets left as they were.
void CopyFileSetOver(const std::vector<std::pair<QString, QString>>& ACopies);

// A file stream on a temporary copy of a file. Opened for writing, Commit
// puts the copy's contents in place of the named file.
class TTempDirStream : public QFile, public ICommitStream {
public:
    TTempDirStream(const QString& AFilename, quint16 Mode);
    ~TTempDirStream() override;
    void Commit() override;
    QString DisplayName() const override { return FOrgName; }
    const QString& OrgName() const { return FOrgName; }

private:
    QString FOrgName;
    QString FTempName;
    bool FErrorRaised = false;
    quint16 FOpenMode = 0;
};

// Opens a file: a missing file in a mode that does not create raises
// EFOpenError "Kunde inte öppna fil. Fil %s hittades inte." at once; otherwise
// up to 5 attempts 350 ms apart. A writing mode gives a TAtomicFileStream.
std::unique_ptr<QFile> OpenFileStream(const QString& AFileName, quint16 AMode);
// The same on a TTempDirStream (bUseTempCopy) or a file stream, wrapped in a
// buffered stream that owns it.
std::unique_ptr<TBufferedStream> OpenBufferedFileStream(const QString& AFileName, quint16 AMode = fmOpenRead,
                                                        bool bUseTempCopy = false);

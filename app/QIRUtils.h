#pragma once
// The lock file that guards an open project, and the project file chooser.
//
// Beside a project file "x.qir" the lock "x.lck" lives while the project is
// open: made with an exclusive create and held under an advisory lock
// (flock) until the project is closed, so that a second program, on this or
// another computer sharing the folder, sees who has the project open. It
// holds two strings of the binary streamer: the user's name and the time of
// locking. "x.nfo" is a copy of it that stays after the project is closed;
// it is what others read, since the lock itself may be held and is deleted
// when the project closes.
//
// A ".lck" whose advisory lock nobody holds was left by a program that ended
// without unlocking: it is taken over without a message. Where the file
// system cannot lock at all, the user is asked whether to open anyway.
// Network folders may not honour advisory locks between computers.

#include <QByteArray>
#include <QString>

class QWidget;

class TLockFile {
public:
    // The longest user name or time text taken from a ".nfo"; the rest is
    // cut off.
    static constexpr int MaxNfoText = 256;

    TLockFile() = default;
    // Unlocks.
    virtual ~TLockFile();
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;

    // Unlocks, then names the project file AFile; the lock file is AFile
    // with the extension ".lck".
    void SetFile(const QString& AFile);
    // Locks the named project; true when this object holds the lock.
    // A missing folder gives false without a message. A project locked by
    // another program gives false, with "This file is already in use. Opened
    // by %s at %s." when its ".nfo" can be read; a lock file that cannot be
    // made gives false with "Unable to create lock file (%s)", or, when
    // ACannotCreate is given and no lock file is there (a folder we may not
    // write), false with the cause put there and no message.
    bool Lock(QString* ACannotCreate = nullptr);
    // Closes and deletes the lock file when it is held; the ".nfo" stays.
    void Unlock();
    // Locks AFile (for example the target of a Save As) and only then gives
    // up the lock held so far. When AFile cannot be locked the earlier lock
    // stays held and false is returned.
    bool MoveTo(const QString& AFile);

    bool Locked() const { return FLocked; }
    // The project file's folder, and the lock file.
    const QString& Path() const { return FPath; }
    const QString& FileName() const { return FFile; }

    // The user name and time of locking written in a ".nfo" (or ".lck");
    // each text at most MaxNfoText characters, control characters made
    // blanks. False when the file is missing, not a regular file, reached
    // through a symbolic link or damaged.
    static bool ReadLockInfo(const QString& AFileName, QString& AUser, QString& ATime);

protected:
    // Takes the advisory lock on the open descriptor without waiting: 0 on
    // success, else the errno of the failure (EWOULDBLOCK when another
    // program holds it).
    virtual int TryLockDescriptor(int AFd);

private:
    enum TForeignProbe { fpHeld, fpRemoved, fpFailed };
    // A lock file this user may not write: whether another program holds
    // it, or it was stale and is now removed. errno is kept for fpFailed.
    TForeignProbe ProbeForeignLock(const QByteArray& APath);
    // Locks FFile; on success FFd is the held descriptor.
    bool DoLock(QString* ACannotCreate);
    // Writes the user name and time into the held lock file and copies it
    // to the ".nfo".
    void WriteLockInfo();
    void ShowInUse(const QString& ANfo) const;

    QString FPath;
    QString FFile;
    bool FLocked = false;
    int FFd = -1;
};

// Runs the project file chooser: a save chooser (bSave; it asks before an
// existing file is replaced) or an open chooser (the file must exist). The
// filter is "<ProgramName> projekt (*<ext>)"; a saved name gets AExtension
// when it lacks it; read-only files are refused with a message and the
// chooser comes back. True and AFileName set when the user chose a file;
// false and AFileName empty otherwise.
bool ExecuteProjectFileDialog(bool bSave, const QString& AInitialDir, const QString& ATitle,
                              const QString& AExtension, QString& AFileName, QWidget* AParent = nullptr);

#pragma once
// The open project and the road by which it is opened, saved, made new or
// replaced by the demo copy; and the lock file that guards an open project.
//
// TOpenProject owns the open TProjectData, its file (which it hands the
// project as the project's file name; see NamedFile), the bytes loaded or last saved (a project
// counts as modified when a fresh serialisation differs from them), whether
// it is new, the demo copy or protected (read with damaged items, from a
// newer program version or a sibling product's ".bdl": its first save asks
// for a new name and never writes over the file read), and the lock of its
// file. Each step answers a TRoadResult: what happened, the file, the cause
// and the messages the user is to see, in their order; the window shows
// them, asks the close question and runs the file chooser. The road runs
// without a window: the drawing view and the sections' side forms are used
// when they are there; the one question within a step (whether to open a
// project whose folder cannot lock files) goes through the installed asker.
//
// The road keeps these rules:
// - The new file is locked before anything of the open project goes; a
//   refused lock leaves that project open and locked.
// - A file that cannot be read at all leaves the open project as it was; a
//   file that is no project, or whose container cannot be read, leaves a
//   clean new project open and no lock.
// - Saving replaces the file only when the whole project was written; a
//   failed save names the file and the cause and leaves the old file and the
//   modified state as they were. A save under a new name locks its target
//   before writing and refuses a target another program holds.

#include "foundation/L_UserMessages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TProjectData;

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

    // The lock file of a project file: AFile with the extension ".lck".
    static QString LockFileOf(const QString& AFile);

    // Unlocks, then names the project file AFile.
    void SetFile(const QString& AFile);
    // Locks the named project; true when this object holds the lock. What
    // the user is to learn is added to ANotes, in order; the lock shows
    // nothing itself. A missing folder gives false without a message. A
    // project locked by another program gives false, with "This file is
    // already in use. Opened by %s at %s." when its ".nfo" can be read; a
    // lock file that cannot be made gives false with "Unable to create lock
    // file (%s)", or, when ACannotCreate is given and no lock file is there
    // (a folder we may not write), false with the cause put there and no
    // message. Whether to open a project whose folder cannot lock files is
    // asked through the installed asker (AskUser).
    bool Lock(std::vector<TUserMessage>& ANotes, QString* ACannotCreate = nullptr);
    // The same, telling the notes through the installed teller (TellUser).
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
    bool DoLock(QString* ACannotCreate, std::vector<TUserMessage>& ANotes);
    // Writes the user name and time into the held lock file and copies it
    // to the ".nfo".
    void WriteLockInfo();
    // "This file is already in use..." when the ".nfo" can be read.
    static void AddInUse(const QString& ANfo, std::vector<TUserMessage>& ANotes);

    QString FPath;
    QString FFile;
    bool FLocked = false;
    int FFd = -1;
};

// What a step of the road did.
enum class TRoadOutcome {
    // The step was done (or there was nothing to do).
    roDone,
    // Nothing changed: the project open before stays open, with its file and
    // its lock (a file that cannot be read, a refused lock, a cancelled or
    // refused name, a missing file).
    roRefused,
    // The step failed: a save that wrote nothing, or an open that read no
    // project and left a clean new project in its place.
    roFailed
};

struct TRoadResult {
    TRoadOutcome Outcome = TRoadOutcome::roDone;
    // The file of the step (for a save, the file written or to be written).
    QString File;
    // Why the step was refused or failed; empty where the lock's notes tell
    // it or the user cancelled.
    QString Cause;
    // The messages to show, in order.
    std::vector<TUserMessage> Notes;
    // A save that gave the project a name (new file, Save As, demo copy).
    bool Named = false;

    bool Done() const { return Outcome == TRoadOutcome::roDone; }
};

class TOpenProject {
public:
    // A project file larger than this is not read.
    static constexpr qint64 MaxProjectFileSize = qint64(1) << 30;

    // Starts with a new empty project (OnInitialize is not asked for it: set
    // the event, then call Initialize).
    TOpenProject();
    ~TOpenProject();
    TOpenProject(const TOpenProject&) = delete;
    TOpenProject& operator=(const TOpenProject&) = delete;

    // A fresh project was made and is about to be read or shown: the window
    // docks its sections' side forms.
    std::function<void(TProjectData* AProject)> OnInitialize;
    // A save needs a name: true and AFile set when the user chose one,
    // starting in AStartFolder. Without a handler a save that needs a name
    // is refused.
    std::function<bool(const QString& AStartFolder, QString& AFile)> OnChooseFileName;

    // Initialises the open project (OnInitialize) and takes its bytes as the
    // unmodified state.
    void Initialize();

    TProjectData* Project() const { return FProject.get(); }
    // The open project's file; empty for a new project.
    const QString& FileName() const { return FFile; }
    // The file the project goes by: FileName, except that Close gives it up
    // (the demo copy keeps it) until a step names the project again (an
    // open, also a refused one, a new project, a save under a name). A save
    // of a project whose name was given up asks for a name; the project's
    // sections see this name.
    QString NamedFile() const { return FNameGivenUp ? QString() : FFile; }
    // The folder of the project file opened or saved last; the starting
    // folder of file choosers.
    const QString& Folder() const { return FFolder; }
    void SetFolder(const QString& AFolder) { FFolder = AFolder; }
    // Never saved under a name.
    bool IsNew() const { return FNew; }
    // The open project is the copy of the demo project.
    bool DemoOpen() const { return FDemo; }
    // The file read last, which a save never writes over (empty: none).
    const QString& ProtectedFile() const { return FProtectedFile; }
    TLockFile* LockFile() const { return FLockFile.get(); }
    // The next save asks for a name (a new, demo, imported, newer or damaged
    // file).
    bool SaveAsksForName() const;

    // The project's current bytes.
    QByteArray Serialise() const;
    // A fresh serialisation differs from the bytes loaded or last saved.
    bool NeedsSaveQuestion() const;

    // The file exists: done; else refused with the message naming it.
    static TRoadResult Findable(const QString& AFile);

    // Copies the demo project's files (names beginning with "demo") from
    // AFromFolder into the program's temporary folder, replacing older
    // copies; the copy of the project file to open.
    static QString CopyDemoProject(const QString& AFromFolder);
    // Opens AFile (bDemo: the demo project's copy), after the close question
    // was answered.
    TRoadResult Open(const QString& AFile, bool bDemo = false);
    // The close question was answered so that the project may go: its file
    // name is given up (the demo copy keeps it).
    void Close();
    // A new empty project replaces the open one; the lock of the file open
    // before is given up.
    TRoadResult New();
    // Saves when bSaveAs, when modified, or when a protected file asks for a
    // new name; a name is asked of OnChooseFileName when needed. Done when
    // saved or nothing needed saving.
    TRoadResult Save(bool bSaveAs);

private:
    // Frees the open project and empties the model and the view.
    void Discard();
    // A clean new project in place of the open one.
    void MakeNew();
    // A project that goes by the road's file name (NamedFile).
    std::unique_ptr<TProjectData> NewProjectData();
    // An open that read no project: a clean new project and no lock.
    TRoadResult FailedOpen(const QString& AFile, const QString& ACause);
    // Writes the project to AFile through the atomic save; raises on failure.
    static void WriteFile(const QString& AFile, const QByteArray& ABytes);

    std::unique_ptr<TProjectData> FProject;
    QByteArray FOrigProj;
    std::unique_ptr<TLockFile> FLockFile;
    QString FFile;
    QString FFolder;
    QString FProtectedFile;
    bool FNew = true;
    bool FDemo = false;
    bool FNameGivenUp = false;
};

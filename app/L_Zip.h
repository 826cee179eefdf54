#pragma once
// The zip kit: adds the files of a folder that match a set of file masks to
// a zip archive.
//
// The archive is written when Save is called; until then nothing on disk
// changes. Entry names are the files' paths relative to the base folder,
// with '/' between folders: they never hold a drive, a leading '/' or a "."
// or ".." segment. Symbolic links are never followed.

#include "foundation/L_EnumSet.h"
#include "foundation/L_Exceptions.h"

#include <QString>
#include <QStringList>

typedef struct zip zip_t;

class EZipError : public Exception { using Exception::Exception; };

enum TPelkStoreOption { psoStripDrive, psoStripPath, psoRemoveDots, psoRecurse };
using TPelkStoreOptions = TEnumSet<TPelkStoreOption>;

// A mask that matches exactly the file name given, wildcard characters in
// it included.
QString LiteralFileMask(const QString& AFileName);

class TPelkZipKit {
public:
    TPelkZipKit();
    ~TPelkZipKit();
    TPelkZipKit(const TPelkZipKit&) = delete;
    TPelkZipKit& operator=(const TPelkZipKit&) = delete;

    // The archive's path. Setting it discards what was added and not saved.
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& AFileName);
    // The folder whose files Add looks at.
    QString BaseDirectory;
    // File masks ("*.qir", "project?.*") matched against the file's name:
    // a file is added when it matches a mask of Include and none of Exclude.
    QStringList Include;
    QStringList Exclude;
    // psoRecurse also looks in subfolders; psoStripPath stores the file's
    // name only. Drive and dot segments never reach an entry name, with or
    // without psoStripDrive and psoRemoveDots.
    TPelkStoreOptions PelkStoreOptions;

    // Adds the selected files (replacing entries of the same name) and
    // answers how many were added. Raises EZipError naming the archive and
    // the cause when the archive cannot be opened or a file not added; a
    // base folder that cannot be read adds nothing.
    int Add();
    // Writes the archive and closes it. Raises EZipError when it cannot be
    // written; the previous archive (if any) is then left as it was.
    void Save();
    // Empties Include and Exclude.
    void ClearSelection();

private:
    QStringList SelectedFiles() const;
    bool Matches(const QString& AName) const;
    void Open();
    void Discard();
    [[noreturn]] void Raise(const QString& ACause) const;

    QString FFileName;
    zip_t* FArchive = nullptr;
};

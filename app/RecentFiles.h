#pragma once
// The list of recently used project files, most recent first, kept in the
// settings store: in the user's or the program's part of the registry form,
// or in the INI form. Either way the values "File1", "File2", ... of the
// section "Recent" hold the entries in order, and one more value after the
// last holds the empty string as the end mark.
//
// File names are compared exactly: on Linux two names that differ in letter
// case are two files.

#include <QString>
#include <QStringList>

enum TStorageLocation { slUserRegistry, slGlobalRegistry, slInifile };

class TRecentFiles {
public:
    static inline const QString Section = QStringLiteral("Recent");

    // An empty list, then Load.
    TRecentFiles(TStorageLocation StorageLoc, int MaxRecentFiles);
    // Saves.
    ~TRecentFiles();
    TRecentFiles(const TRecentFiles&) = delete;
    TRecentFiles& operator=(const TRecentFiles&) = delete;

    // Reads the list: entries up to the first empty value, at most the
    // maximum. A store that cannot be read leaves the list empty.
    void Load();
    // Writes the entries and the end mark. Values after the end mark from an
    // earlier, longer list stay as they are. A store that cannot be written
    // keeps its old list; the failure goes to TellSettingsNotSaved (the
    // user is told once) and the program goes on. Never raises.
    void Save();

    // Puts AFilename in front (removing it where it stood), drops entries
    // beyond the maximum, then saves.
    void AddFile(const QString& AFilename);
    // Deletes the entry when AIndex is within the list; saved by the next
    // Save.
    void Remove(int AIndex);
    // The entry, or an empty string outside the list.
    QString GetFile(int AIndex) const;

    int Count() const { return int(FRecentFiles.size()); }
    int MaxRecentFiles() const { return FMaxRecentFiles; }
    const QStringList& Files() const { return FRecentFiles; }

private:
    TStorageLocation FStorageLocation;
    QStringList FRecentFiles;
    int FMaxRecentFiles;
};

#pragma once
// Lists the files and subfolders of one folder.

#include <QList>
#include <QString>
#include <QStringList>

struct TDirectoryFile {
    QString Name; // full path
    qint64 Size = 0;
};

class TDirectoryReader {
public:
    TDirectoryReader() = default;

    // Stores the folder (a '/' appended when missing) and reads it.
    void SetDirectory(const QString& ADir);
    const QString& Directory() const { return FDir; }
    // Reads the folder again. Hidden entries and special files are skipped; a
    // folder that cannot be read leaves both lists empty.
    void Refresh();

    // Every file with its size, in name order.
    QList<TDirectoryFile> Files() const { return FFiles; }
    // Files whose extension (".txt", from the last dot) equals AExt, letter
    // case ignored.
    QStringList FilesByExtension(const QString& AExt) const;
    // Files whose name begins with AStr (ASCII letter case ignored) and, when
    // AExt is not empty, whose extension equals AExt.
    QStringList FilesStartingWith(const QString& AStr, const QString& AExt) const;
    // Every subfolder, each ending in '/'.
    QStringList SubDirectories() const { return FDirectories; }

private:
    QList<TDirectoryFile> FFiles;
    QStringList FDirectories;
    QString FDir;
};

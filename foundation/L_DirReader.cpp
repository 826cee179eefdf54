/*
 * Keeps one folder's listing in memory. SetDirectory normalises the path and calls Refresh, which
 * rebuilds the file list (full path and size) and the subfolder list in one pass. The query
 * methods only filter the stored file list, so they show the folder as it was last read, and
 * Refresh is needed to see later changes. Extension tests take the text from the last dot of the
 * bare file name.
 */
#include "foundation/L_DirReader.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString ExtensionOf(const QString& AFileName)
{
    const QString name = QFileInfo(AFileName).fileName();
    // Only the file name is searched, so a dot in a folder name is ignored: "archive.tar.gz" gives
    // ".gz", and "README" gives an empty string.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.mid(dot) : QString();
}

bool SameExtension(const QString& AFileName, const QString& AExt)
{
    return ExtensionOf(AFileName).toLower() == AExt.toLower();
}

char AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char>(c - u'A' + u'a') : static_cast<char>(c);
}

bool StartsWithAsciiNoCase(const QString& AName, const QString& APrefix)
{
    if (AName.size() < APrefix.size())
        return false;
    for (qsizetype i = 0; i < APrefix.size(); ++i) {
        const char16_t a = AName.at(i).unicode();
        const char16_t b = APrefix.at(i).unicode();
        if (a == b)
            continue;
        // Two differing characters match only when both are ASCII and equal after lowering, so "a"
        // matches "A" while "é" never matches "É".
        if (a >= 128 || b >= 128 || AsciiLower(a) != AsciiLower(b))
            return false;
    }
    return true;
}

} // namespace

void TDirectoryReader::SetDirectory(const QString& ADir)
{
    FDir = ADir;
    if (!FDir.isEmpty() && !FDir.endsWith(QLatin1Char('/')))
        FDir += QLatin1Char('/');
    Refresh();
}

void TDirectoryReader::Refresh()
{
    FFiles.clear();
    FDirectories.clear();
    if (FDir.isEmpty())
        return;
    const QDir dir(FDir);
    if (!dir.exists() || !QFileInfo(FDir).isReadable())
        return;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            FDirectories.append(FDir + entry.fileName() + QLatin1Char('/'));
        else
            FFiles.append({FDir + entry.fileName(), entry.size()});
    }
}

QStringList TDirectoryReader::FilesByExtension(const QString& AExt) const
{
    QStringList result;
    for (const TDirectoryFile& file : FFiles)
        if (SameExtension(file.Name, AExt))
            result.append(file.Name);
    return result;
}

QStringList TDirectoryReader::FilesStartingWith(const QString& AStr, const QString& AExt) const
{
    QStringList result;
    for (const TDirectoryFile& file : FFiles) {
        if (!StartsWithAsciiNoCase(QFileInfo(file.Name).fileName(), AStr))
            continue;
        if (!AExt.isEmpty() && !SameExtension(file.Name, AExt))
            continue;
        result.append(file.Name);
    }
    return result;
}

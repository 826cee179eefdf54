/*
 * Finds a background file from the name a project stored. FindBackgroundFile first looks in the
 * folder the name gives, with relative folders taken under the project's folder. It then tries
 * each fallback folder, such as those BackgroundFallbackFolders lists. FindFileInFolder tries the
 * exact name, then any entry equal to it when case is ignored. Backslashes are read as slashes
 * throughout.
 */
#include "project/BackgroundFiles.h"

#include "model/Preferences.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString WithSlashes(const QString& AStored)
{
    QString S = AStored;
    S.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return S;
}

} // namespace

QString BackgroundFileNamePart(const QString& AStored)
{
    const QString S = WithSlashes(AStored);
    // Without a slash, lastIndexOf gives -1 and so the whole name is kept: "C:\plans\a.png" gives
    // "a.png", and "a.png" stays "a.png".
    return S.mid(S.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FindFileInFolder(const QString& AFolder, const QString& AName)
{
    // No folder is no place: never the process's current folder.
    if (AFolder.isEmpty() || AName.isEmpty() || AName == QLatin1String(".") || AName == QLatin1String(".."))
        return {};
    const QDir Dir(AFolder);
    const QFileInfo Exact(Dir.filePath(AName));
    if (Exact.isFile())
        return Exact.absoluteFilePath();
    if (!Dir.exists())
        return {};
    // Entries come sorted by name, so among names that differ only in case the first in that order
    // wins; "Plan.PNG" finds "plan.png".
    const QStringList Entries = Dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& E : Entries) {
        if (E.compare(AName, Qt::CaseInsensitive) == 0)
            return QFileInfo(Dir.filePath(E)).absoluteFilePath();
    }
    return {};
}

QString FindBackgroundFile(const QString& AStored, const QString& AProjectFolder, const QStringList& AFallbackFolders)
{
    const QString Name = BackgroundFileNamePart(AStored);
    if (Name.isEmpty())
        return {};
    const QString Path = WithSlashes(AStored);
    const int Slash = Path.lastIndexOf(QLatin1Char('/'));
    // A Windows drive path ("C:/plans") names no folder here.
    QString Folder = Slash < 0 ? QString() : (Slash == 0 ? QStringLiteral("/") : Path.left(Slash));
    const bool bDrive = Folder.size() >= 2 && Folder.at(1) == QLatin1Char(':') && Folder.at(0).isLetter();
    // A name without a folder, or with a relative one, is relative to the
    // project's folder; without a project it names no place of its own.
    if (!bDrive && !Path.startsWith(QLatin1Char('/'))) {
        const QString& Project = AProjectFolder;
        // With project "/p", "sub\a.png" is looked for in "/p/sub". With no project the folder
        // stays empty, which FindFileInFolder rejects.
        Folder = Project.isEmpty() ? QString() : (Folder.isEmpty() ? Project : QDir(Project).filePath(Folder));
    }
    // A drive path is tried only in the fallback folders: "C:\plans\a.png" searches each of them
    // for "a.png".
    if (!bDrive) {
        const QString Found = FindFileInFolder(Folder, Name);
        if (!Found.isEmpty())
            return Found;
    }
    for (const QString& F : AFallbackFolders) {
        if (F.isEmpty())
            continue;
        const QString Found = FindFileInFolder(F, Name);
        if (!Found.isEmpty())
            return Found;
    }
    return {};
}

QStringList BackgroundFallbackFolders(const QString& AProjectFolder, bool bPreferences)
{
    QStringList Folders;
    // The project's folder comes first, then the preferences' background folder when bPreferences
    // asks for it and preferences exist.
    if (!AProjectFolder.isEmpty())
        Folders << AProjectFolder;
    if (bPreferences && TPreferences::InstanceExists())
        Folders << TPreferences::GetInstance().BackgroundFolder();
    return Folders;
}

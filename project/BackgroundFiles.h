#pragma once
// Finding a background file (CAD drawing or picture) that a project names.
// Stored names may come from Windows ("C:\plans\plan.jpg"), and the file may
// have moved beside the project since; on Linux names differ by letter case.

#include <QString>
#include <QStringList>

#include <functional>

// Gives the open project's folder; empty while the project has no file. The
// project hands it to the backgrounds, which look for their files there.
using TProjectFolderResolver = std::function<QString()>;

// The file name part of a stored name, with "\" taken as a separator too.
QString BackgroundFileNamePart(const QString& AStored);

// The existing file in AFolder whose name is AName: the exact name first,
// then one that differs only in letter case; empty when there is none or
// AFolder is empty.
QString FindFileInFolder(const QString& AFolder, const QString& AName);

// The file a stored name stands for: the stored path itself (with "\" as a
// separator; a relative one, a bare name too, taken relative to the open
// project's folder AProjectFolder, and skipped without one), then each of
// AFallbackFolders under the stored file name; in each place the exact name
// first, then one differing only in letter case. Never the process's current
// folder. Empty when none exists. Empty folders in the list are skipped.
QString FindBackgroundFile(const QString& AStored, const QString& AProjectFolder,
                           const QStringList& AFallbackFolders);

// The folders where a background file is looked for when it is not at its
// stored path: the open project's folder (when there is one) and, with
// bPreferences, the background folder of the preferences.
QStringList BackgroundFallbackFolders(const QString& AProjectFolder, bool bPreferences);

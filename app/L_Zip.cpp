/*
 * Collects the files under BaseDirectory whose names pass the Include and Exclude masks and adds
 * them to a libzip archive, which the first Add opens. Entries are only staged in FArchive: Save
 * commits them with zip_close, while Discard drops them and leaves the file untouched. SetFileName
 * and the destructor also call Discard. Failures from libzip become EZipError through Raise,
 * naming the archive.
 */
#include "app/L_Zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

namespace {

// Turns a zip_open error code into its text; the zip_error_t is finished afterwards to free the
// string it built.
QString LibzipErrorText(int ACode)
{
    zip_error_t error;
    zip_error_init_with_code(&error, ACode);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

bool MaskMatches(const QString& AMask, const QString& AName)
{
    // "*.*" is every file, those without an extension included.
    const QString mask = AMask == QLatin1String("*.*") ? QStringLiteral("*") : AMask;
    // The wildcard pattern is anchored, so the mask must match the whole name; for example,
    // "*.qir" matches "a.qir" but not "a.qir.bak".
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask));
    return re.match(AName).hasMatch();
}

} // namespace

// Puts each '*', '?' and '[' in brackets so that it matches only itself; for example, "a*b" gives
// "a[*]b".
QString LiteralFileMask(const QString& AFileName)
{
    QString mask;
    for (const QChar c : AFileName) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            mask += QLatin1Char('[') + c + QLatin1Char(']');
        else
            mask += c;
    }
    return mask;
}

TPelkZipKit::TPelkZipKit() = default;

TPelkZipKit::~TPelkZipKit()
{
    Discard();
}

void TPelkZipKit::SetFileName(const QString& AFileName)
{
    Discard();
    FFileName = AFileName;
}

void TPelkZipKit::ClearSelection()
{
    Include.clear();
    Exclude.clear();
}

bool TPelkZipKit::Matches(const QString& AName) const
{
    const auto any = [&AName](const QStringList& AMasks) {
        for (const QString& mask : AMasks)
            if (MaskMatches(mask, AName))
                return true;
        return false;
    };
    // An empty Include matches nothing, so no file is selected until a mask is given.
    return any(Include) && !any(Exclude);
}

QStringList TPelkZipKit::SelectedFiles() const
{
    QStringList result;
    const QDir base(BaseDirectory);
    if (BaseDirectory.isEmpty() || !base.exists())
        return result;
    // Lists files only, hidden ones included and symbolic links skipped; it goes into subfolders
    // only with psoRecurse.
    QDirIterator it(base.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    PelkStoreOptions.Contains(psoRecurse) ? QDirIterator::Subdirectories
                                                          : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        // Masks are tested on the bare file name, while the path relative to the base is kept.
        // Sorting gives a stable order of entries.
        if (Matches(it.fileName()))
            result.append(base.relativeFilePath(path));
    }
    result.sort();
    return result;
}

void TPelkZipKit::Raise(const QString& ACause) const
{
    throw EZipError(QStringLiteral("Kunde inte skapa arkivet \"%1\": %2").arg(FFileName, ACause));
}

void TPelkZipKit::Open()
{
    if (FArchive)
        return;
    if (FFileName.isEmpty())
        Raise(QStringLiteral("inget filnamn"));
    int code = 0;
    // ZIP_CREATE extends an existing archive or starts a new one when the file is missing.
    FArchive = zip_open(QFile::encodeName(FFileName).constData(), ZIP_CREATE, &code);
    if (!FArchive)
        Raise(LibzipErrorText(code));
}

void TPelkZipKit::Discard()
{
    if (FArchive)
        zip_discard(FArchive);
    FArchive = nullptr;
}

int TPelkZipKit::Add()
{
    const QStringList files = SelectedFiles();
    if (files.isEmpty())
        return 0;
    Open();
    const QDir base(BaseDirectory);
    for (const QString& relative : files) {
        const QString entry = PelkStoreOptions.Contains(psoStripPath) ? QFileInfo(relative).fileName() : relative;
        const QString path = base.absoluteFilePath(relative);
        // libzip reads the file's contents when Save closes the archive, not here.
        zip_source_t* source = zip_source_file(FArchive, QFile::encodeName(path).constData(), 0, -1);
        if (!source)
            Raise(QStringLiteral("%1: %2").arg(path, QString::fromUtf8(zip_strerror(FArchive))));
        // On success the archive owns the source; on failure it is freed here before raising.
        if (zip_file_add(FArchive, entry.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            Raise(QStringLiteral("%1: %2").arg(path, QString::fromUtf8(zip_strerror(FArchive))));
        }
    }
    return int(files.size());
}

void TPelkZipKit::Save()
{
    if (!FArchive)
        return;
    // zip_close frees the archive only on success. On failure the cause is read first, while the
    // handle is still valid, and only then is the handle discarded.
    if (zip_close(FArchive) != 0) {
        const QString cause = QString::fromUtf8(zip_strerror(FArchive));
        Discard();
        Raise(cause);
    }
    FArchive = nullptr;
}

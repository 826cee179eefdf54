/*
 * Holds the program's identity globals and fills them at process start: a static object first sets
 * defaults from the program file's name and the local user and host names, then calls
 * InitProductConstants, and clears every global at process end. GetVersionString builds its text
 * from the version globals.
 */
#include "foundation/L_ProgramInfo.h"

#include "foundation/QIRConst.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>
#include <vector>

QString ProgramName;
QString ProgramAbbreviation;
QString ProgramTitle;
QString VersionPrefix;
QString VersionMajor;
QString VersionMinor;
QString VersionRevision;
QString UserName;
QString ComputerName;

namespace {

constexpr qsizetype NameLength = 45;

QString CutName(const char* AName)
{
    QString name = QString::fromLocal8Bit(AName);
    const qsizetype nul = name.indexOf(QChar(0));
    if (nul >= 0)
        name.truncate(nul);
    // Cut to NameLength (45) characters.
    return name.left(NameLength);
}

QString ProgramBaseName()
{
    // Without an application object applicationFilePath cannot be used, so the name comes from the
    // /proc/self/exe link; when that cannot be resolved the path is empty and so is the name.
    const QString path = QCoreApplication::instance() != nullptr
                             ? QCoreApplication::applicationFilePath()
                             : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QString name = QFileInfo(path).fileName();
    // Only the last suffix goes, and a leading dot is kept: "app.bin.exe" gives "app.bin", ".tool"
    // stays ".tool".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

// Process start: the defaults, then the product values; process end clears.
struct TProgramInfoInit {
    // The globals above come earlier in this same file, so they are constructed before this object
    // runs.
    TProgramInfoInit()
    {
        SetProgramInfoDefaults();
        InitProductConstants();
    }
    ~TProgramInfoInit() { ClearProgramInfo(); }
} ProgramInfoInit;

} // namespace

QString GetLocalUserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr
        || result->pw_name == nullptr)
        return QStringLiteral("Unknown");
    return CutName(result->pw_name);
}

QString GetLocalComputerName()
{
    char buffer[256] = {};
    // The buffer is zeroed and its last byte is kept out of the call, so the name stays
    // NUL-terminated even when it is cut short.
    if (gethostname(buffer, sizeof(buffer) - 1) != 0)
        return QStringLiteral("Unknown");
    return CutName(buffer);
}

QString GetVersionString(bool bMinor, bool bRevision, bool bPrefix)
{
    QString result = VersionMajor;
    if (bPrefix)
        result.prepend(VersionPrefix);
    if (!bMinor)
        return result;
    if (!VersionMinor.isEmpty())
        result += QLatin1Char('.') + VersionMinor;
    if (!bRevision)
        return result;
    // With prefix "X", major "3", minor "2" and all flags set, revision "0" gives "X3.2" and
    // revision "7" gives "X3.2 rev 7".
    if (!VersionRevision.isEmpty() && VersionRevision != QLatin1String("0"))
        result += QStringLiteral(" rev ") + VersionRevision;
    return result;
}

void SetProgramInfoDefaults()
{
    ProgramName = ProgramBaseName();
    ProgramAbbreviation = ProgramName;
    ProgramTitle = ProgramName;
    VersionPrefix = QStringLiteral("X");
    VersionMajor = QStringLiteral("0");
    VersionMinor = QStringLiteral("1");
    VersionRevision.clear();
    UserName = GetLocalUserName();
    ComputerName = GetLocalComputerName();
}

void ClearProgramInfo()
{
    for (QString* s : {&ProgramName, &ProgramAbbreviation, &ProgramTitle, &VersionPrefix, &VersionMajor,
                       &VersionMinor, &VersionRevision, &UserName, &ComputerName})
        s->clear();
}

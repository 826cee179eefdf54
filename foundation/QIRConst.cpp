/*
 * Fills the program identity globals of L_ProgramInfo with the product's values, defines the
 * project file extension and the help file path, and maps element type codes to display names.
 */
#include "foundation/QIRConst.h"

#include "foundation/L_FileUtils.h"
#include "foundation/L_ProgramInfo.h"

QString ProjectFileExtension;
QString HelpFileName;

void InitProductConstants()
{
    ProgramName = QStringLiteral("Quirnhollow");
    ProgramAbbreviation = QStringLiteral("QIR");
    ProgramTitle = QStringLiteral("Quirnhollow");
    VersionPrefix = QStringLiteral("V");
    VersionMajor = QStringLiteral("2026");
    // The minor version and the revision are set empty rather than keeping any earlier value.
    VersionMinor.clear();
    VersionRevision.clear();
    ProjectFileExtension = QStringLiteral(".qir");
    HelpFileName = GetProgramFolder() + QStringLiteral("QIR.CHM");
}

QString ElementTypeName(int ACode)
{
    switch (ACode) {
    case 100:
        return QStringLiteral("Mått");
    case 200:
        return QStringLiteral("Anställd");
    case 300:
        return QStringLiteral("Arbetsyta");
    case 400:
        return QStringLiteral("Source");
    case 500:
        return QStringLiteral("Barriär");
    default:
        return QStringLiteral("unknown");
    }
}

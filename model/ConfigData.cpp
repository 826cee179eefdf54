#include "model/ConfigData.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_INI.h"

#include <algorithm>
#include <utility>

namespace {

const QString InfoSection = QStringLiteral("ProjectInfoFields");
const QString HeaderSection = QStringLiteral("PrintHeaders");
const QString LogoSection = QStringLiteral("Logo");
const QString CountSuffix = QStringLiteral("Count");

// The keys APrefix + n of the section with First <= n < First + ACount.
qint32 KeysInRange(TRegIniFiles& Store, const QString& ASection, const QString& APrefix, int First, qint32 ACount)
{
    qint32 Keys = 0;
    for (const QString& Key : Store.ReadSection(ASection)) {
        if (!Key.startsWith(APrefix, Qt::CaseInsensitive))
            continue;
        bool Ok = false;
        const qint64 N = Key.mid(APrefix.size()).toLongLong(&Ok);
        if (Ok && N >= First && N - First < ACount)
            ++Keys;
    }
    return Keys;
}

// Reads the list APrefix + First, APrefix + First + 1, ...: as many lines as
// its count key says, but never more than there are keys of the list (a
// count larger than the keys present reads the keys present), or, without a
// count, up to the first empty value.
void ReadList(TRegIniFiles& Store, const QString& ASection, const QString& APrefix, int First, QStringList& AList)
{
    const QString CountKey = APrefix + CountSuffix;
    const qint32 Count = Store.ReadInteger(ASection, CountKey, -1);
    if (Count >= 0) {
        const qint32 N = KeysInRange(Store, ASection, APrefix, First, Count);
        for (qint32 I = 0; I < N; ++I)
            AList.append(Store.ReadString(ASection, APrefix + QString::number(First + I), QString()));
        return;
    }
    for (qint64 I = First;; ++I) {
        const QString Value = Store.ReadString(ASection, APrefix + QString::number(I), QString());
        if (Value.isEmpty())
            break;
        AList.append(Value);
    }
}

void WriteList(TRegIniFiles& Store, const QString& ASection, const QString& APrefix, int First,
               const QStringList& AList)
{
    for (qsizetype I = 0; I < AList.size(); ++I)
        Store.WriteString(ASection, APrefix + QString::number(First + I), AList[I]);
    // The empty value ends the list for readers that know no count.
    Store.WriteString(ASection, APrefix + QString::number(First + AList.size()), QString());
    Store.WriteInteger(ASection, APrefix + CountSuffix, qint32(AList.size()));
}

// Never freed by a static destructor: the save at process end must run
// while Qt is whole.
TConfigFile* Instance = nullptr;

} // namespace

TConfigFile::TConfigFile()
    : FMeta({QStringLiteral("Plats=xxxx"), QString::fromUtf8("Mätningsdatum=xxxx"), QStringLiteral("Projekt nr.=xxxx"),
             QStringLiteral("Ansvarig=xxxx")})
{
    Load();
}

TConfigFile::~TConfigFile()
{
    try {
        Save();
    } catch (const std::exception& E) {
        TellSettingsNotSaved(E);
    }
}

void TConfigFile::Load()
{
    TRegistryFiles Store;
    if (Store.SectionExists(InfoSection))
        FMeta.clear();
    ReadList(Store, InfoSection, QStringLiteral("InfoField"), 0, FMeta);
    ReadList(Store, HeaderSection, QStringLiteral("Left"), 1, FHeaderLeft);
    ReadList(Store, HeaderSection, QStringLiteral("Right"), 1, FHeaderRight);
    FLogo = Store.ReadString(LogoSection, QStringLiteral("File"), QString());
}

void TConfigFile::Save()
{
    TRegistryFiles Store;
    // Saved once, however many lines the lists have.
    Store.BeginUpdate();
    WriteList(Store, InfoSection, QStringLiteral("InfoField"), 0, FMeta);
    WriteList(Store, HeaderSection, QStringLiteral("Left"), 1, FHeaderLeft);
    WriteList(Store, HeaderSection, QStringLiteral("Right"), 1, FHeaderRight);
    Store.WriteString(LogoSection, QStringLiteral("File"), FLogo);
    Store.EndUpdate();
}

TConfigFile& ConfigFile()
{
    if (Instance == nullptr) {
        Instance = new TConfigFile;
        RunAtProcessEnd(ReleaseConfigFile);
    }
    return *Instance;
}

void ReleaseConfigFile()
{
    // The destructor saves and swallows a failure.
    delete std::exchange(Instance, nullptr);
}

#include "app/RecentFiles.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_INI.h"

#include <memory>

namespace {

QString ValueName(int AIndex)
{
    return QStringLiteral("File%1").arg(AIndex);
}

// The store of a location, and which of its parts is meant.
struct TStore {
    std::unique_ptr<TRegIniFiles> Files;
    TWelkeIniFile Part = wifU;
};

TStore OpenStore(TStorageLocation ALocation)
{
    TStore store;
    switch (ALocation) {
    case slUserRegistry:
        store.Files = std::make_unique<TRegistryFiles>();
        store.Part = wifU;
        break;
    case slGlobalRegistry:
        store.Files = std::make_unique<TRegistryFiles>();
        store.Part = wifP;
        break;
    case slInifile:
        store.Files = std::make_unique<TIniFiles>();
        store.Part = wifUP;
        break;
    }
    return store;
}

} // namespace

TRecentFiles::TRecentFiles(TStorageLocation StorageLoc, int MaxRecentFiles)
    : FStorageLocation(StorageLoc), FMaxRecentFiles(qMax(0, MaxRecentFiles))
{
    Load();
}

TRecentFiles::~TRecentFiles()
{
    Save();
}

void TRecentFiles::Load()
{
    FRecentFiles.clear();
    try {
        TStore store = OpenStore(FStorageLocation);
        for (int i = 1; i <= FMaxRecentFiles; ++i) {
            const QString name = store.Files->ReadString(Section, ValueName(i), QString(), store.Part);
            if (name.isEmpty())
                break;
            FRecentFiles << name;
        }
    } catch (const Exception&) {
        // What was read before the store failed is kept.
    }
}

void TRecentFiles::Save()
{
    try {
        TStore store = OpenStore(FStorageLocation);
        // With wifUP the INI form writes the user part, the program part
        // when the user part refuses.
        store.Files->BeginUpdate();
        try {
            for (int i = 0; i < FRecentFiles.size(); ++i)
                store.Files->WriteString(Section, ValueName(i + 1), store.Part, FRecentFiles[i]);
            store.Files->WriteString(Section, ValueName(int(FRecentFiles.size()) + 1), store.Part, QString());
        } catch (...) {
            store.Files->EndUpdate();
            throw;
        }
        store.Files->EndUpdate();
    } catch (const Exception& E) {
        // The list stays in memory for this run; the user is told once.
        TellSettingsNotSaved(E);
    }
}

void TRecentFiles::AddFile(const QString& AFilename)
{
    if (AFilename.isEmpty())
        return; // an empty value would end the stored list
    FRecentFiles.removeAll(AFilename);
    FRecentFiles.prepend(AFilename);
    while (FRecentFiles.size() > FMaxRecentFiles)
        FRecentFiles.removeLast();
    Save();
}

void TRecentFiles::Remove(int AIndex)
{
    if (AIndex >= 0 && AIndex < FRecentFiles.size())
        FRecentFiles.removeAt(AIndex);
}

QString TRecentFiles::GetFile(int AIndex) const
{
    return AIndex >= 0 && AIndex < FRecentFiles.size() ? FRecentFiles[AIndex] : QString();
}

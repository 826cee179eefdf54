#pragma once
// The report texts that outlive projects: the default project information
// fields, the lines of the left and right print headers and the logo file.
// Kept in sections "ProjectInfoFields", "PrintHeaders" and "Logo" of the
// registry form of the settings store.
//
// Each list is stored as numbered keys ending with an empty value, and with
// its line count, so that an empty line inside a list survives; a list
// stored without a count ends at its first empty value.

#include <QString>
#include <QStringList>

class TConfigFile {
public:
    // The four default information fields, empty headers and logo, then Load.
    TConfigFile();
    // Saves; a failure to save goes to TellSettingsNotSaved.
    ~TConfigFile();
    TConfigFile(const TConfigFile&) = delete;
    TConfigFile& operator=(const TConfigFile&) = delete;

    void Load();
    void Save();

    // Lines name=value.
    QStringList& MetaInfo() { return FMeta; }
    QStringList& HeaderLeft() { return FHeaderLeft; }
    QStringList& HeaderRight() { return FHeaderRight; }
    const QString& LogoFile() const { return FLogo; }
    void SetLogoFile(const QString& Value) { FLogo = Value; }

private:
    QStringList FMeta;
    QStringList FHeaderLeft;
    QStringList FHeaderRight;
    QString FLogo;
};

// The process-wide report texts, created and read on first use; saved and
// freed at process end (RunAtProcessEnd), or earlier by ReleaseConfigFile.
TConfigFile& ConfigFile();
// Saves and frees the report texts when they exist; a failure to save is
// swallowed.
void ReleaseConfigFile();

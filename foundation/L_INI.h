#pragma once
// The settings store: a user part, private to the signed-in user, and a
// program part shared by every user of the installation. Reads with wifUP
// take the user part when it has the key, else the program part; writes go
// to the user part (to the program part when the user part refuses; when that
// fails too, the error tells both causes).
//
// The registry form keeps both parts as settings files of the organisation
// "Pelk" and the application ProgramName: the user part in the user's config
// folder ($XDG_CONFIG_HOME, ~/.config), the program part in the system config
// folder (the first of $XDG_CONFIG_DIRS, /etc/xdg). The INI form keeps them
// in ProgramName + ".INI" beside the program and in the user settings folder.
// Sections and keys are found without regard to letter case. A part that
// cannot be written is read-only: writing to it raises.

#include "foundation/L_Exceptions.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

enum TWelkeIniFile { wifU, wifP, wifUP };

class EIniFileException : public Exception { using Exception::Exception; };
class ERegistryException : public Exception { using Exception::Exception; };

class TIniText;

// One part: a settings file in the INI form that users of the form know. A
// line whose first non-blank character is ";" or "#" is a comment; a value
// is everything after the first "=" of its line, trimmed (";" included);
// sections and keys are found without regard to letter case, the first of
// several of the same name counting. A write changes its own line only (or
// adds one to its section, or a new section at the end): every other line,
// comments, blank lines, order, unknown keys and the case of names stay byte
// for byte. A write that changes no value leaves the file untouched.
//
// A value that cannot stand bare (line breaks, blanks at either end,
// backslashes) is written in double quotes with backslash escapes ("\\",
// "\"", "\n", "\t", "\xHH"), as earlier versions wrote values with ";", ","
// or "=". A quoted value loses its quotes; the escapes inside are decoded
// when it is in that form (every backslash begins an escape, every double
// quote inside is escaped), any other stands as typed. A bare value stands
// as typed ("D:\temp\new.csv"), unless it is one that Qt's INI files of
// earlier versions wrote with escapes: it escapes a backslash or a double
// quote ("C:\\data") and every backslash in it begins an escape. "%XX" and
// "%UXXXX" in names are decoded ("[%General]" is the section "General"), a
// bare "@Invalid()" reads as empty and "@@" as "@". A section without keys
// counts as missing. Names and values are UTF-8; one whose bytes are no
// valid UTF-8 is read as Windows-1252, as older Windows programs wrote
// their settings files. What is written is UTF-8.
//
// Reading never writes. Saves go to a new file put in place of the old one
// (TAtomicFileStream), one process at a time (a lock file beside the file
// while it is saved), and are read back: a file that did not arrive whole is
// replaced by what it held before.
class TSettingsFile {
public:
    enum TKind { skIni, skRegistry };
    TSettingsFile(const QString& AFileName, TKind AKind);
    ~TSettingsFile();
    TSettingsFile(const TSettingsFile&) = delete;
    TSettingsFile& operator=(const TSettingsFile&) = delete;

    const QString& FileName() const { return FFileName; }
    // Whether the file can be written (or created) now; writes nothing.
    bool CanWrite() const;

    bool ValueExists(const QString& ASection, const QString& AIdent) const;
    QString ReadString(const QString& ASection, const QString& AIdent, const QString& ADefault) const;
    qint32 ReadInteger(const QString& ASection, const QString& AIdent, qint32 ADefault) const;
    // Idents of the section, sorted without regard to case.
    QStringList ReadSection(const QString& ASection) const;
    bool SectionExists(const QString& ASection) const;

    // Each write is saved at once; a failure raises EIniFileException or
    // ERegistryException naming the file (or folder) and the cause, and
    // leaves the file as it was. Lines that are neither section, key,
    // comment nor blank are kept as they are and otherwise ignored.
    void WriteString(const QString& ASection, const QString& AIdent, const QString& AValue);
    void DeleteKey(const QString& ASection, const QString& AIdent);
    void EraseSection(const QString& ASection);

    // Writes between BeginUpdate and the matching EndUpdate are kept and
    // saved once, at EndUpdate, which raises as a write does. A write that
    // the file cannot take (it cannot be written at all) still raises at
    // once. Calls nest.
    void BeginUpdate() { ++FUpdateDepth; }
    void EndUpdate();

private:
    // One change of the file, kept to be made again on the file as it is on
    // disk when it is saved (others may have changed it meanwhile).
    struct TChange {
        enum TKind { ckWrite, ckDelete, ckErase } Kind;
        QString Section, Ident, Value;
    };
    // Follows the file on disk: read again when it was replaced or changed
    // since it was last read.
    void Refresh() const;
    void Change(const TChange& AChange, const QString& AWhat);
    void Save(const QString& AWhat);
    // Raises the error of a write of AWhat, with ACause or, when that is
    // empty, what keeps the file from being written.
    [[noreturn]] void RaiseWriteError(const QString& AWhat, const QString& ACause = QString()) const;
    // Ready for a write: the file can be written.
    void PrepareWrite(const QString& AWhat);

    QString FFileName;
    TKind FKind;
    mutable std::unique_ptr<TIniText> FText; // what was read, with the changes made
    mutable QByteArray FStamp;            // the file on disk when FText was read
    std::vector<TChange> FChanges;        // not yet saved (inside an update)
    int FUpdateDepth = 0;
    QString FPendingWhat; // the first unsaved change, for the message
};

class TRegIniFiles {
public:
    TRegIniFiles(const TRegIniFiles&) = delete;
    TRegIniFiles& operator=(const TRegIniFiles&) = delete;
    virtual ~TRegIniFiles() = default;

    QString ReadString(const QString& Sectie, const QString& Ident, const QString& Default, TWelkeIniFile Welke = wifUP);
    qint32 ReadInteger(const QString& Sectie, const QString& Ident, qint32 Default, TWelkeIniFile Welke = wifUP);
    bool ReadBool(const QString& Sectie, const QString& Ident, bool Default, TWelkeIniFile Welke = wifUP);
    // A new sorted list of the idents of the section (both parts, without
    // duplicates, for wifUP).
    QStringList ReadSection(const QString& Sectie, TWelkeIniFile Welke = wifUP);
    bool SectionExists(const QString& Sectie, TWelkeIniFile Welke = wifUP);
    void DeleteKey(const QString& Sectie, const QString& Ident, TWelkeIniFile Welke = wifUP);

    void WriteString(const QString& Sectie, const QString& Ident, TWelkeIniFile Welke, const QString& Waarde);
    void WriteInteger(const QString& Sectie, const QString& Ident, TWelkeIniFile Welke, qint32 Waarde);
    void WriteBool(const QString& Sectie, const QString& Ident, TWelkeIniFile Welke, bool Waarde);
    void WriteString(const QString& Sectie, const QString& Ident, const QString& Waarde)
    {
        WriteString(Sectie, Ident, wifUP, Waarde);
    }
    void WriteInteger(const QString& Sectie, const QString& Ident, qint32 Waarde)
    {
        WriteInteger(Sectie, Ident, wifUP, Waarde);
    }
    void WriteBool(const QString& Sectie, const QString& Ident, bool Waarde) { WriteBool(Sectie, Ident, wifUP, Waarde); }

    // Writes to either part between BeginUpdate and EndUpdate are saved once
    // per part, at EndUpdate (see TSettingsFile::BeginUpdate).
    void BeginUpdate();
    void EndUpdate();

    // The two parts; UserIni may be the same object as ProgIni.
    std::shared_ptr<TSettingsFile> UserIni;
    std::shared_ptr<TSettingsFile> ProgIni;

protected:
    TRegIniFiles() = default;

private:
    TSettingsFile& ReadPart(const QString& Sectie, const QString& Ident, TWelkeIniFile Welke);
};

// Both parts in INI files: ProgramName + ".INI" in the program folder (read
// only when it cannot be written) and in the user settings folder (the
// program part when that cannot be written). Raises EInvalidOp
// "Unable create ini file : " + path when neither can be written.
class TIniFiles : public TRegIniFiles {
public:
    TIniFiles();
};

// Both parts in the settings files of "Pelk" / ProgramName.
class TRegistryFiles : public TRegIniFiles {
public:
    TRegistryFiles();
};

// One section of the user part of the registry form.
class TRegistrySection {
public:
    explicit TRegistrySection(const QString& ASection);

    QString ReadString(const QString& Ident, const QString& Default);
    qint32 ReadInteger(const QString& Ident, qint32 Default);
    double ReadFloat(const QString& Ident, double Default);
    // Stored as an Integer; any value other than 0 is true.
    bool ReadBool(const QString& Ident, bool Default);
    void WriteString(const QString& Ident, const QString& Value);
    void WriteInteger(const QString& Ident, qint32 Value);
    void WriteFloat(const QString& Ident, double Value);
    void WriteBool(const QString& Ident, bool Value);
    bool ValueExists(const QString& Ident);
    // Deletes the value when it exists; otherwise nothing.
    void DeleteKey(const QString& Ident);

private:
    std::unique_ptr<TSettingsFile> FReg;
    QString FSection;
};

// Settings that cannot be saved while the program goes on without them (the
// recent files, a window's placement, the preferences saved at the end): the
// writer hands the failure to TellSettingsNotSaved instead of raising it or
// dropping it. Every failure goes to the log (stderr); the first one of the
// run is also told to the user through the notice, naming the file and the
// cause. The program installs a notice that shows a message box; the store
// itself never shows anything.
using TSettingsNotice = std::function<void(const QString& AText)>;
// Installs ANotice (empty: the log alone) and returns the one installed
// before. The next failure is told again.
TSettingsNotice SetSettingsNotice(TSettingsNotice ANotice);
// Tells of a write that could not be saved. Never raises; call it from a
// catch, a destructor or an event handler alike.
void TellSettingsNotSaved(const std::exception& AFailure) noexcept;

// Runs ARoutine once at process end while Qt is still whole: when the
// application object is destroyed, or, in a program without one, at exit
// before the statics made so far are destroyed. Settings saved at process
// end register their save here: a static destructor runs after Qt's own
// statics are gone, and the settings files can no longer be written then.
// ARoutine must not throw.
void RunAtProcessEnd(void (*ARoutine)());

// Where the registry form keeps its parts.
QString RegistryUserFileName();
QString RegistryProgramFileName();

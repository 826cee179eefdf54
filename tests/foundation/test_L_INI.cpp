#include "foundation/L_FileUtils.h"
#include "foundation/L_INI.h"
#include "foundation/L_ProgramInfo.h"
#include "tests/foundation/file_limit_test_support.h"
#include "tests/foundation/settings_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <iterator>
#include <memory>

#include <sys/stat.h>

namespace {

// Every store made in a test finds its files in fresh config folders.
class Settings : public FreshSettingsStore {
protected:
    // A folder below a plain file: nothing can be created there.
    QString Blocked(const QTemporaryDir& ADir)
    {
        QFile file(ADir.filePath("plain"));
        file.open(QIODevice::WriteOnly);
        return ADir.filePath("plain/below");
    }
};

} // namespace

TEST_F(Settings, RegistryPartsLiveInTheConfigFolders)
{
    TRegistryFiles store;
    store.WriteString("Preferences", "Colour", wifU, "red");
    store.WriteString("Preferences", "Colour", wifP, "blue");
    EXPECT_EQ(store.UserIni->FileName(), user.path() + "/Pelk/Quirnhollow.conf");
    EXPECT_EQ(store.ProgIni->FileName(), system.path() + "/Pelk/Quirnhollow.conf");
    EXPECT_TRUE(QFileInfo(store.UserIni->FileName()).isFile());
    EXPECT_TRUE(QFileInfo(store.ProgIni->FileName()).isFile());
}

TEST_F(Settings, ReadsIgnoreLetterCaseAndFallBackToTheProgramPart)
{
    {
        TRegistryFiles store;
        store.WriteString("Preferences", "Colour", "red");
        store.WriteString("Preferences", "Both", wifP, "program");
        store.WriteString("Preferences", "Both", wifU, "user");
        store.WriteInteger("Preferences", "OnlyProgram", wifP, 17);
        store.WriteString("preferences", "COLOUR", "green");
    }
    TRegistryFiles store;
    struct Case {
        const char* section;
        const char* ident;
        TWelkeIniFile where;
        const char* expected;
    };
    const Case cases[] = {
        {"Preferences", "colour", wifUP, "green"}, {"PREFERENCES", "Colour", wifU, "green"},
        {"Preferences", "colour", wifP, "-"},      {"Preferences", "both", wifUP, "user"},
        {"Preferences", "Both", wifP, "program"},  {"Preferences", "onlyprogram", wifUP, "17"},
        {"Preferences", "OnlyProgram", wifU, "-"}, {"Missing", "Colour", wifUP, "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store.ReadString(c.section, c.ident, "-", c.where), c.expected) << c.section << "/" << c.ident;
    EXPECT_EQ(store.ReadInteger("Preferences", "ONLYPROGRAM", 0), 17);
    EXPECT_EQ(store.ReadSection("Preferences", wifU), (QStringList{"Both", "Colour"}));
}

TEST_F(Settings, SectionsMergeAndExistInEitherPart)
{
    TRegistryFiles store;
    store.WriteString("List", "A", wifU, "1");
    store.WriteString("List", "B", wifU, "2");
    store.WriteString("List", "b", wifP, "3");
    store.WriteString("List", "C", wifP, "4");
    store.WriteString("ProgramOnly", "X", wifP, "5");
    EXPECT_EQ(store.ReadSection("list"), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(store.ReadSection("List", wifP), (QStringList{"b", "C"}));
    EXPECT_TRUE(store.SectionExists("programonly"));
    EXPECT_FALSE(store.SectionExists("ProgramOnly", wifU));
    EXPECT_FALSE(store.SectionExists("Nothing"));

    store.DeleteKey("List", "b");
    EXPECT_EQ(store.ReadSection("List", wifU), QStringList{"A"});
    EXPECT_EQ(store.ReadSection("List", wifP), (QStringList{"b", "C"}));
    store.DeleteKey("ProgramOnly", "x");
    EXPECT_FALSE(store.SectionExists("ProgramOnly"));
    store.DeleteKey("Nothing", "x");
}

TEST_F(Settings, UnwritablePartsRaiseAndUserWritesFallBack)
{
    qputenv("XDG_CONFIG_DIRS", Blocked(system).toLocal8Bit());
    {
        TRegistryFiles store;
        EXPECT_THROW(store.WriteString("S", "K", wifP, "v"), ERegistryException);
        store.WriteString("S", "K", "v");
        EXPECT_EQ(store.ReadString("S", "K", "-", wifU), "v");
        EXPECT_EQ(store.ReadString("S", "Missing", "-"), "-");
    }
    qputenv("XDG_CONFIG_HOME", Blocked(user).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit());
    TRegistryFiles store;
    store.WriteString("S", "K", "to program");
    EXPECT_EQ(store.ReadString("S", "K", "-", wifP), "to program");
    EXPECT_THROW(store.WriteString("S", "K", wifU, "v"), ERegistryException);
}

TEST_F(Settings, TypedValues)
{
    TRegistryFiles store;
    store.WriteBool("T", "Flag", true);
    store.WriteString("T", "Five", "5");
    store.WriteString("T", "Hex", "$FF");
    store.WriteString("T", "Text", "abc");
    store.WriteString("T", "Commas", "a,b");
    EXPECT_TRUE(store.ReadBool("T", "Flag", false));
    EXPECT_TRUE(store.ReadBool("T", "Five", false));
    EXPECT_EQ(store.ReadInteger("T", "Hex", 0), 255);
    EXPECT_EQ(store.ReadInteger("T", "Text", -1), -1);
    EXPECT_FALSE(store.ReadBool("T", "Missing", false));
    EXPECT_EQ(store.ReadString("T", "Commas", ""), "a,b");

    TRegistrySection section("TfrmTest");
    section.WriteInteger("Stored", 5);
    section.WriteFloat("Scale", 0.1);
    section.WriteBool("Maximized", false);
    EXPECT_TRUE(section.ReadBool("stored", false));
    EXPECT_FALSE(section.ReadBool("Maximized", true));
    EXPECT_EQ(section.ReadFloat("Scale", 0), 0.1);
    EXPECT_EQ(section.ReadFloat("Missing", 2.5), 2.5);
    EXPECT_TRUE(section.ValueExists("SCALE"));
    section.DeleteKey("Missing");
    section.DeleteKey("scale");
    EXPECT_FALSE(section.ValueExists("Scale"));
    EXPECT_EQ(store.ReadInteger("TfrmTest", "Stored", 0, wifU), 5);
}

TEST_F(Settings, IniFilesBesideTheProgramAndInTheUserFolder)
{
    const QString programIni = GetProgramFolder() + ProgramName + ".INI";
    {
        TIniFiles store;
        EXPECT_EQ(store.ProgIni->FileName(), programIni);
        EXPECT_EQ(store.UserIni->FileName(), user.path() + "/test_foundation/Quirnhollow.INI");
        // Learning that both can be written writes nothing.
        EXPECT_FALSE(QFileInfo::exists(programIni));
        EXPECT_FALSE(QFileInfo::exists(store.UserIni->FileName()));
        store.WriteString("Monitor", "MonitorFile", "m.txt");
        EXPECT_EQ(store.ReadString("monitor", "monitorfile", "", wifU), "m.txt");
        EXPECT_EQ(store.ReadString("Monitor", "MonitorFile", "-", wifP), "-");
    }
    qputenv("XDG_CONFIG_HOME", Blocked(user).toLocal8Bit());
    {
        TIniFiles store;
        EXPECT_EQ(store.UserIni, store.ProgIni);
        store.WriteString("Monitor", "MonitorFile", "p.txt");
        EXPECT_EQ(store.ReadString("Monitor", "MonitorFile", "-", wifP), "p.txt");
    }
    QFile::remove(programIni);
}

// A damaged user file is read as far as it goes; the next write succeeds and
// keeps the damaged lines as they are, so nothing goes to the program part
// and the start-up check keeps the user file.
TEST_F(Settings, DamagedFileHealsOnTheNextWrite)
{
    const struct {
        const char* name;
        QByteArray damage;
    } cases[] = {
        {"line without =", "[Keep]\nA=1\nno equals sign here\n"},
        {"garbage", QByteArray("[Keep]\nA=1\n[Junk]\n") + QByteArray::fromHex("fffe0102208081000a")},
        {"truncated", "[Keep]\nA=1\n[Prefere"},
    };
    const QString userIni = user.path() + "/test_foundation/Quirnhollow.INI";
    const QString programIni = GetProgramFolder() + ProgramName + ".INI";
    for (const auto& c : cases) {
        for (const QString& file : {RegistryUserFileName(), userIni}) {
            QDir().mkpath(QFileInfo(file).path());
            QFile damaged(file);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(c.damage);
        }
        {
            const QSettings check(userIni, QSettings::IniFormat);
            check.allKeys(); // sections are parsed when first read
            EXPECT_EQ(check.status(), QSettings::FormatError) << c.name;
        }
        {
            TRegistryFiles store;
            EXPECT_EQ(store.ReadString("Keep", "A", "-", wifU), "1") << c.name;
            EXPECT_NO_THROW(store.WriteString("S", "K", wifU, "v")) << c.name;
            store.WriteString("S", "K2", "w");
            EXPECT_EQ(store.ReadString("S", "K2", "-", wifU), "w") << c.name;
            EXPECT_FALSE(store.ProgIni->ValueExists("S", "K2")) << c.name;
        }
        QFile healed(RegistryUserFileName());
        ASSERT_TRUE(healed.open(QIODevice::ReadOnly));
        EXPECT_EQ(healed.readAll(), c.damage + (c.damage.endsWith('\n') ? "" : "\n") + "\n[S]\nK=v\nK2=w\n")
            << c.name;

        TIniFiles store;
        EXPECT_EQ(store.UserIni->FileName(), userIni) << c.name;
        EXPECT_NE(store.UserIni, store.ProgIni) << c.name;
    }
    QFile::remove(programIni);
}

TEST_F(Settings, PathThatIsNoRegularFileGivesAnErrorNotAHang)
{
    const QString file = RegistryUserFileName();
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    TRegistryFiles store;
    EXPECT_EQ(store.ReadString("S", "K", "-", wifU), "-");
    EXPECT_FALSE(store.SectionExists("S", wifU));
    try {
        store.WriteString("S", "K", wifU, "v");
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Inställningen 'K' kunde inte sparas: " + file + " är ingen vanlig fil");
    }
    // With wifUP the program part takes the value.
    store.WriteString("S", "K", "v");
    EXPECT_EQ(store.ReadString("S", "K", "-"), "v");
    QFile::remove(file);
}

// A part whose file was replaced by a folder, or whose folder by a plain
// file, after it was read: a write raises with the file or folder and the
// cause; with wifUP the value goes to the program part and is read back from
// there (not the user part's old value); when that fails too, both causes
// are told. For the registry and the INI form alike.
TEST_F(Settings, WritesToAReplacedFileOrFolderRaiseWithTheCause)
{
    const struct {
        const char* name;
        bool ini;
        bool folderAsFile;
    } cases[] = {
        {"registry, folder is a plain file", false, true},
        {"registry, file is a folder", false, false},
        {"INI, folder is a plain file", true, true},
        {"INI, file is a folder", true, false},
    };
    const QString programIni = GetProgramFolder() + ProgramName + ".INI";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(user.path()).removeRecursively();
        QDir().mkpath(user.path());
        std::unique_ptr<TRegIniFiles> store;
        if (c.ini)
            store = std::make_unique<TIniFiles>();
        else
            store = std::make_unique<TRegistryFiles>();
        store->WriteString("S", "K", wifU, "old");
        const QString file = store->UserIni->FileName();
        const QString folder = QFileInfo(file).path();
        ASSERT_NE(store->UserIni, store->ProgIni);
        if (c.folderAsFile) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
            QFile plain(folder);
            ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        } else {
            ASSERT_TRUE(QFile::remove(file));
            ASSERT_TRUE(QDir().mkpath(file));
        }
        const QString cause = c.folderAsFile ? folder + " är ingen mapp" : file + " är ingen vanlig fil";
        const QString expected = c.ini ? "Det går inte att skriva till " + file + ": " + cause
                                       : "Inställningen 'K' kunde inte sparas: " + cause;
        try {
            store->WriteString("S", "K", wifU, "new");
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), expected);
            EXPECT_EQ(dynamic_cast<const EIniFileException*>(&e) != nullptr, c.ini);
        }
        store->WriteString("S", "K", "new");
        EXPECT_EQ(store->ReadString("S", "K", "-"), "new");
        EXPECT_EQ(store->ReadString("S", "K", "-", wifP), "new");
        store->DeleteKey("S", "K", wifP);

        if (!c.ini) {
            // Neither part can be written.
            qputenv("XDG_CONFIG_DIRS", Blocked(system).toLocal8Bit());
            TRegistryFiles blocked;
            try {
                blocked.WriteString("S", "K", "v");
                ADD_FAILURE() << "no error";
            } catch (const ERegistryException& e) {
                EXPECT_EQ(e.Message(), expected + "; Inställningen 'K' kunde inte sparas: " + system.filePath("plain")
                                           + " är ingen mapp");
            }
            qputenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit());
        }
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    }
    QFile::remove(programIni);
}

// A save that the disk cannot take whole (here a file size limit; a full
// disk is the same) raises, naming the file and the cause, and leaves the
// previous file as it was; a file that did not exist before does not exist
// afterwards.
TEST_F(Settings, WriteCutShortRaisesAndKeepsThePreviousFile)
{
    const QString file = RegistryUserFileName();
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "file existed" : "new file");
        QFile::remove(file);
        QByteArray before;
        if (existed) {
            TRegistryFiles store;
            store.WriteString("Keep", "A", "1");
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        {
            TRegistryFiles store;
            store.BeginUpdate();
            for (int i = 0; i < 200; ++i)
                store.WriteString("Long", QStringLiteral("Line%1").arg(i), QString(40, QLatin1Char('x')));
            TFileSizeLimit limit(before.size() + 100);
            try {
                store.EndUpdate();
                ADD_FAILURE() << "no error";
            } catch (const ERegistryException& e) {
                EXPECT_TRUE(e.Message().startsWith("Inställningen 'Line0' kunde inte sparas: ")) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains("File too large")) << e.Message().toStdString();
            }
            EXPECT_FALSE(store.SectionExists("Long"));
        }
        if (existed) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before);
        } else {
            EXPECT_FALSE(QFileInfo::exists(file));
        }
        TRegistryFiles store;
        EXPECT_FALSE(store.SectionExists("Long"));
        EXPECT_EQ(store.ReadString("Keep", "A", "-"), existed ? "1" : "-");
        // Nothing left over: the next write goes through.
        store.WriteString("Keep", "B", "2");
        EXPECT_EQ(TRegistryFiles().ReadString("Keep", "B", "-"), "2");
    }

    // One write of the INI form outside an update, and a limit that the
    // previous file does not fit in either.
    TIniFiles ini;
    const QString big(300, QLatin1Char('a'));
    ini.WriteString("Keep", "A", wifU, big);
    const QString userIni = ini.UserIni->FileName();
    const QByteArray before = "[Keep]\nA=" + big.toUtf8() + "\n";
    {
        TFileSizeLimit limit(100);
        try {
            ini.WriteString("Keep", "B", wifU, "b");
            ADD_FAILURE() << "no error";
        } catch (const EIniFileException& e) {
            EXPECT_TRUE(e.Message().startsWith("Det går inte att skriva till " + userIni)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("File too large")) << e.Message().toStdString();
        }
    }
    QFile f(userIni);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // What is read follows the file, not what was meant to be written.
    EXPECT_EQ(ini.ReadString("Keep", "B", "-", wifU), "-");
    EXPECT_EQ(TIniFiles().ReadString("Keep", "A", "-", wifU), big);
    QFile::remove(GetProgramFolder() + ProgramName + ".INI");
}

namespace {

QByteArray FileBytes(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void PutFile(const QString& AFile, const QByteArray& ABytes)
{
    QDir().mkpath(QFileInfo(AFile).path());
    QFile f(AFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ABytes);
}

// What diff(1) says between two versions of a file.
QByteArray Diff(const QByteArray& ABefore, const QByteArray& AAfter)
{
    QTemporaryDir dir;
    PutFile(dir.filePath("a"), ABefore);
    PutFile(dir.filePath("b"), AAfter);
    QProcess diff;
    diff.start("diff", {dir.filePath("a"), dir.filePath("b")});
    diff.waitForFinished(-1);
    return diff.readAllStandardOutput();
}

const QByteArray UsersFile = "; Quirnhollow settings, kept by hand\r\n"
                             "\r\n"
                             "[monitor]\r\n"
                             "# the instrument writes semicolons\r\n"
                             "  FieldSeparator = ;\r\n"
                             "monitorFILE=/data/levels.txt ; not a comment\r\n"
                             "Unknown=kept\r\n"
                             "\r\n"
                             "[Other]\r\n"
                             "x=1\r\n";

} // namespace

// The user's own INI file: comments, blank lines, names in any case, values
// holding ";" and line ends of its own. Reading it changes nothing; writing
// one value changes that one line; a new key joins its section and a new
// section goes to the end, every other byte staying.
TEST_F(Settings, UsersIniFileKeepsEveryOtherLine)
{
    const QString file = user.path() + "/test_foundation/Quirnhollow.INI";
    PutFile(file, UsersFile);
    const QString programIni = GetProgramFolder() + ProgramName + ".INI";
    QFile::remove(programIni);
    {
        TIniFiles store;
        const struct {
            const char* section;
            const char* ident;
            const char* expected;
        } cases[] = {
            {"Monitor", "FieldSeparator", ";"},
            {"MONITOR", "MonitorFile", "/data/levels.txt ; not a comment"},
            {"monitor", "unknown", "kept"},
            {"Monitor", "# the instrument writes semicolons", "-"},
            {"other", "X", "1"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(store.ReadString(c.section, c.ident, "-", wifU), c.expected) << c.ident;
        EXPECT_EQ(store.ReadSection("Monitor"), (QStringList{"FieldSeparator", "monitorFILE", "Unknown"}));
        // Writing what is there already is no change.
        store.WriteString("MONITOR", "fieldseparator", wifU, ";");
    }
    EXPECT_EQ(FileBytes(file), UsersFile);
    EXPECT_FALSE(QFileInfo::exists(programIni));

    TIniFiles store;
    store.WriteString("Monitor", "MonitorFile", wifU, "/data/new.txt");
    EXPECT_EQ(Diff(UsersFile, FileBytes(file)), "6c6\n"
                                                "< monitorFILE=/data/levels.txt ; not a comment\r\n"
                                                "---\n"
                                                "> monitorFILE=/data/new.txt\r\n");
    const QByteArray afterOne = FileBytes(file);
    store.WriteString("Monitor", "NameColumn", wifU, "Namn");
    store.WriteString("Employees", "Count", wifU, "2");
    EXPECT_EQ(Diff(afterOne, FileBytes(file)), "7a8\n"
                                               "> NameColumn=Namn\r\n"
                                               "10a12,14\n"
                                               "> \r\n"
                                               "> [Employees]\r\n"
                                               "> Count=2\r\n");
    store.DeleteKey("Monitor", "unknown", wifU);
    EXPECT_EQ(Diff(afterOne, FileBytes(file)).left(24), "7c7\n< Unknown=kept\r\n---\n");
    EXPECT_EQ(TIniFiles().ReadString("monitor", "namecolumn", "-", wifU), "Namn");
}

// Files written by the settings store of earlier versions (Qt's INI form):
// quoted values, backslash escapes, escaped names and the like read as the
// values that were written. A bare value that Qt escaped only for its tab
// or line break reads as it stands in the file: it cannot be told from a
// path typed by hand (D:\temp\new.csv), which keeps its backslashes.
TEST_F(Settings, FilesOfEarlierVersionsReadTheSameValues)
{
    const struct {
        const char* section;
        const char* key;
        QString value;
        QString read; // when it reads otherwise than value
    } cases[] = {
        {"Monitor", "FieldSeparator", ";", {}},
        {"Monitor", "MonitorFile", "/data/a b, c=d.txt", {}},
        {"Monitor", "Windows", "C:\\data\\levels.txt", {}},
        {"Print Headers", "Text", "line one\nline two\ttab", "line one\\nline two\\ttab"},
        {"Print Headers", "Both", "a\\b\tc", {}},
        {"Print Headers", "Quoted", "say \"hi\"", {}},
        {"General", "Padded", "  padded  ", {}},
        {"Mätning", "Punkt Namn", QString::fromUtf8("Mätpunkt Ö"), {}},
        {"General", "At", "@home", {}},
        {"General", "Empty", "", {}},
    };
    for (const bool registry : {false, true}) {
        SCOPED_TRACE(registry ? "registry form" : "INI form");
        const QString file = registry ? RegistryUserFileName() : user.path() + "/test_foundation/Quirnhollow.INI";
        QFile::remove(file);
        {
            QSettings old(file, QSettings::IniFormat);
            for (const auto& c : cases)
                old.setValue(QString(c.section) + "/" + c.key, c.value);
            old.setValue("General/Invalid", QVariant());
        }
        const QByteArray written = FileBytes(file);
        std::unique_ptr<TRegIniFiles> store;
        if (registry)
            store = std::make_unique<TRegistryFiles>();
        else
            store = std::make_unique<TIniFiles>();
        for (const auto& c : cases)
            EXPECT_EQ(store->ReadString(c.section, c.key, "-", wifU), c.read.isNull() ? c.value : c.read) << c.key;
        EXPECT_EQ(store->ReadString("General", "Invalid", "-", wifU), "");
        EXPECT_EQ(FileBytes(file), written);
        // Values written now read back the same through the old store too,
        // but for those whose ";", ",", "=" or quotes it takes for syntax.
        for (const auto& c : cases)
            store->WriteString(c.section, QString(c.key) + "2", wifU, c.value);
        QSettings check(file, QSettings::IniFormat);
        for (const auto& c : cases) {
            if (!c.value.contains(QRegularExpression("[;,=\"]"))) {
                EXPECT_EQ(check.value(QString(c.section) + "/" + c.key + "2").toString(), c.value) << c.key;
            }
        }
    }
    QFile::remove(GetProgramFolder() + ProgramName + ".INI");
}

// A settings file of an older Windows program in Windows-1252, edited by
// hand: names and values read with their letters (0x80 is the euro sign),
// paths typed with backslashes stand as typed, values in the form the store
// writes are decoded, and reading leaves every byte. A value written into
// the file is UTF-8 on a line of its own; the other lines stay as they were
// and still read with their letters.
TEST_F(Settings, AnOlderProgramsFileAndValuesTypedByHand)
{
    const QString file = user.path() + "/test_foundation/Quirnhollow.INI";
    const QByteArray before = "[M\xE4tning]\r\n"
                              "V\xE4nster=Bromsg\xE5rdsv\xE4gen 12\r\n"
                              "Pris=12 \x80\r\n"
                              "\r\n"
                              "[Monitor]\r\n"
                              "MonitorFile=D:\\temp\\new.csv\r\n"
                              "Network=\\\\server\\temp\\a.csv\r\n"
                              "Typed=\"C:\\Program Files\\x.csv\"\r\n"
                              "Stored=\"D:\\\\temp\\\\new.csv\\tcol\\n\"\r\n"
                              "Semicolon=a;b\r\n";
    PutFile(file, before);
    const struct {
        const char* section;
        const char* key;
        QString value;
    } cases[] = {
        {"Mätning", "Vänster", QString::fromUtf8("Bromsgårdsvägen 12")},
        {"MÄTNING", "pris", QString::fromUtf8("12 €")},
        {"Monitor", "MonitorFile", "D:\\temp\\new.csv"},
        {"Monitor", "Network", "\\\\server\\temp\\a.csv"},
        {"Monitor", "Typed", "C:\\Program Files\\x.csv"},
        {"Monitor", "Stored", "D:\\temp\\new.csv\tcol\n"},
        {"Monitor", "Semicolon", "a;b"},
    };
    {
        TIniFiles store;
        for (const auto& c : cases)
            EXPECT_EQ(store.ReadString(c.section, c.key, "-", wifU), c.value) << c.key;
        EXPECT_EQ(store.ReadSection("Mätning", wifU), (QStringList{"Pris", QString::fromUtf8("Vänster")}));
    }
    EXPECT_EQ(FileBytes(file), before);

    TIniFiles().WriteString("Mätning", "Höger", wifU, "Å");
    QByteArray after = before;
    after.insert(before.indexOf("\r\n\r\n") + 2, "H\xC3\xB6ger=\xC3\x85\r\n");
    EXPECT_EQ(FileBytes(file), after);
    TIniFiles store;
    for (const auto& c : cases)
        EXPECT_EQ(store.ReadString(c.section, c.key, "-", wifU), c.value) << c.key;
    EXPECT_EQ(store.ReadString("Mätning", "Höger", "-", wifU), "Å");
    QFile::remove(GetProgramFolder() + ProgramName + ".INI");
}

// Values holding tabs, line breaks, ";", double quotes and backslashes,
// written by the store, read back as they were, in either form of the store.
TEST_F(Settings, ValuesTheStoreWroteReadBack)
{
    const QString values[] = {
        "D:\\temp\\new.csv",      "\\\\server\\share",       "a\tb",
        "one\ntwo\r\n",            "x;y; z",                    "ends in \\",
        "\"quoted\"",               "C:\\dir\tname\\x41",        "\\\"",
        "\\n is no line break", "say \"hi\" \\ bye",         "\x01" "41 \x7f",
    };
    for (const bool registry : {false, true}) {
        SCOPED_TRACE(registry ? "registry form" : "INI form");
        const auto store = [registry]() -> std::unique_ptr<TRegIniFiles> {
            if (registry)
                return std::make_unique<TRegistryFiles>();
            return std::make_unique<TIniFiles>();
        };
        {
            const auto writer = store();
            writer->BeginUpdate();
            for (size_t i = 0; i < std::size(values); ++i)
                writer->WriteString("Texter", QStringLiteral("V%1").arg(i), wifU, values[i]);
            writer->EndUpdate();
        }
        const auto reader = store();
        for (size_t i = 0; i < std::size(values); ++i)
            EXPECT_EQ(reader->ReadString("Texter", QStringLiteral("V%1").arg(i), "-", wifU), values[i]) << i;
    }
    QFile::remove(GetProgramFolder() + ProgramName + ".INI");
}

// Names and values beyond the Basic Multilingual Plane (an emoji, a musical
// symbol, a rare CJK character), a value and a name that begin with U+FEFF,
// and halves of surrogate pairs standing alone come back as written, for
// sections, keys and values alike; the file holds the characters as UTF-8,
// which Qt's own INI reader reads the same.
TEST_F(Settings, EveryNameAndValueComesBackAsWritten)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");        // U+1F600
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");         // U+1D11E
    const QString cjk = QString::fromUtf8("\xF0\xA0\x80\x8B");          // U+2000B
    const QString bom = QString(QChar(0xFEFF));
    const QString high = QString(QChar(0xD83D)), low = QString(QChar(0xDE00));
    const struct {
        QString section, key, value;
    } cases[] = {
        {"Texter", "Emoji", QString::fromUtf8("Mätpunkt ") + emoji},
        {"Texter", "Only", clef},
        {"Texter", "Quoted", " " + emoji + "\t" + cjk + " "},
        {"Texter", "Escaped", "C:\\" + emoji + "\\x"},
        {"Texter", "Bom", bom + "text"},
        {"Texter", "OnlyBom", bom},
        {"Texter", "Lone", "a" + high + "b" + low + "1"},
        {"Texter", "Reversed", low + high},
        {"Namn " + emoji, emoji + " nyckel " + clef, cjk},
        {cjk, bom + "Key", "v"},
        {"Lone " + high, low + "key" + high, "w"},
    };
    const QString file = RegistryUserFileName();
    {
        TRegistryFiles store;
        for (const auto& c : cases)
            store.WriteString(c.section, c.key, wifU, c.value);
    }
    TRegistryFiles store;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(store.ReadString(c.section, c.key, "-", wifU), c.value);
        EXPECT_TRUE(store.ReadSection(c.section, wifU).contains(c.key));
    }
    const QByteArray bytes = FileBytes(file);
    EXPECT_TRUE(bytes.contains("Emoji=M\xC3\xA4tpunkt \xF0\x9F\x98\x80\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Bom=\xEF\xBB\xBFtext\n")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains('?')) << bytes.toStdString();
    QSettings check(file, QSettings::IniFormat);
    EXPECT_EQ(check.value("Texter/Emoji").toString(), cases[0].value);
    EXPECT_EQ(check.value("Texter/Only").toString(), clef);
}

// A file that begins with a UTF-8 byte-order mark (as editors on Windows
// save it): its first section is read; a write joins that section, and the
// mark and every other byte stay.
TEST_F(Settings, AByteOrderMarkHidesNoSection)
{
    const QString file = user.path() + "/test_foundation/Quirnhollow.INI";
    const QByteArray before = "\xEF\xBB\xBF[Monitor]\r\nNameColumn=Namn\r\n\r\n[Other]\r\nx=1\r\n";
    PutFile(file, before);
    {
        TIniFiles store;
        EXPECT_TRUE(store.SectionExists("Monitor", wifU));
        EXPECT_EQ(store.ReadString("Monitor", "NameColumn", "-", wifU), "Namn");
        EXPECT_EQ(store.ReadSection("Monitor", wifU), QStringList{"NameColumn"});
    }
    EXPECT_EQ(FileBytes(file), before);
    TIniFiles().WriteString("Monitor", "IndicatorColumn", wifU, "LAeq");
    EXPECT_EQ(FileBytes(file), "\xEF\xBB\xBF[Monitor]\r\nNameColumn=Namn\r\nIndicatorColumn=LAeq\r\n\r\n[Other]\r\nx=1\r\n");
    EXPECT_EQ(TIniFiles().ReadString("monitor", "indicatorcolumn", "-", wifU), "LAeq");
    QFile::remove(GetProgramFolder() + ProgramName + ".INI");
}

// A file whose last line ends in a lone CR: a key added after it, in its
// section or in a new one, leaves the last value as it was (no "\r" joins
// it), and the CR becomes the file's line break.
TEST_F(Settings, ALastLineEndedByALoneCR)
{
    const QString file = RegistryUserFileName();
    const struct {
        const char* name;
        QByteArray before;
        const char* section;
        QByteArray after;
    } cases[] = {
        {"CRLF file, same section", "[S]\r\nA=1\r", "S", "[S]\r\nA=1\r\nB=2\r\n"},
        {"CRLF file, new section", "[S]\r\nA=1\r", "T", "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n"},
        {"LF file, same section", "[S]\nA=1\r", "S", "[S]\nA=1\r\nB=2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutFile(file, c.before);
        EXPECT_EQ(TRegistryFiles().ReadString("S", "A", "-", wifU), "1");
        TRegistryFiles().WriteString(c.section, "B", wifU, "2");
        EXPECT_EQ(FileBytes(file), c.after);
        TRegistryFiles store;
        EXPECT_EQ(store.ReadString("S", "A", "-", wifU), "1");
        EXPECT_EQ(store.ReadString(c.section, "B", "-", wifU), "2");
    }
}

// Writes that cannot be saved, handed on by a writer that goes on without
// them: the first is told, naming the file and the cause, the later ones
// are not; a notice installed anew is told again. A notice that raises
// raises nothing out of the call.
TEST_F(Settings, AFailureToSaveIsToldOnce)
{
    const QString file = RegistryUserFileName();
    ASSERT_TRUE(QDir().mkpath(file));
    const auto failure = [] {
        try {
            TRegistrySection("TfrmMain").WriteInteger("GB_WIDTH", 400);
        } catch (const ERegistryException& e) {
            return e;
        }
        ADD_FAILURE() << "no error";
        return ERegistryException(QString());
    };
    {
        TRecordedSettingsNotices notices;
        for (int i = 0; i < 3; ++i)
            TellSettingsNotSaved(failure());
        ASSERT_EQ(notices.Texts.size(), 1);
        EXPECT_EQ(notices.Texts[0], "Inställningarna kan inte sparas.\n\nInställningen 'GB_WIDTH' kunde inte sparas: " + file
                                        + " är ingen vanlig fil\n\nProgrammet fortsätter, men det som ändras i "
                                          "inställningarna (senaste filer, fönstrens placering och liknande) sparas "
                                          "inte förrän felet är åtgärdat.");
    }
    TRecordedSettingsNotices again;
    TellSettingsNotSaved(failure());
    EXPECT_EQ(again.Texts.size(), 1);
    const TSettingsNotice before = SetSettingsNotice([](const QString&) { throw EInvalidOp("notice"); });
    EXPECT_NO_THROW(TellSettingsNotSaved(failure()));
    SetSettingsNotice(before);
}

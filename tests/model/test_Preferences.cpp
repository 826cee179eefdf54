#include "model/ConfigData.h"
#include "model/Preferences.h"
#include "tests/foundation/file_limit_test_support.h"
#include "tests/foundation/settings_test_support.h"
#include "tests/foundation/thread_time_test_support.h"

#include "foundation/L_FileUtils.h"
#include "foundation/L_INI.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {
class Preferences : public FreshSettingsStore {};
class ReportTexts : public FreshSettingsStore {};
} // namespace

TEST_F(Preferences, DefaultsStoredValuesAndChecks)
{
    {
        TPreferences P;
        EXPECT_EQ(P.ProjectFolder(), GetProgramFolder());
        EXPECT_EQ(P.BackgroundFolder(), GetProgramFolder());
        EXPECT_EQ(P.NrOfDecimals(), 2);
        EXPECT_EQ(P.MeasurementUnit(), "dB(A)");
        EXPECT_DOUBLE_EQ(P.SnapInterval(), 1.0);
    }
    TRegistryFiles Store;
    Store.WriteString("Preferences", "ProjectDir", user.path());
    Store.WriteString("Preferences", "BGDir", user.path() + "/gone");
    Store.WriteInteger("Preferences", "LabelPrecision", 7);
    Store.WriteInteger("Preferences", "SnapInterval", 25);
    Store.WriteString("Preferences", "Contours", "x.csf");

    TPreferences P;
    EXPECT_EQ(P.ProjectFolder(), user.path());
    EXPECT_EQ(P.BackgroundFolder(), GetProgramFolder()); // a folder that no longer exists
    EXPECT_EQ(P.NrOfDecimals(), 7);                       // not limited when read
    EXPECT_DOUBLE_EQ(P.SnapInterval(), 0.25);
    EXPECT_EQ(P.ContourSettings(), "x.csf");

    P.SetNrOfDecimals(7);
    EXPECT_EQ(P.NrOfDecimals(), 2);
    P.SetProjectFolder(user.path() + "/missing");
    EXPECT_EQ(P.ProjectFolder(), user.path());
    P.SetContourSettings(user.path()); // a folder is no file
    EXPECT_EQ(P.ContourSettings(), "x.csf");
    P.SetBackgroundFolder(system.path());
    P.Save();
    EXPECT_EQ(Store.ReadInteger("Preferences", "SnapInterval", 0), 25);
    EXPECT_EQ(Store.ReadInteger("Preferences", "LabelPrecision", 0), 2);
    EXPECT_EQ(Store.ReadString("Preferences", "BGDir", ""), system.path());
}

TEST_F(Preferences, TheInstanceIsMadeOnFirstUseAndSavedWhenReleased)
{
    EXPECT_FALSE(TPreferences::InstanceExists());
    TPreferences::GetInstance().SetNrOfDecimals(1);
    EXPECT_EQ(&TPreferences::GetInstance(), &TPreferences::GetInstance());
    TPreferences::ReleaseInstance();
    EXPECT_FALSE(TPreferences::InstanceExists());
    EXPECT_EQ(TRegistryFiles().ReadInteger("Preferences", "LabelPrecision", 0), 1);
}

// Preferences that cannot be saved at the end (neither part of the store
// can be written) are told once, with the files and the causes, and never
// raised: the release runs at process end.
TEST_F(Preferences, AReleaseThatCannotSaveTellsOnceAndRaisesNothing)
{
    const QString Folder = QFileInfo(RegistryUserFileName()).path();
    QFile(Folder).open(QIODevice::WriteOnly); // a plain file where the folder goes
    QFile(system.filePath("plain")).open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_DIRS", system.filePath("plain/below").toLocal8Bit());
    TRecordedSettingsNotices Notices;
    for (int I = 0; I < 2; ++I) {
        TPreferences::GetInstance().SetNrOfDecimals(I);
        EXPECT_NO_THROW(TPreferences::ReleaseInstance());
        EXPECT_FALSE(TPreferences::InstanceExists());
    }
    ASSERT_EQ(Notices.Texts.size(), 1);
    EXPECT_TRUE(Notices.Texts[0].contains(Folder + QString::fromUtf8(" är ingen mapp"))) << Notices.Texts[0].toStdString();
    EXPECT_TRUE(Notices.Texts[0].contains(system.filePath("plain") + QString::fromUtf8(" är ingen mapp")))
        << Notices.Texts[0].toStdString();
}

TEST_F(ReportTexts, DefaultsAndTheInformationFieldSection)
{
    {
        TConfigFile C;
        EXPECT_EQ(C.MetaInfo(), QStringList({"Plats=xxxx", QString::fromUtf8("Mätningsdatum=xxxx"),
                                             "Projekt nr.=xxxx", "Ansvarig=xxxx"}));
        EXPECT_TRUE(C.HeaderLeft().isEmpty());
        C.MetaInfo().clear(); // saved by the destructor
    }
    TConfigFile C;
    EXPECT_TRUE(C.MetaInfo().isEmpty());

    // An older store without counts: the section exists, "InfoField0" is
    // missing, so the list is empty.
    TRegistryFiles Store;
    Store.DeleteKey("ProjectInfoFields", "InfoFieldCount");
    Store.WriteString("ProjectInfoFields", "InfoField1", "Plats=A");
    EXPECT_TRUE(TConfigFile().MetaInfo().isEmpty());
}

TEST_F(ReportTexts, ListsComeBackWholeAndInOrder)
{
    {
        TConfigFile C;
        C.MetaInfo() = QStringList({"Kund=Pelk", "", "Adress=Storgatan 1"});
        C.HeaderLeft() = QStringList({"Rad 1", "", "Rad 3"});
        C.HeaderRight() = QStringList({"Höger"});
        C.SetLogoFile("/tmp/logo.png");
        C.Save();
    }
    TRegistryFiles Store;
    EXPECT_EQ(Store.ReadString("PrintHeaders", "Left1", ""), "Rad 1");
    EXPECT_EQ(Store.ReadString("PrintHeaders", "Left4", "x"), ""); // the terminator of older readers

    TConfigFile C;
    EXPECT_EQ(C.MetaInfo(), QStringList({"Kund=Pelk", "", "Adress=Storgatan 1"}));
    EXPECT_EQ(C.HeaderLeft(), QStringList({"Rad 1", "", "Rad 3"}));
    EXPECT_EQ(C.HeaderRight(), QStringList({QString::fromUtf8("Höger")}));
    EXPECT_EQ(C.LogoFile(), "/tmp/logo.png");

    // Written without counts (an older program): the first empty value ends each list.
    Store.DeleteKey("ProjectInfoFields", "InfoFieldCount");
    Store.DeleteKey("PrintHeaders", "LeftCount");
    TConfigFile Old;
    Old.HeaderRight().clear();
    EXPECT_EQ(Old.MetaInfo(), QStringList({"Kund=Pelk"}));
    EXPECT_EQ(Old.HeaderLeft(), QStringList({"Rad 1"}));

    // A count beyond the keys present reads no further than the section goes.
    Store.WriteInteger("PrintHeaders", "RightCount", 2000000000);
    EXPECT_LE(TConfigFile().HeaderRight().size(), 10);
}

// Lists of thousands of lines load and save in well under a second each;
// a count far beyond the keys present reads the keys present. The bounds
// guard against a reader that grows with the square of the keys (hours
// here): processor time of this thread, which a busy machine does not add
// to. The slowest runs seen under the address checks at a load of twice
// the cores took 0.3 s to save and 0.25 s to load 4000 lines, and 1.5 s to
// load 100,000 keys.
TEST_F(ReportTexts, LongListsStayFast)
{
    QStringList Lines;
    for (int I = 0; I < 4000; ++I)
        Lines << QStringLiteral("Rad %1").arg(I);
    {
        TConfigFile C;
        C.HeaderLeft() = Lines;
        const double Saving = ThreadSeconds([&] { C.Save(); });
        EXPECT_LT(Saving, 10.0) << "saving 4000 lines";
        C.HeaderLeft().clear();
        C.MetaInfo().clear();
    }
    // The destructor saved the empty list again; write it once more.
    {
        TConfigFile C;
        C.HeaderLeft() = Lines;
        C.Save();
        std::unique_ptr<TConfigFile> Back;
        const double Loading = ThreadSeconds([&] { Back = std::make_unique<TConfigFile>(); });
        EXPECT_LT(Loading, 10.0) << "loading 4000 lines";
        EXPECT_EQ(Back->HeaderLeft(), Lines);
    }

    // 100,000 keys in the section and a count of 2147483647.
    {
        QFile F(RegistryUserFileName());
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray Text = "[PrintHeaders]\nLeftCount=2147483647\nLeft1=a\nLeft2=b\nLeft3=c\n";
        for (int I = 0; I < 100000; ++I)
            Text += "Other" + QByteArray::number(I) + "=x\n";
        F.write(Text);
    }
    std::unique_ptr<TConfigFile> Many;
    const double LoadingMany = ThreadSeconds([&] { Many = std::make_unique<TConfigFile>(); });
    EXPECT_LT(LoadingMany, 60.0) << "loading 100,000 keys";
    EXPECT_EQ(Many->HeaderLeft(), QStringList({"a", "b", "c"}));
    Many->HeaderLeft().clear();
}

// A save that cannot be stored raises with the file and the cause and keeps
// what was stored: the user's folder replaced by a plain file while the
// program part cannot be written either, and a disk that takes only part of
// the file. The destructor and the release swallow the failure.
TEST_F(ReportTexts, SaveThatCannotBeStoredRaisesWithTheCause)
{
    {
        TConfigFile C;
        C.MetaInfo() = QStringList({"Kund=Pelk"});
        C.Save();
    }
    {
        const TFileSizeLimit Limit(QFileInfo(RegistryUserFileName()).size() + 200);
        TConfigFile C; // saved again, in vain, by its destructor
        C.HeaderLeft() = QStringList(300, QStringLiteral("A header line long enough to fill the file"));
        try {
            C.Save();
            ADD_FAILURE() << "no error";
        } catch (const ERegistryException& E) {
            EXPECT_TRUE(E.Message().contains(RegistryUserFileName())) << E.Message().toStdString();
            EXPECT_TRUE(E.Message().contains("File too large")) << E.Message().toStdString();
        }
    }
    EXPECT_EQ(TConfigFile().MetaInfo(), QStringList({"Kund=Pelk"}));
    EXPECT_TRUE(TConfigFile().HeaderLeft().isEmpty());

    const QString Folder = QFileInfo(RegistryUserFileName()).path();
    ASSERT_TRUE(QDir(Folder).removeRecursively());
    QFile Plain(Folder);
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    Plain.close();
    QFile(system.filePath("plain")).open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_DIRS", system.filePath("plain/below").toLocal8Bit());
    ConfigFile().MetaInfo() = QStringList({"Kund=Ny"});
    try {
        ConfigFile().Save();
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& E) {
        EXPECT_EQ(E.Message(), "Inställningen 'InfoField0' kunde inte sparas: " + Folder + " är ingen mapp"
                                   + "; Inställningen 'InfoField0' kunde inte sparas: " + system.filePath("plain")
                                   + " är ingen mapp");
    }
    EXPECT_NO_THROW(ReleaseConfigFile());
    EXPECT_NO_THROW({
        TConfigFile C;
        C.MetaInfo() << "x";
    });
}

#include "project/forms/F_ProjectInfo.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_INI.h"
#include "foundation/controls/C_Memo.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "model/ConfigData.h"
#include "model/ProjectInfo.h"
#include "tests/foundation/settings_test_support.h"
#include "tests/project/forms/form_test_support.h"
#include "tests/project/project_test_support.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The project information form docked in a window, made through its
// factory, over isolated settings; message boxes are answered from a queue.
struct ProjectInfoForm : FreshSettingsStore {
    TScopedQueuedDialogs Dialogs;
    std::unique_ptr<QWidget> Dock;
    std::unique_ptr<TProjectInfoSideForm> Side;
    TfrmProjectInfo* Form = nullptr;
    // Made once the settings are isolated.
    std::unique_ptr<TProjectInfo> InfoObject;
    QStringList DefaultLines;

    void SetUp() override
    {
        // Report texts of earlier tests go to their own store first.
        ReleaseConfigFile();
        FreshSettingsStore::SetUp();
        DefaultLines = ConfigFile().MetaInfo();
        InfoObject = std::make_unique<TProjectInfo>();
        EnsureApp();
        InstallProjectInfoForm();
        Dock = std::make_unique<QWidget>();
        Dock->resize(399, 690);
        Side = NewProjectInfoForm(Dock.get());
        Form = dynamic_cast<TfrmProjectInfo*>(Side.get());
        ASSERT_NE(Form, nullptr);
        ASSERT_EQ(Form->parentWidget(), Dock.get());
        ASSERT_TRUE(ShowActive(Dock.get()));
        ASSERT_TRUE(ReadInfo(*InfoObject, {"Plats=Verkstad", "Ansvarig=Anna"}));
        Form->SetProjectInfo(InfoObject.get());
    }
    void TearDown() override
    {
        Side.reset();
        Dock.reset();
        InfoObject.reset();
        QLocale::setDefault(QLocale::system());
        ReleaseConfigFile();
        FreshSettingsStore::TearDown();
    }
    // Reads a "PROJECT_INFO" record created by "anna" on 5 March 2024 at
    // 14:07, changed by "bo" a day later, with two memo lines and AMeta.
    static bool ReadInfo(TProjectInfo& AInfo, const QStringList& AMeta)
    {
        const double Created =
            TBinaryStreamer::DateTimeToDouble(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
        const QByteArray Bytes = WrittenBytes([&](QIODevice* D) {
            TBinaryStreamer S(D);
            S.WriteHeader("PROJECT_INFO", 2);
            S.SetStreamString("Hall 3");
            S.SetStreamString("anna");
            S.SetStreamDouble(Created);
            S.SetStreamString("bo");
            S.SetStreamDouble(Created + 1);
            S.SetStreamInteger(2);
            S.SetStreamString("Rad 1");
            S.SetStreamString("Rad 2");
            S.SetStreamInteger(int(AMeta.size()));
            for (const QString& Line : AMeta) {
                S.SetStreamString(Line.section('=', 0, 0));
                S.SetStreamString(Line.section('=', 1));
            }
            S.WriteEndMarker();
        });
        return ReadFromBytes(Bytes, [&](QIODevice* D) { return AInfo.ReadFromStream(D); });
    }
    // The information taken from the form, saved and read again.
    QStringList SavedMeta(QStringList* AMemo = nullptr)
    {
        const QByteArray Bytes = WrittenBytes([&](QIODevice* D) { Form->GetProjectInfo()->SaveToStream(D); });
        TProjectInfo Copy;
        EXPECT_TRUE(ReadFromBytes(Bytes, [&](QIODevice* D) { return Copy.ReadFromStream(D); }));
        if (AMemo)
            *AMemo = Copy.Memo();
        return Copy.MetaInfo();
    }
    // The default lines as the settings store holds them.
    static QStringList StoredDefaults()
    {
        ReleaseConfigFile();
        return ConfigFile().MetaInfo();
    }
    TpelkGrid* Grid() const { return Form->MetaGrid(); }
    QStringList Rows() const
    {
        QStringList Lines;
        for (int r = 0; r < Grid()->RowCount(); ++r)
            Lines << Grid()->Cells(0, r) + "=" + Grid()->Cells(1, r);
        return Lines;
    }
    void Click(QPushButton* AButton) { QTest::mouseClick(AButton, Qt::LeftButton); }
    void TypeInCell(int ACol, int ARow, const QString& AText) { TypeInGridCell(Grid(), ACol, ARow, AText); }
};

// Two lines show two rows; "Lägg till" appends "Legend 3" with "xxxx" and
// makes the three lines the default of new projects; "Radera" deletes the
// current line and is off with one line left.
TEST_F(ProjectInfoForm, AddingAndDeletingLinesChangesTheDefaults)
{
    EXPECT_EQ(Rows(), QStringList({"Plats=Verkstad", "Ansvarig=Anna"}));
    EXPECT_TRUE(Form->DeleteButton()->isEnabled());
    EXPECT_TRUE(Form->AddButton()->isEnabled());
    EXPECT_EQ(Grid()->ColWidths(0), TfrmProjectInfo::ColumnWidth);

    Click(Form->AddButton());
    const QStringList Three = {"Plats=Verkstad", "Ansvarig=Anna", "Legend 3=xxxx"};
    EXPECT_EQ(Rows(), Three);
    EXPECT_EQ(InfoObject->MetaInfo(), Three);
    EXPECT_EQ(ConfigFile().MetaInfo(), Three);
    EXPECT_EQ(StoredDefaults(), Three);
    EXPECT_EQ(TProjectInfo().MetaInfo(), Three);

    Grid()->FocusCell(1, 0);
    Click(Form->DeleteButton());
    EXPECT_EQ(Rows(), QStringList({"Ansvarig=Anna", "Legend 3=xxxx"}));
    EXPECT_TRUE(Form->DeleteButton()->isEnabled());
    EXPECT_EQ(StoredDefaults(), QStringList({"Ansvarig=Anna", "Legend 3=xxxx"}));
    Grid()->FocusCell(0, 1);
    Click(Form->DeleteButton());
    EXPECT_EQ(Rows(), QStringList({"Ansvarig=Anna"}));
    EXPECT_FALSE(Form->DeleteButton()->isEnabled());
    EXPECT_EQ(StoredDefaults(), QStringList({"Ansvarig=Anna"}));

    // Another project's information with one line: "Radera" stays off.
    TProjectInfo One;
    ASSERT_TRUE(ReadInfo(One, {"Plats=Lager"}));
    Form->SetProjectInfo(&One);
    EXPECT_EQ(Rows(), QStringList({"Plats=Lager"}));
    EXPECT_FALSE(Form->DeleteButton()->isEnabled());
}

// A cell and the memo edited by typing reach the project's own record; the
// default lines stay as they were. A name with "=" is refused with a message.
TEST_F(ProjectInfoForm, TypedEditsAreSavedWithTheProjectOnly)
{
    TypeInCell(1, 0, QStringLiteral("Lager 2"));
    TypeInCell(1, 1, QStringLiteral("a=b"));
    Form->Memo()->setFocus();
    Form->Memo()->moveCursor(QTextCursor::End);
    QTest::keyClick(Form->Memo(), Qt::Key_Return);
    QTest::keyClicks(Form->Memo(), QStringLiteral("Rad 3"));
    EXPECT_TRUE(Dialogs->Boxes.empty());

    QStringList Memo;
    EXPECT_EQ(SavedMeta(&Memo), QStringList({"Plats=Lager 2", "Ansvarig=a=b"}));
    EXPECT_EQ(Memo, QStringList({"Rad 1", "Rad 2", "Rad 3"}));
    EXPECT_EQ(ConfigFile().MetaInfo(), DefaultLines);
    EXPECT_EQ(StoredDefaults(), DefaultLines);

    TypeInCell(0, 0, QStringLiteral("Pl=ats"));
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QStringLiteral("\"=\""))) << Dialogs->Boxes[0].Text.toStdString();
    EXPECT_EQ(Grid()->Cells(0, 0), QStringLiteral("Plats"));
    EXPECT_EQ(SavedMeta(), QStringList({"Plats=Lager 2", "Ansvarig=a=b"}));
}

// Creation and change: the day in two digits, the Swedish month
// abbreviation, the year, hours and minutes, whatever the user's locale.
TEST_F(ProjectInfoForm, DatesShowInSwedish)
{
    for (const QLocale& L : {QLocale(QLocale::Swedish, QLocale::Sweden), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        SCOPED_TRACE(L.name().toStdString());
        QLocale::setDefault(L);
        Form->SetProjectInfo(InfoObject.get());
        EXPECT_EQ(Form->CreatedOnEdit()->text(), QStringLiteral("05 mars 2024 14:07"));
        EXPECT_EQ(Form->ModifiedOnEdit()->text(), QStringLiteral("06 mars 2024 14:07"));
    }
    EXPECT_EQ(Form->CreatedByEdit()->text(), QStringLiteral("anna"));
    EXPECT_EQ(Form->ModifiedByEdit()->text(), QStringLiteral("bo"));
    EXPECT_TRUE(Form->CreatedOnEdit()->isReadOnly());
}

// When the default lines cannot be stored (the settings folder is a plain
// file and the program part cannot be written either), adding a line still
// adds it to the project and warns, naming the folder and the cause.
TEST_F(ProjectInfoForm, DefaultsThatCannotBeStoredGiveAWarning)
{
    const QString Folder = QFileInfo(RegistryUserFileName()).path();
    QDir(Folder).removeRecursively();
    QFile Plain(Folder);
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    Plain.close();
    QFile(system.filePath("plain")).open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_DIRS", system.filePath("plain/below").toLocal8Bit());

    Click(Form->AddButton());
    EXPECT_EQ(Rows(), QStringList({"Plats=Verkstad", "Ansvarig=Anna", "Legend 3=xxxx"}));
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    const TMessageBoxCall& Box = Dialogs->Boxes[0];
    EXPECT_EQ(Box.Icon, TBoxIcon::Warning);
    EXPECT_EQ(Box.Caption, QStringLiteral("Projekt Info"));
    EXPECT_TRUE(Box.Text.startsWith(
        QString::fromUtf8("Historikens rader kunde inte sparas som standard för nya projekt: ")));
    EXPECT_TRUE(Box.Text.contains(Folder + " is not a folder")) << Box.Text.toStdString();
}

TEST_F(ProjectInfoForm, Screenshot)
{
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    Form->SetProjectInfo(InfoObject.get());
    Click(Form->AddButton());
    QApplication::processEvents();
    EXPECT_TRUE(Dock->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/F_ProjectInfo.png")));
}

} // namespace

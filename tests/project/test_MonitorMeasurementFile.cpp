#include "project/MonitorMeasurementFile.h"

#include "containers/L_GENList.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_INI.h"
#include "foundation/L_ProgramInfo.h"
#include "model/L_ElementKinds.h"
#include "model/UnitDefinitions.h"
#include "tests/foundation/settings_test_support.h"
#include "tests/foundation/watch_test_support.h"
#include "tests/project/project_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr double NoValue = -200;

class MonitorTest : public FreshSettingsStore {
protected:
    QTemporaryDir Folder;
    QString FileName;
    std::vector<std::unique_ptr<TMeasurementED>> Meas;
    TIDObjectList Items{false};
    int Updates = 0;

    void SetUp() override
    {
        FreshSettingsStore::SetUp();
        EnsureApp();
        ResetProjectUnitDefs();
        ActiveUnitDefIndex = 0;
        FileName = Folder.path() + "/levels.txt";
        AddMeasurement("A1", 50);
        AddMeasurement("A2", 60);
        AddMeasurement("B", 70);
    }
    void TearDown() override
    {
        QFile::remove(GetProgramFolder() + ProgramName + ".INI");
        FreshSettingsStore::TearDown();
    }
    void AddMeasurement(const QString& AName, double AValue)
    {
        auto M = std::make_unique<TMeasurementED>(int(Meas.size()) + 1);
        M->SetShortName(AName);
        TMeasurementRec V = M->GetMeasuredValue();
        V.FValues[0] = AValue;
        V.FValues[1] = 99;  // another indicator: never touched
        M->SetMeasuredValue(V);
        Items.AddData(M->ElementId(), M.get());
        Meas.push_back(std::move(M));
    }
    void SetValue(int AIndex, double AValue)
    {
        TMeasurementRec V = Meas[size_t(AIndex)]->GetMeasuredValue();
        V.FValues[0] = AValue;
        Meas[size_t(AIndex)]->SetMeasuredValue(V);
    }
    double Value(int AIndex, int ASlot = 0) { return Meas[size_t(AIndex)]->GetMeasuredValue().FValues[size_t(ASlot)]; }
    void Configure(TWelkeIniFile AWhere = wifU)
    {
        TIniFiles Ini;
        Ini.WriteString("Monitor", "MonitorFile", AWhere, FileName);
        Ini.WriteString("Monitor", "NameColumn", AWhere, "Namn");
        Ini.WriteString("Monitor", "IndicatorColumn", AWhere, "laeq");
    }
    std::unique_ptr<TMonitorMeasurementFile> NewMonitor()
    {
        return std::make_unique<TMonitorMeasurementFile>(&Items, [this](TMonitorMeasurementFile*) { ++Updates; });
    }
    void Write(const QString& AName, const QByteArray& AText)
    {
        QFile F(AName);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(AText);
    }
};

TEST_F(MonitorTest, ReadingsByNameTable)
{
    Configure();
    const QByteArray Head = "\"Namn\";\"LAeq\"\n";
    const QByteArray Long = "A1;83.4;" + QByteArray(TMonitorMeasurementFile::MaxLineLength + 10, 'x') + "\n";
    QByteArray Huge = Head + "A1;83.4\n";
    Huge += QByteArray(int(TMonitorMeasurementFile::MaxFileSize), '\n');
    struct TRow {
        const char* What;
        std::optional<QByteArray> Text;  // none: no file; "FIFO": a FIFO at the path
        double A1, A2, B;
        int Updates;
    };
    const std::vector<TRow> Rows = {
        {"quoted, comma", Head + "\"A1\";\"83,4\"\n", 83.4, 60, 70, 1},
        {"point", Head + "A1;83.4\n", 83.4, 60, 70, 1},
        {"CRLF", "Namn;LAeq\r\nA1;83.4\r\n", 83.4, 60, 70, 1},
        {"unquoted", "namn;laeq\nA1;83.4\n", 83.4, 60, 70, 1},
        {"last line still being written", Head + "A2;61.5\nA1;83.4", 50, 61.5, 70, 1},
        {"several values, one call", Head + "A2;61.5\nA1;83.4\n", 83.4, 61.5, 70, 1},
        {"first line of a name wins", Head + "A1;83.4\nA1;90\n", 83.4, 60, 70, 1},
        {"last matching header column", "LAeq;Namn;LAEQ\n1;A1;83.4\n", 83.4, 60, 70, 1},
        {"fewer fields skipped", "Namn;LAeq;Tid\nA1;83.4\nA2;61.5;12:00\n", 50, 61.5, 70, 1},
        {"cut line", Head + "A1;\n", 50, 60, 70, 0},
        {"not a number", Head + "A1;abc\n", 50, 60, 70, 0},
        {"first line unparsable", Head + "A1;abc\nA1;90\n", 50, 60, 70, 0},
        {"infinite", Head + "A1;inf\n", 50, 60, 70, 0},
        {"same level as stored", Head + "A1;50\n", 50, 60, 70, 0},
        {"unknown name", Head + "Z9;70.5\n", 50, 60, 70, 0},
        {"names are exact", Head + "a1;83.4\n", 50, 60, 70, 0},
        {"no value column", "Namn;LCpeak\nA1;83.4\n", 50, 60, 70, 0},
        {"header only", Head, 50, 60, 70, 0},
        {"empty file", QByteArray(), 50, 60, 70, 0},
        {"long line skipped", "Namn;LAeq;X\n" + Long + "A2;61.5;y\n", 50, 61.5, 70, 1},
        {"larger than 10 MB", Huge, 50, 60, 70, 0},
        {"missing file", std::nullopt, 50, 60, 70, 0},
        {"FIFO", QByteArray("FIFO"), 50, 60, 70, 0},
    };
    auto Monitor = NewMonitor();
    ASSERT_EQ(Monitor->MonitorFile(), FileName);
    QElapsedTimer Clock;
    Clock.start();
    for (const TRow& R : Rows) {
        SCOPED_TRACE(R.What);
        SetValue(0, 50);
        SetValue(1, 60);
        SetValue(2, 70);
        Updates = 0;
        QFile::remove(FileName);
        if (R.Text == QByteArray("FIFO"))
            ASSERT_EQ(::mkfifo(QFile::encodeName(FileName).constData(), 0600), 0);
        else if (R.Text)
            Write(FileName, *R.Text);
        Monitor->FileChanged(foModified, FileName, QString());
        EXPECT_DOUBLE_EQ(Value(0), R.A1);
        EXPECT_DOUBLE_EQ(Value(1), R.A2);
        EXPECT_DOUBLE_EQ(Value(2), R.B);
        EXPECT_DOUBLE_EQ(Value(0, 1), 99);
        EXPECT_EQ(Updates, R.Updates);
    }
    // Nothing blocks on the FIFO; the bound is far above any load.
    EXPECT_LT(Clock.elapsed(), 60000);
    QFile::remove(FileName);
}

TEST_F(MonitorTest, WhichChangesCount)
{
    Configure();
    auto Monitor = NewMonitor();
    Write(FileName, "Namn;LAeq\nA1;83.4\n");
    struct TRow {
        const char* What;
        TFileOperation Op;
        QString Name1, Name2;
        int Updates;
    } const Rows[] = {
        {"added", foAdded, FileName, "", 1},
        {"modified", foModified, FileName, "", 1},
        {"renamed onto it", foRenamed, Folder.path() + "/t.tmp", FileName, 1},
        {"renamed away", foRenamed, FileName, Folder.path() + "/t.tmp", 0},
        {"removed", foRemoved, FileName, "", 0},
        {"other case", foModified, Folder.path() + "/LEVELS.TXT", "", 0},
        {"another file", foModified, Folder.path() + "/other.txt", "", 0},
        {"lost changes", foModified, Folder.path(), "", 1},
    };
    for (const auto& R : Rows) {
        SCOPED_TRACE(R.What);
        SetValue(0, 50);
        Updates = 0;
        Monitor->FileChanged(R.Op, R.Name1, R.Name2);
        EXPECT_EQ(Updates, R.Updates);
        EXPECT_DOUBLE_EQ(Value(0), R.Updates ? 83.4 : 50);
    }
}

TEST_F(MonitorTest, SettingsComeFromTheUsersFileOnly)
{
    EXPECT_FALSE(TMonitorMeasurementFile::IsVisible());
    Configure(wifP);
    EXPECT_FALSE(TMonitorMeasurementFile::IsVisible());
    Write(FileName, "Namn;LAeq\nA1;83.4\n");
    auto Monitor = NewMonitor();
    EXPECT_TRUE(Monitor->MonitorFile().isEmpty());
    Monitor->FileChanged(foModified, FileName, QString());
    EXPECT_EQ(Updates, 0);

    Configure(wifU);
    EXPECT_TRUE(TMonitorMeasurementFile::IsVisible());
    {
        TIniFiles Ini;
        Ini.WriteString("Monitor", "NameColumn", wifU, "namn");  // no field has this short description
    }
    Monitor = NewMonitor();
    Monitor->FileChanged(foModified, FileName, QString());
    EXPECT_EQ(Updates, 0);
    EXPECT_DOUBLE_EQ(Value(0), 50);
}

TEST_F(MonitorTest, FollowsTheFolderWhileWatching)
{
    Configure();
    auto Monitor = NewMonitor();
    Monitor->StartWatching();  // no file yet: nothing taken
    EXPECT_EQ(Updates, 0);

    const QString Temp = Folder.path() + "/levels.tmp";
    Write(Temp, "Namn;LAeq\nA1;81.2\n");
    ASSERT_EQ(std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(FileName).constData()), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Updates > 0; }, 60000));
    EXPECT_DOUBLE_EQ(Value(0), 81.2);

    ASSERT_TRUE(ChangeDelivered(Folder.path(), [&] { ASSERT_TRUE(QFile::remove(FileName)); }));
    EXPECT_EQ(Updates, 1);
    EXPECT_DOUBLE_EQ(Value(0), 81.2);

    // Started again: the current contents are taken over at once.
    ASSERT_TRUE(ChangeDelivered(Folder.path(), [&] { Write(FileName, "Namn;LAeq\nA1;82.5\n"); }));
    Monitor->StopWatching();
    Updates = 0;
    SetValue(0, 50);
    Monitor->StartWatching();
    EXPECT_EQ(Updates, 1);
    EXPECT_DOUBLE_EQ(Value(0), 82.5);

    Monitor->StopWatching();
    EXPECT_FALSE(Monitor->IsWatching());
    ASSERT_TRUE(ChangeDelivered(Folder.path(), [&] {
        Write(Temp, "Namn;LAeq\nA1;70\n");
        ASSERT_EQ(std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(FileName).constData()), 0);
    }));
    EXPECT_EQ(Updates, 1);
    EXPECT_DOUBLE_EQ(Value(0), 82.5);
}

// Set up by hand as a user would, with a semicolon as the separator, for an
// instrument that appends its lines in pieces and whose folder is removed and
// made again while the monitor runs.
TEST_F(MonitorTest, UsersSetupAppendedLinesAndAFolderMadeAgain)
{
    const QString Dir = Folder.path() + "/instrument";
    FileName = Dir + "/levels.txt";
    QDir().mkpath(Dir);
    const QString Ini = TIniFiles().UserIni->FileName();
    Write(Ini, "; live levels\n[Monitor]\nMonitorFile=" + FileName.toUtf8()
                   + "\nNameColumn=Namn\nIndicatorColumn=laeq\nDecimalSeparator=,\nFieldSeparator=;\n");
    Write(FileName, "\"Namn\";\"LAeq\"\n\"A1\";\"83,4\"\nA2;79.0\n");
    auto Monitor = NewMonitor();
    EXPECT_EQ(Monitor->FieldSeparator(), ";");
    Monitor->StartWatching();
    EXPECT_EQ(Updates, 1);
    EXPECT_DOUBLE_EQ(Value(0), 83.4);
    EXPECT_DOUBLE_EQ(Value(1), 79.0);

    // A line appended in two writes is taken once, whole.
    const auto Append = [&](const QByteArray& AText) {
        QFile F(FileName);
        ASSERT_TRUE(F.open(QIODevice::Append));
        F.write(AText);
    };
    Updates = 0;
    Append("B;8");
    Monitor->FileChanged(foModified, FileName, QString());
    EXPECT_EQ(Updates, 0);
    EXPECT_DOUBLE_EQ(Value(2), 70);
    Append("5.5\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Updates > 0; }, 20000));
    EXPECT_DOUBLE_EQ(Value(2), 85.5);
    const int Seen = Updates;
    Monitor->FileChanged(foModified, FileName, QString()); // nothing new
    EXPECT_EQ(Updates, Seen);

    // The folder goes and comes back with a new file: it is followed.
    ASSERT_TRUE(QDir(Dir).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(Dir));
    Write(FileName, "Namn;LAeq\nA1;71.5\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Value(0) == 71.5; }, 20000));
    Write(FileName, "Namn;LAeq\nA1;72.5\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Value(0) == 72.5; }, 20000));
    Monitor->StopWatching();
}

} // namespace

#include "project/MonitorMeasurementFile.h"

#include "containers/L_GENList.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_INI.h"
#include "foundation/L_ProgramInfo.h"
#include "model/L_ElementKinds.h"
#include "model/UnitDefinitions.h"
#include "tests/foundation/event_loop_support.h"
#include "tests/foundation/settings_test_support.h"
#include "tests/foundation/thread_limit_test_support.h"
#include "tests/foundation/watch_test_support.h"
#include "tests/project/project_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <thread>
#include <optional>
#include <random>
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
    void Append(const QByteArray& AText)
    {
        QFile F(FileName);
        ASSERT_TRUE(F.open(QIODevice::Append));
        ASSERT_EQ(F.write(AText), AText.size());
    }
    // Waits in the event loop for the monitor's readings to end and their
    // levels to be written.
    static bool ReadingsDone(const TMonitorMeasurementFile& AMonitor)
    {
        return PumpUntil([&] { return !AMonitor.IsReading(); }, HangGuardMs);
    }
    // A change of the file, told as the watcher tells it, and its reading.
    void Changed(TMonitorMeasurementFile& AMonitor, TFileOperation AOp = foModified, const QString& AName1 = {},
                 const QString& AName2 = {})
    {
        AMonitor.FileChanged(AOp, AName1.isNull() ? FileName : AName1, AName2);
        ASSERT_TRUE(ReadingsDone(AMonitor));
    }
    // AText as the C library's converter (iconv) saves it in ACodec
    // ("UTF-8", "CP1252", "UTF-16LE", ...), a byte-order mark first when
    // AMark: bytes from an encoder other than the decoders the monitor reads
    // with.
    static QByteArray SavedAs(const QString& AText, const char* ACodec, bool AMark = false)
    {
        QProcess Iconv;
        Iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                              QString::fromLatin1(ACodec)});
        Iconv.write(((AMark ? QString(QChar(0xFEFF)) : QString()) + AText).toUtf8());
        Iconv.closeWriteChannel();
        // Guards a hang: the slowest test that converts a text here took
        // 0.3 s in all under the address checks at a load of twice the cores.
        EXPECT_TRUE(Iconv.waitForFinished(60000));
        EXPECT_EQ(Iconv.exitCode(), 0) << Iconv.readAllStandardError().toStdString();
        return Iconv.readAllStandardOutput();
    }
    void SetSeparator(const QString& ASeparator)
    {
        TIniFiles().WriteString("Monitor", "FieldSeparator", wifU, ASeparator);
    }
};

TEST_F(MonitorTest, ReadingsByNameTable)
{
    Configure();
    const QByteArray Head = "\"Namn\";\"LAeq\"\n";
    const QByteArray Long = "A1;83.4;" + QByteArray(TMonitorMeasurementFile::MaxLineLength + 10, 'x') + "\n";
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
        {"long line still being written", "Namn;LAeq;X\nA2;61.5;y\n" + Long.left(Long.size() - 1), 50, 61.5, 70, 1},
        {"blanks around the fields", " Namn ; \" LAeq \"\n A1 ;\t83,4 \n", 83.4, 60, 70, 1},
        {"byte-order mark", "\xEF\xBB\xBFNamn;LAeq\r\nA1;83.4\r\n", 83.4, 60, 70, 1},
        {"missing file", std::nullopt, 50, 60, 70, 0},
        {"FIFO", QByteArray("FIFO"), 50, 60, 70, 0},
    };
    auto Monitor = NewMonitor();
    ASSERT_EQ(Monitor->MonitorFile(), FileName);
    // A reading that blocked on the FIFO would never end: Changed fails the
    // row when the wait for the reading's end runs out.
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
        Changed(*Monitor);
        EXPECT_DOUBLE_EQ(Value(0), R.A1);
        EXPECT_DOUBLE_EQ(Value(1), R.A2);
        EXPECT_DOUBLE_EQ(Value(2), R.B);
        EXPECT_DOUBLE_EQ(Value(0, 1), 99);
        EXPECT_EQ(Updates, R.Updates);
    }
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
        Changed(*Monitor, R.Op, R.Name1, R.Name2);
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
    Changed(*Monitor);
    EXPECT_EQ(Updates, 0);

    Configure(wifU);
    EXPECT_TRUE(TMonitorMeasurementFile::IsVisible());
    {
        TIniFiles Ini;
        Ini.WriteString("Monitor", "NameColumn", wifU, "namn");  // no field has this short description
    }
    Monitor = NewMonitor();
    Changed(*Monitor);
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return Updates > 0; }, HangGuardMs));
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
    ASSERT_TRUE(ReadingsDone(*Monitor));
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
    ASSERT_TRUE(ReadingsDone(*Monitor));
    EXPECT_EQ(Updates, 1);
    EXPECT_DOUBLE_EQ(Value(0), 83.4);
    EXPECT_DOUBLE_EQ(Value(1), 79.0);

    // A line appended in two writes is taken once, whole.
    Updates = 0;
    Append("B;8");
    Changed(*Monitor);
    EXPECT_EQ(Updates, 0);
    EXPECT_DOUBLE_EQ(Value(2), 70);
    Append("5.5\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Updates > 0; }, HangGuardMs));
    EXPECT_DOUBLE_EQ(Value(2), 85.5);
    const int Seen = Updates;
    Changed(*Monitor); // nothing new
    EXPECT_EQ(Updates, Seen);

    // The folder goes and comes back with a new file: it is followed.
    ASSERT_TRUE(QDir(Dir).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(Dir));
    Write(FileName, "Namn;LAeq\nA1;71.5\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Value(0) == 71.5; }, HangGuardMs));
    Write(FileName, "Namn;LAeq\nA1;72.5\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Value(0) == 72.5; }, HangGuardMs));
    Monitor->StopWatching();
}

// A sound-level logger's export set up as a user types it: fields
// separated by ", ", the header's last field padded with blanks, the
// settings without them. The columns are found; a value column that the
// header lacks is told once, with the columns the header has, however often
// the file changes.
TEST_F(MonitorTest, ALoggersHeaderAndAColumnItLacks)
{
    const QString Ini = TIniFiles().UserIni->FileName();
    const QByteArray Settings =
        "; the logger\n[Monitor]\nMonitorFile=" + FileName.toUtf8() + "\nNameColumn=Namn\nFieldSeparator=,\n";
    Write(Ini, Settings + "IndicatorColumn=LEQ dB -A\n");
    Write(FileName, "Namn, datetime, LEQ dB -A \nA1, 2024-05-02 10:00:00, 83.4\nA2, 2024-05-02 10:00:01, 61.5\n");
    QStringList Messages;
    auto Monitor = NewMonitor();
    Monitor->OnMessage = [&Messages](const QString& AText) { Messages << AText; };
    Changed(*Monitor);
    EXPECT_DOUBLE_EQ(Value(0), 83.4);
    EXPECT_DOUBLE_EQ(Value(1), 61.5);
    EXPECT_EQ(Updates, 1);
    EXPECT_TRUE(Messages.isEmpty());

    Write(Ini, Settings + "IndicatorColumn=LAeq\n");
    Monitor = NewMonitor();
    Monitor->OnMessage = [&Messages](const QString& AText) { Messages << AText; };
    SetValue(0, 50);
    Updates = 0;
    for (int I = 0; I < 3; ++I) {
        Append("A1, 2024-05-02 10:00:0" + QByteArray::number(I + 2) + ", 70.5\n");
        Changed(*Monitor);
    }
    EXPECT_EQ(Updates, 0);
    EXPECT_DOUBLE_EQ(Value(0), 50);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], QString::fromUtf8("Mätfilen ") + FileName
                               + QString::fromUtf8(" kan inte följas: dess första rad har ingen kolumn \"LAeq\" "
                                                   "(IndicatorColumn). Kolumnerna där är \"Namn\", \"datetime\", "
                                                   "\"LEQ dB -A\"."));
}

// A name column none of whose lines names a measurement (a logger's time
// column set as the name column, or positions named otherwise) is told once,
// with the first names the file has, however often the file changes; not
// while there is no measurement to name.
TEST_F(MonitorTest, ANameColumnThatNamesNoMeasurementIsTold)
{
    QByteArray Times; // a logger's export, its first column the time
    for (int I = 0; I < 7; ++I)
        Times += "2024-05-02 10:00:0" + QByteArray::number(I) + ";Pos 1;" + QByteArray::number(80 + I) + ",5\n";
    const QString Told = QString::fromUtf8("Mätfilen ") + FileName
                         + QString::fromUtf8(" ger inga mätvärden: ingen rad har i kolumnen \"%1\" (NameColumn) "
                                             "namnet på en mätpunkt. Namnen där är \"%2\"%3.");
    struct TRow {
        const char* What;
        const char* NameColumn;
        bool Measurements;
        QString Message; // empty: none
    };
    const TRow Rows[] = {
        {"the time column", "Datum", true,
         Told.arg("Datum",
                  "2024-05-02 10:00:00\", \"2024-05-02 10:00:01\", \"2024-05-02 10:00:02\", "
                  "\"2024-05-02 10:00:03\", \"2024-05-02 10:00:04",
                  " med flera")},
        {"positions named otherwise", "Namn", true, Told.arg("Namn", "Pos 1\", \"Pos 2", "")},
        {"no measurements", "Namn", false, QString()},
    };
    const QString Ini = TIniFiles().UserIni->FileName();
    const TIDObjectList NoItems{false};
    for (const TRow& R : Rows) {
        SCOPED_TRACE(R.What);
        Write(Ini, "[Monitor]\nMonitorFile=" + FileName.toUtf8() + "\nNameColumn=" + R.NameColumn
                       + "\nIndicatorColumn=LAeq\n");
        Write(FileName, "Datum;Namn;LAeq\n" + Times);
        Updates = 0;
        QStringList Messages;
        TMonitorMeasurementFile Monitor(R.Measurements ? &Items : &NoItems,
                                        [this](TMonitorMeasurementFile*) { ++Updates; });
        Monitor.OnMessage = [&Messages](const QString& AText) { Messages << AText; };
        for (int I = 0; I < 3; ++I) {
            Append("2024-05-02 10:01:0" + QByteArray::number(I) + ";Pos 2;70,5\n");
            Changed(Monitor);
        }
        EXPECT_EQ(Updates, 0);
        EXPECT_DOUBLE_EQ(Value(0), 50);
        EXPECT_EQ(Messages.join("\n").toStdString(), R.Message.toStdString());
    }
}

// Separators and names beyond ASCII: every character of the setting
// separates fields, and a name is matched whole.
TEST_F(MonitorTest, SeparatorsAndNamesBeyondAscii)
{
    AddMeasurement(QString::fromUtf8("Mätpunkt Ö"), 40);
    AddMeasurement(QString::fromUtf8("Mätpunkt"), 45);
    const QString Ini = TIniFiles().UserIni->FileName();
    Write(Ini, "[Monitor]\nMonitorFile=" + FileName.toUtf8()
                   + "\nNameColumn=Namn\nIndicatorColumn=LAeq\nFieldSeparator=\"\xC2\xA7\\t\"\n");
    Write(FileName, "Tid\xC2\xA7Namn\tLAeq\n10:00\tM\xC3\xA4tpunkt \xC3\x96\xC2\xA7" "83,4\n"
                    "10:01\xC2\xA7" "A1\xC2\xA7" "71\n");
    auto Monitor = NewMonitor();
    ASSERT_EQ(Monitor->FieldSeparator(), QString::fromUtf8("\xC2\xA7\t"));
    Changed(*Monitor);
    EXPECT_DOUBLE_EQ(Value(3), 83.4);
    EXPECT_DOUBLE_EQ(Value(4), 45);
    EXPECT_DOUBLE_EQ(Value(0), 71);
}

// A table of positions named with å, ä and ö as a spreadsheet on a Swedish
// desktop saves it, CRLF line ends: as UTF-8 with and without a byte-order
// mark, as Windows-1252 ("text"), as UTF-16 with a mark ("Unicode text",
// little-endian; big-endian too), and with a separator beyond ASCII. Each
// gives both levels. A line appended in the same encoding in two writes, the
// second only the last byte of its line break (in UTF-16 half the unit LF),
// is taken once it is whole, read on from where the reading stopped; the
// table written anew is read whole again. "Maskin Ã…", whose Windows-1252
// bytes are those of "Maskin Å" in UTF-8, is never taken for it.
TEST_F(MonitorTest, TablesSavedInEachEncodingGiveTheirLevels)
{
    Configure();
    AddMeasurement(QString::fromUtf8("Maskin Å"), 50);
    AddMeasurement(QString::fromUtf8("Kvarnrum ö"), 60);
    AddMeasurement(QString::fromUtf8("Fläkt ä"), 70);
    AddMeasurement(QString::fromUtf8("Maskin Ã…"), 40);
    // Names last: a CR left at the end of a line would keep them from being found.
    const auto Table = [](const QString& ASeparator, const char* AFirst, const char* ASecond) {
        return "LAeq" + ASeparator + "Namn\r\n" + AFirst + ASeparator + QString::fromUtf8("Maskin Å\r\n") + ASecond
               + ASeparator + QString::fromUtf8("Kvarnrum ö\r\n");
    };
    struct TRow {
        const char* Codec;
        bool Mark;
        QString Separator;
        QByteArray Start, Aring; // the first bytes of the file, and those of " Å", in that encoding
    };
    const QString Tab = QStringLiteral("\t"), Section = QString::fromUtf8("§");
    const TRow Rows[] = {
        {"UTF-8", false, Tab, "LAeq\t", " \xC3\x85"},
        {"UTF-8", true, Tab, "\xEF\xBB\xBFLAeq\t", " \xC3\x85"},
        {"CP1252", false, Tab, "LAeq\t", " \xC5"},
        {"UTF-16LE", true, Tab, QByteArrayLiteral("\xFF\xFEL\0A\0"), QByteArrayLiteral(" \0\xC5\0")},
        {"UTF-16BE", true, Tab, QByteArrayLiteral("\xFE\xFF\0L\0A"), QByteArrayLiteral("\0 \0\xC5")},
        {"CP1252", false, Section, "LAeq\xA7", " \xC5"},
        {"UTF-16LE", true, Section, QByteArrayLiteral("\xFF\xFEL\0A\0e\0q\0\xA7\0"), QByteArrayLiteral(" \0\xC5\0")},
    };
    for (const TRow& R : Rows) {
        SCOPED_TRACE(testing::Message() << R.Codec << (R.Mark ? " with a mark" : "") << ", separator "
                                        << (R.Separator == Tab ? std::string("tab") : R.Separator.toStdString()));
        SetValue(3, 50);
        SetValue(4, 60);
        SetValue(5, 70);
        SetSeparator(R.Separator);
        auto Monitor = NewMonitor();
        ASSERT_EQ(Monitor->FieldSeparator(), R.Separator);
        const QByteArray Saved = SavedAs(Table(R.Separator, "83,4", "72,1"), R.Codec, R.Mark);
        ASSERT_TRUE(Saved.startsWith(R.Start)) << Saved.toHex(' ').toStdString();
        ASSERT_TRUE(Saved.contains(R.Aring)) << Saved.toHex(' ').toStdString();
        Write(FileName, Saved);
        Changed(*Monitor);
        EXPECT_DOUBLE_EQ(Value(3), 83.4);
        EXPECT_DOUBLE_EQ(Value(4), 72.1);

        const QByteArray Line = SavedAs("65,2" + R.Separator + QString::fromUtf8("Fläkt ä\r\n"), R.Codec);
        Append(Line.chopped(1));
        Changed(*Monitor);
        EXPECT_DOUBLE_EQ(Value(5), 70) << "a line taken before its line break is whole";
        const qint64 Before = Monitor->BytesRead();
        Append(Line.right(1));
        Changed(*Monitor);
        EXPECT_DOUBLE_EQ(Value(5), 65.2);
        EXPECT_LT(Monitor->BytesRead() - Before, Saved.size()) << "the table was read again";

        Write(FileName, SavedAs(Table(R.Separator, "84,4", "73,1"), R.Codec, R.Mark));
        Changed(*Monitor);
        EXPECT_DOUBLE_EQ(Value(3), 84.4);
        EXPECT_DOUBLE_EQ(Value(4), 73.1);
        EXPECT_DOUBLE_EQ(Value(5), 65.2);
        EXPECT_DOUBLE_EQ(Value(6), 40);
    }
}

// In UTF-16 a line ends only at the unit LF: the byte 0x0A within another
// character ("Ċ" U+010A, "ഊ" U+0D0A, which holds the bytes CR LF in
// big-endian) ends no line.
TEST_F(MonitorTest, AUtf16LineEndsOnlyAtItsLineFeed)
{
    Configure();
    SetSeparator(QStringLiteral("\t"));
    AddMeasurement(QString::fromUtf8("Kvarn Ċ"), 50);
    AddMeasurement(QString::fromUtf8("Rum ഊ"), 60);
    AddMeasurement(QString::fromUtf8("Maskin Å"), 70);
    const QString Text = QString::fromUtf8("LAeq\tNamn\r\n83,4\tKvarn Ċ\r\n72,1\tRum ഊ\r\n65,2\tMaskin Å\r\n");
    struct TRow {
        const char* Codec;
        QByteArray Inner; // the bytes of "Ċഊ" in that encoding
    } const Rows[] = {
        {"UTF-16LE", QByteArrayLiteral("\x0A\x01\x0A\x0D")},
        {"UTF-16BE", QByteArrayLiteral("\x01\x0A\x0D\x0A")},
    };
    for (const TRow& R : Rows) {
        SCOPED_TRACE(R.Codec);
        SetValue(3, 50);
        SetValue(4, 60);
        SetValue(5, 70);
        auto Monitor = NewMonitor();
        ASSERT_EQ(SavedAs(QString::fromUtf8("Ċഊ"), R.Codec), R.Inner);
        Write(FileName, SavedAs(Text, R.Codec, true));
        Changed(*Monitor);
        EXPECT_DOUBLE_EQ(Value(3), 83.4);
        EXPECT_DOUBLE_EQ(Value(4), 72.1);
        EXPECT_DOUBLE_EQ(Value(5), 65.2);
    }
}

// What keeps a table from giving levels is told with its columns or names
// as they read, in whatever encoding the table was saved.
TEST_F(MonitorTest, AMessageShowsTheTablesColumnsAndNamesAsTheyRead)
{
    Configure();
    SetSeparator(QStringLiteral("\t"));
    const QString Positions = QString::fromUtf8("\r\n83,4\tMaskin Å\r\n72,1\tKvarnrum ö\r\n");
    const QString NoColumn = QString::fromUtf8("Mätfilen ") + FileName
                             + QString::fromUtf8(" kan inte följas: dess första rad har ingen kolumn \"Namn\" "
                                                 "(NameColumn). Kolumnerna där är \"LAeq\", \"Mätpunkt\".");
    const QString NoName = QString::fromUtf8("Mätfilen ") + FileName
                           + QString::fromUtf8(" ger inga mätvärden: ingen rad har i kolumnen \"Namn\" (NameColumn) "
                                               "namnet på en mätpunkt. Namnen där är \"Maskin Å\", \"Kvarnrum ö\".");
    struct TRow {
        const char* What;
        const char* Codec;
        bool Mark;
        QString Text, Message;
    } const Rows[] = {
        {"no name of a measurement", "CP1252", false, "LAeq\tNamn" + Positions, NoName},
        {"no name of a measurement", "UTF-16LE", true, "LAeq\tNamn" + Positions, NoName},
        {"no name column", "CP1252", false, QString::fromUtf8("LAeq\tMätpunkt") + Positions, NoColumn},
        {"no name column", "UTF-16LE", true, QString::fromUtf8("LAeq\tMätpunkt") + Positions, NoColumn},
    };
    for (const TRow& R : Rows) {
        SCOPED_TRACE(testing::Message() << R.What << ", " << R.Codec);
        Write(FileName, SavedAs(R.Text, R.Codec, R.Mark));
        QStringList Messages;
        auto Monitor = NewMonitor();
        Monitor->OnMessage = [&Messages](const QString& AText) { Messages << AText; };
        Changed(*Monitor);
        EXPECT_EQ(Messages.join("\n").toStdString(), R.Message.toStdString());
    }
}

// Four days of a one-second logger, larger than 13 MB, whose one line naming
// a measurement is its last: read whole. A line appended afterwards is read
// without the file's lines being read again, once the bytes before it are
// found as they were.
TEST_F(MonitorTest, ALargeFileIsReadWholeAndThenOnlyWhatIsAppended)
{
    Configure();
    QByteArray Day; // a block of other positions, repeated
    for (int I = 0; I < 10000; ++I)
        Day += "P" + QByteArray::number(I) + ";" + QByteArray::number(60 + I % 30) + ".5\n";
    const QByteArray Text = "Namn;LAeq\n" + Day.repeated(int((13 << 20) / Day.size()) + 1) + "A1;83.4\n";
    ASSERT_GT(Text.size(), 13 << 20);
    Write(FileName, Text);
    auto Monitor = NewMonitor();
    Changed(*Monitor);
    EXPECT_DOUBLE_EQ(Value(0), 83.4);
    EXPECT_EQ(Updates, 1);
    const qint64 Whole = Monitor->BytesRead();
    EXPECT_GE(Whole, Text.size());

    const qint64 Checked = Monitor->BytesChecked();
    Append("A2;61.5\n");
    Changed(*Monitor);
    EXPECT_DOUBLE_EQ(Value(1), 61.5);
    EXPECT_EQ(Updates, 2);
    EXPECT_LT(Monitor->BytesRead() - Whole, 64 * 1024) << "the file was read again";
    EXPECT_GE(Monitor->BytesChecked() - Checked, Text.size()) << "what was read before was not checked";
}

// An instrument that keeps a table of a thousand lines and writes it anew in
// place: each change of the file is read, whatever its size and time stamps
// say, and a line appended afterwards is read without the rest of the file.
TEST_F(MonitorTest, ATableWrittenAnewInPlaceIsReadAgain)
{
    Configure();
    QByteArray Table = "Namn;LAeq\nA1;60.0\n";
    for (int I = 0; I < 998; ++I)
        Table += "P" + QByteArray::number(I).rightJustified(3, '0') + ";65.0\n";
    ASSERT_EQ(Table.count('\n'), 1000);
    Write(FileName, Table);
    auto Monitor = NewMonitor();
    Changed(*Monitor);
    ASSERT_DOUBLE_EQ(Value(0), 60.0);

    // Writes the table over the old bytes, without truncating the file.
    const auto InPlace = [this](const QByteArray& AText) {
        QFile F(FileName);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_EQ(F.write(AText), AText.size());
    };
    const auto Modified = [this] {
        struct stat St {};
        EXPECT_EQ(::stat(QFile::encodeName(FileName).constData(), &St), 0);
        return St.st_mtim;
    };
    const auto Level = [&Table](const QByteArray& AFrom, const QByteArray& ATo) {
        Table.replace("A1;" + AFrom + "\n", "A1;" + ATo + "\n");
    };
    struct TRow {
        const char* What;
        std::function<void()> Change;
        bool SameSize; // the file's size stays
        double A1, B;
        int Updates;
    };
    const std::vector<TRow> Rows = {
        {"in place, same size", [&] { Level("60.0", "71.5"); InPlace(Table); }, true, 71.5, 70, 1},
        {"in place, time stamp put back",
         [&] {
             const timespec Before = Modified();
             Level("71.5", "72.5");
             InPlace(Table);
             const timespec Times[2] = {Before, Before};
             EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(FileName).constData(), Times, 0), 0);
         },
         true, 72.5, 70, 1},
        {"truncated and written, same size", [&] { Level("72.5", "73.5"); Write(FileName, Table); }, true, 73.5, 70, 1},
        {"nothing changed", [] {}, true, 73.5, 70, 0},
        // Its start and its last bytes read before are as they were.
        {"in place, a level changed and a position added",
         [&] {
             Level("73.5", "74.5");
             Table += "B;76.0\n";
             InPlace(Table);
         },
         false, 74.5, 76, 1},
        {"a level one character longer", [&] { Level("74.5", "100.5"); InPlace(Table); }, false, 100.5, 76, 1},
    };
    for (const TRow& R : Rows) {
        SCOPED_TRACE(R.What);
        Updates = 0;
        const qint64 Size = QFileInfo(FileName).size();
        R.Change();
        EXPECT_EQ(QFileInfo(FileName).size() == Size, R.SameSize);
        Changed(*Monitor);
        EXPECT_DOUBLE_EQ(Value(0), R.A1);
        EXPECT_DOUBLE_EQ(Value(2), R.B);
        EXPECT_EQ(Updates, R.Updates);
    }

    const qint64 Before = Monitor->BytesRead();
    Append("A2;61.5\n");
    Changed(*Monitor);
    EXPECT_DOUBLE_EQ(Value(1), 61.5);
    EXPECT_DOUBLE_EQ(Value(0), 100.5);
    EXPECT_LT(Monitor->BytesRead() - Before, QFileInfo(FileName).size()) << "the file was read again";
}

// A table rewritten, cut short, grown, written over in place and written
// anew at random between readings, lines left unfinished at times: after
// each change the monitor shows what a whole reading of the file by a new
// monitor shows, and what the test wrote.
TEST_F(MonitorTest, AfterAnyChangeTheLevelsAreThoseOfAWholeReading)
{
    Configure();
    for (int I = 3; I <= 8; ++I)
        AddMeasurement("A" + QString::number(I), 50);
    std::vector<std::unique_ptr<TMeasurementED>> FreshMeas; // the same positions for the whole readings
    TIDObjectList FreshItems{false};
    for (const auto& M : Meas) {
        FreshMeas.push_back(std::make_unique<TMeasurementED>(M->ElementId()));
        FreshMeas.back()->SetShortName(M->ShortName());
        FreshItems.AddData(M->ElementId(), FreshMeas.back().get());
    }
    const auto Clear = [](const std::vector<std::unique_ptr<TMeasurementED>>& AMeas) {
        for (const auto& M : AMeas) {
            TMeasurementRec V = M->GetMeasuredValue();
            V.FValues[0] = NoValue;
            M->SetMeasuredValue(V);
        }
    };

    std::mt19937 Random(83);
    const auto Pick = [&Random](int ALow, int AHigh) { return std::uniform_int_distribution<int>(ALow, AHigh)(Random); };
    const QByteArray Head = "Namn;LAeq\n";
    // Lines of other positions, a measured one now and then.
    const auto Lines = [&](int ACount) {
        QByteArray Made;
        for (int I = 0; I < ACount; ++I) {
            const int Who = Pick(0, 80);
            const QByteArray Name = Who == 0   ? QByteArray("B")
                                    : Who <= 8 ? "A" + QByteArray::number(Who)
                                               : "P" + QByteArray::number(Pick(0, 999));
            Made += Name + ";" + QByteArray::number(Pick(300, 1299) / 10.0, 'f', 1) + "\n";
        }
        return Made;
    };
    QByteArray Text = Head + Lines(800); // what the file holds
    Write(FileName, Text);
    const auto WriteAt = [this, &Text](qint64 AAt, const QByteArray& ABytes) {
        QFile F(FileName);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.seek(AAt));
        ASSERT_EQ(F.write(ABytes), ABytes.size());
        Text = Text.left(AAt) + ABytes + Text.mid(AAt + ABytes.size());
    };
    // The level of a measured position changed in place where it counts,
    // in the first line of its name: its units digit.
    const auto ChangeLevel = [&] {
        std::vector<qsizetype> Units;
        QSet<QByteArray> Seen;
        for (qsizetype At = Text.indexOf('\n'); At >= 0 && At + 1 < Text.size(); At = Text.indexOf('\n', At + 1)) {
            const qsizetype End = Text.indexOf('\n', At + 1);
            const qsizetype Point = Text.indexOf('.', At);
            const QByteArray Name = Text.mid(At + 1, Text.indexOf(';', At) - At - 1);
            if (End < 0 || Seen.contains(Name))
                continue;
            Seen.insert(Name);
            if ((Name.startsWith('A') || Name == "B") && Point > At + 2 && Point < End
                && std::isdigit(static_cast<unsigned char>(Text[Point - 1])))
                Units.push_back(Point - 1);
        }
        if (Units.empty())
            return;
        const qsizetype At = Units[size_t(Pick(0, int(Units.size()) - 1))];
        WriteAt(At, QByteArray(1, char('0' + (Text[At] - '0' + Pick(1, 9)) % 10)));
    };
    const auto Grow = [&] {
        QByteArray More = Lines(Pick(1, 40));
        if (Pick(0, 3) == 0)
            More.chop(Pick(1, 4)); // its last line not yet ended
        WriteAt(Text.size(), More);
    };
    struct TStep {
        const char* What;
        std::function<void()> Change;
    };
    const std::vector<TStep> Steps = {
        {"a level changed in place, lines added",
         [&] {
             ChangeLevel();
             Grow();
         }},
        {"a level changed in place", ChangeLevel},
        {"lines added", Grow},
        {"cut short",
         [&] {
             const int Size = Pick(int(Head.size()), int(Text.size()));
             ASSERT_TRUE(QFile::resize(FileName, Size));
             Text.truncate(Size);
         }},
        {"written anew",
         [&] {
             Text = Head + Lines(Pick(0, 1200));
             Write(FileName, Text);
         }},
        {"written over from its start", [&] { WriteAt(0, Head + Lines(Pick(0, 1200))); }},
    };
    // The levels as the test reads the file: the first whole line of each
    // name, when its level is a number.
    const auto Written = [&Text] {
        QHash<QString, double> Result;
        const QList<QByteArray> Rows = Text.left(Text.lastIndexOf('\n')).split('\n');
        for (qsizetype I = 1; I < Rows.size(); ++I) {
            const QList<QByteArray> Fields = Rows[I].split(';');
            if (Fields.size() < 2 || Result.contains(QString::fromUtf8(Fields[0])))
                continue;
            bool Ok = false;
            const double Level = Fields[1].toDouble(&Ok);
            Result.insert(QString::fromUtf8(Fields[0]), Ok ? Level : NoValue);
        }
        return Result;
    };

    auto Monitor = NewMonitor();
    for (int Round = 0; Round < 80; ++Round) {
        const TStep& Step = Steps[size_t(Pick(0, int(Steps.size()) - 1))];
        SCOPED_TRACE(testing::Message() << "round " << Round << ": " << Step.What);
        if (Round > 0)
            Step.Change();
        Clear(Meas); // each reading gives all its levels
        Changed(*Monitor);
        Clear(FreshMeas);
        TMonitorMeasurementFile Fresh(&FreshItems, {});
        Fresh.FileChanged(foModified, FileName, QString());
        ASSERT_TRUE(ReadingsDone(Fresh));
        const QHash<QString, double> Levels = Written();
        for (size_t I = 0; I < Meas.size(); ++I) {
            SCOPED_TRACE(Meas[I]->ShortName().toStdString());
            ASSERT_EQ(Value(int(I)), FreshMeas[I]->GetMeasuredValue().FValues[0]);
            ASSERT_DOUBLE_EQ(Value(int(I)), Levels.value(Meas[I]->ShortName(), NoValue));
        }
    }
}

// A logger's file of days (a million lines) is read whole while the window
// goes on: the window's timer ticks while the monitor is part way through
// the file, which it cannot when the file is read on the window's thread or
// the window waits for the reading. Then the file grows by a thousand lines
// at each tick of the window's timer to 100,000 lines more, the last naming
// a measurement, and is followed to its end. The lines are written by a
// thread of their own, paced by the ticks. How long the window is held up
// at most is a figure of the benchmark (bench_MonitorMeasurementFile).
TEST_F(MonitorTest, AGrowingFileIsReadWhileTheWindowGoesOn)
{
    Configure();
    qint64 Days = 0;
    {
        QFile File(FileName);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray Text = "Namn;LAeq\n";
        for (int I = 0; I < 1000000; ++I)
            Text += "D" + QByteArray::number(I) + ";" + QByteArray::number(I % 90) + "\n";
        ASSERT_EQ(File.write(Text), Text.size());
        Days = Text.size();
    }
    auto Monitor = NewMonitor();
    constexpr int Lines = 100000, PerTick = 1000;
    // The window's side only counts ticks and wakes the writer: it never
    // waits for the writer.
    std::atomic<int> Ticks{0};
    std::atomic<bool> Stop{false};
    int Written = 0;
    bool WriteFailed = false;
    std::thread Writer([&] {
        QFile File(FileName);
        WriteFailed = !File.open(QIODevice::Append);
        for (int Batch = 0; !WriteFailed && Batch < Lines / PerTick; ++Batch) {
            for (int Seen = Ticks.load(); Seen <= Batch && !Stop; Seen = Ticks.load())
                Ticks.wait(Seen);
            if (Stop)
                return;
            QByteArray Text;
            for (int I = Batch * PerTick; I < (Batch + 1) * PerTick; ++I)
                Text += I + 1 == Lines ? QByteArray("A1;83.4\n")
                                       : "P" + QByteArray::number(I) + ";" + QByteArray::number(I % 90) + "\n";
            WriteFailed = File.write(Text) != Text.size() || !File.flush();
            Written += PerTick;
        }
    });
    // Ticks at which the first reading had read some of the file's days,
    // but not all.
    const qint64 ReadBefore = Monitor->BytesRead();
    int TicksPartWay = 0;
    QTimer Pacer;
    QObject::connect(&Pacer, &QTimer::timeout, [&] {
        const qint64 Read = Monitor->BytesRead() - ReadBefore;
        if (Read > 0 && Read < Days)
            ++TicksPartWay;
        ++Ticks;
        Ticks.notify_one();
    });
    Pacer.start(1);
    Monitor->StartWatching();
    // Guards a hang: the slowest follow seen under the address checks at a
    // load of twice the cores took 1.1 s.
    EXPECT_TRUE(PumpUntil([&] { return Value(0) == 83.4; }, HangGuardMs));
    Pacer.stop();
    Stop = true;
    ++Ticks;
    Ticks.notify_one();
    Writer.join();
    EXPECT_FALSE(WriteFailed);
    EXPECT_EQ(Written, Lines);
    EXPECT_GT(TicksPartWay, 0) << "the window's timer never ticked while the file was read";
    EXPECT_GE(Monitor->BytesRead() - ReadBefore, Days);
    Monitor->StopWatching();
}

// On a machine that gives no thread for the readings the file is still read
// (on the window's thread) and the monitor goes on; the next change, with
// threads again, is read on the monitor's thread.
TEST_F(MonitorTest, WithoutANewThreadTheFileIsStillRead)
{
    Configure();
    Write(FileName, "Namn;LAeq\nA1;83.4\n");
    auto Monitor = NewMonitor();
    {
        TNoNewThreads NoThreads;
        Changed(*Monitor);
    }
    EXPECT_DOUBLE_EQ(Value(0), 83.4);
    EXPECT_EQ(Updates, 1);
    Append("A2;61.5\n");
    Changed(*Monitor);
    EXPECT_DOUBLE_EQ(Value(1), 61.5);
    EXPECT_EQ(Updates, 2);
}

} // namespace

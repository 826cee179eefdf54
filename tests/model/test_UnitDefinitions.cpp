#include "model/UnitDefinitions.h"

#include "model/GDI_ElementData.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_GDIFieldKinds.h"
#include "tests/foundation/thread_time_test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Block(TProjectUnitDefinitionList& L)
{
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    L.SaveToSteam(&B);
    return B.data();
}

bool ReadBlock(TProjectUnitDefinitionList& L, QByteArray Bytes)
{
    QBuffer B(&Bytes);
    B.open(QIODevice::ReadOnly);
    return L.ReadFromStream(&B);
}

// A contour settings file in the program folder, removed again at the end.
class ProgramFolderFile {
public:
    ProgramFolderFile(const QString& AName, int ATransparency, const QString& AField = "OTHER")
        : FPath(GetProgramFolder() + AName)
    {
        TContourSettings S;
        S.SetTransparency(ATransparency);
        S.SetMeasurementField(AField);
        S.SaveToFile(FPath);
    }
    ProgramFolderFile(const QString& AName, const QByteArray& ABytes) : FPath(GetProgramFolder() + AName)
    {
        QFile F(FPath);
        F.open(QIODevice::WriteOnly);
        F.write(ABytes);
    }
    ~ProgramFolderFile() { QFile::remove(FPath); }

private:
    QString FPath;
};

} // namespace

TEST(UnitDefinitions, FreshListAndPositionsAmongTheActive)
{
    TProjectUnitDefinitionList L;
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(L.RealIndex(0), 0); // the first operation creates the entries
    ASSERT_EQ(L.Count(), NrOfIndicators);
    for (int I = 0; I < NrOfIndicators; ++I) {
        EXPECT_EQ(L.IsActive(I), I == 0);
        EXPECT_EQ(L.Data(I)->ContourSettings().MeasurementField(), "VALUE" + QString::number(I + 1));
        EXPECT_EQ(L.Data(I)->FShortDesc, "Namn");
    }
    L.SetDefaults();
    EXPECT_EQ(L.Data(0)->FShortDesc, "SPL");
    EXPECT_EQ(L.Data(0)->FDescription, "Occupational noise level");
    EXPECT_EQ(L.Data(0)->FUnit, "dB(A)");
    EXPECT_EQ(L.Data(0)->FDecimals, 1);
    EXPECT_EQ(L.Data(0)->GetFullDisplayText(), "SPL - Occupational noise level [dB(A)]");
    EXPECT_EQ(L.Data(0)->GetShortUnitText(), "SPL [dB(A)]");

    // Active entries 1, 4 and 5.
    for (int I = 0; I < NrOfIndicators; ++I)
        L.SetActive(I, I == 1 || I == 4 || I == 5);
    const std::pair<int, int> Real[] = {{0, 1}, {1, 4}, {2, 5}, {3, -1}, {-1, -1}};
    for (auto [Active, Expected] : Real)
        EXPECT_EQ(L.RealIndex(Active), Expected) << Active;
    const std::pair<int, int> Pos[] = {{0, -1}, {1, 0}, {3, 0}, {4, 1}, {5, 2}, {10, 2}, {40, 2}};
    for (auto [Index, Expected] : Pos)
        EXPECT_EQ(L.ActiveIndex(Index), Expected) << Index;
}

TEST(UnitDefinitions, ListBlockRoundTripsAndReadsDefensively)
{
    TProjectUnitDefinitionList L;
    L.SetDefaults();
    L.SetActive(3, true);
    L.Data(3)->FShortDesc = "Lpeak";
    L.Data(3)->FDefaultValue = 7.5;
    L.Data(3)->ContourSettings().ClassDefs().AddContour()->SetHighValue(90);
    L.Data(5)->ContourSettings().SetTransparency(50);
    const QByteArray Bytes = Block(L);

    TProjectUnitDefinitionList R;
    ASSERT_TRUE(ReadBlock(R, Bytes));
    EXPECT_EQ(Block(R), Bytes);
    EXPECT_TRUE(R.IsActive(3));
    EXPECT_DOUBLE_EQ(R.Data(3)->FDefaultValue, 7.5);
    EXPECT_EQ(R.Data(5)->ContourSettings().Transparency(), 50);

    // Every indicator inactive: entry 0 is active after reading.
    TProjectUnitDefinitionList None;
    None.EnsureEntries();
    for (int I = 0; I < NrOfIndicators; ++I)
        None.SetActive(I, false);
    TProjectUnitDefinitionList FromNone;
    FromNone.EnsureEntries();
    FromNone.SetActive(4, true);
    FromNone.SetActive(0, false);
    EXPECT_TRUE(ReadBlock(FromNone, Block(None)));
    EXPECT_TRUE(FromNone.IsActive(0));
    EXPECT_FALSE(FromNone.IsActive(4));
    EXPECT_EQ(FromNone.RealIndex(0), 0);

    // Announced counts: 12 entries (a longer list) fill eleven and fail at the
    // end marker; 0 and counts beyond the bytes left read as false.
    auto WithCount = [&](qint32 N, int Entries) {
        QBuffer B;
        B.open(QIODevice::ReadWrite);
        TBinaryStreamer BS(&B);
        BS.WriteHeader("UnitDef", 1);
        BS.SetStreamInteger(N);
        for (int I = 0; I < Entries; ++I) {
            BS.SetStreamBoolean(I == 2);
            L.Data(I % NrOfIndicators)->WriteToStream(&B);
        }
        BS.WriteEndMarker();
        return B.data();
    };
    const std::tuple<const char*, qint32, int> Cases[] = {
        {"twelve", 12, 12}, {"none", 0, 0}, {"huge", 0x7FFFFFFF, 1}, {"negative", -5, 0}};
    for (const auto& [Name, N, Entries] : Cases) {
        SCOPED_TRACE(Name);
        TProjectUnitDefinitionList T;
        T.EnsureEntries();
        T.Data(6)->ContourSettings().SetMeasurementField("X");
        EXPECT_FALSE(ReadBlock(T, WithCount(N, Entries)));
        EXPECT_EQ(T.Data(6)->ContourSettings().MeasurementField(), "VALUE7");
        if (N == 12) {
            EXPECT_TRUE(T.IsActive(2));
            EXPECT_EQ(T.Data(10)->FShortDesc, L.Data(10)->FShortDesc);
        }
    }

    // Cut anywhere: false, never a crash.
    for (int Cut : {3, 40, 200, int(Bytes.size()) - 1}) {
        TProjectUnitDefinitionList T;
        EXPECT_FALSE(ReadBlock(T, Bytes.left(Cut))) << Cut;
    }
}

TEST(UnitDefinitions, RecordVersionsAndTheKeptMeasurementField)
{
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    TBinaryStreamer BS(&B);
    BS.WriteHeader("UnitDef", 1);
    BS.SetStreamString("Beskr");
    BS.SetStreamString("Pa");
    BS.SetStreamDouble(1);
    BS.SetStreamDouble(-99);
    BS.SetStreamInteger(3);
    BS.SetStreamString("f.csf");
    BS.WriteEndMarker();
    B.seek(0);
    TUnitDefinition D;
    D.FShortDesc = "Kept";
    ASSERT_TRUE(D.ReadFromStream(&B));
    EXPECT_EQ(D.FShortDesc, "Kept");
    EXPECT_EQ(D.FUnit, "Pa");
    EXPECT_DOUBLE_EQ(D.FEmptyValue, -99);
    EXPECT_EQ(D.FContourFile, "f.csf");

    TProjectUnitDefinition P;
    P.ContourSettings().SetMeasurementField("OTHER");
    QBuffer W;
    W.open(QIODevice::ReadWrite);
    P.WriteToStream(&W);
    W.seek(0);
    TProjectUnitDefinition Q;
    Q.ContourSettings().SetMeasurementField("VALUE4");
    ASSERT_TRUE(Q.ReadFromStream(&W));
    EXPECT_EQ(Q.ContourSettings().MeasurementField(), "VALUE4");

    QBuffer F;
    F.open(QIODevice::ReadWrite);
    TBinaryStreamer(&F).WriteHeader("Other", 2);
    F.seek(0);
    EXPECT_FALSE(Q.ReadFromStream(&F));
    EXPECT_EQ(F.pos(), 0);
}

TEST(UnitDefinitions, PresetsComeInFileOrder)
{
    QTemporaryDir Dir;
    const QString Ini = Dir.filePath("Indicators.ini");
    QFile F(Ini);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("; presets\r\n[Zeta]\r\nName=Lz\r\nunit=dB\r\nNoValue=-99.5\r\nDecimalPrecision=0\r\n"
            "[Alpha]\r\nDescription=Topp\r\nNoValue=n/a\r\nDecimalPrecision=x\r\nContourSettings=peak.csf\r\n"
            "[Mid]\r\nName=L\xe4ge\r\n");
    F.close();
    TUnitDefinitionList L;
    L.push_back(std::make_unique<TUnitDefinition>());
    ASSERT_TRUE(L.Load(Ini));
    ASSERT_EQ(L.size(), 4u);
    EXPECT_EQ(L[1]->FShortDesc, "Lz");
    EXPECT_EQ(L[1]->FUnit, "dB");
    EXPECT_DOUBLE_EQ(L[1]->FEmptyValue, -99.5);
    EXPECT_EQ(L[1]->FDecimals, 0);
    EXPECT_EQ(L[2]->FDescription, "Topp");
    EXPECT_EQ(L[2]->FShortDesc, "Namn");   // missing key
    EXPECT_DOUBLE_EQ(L[2]->FEmptyValue, -200); // no number
    EXPECT_EQ(L[2]->FDecimals, 2);
    EXPECT_EQ(L[2]->FContourFile, "peak.csf");
    EXPECT_EQ(L[3]->FShortDesc, QString::fromUtf8("Läge")); // 8-bit text
    TUnitDefinitionList Missing;
    EXPECT_FALSE(Missing.Load(Dir.filePath("none.ini")));
}

TEST(UnitDefinitions, ContourSettingsFilesComeFromTheProgramFolder)
{
    const ProgramFolderFile Good("ind_test_good.csf", 40);
    const ProgramFolderFile Damaged("ind_test_damaged.csf", QByteArray("\x0b\x00\x00\x00junk", 8));
    const QString Folder = GetProgramFolder();
    const std::pair<QString, QString> Paths[] = {
        {"a.csf", Folder + "a.csf"},
        {"sub/a.csf", Folder + "a.csf"},
        {"C:\\Program\\a.csf", ""},
        {"sub\\a.csf", Folder + "a.csf"},
        {"../a.csf", ""},
        {"sub/../../a.csf", ""},
        {"/etc/a.csf", ""},
        {"", ""},
        {"sub/", ""},
    };
    for (const auto& [Name, Expected] : Paths)
        EXPECT_EQ(ContourSettingsFilePath(Name), Expected) << Name.toStdString();

    TProjectUnitDefinition P;
    P.ContourSettings().SetMeasurementField("VALUE2");
    P.ContourSettings().SetTransparency(10);
    for (const char* Name : {"ind_test_damaged.csf", "missing.csf", "../ind_test_good.csf", ""}) {
        P.FContourFile = Name;
        P.LoadContourSettings();
        EXPECT_EQ(P.ContourSettings().Transparency(), 10) << Name;
    }
    P.FContourFile = "elsewhere/ind_test_good.csf";
    P.LoadContourSettings();
    EXPECT_EQ(P.ContourSettings().Transparency(), 40);
    EXPECT_EQ(P.ContourSettings().MeasurementField(), "VALUE2");
    P.FContourFile = "ind_test_good.csf";

    // Assign reloads only for another file name (letter case ignored) and
    // never copies the contour settings.
    TProjectUnitDefinition Q;
    Q.FContourFile = "IND_TEST_GOOD.CSF";
    Q.ContourSettings().SetTransparency(5);
    Q.Assign(P);
    EXPECT_EQ(Q.ContourSettings().Transparency(), 5);
    EXPECT_EQ(Q.FContourFile, "ind_test_good.csf");
    TUnitDefinition Preset;
    Preset.FContourFile = "ind_test_good.csf";
    Preset.FEmptyValue = -1;
    Preset.FDefaultValue = 3;
    Q.FContourFile = "x.csf";
    Q.Assign(Preset);
    EXPECT_EQ(Q.ContourSettings().Transparency(), 40);
    EXPECT_DOUBLE_EQ(Q.FEmptyValue, -1);
    EXPECT_DOUBLE_EQ(Q.FDefaultValue, 0);
}

TEST(UnitDefinitions, UpgradeOfOldProjects)
{
    TProjectUnitDefinitionList L;
    L.EnsureEntries();
    L.Data(9)->FUnit = "Pa";
    L.Data(10)->FContourFile = "peak.csf";
    L.UpdateQIR();
    for (int I = 0; I < NrOfIndicators; ++I) {
        EXPECT_EQ(L.Data(I)->FDescription, "Occupational noise level");
        EXPECT_EQ(L.IsActive(I), I == 9);
        EXPECT_EQ(L.Data(I)->ContourSettings().MeasurementField(), "VALUE" + QString::number(I + 1));
    }
    EXPECT_EQ(L.Data(5)->FShortDesc, "1 kHz ");
    EXPECT_EQ(L.Data(5)->FUnit, "dB(A)");
    EXPECT_EQ(L.Data(9)->FShortDesc, "SPL");
    EXPECT_EQ(L.Data(9)->FUnit, "Pa");
    EXPECT_EQ(L.Data(10)->FShortDesc, "Lpeak");
    EXPECT_EQ(L.Data(10)->FContourFile, "peak.csf");
}

TEST(UnitDefinitions, ProjectGlobals)
{
    ResetProjectUnitDefs();
    EXPECT_EQ(ActiveUnitDefIndex, 0);
    EXPECT_EQ(GetActiveUnitDefinition()->FShortDesc, "SPL");
    ActiveUnitDefIndex = -1;
    EXPECT_THROW(GetActiveUnitDefinition(), Exception);
    ResetProjectUnitDefs();
}

// Decimals from a project file or the presets file are limited to what the
// indicator dialog offers, so that the measurement's value fields can be
// built from them.
TEST(UnitDefinitions, DecimalsFromFilesAreBounded)
{
    ResetProjectUnitDefs();
    TProjectUnitDefinitionList& Defs = ProjectUnitDefs();
    Defs.SetActive(1, true);
    Defs.SetActive(2, true);
    Defs.Data(1)->FDecimals = 100;
    Defs.Data(2)->FDecimals = -3;
    const QByteArray Bytes = Block(Defs);

    ResetProjectUnitDefs();
    ASSERT_TRUE(ReadBlock(ProjectUnitDefs(), Bytes));
    EXPECT_EQ(ProjectUnitDefs().Data(1)->FDecimals, 10);
    EXPECT_EQ(ProjectUnitDefs().Data(2)->FDecimals, 0);
    std::unique_ptr<TGDI_Measurement> Record;
    EXPECT_NO_THROW(Record = std::make_unique<TGDI_Measurement>());
    ASSERT_NE(Record, nullptr);
    const auto* Value2 = dynamic_cast<const TGDIFloatField*>(Record->FieldByName("VALUE2"));
    ASSERT_NE(Value2, nullptr);
    EXPECT_EQ(Value2->Precision(), 10);
    ResetProjectUnitDefs();

    QTemporaryDir Dir;
    const QString Ini = Dir.filePath("Indicators.ini");
    QFile F(Ini);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("[Many]\nDecimalPrecision=100\n[Negative]\nDecimalPrecision=-1\n");
    F.close();
    TUnitDefinitionList L;
    ASSERT_TRUE(L.Load(Ini));
    ASSERT_EQ(L.size(), 2u);
    EXPECT_EQ(L[0]->FDecimals, 10);
    EXPECT_EQ(L[1]->FDecimals, 0);
}

// The presets file is read only when it is a regular file of a sensible
// size: a FIFO at its name does not hang the start, a link to a device is
// not read, and a file of many sections is read in one pass.
TEST(UnitDefinitions, PresetsFileIsReadSafely)
{
    QTemporaryDir Dir;
    const QString Fifo = Dir.filePath("fifo.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
    auto Loading = std::async(std::launch::async, [&] {
        TUnitDefinitionList L;
        return L.Load(Fifo);
    });
    // Guards a read that waits for a writer, which never comes: the slowest
    // load seen under the address checks at a load of twice the cores
    // returned after 0.004 s.
    if (Loading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Let the reader go: a writer opens and closes the FIFO.
        const int Fd = open(QFile::encodeName(Fifo).constData(), O_WRONLY);
        if (Fd >= 0)
            close(Fd);
        ADD_FAILURE() << "reading a FIFO waits for a writer";
    }
    EXPECT_FALSE(Loading.get());

    const QString Zero = Dir.filePath("zero.ini");
    ASSERT_TRUE(QFile::link("/dev/zero", Zero));
    TUnitDefinitionList FromZero;
    EXPECT_FALSE(FromZero.Load(Zero));
    EXPECT_TRUE(FromZero.empty());

    // 100,000 sections, every tenth a repeat of an earlier one.
    const QString Many = Dir.filePath("many.ini");
    {
        QByteArray Text;
        for (int I = 0; I < 100000; ++I)
            Text += "[S" + QByteArray::number(I % 10 == 9 ? I - 5 : I) + "]\nName=N" + QByteArray::number(I) + "\n";
        QFile F(Many);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
    }
    // Processor time of this thread: a busy machine does not count, a
    // quadratic merge of the repeats (billions of steps) still does. Under
    // the address checks the read itself takes a second or two of processor
    // time (the slowest seen at a load of twice the cores took 1.0 s);
    // billions of checked steps stay far above 30 s.
#if defined(__SANITIZE_ADDRESS__)
    constexpr double Limit = 30.0;
#else
    constexpr double Limit = 5.0;
#endif
    TUnitDefinitionList L;
    bool Loaded = false;
    EXPECT_LT(ThreadSeconds([&] { Loaded = L.Load(Many); }), Limit);
    ASSERT_TRUE(Loaded);
    ASSERT_EQ(L.size(), 90000u);
    EXPECT_EQ(L[9]->FShortDesc, "N10"); // S9 is never a section of its own
}

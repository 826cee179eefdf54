#include "project/Employees.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Decibel.h"
#include "geometry/L_GeoInfo.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_INI.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "print/L_PrintTableData.h"
#include "tests/foundation/settings_test_support.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Pos {
    double hours, level, reduction;
};

// An employee of the global model list with one position per entry; the
// levels are set as the project sets them from the contour result.
TEmployeeED* AddEmployee(const QString& AName, const std::vector<Pos>& APositions)
{
    auto* E = new TEmployeeED(0);
    E->SetShortName(AName);
    TGeometry G(gsPolyline, hdRelative);
    for (size_t i = 0; i < APositions.size(); ++i)
        G.Add(10.0 * double(i), 5.0, 0, 0);
    E->Geometry()->Assign(G);
    TEmployeePositions* P = E->Positions();
    for (int i = 0; i < int(APositions.size()); ++i) {
        P->SetTimeAtPos(i, APositions[i].hours);
        P->SetReductionAtPos(i, APositions[i].reduction);
        P->SetNoiseAtPos(i, APositions[i].level);
    }
    EXPECT_TRUE(GetModelElements().Add(E));
    return E;
}

// Fresh settings folders, an empty model and message boxes that answer
// themselves.
class EmployeeSection : public FreshSettingsStore {
protected:
    TScopedQueuedDialogs dialogs;

    void SetUp() override
    {
        FreshSettingsStore::SetUp();
        GetModelElements().Clear();
        ResetElementIDs();
    }
    void TearDown() override
    {
        GetModelElements().Clear();
        QFile::remove(GetProgramFolder() + ProgramName + ".INI");
        FreshSettingsStore::TearDown();
    }
    static QByteArray Save(TEmployeeSection& S)
    {
        QBuffer B;
        B.open(QIODevice::WriteOnly);
        S.SaveToStream(&B);
        return B.data();
    }
    static bool Read(TEmployeeSection& S, const QByteArray& ABytes)
    {
        QByteArray Copy = ABytes;
        QBuffer B(&Copy);
        B.open(QIODevice::ReadOnly);
        return S.ReadFromStream(&B);
    }
    QString UserIniText()
    {
        TIniFiles Ini;
        QFile F(Ini.UserIni->FileName());
        return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
    }
};

// An "EMPLOYEES" record made by hand: no employees, then the values given.
QByteArray HandMadeRecord(int AVersion, const std::vector<int>& AValues, bool bEndMarker = true)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    TBinaryStreamer BS(&B);
    BS.WriteHeader(QStringLiteral("EMPLOYEES"), AVersion);
    BS.SetStreamInteger(0);  // element list record: no elements
    BS.WriteEndMarker();
    BS.SetStreamBoolean(true);
    for (int V : AValues)
        BS.SetStreamInteger(V);
    if (bEndMarker)
        BS.WriteEndMarker();
    return B.data();
}

}  // namespace

TEST_F(EmployeeSection, PositionsThatDoNotCount)
{
    TEmployeeSection S;
    // Outside every work area only: no level and no dose at all.
    TEmployeeED* Outside = AddEmployee("outside", {{2, -1000000, 0}});
    TEmployeeED* Short = AddEmployee("short", {{6, 90, 0}});
    S.Calculate();
    EXPECT_DOUBLE_EQ(Outside->Positions()->TotalDoseNoiseLevel(), TDecibel::NoValue);
    EXPECT_DOUBLE_EQ(Outside->Positions()->TotalDose(), 0.0);
    EXPECT_GT(Short->Positions()->TotalDose(), 0);
    EXPECT_TRUE(TEmployeeSection::IncompleteText(Short).isEmpty());
    EXPECT_TRUE(TEmployeeSection::IncompleteText(Outside).contains(QStringLiteral("pos 1 ")));
    // The report shows no code as a level: "--" in the overview and in the
    // position and sum rows.
    {
        TPrintTableData T;
        S.FillOverviewTable(T, *GetModelElements().GetEmployees(false));
        EXPECT_EQ(T.GetCell(0, 2), QStringLiteral("--"));
        EXPECT_EQ(T.GetCell(0, 3), QStringLiteral("--"));
        TPrintTableData Positions;
        TEmployeeSection::FillPositionsTable(Positions, Outside);
        EXPECT_EQ(Positions.GetCell(0, 3), QStringLiteral("--"));
        EXPECT_EQ(Positions.GetCell(1, 3), QStringLiteral("--"));
    }

    // Every position under 0.01 h: the results are reset, not kept from the
    // hours before.
    Short->Positions()->SetTimeAtPos(0, 0.009);
    S.Calculate();
    EXPECT_DOUBLE_EQ(Short->Positions()->TotalDose(), 0.0);
    EXPECT_DOUBLE_EQ(Short->Positions()->AverageNoiseLevel(), TDecibel::NoValue);
    EXPECT_DOUBLE_EQ(Short->Positions()->TotalDoseNoiseLevel(), TDecibel::NoValue);

    S.OnEmployeeAction(eatDoseType, 1);
    Short->Positions()->SetTimeAtPos(0, 6);
    S.Calculate();
    EXPECT_GT(Short->Positions()->AverageNoiseLevel(), 0);
    Short->Positions()->SetTimeAtPos(0, 0);
    S.Calculate();
    EXPECT_DOUBLE_EQ(Short->Positions()->TotalDose(), 0.0);
    EXPECT_DOUBLE_EQ(Short->Positions()->AverageNoiseLevel(), 0.0);
    EXPECT_DOUBLE_EQ(Short->Positions()->TotalDoseNoiseLevel(), 0.0);

    // TWA with every position at or below the threshold: levels 0, dose 0.
    S.OnEmployeeAction(eatThreshold, 95);
    Short->Positions()->SetTimeAtPos(0, 6);
    S.Calculate();
    EXPECT_DOUBLE_EQ(Short->Positions()->TotalDoseNoiseLevel(), 0.0);
    EXPECT_DOUBLE_EQ(Short->Positions()->TotalDose(), 0.0);
}

TEST_F(EmployeeSection, ActionsOfTheSideForm)
{
    TEmployeeSection S;
    S.OnEmployeeAction(eatDoseType, 1);
    S.OnEmployeeAction(eatEr, 5);
    S.OnEmployeeAction(eatWorkHoursModified, 10);
    S.OnEmployeeAction(eatLc, 88);
    S.OnEmployeeAction(eatThreshold, -75);
    EXPECT_EQ(S.DoseType(), ndTWA);
    EXPECT_EQ(S.ExchangeRate(), 5);
    EXPECT_EQ(S.WorkDayLength(), 10);
    EXPECT_EQ(S.CriterionLevel(), 88);
    EXPECT_EQ(S.Threshold(), -75);
    EXPECT_TRUE(dialogs->Boxes.empty());
    // The exposure computes with the same values.
    const TExposureSettings E = S.ExposureSettings();
    EXPECT_EQ(E.DoseType, ndTWA);
    EXPECT_EQ(E.ExchangeRate, 5);
    EXPECT_EQ(E.WorkDayLength, 10);
    EXPECT_EQ(E.CriterionLevel, 88);
    EXPECT_EQ(E.Threshold, -75);

    // LEX forces q 3 and the 8 h day.
    S.OnEmployeeAction(eatDoseType, 0);
    EXPECT_EQ(S.DoseType(), ndLEX);
    EXPECT_EQ(S.ExchangeRate(), 3);
    EXPECT_EQ(S.WorkDayLength(), 8);

    // A workday or exchange rate that is not positive never reaches the sums.
    S.OnEmployeeAction(eatDoseType, 1);
    S.OnEmployeeAction(eatWorkHoursModified, 0);
    S.OnEmployeeAction(eatEr, -2);
    EXPECT_EQ(S.WorkDayLength(), 8);
    EXPECT_EQ(S.ExchangeRate(), 3);
    ASSERT_EQ(dialogs->Boxes.size(), 2u);
    EXPECT_EQ(dialogs->Boxes[0].Icon, TBoxIcon::Warning);
    EXPECT_TRUE(dialogs->Boxes[0].Text.contains("0 timmar")) << dialogs->Boxes[0].Text.toStdString();
}

TEST_F(EmployeeSection, RecordRoundTripsByteForByte)
{
    QByteArray Saved;
    {
        TEmployeeSection S;
        S.OnEmployeeAction(eatDoseType, 1);
        S.OnEmployeeAction(eatEr, 4);
        S.OnEmployeeAction(eatWorkHoursModified, 10);
        S.OnEmployeeAction(eatLc, 87);
        S.OnEmployeeAction(eatThreshold, 82);
        S.SetAllowDraw(false);
        AddEmployee(QString::fromUtf8("Åsa"), {{4, 90, 5}, {3.5, 80, 0}});
        AddEmployee("Bo", {{8, 85, 0}});
        Saved = Save(S);
    }
    GetModelElements().Clear();
    TEmployeeSection S;
    ASSERT_TRUE(Read(S, Saved));
    EXPECT_EQ(S.DoseType(), ndTWA);
    EXPECT_EQ(S.ExchangeRate(), 4);
    EXPECT_EQ(S.WorkDayLength(), 10);
    EXPECT_EQ(S.CriterionLevel(), 87);
    EXPECT_EQ(S.Threshold(), 82);
    EXPECT_FALSE(S.AllowDraw());
    const auto Employees = GetModelElements().GetEmployees(false);
    ASSERT_EQ(Employees->Count(), 2);
    EXPECT_EQ(Employees->GetEmployee(0)->ShortName(), QString::fromUtf8("Åsa"));
    EXPECT_DOUBLE_EQ(Employees->GetEmployee(0)->Positions()->GetReductionAtPos(0), 5.0);
    EXPECT_DOUBLE_EQ(Employees->GetEmployee(0)->Positions()->GetTimeAtPos(1), 3.5);
    EXPECT_EQ(Save(S), Saved);
}

TEST_F(EmployeeSection, OlderRecordsReadWithTheirDefaults)
{
    struct Case {
        const char* name;
        int version;
        std::vector<int> values;  // workday, Lc, q, dose type, threshold as far as the version has them
        int workday, lc, q, doseType, threshold;
    };
    const Case cases[] = {
        {"v1: workday only", 1, {6}, 6, 85, 3, ndLEX, -80},
        {"v2: q read but forced to 3", 2, {7, 88, 5}, 7, 88, 3, ndLEX, -80},
        {"v3: dose type", 3, {9, 86, 4, 1}, 9, 86, 4, ndTWA, -80},
        {"v4 reads like v3", 4, {9, 86, 5, 1}, 9, 86, 5, ndTWA, -80},
        {"v5: threshold", 5, {9, 86, 5, 1, 78}, 9, 86, 5, ndTWA, 78},
    };
    for (const Case& c : cases) {
        TEmployeeSection S;
        S.SetCriterionLevel(85);
        S.SetDoseType(ndTWA);
        S.SetThreshold(90);
        ASSERT_TRUE(Read(S, HandMadeRecord(c.version, c.values))) << c.name;
        EXPECT_EQ(S.WorkDayLength(), c.workday) << c.name;
        EXPECT_EQ(S.CriterionLevel(), c.lc) << c.name;
        EXPECT_EQ(S.ExchangeRate(), c.q) << c.name;
        EXPECT_EQ(S.DoseType(), c.doseType) << c.name;
        EXPECT_EQ(S.Threshold(), c.threshold) << c.name;
    }
    EXPECT_TRUE(dialogs->Boxes.empty());
}

TEST_F(EmployeeSection, DamagedRecordsGiveFalseAndTheEightHourDay)
{
    TEmployeeSection S;
    S.SetWorkDayLength(10);
    // No end marker.
    EXPECT_FALSE(Read(S, HandMadeRecord(5, {10, 85, 3, 1, 80}, false)));
    EXPECT_EQ(S.WorkDayLength(), 8);
    // Another record.
    S.SetWorkDayLength(10);
    EXPECT_FALSE(Read(S, QByteArray("\x07\x00\x00\x00SOURCES", 11)));
    EXPECT_EQ(S.WorkDayLength(), 8);

    // Every cut of a whole record gives false, never a crash.
    QByteArray Whole;
    {
        TEmployeeSection W;
        AddEmployee("A", {{4, 90, 0}, {2, 80, 0}});
        Whole = Save(W);
        GetModelElements().Clear();
    }
    for (int n = 0; n < Whole.size(); ++n) {
        GetModelElements().Clear();
        S.SetWorkDayLength(10);
        EXPECT_FALSE(Read(S, Whole.left(n))) << n;
        EXPECT_EQ(S.WorkDayLength(), 8) << n;
        EXPECT_GT(S.ExchangeRate(), 0) << n;
    }

    // A count of employees that the bytes cannot hold reads nothing.
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    TBinaryStreamer BS(&B);
    BS.WriteHeader(QStringLiteral("EMPLOYEES"), 5);
    BS.SetStreamInteger(0x7fffffff);
    GetModelElements().Clear();
    EXPECT_FALSE(Read(S, B.data()));
    EXPECT_EQ(GetModelElements().GetCount(), 0);
}

TEST_F(EmployeeSection, WorkdayAndExchangeRateOfAFileArePositive)
{
    TEmployeeSection S;
    ASSERT_TRUE(Read(S, HandMadeRecord(5, {0, 85, 0, 1, -80})));
    EXPECT_EQ(S.WorkDayLength(), 8);
    EXPECT_EQ(S.ExchangeRate(), 3);
    EXPECT_EQ(dialogs->Boxes.size(), 2u);
    // A criterion level outside the usual list stays as it is.
    ASSERT_TRUE(Read(S, HandMadeRecord(5, {8, 75, 6, 1, -80})));
    EXPECT_EQ(S.CriterionLevel(), 75);
    EXPECT_EQ(S.ExchangeRate(), 6);
}

TEST_F(EmployeeSection, SettingsStoreKeepsTheLastProjectsSettings)
{
    {
        TEmployeeSection S;
        S.OnEmployeeAction(eatDoseType, 1);
        S.OnEmployeeAction(eatLc, 88);
        S.OnEmployeeAction(eatEr, 5);
        S.OnEmployeeAction(eatWorkHoursModified, 10);
    }
    const QString Text = UserIniText();
    for (const char* Key : {"[Employees]", "DoseType=1", "CritL=88", "Duration=10", "ExRate=5"})
        EXPECT_TRUE(Text.contains(Key)) << Key << "\n" << Text.toStdString();
    {
        TEmployeeSection S;
        EXPECT_EQ(S.DoseType(), ndTWA);
        EXPECT_EQ(S.CriterionLevel(), 88);
        EXPECT_EQ(S.ExchangeRate(), 5);
        EXPECT_EQ(S.WorkDayLength(), 10);
    }

    // For LEX only the dose type and the criterion level are read.
    TIniFiles Ini;
    Ini.WriteInteger("Employees", "DoseType", 0);
    Ini.WriteInteger("Employees", "ExRate", 5);
    Ini.WriteInteger("Employees", "Duration", 10);
    {
        TEmployeeSection S;
        EXPECT_EQ(S.DoseType(), ndLEX);
        EXPECT_EQ(S.CriterionLevel(), 88);
        EXPECT_EQ(S.ExchangeRate(), 3);
        EXPECT_EQ(S.WorkDayLength(), 8);
    }

    // A workday of 0 in the settings is replaced, and the user is told.
    Ini.WriteInteger("Employees", "DoseType", 1);
    Ini.WriteInteger("Employees", "Duration", 0);
    Ini.WriteInteger("Employees", "ExRate", 5);
    {
        TEmployeeSection S;
        EXPECT_EQ(S.WorkDayLength(), 8);
        EXPECT_EQ(S.ExchangeRate(), 5);
    }
    ASSERT_EQ(dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(dialogs->Boxes[0].Text.contains(Ini.UserIni->FileName()));
}

// A dose setting in the user's settings file that the form would not take
// (a criterion level beyond 50 .. 150 dB, a dose type other than 0 and 1, a
// workday beyond 2 .. 24 h, an exchange rate not above 0) is replaced by its
// default, and the user is told once: the value and the file are named, and
// the replacement is written back when the section closes. The doses then
// follow from the values used: t / T x 100 x 2^((L - Lc) / q), never 0 % or
// infinite ones from the value refused.
TEST_F(EmployeeSection, ASettingTheFormWouldNotTakeIsReplacedAndToldOnce)
{
    const struct {
        const char* Key;
        int Written;
        bool bTWA;  // "DoseType" 1 written besides
        bool bRefused;
        int Lc, DoseType, Workday, q;  // in use afterwards
    } Cases[] = {
        {"CritL", 99999999, false, true, 85, ndLEX, 8, 3},
        {"CritL", INT_MIN, false, true, 85, ndLEX, 8, 3},
        {"CritL", 49, false, true, 85, ndLEX, 8, 3},
        {"CritL", 151, false, true, 85, ndLEX, 8, 3},
        {"DoseType", 7, false, true, 85, ndLEX, 8, 3},
        {"DoseType", -1, false, true, 85, ndLEX, 8, 3},
        {"Duration", 1000, true, true, 85, ndTWA, 8, 3},
        {"Duration", 25, true, true, 85, ndTWA, 8, 3},
        {"Duration", 1, true, true, 85, ndTWA, 8, 3},
        {"Duration", INT_MIN, true, true, 85, ndTWA, 8, 3},
        {"ExRate", 0, true, true, 85, ndTWA, 8, 3},
        {"ExRate", INT_MIN, true, true, 85, ndTWA, 8, 3},
        // Values the form takes, or keeps when a file holds them.
        {"CritL", 75, false, false, 75, ndLEX, 8, 3},
        {"Duration", 24, true, false, 85, ndTWA, 24, 3},
        {"Duration", 2, true, false, 85, ndTWA, 2, 3},
    };
    for (const auto& C : Cases) {
        const bool bRefused = C.bRefused;
        SCOPED_TRACE(QStringLiteral("%1=%2").arg(QString::fromLatin1(C.Key)).arg(C.Written).toStdString());
        {
            TIniFiles Ini;
            Ini.BeginUpdate();
            for (const char* Key : {"DoseType", "CritL", "Duration", "ExRate"})
                Ini.DeleteKey("Employees", Key);
            if (C.bTWA)
                Ini.WriteInteger("Employees", "DoseType", 1);
            Ini.WriteInteger("Employees", C.Key, C.Written);
            Ini.EndUpdate();
        }
        dialogs->Boxes.clear();
        GetModelElements().Clear();
        {
            TEmployeeSection S;
            EXPECT_EQ(S.CriterionLevel(), C.Lc);
            EXPECT_EQ(S.DoseType(), C.DoseType);
            EXPECT_EQ(S.WorkDayLength(), C.Workday);
            EXPECT_EQ(S.ExchangeRate(), C.q);
            ASSERT_EQ(dialogs->Boxes.size(), bRefused ? 1u : 0u);
            if (bRefused) {
                const QString Told = dialogs->Boxes[0].Text;
                EXPECT_EQ(dialogs->Boxes[0].Icon, TBoxIcon::Warning);
                EXPECT_TRUE(Told.contains(QStringLiteral("(%1").arg(C.Written))) << Told.toStdString();
                EXPECT_TRUE(Told.contains(TIniFiles().UserIni->FileName())) << Told.toStdString();
            }
            TEmployeeED* E = AddEmployee("A", {{4, 88, 0}});
            S.Calculate();
            const double Dose = 4.0 / (C.DoseType == ndTWA ? C.Workday : 8) * 100 * std::pow(2.0, (88.0 - C.Lc) / C.q);
            EXPECT_NEAR(E->Positions()->TotalDose(), Dose, 1e-9 * Dose);
        }
    }
    // The replacement was written back when the section closed: the next
    // section is told nothing.
    dialogs->Boxes.clear();
    TEmployeeSection Next;
    EXPECT_TRUE(dialogs->Boxes.empty());
    EXPECT_EQ(Next.DoseType(), ndTWA);
    EXPECT_EQ(Next.WorkDayLength(), 2);
    {
        TIniFiles Ini;
        Ini.WriteInteger("Employees", "CritL", 99999999);
    }
    {
        TEmployeeSection Refused;
        ASSERT_EQ(dialogs->Boxes.size(), 1u);
    }
    TEmployeeSection Again;
    EXPECT_EQ(Again.CriterionLevel(), 85);
    EXPECT_EQ(dialogs->Boxes.size(), 1u);
}

// The same settings in a project file's "EMPLOYEES" record, with the
// threshold besides (its magnitude 50 .. 150 dB): each value the form would
// not take is replaced by its default, and told naming the file.
TEST_F(EmployeeSection, ARecordsSettingTheFormWouldNotTakeIsReplacedAndTold)
{
    // Workday, Lc, q, dose type, threshold.
    const std::vector<int> Good = {10, 87, 4, 1, 82};
    const struct {
        int Index;  // into Good
        int Written;
        int Used;
    } Cases[] = {
        {0, 25, 8},       {0, 100, 8},         {0, 1, 8},     {0, INT_MAX, 8},   {1, 99999999, 85},
        {1, INT_MIN, 85}, {1, 200, 85},        {2, 0, 3},     {2, -4, 3},        {3, 7, ndLEX},
        {3, -1, ndLEX},   {4, 2147483647, -80}, {4, INT_MIN, -80}, {4, 20, -80}, {4, -151, -80},
    };
    const QString ProjectFile = QStringLiteral("/tmp/hall.qir");
    for (const auto& C : Cases) {
        SCOPED_TRACE(QStringLiteral("value %1 = %2").arg(C.Index).arg(C.Written).toStdString());
        std::vector<int> Values = Good;
        Values[size_t(C.Index)] = C.Written;
        dialogs->Boxes.clear();
        TEmployeeSection S;
        S.SetProjectFile([&ProjectFile] { return ProjectFile; });
        ASSERT_TRUE(Read(S, HandMadeRecord(5, Values)));
        std::vector<int> Expected = Good;
        Expected[size_t(C.Index)] = C.Used;
        EXPECT_EQ(S.WorkDayLength(), Expected[0]);
        EXPECT_EQ(S.CriterionLevel(), Expected[1]);
        EXPECT_EQ(S.ExchangeRate(), Expected[2]);
        EXPECT_EQ(S.DoseType(), Expected[3]);
        EXPECT_EQ(S.Threshold(), Expected[4]);
        ASSERT_EQ(dialogs->Boxes.size(), 1u);
        EXPECT_TRUE(dialogs->Boxes[0].Text.contains(QStringLiteral("(%1").arg(C.Written)))
            << dialogs->Boxes[0].Text.toStdString();
        EXPECT_TRUE(dialogs->Boxes[0].Text.contains(ProjectFile)) << dialogs->Boxes[0].Text.toStdString();
    }
    // The form's values and those a file keeps are taken without a word.
    dialogs->Boxes.clear();
    TEmployeeSection S;
    ASSERT_TRUE(Read(S, HandMadeRecord(5, {24, 150, 5, 1, -50})));
    ASSERT_TRUE(Read(S, HandMadeRecord(5, {2, 50, 3, 0, 150})));
    EXPECT_TRUE(dialogs->Boxes.empty());
}

// Hours of no number at a position of a project file count as 0 h: the
// position is named in the reading's notes, and the employee's results are
// those of the other positions, whose hours stay (LEX 10 lg(sum t/8 x
// 10^(L/10)), dose sum t/8 x 100 x 2^((L - 85)/3); TWA over the 6 h worked
// and over the workday); no NaN anywhere.
TEST_F(EmployeeSection, HoursOfNoNumberInAFileCountAsNoneAndAreNamed)
{
    QByteArray Record;
    {
        TEmployeeSection W;
        auto* E = new TEmployeeED(0);
        E->SetShortName("Anna");
        E->SetNumber(3);
        TGeometry G(gsPolyline, hdRelative);
        for (int i = 0; i < 3; ++i)
            G.Add(10.0 * i, 5.0, 0, 0);
        E->Geometry()->Assign(G);
        QBuffer Block;
        Block.open(QIODevice::WriteOnly);
        TBinaryStreamer BS(&Block);
        BS.SetStreamInteger(3);
        for (double V : {4.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 2.0, 0.0})
            BS.SetStreamDouble(V);
        BS.WriteEndMarker();
        E->GetAttributes()->ClearData();
        E->GetAttributes()->Data()->write(Block.data());
        ASSERT_TRUE(GetModelElements().Add(E));
        Record = Save(W);
        GetModelElements().Clear();
    }
    ProjectReadNotes.clear();
    TEmployeeSection S;
    ASSERT_TRUE(Read(S, Record));
    ASSERT_EQ(ProjectReadNotes.size(), 1);
    EXPECT_TRUE(ProjectReadNotes[0].contains(QStringLiteral("\"EMPLOYEES\", anställd nr 3 \"Anna\": timmarna vid pos 2 ")))
        << ProjectReadNotes[0].toStdString();
    const auto Employees = GetModelElements().GetEmployees(false);
    ASSERT_EQ(Employees->Count(), 1);
    TEmployeePositions* P = Employees->GetEmployee(0)->Positions();
    const double Levels[] = {90, 95, 80};
    for (int i = 0; i < 3; ++i)
        P->SetNoiseAtPos(i, Levels[i]);
    EXPECT_EQ(P->GetTimeAtPos(0), 4);
    EXPECT_EQ(P->GetTimeAtPos(1), 0);
    EXPECT_EQ(P->GetTimeAtPos(2), 2);

    S.Calculate();
    EXPECT_NEAR(P->TotalDoseNoiseLevel(), 10 * std::log10(4.0 / 8 * 1e9 + 2.0 / 8 * 1e8), 1e-9);
    const double Dose = 50 * std::pow(2.0, 5.0 / 3) + 25 * std::pow(2.0, -5.0 / 3);
    EXPECT_NEAR(P->TotalDose(), Dose, 1e-9);
    EXPECT_DOUBLE_EQ(P->TotalTime(), 6);

    S.OnEmployeeAction(eatDoseType, 1);
    S.OnEmployeeAction(eatWorkHoursModified, 10);
    const double d = 3 / double(float(std::log10(2.0)));
    const auto Twa = [&](double T) {
        return d * std::log10(4 / T * std::pow(10.0, 90 / d) + 2 / T * std::pow(10.0, 80 / d));
    };
    EXPECT_NEAR(P->AverageNoiseLevel(), Twa(6), 1e-9);
    EXPECT_NEAR(P->TotalDoseNoiseLevel(), Twa(10), 1e-9);
    EXPECT_NEAR(P->TotalDose(), 40 * std::pow(2.0, 5.0 / 3) + 20 * std::pow(2.0, -5.0 / 3), 1e-9);
    EXPECT_TRUE(dialogs->Boxes.empty());
    ProjectReadNotes.clear();
}

// The demo's employees after its first calculation, checked against the dose
// formulas worked here from the levels at their positions and their hours:
//   LEX,8h = 10 lg( (1/8) sum t_i 10^(L_i/10) )
//   dose   = sum t_i / 8 x 100 x 2^((L_i - Lc) / q)      (Lc 85 dB, q 3 dB)
//   mean   = 10 lg( sum t_i 10^(L_i/10) / sum t_i )
// The control room's levels come from its ventilation unit alone (the hall
// is not part of it), so they are checked against the source formula too:
//   direct Lw - 20 lg r - 11 + 10 lg Q, room Lw + 6 - 10 lg(S a / (1 - a)),
//   S = 2 A + P H.
// The printed report, read with pdftotext, shows a LEX,8h number for every
// employee and no internal level code.

#include "tests/e2e/e2e_support.h"

#include "app/F_Main.h"
#include "app/GroupBar.h"
#include "project/Employees.h"
#include "project/forms/F_Employees.h"
#include "foundation/controls/C_PELKTable.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementKinds.h"
#include "print/PrintTypes.h"
#include "project/ProjectData.h"

#include <QProcess>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class DemoDoses : public TProgramTest {};

// The text of a PDF as pdftotext lays it out; the test fails with the
// reader's message when it cannot be read.
QString PdfLayoutText(const QString& APdf)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), APdf, QStringLiteral("-")});
    if (!P.waitForFinished(ProgramGuardMs)) {
        ADD_FAILURE() << "pdftotext did not finish: " << P.errorString().toStdString();
        return QString();
    }
    const QString Output = QString::fromUtf8(P.readAll());
    EXPECT_EQ(P.exitCode(), 0) << Output.toStdString();
    return Output;
}

double Energy(double L) { return std::pow(10.0, L / 10.0); }

struct TExpectedDose {
    QString Name;
    double Lex, Dose, Mean;
};

} // namespace

TEST_F(DemoDoses, DosesFollowTheFormulasAndThePrintedReportShowsThem)
{
    TfrmMain* Form = MakeForm({CopyDemo(Dir.path())});
    ASSERT_TRUE(WaitForCalculation(Form)) << "the first calculation did not finish";
    TProjectData* Project = Form->Project();
    TContourSection* Contours = Project->Contours();
    TEmployeeSection* Section = Project->Employees();
    ASSERT_EQ(Section->DoseType(), ndLEX);
    const double Lc = Section->CriterionLevel();
    const double q = Section->ExchangeRate();

    // The control room and its ventilation unit, as the demo holds them.
    TWorkAreaED* Room = nullptr;
    const auto Areas = GetModelElements().GetAreas(false);
    for (int i = 0; i < Areas->Count(); ++i)
        if (Areas->GetWorkArea(i)->ShortName() == QStringLiteral("Kontrollrum"))
            Room = Areas->GetWorkArea(i);
    ASSERT_NE(Room, nullptr);
    TSourceED* Unit = nullptr;
    const auto Sources = GetModelElements().GetSources(false);
    for (int i = 0; i < Sources->Count(); ++i)
        if (Room->Geometry()->IsPointInside(Sources->GetSource(i)->Geometry()->GetPoint(0).Pos()))
            Unit = Sources->GetSource(i);
    ASSERT_NE(Unit, nullptr) << "the control room has a source";
    const TSourceAttr Emission = Unit->GetEmission();
    const TWorkAreaAttr RoomAttr = Room->GetAttrRec();
    const double A = Room->Geometry()->Area(), P = Room->Geometry()->Perimeter();
    const double S = 2 * A + P * RoomAttr.FHeight;
    const double RoomTerm =
        Emission.Total + 6 - 10 * std::log10(S * RoomAttr.FAbsorption / (1 - RoomAttr.FAbsorption));
    const TRPoint UnitPos = Unit->Geometry()->GetPoint(0).Pos();

    const auto Employees = GetModelElements().GetEmployees(false);
    ASSERT_EQ(Employees->Count(), 2);
    std::vector<TExpectedDose> Expected;
    int InRoom = 0;
    for (int k = 0; k < Employees->Count(); ++k) {
        TEmployeeED* E = Employees->GetEmployee(k);
        SCOPED_TRACE(E->ShortName().toStdString());
        TEmployeePositions* Pos = E->Positions();
        double W = 0, H = 0, D = 0;
        for (int i = 0; i < Pos->Count(); ++i) {
            const TRPoint At = E->Geometry()->GetPoint(i).Pos();
            const double L = Contours->GetResultAtPoint(At);
            ASSERT_GT(L, 0) << "position " << i + 1 << " has a level";
            ASSERT_LT(L, 200) << "position " << i + 1;
            EXPECT_DOUBLE_EQ(Pos->GetNoiseAtPos(i), L - Pos->GetReductionAtPos(i));
            const double t = Pos->GetTimeAtPos(i);
            const double Lr = L - Pos->GetReductionAtPos(i);
            W += t * Energy(Lr);
            H += t;
            D += t / 8.0 * 100.0 * std::pow(2.0, (Lr - Lc) / q);
            if (Room->Geometry()->IsPointInside(At)) {
                // Source and receiver at the calculation height: r is the
                // distance in the plane (at least 1 m).
                const double r = std::max(1.0, std::hypot(At.x - UnitPos.x, At.y - UnitPos.y));
                const double Direct = Emission.Total - 20 * std::log10(r) - 11 + 10 * std::log10(double(Emission.Q));
                const double Formula = 10 * std::log10(Energy(Direct) + Energy(RoomTerm));
                // The mesh interpolates between calculation points.
                EXPECT_NEAR(L, Formula, 1.0) << "position " << i + 1;
                ++InRoom;
            }
        }
        const TExpectedDose X{E->ShortName(), 10 * std::log10(W / 8.0), D, 10 * std::log10(W / H)};
        EXPECT_NEAR(Pos->TotalDoseNoiseLevel(), X.Lex, 1e-6);
        EXPECT_NEAR(Pos->TotalDose(), X.Dose, 1e-6);
        EXPECT_NEAR(Pos->AverageNoiseLevel(), X.Mean, 1e-6);
        EXPECT_TRUE(TEmployeeSection::IncompleteText(E).isEmpty());
        Expected.push_back(X);
    }
    EXPECT_EQ(InRoom, 2) << "each employee has one position in the control room";

    // The employees' panel, closed while the demo opened: its sum row stands
    // under the columns of the positions.
    Form->rzgEmployees->Open();
    auto* Side = dynamic_cast<TfrmEmployees*>(Section->Form());
    ASSERT_NE(Side, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([Side] { return Side->isVisible(); }, StateGuardMs));
    ProcessEvents(3);
    TpelkGrid* G = Side->grdEmployeeDetails;
    ASSERT_EQ(G->RowCount(), 5);
    EXPECT_EQ(G->Cells(TfrmEmployees::gcPos, 4), QStringLiteral("Summa"));
    for (int c = TfrmEmployees::gcHours; c <= TfrmEmployees::gcDose; ++c) {
        const QRect Body = G->CellRect(c, 1), Foot = G->CellRect(c, 4);
        EXPECT_EQ(Foot.left(), Body.left()) << c;
        EXPECT_EQ(Foot.width(), Body.width()) << c;
    }
    EXPECT_FALSE(Side->lblIncomplete->isVisible());
    EXPECT_TRUE(Side->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/demo_employees.png")));

    // The report printed to PDF through the print dialog's file output, with
    // the dose tables.
    Project->PrintSettings()->NoiseDose().SetPrint(true);
    const QString Pdf = Dir.filePath(QStringLiteral("demo_rapport.pdf"));
    PrintReportToPdf(Pdf);
    const QString Text = PdfLayoutText(Pdf);
    QFile::remove(QStringLiteral(QIR_TEST_BINARY_DIR "/demo_report.pdf"));
    QFile::copy(Pdf, QStringLiteral(QIR_TEST_BINARY_DIR "/demo_report.pdf"));
    for (const TExpectedDose& X : Expected) {
        // The overview row: name, hours, LEX,8h and dose with one decimal.
        const QRegularExpression Row(QStringLiteral("^\\s*%1\\s+8\\s+(-?[0-9.,]+)\\s+(-?[0-9.,]+)\\s*$")
                                         .arg(QRegularExpression::escape(X.Name)),
                                     QRegularExpression::MultilineOption);
        const QRegularExpressionMatch M = Row.match(Text);
        ASSERT_TRUE(M.hasMatch()) << X.Name.toStdString() << "\n" << Text.toStdString();
        EXPECT_NEAR(M.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), X.Lex, 0.051)
            << X.Name.toStdString();
        EXPECT_NEAR(M.captured(2).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), X.Dose, 0.051)
            << X.Name.toStdString();
    }
    for (const char* Code : {"-250", "-200", "-1000000"})
        EXPECT_FALSE(QRegularExpression(QStringLiteral("(^|\\s)%1(\\s|$|[.,])").arg(QLatin1String(Code)),
                                        QRegularExpression::MultilineOption)
                         .match(Text)
                         .hasMatch())
            << Code << "\n"
            << Text.toStdString();
}

#include "project/forms/F_Employees.h"

#include "containers/L_GENList.h"
#include "foundation/L_BinStreamer.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/C_Validate.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/ModelQuestions.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "print/L_PrintTableData.h"
#include "print/PrintJob.h"
#include "tests/foundation/controls/qt_app.h"
#include "tests/foundation/controls/user_input.h"
#include "tests/foundation/settings_test_support.h"
#include "tests/print/print_test_support.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

namespace {

using TAction = std::pair<TEmployeeActionType, int>;

// A docked side form of a section, as the main window makes it: the form
// fills its dock site. The actions the form sends are recorded on their way
// to the section; the calculate-noise-dose command recomputes the doses as
// the project does (the levels are set on the positions by the tests).
class EmployeesForm : public FreshSettingsStore {
protected:
    std::unique_ptr<TScopedQueuedDialogs> dialogs;
    std::unique_ptr<QWidget> dock;
    std::unique_ptr<TEmployeeSection> section;
    std::unique_ptr<TObserverMethod> calcDose;
    std::vector<TAction> sent;
    TfrmEmployees* form = nullptr;
    QLocale savedLocale;

    void SetUp() override
    {
        EnsureApp();
        Validator().SetErrorKeepsFocus(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        FreshSettingsStore::SetUp();
        dialogs = std::make_unique<TScopedQueuedDialogs>();
        GetModelElements().Clear();
        ResetElementIDs();
        InstallEmployeesForm();
        dock = std::make_unique<QWidget>();
        dock->resize(357, 460);
        section = std::make_unique<TEmployeeSection>();
        section->Initialize(dock.get());
        form = dynamic_cast<TfrmEmployees*>(section->Form());
        ASSERT_NE(form, nullptr);
        form->Initialize([this](TEmployeeActionType A, int I) {
            sent.emplace_back(A, I);
            section->OnEmployeeAction(A, I);
        });
        calcDose = GetObserver().RegisterMethod(omtExecuteCalculateNoiseDose,
                                                TOnCommandMethod([this] { section->Calculate(); }));
        ASSERT_TRUE(ShowActive(dock.get()));
    }
    void TearDown() override
    {
        calcDose.reset();
        section.reset();
        dock.reset();
        GetModelElements().Clear();
        SetEmployeesFormFactory(nullptr);
        dialogs.reset();
        QFile::remove(GetProgramFolder() + ProgramName + ".INI");
        QLocale::setDefault(savedLocale);
        FreshSettingsStore::TearDown();
    }

    // An employee added through the section, as a finished input adds it.
    TEmployeeED* Add(const QString& AName, const std::vector<std::pair<double, double>>& AHoursAndLevels)
    {
        auto* E = new TEmployeeED(0);
        E->SetShortName(AName);
        TGeometry G(gsPolyline, hdRelative);
        for (size_t i = 0; i < AHoursAndLevels.size(); ++i)
            G.Add(5.0 * double(i), 1.0, 0, 0);
        E->Geometry()->Assign(G);
        for (int i = 0; i < int(AHoursAndLevels.size()); ++i) {
            E->Positions()->SetTimeAtPos(i, AHoursAndLevels[i].first);
            E->Positions()->SetNoiseAtPos(i, AHoursAndLevels[i].second);
        }
        section->AddItem(E);
        return E;
    }
    void TypeIntoCell(int ACol, int ARow, const QString& AText)
    {
        TypeInGridCell(form->grdEmployeeDetails, ACol, ARow, AText);
    }
    bool Sent(TEmployeeActionType A, int I) const
    {
        return std::find(sent.begin(), sent.end(), TAction(A, I)) != sent.end();
    }
    QString ListText(int ARow, int ACol) const { return form->lvEmployeeList->topLevelItem(ARow)->text(ACol); }
    QStringList VisibleHeaders() const
    {
        QStringList Result;
        QHeaderView* h = form->lvEmployeeList->header();
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (!h->isSectionHidden(c))
                Result << form->lvEmployeeList->headerItem()->text(c);
        }
        return Result;
    }
};

}  // namespace

TEST_F(EmployeesForm, HoursTypedIntoThePositionsAreClampedAndRecalculated)
{
    TEmployeeED* E = Add("Anna", {{4, 90}, {2, 80}});
    ASSERT_EQ(form->ItemCount(), 1);
    TpelkGrid* g = form->grdEmployeeDetails;
    EXPECT_EQ(g->RowCount(), 4);
    EXPECT_EQ(g->Cells(0, 3), QStringLiteral("Summa"));

    TypeIntoCell(1, 1, QStringLiteral("30"));
    EXPECT_DOUBLE_EQ(E->Positions()->GetTimeAtPos(0), 24.0);
    EXPECT_EQ(g->GetCellEx(1, 1), QStringLiteral("24.00"));
    EXPECT_TRUE(Sent(eatModified, 0));
    // The dose was computed again: 24 h at 90 dB, 2 h at 80 dB.
    EXPECT_NEAR(E->Positions()->TotalDose(), 24.0 / 8 * 100 * std::pow(2.0, 5.0 / 3) + 25 * std::pow(2.0, -5.0 / 3),
                1e-6);
    EXPECT_EQ(g->GetCellEx(1, 3), QStringLiteral("26.00"));
    EXPECT_EQ(ListText(0, TfrmEmployees::lcHours), QStringLiteral("26"));

    // A negative value is stored as 0 and shows "--".
    TypeIntoCell(1, 2, QStringLiteral("-3"));
    EXPECT_DOUBLE_EQ(E->Positions()->GetTimeAtPos(1), 0.0);
    EXPECT_EQ(g->GetCellEx(1, 2), QStringLiteral("--"));
    // The reduction lowers the level at the position.
    TypeIntoCell(2, 1, QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(E->Positions()->GetReductionAtPos(0), 10.0);
    EXPECT_EQ(g->GetCellEx(3, 1), QStringLiteral("80.00"));
    // The sum row and the header are never edited.
    EXPECT_FALSE(g->CanEditCell(1, 3));
    EXPECT_FALSE(g->CanEditCell(3, 1));
    EXPECT_TRUE(g->CanEditCell(2, 2));
}

// A hearing-protection reduction is an attenuation that no protector, even a
// double one, takes beyond 50 dB: a value typed outside 0 .. 50 dB is stored
// at the nearer bound (as hours beyond a day are), so no dose becomes
// infinite. The dose worked from the formula: t / 8 x 100 x 2^((L - R - 85) / 3).
TEST_F(EmployeesForm, HearingProtectionTypedIsKeptWithinItsBounds)
{
    TEmployeeED* E = Add("Anna", {{4, 90}});
    const struct {
        const char* Typed;
        double Stored;
    } Cases[] = {{"-1e300", 0}, {"-3", 0}, {"1e300", 50}, {"80", 50}, {"25", 25}, {"50", 50}, {"0", 0}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Typed);
        TypeIntoCell(TfrmEmployees::gcReduction, 1, QString::fromLatin1(C.Typed));
        EXPECT_DOUBLE_EQ(E->Positions()->GetReductionAtPos(0), C.Stored);
        EXPECT_NEAR(E->Positions()->TotalDose(), 4.0 / 8 * 100 * std::pow(2.0, (90 - C.Stored - 85) / 3), 1e-9);
        EXPECT_EQ(form->grdEmployeeDetails->GetFloats(TfrmEmployees::gcReduction, 1), C.Stored);
        if (C.Stored == 50) {
            EXPECT_TRUE(dock->grab().toImage().save(QStringLiteral(QIR_TEST_BINARY_DIR "/F_Employees_reduction.png")));
        }
    }
}

// A dose below half a percent is a dose: the sum row shows it rounded, "0",
// not the "--" of no dose, and so does a position whose dose rounds to 0.0.
// 8 h at 55 dB: 100 x 2^(-10) = 0.098 %, shown as 0.1 at the position; 1 h at
// 40 dB: 1/8 x 100 x 2^(-15) = 0.0004 %.
TEST_F(EmployeesForm, SumRowShowsADoseBelowOnePercent)
{
    Add("Eva", {{8, 55}, {1, 40}});
    section->Calculate();
    TpelkGrid* G = form->grdEmployeeDetails;
    EXPECT_EQ(G->GetCellEx(TfrmEmployees::gcDose, 1), QStringLiteral("0.1"));
    EXPECT_EQ(G->GetCellEx(TfrmEmployees::gcDose, 2), QStringLiteral("0.0"));
    EXPECT_EQ(G->GetCellEx(TfrmEmployees::gcDose, 3), QStringLiteral("0"));
    EXPECT_EQ(ListText(0, TfrmEmployees::lcDose), QStringLiteral("0"));
    EXPECT_TRUE(dock->grab().toImage().save(QStringLiteral(QIR_TEST_BINARY_DIR "/F_Employees_small_dose.png")));
    // No dose at all stays "--".
    TypeIntoCell(TfrmEmployees::gcHours, 1, QStringLiteral("0"));
    TypeIntoCell(TfrmEmployees::gcHours, 2, QStringLiteral("0"));
    EXPECT_EQ(G->GetCellEx(TfrmEmployees::gcDose, 1), QStringLiteral("--"));
    EXPECT_EQ(G->GetCellEx(TfrmEmployees::gcDose, 3), QStringLiteral("--"));
}

// Three positions of 12 h are 36 h in one day: the form says so under the
// positions, where the hours are typed, and marks the employee in the list;
// the printed report says so under the employee's positions. 24 h is a whole
// day and says nothing.
TEST_F(EmployeesForm, MoreHoursThanADayAreTold)
{
    TEmployeeED* E = Add("Olle", {{8, 85}, {8, 85}, {8, 85}});
    section->Calculate();
    EXPECT_FALSE(form->lblIncomplete->isVisible());
    for (int Row = 1; Row <= 3; ++Row)
        TypeIntoCell(TfrmEmployees::gcHours, Row, QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(E->Positions()->TotalTime(), 36);
    ASSERT_TRUE(form->lblIncomplete->isVisible());
    const QString Told = form->lblIncomplete->text();
    EXPECT_TRUE(Told.contains(QStringLiteral("36 h"))) << Told.toStdString();
    EXPECT_TRUE(Told.contains(QStringLiteral("24 h"))) << Told.toStdString();
    EXPECT_FALSE(form->lvEmployeeList->topLevelItem(0)->icon(TfrmEmployees::lcName).isNull());
    EXPECT_EQ(form->lvEmployeeList->topLevelItem(0)->toolTip(TfrmEmployees::lcName), Told);
    const QImage Shot = dock->grab().toImage();
    EXPECT_TRUE(Shot.save(QStringLiteral(QIR_TEST_BINARY_DIR "/F_Employees_36h.png")));

    const QString File = QStringLiteral(QIR_TEST_BINARY_DIR "/Employees_report_36h.pdf");
    {
        auto Printer = PdfPrinter(File);
        TPrintJob Job(Printer.get());
        section->Print(&Job);
    }
    const QString Text = PdfPageText(File, 1).simplified();
    EXPECT_TRUE(Text.contains(Told.simplified())) << Text.toStdString();

    TypeIntoCell(TfrmEmployees::gcHours, 3, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(E->Positions()->TotalTime(), 24);
    EXPECT_FALSE(form->lblIncomplete->isVisible());
    EXPECT_TRUE(form->lvEmployeeList->topLevelItem(0)->icon(TfrmEmployees::lcName).isNull());
}

TEST_F(EmployeesForm, ChoosingLexSendsTheEightHourDayAndForcesQ3)
{
    Click(form->rbTWA);
    EXPECT_TRUE(Sent(eatDoseType, 1));
    EXPECT_TRUE(form->cbEr->isEnabled());
    form->cbEr->setFocus();
    QTest::keyClick(form->cbEr, Qt::Key_Down);
    QTest::keyClick(form->cbEr, Qt::Key_Down);
    EXPECT_TRUE(Sent(eatEr, 5));
    EXPECT_EQ(section->ExchangeRate(), 5);
    TypeIntoEdit(form->edWorkHours, QStringLiteral("10"));
    EXPECT_TRUE(Sent(eatWorkHoursModified, 10));
    EXPECT_EQ(section->WorkDayLength(), 10);

    sent.clear();
    Click(form->rbLex);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], TAction(eatWorkHoursModified, 8));
    EXPECT_EQ(sent[1], TAction(eatDoseType, 0));
    EXPECT_EQ(section->ExchangeRate(), 3);
    EXPECT_EQ(section->WorkDayLength(), 8);
    EXPECT_EQ(form->cbEr->currentText(), QStringLiteral("3"));
    EXPECT_FALSE(form->cbEr->isEnabled());
    EXPECT_TRUE(form->edWorkHours->ReadOnly());
}

TEST_F(EmployeesForm, ThresholdIsEditableOnlyWithTwaAndTroskel)
{
    EXPECT_FALSE(form->chkThreshold->isEnabled());
    EXPECT_TRUE(form->edThreshold->ReadOnly());
    Click(form->rbTWA);
    EXPECT_TRUE(form->chkThreshold->isEnabled());
    EXPECT_TRUE(form->edThreshold->ReadOnly());
    Click(form->chkThreshold);
    EXPECT_FALSE(form->edThreshold->ReadOnly());
    EXPECT_EQ(sent.back(), TAction(eatThreshold, 80));
    TypeIntoEdit(form->edThreshold, QStringLiteral("83"));
    EXPECT_EQ(sent.back(), TAction(eatThreshold, 83));
    EXPECT_EQ(section->Threshold(), 83);
    // Unchecking sends the threshold negated: kept, but off.
    Click(form->chkThreshold);
    EXPECT_TRUE(form->edThreshold->ReadOnly());
    EXPECT_EQ(section->Threshold(), -83);
    Click(form->chkThreshold);
    Click(form->rbLex);
    EXPECT_TRUE(form->edThreshold->ReadOnly());
    EXPECT_FALSE(form->chkThreshold->isEnabled());
}

// A workday longer than a day (25, 85 or 100 h typed) is refused as the
// edit refuses any value beyond its bounds: marked, its message ("Maximum
// value is 24") at hand, the focus kept, and nothing sent; the section's
// workday and the doses stay. 24 h is taken.
TEST_F(EmployeesForm, AWorkdayLongerThanADayIsRefused)
{
    TEmployeeED* E = Add("Anna", {{4, 88}});
    Click(form->rbTWA);
    TypeIntoEdit(form->edWorkHours, QStringLiteral("10"));
    ASSERT_EQ(section->WorkDayLength(), 10);
    const double Dose = E->Positions()->TotalDose();
    EXPECT_NEAR(Dose, 4.0 / 10 * 100 * std::pow(2.0, 1.0), 1e-9);
    for (const char* Typed : {"25", "85", "100"}) {
        SCOPED_TRACE(Typed);
        sent.clear();
        TypeIntoEdit(form->edWorkHours, QString::fromLatin1(Typed));
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(section->WorkDayLength(), 10);
        EXPECT_DOUBLE_EQ(E->Positions()->TotalDose(), Dose);
        EXPECT_FALSE(form->edWorkHours->IsValid());
        EXPECT_EQ(form->edWorkHours->Errorstring(), QStringLiteral("Maximum value is 24"));
        EXPECT_EQ(form->edWorkHours->toolTip(), QStringLiteral("Maximum value is 24"));
        EXPECT_TRUE(form->edWorkHours->hasFocus());
    }
    EXPECT_TRUE(dock->grab().toImage().save(QStringLiteral(QIR_TEST_BINARY_DIR "/F_Employees_workday_25.png")));
    TypeIntoEdit(form->edWorkHours, QStringLiteral("24"));
    EXPECT_TRUE(Sent(eatWorkHoursModified, 24));
    EXPECT_EQ(section->WorkDayLength(), 24);
    EXPECT_NEAR(E->Positions()->TotalDose(), 4.0 / 24 * 100 * 2, 1e-9);
    EXPECT_TRUE((*dialogs)->Boxes.empty());
}

TEST_F(EmployeesForm, WorkdayOfZeroBecomesEightWithAMessage)
{
    Click(form->rbTWA);
    TypeIntoEdit(form->edWorkHours, QStringLiteral("0"));
    EXPECT_TRUE(Sent(eatWorkHoursModified, 0));
    EXPECT_EQ(section->WorkDayLength(), 8);
    EXPECT_EQ(form->edWorkHours->Value(), 8);
    EXPECT_EQ(form->edWorkHours->text(), QStringLiteral("8"));
    ASSERT_EQ((*dialogs)->Boxes.size(), 1u);
    EXPECT_EQ((*dialogs)->Boxes[0].Icon, TBoxIcon::Warning);

    // Read from a project file: the same.
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    {
        TBinaryStreamer BS(&B);
        BS.WriteHeader(QStringLiteral("EMPLOYEES"), 5);
        BS.SetStreamInteger(0);
        BS.WriteEndMarker();
        BS.SetStreamBoolean(true);
        for (int V : {0, 75, 6, 1, 82})
            BS.SetStreamInteger(V);
        BS.WriteEndMarker();
    }
    B.close();
    B.open(QIODevice::ReadOnly);
    ASSERT_TRUE(section->ReadFromStream(&B));
    EXPECT_EQ(form->edWorkHours->text(), QStringLiteral("8"));
    EXPECT_EQ((*dialogs)->Boxes.size(), 2u);
    // Values outside the boxes' lists are shown as they are.
    EXPECT_EQ(form->cbLc->currentText(), QStringLiteral("75"));
    EXPECT_EQ(form->cbEr->currentText(), QStringLiteral("6"));
    EXPECT_TRUE(form->rbTWA->isChecked());
    EXPECT_TRUE(form->chkThreshold->isChecked());
    EXPECT_EQ(form->edThreshold->text(), QStringLiteral("82"));
    // Choosing from the list drops the extra entry.
    form->cbLc->setFocus();
    QTest::keyClick(form->cbLc, Qt::Key_Home);
    EXPECT_EQ(form->cbLc->currentText(), QStringLiteral("80"));
    EXPECT_EQ(form->cbLc->count(), 11);
    EXPECT_EQ(section->CriterionLevel(), 80);
    // The least Integer as a threshold (a damaged file) shows no threshold.
    form->SetValues(85, 3, INT_MIN, ndTWA);
    EXPECT_FALSE(form->chkThreshold->isChecked());
}

TEST_F(EmployeesForm, ListShowsTheDoseColumnsOfTheDoseType)
{
    Add("Anna", {{4, 90}, {2, 78}});
    Add("Bo", {{6, -200}});
    Add("Cleo", {{8, 85}});
    section->Calculate();
    EXPECT_EQ(VisibleHeaders(), QStringList({"Anställd", "T [h]", "Lex,8h", "Dos [%]"}));
    EXPECT_EQ(ListText(0, TfrmEmployees::lcLevel), QStringLiteral("87.1"));
    EXPECT_EQ(ListText(0, TfrmEmployees::lcDose), QStringLiteral("164"));
    EXPECT_EQ(ListText(1, TfrmEmployees::lcLevel), QStringLiteral("--"));
    EXPECT_EQ(ListText(1, TfrmEmployees::lcDose), QStringLiteral("--"));
    EXPECT_EQ(ListText(2, TfrmEmployees::lcHours), QStringLiteral("8"));
    EXPECT_TRUE(form->btnEmployeeDelete->isEnabled());

    Click(form->rbTWA);
    EXPECT_EQ(VisibleHeaders(), QStringList({"Anställd", "T [h]", "TWA,x", "TWA", "Dos [%]"}));
    EXPECT_EQ(ListText(2, TfrmEmployees::lcAverage), QStringLiteral("85.0"));

    // Selecting a row shows its positions and selects the employee.
    const QRect r = form->lvEmployeeList->visualItemRect(form->lvEmployeeList->topLevelItem(0));
    QTest::mouseClick(form->lvEmployeeList->viewport(), Qt::LeftButton, {}, r.center());
    ProcessEvents();
    EXPECT_EQ(form->LastSelected(), 0);
    EXPECT_EQ(form->grdEmployeeDetails->RowCount(), 4);
    EXPECT_EQ(section->NrSelected(), 1);

    const QImage Shot = dock->grab().toImage();
    EXPECT_TRUE(Shot.save(QStringLiteral(QIR_TEST_BINARY_DIR "/F_Employees.png")));

    // The display switch disables new input.
    Click(form->chkToggleDraw);
    EXPECT_TRUE(Sent(eatToggleDrawing, -1));
    EXPECT_FALSE(form->btnEmployeeAdd->isEnabled());
    EXPECT_FALSE(section->AllowDraw());

    // "Radera" deletes the selected employees after the question.
    const TModelQuestion Old = SetDeleteQuestion([](const QString&) { return true; });
    Click(form->btnEmployeeDelete);
    SetDeleteQuestion(Old);
    EXPECT_EQ(form->ItemCount(), 2);
    EXPECT_EQ(GetModelElements().GetEmployees(false)->Count(), 2);
    EXPECT_EQ(ListText(0, TfrmEmployees::lcName), QStringLiteral("Bo"));
}

TEST_F(EmployeesForm, NewEmployeesAreDrawnInTheView)
{
    QWidget Owner;
    Owner.resize(400, 300);
    auto* View = new TViewForm(&Owner, TRRect{0, 0, 100, 100});
    ViewForm = View;
    {
        // The form's "Ny Medarbetare" is in the view's pop-up menu while the
        // form lives.
        const auto InMenu = [View](QAction* A) { return View->findChild<QMenu*>()->actions().contains(A); };
        auto Other = std::make_unique<TfrmEmployees>();
        QAction* New = Other->actInputEmployee;
        EXPECT_TRUE(InMenu(New));
        Other.reset();
        EXPECT_FALSE(InMenu(New));
    }
    Click(form->btnEmployeeAdd);
    EXPECT_TRUE(Sent(eatInput, 0));
    EXPECT_EQ(View->InputState(), stInputItem);
    ASSERT_TRUE(bool(View->OnInsertElement()));

    // The finished polyline becomes a selected employee; input goes on.
    TGeometry Route(gsPolyline, hdRelative);
    Route.Add(20, 50, 0, 0);
    Route.Add(80, 50, 0, 0);
    View->OnInsertElement()(&Route);
    const auto Employees = GetModelElements().GetEmployees(false);
    ASSERT_EQ(Employees->Count(), 1);
    TEmployeeED* E = Employees->GetEmployee(0);
    EXPECT_EQ(E->ShortName(), QStringLiteral("<ny>"));
    EXPECT_EQ(E->LongName(), QStringLiteral("ny anställd"));
    EXPECT_EQ(E->Positions()->Count(), 2);
    EXPECT_EQ(form->ItemCount(), 1);
    EXPECT_EQ(section->NrSelected(), 1);
    EXPECT_TRUE(bool(View->OnInsertElement()));
    ViewForm = nullptr;

    // The route is a green dotted line with a symbol at every position.
    QImage Img(200, 200, QImage::Format_RGB32);
    Img.fill(Qt::white);
    {
        QPainter P(&Img);
        TViewScaler Scaler(QRect(0, 0, 200, 200), TRRect{0, 0, 100, 100});
        TViewDrawer Drawer(&P, &Scaler);
        section->Draw(&Drawer);
        EXPECT_EQ(P.pen().color(), QColor(Qt::black)) << "the pen is restored";
    }
    int Green = 0, Dark = 0;
    for (int x = 0; x < 200; ++x) {
        for (int y = 90; y < 110; ++y) {
            const QColor C = Img.pixelColor(x, y);
            Green += C == QColor(0, 128, 0);
            Dark += C.lightness() < 60;
        }
    }
    EXPECT_GT(Green, 20);
    EXPECT_GT(Dark, 4);
    Img.save(QStringLiteral(QIR_TEST_BINARY_DIR "/Employees_route.png"));

    // Switched off, nothing is drawn.
    section->SetAllowDraw(false);
    QImage Blank(200, 200, QImage::Format_RGB32);
    Blank.fill(Qt::white);
    {
        QPainter P(&Blank);
        TViewScaler Scaler(QRect(0, 0, 200, 200), TRRect{0, 0, 100, 100});
        TViewDrawer Drawer(&P, &Scaler);
        section->Draw(&Drawer);
    }
    EXPECT_EQ(Blank.pixelColor(100, 100), QColor(Qt::white));
}

TEST_F(EmployeesForm, DoseReportHasTheColumnsOfTheDoseType)
{
    Add("Anna", {{4, 90}, {2, 78}});
    Add("Bo", {{8, 85}});
    section->Calculate();
    const auto Overview = [this](TPrintTableData& T) {
        section->FillOverviewTable(T, *GetModelElements().GetEmployees(false));
    };
    {
        // LEX: four columns, no duration or threshold lines.
        TPrintTableData T;
        Overview(T);
        EXPECT_EQ(T.NrCols(), 4);
        EXPECT_EQ(T.GetHead(0, 2), QStringLiteral("Lex,8h"));
        EXPECT_EQ(T.GetCell(0, 2), QStringLiteral("87.1"));
        EXPECT_EQ(T.GetCell(1, 3), QStringLiteral("100.0"));
        EXPECT_DOUBLE_EQ(T.GetColWidth(2), 2.5);
        EXPECT_EQ(T.GetAlignment(0), paLeft);
        EXPECT_EQ(T.GetAlignment(1), paRight);
        EXPECT_EQ(section->ReportSettingsLines(),
                  QStringList({"", "Kriteriumnivå: 85 [dB]", "Växlingshastighet: 3 [dB]"}));
    }
    section->OnEmployeeAction(eatDoseType, 1);
    section->OnEmployeeAction(eatThreshold, -80);
    {
        // TWA: five columns; the threshold line only with a threshold.
        TPrintTableData T;
        Overview(T);
        EXPECT_EQ(T.NrCols(), 5);
        EXPECT_EQ(T.GetHead(0, 2), QStringLiteral("TWA,x"));
        EXPECT_EQ(T.GetHead(0, 3), QStringLiteral("TWA"));
        EXPECT_EQ(T.GetHead(0, 4), QStringLiteral("Dos [%]"));
        EXPECT_EQ(section->ReportSettingsLines(),
                  QStringList({"", "Kriteriumnivå: 85 [dB]", "Växlingshastighet: 3 [dB]", "Varaktighet: 8 [h]"}));
    }
    section->OnEmployeeAction(eatThreshold, 80);
    EXPECT_EQ(section->ReportSettingsLines().last(), QStringLiteral("Tröskel: 80 [dB]"));

    // The printed report, read back from the PDF.
    const QString File = QStringLiteral(QIR_TEST_BINARY_DIR "/Employees_report.pdf");
    {
        auto Printer = PdfPrinter(File);
        TPrintJob Job(Printer.get());
        section->Print(&Job);
    }
    const QString Text = PdfPageText(File, 1);
    for (const char* Expected : {"Kriteriumnivå: 85 [dB]", "Varaktighet: 8 [h]", "Tröskel: 80 [dB]",
                                 "Anställda översikt", "TWA,x", "Summa", "SPL [d", "Anna", "Bo"})
        EXPECT_TRUE(Text.contains(QString::fromUtf8(Expected))) << Expected << "\n" << Text.toStdString();
}

// The positions filled while the form is not shown yet (as in the main
// window, where the employees' panel is closed when a project opens): once
// shown, the sum row keeps its label "Summa" and stands under its own
// columns. A position without a level shows "--" and the form names it.
TEST_F(EmployeesForm, SumRowStandsUnderItsOwnColumns)
{
    dock->hide();
    Add("Dora", {{7, 90}, {1, -1000000}});
    section->Calculate();
    ASSERT_EQ(form->LastSelected(), 0);
    ASSERT_TRUE(ShowActive(dock.get()));
    TpelkGrid* G = form->grdEmployeeDetails;
    const int Sum = G->RowCount() - 1;
    ASSERT_EQ(Sum, 3);
    QTableView* Footer = G->findChild<QTableView*>();
    ASSERT_NE(Footer, nullptr);
    ASSERT_TRUE(Footer->isVisible());
    EXPECT_TRUE(Footer->verticalHeader()->isVisible());
    EXPECT_EQ(Footer->verticalHeader()->width(), G->verticalHeader()->width());
    EXPECT_EQ(G->Cells(TfrmEmployees::gcPos, Sum), QStringLiteral("Summa"));
    // Each cell of the sum row has the left edge and width of the same
    // column in a position row.
    for (int c = TfrmEmployees::gcHours; c <= TfrmEmployees::gcDose; ++c) {
        const QRect Body = G->CellRect(c, 1);
        const QRect Foot = G->CellRect(c, Sum);
        ASSERT_FALSE(Foot.isEmpty()) << c;
        EXPECT_EQ(Foot.left(), Body.left()) << c;
        EXPECT_EQ(Foot.width(), Body.width()) << c;
    }
    // 7 h at 90 dB and 1 h without a level: the level, the average and the
    // dose count the 7 h only.
    EXPECT_EQ(ListText(0, TfrmEmployees::lcLevel), QStringLiteral("89.4"));
    EXPECT_EQ(G->GetCellEx(TfrmEmployees::gcLevel, 2), QStringLiteral("--"));
    EXPECT_NEAR(G->GetFloats(TfrmEmployees::gcLevel, Sum), 90.0, 1e-9);
    EXPECT_NEAR(G->GetFloats(TfrmEmployees::gcDose, Sum), 278.0, 1e-9);
    EXPECT_TRUE(form->lblIncomplete->isVisible());
    EXPECT_TRUE(form->lblIncomplete->text().contains(QStringLiteral("pos 2 "))) << form->lblIncomplete->text().toStdString();
    EXPECT_FALSE(form->lvEmployeeList->topLevelItem(0)->icon(TfrmEmployees::lcName).isNull());

    const QImage Shot = dock->grab().toImage();
    EXPECT_TRUE(Shot.save(QStringLiteral(QIR_TEST_BINARY_DIR "/F_Employees_sum.png")));

    // With a level at every position the mark goes.
    form->Item(0)->Positions()->SetNoiseAtPos(1, 80);
    section->Calculate();
    EXPECT_FALSE(form->lblIncomplete->isVisible());
    EXPECT_TRUE(form->lvEmployeeList->topLevelItem(0)->icon(TfrmEmployees::lcName).isNull());
}

TEST_F(EmployeesForm, DockSiteFreedFirstTakesTheFormWithIt)
{
    Add("Anna", {{4, 90}});
    dock.reset();
    EXPECT_EQ(section->Form(), nullptr);
    section->Calculate();
    EXPECT_TRUE(section->AllowDraw());
}

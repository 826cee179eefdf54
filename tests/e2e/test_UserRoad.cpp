// The user's road through the whole program, offscreen, by clicks and keys,
// from "Ny": a floor plan, a work area and a barrier drawn in the view, three
// measurement points typed and contoured with the classes installed beside
// the program; then the contours of one source whose level is typed, two
// employees placed and their doses read, saved and opened again, printed to
// PDF through the print dialog, the contours exported, and the window closed
// without a question. File choosers and questions are answered through the
// standard dialogs' queues. Levels and doses are checked against the sound
// propagation worked out here and the properties the calculation promises.
// Each step writes the main window's grab (UserRoad_<n>_<step>.png).

#include "tests/e2e/e2e_support.h"

#include "app/GroupBar.h"
#include "calc/ContourDataLists.h"
#include "calc/ContourSettings.h"
#include "project/Employees.h"
#include "project/forms/F_ContourDef.h"
#include "project/forms/F_Employees.h"
#include "foundation/L_Clock.h"
#include "foundation/L_GDIField.h"
#include "foundation/controls/C_PELKTable.h"
#include "print/PrintTypes.h"
#include "foundation/controls/C_PELKButton.h"
#include "print/forms/F_Print.h"
#include "project/Measurements.h"
#include "project/forms/F_Measurements.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementAttributes.h"
#include "model/L_ElementKinds.h"
#include "model/UnitDefinitions.h"
#include "project/BG_Image.h"
#include "project/CADWrapper.h"
#include "project/Backgrounds.h"
#include "project/Sources.h"
#include "project/WorkArea.h"
#include "project/forms/F_Background.h"
#include "project/forms/F_Sources.h"
#include "project/forms/F_WorkArea.h"
#include "tests/foundation/controls/user_input.h"
#include "tests/foundation/file_limit_test_support.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QFileInfo>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs an independent reader; its output, or the test fails with the
// reader's own message.
QString RunReader(const QString& AProgram, const QStringList& AArguments)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(AProgram, AArguments);
    if (!P.waitForFinished(ProgramGuardMs)) {
        ADD_FAILURE() << AProgram.toStdString() << " did not finish: " << P.errorString().toStdString();
        return QString();
    }
    const QString Output = QString::fromUtf8(P.readAll());
    EXPECT_EQ(P.exitCode(), 0) << AProgram.toStdString() << ": " << Output.toStdString();
    return Output;
}

// The column of a side form's grid whose header reads AHeader.
int ColumnOf(TpelkGrid* AGrid, const QString& AHeader)
{
    for (int c = 0; c < AGrid->ColCount(); ++c)
        if (AGrid->Cells(c, 0) == AHeader)
            return c;
    ADD_FAILURE() << "no column " << AHeader.toStdString();
    return -1;
}

struct TDoses {
    double Near = 0, Far = 0;
};

class UserRoad : public TProgramTest {
protected:
    TfrmMain* F = nullptr;

    TViewForm* View() const { return F->View(); }
    TProjectData* Project() const { return F->Project(); }

    void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::ControlModifier)
    {
        QTest::keyClick(F, Qt::Key(AKey), AModifiers);
        ProcessEvents(2);
    }
    QPoint Pixel(const TRPoint& AWorld) const { return View()->Scaler()->ScalePointToView(AWorld); }
    void ClickAt(const TRPoint& AWorld, Qt::MouseButton AButton = Qt::LeftButton)
    {
        QTest::mouseMove(View(), Pixel(AWorld));
        QTest::mouseClick(View(), AButton, Qt::NoModifier, Pixel(AWorld));
        ProcessEvents(1);
    }
    // Clicks the vertices and ends the shape with a right click.
    void DrawShape(std::initializer_list<TRPoint> APoints)
    {
        for (const TRPoint& P : APoints)
            ClickAt(P);
        ClickAt(*APoints.begin(), Qt::RightButton);
    }
    static void Open(TGroup* AGroup)
    {
        if (!AGroup->Opened())
            QTest::mouseClick(AGroup->CaptionButton(), Qt::LeftButton);
        // The group shows its panel a moment later.
        EXPECT_TRUE(QTest::qWaitFor([AGroup] { return AGroup->Panel()->isVisible(); }, StateGuardMs));
    }
    // A click on a button of a side form, once the user can see it.
    static void Press(QAbstractButton* AButton)
    {
        EXPECT_TRUE(QTest::qWaitFor([AButton] { return AButton->isVisible(); }, StateGuardMs))
            << AButton->text().toStdString() << " is not shown";
        Click(AButton);
    }
    template <class TForm, class TSection>
    static TForm* FormOf(TSection* ASection)
    {
        auto* Form = dynamic_cast<TForm*>(ASection->Form());
        EXPECT_NE(Form, nullptr);
        return Form;
    }
    std::unique_ptr<TEmployeeList> Employees() const { return GetModelElements().GetEmployees(false); }
    // LEX,8h of the employee near the first source and of the one far from
    // every source.
    TDoses Doses() const
    {
        const auto List = Employees();
        EXPECT_EQ(List->Count(), 2);
        if (List->Count() != 2)
            return {};
        return {List->GetEmployee(0)->Positions()->TotalDoseNoiseLevel(),
                List->GetEmployee(1)->Positions()->TotalDoseNoiseLevel()};
    }
    void WaitForCalculation()
    {
        ASSERT_TRUE(TProgramTest::WaitForCalculation(F)) << "the calculation did not finish";
    }
    // The last message box's text, or empty.
    QString LastBox() const { return Dialogs->Boxes.empty() ? QString() : Dialogs->Boxes.back().Text; }
    // The main window after a step of the road.
    void Shot(const char* AStep)
    {
        ++FStep;
        GrabWindow(F, QStringLiteral("UserRoad_%1_%2.png").arg(FStep).arg(QLatin1String(AStep)));
    }
    // The column of a side form's grid that shows the record field AField.
    static int FieldColumn(TpelkGrid* AGrid, const QString& AField)
    {
        for (int c = 0; c < AGrid->ColCount(); ++c) {
            const auto* Field = static_cast<const TGDIField*>(AGrid->Objects(c, 0));
            if (Field && Field->FieldName().compare(AField, Qt::CaseInsensitive) == 0)
                return c;
        }
        ADD_FAILURE() << "no column of the field " << AField.toStdString();
        return -1;
    }
    // The contour areas, each as its class, and whether every one belongs to
    // a class of AClasses.
    ::testing::AssertionResult AreasOfClasses(const std::vector<std::pair<double, double>>& AClasses) const
    {
        const TContourAreaList& Areas = Project()->Contours()->CurrentContourAreas();
        if (Areas.Count() == 0)
            return ::testing::AssertionFailure() << "no contour areas: "
                                                 << Project()->Contours()->LastError().toStdString();
        for (int i = 0; i < Areas.Count(); ++i) {
            const TContourArea* A = Areas.Areas(i);
            bool bFound = false;
            for (const auto& [Low, High] : AClasses)
                bFound = bFound || (std::abs(A->FromVal() - Low) < 1e-9 && std::abs(A->ToVal() - High) < 1e-9);
            if (!bFound)
                return ::testing::AssertionFailure() << "an area of " << A->FromVal() << " - " << A->ToVal();
        }
        return ::testing::AssertionSuccess();
    }

private:
    int FStep = 0;
};

// The level a point source gives at a receiver in a room, worked out from the
// propagation the program promises: direct sound Lw - 20 lg r - 11 + 10 lg Q
// (r at least 1 m) and the room term Lw + 6 - 10 lg R, R = S a / (1 - a),
// S = 2 A + P H, summed energetically.
double PointSourceLevel(double ALw, double AQ, double ADistance, double AAreaSize, double APerimeter, double AHeight,
                        double AAbsorption)
{
    const double Direct = ALw - 20 * std::log10(std::max(ADistance, 1.0)) - 11 + 10 * std::log10(AQ);
    double Energy = std::pow(10, Direct / 10);
    if (AAbsorption > 0.0001 && AAbsorption < 1) {
        const double S = 2 * AAreaSize + APerimeter * AHeight;
        const double R = S * AAbsorption / (1 - AAbsorption);
        Energy += std::pow(10, (ALw + 6 - 10 * std::log10(R)) / 10);
    }
    return 10 * std::log10(Energy);
}

} // namespace

TEST_F(UserRoad, FromAFloorPlanToDosesFilesAndExports)
{
    const QString Plan = Dir.filePath(QStringLiteral("plan.png"));
    ASSERT_TRUE(QFile::copy(DemoFile(QStringLiteral("demo_plan.png")), Plan));
    const QString Damaged = Dir.filePath(QStringLiteral("damaged.png"));
    {
        QByteArray Bytes = FileBytes(Plan).left(200);
        QFile D(Damaged);
        ASSERT_TRUE(D.open(QIODevice::WriteOnly));
        D.write(Bytes);
    }
    const QString ProjectFile = Dir.filePath(QStringLiteral("verkstad.qir"));
    // The program starts with the indicators it installs.
    ResetProjectUnitDefs();
    // With QIR_ROAD_OUT set, the project files saved on the road are written
    // to <QIR_ROAD_OUT>.saved and .resaved, at a fixed time, so that the bytes
    // two builds save can be compared.
    const QString CaptureOut = qEnvironmentVariable("QIR_ROAD_OUT");
    if (!CaptureOut.isEmpty())
        SetClock([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); });
    F = MakeForm({QStringLiteral("/no/such/start.qir")});

    // A new project.
    Key(Qt::Key_N);
    ASSERT_TRUE(F->NewProjectOpen());
    Shot("new");

    // The background: a damaged picture first, which is refused with its
    // message, then the plan, and its scale typed: the plan stays in view.
    Open(F->rzgBackground);
    auto* Background = FormOf<TfrmBackground>(Project()->Backgrounds());
    ASSERT_NE(Background, nullptr);
    Dialogs->FileAnswers.push_back(Damaged);
    Press(Background->OpenButton());
    ASSERT_FALSE(Dialogs->Boxes.empty()) << "a damaged picture is reported";
    EXPECT_TRUE(LastBox().contains(Damaged)) << LastBox().toStdString();
    EXPECT_FALSE(Project()->Backgrounds()->BGLoaded());
    Dialogs->Boxes.clear();
    Dialogs->FileAnswers.push_back(Plan);
    Press(Background->OpenButton());
    ASSERT_TRUE(Project()->Backgrounds()->IMGFile()->Loaded()) << LastBox().toStdString();
    const QRect PlanBefore = View()->Scaler()->ScaleRectToView(Project()->Backgrounds()->IMGFile()->ScaledRect()).normalized();
    TypeIntoEdit(Background->ScaleEdit(), QStringLiteral("20"));
    EXPECT_DOUBLE_EQ(Project()->Backgrounds()->IMGFile()->Scale(), 20);
    const QRect PlanAfter = View()->Scaler()->ScaleRectToView(Project()->Backgrounds()->IMGFile()->ScaledRect()).normalized();
    EXPECT_NEAR(PlanAfter.width(), PlanBefore.width(), 2) << "the plan keeps its place on the screen";
    EXPECT_NEAR(PlanAfter.left(), PlanBefore.left(), 2);
    EXPECT_TRUE(Dialogs->Boxes.empty()) << LastBox().toStdString();
    Shot("background");

    // The hall drawn along its walls, its room height typed; a barrier.
    Open(F->rzgArea);
    auto* Areas = FormOf<TfrmTerreinArea>(Project()->WorkingArea());
    ASSERT_NE(Areas, nullptr);
    Press(Areas->InputAreaButton());
    DrawShape({{2, 2}, {2, 27}, {42, 27}, {42, 2}});
    ASSERT_EQ(Project()->WorkingArea()->AreaList()->Count(), 1);
    TypeInGridCell(Areas->AreaGrid(), ColumnOf(Areas->AreaGrid(), QStringLiteral("Namn")), 1,
                 QStringLiteral("Verkstadshall"));
    TypeInGridCell(Areas->AreaGrid(), ColumnOf(Areas->AreaGrid(), QStringLiteral("H [m]")), 1, QStringLiteral("5"));
    auto* Hall = static_cast<TWorkAreaED*>(Project()->WorkingArea()->AreaList()->GetElementData(0));
    EXPECT_DOUBLE_EQ(Hall->GetAttrRec().FHeight, 5);
    EXPECT_EQ(Hall->ShortName(), QStringLiteral("Verkstadshall"));
    const TRRect HallBounds = Hall->Geometry()->Bounds();
    EXPECT_NEAR(HallBounds.x2 - HallBounds.x1, 40, 0.2);
    EXPECT_NEAR(HallBounds.y2 - HallBounds.y1, 25, 0.2);
    Press(Areas->InputBarrierButton());
    // A line is done with its second point.
    ClickAt({14, 4});
    ClickAt({14, 14});
    EXPECT_EQ(Project()->WorkingArea()->Barriers()->Count(), 1);
    Shot("workarea");

    // Three measurement points and their levels typed: the contours of the
    // measurements, with the classes installed beside the program for
    // occupational noise, 70 to 100 dB(A) in steps of 5 dB.
    const std::vector<std::pair<double, double>> Occupational = {{70, 75}, {75, 80}, {80, 85},
                                                                 {85, 90}, {90, 95}, {95, 100}};
    Open(F->rzgMeasurements);
    auto* Points = FormOf<TfrmMeasurements>(Project()->Measurements());
    ASSERT_NE(Points, nullptr);
    Press(Points->InputButton());
    for (const TRPoint& P : {TRPoint{8, 8}, TRPoint{30, 20}, TRPoint{36, 6}})
        ClickAt(P);
    QTest::keyClick(View(), Qt::Key_Escape);
    ProcessEvents(2);
    ASSERT_EQ(Points->MeasurementCount(), 3);
    const int ValueColumn = FieldColumn(Points->Grid(), QStringLiteral("VALUE1"));
    ASSERT_GE(ValueColumn, 0);
    const char* Measured[] = {"93", "78", "86"};
    for (int r = 1; r <= 3; ++r)
        TypeInGridCell(Points->Grid(), ValueColumn, r, QLatin1String(Measured[r - 1]));
    for (int r = 1; r <= 3; ++r)
        EXPECT_NEAR(Points->RowMeasurement(r)->GetMeasuredValue().FValues[0], std::atof(Measured[r - 1]), 1e-9);
    WaitForCalculation();
    TContourSettings& Settings = Project()->Contours()->Settings();
    EXPECT_EQ(Settings.ContourType(), ctMeasurments);
    ASSERT_EQ(Settings.ClassDefs().Count(), int(Occupational.size()));
    QSet<TColor> Fills;
    for (int i = 0; i < Settings.ClassDefs().Count(); ++i) {
        const TContourClass* C = Settings.ClassDefs().ContourClass(i);
        EXPECT_EQ(C->LowValue(), Occupational[size_t(i)].first);
        EXPECT_EQ(C->HighValue(), Occupational[size_t(i)].second);
        Fills.insert(C->FillColor());
    }
    EXPECT_EQ(Fills.size(), qsizetype(Occupational.size())) << "each class its own colour";
    EXPECT_FALSE(Fills.contains(clBlack));
    EXPECT_TRUE(AreasOfClasses(Occupational));
    EXPECT_GE(Project()->Contours()->CurrentContourAreas().Count(), 3) << "78 to 93 dB(A) span four classes";
    Shot("measurements");

    // The contours of the sources: the type switched, no field chosen, one
    // source placed and its level typed.
    Open(F->rzgContours);
    auto* Contours = FormOf<TfrmContourDef>(Project()->Contours());
    ASSERT_NE(Contours, nullptr);
    Press(Contours->rbSources);
    EXPECT_EQ(Settings.ContourType(), ctSources);
    EXPECT_EQ(Settings.SourceField(), QStringLiteral("LW")) << "the source's level, no code";
    Open(F->rzgSources);
    auto* Sources = FormOf<TfrmSources>(Project()->Sources());
    ASSERT_NE(Sources, nullptr);
    Press(Sources->InputButton());
    const TRPoint SourceAt{10, 10};
    ClickAt(SourceAt);
    QTest::keyClick(View(), Qt::Key_Escape);
    ProcessEvents(2);
    ASSERT_EQ(Project()->Sources()->Sources()->Count(), 1);
    const int LwColumn = FieldColumn(Sources->Grid(), QStringLiteral("LW"));
    ASSERT_GE(LwColumn, 0);
    TypeInGridCell(Sources->Grid(), LwColumn, 1, QStringLiteral("102"));
    TSourceED* Source = Sources->RowSource(1);
    ASSERT_NE(Source, nullptr);
    EXPECT_NEAR(Source->GetEmission().Total, 102, 1e-9);
    WaitForCalculation();
    EXPECT_TRUE(AreasOfClasses(Occupational));
    {
        const TRPoint At{Source->Geometry()->X(0), Source->Geometry()->Y(0)};
        const TWorkAreaAttr Room = Hall->GetAttrRec();
        const TRRect B = Hall->Geometry()->Bounds();
        const double Width = B.x2 - B.x1, Depth = B.y2 - B.y1;
        const double Expected = PointSourceLevel(
            102, Source->GetEmission().Q,
            std::abs(Project()->Sources()->CalcHeight() - Source->Geometry()->HeightRelative(0)), Width * Depth,
            2 * (Width + Depth), Room.FHeight, Room.FAbsorption);
        EXPECT_NEAR(Project()->Contours()->GetResultAtPoint(At), Expected, 0.05);
    }
    Shot("source");

    // Two employees: one a metre from the source, one in the far
    // corner; each works the whole day at its one position.
    Open(F->rzgEmployees);
    auto* Staff = FormOf<TfrmEmployees>(Project()->Employees());
    ASSERT_NE(Staff, nullptr);
    Press(Staff->btnEmployeeAdd);
    DrawShape({{11, 10}});
    Press(Staff->btnEmployeeAdd);
    DrawShape({{40, 25}});
    QTest::keyClick(View(), Qt::Key_Escape);
    ProcessEvents(2);
    ASSERT_EQ(Employees()->Count(), 2);
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem* Row = Staff->lvEmployeeList->topLevelItem(i);
        QTest::mouseClick(Staff->lvEmployeeList->viewport(), Qt::LeftButton, {},
                          Staff->lvEmployeeList->visualItemRect(Row).center());
        ProcessEvents(2);
        TypeInGridCell(Staff->grdEmployeeDetails, TfrmEmployees::gcHours, 1, QStringLiteral("8"));
    }
    WaitForCalculation();
    const TDoses Before = Doses();
    // The form shows what the model holds, to one decimal.
    for (int i = 0; i < 2; ++i) {
        QString Shown = Staff->lvEmployeeList->topLevelItem(i)->text(TfrmEmployees::lcLevel);
        EXPECT_NEAR(Shown.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), i == 0 ? Before.Near : Before.Far,
                    0.051);
    }
    EXPECT_GT(Before.Near, Before.Far + 3) << "next to a source is louder than far from every source";
    EXPECT_GT(Before.Far, 0);
    // Hearing protection of 10 dB at the near employee's position.
    QTest::mouseClick(Staff->lvEmployeeList->viewport(), Qt::LeftButton, {},
                      Staff->lvEmployeeList->visualItemRect(Staff->lvEmployeeList->topLevelItem(0)).center());
    ProcessEvents(2);
    TypeInGridCell(Staff->grdEmployeeDetails, TfrmEmployees::gcReduction, 1, QStringLiteral("10"));
    WaitForCalculation();
    const TDoses Protected = Doses();
    EXPECT_NEAR(Protected.Near, Before.Near - 10, 0.01);
    EXPECT_NEAR(Protected.Far, Before.Far, 1e-9);

    // Saved under a name; a save made to fail leaves that file whole.
    Dialogs->FileAnswers.push_back(ProjectFile);
    Key(Qt::Key_S);
    ASSERT_TRUE(QFileInfo(ProjectFile).isFile()) << LastBox().toStdString();
    EXPECT_TRUE(F->windowTitle().endsWith(QStringLiteral(" - verkstad.qir")));
    const QByteArray Saved = FileBytes(ProjectFile);
    F->actZoomOut->trigger();
    ProcessEvents(2);
    ASSERT_TRUE(F->ProjectModified());
    Dialogs->Boxes.clear();
    {
        TFileSizeLimit Limit(rlim_t(Saved.size() / 2));
        Key(Qt::Key_S);
    }
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(LastBox().contains(ProjectFile)) << LastBox().toStdString();
    EXPECT_EQ(FileBytes(ProjectFile), Saved) << "the earlier file stays whole";
    EXPECT_TRUE(F->ProjectModified());
    Key(Qt::Key_S);
    EXPECT_EQ(Dialogs->Boxes.size(), 1u) << LastBox().toStdString();
    const QByteArray Resaved = FileBytes(ProjectFile);
    if (!CaptureOut.isEmpty()) {
        QFile A(CaptureOut + QStringLiteral(".saved")), B(CaptureOut + QStringLiteral(".resaved"));
        A.open(QIODevice::WriteOnly);
        A.write(Saved);
        B.open(QIODevice::WriteOnly);
        B.write(Resaved);
    }
    EXPECT_NE(Resaved, Saved);
    EXPECT_FALSE(F->ProjectModified());
    Dialogs->Boxes.clear();

    // Opened again: the same bytes, counts and doses.
    Key(Qt::Key_N);
    Dialogs->FileAnswers.push_back(ProjectFile);
    Key(Qt::Key_O);
    ASSERT_EQ(Project()->Name(), ProjectFile);
    WaitForCalculation();
    EXPECT_FALSE(F->ProjectModified()) << "a fresh serialisation equals the file";
    EXPECT_EQ(FileBytes(ProjectFile), Resaved);
    EXPECT_EQ(Project()->WorkingArea()->AreaList()->Count(), 1);
    EXPECT_EQ(Project()->WorkingArea()->Barriers()->Count(), 1);
    EXPECT_EQ(Project()->Sources()->Sources()->Count(), 1);
    const TDoses Reopened = Doses();
    EXPECT_NEAR(Reopened.Near, Protected.Near, 1e-9);
    EXPECT_NEAR(Reopened.Far, Protected.Far, 1e-9);
    Shot("reopened");

    // Printed to PDF through the print dialog, left as it came up.
    const QString Pdf = Dir.filePath(QStringLiteral("rapport.pdf"));
    Dialogs->FileAnswers.push_back(Pdf);
    bool bDialog = false;
    WhenModal<TfrmPrint>([&](TfrmPrint* D) {
        bDialog = true;
        QTest::mouseClick(D->btnPdf, Qt::LeftButton);
    });
    F->actPrint->trigger();
    ProcessEvents(2);
    EXPECT_TRUE(bDialog);
    EXPECT_TRUE(Dialogs->Boxes.empty()) << LastBox().toStdString();
    EXPECT_FALSE(F->ProjectModified()) << "printing changes nothing of the project";
    Shot("printed");
    const QString PdfInfo = RunReader(QStringLiteral("pdfinfo"), {Pdf});
    const QRegularExpressionMatch Pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(PdfInfo);
    ASSERT_TRUE(Pages.hasMatch()) << PdfInfo.toStdString();
    EXPECT_GE(Pages.captured(1).toInt(), 1);
    const QString PdfText = RunReader(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
    EXPECT_TRUE(PdfText.contains(QStringLiteral("verkstad.qir"))) << PdfText.toStdString();
    EXPECT_TRUE(PdfText.contains(QStringLiteral("Verkstadshall"))) << PdfText.toStdString();

    // The contours exported as a polygon shapefile and as DXF lines.
    const QString Shape = Dir.filePath(QStringLiteral("konturer.shp"));
    Dialogs->FileAnswers.push_back(Shape);
    F->mnuExportShape->trigger();
    ProcessEvents(2);
    EXPECT_TRUE(Dialogs->Boxes.empty()) << LastBox().toStdString();
    const QString Info = RunReader(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-so"), Shape});
    EXPECT_TRUE(Info.contains(QStringLiteral("Geometry: Polygon"))) << Info.toStdString();
    for (const char* Field : {"FROM:", "TO:", "AREA:"})
        EXPECT_TRUE(Info.contains(QLatin1String(Field))) << Field << "\n" << Info.toStdString();
    const QRegularExpressionMatch Count = QRegularExpression(QStringLiteral("Feature Count: (\\d+)")).match(Info);
    ASSERT_TRUE(Count.hasMatch()) << Info.toStdString();
    EXPECT_GE(Count.captured(1).toInt(), 1);

    const QString Dxf = Dir.filePath(QStringLiteral("konturer.dxf"));
    Dialogs->FileAnswers.push_back(Dxf);
    F->mnuExportCAD->trigger();
    ProcessEvents(2);
    EXPECT_TRUE(Dialogs->Boxes.empty()) << LastBox().toStdString();
    // Every polyline's layer, as ezdxf reads them.
    const QString Layers = RunReader(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, ezdxf\n"
                        "doc = ezdxf.readfile(sys.argv[1])\n"
                        "names = sorted({e.dxf.layer for e in doc.modelspace() if e.dxftype() in ('POLYLINE', "
                        "'LWPOLYLINE')})\n"
                        "print(len([e for e in doc.modelspace() if e.dxftype() in ('POLYLINE', 'LWPOLYLINE')]))\n"
                        "print('\\n'.join(names))\n"),
         Dxf});
    const QStringList Lines = Layers.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(Lines.size(), 2) << Layers.toStdString();
    EXPECT_GE(Lines[0].toInt(), 1);
    // Each layer is named after its class's upper value ("85_00": the
    // writer keeps layer names to letters, digits and "_").
    for (int i = 1; i < Lines.size(); ++i) {
        bool bNumber = false;
        const double High = QString(Lines[i].trimmed()).replace(QLatin1Char('_'), QLatin1Char('.')).toDouble(&bNumber);
        EXPECT_TRUE(bNumber && High >= 65 && High <= 110 && std::fmod(High, 5) == 0) << "layer " << Lines[i].toStdString();
    }

    // Closed: nothing changed since the project was opened, so nothing is
    // asked.
    Dialogs->Boxes.clear();
    EXPECT_TRUE(F->close());
    EXPECT_TRUE(Dialogs->Boxes.empty()) << LastBox().toStdString();
    EXPECT_FALSE(F->isVisible());
}

// The background changed between a picture and a drawing, the project saved
// and opened again each time: the file chosen last is the one shown, nothing
// is told, and the project opened is not modified. (A project whose picture
// gave way to a drawing kept the picture, which was shown over the drawing
// when the project was opened again.)
TEST_F(UserRoad, TheBackgroundChosenLastIsShownWhenTheProjectIsOpenedAgain)
{
    const QString Picture = Dir.filePath(QStringLiteral("plan.png"));
    ASSERT_TRUE(QFile::copy(DemoFile(QStringLiteral("demo_plan.png")), Picture));
    const QString Drawing = Dir.filePath(QStringLiteral("plan.dxf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QIR_TEST_SOURCE_DIR "/tests/project/data/plan.dxf"), Drawing));
    const QString ProjectFile = Dir.filePath(QStringLiteral("bakgrund.qir"));
    F = MakeForm({QStringLiteral("/no/such/start.qir")});
    Key(Qt::Key_N);
    ASSERT_TRUE(F->NewProjectOpen());

    struct TStep {
        const char* What;
        QStringList Chosen;
    };
    const TStep Steps[] = {
        {"a picture, then a drawing", {Picture, Drawing}},
        {"then a picture", {Picture}},
        {"then a drawing", {Drawing}},
        {"a drawing, then a picture", {Drawing, Picture}},
    };
    bool bNamed = false;
    for (const TStep& S : Steps) {
        SCOPED_TRACE(S.What);
        Open(F->rzgBackground);
        for (const QString& File : S.Chosen) {
            Dialogs->FileAnswers.push_back(File);
            Press(FormOf<TfrmBackground>(Project()->Backgrounds())->OpenButton());
            ASSERT_TRUE(Project()->Backgrounds()->BGLoaded()) << LastBox().toStdString();
        }
        if (!bNamed)
            Dialogs->FileAnswers.push_back(ProjectFile);
        bNamed = true;
        Key(Qt::Key_S);
        ASSERT_FALSE(F->ProjectModified()) << LastBox().toStdString();
        Key(Qt::Key_N);
        Dialogs->FileAnswers.push_back(ProjectFile);
        Key(Qt::Key_O);
        ASSERT_EQ(Project()->Name(), ProjectFile);

        const QString Last = S.Chosen.back();
        const bool bDrawing = Last == Drawing;
        TBackgrounds* B = Project()->Backgrounds();
        EXPECT_EQ(B->BGFilename().toStdString(), Last.toStdString());
        EXPECT_EQ(B->CADFile()->IsOpen(), bDrawing);
        EXPECT_EQ(B->IMGFile()->Loaded(), !bDrawing);
        Open(F->rzgBackground);
        auto* Form = FormOf<TfrmBackground>(B);
        ASSERT_NE(Form, nullptr);
        EXPECT_EQ(Form->FileEdit()->text().toStdString(), Last.toStdString());
        EXPECT_EQ(Form->LayersButton()->isVisible(), bDrawing);
        EXPECT_FALSE(Form->CauseLabel()->isVisible()) << Form->CauseLabel()->text().toStdString();
        EXPECT_TRUE(Dialogs->Boxes.empty()) << LastBox().toStdString();
        EXPECT_FALSE(F->ProjectModified());
        Dialogs->Boxes.clear();
    }
    GrabWindow(F, QStringLiteral("BackgroundRoad_reopened_picture.png"));
}

// The demo project built in code against the committed files in app/demo.
// Any difference fails; `make demo` writes the files again.

#include "tests/e2e/DemoProject.h"

#include "app/F_Main.h"
#include "calc/ContourSettings.h"
#include "project/ContourSection.h"
#include "project/Employees.h"
#include "foundation/DataList.h"
#include "foundation/L_Clock.h"
#include "foundation/L_Decibel.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_ProgramInfo.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/Observer.h"
#include "model/ProjectInfo.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "model/UnitDefinitions.h"
#include "print/PrintTypes.h"
#include "project/BG_Image.h"
#include "project/Backgrounds.h"
#include "project/Measurements.h"
#include "project/ProjectData.h"
#include "project/Sources.h"
#include "project/WorkArea.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"
#include "tests/app/app_test_support.h"
#include "tests/foundation/controls/qt_app.h"
#include "tests/foundation/settings_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString DemoFolder = QStringLiteral(QIR_TEST_SOURCE_DIR "/app/demo/");

// Set (to anything) by `make demo`: the files are written instead of compared.
bool Writing()
{
    return !qEnvironmentVariableIsEmpty("QIR_WRITE_DEMO");
}

// Compares ABytes with the committed file, or writes it under `make demo`.
void CompareOrWrite(const QByteArray& ABytes, const char* AName)
{
    const QString Committed = DemoFolder + QLatin1String(AName);
    if (Writing()) {
        TAtomicFileStream F(Committed, false);
        ASSERT_EQ(F.write(ABytes), ABytes.size());
        F.Commit();
        return;
    }
    EXPECT_TRUE(FileBytes(Committed) == ABytes)
        << "The demo built in code differs from " << Committed.toStdString()
        << ". When the change is intended, write the files again with `make demo` and commit them.";
}

// The drawing view the demo is made in: its world is saved with the project.
constexpr int ViewWidth = 900;
constexpr int ViewHeight = 600;

// Makes the demo in a folder without its plan, so that the background keeps
// the plan's name alone, and saves it there through the atomic save. The
// project's bytes.
QByteArray BuildDemo()
{
    QTemporaryDir Folder;
    const QString File = Folder.filePath(QLatin1String(DemoProject::ProjectFileName));
    const QString OldFolder = QDir::currentPath();
    QDir::setCurrent(Folder.path());
    // The fonts of the project's texts start as the program's font: one
    // fixed family and size, not the platform's default.
    const QFont OldFont = QGuiApplication::font();
    QGuiApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
    QWidget Owner;
    Owner.resize(ViewWidth, ViewHeight + TViewForm::StatusBarHeight);
    TViewForm* const OldView = ViewForm;
    ViewForm = new TViewForm(&Owner, TRRect{0, 0, 100, 100});
    Owner.show();
    GetModelElements().Clear();
    {
        // The project with the side forms docked as the main window docks
        // them: a section writes what its form shows (the grids' columns).
        QWidget Docks;
        TProjectData Project;
        Project.SetProjectFile([File] { return File; });
        Project.Initialize(new QWidget(&Docks));
        for (TProjectSection* Section : std::initializer_list<TProjectSection*>{
                 Project.Backgrounds(), Project.WorkingArea(), Project.Measurements(), Project.Sources(),
                 Project.Contours(), Project.Employees()})
            Section->Initialize(new QWidget(&Docks));
        DemoProject::Fill(Project);
        Project.ZoomExtents();
        // Drawn once, as the program shows a project: the labels' fonts take
        // their height in the world then, and keep it.
        QImage Canvas(ViewWidth, ViewHeight, QImage::Format_RGB32);
        QPainter Painter(&Canvas);
        TViewDrawer Drawer(&Painter, ViewForm->Scaler());
        TViewDrawer* const OldDrawer = ScreenDrawer;
        ScreenDrawer = &Drawer;
        Project.Draw(false);
        ScreenDrawer = OldDrawer;
        TAtomicFileStream Stream(File, false);
        Project.SaveToStream(&Stream);
        Stream.Commit();
    }
    // As the main form does with the project it replaces.
    GetObserver().ExecuteDeselectAll();
    GetModelElements().Clear();
    ViewForm = OldView;
    QGuiApplication::setFont(OldFont);
    QDir::setCurrent(OldFolder);
    return FileBytes(File);
}

// A fixed clock and user, isolated settings and an empty model, as the demo
// is always made.
class demo_fixture : public FreshSettingsStore {
protected:
    TClock OldClock;
    QString OldUser;

    void SetUp() override
    {
        FreshSettingsStore::SetUp();
        SetUpProgramIdentity();
        InstallProgramForms();
        OldClock = SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 30)); });
        OldUser = UserName;
        UserName = QStringLiteral("Demo");
        GetModelElements().Clear();
        ResetElementIDs();
    }
    void TearDown() override
    {
        GetObserver().ExecuteDeselectAll();
        GetModelElements().Clear();
        UserName = OldUser;
        SetClock(OldClock);
        FreshSettingsStore::TearDown();
    }
};

} // namespace

TEST_F(demo_fixture, PlanPictureEqualsTheCommittedOne)
{
    const QByteArray Png = DemoProject::PlanPngBytes();
    EXPECT_EQ(Png, DemoProject::PlanPngBytes()) << "the plan differs between two drawings";
    CompareOrWrite(Png, DemoProject::PlanFileName);

    const QImage Plan = DemoProject::DrawPlan();
    EXPECT_EQ(Plan.size(), QSize(DemoProject::PlanWidth, DemoProject::PlanHeight));
    // The hall's inner corners lie inside the walls' black, its middle is paper.
    EXPECT_EQ(Plan.pixelColor(DemoProject::PlanPixel({1.85, 1.85}).toPoint()), QColor(Qt::black));
    EXPECT_EQ(Plan.pixelColor(DemoProject::PlanPixel({42.15, 27.15}).toPoint()), QColor(Qt::black));
    EXPECT_EQ(Plan.pixelColor(DemoProject::PlanPixel({20, 18}).toPoint()), QColor(Qt::white));
    // The gate is open: no wall between x 6 and 10 of the south wall.
    EXPECT_EQ(Plan.pixelColor(DemoProject::PlanPixel({8, 1.75}).toPoint()), QColor(Qt::white));
}

TEST_F(demo_fixture, CodeBuiltDemoEqualsTheCommittedFile)
{
    const QByteArray Bytes = BuildDemo();
    ASSERT_FALSE(Bytes.isEmpty());
    EXPECT_EQ(Bytes, BuildDemo()) << "the demo differs between two builds";
    CompareOrWrite(Bytes, DemoProject::ProjectFileName);
}

namespace {

// The items of a project file by name.
std::map<QString, QByteArray> ItemsOf(const QByteArray& ABytes)
{
    TDataList L;
    QBuffer B;
    B.setData(ABytes);
    B.open(QIODevice::ReadOnly);
    EXPECT_TRUE(L.ReadFromStream(&B)) << L.ErrorMessage().toStdString();
    std::map<QString, QByteArray> Items;
    for (int i = 0; i < L.Count(); ++i) {
        IDataItem It = L.GetData(i);
        Items[It.ID()] = It.Contents()->data();
    }
    return Items;
}

} // namespace

// The contour and employee sections write their items as they did before
// they moved out of the calculation: the demo saved now holds the same bytes
// in "CONTOURS" and "EMPLOYEE" as the demo saved then (tests/e2e/data).
TEST_F(demo_fixture, ContourAndEmployeeItemsAreTheBytesSavedBefore)
{
    const auto Now = ItemsOf(BuildDemo());
    const auto Before = ItemsOf(FileBytes(QStringLiteral(QIR_TEST_SOURCE_DIR "/tests/e2e/data/demo_saved_before_the_split.qir")));
    for (const QString& Name : {QStringLiteral("CONTOURS"), QStringLiteral("EMPLOYEE")}) {
        ASSERT_TRUE(Before.count(Name)) << Name.toStdString();
        ASSERT_TRUE(Now.count(Name)) << Name.toStdString();
        EXPECT_FALSE(Before.at(Name).isEmpty()) << Name.toStdString();
        EXPECT_TRUE(Now.at(Name) == Before.at(Name)) << Name.toStdString();
    }
}

// The committed demo, copied with its plan into a folder of its own, opens
// whole with everything the demo promises.
TEST_F(demo_fixture, CommittedDemoOpensWithWhatItPromises)
{
    QTemporaryDir Folder;
    const QString File = Folder.filePath(QLatin1String(DemoProject::ProjectFileName));
    ASSERT_TRUE(QFile::copy(DemoFolder + QLatin1String(DemoProject::ProjectFileName), File));
    ASSERT_TRUE(QFile::copy(DemoFolder + QLatin1String(DemoProject::PlanFileName),
                            Folder.filePath(QLatin1String(DemoProject::PlanFileName))));
    TProjectData Project;
    Project.SetProjectFile([File] { return File; });
    QFile Stream(File);
    ASSERT_TRUE(Stream.open(QIODevice::ReadOnly));
    const TProjectReadResult Result = Project.ReadFromStream(&Stream);
    EXPECT_TRUE(Result.Complete()) << Result.Error.toStdString() << Result.FailedItems.join('\n').toStdString();

    EXPECT_EQ(Project.Info()->ProjectName(), QString::fromUtf8("Demoprojekt Verkstadshallen"));
    EXPECT_EQ(Project.Info()->CreateBy(), QStringLiteral("Demo"));
    TBackgroundIMAGE* Plan = Project.Backgrounds()->IMGFile();
    ASSERT_TRUE(Plan->Loaded()) << "the plan is looked for beside the project";
    EXPECT_EQ(QFileInfo(Plan->Filename()).fileName(), QLatin1String(DemoProject::PlanFileName));
    const TRRect R = Plan->ScaledRect();
    EXPECT_DOUBLE_EQ(R.x2 - R.x1, 44);
    EXPECT_DOUBLE_EQ(R.y2 - R.y1, 29);
    EXPECT_EQ(Project.WorkingArea()->AreaList()->Count(), 2);
    EXPECT_EQ(Project.WorkingArea()->Barriers()->Count(), 1);
    EXPECT_EQ(Project.Sources()->Sources()->Count(), 6);
    EXPECT_EQ(Project.Measurements()->Measurements()->Count(), 3);
    ASSERT_EQ(Project.PrintSettings()->Views().Count(), 1);
    EXPECT_EQ(Project.PrintSettings()->Views()[0]->Name(), QString::fromUtf8("Pressområdet"));
    int NrEmployees = 0;
    for (int i = 0; i < GetModelElements().Count(); ++i) {
        auto* E = dynamic_cast<TEmployeeED*>(GetModelElements().GetElementData(i));
        if (E == nullptr)
            continue;
        ++NrEmployees;
        EXPECT_EQ(E->GetPositions()->Count(), 3);
        EXPECT_DOUBLE_EQ(E->GetPositions()->TotalTime(), 8.0) << E->ShortName().toStdString();
    }
    EXPECT_EQ(NrEmployees, 2);
    // Every source's total is the energetic sum of its bands.
    TSourceList* Sources = Project.Sources()->Sources();
    for (int i = 0; i < Sources->Count(); ++i) {
        const TSourceAttr A = Sources->GetSource(i)->GetEmission();
        EXPECT_NEAR(A.Total, TDecibel::Add(std::span<const double>(A.Spectrum)), 1e-9);
        EXPECT_GT(A.Total, 75);
    }
    // The first indicator is contoured from the sources in six classes.
    TContourSettings& Contours = ProjectUnitDefs().Data(ActiveUnitDefIndex)->ContourSettings();
    EXPECT_EQ(Contours.ContourType(), ctSources);
    EXPECT_EQ(Contours.ClassDefs().Count(), 6);
}

// The demo's contour lines drawn with their labels over the whole plan
// (880 x 580 pixels): the labels keep off the work areas' borders, as the
// calculation's own outlines give them, at the places they had when the
// window made the outlines itself.
TEST_F(demo_fixture, LineLabelsKeepOffTheBordersTheCalculationMade)
{
    QTemporaryDir Folder;
    const QString File = Folder.filePath(QLatin1String(DemoProject::ProjectFileName));
    ASSERT_TRUE(QFile::copy(DemoFolder + QLatin1String(DemoProject::ProjectFileName), File));
    TProjectData Project;
    Project.SetProjectFile([File] { return File; });
    QFile Stream(File);
    ASSERT_TRUE(Stream.open(QIODevice::ReadOnly));
    const TProjectReadResult Result = Project.ReadFromStream(&Stream);
    ASSERT_TRUE(Result.Complete()) << Result.Error.toStdString();
    TContourSection& Section = *Project.Contours();
    GetObserver().ExecuteCalculateAll();
    ASSERT_TRUE(QTest::qWaitFor([&Section] { return !Section.Calculating(); }, StateGuardMs));
    Section.Settings().SetShowContours(false);
    Section.Settings().SetShowIsoLines(true);
    Section.Settings().SetShowLineLabels(true);
    QImage Img(DemoProject::PlanWidth, DemoProject::PlanHeight, QImage::Format_ARGB32);
    Img.fill(Qt::white);
    QPainter P(&Img);
    TViewScaler Scaler(QRect(0, 0, Img.width(), Img.height()), TRRect{0, 0, 44, 29});
    TViewDrawer Drawer(&P, &Scaler);
    Section.Draw(&Drawer);
    P.end();
    // Placed by the program when it still made the outlines on the window's
    // thread (x, y in metres to the millimetre, and the class value).
    const QStringList Before = QStringLiteral(
        "37.403 21.453 75; 26.011 7.380 85; 25.962 5.940 85; 7.257 18.340 85; 4.356 11.467 85; 11.615 5.229 85; "
        "38.344 8.400 85; 34.751 5.720 85; 22.577 8.523 85; 25.181 16.768 85; 18.469 12.157 85; 38.215 4.750 90; "
        "16.424 6.715 90; 17.433 5.704 90; 18.551 6.783 90; 8.124 13.498 90; 9.450 12.102 90; 10.870 13.404 90; "
        "9.643 14.866 90").split(QStringLiteral("; "));
    const TGeometry& L = Section.LineLabels();
    QStringList Placed;
    for (int i = 0; i < L.Count(); ++i)
        Placed << QStringLiteral("%1 %2 %3").arg(L.X(i), 0, 'f', 3).arg(L.Y(i), 0, 'f', 3).arg(L.GetPoint(i).g);
    EXPECT_EQ(Placed, Before) << Placed.join(QStringLiteral("; ")).toStdString();
}

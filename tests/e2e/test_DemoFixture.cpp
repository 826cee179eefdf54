// The demo project built in code against the committed files in app/demo.
// Any difference fails; `make demo` writes the files again.

#include "tests/e2e/DemoProject.h"

#include "calc/workplace/Employees.h"
#include "foundation/L_Clock.h"
#include "foundation/L_ProgramInfo.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/Observer.h"
#include "model/ProjectInfo.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "print/PrintTypes.h"
#include "project/BG_Image.h"
#include "project/Backgrounds.h"
#include "project/Measurements.h"
#include "project/Sources.h"
#include "project/WorkArea.h"
#include "tests/foundation/controls/qt_app.h"
#include "tests/foundation/settings_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString DemoFolder = QStringLiteral(QIR_TEST_SOURCE_DIR "/app/demo/");

// Set (to anything) by `make demo`: the files are written instead of compared.
bool Writing()
{
    return !qEnvironmentVariableIsEmpty("QIR_WRITE_DEMO");
}

QByteArray FileBytes(const QString& AFile)
{
    QFile F(AFile);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Compares ABytes with the committed file, or writes it under `make demo`.
void CompareOrWrite(const QByteArray& ABytes, const char* AName)
{
    const QString Committed = DemoFolder + QLatin1String(AName);
    if (Writing()) {
        QFile F(Committed);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Committed.toStdString();
        ASSERT_EQ(F.write(ABytes), ABytes.size());
        return;
    }
    EXPECT_TRUE(FileBytes(Committed) == ABytes)
        << "The demo built in code differs from " << Committed.toStdString()
        << ". When the change is intended, write the files again with `make demo` and commit them.";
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
        EnsureApp();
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

TEST_F(demo_fixture, DemoHoldsWhatItPromises)
{
    // The plan beside the project: the background finds it by its name.
    QTemporaryDir Folder;
    {
        QFile F(Folder.filePath(QLatin1String(DemoProject::PlanFileName)));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(DemoProject::PlanPngBytes());
    }
    const QString OldProject = ProjectFileName;
    ProjectFileName = Folder.filePath(QLatin1String(DemoProject::ProjectFileName));
    TProjectInfo Info;
    TBackgrounds Backgrounds;
    TWorkArea WorkAreas;
    TSourceSection Sources;
    TMeasurementSection Measurements;
    TEmployeeSection Employees;
    TPrintSettings PrintSettings;
    DemoProject::Fill({Info, Backgrounds, WorkAreas, Sources, Measurements, Employees, PrintSettings});
    ProjectFileName = OldProject;

    ASSERT_TRUE(Backgrounds.IMGFile()->Loaded());
    const TRRect R = Backgrounds.IMGFile()->ScaledRect();
    EXPECT_DOUBLE_EQ(R.x2 - R.x1, 44);
    EXPECT_DOUBLE_EQ(R.y2 - R.y1, 29);
    EXPECT_EQ(WorkAreas.AreaList()->Count(), 2);
    EXPECT_EQ(WorkAreas.Barriers()->Count(), 1);
    EXPECT_EQ(Sources.Sources()->Count(), 5);
    EXPECT_EQ(Measurements.Measurements()->Count(), 3);
    EXPECT_EQ(PrintSettings.Views().Count(), 1);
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
    for (int i = 0; i < Sources.Sources()->Count(); ++i) {
        const TSourceAttr A = static_cast<TSourceED*>(Sources.Sources()->GetElementData(i))->GetEmission();
        EXPECT_GT(A.Total, *std::max_element(A.Spectrum.begin(), A.Spectrum.end()));
    }
}

#include "project/ProjectData.h"

#include "foundation/DataList.h"
#include "foundation/L_BinStreamer.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/ProjectInfo.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "model/UnitDefinitions.h"
#include "print/PrintTypes.h"
#include "project/Measurements.h"
#include "project/Sources.h"
#include "project/WorkArea.h"
#include "calc/workplace/Employees.h"
#include "tests/project/project_test_support.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using TItems = std::vector<std::pair<QString, QByteArray>>;

// A container written by hand: version 10 (Unicode) or 1 (8-bit strings).
QByteArray Container(const TItems& AItems, int AVersion = 10)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    TBinaryStreamer S(&B);
    S.SetANSI(AVersion == 1);
    S.WriteHeader(QStringLiteral("DATALIST"), AVersion);
    S.SetStreamInteger(int(AItems.size()));
    for (const auto& [Name, Bytes] : AItems) {
        S.SetStreamString(Name);
        QByteArray Copy = Bytes;
        QBuffer Item(&Copy);
        Item.open(QIODevice::ReadOnly);
        S.WriteBlob(&Item);
    }
    S.WriteEndMarker();
    return B.data();
}

QByteArray Int32s(std::initializer_list<qint32> AValues)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    TBinaryStreamer S(&B);
    for (qint32 v : AValues)
        S.SetStreamInteger(v);
    return B.data();
}

// The items of a container in file order.
TItems ItemsOf(const QByteArray& ABytes)
{
    TDataList L;
    QBuffer B;
    B.setData(ABytes);
    B.open(QIODevice::ReadOnly);
    EXPECT_TRUE(L.ReadFromStream(&B)) << L.ErrorMessage().toStdString();
    TItems Items;
    for (int i = 0; i < L.Count(); ++i) {
        IDataItem It = L.GetData(i);
        Items.emplace_back(It.ID(), It.Contents()->data());
    }
    return Items;
}

QStringList NamesOf(const TItems& AItems)
{
    QStringList Names;
    for (const auto& Item : AItems)
        Names << Item.first;
    return Names;
}

TGeometry Geo(TGeoShape AShape, std::initializer_list<std::pair<double, double>> APoints)
{
    TGeometry G(AShape, hdRelative);
    for (const auto& [x, y] : APoints)
        G.Add(TGeoPoint{x, y});
    return G;
}

// A project over a drawing view, an empty model and default indicators, with
// the user's settings in a temporary folder.
struct ProjectData : ::testing::Test {
    QTemporaryDir Config;
    std::unique_ptr<QWidget> Owner;
    TViewForm* OldView = nullptr;
    std::unique_ptr<TProjectData> Project;

    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
        EnsureApp();
        GetModelElements().Clear();
        ProjectReadNotes.clear();
        ResetProjectUnitDefs();
        Owner = std::make_unique<QWidget>();
        Owner->resize(400, 300 + TViewForm::StatusBarHeight);
        OldView = ViewForm;
        ViewForm = new TViewForm(Owner.get(), TRRect{0, 0, 100, 75});
        Project = std::make_unique<TProjectData>();
    }
    void TearDown() override
    {
        Project.reset();
        GetModelElements().Clear();
        ViewForm = OldView;
        Owner.reset();
        ResetProjectUnitDefs();
        ProjectReadNotes.clear();
    }

    // A fresh project (as the main form makes one per file).
    void NewProject()
    {
        Project.reset();
        GetModelElements().Clear();
        Project = std::make_unique<TProjectData>();
    }

    QByteArray Save() { return WrittenBytes([this](QIODevice* D) { Project->SaveToStream(D); }); }

    TProjectReadResult Read(const QByteArray& ABytes)
    {
        QBuffer B;
        B.setData(ABytes);
        B.open(QIODevice::ReadOnly);
        return Project->ReadFromStream(&B);
    }

    // One element of each kind, a named view and a history line.
    void BuildModel()
    {
        auto Add = [](TElementData* E, const TGeometry& G) {
            E->Geometry()->Assign(G);
            GetObserver().NotifyAddElementData(E);
            ASSERT_EQ(GetModelElements().GetElementByID(E->ElementId()), E);
        };
        Add(new TWorkAreaED(0), Geo(gsPolygon, {{0, 0}, {0, 20}, {30, 20}, {30, 0}}));
        Add(new TElementData(500, 0), Geo(gsPolyline, {{10, 0}, {10, 10}}));
        Add(new TSourceED(0), Geo(gsPoint, {{5, 5}}));
        Add(new TMeasurementED(0), Geo(gsPoint, {{20, 10}}));
        Add(new TEmployeeED(0), Geo(gsPolyline, {{25, 15}, {26, 16}}));
        Project->PrintSettings()->Views().New(QStringLiteral("Hall"))->SetRect(TRRect{0, 0, 30, 20});
        Project->Info()->MetaInfo() = QStringList{QStringLiteral("Kund=Kvarn AB")};
    }
};

const QStringList WrittenOrder = {"VERSION",  "INFO",     "BACKGROUND",    "WORKAREAS",    "SOURCES",   "MEASUREMENTS",
                                  "CONTOURS", "EMPLOYEE", "PRINTSETTINGS", "VIEWSETTINGS", "UNITCONFIG"};

// The smallest files open to an empty project showing the default world;
// the indicators stay as they were.
TEST_F(ProjectData, TheSmallestFilesOpenAnEmptyProject)
{
    const QByteArray Indicators = WrittenBytes([](QIODevice* D) { ProjectUnitDefs().SaveToSteam(D); });
    const struct {
        const char* Name;
        QByteArray Bytes;
        int Size;
    } Cases[] = {
        {"empty file", QByteArray(), 0},
        {"container without items", Container({}), 44},
        {"only VERSION", Container({{QStringLiteral("VERSION"), Int32s({200, 0})}}), 78},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        NewProject();
        ASSERT_EQ(C.Bytes.size(), C.Size);
        ViewForm->Scaler()->SetWorldRect(TRRect{5, 5, 7, 7});
        const TProjectReadResult R = Read(C.Bytes);
        EXPECT_TRUE(R.Complete()) << R.FailedItems.join('\n').toStdString();
        EXPECT_EQ(GetModelElements().Count(), 0);
        EXPECT_FALSE(R.NewerFile);
        EXPECT_FALSE(R.ViewSettingsRead);
        const TRRect W = ViewForm->Scaler()->World();
        EXPECT_DOUBLE_EQ(W.MinX(), 0);
        EXPECT_DOUBLE_EQ(W.MinY(), 0);
        EXPECT_DOUBLE_EQ(W.MaxX(), 400);
        EXPECT_DOUBLE_EQ(W.MaxY(), 400);
        EXPECT_EQ(WrittenBytes([](QIODevice* D) { ProjectUnitDefs().SaveToSteam(D); }), Indicators);
        EXPECT_EQ(ProjectFileVersion, CurrentProjectFileVersion);
        EXPECT_FALSE(ReadAnsiStrings);
        EXPECT_FALSE(Project->Loading());
    }
}

// A project with one element of each kind: items in their order; read into a
// new project and written again gives the same bytes, and the project just
// read does not count as modified.
TEST_F(ProjectData, SavedReadAndSavedAgainIsByteForByteTheSame)
{
    BuildModel();
    const QByteArray First = Save();
    EXPECT_EQ(Save(), First) << "saving twice";
    EXPECT_EQ(NamesOf(ItemsOf(First)), WrittenOrder);

    NewProject();
    const TProjectReadResult R = Read(First);
    EXPECT_TRUE(R.Complete()) << R.FailedItems.join('\n').toStdString();
    EXPECT_TRUE(R.ViewSettingsRead);
    EXPECT_EQ(GetModelElements().Count(), 5);
    EXPECT_EQ(Project->WorkingArea()->AreaList()->Count(), 1);
    EXPECT_EQ(Project->WorkingArea()->Barriers()->Count(), 1);
    EXPECT_EQ(Project->Sources()->Sources()->Count(), 1);
    EXPECT_EQ(Project->Measurements()->Measurements()->Count(), 1);
    EXPECT_EQ(Project->PrintSettings()->Views().Count(), 1);
    EXPECT_EQ(Project->Info()->MetaInfo(), QStringList{QStringLiteral("Kund=Kvarn AB")});
    EXPECT_EQ(Save(), First);
}

}  // namespace

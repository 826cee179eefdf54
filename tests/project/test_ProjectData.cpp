#include "project/ProjectData.h"

#include "foundation/DataList.h"
#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/ProjectInfo.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "model/UnitDefinitions.h"
#include "print/PrintTypes.h"
#include "project/ContourSection.h"
#include "project/Backgrounds.h"
#include "project/Measurements.h"
#include "project/Sources.h"
#include "project/WorkArea.h"
#include "project/Employees.h"
#include "tests/foundation/event_loop_support.h"
#include "tests/project/project_test_support.h"
#include "tests/foundation/settings_test_support.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_INI.h"
#include "foundation/L_ProgramInfo.h"
#include "project/MonitorMeasurementFile.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"
#include "view/forms/ViewClicker.h"
#include "view/forms/F_Viewer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

QByteArray IndicatorBytes()
{
    return WrittenBytes([](QIODevice* D) { ProjectUnitDefs().SaveToSteam(D); });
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
    const QByteArray Indicators = IndicatorBytes();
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
        EXPECT_EQ(IndicatorBytes(), Indicators);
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


// Replaces the bytes of one item (or, with an empty name, adds nothing).
QByteArray WithItem(TItems Items, const QString& AName, const QByteArray& ABytes)
{
    for (auto& Item : Items)
        if (Item.first == AName)
            Item.second = ABytes;
    return Container(Items);
}

QByteArray WithItem(const QByteArray& AFile, const QString& AName, const QByteArray& ABytes)
{
    return WithItem(ItemsOf(AFile), AName, ABytes);
}

QByteArray WithoutItem(const QByteArray& AFile, const QString& AName)
{
    TItems Items = ItemsOf(AFile);
    std::erase_if(Items, [&](const auto& Item) { return Item.first == AName; });
    return Container(Items);
}

QByteArray ItemIn(const TItems& AItems, const QString& AName)
{
    for (const auto& Item : AItems)
        if (Item.first == AName)
            return Item.second;
    return QByteArray();
}

// The format versions: a newer file warns once and is flagged; a file
// without "VERSION" is read with 8-bit strings; "UNITS" counts only before
// 160; unknown items are kept; a short "VERSION" is a failed item.
TEST_F(ProjectData, VersionTable)
{
    TScopedQueuedDialogs Dialogs;
    BuildModel();
    const QByteArray Saved = Save();

    {
        SCOPED_TRACE("version 201");
        NewProject();
        const TProjectReadResult R = Read(WithItem(Saved, QStringLiteral("VERSION"), Int32s({201, 0})));
        ASSERT_EQ(Dialogs->Boxes.size(), 1u);
        EXPECT_TRUE(Dialogs->Boxes[0].Text.startsWith(
            QStringLiteral("Projekt skapad med nyare programversion. Vissa data har kanske inte lästs in")))
            << Dialogs->Boxes[0].Text.toStdString();
        EXPECT_TRUE(R.Complete()) << R.FailedItems.join('\n').toStdString();
        EXPECT_TRUE(R.NewerFile);
        EXPECT_TRUE(Project->NewerFile());
        EXPECT_EQ(R.FileVersion, 201);
        EXPECT_EQ(GetModelElements().Count(), 5);
        EXPECT_EQ(ProjectFileVersion, CurrentProjectFileVersion);
        Dialogs->Boxes.clear();
    }
    {
        SCOPED_TRACE("version 201 of a named project: the warning names the file");
        NewProject();
        Project->SetName(QStringLiteral("/work/Verkstad.qir"));
        Read(WithItem(Saved, QStringLiteral("VERSION"), Int32s({201, 0})));
        ASSERT_EQ(Dialogs->Boxes.size(), 1u);
        EXPECT_TRUE(Dialogs->Boxes[0].Text.endsWith(QStringLiteral("\n\n/work/Verkstad.qir")))
            << Dialogs->Boxes[0].Text.toStdString();
        Dialogs->Boxes.clear();
    }
    {
        SCOPED_TRACE("no VERSION: a container of 8-bit strings");
        QBuffer B;
        B.open(QIODevice::WriteOnly);
        TBinaryStreamer S(&B);
        S.SetANSI(true);
        S.WriteHeader(QStringLiteral("PROJECT_INFO"), 1);
        S.SetStreamString(QString::fromUtf8("Kvarnö"));
        S.SetStreamString(QStringLiteral("Per"));
        S.SetStreamDouble(45000);
        S.SetStreamString(QStringLiteral("Per"));
        S.SetStreamDouble(45001);
        S.SetStreamInteger(1);
        S.SetStreamString(QString::fromUtf8("Rökrum"));
        S.WriteEndMarker();
        const QByteArray File = Container({{QStringLiteral("INFO"), B.data()}}, 1);
        ASSERT_TRUE(File.contains("Kvarn\xF6")) << "one byte per character";
        NewProject();
        const TProjectReadResult R = Read(File);
        EXPECT_TRUE(R.Complete()) << R.FailedItems.join('\n').toStdString();
        EXPECT_EQ(R.FileVersion, -1);
        EXPECT_EQ(Project->Info()->ProjectName(), QString::fromUtf8("Kvarnö"));
        EXPECT_EQ(Project->Info()->Memo(), QStringList{QString::fromUtf8("Rökrum")});
        EXPECT_EQ(ProjectFileVersion, CurrentProjectFileVersion);
        EXPECT_FALSE(ReadAnsiStrings);
        EXPECT_TRUE(Dialogs->Boxes.empty());
    }
    {
        SCOPED_TRACE("UNITS before and from version 160");
        TUnitDefinition Old;
        Old.FShortDesc = QStringLiteral("LAeq");
        Old.FUnit = QStringLiteral("dB");
        const QByteArray Units = WrittenBytes([&](QIODevice* D) { Old.WriteToStream(D); });
        for (const int Version : {150, 165}) {
            ResetProjectUnitDefs();
            NewProject();
            const TProjectReadResult R = Read(
                Container({{QStringLiteral("UNITS"), Units}, {QStringLiteral("VERSION"), Int32s({Version, 0})}}));
            EXPECT_TRUE(R.Complete()) << Version << R.FailedItems.join('\n').toStdString();
            EXPECT_EQ(ProjectUnitDefs().Data(0)->FShortDesc == QStringLiteral("LAeq"), Version == 150) << Version;
        }
    }
    {
        SCOPED_TRACE("an unknown item");
        NewProject();
        TItems Items = ItemsOf(Saved);
        Items.emplace_back(QStringLiteral("FUTURE"), QByteArray("\x01\x02\x03", 3));
        EXPECT_TRUE(Read(Container(Items)).Complete());
        const TItems Again = ItemsOf(Save());
        ASSERT_FALSE(Again.empty());
        EXPECT_EQ(Again.front().first, QStringLiteral("FUTURE"));
        EXPECT_EQ(Again.front().second, QByteArray("\x01\x02\x03", 3));
        EXPECT_EQ(Again[1].first, QStringLiteral("VERSION"));
    }
    {
        SCOPED_TRACE("a VERSION of 4 bytes");
        NewProject();
        const TProjectReadResult R = Read(WithItem(Saved, QStringLiteral("VERSION"), Int32s({200})));
        ASSERT_EQ(R.FailedItems.size(), 1);
        EXPECT_TRUE(R.FailedItems[0].startsWith(QStringLiteral("VERSION: "))) << R.FailedItems[0].toStdString();
        EXPECT_EQ(R.FileVersion, CurrentProjectFileVersion);
        EXPECT_EQ(GetModelElements().Count(), 5);
        EXPECT_EQ(Project->Info()->MetaInfo(), QStringList{QStringLiteral("Kund=Kvarn AB")});
    }
}

// Every item cut at several points and with single bytes flipped: the read
// never raises, a cut item is named with its cause, the items read before
// it are whole and the reading flags are back.
TEST_F(ProjectData, DamagedItems)
{
    BuildModel();
    const QByteArray Saved = Save();
    const TItems Items = ItemsOf(Saved);
    const QStringList ReadOrder = {"UNITCONFIG", "INFO", "BACKGROUND", "WORKAREAS", "SOURCES", "MEASUREMENTS",
                                   "CONTOURS", "EMPLOYEE", "PRINTSETTINGS", "VIEWSETTINGS"};
    for (const QString& Name : ReadOrder) {
        const QByteArray Whole = ItemIn(Items, Name);
        ASSERT_FALSE(Whole.isEmpty()) << Name.toStdString();
        std::vector<std::pair<QByteArray, bool>> Damaged;  // bytes, must fail
        for (const qsizetype Cut : {qsizetype(1), Whole.size() / 2, Whole.size() - 1})
            Damaged.emplace_back(Whole.left(Cut), true);
        for (const qsizetype At : {qsizetype(4), Whole.size() / 2 + 1}) {
            QByteArray Flipped = Whole;
            Flipped[At] = char(Flipped[At] ^ 0xFF);
            Damaged.emplace_back(Flipped, false);
        }
        for (const auto& [Bytes, bMustFail] : Damaged) {
            SCOPED_TRACE(Name.toStdString() + " of " + std::to_string(Bytes.size()) + " bytes");
            ResetProjectUnitDefs();
            NewProject();
            TProjectReadResult R;
            EXPECT_NO_THROW(R = Read(WithItem(Items, Name, Bytes)));
            EXPECT_TRUE(R.Read);
            if (bMustFail) {
                ASSERT_FALSE(R.FailedItems.isEmpty());
                EXPECT_TRUE(R.FailedItems[0].startsWith(Name + QStringLiteral(": "))) << R.FailedItems[0].toStdString();
                EXPECT_GT(R.FailedItems[0].size(), Name.size() + 2);
            }
            EXPECT_EQ(ProjectFileVersion, CurrentProjectFileVersion);
            EXPECT_FALSE(ReadAnsiStrings);
            EXPECT_FALSE(Project->Loading());
            const TItems Again = ItemsOf(Save());
            for (const QString& Before : ReadOrder.mid(0, ReadOrder.indexOf(Name)))
                EXPECT_EQ(ItemIn(Again, Before), ItemIn(Items, Before)) << Before.toStdString();
        }
    }
    // A damaged container gives nothing, and keeps nothing for the next save.
    for (const qsizetype Cut : {qsizetype(10), Saved.size() / 2, Saved.size() - 1}) {
        NewProject();
        const TProjectReadResult R = Read(Saved.left(Cut));
        EXPECT_FALSE(R.Read) << Cut;
        EXPECT_FALSE(R.Error.isEmpty()) << Cut;
        EXPECT_EQ(GetModelElements().Count(), 0);
        EXPECT_EQ(NamesOf(ItemsOf(Save())), WrittenOrder);
    }
}

// The world of a file without view settings: the model's extents (at least
// 10 wide and high, 5 % more on every side), else (0,0)-(400,400); a
// background picture alone gives its rectangle so widened.
TEST_F(ProjectData, ExtentsWithoutViewSettings)
{
    auto World = [] {
        TRRect W = ViewForm->Scaler()->World();
        W.Normalize();
        return W;
    };
    auto* Point = new TMeasurementED(0);
    Point->Geometry()->Assign(Geo(gsPoint, {{10, 20}}));
    GetObserver().NotifyAddElementData(Point);
    const QByteArray File = WithoutItem(Save(), QStringLiteral("VIEWSETTINGS"));
    NewProject();
    EXPECT_TRUE(Read(File).Complete());
    EXPECT_DOUBLE_EQ(World().x1, 9.5);
    EXPECT_DOUBLE_EQ(World().y1, 19.5);
    EXPECT_DOUBLE_EQ(World().x2, 20.5);
    EXPECT_DOUBLE_EQ(World().y2, 30.5);

    NewProject();
    TRRect R;
    EXPECT_FALSE(Project->GetModelExtents(R));

    QTemporaryDir Dir;
    const QString Picture = Dir.filePath(QStringLiteral("plan.png"));
    QImage Image(200, 100, QImage::Format_RGB32);
    Image.fill(Qt::white);
    ASSERT_TRUE(Image.save(Picture));
    ASSERT_TRUE(Project->Backgrounds()->LoadBackgroundFile(Picture));
    TRRect B;
    ASSERT_TRUE(Project->Backgrounds()->GetBounds(B));
    B.Normalize();
    ASSERT_TRUE(Project->GetModelExtents(R));
    const double Grow = std::max(B.Width(), B.Height()) * 0.05;
    EXPECT_DOUBLE_EQ(R.x1, B.x1 - Grow);
    EXPECT_DOUBLE_EQ(R.y1, B.y1 - Grow);
    EXPECT_DOUBLE_EQ(R.x2, B.x2 + Grow);
    EXPECT_DOUBLE_EQ(R.y2, B.y2 + Grow);
    GetObserver().ExecuteZoomExtents();
    EXPECT_DOUBLE_EQ(World().x1, R.x1);
    EXPECT_DOUBLE_EQ(World().y2, R.y2);
}

// Calculate-all while a file is read does nothing; afterwards it starts the
// contour calculation.
TEST_F(ProjectData, CalculateAllIsIgnoredWhileAFileIsRead)
{
    // The newer-file warning comes while the file is read.
    struct TCalculatingDialogs : TQueuedDialogs {
        TProjectData** Project = nullptr;
        bool Calculating = true;
        QMessageBox::StandardButton MessageBox(const TMessageBoxCall& ACall, QWidget* AParent) override
        {
            GetObserver().ExecuteCalculateAll();
            Calculating = (*Project)->Contours()->Calculating();
            return TQueuedDialogs::MessageBox(ACall, AParent);
        }
    };
    BuildModel();
    const QByteArray File = WithItem(Save(), QStringLiteral("VERSION"), Int32s({201, 0}));
    NewProject();
    auto Dialogs = std::make_shared<TCalculatingDialogs>();
    TProjectData* Current = Project.get();
    Dialogs->Project = &Current;
    const auto Previous = SetStandardDialogs(Dialogs);
    const TUserMessageTeller PreviousTeller = SetUserMessageTeller(&TellInMessageBox);
    Read(File);
    SetUserMessageTeller(PreviousTeller);
    SetStandardDialogs(Previous);
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_FALSE(Dialogs->Calculating);
    EXPECT_FALSE(Project->Loading());
    GetObserver().ExecuteCalculateAll();
    EXPECT_TRUE(Project->Contours()->Calculating());
}

// Scaling the model scales every element, every named view and the
// sections' label fonts.
TEST_F(ProjectData, ScaleModelScalesElementsViewsAndSections)
{
    BuildModel();
    std::vector<TRRect> Before;
    for (int i = 0; i < GetModelElements().Count(); ++i)
        Before.push_back(GetModelElements().GetElementData(i)->Geometry()->Bounds());
    Project->Sources()->LabelFont()->SetScaled(2.0);
    Project->Measurements()->LabelFont1()->SetScaled(3.0);
    GetObserver().ExecuteScaleModel(0.5);
    for (int i = 0; i < GetModelElements().Count(); ++i) {
        const TRRect After = GetModelElements().GetElementData(i)->Geometry()->Bounds();
        EXPECT_DOUBLE_EQ(After.x1, Before[size_t(i)].x1 * 0.5) << i;
        EXPECT_DOUBLE_EQ(After.y2, Before[size_t(i)].y2 * 0.5) << i;
    }
    const TRRect View = Project->PrintSettings()->Views().Items(0)->Rect();
    EXPECT_DOUBLE_EQ(View.x2, 15);
    EXPECT_DOUBLE_EQ(View.y2, 10);
    EXPECT_DOUBLE_EQ(Project->Sources()->LabelFont()->Scaled(), 1.0);
    EXPECT_DOUBLE_EQ(Project->Measurements()->LabelFont1()->Scaled(), 1.5);
    EXPECT_EQ(ViewForm->Clicker()->Count(), GetModelElements().Count());
}

// The project information form: shown at Initialize, its edits taken over
// when saving, and a dock site freed first takes the form with it.
TEST_F(ProjectData, TheInformationFormIsShownAndItsEditsAreSaved)
{
    struct TFakeForm : QWidget, TProjectInfoSideForm {
        TProjectInfo* Shown = nullptr;
        explicit TFakeForm(QWidget* ADock) : QWidget(ADock) {}
        void Initialize(TOnProjectActionProc) override {}
        void SetProjectInfo(TProjectInfo* Value) override { Shown = Value; }
        TProjectInfo* GetProjectInfo() override
        {
            Shown->Memo() = QStringList{QStringLiteral("edited")};
            return Shown;
        }
        QWidget* Widget() override { return this; }
    };
    TFakeForm* Made = nullptr;
    SetProjectInfoFormFactory([&](QWidget* ADock) {
        auto F = std::make_unique<TFakeForm>(ADock);
        Made = F.get();
        return F;
    });
    auto Dock = std::make_unique<QWidget>();
    Project->Initialize(Dock.get());
    SetProjectInfoFormFactory({});
    ASSERT_NE(Made, nullptr);
    EXPECT_EQ(Made->Shown, Project->Info());
    const QByteArray File = Save();
    // A dock site freed first takes the form with it; the project goes later.
    Dock.reset();
    EXPECT_EQ(Project->Form(), nullptr);
    NewProject();
    Read(File);
    EXPECT_EQ(Project->Info()->Memo(), QStringList{QStringLiteral("edited")});
}

// Redraws: requests during a pass give one further pass, not earlier than
// the delay after the pass ended; a printing pass takes none; a pending
// redraw dies with its project.
TEST_F(ProjectData, RedrawRequestsDuringAPass)
{
    ViewForm = nullptr;  // the fresh pass is drawn at once, not through a paint
    std::vector<bool> Passes;
    QElapsedTimer Clock;
    qint64 FirstEnded = -1, SecondStarted = -1;
    Project->SetOnDrawPass([&](bool bPrinting) {
        Passes.push_back(bPrinting);
        if (Passes.size() == 1) {
            Project->Draw(false);
            Project->Draw(false);
            EXPECT_TRUE(Project->Drawing());
            FirstEnded = Clock.elapsed(); // the pass ends after this
        } else if (Passes.size() == 2) {
            SecondStarted = Clock.elapsed();
        }
    });
    Clock.start();
    Project->Draw(false);
    EXPECT_EQ(Passes.size(), 1u);
    EXPECT_FALSE(Project->Drawing());
    EXPECT_TRUE(Project->RedrawPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Passes.size() >= 2; }, HangGuardMs));
    PumpPast(TProjectData::RedrawDelay); // no third pass follows
    ASSERT_EQ(Passes.size(), 2u);
    EXPECT_GE(SecondStarted - FirstEnded, TProjectData::RedrawDelay);
    EXPECT_FALSE(Project->RedrawPending());

    // A printing pass refuses every request.
    Passes.clear();
    QImage Page(100, 100, QImage::Format_RGB32);
    QPainter P(&Page);
    TViewScaler Scaler(QRect(0, 0, 100, 100), TRRect{0, 0, 100, 100});
    TViewDrawer Printer(&P, &Scaler);
    Project->SetOnDrawPass([&](bool bPrinting) {
        Passes.push_back(bPrinting);
        Project->Draw(false);
        Project->Draw(true);
        EXPECT_FALSE(Project->DrawPrinting(&Printer));
    });
    EXPECT_TRUE(Project->DrawPrinting(&Printer));
    EXPECT_EQ(PrinterDrawer, nullptr);
    EXPECT_FALSE(Project->RedrawPending());
    PumpPast(TProjectData::RedrawDelay);
    EXPECT_EQ(Passes, std::vector<bool>{true});

    // A failing pass: the message, the flags back, no restart.
    TScopedQueuedDialogs Dialogs;
    Project->SetOnDrawPass([&](bool) {
        Project->Draw(false);
        throw EInvalidOperation(QStringLiteral("no canvas"));
    });
    Project->Draw(false);
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("Drawing model error: no canvas"));
    EXPECT_FALSE(Project->Drawing());
    EXPECT_FALSE(Project->RedrawPending());

    // Freed with a redraw pending: no pass afterwards.
    int Late = 0;
    Project->SetOnDrawPass([&](bool) {
        ++Late;
        Project->Draw(false);
    });
    Project->Draw(false);
    EXPECT_TRUE(Project->RedrawPending());
    Project.reset();
    PumpPast(TProjectData::RedrawDelay);
    EXPECT_EQ(Late, 1);
}

// The report draws its model pictures through the project's printing pass.
TEST_F(ProjectData, TheReportDrawsThroughAPrintingPass)
{
    BuildModel();
    std::vector<bool> Passes;
    Project->SetOnDrawPass([&](bool bPrinting) { Passes.push_back(bPrinting); });
    TProjectReport Report(Project->ReportParts());
    double Scale = 0;
    TRRect Rect;
    const QImage Picture = Report.ModelPicture(300, 200, true, Scale, Rect);
    EXPECT_FALSE(Picture.isNull());
    EXPECT_EQ(Passes, std::vector<bool>{true});
    EXPECT_GT(Scale, 0);
    EXPECT_EQ(PrinterDrawer, nullptr);
}


// Calculate-all runs the contour calculation; its completion sends the
// dose command, which gives every work position of an employee the level at
// its vertex.
TEST_F(ProjectData, TheCalculationGivesTheEmployeesTheirLevels)
{
    BuildModel();
    TSourceED* Source = GetModelElements().GetSources(false)->GetSource(0);
    TSourceAttr E{};
    E.Spectrum.fill(-200);
    E.Total = 95;
    E.Q = 2;
    Source->SetEmission(E);
    Project->WorkingArea()->AreaList()->GetWorkArea(0)->SetAttrRec({false, 0.25, 5});
    TEmployeeED* Employee = GetModelElements().GetEmployees(false)->GetEmployee(0);
    ASSERT_EQ(Employee->Positions()->Count(), 2);
    Employee->Positions()->SetNoiseAtPos(0, 1);
    Employee->Positions()->SetNoiseAtPos(1, 1);
    GetActiveUnitDefinition()->ContourSettings().SetContourType(ctSources);
    GetActiveUnitDefinition()->ContourSettings().SetSourceField(QStringLiteral("LW"));
    Project->UpdateSelectedUnit();
    GetObserver().ExecuteCalculateAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Project->Contours()->Calculating(); }, HangGuardMs));
    for (int i = 0; i < 2; ++i) {
        const double Level = Employee->Positions()->GetNoiseAtPos(i);
        EXPECT_DOUBLE_EQ(Level, Project->Contours()->GetResultAtPoint(Employee->Geometry()->GetPoint(i).Pos())) << i;
        EXPECT_GT(Level, 40) << i;
        EXPECT_LT(Level, 95) << i;
    }
}


// Values a file may hold that are no value (a source level that is not a
// number, a measured 1e300, a room height that is not a number): the project
// is read whole, the calculation leaves them out (or takes the room height as
// 2 m) and names each element, and the project saved again holds them as
// they were read.
TEST_F(ProjectData, BadValuesReadFromAFileAreNamedAndKept)
{
    BuildModel();
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    TSourceED* Source = GetModelElements().GetSources(false)->GetSource(0);
    Source->SetShortName(QStringLiteral("Fläkt"));
    TSourceAttr E{};
    E.Spectrum.fill(-200);
    E.Total = NaN;
    E.Q = 2;
    Source->SetEmission(E);
    TMeasurementED* Measurement = GetModelElements().GetMeasurements(false)->GetMeasurement(0);
    Measurement->SetShortName(QStringLiteral("M1"));
    TMeasurementRec V = Measurement->GetMeasuredValue();
    V.FValues[0] = 1e300;
    Measurement->SetMeasuredValue(V);
    TWorkAreaED* Hall = Project->WorkingArea()->AreaList()->GetWorkArea(0);
    Hall->SetShortName(QStringLiteral("Hall"));
    Hall->SetAttrRec({false, 0.25, NaN});
    const QByteArray First = Save();

    NewProject();
    const TProjectReadResult R = Read(First);
    ASSERT_TRUE(R.Complete()) << R.FailedItems.join('\n').toStdString();
    GetActiveUnitDefinition()->ContourSettings().SetContourType(ctCumulated);
    GetActiveUnitDefinition()->ContourSettings().SetSourceField(QStringLiteral("LW"));
    Project->UpdateSelectedUnit();
    GetObserver().ExecuteCalculateAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Project->Contours()->Calculating(); }, HangGuardMs));
    EXPECT_TRUE(Project->Contours()->LastError().isEmpty()) << Project->Contours()->LastError().toStdString();
    const QString Told = Project->Contours()->ToldReport();
    const auto Named = [&](const QString& AName) {
        TQIRModelElements& List = GetModelElements();
        for (int i = 0; i < List.Count(); ++i)
            if (List.GetElementData(i)->ShortName() == AName)
                return Told.contains(QStringLiteral("nr %1 \"%2\"").arg(List.GetElementData(i)->Number()).arg(AName));
        return false;
    };
    for (const char* Name : {"Fläkt", "M1", "Hall"})
        EXPECT_TRUE(Named(QString::fromUtf8(Name))) << Name << ": " << Told.toStdString();

    // The elements' items as they were read (the calculation changes the
    // indicator's contour type and gives the employee its positions).
    const TItems Again = ItemsOf(Save()), Original = ItemsOf(First);
    for (const char* Item : {"WORKAREAS", "SOURCES", "MEASUREMENTS"})
        EXPECT_EQ(ItemIn(Again, QLatin1String(Item)), ItemIn(Original, QLatin1String(Item))) << Item;
    EXPECT_TRUE(std::isnan(GetModelElements().GetSources(false)->GetSource(0)->GetEmission().Total));
    EXPECT_EQ(GetModelElements().GetMeasurements(false)->GetMeasurement(0)->GetMeasuredValue().FValues[0], 1e300);
    EXPECT_TRUE(std::isnan(Project->WorkingArea()->AreaList()->GetWorkArea(0)->StoredAttrRec().FHeight));
}

// Numbers a file may hold that the forms would not take, through each
// route of the project file: a source's directivity Q of 0 and a barrier
// height of no number leave their element out, named among the items not
// read whole (so the file is not written over by a plain save); hours of no
// number count as 0 h and a class bound of no number leaves its class out,
// both named in the notes; a criterion level of 99999999 is replaced by 85
// dB and told. The calculation of what was read leaves nothing out unnamed
// and gives every position a level, never -250 or no number.
TEST_F(ProjectData, NumbersNoFormTakesAreLeftOutAndNamedWhenAProjectIsRead)
{
    TScopedQueuedDialogs Dialogs;
    BuildModel();
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    auto* Pump = new TSourceED(0);
    Pump->SetShortName(QStringLiteral("Pump"));
    Pump->SetNumber(7);
    Pump->Geometry()->Assign(Geo(gsPoint, {{25, 5}}));
    GetObserver().NotifyAddElementData(Pump);
    TSourceAttr E{};
    E.Spectrum.fill(-200);
    E.Total = 95;
    E.Q = 2;
    GetModelElements().GetSources(false)->GetSource(0)->SetEmission(E);
    E.Q = 0;
    Pump->SetEmission(E);
    TElementData* Wall = Project->WorkingArea()->Barriers()->GetElementData(0);
    Wall->SetShortName(QStringLiteral("Vägg"));
    Wall->SetNumber(4);
    Wall->Geometry()->SetAllHeights(NaN);
    TEmployeeED* Anna = GetModelElements().GetEmployees(false)->GetEmployee(0);
    Anna->SetShortName(QStringLiteral("Anna"));
    Anna->SetNumber(2);
    {
        QBuffer Block;
        Block.open(QIODevice::WriteOnly);
        TBinaryStreamer BS(&Block);
        BS.SetStreamInteger(2);
        for (double V : {NaN, 0.0, 6.0, 0.0})
            BS.SetStreamDouble(V);
        BS.WriteEndMarker();
        Anna->GetAttributes()->ClearData();
        Anna->GetAttributes()->Data()->write(Block.data());
    }
    Project->Employees()->SetCriterionLevel(99999999);
    TContourSettings& Classes = GetActiveUnitDefinition()->ContourSettings();
    Classes.SetContourType(ctSources);
    Classes.SetSourceField(QStringLiteral("LW"));
    Classes.ClassDefs().Clear();
    for (double Low : {40.0, 60.0, 80.0})
        Classes.ClassDefs().AddContour()->SetLowValue(Low);
    for (int k = 0; k < 3; ++k)
        Classes.ClassDefs().ContourClass(k)->SetHighValue(k < 2 ? 60.0 + 20 * k : NaN);
    const QByteArray First = Save();
    // Not into the user's settings, which the closing section writes.
    Project->Employees()->SetCriterionLevel(85);
    const int WallNr = Wall->Number(), PumpNr = Pump->Number(), AnnaNr = Anna->Number();

    NewProject();
    const TProjectReadResult R = Read(First);
    ASSERT_TRUE(R.Read) << R.Error.toStdString();
    const QString Failed = R.FailedItems.join('\n'), Notes = R.Notes.join('\n');
    ASSERT_EQ(R.FailedItems.size(), 2) << Failed.toStdString();
    EXPECT_TRUE(R.FailedItems[0].startsWith(QStringLiteral("WORKAREAS: "))) << Failed.toStdString();
    EXPECT_TRUE(Failed.contains(QString::fromUtf8("barriär 1 av 1 (nr %1 \"Vägg\"): hörn 1: \"Höjd [m]\" nan ").arg(WallNr)))
        << Failed.toStdString();
    EXPECT_TRUE(R.FailedItems[1].startsWith(QStringLiteral("SOURCES: "))) << Failed.toStdString();
    EXPECT_TRUE(Failed.contains(QStringLiteral("källa 2 av 2 (nr %1 \"Pump\"): \"Q\" 0 ").arg(PumpNr)))
        << Failed.toStdString();
    EXPECT_TRUE(Notes.contains(QString::fromUtf8("\"EMPLOYEES\", anställd nr %1 \"Anna\": timmarna vid pos 1 ").arg(AnnaNr)))
        << Notes.toStdString();
    EXPECT_TRUE(Notes.contains(QStringLiteral("\"UNITCONFIG\"")) && Notes.contains(QStringLiteral("klass 3: \"Till\" nan")))
        << Notes.toStdString();
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QStringLiteral("99999999"))) << Dialogs->Boxes[0].Text.toStdString();
    EXPECT_EQ(Project->Employees()->CriterionLevel(), 85);
    EXPECT_EQ(GetModelElements().GetSources(false)->Count(), 1);
    EXPECT_EQ(Project->WorkingArea()->Barriers()->Count(), 0);
    EXPECT_EQ(GetActiveUnitDefinition()->ContourSettings().ClassDefs().Count(), 2);

    Project->UpdateSelectedUnit();
    GetObserver().ExecuteCalculateAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Project->Contours()->Calculating(); }, HangGuardMs));
    EXPECT_TRUE(Project->Contours()->LastError().isEmpty()) << Project->Contours()->LastError().toStdString();
    EXPECT_TRUE(Project->Contours()->ToldReport().isEmpty()) << Project->Contours()->ToldReport().toStdString();
    TEmployeeED* Read = GetModelElements().GetEmployees(false)->GetEmployee(0);
    const TEmployeePositions* P = Read->Positions();
    EXPECT_EQ(P->GetTimeAtPos(0), 0);
    EXPECT_EQ(P->GetTimeAtPos(1), 6);
    const double L = P->GetNoiseAtPos(1);
    EXPECT_TRUE(L > 40 && L < 95) << L;
    EXPECT_NEAR(P->TotalDoseNoiseLevel(), L + 10 * std::log10(6.0 / 8), 1e-9);
    EXPECT_NEAR(P->TotalDose(), 6.0 / 8 * 100 * std::pow(2.0, (L - 85) / 3), 1e-9);
}

// Whatever raises while a file is read stays inside: the read names it and
// puts the reading flags back.
TEST_F(ProjectData, AnExceptionWhileReadingStaysInside)
{
    struct TRaisingDialogs : TQueuedDialogs {
        QMessageBox::StandardButton MessageBox(const TMessageBoxCall&, QWidget*) override
        {
            throw EInvalidOperation(QStringLiteral("no screen"));
        }
    };
    BuildModel();
    const QByteArray File = WithItem(Save(), QStringLiteral("VERSION"), Int32s({201, 0}));
    NewProject();
    const auto Previous = SetStandardDialogs(std::make_shared<TRaisingDialogs>());
    const TUserMessageTeller PreviousTeller = SetUserMessageTeller(&TellInMessageBox);
    TProjectReadResult R;
    EXPECT_NO_THROW(R = Read(File));
    SetUserMessageTeller(PreviousTeller);
    SetStandardDialogs(Previous);
    EXPECT_TRUE(R.Read);
    EXPECT_EQ(R.FailedItems, QStringList{QStringLiteral("no screen")});
    EXPECT_EQ(ProjectFileVersion, CurrentProjectFileVersion);
    EXPECT_FALSE(ReadAnsiStrings);
    EXPECT_FALSE(Project->Loading());
}

}  // namespace

namespace {

// What a command-line tool (cmp, diff) says comparing two files.
QByteArray Tool(const QString& AProgram, const QString& A, const QString& B)
{
    QProcess P;
    P.start(AProgram, {A, B});
    P.waitForFinished(-1);
    return P.readAllStandardOutput() + P.readAllStandardError();
}


} // namespace

// Making, reading and closing a project leaves the user's settings file byte
// for byte as it was (comments, blank lines, the case of names, a value with
// ";") and writes nothing beside the program; a setting really changed
// changes its one line.
TEST_F(ProjectSettings, ReadingAndClosingAProjectLeavesTheSettingsFiles)
{
    const QString ProgramIni = GetProgramFolder() + ProgramName + ".INI";
    QFile::remove(ProgramIni);
    const QString UserIni = TIniFiles().UserIni->FileName();
    const QByteArray Own = "; my settings\n"
                           "[monitor]\n"
                           "MonitorFile = /data/levels.txt\n"
                           "fieldSEPARATOR=;\n"
                           "\n"
                           "# dose per employee\n"
                           "[EMPLOYEES]\n"
                           "dosetype=0\n"
                           "CritL=85\n";
    {
        QFile F(UserIni);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Own);
    }
    const QString Before = QDir(QFileInfo(UserIni).path()).filePath("before.ini");
    ASSERT_TRUE(QFile::copy(UserIni, Before));

    QByteArray Saved;
    {
        TProjectData Project;
        EXPECT_TRUE(TMonitorMeasurementFile::IsVisible());
        auto* Area = new TWorkAreaED(0);
        Area->Geometry()->Assign(Geo(gsPolygon, {{0, 0}, {0, 20}, {30, 20}, {30, 0}}));
        GetObserver().NotifyAddElementData(Area);
        Saved = WrittenBytes([&](QIODevice* D) { Project.SaveToStream(D); });
    }
    GetModelElements().Clear();
    {
        TProjectData Project;
        QBuffer B;
        B.setData(Saved);
        B.open(QIODevice::ReadOnly);
        EXPECT_TRUE(Project.ReadFromStream(&B).Complete());
        EXPECT_EQ(Project.Employees()->CriterionLevel(), 85);
    }
    GetModelElements().Clear();
    EXPECT_EQ(Tool("cmp", Before, UserIni), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(ProgramIni));

    {
        TProjectData Project;
        Project.Employees()->SetCriterionLevel(80);
    }
    EXPECT_EQ(Tool("diff", Before, UserIni), "9c9\n< CritL=85\n---\n> CritL=80\n");
    EXPECT_FALSE(QFileInfo::exists(ProgramIni));
}

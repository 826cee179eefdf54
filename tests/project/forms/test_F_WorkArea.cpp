/*
 * Checks the work-area section and its side form, with one grid of work areas and one of barriers,
 * against the model element list, the drawing view's hit tester and the observer's selection.
 * Records tagged AREAS are written by hand with TBinaryStreamer and loaded through Read, so each
 * test sets up its elements from bytes rather than through the form. NewSection tears everything
 * down and builds a fresh section in the dock; the table test calls it once per case. Typed cells,
 * button clicks and colour picks are then checked for what they store, what they show and how many
 * calculations they start.
 */
#include "project/forms/F_WorkArea.h"

#include "containers/L_GENList.h"
#include "foundation/controls/C_ColorSelector.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/ModelQuestions.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "project/WorkArea.h"
#include "tests/project/forms/form_test_support.h"
#include "tests/project/element_records.h"
#include "tests/project/project_test_support.h"
#include "view/forms/F_Viewer.h"
#include "view/forms/ViewClicker.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <set>

namespace {

// Column indexes of the work-area grid: name, height, absorption and reverberation time.
enum TColumn { colName = 0, colHeight = 1, colAbs = 2, colReverb = 3 };

// The work-area section with its side form docked in a shown window, the
// drawing view (for its hit tester) over the world (0,0)-(100,100), message
// boxes answered from a queue, the delete question answered Yes, and the
// observer's calculate-all commands counted.
struct WorkAreaForm : ::testing::Test {
    // The model element list the section adds to; NewSection and TearDown empty it.
    TQIRModelElements& Model = GetModelElements();
    std::unique_ptr<QWidget> ViewOwner;
    std::unique_ptr<QWidget> Window;
    QWidget* Dock = nullptr;
    std::unique_ptr<TWorkArea> Section;
    TfrmTerreinArea* Form = nullptr;
    TScopedQueuedDialogs Dialogs;
    int CalculateAll = 0;
    std::unique_ptr<TObserverMethod> Calc;
    // The delete question in force before SetUp, put back by TearDown.
    TModelQuestion SavedDelete;

    void SetUp() override
    {
        EnsureApp();
        InstallWorkAreaForm();
        ViewOwner = std::make_unique<QWidget>();
        ViewOwner->resize(400, 400 + TViewForm::StatusBarHeight);
        // The view's parent ViewOwner deletes it; the global ViewForm points at it so the
        // section's elements reach this view's hit tester.
        ViewForm = new TViewForm(ViewOwner.get(), TRRect{0, 0, 100, 100});
        Window = std::make_unique<QWidget>();
        Window->resize(320, 620);
        // A margin-free layout makes the dock fill the window.
        auto* L = new QHBoxLayout(Window.get());
        L->setContentsMargins(0, 0, 0, 0);
        Dock = new QWidget(Window.get());
        L->addWidget(Dock);
        NewSection();
        ASSERT_TRUE(ShowActive(Window.get()));
        Calc = GetObserver().RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod([this] { ++CalculateAll; }));
        // Every delete question is answered Yes, so the delete buttons act without a dialog.
        SavedDelete = SetDeleteQuestion([](const QString&) { return true; });
    }

    void TearDown() override
    {
        // The section goes before the hit tester and model are emptied, and the global ViewForm is
        // cleared before ViewOwner deletes the view, so nothing is left pointing at it.
        SetDeleteQuestion(SavedDelete);
        Calc.reset();
        Section.reset();
        ViewForm->Clicker()->Clear();
        Model.Clear();
        ViewForm = nullptr;
        ViewOwner.reset();
        Window.reset();
        // Notes gathered while reading, such as a repeated ID, are dropped so the next test counts
        // from zero.
        ProjectReadNotes.clear();
    }

    // Destroys any previous section and empties the hit tester, model, ID counter and read notes
    // before building a new one, so each case starts from nothing.
    void NewSection()
    {
        Section.reset();
        if (ViewForm)
            ViewForm->Clicker()->Clear();
        Model.Clear();
        ResetElementIDs();
        ProjectReadNotes.clear();
        Section = std::make_unique<TWorkArea>();
        Section->Initialize(Dock);
        Form = dynamic_cast<TfrmTerreinArea*>(Section->Form());
        ASSERT_NE(Form, nullptr);
    }

    // Reads the bytes into the current section from the start of a read-only buffer and returns
    // the section's result.
    bool Read(const QByteArray& ABytes)
    {
        QBuffer b;
        b.setData(ABytes);
        b.open(QIODevice::ReadOnly);
        return Section->ReadFromStream(&b);
    }

    // Three work areas and three barriers.
    static QByteArray ThreeAndThree()
    {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        TBinaryStreamer S(&b);
        S.WriteHeader(QStringLiteral("AREAS"), 2);
        S.SetStreamInteger(3);
        WriteHandElement(S, HandArea(1, QStringLiteral("Hall")));
        WriteHandElement(S, HandArea(2, QStringLiteral("Verkstad"), 20));
        WriteHandElement(S, HandArea(3, QStringLiteral("Lager"), 40));
        S.SetStreamBoolean(true);
        S.SetStreamInteger(2);
        S.SetStreamInteger(0);
        S.SetStreamInteger(3);
        WriteHandElement(S, HandBarrier(4, QString::fromUtf8("Skärm A"), 60, 3));
        WriteHandElement(S, HandBarrier(5, QString::fromUtf8("Skärm B"), 70, 2.5));
        WriteHandElement(S, HandBarrier(6, QString::fromUtf8("Vägg"), 80, 4));
        S.SetStreamInteger(3);
        S.SetStreamInteger(0x0000FF);
        S.WriteEndMarker();
        return b.data();
    }

    // Types the text into the cell as a user does: F2, the keys, Enter.
    void Type(TpelkGrid* G, int ACol, int ARow, const QString& AText) { TypeInGridCell(G, ACol, ARow, AText); }

    // IDs of the elements the observer reports as selected, in its order.
    std::vector<int> SelectedIDs()
    {
        std::vector<int> IDs;
        const auto Sel = GetObserver().RequestElementsSelected();
        for (int i = 0; i < Sel->Count(); ++i)
            IDs.push_back(Sel->GetElementData(i)->ElementId());
        return IDs;
    }
};

// The "AREAS" record read into the section, its side form, the model list
// and the hit tester, case by case.
TEST_F(WorkAreaForm, RecordsAreReadIntoSectionFormModelAndHitTester)
{
    // Each case writes a record and gives Read's expected result, the area and barrier counts that
    // section, grids, model and hit tester must all agree on, and extra checks.
    struct Case {
        const char* Name;
        std::function<void(TBinaryStreamer&)> Write;
        bool Result;
        int Areas, Barriers;
        std::function<void()> Check;
    };
    const Case Cases[] = {
        {"v1: work areas only, default display",
         [](TBinaryStreamer& S) {
             // Version 1 ends after the areas; the display settings keep their defaults: drawing
             // on, both widths 2, both colours clBlack.
             S.WriteHeader(QStringLiteral("AREAS"), 1);
             S.SetStreamInteger(2);
             WriteHandElement(S, HandArea(1, QStringLiteral("A")));
             WriteHandElement(S, HandArea(2, QStringLiteral("B"), 20));
             S.WriteEndMarker();
         },
         true, 2, 0,
         [&] {
             EXPECT_TRUE(Form->AllowDraw());
             EXPECT_EQ(Form->LineWidth(), 2);
             EXPECT_EQ(Form->BarrierLineWidth(), 2);
             EXPECT_EQ(Form->LineColour(), clBlack);
             EXPECT_EQ(Form->BarrierLineColour(), clBlack);
         }},
        {"wrong tag: nothing read, grids emptied",
         [](TBinaryStreamer& S) {
             // A record under another tag is refused, the error names the tag, and nothing is
             // added anywhere.
             S.WriteHeader(QStringLiteral("SOURCES"), 2);
             S.SetStreamInteger(0);
             S.WriteEndMarker();
         },
         false, 0, 0, [&] { EXPECT_TRUE(Section->ReadError().contains(QStringLiteral("tag"))); }},
        {"cut after the first of two work areas",
         [](TBinaryStreamer& S) {
             // The count says two but only one area follows: the first is kept and the error names
             // area 2 of 2.
             S.WriteHeader(QStringLiteral("AREAS"), 2);
             S.SetStreamInteger(2);
             WriteHandElement(S, HandArea(1, QStringLiteral("A")));
         },
         false, 1, 0,
         [&] { EXPECT_TRUE(Section->ReadError().contains(QStringLiteral("arbetsområde 2 av 2"))); }},
        {"repeated ID: the second gets a fresh one everywhere",
         [](TBinaryStreamer& S) {
             S.WriteHeader(QStringLiteral("AREAS"), 2);
             S.SetStreamInteger(2);
             // Both areas carry ID 7; the second gets a new ID in the section, the model and the
             // hit tester alike, and one read note records it.
             WriteHandElement(S, HandArea(7, QStringLiteral("A")));
             WriteHandElement(S, HandArea(7, QStringLiteral("B"), 20));
             // Display on, area width 2 and colour 0, no barriers, barrier width 2 and colour 0.
             S.SetStreamBoolean(true);
             S.SetStreamInteger(2);
             S.SetStreamInteger(0);
             S.SetStreamInteger(0);
             S.SetStreamInteger(2);
             S.SetStreamInteger(0);
             S.WriteEndMarker();
         },
         true, 2, 0,
         [&] {
             const int a = Section->AreaList()->GetElementData(0)->ElementId();
             const int b = Section->AreaList()->GetElementData(1)->ElementId();
             EXPECT_NE(a, b);
             for (int id : {a, b}) {
                 EXPECT_TRUE(Model.Exist(id)) << id;
                 EXPECT_NE(ViewForm->Clicker()->GetElement(id), nullptr) << id;
             }
             EXPECT_EQ(ProjectReadNotes.size(), 1);
         }},
        {"line widths held to 1..5",
         [](TBinaryStreamer& S) {
             S.WriteHeader(QStringLiteral("AREAS"), 2);
             // No areas, display off, area width 9, one barrier with width -3: widths are held to
             // 1..5, so 9 reads as 5 and -3 as 1, and display off disables new-area input.
             S.SetStreamInteger(0);
             S.SetStreamBoolean(false);
             S.SetStreamInteger(9);
             S.SetStreamInteger(0x00FF00);
             S.SetStreamInteger(1);
             WriteHandElement(S, HandBarrier(1, QStringLiteral("W")));
             S.SetStreamInteger(-3);
             S.SetStreamInteger(0);
             S.WriteEndMarker();
         },
         true, 0, 1,
         [&] {
             EXPECT_EQ(Form->LineWidth(), 5);
             EXPECT_EQ(Form->BarrierLineWidth(), 1);
             EXPECT_EQ(Form->LineColour(), 0x00FF00);
             EXPECT_FALSE(Form->AllowDraw());
             EXPECT_FALSE(Form->InputAreaAction()->isEnabled());
         }},
    };
    for (const Case& c : Cases) {
        // SCOPED_TRACE names the case in any failure; NewSection keeps counts from one case out of
        // the next.
        SCOPED_TRACE(c.Name);
        NewSection();
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        TBinaryStreamer S(&b);
        c.Write(S);
        EXPECT_EQ(Read(b.data()), c.Result) << Section->ReadError().toStdString();
        EXPECT_EQ(Section->AreaList()->Count(), c.Areas);
        EXPECT_EQ(Section->Barriers()->Count(), c.Barriers);
        // Each grid has one header row above its elements.
        EXPECT_EQ(Form->AreaGrid()->RowCount(), c.Areas + 1);
        EXPECT_EQ(Form->BarrierGrid()->RowCount(), c.Barriers + 1);
        EXPECT_EQ(Model.Count(), c.Areas + c.Barriers);
        EXPECT_EQ(ViewForm->Clicker()->Count(), c.Areas + c.Barriers);
        c.Check();
    }
}

// Reading clears rows shown before, also when the tag is wrong.
TEST_F(WorkAreaForm, AReadWithAWrongTagLeavesBothGridsEmpty)
{
    // Three areas show as four rows; a later record with a wrong tag fails and still empties both
    // grids down to their headers.
    ASSERT_TRUE(Read(ThreeAndThree()));
    EXPECT_EQ(Form->AreaGrid()->RowCount(), 4);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    TBinaryStreamer S(&b);
    S.WriteHeader(QStringLiteral("AREAZ"), 2);
    EXPECT_FALSE(Read(b.data()));
    EXPECT_EQ(Form->AreaGrid()->RowCount(), 1);
    EXPECT_EQ(Form->BarrierGrid()->RowCount(), 1);
}

TEST_F(WorkAreaForm, TypedHeightsAreCheckedStoredAndCalculatedOnce)
{
    ASSERT_TRUE(Read(ThreeAndThree()));
    TpelkGrid* G = Form->AreaGrid();
    EXPECT_EQ(G->Cells(colHeight, 0), QStringLiteral("H [m]"));
    TWorkAreaED* Hall = Section->AreaList()->GetWorkArea(0);
    // Kept to check that a refused value leaves the cell's text as it was.
    const QString Before = G->Cells(colHeight, 1);

    // 1 m is refused for Hall: one information box with only OK, Hall keeps its 5 m, and nothing
    // is calculated.
    Type(G, colHeight, 1, QStringLiteral("1"));
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Icon, TBoxIcon::Information);
    EXPECT_EQ(Dialogs->Boxes[0].Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(Dialogs->Boxes[0].Text.startsWith(QString::fromUtf8("Höjd [m] - "))) << Dialogs->Boxes[0].Text.toStdString();
    EXPECT_DOUBLE_EQ(Hall->GetAttrRec().FHeight, 5.0);
    EXPECT_EQ(G->Cells(colHeight, 1), Before);
    EXPECT_EQ(CalculateAll, 0);

    const QString ReverbBefore = G->Cells(colReverb, 1);
    // 3 m is accepted: no new box, shown as 3.00, the row's reverberation time recomputed for the
    // new height, and one calculation.
    Type(G, colHeight, 1, QStringLiteral("3"));
    EXPECT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_DOUBLE_EQ(Hall->GetAttrRec().FHeight, 3.0);
    EXPECT_EQ(G->Cells(colHeight, 1), QStringLiteral("3.00"));
    // The row is written anew: the room height changes the reverberation time.
    EXPECT_NE(G->Cells(colReverb, 1), ReverbBefore);
    EXPECT_EQ(CalculateAll, 1);

    // A new name changes the name and calculates nothing.
    Type(G, colName, 2, QStringLiteral("Montering"));
    EXPECT_EQ(Section->AreaList()->GetElementData(1)->ShortName(), QStringLiteral("Montering"));
    EXPECT_EQ(CalculateAll, 1);
}

// The reverberation time typed gives the absorption that gives it back, and
// the other way round (a 10 x 10 m room, 5 m high: T = 0.2083 / a).
TEST_F(WorkAreaForm, ReverberationTimeAndAbsorptionFollowEachOther)
{
    ASSERT_TRUE(Read(ThreeAndThree()));
    TpelkGrid* G = Form->AreaGrid();
    TWorkAreaED* Hall = Section->AreaList()->GetWorkArea(0);
    // 0.52 s typed: absorption = 0.2083 / 0.52 ≈ 0.4006, shown as 0.40, while the typed time stays
    // 0.52.
    Type(G, colReverb, 1, QStringLiteral("0.52"));
    EXPECT_EQ(G->Cells(colAbs, 1), QStringLiteral("0.40"));
    EXPECT_EQ(G->Cells(colReverb, 1), QStringLiteral("0.52"));
    EXPECT_NEAR(Hall->GetAttrRec().FAbsorption, 500.0 / 2400.0 / 0.52, 1e-9);
    EXPECT_EQ(CalculateAll, 1);

    // Absorption 0.5 typed: T = 0.2083 / 0.5 ≈ 0.4167, shown as 0.42, and a second calculation.
    Type(G, colAbs, 1, QStringLiteral("0.5"));
    EXPECT_DOUBLE_EQ(Hall->GetAttrRec().FAbsorption, 0.5);
    EXPECT_EQ(G->Cells(colReverb, 1), QStringLiteral("0.42"));
    EXPECT_EQ(CalculateAll, 2);
    EXPECT_TRUE(Dialogs->Boxes.empty());
}

TEST_F(WorkAreaForm, BarrierNameCalculatesNothingHeightSetsEveryVertex)
{
    ASSERT_TRUE(Read(ThreeAndThree()));
    TpelkGrid* G = Form->BarrierGrid();
    // The barrier grid has only name and height columns; row 3 is the third barrier, Vägg.
    ASSERT_EQ(G->ColCount(), 2);
    TElementData* Wall = Section->Barriers()->GetElementData(2);
    Type(G, 0, 3, QStringLiteral("Betongvagg"));
    EXPECT_EQ(Wall->ShortName(), QStringLiteral("Betongvagg"));
    EXPECT_EQ(CalculateAll, 0);
    // 6.5 sets every vertex of the wall to that relative height, shown as 6.50, with one
    // calculation.
    Type(G, 1, 3, QStringLiteral("6.5"));
    for (int i = 0; i < Wall->Geometry()->Count(); ++i)
        EXPECT_DOUBLE_EQ(Wall->Geometry()->HeightRelative(i), 6.5) << i;
    EXPECT_EQ(G->Cells(1, 3), QStringLiteral("6.50"));
    EXPECT_EQ(CalculateAll, 1);
    // 101 is refused with one box; the height stays 6.5 and nothing is calculated.
    Type(G, 1, 3, QStringLiteral("101"));
    EXPECT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_DOUBLE_EQ(Wall->Geometry()->HeightRelative(0), 6.5);
    EXPECT_EQ(CalculateAll, 1);
}

TEST_F(WorkAreaForm, DisplayOffDisablesInputAndSelection)
{
    ASSERT_TRUE(Read(ThreeAndThree()));
    std::vector<TTerrainActionType> Actions;
    // Each action from the form is recorded and forwarded to the section with index -1, so it both
    // takes effect and can be checked.
    Form->Initialize([&](TTerrainActionType a, int) {
        Actions.push_back(a);
        Section->DoTerrainAction(a, -1);
    });
    const int ID = Section->AreaList()->GetElementData(0)->ElementId();
    EXPECT_TRUE(GetObserver().RequestCanSelectItem(ID));
    // A click near the left edge toggles the check box; turning display off gives exactly one
    // tatDisplaySettings action.
    QTest::mouseClick(Form->DisplayCheck(), Qt::LeftButton, {}, QPoint(8, Form->DisplayCheck()->height() / 2));
    EXPECT_FALSE(Section->AllowDraw());
    EXPECT_EQ(Actions, std::vector<TTerrainActionType>{tatDisplaySettings});
    // The same actions are the view's pop-up entries.
    for (QAction* a : {Form->InputAreaAction(), Form->InputBarrierAction()}) {
        EXPECT_TRUE(ViewForm->actions().contains(a)) << a->text().toStdString();
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
    EXPECT_FALSE(Form->InputAreaButton()->isEnabled());
    EXPECT_FALSE(Form->InputBarrierButton()->isEnabled());
    EXPECT_EQ(Form->InputBarrierAction()->text(), QString::fromUtf8("Ny Barriär"));
    // With display off, neither the work area nor any barrier can be selected.
    EXPECT_FALSE(GetObserver().RequestCanSelectItem(ID));
    for (int i = 0; i < Section->Barriers()->Count(); ++i)
        EXPECT_FALSE(GetObserver().RequestCanSelectItem(Section->Barriers()->GetElementData(i)->ElementId()));

    // The second click turns display back on, re-enabling input and selection.
    QTest::mouseClick(Form->DisplayCheck(), Qt::LeftButton, {}, QPoint(8, Form->DisplayCheck()->height() / 2));
    EXPECT_TRUE(Form->InputAreaAction()->isEnabled());
    EXPECT_TRUE(GetObserver().RequestCanSelectItem(ID));
    // "Ny" starts the input of a polygon in the view.
    QTest::mouseClick(Form->InputAreaButton(), Qt::LeftButton);
    EXPECT_EQ(Actions.back(), tatInputArea);
    EXPECT_EQ(ViewForm->InputState(), stInputItem);
    ViewForm->Cancel();
}

TEST_F(WorkAreaForm, RowsAndViewSelectionFollowEachOther)
{
    ASSERT_TRUE(Read(ThreeAndThree()));
    TpelkGrid* Areas = Form->AreaGrid();
    TpelkGrid* Barriers = Form->BarrierGrid();
    // A click on a row selects its element.
    QTest::mouseClick(Areas->viewport(), Qt::LeftButton, {}, Areas->visualItemRect(Areas->item(1, colName)).center());
    EXPECT_EQ(SelectedIDs(), std::vector<int>{Section->AreaList()->GetElementData(1)->ElementId()});
    QTest::mouseClick(Barriers->viewport(), Qt::LeftButton, {},
                      Barriers->visualItemRect(Barriers->item(2, 0)).center());
    EXPECT_EQ(SelectedIDs(), std::vector<int>{Section->Barriers()->GetElementData(2)->ElementId()});

    // One element selected in the view: its row becomes current.
    GetObserver().ExecuteSelectElement(Section->AreaList()->GetElementData(2)->ElementId());
    // Area element 2 makes grid row 3 current; barrier element 0 makes barrier row 1 current.
    EXPECT_EQ(Areas->Row(), 3);
    GetObserver().ExecuteSelectElement(Section->Barriers()->GetElementData(0)->ElementId());
    EXPECT_EQ(Barriers->Row(), 1);
    // Two elements: the grids stay as they are.
    TIDObjectList Two(false);
    Two.Add(Section->AreaList()->GetElementData(0)->ElementId());
    Two.Add(Section->Barriers()->GetElementData(2)->ElementId());
    GetObserver().ExecuteSetSelection(&Two);
    EXPECT_EQ(Areas->Row(), 3);
    EXPECT_EQ(Barriers->Row(), 1);
    EXPECT_EQ(SelectedIDs().size(), 2u);
}

TEST_F(WorkAreaForm, DeletingAWorkAreaRebuildsBothGridsInListOrder)
{
    ASSERT_TRUE(Read(ThreeAndThree()));
    TpelkGrid* Areas = Form->AreaGrid();
    // Row 2 is Verkstad; the delete, answered Yes by the fixture, rebuilds the area grid in list
    // order, leaves the three barriers, keeps 5 elements in model and hit tester, and calculates
    // once.
    Areas->FocusCell(0, 2);
    QTest::mouseClick(Form->DeleteAreaButton(), Qt::LeftButton);
    ASSERT_EQ(Section->AreaList()->Count(), 2);
    EXPECT_EQ(Areas->RowCount(), 3);
    EXPECT_EQ(Areas->Cells(colName, 1), QStringLiteral("Hall"));
    EXPECT_EQ(Areas->Cells(colName, 2), QStringLiteral("Lager"));
    TpelkGrid* Barriers = Form->BarrierGrid();
    ASSERT_EQ(Barriers->RowCount(), 4);
    EXPECT_EQ(Barriers->Cells(0, 1), QString::fromUtf8("Skärm A"));
    EXPECT_EQ(Barriers->Cells(0, 3), QString::fromUtf8("Vägg"));
    EXPECT_EQ(Model.Count(), 5);
    EXPECT_EQ(ViewForm->Clicker()->Count(), 5);
    EXPECT_EQ(CalculateAll, 1);
    // The last one gone, "Radera" is disabled.
    Areas->FocusCell(0, 1);
    QTest::mouseClick(Form->DeleteAreaButton(), Qt::LeftButton);
    Areas->FocusCell(0, 1);
    QTest::mouseClick(Form->DeleteAreaButton(), Qt::LeftButton);
    EXPECT_EQ(Section->AreaList()->Count(), 0);
    EXPECT_FALSE(Form->DeleteAreaButton()->isEnabled());
    EXPECT_TRUE(Form->DeleteBarrierButton()->isEnabled());
}

// Widths and colours chosen in the form are the section's display settings
// and ask for a redraw.
TEST_F(WorkAreaForm, WidthsAndColoursChosenInTheForm)
{
    std::vector<TTerrainActionType> Actions;
    // Actions are only recorded here, not forwarded; each of the five picks below gives one
    // tatDisplaySettings.
    Form->Initialize([&](TTerrainActionType a, int) { Actions.push_back(a); });
    Form->AreaColourSelector()->PickCubeColor(13); // blue
    EXPECT_EQ(Section->LineColour(), 0xFF0000);
    // Dark green stays dark green.
    Form->BarrierColourSelector()->PickCubeColor(3);
    EXPECT_EQ(Section->BarrierLineColour(), 0x003300);
    // Queued answer for the more-colours dialog: QColor(1, 2, 3) is stored as 0x030201, red in the
    // lowest byte, the same order that stores blue as 0xFF0000.
    Dialogs->ColourAnswers.push_back(QColor(1, 2, 3));
    QTest::mouseClick(Form->AreaColourSelector()->MoreColorsButton(), Qt::LeftButton);
    EXPECT_EQ(Dialogs->ColourCalls, 1);
    EXPECT_EQ(Section->LineColour(), 0x030201);
    Form->AreaColourSelector()->PickAutomatic();
    EXPECT_EQ(Section->LineColour(), clBlack);
    Form->AreaWidthList()->setFocus();
    // One step down from width 2 gives 3.
    QTest::keyClick(Form->AreaWidthList(), Qt::Key_Down);
    EXPECT_EQ(Section->LineWidth(), 3);
    EXPECT_EQ(Actions.size(), 5u);
    for (TTerrainActionType a : Actions)
        EXPECT_EQ(a, tatDisplaySettings);
}

TEST_F(WorkAreaForm, ScreenshotWithThreeRowsEach)
{
    ASSERT_TRUE(Read(ThreeAndThree()));
    QApplication::processEvents();
    // Grabs the whole window, dock included, once pending events have run.
    const QImage Shot = Window->grab().toImage();
    EXPECT_TRUE(Shot.save(BuildPath(QStringLiteral("F_WorkArea.png"))));
}

} // namespace

namespace {

// A barrier row selects its barrier also in a project without work areas.
TEST_F(WorkAreaForm, ABarrierRowSelectsWithoutWorkAreas)
{
    // No areas, display on, area width 2 and colour 0, then two barriers, barrier width 2 and
    // colour 0.
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    TBinaryStreamer S(&b);
    S.WriteHeader(QStringLiteral("AREAS"), 2);
    S.SetStreamInteger(0);
    S.SetStreamBoolean(true);
    S.SetStreamInteger(2);
    S.SetStreamInteger(0);
    S.SetStreamInteger(2);
    WriteHandElement(S, HandBarrier(1, QStringLiteral("A")));
    WriteHandElement(S, HandBarrier(2, QStringLiteral("B"), 70));
    S.SetStreamInteger(2);
    S.SetStreamInteger(0);
    S.WriteEndMarker();
    ASSERT_TRUE(Read(b.data()));
    TpelkGrid* Barriers = Form->BarrierGrid();
    // item(1, 0) is the second barrier, B; the click selects it although there are no work areas,
    // and the area delete button stays disabled.
    QTest::mouseClick(Barriers->viewport(), Qt::LeftButton, {},
                      Barriers->visualItemRect(Barriers->item(1, 0)).center());
    EXPECT_EQ(SelectedIDs(), std::vector<int>{Section->Barriers()->GetElementData(1)->ElementId()});
    EXPECT_FALSE(Form->DeleteAreaButton()->isEnabled());
    // The section lives in the dock site, filling it.
    EXPECT_EQ(Form->parentWidget(), Dock);
    EXPECT_TRUE(Form->isVisible());
}

} // namespace

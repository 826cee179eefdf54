/*
 * Drives the view form with synthetic mouse, key, wheel and native gesture events, then checks the
 * input states it passes through, the selection it leaves in the form and in the observer, the
 * geometry it changes, the view's scale and the pixels it paints. ViewFormFixture builds the form
 * inside an owner widget and puts three elements into both the global model and the form's hit
 * tester. It also answers the form's questions and counts observer commands. DrawnViewFixture adds
 * a redraw handler that paints the model and counts paints. Parameterised tables cover
 * pointer-step sequences, keys and snapping, and TearDown restores the saved answerers and empties
 * model and selection so each test starts alike.
 */
#include "view/forms/F_Viewer.h"

#include "foundation/L_Strings.h"
#include "model/L_ElementIDs.h"
#include "model/ModelQuestions.h"
#include "model/QIRData.h"
#include "tests/foundation/controls/qt_app.h"
#include "tests/foundation/event_loop_support.h"
#include "tests/view/forms/viewforms_test_support.h"
#include "view/FrameRecording.h"
#include "view/ShapeInput.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"
#include "view/forms/ViewClicker.h"
#include "view/forms/ViewQuestions.h"

#include <QAction>
#include <QColorDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QProgressBar>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The bound of a wait for a redraw only guards a hang: the slowest seen in
// the sanitizer build under a CPU load of twice the cores came 0.41 s after
// the wheel's last step (its delay of 0.35 s included).
constexpr int RedrawGuardMs = 60000;

// The view form in a window of 800 x 622 pixels: a view of 800 x 600 over
// the world (0,0)-(400,300), so one pixel is half a world unit and pixel
// (x, y) shows world (x / 2, (600 - y) / 2). Three elements in the global
// model and the hit tester: the points A at pixel (100, 100) and B at
// (300, 100), and the work area C from pixel (400, 360) to (600, 560).
// Stand-ins answer the questions and count the observer's commands; a
// stand-in section calculates all on every modification, as sections do.
struct ViewFormFixture : ::testing::Test {
    // A reference, not a copy, to the global element list that the observer's selection, copy and
    // delete commands also use. SetUp only resets the ID counter and TearDown clears the list, so
    // AddElement hands out the same IDs in every test.
    TQIRModelElements& Model = GetModelElements();
    // The owner widget is the form's Qt parent and gives it its size. Form is a plain pointer into
    // it and stays valid until Owner is reset in TearDown.
    std::unique_ptr<QWidget> Owner;
    TViewForm* Form = nullptr;
    // Elements whose IDs are put in Hidden here are refused selection; KeyTable hides B so that
    // Ctrl+A selects only A and C.
    TCanSelectStandIn CanSelect;
    // Element IDs in the order SetUp adds them: A is a point at world (50, 250), B a point at
    // (150, 250), C the work-area polygon.
    int A = 0, B = 0, C = 0;
    // Every inputStateChanged emission, in order. Select clears it, so a test sees only the states
    // its own steps cause.
    std::vector<TViewFormState> States;
    // Question texts that the move and rotate answerers received. Answer is what they and the
    // delete answerer return; it is true unless a test sets it false.
    std::vector<QString> Asked;
    bool Answer = true;
    // Counts of observer calls: Modified per modification notification, CalculateAll per
    // calculate-all command, ShowSelection per show-selection command. Tests compare them to see
    // how many notifications one gesture sends.
    int Modified = 0, CalculateAll = 0, ShowSelection = 0;
    // Keeps the observer registrations alive for the test. KeyTable adds its paste counter here
    // too, so TearDown's clear ends it along with the rest.
    std::vector<std::unique_ptr<TObserverMethod>> Handlers;
    // The answerers in place before SetUp, one per view question kind and one for delete. TearDown
    // restores them so the answers set here do not leak into other tests.
    TModelQuestion Saved[3], SavedDelete;

    void SetUp() override
    {
        // Widgets need an application object, so it is ensured before anything else is built.
        EnsureApp();
        // IDs restart so the three elements get the same IDs in each test;
        // SelectionIsDroppedWhenTheProjectChanges relies on an ID being reused after a second
        // reset.
        ResetElementIDs();
        Owner = std::make_unique<QWidget>();
        // 600 pixels of view plus the status bar below it make the 800 x 622 window.
        Owner->resize(800, 600 + TViewForm::StatusBarHeight);
        // The form becomes a child of the owner, which deletes it; the world rectangle is 400 x
        // 300 units.
        Form = new TViewForm(Owner.get(), TRRect{0, 0, 400, 300});
        // The window must be shown and active so that key clicks reach the form; the test stops
        // here if it cannot be activated.
        ASSERT_TRUE(ShowActive(Owner.get()));
        // The view is refitted to the world at its shown size. 400 units over 800 pixels gives 0.5
        // units per pixel, and world (50, 250) lands at pixel (50 / 0.5, (300 - 250) / 0.5) =
        // (100, 100); every pixel number below relies on this mapping.
        Form->Scaler()->ChangeWorldRect(TRRect{0, 0, 400, 300});
        ASSERT_DOUBLE_EQ(Form->Scaler()->Scale(), 0.5);
        ASSERT_EQ(Form->Scaler()->ScalePointToView({50, 250}), QPoint(100, 100));
        // Each element goes into both the model and the hit tester, and its ID comes back from
        // AddElement.
        A = AddElement(MakeElement(gsPoint, {{50, 250}}, etSource));
        B = AddElement(MakeElement(gsPoint, {{150, 250}}, etMeasurement));
        // C's corners (200, 20) and (300, 120) map to pixels (400, 560) and (600, 360), so on
        // screen it covers x 400..600 and y 360..560.
        C = AddElement(MakeElement(gsPolygon, {{200, 20}, {200, 120}, {300, 120}, {300, 20}}, etWorkArea));
        // Connected before any test step so that even the first click's states are caught; the
        // lambda copies each state into States.
        QObject::connect(Form, &TViewForm::inputStateChanged, [this](TViewFormState s) { States.push_back(s); });
        // Move one, move several and rotate share one answerer that records the question and
        // returns Answer. Each previous answerer is kept in Saved, indexed by its kind.
        for (TViewQuestionKind k : {vqMoveItem, vqMoveMultiple, vqRotate})
            Saved[k] = SetViewQuestion(k, [this](const QString& q) {
                Asked.push_back(q);
                return Answer;
            });
        // The delete answerer returns Answer without recording anything, so Asked stays empty when
        // the Delete key is pressed.
        SavedDelete = SetDeleteQuestion([this](const QString&) { return Answer; });
        TObserver& o = GetObserver();
        // A modification triggers calculate-all from inside the handler, as a section does. The
        // move and rotation tests expect one calculate-all for several such modifications, so the
        // form must keep these nested calls from counting while it works.
        Handlers.push_back(o.RegisterMethod(omtNotifyElementDataModified, TOnElementDataMethod([this](TElementData*) {
                                                ++Modified;
                                                GetObserver().ExecuteCalculateAll();
                                            })));
        Handlers.push_back(o.RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod([this] { ++CalculateAll; })));
        // Counts show-selection commands, which a double click and an inserted shape send.
        Handlers.push_back(o.RegisterMethod(omtExecuteShowSelection, TOnCommandMethod([this] { ++ShowSelection; })));
    }

    void TearDown() override
    {
        // The registrations end before the form and the model go.
        Handlers.clear();
        // Each kind's saved answerer is put back.
        for (TViewQuestionKind k : {vqMoveItem, vqMoveMultiple, vqRotate})
            SetViewQuestion(k, Saved[k]);
        SetDeleteQuestion(SavedDelete);
        Owner.reset();  // with the form
        // The deselect runs after the form is gone and leaves the observer's selection empty for
        // the next test.
        GetObserver().ExecuteDeselectAll();
        // Empties the model so the next test's AddElement starts from an empty list.
        Model.Clear();
    }

    // Releases the element from its unique_ptr and gives the raw pointer to both the model, which
    // TearDown clears, and the form's hit tester. The element can then be found by ID through the
    // observer and hit by clicks; the function returns its ID.
    int AddElement(std::unique_ptr<TElementData> e)
    {
        TElementData* p = e.release();
        Model.Add(p);
        Form->Clicker()->Add(p);
        return p->ElementId();
    }
    // Looks the element up by ID on each call and dereferences the result, so the ID must still be
    // in the model.
    TGeometry& GeometryOf(int ID) { return *Model.GetElementByID(ID)->Geometry(); }

    // Selects through the view as a user does: a click, then shift-clicks.
    void Select(const std::vector<int>& IDs)
    {
        // Both selections are emptied, the form's own list and the observer's. The first plain
        // click below then starts from nothing, and later shift-clicks add elements in the order
        // given.
        Form->ClearSelection();
        GetObserver().ExecuteDeselectAll();
        for (size_t i = 0; i < IDs.size(); ++i) {
            const QPoint p = PixelOf(IDs[i]);
            // The first click is plain and replaces the selection; the rest hold Shift and add to
            // it, so {A, C} leaves the order A then C.
            const Qt::KeyboardModifiers m = i == 0 ? Qt::NoModifier : Qt::ShiftModifier;
            QTest::mousePress(Form, Qt::LeftButton, m, p);
            QTest::mouseRelease(Form, Qt::LeftButton, m, p);
        }
        // The states caused by the selecting clicks themselves are dropped.
        States.clear();
    }
    // Points are hit at their own pixel; other shapes 3 pixels right and 3 up from their first
    // vertex. C's first vertex is at pixel (400, 560), so its click lands at (403, 557), inside
    // the polygon just off its corner.
    QPoint PixelOf(int ID)
    {
        const TGeometry& g = GeometryOf(ID);
        return g.Shape() == gsPoint ? Form->Scaler()->ScalePointToView(g.GetPoint(0).Pos())
                                    : Form->Scaler()->ScalePointToView(g.GetPoint(0).Pos()) + QPoint(3, -3);
    }
    // The observer's selected list in its own order, for comparison with the form's SelectedIDs.
    std::vector<int> ModelSelection()
    {
        std::vector<int> ids;
        const auto l = GetObserver().RequestElementsSelected();
        for (int i = 0; i < l->Count(); ++i)
            ids.push_back(l->GetElementData(i)->ElementId());
        return ids;
    }
    // The platform's double click: press, release, double-click event,
    // release.
    void DoubleClick(const QPoint& p)
    {
        // The double-click event is built and sent by hand between the first release and a final
        // one. The state table shows that the form eats that trailing release before going idle.
        QTest::mousePress(Form, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(Form, Qt::LeftButton, Qt::NoModifier, p);
        QMouseEvent Dbl(QEvent::MouseButtonDblClick, QPointF(p), Form->mapToGlobal(QPointF(p)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form, &Dbl);
        QTest::mouseRelease(Form, Qt::LeftButton, Qt::NoModifier, p);
    }
    void Drag(const QPoint& From, const QPoint& To, Qt::KeyboardModifiers m = Qt::NoModifier,
              Qt::MouseButton Button = Qt::LeftButton)
    {
        // Press, a move to the halfway point, a move to the end, then release. From (100, 100) to
        // (150, 100) the pointer passes (125, 100), farther than the 10-pixel move that the state
        // table shows staying a click.
        QTest::mousePress(Form, Button, m, From);
        const QPoint Mid = From + (To - From) / 2;
        QTest::mouseMove(Form, Mid);
        QTest::mouseMove(Form, To);
        QTest::mouseRelease(Form, Button, m, To);
    }
};

// ---------------------------------------------------------------------------
// The input-state table: pointer steps from the idle view, the states passed
// and the selection they leave.

enum StepKind { Press, Release, Move, Dbl, Esc, RightPress };
// One event in a table case. x and y are view pixels and are unused by Esc; Mods go with the
// press, release, right press or double click, not with a move.
struct Step {
    StepKind Kind;
    int x = 0, y = 0;
    Qt::KeyboardModifiers Mods = Qt::NoModifier;
};
// Element letters: 'A', 'B', 'C'.
struct StateCase {
    const char* Name;
    std::string Before;
    std::vector<Step> Steps;
    std::vector<TViewFormState> States;
    std::string After;
    int ShowSelection = 0;
};

struct StateTable : ViewFormFixture, ::testing::WithParamInterface<StateCase> {
    // Any letter other than 'A' or 'B' maps to C; an empty string gives no IDs.
    std::vector<int> IDsOf(const std::string& Letters)
    {
        std::vector<int> ids;
        for (char c : Letters)
            ids.push_back(c == 'A' ? A : c == 'B' ? B : C);
        return ids;
    }
};

// Shorthand for the table's steps taken with Shift held.
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;

// Every case starts from Before, made by real clicks, and replays its steps. It must end idle,
// with the form and the observer agreeing on After and with no element modified, since none of the
// steps moves anything.
TEST_P(StateTable, StepsGiveStatesAndSelection)
{
    const StateCase& c = GetParam();
    Select(IDsOf(c.Before));
    // The form's list must equal Before before the steps run; otherwise the case would test a
    // different starting point.
    ASSERT_EQ(Form->SelectedIDs(), IDsOf(c.Before));
    for (const Step& s : c.Steps) {
        const QPoint p(s.x, s.y);
        switch (s.Kind) {
        case Press:
            QTest::mousePress(Form, Qt::LeftButton, s.Mods, p);
            break;
        case Release:
            QTest::mouseRelease(Form, Qt::LeftButton, s.Mods, p);
            break;
        case Move:
            QTest::mouseMove(Form, p);
            break;
        // Only the double-click event is sent here; the table lists the press and releases around
        // it itself.
        case Dbl: {
            QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(p), Form->mapToGlobal(QPointF(p)), Qt::LeftButton,
                          Qt::LeftButton, s.Mods);
            QApplication::sendEvent(Form, &e);
            break;
        }
        case Esc:
            QTest::keyClick(Form, Qt::Key_Escape);
            break;
        // A right press is sent as press and release together.
        case RightPress:
            QTest::mousePress(Form, Qt::RightButton, s.Mods, p);
            QTest::mouseRelease(Form, Qt::RightButton, s.Mods, p);
            break;
        }
    }
    // The whole emitted sequence is compared, so an extra or missing transition fails the case.
    EXPECT_EQ(States, c.States);
    EXPECT_EQ(Form->inputState(), stNotActive);
    EXPECT_EQ(Form->SelectedIDs(), IDsOf(c.After));
    EXPECT_EQ(ModelSelection(), IDsOf(c.After));
    EXPECT_EQ(ShowSelection, c.ShowSelection);
    EXPECT_EQ(Modified, 0);
}

// Pixel traces for the cases. (700, 50) is world (350, 275), empty space. (410, 450) is world
// (205, 75), inside C 5 units from its side x = 200. The window (50, 50)-(350, 150) is world x
// 25..175, y 225..275 and holds A and B but not C. Shift-dragging it over the selection A, C
// toggles A off and adds B, giving CB. The window (380, 340)-(420, 380) is world (190, 130)-(210,
// 110) and holds only C's vertex (200, 120), which still selects C.
const StateCase StateCases[] = {
    {"ClickOnEmptySpaceDeselects", "A", {{Press, 700, 50}, {Release, 700, 50}}, {stWaitSelWin, stNotActive}, ""},
    {"ClickSelectsUnselectedElement", "", {{Press, 101, 99}, {Release, 101, 99}}, {stWaitSelWin, stNotActive}, "A"},
    {"ClickReplacesSelection", "B", {{Press, 100, 100}, {Release, 100, 100}}, {stWaitSelWin, stNotActive}, "A"},
    {"ShiftClickAddsElement", "B", {{Press, 100, 100, Shift}, {Release, 100, 100, Shift}},
     {stWaitSelWin, stNotActive}, "BA"},
    {"ClickOnSelectedKeepsSelection", "AB", {{Press, 100, 100}, {Release, 100, 100}}, {stWaitMove, stNotActive},
     "AB"},
    {"ShiftClickOnSelectedRemovesIt", "AB", {{Press, 100, 100, Shift}, {Release, 100, 100, Shift}},
     {stWaitMove, stNotActive}, "B"},
    {"SmallDragOnSelectedStaysAClick", "A", {{Press, 100, 100}, {Move, 110, 110}, {Release, 110, 110}},
     {stWaitMove, stNotActive}, "A"},
    {"EscBeforeDragKeepsSelection", "A", {{Press, 100, 100}, {Esc}, {Release, 100, 100}}, {stWaitMove, stNotActive},
     "A"},
    {"ClickInsideAreaNearBorder", "", {{Press, 410, 450}, {Release, 410, 450}}, {stWaitSelWin, stNotActive}, "C"},
    {"WindowDragSelectsWhatItHolds", "C",
     {{Press, 50, 50}, {Move, 150, 60}, {Move, 350, 150}, {Release, 350, 150}},
     {stWaitSelWin, stSelWin, stNotActive}, "AB"},
    {"ShiftWindowDragToggles", "AC",
     {{Press, 50, 50, Shift}, {Move, 150, 60, Shift}, {Move, 350, 150, Shift}, {Release, 350, 150, Shift}},
     {stWaitSelWin, stSelWin, stNotActive}, "CB"},
    {"WindowDragTakesOneVertexOfAnArea", "",
     {{Press, 380, 340}, {Move, 420, 380}, {Release, 420, 380}}, {stWaitSelWin, stSelWin, stNotActive}, "C"},
    {"EscEndsWindowDrag", "A", {{Press, 50, 50}, {Move, 150, 60}, {Esc}, {Release, 150, 60}},
     {stWaitSelWin, stSelWin, stNotActive}, "A"},
    {"DoubleClickShowsSelectionAndEatsRelease", "",
     {{Press, 100, 100}, {Release, 100, 100}, {Dbl, 100, 100}, {Release, 100, 100}},
     {stWaitSelWin, stNotActive, stEatDbl, stNotActive}, "A", 1},
    // In the idle view a right press opens the pop-up menu and selects
    // nothing.
    {"RightPressOpensTheMenu", "A", {{RightPress, 300, 100}}, {}, "A"},
};

// Each case is named by its Name field, so names must be unique valid test names.
INSTANTIATE_TEST_SUITE_P(TViewForm, StateTable, ::testing::ValuesIn(StateCases),
                         [](const ::testing::TestParamInfo<StateCase>& i) { return std::string(i.param.Name); });

// ---------------------------------------------------------------------------
// Shape input

using TViewFormTest = ViewFormFixture;

// What the insert callback received, copied out during the call: the shape, the vertices as (x, y)
// pairs and the number of calls.
struct Inserted {
    TGeoShape Shape = gsNone;
    std::vector<std::pair<double, double>> Vertices;
    int Calls = 0;
};

TEST_F(TViewFormTest, ShapeInputSendsTheShapeInWorldUnits)
{
    Inserted Got;
    Select({A});
    // Starting input empties the observer's selection of A, as the check below expects.
    Form->StartInputItem(gsPolyline);
    // The callback is set after the start and copies the vertices rather than keeping the geometry
    // pointer.
    Form->SetOnInsertElement([&](TGeometry* g) {
        ++Got.Calls;
        Got.Shape = g->Shape();
        for (const TGeoPoint p : *g)
            Got.Vertices.push_back({p.x, p.y});
    });
    EXPECT_EQ(Form->inputState(), stInputItem);
    EXPECT_TRUE(ModelSelection().empty());
    // Pixels (100, 500), (300, 500) and (300, 300) map to world (50, 50), (150, 50) and (150,
    // 150).
    for (QPoint p : {QPoint(100, 500), QPoint(300, 500), QPoint(300, 300)}) {
        QTest::mouseMove(Form, p);
        QTest::mousePress(Form, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(Form, Qt::LeftButton, Qt::NoModifier, p);
    }
    EXPECT_EQ(Form->inputState(), stInputItem);
    // Three clicks add points without ending the input, since a polyline has no fixed vertex
    // count.
    EXPECT_EQ(Got.Calls, 0);
    // A second press on the last point ends the polyline.
    QTest::mousePress(Form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QTest::mouseRelease(Form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    // Ending the polyline sends one insert and then one show-selection, and the view goes back
    // idle.
    EXPECT_EQ(Form->inputState(), stNotActive);
    ASSERT_EQ(Got.Calls, 1);
    EXPECT_EQ(Got.Shape, gsPolyline);
    EXPECT_EQ(Got.Vertices, (std::vector<std::pair<double, double>>{{50, 50}, {150, 50}, {150, 150}}));
    EXPECT_EQ(ShowSelection, 1);
    EXPECT_EQ(States, (std::vector<TViewFormState>{stInputItem, stNotActive}));
}

TEST_F(TViewFormTest, ShapeInputEndsByRightPressDoubleClickOrCompleteShape)
{
    Inserted Got;
    auto Listen = [&] {
        Got = Inserted();
        Form->SetOnInsertElement([&](TGeometry* g) {
            ++Got.Calls;
            Got.Shape = g->Shape();
            Got.Vertices.clear();
            for (const TGeoPoint p : *g)
                Got.Vertices.push_back({p.x, p.y});
        });
    };
    // A right press ends a valid polygon.
    Form->StartInputItem(gsPolygon);
    Listen();
    for (QPoint p : {QPoint(100, 500), QPoint(300, 500), QPoint(300, 300)})
        QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, p);
    // The right press at (10, 10) ends the polygon without adding a vertex: three, not four.
    QTest::mouseClick(Form, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(Got.Calls, 1);
    EXPECT_EQ(Got.Shape, gsPolygon);
    EXPECT_EQ(Got.Vertices.size(), 3u);
    // A double click ends it; its second press adds no point.
    Form->StartInputItem(gsPolygon);
    Listen();
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(100, 500));
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 500));
    // Its first press and release add (150, 150) as the third point.
    DoubleClick(QPoint(300, 300));
    EXPECT_EQ(Got.Calls, 1);
    EXPECT_EQ(Got.Vertices.size(), 3u);
    EXPECT_EQ(Form->inputState(), stNotActive);
    // A rectangle is complete with three points.
    Form->GeoInput()->SetPolyShape(pstRectangle);
    Form->StartInputItem(gsPolygon);
    Listen();
    // World (50, 50) and (150, 50) fix the first side, and the third point (100, 150) sets only
    // the other side's length. The corners come out as (150, 150) and (50, 150), and the shape is
    // reported as a rectangle although polygon input was started.
    for (QPoint p : {QPoint(100, 500), QPoint(300, 500), QPoint(200, 300)})
        QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(Got.Calls, 1);
    EXPECT_EQ(Got.Shape, gsRectangle);
    EXPECT_EQ(Got.Vertices, (std::vector<std::pair<double, double>>{{50, 50}, {150, 50}, {150, 150}, {50, 150}}));
}

TEST_F(TViewFormTest, EscRemovesLastPointAndThenCancels)
{
    int Calls = 0;
    Form->StartInputItem(gsPolyline);
    Form->SetOnInsertElement([&](TGeometry*) { ++Calls; });
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(100, 500));
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 500));
    // The first Esc takes back (150, 50), leaving one point.
    QTest::keyClick(Form, Qt::Key_Escape);
    EXPECT_EQ(Form->GeoInput()->Current()->Count(), 1);
    // Another Esc keeps the input running; only the third ends it, and nothing has been inserted.
    QTest::keyClick(Form, Qt::Key_Escape);
    EXPECT_EQ(Form->inputState(), stInputItem);
    QTest::keyClick(Form, Qt::Key_Escape);
    EXPECT_EQ(Form->inputState(), stNotActive);
    EXPECT_EQ(Calls, 0);
    // A right press on an input that is not valid yet cancels it.
    Form->StartInputItem(gsPolygon);
    Form->SetOnInsertElement([&](TGeometry*) { ++Calls; });
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(100, 500));
    // One point is not a valid polygon, so the right press cancels instead of inserting.
    QTest::mouseClick(Form, Qt::RightButton, Qt::NoModifier, QPoint(100, 400));
    EXPECT_EQ(Form->inputState(), stNotActive);
    EXPECT_EQ(Calls, 0);
}

TEST_F(TViewFormTest, StateAskedForWhileEatingADoubleClickIsDropped)
{
    // A whole double click on empty space ends idle, with its trailing release eaten.
    DoubleClick(QPoint(700, 50));
    ASSERT_EQ(Form->inputState(), stNotActive);
    // Stop before the release that the double click leaves.
    QTest::mousePress(Form, Qt::LeftButton, Qt::NoModifier, QPoint(700, 50));
    QTest::mouseRelease(Form, Qt::LeftButton, Qt::NoModifier, QPoint(700, 50));
    QMouseEvent Dbl(QEvent::MouseButtonDblClick, QPointF(700, 50), Form->mapToGlobal(QPointF(700, 50)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form, &Dbl);
    ASSERT_EQ(Form->inputState(), stEatDbl);
    // While the double click is being eaten, the requested pan state is dropped and the form goes
    // idle; the same request then takes effect.
    Form->SetInputState(stPan);
    EXPECT_EQ(Form->inputState(), stNotActive);
    Form->SetInputState(stPan);
    EXPECT_EQ(Form->inputState(), stPan);
}

// ---------------------------------------------------------------------------
// Moving, resizing, rotating

TEST_F(TViewFormTest, MovingOneElementAnsweredYesMovesItByTheDrag)
{
    Select({A});
    // 50 pixels right is 25 world units at 0.5 units per pixel: A goes from x = 50 to 75 and its y
    // is unchanged.
    Drag(QPoint(100, 100), QPoint(150, 100));
    EXPECT_EQ(States, (std::vector<TViewFormState>{stWaitMove, stMoveItem, stNotActive}));
    EXPECT_EQ(Asked, std::vector<QString>{QStringLiteral("Flytta valda poster?")});
    EXPECT_DOUBLE_EQ(GeometryOf(A).X(0), 50 + 50 * 0.5);
    EXPECT_DOUBLE_EQ(GeometryOf(A).Y(0), 250);
    // One answered move gives one modification and the one calculate-all it sets off.
    EXPECT_EQ(Modified, 1);
    EXPECT_EQ(CalculateAll, 1);
    EXPECT_EQ(ModelSelection(), std::vector<int>{A});
    // The hit tester follows: the element is hit where it is now.
    Form->Clicker()->Click(QPoint(150, 100));
    EXPECT_EQ(Form->Clicker()->CurrentElement(), A);
}

TEST_F(TViewFormTest, MovingSeveralAnsweredYesReportsEachAndCalculatesOnce)
{
    Select({A, C});
    // Down by 20 pixels too: world y goes down by 10.
    Drag(QPoint(100, 100), QPoint(150, 120));
    // Several selected elements use the multiple-move state. A goes from (50, 250) to (75, 240)
    // and C's first vertex from (200, 20) to (225, 10), while unselected B stays where it is.
    EXPECT_EQ(States, (std::vector<TViewFormState>{stWaitMove, stMoveMultiple, stNotActive}));
    EXPECT_DOUBLE_EQ(GeometryOf(A).X(0), 75);
    EXPECT_DOUBLE_EQ(GeometryOf(A).Y(0), 240);
    EXPECT_DOUBLE_EQ(GeometryOf(C).X(0), 225);
    EXPECT_DOUBLE_EQ(GeometryOf(C).Y(0), 10);
    EXPECT_DOUBLE_EQ(GeometryOf(B).X(0), 150);
    // Two modifications but only one calculate-all for the whole move.
    EXPECT_EQ(Modified, 2);
    EXPECT_EQ(CalculateAll, 1);
    EXPECT_EQ(ModelSelection(), (std::vector<int>{A, C}));
    // The calculate-all handlers are active again.
    GetObserver().ExecuteCalculateAll();
    EXPECT_EQ(CalculateAll, 2);
}

TEST_F(TViewFormTest, MovesAnsweredNoChangeNothing)
{
    Answer = false;
    // Copies of the geometries taken before any drag, compared vertex by vertex afterward.
    const TGeometry A0 = GeometryOf(A), C0 = GeometryOf(C);
    Select({A});
    Drag(QPoint(100, 100), QPoint(150, 100));
    Select({A, C});
    Drag(QPoint(100, 100), QPoint(150, 100));
    // One question per drag, both refused.
    EXPECT_EQ(Asked.size(), 2u);
    EXPECT_TRUE(GeometryOf(A).SameAs(A0, true));
    EXPECT_TRUE(GeometryOf(C).SameAs(C0, true));
    EXPECT_EQ(Modified, 0);
    EXPECT_EQ(CalculateAll, 0);
    EXPECT_EQ(Form->inputState(), stNotActive);
}

TEST_F(TViewFormTest, DraggingAVertexResizes)
{
    // Work area C as a rectangle; its corner (300, 120) is at pixel (600, 360).
    TGeometry& g = GeometryOf(C);
    g.SetShape(gsRectangle);
    Select({C});
    // The press on C's corner pixel (600, 360), world (300, 120), starts a resize rather than a
    // move.
    QTest::mousePress(Form, Qt::LeftButton, Qt::NoModifier, QPoint(600, 360));
    QTest::mouseMove(Form, QPoint(640, 320));
    QTest::mouseMove(Form, QPoint(700, 300));
    EXPECT_EQ(Form->inputState(), stResizeItem);
    // The release at (700, 300) is world (350, 150).
    QTest::mouseRelease(Form, Qt::LeftButton, Qt::NoModifier, QPoint(700, 300));
    EXPECT_EQ(Form->inputState(), stNotActive);
    // The dragged corner went to (350, 150); the rectangle stays square to
    // its sides.
    const TRRect r = g.Bounds();
    EXPECT_DOUBLE_EQ(r.MinX(), 200);
    EXPECT_DOUBLE_EQ(r.MinY(), 20);
    EXPECT_DOUBLE_EQ(r.MaxX(), 350);
    EXPECT_DOUBLE_EQ(r.MaxY(), 150);
    EXPECT_EQ(g.Count(), 4);
    EXPECT_TRUE(g.IsRectangle());
    EXPECT_EQ(Modified, 1);

    // A polygon moves just the vertex.
    g.SetShape(gsPolygon);
    Form->Clicker()->Add(Model.GetElementByID(C));
    Select({C});
    // Pixel (400, 560) is vertex 0, world (200, 20). Dragged to (380, 580) it moves by -20 and +20
    // pixels, which is -10 world units in both x and y, to (190, 10), while vertex 1 stays at x =
    // 200.
    QTest::mousePress(Form, Qt::LeftButton, Qt::NoModifier, QPoint(400, 560));
    QTest::mouseMove(Form, QPoint(380, 580));
    QTest::mouseRelease(Form, Qt::LeftButton, Qt::NoModifier, QPoint(380, 580));
    EXPECT_DOUBLE_EQ(g.X(0), 190);
    EXPECT_DOUBLE_EQ(g.Y(0), 10);
    EXPECT_DOUBLE_EQ(g.X(1), 200);
}

TEST_F(TViewFormTest, RotatingTheSelectionTurnsItAboutTheOutlineCentroid)
{
    Select({A, B});
    // Rotation is entered directly by setting the state, not from the menu.
    Form->SetInputState(stRotateSelection);
    // The outline of A and B is the line from (50, 250) to (150, 250): its
    // centroid (100, 250) is at pixel (200, 100). A quarter turn
    // counter-clockwise.
    QTest::mousePress(Form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    // The press is on B's pixel (300, 100), 100 pixels right of the centroid, and the release at
    // (200, 0) is 100 pixels straight above it, via (290, 40): a 90 degree turn.
    QTest::mouseMove(Form, QPoint(290, 40));
    QTest::mouseMove(Form, QPoint(200, 0));
    QTest::mouseRelease(Form, Qt::LeftButton, Qt::NoModifier, QPoint(200, 0));
    // The rotate question goes to the same recording answerer, and Answer is true.
    EXPECT_EQ(Asked, std::vector<QString>{QStringLiteral("Rotate selected item(s)?")});
    // About (100, 250), A's offset (-50, 0) turns to (0, -50), giving (100, 200); B's offset (50,
    // 0) turns to (0, 50), giving (100, 300).
    EXPECT_NEAR(GeometryOf(A).X(0), 100, 1e-9);
    EXPECT_NEAR(GeometryOf(A).Y(0), 200, 1e-9);
    EXPECT_NEAR(GeometryOf(B).X(0), 100, 1e-9);
    EXPECT_NEAR(GeometryOf(B).Y(0), 300, 1e-9);
    // Two modifications and one calculate-all, as for a move of several elements.
    EXPECT_EQ(Modified, 2);
    EXPECT_EQ(CalculateAll, 1);
    EXPECT_EQ(Form->inputState(), stNotActive);
}

TEST_F(TViewFormTest, DeletingTheSelectionThenRotatingTouchesNoDeletedElement)
{
    Select({A, B});
    const auto Selected = GetObserver().RequestElementsSelected();
    // Deleting through the observer also empties the form's selection.
    GetObserver().ExecuteDeleteElements(Selected.get());
    EXPECT_EQ(Model.GetElementByID(A), nullptr);
    EXPECT_TRUE(Form->SelectedIDs().empty());
    // With nothing selected, a rotate drag asks no question and leaves the rotate state.
    Form->SetInputState(stRotateSelection);
    QTest::mousePress(Form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    QTest::mouseMove(Form, QPoint(200, 0));
    QTest::mouseRelease(Form, Qt::LeftButton, Qt::NoModifier, QPoint(200, 0));
    EXPECT_EQ(Form->inputState(), stNotActive);
    EXPECT_TRUE(Asked.empty());
    // A click where they were hits nothing.
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(Form->SelectedIDs().empty());
}

TEST_F(TViewFormTest, SelectionIsDroppedWhenTheProjectChanges)
{
    Select({A, B});
    // Elements gone without a notification are dropped when the selection is
    // used.
    GetObserver().ExecuteDeselectAll();
    // B leaves the model without the form hearing of it, and the observer's selection is cleared
    // too, yet the form keeps its own list.
    Model.Delete(B);
    Form->SetInputState(stRotateSelection);
    QTest::mousePress(Form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    // The press in the rotate state drops B, now missing from the model, and keeps A.
    EXPECT_EQ(Form->SelectedIDs(), std::vector<int>{A});
    // Esc ends the rotation before any turn.
    QTest::keyClick(Form, Qt::Key_Escape);
    // A new project empties the hit tester before its elements come, which
    // may reuse the IDs: the view forgets them.
    Form->Clicker()->Clear();
    Model.Clear();
    ResetElementIDs();
    const int New = AddElement(MakeElement(gsPoint, {{10, 10}}, etSource));
    // With the counter reset, the new point gets A's old ID, so a stale selection would point at
    // it.
    EXPECT_EQ(New, A);
    EXPECT_TRUE(Form->SelectedIDs().empty());
    Form->SetInputState(stRotateSelection);
    QTest::mousePress(Form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    QTest::mouseMove(Form, QPoint(200, 0));
    QTest::mouseRelease(Form, Qt::LeftButton, Qt::NoModifier, QPoint(200, 0));
    // Nothing is selected: no question is asked and the new point stays at x = 10.
    EXPECT_TRUE(Asked.empty());
    EXPECT_DOUBLE_EQ(GeometryOf(New).X(0), 10);
    EXPECT_EQ(Form->inputState(), stNotActive);
}

// ---------------------------------------------------------------------------
// Alt vertex editing, pan and zoom

TEST_F(TViewFormTest, AltPressesEditTheVerticesOfOneSelectedPolygon)
{
    Select({C});
    TGeometry& g = GeometryOf(C);
    // Alt left inserts the point after the nearest side: (250, 120) on the
    // side from vertex 1 to 2.
    QTest::mousePress(Form, Qt::LeftButton, Qt::AltModifier, QPoint(500, 356));
    QTest::mouseRelease(Form, Qt::LeftButton, Qt::AltModifier, QPoint(500, 356));
    ASSERT_EQ(g.Count(), 5);
    EXPECT_DOUBLE_EQ(g.X(2), 250);
    EXPECT_DOUBLE_EQ(g.Y(2), 122);
    EXPECT_EQ(Modified, 1);
    EXPECT_EQ(Form->inputState(), stNotActive);
    // Ctrl+Alt right deletes the nearest vertex within 20 pixels.
    QTest::mousePress(Form, Qt::RightButton, Qt::AltModifier | Qt::ControlModifier, QPoint(505, 356));
    ASSERT_EQ(g.Count(), 4);
    EXPECT_DOUBLE_EQ(g.X(2), 300);
    // Farther than 20 pixels: refused, and nothing else happens.
    QTest::mousePress(Form, Qt::RightButton, Qt::AltModifier, QPoint(500, 300));
    EXPECT_EQ(g.Count(), 4);
    // Modified stays at the two earlier edits.
    EXPECT_EQ(Modified, 2);
    EXPECT_EQ(Form->inputState(), stNotActive);
    // Never below three vertices.
    g.Delete(3);
    QTest::mousePress(Form, Qt::RightButton, Qt::AltModifier, QPoint(400, 560));
    EXPECT_EQ(g.Count(), 3);
    // Without a single selected polygon an Alt press is an ordinary press.
    Select({A});
    QTest::mousePress(Form, Qt::LeftButton, Qt::AltModifier, QPoint(700, 50));
    EXPECT_EQ(Form->inputState(), stWaitSelWin);
    QTest::mouseRelease(Form, Qt::LeftButton, Qt::AltModifier, QPoint(700, 50));
    EXPECT_TRUE(Form->SelectedIDs().empty());
}

TEST_F(TViewFormTest, PanToolStaysAndMiddleDragReturns)
{
    Form->SetInputState(stPan);
    const TRPoint Before = Form->Scaler()->ScalePointToWorld(QPoint(0, 0));
    // The drag is 100 pixels right and 50 up, that is 50 and 25 world units.
    Drag(QPoint(400, 300), QPoint(500, 250));
    EXPECT_EQ(Form->inputState(), stPan);
    const TRPoint After = Form->Scaler()->ScalePointToWorld(QPoint(0, 0));
    // The content follows the pointer: 100 pixels right, 50 up.
    EXPECT_DOUBLE_EQ(After.x, Before.x - 50);
    EXPECT_DOUBLE_EQ(After.y, Before.y - 25);
    // The pan tool stays active after the drag until Esc.
    QTest::keyClick(Form, Qt::Key_Escape);
    EXPECT_EQ(Form->inputState(), stNotActive);

    Form->StartInputItem(gsPolyline);
    States.clear();
    // A middle drag during shape input pans only for the drag and then returns to input. Its 20
    // pixels add 10 world units to the earlier 50.
    Drag(QPoint(400, 300), QPoint(420, 300), Qt::NoModifier, Qt::MiddleButton);
    EXPECT_EQ(States, (std::vector<TViewFormState>{stNotActive, stPan, stInputItem}));
    EXPECT_DOUBLE_EQ(Form->Scaler()->ScalePointToWorld(QPoint(0, 0)).x, Before.x - 60);
}

TEST_F(TViewFormTest, ZoomWindowZoomsToTheDraggedRectangle)
{
    Form->SetInputState(stZoom);
    // Pixels (100, 100) and (300, 250) are world (50, 250) and (150, 175). That is 100 by 75
    // units, which fills 800 by 600 pixels at exactly 0.125 units per pixel in both directions.
    Drag(QPoint(100, 100), QPoint(300, 250));
    EXPECT_EQ(Form->inputState(), stNotActive);
    // The window's world rectangle (50, 175)-(150, 250) fills the view.
    const TRPoint TopLeft = Form->Scaler()->ScalePointToWorld(QPoint(0, 0));
    EXPECT_NEAR(TopLeft.x, 50, 1e-9);
    EXPECT_NEAR(TopLeft.y, 250, 1e-9);
    EXPECT_NEAR(Form->Scaler()->Scale(), 0.125, 1e-12);
    // A click without a drag zooms nothing.
    Form->SetInputState(stZoom);
    // A click without a drag leaves the scale as it is and ends the zoom state.
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_NEAR(Form->Scaler()->Scale(), 0.125, 1e-12);
    EXPECT_EQ(Form->inputState(), stNotActive);
}

TEST_F(TViewFormTest, SelectionPolygonSelectsWhatItTouches)
{
    // Polygon input is started first, and the state is then switched to selection by polygon.
    Form->StartInputItem(gsPolygon);
    Form->SetInputState(stSelPolygon);
    ASSERT_EQ(Form->inputState(), stSelPolygon);
    // The corners (50, 50), (350, 50), (350, 150) and, added by the double click, (50, 150)
    // enclose world x 25..175, y 225..275. That area holds A and B but not C.
    for (QPoint p : {QPoint(50, 50), QPoint(350, 50), QPoint(350, 150)})
        QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, p);
    DoubleClick(QPoint(50, 150));
    EXPECT_EQ(Form->inputState(), stNotActive);
    EXPECT_EQ(Form->SelectedIDs(), (std::vector<int>{A, B}));
    EXPECT_EQ(ModelSelection(), (std::vector<int>{A, B}));
}

// ---------------------------------------------------------------------------
// Picture

TEST_F(TViewFormTest, ScreenshotOfAnInputInProgress)
{
    // A drawer with no canvas; the redraw handler lends it the painter for one paint and takes it
    // back afterward.
    TViewDrawer Drawer(nullptr, Form->Scaler());
    int Redraws = 0;
    Form->SetOnRedraw([&](QPainter* Canvas) {
        ++Redraws;
        Drawer.SetCanvas(Canvas);
        Canvas->setPen(QPen(Qt::darkBlue, 2));
        Canvas->setBrush(QColor(200, 220, 255));
        for (int i = 0; i < Model.Count(); ++i) {
            const TGeometry* g = Model.GetElementData(i)->Geometry();
            if (g->Shape() == gsPoint)
                Drawer.DrawPoints(g, ptCircle);
            else
                Drawer.DrawObject(g);
        }
        Drawer.SetCanvas(nullptr);
    });
    // Invalidated so that the next paint calls the handler.
    Form->Invalidate();
    Form->StartInputItem(gsPolygon);
    // Three clicks at world (75, 50), (175, 60) and (165, 150), then the pointer at (180, 330) for
    // the band back to the first point.
    for (QPoint p : {QPoint(150, 500), QPoint(350, 480), QPoint(330, 300)})
        QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseMove(Form, QPoint(180, 330));
    const QImage Shot = Form->grab().toImage();
    // Saved in the test binary directory; the test fails if the file cannot be written.
    ASSERT_TRUE(Shot.save(QStringLiteral(QIR_TEST_BINARY_DIR "/view_form_input.png")));
    EXPECT_GE(Redraws, 1);
    // The band: a not-xor line between the pointer and the first point is
    // dark on the white view.
    const QColor Mid = Shot.pixelColor(165, 415);
    EXPECT_LT(Mid.lightness(), 128);
    // The work area is drawn by the redraw handler.
    EXPECT_EQ(Shot.pixelColor(500, 460), QColor(200, 220, 255));
}

// The view paints its redraw in strips on several threads (one on a
// one-core machine): the picture is the one the handler draws directly,
// pixel for pixel.
TEST_F(TViewFormTest, RedrawInStripsShowsThePictureDrawnDirectly)
{
    TViewDrawer Drawer(nullptr, Form->Scaler());
    int Redraws = 0;
    // One drawing routine serves both as the view's redraw handler and on a plain image, so the
    // two pictures differ only in how the view paints.
    const auto Draw = [&](QPainter* Canvas) {
        ++Redraws;
        Drawer.SetCanvas(Canvas);
        Canvas->setFont(QFont(QStringLiteral("Arial"), 7));
        Canvas->setPen(QPen(Qt::darkBlue, 0));
        Canvas->setBrush(QBrush(QColor(120, 200, 120), Qt::BDiagPattern));
        // Four hundred cells, twenty to a row: x runs from 10 to 380.5 and y from 8 to 283.5 world
        // units. Each cell holds a quadrilateral, a star and its number.
        for (int i = 0; i < 400; ++i) {
            // A grid of areas, stars and labels over the whole view, many
            // across the rows where strips meet.
            const double x = 10 + (i % 20) * 19.5, y = 8 + (i / 20) * 14.5;
            TGeometry g(gsPolygon, hdRelative);
            for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {9.0, 1.5}, {11.0, 7.0}, {2.0, 9.5}})
                g.Add(x + dx, y + dy, 0, 0);
            Drawer.DrawArea(&g);
            Drawer.DrawPoint({x + 4, y + 12}, ptStar);
            Drawer.DrawLabel({x + 5, y + 5}, QStringLiteral("%1").arg(i), laCenter, i % 5 == 0 ? 300 : 0);
        }
        Drawer.SetCanvas(nullptr);
    };
    Form->SetOnRedraw(Draw);
    Form->Invalidate();
    // The paint is forced now and then waited for, with the guard as the limit.
    Form->repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Redraws >= 1; }, RedrawGuardMs)) << "the view was not redrawn";
    const QRect Area = Form->ViewArea();
    // Cropped to the view area and converted so its pixels compare as RGB32 with the direct image.
    const QImage Shot = Form->grab().toImage().copy(Area).convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(Shot.save(QStringLiteral(QIR_TEST_BINARY_DIR "/view_form_strips.png")));
    QImage Direct(Area.size(), QImage::Format_RGB32);
    // The direct image starts in the palette's base colour.
    Direct.fill(Form->palette().color(QPalette::Base));
    {
        QPainter P(&Direct);
        Draw(&P);
    }
    // Every differing pixel counts; the failure message names the thread count in use.
    int Differ = 0;
    for (int y = 0; y < Direct.height(); ++y)
        for (int x = 0; x < Direct.width(); ++x)
            Differ += Shot.pixel(x, y) != Direct.pixel(x, y);
    EXPECT_EQ(Differ, 0) << TFramePlayer::IdealThreads() << " threads";
    // Something is drawn near the top and the bottom of the view.
    EXPECT_NE(Direct.pixel(Form->Scaler()->ScalePointToView({10, 8})), Form->palette().color(QPalette::Base).rgb());
    // The handler captures this test's locals, so it is removed before they go out of scope.
    Form->SetOnRedraw(nullptr);
}

}  // namespace

namespace {

TEST(TViewFormCursors, AllEightComeFromTheResources)
{
    EnsureApp();
    // Steps through the cursor enumeration as integers from crHandPoint to crCopy, so every value
    // between them is checked. Each must be a 32 by 32 bitmap cursor.
    for (int c = TViewForm::crHandPoint; c <= TViewForm::crCopy; ++c) {
        const QCursor Cursor = TViewForm::ViewCursor(TViewForm::TViewCursor(c));
        EXPECT_EQ(Cursor.shape(), Qt::BitmapCursor) << c;
        EXPECT_EQ(Cursor.pixmap().size(), QSize(32, 32)) << c;
    }
}

TEST_F(TViewFormTest, StatesSetTheirCursors)
{
    // Zoom shows a bitmap cursor, idle shows the arrow and point input the cross.
    Form->SetInputState(stZoom);
    EXPECT_EQ(Form->cursor().shape(), Qt::BitmapCursor);
    QTest::keyClick(Form, Qt::Key_Escape);
    EXPECT_EQ(Form->cursor().shape(), Qt::ArrowCursor);
    Form->StartInputItem(gsPoint);
    EXPECT_EQ(Form->cursor().shape(), Qt::CrossCursor);
}

}  // namespace

namespace {

TEST_F(TViewFormTest, WaitSelectSwallowsOnePress)
{
    Select({A});
    Form->SetInputState(stWaitSelect);
    EXPECT_EQ(Form->cursor().shape(), Qt::BitmapCursor);
    // The click on B's pixel is swallowed: the state ends and A stays the only selected element.
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    EXPECT_EQ(Form->inputState(), stNotActive);
    EXPECT_EQ(Form->SelectedIDs(), std::vector<int>{A});
    Form->SetInputState(stWaitSelect);
    QTest::keyClick(Form, Qt::Key_Escape);
    EXPECT_EQ(Form->inputState(), stNotActive);
}

TEST_F(TViewFormTest, MeasuringEndsOnARepeatedPointAndReportsEachStep)
{
    int Messages = 0;
    Inserted Got;
    // Every activity message must be empty; only their number is checked.
    Form->SetOnActivityMessage([&](const QString& Msg) {
        EXPECT_TRUE(Msg.isEmpty());
        ++Messages;
    });
    // The shape input is set to polyline directly before the measuring state is entered.
    Form->GeoInput()->InputShape(gsPolyline);
    Form->SetOnInsertElement([&](TGeometry* g) {
        ++Got.Calls;
        for (const TGeoPoint p : *g)
            Got.Vertices.push_back({p.x, p.y});
    });
    Form->SetInputState(stMeasureDistance);
    // Entering the measuring state sends one message.
    EXPECT_EQ(Messages, 1);
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(100, 500));
    QTest::mouseMove(Form, QPoint(200, 500));
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 500));
    EXPECT_EQ(Form->inputState(), stMeasureDistance);
    // A second click on (300, 500) ends the measurement with the two world points (50, 50) and
    // (150, 50).
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 500));
    EXPECT_EQ(Form->inputState(), stNotActive);
    EXPECT_EQ(Got.Calls, 1);
    EXPECT_EQ(Got.Vertices, (std::vector<std::pair<double, double>>{{50, 50}, {150, 50}}));
    EXPECT_GE(Messages, 4);
}

}  // namespace

// ---------------------------------------------------------------------------
// Wheel, keys, gestures, snapping, status bar and pop-up menu

namespace {

// The fixture with a redraw handler that paints the elements and counts.
struct DrawnViewFixture : ViewFormFixture {
    int Redraws = 0;
    std::unique_ptr<TViewDrawer> Drawer;

    void SetUp() override
    {
        ViewFormFixture::SetUp();
        // An empty clipboard: a copy of no selection.
        GetObserver().ExecuteDeselectAll();
        GetObserver().ExecuteCopyToClipboard();
        // Ctrl+V and the pop-up menu's Paste are tested against this empty clipboard.
        ASSERT_FALSE(Model.ItemOnClipboard());
        // The drawer outlives each paint and holds the canvas only during one.
        Drawer = std::make_unique<TViewDrawer>(nullptr, Form->Scaler());
        Form->SetOnRedraw([this](QPainter* Canvas) {
            ++Redraws;
            Drawer->SetCanvas(Canvas);
            Canvas->setPen(QPen(Qt::darkBlue, 2));
            Canvas->setBrush(QColor(200, 220, 255));
            for (int i = 0; i < Model.Count(); ++i) {
                const TGeometry* g = Model.GetElementData(i)->Geometry();
                if (g->Shape() == gsPoint)
                    Drawer->DrawPoints(g, ptCircle);
                else
                    Drawer->DrawObject(g);
            }
            Drawer->SetCanvas(nullptr);
        });
        // A first full paint is forced and its events processed, then the count restarts so that
        // tests see only their own redraws.
        Form->Invalidate();
        Form->repaint();
        ProcessEvents();
        Redraws = 0;
    }
    void TearDown() override
    {
        // The redraw handler uses this fixture's drawer, so it is removed before the base teardown
        // destroys the form.
        Form->SetOnRedraw(nullptr);
        ViewFormFixture::TearDown();
    }
    // A vertical angle delta of 120 is one notch; the pixel delta stays empty, so only the angle
    // counts.
    void Wheel(const QPoint& At, QPoint AngleDelta)
    {
        QWheelEvent e(QPointF(At), Form->mapToGlobal(QPointF(At)), QPoint(), AngleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(Form, &e);
    }
    // Sent directly to the form with the primary pointing device; Value carries a zoom amount and
    // Delta a pan offset.
    void Gesture(Qt::NativeGestureType Type, const QPoint& At, double Value = 0, QPointF Delta = QPointF())
    {
        QNativeGestureEvent e(Type, QPointingDevice::primaryPointingDevice(), 2, QPointF(At),
                              QPointF(At), Form->mapToGlobal(QPointF(At)), Value, Delta);
        QApplication::sendEvent(Form, &e);
    }
    // Finds a child label by object name, which is how the status-bar panes are found; returns
    // null if none matches.
    QLabel* Pane(const char* Name) { return Form->findChild<QLabel*>(QLatin1String(Name)); }
    void ClickSwitch(const char* Name) { QTest::mouseClick(Pane(Name), Qt::LeftButton); }
    QRgb ViewPixel(const QPoint& p) { return Form->grab().toImage().pixel(p); }
};

using TViewFormInput = DrawnViewFixture;

TEST_F(TViewFormInput, WheelBurstRedrawsOnceAfterTheDelayAboutThePointer)
{
    const QPoint At(500, 460);  // inside work area C
    const TRPoint Under = Form->Scaler()->ScalePointToWorld(At);
    // One burst however busy the machine: no timer runs between the steps.
    Wheel(At, QPoint(0, 120));
    // Two steps, with no event processing between them.
    Wheel(At, QPoint(0, 120));
    // A precise timer of the delay started before the last step is due no
    // later than the redraw that step asks for, and the event loop runs due
    // timers in the order they are due: the redraw is not painted before it
    // fires, on any machine.
    int RedrawsAtTheDelay = -1;
    // A precise single-shot timer of the redraw delay, started before the last step.
    QTimer Delay;
    Delay.setSingleShot(true);
    Delay.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Delay, &QTimer::timeout, [&] { RedrawsAtTheDelay = Redraws; });
    Delay.start(TViewForm::WheelRedrawDelay);
    Wheel(At, QPoint(0, 120));
    // Three steps in at 0.85 each: 0.5 x 0.614125 = 0.3070625 units per pixel, with the world
    // point under the pointer unchanged.
    EXPECT_NEAR(Form->Scaler()->Scale(), 0.5 * 0.85 * 0.85 * 0.85, 1e-12);
    const TRPoint Now = Form->Scaler()->ScalePointToWorld(At);
    EXPECT_NEAR(Now.x, Under.x, 1e-9);
    EXPECT_NEAR(Now.y, Under.y, 1e-9);
    // Meanwhile the stretched picture shows the zoom: C's corner (200, 120)
    // went from pixel (400, 360) away from the pointer, and C's fill is
    // there, where nothing was before.
    const QPoint Corner = Form->Scaler()->ScalePointToView({200, 120});
    // As the view zooms in about the pointer at (500, 460), the corner at pixel (400, 360) moves
    // away from it, to an x below 350.
    EXPECT_LT(Corner.x(), 350);
    const QImage Preview = Form->grab().toImage();
    EXPECT_EQ(Preview.pixelColor(Corner + QPoint(6, 6)), QColor(200, 220, 255));
    EXPECT_EQ(Redraws, 0);
    // One redraw, not before the delay after the last step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Redraws >= 1; }, RedrawGuardMs)) << "no redraw followed the wheel";
    // The timer saw no redraw yet, so the redraw came no sooner than the delay after the last
    // step.
    EXPECT_EQ(RedrawsAtTheDelay, 0) << "redrawn before the delay after the last wheel step";
    // No further redraw follows.
    PumpPast(TViewForm::WheelRedrawDelay);
    EXPECT_EQ(Redraws, 1);
    const QImage Drawn = Form->grab().toImage();
    EXPECT_EQ(Drawn.pixelColor(Corner + QPoint(6, 6)), QColor(200, 220, 255));
}

TEST_F(TViewFormInput, WheelDeltasAddUpToStepsAndSidewaysScrollsZoomNothing)
{
    const QPoint At(200, 200);
    // Sideways: nothing, and no redraw follows.
    Wheel(At, QPoint(120, 0));
    // A sideways delta changes nothing.
    EXPECT_DOUBLE_EQ(Form->Scaler()->Scale(), 0.5);
    // A touchpad's small deltas: one step per 120.
    Wheel(At, QPoint(0, 40));
    Wheel(At, QPoint(0, 40));
    EXPECT_DOUBLE_EQ(Form->Scaler()->Scale(), 0.5);
    Wheel(At, QPoint(0, 40));
    // The third delta of 40 completes 120, one step in.
    EXPECT_DOUBLE_EQ(Form->Scaler()->Scale(), 0.5 * 0.85);
    // Turning back starts anew; out is 1.15.
    Wheel(At, QPoint(0, 100));
    Wheel(At, QPoint(0, -100));
    EXPECT_DOUBLE_EQ(Form->Scaler()->Scale(), 0.5 * 0.85);
    // -100 and -20 make -120, one step out at 1.15.
    Wheel(At, QPoint(0, -20));
    EXPECT_DOUBLE_EQ(Form->Scaler()->Scale(), 0.5 * 0.85 * 1.15);
    // Two notches at once are two steps.
    Wheel(At, QPoint(0, 240));
    EXPECT_NEAR(Form->Scaler()->Scale(), 0.5 * 0.85 * 1.15 * 0.85 * 0.85, 1e-12);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Redraws >= 1; }, RedrawGuardMs)) << "no redraw followed the wheel";
    // All these steps share one delayed redraw.
    EXPECT_EQ(Redraws, 1);
}

TEST_F(TViewFormInput, PinchZoomsAboutItsCentreAndPanDragsTheView)
{
    const QPoint At(300, 200);
    const TRPoint Under = Form->Scaler()->ScalePointToWorld(At);
    Gesture(Qt::BeginNativeGesture, At);
    Gesture(Qt::ZoomNativeGesture, At, 0.05);   // fingers apart: in
    Gesture(Qt::ZoomNativeGesture, At, 0.001);  // less than a pixel: nothing
    // After both zoom values, only one step in, 0.85, has been taken.
    EXPECT_DOUBLE_EQ(Form->Scaler()->Scale(), 0.5 * 0.85);
    Gesture(Qt::ZoomNativeGesture, At, -0.1);  // together: out
    Gesture(Qt::EndNativeGesture, At);
    // -0.1 is one step out, and the world point under At stays where it was.
    EXPECT_DOUBLE_EQ(Form->Scaler()->Scale(), 0.5 * 0.85 * 1.15);
    const TRPoint Now = Form->Scaler()->ScalePointToWorld(At);
    EXPECT_NEAR(Now.x, Under.x, 1e-9);
    EXPECT_NEAR(Now.y, Under.y, 1e-9);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Redraws >= 1; }, RedrawGuardMs)) << "no redraw followed the pinch";
    EXPECT_EQ(Redraws, 1);

    // A pan in any state: the content follows the fingers, 40 pixels right
    // and 20 down.
    Form->StartInputItem(gsPolyline);
    // Scale is world units per pixel, so shifting the content by one pixel moves the top-left
    // world point by Scale.
    const double Scale = Form->Scaler()->Scale();
    const TRPoint TopLeft = Form->Scaler()->ScalePointToWorld(QPoint(0, 0));
    Gesture(Qt::BeginNativeGesture, At);
    Gesture(Qt::PanNativeGesture, At, 0, QPointF(10, 5));
    // Deltas add up: (10, 5) + (30, 15) = (40, 20) pixels. The top-left's world x falls by 40 x
    // Scale and its world y rises by 20 x Scale.
    Gesture(Qt::PanNativeGesture, At, 0, QPointF(30, 15));
    Gesture(Qt::EndNativeGesture, At);
    const TRPoint After = Form->Scaler()->ScalePointToWorld(QPoint(0, 0));
    EXPECT_NEAR(After.x, TopLeft.x - 40 * Scale, 1e-9);
    EXPECT_NEAR(After.y, TopLeft.y + 20 * Scale, 1e-9);
    // The pan leaves shape input running.
    EXPECT_EQ(Form->inputState(), stInputItem);
}

// The key table: each key from the idle view (or the state given), with the
// view zoomed in to 0.25 world units per pixel first.
struct KeyCase {
    // Scale is checked after the key. Drag is compared only when the scale stays 0.25, each of its
    // pixels counting 0.25 world units. Pastes counts paste notifications, and ADeleted tells
    // whether A is gone.
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Mods;
    TViewFormState State;
    double Scale;            // after the key
    QPoint Drag;             // pixels the visible window moved (x right, y up)
    std::string Selection;   // after the key (before: "A")
    bool Copied, Redrawn;
    int Pastes;
    bool ADeleted;
};

struct KeyTable : DrawnViewFixture, ::testing::WithParamInterface<KeyCase> {};

constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

TEST_P(KeyTable, KeyReachesItsCommand)
{
    const KeyCase& c = GetParam();
    int Pastes = 0;
    // A paste counter registered for this case only; because it is kept in Handlers, it ends at
    // TearDown.
    Handlers.push_back(GetObserver().RegisterMethod(omtNotifyPasteFromClipboard, TOnCommandMethod([&] { ++Pastes; })));
    // B cannot be selected, so Ctrl+A selects A and C.
    CanSelect.Hidden.insert(B);
    Select({A});
    // Zoomed from 0.5 to 0.25 so that End's return to the whole world at 0.5 shows as a change.
    Form->Scaler()->Zoom(0.5);
    if (c.State != stNotActive)
        Form->SetInputState(c.State);
    // Events left from the setup are processed, and redraws are counted from here on.
    ProcessEvents();
    Redraws = 0;
    const TRPoint TopLeft = Form->Scaler()->ScalePointToWorld(QPoint(0, 0));
    // No key may move the status bar.
    const QRect Bar = Form->StatusBar()->geometry();

    QTest::keyClick(Form, Qt::Key(c.Key), c.Mods);
    ProcessEvents();

    EXPECT_DOUBLE_EQ(Form->Scaler()->Scale(), c.Scale);
    if (c.Scale == 0.25) {
        const TRPoint Now = Form->Scaler()->ScalePointToWorld(QPoint(0, 0));
        EXPECT_NEAR(Now.x - TopLeft.x, c.Drag.x() * 0.25, 1e-9);
        EXPECT_NEAR(Now.y - TopLeft.y, c.Drag.y() * 0.25, 1e-9);
    }
    std::vector<int> Expected;
    for (char l : c.Selection)
        Expected.push_back(l == 'A' ? A : l == 'B' ? B : C);
    EXPECT_EQ(Form->SelectedIDs(), Expected);
    EXPECT_EQ(Model.ItemOnClipboard(), c.Copied);
    EXPECT_EQ(Redraws > 0, c.Redrawn);
    EXPECT_EQ(Pastes, c.Pastes);
    EXPECT_EQ(Model.GetElementByID(A) == nullptr, c.ADeleted);
    EXPECT_EQ(Form->inputState(), c.State);
    EXPECT_EQ(Form->StatusBar()->geometry(), Bar);
}

// The form is 800 x 622 pixels: a fifth is 160 across and 124 down.
const KeyCase KeyCases[] = {
    {"CtrlCCopies", Qt::Key_C, Ctrl, stNotActive, 0.25, {}, "A", true, false, 0, false},
    // Nothing on the clipboard: the selection stays.
    {"CtrlVPastes", Qt::Key_V, Ctrl, stNotActive, 0.25, {}, "A", false, false, 1, false},
    {"CtrlASelectsAllSelectable", Qt::Key_A, Ctrl, stNotActive, 0.25, {}, "AC", false, false, 0, false},
    {"CtrlCCopiesInAnyState", Qt::Key_C, Ctrl, stPan, 0.25, {}, "A", true, false, 0, false},
    {"COnItsOwnCopiesNothing", Qt::Key_C, Qt::NoModifier, stNotActive, 0.25, {}, "A", false, false, 0, false},
    // Other key codes with the letters' Windows numbers do nothing.
    {"CtrlF7PastesNothing", Qt::Key_F7, Ctrl, stNotActive, 0.25, {}, "A", false, false, 0, false},
    {"CtrlKeypad3CopiesNothing", Qt::Key_3, Ctrl | Keypad, stNotActive, 0.25, {}, "A", false, false, 0, false},
    {"ShiftAlone", Qt::Key_Shift, Qt::ShiftModifier, stNotActive, 0.25, {}, "A", false, false, 0, false},
    {"CtrlAlone", Qt::Key_Control, Ctrl, stNotActive, 0.25, {}, "A", false, false, 0, false},
    {"F5Redraws", Qt::Key_F5, Qt::NoModifier, stNotActive, 0.25, {}, "A", false, true, 0, false},
    {"EndZoomsToTheWorld", Qt::Key_End, Qt::NoModifier, stNotActive, 0.5, {}, "A", false, true, 0, false},
    {"LeftPans", Qt::Key_Left, Qt::NoModifier, stNotActive, 0.25, {-160, 0}, "A", false, true, 0, false},
    {"RightPans", Qt::Key_Right, Qt::NoModifier, stNotActive, 0.25, {160, 0}, "A", false, true, 0, false},
    {"UpPans", Qt::Key_Up, Qt::NoModifier, stNotActive, 0.25, {0, 124}, "A", false, true, 0, false},
    {"DownPans", Qt::Key_Down, Qt::NoModifier, stNotActive, 0.25, {0, -124}, "A", false, true, 0, false},
    {"ArrowsOnlyWhenIdle", Qt::Key_Left, Qt::NoModifier, stPan, 0.25, {}, "A", false, false, 0, false},
    {"KeypadPlusZoomsIn", Qt::Key_Plus, Keypad, stNotActive, 0.25 * 0.75, {}, "A", false, true, 0, false},
    {"KeypadMinusZoomsOut", Qt::Key_Minus, Keypad, stNotActive, 0.25 * 1.25, {}, "A", false, true, 0, false},
    {"PlusOfTheMainKeysZoomsNothing", Qt::Key_Plus, Qt::NoModifier, stNotActive, 0.25, {}, "A", false, false, 0,
     false},
    {"DeleteDeletesTheSelection", Qt::Key_Delete, Qt::NoModifier, stNotActive, 0.25, {}, "", false, true, 0, true},
};

// Keys traced from scale 0.25. An arrow pans by a fifth of the form: 160 pixels or 40 world units
// across, 124 pixels or 31 units down. Keypad plus zooms to 0.25 x 0.75 and keypad minus to 0.25 x
// 1.25. End fits the world again at 0.5. Delete removes A without asking, since the delete
// answerer returns true.
INSTANTIATE_TEST_SUITE_P(TViewForm, KeyTable, ::testing::ValuesIn(KeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.Name); });

TEST_F(TViewFormInput, AltOverOneSelectedPolygonShowsTheVertexCursor)
{
    // Alt held with a single polygon selected shows a bitmap cursor; releasing Alt brings the
    // arrow back.
    Select({C});
    QTest::keyPress(Form, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(Form->cursor().shape(), Qt::BitmapCursor);
    QTest::keyRelease(Form, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(Form->cursor().shape(), Qt::ArrowCursor);
    // Not over a point, nor with Shift held too.
    Select({A});
    QTest::keyPress(Form, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(Form->cursor().shape(), Qt::ArrowCursor);
    QTest::keyRelease(Form, Qt::Key_Alt, Qt::NoModifier);
    Select({C});
    // Shift held together with Alt keeps the arrow.
    QTest::keyPress(Form, Qt::Key_Alt, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(Form->cursor().shape(), Qt::ArrowCursor);
}

// The snap table: switches clicked in the status bar, then a point entered
// (or a polyline whose last point is entered at the pointer).
struct SnapCase {
    // Switches are status-bar pane names, clicked in order. Before points make the input a
    // polyline; with none it is a single point. x and y are the expected last vertex, and Marker
    // asks whether the snap ring shows.
    const char* Name;
    std::vector<const char*> Switches;
    std::vector<QPoint> Before;  // polyline points entered first
    QPoint At;
    double x, y;  // the world point entered
    bool Marker;
};

struct SnapTable : DrawnViewFixture, ::testing::WithParamInterface<SnapCase> {};

TEST_P(SnapTable, EnteredPointSnaps)
{
    const SnapCase& c = GetParam();
    // The background's snap point for every point: (10, 20).
    Form->SetOnGetSnapPoint([](const TRPoint&, TRPoint& Snapped) {
        Snapped = {10, 20};
        return false;
    });
    for (const char* Name : c.Switches)
        ClickSwitch(Name);
    Form->StartInputItem(c.Before.empty() ? gsPoint : gsPolyline);
    std::vector<std::pair<double, double>> Got;
    Form->SetOnInsertElement([&](TGeometry* g) {
        for (const TGeoPoint p : *g)
            Got.push_back({p.x, p.y});
    });
    for (const QPoint& p : c.Before)
        QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, p);
    // The picture before the pointer reaches At, so the marker can be told apart.
    const QImage Reference = Form->grab().toImage();
    // (A move to where the pointer is already reaches no widget.)
    QTest::mouseMove(Form, c.At + QPoint(1, 1));
    QTest::mouseMove(Form, c.At);
    const QImage WithBand = Form->grab().toImage();
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, c.At);
    // A polyline is ended by a right press at the same pixel.
    if (!c.Before.empty())
        QTest::mouseClick(Form, Qt::RightButton, Qt::NoModifier, c.At);
    ASSERT_FALSE(Got.empty());
    // Only the last vertex is compared.
    EXPECT_NEAR(Got.back().first, c.x, 1e-9);
    EXPECT_NEAR(Got.back().second, c.y, 1e-9);
    // The marker: a ring of radius 4 about the snapped point's pixel.
    const QPoint m = Form->Scaler()->ScalePointToView({c.x, c.y});
    if (c.Marker) {
        EXPECT_NE(WithBand.pixel(m + QPoint(4, 0)), Reference.pixel(m + QPoint(4, 0))) << m.x() << "," << m.y();
    }
}

// Pixel (104, 102) is world (52, 249), 4.5 pixels from point A at (50, 250);
// pixel (103, 105) is world (51.5, 247.5).
const SnapCase SnapCases[] = {
    {"NoSnapping", {}, {}, {104, 102}, 52, 249, false},
    {"ToAnElementsPoint", {"pnlSnapItems"}, {}, {104, 102}, 50, 250, true},
    {"NoElementNear", {"pnlSnapItems"}, {}, {700, 50}, 350, 275, false},
    {"ToTheBackground", {"pnlSnapBG"}, {}, {104, 102}, 10, 20, true},
    {"ElementBeatsBackground", {"pnlSnapBG", "pnlSnapItems"}, {}, {104, 102}, 50, 250, true},
    // Work area C's side x = 200 lies 4 pixels left of pixel (404, 460).
    {"ToAnElementsSide", {"pnlSnapItems"}, {}, {404, 460}, 200, 70, true},
    // The grid of 1 m, halves to even.
    {"ToTheGrid", {"pnlSnapGrid"}, {}, {103, 105}, 52, 248, true},
    // Orthogonal after two vertices: the segment from (150, 50) towards
    // (155, 150) is made upright.
    {"OrthogonalAfterTwoVertices", {"pnlSnapOrt"}, {{100, 500}, {300, 500}}, {310, 300}, 150, 150, true},
    {"OrthogonalNotWithOneVertex", {"pnlSnapOrt"}, {{300, 500}}, {310, 300}, 155, 150, false},
    {"OrthogonalBeatsElement", {"pnlSnapItems", "pnlSnapOrt"}, {{100, 200}, {100, 150}}, {104, 102}, 50, 249, true},
    // Far from a right angle the element's point stays.
    {"ElementWhereNoRightAngle", {"pnlSnapItems", "pnlSnapOrt"}, {{0, 198}, {200, 198}}, {104, 102}, 50, 250,
     true},
};

// Worked snaps. Pixel (104, 102) is world (52, 249); A's point (50, 250) is within reach and beats
// the background's (10, 20). ToTheGrid rounds (51.5, 247.5) to (52, 248), both halves going to
// even. OrthogonalAfterTwoVertices keeps x = 150 from the previous vertex, so the pointer's (155,
// 150) becomes (150, 150). OrthogonalBeatsElement keeps the previous x = 50 and the pointer's y =
// 249.
INSTANTIATE_TEST_SUITE_P(TViewForm, SnapTable, ::testing::ValuesIn(SnapCases),
                         [](const ::testing::TestParamInfo<SnapCase>& i) { return std::string(i.param.Name); });

TEST_F(TViewFormInput, SnapSwitchesShowTheirModes)
{
    // With no switch on, the snap set is empty and every pane reads "--".
    EXPECT_TRUE(Form->SnapMode().IsEmpty());
    for (const char* Name : {"pnlSnapItems", "pnlSnapBG", "pnlSnapGrid", "pnlSnapOrt"})
        EXPECT_EQ(Pane(Name)->text(), QStringLiteral("--")) << Name;
    ClickSwitch("pnlSnapOrt");
    ClickSwitch("pnlSnapBG");
    EXPECT_EQ(Pane("pnlSnapOrt")->text(), QStringLiteral("ORT"));
    EXPECT_EQ(Pane("pnlSnapBG")->text(), QStringLiteral("CAD"));
    // The snap set follows the panes, and the orthogonal switch also turns on the shape input's
    // right-angle keeping.
    EXPECT_TRUE(Form->SnapMode() == TSnapModeSet({smOrthogonal, smBackground}));
    EXPECT_TRUE(Form->GeoInput()->KeepOrtho());
    EXPECT_EQ(Pane("pnlSnapGrid")->toolTip(), QStringLiteral("Docka med 1m intervall"));
    ClickSwitch("pnlSnapOrt");
    EXPECT_EQ(Pane("pnlSnapOrt")->text(), QStringLiteral("--"));
    EXPECT_FALSE(Form->GeoInput()->KeepOrtho());
    // A click on the status bar is no click on the view.
    QTest::mouseClick(Form->StatusBar(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(Form->inputState(), stNotActive);
}

TEST_F(TViewFormInput, SnapMarkerDrawnTwiceLeavesThePixels)
{
    ClickSwitch("pnlSnapItems");
    Form->StartInputItem(gsPoint);
    // The pointer first goes far from every element, for the picture without a marker.
    QTest::mouseMove(Form, QPoint(700, 50));
    const QImage Without = Form->grab().toImage();
    // (104, 102) snaps to A at pixel (100, 100) and draws the marker there.
    QTest::mouseMove(Form, QPoint(104, 102));
    const QImage With = Form->grab().toImage();
    const QRect Around(QPoint(90, 86), QPoint(110, 114));
    // The marker is on screen about A, over A's symbol.
    EXPECT_NE(With.copy(Around), Without.copy(Around));
    // Drawn again it is gone, and the pixels are those before.
    QImage Again = With;
    {
        // Drawing the marker twice gives back the same pixels, so each drawing is undone by the
        // next.
        QPainter P(&Again);
        TViewForm::DrawSnapMarker(P, QPoint(100, 100), QPen(Qt::black, 1, Qt::SolidLine));
        TViewForm::DrawSnapMarker(P, QPoint(100, 100), QPen(Qt::black, 1, Qt::SolidLine));
    }
    EXPECT_EQ(Again, With);
    QImage Erased = With;
    {
        QPainter P(&Erased);
        // One more drawing on the screenshot erases the form's marker and leaves the unmarked
        // picture around A.
        TViewForm::DrawSnapMarker(P, QPoint(100, 100), QPen(Qt::black, 1, Qt::SolidLine));
    }
    EXPECT_EQ(Erased.copy(Around), Without.copy(Around));
    // The pointer moved away: the view is as it was.
    QTest::mouseMove(Form, QPoint(700, 50));
    EXPECT_EQ(Form->grab().toImage().copy(Around), Without.copy(Around));
}

TEST_F(TViewFormInput, StatusBarShowsCoordinatesProgressAndScaleBar)
{
    // Pixel (101, 99) is world (50.5, 250.5).
    QTest::mouseMove(Form, QPoint(101, 99));
    QLabel* Coord = Pane("rzPaneCoord");
    const QString Text = FloatToStrDigits(50.5, 2) + QStringLiteral("; ") + FloatToStrDigits(250.5, 2);
    EXPECT_EQ(Coord->text(), Text);
    // The pane is sized to its text plus 30 pixels.
    EXPECT_EQ(Coord->width(), Coord->fontMetrics().horizontalAdvance(Text) + 30);

    auto* Progress = Form->findChild<QProgressBar*>(QStringLiteral("rzPaneProgress"));
    EXPECT_FALSE(Progress->isVisible());
    Form->SetProgress(40, QStringLiteral("Beräknar konturer"));
    EXPECT_TRUE(Progress->isVisible());
    EXPECT_EQ(Progress->value(), 40);
    EXPECT_EQ(Progress->toolTip(), QStringLiteral("Beräknar konturer"));
    // 100 hides the bar, and the empty text does not replace the tooltip.
    Form->SetProgress(100, QString());
    EXPECT_FALSE(Progress->isVisible());
    EXPECT_EQ(Progress->toolTip(), QStringLiteral("Beräknar konturer"));

    // The bar: half the free width in world units, to one digit, in five
    // segments, the odd ones filled.
    Form->DrawScaleBarGlyph();
    QLabel* Bar = Pane("paneScaleBar");
    const QImage Glyph = Bar->pixmap().toImage();
    // D is the status bar's width left over after the coordinate and snap panes and 20 more
    // pixels.
    const int D = Form->StatusBar()->width() - Coord->width() - Form->findChild<QWidget*>(QStringLiteral("rzPaneSnap"))->width() - 20;
    ASSERT_EQ(Glyph.width(), D);
    // Half the free width in world units at 0.5 per pixel, cut to one significant digit. Were D
    // 400, Half would be 100, U 100 and L 100; each of the five segments would be 100 / 5 / 0.5 =
    // 40 pixels, and the bar would start at S = (400 - 200) / 2 = 100, centred.
    const double Half = D * 0.5 * 0.5;
    const double U = std::pow(10.0, std::trunc(std::log10(Half)));
    const double L = std::trunc(Half / U) * U;
    const int Segment = int(std::nearbyint(L / 5 / 0.5));
    const int S = int(std::nearbyint(D - L / 0.5)) / 2;
    const QRgb Window = Form->palette().color(QPalette::Window).rgb();
    const QRgb Dark = Form->palette().color(QPalette::Dark).rgb();
    // Segments 1, 3 and 5 are dark and segment 2 is window-coloured; the ticks at S and S + 2
    // segments are black.
    EXPECT_EQ(Glyph.pixel(S + Segment / 2, 11), Dark);
    EXPECT_EQ(Glyph.pixel(S + Segment + Segment / 2, 11), Window);
    EXPECT_EQ(Glyph.pixel(S + 2 * Segment + Segment / 2, 11), Dark);
    EXPECT_EQ(Glyph.pixel(S + 4 * Segment + Segment / 2, 11), Dark);
    EXPECT_EQ(Glyph.pixel(S + 2 * Segment, 7), qRgb(0, 0, 0));
    EXPECT_EQ(Glyph.pixel(S, 4), qRgb(0, 0, 0));
    EXPECT_EQ(Glyph.pixel(S + Segment / 2, 4), Window);
    // A notice takes its share of the free width: the bar, its length
    // among it, is drawn in what is left.
    Form->SetNotice(QString::fromUtf8("Konturerna kunde inte beräknas"));
    EXPECT_GT(Pane("rzPaneNotice")->width(), 0);
    EXPECT_LE(Bar->pixmap().width(), Bar->width());
    // Clearing the notice gives back the very same glyph.
    Form->SetNotice(QString());
    EXPECT_EQ(Bar->pixmap().toImage(), Glyph);

    // Zoomed in, the bar is drawn anew; too narrow a free width leaves it.
    Form->Zoom(ztZoomIn);
    EXPECT_NE(Bar->pixmap().toImage(), Glyph);
    const QImage Zoomed = Bar->pixmap().toImage();
    // At 240 pixels wide the bar's pixmap stays the zoomed one, while the view takes the whole
    // width.
    Owner->resize(240, 622);
    ProcessEvents();
    EXPECT_EQ(Bar->pixmap().toImage(), Zoomed);
    EXPECT_EQ(Form->Scaler()->View(), QRect(QPoint(0, 0), QPoint(240, 600)));
    // The view keeps at least 200 x 130 pixels.
    Owner->resize(150, 100);
    ProcessEvents();
    EXPECT_EQ(Form->Scaler()->View(), QRect(QPoint(0, 0), QPoint(200, 130)));
}

TEST_F(TViewFormInput, SelectionColourIsChosenAtTheSwatch)
{
    const QColor Before = TViewForm::SelectionColor();
    // The selection colour is class-wide, so the test restores its default at the end.
    EXPECT_EQ(Before, QColor(0, 128, 0));
    QLabel* Swatch = Pane("imgColSelect");
    EXPECT_EQ(Swatch->pixmap().toImage().pixelColor(2, 2), QColor(0, 128, 0));
    // Queued before the click, it runs inside the modal colour dialog's own event loop, picks red
    // and accepts.
    QTimer::singleShot(0, [] {
        auto* Dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        EXPECT_EQ(Dialog->currentColor(), QColor(0, 128, 0));
        Dialog->setCurrentColor(QColor(200, 0, 0));
        Dialog->accept();
    });
    // The click returns only once the dialog is closed.
    QTest::mouseClick(Swatch, Qt::LeftButton);
    EXPECT_EQ(TViewForm::SelectionColor(), QColor(200, 0, 0));
    EXPECT_EQ(Swatch->pixmap().toImage().pixelColor(2, 2), QColor(200, 0, 0));
    TViewForm::SetSelectionColor(Before);
}

TEST_F(TViewFormInput, PopupMenuZoomsAndOffersCopyAsTheModelAllows)
{
    auto* Menu = Form->findChild<QMenu*>(QStringLiteral("popMenu"));
    auto Item = [&](const char* Name) { return Menu->findChild<QAction*>(QLatin1String(Name)); };
    QStringList Captions;
    // Separators are listed as "-", so both the order of items and their grouping are checked.
    for (QAction* a : Menu->actions())
        Captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(Captions, (QStringList{"Zooma In", "Zooma Ut", "Zoom Fönster", "-", "Pan", "-", "Select with polygon",
                                     "Rotate Selection", "-", "Copy", "Paste", "-"}));
    // A right click on empty space while idle opens the menu. With nothing selected and an empty
    // clipboard, Copy and Paste are disabled.
    QTest::mouseClick(Form, Qt::RightButton, Qt::NoModifier, QPoint(700, 50));
    EXPECT_TRUE(Menu->isVisible());
    EXPECT_FALSE(Item("popCopy")->isEnabled());
    EXPECT_FALSE(Item("popPaste")->isEnabled());
    Menu->hide();
    Select({A});
    QTest::mouseClick(Form, Qt::RightButton, Qt::NoModifier, QPoint(700, 50));
    EXPECT_TRUE(Item("popCopy")->isEnabled());
    // Copying A puts an item on the clipboard, which enables Paste.
    Item("popCopy")->trigger();
    Menu->hide();
    EXPECT_TRUE(Model.ItemOnClipboard());
    QTest::mouseClick(Form, Qt::RightButton, Qt::NoModifier, QPoint(700, 50));
    EXPECT_TRUE(Item("popPaste")->isEnabled());
    Menu->hide();

    Item("mnuZoomIn")->trigger();
    // The menu's zoom steps are 0.75 in and 1.25 out.
    EXPECT_DOUBLE_EQ(Form->Scaler()->Scale(), 0.5 * 0.75);
    Item("mnuZoomOut")->trigger();
    EXPECT_DOUBLE_EQ(Form->Scaler()->Scale(), 0.5 * 0.75 * 1.25);
    Item("mnuPan")->trigger();
    EXPECT_EQ(Form->inputState(), stPan);
    Item("mnuRotate")->trigger();
    EXPECT_EQ(Form->inputState(), stRotateSelection);
    Item("popSelPolygon")->trigger();
    EXPECT_EQ(Form->inputState(), stSelPolygon);
    QTest::keyClick(Form, Qt::Key_Escape);

    // A side form's action follows the fixed items until it is removed.
    QAction Own(QStringLiteral("Ny"));
    // An added action goes after the fixed items, and removing it leaves the twelve.
    Form->AddContextAction(&Own);
    EXPECT_EQ(Menu->actions().back(), &Own);
    Form->RemoveContextAction(&Own);
    EXPECT_FALSE(Menu->actions().contains(&Own));
    EXPECT_EQ(Menu->actions().size(), 12);
}

TEST_F(TViewFormInput, ZoomWindowMakesTheWindowTheWorld)
{
    Form->Zoom(ztZoomWindow);
    EXPECT_EQ(Form->inputState(), stInputItem);
    // The two clicks give the corners world (50, 250) and (150, 175), and the world rectangle
    // becomes exactly that window.
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    EXPECT_EQ(Form->inputState(), stNotActive);
    const TRRect& World = Form->Scaler()->World();
    EXPECT_DOUBLE_EQ(World.MinX(), 50);
    EXPECT_DOUBLE_EQ(World.MinY(), 175);
    EXPECT_DOUBLE_EQ(World.MaxX(), 150);
    EXPECT_DOUBLE_EQ(World.MaxY(), 250);
    const TRPoint TopLeft = Form->Scaler()->ScalePointToWorld(QPoint(0, 0));
    EXPECT_NEAR(TopLeft.x, 50, 1e-9);
    EXPECT_NEAR(TopLeft.y, 250, 1e-9);
    // A window without width changes nothing.
    const double Scale = Form->Scaler()->Scale();
    // Corners with equal x make a window of no width, which changes nothing.
    Form->Zoom(ztZoomWindow);
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, QPoint(100, 300));
    EXPECT_DOUBLE_EQ(Form->Scaler()->Scale(), Scale);
    EXPECT_DOUBLE_EQ(Form->Scaler()->World().MinX(), 50);
}

TEST_F(TViewFormInput, ScreenshotWithTheStatusBar)
{
    ClickSwitch("pnlSnapItems");
    ClickSwitch("pnlSnapOrt");
    // The progress bar shows in the status bar in the screenshot.
    Form->SetProgress(40, QStringLiteral("Beräknar konturer"));
    Form->StartInputItem(gsPolyline);
    // These clicks are world (75, 50) and (175, 60).
    for (QPoint p : {QPoint(150, 500), QPoint(350, 480)})
        QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, p);
    // Near the upper side of C, far from a right angle: the point snaps to
    // (240, 120), pixel (480, 360).
    QTest::mouseMove(Form, QPoint(481, 367));
    // The first move, one pixel off, makes this one reach the form, as in the snap table.
    QTest::mouseMove(Form, QPoint(480, 366));
    ProcessEvents();
    const QImage Shot = Owner->grab().toImage();
    ASSERT_TRUE(Shot.save(QStringLiteral(QIR_TEST_BINARY_DIR "/view_form_status.png")));
    // The whole window, view and status bar together, 622 pixels high.
    EXPECT_EQ(Shot.height(), 622);
    // The marker's lowest point lies in C's fill, inverted.
    EXPECT_LT(qGray(Shot.pixel(480, 364)), 128);
    // The coordinate pane shows the pointer's own world point, not the snapped one.
    EXPECT_EQ(Pane("rzPaneCoord")->text(), FloatToStrDigits(240, 2) + QStringLiteral("; ") + FloatToStrDigits(117, 2));
}

}  // namespace

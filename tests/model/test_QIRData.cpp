/*
 * Tests the global model list through the observer: selection, copy and paste, deletion after a
 * yes/no question, cloning, shutdown of a linked list, and adding read elements whose IDs repeat.
 * The ModelList fixture installs a screen drawer, a delete question that records and answers as
 * told, a calculate-all counter and an adder that puts pasted copies into the model. Events
 * records the order of questions, selection changes, deletions and recalculations, so tests can
 * check the sequence the list follows. TearDown drops the handlers, clears selection, clipboard
 * and model, and restores the globals it replaced.
 */
#include "model/QIRData.h"

#include "containers/L_GENList.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/ModelQuestions.h"
#include "model/QIRGlobalVar.h"
#include "foundation/L_Exceptions.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> IDsOf(TIDObjectList* l)
{
    std::vector<int> ids;
    // Reads the IDs by index, keeping the list's order.
    for (int i = 0; i < l->Count(); ++i)
        ids.push_back(l->Items(i));
    return ids;
}

std::vector<int> IDsOf(TElementDataList& l)
{
    // GetElementIDs hands over a new ID list, freed when it leaves this scope.
    const std::unique_ptr<TIDObjectList> ids = l.GetElementIDs();
    return IDsOf(ids.get());
}

// "tag 1 2 3"
std::string Tagged(const char* Tag, const std::vector<int>& IDs)
{
    // For example, "deleted" with {1, 3} gives "deleted 1 3"; an empty list gives just "deleted",
    // as the delete test expects.
    QString s = QString::fromLatin1(Tag);
    for (int id : IDs)
        s += QLatin1Char(' ') + QString::number(id);
    return s.toStdString();
}

// The global model list with a screen view of 800 x 600 pixels over the world
// (0,0)-(100,100) (so 5 pixels are 5/6 world units), a project that counts
// the calculate-all commands, a question that answers as told, and a stand-in
// for the sections that adds pasted elements to the model.
class ModelList : public ::testing::Test {
protected:
    TQIRModelElements& Model = GetModelElements();
    TViewScaler Scaler{QRect(QPoint(0, 0), QPoint(800, 600)), TRRect{0, 0, 100, 100}};
    TViewDrawer Drawer{nullptr, &Scaler};
    int CalculateAll = 0;
    bool Answer = false;
    std::vector<QString> Questions;
    std::vector<std::string> Events;
    // Registrations made in SetUp or by a test; TearDown resets them.
    std::unique_ptr<TObserverMethod> Calc, Adder, Changed;
    // The question that was installed before, returned by SetDeleteQuestion and put back in
    // TearDown.
    TModelQuestion SavedQuestion;

    void SetUp() override
    {
        // IDs restart, so pasted copies get predictable numbers (4, 5 and 6 after 1, 2 and 3).
        ResetElementIDs();
        ScreenDrawer = &Drawer;
        SavedQuestion = SetDeleteQuestion([this](const QString& q) {
            Questions.push_back(q);
            Events.push_back("question");
            // The test sets Answer to decide whether a deletion goes ahead.
            return Answer;
        });
        TObserver& o = GetObserver();
        Calc = o.RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod([this] {
            ++CalculateAll;
            Events.push_back("calculate");
        }));
        // Pasted copies reach the model only through this handler; type 600 is refused so one test
        // can see an untaken copy released.
        Adder = o.RegisterMethod(omtNotifyAddElementData, TOnElementDataMethod([this](TElementData* e) {
            if (e->ElementType() != 600)  // a kind that no section takes
                Model.Add(e);
        }));
    }

    void TearDown() override
    {
        // The logging and adding handlers go first, so the deselect and clipboard calls below
        // neither record events nor add elements.
        Changed.reset();
        Adder.reset();
        GetObserver().ExecuteDeselectAll();
        GetObserver().ExecuteCopyToClipboard();  // with nothing selected: empties the clipboard
        Calc.reset();
        Model.Clear();
        SetDeleteQuestion(SavedQuestion);
        ScreenDrawer = nullptr;
    }

    // Gives e one point, adds it to the model (expecting success) and returns it for later checks.
    TElementData* AddPoint(TElementData* e, double x, double y)
    {
        e->Geometry()->Add(x, y, 0, 0);
        EXPECT_TRUE(Model.Add(e));
        return e;
    }

    void Select(std::vector<int> ids)
    {
        TIDObjectList l(false);
        for (int id : ids)
            l.Add(id);
        // The model decides which of these IDs become the selection.
        GetObserver().ExecuteSetSelection(&l);
    }

    std::vector<int> Selected()
    {
        const std::unique_ptr<TElementDataList> sel = GetObserver().RequestElementsSelected();
        return IDsOf(*sel);
    }

    void LogSelectionChanges()
    {
        Changed = GetObserver().RegisterMethod(omtNotifySelectionChanged, TOnIDListMethod([this](TIDObjectList* l) {
            Events.push_back(Tagged("selection", IDsOf(l)));
        }));
    }
};

TEST_F(ModelList, SetSelectionKeepsTheIDsTheModelHolds)
{
    for (int id : {3, 7, 9})
        AddPoint(new TSourceED(id), id, id);
    LogSelectionChanges();
    Select({7, 99, 3});
    // ID 99 is not in the model and is dropped; the others keep the order they were asked in, and
    // one selection event is sent.
    EXPECT_EQ(Selected(), (std::vector<int>{7, 3}));
    EXPECT_TRUE(Model.ItemsSelected());
    EXPECT_EQ(Events, (std::vector<std::string>{"selection 7 3"}));

    GetObserver().ExecuteDeselectAll();
    EXPECT_FALSE(Model.ItemsSelected());
    EXPECT_TRUE(Selected().empty());
}

TEST_F(ModelList, CopyThenPasteAddsMovedCopiesWithNewIDsOnce)
{
    TElementData* a = AddPoint(new TSourceED(1), 10, 20);
    AddPoint(new TWorkAreaED(2), 30, 40);
    AddPoint(new TMeasurementED(3), 50, 60);
    Select({1, 2, 3});
    GetObserver().ExecuteCopyToClipboard();
    EXPECT_TRUE(Model.ItemOnClipboard());
    EXPECT_FALSE(Model.ItemsSelected());  // copying deselects
    a->Geometry()->SetX(0, 11);           // the copies keep the state at copy time

    GetObserver().NotifyPasteFromClipboard();
    ASSERT_EQ(Model.Count(), 6);
    EXPECT_EQ(Selected(), (std::vector<int>{4, 5, 6}));
    // Each copy is moved by d: +d in x and -d in y, so the source at (10, 20) pastes at (10.833…,
    // 19.166…).
    const double d = 5.0 / 6;
    const struct {
        int ID, Type;
        double x, y;
    } expected[] = {{4, etSource, 10 + d, 20 - d}, {5, etWorkArea, 30 + d, 40 - d}, {6, etMeasurement, 50 + d, 60 - d}};
    for (const auto& e : expected) {
        TElementData* pasted = Model.GetElementByID(e.ID);
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->ElementType(), e.Type);
        EXPECT_DOUBLE_EQ(pasted->Geometry()->X(0), e.x);
        EXPECT_DOUBLE_EQ(pasted->Geometry()->Y(0), e.y);
    }
    // One paste triggers exactly one recalculation and empties the clipboard.
    EXPECT_EQ(CalculateAll, 1);
    EXPECT_FALSE(Model.ItemOnClipboard());

    GetObserver().NotifyPasteFromClipboard();  // a copied set is pasted once
    EXPECT_EQ(Model.Count(), 6);
    EXPECT_EQ(CalculateAll, 1);
}

TEST_F(ModelList, APastedCopyThatNoSectionTakesIsReleased)
{
    AddPoint(new TElementData(600, 1), 1, 1);
    AddPoint(new TSourceED(2), 2, 2);
    Select({1, 2});
    GetObserver().ExecuteCopyToClipboard();
    GetObserver().NotifyPasteFromClipboard();
    EXPECT_EQ(Model.Count(), 3);  // only the source's copy was taken
    // The source's copy has ID 4, so one new ID was spent on the copy that was refused.
    EXPECT_EQ(Selected(), (std::vector<int>{4}));
}

TEST_F(ModelList, DeleteAnsweredNoChangesNothing)
{
    for (int id : {1, 2})
        AddPoint(new TSourceED(id), id, id);
    Select({1, 2});
    std::unique_ptr<TElementDataList> sel = GetObserver().RequestElementsSelected();
    GetObserver().ExecuteDeleteElements(sel.get());
    EXPECT_EQ(Questions, (std::vector<QString>{QStringLiteral("Radera valda poster?")}));
    EXPECT_EQ(Model.Count(), 2);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
    // With the answer no, the caller's list keeps both elements.
    EXPECT_EQ(sel->Count(), 2);
    EXPECT_EQ(CalculateAll, 0);
}

TEST_F(ModelList, DeleteAnsweredYesNotifiesWhileTheElementsLiveThenReleasesThem)
{
    for (int id : {1, 2, 3})
        AddPoint(new TSourceED(id), id, id);
    Select({1, 3});
    Answer = true;
    LogSelectionChanges();
    // Checks that each listed element is still held by the model, at the same address, when the
    // deletion is announced.
    auto Deleted = GetObserver().RegisterMethod(
        omtNotifyElementListDeleted, TOnElementListMethod([this](TElementDataList* l) {
            for (int i = 0; i < l->Count(); ++i) {
                TElementData* e = l->GetElementData(i);
                EXPECT_EQ(Model.GetElementByID(e->ElementId()), e);  // still alive and held
            }
            Events.push_back(Tagged("deleted", IDsOf(*l)));
        }));
    std::unique_ptr<TElementDataList> sel = GetObserver().RequestElementsSelected();
    GetObserver().ExecuteDeleteElements(sel.get());
    // The question comes first, then a selection change with no IDs left, then the deletion
    // notice, then one recalculation.
    EXPECT_EQ(Events, (std::vector<std::string>{"question", "selection", "deleted 1 3", "calculate"}));
    EXPECT_EQ(IDsOf(Model), (std::vector<int>{2}));
    EXPECT_EQ(sel->Count(), 0);  // the caller's list holds no released elements

    // One element, and an empty list, which is still asked about.
    Events.clear();
    // Deleting a single element goes through the same question and notifications.
    GetObserver().ExecuteDeleteElement(Model.GetElementByID(2));
    EXPECT_EQ(Model.Count(), 0);
    TElementDataList none(false);
    // An empty list still produces the question, a selection change, an empty deletion notice and
    // a recalculation.
    GetObserver().ExecuteDeleteElements(&none);
    EXPECT_EQ(Events, (std::vector<std::string>{"question", "selection", "deleted 2", "calculate", "question",
                                                "selection", "deleted", "calculate"}));
}

TEST_F(ModelList, ACloneHasItsOwnCopiesAndNoObserverLink)
{
    auto* area = static_cast<TWorkAreaED*>(AddPoint(new TWorkAreaED(5), 1, 2));
    AddPoint(new TSourceED(8), 3, 4);
    AddPoint(new TMeasurementED(9), 5, 6);
    AddPoint(new TEmployeeED(11), 7, 8);
    AddPoint(new TElementData(etBarrier, 12), 9, 10);
    // Attribute data that is not empty makes the equality and independence checks below
    // meaningful.
    area->Attributes()->Data()->write("\x01\x02", 2);
    // The clone must register no handlers of its own, so the count stays the same.
    const int handlers = GetObserver().MethodCount();

    const std::unique_ptr<TQIRModelElements> clone = Model.Clone();
    EXPECT_EQ(GetObserver().MethodCount(), handlers);
    EXPECT_EQ(IDsOf(*clone), IDsOf(Model));
    TElementData* copy = clone->GetElementByID(5);
    ASSERT_NE(copy, area);
    EXPECT_EQ(copy->ElementType(), etWorkArea);
    EXPECT_TRUE(TAttributesInfo::EqualAttrInfo(copy->Attributes(), area->Attributes()));
    copy->Geometry()->SetX(0, 100);
    copy->Attributes()->Data()->write("\x03", 1);
    EXPECT_EQ(area->Geometry()->X(0), 1);
    // After a write to the copy's data the two differ, so the clone holds its own attribute data.
    EXPECT_FALSE(TAttributesInfo::EqualAttrInfo(copy->Attributes(), area->Attributes()));
    EXPECT_FALSE(clone->ItemsSelected());

    // Typed lists of the clone refer to its elements; copies are owned by the list.
    const auto areas = clone->GetAreas(false);
    ASSERT_EQ(areas->Count(), 1);
    EXPECT_EQ(areas->GetWorkArea(0), copy);
    EXPECT_EQ(IDsOf(*clone->GetBarriers(false)), (std::vector<int>{12}));
    EXPECT_EQ(IDsOf(*clone->GetSources(false)), (std::vector<int>{8}));
    EXPECT_EQ(IDsOf(*clone->GetMeasurements(false)), (std::vector<int>{9}));
    const auto employees = clone->GetEmployees(true);
    ASSERT_EQ(employees->Count(), 1);
    EXPECT_NE(employees->GetEmployee(0), clone->GetElementByID(11));
    EXPECT_EQ(employees->GetEmployee(0)->ElementId(), 11);
}

// A linked list of its own, to see what ShutDown undoes.
struct LinkedList : TQIRModelElements {
    // Built with true and TLinked, the list registers six observer handlers.
    LinkedList() : TQIRModelElements(true, TLinked{}) {}
};

TEST(ModelListShutDown, UnregistersTheSixHandlersOnce)
{
    const int before = GetObserver().MethodCount();
    {
        LinkedList l;
        EXPECT_EQ(GetObserver().MethodCount(), before + 6);
        l.ShutDown();
        EXPECT_EQ(GetObserver().MethodCount(), before);
        EXPECT_FALSE(l.ItemsSelected());
        // A second ShutDown and the later destruction leave the handler count unchanged.
        l.ShutDown();
        EXPECT_EQ(GetObserver().MethodCount(), before);
    }
    EXPECT_EQ(GetObserver().MethodCount(), before);
}

}  // namespace

// An element read with an ID that another element holds gets a fresh ID
// before anyone else sees it, and the user is told which element it was.
TEST(ModelListAddReadElement, ARepeatedIDIsRenumberedWithANote)
{
    ResetElementIDs();
    // Notes are cleared so the single expected note can be counted.
    ProjectReadNotes.clear();
    TQIRModelElements Model(true);
    auto First = std::make_unique<TWorkAreaED>(7);
    First->SetShortName(QStringLiteral("Hall"));
    // Takes ownership of the element and returns where it now lives; "AREAS" and 1 are the section
    // and position the note names.
    TElementData* a = Model.AddReadElement(std::move(First), QStringLiteral("AREAS"), 1);
    EXPECT_EQ(a->ElementId(), 7);
    EXPECT_TRUE(ProjectReadNotes.isEmpty());

    auto Second = std::make_unique<TWorkAreaED>(7);
    Second->SetShortName(QStringLiteral("Verkstad"));
    TElementData* b = Model.AddReadElement(std::move(Second), QStringLiteral("AREAS"), 2);
    // The repeated ID 7 is replaced, while the first element keeps 7 and both can be found by ID.
    EXPECT_NE(b->ElementId(), 7);
    EXPECT_EQ(Model.Count(), 2);
    EXPECT_EQ(Model.GetElementByID(b->ElementId()), b);
    EXPECT_EQ(Model.GetElementByID(7), a);
    ASSERT_EQ(ProjectReadNotes.size(), 1);
    EXPECT_TRUE(ProjectReadNotes[0].contains(QStringLiteral("\"AREAS\", element 2")));
    EXPECT_TRUE(ProjectReadNotes[0].contains(QStringLiteral("Verkstad")));
    EXPECT_TRUE(ProjectReadNotes[0].contains(QStringLiteral("det har nu ID %1").arg(b->ElementId())));
    ProjectReadNotes.clear();

    // A list built with false refuses read elements with EInvalidOpException.
    TQIRModelElements Referring(false);
    EXPECT_THROW(Referring.AddReadElement(std::make_unique<TElementData>(500, 0), QStringLiteral("AREAS"), 1),
                 EInvalidOpException);
}

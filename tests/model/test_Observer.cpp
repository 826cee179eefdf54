/*
 * Tests of TObserver, the hub where handlers register for message types. RegisterMethod returns an
 * owning registration that unregisters itself when freed. Each message goes to the active
 * registrations of its type, newest first, and nothing is sent while the observer itself is
 * inactive. Some types allow exactly one handler and raise ERangeError when two are active.
 * FindMethods and TObserverMethodList mute a group of registrations and later restore their
 * earlier states. Further tests cover registration IDs, refusal of wrong handler shapes, and frees
 * and registrations made during a dispatch.
 */
#include "model/Observer.h"

#include "containers/L_GENList.h"
#include "foundation/L_Exceptions.h"
#include "model/L_ElementDataList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Registration = std::unique_ptr<TObserverMethod>;

// Records the names of the handlers in the order they are called.
struct CallLog {
    std::vector<std::string> Calls;
    // The handler captures this, so the log must outlive every registration that holds it.
    TOnCommandMethod Command(std::string Name)
    {
        return [this, Name] { Calls.push_back(Name); };
    }
};

// One message type that expects exactly one handler: a handler of its shape
// that counts its calls, and the observer operation that sends it.
struct ExactlyOneCase {
    TObserverMethodType Type;
    const char* Message;
    // Builds a fresh handler bound to the given counter, so one case can register two handlers
    // with separate counts.
    std::function<TMethodPointer(int& Calls)> Handler;
    std::function<void(TObserver&)> Send;
};

std::vector<ExactlyOneCase> ExactlyOneCases()
{
    // The counter is captured by reference and must outlive the registration.
    auto Command = [](int& n) -> TMethodPointer { return TOnCommandMethod([&n] { ++n; }); };
    // These pointer values are only compared by the handlers, which checks that the observer
    // passes its argument through unchanged.
    const auto Element = reinterpret_cast<TElementData*>(0x10);
    const auto List = reinterpret_cast<TElementDataList*>(0x20);
    return {
        {omtRequestElementsSelected,
         "TObserver.RequestElementsSelected - Too many registered methods. Only one allowed",
         [](int& n) -> TMethodPointer {
             return TOnRequestElementsMethod([&n] {
                 ++n;
                 return std::make_unique<TElementDataList>(false);
             });
         },
         [](TObserver& o) { o.RequestElementsSelected(); }},
        {omtExecuteCopyToClipboard, "TObserver.ExecuteCopyToClipboard - Too many registered methods. Only one allowed",
         Command, [](TObserver& o) { o.ExecuteCopyToClipboard(); }},
        {omtExecuteDeleteElement, "TObserver.ExecuteDeleteElement - Too many registered methods. Only one allowed",
         [Element](int& n) -> TMethodPointer {
             // Counts a call only when the observer hands over the very pointer it was given.
             return TOnElementDataMethod([&n, Element](TElementData* e) { n += e == Element; });
         },
         [Element](TObserver& o) { o.ExecuteDeleteElement(Element); }},
        {omtExecuteDeleteElementList, "TObserver.ExecuteDeleteElements - Too many registered methods. Only one allowed",
         [List](int& n) -> TMethodPointer {
             return TOnElementListMethod([&n, List](TElementDataList* l) { n += l == List; });
         },
         [List](TObserver& o) { o.ExecuteDeleteElements(List); }},
        {omtExecuteNotifySelectionChanged,
         "TObserver.ExecuteNotifySelectionChanged - Too many registered methods. Only one allowed", Command,
         [](TObserver& o) { o.ExecuteNotifySelectionChanged(); }},
        {omtExecuteShowSelection, "TObserver.ExecuteShowSelection - Too many registered methods. Only one allowed",
         Command, [](TObserver& o) { o.ExecuteShowSelection(); }},
        {omtExecuteCalculateAll, "TObserver.ExecuteCalculateAll - Too many registered methods. Only one allowed",
         Command, [](TObserver& o) { o.ExecuteCalculateAll(); }},
        {omtExecuteCalculateNoiseDose,
         "TObserver.ExecuteCalculateNoiseDose - Too many registered methods. Only one allowed", Command,
         [](TObserver& o) { o.ExecuteCalculateNoiseDose(); }},
        {omtExecuteZoomExtents, "TObserver.ExecuteZoomExtents - Too many registered methods. Only one allowed",
         Command, [](TObserver& o) { o.ExecuteZoomExtents(); }},
    };
}

TEST(TObserver, ExactlyOneTypesCallTheSingleHandlerAndRefuseTwo)
{
    for (const ExactlyOneCase& c : ExactlyOneCases()) {
        SCOPED_TRACE(c.Message);
        TObserver o;
        int first = 0, second = 0;
        c.Send(o);  // no handler: nothing happens

        Registration a = o.RegisterMethod(c.Type, c.Handler(first));
        c.Send(o);
        EXPECT_EQ(first, 1);

        Registration b = o.RegisterMethod(c.Type, c.Handler(second));
        // With two active handlers the send raises before calling either, as the unchanged
        // counters below show.
        try {
            c.Send(o);
            ADD_FAILURE() << "no ERangeError";
        } catch (const ERangeError& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 0);

        // Muting one of the two leaves the other called alone.
        TObserverMethodList muted;
        muted.Add(a.get());
        muted.SetStatus(false);
        c.Send(o);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);
        muted.RestoreStatus();
        EXPECT_TRUE(a->Active());
        EXPECT_THROW(c.Send(o), ERangeError);
    }
}

TEST(TObserver, TheSelectionRequestGivesTheHandlersListOrAnEmptyOne)
{
    TObserver o;
    // Even without a handler the request returns a list, empty, so callers need no null check.
    EXPECT_EQ(o.RequestElementsSelected()->Count(), 0);  // no handler

    TElementDataList* given = nullptr;
    Registration r = o.RegisterMethod(omtRequestElementsSelected, TOnRequestElementsMethod([&] {
        auto l = std::make_unique<TElementDataList>(false);
        given = l.get();
        return l;
    }));
    const std::unique_ptr<TElementDataList> got = o.RequestElementsSelected();
    // The caller receives the handler's own list object.
    EXPECT_EQ(got.get(), given);
    EXPECT_FALSE(got->OwnsContents());

    o.SetActive(false);
    given = nullptr;
    // An inactive observer does not ask the handler and answers with an empty list.
    EXPECT_EQ(o.RequestElementsSelected()->Count(), 0);
    EXPECT_EQ(given, nullptr);
}

TEST(TObserver, MutingTheFoundHandlersForABatch)
{
    TObserver o;
    CallLog log;
    Registration calc = o.RegisterMethod(omtExecuteCalculateAll, log.Command("calc"));
    Registration other = o.RegisterMethod(omtExecuteUpdateStatus, log.Command("status"));

    auto found = o.FindMethods(omtExecuteCalculateAll);
    ASSERT_EQ(found->GetCount(), 1);
    EXPECT_EQ(found->GetMethod(0), calc.get());
    // Once muted, calc is no longer returned by FindMethods, which lists only active
    // registrations.
    found->SetStatus(false);
    EXPECT_TRUE(o.FindMethods(omtExecuteCalculateAll)->GetCount() == 0);
    o.ExecuteCalculateAll();
    o.ExecuteUpdateStatus();
    found->RestoreStatus();
    found->RestoreStatus();  // a second restore changes nothing
    EXPECT_TRUE(calc->Active());
    o.ExecuteCalculateAll();
    // The muted calc is skipped, status runs, and calc runs only after the restore.
    EXPECT_EQ(log.Calls, (std::vector<std::string>{"status", "calc"}));

    // A restore without a status change, and a status change on an empty list.
    calc->SetActive(false);
    TObserverMethodList untouched;
    untouched.Add(calc.get());
    // calc stays inactive, because this list never changed its status and so has nothing to undo.
    untouched.RestoreStatus();
    EXPECT_FALSE(calc->Active());
    TObserverMethodList empty;
    // An empty list accepts both calls.
    empty.SetStatus(true);
    empty.RestoreStatus();
    EXPECT_FALSE(calc->Active());
}

TEST(TObserver, EveryHandlerTypesCallTheNewestRegistrationFirst)
{
    TObserver o;
    std::vector<std::string> calls;
    TIDObjectList ids(false);
    ids.Add(7);
    auto onIDs = [&](std::string name) {
        // Each handler checks that it receives the very list passed to the observer.
        return TOnIDListMethod([&calls, &ids, name](TIDObjectList* l) {
            EXPECT_EQ(l, &ids);
            calls.push_back(name);
        });
    };
    Registration a = o.RegisterMethod(omtNotifySelectionChanged, onIDs("A"));
    Registration b = o.RegisterMethod(omtNotifySelectionChanged, onIDs("B"));
    Registration c = o.RegisterMethod(omtExecuteSetSelection, onIDs("C"));
    Registration s1 = o.RegisterMethod(omtExecuteScaleModel, TOnScaleMethod([&](double f) {
        calls.push_back("S1 " + std::to_string(f));
    }));
    Registration s2 = o.RegisterMethod(omtExecuteScaleModel, TOnScaleMethod([&](double f) {
        calls.push_back("S2 " + std::to_string(f));
    }));
    b->SetActive(false);
    o.NotifySelectionChanged(&ids);
    b->SetActive(true);
    o.NotifySelectionChanged(&ids);
    o.ExecuteScaleModel(2.5);
    // The first send reaches only A, since B is muted. The second reaches B, then A. The scale
    // handlers likewise run S2 before S1, with 2.5 passed on.
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "A", "S2 2.500000", "S1 2.500000"}));

    // Nothing at all is sent while the observer is inactive.
    calls.clear();
    o.SetActive(false);
    o.NotifySelectionChanged(&ids);
    o.ExecuteSetSelection(&ids);
    o.ExecuteScaleModel(1);
    EXPECT_TRUE(calls.empty());
}

TEST(TObserver, CanSelectAsksNewestFirstUntilOneAgrees)
{
    TObserver o;
    EXPECT_FALSE(o.RequestCanSelectItem(5));  // nobody to agree

    std::vector<std::string> asked;
    auto answer = [&](std::string name, bool yes) {
        return TOnRequestCanSelectMethod([&asked, name, yes](int id) {
            EXPECT_EQ(id, 5);
            asked.push_back(name);
            return yes;
        });
    };
    Registration first = o.RegisterMethod(omtRequestCanSelectElement, answer("first", true));
    Registration second = o.RegisterMethod(omtRequestCanSelectElement, answer("second", true));
    Registration third = o.RegisterMethod(omtRequestCanSelectElement, answer("third", false));
    // Asked newest first: third refuses and second agrees, which ends the asking, so first is
    // never asked.
    EXPECT_TRUE(o.RequestCanSelectItem(5));
    EXPECT_EQ(asked, (std::vector<std::string>{"third", "second"}));

    // Freeing second unregisters it. With first muted, only third is left, and its refusal makes
    // the answer false.
    second.reset();
    asked.clear();
    first->SetActive(false);
    EXPECT_FALSE(o.RequestCanSelectItem(5));
    EXPECT_EQ(asked, (std::vector<std::string>{"third"}));

    asked.clear();
    o.SetActive(false);
    EXPECT_TRUE(o.RequestCanSelectItem(5));  // an inactive observer lets everything be selected
    EXPECT_TRUE(asked.empty());
}

TEST(TObserver, SelectionWrappersSendTheSetSelectionCommand)
{
    TObserver o;
    std::vector<std::vector<int>> received;
    Registration set = o.RegisterMethod(omtExecuteSetSelection, TOnIDListMethod([&](TIDObjectList* l) {
        std::vector<int> ids;
        for (int i = 0; i < l->Count(); ++i)
            ids.push_back(l->Items(i));
        received.push_back(ids);
    }));
    int deselectCalls = 0;
    Registration never = o.RegisterMethod(omtExecuteDeselectAll, TOnCommandMethod([&] { ++deselectCalls; }));
    // Selecting one element sends set-selection with a list holding just that ID. Deselecting
    // sends it with an empty list, so the deselect handler is never called.
    o.ExecuteSelectElement(42);
    o.ExecuteDeselectAll();
    EXPECT_EQ(received, (std::vector<std::vector<int>>{{42}, {}}));
    EXPECT_EQ(deselectCalls, 0);

    o.SetActive(false);
    o.ExecuteSelectElement(1);
    o.ExecuteDeselectAll();
    // While the observer is inactive, neither wrapper sends anything.
    EXPECT_EQ(received.size(), 2u);
}

TEST(TObserver, RegistrationsHaveRisingIDsAndUnregisterWhenFreed)
{
    TObserver o;
    CallLog log;
    Registration a = o.RegisterMethod(omtExecuteUpdateStatus, log.Command("a"));
    Registration b = o.RegisterMethod(omtExecuteUpdateStatus, log.Command("b"));
    Registration c = o.RegisterMethod(omtExecuteZoomExtents, log.Command("c"));
    // IDs start at zero for this new observer and rise in registration order across all message
    // types.
    EXPECT_EQ(a->ID(), 0);
    EXPECT_EQ(b->ID(), 1);
    EXPECT_EQ(c->ID(), 2);
    EXPECT_EQ(a->MethoType(), omtExecuteUpdateStatus);
    EXPECT_EQ(a->Observer(), &o);
    EXPECT_EQ(o.MethodCount(), 3);

    b.reset();
    EXPECT_EQ(o.MethodCount(), 2);
    Registration d = o.RegisterMethod(omtExecuteUpdateStatus, log.Command("d"));
    EXPECT_EQ(d->ID(), 3);  // the freed ID is not given out again
    o.ExecuteUpdateStatus();
    // b is gone, and d, the newest, runs before a.
    EXPECT_EQ(log.Calls, (std::vector<std::string>{"d", "a"}));

    // A registration of another registry is not removed by this one.
    TObserver other;
    // Removing a through o drops the count from three to two. d stays, since other does not hold
    // it.
    o.UnregisterMethod(a.get());
    other.UnregisterMethod(d.get());
    EXPECT_EQ(o.MethodCount(), 2);
}

TEST(TObserver, HandlersOfTheWrongShapeAreRefused)
{
    TObserver o;
    // Refused with EInvalidOpException, and nothing registered: a handler whose shape does not
    // match the message type, an empty callable, and a type code outside the known ones.
    EXPECT_THROW(o.RegisterMethod(omtExecuteCalculateAll, TOnScaleMethod([](double) {})), EInvalidOpException);
    EXPECT_THROW(o.RegisterMethod(omtRequestCanSelectElement, TOnElementIDMethod([](int) {})), EInvalidOpException);
    EXPECT_THROW(o.RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod()), EInvalidOpException);
    EXPECT_THROW(o.RegisterMethod(TObserverMethodType(20), TOnCommandMethod([] {})), EInvalidOpException);
    EXPECT_EQ(o.MethodCount(), 0);
}

TEST(TObserver, RegistrationsFreedDuringADispatchAreNeverCalledAgain)
{
    TObserver o;
    std::vector<std::string> calls;
    Registration oldest, middle, newest;
    oldest = o.RegisterMethod(omtExecuteUpdateStatus, TOnCommandMethod([&] { calls.push_back("oldest"); }));
    middle = o.RegisterMethod(omtExecuteUpdateStatus, TOnCommandMethod([&] { calls.push_back("middle"); }));
    // Called first: frees its own registration (and with it the callable it
    // runs in) and the one that would be called next.
    newest = o.RegisterMethod(omtExecuteUpdateStatus, TOnCommandMethod([&, tag = std::string("newest")] {
        newest.reset();
        middle.reset();
        calls.push_back(tag);  // the capture is still alive
    }));
    // Taken before the dispatch, this list holds all three registrations, newest first.
    auto muteList = o.FindMethods(omtExecuteUpdateStatus);
    o.ExecuteUpdateStatus();
    // middle is freed by newest before its turn and is skipped; oldest still runs.
    EXPECT_EQ(calls, (std::vector<std::string>{"newest", "oldest"}));
    EXPECT_EQ(o.MethodCount(), 1);

    // Lists taken before the frees read the freed entries as empty.
    ASSERT_EQ(muteList->GetCount(), 3);
    // SetStatus and RestoreStatus below must cope with the two null entries and act on oldest
    // alone.
    EXPECT_EQ(muteList->GetMethod(0), nullptr);
    EXPECT_EQ(muteList->GetMethod(1), nullptr);
    EXPECT_EQ(muteList->GetMethod(2), oldest.get());
    muteList->SetStatus(false);
    muteList->RestoreStatus();

    calls.clear();
    o.ExecuteUpdateStatus();
    EXPECT_EQ(calls, (std::vector<std::string>{"oldest"}));
}

TEST(TObserver, AHandlerRegisteredDuringADispatchWaitsForTheNextMessage)
{
    TObserver o;
    int late = 0;
    Registration added;
    Registration adder = o.RegisterMethod(omtExecuteUpdateStatus, TOnCommandMethod([&] {
        // Registers only on the first call, so later dispatches do not keep adding handlers.
        if (!added)
            added = o.RegisterMethod(omtExecuteUpdateStatus, TOnCommandMethod([&] { ++late; }));
    }));
    o.ExecuteUpdateStatus();
    // The new registration is not reached during the dispatch that created it.
    EXPECT_EQ(late, 0);
    o.ExecuteUpdateStatus();
    EXPECT_EQ(late, 1);
}

TEST(TObserver, AnExceptionOfAHandlerStopsTheDispatch)
{
    TObserver o;
    int reached = 0;
    Registration older = o.RegisterMethod(omtExecuteUpdateStatus, TOnCommandMethod([&] { ++reached; }));
    Registration thrower = o.RegisterMethod(omtExecuteUpdateStatus, TOnCommandMethod([] {
        throw EInvalidOp(QStringLiteral("boom"));
    }));
    // The newer thrower runs first, and its exception leaves the dispatch before the older handler
    // is reached.
    EXPECT_THROW(o.ExecuteUpdateStatus(), EInvalidOp);
    EXPECT_EQ(reached, 0);
}

TEST(TObserver, RegistrationsMayOutliveTheirObserver)
{
    Registration kept;
    {
        TObserver o;
        kept = o.RegisterMethod(omtExecuteUpdateStatus, TOnCommandMethod([] {}));
    }
    // Destroying the observer detaches its live registrations, which then report no observer.
    EXPECT_EQ(kept->Observer(), nullptr);
    kept.reset();  // must not reach back into the freed observer
}

TEST(TObserver, TheProgramHasOneObserver)
{
    // GetObserver returns the single instance, and that instance starts active.
    EXPECT_EQ(&GetObserver(), &TObserver::GetInstance());
    EXPECT_TRUE(GetObserver().Active());
}

}  // namespace

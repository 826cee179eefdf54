/*
 * Routes each bus operation to the registrations that FindMethods of the registry base returns, in
 * one of three ways: CallEvery calls every active handler of a type, CallOne calls at most one and
 * refuses more, and the two requests apply their own rules. Each dispatch takes a fresh list,
 * newest first, and re-checks every entry just before calling it. A handler freed by an earlier
 * handler of the same dispatch is skipped, and one registered during the dispatch is not reached.
 * The shape taken from the variant is the one RegisterMethod checked against the message type.
 */
#include "model/Observer.h"

#include "containers/L_GENList.h"
#include "foundation/L_Exceptions.h"
#include "model/L_ElementDataList.h"

namespace {

// Raised before any handler runs, and names the operation in the message.
[[noreturn]] void TooManyMethods(const char* Operation)
{
    throw ERangeError(QStringLiteral("TObserver.%1 - Too many registered methods. Only one allowed")
                          .arg(QLatin1String(Operation)));
}

}  // namespace

TObserver::TObserver() = default;

TObserver::~TObserver() = default;

TObserver& TObserver::GetInstance()
{
    // A function-local static, built on the first call; GetObserver only forwards to it.
    static TObserver Instance;
    return Instance;
}

TObserver& GetObserver()
{
    return TObserver::GetInstance();
}

template <typename TShape, typename... TArgs>
void TObserver::CallEvery(TObserverMethodType MethodType, TArgs... Args)
{
    if (!Active())
        return;
    // Found holds weak references only and is freed when the dispatch returns.
    const std::unique_ptr<TObserverMethodList> Found = FindMethods(MethodType);
    // The list is newest first, so with A registered before B, B runs before A.
    for (int i = 0; i < Found->GetCount(); ++i) {
        // Held for the call: a handler may free its own registration.
        if (const std::shared_ptr<TObserverEntry> Entry = Found->LiveEntry(i))
            std::get<TShape>(Entry->Method)(Args...);
    }
}

template <typename TShape, typename... TArgs>
void TObserver::CallOne(TObserverMethodType MethodType, const char* Operation, TArgs... Args)
{
    if (!Active())
        return;
    const std::unique_ptr<TObserverMethodList> Found = FindMethods(MethodType);
    // The count is checked before any call, so with two handlers neither runs. A single listed
    // handler that was freed since listing makes the operation do nothing.
    if (Found->GetCount() > 1)
        TooManyMethods(Operation);
    if (Found->GetCount() == 1) {
        if (const std::shared_ptr<TObserverEntry> Entry = Found->LiveEntry(0))
            std::get<TShape>(Entry->Method)(Args...);
    }
}

void TObserver::NotifyElementDeleted(int AElementID)
{
    CallEvery<TOnElementIDMethod>(omtNotifyElementDeleted, AElementID);
}

void TObserver::NotifyElementListDeleted(TElementDataList* ElmList)
{
    CallEvery<TOnElementListMethod>(omtNotifyElementListDeleted, ElmList);
}

void TObserver::NotifyElementDataModified(TElementData* AElementData)
{
    CallEvery<TOnElementDataMethod>(omtNotifyElementDataModified, AElementData);
}

void TObserver::NotifySelectionChanged(TIDObjectList* AElementIDList)
{
    CallEvery<TOnIDListMethod>(omtNotifySelectionChanged, AElementIDList);
}

void TObserver::NotifyPasteFromClipboard()
{
    CallEvery<TOnCommandMethod>(omtNotifyPasteFromClipboard);
}

void TObserver::NotifyAddElementData(TElementData* AElementData)
{
    CallEvery<TOnElementDataMethod>(omtNotifyAddElementData, AElementData);
}

std::unique_ptr<TElementDataList> TObserver::RequestElementsSelected()
{
    if (Active()) {
        const std::unique_ptr<TObserverMethodList> Found = FindMethods(omtRequestElementsSelected);
        if (Found->GetCount() > 1)
            TooManyMethods("RequestElementsSelected");
        if (Found->GetCount() == 1) {
            if (const std::shared_ptr<TObserverEntry> Entry = Found->LiveEntry(0)) {
                // A handler that returns null is treated like no handler, so the caller still gets
                // a list and never null.
                if (std::unique_ptr<TElementDataList> Result = std::get<TOnRequestElementsMethod>(Entry->Method)())
                    return Result;
            }
        }
    }
    // Reached when the observer is inactive, when there is no handler, or when the result is null.
    return std::make_unique<TElementDataList>(false);
}

bool TObserver::RequestCanSelectItem(int ItemID)
{
    if (!Active())
        return true;
    const std::unique_ptr<TObserverMethodList> Found = FindMethods(omtRequestCanSelectElement);
    for (int i = 0; i < Found->GetCount(); ++i) {
        if (const std::shared_ptr<TObserverEntry> Entry = Found->LiveEntry(i)) {
            // Example: handlers A (newest) answering no and B answering yes; A is asked, then B,
            // and the result is true. Handlers older than B are not asked.
            if (std::get<TOnRequestCanSelectMethod>(Entry->Method)(ItemID))
                return true;
        }
    }
    // While active but with no handler the answer is false, unlike the true given while inactive.
    return false;
}

void TObserver::ExecuteSetSelection(TIDObjectList* AElementIDList)
{
    CallEvery<TOnIDListMethod>(omtExecuteSetSelection, AElementIDList);
}

void TObserver::ExecuteCopyToClipboard()
{
    CallOne<TOnCommandMethod>(omtExecuteCopyToClipboard, "ExecuteCopyToClipboard");
}

void TObserver::ExecuteDeleteElement(TElementData* AElmData)
{
    CallOne<TOnElementDataMethod>(omtExecuteDeleteElement, "ExecuteDeleteElement", AElmData);
}

void TObserver::ExecuteDeleteElements(TElementDataList* ElmList)
{
    CallOne<TOnElementListMethod>(omtExecuteDeleteElementList, "ExecuteDeleteElements", ElmList);
}

void TObserver::ExecuteNotifySelectionChanged()
{
    CallOne<TOnCommandMethod>(omtExecuteNotifySelectionChanged, "ExecuteNotifySelectionChanged");
}

void TObserver::ExecuteShowSelection()
{
    CallOne<TOnCommandMethod>(omtExecuteShowSelection, "ExecuteShowSelection");
}

void TObserver::ExecuteCalculateAll()
{
    CallOne<TOnCommandMethod>(omtExecuteCalculateAll, "ExecuteCalculateAll");
}

void TObserver::ExecuteCalculateNoiseDose()
{
    CallOne<TOnCommandMethod>(omtExecuteCalculateNoiseDose, "ExecuteCalculateNoiseDose");
}

void TObserver::ExecuteZoomExtents()
{
    CallOne<TOnCommandMethod>(omtExecuteZoomExtents, "ExecuteZoomExtents");
}

void TObserver::ExecuteUpdateStatus()
{
    CallEvery<TOnCommandMethod>(omtExecuteUpdateStatus);
}

void TObserver::ExecuteScaleModel(double aScale)
{
    CallEvery<TOnScaleMethod>(omtExecuteScaleModel, aScale);
}

void TObserver::ExecuteSelectElement(int AElementID)
{
    // Checked here too, so that no list is built when nothing would be sent.
    if (!Active())
        return;
    // The list lives on this stack frame, so handlers may read it during the call but must not
    // keep the pointer.
    TIDObjectList IDs(false);
    IDs.Add(AElementID);
    ExecuteSetSelection(&IDs);
}

void TObserver::ExecuteDeselectAll()
{
    if (!Active())
        return;
    TIDObjectList IDs(false);
    // Deselecting sends omtExecuteSetSelection with an empty ID list, not omtExecuteDeselectAll.
    ExecuteSetSelection(&IDs);
}

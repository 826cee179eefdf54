#pragma once
// The process-wide message bus between the model, the project sections, their
// side forms, the drawing view and the main form. Senders call one operation
// per message type and never know who answers:
// - notifications, set-selection, update-status and scale-model reach every
//   active handler of their type, the newest registration first;
// - the can-select request asks the handlers until one agrees;
// - every other command or request expects exactly one handler: none does
//   nothing, two or more raise ERangeError and call none.
// Nothing is sent while the observer is inactive. An exception of a handler
// passes to the sender; the handlers after it are not called.

#include "model/ObserverTypes.h"

#include <memory>

class TObserver : public TObserverAbstract {
public:
    TObserver();
    ~TObserver() override;

    // The one instance of the program, created on first use.
    static TObserver& GetInstance();

    void NotifyElementDeleted(int AElementID);
    void NotifyElementListDeleted(TElementDataList* ElmList);
    void NotifyElementDataModified(TElementData* AElementData);
    void NotifySelectionChanged(TIDObjectList* AElementIDList);
    void NotifyPasteFromClipboard();
    void NotifyAddElementData(TElementData* AElementData);
    // A new non-owning list of the selected elements, which the caller frees:
    // the handler's list, or an empty one without a handler or while the
    // observer is inactive.
    std::unique_ptr<TElementDataList> RequestElementsSelected();
    // True while the observer is inactive; otherwise whether one handler agrees.
    bool RequestCanSelectItem(int ItemID);
    void ExecuteSetSelection(TIDObjectList* AElementIDList);
    void ExecuteCopyToClipboard();
    void ExecuteDeleteElement(TElementData* AElmData);
    void ExecuteDeleteElements(TElementDataList* ElmList);
    void ExecuteNotifySelectionChanged();
    void ExecuteShowSelection();
    void ExecuteCalculateAll();
    void ExecuteCalculateNoiseDose();
    void ExecuteZoomExtents();
    void ExecuteUpdateStatus();
    void ExecuteScaleModel(double aScale);

    // ExecuteSetSelection with the one ID, or with no ID.
    void ExecuteSelectElement(int AElementID);
    void ExecuteDeselectAll();

private:
    template <typename TShape, typename... TArgs>
    void CallEvery(TObserverMethodType MethodType, TArgs... Args);
    template <typename TShape, typename... TArgs>
    void CallOne(TObserverMethodType MethodType, const char* Operation, TArgs... Args);
};

TObserver& GetObserver();

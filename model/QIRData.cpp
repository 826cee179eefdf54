/*
 * Implements the project's element list. The global instance, created on first use by
 * GetModelElements, registers six observer handlers for deleting, selecting, copying and pasting
 * elements; clones are unlinked. A delete asks the user, then deselects, tells the sections to
 * drop their references, removes the elements by ID and recalculates. The clipboard owns copies of
 * the selection. A paste clones them again, offsets them, hands each to the observer so that a
 * section adds it to this list, then selects what was added. ShutDown does its work once, whether
 * it is called explicitly or from the destructor.
 */
#include "model/QIRData.h"

#include "geometry/L_GeoInfo.h"
#include "model/L_ElementData.h"
#include "model/ModelQuestions.h"
#include "model/QIRGlobalVar.h"
#include "foundation/L_Exceptions.h"
#include "foundation/QIRConst.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

// Both drawers are owned elsewhere. nullptr means there is no view yet, or no print under way.
TViewDrawer* ScreenDrawer = nullptr;
TViewDrawer* PrinterDrawer = nullptr;

namespace {

const QString DeleteQuestionText = QStringLiteral("Radera valda poster?");

// Pasted copies lie this many screen pixels right of and below their originals.
constexpr int PasteOffsetPixels = 5;

}  // namespace

TQIRModelElements& GetModelElements()
{
    // Function-local static: built on the first call and destroyed at program exit. The TLinked
    // tag picks the linked constructor.
    static TQIRModelElements Instance(true, TQIRModelElements::TLinked{});
    return Instance;
}

// ---------------------------------------------------------------------------
// Construction

TQIRModelElements::TQIRModelElements(bool bOwnsContents)
    : TElementDataList(bOwnsContents), FClipboard(std::make_unique<TElementDataList>(true))
{
}

// Delegating first creates the clipboard before any handler is registered that could use it.
TQIRModelElements::TQIRModelElements(bool bOwnsContents, TLinked) : TQIRModelElements(bOwnsContents)
{
    FSelection = std::make_unique<TElementDataList>(false);
    TObserver& o = GetObserver();
    FOMDeleteItem = o.RegisterMethod(omtExecuteDeleteElement,
                                     TOnElementDataMethod([this](TElementData* e) { DeleteItem(e); }));
    FOMDeleteItems = o.RegisterMethod(omtExecuteDeleteElementList,
                                      TOnElementListMethod([this](TElementDataList* l) { DeleteItems(l); }));
    FOMSetSelection = o.RegisterMethod(omtExecuteSetSelection,
                                       TOnIDListMethod([this](TIDObjectList* l) { SetSelection(l); }));
    FOMGetSelection = o.RegisterMethod(omtRequestElementsSelected,
                                       TOnRequestElementsMethod([this] { return GetSelection(); }));
    FOMCopyToClipboard = o.RegisterMethod(omtExecuteCopyToClipboard, TOnCommandMethod([this] { CopyToClipboard(); }));
    FOMPasteFromClipboard =
        o.RegisterMethod(omtNotifyPasteFromClipboard, TOnCommandMethod([this] { PasteFromClipboard(); }));
    // Lets ShutDown know that there are registrations and a selection to undo.
    FObserverLinked = true;
}

TQIRModelElements::~TQIRModelElements()
{
    ShutDown();
    FClipboard.reset();
}

void TQIRModelElements::ShutDown()
{
    // Guards the second call, which the destructor makes after an explicit ShutDown.
    if (FShutDown)
        return;
    FShutDown = true;
    if (!FObserverLinked)
        return;
    FObserverLinked = false;
    // Without FSelection, the selection, copy and get handlers do nothing, so a message arriving
    // during teardown finds an empty selection.
    FSelection.reset();
    FOMDeleteItems.reset();
    FOMDeleteItem.reset();
    FOMSetSelection.reset();
    FOMGetSelection.reset();
    FOMCopyToClipboard.reset();
    FOMPasteFromClipboard.reset();
}

// ---------------------------------------------------------------------------
// Copies and typed lists

std::unique_ptr<TQIRModelElements> TQIRModelElements::Clone() const
{
    // The one-argument constructor gives an unlinked list. Clone(false) is applied to each
    // element, and the space is reserved once for Count() entries.
    auto Result = std::make_unique<TQIRModelElements>(true);
    Result->Reserve(Count());
    for (int i = 0; i < Count(); ++i)
        Result->Add(GetElementData(i)->Clone(false).release());
    return Result;
}

TElementData* TQIRModelElements::AddReadElement(std::unique_ptr<TElementData> AElement, const QString& AItemName,
                                                int AIndex)
{
    if (!FOwnsContents)
        throw EInvalidOpException(QStringLiteral("Read elements are added to an owning list only."));
    // Setting ID 0 gives the element a fresh ID, which is read back afterwards for the note.
    if (Exist(AElement->ElementId())) {
        const int OldID = AElement->ElementId();
        AElement->SetElementId(0);
        ProjectReadNotes.append(QStringLiteral("\"%1\", element %2 (%3 \"%4\"): dess ID %5 används av ett annat element; "
                                               "det har nu ID %6.")
                                    .arg(AItemName)
                                    .arg(AIndex)
                                    .arg(ElementTypeName(AElement->ElementType()), AElement->ShortName())
                                    .arg(OldID)
                                    .arg(AElement->ElementId()));
    }
    // The pointer is taken before release() hands ownership to the list.
    TElementData* Result = AElement.get();
    Add(AElement.release());
    return Result;
}

bool TQIRModelElements::ItemOnClipboard() const
{
    return FClipboard && FClipboard->Count() > 0;
}

bool TQIRModelElements::ItemsSelected() const
{
    return FSelection && FSelection->Count() > 0;
}

// With bCopy, Target owns fresh clones; without it, Target refers to Source's own elements and
// must not outlive them.
void TQIRModelElements::AddElements(const TElementDataList& Source, TElementDataList& Target, bool bCopy)
{
    for (int i = 0; i < Source.Count(); ++i) {
        TElementData* e = Source.GetElementData(i);
        if (bCopy)
            Target.Add(e->Clone(false).release());
        else
            Target.Add(e);
    }
}

template <typename TList>
std::unique_ptr<TList> TQIRModelElements::TypedList(int AElementType, bool bCopy) const
{
    // A list of copies owns them: nobody else does.
    auto Result = std::make_unique<TList>(bCopy);
    // The intermediate list of this type is freed on return, and only Result is handed out.
    const std::unique_ptr<TElementDataList> OfType = GetElementsByType(AElementType);
    AddElements(*OfType, *Result, bCopy);
    return Result;
}

std::unique_ptr<TMeasurementList> TQIRModelElements::GetMeasurements(bool bCopy) const
{
    return TypedList<TMeasurementList>(etMeasurement, bCopy);
}

std::unique_ptr<TSourceList> TQIRModelElements::GetSources(bool bCopy) const
{
    return TypedList<TSourceList>(etSource, bCopy);
}

std::unique_ptr<TWorkAreaList> TQIRModelElements::GetAreas(bool bCopy) const
{
    return TypedList<TWorkAreaList>(etWorkArea, bCopy);
}

std::unique_ptr<TEmployeeList> TQIRModelElements::GetEmployees(bool bCopy) const
{
    return TypedList<TEmployeeList>(etEmployee, bCopy);
}

std::unique_ptr<TElementDataList> TQIRModelElements::GetBarriers(bool bCopy) const
{
    return TypedList<TElementDataList>(etBarrier, bCopy);
}

// ---------------------------------------------------------------------------
// Observer handlers

void TQIRModelElements::DeleteItems(TElementDataList* ElmList)
{
    if (!ElmList)
        return;
    // If the user declines, nothing is deselected, notified or deleted.
    if (!AskDeleteQuestion(DeleteQuestionText))
        return;
    TObserver& o = GetObserver();
    o.ExecuteDeselectAll();
    // The sections and the view drop their references while the elements live.
    o.NotifyElementListDeleted(ElmList);
    // Deleted by ID in the list's order; the caller's list loses them too, so
    // that it never holds released elements.
    const std::unique_ptr<TIDObjectList> IDs = ElmList->GetElementIDs();
    // The IDs are collected first because ElmList shrinks inside the loop. Exist skips IDs that
    // the model no longer holds, such as a repeated ID.
    for (int i = 0; i < IDs->Count(); ++i) {
        const int ID = IDs->Items(i);
        if (!Exist(ID))
            continue;
        // When ElmList is this list, the single Delete below removes the element from both.
        if (ElmList != this)
            ElmList->Delete(ID);
        Delete(ID);
    }
    o.ExecuteCalculateAll();
}

void TQIRModelElements::DeleteItem(TElementData* AElmData)
{
    if (!AElmData)
        return;
    // A non-owning list, so that the element is not freed when One goes out of scope. A single
    // delete goes through the same question and notifications.
    TElementDataList One(false);
    One.Add(AElmData);
    DeleteItems(&One);
}

void TQIRModelElements::SetSelection(TIDObjectList* AElementIDList)
{
    if (!FSelection)
        return;
    // IDs the model does not hold are dropped, and observers hear only the IDs actually selected.
    // Example: [3, 99] with 99 unknown notifies [3].
    FSelection->Clear();
    if (AElementIDList) {
        for (int i = 0; i < AElementIDList->Count(); ++i) {
            TElementData* e = nullptr;
            if (Find(AElementIDList->Items(i), e))
                FSelection->Add(e);
        }
    }
    const std::unique_ptr<TIDObjectList> IDs = FSelection->GetElementIDs();
    GetObserver().NotifySelectionChanged(IDs.get());
}

std::unique_ptr<TElementDataList> TQIRModelElements::GetSelection() const
{
    // An unlinked list still answers with an empty, non-owning list, so callers always get a list.
    if (!FSelection)
        return std::make_unique<TElementDataList>(false);
    return FSelection->Clone(true);
}

void TQIRModelElements::CopyToClipboard()
{
    if (!FSelection)
        return;
    // The previous copies are freed first. The clipboard owns the new copies, independent of later
    // edits to the originals.
    FClipboard->Clear();
    for (int i = 0; i < FSelection->Count(); ++i)
        FClipboard->Add(FSelection->GetElementData(i)->Clone(false).release());
    GetObserver().ExecuteDeselectAll();
}

void TQIRModelElements::PasteFromClipboard()
{
    // With an empty clipboard, even the current selection stays as it is.
    if (FClipboard->Count() == 0)
        return;
    TObserver& o = GetObserver();
    o.ExecuteDeselectAll();
    TIDObjectList IDs(false);
    // Without a screen view there is no pixel to offset by.
    const double d = ScreenDrawer && ScreenDrawer->Scaler()
                         ? ScreenDrawer->Scaler()->ScaleViewDistToWorld(PasteOffsetPixels)
                         : 0.0;
    for (int i = 0; i < FClipboard->Count(); ++i) {
        TElementData* Copy = FClipboard->GetElementData(i)->Clone(true).release();
        // The ID is taken before the notification so that afterwards a lookup shows whether a
        // section added this very object.
        const int ID = Copy->ElementId();
        Copy->Geometry()->Move(d, -d, 0, 0);
        // The section of the copy's kind adds it to this list, which then owns
        // it. A copy that no section took is released rather than lost.
        try {
            o.NotifyAddElementData(Copy);
        } catch (...) {
            // If a section already added the copy, the list owns it; otherwise it is released
            // before the exception goes on.
            if (GetElementByID(ID) != Copy)
                Copy->Release();
            throw;
        }
        if (GetElementByID(ID) != Copy) {
            Copy->Release();
            continue;
        }
        IDs.Add(ID);
    }
    // Only the pasted copies end up selected. The clipboard is emptied afterwards, so each copy is
    // pasted once.
    o.ExecuteSetSelection(&IDs);
    o.ExecuteCalculateAll();
    FClipboard->Clear();
}

/*
 * Default behaviour of the section base classes. TProjectSection stores its active flag and dock
 * site, and picks the drawer for Draw(bool). TElementSection registers five observer handlers in
 * its constructor. Each one calls a virtual method, so the deriving section's override runs when a
 * message arrives; the destructor unregisters all five. Each element section keeps, from the
 * global selection, only the elements of its own types that the model holds, and marks them on the
 * screen drawer.
 */
#include "model/SectionBase.h"

#include "containers/L_GENList.h"
#include "model/L_ElementData.h"
#include "model/L_ElementDataList.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "view/ViewDrawer.h"

// ---------------------------------------------------------------------------
// TProjectSection

void TProjectSection::SetActive(bool Value)
{
    FActive = Value;
}

void TProjectSection::Draw(TViewDrawer* /*ADrawer*/) {}

void TProjectSection::Initialize(QWidget* DockSite)
{
    FDockSite = DockSite;
}

void TProjectSection::Print(TPrintJob* /*APrinter*/) {}

void TProjectSection::GetPrintLegendTexts(QStringList& /*TextList*/) {}

void TProjectSection::Draw(bool bPrinter)
{
    FPrinting = bPrinter;
    // When printing is asked for but no printer drawer is set, the screen drawer is used, yet
    // FPrinting still records true.
    TViewDrawer* Drawer = bPrinter && PrinterDrawer ? PrinterDrawer : ScreenDrawer;
    // Without a drawer (no view yet) there is nothing to draw on.
    if (Drawer)
        Draw(Drawer);
}

// ---------------------------------------------------------------------------
// TElementSection

TElementSection::TElementSection()
    : FTypes(std::make_unique<TIDObjectList>(false)), FSelection(std::make_unique<TElementDataList>(false))
{
    TObserver& o = GetObserver();
    FOnSelectItems = o.RegisterMethod(omtNotifySelectionChanged,
                                      TOnIDListMethod([this](TIDObjectList* l) { SelectItems(l); }));
    FOnDeleteItem = o.RegisterMethod(omtNotifyElementListDeleted,
                                     TOnElementListMethod([this](TElementDataList* l) { DeleteItems(l); }));
    FOnCanSelectItem = o.RegisterMethod(omtRequestCanSelectElement,
                                        TOnRequestCanSelectMethod([this](int id) { return CanSelectItem(id); }));
    FOnEDModified = o.RegisterMethod(omtNotifyElementDataModified,
                                     TOnElementDataMethod([this](TElementData* e) { EDModified(e); }));
    FOnAddItem = o.RegisterMethod(omtNotifyAddElementData,
                                  TOnElementDataMethod([this](TElementData* e) { AddItem(e); }));
}

TElementSection::~TElementSection()
{
    // Runs before any member is destroyed, so no message reaches these handlers once destruction
    // is under way.
    FOnDeleteItem.reset();
    FOnSelectItems.reset();
    FOnEDModified.reset();
    FOnCanSelectItem.reset();
    FOnAddItem.reset();
}

int TElementSection::NrSelected() const
{
    return FSelection->Count();
}

bool TElementSection::HasType(int AElementType) const
{
    return FTypes->IndexOf(AElementType) >= 0;
}

void TElementSection::SelectItems(TIDObjectList* AElementIDList)
{
    // Marks are drawn in not-xor mode: drawing the old ones again removes them.
    if (ScreenDrawer) {
        // The old marks go before FSelection is cleared, because afterwards the old elements are
        // no longer known here.
        for (int i = 0; i < FSelection->Count(); ++i)
            ScreenDrawer->MarkObject(FSelection->GetElementData(i)->Geometry());
    }
    FSelection->Clear();
    // A null list only clears the selection, after its marks are removed above.
    if (!AElementIDList)
        return;
    TQIRModelElements& Model = GetModelElements();
    for (int i = 0; i < AElementIDList->Count(); ++i) {
        TElementData* e = nullptr;
        // IDs the model does not hold, and elements of other sections' types, are skipped.
        if (!Model.Find(AElementIDList->Items(i), e) || !HasType(e->ElementType()))
            continue;
        // Only an element that Add accepted is marked, so a repeated ID is not marked twice, which
        // would remove its mark again.
        if (FSelection->Add(e) && ScreenDrawer)
            ScreenDrawer->MarkObject(e->Geometry());
    }
}

void TElementSection::DeleteItems(TElementDataList* /*AElementList*/)
{
    // An empty ID list removes the marks and clears the selection while the elements still exist.
    TIDObjectList None(false);
    SelectItems(&None);
}

void TElementSection::EDModified(TElementData* AElementData)
{
    // Only a section of the element's type recalculates, so a change outside its types costs
    // nothing here.
    if (AElementData && HasType(AElementData->ElementType()))
        GetObserver().ExecuteCalculateAll();
}

bool TElementSection::CanSelectItem(int AElementID)
{
    // The base ItemsVisible returns false, so a section that does not override it never lets its
    // elements be selected.
    if (!ItemsVisible())
        return false;
    TElementData* e = nullptr;
    return GetModelElements().Find(AElementID, e) && HasType(e->ElementType());
}

bool TElementSection::ItemsVisible()
{
    return false;
}

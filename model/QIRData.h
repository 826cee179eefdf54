#pragma once
// The one list that owns every element of the open project, with the current
// selection and an internal clipboard of copied elements. Sections add the
// elements they read or create; the list is emptied when the project closes.
// Through the observer it deletes elements (after asking the user the delete
// question of model/ModelQuestions.h), sets and
// gives the selection, copies the selection and pastes the copies.
//
// Also the program-wide references to the drawing view form, the screen
// drawer and the drawer of the print being drawn, which the main form and the
// project set.

#include "model/L_ElementDataList.h"
#include "model/Observer.h"

#include <memory>

class TViewDrawer;

class TQIRModelElements : public TElementDataList {
public:
    // An unlinked list: it answers no observer messages and has no selection.
    // Only the global instance (GetModelElements) is linked.
    explicit TQIRModelElements(bool bOwnsContents);
    ~TQIRModelElements() override;

    // Unlinks the list from the observer and frees its selection; once.
    void ShutDown();

    using TElementDataList::Clone;
    // A new owning, unlinked list of copies of every element with the same
    // IDs, in list order.
    std::unique_ptr<TQIRModelElements> Clone() const;

    // Adds an element read from the project file item AItemName (as its
    // AIndex-th element, from 1) to this owning list. An element whose ID the
    // list holds already first gets a fresh ID, so that it is the same element
    // everywhere it is added next, and a line naming it goes to
    // ProjectReadNotes. Returns the element, owned by the list from then on.
    // Raises EInvalidOpException for a list that does not own its elements.
    TElementData* AddReadElement(std::unique_ptr<TElementData> AElement, const QString& AItemName, int AIndex);

    bool ItemOnClipboard() const;
    bool ItemsSelected() const;

    // New lists of the elements of one kind. Without bCopy they refer to the
    // model's own elements; with bCopy they hold (and own) copies with the
    // same IDs.
    std::unique_ptr<TMeasurementList> GetMeasurements(bool bCopy) const;
    std::unique_ptr<TSourceList> GetSources(bool bCopy) const;
    std::unique_ptr<TWorkAreaList> GetAreas(bool bCopy) const;
    std::unique_ptr<TEmployeeList> GetEmployees(bool bCopy) const;
    std::unique_ptr<TElementDataList> GetBarriers(bool bCopy) const;

protected:
    // The linked form: a selection, and the six observer handlers. Only the
    // global instance is made so (and, to test it, a list of a test).
    struct TLinked {};
    TQIRModelElements(bool bOwnsContents, TLinked);

private:
    friend TQIRModelElements& GetModelElements();

    template <typename TList>
    std::unique_ptr<TList> TypedList(int AElementType, bool bCopy) const;
    static void AddElements(const TElementDataList& Source, TElementDataList& Target, bool bCopy);

    // Observer handlers.
    void DeleteItems(TElementDataList* ElmList);
    void DeleteItem(TElementData* AElmData);
    void SetSelection(TIDObjectList* AElementIDList);
    std::unique_ptr<TElementDataList> GetSelection() const;
    void CopyToClipboard();
    void PasteFromClipboard();

    bool FObserverLinked = false;
    bool FShutDown = false;
    std::unique_ptr<TObserverMethod> FOMDeleteItems, FOMDeleteItem, FOMSetSelection, FOMGetSelection,
        FOMCopyToClipboard, FOMPasteFromClipboard;
    std::unique_ptr<TElementDataList> FSelection;  // refers to the selected elements; linked only
    std::unique_ptr<TElementDataList> FClipboard;  // owns the copies
};

// The global model list, created on first use.
TQIRModelElements& GetModelElements();

// Set by the main form (screen drawer) and by the project for the duration of
// one print (printer drawer); owned there.
extern TViewDrawer* ScreenDrawer;
extern TViewDrawer* PrinterDrawer;

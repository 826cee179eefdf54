#pragma once
// The base classes of the project's sections (backgrounds, work areas,
// sources, measurements, employees, contours).
//
// TProjectSection is what every section is to the project: something that
// can be switched active, drawn with a drawer, given the dock site of its side
// form, printed and asked for legend texts. TElementSection adds what a
// section of model elements needs: the element type codes it answers for, its
// share of the selection, five observer registrations bound to its virtual
// operations, and a drawing style.

#include "model/ObserverTypes.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;
class TBrushAndPenAbstract;
class TElementData;
class TElementDataList;
class TIDObjectList;
class TPrintJob;
class TViewDrawer;

class TProjectSection {
public:
    TProjectSection() = default;
    virtual ~TProjectSection() = default;
    TProjectSection(const TProjectSection&) = delete;
    TProjectSection& operator=(const TProjectSection&) = delete;

    bool Active() const { return FActive; }
    // Stores the flag; sections also show or hide their side form and drawing.
    virtual void SetActive(bool Value);
    // Draws the section's content with the drawer; nothing in the base.
    virtual void Draw(TViewDrawer* ADrawer);
    // Stores the dock site; sections also create and dock their side form.
    virtual void Initialize(QWidget* DockSite);
    // Adds the section's pages or tables to the job; nothing in the base.
    virtual void Print(TPrintJob* APrinter);
    // Adds the lines the section wants in the printed legend; nothing in the base.
    virtual void GetPrintLegendTexts(QStringList& TextList);

    // Draws with the printer drawer when bPrinter and one is set, otherwise
    // with the screen drawer; remembers bPrinter until the next call. Sections
    // that override Draw(TViewDrawer*) bring this one back into scope with
    // `using TProjectSection::Draw;`.
    void Draw(bool bPrinter);
    // The kind of the last Draw(bool): true after a print until the next
    // screen drawing.
    bool Printing() const { return FPrinting; }

protected:
    QWidget* FDockSite = nullptr;

private:
    bool FActive = false;
    bool FPrinting = false;
};

// Makes a section's side form of kind TForm on its dock site; the forms
// library installs it.
template <class TForm>
using TSideFormFactory = std::function<std::unique_ptr<TForm>(QWidget* DockSite)>;

// The one factory of side forms of kind TForm; empty until installed.
template <class TForm>
TSideFormFactory<TForm>& SideFormFactory()
{
    static TSideFormFactory<TForm> Factory;
    return Factory;
}

class TElementSection : public TProjectSection {
public:
    // Registers the section's handlers of the element messages; the overrides
    // of the deriving class are the ones called.
    TElementSection();
    // Unregisters them; frees neither the drawing style nor the elements.
    ~TElementSection() override;

    using TProjectSection::Draw;

    int NrSelected() const;

    // The selection changed to the IDs given: removes the old marks, keeps the
    // elements of the section's types that the model holds, marks them.
    virtual void SelectItems(TIDObjectList* AElementIDList);
    // The elements are about to be freed: empties the section's selection.
    // Deriving sections also drop the deleted elements of their types.
    virtual void DeleteItems(TElementDataList* AElementList);
    // An element changed: recalculates when it is one of the section's types.
    virtual void EDModified(TElementData* AElementData);
    // Whether the element may be selected: the section shows its elements and
    // the element, held by the model, is one of its types.
    virtual bool CanSelectItem(int AElementID);
    // An element was made outside the section (a paste): a section of its
    // type adds it to the model, its own list, the view and its side form.
    virtual void AddItem(TElementData* AElementData) = 0;
    virtual bool ItemsVisible();
    // The model was scaled: the section rescales its own display sizes.
    virtual void ModelScaled(double aScale) = 0;

protected:
    bool HasType(int AElementType) const;

    // Replaces the side form in AForm by one made on DockSite through the
    // installed factory. AHandOver gives the new form the settings kept so
    // far; it runs while the old form still stands, so that the section's
    // getters read them there. A form whose widget goes with its dock site
    // lets go of AForm. Returns the new form; nullptr when no factory is
    // installed (the old form stays) or the factory made none (AForm empty).
    template <class TForm>
    static TForm* NewSideForm(std::unique_ptr<TForm>& AForm, QWidget* DockSite,
                              const std::function<void(TForm& Form)>& AHandOver = {})
    {
        const TSideFormFactory<TForm>& Factory = SideFormFactory<TForm>();
        if (!Factory)
            return nullptr;
        std::unique_ptr<TForm> Form = Factory(DockSite);
        if (Form && AHandOver)
            AHandOver(*Form);
        AForm = std::move(Form);
        // Only this form is let go of: the old one, freed above, is not
        // AForm's any more.
        if (TForm* Made = AForm.get())
            QObject::connect(Made->Widget(), &QObject::destroyed, [&AForm, Made] {
                if (AForm.get() == Made)
                    (void)AForm.release();
            });
        return AForm.get();
    }

    std::unique_ptr<TIDObjectList> FTypes;        // element type codes, filled by the deriving class
    std::unique_ptr<TElementDataList> FSelection;  // the selected elements of the section's types
    std::unique_ptr<TObserverMethod> FOnDeleteItem, FOnSelectItems, FOnEDModified, FOnCanSelectItem, FOnAddItem;
    TBrushAndPenAbstract* FBrushAndPen = nullptr;  // set and freed by the deriving class
};

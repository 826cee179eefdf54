#pragma once
// The section of the project's work areas (polygons with a room height and an
// absorption coefficient) and barriers (lines with a height at every vertex).
// It keeps its own lists of these elements (the global model list owns them),
// draws them as outlines in the drawing view, starts the input of new ones,
// and writes and reads them with their display settings as the "AREAS"
// record, which the project file stores as its item "WORKAREAS".
//
// The side form lives in the forms library above this one; the section talks
// to it through TWorkAreaSideForm, made by the factory that the forms library
// installs (SetWorkAreaFormFactory). Without a form the section keeps the
// display settings itself.
//
// "AREAS" (Integer 4 bytes, Boolean 1 byte, little-endian):
//   header "AREAS" v2 | Integer n | n "ELMDATA" work areas
//   | Boolean display | Integer width (1..5) | Integer colour
//   | Integer m | m "ELMDATA" barriers | Integer width (1..5) | Integer colour
//   | end marker
// Version 1 holds the work areas only.

#include "foundation/L_Color.h"
#include "model/L_ElementDataList.h"
#include "model/SectionBase.h"
#include "view/ViewDrawer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class QWidget;
class TGeometry;
class TWorkAreaED;

// What the side form asks of its section.
enum TTerrainActionType { tatInputArea, tatInputBarrier, tatEditGeo, tatSelectArea, tatDisplaySettings };

using TOnTerrainActionProc = std::function<void(TTerrainActionType ActionType, int AIndex)>;

// What the section needs of its side form.
class TWorkAreaSideForm {
public:
    virtual ~TWorkAreaSideForm() = default;

    virtual void Initialize(TOnTerrainActionProc OnTerrainProc) = 0;
    // Empties both grids.
    virtual void ClearAll() = 0;
    // Appends one element as the grid's new last row.
    virtual void AddArea(TWorkAreaED* Area) = 0;
    virtual void AddBarrier(TElementData* Barrier) = 0;
    // Shows a single selected element in its grid.
    virtual void SetSelection(TElementDataList* ASelection) = 0;
    virtual void UpdateControls() = 0;

    // "Visa": work areas and barriers are drawn and can be selected.
    virtual bool AllowDraw() const = 0;
    virtual void SetAllowDraw(bool Value) = 0;
    virtual TColor LineColour() const = 0;
    virtual void SetLineColour(TColor Value) = 0;
    virtual int LineWidth() const = 0;
    virtual void SetLineWidth(int Value) = 0;
    virtual TColor BarrierLineColour() const = 0;
    virtual void SetBarrierLineColour(TColor Value) = 0;
    virtual int BarrierLineWidth() const = 0;
    virtual void SetBarrierLineWidth(int Value) = 0;

    // The form's widget (docked in the section's dock site).
    virtual QWidget* Widget() = 0;
};

// Makes the side form docked into the dock site (filling it, visible).
using TWorkAreaFormFactory = std::function<std::unique_ptr<TWorkAreaSideForm>(QWidget* DockSite)>;
// Installs the factory; the section has no side form while none is installed.
void SetWorkAreaFormFactory(TWorkAreaFormFactory AFactory);

// Outlines without fill in the style's pen colour and width.
class TWorkAreaBrushAndPen : public TBrushAndPenAbstract {
public:
    void SetBrushAndPen(QPainter* ACanvas) override;

    TColor PenColour() const { return FPenCol; }
    void SetPenColour(TColor Value) { FPenCol = Value; }
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int Value) { FPenWidth = Value; }

private:
    TColor FPenCol = clBlack;
    int FPenWidth = 1;
};

class TWorkArea : public TElementSection {
public:
    static constexpr int RecordVersion = 2;
    static constexpr int MinLineWidth = 1;
    static constexpr int MaxLineWidth = 5;
    static constexpr int DefaultLineWidth = 2;
    static constexpr double DefaultBarrierHeight = 2.0;

    TWorkArea();
    // Frees the side form, the lists (never their elements) and the styles.
    ~TWorkArea() override;

    void SetActive(bool Value) override;
    void Draw(TViewDrawer* ADrawer) override;
    using TElementSection::Draw;
    // Creates the side form docked into DockSite (when a factory is installed);
    // the section frees it, so the dock site must outlive the section.
    void Initialize(QWidget* DockSite) override;
    void SelectItems(TIDObjectList* AElementIDList) override;
    // Drops the deleted elements of the section's lists and rebuilds the
    // form's grids from what remains, in list order.
    void DeleteItems(TElementDataList* AElementList) override;
    // A pasted work area or barrier: added to the section, its form and the
    // view's hit tester; elements of other kinds are ignored.
    void AddItem(TElementData* AElementData) override;
    bool ItemsVisible() override { return AllowDraw(); }
    void ModelScaled(double aScale) override;

    // The "AREAS" record.
    void SaveToStream(QIODevice* AStream);
    // Reads an "AREAS" record into the section (and the model list, the side
    // form and the hit tester). True when the header matched, every element
    // was read and the end marker was found. Reading stops at the first
    // element record that cannot be read (what was read before stays); the
    // cause, naming the item and the element, is then in ReadError. A
    // barrier with a vertex whose height the barrier form does not take is
    // left out (the rest is read) and named in ReadError, and the result is
    // false. An element whose ID is taken already gets a fresh ID and a note
    // in ProjectReadNotes. Nothing raises out of it.
    bool ReadFromStream(QIODevice* AStream);
    const QString& ReadError() const { return FReadError; }

    // The side form's callback.
    void DoTerrainAction(TTerrainActionType ActionType, int AIndex);
    // The view's handlers of a finished shape: a new work area (polygon) or
    // barrier (line, height 2.0 at every vertex), selected, then all is
    // calculated.
    void InsertArea(TGeometry* AGeoInfo);
    void InsertBarrier(TGeometry* AGeoInfo);

    TWorkAreaList* AreaList() const { return FAreas.get(); }
    TElementDataList* Barriers() const { return FBarriers.get(); }
    TWorkAreaSideForm* Form() const { return FForm.get(); }

    // The display switch of work areas and barriers alike ("Visa").
    bool AllowDraw() const;
    void SetAllowDraw(bool Value);
    // Line widths are held to 1..5.
    TColor LineColour() const;
    void SetLineColour(TColor Value);
    int LineWidth() const;
    void SetLineWidth(int Value);
    TColor BarrierLineColour() const;
    void SetBarrierLineColour(TColor Value);
    int BarrierLineWidth() const;
    void SetBarrierLineWidth(int Value);

private:
    void AddAreaElement(TElementData* AElement);
    void AddBarrierElement(TElementData* AElement);
    // Into the model list (renumbered when another element holds its ID),
    // then ShowElement.
    void AddElement(TElementData* AElement, bool bArea);
    // Into the section's list, the side form and the view's hit tester.
    void ShowElement(TElementData* AElement, bool bArea);
    // The work areas or barriers of the record; barriers with a height the
    // barrier form does not take are named in ALeftOut and left out.
    bool ReadElements(QIODevice* AStream, bool bAreas, QStringList& ALeftOut);
    bool ReadFail(const QString& ACause);
    void DrawList(TViewDrawer* ADrawer, TElementDataList& AList, TWorkAreaBrushAndPen& AStyle, bool bArea);

    std::unique_ptr<TWorkAreaSideForm> FForm;
    std::unique_ptr<TWorkAreaList> FAreas;
    std::unique_ptr<TElementDataList> FBarriers;
    std::unique_ptr<TWorkAreaBrushAndPen> FAreaBNP;
    std::unique_ptr<TWorkAreaBrushAndPen> FBarrierBNP;
    QString FReadError;

    // The display settings while there is no side form.
    bool FAllowDraw = true;
    TColor FLineColour = clBlack;
    int FLineWidth = DefaultLineWidth;
    TColor FBarrierLineColour = clBlack;
    int FBarrierLineWidth = DefaultLineWidth;
};

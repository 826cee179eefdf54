#pragma once
// What the sections of point elements share: the point sources and the
// measurement points are each a TPointSection, which keeps its own list of
// its elements (the global model list owns them), shows them in its side
// form's grid, draws them and marks the selected ones, starts the input of
// new points in the drawing view, takes pasted blocks of new points, and
// writes and reads the common head of its record. What differs (the element
// type, the record's tag and settings, the form, the symbol and the labels)
// each section gives.
//
// The record of a point section begins (Integer 4 bytes, little-endian):
//   header <tag> v<version> | Integer n | n "ELMDATA" elements
//   | "FLDSTATUS" block | ... the section's own settings ... | end marker

#include "model/FieldStatusList.h"
#include "model/L_ElementDataList.h"
#include "model/SectionBase.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class QWidget;
class TBinaryStreamer;
class TGDIElementDataAbstract;
class TGDIField;
class TGeometry;
class TPrintJob;
class TViewDrawer;
class TViewScaler;

// What a side form of a point section (and the measurements' live monitor)
// asks of its section. The forms never send patDelete or patSelect; only the
// source form sends patRecalc, only the measurements' monitor patMonitor.
enum TPointActionType {
    patInput,
    patDelete,
    patModified,
    patRecalc,
    patSelect,
    patLabels,
    patAddNewItem,
    patStartPaste,
    patEndPaste,
    patTogglePoints,
    patFont,
    patMonitor
};

using TOnPointAction = std::function<void(TPointActionType ActionType, int AIndex)>;

// What a point section needs of its side form besides what its own kind
// of form offers.
class TPointSideForm {
public:
    virtual ~TPointSideForm() = default;

    virtual void ClearAll() = 0;
    // Rebuilds the columns and rewrites every row.
    virtual void RefreshAll() = 0;
    // Appends an element not shown yet (with bNew its row becomes current)
    // or rewrites its row.
    virtual void AddRefreshItem(TElementData* AElement, bool bNew) = 0;
    virtual void RemoveItem(TElementData* AElement) = 0;
    // Shows a single selected element's row.
    virtual void SetSelection(TElementDataList* ASelection) = 0;
    virtual void UpdateControls() = 0;
    // "Visa": the elements are drawn and can be selected.
    virtual bool DrawPoints() const = 0;
    virtual void SetDrawPoints(bool Value) = 0;
    // The form's widget (docked in the section's dock site).
    virtual QWidget* Widget() = 0;
};

class TPointSection : public TElementSection {
public:
    // Frees the field statuses and the list (never its elements); the
    // deriving section frees its form first.
    ~TPointSection() override;

    void SetActive(bool Value) override;
    using TElementSection::Draw;
    // The elements' symbols and labels, then the selection's marks (not
    // while printing).
    void Draw(TViewDrawer* ADrawer) override;
    void SelectItems(TIDObjectList* AElementIDList) override;
    // Deleted elements of the section's type leave the form and the list.
    void DeleteItems(TElementDataList* AElementList) override;
    void EDModified(TElementData* AElementData) override;
    // An element of the section's type: into the section and the model list,
    // the view's hit tester, drawn at once and shown as the form's new
    // current row. Other kinds are ignored.
    void AddItem(TElementData* AElementData) override;
    bool ItemsVisible() override { return AllowDraw(); }

    TFieldStatusList* FieldStatus() const { return FFieldStatus.get(); }
    const QString& ReadError() const { return FReadError; }
    // "Visa".
    bool AllowDraw() const;
    void SetAllowDraw(bool Value);
    bool Pasting() const { return FPasting; }

    // The side form's callback.
    void DoPointAction(TPointActionType ActionType, int AIndex);

protected:
    // AType: the elements' type; ATag: the record's tag; APoints: the
    // section's own list (not owning its elements).
    TPointSection(int AType, const QString& ATag, std::unique_ptr<TElementDataList> APoints);

    // The side form, when there is one.
    virtual TPointSideForm* PointForm() const = 0;
    // The element is of the section's own class (the element reader makes
    // one of every element of the section's type).
    virtual bool OwnKind(TElementData* AElement) const = 0;
    // Hands the section's settings and callback to the form.
    virtual void InitializeForm() = 0;
    // Draws the symbols and labels of ACount elements.
    virtual void DrawPoints(TElementData* const* AElements, int ACount, TViewDrawer* ADrawer) = 0;
    // A new element at (0, 0) with a fresh ID, not in any list yet.
    virtual std::unique_ptr<TElementData> MakePoint() = 0;
    // An element was added to the section's list and the model list.
    virtual void Added(TElementData*) {}
    // A point input in the view was placed as the new element.
    virtual void Placed(TElementData*) {}
    // Takes the form's label choices (patLabels).
    virtual void TakeLabels() = 0;
    // Shows a modified element in the view (patModified): its part of the
    // view is drawn again.
    virtual void ShowModified() { InvalidateView(); }
    // The form's "Visa" was switched (patTogglePoints), after the view was
    // drawn again.
    virtual void PointsToggled() {}

    TElementDataList* Points() const { return FPoints.get(); }
    // One above the highest number of the section's elements.
    int NextNumber() const;
    // A new element from MakePoint, appended to the section and the model
    // list.
    TElementData* NewPoint();

    // The form made for DockSite gets the settings, then every element.
    void FillForm();
    // The view's handler of a finished point: a new element there, selected;
    // the input of the next one starts at once.
    void InsertPoint(TGeometry* AGeoInfo);
    // The form's actions they share.
    void StartInput();
    void AddNewPoint();
    void StartPaste() { FPasting = true; }
    void EndPaste();
    // Takes the element out of the hit tester and enters it again (its
    // position may have changed).
    static void ReEnter(TElementData* AElement);
    static void InvalidateView();
    static TViewScaler* ViewScaler();

    // The table of the section's elements under ATitle, one column per
    // visible field of the grid, each cell's text from ARecord's field by
    // ACellText; with bFitTexts no column is narrower than what it shows.
    void PrintTable(TPrintJob* APrinter, const QString& ATitle, TGDIElementDataAbstract& ARecord,
                    QString (TGDIField::*ACellText)() const, bool bFitTexts);

    // The record's head: header, elements and field statuses.
    void WriteHead(TBinaryStreamer& S, QIODevice* AStream, int AVersion);
    // Reads the header; false (with ReadError) when it is not the section's.
    bool ReadHeader(TBinaryStreamer& S, int& AVersion);
    // Reads the elements of the record into the section (and the model list,
    // the form and the hit tester; with bShowNew each row becomes current in
    // turn). An element ACheck refuses is left out and named in ALeftOut.
    bool ReadPoints(QIODevice* AStream, const QString& ASingular, const QString& APlural, bool bShowNew,
                    const std::function<QString(TElementData*)>& ACheck = {}, QStringList* ALeftOut = nullptr);
    // The form after a record was read: settings, every row, controls.
    void RefreshFormAfterRead();
    bool ReadFail(const QString& ACause);

    const QString FTag;
    std::unique_ptr<TElementDataList> FPoints;
    std::unique_ptr<TFieldStatusList> FFieldStatus;
    bool FPasting = false;
    QString FReadError;
    // The form's "Visa" while there is no side form.
    bool FAllowDraw = true;

private:
    const int FType;
};

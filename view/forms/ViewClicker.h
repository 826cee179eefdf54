#pragma once
// The hit tester of the drawing view: a quad tree of the elements shown, the
// candidates under a click ranked so that points beat lines and lines beat
// areas, window and polygon selection, the drag threshold and the resize
// points of the current element.
//
// The clicker never owns an element (the global model list does). The element
// sections enter each element they show (Add) and take it out before it is
// freed or after its geometry changed (Delete, then Add again); elements of a
// deleted list (the observer's deleted-list notification) are taken out by the
// clicker itself, from the index and from the candidates of the last click.
//
// Whether an element may be hit is asked through the observer
// (RequestCanSelectItem): a hidden section's elements are never candidates.

#include "geometry/L_GenericQuad.h"
#include "model/L_ElementData.h"
#include "model/L_ElementDataList.h"
#include "view/forms/ViewAbstract.h"

#include <QRect>

#include <functional>
#include <memory>

class TGeometry;
class TObserverMethod;
class TViewScaler;

enum TClickState : std::uint8_t { cstNotActive, cstSelecting, cstDeselecting, cstInterrupted };

class TViewClicker : public TViewClickerAbstract {
public:
    using TCandidateList = TGenItemList<TElementData*, std::intptr_t>;

    // Selection radius of a click, in pixels.
    static constexpr int DefaultSelDist = 10;
    // Half the side of the square in which a press does not start a drag.
    static constexpr int MoveThreshold = 10;

    // The scaler (not owned) converts pixels to the world.
    explicit TViewClicker(TViewScaler* AView);
    ~TViewClicker() override;

    // Empties the index and the candidates (a project is opened or created,
    // the model is scaled), then raises OnClear.
    void Clear();
    // The index was emptied: references to the elements it held are stale.
    std::function<void()> OnClear;
    // Forgets the candidates and the current one.
    void ClearSelection();
    // Enters the element with the bounds of its geometry now; an element with
    // the same ID that is in the index already is replaced.
    void Add(TElementData* AElement);
    // Takes the element with that ID out of the index and the candidates; an
    // unknown ID changes nothing.
    void Delete(int AElementID);
    // The element with that ID in the index, or nullptr.
    TElementData* GetElement(int AElementID);
    int Count() const { return FEDL->Count(); }

    bool GetBusy() const override { return FState != cstNotActive; }
    TClickState State() const { return FState; }
    void Click(const QPoint& APoint) override { Click(APoint, DefaultSelDist); }
    void Click(const QPoint& APoint, int SelDist) override;
    // An index left beyond a replaced candidate list counts as none.
    int CurrentElement() const override;
    int NearestElement() override;
    bool ElementClicked() const override;
    bool ResizePointClicked() override;
    int ResizePointNumber() const override { return FResizePntNr; }
    bool ValidMove(int AX, int AY) const override;
    std::unique_ptr<TIDObjectList> GetElementsClicked(const QPoint& APoint) override;
    void ShutDown() override {}

    // The selectable element nearest to APoint within a thirtieth of the
    // view's smaller side; among equal distances the last found. nullptr when
    // none. The candidates are not touched.
    TElementData* FindNearestElement(const QPoint& aPoint);
    // The selectable elements with at least one vertex inside aPoly or on its
    // edge: a new list (ID, element) in candidate order.
    std::unique_ptr<TIDObjectList> GetPolygonSelection(const TGeometry& aPoly);
    // The selectable elements lying wholly inside the world rectangle of the
    // pixel rectangle ARect: a new list (ID, element).
    std::unique_ptr<TIDObjectList> GetWindowSelection(const QRect& ARect);
    // Every element whose bounds meet the world rectangle of ARect, selectable
    // or not; the candidates are not touched.
    std::unique_ptr<TIDObjectList> GetItemsInWindow(const QRect& ARect);

    // The candidates of the last query, best first (read-only view for tests
    // and the view form).
    const TCandidateList& Candidates() const { return *FSelection; }

private:
    static bool CanSelect(int ElementID);
    static bool AnyVertexInside(const TGeometry& AGeo, const TGeometry& APoly);
    void RankCandidates(const TRPoint& P, double r);
    int FirstCandidate();
    int NextCandidate();
    void SetCandidates(std::unique_ptr<TCandidateList> AList);
    void DoDeleteItems(TElementDataList* AList);
    // The current candidate's element; nullptr for none.
    TElementData* CurrentCandidate() const;

    TViewScaler* FView;
    std::unique_ptr<TGenericQuad<TElementData*>> FQuad;
    std::unique_ptr<TElementDataList> FEDL;
    std::unique_ptr<TCandidateList> FSelection;
    int FSelNr = -1;
    QRect FClickRect;
    QPoint FClickPnt;
    int FResizePntNr = 0;
    TClickState FState = cstNotActive;
    std::unique_ptr<TObserverMethod> FOnDeleteItems;
};

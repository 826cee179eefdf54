/*
 * Indexes element bounds in a quad tree next to an ID list of the same elements, and answers a
 * click by taking the elements whose bounds meet a circle around the world point, ranking them by
 * shape-weighted distance and keeping an index into that ranked list as the current candidate.
 * Window and polygon queries fill the candidate list from a rectangle instead and mark the state
 * as selecting while they run. Add and Delete keep the quad tree, the ID list and the current
 * index in step, and the observer's deleted-list notification goes through Delete. Selectability
 * is asked through the observer at each query.
 */
#include "view/forms/ViewClicker.h"

#include "geometry/L_GeoInfo.h"
#include "model/Observer.h"
#include "view/ViewScaler.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Used for the quad tree built at construction and for each one built by Clear.
constexpr int ItemsPerQuad = 32;

std::unique_ptr<TGenericQuad<TElementData*>> NewElementQuad()
{
    return TGenericQuad<TElementData*>::New(false, ItemsPerQuad);
}

// Distance from P to the geometry's outline (its vertex for a point); -1 for
// a geometry without vertices.
double DistanceTo(const TGeometry& AGeo, const TRPoint& P)
{
    double d = -1;
    // The nearest point itself is discarded; only the distance written to d is used.
    AGeo.NearestPoint(GeoPoint(P.x, P.y, 0, 0), d);
    return d;
}

// Resets the clicker's state when a selection query ends, also by an
// exception of a can-select handler.
class TSelectingScope {
public:
    // The destructor sets cstNotActive rather than the state held before, so a nested scope also
    // ends an outer one's busy state.
    explicit TSelectingScope(TClickState& AState) : FState(AState) { FState = cstSelecting; }
    ~TSelectingScope() { FState = cstNotActive; }
    TSelectingScope(const TSelectingScope&) = delete;
    TSelectingScope& operator=(const TSelectingScope&) = delete;

private:
    TClickState& FState;
};

}  // namespace

TViewClicker::TViewClicker(TViewScaler* AView)
    : FView(AView),
      FQuad(NewElementQuad()),
      FEDL(std::make_unique<TElementDataList>(false)),
      FSelection(std::make_unique<TCandidateList>(false))
{
    // The lambda captures this, so the handle must be released before the clicker goes, which the
    // destructor does first.
    FOnDeleteItems = GetObserver().RegisterMethod(
        omtNotifyElementListDeleted, TOnElementListMethod([this](TElementDataList* l) { DoDeleteItems(l); }));
}

// The registration goes first, so that no notification reaches a clicker
// being destroyed.
TViewClicker::~TViewClicker()
{
    FOnDeleteItems.reset();
}

void TViewClicker::Clear()
{
    FQuad = NewElementQuad();
    FEDL = std::make_unique<TElementDataList>(false);
    // Follows the replacement so that FSelNr cannot point into candidates taken from the old tree.
    ClearSelection();
    if (OnClear)
        OnClear();
}

void TViewClicker::ClearSelection()
{
    FSelNr = -1;
    FSelection->Clear();
}

void TViewClicker::Add(TElementData* AElement)
{
    if (!AElement)
        return;
    // Taking out the old entry first keeps an element that is added again, for instance after its
    // geometry moved, from sitting in the quad tree twice or under stale bounds.
    Delete(AElement->ElementId());
    FEDL->Add(AElement);
    FQuad->Add(AElement, AElement->Geometry()->Bounds(), AElement->ElementId());
}

void TViewClicker::Delete(int AElementID)
{
    TElementData* e = FEDL->GetElementByID(AElementID);
    if (!e)
        return;
    FQuad->Remove(e);
    // Walks backwards so that a deletion does not shift entries not yet visited, and moves FSelNr
    // with the list: candidates [a,b,c] with FSelNr 2, deleting a gives index 0 < 2, so FSelNr
    // becomes 1 and still names c.
    for (int i = FSelection->Count() - 1; i >= 0; --i) {
        if (FSelection->Get(i) != e)
            continue;
        FSelection->Delete(i);
        if (i == FSelNr)
            FSelNr = -1;
        else if (i < FSelNr)
            --FSelNr;
    }
    FEDL->Delete(AElementID);
}

TElementData* TViewClicker::GetElement(int AElementID)
{
    return FEDL->GetElementByID(AElementID);
}

bool TViewClicker::CanSelect(int ElementID)
{
    return GetObserver().RequestCanSelectItem(ElementID);
}

bool TViewClicker::AnyVertexInside(const TGeometry& AGeo, const TGeometry& APoly)
{
    for (const TGeoPoint& p : AGeo)
        if (APoly.IsPointInside(p.x, p.y))
            return true;
    return false;
}

void TViewClicker::SetCandidates(std::unique_ptr<TCandidateList> AList)
{
    // A null list becomes an empty one so FSelection is never null; contents ownership is switched
    // off on every list taken.
    FSelection = AList ? std::move(AList) : std::make_unique<TCandidateList>(false);
    FSelection->SetOwnsContents(false);
}

TElementData* TViewClicker::CurrentCandidate() const
{
    // FSelNr can be left beyond the end of a replaced list, so it is range-checked here.
    if (FSelNr < 0 || FSelNr >= FSelection->Count())
        return nullptr;
    return FSelection->Get(FSelNr);
}

void TViewClicker::RankCandidates(const TRPoint& P, double r)
{
    struct TRanked {
        double W;
        TElementData* Element;
        std::intptr_t Data;
    };
    // Weights with r = 1: a point at d 0.5 weighs 0.5, a line at d 0.5 weighs 1 + 1 = 2, a polygon
    // containing P at d 0.5 weighs 1 + 2 = 3 and one not containing it weighs 1 + 4 = 5, so at
    // equal distance points come before lines and lines before areas.
    std::vector<TRanked> Kept;
    Kept.reserve(size_t(FSelection->Count()));
    for (int i = 0; i < FSelection->Count(); ++i) {
        TElementData* e = FSelection->Get(i);
        if (!CanSelect(e->ElementId()))
            continue;
        const TGeometry& G = *e->Geometry();
        const double d = DistanceTo(G, P);
        if (d < 0)
            continue;
        const bool Inside = G.IsPointInside(P.x, P.y);
        // An area is hit from inside only near its border.
        if (!((d <= r || Inside) && d <= 4 * r))
            continue;
        double W;
        switch (G.Shape()) {
        case gsLine:
        case gsPolyline:
            W = r + 2 * d;
            break;
        case gsRectangle:
        case gsPolygon:
            W = Inside ? r + 4 * d : r + 8 * d;
            break;
        default:
            W = d;
            break;
        }
        Kept.push_back({W, e, FSelection->GetData(i)});
    }
    // The stable sort keeps the quad tree's order among equal weights, and each element keeps the
    // data value it had.
    std::stable_sort(Kept.begin(), Kept.end(), [](const TRanked& a, const TRanked& b) { return a.W < b.W; });
    auto Ranked = std::make_unique<TCandidateList>(false);
    Ranked->SetCapacity(int(Kept.size()));
    for (const TRanked& k : Kept)
        Ranked->AddData(k.Element, k.Data);
    SetCandidates(std::move(Ranked));
}

int TViewClicker::FirstCandidate()
{
    FSelNr = -1;
    return NextCandidate();
}

int TViewClicker::NextCandidate()
{
    const int n = FSelection->Count();
    // At the last candidate the index stays and that element is returned again; from an earlier
    // index with no selectable candidate after it, the index becomes -1 and 0 is returned; an
    // empty list also gives 0.
    if (FSelNr < n - 1) {
        do {
            ++FSelNr;
            if (CanSelect(FSelection->Get(FSelNr)->ElementId()))
                return CurrentElement();
        } while (FSelNr < n - 1);
        FSelNr = -1;
    }
    return CurrentElement();
}

void TViewClicker::Click(const QPoint& APoint, int SelDist)
{
    FClickPnt = APoint;
    // A square of side 2*SelDist around the click: click (100,50) with SelDist 10 gives corners
    // (90,40) and (110,60).
    FClickRect = QRect(QPoint(APoint.x() - SelDist, APoint.y() - SelDist),
                       QPoint(APoint.x() + SelDist, APoint.y() + SelDist));
    const TRPoint W = FView->ScalePointToWorld(APoint);
    const double r = FView->ScaleViewDistToWorld(SelDist);
    // The current element is taken from the old list before SetCandidates replaces it.
    TElementData* E = FSelection->Count() > 0 ? CurrentCandidate() : nullptr;
    SetCandidates(FQuad->ItemsInCircle(W, r));
    RankCandidates(W, r);
    if (E) {
        // A click where the current element still is keeps it current.
        FSelNr = FSelection->IndexOf(E);
        if (FSelNr >= 0)
            return;
    }
    FirstCandidate();
}

int TViewClicker::CurrentElement() const
{
    const TElementData* e = CurrentCandidate();
    return e ? e->ElementId() : 0;
}

int TViewClicker::NearestElement()
{
    return FirstCandidate();
}

bool TViewClicker::ElementClicked() const
{
    if (!CurrentCandidate())
        return false;
    // CanSelect is asked again at call time rather than relying on the answers given during
    // ranking.
    for (int i = 0; i < FSelection->Count(); ++i)
        if (CanSelect(FSelection->Get(i)->ElementId()))
            return true;
    return false;
}

bool TViewClicker::ResizePointClicked()
{
    const TElementData* e = CurrentCandidate();
    if (!e)
        return false;
    const TGeometry& G = *e->Geometry();
    int i = 0;
    for (; i < G.Count(); ++i) {
        // With the square (90,40)-(110,60), a vertex at pixel x 90 to 109 and y 40 to 59 counts.
        const QPoint p = FView->ScalePointToView(G.GetPoint(i).Pos());
        // Left and top edges inclusive, right and bottom exclusive.
        if (FClickRect.left() <= p.x() && p.x() < FClickRect.right() && FClickRect.top() <= p.y() &&
            p.y() < FClickRect.bottom())
            break;
    }
    // Set on a miss too, where it equals the vertex count.
    FResizePntNr = i;
    return i < G.Count();
}

bool TViewClicker::ValidMove(int AX, int AY) const
{
    // True once either axis is more than MoveThreshold pixels from the click: from (100,50),
    // (110,60) is still a press and (111,50) is a move.
    return !(std::abs(AX - FClickPnt.x()) <= MoveThreshold && std::abs(AY - FClickPnt.y()) <= MoveThreshold);
}

std::unique_ptr<TIDObjectList> TViewClicker::GetElementsClicked(const QPoint& APoint)
{
    // FSelNr is not reset here; an index beyond the new list counts as none in CurrentCandidate.
    FSelection->Clear();
    const TRPoint W = FView->ScalePointToWorld(APoint);
    const double r = FView->ScaleViewDistToWorld(DefaultSelDist);
    SetCandidates(FQuad->ItemsInCircle(W, r));
    RankCandidates(W, r);
    auto Result = std::make_unique<TIDObjectList>(false);
    for (int i = 0; i < FSelection->Count(); ++i) {
        const int ID = FSelection->Get(i)->ElementId();
        if (CanSelect(ID))
            Result->Add(ID);
    }
    return Result;
}

TElementData* TViewClicker::FindNearestElement(const QPoint& aPoint)
{
    const QRect& V = FView->View();
    // Integer division: a 600 by 900 pixel view gives a radius of 20 pixels.
    const int m = std::min(V.right() - V.left(), V.bottom() - V.top());
    double R = FView->ScaleViewDistToWorld(m / 30);
    const TRPoint W = FView->ScalePointToWorld(aPoint);
    const auto Found = FQuad->ItemsInCircle(W, R);
    TElementData* Result = nullptr;
    for (int i = 0; i < Found->Count(); ++i) {
        TElementData* e = Found->Get(i);
        if (!CanSelect(e->ElementId()))
            continue;
        const double d = DistanceTo(*e->Geometry(), W);
        if (d >= 0 && d <= R) {
            Result = e;
            // The radius shrinks to each hit, so later elements must be at least as near; "<="
            // lets a later one win a tie.
            R = d;
        }
    }
    return Result;
}

std::unique_ptr<TIDObjectList> TViewClicker::GetPolygonSelection(const TGeometry& aPoly)
{
    auto Result = std::make_unique<TIDObjectList>(false);
    SetCandidates(FQuad->ItemsInRect(aPoly.Bounds()));
    // The scope starts after the candidates are built, so the busy state covers only the CanSelect
    // calls and ends even if one throws.
    TSelectingScope Selecting(FState);
    for (int i = 0; i < FSelection->Count(); ++i) {
        TElementData* e = FSelection->Get(i);
        if (AnyVertexInside(*e->Geometry(), aPoly) && CanSelect(e->ElementId()))
            Result->AddData(e->ElementId(), e);
    }
    return Result;
}

std::unique_ptr<TIDObjectList> TViewClicker::GetWindowSelection(const QRect& ARect)
{
    auto Result = std::make_unique<TIDObjectList>(false);
    TSelectingScope Selecting(FState);
    TRRect W = FView->ScaleRectToWorld(ARect);
    // Normalizing lets a window be dragged in any direction, so that min never exceeds max.
    W.Normalize();
    SetCandidates(FQuad->ItemsInRect(W));
    TGeometry Window(gsPolygon, hdRelative);
    Window.Add(W.MinX(), W.MinY(), 0, NoGroundLevel);
    Window.Add(W.MinX(), W.MaxY(), 0, NoGroundLevel);
    Window.Add(W.MaxX(), W.MaxY(), 0, NoGroundLevel);
    Window.Add(W.MaxX(), W.MinY(), 0, NoGroundLevel);
    for (int i = 0; i < FSelection->Count(); ++i) {
        TElementData* e = FSelection->Get(i);
        if (e->Geometry()->IsInside(Window) && CanSelect(e->ElementId()))
            Result->AddData(e->ElementId(), e);
    }
    return Result;
}

std::unique_ptr<TIDObjectList> TViewClicker::GetItemsInWindow(const QRect& ARect)
{
    TRRect W = FView->ScaleRectToWorld(ARect);
    W.Normalize();
    const auto Found = FQuad->ItemsInRect(W);
    auto Result = std::make_unique<TIDObjectList>(false);
    // Neither CanSelect nor the candidate list is involved here.
    for (int i = 0; i < Found->Count(); ++i)
        Result->AddData(Found->Get(i)->ElementId(), Found->Get(i));
    return Result;
}

void TViewClicker::DoDeleteItems(TElementDataList* AList)
{
    if (!AList)
        return;
    for (int i = 0; i < AList->Count(); ++i)
        Delete(AList->GetElementData(i)->ElementId());
}

/*
 * Runs the drawing view: a widget that turns mouse, wheel, gesture and key input into edits,
 * selections, zooms and pans, keeps the model's drawing in a back buffer, and carries a status bar
 * with coordinates, progress, notice, scale bar and snap switches. Input enters through MouseDown,
 * MouseUp, MouseMove, DoubleClick, KeyDown and KeyUp and goes through HandleEvent to the handler
 * in FEventStates for the current FState; handlers change state through SetInputState, which first
 * cancels an input in progress, or through SetStateDirect. TViewScaler holds the world-to-pixel
 * transform and shares it with the hit tester FClicker, and FSelection keeps the selected IDs that
 * SendSelection hands to the observer. paintEvent redraws the buffer only after Invalidate, then
 * paints the buffer, a pan picture or a stretched wheel preview, and lays the XOR overlay on top.
 */
#include "view/forms/F_Viewer.h"

#include "foundation/L_Strings.h"
#include "foundation/Timer.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementData.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "view/ShapeInput.h"
#include "view/FrameRecording.h"
#include "view/ViewScaler.h"
#include "view/forms/ViewClicker.h"
#include "view/forms/ViewQuestions.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// Starts null; the code below never assigns it.
TViewForm* ViewForm = nullptr;

namespace {

// The texts that AskViewQuestion shows before a move (of one element or several) and before a
// rotation; a refused question leaves the elements as they were.
const QString MoveQuestionText = QStringLiteral("Flytta valda poster?");
const QString RotateQuestionText = QStringLiteral("Rotate selected item(s)?");

// Pixels taken off every side of the first view rectangle.
constexpr int CreateMargin = 5;
// The smallest view rectangle a resize gives the scaler.
constexpr int MinViewWidth = 200;
// resizeEvent gives the scaler at least 200 x 130 pixels even when the widget is smaller, so after
// a resize the scaler never works on a rectangle without extent.
constexpr int MinViewHeight = 130;

// Zoom factors of one wheel step (in, out) and of the zoom commands.
constexpr double WheelZoomIn = 0.85;
// One whole wheel step (WheelStep) zooms about the pointer by 0.85 or 1.15; a factor below 1 zooms
// in.
constexpr double WheelZoomOut = 1.15;
// The menu's zoom commands and the keypad plus and minus keys zoom about the view's centre by this
// pair.
constexpr double CommandZoomIn = 0.75;
constexpr double CommandZoomOut = 1.25;
// The pinch's finger distance, when the platform gives a scale factor only:
// pixels per unit of scale.
constexpr double PinchPixelsPerScale = 100.0;

// CreateStatusBar and UpdateSnapCaptions index these three arrays by the value of each TSnapMode,
// so their order has to follow the values of smItems, smBackground, smGrid and smOrthogonal.
const QString SnapHints[4] = {QStringLiteral("Docka till bakgrund"), QStringLiteral("Docka till bakgrund"),
                              QStringLiteral("Docka med 1m intervall"), QStringLiteral("Docka vinkelrätt")};
// The caption a switch shows while its mode is on; a switch that is off shows two dashes.
const QString SnapCaptions[4] = {QStringLiteral("ITEMS"), QStringLiteral("CAD"), QStringLiteral("INT"),
                                 QStringLiteral("ORT")};
const char* const SnapPanelNames[4] = {"pnlSnapItems", "pnlSnapBG", "pnlSnapGrid", "pnlSnapOrt"};

// One colour for every form of this kind: SelectionColor reads it, SetSelectionColor and the
// colour dialog change it, and each paint brings the swatch up to date through UpdateSwatch.
QColor GSelectionColor(0, 128, 0);

// A pane of the status bar that answers a click.
class TClickPane : public QLabel {
public:
    explicit TClickPane(QWidget* AParent) : QLabel(AParent) {}
    // Called on a left press only; while it is empty a press is still accepted and does nothing.
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* Event) override
    {
        // Accepted before the button is checked, so no press on a pane travels on to the view
        // beneath, whichever button it is.
        Event->accept();
        if (Event->button() == Qt::LeftButton && OnClick)
            OnClick();
    }
};

// The status bar keeps the pointer to itself: presses on it never reach the
// view beneath.
class TStatusStrip : public QWidget {
public:
    explicit TStatusStrip(QWidget* AParent) : QWidget(AParent) {}

protected:
    // An accepted mouse event goes no further up to the parent, so a click on the status bar's
    // free area never starts a selection window or a pan in the view.
    void mousePressEvent(QMouseEvent* Event) override { Event->accept(); }
    void mouseReleaseEvent(QMouseEvent* Event) override { Event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* Event) override { Event->accept(); }
    void mouseMoveEvent(QMouseEvent* Event) override { Event->accept(); }
};

// The cursor pictures and their hot spots.
struct TCursorResource {
    TViewForm::TViewCursor Cursor;
    const char* Name;
    int HotX, HotY;
};
// Searched in order by ViewCursor; the hot spot is the pixel of the picture that lies on the
// pointer's position.
constexpr TCursorResource CursorResources[] = {
    {TViewForm::crHandPoint, "C_HANDPOINT", 12, 2}, {TViewForm::crZoom, "C_ZOOM", 12, 12},
    {TViewForm::crMeasure, "C_MEASURE", 15, 15},    {TViewForm::crHandOpen, "C_HANDOPEN", 16, 16},
    {TViewForm::crHandGrab, "C_HANDGRAB", 16, 16},  {TViewForm::crRotate, "C_ROTATE", 16, 16},
    {TViewForm::crPolyEdit, "C_POLYEDIT", 1, 1},    {TViewForm::crCopy, "C_COPY", 1, 1},
};

// Only a key press of Escape counts; an evKeyUp or a mouse event whose Key happens to hold the
// same value does not.
bool IsEscape(TEvent Event, int Key)
{
    return Event == evKeyDown && Key == Qt::Key_Escape;
}

// Saves the active flags of every calculate-all handler, mutes them, and puts
// the flags back however the scope is left.
class TMutedCalculateAll {
public:
    // The list of calculate-all handlers is owned here; SetStatus(false) mutes them, and the
    // destructor's RestoreStatus puts back the flags saved with the list, also when an exception
    // leaves the scope.
    TMutedCalculateAll() : FMethods(GetObserver().FindMethods(omtExecuteCalculateAll)) { FMethods->SetStatus(false); }
    ~TMutedCalculateAll() { FMethods->RestoreStatus(); }
    // No copies, so the flags are put back exactly once.
    TMutedCalculateAll(const TMutedCalculateAll&) = delete;
    TMutedCalculateAll& operator=(const TMutedCalculateAll&) = delete;

private:
    std::unique_ptr<TObserverMethodList> FMethods;
};

// Pixels of every vertex, moved by AOffset.
QPolygon PixelsOf(const TGeometry& AGeo, const TViewScaler& AScaler, const QPoint& AOffset)
{
    // One pixel per vertex in vertex order, each through ScalePointToView (rounded half to even,
    // held to the int range) and then shifted by AOffset; PaintBand passes no offset, PaintOutline
    // the drag offset.
    QPolygon Result;
    Result.reserve(AGeo.Count());
    for (const TGeoPoint& p : AGeo)
        Result.append(AScaler.ScalePointToView(p.Pos()) + AOffset);
    return Result;
}

}  // namespace

// The table is searched for the cursor, and its picture is loaded from the resources on every
// call. A cursor without a table entry, or whose picture does not load, falls back to the arrow.
QCursor TViewForm::ViewCursor(TViewCursor ACursor)
{
    for (const TCursorResource& r : CursorResources) {
        if (r.Cursor != ACursor)
            continue;
        const QPixmap Picture(QStringLiteral(":/cursors/%1.png").arg(QLatin1String(r.Name)));
        if (!Picture.isNull())
            return QCursor(Picture, r.HotX, r.HotY);
    }
    return QCursor(Qt::ArrowCursor);
}

// ---------------------------------------------------------------------------
// Construction

TViewForm::TViewForm(QWidget* AOwner, const TRRect& World) : QWidget(AOwner)
{
    // HandleEvent indexes this table directly with FState, so it needs one handler per
    // TViewFormState in the enum's order: 24 entries for 24 states. A state without view input of
    // its own maps to StateIgnore; stMoveItem and stMoveMultiple share StateMoveItem, which tells
    // them apart by FState.
    FEventStates = {
        &TViewForm::StateNotActive,    // stNotActive
        &TViewForm::StateInputItem,    // stInputItem
        &TViewForm::StateResizeItem,   // stResizeItem
        &TViewForm::StateMoveItem,     // stMoveItem
        &TViewForm::StateMoveItem,     // stMoveMultiple
        &TViewForm::StateIgnore,       // stAddAreaPoint
        &TViewForm::StateIgnore,       // stRemoveAreaPoint
        &TViewForm::StateIgnore,       // stAddPolyPoint
        &TViewForm::StateIgnore,       // stRemovePolyPoint
        &TViewForm::StateIgnore,       // stSplitPoly
        &TViewForm::StateIgnore,       // stJoinPoly
        &TViewForm::StateIgnore,       // stConnectPolyAv
        &TViewForm::StateIgnore,       // stConnectPolyInt
        &TViewForm::StateMeasureDistance,
        &TViewForm::StateIgnore,       // stCreateParallel
        &TViewForm::StateZoom,
        &TViewForm::StatePan,
        &TViewForm::StateRotateSelection,
        &TViewForm::StateWaitMove,
        &TViewForm::StateWaitSelWin,
        &TViewForm::StateSelWin,
        &TViewForm::StateSelPolygon,
        &TViewForm::StateEatDbl,
        &TViewForm::StateWaitSelect,
    };
    // The selected IDs as this view holds them; SendSelection hands them to the observer, and
    // RefillSelectionFromModel takes the observer's back.
    FSelection = std::make_unique<TIDObjectList>(false);

    // The first pixel rectangle comes from the owner's client area, or from the widget's own
    // rectangle when there is no owner, less CreateMargin on every side and the status bar at the
    // bottom.
    const QRect Client = AOwner ? AOwner->rect() : rect();
    // std::max keeps right and bottom at least CreateMargin, so a tiny or unshown owner gives the
    // empty rectangle (5,5)-(5,5) instead of an inverted one; the scaler then has no positive
    // scale until SetViewRect fits the world on the first resize. An 800 x 600 owner gives
    // (5,5)-(795, 595 - StatusBarHeight).
    const int Right = std::max(CreateMargin, Client.width() - CreateMargin);
    const int Bottom = std::max(CreateMargin, Client.height() - StatusBarHeight - CreateMargin);
    FScaler = std::make_unique<TViewScaler>(QRect(QPoint(CreateMargin, CreateMargin), QPoint(Right, Bottom)), World);
    // The hit tester works on the same scaler, so its pixel distances follow every zoom and pan
    // without being told.
    FClicker = std::make_unique<TViewClicker>(FScaler.get());
    // The hit tester is emptied when a project is opened or created (and the
    // model scaled): the IDs selected before may be reused by new elements.
    FClicker->OnClear = [this] { FSelection->Clear(); };

    // Made before the layout and the first resize: resizeEvent and DrawScaleBarGlyph use the
    // panes, and CreatePopupMenu sets FPopCopy and FPopPaste, which MouseDown enables.
    CreateStatusBar();
    CreatePopupMenu();

    // The form fills its owner: it joins the owner's layout, or a new zero-margin vertical layout
    // when the owner has none.
    if (AOwner) {
        QLayout* Dock = AOwner->layout();
        if (!Dock) {
            Dock = new QVBoxLayout(AOwner);
            Dock->setContentsMargins(0, 0, 0, 0);
        }
        Dock->addWidget(this);
    }

    FGeoInput = std::make_unique<TGeometryInput>();
    FEditGeo = std::make_unique<TGeometry>();
    FRectGeo = std::make_unique<TGeometry>();
    FPen = QPen(Qt::black, 1, Qt::SolidLine);

    // Moves also arrive with no button held, which the coordinates pane, the rubber band and the
    // snap marker need.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent paints the whole view area itself (buffer, pan picture or preview picture), so Qt
    // need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Touch input and the pinch and pan gestures arrive through event(), which hands them to
    // TouchGesture.
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    grabGesture(Qt::PanGesture);

    // The handler drops deleted elements from the local selection and ignores a null list. The
    // registration is reset in the destructor, before the form it captures goes.
    FOnDeleteItems = GetObserver().RegisterMethod(
        omtNotifyElementListDeleted, TOnElementListMethod([this](TElementDataList* l) {
            if (!l)
                return;
            std::vector<int> IDs;
            for (int i = 0; i < l->Count(); ++i)
                IDs.push_back(l->GetElementData(i)->ElementId());
            DropDeletedIDs(IDs);
        }));
}

TViewForm::~TViewForm()
{
    // Set first, so that every input handler and paint reached during teardown returns at once.
    FShutDown = true;
    // A pending wheel timer is stopped; its callback also holds only a QPointer to the form.
    if (FScrollDelay)
        FScrollDelay->Terminate();
    FOnDeleteItems.reset();
}

// ---------------------------------------------------------------------------
// Properties and commands

QRect TViewForm::ViewArea() const
{
    // The widget less the status bar strip at the bottom; the height stays at zero or more for a
    // widget lower than the bar.
    return QRect(0, 0, width(), std::max(0, height() - StatusBarHeight));
}

// Reads and clears the flag that resizeEvent sets, so it answers true once after one or more
// resizes.
bool TViewForm::Resized()
{
    const bool Result = FWasResized;
    FWasResized = false;
    return Result;
}

// Sets the state without cancelling anything and without setting up cursor or pen. stNotActive
// clears the cursor even when the form is already idle; the signal goes out only on a real change.
void TViewForm::SetStateDirect(TViewFormState S)
{
    if (S == stNotActive)
        unsetCursor();
    if (FState == S)
        return;
    FState = S;
    emit inputStateChanged(S);
}

// Changes the input state with its setup: it cancels an input in progress, sets the state, clears
// the drag offset and the activity message, then sets cursor and pen for the new state and
// repaints. Calls that arrive while one is running, such as one from the handler that Cancel
// reaches, are dropped.
void TViewForm::SetInputState(TViewFormState S)
{
    if (FIgnoreSetState)
        return;
    FIgnoreSetState = true;
    // Clears the flag on every way out, the early returns included.
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } Guard{FIgnoreSetState};
    if (FShutDown)
        return;
    // A state asked for while a double click is being eaten is dropped.
    if (FState == stEatDbl) {
        // Any state asked for while a double click is being eaten ends in idle instead.
        SetStateDirect(stNotActive);
        return;
    }
    // An input in progress is cancelled; a state change that its handler
    // asks for meanwhile is dropped by the guard.
    if (FState == stInputItem || (FState >= stAddAreaPoint && FState <= stMeasureDistance) || FState == stZoom)
        Cancel();
    SetStateDirect(S);
    FOffs = QPoint(0, 0);
    // Cleared before the setup below, so observers reached through ExecuteDeselectAll may ask for
    // a state again.
    FIgnoreSetState = false;
    // Every accepted state change clears the activity text with an empty message.
    if (FOnActivityMessage)
        FOnActivityMessage(QString());

    const QPen Solid(Qt::black, 1, Qt::SolidLine);
    const QPen Dotted(Qt::black, 1, Qt::DotLine);
    switch (S) {
    case stNotActive:
        unsetCursor();
        break;
    // Item input and polygon selection start with nothing selected in the model.
    case stInputItem:
    case stSelPolygon:
        GetObserver().ExecuteDeselectAll();
        setCursor(Qt::CrossCursor);
        FPen = Solid;
        break;
    case stResizeItem:
    case stMoveItem:
    case stMoveMultiple:
    case stRotateSelection:
        FPen = Dotted;
        setCursor(ViewCursor(crHandOpen));
        break;
    case stMeasureDistance:
        FPen = Solid;
        setCursor(ViewCursor(crMeasure));
        break;
    case stZoom:
        setCursor(ViewCursor(crZoom));
        // The zoom window is taken as window-shaped input, and StateZoom adds its two corners.
        FGeoInput->InputShape(gsWindow);
        FPen = Dotted;
        break;
    case stPan:
        // There is no pan picture until a press: StatePan's evMouseDown copies the view and sets
        // FPanning.
        FPanning = false;
        setCursor(ViewCursor(crHandGrab));
        break;
    case stSelWin:
        setCursor(ViewCursor(crZoom));
        FPen = Dotted;
        break;
    case stWaitSelect:
        setCursor(ViewCursor(crHandPoint));
        break;
    default:
        break;
    }
    // Repaints, so that an overlay drawn for the old state goes away and the new pen is used.
    update();
}

// Sends evCancel to the current state's handler at the last press position; Key is a throwaway,
// since handlers take it by reference.
void TViewForm::Cancel()
{
    int Key = 0;
    HandleEvent(evCancel, Qt::LeftButton, Key, Qt::NoModifier, FLastDown.x(), FLastDown.y());
}

// Starts drawing a new item of the given shape: any input in progress is cancelled and the model's
// selection cleared, and a polygon asked for while the input is set to circles falls back to a
// free polygon.
void TViewForm::StartInputItem(TGeoShape ItemShape)
{
    Cancel();
    GetObserver().ExecuteDeselectAll();
    if (ItemShape == gsPolygon && FGeoInput->PolyShape() == pstCircle)
        FGeoInput->SetPolyShape(pstPolygon);
    FGeoInput->InputShape(ItemShape);
    SetInputState(stInputItem);
}

// Only marks the band to be shown; no repaint is asked for, so it appears on the next paint.
void TViewForm::DrawingDone()
{
    // The band is made in every paint; it only has to be shown again.
    if (FState == stInputItem)
        FOverlay = ovBand;
}

// From here on every input handler, paint and scale bar drawing returns at once.
void TViewForm::ShutDown()
{
    FShutDown = true;
}

// Clears both the local IDs and the hit tester's own selection.
void TViewForm::ClearSelection()
{
    FSelection->Clear();
    FClicker->ClearSelection();
}

// The next paintEvent draws the model anew into the back buffer.
void TViewForm::Invalidate()
{
    FBufferValid = false;
    // The model drawn anew replaces a wheel preview.
    FZoomPreview = false;
    update();
}

// Stops and forgets a pending wheel timer, so the next wheel step takes a new preview picture; the
// model is then redrawn, and the scale bar follows the present scale at once.
void TViewForm::ForceRedraw()
{
    // A pending wheel redraw is this one.
    if (FScrollDelay)
        FScrollDelay->SetActive(false);
    FScrollDelay = nullptr;
    Invalidate();
    DrawScaleBarGlyph();
}

// Zoom in and zoom out act at once about the view's centre; a window zoom starts a window input
// and waits for its commit; pan switches to stPan.
void TViewForm::Zoom(TZoomOption ZoomOption)
{
    switch (ZoomOption) {
    case ztZoomIn:
        FScaler->Zoom(CommandZoomIn);
        Invalidate();
        break;
    case ztZoomOut:
        FScaler->Zoom(CommandZoomOut);
        Invalidate();
        break;
    case ztZoomWindow:
        StartInputItem(gsWindow);
        // StateInputItem's commit calls this handler with the drawn window.
        SetOnInsertElement([this](TGeometry* AWindow) {
            TRRect Bounds = AWindow->Bounds();
            // Normalised first, so a window drawn from right to left or from bottom to top gives
            // the same positive width and height.
            Bounds.Normalize();
            // A window without extent on one axis would leave no scale.
            if (!(Bounds.Width() >= TViewScaler::MinZoomExtent) || !(Bounds.Height() >= TViewScaler::MinZoomExtent))
                return;
            // The window becomes the scaler's world and its history is emptied, so
            // RestorePreviousView finds nothing older, and from now on the End key fits this
            // window rather than the former world.
            FScaler->SetWorldRect(Bounds);
            FScaler->ZoomToWorld();
            Invalidate();
        });
        break;
    case ztPan:
        SetInputState(stPan);
        break;
    }
    // The scale bar is drawn anew after every option, also after those that leave the scale as it
    // was.
    DrawScaleBarGlyph();
}

// The value is held to 0-100; the bar shows below 100 and hides at 100. Example: SetProgress(140)
// with an empty message sets 100, hides the bar and keeps the former hint.
void TViewForm::SetProgress(int AValue, const QString& Msg)
{
    FPaneProgress->setValue(std::clamp(AValue, 0, 100));
    // isVisibleTo compares the pane's own flag, not whether the form is on screen, so a hidden
    // form still keeps track of it.
    if (FPaneProgress->isVisibleTo(FStatusBar) != (AValue < 100)) {
        FPaneProgress->setVisible(AValue < 100);
        // The scale bar has another width beside it.
        DrawScaleBarGlyph();
    }
    if (!Msg.isEmpty())
        FPaneProgress->setToolTip(Msg);
}

// The hint holds the whole text and is what Notice() returns; the same text again changes nothing,
// and an empty text hides the pane.
void TViewForm::SetNotice(const QString& AText)
{
    if (AText == FPaneNotice->toolTip())
        return;
    FPaneNotice->setText(AText);
    FPaneNotice->setToolTip(AText);
    if (FPaneNotice->isVisibleTo(FStatusBar) != !AText.isEmpty()) {
        FPaneNotice->setVisible(!AText.isEmpty());
        // The scale bar has another width beside it.
        DrawScaleBarGlyph();
    }
}

QString TViewForm::Notice() const { return FPaneNotice->toolTip(); }

void TViewForm::AddContextAction(QAction* AAction)
{
    if (AAction)
        FPopMenu->addAction(AAction);
}

// Walks the menu's actions from the last one; an action that is not in the menu changes nothing.
void TViewForm::RemoveContextAction(QAction* AAction)
{
    const QList<QAction*> Items = FPopMenu->actions();
    for (qsizetype i = Items.size() - 1; i >= 0; --i)
        if (Items[i] == AAction)
            FPopMenu->removeAction(AAction);
}

// The colour shared by all view forms.
QColor TViewForm::SelectionColor()
{
    return GSelectionColor;
}

void TViewForm::SetSelectionColor(const QColor& Value)
{
    GSelectionColor = Value;
}

// The IDs in the order of the selection list.
std::vector<int> TViewForm::SelectedIDs() const
{
    std::vector<int> IDs;
    for (int i = 0; i < FSelection->Count(); ++i)
        IDs.push_back(FSelection->Items(i));
    return IDs;
}

// ---------------------------------------------------------------------------
// Conversions

TRPoint TViewForm::ToWorld(const QPoint& APixel) const
{
    return FScaler->ScalePointToWorld(APixel);
}

QPoint TViewForm::ToPixel(const TRPoint& AWorld) const
{
    return FScaler->ScalePointToView(AWorld);
}

// The drag offset in world units: x to the right, y up for a drag down.
TRPoint TViewForm::OffsetInWorld() const
{
    // Pixel offsets times the scale; y changes sign because pixel y grows downwards. Example:
    // FOffs (10, 20) at 0.5 units per pixel gives (5, -10).
    return {FScaler->ScaleViewDistToWorld(FOffs.x()), -FScaler->ScaleViewDistToWorld(FOffs.y())};
}

// Applies the snap rules that are switched on to a world point, and marks the result when it
// moved. Example of the grid rule with an interval of 1: (2.5, 7.6) becomes (2, 8), since
// std::nearbyint rounds halves to even under the default rounding mode.
TRPoint TViewForm::SnapPoint(const TRPoint& P)
{
    // The marker of the last snap goes.
    if (FSnapFound)
        update();
    FSnapFound = false;
    if (FSnapMode.IsEmpty())
        return P;
    // Each rule starts from P; a later rule overrides an earlier one.
    TRPoint Result = P;
    if (FSnapMode.Contains(smBackground) && FOnGetSnapPoint) {
        TRPoint Snapped = P;
        // The handler may leave Snapped as P when no background point is near.
        FOnGetSnapPoint(P, Snapped);
        Result = Snapped;
    }
    // Rounds P, not the background result, so with both switches on the grid wins.
    if (FSnapMode.Contains(smGrid))
        Result = {std::nearbyint(P.x / SnapInterval) * SnapInterval, std::nearbyint(P.y / SnapInterval) * SnapInterval};
    if (FSnapMode.Contains(smItems)) {
        // The element nearest to P's pixel, if there is one, gives the closest point of its
        // geometry; At stands for P with zero heights.
        if (TElementData* e = FClicker->FindNearestElement(ToPixel(P))) {
            TGeoPoint At;
            At.Create(P.x, P.y, 0, 0, hdRelative);
            Result = e->Geometry()->NearestPoint(At).Pos();
        }
    }
    // Right angles only where the shape input keeps them: a polyline or a
    // free polygon (a rectangle's or a circle's last vertex is not the
    // pointer's). A segment far from any right angle keeps the point that
    // the rules before gave.
    const TGeoShape Shape = FGeoInput->Shape();
    const bool bOrthoShape = Shape == gsPolyline || (Shape == gsPolygon && FGeoInput->PolyShape() == pstPolygon);
    // Needs at least two points already placed. GetDrawGeo(P) gives the band, whose last vertex
    // the input may have turned to a right angle (SetKeepOrtho follows the switch); only a last
    // vertex that moved away from P overrides the rules before.
    if (FSnapMode.Contains(smOrthogonal) && bOrthoShape && FGeoInput->Current()->Count() > 1) {
        const std::unique_ptr<TGeometry> Band = FGeoInput->GetDrawGeo(P);
        if (Band->Count() > 0 && !Band->GetPoint(Band->Count() - 1).Pos().SameAs(P, 1e-6))
            Result = Band->GetPoint(Band->Count() - 1).Pos();
    }
    // A marker is set only when the result differs from P by more than the tolerance; its pixel is
    // stored for PaintOverlay.
    if (!Result.SameAs(P, 1e-6)) {
        FSnapFound = true;
        FSnapPos = ToPixel(Result);
        update();
    }
    return Result;
}

// Flips one snap mode, tells the shape input whether to keep right angles, and rewrites the four
// captions.
void TViewForm::ToggleSnapMode(TSnapMode AMode)
{
    if (FSnapMode.Contains(AMode))
        FSnapMode.Exclude(AMode);
    else
        FSnapMode.Include(AMode);
    FGeoInput->SetKeepOrtho(FSnapMode.Contains(smOrthogonal));
    UpdateSnapCaptions();
}

// Draws a circle of SnapMarkerRadius about Pos in a not-source-XOR-destination raster mode, so it
// shows on any background; antialiasing is off, as raster operations work on whole pixels. The box
// for radius r is (x - r, y - r, 2r, 2r).
void TViewForm::DrawSnapMarker(QPainter& P, const QPoint& Pos, const QPen& Pen)
{
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    P.setPen(Pen);
    P.setBrush(Qt::NoBrush);
    P.drawEllipse(QRect(Pos.x() - SnapMarkerRadius, Pos.y() - SnapMarkerRadius, 2 * SnapMarkerRadius,
                        2 * SnapMarkerRadius));
    P.restore();
}

// ---------------------------------------------------------------------------
// Qt events

void TViewForm::paintEvent(QPaintEvent*)
{
    // Draws the model into the back buffer only when it was invalidated or the size changed, then
    // paints the buffer or a preview and the overlay; nothing is painted once the form is shutting
    // down.
    if (FShutDown)
        return;
    const QRect Area = ViewArea();
    // The buffer follows the view area's size; a new buffer has to be drawn and ends a wheel
    // preview made for the old size.
    if (FBackBuffer.size() != Area.size()) {
        FBackBuffer = QImage(Area.size(), QImage::Format_RGB32);
        FBufferValid = false;
        FZoomPreview = false;
    }
    bool bRedrawn = false;
    // A null buffer (a view area without extent) is never drawn on.
    if (!FBufferValid && !FBackBuffer.isNull()) {
        // Filled with the base colour even when no redraw handler is set.
        FBackBuffer.fill(palette().color(QPalette::Base));
        // Marked valid first: a redraw handler that invalidates the view asks
        // for one more paint.
        FBufferValid = true;
        bRedrawn = true;
        if (FOnRedraw)
            RedrawBuffer();
    }
    // Picks up a selection colour set since the last paint, by any form.
    UpdateSwatch();
    {
        QPainter P(this);
        // Keeps the overlay off the status bar strip.
        P.setClipRect(Area);
        PaintView(P);
        PaintOverlay(P);
    }
    // Runs after the painter on the widget is closed, and only when the model was drawn anew.
    if (bRedrawn)
        DrawScaleBarGlyph();
}

void TViewForm::RedrawBuffer()
{
    // The model is drawn once on a recording, which is painted on the
    // buffer in strips on as many threads as the machine runs at once; a
    // frame the strips cannot paint as it was drawn is drawn on the buffer
    // directly.
    if (!FFramePlayer)
        FFramePlayer = std::make_unique<TFramePlayer>();
    // With a single thread a recording would gain nothing, so the model is drawn on the buffer
    // directly.
    if (FFramePlayer->Threads() > 1) {
        TFrameRecording Recording(FBackBuffer);
        // The strips are painted while the frame is recorded.
        FFramePlayer->Start(Recording, FBackBuffer);
        // A throwing redraw handler finishes the player before the exception goes on, so no strip
        // keeps painting the buffer.
        try {
            QPainter Recorder(&Recording);
            FOnRedraw(&Recorder);
        } catch (...) {
            FFramePlayer->Finish();
            throw;
        }
        // Finish answers whether the strips painted the frame; when they did not, the frame is
        // drawn once more straight onto the buffer.
        if (FFramePlayer->Finish())
            return;
    }
    QPainter Buffer(&FBackBuffer);
    FOnRedraw(&Buffer);
}

// Paints one of three pictures: while panning, the pan picture moved with the drag; during a wheel
// preview, the picture stretched onto where its world lies now; otherwise the back buffer.
void TViewForm::PaintView(QPainter& P)
{
    const QRect Area = ViewArea();
    if (FPanning && !FViewBMP.isNull()) {
        P.fillRect(Area, palette().color(QPalette::Base));
        // The picture carries a margin of FViewBuf / 2 on every side, which is taken off here.
        // Example: FViewBuf 240 and a drag of (30, -10) put its top-left corner at (-90, -130).
        P.drawImage(FOffs - QPoint(FViewBuf / 2, FViewBuf / 2), FViewBMP);
    } else if (FZoomPreview && !FViewBMP.isNull()) {
        // The picture stretched onto where its world lies now.
        P.fillRect(Area, palette().color(QPalette::Base));
        // FViewWR is the world the picture covered when it was taken; at the present scale it
        // gives the pixel rectangle the picture now belongs in, larger after zooming in and
        // smaller after zooming out.
        const QRect r = FScaler->ScaleRectToView(FViewWR);
        P.drawImage(QRectF(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom())), FViewBMP);
    } else {
        P.drawImage(0, 0, FBackBuffer);
    }
}

// Takes a picture of the view as shown, with a margin around it, for panning and wheel previews,
// and records the world it covers.
void TViewForm::CopyViewToPreview()
{
    const QRect Area = ViewArea();
    // The margin on every side is 15 % of the widget's larger side: an 800 x 600 widget gives
    // max(120, 90) = 120, so FViewBuf is 240 and b is 120.
    FViewBuf = 2 * std::max(int(std::lround(0.15 * width())), int(std::lround(0.15 * height())));
    const int b = FViewBuf / 2;
    // The picture covers exactly the world of its pixels (the view area and
    // the margin around it).
    QImage Picture(Area.width() + FViewBuf, Area.height() + FViewBuf, QImage::Format_RGB32);
    Picture.fill(palette().color(QPalette::Base));
    {
        QPainter P(&Picture);
        P.translate(b, b);
        P.setClipRect(Area);
        // StatePan calls this before it sets FPanning, and WheelStep calls it only when no timer
        // is pending, so PaintView paints the buffer or a zoom preview still showing here, not a
        // former pan picture.
        PaintView(P);
    }
    FViewBMP = std::move(Picture);
    // The picture's pixel rectangle in view coordinates, from (-b, -b) to the far corner,
    // converted back to world, so the stretched preview lines up with its world.
    FViewWR = FScaler->ScaleRectToWorld(
        QRect(QPoint(-b, -b), QPoint(Area.width() + FViewBuf - b, Area.height() + FViewBuf - b)));
}

// The status bar strip is placed on every resize, also while shutting down; after that an input in
// progress is cancelled, since its pixels no longer match.
void TViewForm::resizeEvent(QResizeEvent*)
{
    FStatusBar->setGeometry(0, std::max(0, height() - StatusBarHeight), width(), StatusBarHeight);
    if (FShutDown)
        return;
    Cancel();
    FWasResized = true;
    // A minimised window keeps the scaler's rectangle.
    if (isMinimized())
        return;
    const QRect Area = ViewArea();
    // Starts at (0,0) now, without the construction margin; the scaler keeps its scale and
    // top-left world point, or fits the world when it had no scale yet.
    FScaler->SetViewRect(
        QRect(QPoint(0, 0), QPoint(std::max(Area.width(), MinViewWidth), std::max(Area.height(), MinViewHeight))));
    Invalidate();
    UpdateSwatch();
    DrawScaleBarGlyph();
}

void TViewForm::wheelEvent(QWheelEvent* Event)
{
    // Accepted even when nothing zooms, so the wheel never scrolls a parent.
    Event->accept();
    if (FShutDown)
        return;
    // A horizontal scroll zooms nothing.
    const int Delta = Event->angleDelta().y();
    if (Delta == 0)
        return;
    // Small deltas (touchpads, fine wheels) add up to whole steps; a turn
    // the other way starts again.
    if ((FWheelSum > 0 && Delta < 0) || (FWheelSum < 0 && Delta > 0))
        FWheelSum = 0;
    FWheelSum += Delta;
    const QPoint Pos = Event->position().toPoint();
    // Each whole step zooms once about the pointer, so a delta of two steps zooms twice.
    while (FWheelSum >= WheelStepDelta) {
        FWheelSum -= WheelStepDelta;
        WheelStep(WheelStepDelta, Pos);
    }
    while (FWheelSum <= -WheelStepDelta) {
        FWheelSum += WheelStepDelta;
        WheelStep(-WheelStepDelta, Pos);
    }
}

// Zooms one step about APos and first shows it as a stretched preview. The first step of a series
// takes the picture; later steps only restart the timer, so the preview keeps stretching the same
// picture through FViewWR. ForceRedraw runs when the timer fires, WheelRedrawDelay after the last
// step, and the QPointer leaves it undone once the form is gone.
void TViewForm::WheelStep(int ADelta, const QPoint& APos)
{
    // One series of fast steps works on one picture.
    if (FScrollDelay)
        FScrollDelay->SetActive(false);
    else
        CopyViewToPreview();
    FScrollDelay = TThreadTimer::Create(
        [Self = QPointer<TViewForm>(this)] {
            if (Self)
                Self->ForceRedraw();
        },
        WheelRedrawDelay, true);
    // Only the sign of ADelta counts: zero or more zooms in by 0.85, less zooms out by 1.15.
    FScaler->ZoomPoint(APos, ADelta >= 0 ? WheelZoomIn : WheelZoomOut);
    FZoomPreview = true;
    update();
}

// Native touchpad gestures and touch gestures stop here when their handler took them; everything
// else goes to QWidget.
bool TViewForm::event(QEvent* Event)
{
    if (Event->type() == QEvent::NativeGesture && NativeGesture(static_cast<QNativeGestureEvent*>(Event)))
        return true;
    if (Event->type() == QEvent::Gesture && TouchGesture(static_cast<QGestureEvent*>(Event)))
        return true;
    return QWidget::event(Event);
}

// Turns a gesture phase into view actions. A zoom makes one wheel step per update whose finger
// distance changed, zooming in when the distance grew; the size of the change is ignored. A pan
// calls StatePan directly with the middle button, so it pans whatever the state and leaves FState
// as it was. Example: a pinch begun at distance 100 and updated at 105 gives one step in.
void TViewForm::Gesture(TViewGesture AGesture, TGesturePhase APhase, const QPoint& ALocation, int ADistance)
{
    if (FShutDown)
        return;
    int Key = 0;
    if (AGesture == vgZoom) {
        // No change of the finger distance zooms nothing.
        const int Delta = ADistance - FGestureDist;
        if (APhase == gpUpdate && Delta != 0)
            WheelStep(Delta, ALocation);
    } else if (APhase == gpBegin) {
        StatePan(evMouseDown, Qt::MiddleButton, Key, Qt::NoModifier, ALocation.x(), ALocation.y());
    } else if (APhase == gpUpdate) {
        StatePan(evMouseMove, Qt::MiddleButton, Key, Qt::NoModifier, ALocation.x(), ALocation.y());
    } else {
        StatePan(evCommit, Qt::MiddleButton, Key, Qt::NoModifier, ALocation.x(), ALocation.y());
    }
    // Stored after every call; a pan passes FGestureDist back, so the pinch distance stays.
    FGestureDist = ADistance;
}

// Touchpad gestures: the platform gives the begin and the end apart from the
// pinch (a change of scale) and the pan (a movement) between them.
bool TViewForm::NativeGesture(QNativeGestureEvent* Event)
{
    // FNativeScale adds up the scale changes from 1 and becomes a finger distance of round(scale x
    // 100). Example: changes of 0.02 and 0.03 give 102 and then 105, which is two steps in. The
    // first pan event starts a pan at its position, and later ones add their delta to a running
    // position.
    const QPoint Pos = Event->position().toPoint();
    switch (Event->gestureType()) {
    case Qt::BeginNativeGesture:
        FNativeScale = 1;
        FNativePan = false;
        Gesture(vgZoom, gpBegin, Pos, int(std::lround(FNativeScale * PinchPixelsPerScale)));
        return true;
    case Qt::ZoomNativeGesture:
        FNativeScale += Event->value();
        Gesture(vgZoom, gpUpdate, Pos, int(std::lround(FNativeScale * PinchPixelsPerScale)));
        return true;
    case Qt::PanNativeGesture:
        if (!FNativePan) {
            FNativePan = true;
            FNativePanPos = Event->position();
            Gesture(vgPan, gpBegin, FNativePanPos.toPoint(), FGestureDist);
        }
        FNativePanPos += Event->delta();
        Gesture(vgPan, gpUpdate, FNativePanPos.toPoint(), FGestureDist);
        return true;
    case Qt::EndNativeGesture:
        // The end goes to the pan when one runs, else to the zoom, which only stores the distance.
        if (FNativePan)
            Gesture(vgPan, gpEnd, FNativePanPos.toPoint(), FGestureDist);
        else
            Gesture(vgZoom, gpEnd, Pos, FGestureDist);
        FNativePan = false;
        return true;
    default:
        // Other native gestures go on to QWidget::event.
        return false;
    }
}

// Touch screens: the platform's pinch and two-finger pan.
bool TViewForm::TouchGesture(QGestureEvent* Event)
{
    // Qt's started and updated states become begin and update; every other state becomes end, so a
    // cancelled gesture ends like a finished one.
    auto Phase = [](Qt::GestureState s) {
        return s == Qt::GestureStarted ? gpBegin : s == Qt::GestureUpdated ? gpUpdate : gpEnd;
    };
    bool bHandled = false;
    if (auto* Pinch = static_cast<QPinchGesture*>(Event->gesture(Qt::PinchGesture))) {
        // The pinch's centre comes in screen coordinates. The total scale factor counts from the
        // gesture's start, so 1.0 is a distance of 100 and 1.2 a distance of 120.
        const QPoint Pos = mapFromGlobal(Pinch->centerPoint()).toPoint();
        Gesture(vgZoom, Phase(Pinch->state()), Pos, int(std::lround(Pinch->totalScaleFactor() * PinchPixelsPerScale)));
        Event->accept(Pinch);
        bHandled = true;
    }
    if (auto* Pan = static_cast<QPanGesture*>(Event->gesture(Qt::PanGesture))) {
        // The pan's hot spot plus its offset, which is where the fingers are now.
        const QPoint Pos = (mapFromGlobal(Pan->hotSpot()) + Pan->offset()).toPoint();
        Gesture(vgPan, Phase(Pan->state()), Pos, FGestureDist);
        Event->accept(Pan);
        bHandled = true;
    }
    return bHandled;
}

// The close is refused for the form itself; it only cancels input and shuts the form down, after
// which the form ignores input and paints nothing.
void TViewForm::closeEvent(QCloseEvent* Event)
{
    Cancel();
    FShutDown = true;
    Event->ignore();
}

void TViewForm::mousePressEvent(QMouseEvent* Event)
{
    MouseDown(Event->button(), Event->modifiers(), Event->position().toPoint());
}

void TViewForm::mouseReleaseEvent(QMouseEvent* Event)
{
    MouseUp(Event->button(), Event->modifiers(), Event->position().toPoint());
}

void TViewForm::mouseMoveEvent(QMouseEvent* Event)
{
    MouseMove(Event->modifiers(), Event->position().toPoint());
}

// Qt sends a double click in place of the second press: it is the double
// click only, never also a press.
void TViewForm::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // A right or middle double click acts as a press of that button.
    if (Event->button() == Qt::LeftButton)
        DoubleClick();
    else
        mousePressEvent(Event);
}

// ---------------------------------------------------------------------------
// Dispatch

void TViewForm::HandleEvent(TEvent Event, Qt::MouseButton Button, int& Key, Qt::KeyboardModifiers Shift, int X,
                            int Y)
{
    (this->*FEventStates[FState])(Event, Button, Key, Shift, X, Y);
}

// Takes the keyboard focus only while visible.
void TViewForm::FocusInput()
{
    if (isVisible())
        setFocus(Qt::MouseFocusReason);
}

// Answers false for an empty menu, so the caller hands the press to the state's handler instead.
bool TViewForm::OpenPopupMenu(const QPoint& APos)
{
    if (FPopMenu->actions().isEmpty())
        return false;
    FPopMenu->popup(mapToGlobal(APos));
    return true;
}

// Routes a press: the middle button pans from any state, Alt in idle edits polygon vertices (an
// Alt right press is swallowed even when nothing is deleted), and the left button goes to the
// state's handler. The right button opens the menu in idle or goes to the handler, and evCancel
// follows.
void TViewForm::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint& Pos)
{
    if (FShutDown)
        return;
    // During item input the focus is left where it is.
    if (FState != stInputItem)
        FocusInput();
    int Key = 0;
    if (Button == Qt::MiddleButton) {
        // The state from before the pan comes back when the middle button is released (MouseUp).
        // SetInputState cancels an input in progress, so only the state itself returns.
        FOldState = FState;
        SetInputState(stPan);
        FLastDown = Pos;
        StatePan(evMouseDown, Qt::MiddleButton, Key, Shift, Pos.x(), Pos.y());
        return;
    }
    // Vertex editing with Alt, or Ctrl+Alt where the desktop takes Alt+drag.
    if ((Shift & Qt::AltModifier) && FState == stNotActive &&
        (AltVertexEdit(Button, Pos) || Button == Qt::RightButton))
        return;
    if (Button == Qt::LeftButton) {
        FLastDown = Pos;
        HandleEvent(evMouseDown, Button, Key, Shift, Pos.x(), Pos.y());
    } else if (Button == Qt::RightButton) {
        // The copy and paste items are enabled afresh only for a press inside the view area.
        if (ViewArea().contains(Pos)) {
            FPopCopy->setEnabled(GetModelElements().ItemsSelected());
            FPopPaste->setEnabled(GetModelElements().ItemOnClipboard());
        }
        // In idle the menu opens when it has actions; in other states the handler gets the press,
        // and StateInputItem, for instance, finishes a valid shape with it.
        if (FState != stNotActive || !OpenPopupMenu(Pos))
            HandleEvent(evMouseDown, Button, Key, Shift, Pos.x(), Pos.y());
        // Then evCancel goes to whatever state is left.
        Cancel();
    }
}

// Every release goes to the state's handler.
void TViewForm::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint& Pos)
{
    if (FShutDown)
        return;
    int Key = 0;
    HandleEvent(evMouseUp, Button, Key, Shift, Pos.x(), Pos.y());
    // The state saved by the middle press is set again.
    if (Button == Qt::MiddleButton)
        SetInputState(FOldState);
}

void TViewForm::MouseMove(Qt::KeyboardModifiers Shift, const QPoint& Pos)
{
    if (FShutDown)
        return;
    // The coordinates pane follows every move, whatever the state.
    UpdateCoordinates(Pos);
    int Key = 0;
    // Moves always report the left button, whatever buttons are held; handlers tell a drag by
    // their state.
    HandleEvent(evMouseMove, Qt::LeftButton, Key, Shift, Pos.x(), Pos.y());
}

// A double click commits the current state's input at the last press; in idle it shows the
// selection and eats the release that follows.
void TViewForm::DoubleClick()
{
    if (FShutDown)
        return;
    if (FState != stNotActive) {
        int Key = 0;
        HandleEvent(evCommit, Qt::LeftButton, Key, Qt::NoModifier, FLastDown.x(), FLastDown.y());
    } else {
        GetObserver().ExecuteShowSelection();
        // The button release that follows is eaten.
        SetStateDirect(stEatDbl);
    }
    // A pan that a double click committed ends in idle.
    if (FState == stPan)
        SetInputState(stNotActive);
}

void TViewForm::keyPressEvent(QKeyEvent* Event)
{
    // A local copy, as KeyDown takes the key by reference.
    int Key = Event->key();
    KeyDown(Key, Event->modifiers());
}

void TViewForm::keyReleaseEvent(QKeyEvent* Event)
{
    int Key = Event->key();
    KeyUp(Key, Event->modifiers());
}

void TViewForm::KeyDown(int& Key, Qt::KeyboardModifiers Shift)
{
    if (FShutDown)
        return;
    // Shift and Control on their own stop here; every other key also goes on to the state's
    // handler.
    if (!ViewKeyCommands(Key, Shift))
        return;
    HandleEvent(evKeyDown, Qt::LeftButton, Key, Shift, FLastDown.x(), FLastDown.y());
}

void TViewForm::KeyUp(int& Key, Qt::KeyboardModifiers Shift)
{
    if (FShutDown)
        return;
    // Releasing Alt in idle takes away the vertex-edit cursor.
    if (FState == stNotActive && Key == Qt::Key_Alt)
        unsetCursor();
    HandleEvent(evKeyUp, Qt::LeftButton, Key, Shift, FLastDown.x(), FLastDown.y());
}

// Runs the view's own key commands and answers whether the key still goes to the state's handler.
// Ctrl with C, V or A copies, pastes or selects all in every state, and F5 redraws. In idle, End
// fits the world, the arrows pan, Delete deletes, and the keypad plus and minus zoom.
bool TViewForm::ViewKeyCommands(int Key, Qt::KeyboardModifiers Shift)
{
    // Copy, paste and select all in every state: the letters only.
    if (Shift & Qt::ControlModifier) {
        if (Key == Qt::Key_C)
            GetObserver().ExecuteCopyToClipboard();
        else if (Key == Qt::Key_V)
            PasteFromClipboard();
        else if (Key == Qt::Key_A)
            SelectAll();
    }
    if (Key == Qt::Key_Shift || Key == Qt::Key_Control)
        return false;
    if (Key == Qt::Key_F5)
        ForceRedraw();
    // Idle only, so the view keys leave an input in progress alone.
    if (FState == stNotActive) {
        const int W = width(), H = height();
        const bool bKeypad = Shift & Qt::KeypadModifier;
        bool bChanged = true;
        switch (Key) {
        case Qt::Key_End:
            FScaler->ZoomToWorld();
            break;
        case Qt::Key_Left:
            FOffs = QPoint(0, 0);
            // An arrow pans by a fifth of the widget's width or height: Left on an 800 pixel wide
            // widget moves the window 160 pixels towards smaller world x, and Up moves it a fifth
            // of the height towards larger world y.
            FScaler->DragView(-(W / 5), 0);
            break;
        case Qt::Key_Up:
            FOffs = QPoint(0, 0);
            FScaler->DragView(0, H / 5);
            break;
        case Qt::Key_Right:
            FOffs = QPoint(0, 0);
            FScaler->DragView(W / 5, 0);
            break;
        case Qt::Key_Down:
            FOffs = QPoint(0, 0);
            FScaler->DragView(0, -(H / 5));
            break;
        case Qt::Key_Delete:
            DeleteSelected();
            break;
        case Qt::Key_Plus:
            // Plus and minus on the main keyboard do nothing here and need no redraw.
            bChanged = bKeypad;
            if (bKeypad)
                FScaler->Zoom(CommandZoomIn);
            break;
        case Qt::Key_Minus:
            bChanged = bKeypad;
            if (bKeypad)
                FScaler->Zoom(CommandZoomOut);
            break;
        default:
            bChanged = false;
            break;
        }
        // Only a view change or a deletion redraws.
        if (bChanged)
            Invalidate();
        // Alt alone over one selected polygon: its vertices can be edited.
        if (Key == Qt::Key_Alt && !(Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier)) &&
            SelectedElements(false).size() == 1 && BuildSelectionOutline() && FEditGeo->Shape() == gsPolygon)
            setCursor(ViewCursor(crPolyEdit));
    }
    return true;
}

// Replaces the local selection with every model element that the observer allows to be selected,
// then sends it.
void TViewForm::SelectAll()
{
    FSelection->Clear();
    TQIRModelElements& Model = GetModelElements();
    TObserver& Observer = GetObserver();
    for (int i = 0; i < Model.Count(); ++i) {
        const int ID = Model.GetElementData(i)->ElementId();
        if (Observer.RequestCanSelectItem(ID))
            FSelection->Add(ID);
    }
    SendSelection();
}

void TViewForm::PasteFromClipboard()
{
    // After the paste, the local selection is taken again from the observer's.
    GetObserver().NotifyPasteFromClipboard();
    RefillSelectionFromModel();
}

void TViewForm::DeleteSelected()
{
    // Asks the observer for its selected elements; nothing is deleted when there are none.
    const std::unique_ptr<TElementDataList> Selected = GetObserver().RequestElementsSelected();
    if (Selected->Count() > 0)
        GetObserver().ExecuteDeleteElements(Selected.get());
}

// Alt-edits one selected polygon held by the hit tester: a left press adds a vertex at the pointer
// on the nearest side, a right press deletes the nearest vertex. The edit works on a copy, which
// ApplyEditedElement puts into the element. Answers false when nothing changed.
bool TViewForm::AltVertexEdit(Qt::MouseButton Button, const QPoint& Pos)
{
    const std::vector<TElementData*> Selected = SelectedElements(true);
    if (Selected.size() != 1 || Selected[0]->Geometry()->Shape() != gsPolygon)
        return false;
    TElementData* e = Selected[0];
    TGeometry G(*e->Geometry());
    const TRPoint P = ToWorld(Pos);
    double d = 0;
    if (Button == Qt::LeftButton) {
        // The new vertex goes after the first vertex of the nearest side, between the side's two
        // ends.
        const int Side = G.NearestSide(P, d);
        if (Side < 0)
            return false;
        TGeoPoint V;
        // The new vertex has zero heights and the polygon's own height definition.
        V.Create(P.x, P.y, 0, 0, G.HeightDef());
        G.Insert(Side + 1, V);
    } else if (Button == Qt::RightButton) {
        const int Vertex = G.NearestVertex(P, d);
        // A vertex is deleted only within VertexDeleteDist pixels, converted to world at the
        // present scale so that its reach on screen stays the same at every zoom, and only from a
        // polygon of more than three vertices.
        if (Vertex < 0 || d > FScaler->ScaleViewDistToWorld(VertexDeleteDist) || G.Count() <= 3)
            return false;
        G.Delete(Vertex);
    } else {
        return false;
    }
    ApplyEditedElement(e, G);
    return true;
}

// ---------------------------------------------------------------------------
// State handlers

bool TViewForm::EscapeOrCancelWithoutMarks(TEvent Event, int Key)
{
    // Ends a waiting state that has no band or outline to erase. Escape goes through SetInputState
    // for the idle cursor and setup; evCancel only sets the state, because it comes from Cancel,
    // often inside SetInputState, whose guard would drop the call.
    if (IsEscape(Event, Key))
        SetInputState(stNotActive);
    else if (Event == evCancel)
        SetStateDirect(stNotActive);
    else
        return false;
    return true;
}

// Like the one above, but it also takes away the overlay and sets the state directly in both
// cases.
bool TViewForm::EscapeOrCancelToIdle(TEvent Event, int Key)
{
    if (Event != evCancel && !IsEscape(Event, Key))
        return false;
    ShowOverlay(ovNone);
    SetStateDirect(stNotActive);
    return true;
}

// Each event stores its world point, which a selection window later takes as its first corner. A
// press runs the hit test: a press on a selected element waits for a drag to move it, and a press
// anywhere else waits for a click or a selection window.
void TViewForm::StateNotActive(TEvent Event, Qt::MouseButton, int&, Qt::KeyboardModifiers, int X, int Y)
{
    FMousePos = ToWorld(QPoint(X, Y));
    if (Event != evMouseDown)
        return;
    FClicker->Click(QPoint(X, Y), ClickSelDist);
    if (FClicker->ElementClicked() && IsSelected(FClicker->NearestElement()))
        SetInputState(stWaitMove);
    else
        SetInputState(stWaitSelWin);
}

// Builds an item from presses and moves, snapping each point. A finished shape is committed
// through HandleEvent, so in stSelPolygon the commit reaches StateSelPolygon instead.
void TViewForm::StateInputItem(TEvent Event, Qt::MouseButton Button, int& Key, Qt::KeyboardModifiers Shift, int X,
                               int Y)
{
    bool bFinish = false;
    switch (Event) {
    case evMouseDown:
        if (Button == Qt::LeftButton) {
            FMousePos = SnapPoint(ToWorld(QPoint(X, Y)));
            // A repeated point ends a shape that is valid.
            bFinish = FGeoInput->AddPoint(FMousePos) ? FGeoInput->GeoComplete() : FGeoInput->GeoValid();
            if (!bFinish)
                DrawBand();
        } else if (Button == Qt::RightButton) {
            // The right button ends the shape when it is valid so far.
            bFinish = FGeoInput->GeoValid();
        }
        if (bFinish)
            HandleEvent(evCommit, Button, Key, Shift, X, Y);
        break;
    case evMouseMove:
        FMousePos = SnapPoint(ToWorld(QPoint(X, Y)));
        DrawBand();
        break;
    case evKeyDown:
        // Escape takes away the last point; with none left the input is cancelled.
        if (IsEscape(Event, Key)) {
            EraseBand();
            if (FGeoInput->RemoveLast())
                DrawBand();
            else
                HandleEvent(evCancel, Button, Key, Shift, X, Y);
        }
        break;
    case evCancel:
        EraseBand();
        // Idle is set directly first, so the SetInputState after it finds no input to cancel and
        // only sets the idle cursor, unless a running SetInputState drops the call.
        SetStateDirect(stNotActive);
        SetInputState(stNotActive);
        break;
    case evCommit:
        if (FGeoInput->GeoValid()) {
            // Idle first; then the band is erased and the geometry goes to the insert handler, if
            // there is one.
            SetInputState(stNotActive);
            EraseBand();
            const std::unique_ptr<TGeometry> Sent = FGeoInput->GetSendGeo();
            if (FOnInsertElement && Sent)
                FOnInsertElement(Sent.get());
            GetObserver().ExecuteShowSelection();
        }
        break;
    default:
        break;
    }
}

// Each move reshapes the outline to the pointer, and the release applies it.
void TViewForm::StateResizeItem(TEvent Event, Qt::MouseButton, int& Key, Qt::KeyboardModifiers, int X, int Y)
{
    if (EscapeOrCancelToIdle(Event, Key))
        return;
    switch (Event) {
    case evMouseMove:
        EraseOutline();
        FMousePos = ToWorld(QPoint(X, Y));
        ReshapeResizeOutline();
        DrawOutline();
        break;
    case evMouseUp:
        EraseOutline();
        // The offset is cleared before EndMoveOrResize, so the reshaped outline goes in as drawn
        // rather than moved.
        FOffs = QPoint(0, 0);
        EndMoveOrResize(false);
        SetInputState(stNotActive);
        break;
    default:
        break;
    }
}

// The offset grows by the pixel step from the last world point to the pointer. Example: the last
// point at pixel (100, 100) and the pointer at (104, 97) add (4, -3).
void TViewForm::MoveOutline(const QPoint& Pos)
{
    EraseOutline();
    FOffs += Pos - ToPixel(FMousePos);
    FMousePos = ToWorld(Pos);
    DrawOutline();
}

// One element or several (stMoveMultiple) moved.
void TViewForm::StateMoveItem(TEvent Event, Qt::MouseButton, int& Key, Qt::KeyboardModifiers, int X, int Y)
{
    // Both move states: each move shifts the outline, and the release applies it and returns to
    // idle.
    if (EscapeOrCancelToIdle(Event, Key))
        return;
    switch (Event) {
    case evMouseMove:
        MoveOutline(QPoint(X, Y));
        break;
    case evMouseUp:
        EraseOutline();
        // Applied before the offset is cleared, as EndMoveOrResize reads it.
        EndMoveOrResize(FState == stMoveMultiple);
        FOffs = QPoint(0, 0);
        SetInputState(stNotActive);
        break;
    default:
        break;
    }
}

// For states with no view input of their own.
void TViewForm::StateIgnore(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int) {}

// Measures with a polyline band: presses add unsnapped points and moves snap the band. A repeated
// press on a valid line calls StateInputItem's commit, which sends it like an input item; Escape
// takes points away one by one.
void TViewForm::StateMeasureDistance(TEvent Event, Qt::MouseButton Button, int& Key, Qt::KeyboardModifiers Shift,
                                     int X, int Y)
{
    switch (Event) {
    case evMouseDown: {
        EraseBand();
        FMousePos = ToWorld(QPoint(X, Y));
        const bool bAdded = FGeoInput->AddPoint(FMousePos);
        if (bAdded || !FGeoInput->GeoValid())
            DrawBand();
        else
            StateInputItem(evCommit, Button, Key, Shift, X, Y);
        break;
    }
    case evMouseMove:
        FMousePos = SnapPoint(ToWorld(QPoint(X, Y)));
        DrawBand();
        break;
    case evKeyDown:
        if (!IsEscape(Event, Key))
            return;
        EraseBand();
        if (FGeoInput->RemoveLast())
            DrawBand();
        else
            HandleEvent(evCancel, Button, Key, Shift, X, Y);
        break;
    case evCancel:
    case evCommit:
        EraseBand();
        SetStateDirect(stNotActive);
        return;
    default:
        return;
    }
    // The activity text is cleared after each handled press, move or Escape.
    if (FOnActivityMessage)
        FOnActivityMessage(QString());
}

// A zoom window: the press gives one corner and the release the other. A complete window zooms;
// otherwise the input is cancelled to idle.
void TViewForm::StateZoom(TEvent Event, Qt::MouseButton Button, int& Key, Qt::KeyboardModifiers Shift, int X, int Y)
{
    switch (Event) {
    case evMouseDown:
        FMousePos = ToWorld(QPoint(X, Y));
        FGeoInput->AddPoint(FMousePos);
        break;
    case evMouseMove:
        FMousePos = SnapPoint(ToWorld(QPoint(X, Y)));
        DrawBand();
        break;
    case evMouseUp: {
        FMousePos = ToWorld(QPoint(X, Y));
        const bool bFinish = FGeoInput->AddPoint(FMousePos) ? FGeoInput->GeoComplete() : FGeoInput->GeoValid();
        HandleEvent(bFinish ? evCommit : evCancel, Button, Key, Shift, X, Y);
        break;
    }
    case evKeyDown:
        if (IsEscape(Event, Key))
            HandleEvent(evCancel, Button, Key, Shift, X, Y);
        break;
    case evCommit: {
        EraseBand();
        const std::unique_ptr<TGeometry> Window = FGeoInput->GetSendGeo();
        TRRect Bounds = Window->Bounds();
        Bounds.Normalize();
        // The window's world bounds become a pixel rectangle; the scaler changes nothing for one
        // that is less than MinZoomExtent wide or high.
        FScaler->ZoomRect(FScaler->ScaleRectToView(Bounds));
        Invalidate();
        // Back to idle through the cancel branch.
        HandleEvent(evCancel, Button, Key, Shift, X, Y);
        break;
    }
    case evCancel:
        EraseBand();
        SetInputState(stNotActive);
        break;
    default:
        break;
    }
}

// Pans by dragging a picture and moves the scaler only on commit, so the model is drawn once per
// drag.
void TViewForm::StatePan(TEvent Event, Qt::MouseButton Button, int& Key, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // Right-button mouse events are ignored, so a right press neither starts nor ends a pan.
    if (Button == Qt::RightButton && (Event == evMouseDown || Event == evMouseUp || Event == evMouseMove))
        return;
    switch (Event) {
    case evMouseDown:
        // Taken before FPanning is set, so PaintView copies the buffer and not a former pan
        // picture.
        CopyViewToPreview();
        FPanning = true;
        FOffs = QPoint(0, 0);
        FMousePos = ToWorld(QPoint(X, Y));
        break;
    case evMouseMove:
        if (FPanning) {
            // The scaler does not change during the drag, so ToPixel(FMousePos) is the pointer's
            // last pixel and FOffs holds the whole drag.
            FOffs += QPoint(X, Y) - ToPixel(FMousePos);
            FMousePos = ToWorld(QPoint(X, Y));
            update();
        }
        break;
    case evMouseUp:
        FPanning = false;
        HandleEvent(evCommit, Button, Key, Shift, X, Y);
        break;
    case evCommit:
        // The view moves against the drag: a drag of (50, 30) pixels, right and down, moves the
        // window 50 pixels towards smaller world x and 30 towards larger world y, so the drawing
        // follows the pointer.
        FScaler->DragView(-FOffs.x(), FOffs.y());
        FOffs = QPoint(0, 0);
        FPanning = false;
        Invalidate();
        break;
    case evKeyDown:
        if (IsEscape(Event, Key))
            HandleEvent(evCancel, Button, Key, Shift, X, Y);
        break;
    case evCancel:
        FPanning = false;
        SetInputState(stNotActive);
        break;
    default:
        break;
    }
}

// Rotates an outline of the selection about its centroid while the left button is held, then asks
// before turning the elements by the total angle. A right press or Escape cancels.
void TViewForm::StateRotateSelection(TEvent Event, Qt::MouseButton Button, int& Key, Qt::KeyboardModifiers Shift,
                                     int X, int Y)
{
    switch (Event) {
    case evMouseDown:
        if (Button == Qt::RightButton) {
            HandleEvent(evCancel, Button, Key, Shift, X, Y);
        } else if (Button == Qt::LeftButton) {
            // Nothing left to rotate (its elements were deleted): the state
            // ends.
            if (!BuildSelectionOutline()) {
                HandleEvent(evCancel, Button, Key, Shift, X, Y);
                return;
            }
            FMousePos = ToWorld(QPoint(X, Y));
            // The centroid of the element's geometry for one element, and of the bounding
            // rectangle for several.
            FRotateCentre = FEditGeo->Centroid();
            if (FSelection->Count() > 1)
                DrawOutline();
            FBusyRotate = true;
            FRotateAngle = 0;
            setCursor(ViewCursor(crHandGrab));
        }
        break;
    case evMouseMove:
        if (FBusyRotate) {
            EraseOutline();
            const TRPoint P = ToWorld(QPoint(X, Y));
            // Each step is the change in the pointer's bearing from the centre, and the steps add
            // up in FRotateAngle. Example: bearings of 0.30 and then 0.35 radians turn the outline
            // by 0.05.
            const double Turn = TRLine{FRotateCentre, P}.Angle() - TRLine{FRotateCentre, FMousePos}.Angle();
            FEditGeo->RotateRad(FRotateCentre, Turn);
            FRotateAngle += Turn;
            FMousePos = P;
            DrawOutline();
        }
        break;
    case evMouseUp:
        if (FBusyRotate) {
            FBusyRotate = false;
            EraseOutline();
            // RotateSelected uses the same centre and total angle as the outline.
            if (AskViewQuestion(vqRotate, RotateQuestionText))
                RotateSelected();
            HandleEvent(evCancel, Button, Key, Shift, X, Y);
        }
        break;
    case evKeyDown:
        if (IsEscape(Event, Key))
            HandleEvent(evCancel, Button, Key, Shift, X, Y);
        break;
    case evCancel:
        FBusyRotate = false;
        EraseOutline();
        unsetCursor();
        SetInputState(stNotActive);
        break;
    default:
        break;
    }
}

// Follows a press on a selected element. A drag that the hit tester accepts starts a move of
// several elements, a resize at a resize point of one element that is not a point, or a move of
// one element. A release without a drag toggles the nearest element when Shift is held and returns
// to idle.
void TViewForm::StateWaitMove(TEvent Event, Qt::MouseButton, int& Key, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (EscapeOrCancelWithoutMarks(Event, Key))
        return;
    switch (Event) {
    case evMouseMove: {
        if (!FClicker->ValidMove(X, Y))
            return;
        // The selected elements may have been deleted since the press.
        if (!BuildSelectionOutline()) {
            SetInputState(stNotActive);
            return;
        }
        const std::vector<TElementData*> Selected = SelectedElements(false);
        if (Selected.size() > 1) {
            DrawOutline();
            SetInputState(stMoveMultiple);
        } else if (Selected[0]->Geometry()->Shape() != gsPoint && FClicker->ResizePointClicked()) {
            // Selected is not empty here, because BuildSelectionOutline found elements; the resize
            // point's number is kept for TurnRectangleForResize and ReshapeResizeOutline.
            FResizePointNr = FClicker->ResizePointNumber();
            TurnRectangleForResize();
            SetInputState(stResizeItem);
        } else {
            FRectGeo->Clear();
            SetInputState(stMoveItem);
        }
        // The drag counts from the press: this move already moves the
        // outline, so that the elements go as far as the pointer.
        if (FState != stWaitMove)
            HandleEvent(evMouseMove, Qt::LeftButton, Key, Shift, X, Y);
        break;
    }
    case evMouseUp:
        if (Shift & Qt::ShiftModifier)
            ToggleNearest();
        SetInputState(stNotActive);
        break;
    default:
        break;
    }
}

// Follows a press away from the selection: a release is a click, and a drag opens a selection
// window.
void TViewForm::StateWaitSelWin(TEvent Event, Qt::MouseButton, int& Key, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (EscapeOrCancelWithoutMarks(Event, Key))
        return;
    switch (Event) {
    case evMouseUp: {
        // Without Shift the click replaces the selection with the nearest element, or with nothing
        // when none is near; with Shift it toggles that element.
        if (!(Shift & Qt::ShiftModifier)) {
            FSelection->Clear();
            GetObserver().ExecuteDeselectAll();
        }
        ToggleNearest();
        SetInputState(stNotActive);
        break;
    }
    case evMouseMove:
        if (FClicker->ValidMove(X, Y)) {
            // The window's first corner is the press point stored by StateNotActive.
            FGeoInput->InputShape(gsWindow);
            FGeoInput->AddPoint(FMousePos);
            SetInputState(stSelWin);
            // The window reaches the pointer at once.
            if (FState == stSelWin)
                HandleEvent(evMouseMove, Qt::LeftButton, Key, Shift, X, Y);
        }
        break;
    default:
        break;
    }
}

// Drags the selection window and, on release, selects what lies in it.
void TViewForm::StateSelWin(TEvent Event, Qt::MouseButton, int& Key, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (EscapeOrCancelToIdle(Event, Key))
        return;
    switch (Event) {
    case evMouseMove:
        EraseBand();
        FMousePos = ToWorld(QPoint(X, Y));
        DrawBand();
        break;
    case evMouseUp: {
        EraseBand();
        FGeoInput->AddPoint(FMousePos);
        SetInputState(stNotActive);
        const std::unique_ptr<TGeometry> Window = FGeoInput->GetSendGeo();
        // Only a four-vertex window selects; anything else leaves the selection as it was.
        if (Window->Count() != 4)
            break;
        const std::unique_ptr<TIDObjectList> Found = FClicker->GetPolygonSelection(*Window);
        // Without Shift the window replaces the selection; with Shift each element found is
        // toggled, so elements already selected leave it.
        if (!(Shift & Qt::ShiftModifier)) {
            FSelection->Clear();
            GetObserver().ExecuteDeselectAll();
        }
        for (int i = 0; i < Found->Count(); ++i)
            ToggleSelected(Found->Items(i));
        SendSelection();
        break;
    }
    default:
        break;
    }
}

// Uses the item input for every event but the commit, which sets the observer's selection to what
// the polygon holds and takes the local selection from it.
void TViewForm::StateSelPolygon(TEvent Event, Qt::MouseButton Button, int& Key, Qt::KeyboardModifiers Shift, int X,
                                int Y)
{
    if (Event != evCommit) {
        StateInputItem(Event, Button, Key, Shift, X, Y);
        return;
    }
    EraseBand();
    const std::unique_ptr<TGeometry> Polygon = FGeoInput->GetSendGeo();
    // Three vertices or fewer select nothing, and the former selection stays.
    if (Polygon->Count() > 3) {
        const std::unique_ptr<TIDObjectList> Found = FClicker->GetPolygonSelection(*Polygon);
        GetObserver().ExecuteDeselectAll();
        GetObserver().ExecuteSetSelection(Found.get());
    }
    SetInputState(stNotActive);
    // A commit that came from a double click leaves its release to be eaten by stEatDbl.
    SetInputState(stEatDbl);
    RefillSelectionFromModel();
}

// Any event ends the state.
void TViewForm::StateEatDbl(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int)
{
    SetStateDirect(stNotActive);
}

// Any press, or Escape, returns to idle.
void TViewForm::StateWaitSelect(TEvent Event, Qt::MouseButton, int& Key, Qt::KeyboardModifiers, int, int)
{
    if (!EscapeOrCancelWithoutMarks(Event, Key) && Event == evMouseDown)
        SetInputState(stNotActive);
}

// ---------------------------------------------------------------------------
// Moving, resizing and rotating

void TViewForm::EndMoveOrResize(bool bMultiple)
{
    // Applies a finished move or resize after the question. For several elements, every selected
    // element held by the hit tester moves by the drag's world offset. For one, the hit tester's
    // current element gets the outline, reshaped by a resize, moved by the offset.
    if (bMultiple) {
        if (!AskViewQuestion(vqMoveMultiple, MoveQuestionText))
            return;
        const TRPoint d = OffsetInWorld();
        const std::vector<TElementData*> Moved = SelectedElements(true);
        for (TElementData* e : Moved)
            e->Geometry()->Move(d.x, d.y, 0, 0);
        ReportChangedElements(Moved);
        return;
    }
    if (!AskViewQuestion(vqMoveItem, MoveQuestionText))
        return;
    GetObserver().ExecuteDeselectAll();
    // The model's selection is cleared first. The element is then used only if the model still
    // holds that same object under its ID, since it may have gone or been replaced while the
    // question was open.
    TElementData* e = FClicker->GetElement(FClicker->CurrentElement());
    // The element may have gone while the question was open.
    if (!e || GetModelElements().GetElementByID(e->ElementId()) != e)
        return;
    TGeometry Moved(*FEditGeo);
    const TRPoint d = OffsetInWorld();
    Moved.Move(d.x, d.y, 0, 0);
    ApplyEditedElement(e, Moved);
}

bool TViewForm::BuildSelectionOutline()
{
    // Fills FEditGeo with the selection's outline: a copy of the one element's geometry, or for
    // several the bounding rectangle of them all as a four-vertex polygon. Answers false when
    // nothing is selected. Example: bounds (0,0)-(10,5) give (0,0), (0,5), (10,5), (10,0).
    const std::vector<TElementData*> Selected = SelectedElements(false);
    if (Selected.empty())
        return false;
    if (Selected.size() == 1) {
        FEditGeo->Assign(*Selected[0]->Geometry());
        return true;
    }
    TRRect Bounds = Selected[0]->Geometry()->Bounds();
    for (size_t i = 1; i < Selected.size(); ++i)
        Bounds.IncludeRect(Selected[i]->Geometry()->Bounds());
    Bounds.Normalize();
    FEditGeo->Assign(TGeometry(gsPolygon, hdRelative));
    FEditGeo->Add(Bounds.MinX(), Bounds.MinY(), 0, NoGroundLevel);
    FEditGeo->Add(Bounds.MinX(), Bounds.MaxY(), 0, NoGroundLevel);
    FEditGeo->Add(Bounds.MaxX(), Bounds.MaxY(), 0, NoGroundLevel);
    FEditGeo->Add(Bounds.MaxX(), Bounds.MinY(), 0, NoGroundLevel);
    return true;
}

// The dragged corner of a rectangle becomes vertex 2.
void TViewForm::TurnRectangleForResize()
{
    // Shifts[n] is chosen so that (n - Shifts[n]) mod 4 = 2 for every n from 0 to 3, and
    // FResizePointNr becomes 2 afterwards, so vertex 0 is the corner opposite the grabbed one.
    // Anything but a four-vertex rectangle leaves FRectGeo empty, and the resize then moves a
    // single vertex.
    FRectGeo->Clear();
    if (FEditGeo->Shape() != gsRectangle || FEditGeo->Count() != 4 || FResizePointNr < 0 || FResizePointNr > 3)
        return;
    constexpr int Shifts[4] = {2, 3, 0, 1};
    FRectGeo->Assign(*FEditGeo);
    FRectGeo->ShiftNodes(Shifts[FResizePointNr]);
    FEditGeo->Assign(*FRectGeo);
    FResizePointNr = 2;
}

// Resizes the outline to FMousePos. Without a turned rectangle only the grabbed vertex moves. For
// a rectangle, vertex 0 stays, vertex 2 goes to the pointer, vertex 1 moves along the line of side
// 0-1 and vertex 3 is dropped; CorrectRectangle then has to accept G, or the outline stays as it
// was.
void TViewForm::ReshapeResizeOutline()
{
    const TRPoint P = FMousePos;
    if (FRectGeo->Count() != 4) {
        if (FResizePointNr >= 0 && FResizePointNr < FEditGeo->Count()) {
            FEditGeo->SetX(FResizePointNr, P.x);
            FEditGeo->SetY(FResizePointNr, P.y);
        }
        return;
    }
    TGeometry G(*FRectGeo);
    G.Delete(3);
    G.SetX(2, P.x);
    G.SetY(2, P.y);
    const TRPoint V0 = G.GetPoint(0).Pos(), V1 = G.GetPoint(1).Pos();
    // Vertex 1 keeps its place along the side from vertex 0.
    if (V0.x == V1.x) {
        // Example: a side from (0,0) to (0,5) is vertical, so with the pointer at (8,7) vertex 1
        // becomes (0,7) and vertex 2 becomes (8,7).
        G.SetY(1, P.y);
    } else if (V0.y == V1.y) {
        G.SetX(1, P.x);
    } else {
        TRPoint Closest, Foot;
        // For a slanted side, vertex 1 goes to the foot of the pointer on that side's line.
        TRLine{V0, V1}.Projection(P, Closest, Foot);
        G.SetX(1, Foot.x);
        G.SetY(1, Foot.y);
    }
    if (TGeometryInput::CorrectRectangle(&G))
        FEditGeo->Assign(G);
}

// Writes the edited geometry into the element, indexes the element anew in the hit tester, tells
// the observer, makes it the only selected element and redraws.
void TViewForm::ApplyEditedElement(TElementData* AElement, const TGeometry& AGeo)
{
    const int ID = AElement->ElementId();
    AElement->Geometry()->Assign(AGeo);
    FClicker->Delete(ID);
    FClicker->Add(AElement);
    GetObserver().NotifyElementDataModified(AElement);
    FSelection->Clear();
    FSelection->Add(ID);
    SendSelection();
    ForceRedraw();
}

void TViewForm::RotateSelected()
{
    // Turns every selected element held by the hit tester about the outline's centre, by the
    // outline's total angle.
    const std::vector<TElementData*> Turned = SelectedElements(true);
    for (TElementData* e : Turned)
        e->Geometry()->RotateRad(FRotateCentre, FRotateAngle);
    ReportChangedElements(Turned);
}

// Indexes the changed elements anew and reports them one by one with the calculate-all handlers
// muted, then runs calculate-all once, selects the elements and redraws.
void TViewForm::ReportChangedElements(const std::vector<TElementData*>& AElements)
{
    std::vector<int> IDs;
    {
        const TMutedCalculateAll Muted;
        for (TElementData* e : AElements) {
            IDs.push_back(e->ElementId());
            FClicker->Delete(e->ElementId());
            FClicker->Add(e);
        }
        // Reported by ID: a handler may change the model meanwhile.
        for (int ID : IDs)
            if (TElementData* e = GetModelElements().GetElementByID(ID))
                GetObserver().NotifyElementDataModified(e);
    }
    // Runs after the scope above has put the handlers' flags back.
    GetObserver().ExecuteCalculateAll();
    FSelection->Clear();
    for (int ID : IDs)
        FSelection->Add(ID);
    SendSelection();
    ForceRedraw();
}

// ---------------------------------------------------------------------------
// Selection

bool TViewForm::IsSelected(int AID) const
{
    // IDs of zero or less never count as selected.
    return AID > 0 && FSelection->IndexOf(AID) >= 0;
}

void TViewForm::ToggleSelected(int AID)
{
    const int Index = FSelection->IndexOf(AID);
    if (Index >= 0)
        FSelection->Delete(Index);
    else
        FSelection->Add(AID);
}

// Gives the model elements of the local selection, in its order; IDs that the model no longer has
// leave the selection. With bInClicker, only elements that the hit tester holds as the same object
// are given.
std::vector<TElementData*> TViewForm::SelectedElements(bool bInClicker)
{
    std::vector<TElementData*> Result;
    TQIRModelElements& Model = GetModelElements();
    // Walks backwards so that a delete shifts only entries already visited; the reverse below
    // restores the order.
    for (int i = FSelection->Count() - 1; i >= 0; --i) {
        const int ID = FSelection->Items(i);
        TElementData* e = Model.GetElementByID(ID);
        if (!e)
            FSelection->Delete(i);
        else if (!bInClicker || FClicker->GetElement(ID) == e)
            Result.push_back(e);
    }
    std::reverse(Result.begin(), Result.end());
    return Result;
}

void TViewForm::ToggleNearest()
{
    // An ID of zero or less (nothing near) toggles nothing, but the selection is still sent.
    const int ID = FClicker->NearestElement();
    if (ID > 0)
        ToggleSelected(ID);
    SendSelection();
}

void TViewForm::SendSelection()
{
    GetObserver().ExecuteSetSelection(FSelection.get());
}

// Replaces the local selection with the observer's selected elements.
void TViewForm::RefillSelectionFromModel()
{
    const std::unique_ptr<TElementDataList> Selected = GetObserver().RequestElementsSelected();
    FSelection->Clear();
    for (int i = 0; i < Selected->Count(); ++i)
        FSelection->Add(Selected->GetElementData(i)->ElementId());
}

// Takes the given IDs out of the local selection and skips IDs that are not in it.
void TViewForm::DropDeletedIDs(const std::vector<int>& AIDs)
{
    for (int ID : AIDs) {
        const int Index = FSelection->IndexOf(ID);
        if (Index >= 0)
            FSelection->Delete(Index);
    }
}

// ---------------------------------------------------------------------------
// Transient drawing

void TViewForm::ShowOverlay(TOverlay AOverlay)
{
    // Sets what the next paint draws over the view.
    FOverlay = AOverlay;
    update();
}

// Draws the band or the outline with the state's pen in a not-source-XOR-destination mode, so it
// shows over any colours; the snap marker follows when the band is shown.
void TViewForm::PaintOverlay(QPainter& P)
{
    if (FOverlay == ovNone)
        return;
    P.save();
    P.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    P.setPen(FPen);
    P.setBrush(Qt::NoBrush);
    if (FOverlay == ovBand)
        PaintBand(P, FMousePos);
    else
        PaintOutline(P, *FEditGeo, FOffs);
    P.restore();
    // The marker of a snapped point goes with the band.
    if (FOverlay == ovBand && FSnapFound)
        DrawSnapMarker(P, FSnapPos, FPen);
}

void TViewForm::PaintBand(QPainter& P, const TRPoint& AMousePos)
{
    // The input's draw geometry runs up to AMousePos.
    const std::unique_ptr<TGeometry> Band = FGeoInput->GetDrawGeo(AMousePos);
    const QPolygon Pixels = PixelsOf(*Band, *FScaler, QPoint(0, 0));
    // A closed band needs three pixels to be drawn and an open one two; with fewer nothing is
    // drawn.
    if (Band->Closed()) {
        if (Pixels.size() >= 3)
            P.drawPolygon(Pixels);
    } else if (Pixels.size() >= 2) {
        P.drawPolyline(Pixels);
    }
}

void TViewForm::PaintOutline(QPainter& P, const TGeometry& AGeo, const QPoint& AOffset)
{
    const QPolygon Pixels = PixelsOf(AGeo, *FScaler, AOffset);
    // Points, and any one-vertex geometry, get a 4 x 4 pixel square from (x-2, y-2) to (x+1, y+1).
    if (AGeo.Shape() == gsPoint || Pixels.size() == 1) {
        for (const QPoint& p : Pixels)
            P.drawRect(QRect(QPoint(p.x() - 2, p.y() - 2), QPoint(p.x() + 1, p.y() + 1)));
    } else if (AGeo.Closed()) {
        P.drawPolygon(Pixels);
    } else {
        P.drawPolyline(Pixels);
    }
}

// ---------------------------------------------------------------------------
// Status bar and pop-up menu

void TViewForm::CreateStatusBar()
{
    // The strip is placed by hand at the bottom, here and in resizeEvent, not by a layout of the
    // form. From left to right: coordinates, progress (hidden), notice (hidden), scale bar, then
    // the snap switches with the colour swatch.
    FStatusBar = new TStatusStrip(this);
    FStatusBar->setObjectName(QStringLiteral("rzStatusBar"));
    FStatusBar->setAutoFillBackground(true);
    FStatusBar->setBackgroundRole(QPalette::Button);
    FStatusBar->setGeometry(0, std::max(0, height() - StatusBarHeight), width(), StatusBarHeight);
    auto* Layout = new QHBoxLayout(FStatusBar);
    Layout->setContentsMargins(2, 1, 2, 1);
    Layout->setSpacing(2);

    auto Pane = [](QLabel* ALabel, const char* AName) {
        ALabel->setObjectName(QLatin1String(AName));
        ALabel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        ALabel->setAlignment(Qt::AlignCenter);
        ALabel->setContentsMargins(0, 0, 0, 0);
        ALabel->setFixedHeight(StatusBarHeight - 2);
    };

    FPaneCoord = new QLabel(FStatusBar);
    Pane(FPaneCoord, "rzPaneCoord");
    // A start width only; UpdateCoordinates fits it to its text.
    FPaneCoord->setFixedWidth(30);
    Layout->addWidget(FPaneCoord);

    FPaneProgress = new QProgressBar(FStatusBar);
    FPaneProgress->setObjectName(QStringLiteral("rzPaneProgress"));
    FPaneProgress->setRange(0, 100);
    // The share done in digits 0-9, as the coordinates beside it.
    FPaneProgress->setLocale(QLocale::c());
    FPaneProgress->setFixedSize(120, StatusBarHeight - 4);
    FPaneProgress->setVisible(false);
    Layout->addWidget(FPaneProgress);

    // Shares the room with the scale bar while it shows; longer texts are
    // cut, the hint has them whole.
    FPaneNotice = new QLabel(FStatusBar);
    Pane(FPaneNotice, "rzPaneNotice");
    FPaneNotice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FPaneNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    FPaneNotice->setVisible(false);
    // Stretch 1, like the scale bar, so the two share the free room.
    Layout->addWidget(FPaneNotice, 1);

    FPaneScaleBar = new QLabel(FStatusBar);
    FPaneScaleBar->setObjectName(QStringLiteral("paneScaleBar"));
    FPaneScaleBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FPaneScaleBar->setFixedHeight(StatusBarHeight - 2);
    FPaneScaleBar->setMinimumWidth(0);
    // The width is ignored because DrawScaleBarGlyph works out the free width itself and draws a
    // picture of that width.
    FPaneScaleBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Layout->addWidget(FPaneScaleBar, 1);

    FPaneSnap = new QWidget(FStatusBar);
    FPaneSnap->setObjectName(QStringLiteral("rzPaneSnap"));
    auto* SnapLayout = new QHBoxLayout(FPaneSnap);
    SnapLayout->setContentsMargins(0, 0, 0, 0);
    SnapLayout->setSpacing(2);
    FSnapLabel = new QLabel(QStringLiteral("Docka:"), FPaneSnap);
    FSnapLabel->setObjectName(QStringLiteral("lblSnap"));
    SnapLayout->addWidget(FSnapLabel);
    // Every switch is as wide as the caption ITEMS in the label's font, plus 10 pixels.
    const int SwitchWidth = FSnapLabel->fontMetrics().horizontalAdvance(QStringLiteral("ITEMS")) + 10;
    for (TSnapMode m : {smItems, smBackground, smGrid, smOrthogonal}) {
        auto* Switch = new TClickPane(FPaneSnap);
        Pane(Switch, SnapPanelNames[m]);
        Switch->setFixedWidth(SwitchWidth);
        Switch->setToolTip(SnapHints[m]);
        Switch->setCursor(Qt::PointingHandCursor);
        // Each switch toggles its own mode, which is captured by value.
        Switch->OnClick = [this, m] { ToggleSnapMode(m); };
        FSnapPanels[m] = Switch;
        SnapLayout->addWidget(Switch);
    }
    auto* Swatch = new TClickPane(FPaneSnap);
    Swatch->setObjectName(QStringLiteral("imgColSelect"));
    Swatch->setToolTip(QStringLiteral("Urval Färg (Klicka för att ändra)"));
    Swatch->setFixedSize(StatusBarHeight - 6, StatusBarHeight - 6);
    // A click opens the colour dialog.
    Swatch->OnClick = [this] { ChooseSelectionColor(); };
    FSwatch = Swatch;
    SnapLayout->addWidget(Swatch);
    Layout->addWidget(FPaneSnap);

    // The captions and the swatch are set before the form is shown.
    UpdateSnapCaptions();
    UpdateSwatch();
}

void TViewForm::CreatePopupMenu()
{
    // Owned by the form as its Qt child.
    FPopMenu = new QMenu(this);
    FPopMenu->setObjectName(QStringLiteral("popMenu"));
    // Adds a named action whose trigger runs AOnClick; the form is the connection's context, so
    // the connection goes away with the form.
    auto Item = [this](const char* AName, const QString& ACaption, std::function<void()> AOnClick) {
        QAction* a = FPopMenu->addAction(ACaption);
        a->setObjectName(QLatin1String(AName));
        connect(a, &QAction::triggered, this, [f = std::move(AOnClick)] { f(); });
        return a;
    };
    Item("mnuZoomIn", QStringLiteral("Zooma In"), [this] { Zoom(ztZoomIn); });
    Item("mnuZoomOut", QStringLiteral("Zooma Ut"), [this] { Zoom(ztZoomOut); });
    Item("mnuZoomWin", QStringLiteral("Zoom Fönster"), [this] { Zoom(ztZoomWindow); });
    FPopMenu->addSeparator();
    Item("mnuPan", QStringLiteral("Pan"), [this] { Zoom(ztPan); });
    FPopMenu->addSeparator();
    Item("popSelPolygon", QStringLiteral("Select with polygon"), [this] {
        // Starts a polygon input, then switches to stSelPolygon, whose handler uses that input and
        // takes over its commit.
        StartInputItem(gsPolygon);
        SetInputState(stSelPolygon);
    });
    Item("mnuRotate", QStringLiteral("Rotate Selection"), [this] { SetInputState(stRotateSelection); });
    FPopMenu->addSeparator();
    // Kept so that MouseDown can enable copy and paste according to the model's state.
    FPopCopy = Item("popCopy", QStringLiteral("Copy"), [] { GetObserver().ExecuteCopyToClipboard(); });
    FPopPaste = Item("popPaste", QStringLiteral("Paste"), [this] { PasteFromClipboard(); });
    FPopMenu->addSeparator();
}

void TViewForm::UpdateCoordinates(const QPoint& Pos)
{
    // Shows the pointer's world point with two decimals as x; y, and makes the pane as wide as the
    // text plus 30 pixels.
    const TRPoint W = ToWorld(Pos);
    const QString Text = FloatToStrDigits(W.x, 2) + QStringLiteral("; ") + FloatToStrDigits(W.y, 2);
    FPaneCoord->setText(Text);
    const int Width = FPaneCoord->fontMetrics().horizontalAdvance(Text) + 30;
    // A new width changes the room left for the scale bar.
    if (FPaneCoord->width() != Width) {
        FPaneCoord->setFixedWidth(Width);
        // The free width of the scale bar changed with it.
        DrawScaleBarGlyph();
    }
}

void TViewForm::UpdateSnapCaptions()
{
    // A mode that is on shows its caption; one that is off shows two dashes.
    for (TSnapMode m : {smItems, smBackground, smGrid, smOrthogonal})
        FSnapPanels[m]->setText(FSnapMode.Contains(m) ? SnapCaptions[m] : QStringLiteral("--"));
}

void TViewForm::UpdateSwatch()
{
    // There is nothing to draw before the layout has sized the swatch.
    const QSize Size = FSwatch->size();
    if (Size.isEmpty())
        return;
    // Only a new colour or size makes a new picture.
    const QPixmap Shown = FSwatch->pixmap();
    // Pixel (1,1) lies inside the 1-pixel black border, so it holds the fill colour.
    if (Shown.size() == Size && Shown.toImage().pixel(1, 1) == GSelectionColor.rgb())
        return;
    QPixmap Picture(Size);
    Picture.fill(GSelectionColor);
    QPainter P(&Picture);
    P.setPen(Qt::black);
    // Drawn at width - 1 and height - 1, so the border stays inside the picture.
    P.drawRect(0, 0, Size.width() - 1, Size.height() - 1);
    P.end();
    FSwatch->setPixmap(Picture);
}

void TViewForm::ChooseSelectionColor()
{
    // A cancelled dialog gives an invalid colour and changes nothing.
    const QColor Chosen = QColorDialog::getColor(GSelectionColor, this);
    if (!Chosen.isValid())
        return;
    GSelectionColor = Chosen;
    UpdateSwatch();
}

// Draws the scale bar as a picture in the status bar's free width: five segments, each a fifth of
// a round world length, centred, with 0 at the left end and the length in metres at the right.
void TViewForm::DrawScaleBarGlyph()
{
    if (!FScaler || FShutDown)
        return;
    // Activating the layout first makes the panes' widths current.
    if (QLayout* Layout = FStatusBar->layout())
        Layout->activate();
    // The width left free in the status bar.
    int D = FStatusBar->width() - FPaneCoord->width() - FPaneSnap->width() - 20;
    // D is the free width: the strip less the coordinates pane, the snap panes, 20 pixels and any
    // progress or notice that is shown.
    if (FPaneProgress->isVisibleTo(FStatusBar))
        D -= FPaneProgress->width();
    if (FPaneNotice->isVisibleTo(FStatusBar))
        D -= FPaneNotice->width();
    // Below 50 pixels the former picture stays.
    if (D < 50)
        return;
    const int PaneHeight = std::max(1, FPaneScaleBar->height());
    QPixmap Picture(D, PaneHeight);
    Picture.fill(palette().color(QPalette::Window));
    // The bar's world length: one significant digit, at most half the width.
    const double Half = FScaler->ScaleViewDistToWorld(D) * 0.5;
    // The length has one significant digit and is at most half the free width. Example: D 400 at
    // 0.367 units per pixel gives Half 73.4, E = trunc(1.87) = 1, U 10 and L 70.
    const double E = std::trunc(std::log10(Half));
    const double U = std::nearbyint(std::pow(10.0, E));
    const double L = U > 0 ? std::trunc(Half / U) * U : 0;
    // Under a metre (deepest zoom) there is no whole length to show.
    if (!(L >= 1) || !std::isfinite(L)) {
        // Any Half below 1 gives L = 0 (for 0.5, E is 0, U is 1 and trunc(0.5) is 0), and a zero
        // or non-finite Half gives 0 or NaN, so the pane shows an empty picture.
        FPaneScaleBar->setPixmap(Picture);
        return;
    }
    // Continuing the example: a segment of 14 units is round(38.1) = 38 pixels, and S = round(400
    // - 190.7) / 2 = 104, so the bar runs from 104 to 294.
    const int Segment = int(std::nearbyint(FScaler->ScaleWorldDistToView(L / 5)));
    const int S = int(std::nearbyint(D - FScaler->ScaleWorldDistToView(L))) / 2;
    QPainter P(&Picture);
    P.setPen(Qt::black);
    P.setFont(FPaneScaleBar->font());
    const QColor Flat = palette().color(QPalette::Dark);
    int x = S;
    // Odd segments are filled with the palette's dark colour. Each segment gets a frame and a tick
    // above its left end, and the first tick is taller.
    for (int i = 1; i <= 5; ++i) {
        x = (i - 1) * Segment + S;
        const int x2 = i * Segment + S;
        const QRect r(QPoint(x, 7), QPoint(x2 - 1, 14));
        if (i % 2 == 1)
            P.fillRect(r, Flat);
        P.drawRect(QRect(x, 7, x2 - x, 8).adjusted(0, 0, -1, -1));
        P.drawLine(x, 7, x, i == 1 ? 4 : 6);
    }
    x = 5 * Segment + S;
    // The end tick, one pixel in from the last segment's right edge.
    P.drawLine(x - 1, 7, x - 1, 4);
    // Both texts stand level with the bar.
    const QFontMetrics Metrics(P.font());
    // The text's top is placed so that a font of pixel size p ends near y 15, the bar's lower
    // edge; each text is drawn at its baseline.
    const int Top = 15 - QFontInfo(P.font()).pixelSize();
    const QString Zero = QStringLiteral("0");
    P.drawText(QPoint(S - 5 - Metrics.horizontalAdvance(Zero), Top + Metrics.ascent()), Zero);
    // The length as a whole number, as 70 [m] in the example.
    P.drawText(QPoint(x + 5, Top + Metrics.ascent()),
               QString::number(std::llround(L)) + QStringLiteral(" [m]"));
    P.end();
    FPaneScaleBar->setPixmap(Picture);
}

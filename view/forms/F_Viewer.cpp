#include "view/forms/F_Viewer.h"

#include "geometry/L_GeoInfo.h"
#include "model/L_ElementData.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "view/ShapeInput.h"
#include "view/ViewScaler.h"
#include "view/forms/ViewClicker.h"
#include "view/forms/ViewQuestions.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString MoveQuestionText = QStringLiteral("Flytta valda poster?");
const QString RotateQuestionText = QStringLiteral("Rotate selected item(s)?");

// Pixels taken off every side of the first view rectangle.
constexpr int CreateMargin = 5;
// The smallest view rectangle a resize gives the scaler.
constexpr int MinViewWidth = 200;
constexpr int MinViewHeight = 130;

// The cursor pictures and their hot spots.
struct TCursorResource {
    TViewForm::TViewCursor Cursor;
    const char* Name;
    int HotX, HotY;
};
constexpr TCursorResource CursorResources[] = {
    {TViewForm::crHandPoint, "C_HANDPOINT", 12, 2}, {TViewForm::crZoom, "C_ZOOM", 12, 12},
    {TViewForm::crMeasure, "C_MEASURE", 15, 15},    {TViewForm::crHandOpen, "C_HANDOPEN", 16, 16},
    {TViewForm::crHandGrab, "C_HANDGRAB", 16, 16},  {TViewForm::crRotate, "C_ROTATE", 16, 16},
    {TViewForm::crPolyEdit, "C_POLYEDIT", 1, 1},    {TViewForm::crCopy, "C_COPY", 1, 1},
};

bool IsEscape(TEvent Event, int Key)
{
    return Event == evKeyDown && Key == Qt::Key_Escape;
}

// Saves the active flags of every calculate-all handler, mutes them, and puts
// the flags back however the scope is left.
class TMutedCalculateAll {
public:
    TMutedCalculateAll() : FMethods(GetObserver().FindMethods(omtExecuteCalculateAll)) { FMethods->SetStatus(false); }
    ~TMutedCalculateAll() { FMethods->RestoreStatus(); }
    TMutedCalculateAll(const TMutedCalculateAll&) = delete;
    TMutedCalculateAll& operator=(const TMutedCalculateAll&) = delete;

private:
    std::unique_ptr<TObserverMethodList> FMethods;
};

// Pixels of every vertex, moved by AOffset.
QPolygon PixelsOf(const TGeometry& AGeo, const TViewScaler& AScaler, const QPoint& AOffset)
{
    QPolygon Result;
    Result.reserve(AGeo.Count());
    for (const TGeoPoint& p : AGeo)
        Result.append(AScaler.ScalePointToView(p.Pos()) + AOffset);
    return Result;
}

}  // namespace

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
    FSelection = std::make_unique<TIDObjectList>(false);

    const QRect Client = AOwner ? AOwner->rect() : rect();
    const int Right = std::max(CreateMargin, Client.width() - CreateMargin);
    const int Bottom = std::max(CreateMargin, Client.height() - StatusBarHeight - CreateMargin);
    FScaler = std::make_unique<TViewScaler>(QRect(QPoint(CreateMargin, CreateMargin), QPoint(Right, Bottom)), World);
    FClicker = std::make_unique<TViewClicker>(FScaler.get());
    // The hit tester is emptied when a project is opened or created (and the
    // model scaled): the IDs selected before may be reused by new elements.
    FClicker->OnClear = [this] { FSelection->Clear(); };

    FStatusBar = new QWidget(this);
    FStatusBar->setObjectName(QStringLiteral("rzStatusBar"));
    FStatusBar->setAutoFillBackground(true);
    FStatusBar->setBackgroundRole(QPalette::Button);
    FStatusBar->setGeometry(0, std::max(0, height() - StatusBarHeight), width(), StatusBarHeight);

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

    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);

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
    FShutDown = true;
    FOnDeleteItems.reset();
}

// ---------------------------------------------------------------------------
// Properties and commands

QRect TViewForm::ViewArea() const
{
    return QRect(0, 0, width(), std::max(0, height() - StatusBarHeight));
}

bool TViewForm::Resized()
{
    const bool Result = FWasResized;
    FWasResized = false;
    return Result;
}

void TViewForm::SetStateDirect(TViewFormState S)
{
    if (S == stNotActive)
        unsetCursor();
    if (FState == S)
        return;
    FState = S;
    emit inputStateChanged(S);
}

void TViewForm::SetInputState(TViewFormState S)
{
    if (FIgnoreSetState)
        return;
    FIgnoreSetState = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } Guard{FIgnoreSetState};
    if (FShutDown)
        return;
    // A state asked for while a double click is being eaten is dropped.
    if (FState == stEatDbl) {
        SetStateDirect(stNotActive);
        return;
    }
    // An input in progress is cancelled; a state change that its handler
    // asks for meanwhile is dropped by the guard.
    if (FState == stInputItem || (FState >= stAddAreaPoint && FState <= stMeasureDistance) || FState == stZoom)
        Cancel();
    SetStateDirect(S);
    FOffs = QPoint(0, 0);
    FIgnoreSetState = false;
    if (FOnActivityMessage)
        FOnActivityMessage(QString());

    const QPen Solid(Qt::black, 1, Qt::SolidLine);
    const QPen Dotted(Qt::black, 1, Qt::DotLine);
    switch (S) {
    case stNotActive:
        unsetCursor();
        break;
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
        FGeoInput->InputShape(gsWindow);
        FPen = Dotted;
        break;
    case stPan:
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
    update();
}

void TViewForm::Cancel()
{
    int Key = 0;
    HandleEvent(evCancel, Qt::LeftButton, Key, Qt::NoModifier, FLastDown.x(), FLastDown.y());
}

void TViewForm::StartInputItem(TGeoShape ItemShape)
{
    Cancel();
    GetObserver().ExecuteDeselectAll();
    if (ItemShape == gsPolygon && FGeoInput->PolyShape() == pstCircle)
        FGeoInput->SetPolyShape(pstPolygon);
    FGeoInput->InputShape(ItemShape);
    SetInputState(stInputItem);
}

void TViewForm::DrawingDone()
{
    // The band is made in every paint; it only has to be shown again.
    if (FState == stInputItem)
        FOverlay = ovBand;
}

void TViewForm::ShutDown()
{
    FShutDown = true;
}

void TViewForm::ClearSelection()
{
    FSelection->Clear();
    FClicker->ClearSelection();
}

void TViewForm::Invalidate()
{
    FBufferValid = false;
    update();
}

void TViewForm::ForceRedraw()
{
    Invalidate();
}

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
    return {FScaler->ScaleViewDistToWorld(FOffs.x()), -FScaler->ScaleViewDistToWorld(FOffs.y())};
}

TRPoint TViewForm::SnapPoint(const TRPoint& P)
{
    return P;
}

// ---------------------------------------------------------------------------
// Qt events

void TViewForm::paintEvent(QPaintEvent*)
{
    if (FShutDown)
        return;
    const QRect Area = ViewArea();
    if (FBackBuffer.size() != Area.size()) {
        FBackBuffer = QImage(Area.size(), QImage::Format_RGB32);
        FBufferValid = false;
    }
    if (!FBufferValid && !FBackBuffer.isNull()) {
        FBackBuffer.fill(palette().color(QPalette::Base));
        // Marked valid first: a redraw handler that invalidates the view asks
        // for one more paint.
        FBufferValid = true;
        if (FOnRedraw) {
            QPainter Buffer(&FBackBuffer);
            FOnRedraw(&Buffer);
        }
    }
    QPainter P(this);
    P.setClipRect(Area);
    if (FPanning) {
        P.fillRect(Area, palette().color(QPalette::Base));
        P.drawImage(FOffs, FBackBuffer);
    } else {
        P.drawImage(0, 0, FBackBuffer);
    }
    PaintOverlay(P);
}

void TViewForm::resizeEvent(QResizeEvent*)
{
    FStatusBar->setGeometry(0, std::max(0, height() - StatusBarHeight), width(), StatusBarHeight);
    if (FShutDown)
        return;
    Cancel();
    FWasResized = true;
    if (isMinimized())
        return;
    const QRect Area = ViewArea();
    FScaler->SetViewRect(
        QRect(QPoint(0, 0), QPoint(std::max(Area.width(), MinViewWidth), std::max(Area.height(), MinViewHeight))));
    Invalidate();
}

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
    if (Event->button() == Qt::LeftButton)
        DoubleClick();
    else
        mousePressEvent(Event);
}

void TViewForm::keyPressEvent(QKeyEvent* Event)
{
    int Key = Event->key();
    KeyDown(Key, Event->modifiers());
}

void TViewForm::keyReleaseEvent(QKeyEvent* Event)
{
    int Key = Event->key();
    KeyUp(Key, Event->modifiers());
}

// ---------------------------------------------------------------------------
// Dispatch

void TViewForm::HandleEvent(TEvent Event, Qt::MouseButton Button, int& Key, Qt::KeyboardModifiers Shift, int X,
                            int Y)
{
    (this->*FEventStates[FState])(Event, Button, Key, Shift, X, Y);
}

void TViewForm::FocusInput()
{
    if (isVisible())
        setFocus(Qt::MouseFocusReason);
}

bool TViewForm::OpenPopupMenu(const QPoint&)
{
    return false;
}

void TViewForm::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint& Pos)
{
    if (FShutDown)
        return;
    if (FState != stInputItem)
        FocusInput();
    int Key = 0;
    if (Button == Qt::MiddleButton) {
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
        if (FState != stNotActive || !OpenPopupMenu(Pos))
            HandleEvent(evMouseDown, Button, Key, Shift, Pos.x(), Pos.y());
        Cancel();
    }
}

void TViewForm::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint& Pos)
{
    if (FShutDown)
        return;
    int Key = 0;
    HandleEvent(evMouseUp, Button, Key, Shift, Pos.x(), Pos.y());
    if (Button == Qt::MiddleButton)
        SetInputState(FOldState);
}

void TViewForm::MouseMove(Qt::KeyboardModifiers Shift, const QPoint& Pos)
{
    if (FShutDown)
        return;
    int Key = 0;
    HandleEvent(evMouseMove, Qt::LeftButton, Key, Shift, Pos.x(), Pos.y());
}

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
    if (FState == stPan)
        SetInputState(stNotActive);
}

void TViewForm::KeyDown(int& Key, Qt::KeyboardModifiers Shift)
{
    if (FShutDown)
        return;
    HandleEvent(evKeyDown, Qt::LeftButton, Key, Shift, FLastDown.x(), FLastDown.y());
}

void TViewForm::KeyUp(int& Key, Qt::KeyboardModifiers Shift)
{
    if (FShutDown)
        return;
    HandleEvent(evKeyUp, Qt::LeftButton, Key, Shift, FLastDown.x(), FLastDown.y());
}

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
        const int Side = G.NearestSide(P, d);
        if (Side < 0)
            return false;
        TGeoPoint V;
        V.Create(P.x, P.y, 0, 0, G.HeightDef());
        G.Insert(Side + 1, V);
    } else if (Button == Qt::RightButton) {
        const int Vertex = G.NearestVertex(P, d);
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
    if (IsEscape(Event, Key))
        SetInputState(stNotActive);
    else if (Event == evCancel)
        SetStateDirect(stNotActive);
    else
        return false;
    return true;
}

bool TViewForm::EscapeOrCancelToIdle(TEvent Event, int Key)
{
    if (Event != evCancel && !IsEscape(Event, Key))
        return false;
    ShowOverlay(ovNone);
    SetStateDirect(stNotActive);
    return true;
}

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
        SetStateDirect(stNotActive);
        SetInputState(stNotActive);
        break;
    case evCommit:
        if (FGeoInput->GeoValid()) {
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
        FOffs = QPoint(0, 0);
        EndMoveOrResize(false);
        SetInputState(stNotActive);
        break;
    default:
        break;
    }
}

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
    if (EscapeOrCancelToIdle(Event, Key))
        return;
    switch (Event) {
    case evMouseMove:
        MoveOutline(QPoint(X, Y));
        break;
    case evMouseUp:
        EraseOutline();
        EndMoveOrResize(FState == stMoveMultiple);
        FOffs = QPoint(0, 0);
        SetInputState(stNotActive);
        break;
    default:
        break;
    }
}

void TViewForm::StateIgnore(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int) {}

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
    if (FOnActivityMessage)
        FOnActivityMessage(QString());
}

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
        FScaler->ZoomRect(FScaler->ScaleRectToView(Bounds));
        Invalidate();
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

void TViewForm::StatePan(TEvent Event, Qt::MouseButton Button, int& Key, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (Button == Qt::RightButton && (Event == evMouseDown || Event == evMouseUp || Event == evMouseMove))
        return;
    switch (Event) {
    case evMouseDown:
        FPanning = true;
        FOffs = QPoint(0, 0);
        FMousePos = ToWorld(QPoint(X, Y));
        break;
    case evMouseMove:
        if (FPanning) {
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

void TViewForm::StateWaitMove(TEvent Event, Qt::MouseButton, int& Key, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (EscapeOrCancelWithoutMarks(Event, Key))
        return;
    switch (Event) {
    case evMouseMove: {
        if (!FClicker->ValidMove(X, Y))
            return;
        if (!BuildSelectionOutline()) {
            SetInputState(stNotActive);
            return;
        }
        const std::vector<TElementData*> Selected = SelectedElements(false);
        if (Selected.size() > 1) {
            DrawOutline();
            SetInputState(stMoveMultiple);
        } else if (Selected[0]->Geometry()->Shape() != gsPoint && FClicker->ResizePointClicked()) {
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

void TViewForm::StateWaitSelWin(TEvent Event, Qt::MouseButton, int& Key, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (EscapeOrCancelWithoutMarks(Event, Key))
        return;
    switch (Event) {
    case evMouseUp: {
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
        if (Window->Count() != 4)
            break;
        const std::unique_ptr<TIDObjectList> Found = FClicker->GetPolygonSelection(*Window);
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

void TViewForm::StateSelPolygon(TEvent Event, Qt::MouseButton Button, int& Key, Qt::KeyboardModifiers Shift, int X,
                                int Y)
{
    if (Event != evCommit) {
        StateInputItem(Event, Button, Key, Shift, X, Y);
        return;
    }
    EraseBand();
    const std::unique_ptr<TGeometry> Polygon = FGeoInput->GetSendGeo();
    if (Polygon->Count() > 3) {
        const std::unique_ptr<TIDObjectList> Found = FClicker->GetPolygonSelection(*Polygon);
        GetObserver().ExecuteDeselectAll();
        GetObserver().ExecuteSetSelection(Found.get());
    }
    SetInputState(stNotActive);
    SetInputState(stEatDbl);
    RefillSelectionFromModel();
}

void TViewForm::StateEatDbl(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int)
{
    SetStateDirect(stNotActive);
}

void TViewForm::StateWaitSelect(TEvent Event, Qt::MouseButton, int& Key, Qt::KeyboardModifiers, int, int)
{
    if (!EscapeOrCancelWithoutMarks(Event, Key) && Event == evMouseDown)
        SetInputState(stNotActive);
}

// ---------------------------------------------------------------------------
// Moving, resizing and rotating

void TViewForm::EndMoveOrResize(bool bMultiple)
{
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
    FRectGeo->Clear();
    if (FEditGeo->Shape() != gsRectangle || FEditGeo->Count() != 4 || FResizePointNr < 0 || FResizePointNr > 3)
        return;
    constexpr int Shifts[4] = {2, 3, 0, 1};
    FRectGeo->Assign(*FEditGeo);
    FRectGeo->ShiftNodes(Shifts[FResizePointNr]);
    FEditGeo->Assign(*FRectGeo);
    FResizePointNr = 2;
}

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
        G.SetY(1, P.y);
    } else if (V0.y == V1.y) {
        G.SetX(1, P.x);
    } else {
        TRPoint Closest, Foot;
        TRLine{V0, V1}.Projection(P, Closest, Foot);
        G.SetX(1, Foot.x);
        G.SetY(1, Foot.y);
    }
    if (TGeometryInput::CorrectRectangle(&G))
        FEditGeo->Assign(G);
}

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
    const std::vector<TElementData*> Turned = SelectedElements(true);
    for (TElementData* e : Turned)
        e->Geometry()->RotateRad(FRotateCentre, FRotateAngle);
    ReportChangedElements(Turned);
}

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

std::vector<TElementData*> TViewForm::SelectedElements(bool bInClicker)
{
    std::vector<TElementData*> Result;
    TQIRModelElements& Model = GetModelElements();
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
    const int ID = FClicker->NearestElement();
    if (ID > 0)
        ToggleSelected(ID);
    SendSelection();
}

void TViewForm::SendSelection()
{
    GetObserver().ExecuteSetSelection(FSelection.get());
}

void TViewForm::RefillSelectionFromModel()
{
    const std::unique_ptr<TElementDataList> Selected = GetObserver().RequestElementsSelected();
    FSelection->Clear();
    for (int i = 0; i < Selected->Count(); ++i)
        FSelection->Add(Selected->GetElementData(i)->ElementId());
}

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
    FOverlay = AOverlay;
    update();
}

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
}

void TViewForm::PaintBand(QPainter& P, const TRPoint& AMousePos)
{
    const std::unique_ptr<TGeometry> Band = FGeoInput->GetDrawGeo(AMousePos);
    const QPolygon Pixels = PixelsOf(*Band, *FScaler, QPoint(0, 0));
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
    if (AGeo.Shape() == gsPoint || Pixels.size() == 1) {
        for (const QPoint& p : Pixels)
            P.drawRect(QRect(QPoint(p.x() - 2, p.y() - 2), QPoint(p.x() + 1, p.y() + 1)));
    } else if (AGeo.Closed()) {
        P.drawPolygon(Pixels);
    } else {
        P.drawPolyline(Pixels);
    }
}

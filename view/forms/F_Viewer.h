#pragma once
// The drawing view form: the one window in which the model is shown and
// edited with the pointer and the keyboard. The main form creates it once and
// docks it into its view panel; a status bar runs along its bottom edge. The
// form owns the world-to-screen transform of the view (TViewScaler), the hit
// tester (TViewClicker) and the interactive shape input (TGeometryInput).
//
// The form never paints the model itself: when the view has been invalidated,
// the next paint hands a painter on its back buffer to OnRedraw, and the
// project draws the model through its drawer. On a machine of several cores
// that painter records the frame, which is painted on the back buffer in
// strips on as many threads (TFramePlayer), with the pixels the frame has
// drawn directly. The form draws only transient
// marks over that buffer, with a not-xor pen: the rubber band of a shape
// being entered and the outline being moved, resized or rotated; they are
// made in every paint from the input state, so "drawing" or "erasing" one is
// setting what the next paint shows.
//
// All pointer and keyboard input goes through one state machine: the current
// state (TViewFormState) selects one of 24 state handlers and every input
// reaches that handler as a TEvent. Keys that are the view's own commands
// (copy, paste, select all, redraw, zoom, panning with the arrows, delete)
// are handled before the state handler sees them. The wheel and the pinch
// gesture zoom about the pointer on a stretched picture of the view; the
// model is drawn again once the wheel has rested for WheelRedrawDelay ms.
//
// Entered points snap to the elements, the background, a 1 m grid or right
// angles as the switches of the status bar say; the status bar also shows
// the pointer's world coordinates, the progress of a calculation, the
// selection colour and a scale bar.
//
// The selection of the view holds element IDs only; they are resolved
// through the global model list when used (an ID the model no longer holds is
// dropped then); IDs of deleted elements are dropped at once (the observer's
// deleted-list notification), and all IDs when the hit tester is emptied (a
// project is opened or created, the model scaled), before new elements can
// reuse them.

#include "containers/L_GENList.h"
#include "foundation/L_EnumSet.h"
#include "foundation/L_GeoTypes.h"
#include "geometry/L_GeoInfo.h"
#include "view/ViewTypes.h"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TElementData;
class TFramePlayer;
class TGeometryInput;
class TThreadTimer;
class TObserverMethod;
class TViewClicker;
class TViewScaler;
class QAction;
class QLabel;
class QMenu;
class QPainter;
class QProgressBar;
class QGestureEvent;
class QNativeGestureEvent;

// The inputs a state handler receives.
enum TEvent : std::uint8_t { evMouseDown, evMouseUp, evMouseMove, evKeyDown, evKeyUp, evCancel, evCommit };

// The zoom commands of the main form and the pop-up menu.
enum TZoomOption : std::uint8_t { ztZoomIn, ztZoomOut, ztZoomWindow, ztPan };

// What an entered point snaps to: the elements, the background drawing, the
// grid, right angles with the segment before.
enum TSnapMode : std::uint8_t { smItems, smBackground, smGrid, smOrthogonal };
using TSnapModeSet = TEnumSet<TSnapMode>;

// The touch gestures of the view and the phase of one gesture event.
enum TViewGesture : std::uint8_t { vgZoom, vgPan };
enum TGesturePhase : std::uint8_t { gpBegin, gpUpdate, gpEnd };

class TViewForm : public QWidget {
    Q_OBJECT

public:
    // The model is drawn on this painter (on the view's back buffer).
    using TOnRedraw = std::function<void(QPainter* ACanvas)>;
    // A shape input is finished; the receiver copies what it keeps of the
    // geometry, which the view frees when the handler returns.
    using TInsertElementEvent = std::function<void(TGeometry* AGeoInfo)>;
    // Raised on every change of input state (always with an empty text).
    using TActivityMessageEvent = std::function<void(const QString& Msg)>;
    // Background snapping: the point snapped to; the result is not consulted.
    using TOnGetSnapPoint = std::function<bool(const TRPoint& APoint, TRPoint& SnapPoint)>;

    // Cursors of the view, loaded from the program's resources.
    enum TViewCursor : std::uint8_t {
        crHandPoint = 20,
        crZoom = 21,
        crMeasure = 22,
        crHandOpen = 23,
        crHandGrab = 24,
        crRotate = 25,
        crPolyEdit = 26,
        crCopy = 27,
    };
    static QCursor ViewCursor(TViewCursor ACursor);

    // Height of the status bar along the bottom edge, in pixels.
    static constexpr int StatusBarHeight = 22;
    // Selection radius of a press and the reach of the vertex delete, pixels.
    static constexpr int ClickSelDist = 10;
    static constexpr int VertexDeleteDist = 20;
    // The model is drawn again this long after the last wheel step, in ms.
    static constexpr int WheelRedrawDelay = 350;
    // Wheel delta of one step; smaller deltas (touchpads) add up to it.
    static constexpr int WheelStepDelta = 120;
    // Radius of the snap marker, pixels.
    static constexpr int SnapMarkerRadius = 4;
    // Grid interval of grid snapping, world units.
    static constexpr double SnapInterval = 1.0;

    // Creates the form docked into AOwner (filling it) with a view of the
    // world rectangle World.
    TViewForm(QWidget* AOwner, const TRRect& World);
    ~TViewForm() override;

    TViewFormState InputState() const { return FState; }
    TViewFormState inputState() const { return FState; }
    // Leaves the current state (cancelling an input in progress) and enters
    // S with its cursor and pen; dropped while the form shuts down, while a
    // state change is cancelling the old state, and while a double click is
    // being eaten (the view then goes idle).
    void SetInputState(TViewFormState S);

    TViewScaler* Scaler() const { return FScaler.get(); }
    TViewClicker* Clicker() const { return FClicker.get(); }
    TGeometryInput* GeoInput() const { return FGeoInput.get(); }
    QWidget* StatusBar() const { return FStatusBar; }
    // The view area: the client area above the status bar.
    QRect ViewArea() const;

    void SetOnRedraw(TOnRedraw Value) { FOnRedraw = std::move(Value); }
    const TInsertElementEvent& OnInsertElement() const { return FOnInsertElement; }
    void SetOnInsertElement(TInsertElementEvent Value) { FOnInsertElement = std::move(Value); }
    const TActivityMessageEvent& OnActivityMessage() const { return FOnActivityMessage; }
    void SetOnActivityMessage(TActivityMessageEvent Value) { FOnActivityMessage = std::move(Value); }
    void SetOnGetSnapPoint(TOnGetSnapPoint Value) { FOnGetSnapPoint = std::move(Value); }
    // Set by every resize; reading clears it.
    bool Resized();

    // The current state's handler receives evCancel.
    void Cancel();
    // Cancels, deselects everything and starts the input of a shape (a
    // polygon's circle mode goes back to plain polygon); the caller sets
    // OnInsertElement right after.
    void StartInputItem(TGeoShape ItemShape);
    // Called by the project after every redraw of the model.
    void DrawingDone();
    // The form takes no further input and paints nothing.
    void ShutDown();
    // Empties the view's selection and the hit tester's candidates.
    void ClearSelection();
    // The model is drawn anew at the next paint.
    void Invalidate();
    // Forgets a pending wheel redraw, invalidates the view and draws the
    // scale bar.
    void ForceRedraw();
    // Zooms in (factor 0.75) or out (1.25) about the centre, starts the input
    // of a zoom window (the world becomes the window) or the pan tool.
    void Zoom(TZoomOption ZoomOption);
    // Draws the scale bar into its pane (after every redraw of the model and
    // every change of the scale).
    void DrawScaleBarGlyph();
    // The progress pane shows AValue percent while AValue is below 100; a
    // non-empty Msg becomes its hint.
    void SetProgress(int AValue, const QString& Msg);
    // The notice pane shows AText (the whole text also as its hint) until
    // it is given an empty one: what the view shows that is not up to date.
    void SetNotice(const QString& AText);
    QString Notice() const;
    // Side forms add their actions to the pop-up menu when they are shown and
    // remove them when they go; the action stays theirs.
    void AddContextAction(QAction* AAction);
    void RemoveContextAction(QAction* AAction);

    TSnapModeSet SnapMode() const { return FSnapMode; }
    // The colour the selection is shown in; one for the whole program.
    static QColor SelectionColor();
    static void SetSelectionColor(const QColor& Value);
    // The snap marker (a circle about Pos) drawn with a not-xor pen: drawing
    // it a second time removes it.
    static void DrawSnapMarker(QPainter& P, const QPoint& Pos, const QPen& Pen);

    // One gesture event: a pinch zooms about ALocation by the change of the
    // finger distance ADistance, a pan drags the view.
    void Gesture(TViewGesture AGesture, TGesturePhase APhase, const QPoint& ALocation, int ADistance);

    // The view's selection: element IDs in selection order.
    std::vector<int> SelectedIDs() const;

signals:
    void inputStateChanged(TViewFormState NewState);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    using TEventState = void (TViewForm::*)(TEvent Event, Qt::MouseButton Button, int& Key,
                                            Qt::KeyboardModifiers Shift, int X, int Y);

    // What the next paint draws over the model.
    enum TOverlay : std::uint8_t { ovNone, ovBand, ovOutline };

    // Dispatch.
    void HandleEvent(TEvent Event, Qt::MouseButton Button, int& Key, Qt::KeyboardModifiers Shift, int X, int Y);
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint& Pos);
    void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint& Pos);
    void MouseMove(Qt::KeyboardModifiers Shift, const QPoint& Pos);
    void DoubleClick();
    void KeyDown(int& Key, Qt::KeyboardModifiers Shift);
    void KeyUp(int& Key, Qt::KeyboardModifiers Shift);
    // The focus goes to the view (pointer presses outside shape input).
    void FocusInput();
    // Opens the pop-up menu at the pixel; false while it has no items.
    bool OpenPopupMenu(const QPoint& APos);
    // The state becomes S without the entry actions (idle directly).
    void SetStateDirect(TViewFormState S);
    bool AltVertexEdit(Qt::MouseButton Button, const QPoint& Pos);

    // State handlers, in the order of TViewFormState.
    void StateNotActive(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateInputItem(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateResizeItem(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateMoveItem(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateIgnore(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateMeasureDistance(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateZoom(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StatePan(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateRotateSelection(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateWaitMove(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateWaitSelWin(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateSelWin(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateSelPolygon(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateEatDbl(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    void StateWaitSelect(TEvent, Qt::MouseButton, int&, Qt::KeyboardModifiers, int, int);
    // Esc and a cancel: the transient marks are erased and the state left
    // directly. True when the event was one of them.
    bool EscapeOrCancelToIdle(TEvent Event, int Key);
    // The same in the states that show no marks: Esc goes back to idle
    // through the setter, a cancel directly.
    bool EscapeOrCancelWithoutMarks(TEvent Event, int Key);
    // The move and resize states' shared ends.
    void EndMoveOrResize(bool bMultiple);
    void MoveOutline(const QPoint& Pos);

    // Transient drawing.
    void DrawBand() { ShowOverlay(ovBand); }
    void EraseBand() { ShowOverlay(ovNone); }
    void DrawOutline() { ShowOverlay(ovOutline); }
    void EraseOutline() { ShowOverlay(ovNone); }
    void ShowOverlay(TOverlay AOverlay);
    void PaintOverlay(QPainter& P);
    // The rubber band: the shape input with the pointer as its next point.
    void PaintBand(QPainter& P, const TRPoint& AMousePos);
    void PaintOutline(QPainter& P, const TGeometry& AGeo, const QPoint& AOffset);

    // Snapping of an entered point by the snap modes on; the marker shows
    // where a snapped point went.
    TRPoint SnapPoint(const TRPoint& P);
    void ToggleSnapMode(TSnapMode AMode);

    // Keys that are the view's own commands; false when the key goes no
    // further (Shift or Ctrl alone).
    bool ViewKeyCommands(int Key, Qt::KeyboardModifiers Shift);
    void SelectAll();
    void PasteFromClipboard();
    void DeleteSelected();

    // Wheel and pinch zoom: one step of ADelta (zoom in when positive) about
    // the pixel APos, shown on the preview picture until the redraw.
    void WheelStep(int ADelta, const QPoint& APos);
    // The view as shown now into the preview picture, with a margin.
    void CopyViewToPreview();
    // Draws what the view shows (model or preview), without the marks.
    void PaintView(QPainter& P);
    bool NativeGesture(QNativeGestureEvent* Event);
    bool TouchGesture(QGestureEvent* Event);

    // Status bar.
    void CreateStatusBar();
    void CreatePopupMenu();
    void UpdateCoordinates(const QPoint& Pos);
    void UpdateSnapCaptions();
    void UpdateSwatch();
    void ChooseSelectionColor();

    // Selection.
    bool IsSelected(int AID) const;
    void ToggleSelected(int AID);
    // Toggles the hit tester's nearest element and sends the selection.
    void ToggleNearest();
    // The selected elements that the model still holds, in selection order;
    // IDs of elements it no longer holds are dropped. With bInClicker only
    // those that the hit tester shows.
    std::vector<TElementData*> SelectedElements(bool bInClicker);
    void SendSelection();
    void RefillSelectionFromModel();
    void DropDeletedIDs(const std::vector<int>& AIDs);
    // The outline of the selection into FEditGeo: one element's geometry, or
    // the rectangle around several; false when nothing is selected.
    bool BuildSelectionOutline();
    void TurnRectangleForResize();
    void ReshapeResizeOutline();

    // Applying changes.
    void ApplyEditedElement(TElementData* AElement, const TGeometry& AGeo);
    void MoveSelected(double dx, double dy);
    void RotateSelected();
    // Re-indexes and reports the elements with the calculate-all command
    // muted, then calculates once and selects them.
    void ReportChangedElements(const std::vector<TElementData*>& AElements);

    TRPoint ToWorld(const QPoint& APixel) const;
    QPoint ToPixel(const TRPoint& AWorld) const;
    TRPoint OffsetInWorld() const;

    bool FShutDown = false;
    std::unique_ptr<TViewScaler> FScaler;
    std::unique_ptr<TViewClicker> FClicker;
    std::unique_ptr<TIDObjectList> FSelection;  // element IDs, no elements
    std::array<TEventState, 24> FEventStates{};
    TViewFormState FState = stNotActive;
    TViewFormState FOldState = stNotActive;
    QPoint FLastDown;
    bool FIgnoreSetState = false;
    bool FWasResized = false;
    std::unique_ptr<TGeometryInput> FGeoInput;
    int FResizePointNr = 0;
    std::unique_ptr<TGeometry> FEditGeo;
    std::unique_ptr<TGeometry> FRectGeo;
    bool FPanning = false;
    bool FBusyRotate = false;
    double FRotateAngle = 0;
    TRPoint FRotateCentre;
    TRPoint FMousePos;
    QPoint FOffs;
    QPen FPen;
    TOverlay FOverlay = ovNone;
    QImage FBackBuffer;
    bool FBufferValid = false;
    // Paints the redraw handler's frame on the back buffer in strips.
    std::unique_ptr<TFramePlayer> FFramePlayer;
    void RedrawBuffer();
    QWidget* FStatusBar = nullptr;
    std::unique_ptr<TObserverMethod> FOnDeleteItems;

    // Snapping.
    TSnapModeSet FSnapMode;
    QPoint FSnapPos;
    bool FSnapFound = false;

    // Wheel, gestures and the preview picture.
    QPointer<TThreadTimer> FScrollDelay;
    bool FZoomPreview = false;
    int FWheelSum = 0;
    QImage FViewBMP;
    int FViewBuf = 0;
    TRRect FViewWR;
    int FGestureDist = 0;
    double FNativeScale = 0;
    bool FNativePan = false;
    QPointF FNativePanPos;

    // Status bar panes and the pop-up menu.
    QLabel* FPaneCoord = nullptr;
    QProgressBar* FPaneProgress = nullptr;
    QLabel* FPaneNotice = nullptr;
    QWidget* FPaneSnap = nullptr;
    QLabel* FSnapLabel = nullptr;
    std::array<QLabel*, 4> FSnapPanels{};  // by TSnapMode
    QLabel* FSwatch = nullptr;
    QLabel* FPaneScaleBar = nullptr;
    QMenu* FPopMenu = nullptr;
    QAction* FPopCopy = nullptr;
    QAction* FPopPaste = nullptr;

    TOnRedraw FOnRedraw;
    TInsertElementEvent FOnInsertElement;
    TActivityMessageEvent FOnActivityMessage;
    TOnGetSnapPoint FOnGetSnapPoint;
};

// The drawing view of the main window: set by the main form, which owns it;
// null while there is none (the project road and the sections run without
// one).
extern TViewForm* ViewForm;

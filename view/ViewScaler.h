#pragma once
// The world-to-screen transform of one view: world coordinates (y up) to
// integer pixel coordinates of a canvas (y down) and back, fitting, zooming,
// panning and a short history of earlier views. Beside it the named views of
// a project (a name and a world rectangle each).
//
// A pixel rectangle is a QRect whose left(), top(), right() and bottom() are
// its four edges: the view (0,0)-(800,600) is QRect(QPoint(0, 0),
// QPoint(800, 600)) and is 800 pixels wide (right - left). QRect's own
// width() and height() (one more) are never used for it.
//
// Records: "VIEWSCALE" (the state of the screen view) and "VIEWLIST" (the
// named views).

#include "foundation/L_GeoTypes.h"
#include "foundation/L_Round.h"

#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

// One earlier view: scale and origin only.
class TPreviousView {
public:
    TPreviousView(double PrevScale, const TRPoint& PrevOrigin) : FScale(PrevScale), FOrigin(PrevOrigin) {}
    double Scale() const { return FScale; }
    const TRPoint& Origin() const { return FOrigin; }

private:
    double FScale;
    TRPoint FOrigin;
};

class TViewScaler {
public:
    // Views kept by the history; a further one drops the oldest.
    static constexpr int MaxHistory = 20;
    // Smallest world extent a zoom accepts (ZoomRect: the width or height of
    // the selected rectangle; Zoom: half the visible width or height).
    static constexpr double MinZoomExtent = 0.45;

    // Fits WorldArea into ViewArea, anchored at the view's top-left corner;
    // the history starts with this view.
    TViewScaler(const QRect& ViewArea, const TRRect& WorldArea);
    virtual ~TViewScaler() = default;
    TViewScaler(const TViewScaler&) = delete;
    TViewScaler& operator=(const TViewScaler&) = delete;

    // World units per pixel, the same on both axes.
    double Scale() const { return FScale; }
    // The world point shown at the view's top-left pixel.
    const TRPoint& Origin() const { return FOrigin; }
    const TRRect& World() const { return FWorld; }
    const QRect& View() const { return FView; }
    // Direction of world x (y) on the pixel x (y) axis: +1, -1 or 0.
    int SignX() const { return FSignX; }
    int SignY() const { return FSignY; }
    int HistoryCount() const { return int(FHistory.size()); }

    // World to pixel; the y pixel is measured from the view's bottom edge,
    // coordinates rounded half to even and held to the int range. While the
    // scale is not positive (a world or a view without extent) every point
    // maps to the pixel (left, bottom).
    QPoint ScalePointToView(const TRPoint& AWorldPoint) const;
    // The same conversion with the view's terms worked out once, for the
    // many points of a redraw; valid until the view changes.
    class TPixelMap {
    public:
        QPoint operator()(const TRPoint& AWorldPoint) const
        {
            if (!FValid)
                return {FLeft, FBottom};
            return {PixelAt(FLeft, FSignX, (AWorldPoint.x - FOriginX) / FScale),
                    PixelAt(FBottom, FSignY, (AWorldPoint.y - FWorldBottom) / FScale)};
        }

    private:
        friend class TViewScaler;
        // Edge + Sign x Steps rounded half to even, held to the int range.
        static int PixelAt(int AEdge, int ASign, double ASteps)
        {
            // Adding and taking away 1.5 x 2^52 rounds a smaller number to a
            // whole one in the processor's rounding (halves to even), as
            // RoundHalfEven does, without a library call.
            constexpr double Shift = 6755399441055744.0;
            const double r = std::abs(ASteps) < 2251799813685248.0 ? (ASteps + Shift) - Shift : RoundHalfEven(ASteps);
            return ClampToInt(double(AEdge) + ASign * r);
        }
        bool FValid = false;
        int FLeft = 0, FBottom = 0, FSignX = 0, FSignY = 0;
        double FOriginX = 0, FWorldBottom = 0, FScale = 0;
    };
    TPixelMap PixelMap() const;
    // Pixel to world (unrounded).
    TRPoint ScalePointToWorld(const QPoint& AViewPoint) const;
    // ADist pixels in world units: ADist x Scale, unsigned and unrounded.
    double ScaleViewDistToWorld(int ADist) const { return ADist * FScale; }
    // ADist world units in pixels, unrounded; 0 while the scale is not
    // positive.
    double ScaleWorldDistToView(double ADist) const { return FScale > 0 ? ADist / FScale : 0.0; }
    // (left, bottom) := pixel of corner P1, (right, top) := pixel of corner
    // P2; not normalised.
    QRect ScaleRectToView(const TRRect& AWorldRect) const;
    // P1 := world of (left, bottom), P2 := world of (right, top).
    TRRect ScaleRectToWorld(const QRect& AViewRect) const;
    // The world rectangle of the whole view holds the point (borders
    // included, exact comparisons).
    bool WorldPointInView(const TRPoint& APoint) const;

    // Moves the visible window by XDist, YDist pixels towards larger world x
    // and y (no axis sign applied).
    void DragView(int XDist, int YDist);
    // The world shown in a pixel rectangle fills the view, anchored at its
    // top-left corner. An empty rectangle, or one under MinZoomExtent world
    // units wide or high, changes nothing (the history entry stays).
    void ZoomRect(const QRect& NewViewRect);
    // Zoom about the centre of the view; a factor below 1 zooms in. Refused
    // (nothing changes, nothing stored) when half the visible world width or
    // height would fall below MinZoomExtent.
    void Zoom(double AZoomFactor);
    // Zoom keeping the world point under APoint in place.
    void ZoomPoint(const QPoint& APoint, double AZoomFactor);
    // Fits the world rectangle, anchored at the top-left corner.
    void ZoomToWorld();
    // Back to the last stored view (scale and origin); nothing when the
    // history is empty.
    void RestorePreviousView();

    // A new pixel rectangle; scale, origin and signs stay, so a resized
    // window keeps its top-left world point. A scaler that had no positive
    // scale yet (made on an empty pixel rectangle, before its window was
    // shown) fits its world into the new rectangle instead.
    void SetViewRect(const QRect& AViewRect);
    // World := AWorldRect, then ZoomToWorld.
    void ChangeWorldRect(const TRRect& AWorldRect);
    // ChangeWorldRect, then the history is emptied.
    void SetWorldRect(const TRRect& AWorldRect);
    void SetScale(double AScale) { FScale = AScale; }
    void SetOrigin(const TRPoint& AOrigin) { FOrigin = AOrigin; }

    // The "VIEWSCALE" record: world (normalised), origin, scale and signs.
    void SaveSettingsToStream(QIODevice* AStream) const;
    // Reads a "VIEWSCALE" record, or the headerless form of 8-bit project
    // files (whose end marker is the two bytes CR LF). True when the record
    // is complete, its numbers finite, its scale positive and its signs +1 or
    // -1; only then are world, origin, scale and signs taken. The pixel
    // rectangle and the history are never touched.
    bool ReadSettingsFromStream(QIODevice* AStream);

private:
    void StoreView();
    void CalcScale();
    void SetOriginToWorld();
    void ClearHistory() { FHistory.clear(); }
    double WorldBottom() const;

    bool FCreating = false;
    QRect FView;
    TRRect FWorld;
    TRPoint FOrigin;
    int FSignX = 0;
    int FSignY = 0;
    double FScale = 0;
    std::deque<TPreviousView> FHistory;  // oldest first
};

// A named view: a world rectangle under a name.
class TViewInfo {
public:
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    const TRRect& Rect() const { return FRect; }
    void SetRect(const TRRect& Value) { FRect = Value; }
    // Multiplies the four coordinates (the model was scaled).
    void ApplyScaleFactor(double aValue);

private:
    QString FName;
    TRRect FRect;
};

// The project's named views, in the order they were added; owns them.
class TViewList {
public:
    int Count() const { return int(FItems.size()); }
    TViewInfo* Items(int Index) const { return FItems.at(size_t(Index)).get(); }
    TViewInfo* operator[](int Index) const { return Items(Index); }
    // A new view with that name and an all-zero rectangle, appended.
    TViewInfo* New(const QString& AName);
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    // The first view whose name equals AName ignoring the case of the ASCII
    // letters; aIndex is its position, -1 when there is none.
    bool FindByName(const QString& AName, int& aIndex) const;

    // The "VIEWLIST" record.
    void WriteToStream(QIODevice* aStream) const;
    // Empties the list and reads a "VIEWLIST" record of version 1; another
    // version or no header gives false and an empty list. A count that the
    // bytes left cannot hold, or a damaged view, stops the reading with
    // false (the complete views before it stay).
    bool ReadFromStream(QIODevice* aStream);

private:
    std::vector<std::unique_ptr<TViewInfo>> FItems;
};

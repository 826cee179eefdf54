#pragma once
// The world-to-screen transform of one view: world coordinates (y up) to
// integer pixel coordinates of a canvas (y down) and back.
//
// A pixel rectangle is a QRect whose left(), top(), right() and bottom() are
// its four edges: the view (0,0)-(800,600) is QRect(QPoint(0, 0),
// QPoint(800, 600)) and is 800 pixels wide (right - left).

#include "foundation/L_GeoTypes.h"

#include <QPoint>
#include <QRect>

class TViewScaler {
public:
    // Fits WorldArea into ViewArea, anchored at the view's top-left corner.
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

    // World to pixel; the y pixel is measured from the view's bottom edge,
    // coordinates rounded half to even.
    QPoint ScalePointToView(const TRPoint& AWorldPoint) const;
    // ADist pixels in world units: ADist x Scale, unsigned and unrounded.
    double ScaleViewDistToWorld(int ADist) const { return ADist * FScale; }

private:
    void CalcScale();
    void SetOriginToWorld();
    double WorldBottom() const;

    QRect FView;
    TRRect FWorld;
    TRPoint FOrigin;
    int FSignX = 0;
    int FSignY = 0;
    double FScale = 0;
};

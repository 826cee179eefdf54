#pragma once
// The drawer through which the project sections paint world geometry on a
// canvas (a QPainter on the screen view or on a printed page), converting
// every world coordinate through a view scaler; and the base of the drawing
// styles of the element kinds.

#include "containers/L_GENList.h"

class QPainter;
class TGeometry;
class TViewScaler;

// The drawing style of one element kind: sets the canvas's pen and brush for
// its kind before the elements are drawn and puts the saved ones back
// afterwards. Each kind's section makes and frees its own.
class TBrushAndPenAbstract : public TObject {
public:
    ~TBrushAndPenAbstract() override = default;
};

class TViewDrawer {
public:
    // Neither the canvas nor the scaler is owned. Without a canvas the drawing
    // operations draw nothing.
    TViewDrawer(QPainter* ACanvas, TViewScaler* AView);
    virtual ~TViewDrawer() = default;
    TViewDrawer(const TViewDrawer&) = delete;
    TViewDrawer& operator=(const TViewDrawer&) = delete;

    QPainter* Canvas() const { return FCanvas; }
    TViewScaler* Scaler() const { return FView; }
    // Pixels per symbol unit: 1 on screen, more on a printed page.
    int OneUnit() const { return FOneUnit; }
    void SetOneUnit(int Value) { FOneUnit = Value; }
    bool Printing() const { return FPrinting; }
    void SetPrinting(bool Value) { FPrinting = Value; }

    // Selection marks: a black square of 6 units at every vertex, drawn in the
    // not-xor raster mode, so drawing the same marks twice removes them. The
    // canvas's pen, brush and mode are as before afterwards.
    void MarkObject(const TGeometry* GeoInfo);

private:
    QPainter* FCanvas;
    TViewScaler* FView;
    int FOneUnit = 1;
    bool FPrinting = false;
};

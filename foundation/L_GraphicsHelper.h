#pragma once
// Conversion of a rectangle given in physical units into device pixels of a
// paint device (a page, a printer, an image), from the device's own size in
// millimetres and in pixels.

#include <QRect>

class QPaintDevice;
class QPainter;

enum TWorldUnits { wuCM, wuMM, wuTenthMM };

// Millimetres per unit, held in single precision as the unit table has them
// (so the factor of wuTenthMM is 0.10000000149011612).
float WorldUnitFactor(TWorldUnits Unit);

// Rect's left(), top(), right() and bottom() are four edges in Unit; each is
// converted on its own and the result has them as its edges. One unit is
// trunc(pixels * factor) / millimetres device pixels per axis, the division an
// integer one truncated towards zero. A device that reports no physical size
// is measured from its logical resolution instead; one that reports neither
// gives a rectangle of zero edges.
QRect WorldToDevice(const QPaintDevice& Device, const QRect& Rect, TWorldUnits Unit);
// The same on the painter's device (zero edges when the painter has none).
QRect WorldToDevice(const QPainter& Painter, const QRect& Rect, TWorldUnits Unit);

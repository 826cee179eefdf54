#include "foundation/L_GraphicsHelper.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Millimetres across one axis: the device's own figure, or, when it has none,
// its pixels at its logical resolution, rounded like a device reports them.
int AxisMM(int mm, int pixels, int dpi)
{
    if (mm > 0)
        return mm;
    if (pixels <= 0 || dpi <= 0)
        return 0;
    const long r = std::lround(pixels * 25.4 / dpi);
    return r > 0 ? static_cast<int>(r) : 1;
}

int Scale(int edge, std::int64_t pixelsPerUnit, int mm)
{
    // Taken in 64 bits so that large rectangles do not wrap; the quotient is
    // brought back into the range of an int.
    const std::int64_t v = static_cast<std::int64_t>(edge) * pixelsPerUnit / mm;
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

} // namespace

float WorldUnitFactor(TWorldUnits Unit)
{
    switch (Unit) {
    case wuCM:
        return 10.0f;
    case wuMM:
        return 1.0f;
    case wuTenthMM:
        return 0.1f;
    }
    return 1.0f;
}

QRect WorldToDevice(const QPaintDevice& Device, const QRect& Rect, TWorldUnits Unit)
{
    const int HR = Device.width();
    const int VR = Device.height();
    const int HS = AxisMM(Device.widthMM(), HR, Device.logicalDpiX());
    const int VS = AxisMM(Device.heightMM(), VR, Device.logicalDpiY());
    if (HS <= 0 || VS <= 0)
        return QRect(QPoint(0, 0), QPoint(0, 0));

    // The single-precision factor, multiplied in double precision.
    const double F = WorldUnitFactor(Unit);
    const auto PX = static_cast<std::int64_t>(std::trunc(HR * F));
    const auto PY = static_cast<std::int64_t>(std::trunc(VR * F));

    return QRect(QPoint(Scale(Rect.left(), PX, HS), Scale(Rect.top(), PY, VS)),
                 QPoint(Scale(Rect.right(), PX, HS), Scale(Rect.bottom(), PY, VS)));
}

QRect WorldToDevice(const QPainter& Painter, const QRect& Rect, TWorldUnits Unit)
{
    if (const QPaintDevice* device = Painter.device())
        return WorldToDevice(*device, Rect, Unit);
    return QRect(QPoint(0, 0), QPoint(0, 0));
}

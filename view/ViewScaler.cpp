#include "view/ViewScaler.h"

#include <climits>
#include <cmath>

namespace {

int Sign(double Value)
{
    return Value > 0 ? 1 : (Value < 0 ? -1 : 0);
}

// Steps are rounded half to even (the default rounding mode).
// Edge + Sign x Round(Steps), held to the 32-bit pixel range.
int PixelAt(int Edge, int Sign, double Steps)
{
    const double p = double(Edge) + Sign * std::nearbyint(Steps);
    if (!(p > double(INT_MIN)))
        return INT_MIN;
    if (!(p < double(INT_MAX)))
        return INT_MAX;
    return int(p);
}

}  // namespace

TViewScaler::TViewScaler(const QRect& ViewArea, const TRRect& WorldArea) : FView(ViewArea), FWorld(WorldArea)
{
    SetOriginToWorld();
    CalcScale();
}

void TViewScaler::CalcScale()
{
    const double sx = (FWorld.MaxX() - FWorld.MinX()) / double(FView.right() - FView.left());
    const double sy = (FWorld.MaxY() - FWorld.MinY()) / double(FView.top() - FView.bottom());
    FSignX = Sign(sx);
    FSignY = Sign(sy);
    FScale = std::fabs(sx) > std::fabs(sy) ? std::fabs(sx) : std::fabs(sy);
}

void TViewScaler::SetOriginToWorld()
{
    FOrigin = {FWorld.MinX(), FWorld.MaxY()};
}

double TViewScaler::WorldBottom() const
{
    return FOrigin.y - std::abs(FView.top() - FView.bottom()) * FScale;
}

QPoint TViewScaler::ScalePointToView(const TRPoint& AWorldPoint) const
{
    return {PixelAt(FView.left(), FSignX, (AWorldPoint.x - FOrigin.x) / FScale),
            PixelAt(FView.bottom(), FSignY, (AWorldPoint.y - WorldBottom()) / FScale)};
}

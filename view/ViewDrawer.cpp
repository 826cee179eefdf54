#include "view/ViewDrawer.h"

#include "geometry/L_GeoInfo.h"
#include "view/ViewScaler.h"

#include <QPainter>

TViewDrawer::TViewDrawer(QPainter* ACanvas, TViewScaler* AView) : FCanvas(ACanvas), FView(AView) {}

void TViewDrawer::MarkObject(const TGeometry* GeoInfo)
{
    if (!FCanvas || !GeoInfo)
        return;
    FCanvas->save();
    FCanvas->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    const int u = FOneUnit;
    for (const TGeoPoint& Vertex : *GeoInfo) {
        const QPoint p = FView->ScalePointToView(Vertex.Pos());
        // The square covers the pixels x - 3u .. x + 3u - 1 (and so in y).
        FCanvas->fillRect(QRect(p.x() - 3 * u, p.y() - 3 * u, 6 * u, 6 * u), Qt::black);
    }
    FCanvas->restore();
}

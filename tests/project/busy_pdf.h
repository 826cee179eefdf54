#pragma once
// A PDF page of busy vector drawing, for the tests and the benchmark of the
// page's render: APaths paths of six curves each (every third filled) spread
// over a page of APageSize points. Rendering time grows with the paths and
// the pixels: an A4 page of 2000 takes about 2.5 s at 200 dpi and 5 s at
// 400 dpi on one core of the build machine, a poster page of 1247 x 1984
// points with 5000 about 15 s at 400 dpi.

#include <QBrush>
#include <QColor>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPen>
#include <QRandomGenerator>
#include <QSizeF>
#include <QString>

inline QString WriteBusyPdf(const QString& APath, const QSizeF& APageSize, int APaths)
{
    QPdfWriter W(APath);
    W.setPageSize(QPageSize(APageSize, QPageSize::Point));
    W.setPageMargins(QMarginsF(0, 0, 0, 0));
    W.setResolution(72);
    QPainter P(&W);
    QRandomGenerator R(7);
    for (int i = 0; i < APaths; ++i) {
        QPainterPath Path;
        const double x = R.bounded(APageSize.width()), y = R.bounded(APageSize.height());
        Path.moveTo(x, y);
        for (int k = 0; k < 6; ++k)
            Path.cubicTo(x + R.bounded(60.0) - 30, y + R.bounded(60.0) - 30, x + R.bounded(60.0) - 30,
                         y + R.bounded(60.0) - 30, x + R.bounded(80.0) - 40, y + R.bounded(80.0) - 40);
        P.setPen(QPen(QColor::fromHsv(i % 360, 200, 150), 0.5 + R.bounded(2.0)));
        P.setBrush(i % 3 == 0 ? QBrush(QColor::fromHsv((i * 7) % 360, 100, 230)) : QBrush(Qt::NoBrush));
        P.drawPath(Path);
    }
    return APath;
}

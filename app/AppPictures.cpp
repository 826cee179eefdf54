/*
 * Draws the program's two pictures into transparent, antialiased pixmaps. Every length is a
 * fraction of the requested size, so each drawing scales with the size it is given.
 */
#include "app/AppPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

QPixmap ProductPicture(int ASize)
{
    QPixmap picture(ASize, ASize);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = ASize;
    // A rounded tile with a source and the contour rings of its sound.
    p.setPen(Qt::NoPen);
    p.setBrush(ProgramBlue);
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.16, s * 0.16);
    const QPointF source(s * 0.30, s * 0.70);
    const QColor rings[] = {QColor(0xE5, 0x3E, 0x30), QColor(0xF5, 0x9E, 0x1B), QColor(0xF7, 0xD8, 0x3A),
                            QColor(0x7C, 0xC6, 0x57)};
    // Rings are drawn from the largest (i = 3) down to the smallest. Each smaller ring covers the
    // inner part of the one before, so only an outer band of each stays visible. For ASize 100 the
    // radii are 55, 42, 29 and 16.
    for (int i = 3; i >= 0; --i) {
        const qreal r = s * (0.16 + 0.13 * i);
        QPainterPath ring;
        ring.moveTo(source);
        // Qt angles count counter-clockwise from three o'clock, so the -10 to 90 degree sweep runs
        // from just below the horizontal up to vertical. closeSubpath then closes the wedge back
        // to the source.
        ring.arcTo(QRectF(source.x() - r, source.y() - r, 2 * r, 2 * r), -10, 100);
        ring.closeSubpath();
        p.setBrush(rings[i]);
        p.drawPath(ring);
    }
    p.setBrush(Qt::white);
    p.drawEllipse(source, s * 0.06, s * 0.06);
    return picture;
}

QPixmap MakerPicture(const QSize& ASize)
{
    QPixmap picture(ASize);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = ASize.height();
    // Three bars of rising level, then the maker's name.
    p.setPen(Qt::NoPen);
    p.setBrush(ProgramBlue);
    for (int i = 0; i < 3; ++i) {
        // For a height of 40 the bars are 14, 24 and 34 high and share the bottom edge at 38. They
        // start at x 2, 10.8 and 19.6 and are 6.4 wide.
        const qreal barHeight = h * (0.35 + 0.25 * i);
        p.drawRect(QRectF(h * (0.05 + 0.22 * i), h * 0.95 - barHeight, h * 0.16, barHeight));
    }
    QFont font(QStringLiteral("Liberation Sans"));
    // The font is 70 % of the height but never under 8 pixels; a height of 40 gives 28.
    font.setPixelSize(qMax(8, int(h * 0.7)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(ProgramBlue);
    // The text starts at 0.75 h, just right of the last bar, which ends at 0.65 h.
    p.drawText(QRectF(h * 0.75, 0, ASize.width() - h * 0.75, h), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Pelk"));
    return picture;
}

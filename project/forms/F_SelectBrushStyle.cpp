/*
 * Shows the brush patterns as a column of RowHeight-tall rows painted in one colour; Execute runs
 * it modally at the mouse pointer, and a release inside a row stores that row's pattern and closes
 * it.
 */
#include "project/forms/F_SelectBrushStyle.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

TfrmSelectBrushStyle::TfrmSelectBrushStyle(QWidget* AParent)
    : QDialog(AParent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setContentsMargins(4, 4, 4, 4);
    setFixedWidth(120);
}

TBrushStyle TfrmSelectBrushStyle::Execute(TColor BrushColor)
{
    // Reset first, so that closing with Escape returns solid and not the last pick.
    FStyle = bsSolid;
    FBrushColor = BrushColor;
    const QMargins M = contentsMargins();
    // One row per pattern plus the margins: eight patterns give 8 * 20 + 4 + 4 = 168 pixels.
    setFixedHeight(NrStyles * RowHeight + M.top() + M.bottom());
    move(QCursor::pos());
    exec();
    return FStyle;
}

void TfrmSelectBrushStyle::paintEvent(QPaintEvent* /*AEvent*/)
{
    QPainter P(this);
    const QRect Client = contentsRect();
    const QColor Colour = ColorToQColor(FBrushColor);
    P.fillRect(rect(), palette().color(QPalette::Window));
    for (int i = 0; i < NrStyles; ++i) {
        const QRect Row(Client.left(), Client.top() + i * RowHeight, Client.width(), RowHeight);
        P.fillRect(Row, palette().color(QPalette::Window));
        // The pattern over white; its gaps stay transparent.
        P.setBackgroundMode(Qt::TransparentMode);
        P.fillRect(Row, QBrush(Colour, BrushStyleToQt(TBrushStyle(i))));
        P.setPen(Qt::gray);
        P.setBrush(Qt::NoBrush);
        P.drawRect(Row.adjusted(0, 0, -1, -1));
    }
}

void TfrmSelectBrushStyle::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // The row is y / RowHeight, so y = 45 picks row 2; releases in the margins are ignored and the
    // pop-up stays open.
    const int y = AEvent->position().toPoint().y() - contentsRect().top();
    if (y < 0 || y >= NrStyles * RowHeight)
        return;
    FStyle = TBrushStyle(y / RowHeight);
    accept();
}

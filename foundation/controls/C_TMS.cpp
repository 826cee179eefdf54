/*
 * Derives a panel style's colours and font family and paints them onto widgets. SetStyle picks the
 * gradient's start colour by style, always ends the gradient at the read-only background colour,
 * and takes the font family from the root of the owner chain. Apply copies the current settings
 * into a widget's palette and font, so a later change reaches only the panels Apply is run on
 * again.
 */
#include "foundation/controls/C_TMS.h"

#include "foundation/controls/C_Validate.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPalette>
#include <QWidget>

TpelkPanelStyler::TpelkPanelStyler(QObject* AOwner) : QObject(AOwner)
{
    // The family is read from the owner chain as it stands at construction; reparenting later
    // changes nothing until SetStyle runs again.
    SetStyle(psXP);
}

void TpelkPanelStyler::SetStyle(TAdvPanelStyle Value)
{
    FStyle = Value;
    switch (Value) {
    case psXP:
        FSettings.Color = QColor(Qt::white);
        break;
    case psFlat:
        FSettings.Color = ReadOnlyBackgroundColor();
        break;
    case psClassic:
        FSettings.Color = QApplication::palette().color(QPalette::Window);
        break;
    }
    FSettings.ColorTo = ReadOnlyBackgroundColor();
    // The fonts follow the form at the end of the owner chain.
    QObject* outermost = this;
    while (outermost->parent())
        outermost = outermost->parent();
    QString family = QStringLiteral("Microsoft Sans Serif");
    if (auto* form = qobject_cast<QWidget*>(outermost))
        family = form->font().family();
    FSettings.Font.setFamily(family);
    FSettings.CaptionFont.setFamily(family);
}

void TpelkPanelStyler::Apply(QWidget* Panel) const
{
    if (!Panel)
        return;
    QLinearGradient gradient(0, 0, 0, 1);
    // Object mode maps 0..1 onto the panel's own rectangle, so the gradient spans top to bottom at
    // any panel size.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, FSettings.Color);
    gradient.setColorAt(1, FSettings.ColorTo);
    QPalette p = Panel->palette();
    p.setBrush(QPalette::Window, QBrush(gradient));
    Panel->setPalette(p);
    Panel->setAutoFillBackground(true);
    QFont f = Panel->font();
    f.setFamily(FSettings.Font.family());
    Panel->setFont(f);
}

/*
 * Fills a combo box with standard colours, each item carrying its QColor as item data, followed by
 * one item without data that opens the colour chooser. AddColour keeps that chooser item last.
 * FLastIndex remembers the last real colour, so picking the chooser item can fall back to it.
 * Activated handles the user's picks and raises OnChange.
 */
#include "foundation/controls/C_ColourSelector.h"

#include "foundation/controls/F_StandardDialogs.h"

#include <QPainter>
#include <QPixmap>

namespace {

// A 16 by 12 swatch with a dark grey frame drawn just inside its edges.
QIcon Swatch(const QColor& AColour)
{
    QPixmap P(16, 12);
    P.fill(AColour);
    QPainter G(&P);
    G.setPen(Qt::darkGray);
    G.drawRect(0, 0, 15, 11);
    return QIcon(P);
}

} // namespace

TColourSelector::TColourSelector(QWidget* AParent) : QComboBox(AParent)
{
    static const struct {
        QRgb Rgb;
        const char* Name;
    } Standard[] = {
        {0x000000, "Svart"}, {0x800000, "Rödbrun"}, {0x008000, "Grön"}, {0x808000, "Oliv"},
        {0x000080, "Marinblå"}, {0x800080, "Lila"}, {0x008080, "Blågrön"}, {0x808080, "Grå"},
        {0xC0C0C0, "Silver"}, {0xFF0000, "Röd"}, {0x00FF00, "Limegrön"}, {0xFFFF00, "Gul"},
        {0x0000FF, "Blå"}, {0xFF00FF, "Magenta"}, {0x00FFFF, "Cyan"}, {0xFFFFFF, "Vit"},
    };
    for (const auto& S : Standard)
        AddColour(QColor(S.Rgb), QString::fromUtf8(S.Name));
    // Added without data; AddColour and SelectedColor recognise the chooser item by its null item
    // data.
    addItem(QStringLiteral("Fler färger..."));
    setCurrentIndex(0);
    // activated is emitted only for user choices, not for setCurrentIndex, so colours set from
    // code raise no OnChange.
    connect(this, &QComboBox::activated, this, [this](int Index) { Activated(Index); });
}

int TColourSelector::AddColour(const QColor& AColour, const QString& AName)
{
    // Inserts before the last item when that item has null data (the chooser entry), otherwise
    // appends; the constructor's sixteen calls append, because the chooser item is added after
    // them.
    const int At = count() > 0 && itemData(count() - 1).isNull() ? count() - 1 : count();
    insertItem(At, Swatch(AColour), AName, AColour);
    return At;
}

QColor TColourSelector::SelectedColor() const
{
    const QVariant V = itemData(currentIndex());
    // While the chooser item is current, this reports the last real colour instead.
    return V.isNull() ? itemData(FLastIndex).value<QColor>() : V.value<QColor>();
}

void TColourSelector::SetSelectedColor(const QColor& AColour)
{
    // Compares by rgb(), which ignores alpha; a match selects the existing item, otherwise a new
    // item named by its hex code is added before the chooser.
    for (int i = 0; i < ChooserIndex(); ++i) {
        if (itemData(i).value<QColor>().rgb() == AColour.rgb()) {
            setCurrentIndex(i);
            FLastIndex = i;
            return;
        }
    }
    FLastIndex = AddColour(AColour, AColour.name());
    setCurrentIndex(FLastIndex);
}

void TColourSelector::Activated(int AIndex)
{
    // The chooser opens on the last real colour; when it is cancelled, the combo returns to that
    // item, because the chooser item itself became current on the pick.
    if (AIndex == ChooserIndex()) {
        QColor C = itemData(FLastIndex).value<QColor>();
        if (ChooseColour(C, QString(), this))
            SetSelectedColor(C);
        else
            setCurrentIndex(FLastIndex);
    } else {
        FLastIndex = AIndex;
    }
    // Raised for every activation, including a cancelled chooser and picking the same colour
    // again.
    if (OnChange)
        OnChange(this);
}

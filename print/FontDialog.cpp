/*
 * Combines an embedded, non-native QFontDialog and a combo box of named colours into one dialog,
 * and provides functions that edit either a font and colour pair or a TFontSettings through it.
 * SetSelection presets both parts before exec, and SelectedFont and SelectedColour read them back
 * afterwards. ExecuteFontDialog does that round trip on a dialog that exists only for the call.
 * The two TFontSettings editors turn the record into a QFont and a colour, run the dialog, and
 * read the choice back; the scaled editor also converts between a world height and a point size on
 * the screen.
 */
#include "print/FontDialog.h"

#include "foundation/L_Round.h"
#include "view/FontSettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One entry of the colour list: the name shown and its RGB value, which is also stored as the
// item's data.
struct TNamedColour {
    const char* Name;
    QRgb Rgb;
};

// The sixteen colours of the effects list.
const TNamedColour Colours[] = {
    {"Svart", 0x000000},     {"Rödbrun", 0x800000}, {"Grön", 0x008000},      {"Olivgrön", 0x808000},
    {"Marinblå", 0x000080},  {"Lila", 0x800080},    {"Blågrön", 0x008080},   {"Grå", 0x808080},
    {"Silver", 0xC0C0C0},    {"Röd", 0xFF0000},     {"Limegrön", 0x00FF00},  {"Gul", 0xFFFF00},
    {"Blå", 0x0000FF},       {"Fuchsia", 0xFF00FF}, {"Vattenblå", 0x00FFFF}, {"Vit", 0xFFFFFF},
};

// A 16 by 12 pixel icon filled with the colour, shown beside each colour name.
QIcon Swatch(const QColor& C)
{
    QPixmap p(16, 12);
    p.fill(C);
    return QIcon(p);
}

// Logical vertical DPI of the widget's screen, else of the primary screen, else 96 when no screen
// is available.
int ScreenDpiOf(const QWidget* W)
{
    const QScreen* s = W && W->screen() ? W->screen() : QGuiApplication::primaryScreen();
    return s ? qRound(s->logicalDotsPerInchY()) : 96;
}

}  // namespace

TFontDialog::TFontDialog(QWidget* AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Teckensnitt"));
    FFonts = new QFontDialog(this);
    // NoButtons because the outer button box supplies OK and Cancel; the non-native dialog is the
    // one that can live inside another widget.
    FFonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // As a plain widget the font dialog is laid out inside this dialog instead of opening its own
    // window.
    FFonts->setWindowFlags(Qt::Widget);
    FColours = new QComboBox(this);
    for (const TNamedColour& c : Colours)
        FColours->addItem(Swatch(QColor(c.Rgb)), QString::fromUtf8(c.Name), QColor(c.Rgb));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Avbryt"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(QStringLiteral("Färg:"), this));
    colourRow->addWidget(FColours, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FFonts);
    layout->addLayout(colourRow);
    layout->addWidget(buttons);
}

void TFontDialog::SetSelection(const QFont& AFont, const QColor& AColour)
{
    FFonts->setCurrentFont(AFont);
    // findData compares the stored QColor values, so a colour from the list selects its existing
    // entry.
    int i = FColours->findData(AColour);
    if (i < 0) {
        // A colour outside the list is offered as it is.
        FColours->addItem(Swatch(AColour), AColour.name(), AColour);
        // The added entry is the last one and is named by QColor::name, for example "#123456".
        i = FColours->count() - 1;
    }
    FColours->setCurrentIndex(i);
}

QFont TFontDialog::SelectedFont() const
{
    return FFonts->currentFont();
}

QColor TFontDialog::SelectedColour() const
{
    // Works for an added colour too, because every item holds its colour as data.
    return FColours->currentData().value<QColor>();
}

bool ExecuteFontDialog(QFont& AFont, QColor& AColour, QWidget* AParent)
{
    // On Cancel the function returns before the assignments, so AFont and AColour keep their
    // values.
    TFontDialog dialog(AParent);
    dialog.SetSelection(AFont, AColour);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    AFont = dialog.SelectedFont();
    AColour = dialog.SelectedColour();
    return true;
}

// --- the dialogs of TFontSettings ------------------------------------------------
// Here rather than beside the record, so that the record needs no widgets.

bool EditFontSettings(TFontSettings& AFont, QWidget* AParent)
{
    QFont font;
    QColor colour;
    // The dialog opens at the record's size clamped into MinSize .. MaxSize, so a stored size
    // outside that range is still shown as a valid one.
    AFont.ApplyTo(font, colour, std::clamp(AFont.Size(), TFontSettings::MinSize, TFontSettings::MaxSize));
    if (!ExecuteFontDialog(font, colour, AParent))
        return false;
    AFont.ReadFromFont(font, colour);
    AFont.SetSize(AFont.Size());
    return true;
}

bool EditScaledFontSettings(TFontSettings& AFont, const TViewScaler* AScaler, QWidget* AParent)
{
    AFont.EnsureScaled(AScaler);
    // The DPI converts between screen pixels and points: points = pixels * 72 / dpi.
    const int dpi = ScreenDpiOf(AParent);
    // Without a scaler w is 0, so the dialog opens at MinSize.
    const double w = AScaler ? AScaler->ScaleWorldDistToView(AFont.Scaled()) : 0.0;
    QFont font;
    QColor colour;
    // For example, a world height that is 48 view pixels at 96 dpi gives 48 * 72 / 96 = 36 points,
    // which is then clamped into MinSize .. MaxScaledSize.
    AFont.ApplyTo(font, colour, std::clamp(RoundToInt(w * 72.0 / dpi), TFontSettings::MinSize, TFontSettings::MaxScaledSize));
    if (!ExecuteFontDialog(font, colour, AParent))
        return false;
    AFont.ReadFromFont(font, colour);
    if (AScaler)
        AFont.SetScaled(AScaler->ScaleViewDistToWorld(AFont.Size()) * dpi / 72.0);
    AFont.SetSize(AFont.Size());
    return true;
}

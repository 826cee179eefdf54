#pragma once
// The font dialog of the print settings: font, style and size with the
// effects underline, strike-out and colour.

#include <QColor>
#include <QDialog>
#include <QFont>

class QComboBox;
class QFontDialog;
class TFontSettings;
class TViewScaler;

class TFontDialog : public QDialog {
public:
    explicit TFontDialog(QWidget* AParent = nullptr);

    void SetSelection(const QFont& AFont, const QColor& AColour);
    QFont SelectedFont() const;
    QColor SelectedColour() const;

private:
    QFontDialog* FFonts;
    QComboBox* FColours;
};

// Shows the dialog preset with the font and colour; on OK they take the
// choice and the result is true.
bool ExecuteFontDialog(QFont& AFont, QColor& AColour, QWidget* AParent);

// The font dialog preset with AFont's settings; OK takes name, style, size
// (1 .. 60) and colour into AFont and gives true.
bool EditFontSettings(TFontSettings& AFont, QWidget* AParent = nullptr);
// The same for a world-sized font: the dialog shows the size the world
// height has on the screen at the scaler's scale, and OK takes the world
// height of the size chosen as well.
bool EditScaledFontSettings(TFontSettings& AFont, const TViewScaler* AScaler, QWidget* AParent = nullptr);

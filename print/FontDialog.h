#pragma once
// The font dialog of the print settings: font, style and size with the
// effects underline, strike-out and colour.

#include <QColor>
#include <QDialog>
#include <QFont>

class QComboBox;
class QFontDialog;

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

#pragma once
// Panel styler with the program's font and colours: panels styled by it get
// a vertical gradient from the style's colour to the button face colour and
// the font of the form that owns the styler.

#include <QColor>
#include <QFont>
#include <QObject>

// The panel styles the styler knows.
enum TAdvPanelStyle { psXP, psFlat, psClassic };

// What a style sets on a panel.
struct TAdvPanelSettings {
    QColor Color;   // gradient start
    QColor ColorTo; // gradient end
    QFont Font;
    QFont CaptionFont;
};

class TpelkPanelStyler : public QObject {
    Q_OBJECT
public:
    explicit TpelkPanelStyler(QObject* AOwner = nullptr);

    TAdvPanelStyle Style() const { return FStyle; }
    void SetStyle(TAdvPanelStyle Value);
    const TAdvPanelSettings& Settings() const { return FSettings; }
    TAdvPanelSettings& Settings() { return FSettings; }
    // Gives a panel the settings' gradient background and font.
    void Apply(QWidget* Panel) const;

private:
    TAdvPanelStyle FStyle = psXP;
    TAdvPanelSettings FSettings;
};

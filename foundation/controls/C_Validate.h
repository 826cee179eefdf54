#pragma once
// State colours of the program's own data-entry controls, the form-wide
// validation of those controls and the texts they show for invalid input.
//
// The controls colour themselves from the one visualizer; the one validator
// holds the policy that an invalid control keeps the focus when it is left.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

// Background colour of read-only fields: the system's button face colour.
QColor ReadOnlyBackgroundColor();

// Message texts of the controls.
inline const QString SValue = QStringLiteral("Value");
inline const QString SInvalidValue = QStringLiteral("Invalid value");
inline const QString SNotAValidInteger = QStringLiteral("Not a valid value");
inline const QString SMinimumInteger = QStringLiteral("Minimum value is %1");
inline const QString SMaximumInteger = QStringLiteral("Maximum value is %1");
inline const QString SNotAValidFloat = QStringLiteral("Not a valid value");
inline const QString SMinimumFloat = QStringLiteral("Minimum value is %1");
inline const QString SMaximumFloat = QStringLiteral("Maximum value is %1");

// The colours the controls take in their states. Controls read them each time
// they recolour themselves, so a change shows at a control's next recolouring.
class TComponentVisualizer {
public:
    TComponentVisualizer();

    QColor ReadOnlyColor() const { return FReadonlyColor; }
    void SetReadOnlyColor(const QColor& c) { FReadonlyColor = c; }
    QColor ReadOnlyFontColor() const { return FReadOnlyFontColor; }
    void SetReadOnlyFontColor(const QColor& c) { FReadOnlyFontColor = c; }
    QColor DifferenceFontColor() const { return FDifferenceFontColor; }
    void SetDifferenceFontColor(const QColor& c) { FDifferenceFontColor = c; }
    QColor DifferenceColor() const { return FDifferenceColor; }
    void SetDifferenceColor(const QColor& c) { FDifferenceColor = c; }
    QColor ErrorColor() const { return FErrorColor; }
    void SetErrorColor(const QColor& c) { FErrorColor = c; }

private:
    QColor FReadonlyColor;
    QColor FReadOnlyFontColor;
    QColor FDifferenceFontColor;
    QColor FDifferenceColor;
    QColor FErrorColor;
};

// Form-wide validation and the focus-keeping policy of invalid controls.
class TComponentValidator {
public:
    TComponentValidator() = default;

    bool ErrorKeepsFocus() const { return FErrorKeepsFocus; }
    void SetErrorKeepsFocus(bool Value) { FErrorKeepsFocus = Value; }

    // Validates the controls of a form that is closing with the given dialog
    // result: a form being cancelled (QDialog::Rejected) is always valid and
    // nothing is checked or marked.
    bool ValidateForm(QWidget* Form, int ModalResult);
    // Validates the edits and grids below Control, marks the invalid edits
    // and gives the first of them the focus.
    bool ValidateControls(QWidget* Control);
    // The first invalid edit met by the last ValidateControls, else null.
    QWidget* FirstControl() const { return FFirstControl; }

    // Called by a control that is left while invalid: when ErrorKeepsFocus is
    // on, the focus is given back to it once the focus change under way has
    // completed. A focus change caused by such a return, or one asked while
    // another return is pending, asks for nothing, so two invalid controls
    // never take the focus from each other in turn.
    void KeepFocus(QWidget* Control);
    // True while a returned focus is being set (the controls that lose the
    // focus then know that they are not being left by the user).
    bool ReturningFocus() const { return FReturningFocus; }

private:
    bool ValidateChildren(QWidget* Control);

    bool FErrorKeepsFocus = true;
    QPointer<QWidget> FFirstControl;
    QPointer<QWidget> FPendingFocus;
    bool FReturningFocus = false;
};

// The one visualizer and the one validator of the process, made on first use
// (the system colours need the GUI application).
TComponentVisualizer& Visualizer();
TComponentValidator& Validator();

// True when the widget lies inside an item view (a grid cell editor); such
// editors leave focus handling to their grid.
bool IsInsideItemView(const QWidget* Widget);

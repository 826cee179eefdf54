#pragma once
// The edit form of a user text: the text and its font.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TLabelElement;
class TPelkIntegerEdit;
class TViewScaler;

class TfrmLabelElement : public QDialog {
    Q_OBJECT

public:
    explicit TfrmLabelElement(QWidget* AParent = nullptr);

    // Shows the text and angle and runs the form; then the text, without
    // surrounding blanks, becomes the label's when it is not blank. True when
    // it is not blank.
    bool Edit(TLabelElement& ALabel, TViewScaler* AScaler);

    QLineEdit* edLabel = nullptr;
    QToolButton* btnFont = nullptr;
    QLabel* lblAngle = nullptr;        // hidden
    TPelkIntegerEdit* edAngle = nullptr;  // hidden
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;  // hidden

private:
    void LabelExit();

    TLabelElement* FLabel = nullptr;
    TViewScaler* FScaler = nullptr;
};

#pragma once
// The calibration dialog of the background's scale: the true length of the
// line just drawn in the view.

#include "foundation/controls/L_PelkForm.h"

class QPushButton;
class TPelkDoubleEdit;

// Centred on its owner.
class TfrmCalibrateScale : public TAutoPosForm {
    Q_OBJECT
public:
    explicit TfrmCalibrateScale(QWidget* AParent = nullptr);

    // Shows ALength and the dialog; on OK ALength := the typed length.
    bool Execute(double& ALength);

    TPelkDoubleEdit* DistanceEdit() const { return deDistance; }
    QPushButton* OKButton() const { return btnOK; }

private:
    TPelkDoubleEdit* deDistance = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

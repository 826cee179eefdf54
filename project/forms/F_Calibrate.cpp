/*
 * Asks for the true length in metres of a drawn line, in an edit that takes 0 to 1000000 with two
 * decimals. Execute shows the given value first and runs the dialog modally. It writes the typed
 * length back only when OK closes the dialog; on cancel the caller's value stays untouched.
 */
#include "project/forms/F_Calibrate.h"

#include "foundation/controls/C_Edits.h"
#include "project/forms/BackgroundDialogs.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCalibrateScale::TfrmCalibrateScale(QWidget* AParent) : TAutoPosForm(AParent)
{
    setWindowTitle(QStringLiteral("Kalibrera skala"));
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(new QLabel(QStringLiteral("Ange längden på inmatningsraden.\n"
                                              "Modellen skala kommer att anpassas därefter."),
                               this));
    auto* Form = new QFormLayout;
    deDistance = new TPelkDoubleEdit(this);
    deDistance->setObjectName(QStringLiteral("deDistance"));
    deDistance->SetMinValue(0);
    deDistance->SetMaxValue(1000000);
    deDistance->SetNumberOfDecimals(2);
    Form->addRow(QStringLiteral("Längd [m]"), deDistance);
    Main->addLayout(Form);
    Main->addLayout(DialogButtonRow(this, btnOK, btnCancel, true));
    // The fixed size constraint holds the dialog at its layout's size hint, so the user cannot
    // resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool TfrmCalibrateScale::Execute(double& ALength)
{
    deDistance->SetValue(ALength);
    if (exec() != QDialog::Accepted)
        return false;
    ALength = deDistance->Value();
    return true;
}

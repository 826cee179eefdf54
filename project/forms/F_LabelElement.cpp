/*
 * Builds the text dialog and edits one label through it. Edit fills the text and angle edits while
 * FLabel is cleared, so filling them sends nothing back, then points FLabel at the label and runs
 * the dialog modally. While it runs, leaving the text edit, changing the angle and using the font
 * button all act on the label at once. After it closes, the text is taken once more. The angle row
 * is built but hidden.
 */
#include "project/forms/F_LabelElement.h"

#include "foundation/controls/C_Edits.h"
#include "print/FontDialog.h"
#include "project/forms/BackgroundDialogs.h"
#include "project/DrawingElements.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfrmLabelElement::TfrmLabelElement(QWidget* AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Text"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    edLabel = new QLineEdit(this);
    edLabel->setObjectName(QStringLiteral("edLabel"));
    edLabel->setMinimumWidth(220);
    btnFont = new QToolButton(this);
    btnFont->setObjectName(QStringLiteral("btnFont"));
    btnFont->setText(QStringLiteral("Aa"));
    btnFont->setToolTip(QStringLiteral("Ändra Typsnitt"));
    lblAngle = new QLabel(QStringLiteral("Vinkel:"), this);
    edAngle = new TPelkIntegerEdit(this);
    edAngle->setObjectName(QStringLiteral("edAngle"));
    edAngle->SetMinValue(0);
    edAngle->SetMaxValue(360);
    // Hidden, yet while FLabel is set each change of edAngle's text still sets the label's angle.
    lblAngle->hide();
    edAngle->hide();
    auto* Row = new QHBoxLayout;
    Row->addWidget(edLabel);
    Row->addWidget(btnFont);
    Row->addWidget(lblAngle);
    Row->addWidget(edAngle);

    auto* Buttons = DialogButtonRow(this, btnOK, btnCancel, false);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Row);
    Main->addLayout(Buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(edLabel, &QLineEdit::editingFinished, this, [this] { LabelExit(); });
    connect(btnFont, &QToolButton::clicked, this, [this] {
        // The font is edited in place on the label's own font settings, scaled by the scaler given
        // to Edit.
        if (FLabel)
            EditScaledFontSettings(FLabel->Font(), FScaler, this);
    });
    connect(edAngle, &QLineEdit::textChanged, this, [this] {
        if (FLabel)
            FLabel->SetAngle(edAngle->Value());
    });
}

void TfrmLabelElement::LabelExit()
{
    const QString Text = edLabel->text().trimmed();
    // A blank text is never taken: the label keeps its old text, and Edit then returns false.
    if (FLabel && !Text.isEmpty())
        FLabel->SetText(Text);
}

bool TfrmLabelElement::Edit(TLabelElement& ALabel, TViewScaler* AScaler)
{
    FLabel = nullptr;  // no echo while the controls are filled
    FScaler = AScaler;
    edLabel->setText(ALabel.Text());
    edAngle->SetValue(ALabel.Angle());
    FLabel = &ALabel;
    edLabel->setFocus();
    exec();
    // The text is taken after exec however the dialog was closed, so closing it another way does
    // not undo a typed text.
    LabelExit();
    FLabel = nullptr;
    return !edLabel->text().trimmed().isEmpty();
}

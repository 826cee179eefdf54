/*
 * Builds the line dialog, with a colour selector and a width edit from 1 to 10, and edits one line
 * through it. Edit copies the line's colour and width in, runs the dialog modally and copies both
 * back, whatever closed it.
 */
#include "project/forms/F_LineElement.h"

#include "foundation/controls/C_Edits.h"
#include "project/forms/BackgroundDialogs.h"
#include "project/DrawingElements.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TfrmLineElement::TfrmLineElement(QWidget* AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Linje"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* Form = new QFormLayout;
    selColor = new TColourSelector(this);
    selColor->setObjectName(QStringLiteral("selColor"));
    Form->addRow(QStringLiteral("Färg"), selColor);
    edWidth = new TPelkIntegerEdit(this);
    edWidth->setObjectName(QStringLiteral("edWidth"));
    edWidth->SetMinValue(1);
    edWidth->SetMaxValue(10);
    Form->addRow(QStringLiteral("Bredd"), edWidth);

    auto* Buttons = DialogButtonRow(this, btnOK, btnCancel, false);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Form);
    Main->addLayout(Buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool TfrmLineElement::Edit(TLineElement& ALine)
{
    selColor->SetSelectedColor(ColorToQColor(ALine.Color()));
    // A width outside 1..10 is shown clamped, e.g. 0 as 1 and 14 as 10.
    edWidth->SetValue(std::clamp(ALine.Width(), 1, 10));
    exec();
    ALine.SetColor(QColorToColor(selColor->SelectedColor()));
    // Clamped again on the way back, so the line never gets a width outside 1..10.
    ALine.SetWidth(std::clamp(edWidth->Value(), 1, 10));
    return true;
}

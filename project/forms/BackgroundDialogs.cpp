/*
 * Connects the project library's seams to concrete forms: the PDF page and resolution question,
 * the render waiter and the editors of line and label elements. Each form is built on the stack
 * over the active window for a single call. A helper also builds the button row of small dialogs.
 */
#include "project/forms/BackgroundDialogs.h"

#include "project/BG_Image.h"
#include "project/DrawingElements.h"
#include "project/forms/F_BackgroundPDF.h"
#include "project/forms/F_LabelElement.h"
#include "project/forms/F_LineElement.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

void InstallBackgroundDialogs()
{
    // PageNr and Resolution are written back even when the dialog is not confirmed; the caller
    // goes by the returned flag.
    SetPdfOptionsQuestion([](int NumberOfPages, int& PageNr, int& Resolution) {
        TfrmBackgroundPDF Form(QApplication::activeWindow());
        const bool bOK = Form.Execute(NumberOfPages);
        PageNr = Form.PageNr();
        Resolution = Form.Resolution();
        return bOK;
    });
    SetRenderWaiter(WaitForRenderInDialog);
    SetDrawingElementEditors(
        [](TLineElement& ALine) {
            TfrmLineElement Form(QApplication::activeWindow());
            return Form.Edit(ALine);
        },
        [](TLabelElement& ALabel, TViewScaler* AScaler) {
            TfrmLabelElement Form(QApplication::activeWindow());
            return Form.Edit(ALabel, AScaler);
        });
}

// The buttons are parented to ADialog, so the dialog owns them. The returned layout has no parent,
// so the caller must add it to one of the dialog's layouts.
QHBoxLayout* DialogButtonRow(QDialog* ADialog, QPushButton*& AOK, QPushButton*& ACancel, bool bCancel)
{
    AOK = new QPushButton(QStringLiteral("OK"), ADialog);
    AOK->setDefault(true);
    ACancel = new QPushButton(QStringLiteral("Ångra"), ADialog);
    // The cancel button is made even when it is hidden, so ACancel is never left null.
    ACancel->setVisible(bCancel);
    QObject::connect(AOK, &QPushButton::clicked, ADialog, &QDialog::accept);
    QObject::connect(ACancel, &QPushButton::clicked, ADialog, &QDialog::reject);
    auto* Row = new QHBoxLayout;
    Row->addStretch();
    Row->addWidget(AOK);
    Row->addWidget(ACancel);
    return Row;
}

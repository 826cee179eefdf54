/*
 * Builds the program's push button at its default 69 by 22 size and passes each click to the
 * optional OnClick handler, with the button as sender. CreateOkCancelRow builds a dialog's
 * right-aligned OK and cancel buttons from two such buttons, tied to the dialog's accept and
 * reject.
 */
#include "foundation/controls/C_PELKButton.h"

#include <QDialog>
#include <QHBoxLayout>

TPelkButton::TPelkButton(QWidget* AOwner) : QPushButton(AOwner)
{
    // The resize gives the size for buttons placed without a layout; layouts use sizeHint instead.
    resize(DefaultWidth, DefaultHeight);
    connect(this, &QPushButton::clicked, this, [this] { if (OnClick) OnClick(this); });
}

TPelkButton::TPelkButton(const QString& ACaption, QWidget* AOwner) : QPushButton(ACaption, AOwner)
{
    resize(DefaultWidth, DefaultHeight);
    connect(this, &QPushButton::clicked, this, [this] { if (OnClick) OnClick(this); });
}

QSize TPelkButton::sizeHint() const
{
    // Layouts give the button its default size unless its caption needs more.
    const QSize text = QPushButton::sizeHint();
    // A caption that needs 90 pixels gives 90 by 22, and a short caption gives 69 by 22; the
    // height never grows.
    return QSize(qMax(DefaultWidth, text.width()), DefaultHeight);
}

QHBoxLayout* CreateOkCancelRow(QDialog* ADialog, TPelkButton*& AOK, TPelkButton*& ACancel, const QString& AOKName)
{
    auto* Row = new QHBoxLayout();
    Row->addStretch(1);
    AOK = new TPelkButton(QStringLiteral("OK"), ADialog);
    AOK->setObjectName(AOKName);
    AOK->setDefault(true);
    ACancel = new TPelkButton(QString::fromUtf8("Ångra"), ADialog);
    ACancel->setObjectName(QStringLiteral("btnCancel"));
    Row->addWidget(AOK);
    Row->addWidget(ACancel);
    QObject::connect(AOK, &QPushButton::clicked, ADialog, &QDialog::accept);
    QObject::connect(ACancel, &QPushButton::clicked, ADialog, &QDialog::reject);
    return Row;
}

/*
 * A modal tool window with one list of strings above an OK/Cancel row. Each call to Execute
 * refills the list, runs the dialog and reports which row was picked.
 */
#include "foundation/controls/F_SelectListItem.h"

#include "foundation/controls/C_PELKButton.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSelectListItem::TfrmSelectListItem(QWidget* AOwner) : TPelkForm(AOwner)
{
    setWindowTitle(QStringLiteral("Fält"));
    // CustomizeWindowHint turns off the default title-bar parts, so only the hints listed here
    // appear; the window also stays on top.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 4);
    lbItems = new QListWidget(this);
    lbItems->setObjectName(QStringLiteral("lbItems"));
    lbItems->setUniformItemSizes(true);
    layout->addWidget(lbItems, 1);

    // btnOk and btnCancel are passed in so the row can set them; the two lines below size them, so
    // they must be set by then.
    layout->addLayout(CreateOkCancelRow(this, btnOk, btnCancel, QStringLiteral("btnOk")));
    btnOk->setFixedSize(TPelkButton::DefaultWidth, TPelkButton::DefaultHeight);
    btnCancel->setFixedSize(TPelkButton::DefaultWidth, TPelkButton::DefaultHeight);
    resize(204, 317);
}

bool TfrmSelectListItem::Execute(const QString& ACaption, const QStringList& Items, int& aIdx)
{
    setWindowTitle(ACaption);
    // An empty list returns before clear(), so aIdx and the previously shown items stay as they
    // were.
    if (Items.isEmpty())
        return false;
    lbItems->clear();
    lbItems->addItems(Items);
    const bool ok = exec() == QDialog::Accepted;
    aIdx = lbItems->currentRow();
    // currentRow can name a row whose item is not selected, so the selection state decides. For
    // example, current row 2 left unselected gives aIdx -1.
    if (!lbItems->currentItem() || !lbItems->currentItem()->isSelected())
        aIdx = -1;
    // Cancel with a row selected still writes aIdx but returns false.
    return ok && aIdx >= 0;
}

#pragma once
// A small dialog that lets the user pick one string of a list.

#include "foundation/controls/L_PelkForm.h"

#include <QString>
#include <QStringList>

class QListWidget;
class TPelkButton;
class QWidget;

class TfrmSelectListItem : public TPelkForm {
    Q_OBJECT

public:
    explicit TfrmSelectListItem(QWidget* AOwner = nullptr);

    // An empty list answers false at once, leaving aIdx alone. Otherwise the
    // list is shown; aIdx becomes the selected row (-1 for none) and the
    // result is true when OK was pressed with a row selected.
    bool Execute(const QString& ACaption, const QStringList& Items, int& aIdx);

    TPelkButton* btnOk = nullptr;
    TPelkButton* btnCancel = nullptr;
    QListWidget* lbItems = nullptr;
};

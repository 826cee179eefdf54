#pragma once
// The field selection dialog "Fält": the user ticks the fields of a grid
// that are shown as columns. A left click anywhere on an item toggles its
// mark once; a right click ticks every item, or unticks them all when all
// are ticked.

#include "foundation/controls/L_PelkForm.h"

class QListWidget;
class TPelkButton;
class TFieldStatusList;

class TfrmSelectFields : public TAutoPosForm {
    Q_OBJECT

public:
    explicit TfrmSelectFields(QWidget* AOwner = nullptr);

    // False at once for an empty list. On OK the marks become the statuses'
    // visibility (the first field stays visible when none is ticked) and the
    // result is true; on Cancel nothing changes.
    bool Execute(TFieldStatusList& FieldsList);

    QListWidget* clFields = nullptr;
    TPelkButton* btnOK = nullptr;
    TPelkButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ShowFields();
    void StoreFields();

    TFieldStatusList* FFields = nullptr;
};

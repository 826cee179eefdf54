#pragma once
// The timer list dialog: one row per timer of a set (name, time spent,
// count, average and longest interval), with buttons to reset the set and to
// copy the table to the clipboard as tab-separated text.

#include "foundation/controls/L_PelkForm.h"

#include <QString>

class QFrame;
class QPushButton;
class QTreeWidget;
class TTimerSet;

class TfrmTimers : public TStorePosForm {
    Q_OBJECT
public:
    explicit TfrmTimers(QWidget* AOwner = nullptr);

    // Shows the dialog modally for the set; the column widths are read from
    // the dialog's settings section before ("lvTimers0" ...) and stored after.
    int Execute(TTimerSet& ATimerSet);

    // The table as the clipboard gets it: a header row and one row per
    // timer, cells separated by a tab, rows by CR LF.
    QString TableText() const;

    void FillList();
    void btnResetClick();
    void btnCopyClick();

    QTreeWidget* lvTimers;
    QFrame* pnlMsg;
    QPushButton* btnReset;
    QPushButton* btnCopy;
    QPushButton* btnClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RestoreColumnWidths();
    void StoreColumnWidths();

    TTimerSet* FTimers = nullptr;
};

// Makes the dialog without an owner, shows it for the set and frees it.
void ShowTimers(TTimerSet& ATimerSet);

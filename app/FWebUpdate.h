#pragma once
// The update dialog: the user starts a check for a newer version ("Starta")
// and chooses whether updates are to be checked at the start of the
// program (the setting "CheckUpdates", "Ja" or "Nee", in the user's
// settings section "Settings").
//
// A check is limited to 20 seconds. A failed check says so once, with its
// cause; otherwise the dialog tells whether a newer version exists.

#include "foundation/controls/L_PelkForm.h"

#include <QString>

class QLabel;
class QTimer;
class TPelkButton;
class TWebUpdate;
class TpelkCheckBox;

// The stored value of "CheckUpdates": 1 for "Ja", -1 for "Nee", 0 for
// anything else or none.
int ReadRegAsInteger();
// Stores "CheckUpdates"; the Boolean form stores "Ja" or "Nee".
void WriteReg(const QString& AValue);
void WriteReg(bool AValue);

class TfrmWebUpdate : public TAutoPosForm {
    Q_OBJECT

public:
    static constexpr int CheckTimeoutMs = 20000;

    explicit TfrmWebUpdate(QWidget* AOwner = nullptr);
    ~TfrmWebUpdate() override;

    // Runs one check and waits for its end, processing events meanwhile.
    void CheckForUpdate();
    bool Busy() const { return FBusy; }
    bool Failed() const { return FFailed; }

    QLabel* lblExplanation = nullptr;
    TpelkCheckBox* cbCheckUpdates = nullptr;
    TPelkButton* btnStart = nullptr;
    TPelkButton* btnClose = nullptr;
    TWebUpdate* WebUpdate = nullptr;
    // Ends a check that takes too long (20 s).
    QTimer* Timer = nullptr;

private:
    void SetBusy(bool Value);
    // Ends the check with the one error message, which says the cause.
    void Failure(const QString& ACause);
    void btnStartClick();
    void cbCheckUpdatesClick();

    bool FBusy = false;
    bool FFailed = false;
};

/*
 * Builds the update dialog and runs a single check synchronously. CheckForUpdate sets the form
 * busy, which starts the time limit and the wait cursor, then hands the work to TWebUpdate and
 * spins events until busy is cleared. Busy is cleared by the update's done callback, by an error
 * status or by the timer's timeout; the last two go through Failure, which reports once and
 * cancels the update. The "CheckUpdates" setting is read through ReadSetting and written through
 * WriteReg, from the constructor and from the check box.
 */
#include "app/FWebUpdate.h"

#include "app/L_WebUpdate.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_INI.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/controls/C_Check.h"
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/F_MessageDialog.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString SettingsSection = QStringLiteral("Settings");
const QString CheckUpdatesIdent = QStringLiteral("CheckUpdates");
const QString Yes = QStringLiteral("Ja");
const QString No = QStringLiteral("Nee");

QString ReadSetting()
{
    // An absent setting reads as an empty string, the default passed here.
    return TRegistrySection(SettingsSection).ReadString(CheckUpdatesIdent, QString());
}

QString FirstLetterUpper(QString AText)
{
    // Only an ASCII lowercase first letter is raised, so "starta" becomes "Starta". An empty text
    // or one starting with any other character comes back unchanged.
    if (!AText.isEmpty() && AText[0] >= QLatin1Char('a') && AText[0] <= QLatin1Char('z'))
        AText[0] = AText[0].toUpper();
    return AText;
}

} // namespace

int ReadRegAsInteger()
{
    const QString value = ReadSetting();
    // Only exact matches count: "ja", "JA" or any other text gives 0, like an absent setting.
    if (value == Yes)
        return 1;
    if (value == No)
        return -1;
    return 0;
}

void WriteReg(const QString& AValue)
{
    TRegistrySection(SettingsSection).WriteString(CheckUpdatesIdent, AValue);
}

void WriteReg(bool AValue)
{
    WriteReg(AValue ? Yes : No);
}

TfrmWebUpdate::TfrmWebUpdate(QWidget* AOwner) : TAutoPosForm(AOwner)
{
    setObjectName(QStringLiteral("frmWebUpdate"));
    setWindowTitle(QStringLiteral("Uppdateringar ") + ProgramTitle);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    lblExplanation = new QLabel(QStringLiteral("%1 - Kontrollera om ny version är tillgänglig.").arg(ProgramTitle), this);
    lblExplanation->setObjectName(QStringLiteral("lblExplanation"));
    lblExplanation->setWordWrap(true);
    lblExplanation->setTextFormat(Qt::PlainText);
    layout->addWidget(lblExplanation);
    cbCheckUpdates = new TpelkCheckBox(QStringLiteral("Kontrollera uppdateringar vid start av programet"), this);
    cbCheckUpdates->setObjectName(QStringLiteral("cbCheckUpdates"));
    layout->addWidget(cbCheckUpdates);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnStart = new TPelkButton(FirstLetterUpper(QStringLiteral("Starta")), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setDefault(true);
    btnClose = new TPelkButton(QStringLiteral("Stäng"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnStart);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    WebUpdate = new TWebUpdate(this);
    WebUpdate->URL = UpdateManifestUrl();
    // Only a nonzero code is a failure. A zero status is ignored here, and the end of a successful
    // check is left to OnThreadUpdateDone.
    WebUpdate->OnStatus = [this](int AErrorCode, const QString& ACause) {
        if (AErrorCode != 0)
            Failure(ACause);
    };
    WebUpdate->OnThreadUpdateDone = [this] { SetBusy(false); };

    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    Timer->setInterval(CheckTimeoutMs);
    // The limit is shown in seconds: 20000 ms gives "20".
    connect(Timer, &QTimer::timeout, this, [this] {
        Failure(QStringLiteral("Uppdateringsservern svarade inte inom %1 sekunder.")
                    .arg(Timer->interval() / 1000.0));
    });

    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    cbCheckUpdates->OnClick = [this](QObject*) { cbCheckUpdatesClick(); };

    // A missing or empty setting becomes "Nee"; the box is ticked for "Ja"
    // only.
    QString value;
    // "Nee" is written only when the read gave an empty value. The local value stays empty, so the
    // box is unticked in that case.
    try {
        value = ReadSetting();
        if (value.isEmpty())
            WriteReg(No);
    } catch (const Exception& E) {
        // The settings cannot be written: the box still shows the value read.
        TellSettingsNotSaved(E);
    }
    cbCheckUpdates->setChecked(value == Yes);

    resize(331, 105);
}

TfrmWebUpdate::~TfrmWebUpdate()
{
    // Cancelling and clearing busy stops the timer and restores the wait cursor if the form is
    // destroyed during a check.
    WebUpdate->Cancel();
    SetBusy(false);
}

void TfrmWebUpdate::SetBusy(bool Value)
{
    // The early return keeps BeginWaitCursor and EndWaitCursor paired. Setting busy twice, or
    // clearing it twice, does nothing the second time.
    if (FBusy == Value)
        return;
    FBusy = Value;
    if (Value) {
        Timer->start();
        BeginWaitCursor();
    } else {
        Timer->stop();
        EndWaitCursor();
    }
}

void TfrmWebUpdate::CheckForUpdate()
{
    // FFailed is reset so that each check may report one failure of its own.
    FFailed = false;
    // Without a connection nothing is started. The cause is told apart by scheme: an https address
    // points to missing TLS, and any other scheme means the address itself cannot be used.
    if (!WebUpdate->Connected()) {
        Failure(WebUpdate->URL.scheme() == QLatin1String("https")
                    ? QStringLiteral("Programmet kan inte öppna säkra förbindelser (TLS saknas).")
                    : QStringLiteral("Uppdateringsserverns adress kan inte användas (%1).")
                          .arg(WebUpdate->URL.toDisplayString()));
        return;
    }
    SetBusy(true);
    WebUpdate->DoThreadUpdate();
    QEventLoop loop;
    // WaitForMoreEvents blocks until an event arrives. The loop therefore sleeps until the done
    // callback, the timer or a failure clears FBusy, and the dialog keeps handling events
    // meanwhile.
    while (FBusy)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void TfrmWebUpdate::Failure(const QString& ACause)
{
    // One failure, one message: a check that failed is not reported again by
    // a late error or by the time limit.
    if (FFailed)
        return;
    FFailed = true;
    // Busy is cleared before the modal message box, so the timer and the wait cursor are stopped
    // while the message is shown, and the waiting loop can end once it returns.
    SetBusy(false);
    WebUpdate->Cancel();
    QMessageBox::critical(this, windowTitle(), QStringLiteral("Går ej att kontrollera uppdateringar.\n\n") + ACause);
}

void TfrmWebUpdate::btnStartClick()
{
    CheckForUpdate();
    // The dialog is hidden before any result message. accept follows whether or not the check
    // failed, because a failure has already been reported by Failure.
    hide();
    if (!FFailed) {
        if (WebUpdate->NewVersionAvailable())
            QMessageBox::information(this, windowTitle(),
                                     QStringLiteral("Det finns en ny version (%1) av %2.\n\n"
                                                    "Installera den med systemets pakethanterare.")
                                         .arg(WebUpdate->ServerVersion(), ProgramTitle));
        else
            QMessageBox::information(this, windowTitle(),
                                     QStringLiteral("Det finns inga uppdateringar tillgängliga."));
    }
    accept();
}

void TfrmWebUpdate::cbCheckUpdatesClick()
{
    try {
        // When the write fails, a warning shows the exception's message, and the box keeps its new
        // tick although the setting was not stored.
        WriteReg(cbCheckUpdates->isChecked());
    } catch (const Exception& E) {
        QMessageBox::warning(this, windowTitle(), E.Message());
    }
}

#pragma once
// Hands a mail draft to the user's mail program. The draft is never sent by
// us: the user's mail program opens it, and the user sends it.
//
// Two routes: the desktop's mail command "xdg-email" (started directly with
// an argument list, no shell, so no text of the draft is ever read as a
// command), which can attach files; and a "mailto:" address opened through
// the desktop's opener, which carries no attachment. Each route counts as
// taken only when its command ends successfully (or keeps running with the
// draft open).

#include <QString>
#include <QStringList>
#include <QUrl>

// The text of a mail hand-over result: "No error" for 0, else the code's
// text with the code in brackets right after it ("Logon failure(3)",
// "Unknown Error(7)").
QString SendMailErrorStr(int ACode);

struct TMailDraft {
    QString ToName;
    QString ToAddress;
    QString CCName;
    QString CCAddress;
    QString Subject;
    QString Body;
    QStringList Attachments;
};

// The "mailto:" address of a draft: recipient, copy, subject and body; never
// an attachment.
QUrl MailtoUrl(const TMailDraft& ADraft);

class TSendMail {
public:
    // Hand-over results beyond the table's codes are mapped onto it:
    // xdg-email's own exit codes, and -1 when the command could not be run.
    TMailDraft Draft;
    // The program run for the first route; found on PATH.
    QString Command = QStringLiteral("xdg-email");
    // How long the command may take before the draft counts as handed over:
    // the command fails at once when it cannot hand the draft over, but
    // keeps running while a mail program it started in the foreground does.
    int TimeoutMs = 10000;

    // The command's arguments for the draft.
    QStringList Arguments() const;
    // Runs the command and answers its result, 0 when the draft was handed
    // over. Events are processed while it runs.
    int SendMail();
    int ErrorCode() const { return FErrorCode; }
    QString ErrorStr() const { return SendMailErrorStr(FErrorCode); }

private:
    int FErrorCode = -1;
};

// Opens the draft's "mailto:" address with the desktop's opener (ACommand,
// found on PATH, run with the address as its one argument) and answers its
// result as SendMail does: 0 when a mail program took the draft. The opener
// fails (xdg-open exits non-zero) when no mail program is set up.
int OpenMailtoDraft(const TMailDraft& ADraft, const QString& ACommand = QStringLiteral("xdg-open"),
                    int ATimeoutMs = 10000);

/*
 * Builds the two hand-over routes for a mail draft and runs either one through a shared helper.
 * TSendMail turns the draft into xdg-email arguments, and OpenMailtoDraft turns it into one
 * encoded mailto URL. RunMailHandler starts the command and waits in a local event loop for its
 * end, a failed start or a timeout. It maps the outcome onto the result codes whose texts
 * SendMailErrorStr gives.
 */
#include "app/L_SendMail.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QUrlQuery>

#include <array>

namespace {

// xdg-email's exit codes.
enum : int {
    XdgSyntaxError = 1,
    XdgFileMissing = 2,
    XdgToolMissing = 3,
    XdgActionFailed = 4,
    XdgNoReadPermission = 5,
};

// Result codes of the table below.
enum : int {
    mailSuccess = 0,
    mailFailure = 2,
    mailAttachmentNotFound = 11,
    mailAttachmentOpenFailure = 12,
    mailNotSupported = 26,
    mailNotStarted = -1,
};

// Example: exit code 3 (tool missing) gives 26, whose text is "Not supported". Any code not listed
// gives the general failure 2.
int ResultOfExitCode(int AExitCode)
{
    switch (AExitCode) {
    case 0:
        return mailSuccess;
    case XdgFileMissing:
        return mailAttachmentNotFound;
    case XdgNoReadPermission:
        return mailAttachmentOpenFailure;
    case XdgToolMissing:
        return mailNotSupported;
    case XdgSyntaxError:
    case XdgActionFailed:
    default:
        return mailFailure;
    }
}

} // namespace

QString SendMailErrorStr(int ACode)
{
    static const std::array<const char*, 27> texts = {
        "No error",
        "User cancelled request",
        "General MAPI failure",
        "Logon failure",
        "Disk full",
        "Insufficient memory",
        "Access denied",
        nullptr,
        "Too many sessions",
        "Too many files open",
        "Too many recipients",
        "Attachment not found",
        "Failed to open attachment",
        "Failed to write attachment",
        "Unknown recipient",
        "Invalid recipient type",
        "No messages",
        "Invalid message",
        "Text too large.",
        "Invalid session",
        "Type not supported",
        "Ambiguous recipient",
        "Message in use",
        "Network failure",
        "Invalid edit fields",
        "Invalid recipients",
        "Not supported",
    };
    // Codes outside the table fall back to "Unknown Error", including negative ones such as the
    // not-started -1. The empty slot in the table does too.
    const char* text = ACode >= 0 && ACode < int(texts.size()) ? texts[size_t(ACode)] : nullptr;
    QString result = QString::fromLatin1(text ? text : "Unknown Error");
    if (ACode != 0)
        result += QLatin1Char('(') + QString::number(ACode) + QLatin1Char(')');
    return result;
}

QUrl MailtoUrl(const TMailDraft& ADraft)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(ADraft.ToAddress);
    QUrlQuery query;
    if (!ADraft.CCAddress.isEmpty())
        query.addQueryItem(QStringLiteral("cc"), QString::fromLatin1(QUrl::toPercentEncoding(ADraft.CCAddress)));
    query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(ADraft.Subject)));
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(ADraft.Body)));
    url.setQuery(query);
    return url;
}

QStringList TSendMail::Arguments() const
{
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), Draft.Subject, QStringLiteral("--body"),
                     Draft.Body};
    if (!Draft.CCAddress.isEmpty())
        args << QStringLiteral("--cc") << Draft.CCAddress;
    for (const QString& file : Draft.Attachments)
        args << QStringLiteral("--attach") << file;
    // The recipient goes last, after all the options.
    args << Draft.ToAddress;
    return args;
}

namespace {

// Runs a desktop mail handler (xdg-email, xdg-open) with an argument list,
// never through a shell, and answers the result of the table: its exit
// status, or success when it still runs after ATimeoutMs (a mail program
// it started in the foreground has the draft).
int RunMailHandler(const QString& AProgram, const QStringList& AArguments, int ATimeoutMs)
{
    // Made on the heap without a parent so that it can outlive this call when it is still running
    // at the timeout.
    auto* process = new QProcess();
    process->setProgram(AProgram);
    process->setArguments(AArguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);

    QEventLoop loop;
    bool finished = false;
    bool startFailed = false;
    // The loop, not the process, is the context of these connections. They are cut when the loop
    // is destroyed, so a later signal from a process left running cannot reach these dead locals.
    QObject::connect(process, &QProcess::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError AError) {
        // Only a failed start ends the wait here. A crash also emits finished, which ends the wait
        // through the handler above.
        if (AError == QProcess::FailedToStart) {
            startFailed = true;
            loop.quit();
        }
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(ATimeoutMs);
    process->start();
    // start() may already have set a flag before it returns, so the loop is entered only when
    // neither is set. User input is held back while waiting; other events go on.
    if (!startFailed && !finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    int result = mailNotStarted;
    if (startFailed) {
        result = mailNotStarted;
    } else if (finished) {
        // A crash counts as a general failure; a normal exit is mapped through ResultOfExitCode.
        result = process->exitStatus() == QProcess::NormalExit ? ResultOfExitCode(process->exitCode()) : mailFailure;
    } else {
        // Still running: the process is left to end on its own.
        process->setParent(QCoreApplication::instance());
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return mailSuccess;
    }
    delete process;
    return result;
}

} // namespace

int TSendMail::SendMail()
{
    // Kept so that ErrorCode and ErrorStr report the last run; the code is -1 until the first run.
    FErrorCode = RunMailHandler(Command, Arguments(), TimeoutMs);
    return FErrorCode;
}

int OpenMailtoDraft(const TMailDraft& ADraft, const QString& ACommand, int ATimeoutMs)
{
    // toEncoded yields only ASCII, so reading it as Latin-1 loses nothing.
    return RunMailHandler(ACommand, {QString::fromLatin1(MailtoUrl(ADraft).toEncoded())}, ATimeoutMs);
}

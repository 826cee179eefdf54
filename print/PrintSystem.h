#pragma once
// The print system (CUPS) as the printer job sees it: the queues and their
// state, and the hand-over of a finished PDF file as one job.
//
// Why a layer of our own: Qt's printer hands its job over when the painter
// ends and drops the answer, so a queue that refuses the job, or a server
// that goes away while the job is sent, left the user believing the report
// was printed; and every printer query Qt makes runs on the calling thread
// with the library's long default timeouts, so a server that does not answer
// froze the window for minutes.
//
// How: each request opens its own connection to the server libcups names
// (CUPS_SERVER, the client configuration, or the local socket), with a bound
// on the connect and on every wait for the server (PrintSystemTimeout), and
// the libcups calls run on a worker thread while the window waits with its
// event loop running (foundation/L_WindowWait.h). A failure raises
// EPrintSystemError: what went wrong (TPrintFailure), the printer, the print
// system's own cause text, and the Swedish message that tells the user the
// report was not printed.
//
// Threads: the functions may be called from any thread; those marked "waits"
// keep the window drawn while they wait when called on the window's thread.

#include "print/PrintJob.h"

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

// The label of the print form's PDF output, which messages point the user to.
QString PdfOutputCaption();

enum class TPrintFailure {
    // No server can be reached, or it has no queue: no printer is installed.
    NoPrintSystem,
    // The server took the connection but did not answer within the bound.
    NotAnswering,
    // The printer chosen is not (or no longer) one of the server's queues.
    PrinterGone,
    // The queue refuses jobs (not accepting, or the server refused this one).
    Refused,
    // The connection broke while the job was being sent.
    Lost,
};

class EPrintSystemError : public EPrintError {
public:
    EPrintSystemError(TPrintFailure AKind, QString APrinter, QString ACause, const QString& AMessage)
        : EPrintError(AMessage), FKind(AKind), FPrinter(std::move(APrinter)), FCause(std::move(ACause))
    {
    }
    TPrintFailure Kind() const { return FKind; }
    // The printer's name; empty where none was chosen.
    const QString& Printer() const { return FPrinter; }
    // The print system's own text of the cause (may be empty).
    const QString& Cause() const { return FCause; }

private:
    TPrintFailure FKind;
    QString FPrinter;
    QString FCause;
};

// One queue of the print system.
struct TPrintQueue {
    QString Name;
    bool Default = false;
    bool Accepting = true;
    bool Stopped = false;
    // The state message the server gives (an administrator's reason).
    QString StateMessage;
    // The queue's default page (size, margins); invalid when it tells none.
    QPageLayout Page;
    // Dots per inch it prints at by default; 0 when it tells none.
    int Resolution = 0;
};

// What the user chose for a job in the printer's set-up dialog.
struct TPrintOptions {
    int Copies = 1;
    bool Collate = false;
    // The page chosen (size, orientation, margins); invalid: the queue's.
    QPageLayout Page;
    enum TSides { sdQueueDefault, sdOneSided, sdLongEdge, sdShortEdge } Sides = sdQueueDefault;
    // Further options of the printer's own, name and value.
    QList<QPair<QByteArray, QByteArray>> Extra;
};

// The printer chosen for printer jobs (a queue's name; empty: the print
// system's default), kept while the program runs. Setting it asks the print
// system nothing: a name that is no queue (any more) is told when a job is
// made for it.
QString CurrentPrinterName();
void SetCurrentPrinter(const QString& AName);
// What the user chose in the printer's set-up dialog for the jobs.
const TPrintOptions& CurrentPrintOptions();
void SetCurrentPrintOptions(const TPrintOptions& AOptions);

// The bound on connecting to the server and on each wait for it, in
// milliseconds (10 s at the start).
int PrintSystemTimeout();
void SetPrintSystemTimeout(int AMilliseconds);

// The queues of the print system (waits). Raises EPrintSystemError
// (NoPrintSystem when no server can be reached, NotAnswering).
std::vector<TPrintQueue> PrintQueues();

// The queue named APrinter with its default page and resolution (waits);
// an empty name: the default queue (or the first). Raises
// EPrintSystemError: NoPrintSystem (no server, or no queue at all),
// PrinterGone, NotAnswering.
TPrintQueue FindPrintQueue(const QString& APrinter);
// Raises EPrintSystemError (Refused, with the queue's state message) when
// AQueue does not accept jobs.
void CheckAcceptsJobs(const TPrintQueue& AQueue);

// Hands the PDF file AFile to the queue APrinter as one job named ATitle with
// the options (waits); answers the job's number. Raises EPrintSystemError:
// Refused, PrinterGone, Lost, NotAnswering, NoPrintSystem.
int SubmitPdfJob(const QString& APrinter, const QString& AFile, const QString& ATitle, const TPrintOptions& AOptions);

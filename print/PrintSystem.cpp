#include "print/PrintSystem.h"

#include "foundation/L_WindowWait.h"

#include <QFile>
#include <QFileInfo>
#include <QPageSize>

#include <cups/cups.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <pthread.h>

namespace {

std::atomic<int> GTimeoutMs{10000};

// The current printer and its options; the page its queue reported when it
// was last looked up. The window's thread only.
struct TCurrentPrinter {
    QString Name;
    TPrintOptions Options;
    QPageLayout QueuePage;
};
TCurrentPrinter& Current()
{
    static TCurrentPrinter Printer;
    return Printer;
}

// The window waits a little longer than the requests' own bound, so that a
// request normally ends with its own timeout and its own cause; a request
// that sends ABytes gets a second more for every 10 kB (each of its writes
// is bounded on its own).
int WindowBound(qint64 ABytes = 0)
{
    return int(std::min<qint64>(2LL * PrintSystemTimeout() + 2000 + ABytes / 10, std::numeric_limits<int>::max()));
}

QString NotPrinted(const QString& APrinter)
{
    return APrinter.isEmpty() ? QStringLiteral("Rapporten skrevs inte ut")
                              : QStringLiteral("Rapporten skrevs inte ut på \"%1\"").arg(APrinter);
}

[[noreturn]] void RaiseNoPrintSystem(const QString& ACause)
{
    QString Text = QStringLiteral("Rapporten skrevs inte ut: ingen skrivare är installerad");
    if (!ACause.isEmpty())
        Text += QStringLiteral(" (utskriftssystemet kunde inte nås: %1)").arg(ACause);
    Text += QStringLiteral(".\nMed \"%1\" skrivs rapporten till en fil.").arg(PdfOutputCaption());
    throw EPrintSystemError(TPrintFailure::NoPrintSystem, QString(), ACause, Text);
}

[[noreturn]] void RaiseNotAnswering(const QString& APrinter)
{
    const QString Cause = QStringLiteral("inget svar inom %1 s").arg(PrintSystemTimeout() / 1000.0, 0, 'g', 3);
    throw EPrintSystemError(TPrintFailure::NotAnswering, APrinter, Cause,
                            QStringLiteral("%1: utskriftssystemet svarar inte (%2).").arg(NotPrinted(APrinter), Cause));
}

[[noreturn]] void RaisePrinterGone(const QString& APrinter, const QString& ACause)
{
    QString Text = QStringLiteral("Rapporten skrevs inte ut: skrivaren \"%1\" finns inte längre").arg(APrinter);
    if (!ACause.isEmpty())
        Text += QStringLiteral(" (%1)").arg(ACause);
    throw EPrintSystemError(TPrintFailure::PrinterGone, APrinter, ACause, Text + QLatin1Char('.'));
}

[[noreturn]] void RaiseRefused(const QString& APrinter, const QString& ACause)
{
    throw EPrintSystemError(TPrintFailure::Refused, APrinter, ACause,
                            QStringLiteral("%1: skrivaren tar inte emot utskriften (%2).").arg(NotPrinted(APrinter), ACause));
}

[[noreturn]] void RaiseLost(const QString& APrinter, const QString& ACause)
{
    throw EPrintSystemError(
        TPrintFailure::Lost, APrinter, ACause,
        QStringLiteral("%1: förbindelsen med utskriftssystemet bröts medan rapporten skickades (%2).")
            .arg(NotPrinted(APrinter), ACause));
}

// No password is asked for on a worker: a server that wants one refuses.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// A failed wait for the server ends the request (no second wait).
int GiveUp(http_t*, void*) { return 0; }

// A write to a connection the server has closed fails with EPIPE on this
// thread instead of ending the program.
class TNoBrokenPipeSignal {
public:
    TNoBrokenPipeSignal()
    {
        sigset_t Pipe;
        sigemptyset(&Pipe);
        sigaddset(&Pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &Pipe, &FOld);
    }
    ~TNoBrokenPipeSignal()
    {
        sigset_t Pipe;
        sigemptyset(&Pipe);
        sigaddset(&Pipe, SIGPIPE);
        // A signal the failed write left pending is taken before the old
        // mask comes back.
        const timespec None{0, 0};
        while (sigtimedwait(&Pipe, nullptr, &None) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
    }
    TNoBrokenPipeSignal(const TNoBrokenPipeSignal&) = delete;
    TNoBrokenPipeSignal& operator=(const TNoBrokenPipeSignal&) = delete;

private:
    sigset_t FOld;
};

struct THttpClose {
    void operator()(http_t* H) const { httpClose(H); }
};
struct TIppDelete {
    void operator()(ipp_t* I) const { ippDelete(I); }
};
using THttp = std::unique_ptr<http_t, THttpClose>;
using TIpp = std::unique_ptr<ipp_t, TIppDelete>;

QString ServerName()
{
    const char* Server = cupsServer();
    const QString Name = QString::fromUtf8(Server != nullptr ? Server : "");
    return Name.startsWith(QLatin1Char('/')) ? Name : QStringLiteral("%1:%2").arg(Name).arg(ippPort());
}

// A connection to the server with the bound on every wait. Raises
// NoPrintSystem when none can be made, NotAnswering when the connect itself
// times out.
THttp Connect(const QString& APrinter)
{
    cupsSetPasswordCB2(NoPassword, nullptr);
    // Made without connecting, then connected, so that the connection's
    // own error tells why it failed.
    http_t* H = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 0, nullptr);
    if (H == nullptr)
        RaiseNoPrintSystem(QStringLiteral("%1, %2").arg(ServerName(), QString::fromLocal8Bit(std::strerror(errno))));
    THttp Connection(H);
    int Cancel = 0;
    if (httpReconnect2(H, PrintSystemTimeout(), &Cancel) != 0) {
        const int Error = httpError(H);
        if (Error == ETIMEDOUT)
            RaiseNotAnswering(APrinter);
        // Nothing listens there (the library tells a refused connection as
        // a host that is down): the server's name says it all.
        if (Error == ECONNREFUSED || Error == EHOSTDOWN || Error == ENOENT || Error == 0)
            RaiseNoPrintSystem(ServerName());
        RaiseNoPrintSystem(QStringLiteral("%1, %2").arg(ServerName(), QString::fromLocal8Bit(std::strerror(Error))));
    }
    httpSetTimeout(H, PrintSystemTimeout() / 1000.0, GiveUp, nullptr);
    return Connection;
}

// The print system's text of the last request's failure.
QString LastCause()
{
    const char* Text = cupsLastErrorString();
    return QString::fromUtf8(Text != nullptr ? Text : "").trimmed();
}

// A request that got no answer: the server did not answer in time, or the
// connection failed.
[[noreturn]] void RaiseNoAnswer(http_t* H, const QString& APrinter)
{
    if (httpError(H) == ETIMEDOUT)
        RaiseNotAnswering(APrinter);
    RaiseNoPrintSystem(QStringLiteral("%1, %2").arg(ServerName(), LastCause()));
}

QString AttrText(ipp_attribute_t* A)
{
    const char* Text = ippGetString(A, 0, nullptr);
    return QString::fromUtf8(Text != nullptr ? Text : "");
}

int CollectionInt(ipp_t* ACollection, const char* AName)
{
    ipp_attribute_t* A = ippFindAttribute(ACollection, AName, IPP_TAG_INTEGER);
    return A != nullptr ? ippGetInteger(A, 0) : -1;
}

// The page of media-col-default (sizes and margins in hundredths of a
// millimetre), or of media-default alone.
QPageLayout PageOfMedia(ipp_attribute_t* ACol, ipp_attribute_t* AName)
{
    double W = 0, L = 0;
    QMarginsF Margins(-1, -1, -1, -1);
    if (ACol != nullptr) {
        ipp_t* Col = ippGetCollection(ACol, 0);
        ipp_attribute_t* Size = ippFindAttribute(Col, "media-size", IPP_TAG_BEGIN_COLLECTION);
        if (Size != nullptr) {
            W = CollectionInt(ippGetCollection(Size, 0), "x-dimension") / 100.0;
            L = CollectionInt(ippGetCollection(Size, 0), "y-dimension") / 100.0;
        }
        Margins = QMarginsF(CollectionInt(Col, "media-left-margin") / 100.0, CollectionInt(Col, "media-top-margin") / 100.0,
                            CollectionInt(Col, "media-right-margin") / 100.0,
                            CollectionInt(Col, "media-bottom-margin") / 100.0);
    }
    if ((W <= 0 || L <= 0) && AName != nullptr) {
        const QByteArray Name = AttrText(AName).toUtf8();
        pwg_media_t* Media = pwgMediaForPWG(Name.constData());
        if (Media == nullptr)
            Media = pwgMediaForLegacy(Name.constData());
        if (Media == nullptr)
            Media = pwgMediaForPPD(Name.constData());
        if (Media != nullptr) {
            W = Media->width / 100.0;
            L = Media->length / 100.0;
        }
    }
    if (W <= 0 || L <= 0)
        return QPageLayout();
    // A queue that tells no margins gets those of a page without a printer
    // (10 points).
    const double Default = 10 * 25.4 / 72;
    const auto Margin = [Default](double M) { return M >= 0 ? M : Default; };
    return QPageLayout(QPageSize(QSizeF(W, L), QPageSize::Millimeter), QPageLayout::Portrait,
                       QMarginsF(Margin(Margins.left()), Margin(Margins.top()), Margin(Margins.right()),
                                 Margin(Margins.bottom())),
                       QPageLayout::Millimeter);
}

// Every queue of the server, with the default one marked.
std::vector<TPrintQueue> QueryQueues(const QString& APrinter)
{
    TNoBrokenPipeSignal NoPipeSignal;
    THttp H = Connect(APrinter);
    ipp_t* Request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const Wanted[] = {"printer-name",          "printer-is-accepting-jobs", "printer-state",
                                         "printer-state-message", "media-col-default",         "media-default",
                                         "printer-resolution-default"};
    ippAddStrings(Request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof(Wanted) / sizeof(Wanted[0])), nullptr, Wanted);
    TIpp Answer(cupsDoRequest(H.get(), Request, "/"));
    if (!Answer)
        RaiseNoAnswer(H.get(), APrinter);
    std::vector<TPrintQueue> Queues;
    const ipp_status_t Status = ippGetStatusCode(Answer.get());
    if (Status == IPP_STATUS_ERROR_NOT_FOUND)
        return Queues;
    if (Status > IPP_STATUS_OK_CONFLICTING)
        RaiseNoPrintSystem(QStringLiteral("%1, %2").arg(ServerName(), LastCause()));
    TPrintQueue Queue;
    ipp_attribute_t* MediaCol = nullptr;
    ipp_attribute_t* MediaName = nullptr;
    const auto Finish = [&] {
        if (!Queue.Name.isEmpty()) {
            Queue.Page = PageOfMedia(MediaCol, MediaName);
            Queues.push_back(Queue);
        }
        Queue = TPrintQueue();
        MediaCol = MediaName = nullptr;
    };
    for (ipp_attribute_t* A = ippFirstAttribute(Answer.get()); A != nullptr; A = ippNextAttribute(Answer.get())) {
        const char* Name = ippGetName(A);
        if (Name == nullptr) {
            Finish();
            continue;
        }
        if (ippGetGroupTag(A) != IPP_TAG_PRINTER)
            continue;
        const QByteArray N(Name);
        if (N == "printer-name")
            Queue.Name = AttrText(A);
        else if (N == "printer-is-accepting-jobs")
            Queue.Accepting = ippGetBoolean(A, 0) != 0;
        else if (N == "printer-state")
            Queue.Stopped = ippGetInteger(A, 0) == IPP_PSTATE_STOPPED;
        else if (N == "printer-state-message")
            Queue.StateMessage = AttrText(A).trimmed();
        else if (N == "media-col-default" && ippGetValueTag(A) == IPP_TAG_BEGIN_COLLECTION)
            MediaCol = A;
        else if (N == "media-default" && ippGetValueTag(A) != IPP_TAG_NOVALUE)
            MediaName = A;
        else if (N == "printer-resolution-default" && ippGetValueTag(A) == IPP_TAG_RESOLUTION) {
            int Y = 0;
            ipp_res_t Units = IPP_RES_PER_INCH;
            const int X = ippGetResolution(A, 0, &Y, &Units);
            Queue.Resolution = Units == IPP_RES_PER_CM ? int(X * 2.54 + 0.5) : X;
        }
    }
    Finish();
    // The user's own default (lpoptions) before the server's.
    if (cups_dest_t* Default = cupsGetNamedDest(H.get(), nullptr, nullptr)) {
        const QString DefaultName = QString::fromUtf8(Default->name);
        for (TPrintQueue& Q : Queues)
            Q.Default = Q.Name == DefaultName;
        cupsFreeDests(1, Default);
    }
    return Queues;
}

// Runs ARequest off the window's thread; NotAnswering when the window's
// bound passes first.
template <class TResult, class TRequest>
TResult Waiting(const QString& APrinter, TRequest ARequest, qint64 ABytes = 0)
{
    const auto Result = std::make_shared<TResult>();
    if (!RunWhileWindowWaits([Result, ARequest] { *Result = ARequest(); }, WindowBound(ABytes)))
        RaiseNotAnswering(APrinter);
    return std::move(*Result);
}

TPrintQueue QueueNamed(const std::vector<TPrintQueue>& AQueues, const QString& APrinter)
{
    if (AQueues.empty())
        RaiseNoPrintSystem(QString());
    // None chosen: the default queue, or the first.
    if (APrinter.isEmpty()) {
        for (const TPrintQueue& Q : AQueues)
            if (Q.Default)
                return Q;
        return AQueues.front();
    }
    for (const TPrintQueue& Q : AQueues)
        if (Q.Name == APrinter)
            return Q;
    RaisePrinterGone(APrinter, QString());
}

// Why a request failed: the protocol's status, the library's text and the
// connection's error.
struct TRequestFailure {
    ipp_status_t Status = IPP_STATUS_OK;
    QString Cause;
    int Error = 0;

    static TRequestFailure Last(http_t* H) { return {cupsLastError(), LastCause(), httpError(H)}; }
};

// Sends AFile as the one document of job AJob; false when the server did not
// take it whole, with why in AFailure (the job is then cancelled, as far as
// the server can still be reached).
bool SendDocument(http_t* H, const QByteArray& APrinter, int AJob, const QString& AFile, TRequestFailure& AFailure)
{
    QFile File(AFile);
    if (!File.open(QIODevice::ReadOnly)) {
        AFailure = {IPP_STATUS_ERROR_INTERNAL, File.errorString(), 0};
        cupsCancelJob2(H, APrinter.constData(), AJob, 0);
        return false;
    }
    bool bSent = cupsStartDocument(H, APrinter.constData(), AJob, "Quirnhollow", CUPS_FORMAT_PDF, 1)
                 == HTTP_STATUS_CONTINUE;
    if (bSent) {
        std::vector<char> Buffer(65536);
        qint64 Read = 0;
        while (bSent && (Read = File.read(Buffer.data(), qint64(Buffer.size()))) > 0)
            bSent = cupsWriteRequestData(H, Buffer.data(), size_t(Read)) == HTTP_STATUS_CONTINUE;
        bSent = bSent && Read == 0;
    }
    // The server's answer to the document, also after a failed write. (The
    // library's own finish answers the last error, which a connection that
    // broke before the answer leaves at success.)
    const QByteArray Resource = "/printers/" + APrinter;
    TIpp Answer(cupsGetResponse(H, Resource.constData()));
    if (bSent && Answer && ippGetStatusCode(Answer.get()) <= IPP_STATUS_OK_CONFLICTING)
        return true;
    AFailure = TRequestFailure::Last(H);
    if (Answer)
        AFailure.Status = ippGetStatusCode(Answer.get());
    if (AFailure.Status <= IPP_STATUS_OK_CONFLICTING) {
        AFailure.Status = IPP_STATUS_ERROR_INTERNAL;
        AFailure.Cause = AFailure.Error != 0 ? QString::fromLocal8Bit(std::strerror(AFailure.Error))
                                             : QStringLiteral("inget svar på dokumentet");
    }
    if (AFailure.Error != ETIMEDOUT)
        cupsCancelJob2(H, APrinter.constData(), AJob, 0);
    return false;
}

int Submit(const QString& APrinter, const QString& AFile, const QString& ATitle, const TPrintOptions& AOptions)
{
    TNoBrokenPipeSignal NoPipeSignal;
    THttp H = Connect(APrinter);
    cups_option_t* Options = nullptr;
    int Count = 0;
    if (AOptions.Page.isValid()) {
        Count = cupsAddOption("media", AOptions.Page.pageSize().key().toUtf8().constData(), Count, &Options);
        if (AOptions.Page.orientation() == QPageLayout::Landscape)
            Count = cupsAddOption("landscape", "true", Count, &Options);
    }
    if (AOptions.Copies > 1) {
        Count = cupsAddOption("copies", QByteArray::number(AOptions.Copies).constData(), Count, &Options);
        if (AOptions.Collate)
            Count = cupsAddOption("Collate", "True", Count, &Options);
    }
    static const char* const Sides[] = {nullptr, "one-sided", "two-sided-long-edge", "two-sided-short-edge"};
    if (Sides[AOptions.Sides] != nullptr)
        Count = cupsAddOption("sides", Sides[AOptions.Sides], Count, &Options);
    for (const auto& [Name, Value] : AOptions.Extra)
        Count = cupsAddOption(Name.constData(), Value.constData(), Count, &Options);
    const QByteArray Printer = APrinter.toUtf8();
    const QByteArray Title = ATitle.toUtf8();
    // The job is made, then its one document sent; each step's answer is
    // checked, and a job left without its document is cancelled.
    TRequestFailure Failure;
    const int Job = cupsCreateJob(H.get(), Printer.constData(), Title.constData(), Count, Options);
    cupsFreeOptions(Count, Options);
    if (Job <= 0)
        Failure = TRequestFailure::Last(H.get());
    else if (SendDocument(H.get(), Printer, Job, AFile, Failure))
        return Job;
    const ipp_status_t Status = Failure.Status;
    const QString Cause = Failure.Cause;
    const int Error = Failure.Error;
    H.reset();
    if (Status == IPP_STATUS_ERROR_NOT_FOUND)
        RaisePrinterGone(APrinter, Cause);
    // The server's refusals: the client errors of the protocol.
    if (Status >= IPP_STATUS_ERROR_BAD_REQUEST && Status < IPP_STATUS_ERROR_INTERNAL)
        RaiseRefused(APrinter, Cause);
    if (Error == ETIMEDOUT)
        RaiseNotAnswering(APrinter);
    // Anything else (the library's own failures, a broken connection): the
    // server is asked again what became of the queue.
    std::vector<TPrintQueue> Queues;
    try {
        Queues = QueryQueues(APrinter);
    } catch (const EPrintSystemError& E) {
        if (E.Kind() == TPrintFailure::NotAnswering)
            throw;
        RaiseLost(APrinter, Cause.isEmpty() ? E.Cause() : Cause);
    }
    for (const TPrintQueue& Q : Queues)
        if (Q.Name == APrinter) {
            CheckAcceptsJobs(Q);
            RaiseLost(APrinter, Cause.isEmpty() ? QString::fromUtf8(ippErrorString(Status)) : Cause);
        }
    RaisePrinterGone(APrinter, QString());
}

} // namespace

QString PdfOutputCaption() { return QStringLiteral("till PDF"); }

QString CurrentPrinterName() { return Current().Name; }

void SetCurrentPrinter(const QString& AName)
{
    if (AName != Current().Name)
        Current().QueuePage = QPageLayout();
    Current().Name = AName;
}

const TPrintOptions& CurrentPrintOptions() { return Current().Options; }

void SetCurrentPrintOptions(const TPrintOptions& AOptions) { Current().Options = AOptions; }

QPageLayout ReferencePage()
{
    if (Current().Options.Page.isValid())
        return Current().Options.Page;
    if (Current().QueuePage.isValid())
        return Current().QueuePage;
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Point);
}

int PrintSystemTimeout() { return GTimeoutMs.load(); }

void SetPrintSystemTimeout(int AMilliseconds) { GTimeoutMs.store(std::max(100, AMilliseconds)); }

std::vector<TPrintQueue> PrintQueues()
{
    return Waiting<std::vector<TPrintQueue>>(QString(), [] { return QueryQueues(QString()); });
}

TPrintQueue FindPrintQueue(const QString& APrinter)
{
    const TPrintQueue Queue = QueueNamed(
        Waiting<std::vector<TPrintQueue>>(APrinter, [APrinter] { return QueryQueues(APrinter); }), APrinter);
    if (Queue.Name == Current().Name || APrinter.isEmpty())
        Current().QueuePage = Queue.Page;
    return Queue;
}

void CheckAcceptsJobs(const TPrintQueue& AQueue)
{
    if (AQueue.Accepting)
        return;
    QString Cause = QStringLiteral("kön tar inte emot jobb");
    if (!AQueue.StateMessage.isEmpty())
        Cause += QStringLiteral(": ") + AQueue.StateMessage;
    RaiseRefused(AQueue.Name, Cause);
}

int SubmitPdfJob(const QString& APrinter, const QString& AFile, const QString& ATitle, const TPrintOptions& AOptions)
{
    return Waiting<int>(APrinter, [=] { return Submit(APrinter, AFile, ATitle, AOptions); }, QFileInfo(AFile).size());
}

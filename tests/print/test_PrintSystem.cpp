#include "print/PrintSystem.h"

#include "tests/print/cups_test_support.h"
#include "tests/print/print_test_support.h"

#include <QElapsedTimer>
#include <QPageSize>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

// A job of three pages, each line naming its page.
void WriteReport(TPrintJob& AJob)
{
    AJob.HeaderFooter().Header() = QStringList{QStringLiteral("Bullerrapport$$Sida ##")};
    int Line = 0;
    while (AJob.PageNumber() < 3)
        AJob.WriteLn(QStringLiteral("Rad %1 på sidan %2").arg(++Line).arg(AJob.PageNumber()));
    AJob.WriteLn(QStringLiteral("Sista raden"));
}

// Sits between the program and the server: passes everything on until the
// program starts sending a PDF document, then ends the server (OnDocument)
// and both connections, as a server that goes away while the job is sent.
class TCuttingProxy : public QObject {
public:
    explicit TCuttingProxy(int AServerPort) : FServerPort(AServerPort)
    {
        FListener.listen(QHostAddress::LocalHost, 0);
        connect(&FListener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* Client = FListener.nextPendingConnection()) {
                auto* Server = new QTcpSocket(Client);
                Server->connectToHost(QHostAddress::LocalHost, quint16(FServerPort));
                // A server that has gone closes the program's connection.
                connect(Server, &QTcpSocket::errorOccurred, Client, [Client] { Client->abort(); });
                connect(Client, &QTcpSocket::readyRead, Client, [this, Client, Server] {
                    const QByteArray Bytes = Client->readAll();
                    FSeen += Bytes;
                    if (!FCut && FSeen.contains("%PDF-")) {
                        FCut = true;
                        FListener.close();
                        if (OnDocument)
                            OnDocument();
                        Client->abort();
                        return;
                    }
                    Server->write(Bytes);
                });
                connect(Server, &QTcpSocket::readyRead, Client, [Client, Server] { Client->write(Server->readAll()); });
                connect(Client, &QTcpSocket::disconnected, Client, &QObject::deleteLater);
            }
        });
    }
    int Port() const { return FListener.serverPort(); }
    bool Cut() const { return FCut; }
    std::function<void()> OnDocument;

private:
    QTcpServer FListener;
    int FServerPort;
    QByteArray FSeen;
    bool FCut = false;
};

// The server stops answering; a request to it is given up after the
// shortest bound, 0.1 s (the window waits 2.2 s for it, and 1 s more for
// every 10 kB it sends).
void Halt(TTestCupsd& ACupsd)
{
    SetPrintSystemTimeout(100);
    ACupsd.Suspend();
}

class PrintSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        SetCurrentPrinter(QString());
        SetCurrentPrintOptions(TPrintOptions());
    }
    void TearDown() override
    {
        SetCurrentPrinter(QString());
        SetCurrentPrintOptions(TPrintOptions());
        SetPrintSystemTimeout(10000);
    }
};

// The queues as the server lists them: names, the default, and the one that
// refuses jobs with the administrator's reason, as lpstat reads them.
TEST_F(PrintSystem, QueuesAreListedAsTheServerHasThem)
{
    TTestCupsd Cupsd;
    START_TEST_CUPSD(Cupsd);
    ASSERT_TRUE(Cupsd.AddQueue(QStringLiteral("Kontor")));
    ASSERT_TRUE(Cupsd.AddQueue(QStringLiteral("Plotter"), true));
    ASSERT_TRUE(Cupsd.Reject(QStringLiteral("Kontor"), QStringLiteral("Papper slut")));
    const QString Lpstat = Cupsd.AcceptanceText();
    ASSERT_TRUE(Lpstat.contains(QStringLiteral("Kontor not accepting"))) << Lpstat.toStdString();
    ASSERT_TRUE(Lpstat.contains(QStringLiteral("Plotter accepting"))) << Lpstat.toStdString();

    const std::vector<TPrintQueue> Queues = PrintQueues();
    ASSERT_EQ(Queues.size(), 2u);
    for (const TPrintQueue& Q : Queues) {
        SCOPED_TRACE(Q.Name.toStdString());
        const bool bKontor = Q.Name == QStringLiteral("Kontor");
        EXPECT_TRUE(bKontor || Q.Name == QStringLiteral("Plotter"));
        EXPECT_EQ(Q.Accepting, !bKontor);
        EXPECT_EQ(Q.Default, !bKontor);
        EXPECT_EQ(Q.StateMessage, bKontor ? QStringLiteral("Papper slut") : QString());
    }
    EXPECT_EQ(FindPrintQueue(QString()).Name, QStringLiteral("Plotter")) << "no printer chosen: the default";
}

// A job on the second queue, chosen by name, with 2 copies on A3 landscape:
// the queue keeps one document with every page, on the page chosen, and the
// server holds the job with the settings and the title; the other queue
// gets nothing.
TEST_F(PrintSystem, AJobReachesItsQueueWithEveryPageAndTheUsersSettings)
{
    TTestCupsd Cupsd;
    START_TEST_CUPSD(Cupsd);
    ASSERT_TRUE(Cupsd.AddQueues({QStringLiteral("Kontor"), QStringLiteral("Plotter")}));
    TPrintOptions Options;
    Options.Copies = 2;
    Options.Page = QPageLayout(QPageSize(QPageSize::A3), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                               QPageLayout::Millimeter);
    SetCurrentPrintOptions(Options);
    SetCurrentPrinter(QStringLiteral("Plotter"));
    ASSERT_TRUE(Cupsd.Disable(QStringLiteral("Plotter")));
    {
        TPrintJob Job(CurrentPrinterName(), QStringLiteral("Quirnhollow - hall.qir"));
        EXPECT_EQ(Job.QueueName(), QStringLiteral("Plotter"));
        WriteReport(Job);
        Job.EndJob();
    }
    const QString Attributes = Cupsd.JobAttributes(QStringLiteral("Plotter"));
    EXPECT_TRUE(Attributes.contains(QStringLiteral("job-name (nameWithoutLanguage) = Quirnhollow - hall.qir")))
        << Attributes.toStdString();
    EXPECT_TRUE(Attributes.contains(QStringLiteral("copies (integer) = 2"))) << Attributes.toStdString();
    EXPECT_TRUE(Attributes.contains(QStringLiteral("media (keyword) = A3"))) << Attributes.toStdString();
    EXPECT_TRUE(Attributes.contains(QStringLiteral("landscape (boolean) = true"))) << Attributes.toStdString();
    ASSERT_TRUE(Cupsd.Enable(QStringLiteral("Plotter")));
    ASSERT_TRUE(Cupsd.WaitForJobFiles(QStringLiteral("Plotter"), 1));
    const QStringList Files = Cupsd.JobFiles(QStringLiteral("Plotter"));
    ASSERT_EQ(Files.size(), 1);
    EXPECT_EQ(PdfPages(Files[0]), 3);
    const QStringList Pages = PdfPageTexts(Files[0]);
    ASSERT_EQ(Pages.size(), 3);
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(Pages[p].contains(QStringLiteral("Sida %1").arg(p + 1))) << Pages[p].toStdString();
    EXPECT_TRUE(Pages[2].contains(QStringLiteral("Sista raden")));
    // A3 landscape: 1191 x 842 points.
    const QString Info = RunTool(QStringLiteral("pdfinfo"), {Files[0]});
    EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Page size:\\s+1191 x 842 ")))) << Info.toStdString();
    EXPECT_TRUE(Cupsd.JobFiles(QStringLiteral("Kontor")).isEmpty());
}

// Every way a job is not printed ends in EPrintSystemError naming the kind,
// the printer and the cause, with a message that says the report was not
// printed; no queue keeps a document. A server that does not answer is
// given up after the bound, not after the library's own timeouts. The
// bound is shortened only once the server is halted: a server that answers
// is given the program's own 10 s, which a busy machine never comes near.
TEST_F(PrintSystem, AJobThatIsNotPrintedSaysWhyAndNothingIsPrinted)
{
    struct TCase {
        const char* Name;
        TPrintFailure Kind;
        // Before the job is made, and between its pages and its end.
        std::function<void(TTestCupsd&)> Before, BeforeEnd;
        QString InMessage;
        bool bProxy = false;
    };
    const std::vector<TCase> Cases = {
        {"rejecting queue", TPrintFailure::Refused,
         [](TTestCupsd& C) { C.Reject(QStringLiteral("Plotter"), QStringLiteral("Toner slut")); }, {},
         QStringLiteral("Toner slut")},
        {"rejecting after the job was made", TPrintFailure::Refused, {},
         [](TTestCupsd& C) { C.Reject(QStringLiteral("Plotter"), QStringLiteral("Toner slut")); },
         QStringLiteral("Toner slut")},
        {"queue removed after it was chosen", TPrintFailure::PrinterGone, {},
         [](TTestCupsd& C) { C.RemoveQueue(QStringLiteral("Plotter")); }, QStringLiteral("finns inte längre")},
        {"queue removed before the job", TPrintFailure::PrinterGone,
         [](TTestCupsd& C) { C.RemoveQueue(QStringLiteral("Plotter")); }, {}, QStringLiteral("finns inte längre")},
        {"no server", TPrintFailure::NoPrintSystem,
         [](TTestCupsd& C) {
             C.Stop();
             qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(TTestCupsd::FreePort()).toUtf8());
         },
         {}, QStringLiteral("ingen skrivare är installerad")},
        {"server not answering", TPrintFailure::NotAnswering, {}, [](TTestCupsd& C) { Halt(C); },
         QStringLiteral("svarar inte")},
        {"server not answering at the start", TPrintFailure::NotAnswering, [](TTestCupsd& C) { Halt(C); }, {},
         QStringLiteral("svarar inte")},
        {"server gone while the job is sent", TPrintFailure::Lost, {}, {}, QStringLiteral("bröts"), true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTestCupsd Cupsd;
        START_TEST_CUPSD(Cupsd);
        ASSERT_TRUE(Cupsd.AddQueues({QStringLiteral("Kontor"), QStringLiteral("Plotter")}));
        std::optional<TCuttingProxy> Proxy;
        if (Case.bProxy) {
            Proxy.emplace(Cupsd.Port());
            Proxy->OnDocument = [&Cupsd] { Cupsd.Kill(); };
            qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(Proxy->Port()).toUtf8());
        }
        SetPrintSystemTimeout(10000);
        SetCurrentPrinter(QStringLiteral("Plotter"));
        if (Case.Before)
            Case.Before(Cupsd);
        QElapsedTimer Clock;
        Clock.start();
        try {
            TPrintJob Job(CurrentPrinterName(), QStringLiteral("Quirnhollow - hall.qir"));
            WriteReport(Job);
            if (Case.BeforeEnd)
                Case.BeforeEnd(Cupsd);
            Clock.restart();
            Job.EndJob();
            ADD_FAILURE() << "the job was taken";
        } catch (const EPrintSystemError& E) {
            EXPECT_EQ(int(E.Kind()), int(Case.Kind)) << E.Message().toStdString();
            EXPECT_TRUE(E.Message().contains(QStringLiteral("skrevs inte ut"))) << E.Message().toStdString();
            EXPECT_TRUE(E.Message().contains(Case.InMessage)) << E.Message().toStdString();
            if (Case.Kind == TPrintFailure::NoPrintSystem)
                EXPECT_TRUE(E.Message().contains(QStringLiteral("\"till PDF\""))) << E.Message().toStdString();
            else
                EXPECT_TRUE(E.Message().contains(QStringLiteral("\"Plotter\""))) << E.Message().toStdString();
        }
        // Ended by the program's bounds, not by the library's timeouts of a
        // minute a wait (61 s at least, for a job that waits on them), which
        // no other outcome tells apart. The guard is over ten times the
        // slowest job seen in the sanitizer build under a CPU load of twice
        // the cores, 3.2 s (the halted server's, on the window's bound).
        constexpr qint64 JobGuardMs = 40000;
        EXPECT_LT(Clock.elapsed(), JobGuardMs) << "the job waited on the library's own timeouts";
        if (Proxy) {
            EXPECT_TRUE(Proxy->Cut()) << "the document was never sent";
        }
        Cupsd.Resume();
        EXPECT_TRUE(Cupsd.JobFiles(QStringLiteral("Plotter")).isEmpty());
        EXPECT_TRUE(Cupsd.JobFiles(QStringLiteral("Kontor")).isEmpty());
    }
}

} // namespace

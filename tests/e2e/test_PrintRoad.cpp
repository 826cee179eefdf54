// The print command as a user meets it, against a print system the test
// starts itself: the report on a queue, a job that is not printed, a print
// server that does not answer, and the PDF output's progress.

#include "e2e_support.h"
#include "foundation/controls/C_PELKButton.h"
#include "print/PrintJob.h"
#include "print/PrintSystem.h"
#include "print/PrintTypes.h"
#include "print/forms/F_Print.h"
#include "project/Sources.h"
#include "project/WorkArea.h"
#include "tests/print/cups_test_support.h"
#include "tests/print/print_test_support.h"
#include "view/forms/F_Viewer.h"

#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

class PrintRoad : public TProgramTest {
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        SetCurrentPrinter(QString());
        SetCurrentPrintOptions(TPrintOptions());
    }
    void TearDown() override
    {
        TProgramTest::TearDown();
        SetPrintSystemTimeout(10000);
        SetCurrentPrinter(QString());
        SetCurrentPrintOptions(TPrintOptions());
    }

    // The main window on a saved project of one work area and two sources,
    // with AViews named views, every one chosen for the report.
    TfrmMain* MakeProject(int AViews = 0)
    {
        const QString File = Dir.filePath(QStringLiteral("hall.qir"));
        MakeForm({QStringLiteral("/no/such/start.qir")});
        TGeometry Area(gsPolygon, hdRelative);
        for (const TGeoPoint& P : {TGeoPoint{0, 0}, TGeoPoint{0, 25}, TGeoPoint{40, 25}, TGeoPoint{40, 0}})
            Area.Add(P);
        Form->Project()->WorkingArea()->InsertArea(&Area);
        for (const TRPoint& P : {TRPoint{10, 10}, TRPoint{30, 15}}) {
            TGeometry Point(gsPoint, hdRelative);
            Point.Add(TGeoPoint{P.x, P.y});
            Form->Project()->Sources()->InsertSource(&Point);
        }
        Form->View()->Cancel();
        Form->Project()->ZoomExtents();
        TPrintSettings& Settings = *Form->Project()->PrintSettings();
        QStringList Chosen;
        for (int v = 0; v < AViews; ++v) {
            const QString Name = QStringLiteral("Vy %1").arg(v + 1);
            Settings.Views().New(Name)->SetRect(TRRect{double(v), double(v), 20.0 + 2 * v, 15.0 + v});
            Chosen << Name;
        }
        if (AViews > 0) {
            Settings.Model().SetPrint(true);
            Settings.Model().Views() = Chosen;
        }
        Dialogs->FileAnswers.push_back(File);
        EXPECT_TRUE(Form->SaveProject(true));
        Dialogs->Boxes.clear();
        Dialogs->Choosers.clear();
        return Form.get();
    }

    // The print command, the print dialog answered by AAnswer as a user.
    void Print(const std::function<void(TfrmPrint*)>& AAnswer)
    {
        WhenModal<TfrmPrint>([AAnswer](TfrmPrint* D) { AAnswer(D); });
        Form->actPrint->trigger();
    }
    QString WritePdf()
    {
        const QString Pdf = Dir.filePath(QStringLiteral("rapport.pdf"));
        Dialogs->FileAnswers.push_back(Pdf);
        Print([](TfrmPrint* D) { QTest::mouseClick(D->btnPdf, Qt::LeftButton); });
        return Pdf;
    }
    static void Choose(TfrmPrint* D, const QString& APrinter)
    {
        D->cbPrinters->setCurrentIndex(D->cbPrinters->findText(APrinter));
        ASSERT_EQ(D->cbPrinters->currentText(), APrinter);
    }
    // The values the view's progress bar shows while it is sampled, each
    // change once.
    class TProgressSeen {
    public:
        explicit TProgressSeen(TfrmMain* AForm) : FForm(AForm), FBar(AForm->View()->findChild<QProgressBar*>())
        {
            FSampler.setInterval(0);
            QObject::connect(&FSampler, &QTimer::timeout, [this] {
                if (FBar->isVisibleTo(FForm) && (FSeen.empty() || FSeen.back() != FBar->value()))
                    FSeen.push_back(FBar->value());
            });
            FSampler.start();
        }
        bool HasBar() const { return FBar != nullptr; }
        const std::vector<int>& Stop()
        {
            FSampler.stop();
            return FSeen;
        }
        bool Shown() const { return FBar->isVisibleTo(FForm); }

    private:
        TfrmMain* FForm;
        QProgressBar* FBar;
        QTimer FSampler;
        std::vector<int> FSeen;
    };

    static QLabel* PrinterState(TfrmPrint* D) { return D->findChild<QLabel*>(QStringLiteral("lblPrinterState")); }
    QStringList BoxTexts() const
    {
        QStringList Texts;
        for (const auto& Box : Dialogs->Boxes)
            Texts << Box.Text;
        return Texts;
    }
};

// "Skriva ut" on the second queue: the queue keeps one document with the
// pages of the PDF output (the same count and sizes, its text on them), the
// job is named after the program and the project, the default queue gets
// nothing, and nothing is told.
TEST_F(PrintRoad, TheReportReachesTheChosenQueueWithThePagesOfThePdfOutput)
{
    TTestCupsd Cupsd;
    START_TEST_CUPSD(Cupsd);
    ASSERT_TRUE(Cupsd.AddQueues({QStringLiteral("Kontor"), QStringLiteral("Plotter")}));
    MakeProject(2);
    const QString Pdf = WritePdf();
    ASSERT_TRUE(QFileInfo(Pdf).isFile());

    ASSERT_TRUE(Cupsd.Disable(QStringLiteral("Plotter")));
    TProgressSeen Progress(Form.get());
    ASSERT_TRUE(Progress.HasBar());
    Print([](TfrmPrint* D) {
        EXPECT_EQ(D->cbPrinters->count(), 2);
        EXPECT_EQ(D->cbPrinters->currentText(), QStringLiteral("Kontor")) << "the default queue first";
        Choose(D, QStringLiteral("Plotter"));
        D->grab().save(ScreenshotPath(QStringLiteral("print_road_queues.png")));
        QTest::mouseClick(D->btnPrint, Qt::LeftButton);
    });
    EXPECT_TRUE(Dialogs->Boxes.empty()) << BoxTexts().join(QLatin1Char('\n')).toStdString();
    // The report's progress, as the PDF output's: rising while the model
    // pictures are drawn, gone at the end.
    const std::vector<int> Seen = Progress.Stop();
    EXPECT_GE(Seen.size(), 2u) << "the progress was not shown while the report was printed";
    EXPECT_TRUE(std::is_sorted(Seen.begin(), Seen.end()));
    EXPECT_FALSE(Progress.Shown()) << "the progress stays shown after the end";
    const QString Attributes = Cupsd.JobAttributes(QStringLiteral("Plotter"));
    EXPECT_TRUE(Attributes.contains(QStringLiteral("job-name (nameWithoutLanguage) = Quirnhollow - hall.qir")))
        << Attributes.toStdString();
    ASSERT_TRUE(Cupsd.Enable(QStringLiteral("Plotter")));
    ASSERT_TRUE(Cupsd.WaitForJobFiles(QStringLiteral("Plotter"), 1));
    const QStringList Jobs = Cupsd.JobFiles(QStringLiteral("Plotter"));
    ASSERT_EQ(Jobs.size(), 1);
    const auto PageSizes = [](const QString& AFile) {
        return RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                   QStringLiteral("99"), AFile})
            .split(QLatin1Char('\n'))
            .filter(QRegularExpression(QStringLiteral("^Page +\\d+ size:")));
    };
    EXPECT_GE(PdfPages(Pdf), 3);
    EXPECT_EQ(PdfPages(Jobs[0]), PdfPages(Pdf));
    EXPECT_EQ(PageSizes(Jobs[0]), PageSizes(Pdf));
    // The printed pages draw the model's labels as text where the PDF
    // output has pictures: every line of the PDF output is on its page
    // (the labels may stand between its words).
    const QStringList Printed = PdfPageTexts(Jobs[0]);
    const QStringList Written = PdfPageTexts(Pdf);
    ASSERT_EQ(Printed.size(), Written.size());
    for (int p = 0; p < Written.size(); ++p) {
        for (const QString& Line : Written[p].split(QLatin1Char('\n'))) {
            if (!Line.trimmed().isEmpty()) {
                EXPECT_TRUE(Printed[p].simplified().contains(Line.simplified()))
                    << "page " << p + 1 << ": " << Line.toStdString();
            }
        }
    }
    EXPECT_TRUE(Cupsd.JobFiles(QStringLiteral("Kontor")).isEmpty());
}

// A queue that refuses jobs, a queue removed after it was chosen in the
// dialog, and no print server at all: "Skriva ut" ends in one message that
// names the printer and the cause and says the report was not printed, and
// no queue keeps a document.
TEST_F(PrintRoad, AReportThatIsNotPrintedIsTold)
{
    struct TCase {
        const char* Name;
        std::function<void(TTestCupsd&)> Before;
        std::function<void(TTestCupsd&, TfrmPrint*)> InDialog;
        QStringList InMessage;
    };
    const std::vector<TCase> Cases = {
        {"queue refusing jobs",
         [](TTestCupsd& C) { C.Reject(QStringLiteral("Plotter"), QStringLiteral("Papper slut")); },
         [](TTestCupsd&, TfrmPrint* D) { Choose(D, QStringLiteral("Plotter")); },
         {QStringLiteral("\"Plotter\""), QStringLiteral("Papper slut"), QStringLiteral("skrevs inte ut")}},
        {"queue removed after it was chosen", {},
         [](TTestCupsd& C, TfrmPrint* D) {
             Choose(D, QStringLiteral("Plotter"));
             C.RemoveQueue(QStringLiteral("Plotter"));
         },
         {QStringLiteral("\"Plotter\""), QStringLiteral("finns inte längre"), QStringLiteral("skrevs inte ut")}},
        {"no print server",
         [](TTestCupsd& C) {
             C.Stop();
             qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(TTestCupsd::FreePort()).toUtf8());
         },
         [](TTestCupsd&, TfrmPrint* D) {
             EXPECT_EQ(D->cbPrinters->count(), 0);
             QLabel* State = PrinterState(D);
             ASSERT_NE(State, nullptr);
             EXPECT_TRUE(State->isVisible());
             EXPECT_TRUE(State->text().contains(QStringLiteral("Ingen skrivare"))) << State->text().toStdString();
             D->grab().save(ScreenshotPath(QStringLiteral("print_road_no_printer.png")));
         },
         {QStringLiteral("ingen skrivare är installerad"), QStringLiteral("\"till PDF\""),
          QStringLiteral("skrevs inte ut")}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTestCupsd Cupsd;
        START_TEST_CUPSD(Cupsd);
        ASSERT_TRUE(Cupsd.AddQueues({QStringLiteral("Kontor"), QStringLiteral("Plotter")}));
        MakeProject();
        if (Case.Before)
            Case.Before(Cupsd);
        Print([&](TfrmPrint* D) {
            Case.InDialog(Cupsd, D);
            QTest::mouseClick(D->btnPrint, Qt::LeftButton);
        });
        EXPECT_EQ(Dialogs->Boxes.size(), 1u) << BoxTexts().join(QLatin1Char('\n')).toStdString();
        for (const QString& Part : Case.InMessage)
            EXPECT_TRUE(BoxTexts().value(0).contains(Part)) << BoxTexts().value(0).toStdString();
        EXPECT_TRUE(Cupsd.JobFiles(QStringLiteral("Plotter")).isEmpty());
        EXPECT_TRUE(Cupsd.JobFiles(QStringLiteral("Kontor")).isEmpty());
        Form.reset();
        Dialogs->Boxes.clear();
        SetCurrentPrinter(QString());
    }
}

// While the print server does not answer, the window's event loop goes on:
// while the pointer shows that the program waits for the print system, a
// timer fires and the view is repainted; the dialog comes up after the
// request's bound and says so, and "Skriva ut" ends in a message that the
// print system does not answer, after the bound and not after the library's
// own timeouts.
TEST_F(PrintRoad, TheWindowIsDrawnWhileThePrintServerDoesNotAnswer)
{
    TTestCupsd Cupsd;
    START_TEST_CUPSD(Cupsd);
    ASSERT_TRUE(Cupsd.AddQueue(QStringLiteral("Plotter"), true));
    MakeProject();
    SetPrintSystemTimeout(1000);
    Cupsd.Suspend();

    // What the window did while it waited for the dialog's list of queues,
    // before the dialog came up.
    const auto Waiting = [] {
        const QCursor* Pointer = QGuiApplication::overrideCursor();
        return Pointer != nullptr && Pointer->shape() == Qt::WaitCursor;
    };
    bool bShown = false;
    int TicksWhileWaiting = 0, PaintsWhileWaiting = 0;
    QTimer Ticker;
    Ticker.setInterval(50);
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        if (!bShown && Waiting())
            ++TicksWhileWaiting;
        Form->View()->update();
    });
    struct TPaints : QObject {
        std::function<void()> OnPaint;
        bool eventFilter(QObject*, QEvent* E) override
        {
            if (E->type() == QEvent::Paint)
                OnPaint();
            return false;
        }
    } PaintWatch;
    PaintWatch.OnPaint = [&] {
        if (!bShown && Waiting())
            ++PaintsWhileWaiting;
    };
    Form->View()->installEventFilter(&PaintWatch);
    QElapsedTimer Clock;
    qint64 Shown = -1;
    Clock.start();
    Ticker.start();
    Print([&](TfrmPrint* D) {
        Shown = Clock.elapsed();
        bShown = true;
        QLabel* State = PrinterState(D);
        ASSERT_NE(State, nullptr);
        EXPECT_TRUE(State->text().contains(QStringLiteral("svarar inte"))) << State->text().toStdString();
        D->grab().save(ScreenshotPath(QStringLiteral("print_road_not_answering.png")));
        QTest::mouseClick(D->btnPrint, Qt::LeftButton);
    });
    Ticker.stop();
    Form->View()->removeEventFilter(&PaintWatch);
    const qint64 Total = Clock.elapsed();
    Cupsd.Resume();

    // The request's own bound of 1 s, a wait for the server that never
    // ends early: a lower bound no machine is too slow for.
    EXPECT_GE(Shown, 900) << "the dialog did not wait for the print system";
    EXPECT_GT(TicksWhileWaiting, 0) << "no timer fired while the program waited for the print system";
    EXPECT_GT(PaintsWhileWaiting, 0) << "the view was not repainted while the program waited for the print system";
    EXPECT_FALSE(Waiting()) << "the pointer still shows a wait";
    ASSERT_EQ(Dialogs->Boxes.size(), 1u) << BoxTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QStringLiteral("svarar inte"))) << Dialogs->Boxes[0].Text.toStdString();
    // Guards a hang, and the library's own timeouts of a minute a wait: the
    // slowest road seen in the sanitizer build under a CPU load of twice the
    // cores took 4.1 s.
    EXPECT_LT(Total, 50000);
}

// The PDF output of a project with eight views shows its progress in the
// view's status bar while it writes, rising to the end, and hides it after.
TEST_F(PrintRoad, ThePdfOutputShowsItsProgressWhileItWrites)
{
    // No print system is asked for the PDF output; none is reachable here.
    qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(TTestCupsd::FreePort()).toUtf8());
    MakeProject(8);
    TProgressSeen Progress(Form.get());
    ASSERT_TRUE(Progress.HasBar());
    const QString Pdf = WritePdf();
    const std::vector<int> Seen = Progress.Stop();
    qunsetenv("CUPS_SERVER");

    ASSERT_TRUE(QFileInfo(Pdf).isFile());
    EXPECT_GE(PdfPages(Pdf), 8);
    EXPECT_TRUE(Dialogs->Boxes.empty());
    EXPECT_FALSE(Form->ProjectModified()) << "writing the report changed the project";
    // With QIR_ROAD_OUT set, the report goes to <QIR_ROAD_OUT>.pdf, for
    // comparing two builds.
    if (qEnvironmentVariableIsSet("QIR_ROAD_OUT")) {
        QFile::remove(qEnvironmentVariable("QIR_ROAD_OUT") + QStringLiteral(".pdf"));
        QFile::copy(Pdf, qEnvironmentVariable("QIR_ROAD_OUT") + QStringLiteral(".pdf"));
    }
    ASSERT_GE(Seen.size(), 5u) << "the progress was not shown while the report was written";
    EXPECT_TRUE(std::is_sorted(Seen.begin(), Seen.end()));
    EXPECT_LT(Seen.front(), 20);
    EXPECT_GT(Seen.back(), 60);
    EXPECT_FALSE(Progress.Shown()) << "the progress stays shown after the end";
}

} // namespace

/*
 * Tests the helpdesk mail dialog and the helpers behind it: the system report and its text,
 * disk-size and error texts, readers of kernel text fields, sending through the mail command, the
 * fallbacks when that fails, and the zip kit that builds the project archive. Most tests swap the
 * dialog's OnReadSystemReport for FixedReport so the memo can be compared with golden strings.
 * External commands are replaced by StubMailCommand objects, whose recorded arguments show what
 * was sent. A project is attached only through the Onzip callback, and the archive is read back
 * with the system's Python to check its entries and bytes. When neither the mail command nor the
 * mailto opener takes the draft, the report goes to the clipboard and the dialog stays open.
 */
#include "app/F_MailHelpdesk.h"

#include "app/L_SendMail.h"
#include "app/L_SystemMetrics.h"
#include "app/L_Zip.h"
#include "app_test_support.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/controls/C_Check.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_Memo.h"
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/F_MessageDialog.h"

#include <QClipboard>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Binary project content with a NUL and control bytes. Its length is given explicitly because the
// literal would otherwise stop at the NUL; reading it back unchanged from the archive proves a
// byte-exact round trip.
const QByteArray ProjectBytes("QIR project \0\x01\x02 bytes", 21);

// A report with fixed values for golden comparison; in quote mode only program name and version
// are filled, matching QuoteGolden.
TSystemReport FixedReport(bool bQuote)
{
    TSystemReport r;
    r.ProgramName = QStringLiteral("Quirnhollow");
    r.Version = QStringLiteral("V2026");
    if (bQuote)
        return r;
    r.ExeTime = QDateTime(QDate(2026, 3, 5), QTime(9, 7, 0));
    constexpr qint64 GiB = qint64(1) << 30;
    // Each folder's state holds existence, writability, free bytes and size, as SupportGolden
    // shows. For example, 1536 free bytes print as "1 kbytes" and 3 TiB as "3072 Gb"; a read-only
    // folder prints as ReadOnly and a missing one as "Folder does not exist".
    r.Folders = {
        {QStringLiteral("TempDir:"), QStringLiteral("/tmp"), {true, true, 1536, 3 * 1024 * GiB}},
        {QStringLiteral("WinDir:"), QStringLiteral("/"), {true, false, 0, 1023}},
        {QStringLiteral("SysDir:"), QStringLiteral("/usr/lib"), {false, false, 0, 0}},
        {QStringLiteral("ProgDir:"), QStringLiteral("/opt/qir/"), {true, true, 5 * GiB, 20 * GiB}},
    };
    r.OSVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)  -  linux 6.1.0");
    r.Processor = QStringLiteral("Test CPU @ 2.40GHz");
    // Printed as 2400 MHz, with the fraction dropped.
    r.CPUSpeed = 2400.4;
    r.NrOfCPUs = 8;
    r.FreeMemory = 1024;
    r.TotalMemory = 16000;
    r.OpenGL = oglHardware;
    r.Resolution = QSize(1920, 1080);
    r.NrOfColors = 16777216;
    return r;
}

// The exact support report. Labels are padded to a 16-character column, continuation lines are
// indented to the same column, and the whole is framed by the two do-not-change markers that the
// mail body test counts.
const char* const SupportGolden = R"(---------------------------------------------------------------------------
>> Please do not change this section <<

Program:        Quirnhollow
Version:        V2026
Datetime Exe:   05-03-2026 / 09:07:00

TempDir:        /tmp
                ReadWrite  -  Free 1 kbytes of 3072 Gb
WinDir:         /
                ReadOnly  -  Free 0 bytes of 1023 bytes
SysDir:         /usr/lib
                Folder does not exist
ProgDir:        /opt/qir/
                ReadWrite  -  Free 5 Gb of 20 Gb

OS version:     Debian GNU/Linux 12 (bookworm)  -  linux 6.1.0
Processor:      Test CPU @ 2.40GHz
CPU speed:      2400 MHz
Nr of CPU's:    8
Memory:         Free 1024 Mb of 16000 Mb
OpenGL support: Yes, hardware support
Resolution:     1920 x 1080
Color depth:    16777216

>> Please do not change this section <<
---------------------------------------------------------------------------)";

// The quote report keeps only the frame, program and version.
const char* const QuoteGolden = R"(---------------------------------------------------------------------------
>> Please do not change this section <<

Program:        Quirnhollow
Version:        V2026

>> Please do not change this section <<
---------------------------------------------------------------------------)";

// The entries of a zip archive as the system's Python reads them: name ->
// bytes. Fails the test when Python finds the archive damaged.
QMap<QString, QByteArray> ReadZipWithPython(const QString& AArchive)
{
    // Lists and checks the archive with an independent reader. testzip returns None when every
    // entry's checksum matches, so a damaged archive fails the assert and exits non-zero. Entry
    // bytes travel as base64 inside JSON because they need not be text.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import zipfile, sys, json, base64\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "print(json.dumps({n: base64.b64encode(z.read(n)).decode() for n in z.namelist()}))\n"),
                  AArchive});
    // A hang or a failure fails the test here, with Python's error output in the message; the map
    // is then built from whatever JSON was printed, and is empty if none was.
    EXPECT_TRUE(python.waitForFinished(ProgramGuardMs));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QMap<QString, QByteArray> entries;
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (auto it = json.begin(); it != json.end(); ++it)
        entries[it.key()] = QByteArray::fromBase64(it.value().toString().toLatin1());
    return entries;
}

class MailHelpdeskTest : public ::testing::Test {
protected:
    void SetUp() override { SetUpProgramIdentity(); }

    // Opens the dialog in the mode given with the fixed report, runs act on
    // it once it is up and returns when Execute has returned.
    static void RunDialog(TfrmMailHelpdesk& AForm, bool bQuote, std::function<void(TfrmMailHelpdesk*)> act)
    {
        // Replaces the report source only while it still holds the plain ReadSystemReport
        // function; target gives null for any other callable type, so a test's own lambda is kept.
        auto* source = AForm.OnReadSystemReport.target<TSystemReport (*)(bool)>();
        if (source && *source == &ReadSystemReport)
            AForm.OnReadSystemReport = FixedReport;
        WhenModal<TfrmMailHelpdesk>(std::move(act));
        // Execute is expected to return false in all these runs, whether OK or reject closed the
        // dialog.
        EXPECT_FALSE(AForm.Execute(bQuote));
    }

    static void Click(QWidget* AWidget) { QTest::mouseClick(AWidget, Qt::LeftButton); }
};

TEST_F(MailHelpdeskTest, ReportTextsInBothModes)
{
    // The same fixed values pass through SystemReportLines in both modes.
    EXPECT_EQ(SystemReportLines(FixedReport(false), false).join('\n'), QString::fromUtf8(SupportGolden));
    EXPECT_EQ(SystemReportLines(FixedReport(true), true).join('\n'), QString::fromUtf8(QuoteGolden));
    // A quote request shows none of the system even when values are there.
    EXPECT_EQ(SystemReportLines(FixedReport(false), true).join('\n'), QString::fromUtf8(QuoteGolden));
}

TEST_F(MailHelpdeskTest, DiskSizesAndMailResultTexts)
{
    constexpr qint64 TiB = qint64(1) << 40;
    // Sizes below 1024 bytes print in bytes; above that each unit is a whole quotient, truncated,
    // so 1536 bytes is 1 kbytes and 1048575 is 1023 kbytes. The largest qint64 divided by 2^30
    // gives 8589934591 Gb.
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 bytes"},           {1023, "1023 bytes"},    {1024, "1 kbytes"},
        {1536, "1 kbytes"},       {1048575, "1023 kbytes"}, {1048576, "1 Mb"},
        {3 * TiB, "3072 Gb"},     {std::numeric_limits<qint64>::max(), "8589934591 Gb"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(FormatDiskSize(bytes), QString::fromLatin1(text)) << bytes;

    // Known codes map to their text with the code in brackets, and 0 gives "No error" without a
    // number. 7, -1 and 27 fall under Unknown Error.
    const std::pair<int, const char*> results[] = {
        {0, "No error"},           {1, "User cancelled request(1)"}, {3, "Logon failure(3)"},
        {7, "Unknown Error(7)"},   {-1, "Unknown Error(-1)"},        {18, "Text too large.(18)"},
        {26, "Not supported(26)"}, {27, "Unknown Error(27)"},
    };
    for (const auto& [code, text] : results)
        EXPECT_EQ(SendMailErrorStr(code), QString::fromLatin1(text)) << code;
}

TEST_F(MailHelpdeskTest, LiveSystemValues)
{
    // Offscreen: no OpenGL context can be made; the screen has 32-bit colour.
    EXPECT_EQ(TSystemMetrics::OpenGLSupport(), oglNone);
    EXPECT_EQ(TSystemMetrics::NrOfColors(), 16777216);
    EXPECT_GE(TSystemMetrics::NrOfCPUs(), 1);
    EXPECT_GT(TSystemMetrics::TotalMemory(), 0);
    EXPECT_LE(TSystemMetrics::FreeMemory(), TSystemMetrics::TotalMemory());
    EXPECT_FALSE(TSystemMetrics::ProcessorName().isEmpty());
    EXPECT_FALSE(TSystemMetrics::OSVersion().isEmpty());

    const TSystemReport live = ReadSystemReport(false);
    ASSERT_EQ(live.Folders.size(), 4);
    // Folder order is temp, windows, system, program, as FixedReport's labels list them.
    EXPECT_EQ(live.Folders[1].Path, GetWindowsFolder());
    EXPECT_EQ(live.Folders[2].Path, GetSystemFolder());
    EXPECT_EQ(live.Folders[3].Path, GetProgramFolder());
    // The program folder exists in a test run and has a non-zero size.
    EXPECT_TRUE(live.Folders[3].State.Exists);
    EXPECT_GT(live.Folders[3].State.Size, 0);
    const QStringList lines = SystemReportLines(live, false);
    EXPECT_TRUE(lines.contains(QStringLiteral("OpenGL support: No")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Color depth:    16777216")));
    // Quote mode reads no folders at all.
    EXPECT_TRUE(ReadSystemReport(true).Folders.isEmpty());

    // A missing folder.
    const TFolderState missing = ReadFolderState(QStringLiteral("/nonexistent/qir-folder"));
    EXPECT_FALSE(missing.Exists);
    TSystemReport r = FixedReport(false);
    r.Folders = {{QStringLiteral("TempDir:"), QStringLiteral("/nonexistent/qir-folder"), missing}};
    EXPECT_TRUE(SystemReportLines(r, false).contains(QStringLiteral("                Folder does not exist")));
}

TEST_F(MailHelpdeskTest, KernelTextFields)
{
    // Lines are "key: value". The sample mixes spaces and a tab around the colon, and adds a line
    // without a colon, a non-numeric value and a negative one.
    const QByteArray text = "MemTotal:       16314436 kB\nMemAvailable:   abc kB\nmodel name\t: Some CPU  \n"
                            "broken line without colon\nVmHWM:\t    2048 kB\nNegative: -5 kB\n";
    // The value is the text after the colon, trimmed; a key that isn't present gives an empty
    // string.
    EXPECT_EQ(ProcFieldValue(text, "model name"), QStringLiteral("Some CPU"));
    EXPECT_EQ(ProcFieldValue(text, "missing"), QString());
    // Kilobytes are divided by 1024 and truncated: 16314436 kB gives 15932 and 2048 kB gives 2. A
    // non-numeric or negative value, or empty text, gives -1.
    EXPECT_EQ(ProcKiloBytesAsMiB(text, "MemTotal"), 15932);
    EXPECT_EQ(ProcKiloBytesAsMiB(text, "VmHWM"), 2);
    EXPECT_EQ(ProcKiloBytesAsMiB(text, "MemAvailable"), -1);
    EXPECT_EQ(ProcKiloBytesAsMiB(text, "Negative"), -1);
    EXPECT_EQ(ProcKiloBytesAsMiB(QByteArray(), "MemTotal"), -1);
}

TEST_F(MailHelpdeskTest, SupportMailGoesToTheMailCommandWithTheArchiveOnlyWhenTicked)
{
    // Runs the whole flow once with the archive box ticked and once without, to check that zipping
    // and the attach option happen only when ticked.
    for (const bool tick : {true, false}) {
        SCOPED_TRACE(tick ? "ticked" : "not ticked");
        // Stands in for the mail command and exits 0, recording the arguments it was given.
        StubMailCommand stub(0);
        TfrmMailHelpdesk form;
        int zipCalls = 0;
        form.Onzip = [&](QString& AArchive) {
            ++zipCalls;
            // An empty project name gives the archive's single entry the name project.qir, as
            // checked below.
            AArchive = MakeMailProjectArchive(QString(), [](QIODevice* s) { s->write(ProjectBytes); });
        };
        QString report;
        bool closedByOK = false;
        RunDialog(form, false, [&](TfrmMailHelpdesk* f) {
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Skicka supportförfrågan"));
            EXPECT_EQ(f->edtMailTO->text(), QStringLiteral("helpdesk <%1>").arg(HelpdeskMailAddress));
            EXPECT_TRUE(f->chkAddZippedProject->isEnabled());
            EXPECT_TRUE(f->chkAddZippedProject->isVisible());
            report = f->mmoContents->toPlainText();
            if (tick) {
                f->grab().save(ScreenshotPath(QStringLiteral("mail_helpdesk_support.png")));
                Click(f->chkAddZippedProject);
            }
            Click(f->btnOK);
            // Taken inside the callback, while the dialog still exists, to show that OK itself
            // closed it as accepted.
            closedByOK = !f->isVisible() && f->result() == QDialog::Accepted;
        });
        EXPECT_TRUE(closedByOK);
        EXPECT_EQ(report, QString::fromUtf8(SupportGolden));
        ASSERT_TRUE(stub.WasRun());
        const QStringList args = stub.Arguments();
        EXPECT_EQ(stub.Option(QStringLiteral("--subject")), QStringLiteral("Helpdesk Call"));
        // The recipient's address is the command's last argument, after the options.
        EXPECT_EQ(args.last(), HelpdeskMailAddress);
        const QString body = stub.Option(QStringLiteral("--body"));
        // The body is the memo text exactly, with both frame markers intact.
        EXPECT_EQ(body, report);
        EXPECT_EQ(body.count(QStringLiteral(">> Please do not change this section <<")), 2);
        EXPECT_EQ(form.SendMailErrorStr(), QStringLiteral("No error"));
        EXPECT_EQ(zipCalls, tick ? 1 : 0);
        EXPECT_EQ(args.contains(QStringLiteral("--attach")), tick);
        if (tick) {
            const QString archive = stub.Option(QStringLiteral("--attach"));
            // The archive goes to the temp folder under the fixed name project.zip.
            EXPECT_EQ(archive, GetTempFolder() + QStringLiteral("project.zip"));
            const auto entries = ReadZipWithPython(archive);
            ASSERT_EQ(entries.size(), 1);
            EXPECT_EQ(entries.firstKey(), QStringLiteral("project.qir"));
            EXPECT_EQ(entries.first(), ProjectBytes);
        }
    }
}

TEST_F(MailHelpdeskTest, BodyArrivesUnchangedAsOneArgument)
{
    StubMailCommand stub(0);
    // A file that would appear only if some part of the body were run by a shell; the process id
    // keeps parallel runs apart.
    const QString marker = QDir::temp().filePath(QStringLiteral("qir-mail-injection-%1").arg(QCoreApplication::applicationPid()));
    // The processor name carries quotes, command substitution, separators, a backslash and
    // non-ASCII text. The OS version adds line breaks and a line starting with dashes that could
    // be mistaken for an option.
    const QString hostile = QStringLiteral("CPU \"quoted\" 'single' $(touch %1) `touch %1` ; | & \\ ÅÄÖ Ωμέγα 中文 🎧")
                                .arg(marker);
    TfrmMailHelpdesk form;
    form.OnReadSystemReport = [&](bool bQuote) {
        TSystemReport r = FixedReport(bQuote);
        r.Processor = hostile;
        r.OSVersion = QStringLiteral("line one\nline two\n-- leading dashes");
        return r;
    };
    QString report;
    RunDialog(form, false, [&](TfrmMailHelpdesk* f) {
        report = f->mmoContents->toPlainText();
        Click(f->btnOK);
    });
    EXPECT_TRUE(report.contains(hostile));
    // The whole body reaches the command as one argument, unchanged, and none of the commands
    // inside it ran.
    EXPECT_EQ(stub.Option(QStringLiteral("--body")), report);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(MailHelpdeskTest, WithoutZipCallbackTheBoxIsDisabledAndNothingIsAttached)
{
    StubMailCommand stub(0);
    TfrmMailHelpdesk form;
    RunDialog(form, false, [&](TfrmMailHelpdesk* f) {
        // Without Onzip the box is disabled, so the click leaves it unticked.
        EXPECT_FALSE(f->chkAddZippedProject->isEnabled());
        Click(f->chkAddZippedProject);
        EXPECT_FALSE(f->chkAddZippedProject->isChecked());
        Click(f->btnOK);
    });
    EXPECT_TRUE(stub.WasRun());
    EXPECT_FALSE(stub.Arguments().contains(QStringLiteral("--attach")));
}

TEST_F(MailHelpdeskTest, QuoteMode)
{
    StubMailCommand stub(0);
    TfrmMailHelpdesk form;
    // Fails the test if a quote request tries to zip anything.
    form.Onzip = [](QString&) { ADD_FAILURE() << "a quote request zips nothing"; };
    RunDialog(form, true, [&](TfrmMailHelpdesk* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Request Quote Quirnhollow"));
        EXPECT_EQ(f->Label2->text(),
                  QStringLiteral("By clicking [Create E-mail] a draft will be opened in your default mail client. "
                                 "You can then specify your quote request."));
        EXPECT_FALSE(f->chkAddZippedProject->isVisible());
        EXPECT_EQ(f->mmoContents->toPlainText(), QString::fromUtf8(QuoteGolden));
        // Quote mode addresses sales instead of the helpdesk.
        EXPECT_EQ(f->edtMailTO->text(), QStringLiteral("%1 <%2>").arg(SalesMailName, SalesMailAddress));
        f->grab().save(ScreenshotPath(QStringLiteral("mail_helpdesk_quote.png")));
        Click(f->btnOK);
    });
    EXPECT_EQ(stub.Option(QStringLiteral("--subject")), QStringLiteral("Request Quote Quirnhollow"));
    EXPECT_EQ(stub.Arguments().last(), SalesMailAddress);
    EXPECT_FALSE(stub.Arguments().contains(QStringLiteral("--attach")));
}

TEST_F(MailHelpdeskTest, MailCommandFailingFallsBackToMailtoWithoutAttachment)
{
    // The mail command exits 4, so the dialog falls back to the xdg-open stub, which exits 0.
    StubMailCommand stub(4);
    StubMailCommand opener(0, QStringLiteral("xdg-open"));
    TfrmMailHelpdesk form;
    form.Onzip = [&](QString& AArchive) {
        AArchive = MakeMailProjectArchive(QStringLiteral("/work/x/Hall 3.qir"),
                                          [](QIODevice* s) { s->write(ProjectBytes); });
    };
    QString report;
    bool closed = false;
    RunDialog(form, false, [&](TfrmMailHelpdesk* f) {
        report = f->mmoContents->toPlainText();
        Click(f->chkAddZippedProject);
        Click(f->btnOK);
        closed = !f->isVisible();
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(stub.WasRun());
    // The error text the form keeps from the failed mail command.
    EXPECT_EQ(form.SendMailErrorStr(), QStringLiteral("General MAPI failure(2)"));
    // The mailto address must come as one argument that parses strictly, with the recipient as its
    // path and only subject and body as query items. No attachment item appears, since the archive
    // cannot travel in a mailto address.
    ASSERT_EQ(opener.Arguments().size(), 1) << "the address is the opener's one argument";
    const QUrl url(opener.Arguments().first(), QUrl::StrictMode);
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), HelpdeskMailAddress);
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Helpdesk Call"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), report);
    for (const auto& item : query.queryItems())
        EXPECT_TRUE(item.first == QLatin1String("subject") || item.first == QLatin1String("body")) << item.first.toStdString();
    // The archive was still made, under the project's own name.
    EXPECT_EQ(ReadZipWithPython(form.ZipArchive()).firstKey(), QStringLiteral("Hall 3.qir"));
}

// No route takes the draft (a desktop without a mail program: xdg-email
// exits 3, the opener of the "mailto:" address fails too, or neither can be
// run): the report goes to the clipboard, a warning names the recipient and
// the dialog stays open.
TEST_F(MailHelpdeskTest, NoRouteAnsweringPutsTheReportOnTheClipboardAndKeepsTheDialogOpen)
{
    // MailExit and OpenerExit are the stubs' exit codes; every row is a combination in which
    // neither route takes the draft.
    struct Case {
        const char* what;
        int MailExit;
        int OpenerExit; // -1: no opener on PATH
    };
    const Case cases[] = {
        {"no mail program: xdg-email 3, xdg-open 3", 3, 3},
        {"xdg-email 1, xdg-open 4", 1, 4},
        {"xdg-email 3, no xdg-open", 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restored by hand only after the inner scope ends, once the stubs are gone.
        const QByteArray oldPath = qgetenv("PATH");
        // Only the stubs: no desktop command of the machine takes part.
        QTemporaryDir empty;
        qputenv("PATH", QFile::encodeName(empty.path()));
        {
            StubMailCommand stub(c.MailExit);
            std::unique_ptr<StubMailCommand> opener;
            if (c.OpenerExit >= 0)
                opener = std::make_unique<StubMailCommand>(c.OpenerExit, QStringLiteral("xdg-open"));
            // A known clipboard value, so the check below sees the report replace it.
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            TfrmMailHelpdesk form;
            QString warning, warningCaption, report;
            bool stillOpen = false;
            RunDialog(form, false, [&](TfrmMailHelpdesk* f) {
                report = f->mmoContents->toPlainText();
                // Answers the warning the dialog raises after both routes fail. It records the
                // text and caption, then clicks the first button.
                WhenModal<TfrmMessageDialog>([&](TfrmMessageDialog* d) {
                    warning = d->lblBody->text();
                    warningCaption = d->windowTitle();
                    d->grab().save(ScreenshotPath(QStringLiteral("mail_helpdesk_not_sent.png")));
                    QTest::mouseClick(d->ButtonArray[0], Qt::LeftButton);
                });
                Click(f->btnOK);
                // Lets the dialog settle after the warning, so its visibility is read in its final
                // state. reject then ends Execute, since OK left the dialog open.
                ProcessEvents();
                stillOpen = f->isVisible();
                f->reject();
            });
            EXPECT_TRUE(stub.WasRun());
            if (opener) {
                EXPECT_TRUE(opener->WasRun());
            }
            EXPECT_TRUE(stillOpen);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), report);
            EXPECT_EQ(warningCaption, QStringLiteral("Skicka supportförfrågan"));
            // The warning names the helpdesk address to mail by hand.
            EXPECT_EQ(warning, QStringLiteral("Support Call not sent.\n\nSupport information placed on clipboard.\n\n"
                                              "Please send mail manually to %1 by pasting support information in mail")
                                   .arg(HelpdeskMailAddress));
        }
        qputenv("PATH", oldPath);
    }
}

TEST_F(MailHelpdeskTest, MissingMailCommandCountsAsNotSent)
{
    // PATH without any xdg-email: the command cannot be started.
    const QByteArray oldPath = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    TSendMail mail;
    mail.Draft.ToAddress = HelpdeskMailAddress;
    // A command that cannot be started counts as -1, which has no text of its own and so reads as
    // Unknown Error.
    EXPECT_EQ(mail.SendMail(), -1);
    EXPECT_EQ(mail.ErrorStr(), QStringLiteral("Unknown Error(-1)"));
    qputenv("PATH", oldPath);
}

TEST_F(MailHelpdeskTest, ArchiveFailureGivesAMessageAndAMailWithoutAttachment)
{
    struct Case {
        const char* what;
        std::function<void(QString&)> zip;
        const char* cause;
    };
    // Three ways attaching can fail: the project writer throws, a folder takes the archive's path,
    // or Onzip returns without naming an archive. Each must end in one message box with the cause,
    // and in a mail sent without an attachment.
    const Case cases[] = {
        {"the project cannot be written",
         [](QString& AArchive) {
             AArchive = MakeMailProjectArchive(QStringLiteral("p.qir"), [](QIODevice*) {
                 throw EWriteError(QStringLiteral("Disk full while writing p.qir"));
             });
         },
         "Disk full while writing p.qir"},
        {"the archive cannot be made",
         [](QString& AArchive) {
             // A folder in the archive's place.
             const QString archive = GetTempFolder() + QStringLiteral("project.zip");
             QFile::remove(archive);
             // A folder with a child sits where project.zip should go, so the archive cannot be
             // created there. It is removed on both the error path and the success path so later
             // cases find the path free.
             QDir().mkpath(archive + QStringLiteral("/blocker"));
             try {
                 AArchive = MakeMailProjectArchive(QStringLiteral("p.qir"),
                                                   [](QIODevice* s) { s->write(ProjectBytes); });
             } catch (...) {
                 QDir(archive).removeRecursively();
                 throw;
             }
             QDir(archive).removeRecursively();
         },
         "project.zip"},
        {"no archive is named", [](QString&) {}, "Inget arkiv skapades."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StubMailCommand stub(0);
        MessageBoxAnswerer answerer;
        TfrmMailHelpdesk form;
        form.Onzip = c.zip;
        RunDialog(form, false, [&](TfrmMailHelpdesk* f) {
            Click(f->chkAddZippedProject);
            Click(f->btnOK);
        });
        ASSERT_EQ(answerer.Boxes().size(), 1);
        // The box starts with the fixed first line and contains the cause: the writer's message,
        // the archive's file name, or the note that no archive was made.
        EXPECT_TRUE(answerer.Boxes()[0].text.startsWith(QStringLiteral("Projektet kunde inte bifogas.")));
        EXPECT_TRUE(answerer.Boxes()[0].text.contains(QString::fromUtf8(c.cause))) << answerer.Boxes()[0].text.toStdString();
        EXPECT_TRUE(stub.WasRun());
        EXPECT_FALSE(stub.Arguments().contains(QStringLiteral("--attach")));
        // A failed archive leaves no archive name on the form.
        EXPECT_TRUE(form.ZipArchive().isEmpty());
    }
}

TEST_F(MailHelpdeskTest, ZipKitSelectsByMasksAndKeepsWildcardNamesLiteral)
{
    // Fixture: a file whose name contains wildcard characters, another file that the same name
    // read as a mask would match, a text file, a file in a subfolder, and a symbolic link with a
    // .qir name pointing at the text file.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base"));
    QDir().mkpath(base + QStringLiteral("/sub"));
    const auto put = [&](const QString& AName, const QByteArray& ABytes) {
        QFile f(base + QLatin1Char('/') + AName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
    };
    put(QStringLiteral("a[1]*.qir"), "literal");
    put(QStringLiteral("a1x.qir"), "other");
    put(QStringLiteral("notes.txt"), "text");
    put(QStringLiteral("sub/deep.qir"), "deep");
    QFile::link(base + QStringLiteral("/notes.txt"), base + QStringLiteral("/link.qir"));

    struct Case {
        const char* what;
        QStringList include, exclude;
        TPelkStoreOptions options;
        QStringList entries;
    };
    // LiteralFileMask makes the wildcard characters match only themselves, so the literal case
    // finds one file where the plain mask also takes a1x.qir. The link is never added. Excluding
    // a* when recursing leaves only sub/deep.qir, with its relative path unless psoStripPath drops
    // it. Entry names come back sorted, so "a1x.qir" precedes "a[1]*.qir" because '1' sorts before
    // '['.
    const Case cases[] = {
        {"literal name", {LiteralFileMask(QStringLiteral("a[1]*.qir"))}, {}, {}, {"a[1]*.qir"}},
        {"mask, no links", {"*.qir"}, {}, {}, {"a1x.qir", "a[1]*.qir"}},
        {"exclude", {"*.*"}, {"*.txt"}, {}, {"a1x.qir", "a[1]*.qir"}},
        {"recurse", {"*.qir"}, {"a*"}, {psoRecurse}, {"sub/deep.qir"}},
        {"recurse, strip path", {"deep.qir"}, {}, {psoRecurse, psoStripPath}, {"deep.qir"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = dir.filePath(QStringLiteral("out.zip"));
        // Removed first so the entries read back belong to this case alone.
        QFile::remove(archive);
        TPelkZipKit kit;
        kit.SetFileName(archive);
        kit.BaseDirectory = base;
        kit.Include = c.include;
        kit.Exclude = c.exclude;
        kit.PelkStoreOptions = c.options;
        // Add returns the number of files it took, which must equal the expected entry count.
        EXPECT_EQ(kit.Add(), c.entries.size());
        kit.Save();
        EXPECT_EQ(QStringList(ReadZipWithPython(archive).keys()), c.entries);
    }
    // After the loop this is the strip-path case's archive, so deep.qir sits at the top level with
    // its bytes.
    const QString archive = dir.filePath(QStringLiteral("out.zip"));
    EXPECT_EQ(ReadZipWithPython(archive).value(QStringLiteral("deep.qir")), QByteArray("deep"));

    // An archive path below a regular file cannot be written.
    TPelkZipKit kit;
    // A path that runs through a regular file as if it were a folder. The error, raised by Add or
    // Save, must name that path.
    kit.SetFileName(base + QStringLiteral("/notes.txt/out.zip"));
    kit.BaseDirectory = base;
    kit.Include = {QStringLiteral("*.qir")};
    try {
        kit.Add();
        kit.Save();
        ADD_FAILURE() << "no error raised";
    } catch (const EZipError& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("notes.txt/out.zip")));
    }
    // A missing base folder adds nothing.
    TPelkZipKit none;
    none.SetFileName(dir.filePath(QStringLiteral("none.zip")));
    none.BaseDirectory = dir.filePath(QStringLiteral("missing"));
    none.Include = {QStringLiteral("*")};
    EXPECT_EQ(none.Add(), 0);
    none.Save();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.zip"))));
}

} // namespace


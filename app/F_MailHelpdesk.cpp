/*
 * Builds the support and quote mail dialog and what it needs: a system report, rendered as
 * fixed-width text lines, and a zipped copy of the project to attach. Execute resets and refills
 * the recipient values for the chosen mode, renders the report into the read-only memo and runs
 * the dialog modally. The OK button then builds a TMailDraft from the string values and the memo
 * text, adding the archive from Onzip when asked. The draft is tried first with the mail command,
 * then as a mailto draft, and finally the report goes to the clipboard. Recipient values live in
 * FStringValue, indexed by TStringValueType, and the recipient field is refreshed whenever the To
 * address or name changes.
 */
#include "app/F_MailHelpdesk.h"

#include "app/L_SendMail.h"
#include "app/L_Zip.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/QIRConst.h"
#include "foundation/controls/C_Check.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_Memo.h"
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/F_MessageDialog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

const QString HelpdeskMailAddress = QStringLiteral("helpdesk@quirnhollow.se");
const QString SalesMailAddress = QStringLiteral("sales@quirnhollow.se");
const QString SalesMailName = QStringLiteral("Quirnhollow Sales");

namespace {

const QString SupportCaption = QStringLiteral("Skicka supportförfrågan");
const QString SupportExplanation = QStringLiteral(
    "Genom att klicka [Skapa E-post] kommer ett utkast att öppnas i din standard E-post klient. "
    "Du kan sen ställa din fråga, bifoga filer och ändra på mottagare.");
const QString QuoteCaption = QStringLiteral("Request Quote Quirnhollow");
const QString QuoteExplanation = QStringLiteral(
    "By clicking [Create E-mail] a draft will be opened in your default mail client. "
    "You can then specify your quote request.");
// The 75-dash rule and the keep line frame the report at both its top and its bottom.
const QString HeaderLine(75, QLatin1Char('-'));
const QString KeepSectionLine = QStringLiteral(">> Please do not change this section <<");

// A report line: the name padded to 16 characters and the value; the name
// alone when there is no value.
QString ReportLine(const QString& AName, const QString& AValue = QString())
{
    if (AValue.isEmpty())
        return AName;
    // leftJustified pads but never cuts. "OpenGL support:" (15 characters) gets one space, a name
    // of 16 or more characters touches its value, and an empty name gives 16 spaces, which indents
    // the folder-state lines.
    return AName.leftJustified(16, QLatin1Char(' ')) + AValue;
}

QString FolderStateText(const TFolderState& AState)
{
    if (!AState.Exists)
        return QStringLiteral("Folder does not exist");
    // A writable folder shows, for example, "ReadWrite  -  Free 12 Gb of 465 Gb".
    return QStringLiteral("%1  -  Free %2 of %3")
        .arg(AState.Writable ? QStringLiteral("ReadWrite") : QStringLiteral("ReadOnly"), FormatDiskSize(AState.Free),
             FormatDiskSize(AState.Size));
}

QString OpenGLText(TOpenGLSupport ASupport)
{
    switch (ASupport) {
    case oglHardware:
        return QStringLiteral("Yes, hardware support");
    case oglSoftware:
        return QStringLiteral("Yes, software support");
    case oglNone:
        break;
    }
    // oglNone, and any value outside the listed cases, reads as "No".
    return QStringLiteral("No");
}

} // namespace

QString FormatDiskSize(qint64 ABytes)
{
    static const char* const units[] = {"bytes", "kbytes", "Mb", "Gb"};
    int unit = 0;
    // Integer division truncates at each step: 1536 gives "1 kbytes" and 5368709120 gives "5 Gb".
    // The unit stops at Gb, so 2 TiB gives "2048 Gb".
    while (ABytes >= 1024 && unit < 3) {
        ABytes /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(ABytes).arg(QLatin1String(units[unit]));
}

TSystemReport ReadSystemReport(bool bQuote)
{
    TSystemReport report;
    report.ProgramName = ProgramName;
    report.Version = GetVersionString(true, true, true);
    // In quote mode the report stops after name and version. Every other field keeps its default:
    // an invalid time, no folders and zeros.
    if (bQuote)
        return report;
    report.ExeTime = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    const std::pair<const char*, QString> folders[] = {
        {"TempDir:", QDir::tempPath()},
        {"WinDir:", GetWindowsFolder()},
        {"SysDir:", GetSystemFolder()},
        {"ProgDir:", GetProgramFolder()},
    };
    // Folders keep the order listed above, and each one's state is read from its path.
    for (const auto& [name, path] : folders)
        report.Folders.append({QString::fromLatin1(name), path, ReadFolderState(path)});
    report.OSVersion = TSystemMetrics::OSVersion();
    report.Processor = TSystemMetrics::ProcessorName();
    report.CPUSpeed = TSystemMetrics::CPUspeed();
    report.NrOfCPUs = TSystemMetrics::NrOfCPUs();
    report.FreeMemory = TSystemMetrics::FreeMemory();
    report.TotalMemory = TSystemMetrics::TotalMemory();
    report.OpenGL = TSystemMetrics::OpenGLSupport();
    // The resolution is given in device pixels: a 1280 x 720 screen at ratio 1.5 gives 1920 x
    // 1080. Without a primary screen the QSize stays invalid and reads "-1 x -1" in the report.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        report.Resolution = screen->size() * screen->devicePixelRatio();
    report.NrOfColors = TSystemMetrics::NrOfColors();
    return report;
}

QStringList SystemReportLines(const TSystemReport& AReport, bool bQuote)
{
    QStringList lines{HeaderLine, KeepSectionLine, QString()};
    lines << ReportLine(QStringLiteral("Program:"), AReport.ProgramName)
          << ReportLine(QStringLiteral("Version:"), AReport.Version);
    if (!bQuote) {
        // An invalid executable time gives an empty value, so the line shows the name alone.
        lines << ReportLine(QStringLiteral("Datetime Exe:"),
                            AReport.ExeTime.isValid()
                                ? AReport.ExeTime.toString(QStringLiteral("dd-MM-yyyy / hh:mm:ss"))
                                : QString());
        lines << QString();
        // Each folder takes two lines: the name with its path, then its state indented under it.
        for (const TReportFolder& folder : AReport.Folders) {
            lines << ReportLine(folder.Name, folder.Path);
            lines << ReportLine(QString(), FolderStateText(folder.State));
        }
        lines << QString();
        // CPU speed is printed with no decimals, so 2394.7 becomes "2395 MHz". Memory values are
        // already in MiB and are printed as they are.
        lines << ReportLine(QStringLiteral("OS version:"), AReport.OSVersion)
              << ReportLine(QStringLiteral("Processor:"), AReport.Processor)
              << ReportLine(QStringLiteral("CPU speed:"), QStringLiteral("%1 MHz").arg(AReport.CPUSpeed, 0, 'f', 0))
              << ReportLine(QStringLiteral("Nr of CPU's:"), QString::number(AReport.NrOfCPUs))
              << ReportLine(QStringLiteral("Memory:"),
                            QStringLiteral("Free %1 Mb of %2 Mb").arg(AReport.FreeMemory).arg(AReport.TotalMemory))
              << ReportLine(QStringLiteral("OpenGL support:"), OpenGLText(AReport.OpenGL))
              << ReportLine(QStringLiteral("Resolution:"), QStringLiteral("%1 x %2")
                                                               .arg(AReport.Resolution.width())
                                                               .arg(AReport.Resolution.height()))
              << ReportLine(QStringLiteral("Color depth:"), QString::number(AReport.NrOfColors));
    }
    lines << QString() << KeepSectionLine << HeaderLine;
    return lines;
}

QString MakeMailProjectArchive(const QString& AProjectFileName,
                               const std::function<void(QIODevice*)>& ASaveProject)
{
    const QString temp = GetTempFolder();
    // The temporary folder path is joined to "MailHelpdesk/" with no separator added.
    const QString folder = temp + QStringLiteral("MailHelpdesk/");
    if (!QDir().mkpath(folder))
        throw EFCreateError(QStringLiteral("Kunde inte skapa mappen \"%1\".").arg(folder));
    // The folder is emptied so that only this project's file is in it when it is zipped.
    ClearFolder(folder, true);
    QString name = QFileInfo(AProjectFileName).fileName();
    // A project never saved has an empty file name, and so do "." and ".."; these fall back to
    // "project" plus the project-file extension.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("project") + ProjectFileExtension;
    const QString projectFile = folder + name;
    {
        TAtomicFileStream stream(projectFile, false);
        ASaveProject(&stream);
        // The error check comes before Commit, so a failed save throws without committing the
        // file.
        if (stream.error() != QFileDevice::NoError)
            throw EWriteError(
                QStringLiteral("Filen \"%1\" kan inte sparas. %2").arg(projectFile, stream.errorString()));
        stream.Commit();
    }
    const QString archive = temp + QStringLiteral("project.zip");
    // An earlier archive of the same name is removed before the new one is built.
    QFile::remove(archive);
    TPelkZipKit kit;
    kit.SetFileName(archive);
    kit.BaseDirectory = folder;
    kit.Include = QStringList{LiteralFileMask(name)};
    // Add must count exactly one file; any other count raises EZipError.
    if (kit.Add() != 1)
        throw EZipError(QStringLiteral("Kunde inte skapa arkivet \"%1\": \"%2\" saknas.").arg(archive, projectFile));
    kit.Save();
    return archive;
}

// --- TfrmMailHelpdesk -----------------------------------------------------

TfrmMailHelpdesk::TfrmMailHelpdesk(QWidget* AOwner) : TAutoPosForm(AOwner), OnReadSystemReport(ReadSystemReport)
{
    setObjectName(QStringLiteral("frmMailHelpdesk"));
    setWindowTitle(SupportCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    Label2 = new QLabel(SupportExplanation, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setTextFormat(Qt::PlainText);
    layout->addWidget(Label2);

    auto* recipientRow = new QHBoxLayout();
    edtMailTO = new TpelkStringEdit(this);
    edtMailTO->setObjectName(QStringLiteral("edtMailTO"));
    edtMailTO->setMaxLength(100);
    // The recipient field is read-only and takes no focus; only SetStringValue changes it.
    edtMailTO->SetReadOnly(true);
    edtMailTO->setFocusPolicy(Qt::NoFocus);
    recipientRow->addWidget(edtMailTO, 1);
    chkAddZippedProject = new TpelkCheckBox(QStringLiteral("Bifoga projekt"), this);
    chkAddZippedProject->setObjectName(QStringLiteral("chkAddZippedProject"));
    recipientRow->addWidget(chkAddZippedProject);
    layout->addLayout(recipientRow);

    mmoContents = new TPelkMemo(this);
    mmoContents->setObjectName(QStringLiteral("mmoContents"));
    mmoContents->SetReadOnly(true);
    mmoContents->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoContents->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoContents->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoContents->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette pal = mmoContents->palette();
    // The memo's base is painted with the button colour.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    mmoContents->setPalette(pal);
    layout->addWidget(mmoContents, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnOK = new TPelkButton(QStringLiteral("Skapa E-post"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // The OK button is at least the default width, and wider when its caption plus 24 pixels needs
    // more.
    btnOK->setMinimumWidth(qMax(TPelkButton::DefaultWidth, btnOK->fontMetrics().horizontalAdvance(btnOK->text()) + 24));
    btnCancel = new TPelkButton(QStringLiteral("Ångra"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    resize(625, 413);
}

TfrmMailHelpdesk::~TfrmMailHelpdesk() = default;

void TfrmMailHelpdesk::SetStringValue(TStringValueType AType, const QString& AValue)
{
    // An unchanged value returns at once. Only the To address and name redraw the recipient field.
    if (FStringValue[AType] == AValue)
        return;
    FStringValue[AType] = AValue;
    if (AType == svToAddress || AType == svToName)
        UpdateRecipientDisplay();
}

void TfrmMailHelpdesk::UpdateRecipientDisplay()
{
    // With both a name and an address the field shows "name <address>"; otherwise it shows the
    // address alone, which may be empty.
    if (!ToName().isEmpty() && !ToAddress().isEmpty())
        edtMailTO->setText(ToName() + QStringLiteral(" <") + ToAddress() + QLatin1Char('>'));
    else
        edtMailTO->setText(ToAddress());
}

QString TfrmMailHelpdesk::RecipientDescription() const
{
    // With To "a" and CC "b" this gives "a and b". With CC only it gives "your support contact and
    // b".
    if (!ToAddress().isEmpty() && !CCAddress().isEmpty())
        return ToAddress() + QStringLiteral(" and ") + CCAddress();
    if (!ToAddress().isEmpty())
        return ToAddress();
    if (!CCAddress().isEmpty())
        return QStringLiteral("your support contact and ") + CCAddress();
    return QStringLiteral("your support contact");
}

bool TfrmMailHelpdesk::Execute(bool bQuote)
{
    FQuote = bQuote;
    // All five values are cleared and the field is redrawn, so nothing from an earlier run
    // remains. CC stays empty because nothing below sets it.
    for (QString& value : FStringValue)
        value.clear();
    UpdateRecipientDisplay();
    if (bQuote) {
        SetStringValue(svToAddress, SalesMailAddress);
        SetStringValue(svToName, SalesMailName);
        SetStringValue(svSubject, QuoteCaption);
    } else {
        SetStringValue(svToAddress, HelpdeskMailAddress);
        SetStringValue(svToName, QStringLiteral("helpdesk"));
        SetStringValue(svSubject, QStringLiteral("Helpdesk Call"));
    }

    // Without Onzip the box is disabled and also unticked.
    chkAddZippedProject->setEnabled(bool(Onzip));
    if (!Onzip)
        chkAddZippedProject->setChecked(false);
    FZipArchive.clear();
    mmoContents->clear();
    // A cleared OnReadSystemReport falls back to ReadSystemReport.
    const TSystemReport report = OnReadSystemReport ? OnReadSystemReport(bQuote) : ReadSystemReport(bQuote);
    mmoContents->setPlainText(SystemReportLines(report, bQuote).join(QLatin1Char('\n')));

    if (bQuote) {
        setWindowTitle(QuoteCaption);
        Label2->setText(QuoteExplanation);
        chkAddZippedProject->hide();
    } else {
        setWindowTitle(SupportCaption);
        Label2->setText(SupportExplanation);
        chkAddZippedProject->show();
    }
    exec();
    return false;
}

bool TfrmMailHelpdesk::MakeArchive()
{
    // FZipArchive stays empty unless every step succeeds, and that emptiness is the failure test
    // below.
    FZipArchive.clear();
    QString error;
    BeginWaitCursor();
    try {
        QString archive;
        Onzip(archive);
        // An empty path from Onzip, or a path that is not an existing file, counts as failure.
        if (archive.isEmpty() || !QFileInfo(archive).isFile())
            throw EFOpenError(QStringLiteral("Inget arkiv skapades."));
        FZipArchive = archive;
    } catch (const std::exception& E) {
        // For exceptions derived from std::exception the message is kept, and EndWaitCursor below
        // is still reached.
        error = ExceptionMessage(E);
    }
    // The wait cursor ends before the warning so that the message box is not shown under it.
    EndWaitCursor();
    if (FZipArchive.isEmpty()) {
        // File names in the cause are shown as they are, never as markup.
        QMessageBox box(QMessageBox::Warning, windowTitle(), QStringLiteral("Projektet kunde inte bifogas.\n\n") + error,
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return false;
    }
    return true;
}

void TfrmMailHelpdesk::btnOKClick()
{
    TMailDraft draft;
    draft.ToName = ToName();
    draft.ToAddress = ToAddress();
    draft.CCName = CCName();
    draft.CCAddress = CCAddress();
    draft.Subject = Subject();
    draft.Body = mmoContents->toPlainText();
    // An archive is attached only in support mode with the box enabled and ticked. When
    // MakeArchive fails, its warning has been shown and the draft goes out without an attachment.
    if (!FQuote && chkAddZippedProject->isEnabled() && chkAddZippedProject->isChecked() && Onzip && MakeArchive())
        draft.Attachments << FZipArchive;

    // Both buttons are disabled during the hand-over and enabled again whatever the outcome.
    btnOK->setEnabled(false);
    btnCancel->setEnabled(false);
    BeginWaitCursor();
    TSendMail mail;
    mail.Draft = draft;
    // A zero result means the mail command took the draft. FSendMailErrorStr keeps the command's
    // text even when the mailto fallback then succeeds.
    bool sent = mail.SendMail() == 0;
    FSendMailErrorStr = mail.ErrorStr();
    if (!sent)
        sent = OpenMailtoDraft(draft) == 0;
    EndWaitCursor();
    btnOK->setEnabled(true);
    btnCancel->setEnabled(true);

    if (sent) {
        accept();
        return;
    }
    // When both hand-overs fail, the report goes to the clipboard, a warning names the recipients,
    // and the dialog stays open.
    QGuiApplication::clipboard()->setText(mmoContents->toPlainText());
    ShowWarningDialog(windowTitle(),
                      QStringLiteral("Support Call not sent.\n\nSupport information placed on clipboard.\n\n"
                                     "Please send mail manually to %1 by pasting support information in mail")
                          .arg(RecipientDescription()),
                      QStringList(), 0, 0, -1);
}

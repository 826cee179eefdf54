#pragma once
// The support request: a dialog that shows a report of the program and the
// system and opens a mail draft to the help desk with the report as body
// and, on request, the open project zipped as attachment. In its quote mode
// it prepares a price-quote request to sales instead.
//
// The draft goes to the desktop's mail command first, then to the desktop
// as a "mailto:" address; when neither takes it, the report is put on the
// clipboard and the user is asked to mail it by hand.

#include "app/L_SystemMetrics.h"
#include "foundation/controls/L_PelkForm.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QIODevice;
class QLabel;
class TPelkButton;
class TPelkMemo;
class TpelkCheckBox;
class TpelkStringEdit;

// The mail addresses the requests go to.
extern const QString HelpdeskMailAddress;
extern const QString SalesMailAddress;
extern const QString SalesMailName;

// A byte count as number and unit: the number is divided by 1024 while it
// is at least 1024, from "bytes" through "kbytes" and "Mb" to at most "Gb".
QString FormatDiskSize(qint64 ABytes);

// One folder of the report.
struct TReportFolder {
    QString Name; // "TempDir:" and the like
    QString Path;
    TFolderState State;
};

// What the report shows; read from the system by ReadSystemReport, given
// by tests.
struct TSystemReport {
    QString ProgramName;
    QString Version;
    QDateTime ExeTime;
    QList<TReportFolder> Folders;
    QString OSVersion;
    QString Processor;
    double CPUSpeed = 0;
    int NrOfCPUs = 0;
    qint64 FreeMemory = 0;  // MiB
    qint64 TotalMemory = 0; // MiB
    TOpenGLSupport OpenGL = oglNone;
    QSize Resolution;
    qint64 NrOfColors = 0;
};

// Reads the report's values: the program's identity, the temporary, root,
// library and program folders, and the system (skipped in quote mode, which
// shows none of it).
TSystemReport ReadSystemReport(bool bQuote);
// The report's lines, framed by the two header blocks; in quote mode only
// the program and version lines stand between them.
QStringList SystemReportLines(const TSystemReport& AReport, bool bQuote);

// Writes the project with ASaveProject into a file of the project's name in
// the folder "MailHelpdesk" below the program's temporary folder (emptied
// first; a project never saved is "project" with the project-file
// extension), zips that one file into "project.zip" in the temporary folder
// and answers the archive's path. The archive stays until the program ends.
// Raises an Exception naming the file and the cause when writing or zipping
// fails.
QString MakeMailProjectArchive(const QString& AProjectFileName,
                               const std::function<void(QIODevice*)>& ASaveProject);

class TfrmMailHelpdesk : public TAutoPosForm {
    Q_OBJECT

public:
    // Makes the project's archive and sets AZipArchive to its path; raises
    // on failure.
    using TOnzip = std::function<void(QString& AZipArchive)>;
    enum TStringValueType { svToAddress, svToName, svCCAddress, svCCName, svSubject };

    explicit TfrmMailHelpdesk(QWidget* AOwner = nullptr);
    ~TfrmMailHelpdesk() override;

    // Fills the dialog for a support request (bQuote false) or a quote
    // request and shows it modally. Answers false in every case.
    bool Execute(bool bQuote);

    // Set for a support request with a project open; unset, "Bifoga
    // projekt" is disabled.
    TOnzip Onzip;
    // Where the report's values come from; ReadSystemReport by default.
    std::function<TSystemReport(bool bQuote)> OnReadSystemReport;

    QString StringValue(TStringValueType AType) const { return FStringValue[AType]; }
    void SetStringValue(TStringValueType AType, const QString& AValue);
    QString ToAddress() const { return FStringValue[svToAddress]; }
    QString ToName() const { return FStringValue[svToName]; }
    QString CCAddress() const { return FStringValue[svCCAddress]; }
    QString CCName() const { return FStringValue[svCCName]; }
    QString Subject() const { return FStringValue[svSubject]; }
    // The result text of the last hand-over to the mail command.
    QString SendMailErrorStr() const { return FSendMailErrorStr; }
    // The archive made for the last draft; empty when none.
    QString ZipArchive() const { return FZipArchive; }
    // The recipients as the warning names them.
    QString RecipientDescription() const;

    QLabel* Label2 = nullptr;
    TpelkStringEdit* edtMailTO = nullptr;
    TpelkCheckBox* chkAddZippedProject = nullptr;
    TPelkMemo* mmoContents = nullptr;
    TPelkButton* btnOK = nullptr;
    TPelkButton* btnCancel = nullptr;

private:
    void btnOKClick();
    void UpdateRecipientDisplay();
    bool MakeArchive();

    QString FZipArchive;
    QString FSendMailErrorStr;
    std::array<QString, 5> FStringValue;
    bool FQuote = false;
};

#pragma once
// The main window: the owner of the open project and of the drawing view.
//
// It holds the menus and the three tool bars (file commands with the
// indicator selector and the live monitor button; zoom with the named views;
// six display switches), the side panel with the group bar of the sections'
// side forms, the drawing view and the status bar, whose first pane names
// the project file.
//
// One project is open at every moment from the first activation on: new,
// opened from a file, or the copy of the demo project. The project road
// (open, close, save, save as, new, demo, exit) is the open project's
// (TOpenProject, project/OpenProject.h: the modified check, the lock, the
// protected files); the window asks the close question, runs the file
// choosers, shows the road's messages in their order and keeps its menus,
// caption and status pane in step.
//
// Every command of the menus, tool bars and side groups notes its caption as
// the user's last command before it runs (NoteUserCommand), for the crash
// report.
//
// Every question, file chooser and message goes through the standard dialogs'
// answerer (foundation/controls/F_StandardDialogs.h), every web page and
// document through the URL opener (app/L_WebLinks.h), and the print dialog
// through SetPrintDialogRunner, so that the whole road can run offscreen.

#include "foundation/controls/L_PelkForm.h"
#include "print/forms/F_Print.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class TGroup;
class TGroupBar;
class TLockFile;
class TObserverMethod;
class TOpenProject;
class TPrintJob;
class TReportProgress;
class TProjectSection;
class TPrintSettings;
class TProjectData;
class TContourSection;
class TRecentFiles;
struct TRoadResult;
class TUnitDefinitionList;
class TViewDrawer;
class TViewForm;

// Runs the print dialog over the settings: true and the output chosen, or
// false when it was closed.
using TPrintDialogRunner = std::function<bool(TPrintSettings& ASettings, TPrintOption& AOption)>;
// Installs a runner (an empty one: the print dialog again) and returns the
// one installed before.
TPrintDialogRunner SetPrintDialogRunner(TPrintDialogRunner ARunner);

// The contour exports of the file menu, one row per format: the menu text
// and its hint, the file chooser's filter, the suffix a chosen name without
// one gets, and the section's writer (which tells the user what went wrong).
// Without anything to write (HasContent, when set, false) no file is asked
// for.
struct TContourExportFormat {
    QString Text;
    QString Hint;
    // The file chooser's caption; none gives the chooser's own.
    QString Caption;
    QString Filter;
    QString Suffix;
    std::function<bool(TContourSection& ASection, const QString& AFilename)> Write;
    std::function<bool(TContourSection& ASection)> HasContent;
};
const std::vector<TContourExportFormat>& ContourExportFormats();

class TfrmMain : public TStorePosForm {
    Q_OBJECT

public:
    // The smallest width of the side panel; a panel dragged below half of it
    // collapses.
    static constexpr int MinSidePanelWidth = 375;
    static constexpr int MaxRecentFiles = 10;
    // Clicks on the second status pane before the timer list opens.
    static constexpr int TimerListClicks = 11;

    // AParams: the program's command-line parameters (without the program).
    explicit TfrmMain(const QStringList& AParams = QStringList(), QWidget* AOwner = nullptr);
    ~TfrmMain() override;

    // The first activation: the initial empty project, then the first
    // parameter that names an existing file is opened, or, without
    // parameters, the start dialog is shown once the splash screen has
    // closed. Runs once; showing the form runs it.
    void FormActivate();

    // The project road.
    bool OpenProject(const QString& AFile, bool bAskClose);
    bool CloseProject(bool bCancel);
    bool SaveProject(bool bSaveAs);
    bool ProjectModified();
    void NewProject();
    void OpenDemoProject();
    void Exit();

    // The open project and its road (open, save, new, the modified check,
    // the lock); null before the first activation.
    TOpenProject* Road() const { return FRoad.get(); }
    TProjectData* Project() const;
    TLockFile* LockFile() const;
    TRecentFiles* RecentFiles() const { return FRecentFiles.get(); }
    TViewForm* View() const { return FView; }
    bool NewProjectOpen() const;
    // The next save asks for a name (a new, imported, newer or damaged file).
    bool SaveAsksForName() const;
    // The base caption: program name, version, " (64-bit)".
    const QString& BaseCaption() const { return FCaption; }
    // The width the side panel gets back from the expand button.
    int RememberedSideWidth() const { return FRememberedWidth; }

    // Actions of the menus and tool bars.
    QAction* actFileNew = nullptr;
    QAction* actFileOpen = nullptr;
    QAction* actFileSave = nullptr;
    QAction* actFileSaveAs = nullptr;
    QAction* actDemo = nullptr;
    QAction* mnuImportTallyfern = nullptr;
    QAction* mnuBDLImport = nullptr;
    QAction* mnuExportShape = nullptr;
    QAction* mnuExportCAD = nullptr;
    QAction* actPrint = nullptr;
    QAction* actPrintToClipboard = nullptr;
    std::array<QAction*, MaxRecentFiles> mnuRecentFiles{};
    QAction* actExit = nullptr;
    QAction* mnuIndicatorConfig = nullptr;
    QAction* actHelpContents = nullptr;
    QAction* mnuTraining = nullptr;
    QAction* mnuWhatsNew = nullptr;
    QAction* actCheckUpdates = nullptr;
    QAction* mnuMailHelpdesk = nullptr;
    QAction* mnuPrices = nullptr;
    QAction* mnuQuoteRequest = nullptr;
    QAction* actAbout = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actZoomAll = nullptr;
    QAction* actZoomWindow = nullptr;
    QAction* actZoomPan = nullptr;
    QAction* mnuViewSeperator = nullptr;
    QAction* mnuAddView = nullptr;
    QAction* mnuDeleteView = nullptr;

    QMenu* mnuFile = nullptr;
    QMenu* mnuOptions = nullptr;
    QMenu* mnuHelp = nullptr;
    QMenu* popViews = nullptr;
    QToolBar* tbarGeneral = nullptr;
    QToolBar* tbarZoom = nullptr;
    QToolBar* tbarDisplay = nullptr;
    QToolButton* btnCapture = nullptr;
    // The tool bar's action of btnCapture: a tool bar shows or hides its
    // widgets through their actions.
    QAction* actCapture = nullptr;
    QComboBox* cbUnits = nullptr;
    QToolButton* btnViews = nullptr;
    QToolButton* btnMeasurementDisplay = nullptr;
    QToolButton* btnWorkspaceDisplay = nullptr;
    QToolButton* btnContourDisplay = nullptr;
    QToolButton* btnDrawingDisplay = nullptr;
    QToolButton* btnSourceDisplay = nullptr;
    QToolButton* btnPersonnelDisplay = nullptr;

    QWidget* pnlInfo = nullptr;
    TGroupBar* rzgbLeft = nullptr;
    TGroup* rzgProject = nullptr;
    TGroup* rzgBackground = nullptr;
    TGroup* rzgArea = nullptr;
    TGroup* rzgMeasurements = nullptr;
    TGroup* rzgSources = nullptr;
    TGroup* rzgContours = nullptr;
    TGroup* rzgEmployees = nullptr;
    QSplitter* Splitter = nullptr;
    QToolButton* btnExpand = nullptr;
    QWidget* pnlView = nullptr;
    QLabel* rzpnlStatus = nullptr;
    QLabel* rzpnlTimers = nullptr;

    // The side panel's splitter moved: collapses the panel when it was
    // dragged below half of its smallest width.
    void SplitterMoved(int APos);
    void btnExpandClick();
    // A click on the second status pane.
    void TimerPaneClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void CreatePanels();
    void LoadLayout();
    void PadGroupCaptions();
    // The open road; bDemo: AFile is the demo project's copy.
    bool OpenProjectFile(const QString& AFile, bool bAskClose, bool bDemo);
    void CreateInitialProject();
    // The road's messages, in their order.
    void ShowNotes(const TRoadResult& AResult);
    // The window shows the new empty project the road made.
    void ShowNewProject();
    // The starting folder of file choosers: the open project's folder.
    QString ProjectFolder() const;
    void InitializeProject();
    void LoadIndicatorDefinitions();
    void UpdateUIState();
    void UpdateStatus();
    void UpdateIndicatorCombo();
    void UpdateRecentFilesMenu();
    void UpdateViewsMenu();
    void UpdateCaption();
    void Redraw(QPainter* ACanvas);
    void RedrawView();
    void FormCloseQuery(bool& CanClose);
    // Writes the side panel's width ("GB_WIDTH"); a failure is told once
    // (TellSettingsNotSaved), never raised.
    void StoreLayout();

    void GroupOpen(TGroup* AGroup);
    void GroupClose(TGroup* AGroup);
    // The section whose side form lives in the group; null for none.
    TProjectSection* SectionOf(TGroup* AGroup) const;
    void SetSectionActive(TGroup* AGroup, bool bActive);
    void ShowSelection();
    void cbUnitsSelect(int AIndex);
    void DisplaySwitchClick();
    void btnCaptureClick();

    void actFileOpenExecute();
    void mnuBDLImportClick();
    void mnuImportTallyfernClick();
    // Asks for the file and exports the contours in AFormat.
    void ExportContours(const TContourExportFormat& AFormat);
    void mnuPrintClick();
    void PrintToPdf();
    // The report on the current printer: painted and handed to the print
    // system; a failure on the way is told (nothing printed then).
    void PrintOnPrinter();
    // The printer job's name in the queue: the program and the project's
    // file name ("nytt projekt" before it has one).
    QString PrintJobTitle() const;
    // The project's report into the job (bToFile: for the PDF output), the
    // model pictures drawn shown as AProgress from 0 to AShare per cent.
    void PrintReport(TPrintJob* AJob, bool bToFile, const TReportProgress& AProgress, int AShare);
    void ExportModelPicture();
    void actPrintToClipboardExecute();
    void RecentFileClick(int AIndex);
    void mnuIndicatorConfigClick();
    void actHelpContentsExecute();
    void OpenProgramDocument(const QString& AName);
    void mnuCheckUpdatesClick();
    void mnuMailHelpdeskClick();
    void QuoteRequestClick();
    void mnuPricesClick();
    void actAboutExecute();
    void ViewItemClick(int AIndex);
    void mnuAddViewClick();
    void mnuDeleteViewClick();

    QStringList FParams;
    std::unique_ptr<TOpenProject> FRoad;
    std::unique_ptr<TUnitDefinitionList> FUnitDefs;
    std::unique_ptr<TRecentFiles> FRecentFiles;
    bool FInitialized = false;
    bool FActivated = false;
    // Exit has asked the close question; closing the window asks no more.
    bool FCloseAnswered = false;
    // The close stored the layout; the destructor need not.
    bool FLayoutStored = false;
    QString FCaption;
    int FRememberedWidth = MinSidePanelWidth;
    int FTimerClicks = 0;
    TViewForm* FView = nullptr;
    std::unique_ptr<TViewDrawer> FScreenDrawer;
    std::unique_ptr<TObserverMethod> FOMShowSelection;
    std::unique_ptr<TObserverMethod> FOMUpdateStatus;
};

// Installs the program's dialogs and side forms behind the seams of the
// libraries: the message box of what the sections tell the user, the
// questions of the model and the view, the print preview, the background's
// dialogs and the side forms of the sections.
void InstallProgramForms();

// The program's start once its application object is made: its identity,
// the crash report (foundation/L_CrashReport.h) into the user's data folder,
// the forms behind the seams and the main window over the command line's
// parameters, shown. The window deletes itself when it is closed.
TfrmMain* StartProgram();

/*
 * Builds the program's main window and runs its commands: menus, tool bars, the side group bar,
 * the status bar and the model view. Start-up goes StartProgram, then InstallProgramForms, then
 * the TfrmMain constructor, and on first show FormActivate, which makes the project road and then
 * opens a project from the command line or the start dialog. The road (FRoad) holds the open
 * project and its file. The open, close, save, new and demo commands go through it and report back
 * as TRoadResult notes, which are shown as message boxes. Redraws, status upkeep and selection
 * reach the window through observer registrations and the view's redraw hook. The window drops
 * these hooks first in its destructor, before the project goes.
 */
#include "app/F_Main.h"

#include "app/AppPictures.h"
#include "app/FWebUpdate.h"
#include "app/F_ABOUT.h"
#include "app/F_MailHelpdesk.h"
#include "app/F_Splash.h"
#include "app/F_StartOpen.h"
#include "app/GroupBar.h"
#include "app/L_WebLinks.h"
#include "app/QIRUtils.h"
#include "app/RecentFiles.h"
#include "project/BackgroundPicture.h"
#include "project/ContourSection.h"
#include "project/Employees.h"
#include "foundation/DataList.h"
#include "foundation/L_Clock.h"
#include "foundation/L_CrashReport.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_INI.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/L_Timers.h"
#include "foundation/QIRConst.h"
#include "foundation/controls/F_SelectListItem.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "foundation/controls/F_StringInput.h"
#include "foundation/controls/F_Timers.h"
#include "model/Observer.h"
#include "model/Preferences.h"
#include "model/ProjectInfo.h"
#include "model/QIRData.h"
#include "model/SectionBase.h"
#include "model/QIRGlobalVar.h"
#include "model/UnitDefinitions.h"
#include "model/forms/F_ConfigIndicators.h"
#include "model/forms/F_ModelQuestions.h"
#include "project/forms/F_ContourDef.h"
#include "project/forms/F_Employees.h"
#include "print/forms/F_PPREV.h"
#include "project/forms/BackgroundDialogs.h"
#include "project/forms/F_Background.h"
#include "project/forms/F_Measurements.h"
#include "project/forms/F_ProjectInfo.h"
#include "project/forms/F_Sources.h"
#include "project/forms/F_WorkArea.h"
#include "view/forms/ViewQuestions.h"
#include "geometry/DxfExporter.h"
#include "print/PrintJob.h"
#include "print/PrintSystem.h"
#include "foundation/L_WindowWait.h"
#include "print/PrintTypes.h"
#include "project/Backgrounds.h"
#include "project/Measurements.h"
#include "project/MonitorMeasurementFile.h"
#include "project/OpenProject.h"
#include "project/ProjectData.h"
#include "project/ProjectReport.h"
#include "project/Sources.h"
#include "project/TallyfernImporter.h"
#include "project/WorkArea.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"
#include "view/forms/ViewClicker.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageLayout>
#include <QMainWindow>
#include <QSplitter>
#include <QStyle>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <utility>
#include <vector>

// The progress of a report being written, in the view's status bar as the
// calculation shows its own; between the steps the window is drawn again.
// The bar goes when the progress does.
class TReportProgress {
public:
    // Starts the bar at zero at once, so a report that fails before its first step still shows
    // that work began.
    TReportProgress(TViewForm* AView, QString AHint) : FView(AView), FHint(std::move(AHint)) { Show(0); }
    // The destructor brings the bar to 100, the only call that gets past the 99 cap in Show.
    // Letting the progress object fall out of scope therefore finishes the bar.
    ~TReportProgress()
    {
        // With no view, Show and the destructor only keep the windows drawn or do nothing.
        if (FView)
            FView->SetProgress(100, FHint);
    }
    // Not copyable: a copy's destructor would close the bar a second time, partway through the
    // work.
    TReportProgress(const TReportProgress&) = delete;
    TReportProgress& operator=(const TReportProgress&) = delete;

    // Caps at 99 so the bar does not look finished while the report is still being written. Then
    // it lets the windows repaint between steps.
    void Show(int APercent) const
    {
        if (FView)
            FView->SetProgress(std::min(APercent, 99), FHint);
        KeepWindowsDrawn();
    }
    // ADone of ACount steps done of a share of the work from AFrom to ATo
    // per cent.
    void Show(int AFrom, int ATo, int ADone, int ACount) const
    {
        // Maps step ADone of ACount into the span AFrom..ATo. For example, Show(60, 100, 3, 4)
        // gives 60 + 3 * 40 / 4 = 90. A count of zero is treated as one, so there is no division
        // by zero.
        Show(AFrom + ADone * (ATo - AFrom) / std::max(1, ACount));
    }

private:
    // Not owned. It may be null, and then only the windows are kept drawn.
    TViewForm* FView;
    // The text shown next to the bar for the whole of this report.
    QString FHint;
};

namespace {

// The model pictures' share of the work of a report written to a file.
constexpr int PictureShare = 60;

// A function-local static, made on first use and kept for the program's life. An empty runner
// means the real print dialog is used.
TPrintDialogRunner& PrintDialogRunner()
{
    static TPrintDialogRunner runner;
    return runner;
}

// The print dialog, made once per print command and kept while it comes back.
bool RunPrintDialog(std::unique_ptr<TfrmPrint>& ADialog, QWidget* AOwner, TPrintSettings& ASettings,
                    TPrintOption& AOption)
{
    // A runner that has been set takes the place of the dialog entirely, and its answer is
    // returned as the dialog's would be.
    if (PrintDialogRunner())
        return PrintDialogRunner()(ASettings, AOption);
    // Made only on the first pass. The caller keeps the pointer across its loop, so the same
    // dialog comes back after a preview.
    if (!ADialog)
        ADialog = std::make_unique<TfrmPrint>(AOwner);
    return ADialog->Execute(ASettings, AOption);
}

// Only the last path part is kept, for example "a.qir" from a full path ending in "/a.qir".
QString FileNamePart(const QString& APath) { return QFileInfo(APath).fileName(); }

// Every command of the main window's menus and tool bars runs through here:
// its caption (or, without one, its hint) is noted as the user's last
// command, which a crash report names, and then it runs. (The side groups'
// captions note theirs in the group bar.)
void NoteCommand(const QString& ACaption, const QString& AHint)
{
    // Mnemonic ampersands are dropped, so "&Spara" is noted as "Spara". An action with no text is
    // noted by its hint instead.
    NoteUserCommand(ACaption.isEmpty() ? AHint : QString(ACaption).remove(QLatin1Char('&')));
}

// Connects to triggered with AContext as the receiver. Qt drops the connection when the context
// object is destroyed, so a handler never runs on a deleted window.
template <class THandler>
void OnCommand(QAction* AAction, QObject* AContext, THandler AHandler)
{
    // The action pointer and the handler are captured by value. The command is noted before the
    // handler runs, so a crash inside the handler names it.
    QObject::connect(AAction, &QAction::triggered, AContext, [AAction, AHandler = std::move(AHandler)] {
        NoteCommand(AAction->text(), AAction->toolTip());
        AHandler();
    });
}

// The button form of the same wrapper, connected to clicked instead of triggered.
template <class THandler>
void OnCommand(QAbstractButton* AButton, QObject* AContext, THandler AHandler)
{
    // Text and tool tip are read at click time, so later changes to them, such as btnCapture's
    // tool tip, are what gets noted.
    QObject::connect(AButton, &QAbstractButton::clicked, AContext, [AButton, AHandler = std::move(AHandler)] {
        NoteCommand(AButton->text(), AButton->toolTip());
        AHandler();
    });
}

// Each switch is checkable and starts checked. UpdateStatus later sets it from the project's
// drawing flags, and DisplaySwitchClick writes it back.
QToolButton* DisplaySwitch(QToolBar* ABar, const QString& AText, const QString& AHint)
{
    auto* button = new QToolButton(ABar);
    button->setText(AText);
    button->setToolTip(AHint);
    button->setCheckable(true);
    button->setChecked(true);
    ABar->addWidget(button);
    return button;
}

// The notice that settings cannot be saved, until it is shown.
QString& PendingSettingsNotice()
{
    // Function-local static holding at most one notice: a later notice replaces an earlier one
    // that has not yet been shown.
    static QString Text;
    return Text;
}

// Shows the pending notice over the main window; nothing without one (the
// program ends, and the log has the failure).
void ShowSettingsNotice()
{
    // Without a main window or a pending text this does nothing, which also makes the queued call
    // harmless after the close query has already shown the notice.
    QWidget* main = ApplicationMainForm();
    if (main == nullptr || PendingSettingsNotice().isEmpty())
        return;
    // The text is taken and cleared before the box opens. A second queued call arriving while the
    // box is up then finds nothing, so each notice is shown once.
    const QString text = std::exchange(PendingSettingsNotice(), QString());
    ShowMessageBox(TBoxIcon::Warning, ProgramName, text, QMessageBox::Ok, QMessageBox::NoButton, main);
}

} // namespace

// The order is fixed: CreateActions takes entry 0 as the shape export and entry 1 as the DXF
// export. The vector is static, so the actions' lambdas can hold references to its entries for the
// program's life.
const std::vector<TContourExportFormat>& ContourExportFormats()
{
    // Each entry holds the menu text, the hint, the dialog caption, the file filter, the default
    // suffix, a writer and an optional content check. The shape entry has no check, so it always
    // asks for a file. The DXF entry asks only when the current contours have at least one line.
    static const std::vector<TContourExportFormat> formats{
        {QStringLiteral("Exportera konturer till GIS (*. shp)"), QStringLiteral("Spara konturer till formfil"),
         QString(), QStringLiteral("Form filer (*.shp *.SHP)"), QStringLiteral("shp"),
         [](TContourSection& section, const QString& file) { return section.SaveContoursToShapeFile(file); },
         nullptr},
        {QStringLiteral("Exportera konturer till CAD (*. dxf)"), QStringLiteral("Spara konturer till AutoCAD DXF-format"),
         QStringLiteral("Export av konturer"), QString::fromLatin1(DxfFileFilter), QString::fromLatin1(DxfDefaultSuffix),
         [](TContourSection& section, const QString& file) { return section.SaveContoursToDXFFile(file); },
         [](TContourSection& section) { return section.CurrentContourLines().Count() > 0; }},
    };
    // Returned by reference. Callers must not copy an entry if they capture it by reference.
    return formats;
}

// Swaps in a new runner and hands back the one it replaced, so a caller can put the earlier runner
// back afterwards. An empty runner brings back the dialog.
TPrintDialogRunner SetPrintDialogRunner(TPrintDialogRunner ARunner)
{
    // The old runner is moved out before the new one is moved in, so passing an empty runner
    // clears it.
    TPrintDialogRunner old = std::move(PrintDialogRunner());
    PrintDialogRunner() = std::move(ARunner);
    return old;
}

// Must run before the main window is made: the sections and forms it installs are used from the
// window's first project on.
void InstallProgramForms()
{
    // Settings that cannot be saved are told once, in a box over the main
    // window on the next turn of its event loop: the writer may be a
    // destructor or in the middle of a command. The close of the main window
    // shows a notice still pending.
    PendingSettingsNotice().clear();
    // Only stores the text and queues the box. Until a main window exists the text waits, and
    // ShowSettingsNotice picks it up at the close query.
    SetSettingsNotice([](const QString& AText) {
        PendingSettingsNotice() = AText;
        // A queued invoke runs on the window's next event loop turn, after the code that failed to
        // write has returned.
        if (QWidget* main = ApplicationMainForm())
            QMetaObject::invokeMethod(main, &ShowSettingsNotice, Qt::QueuedConnection);
    });
    // What the sections tell and ask the user, in the standard message box.
    SetUserMessageTeller(&TellInMessageBox);
    SetUserQuestionAsker(&AskInMessageBox);
    InstallModelQuestions();
    InstallViewQuestions();
    InstallPrintForms();
    InstallBackgroundDialogs();
    InstallBackgroundForm();
    InstallWorkAreaForm();
    InstallSourceForm();
    InstallMeasurementForm();
    InstallEmployeesForm();
    InstallContourForm();
    InstallProjectInfoForm();
}

// Makes and shows the one main window. The order of the steps before it matters: crash reports and
// forms must be in place before the window's constructor loads indicators and opens the splash.
TfrmMain* StartProgram()
{
    // Qt's limit of decoded pictures is the whole program's: set once here,
    // before any thread reads a picture.
    PreparePictureReading();
    // Program defaults and product constants come before the application name and the data folder
    // are used.
    SetProgramInfoDefaults();
    InitProductConstants();
    QApplication::setApplicationName(ProgramName);
    // From here on a crash leaves a report in the user's data folder.
    InstallCrashReport(UserDataFolder());
    InstallProgramForms();
    // The first argument is the program path, so only the rest are passed on as files to open.
    auto* form = new TfrmMain(QApplication::arguments().mid(1));
    // Closing the window deletes it. That runs the destructor, which frees the project and its
    // file lock.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}

// ---------------------------------------------------------------- creation

TfrmMain::TfrmMain(const QStringList& AParams, QWidget* AOwner)
    : TStorePosForm(AOwner, fkMainWindow), FParams(AParams)
{
    // Registered as the main form at once, so settings notices and message boxes raised during
    // construction find a window.
    setObjectName(QStringLiteral("frmMain"));
    SetApplicationMainForm(this);
    // The close query handler; FormCloseQuery decides whether the window may close.
    OnCloseQuery = [this](bool& CanClose) { FormCloseQuery(CanClose); };

    // The splash stays up while the window is built. FormActivate waits for it before showing the
    // start dialog.
    TfrmSplash::ShowSplash(ProductPicture(150), 3000, true, false);

    // Indicators are loaded first, because the indicator combo and the projects read them.
    LoadIndicatorDefinitions();
    // The base caption. UpdateCaption appends the project's file name to it each time.
    FCaption = ProgramName + QLatin1Char(' ') + GetVersionString(true, false, true) + QStringLiteral(" (64-bit)");
    setWindowTitle(FCaption);

    // Actions first, since menus and tool bars only place actions that already exist. Panels come
    // before the view, because pnlView is its parent.
    CreateActions();
    CreateMenus();
    CreateToolBars();
    CreatePanels();

    // The view starts with a placeholder 100 by 100 extent until a project sets its own. It is
    // also published through the global ViewForm pointer.
    FView = new TViewForm(pnlView, TRRect{0, 0, 100, 100});
    DockFilling(FView, pnlView);
    ViewForm = FView;
    // The screen drawer has no canvas of its own. Redraw lends it the view's painter for each
    // paint.
    FScreenDrawer = std::make_unique<TViewDrawer>(nullptr, FView->Scaler());
    ScreenDrawer = FScreenDrawer.get();

    // The panel's first width is kept until a stored width or a drag replaces it.
    FRememberedWidth = pnlInfo->width();
    // Made before UpdateRecentFilesMenu, which reads the list's count.
    FRecentFiles = std::make_unique<TRecentFiles>(slUserRegistry, MaxRecentFiles);
    UpdateRecentFilesMenu();
    LoadLayout();
    // The view paints through Redraw. The destructor and the close query clear this hook before
    // the project goes.
    FView->SetOnRedraw([this](QPainter* ACanvas) { Redraw(ACanvas); });

    // The observer calls these when a selection is shown or the status needs updating. The
    // returned registrations end when they are reset.
    FOMShowSelection = GetObserver().RegisterMethod(omtExecuteShowSelection, TOnCommandMethod([this] { ShowSelection(); }));
    FOMUpdateStatus = GetObserver().RegisterMethod(omtExecuteUpdateStatus, TOnCommandMethod([this] { UpdateStatus(); }));
    // Status upkeep stays off until a project is initialized, because UpdateStatus reads the
    // project's sections.
    FOMUpdateStatus->SetActive(false);
    // Most of the screen until a placement is stored.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 900);
    // For example, a 1920 by 1080 available area gives 1500 by 972. Without a screen the fallback
    // gives 1152 by 810.
    resize(std::min(1500, screen.width() * 9 / 10), std::min(1000, screen.height() * 9 / 10));
}

TfrmMain::~TfrmMain()
{
    // The observer registrations go first, so no observer call reaches a window that is half torn
    // down.
    FOMShowSelection.reset();
    FOMUpdateStatus.reset();
    // The redraw hook is cleared and the view stopped before the project is freed, so no paint
    // reaches a freed project.
    if (FView) {
        FView->SetOnRedraw({});
        FView->Cancel();
    }
    // The project and the lock of its file go.
    FRoad.reset();
    // The clicker and the model elements are cleared after the project, once nothing can add to
    // them again.
    if (FView)
        FView->Clicker()->Clear();
    GetModelElements().Clear();
    FRecentFiles.reset();
    // Skipped when the close query has already stored the layout and the window was not shown
    // again since.
    if (!FLayoutStored)
        StoreLayout();
    // The global pointers are cleared only if they still point at this window's objects.
    if (ScreenDrawer == FScreenDrawer.get())
        ScreenDrawer = nullptr;
    FScreenDrawer.reset();
    if (ViewForm == FView)
        ViewForm = nullptr;
    if (ApplicationMainForm() == this)
        SetApplicationMainForm(nullptr);
}

// Makes every menu and tool bar action once. Each one is routed through OnCommand, so its caption
// is noted before it runs.
void TfrmMain::CreateActions()
{
    // A helper for the common case. An action with no hint uses its text, minus ampersands, as the
    // tool tip. An empty key sequence leaves the action without a shortcut.
    const auto make = [this](const QString& AText, const QString& AHint, const QKeySequence& AKey,
                             void (TfrmMain::*AHandler)()) {
        auto* action = new QAction(AText, this);
        // For example, "&Avsluta" with hint "Stäng program" gets that hint, while "Demo Projekt"
        // with no hint gets "Demo Projekt".
        action->setToolTip(AHint.isEmpty() ? QString(AText).remove(QLatin1Char('&')) : AHint);
        action->setStatusTip(AHint);
        if (!AKey.isEmpty())
            action->setShortcut(AKey);
        OnCommand(action, this, [this, AHandler] { (this->*AHandler)(); });
        return action;
    };
    actFileNew = make(QStringLiteral("&Ny"), QStringLiteral("Skapa nytt projekt"), QKeySequence(Qt::CTRL | Qt::Key_N),
                      &TfrmMain::NewProject);
    actFileOpen = make(QStringLiteral("&Öppna..."), QStringLiteral("Öppna projekt"), QKeySequence(Qt::CTRL | Qt::Key_O),
                       &TfrmMain::actFileOpenExecute);
    // Save and Save as are wired by hand because their handler takes a flag, which the helper's
    // member pointer type does not allow.
    actFileSave = new QAction(QStringLiteral("&Spara"), this);
    actFileSave->setToolTip(QStringLiteral("Spara nuvarande projekt"));
    actFileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    OnCommand(actFileSave, this, [this] { SaveProject(false); });
    actFileSaveAs = new QAction(QStringLiteral("Sp&ara som"), this);
    actFileSaveAs->setToolTip(QStringLiteral("Spara nuvarande projekt till en ny plats"));
    OnCommand(actFileSaveAs, this, [this] { SaveProject(true); });
    actDemo = make(QStringLiteral("Demo Projekt"), QString(), {}, &TfrmMain::OpenDemoProject);
    mnuImportTallyfern = make(QStringLiteral("Import Tallyfern File"), QString(), {}, &TfrmMain::mnuImportTallyfernClick);
    mnuBDLImport = make(QStringLiteral("Import Brundleaf project (*.bdl)"), QString(), {}, &TfrmMain::mnuBDLImportClick);
    // One action per contour export format, in the table's order.
    std::vector<QAction*> exports;
    // Each action captures its table entry by reference. This holds because the table is a static
    // that lives as long as the program.
    for (const TContourExportFormat& format : ContourExportFormats()) {
        auto* action = new QAction(format.Text, this);
        action->setToolTip(format.Hint);
        action->setStatusTip(format.Hint);
        connect(action, &QAction::triggered, this, [this, &format] { ExportContours(format); });
        exports.push_back(action);
    }
    // at() throws if the table ever has fewer than two entries, rather than reading past its end.
    mnuExportShape = exports.at(0);
    mnuExportCAD = exports.at(1);
    actPrint = make(QStringLiteral("Skriva ut..."), QStringLiteral("Skriv ut projekt"), QKeySequence(Qt::CTRL | Qt::Key_P),
                    &TfrmMain::mnuPrintClick);
    actPrintToClipboard = make(QStringLiteral("Skriv till Urklipp..."),
                               QStringLiteral("Skriv ut model till urklipp eller spara till till BMP fil"), {},
                               &TfrmMain::actPrintToClipboardExecute);
    // A fixed set of MaxRecentFiles items, each bound to its slot number. UpdateRecentFilesMenu
    // fills and hides them.
    for (int k = 0; k < MaxRecentFiles; ++k) {
        auto* item = new QAction(this);
        OnCommand(item, this, [this, k] { RecentFileClick(k); });
        mnuRecentFiles[size_t(k)] = item;
    }
    actExit = make(QStringLiteral("&Avsluta"), QStringLiteral("Stäng program"), {}, &TfrmMain::Exit);
    mnuIndicatorConfig = make(QStringLiteral("Indikatorinställningar..."), QString(), {},
                              &TfrmMain::mnuIndicatorConfigClick);
    actHelpContents = make(QStringLiteral("&Innehåll"), QStringLiteral("Hjälpinnehåll"), QKeySequence(Qt::Key_F1),
                           &TfrmMain::actHelpContentsExecute);
    mnuTraining = new QAction(QStringLiteral("Training"), this);
    OnCommand(mnuTraining, this, [this] { OpenProgramDocument(QStringLiteral("Training.pdf")); });
    mnuWhatsNew = new QAction(QStringLiteral("Whats new"), this);
    OnCommand(mnuWhatsNew, this, [this] { OpenProgramDocument(QStringLiteral("WhatsNew.pdf")); });
    actCheckUpdates = make(QStringLiteral("Sök efter &uppdateringar"),
                           QStringLiteral("Sök på internet efter ny version av Quirnhollow"), {},
                           &TfrmMain::mnuCheckUpdatesClick);
    mnuMailHelpdesk = make(QStringLiteral("Epost &Kundservice..."), QString(), {}, &TfrmMain::mnuMailHelpdeskClick);
    mnuPrices = make(QStringLiteral("Configurations and prices..."), QString(), {}, &TfrmMain::mnuPricesClick);
    mnuQuoteRequest = make(QStringLiteral("Request Quote..."), QString(), {}, &TfrmMain::QuoteRequestClick);
    actAbout = make(QStringLiteral("&Info..."), QString(), {}, &TfrmMain::actAboutExecute);

    // Zoom commands go to the view in the chosen mode, and do nothing while there is no view.
    const auto zoom = [this](const QString& AText, TZoomOption AOption) {
        auto* action = new QAction(AText, this);
        action->setToolTip(AText);
        OnCommand(action, this, [this, AOption] {
            if (FView)
                FView->Zoom(AOption);
        });
        return action;
    };
    actZoomIn = zoom(QStringLiteral("Zooma in"), ztZoomIn);
    actZoomOut = zoom(QStringLiteral("Zooma ut"), ztZoomOut);
    actZoomWindow = zoom(QStringLiteral("Zooma fönster"), ztZoomWindow);
    actZoomPan = zoom(QStringLiteral("Pan"), ztPan);
    // Zoom all acts on the project rather than the view, so it does nothing while no project is
    // open.
    actZoomAll = new QAction(QStringLiteral("Zooma Allt"), this);
    actZoomAll->setToolTip(QStringLiteral("Zooma Allt"));
    OnCommand(actZoomAll, this, [this] {
        if (Project())
            Project()->ZoomExtents();
    });
}

void TfrmMain::CreateMenus()
{
    QMenuBar* bar = menuBar();
    mnuFile = bar->addMenu(QStringLiteral("Fil"));
    // A null entry stands for a separator.
    const auto fill = [](QMenu* AMenu, std::initializer_list<QAction*> AItems) {
        for (QAction* item : AItems) {
            if (item)
                AMenu->addAction(item);
            else
                AMenu->addSeparator();
        }
    };
    // The recent file items are added after this list's closing separator, between it and the
    // separator before Exit.
    fill(mnuFile, {actFileNew, actFileOpen, actFileSave, actFileSaveAs, nullptr, actDemo, nullptr, mnuImportTallyfern,
                   mnuBDLImport, nullptr, mnuExportShape, mnuExportCAD, nullptr, actPrint, actPrintToClipboard,
                   nullptr});
    for (QAction* item : mnuRecentFiles)
        mnuFile->addAction(item);
    fill(mnuFile, {nullptr, actExit});

    mnuOptions = bar->addMenu(QStringLiteral("Alternativ"));
    mnuOptions->addAction(mnuIndicatorConfig);

    mnuHelp = bar->addMenu(QStringLiteral("Hjälp"));
    fill(mnuHelp, {actHelpContents, mnuTraining, mnuWhatsNew, nullptr, actCheckUpdates, mnuMailHelpdesk, nullptr,
                   mnuPrices, mnuQuoteRequest, nullptr, actAbout});
    // Menu tool tips are off by default in Qt. Turning them on shows the file paths set on the
    // recent file items.
    for (QMenu* menu : {mnuFile, mnuOptions, mnuHelp})
        menu->setToolTipsVisible(true);

    // The views menu. UpdateViewsMenu inserts one item per named view above this separator, and
    // the add and delete items stay below it.
    popViews = new QMenu(this);
    mnuViewSeperator = popViews->addSeparator();
    mnuAddView = popViews->addAction(QStringLiteral("Lägg till..."));
    OnCommand(mnuAddView, this, [this] { mnuAddViewClick(); });
    mnuDeleteView = popViews->addAction(QStringLiteral("Avlägsna..."));
    OnCommand(mnuDeleteView, this, [this] { mnuDeleteViewClick(); });
    // Hidden until the project has at least one named view.
    mnuDeleteView->setVisible(false);
}

// Builds the three tool bars. The file bar holds the monitor button and the indicator combo; the
// zoom bar holds the views menu button.
void TfrmMain::CreateToolBars()
{
    tbarGeneral = addToolBar(QStringLiteral("Arkiv"));
    tbarGeneral->setObjectName(QStringLiteral("tbarGeneral"));
    actFileNew->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    actFileOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    actFileSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    tbarGeneral->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbarGeneral->addActions({actFileNew, actFileOpen, actFileSave, actPrint, actPrintToClipboard});
    // Checkable: its checked state follows whether measurement monitoring is on. CloseProject
    // turns it off along with the monitor.
    btnCapture = new QToolButton(tbarGeneral);
    btnCapture->setText(QStringLiteral("Monitor"));
    btnCapture->setCheckable(true);
    btnCapture->setToolTip(QStringLiteral("Start monitoring measurements"));
    OnCommand(btnCapture, this, [this] { btnCaptureClick(); });
    // The widget's action, which is kept so the button can be hidden through it. LoadLayout sets
    // its visibility from the monitor file class, and btnCapture is enabled only while it is
    // visible.
    actCapture = tbarGeneral->addWidget(btnCapture);
    actCapture->setObjectName(QStringLiteral("btnCaptureAction"));
    cbUnits = new QComboBox(tbarGeneral);
    cbUnits->setToolTip(QStringLiteral("Välj indikator för konturer"));
    cbUnits->setMinimumContentsLength(28);
    // activated comes only from the user's choice, not from code setting the index. The choice is
    // noted as the tip and the item text before it is applied.
    connect(cbUnits, &QComboBox::activated, this, [this](int AIndex) {
        NoteCommand(cbUnits->toolTip() + QStringLiteral(": ") + cbUnits->itemText(AIndex), QString());
        cbUnitsSelect(AIndex);
    });
    tbarGeneral->addWidget(cbUnits);

    // The zoom and display bars start a second row below the file bar.
    MainWindow()->addToolBarBreak();
    tbarZoom = addToolBar(QStringLiteral("Zoom"));
    tbarZoom->setObjectName(QStringLiteral("tbarZoom"));
    tbarZoom->addActions({actZoomIn, actZoomOut, actZoomAll, actZoomWindow, actZoomPan});
    btnViews = new QToolButton(tbarZoom);
    btnViews->setText(QStringLiteral("Vyer"));
    btnViews->setToolTip(QStringLiteral("Vyer"));
    btnViews->setMenu(popViews);
    btnViews->setPopupMode(QToolButton::InstantPopup);
    tbarZoom->addWidget(btnViews);

    tbarDisplay = addToolBar(QStringLiteral("Visa"));
    tbarDisplay->setObjectName(QStringLiteral("tbarDisplay"));
    // The six switches share a single handler. Any click writes all six states to the project at
    // once.
    btnMeasurementDisplay = DisplaySwitch(tbarDisplay, QStringLiteral("Mätningar"), QStringLiteral("Mätningar"));
    btnWorkspaceDisplay = DisplaySwitch(tbarDisplay, QStringLiteral("Arbetsstationer"), QStringLiteral("Arbetsstationer"));
    btnContourDisplay = DisplaySwitch(tbarDisplay, QStringLiteral("Konturer"), QStringLiteral("Konturer"));
    btnDrawingDisplay = DisplaySwitch(tbarDisplay, QStringLiteral("Ritning"), QStringLiteral("Toggle drawing display"));
    btnSourceDisplay = DisplaySwitch(tbarDisplay, QStringLiteral("Källor"), QStringLiteral("Toggle source display"));
    btnPersonnelDisplay = DisplaySwitch(tbarDisplay, QStringLiteral("Personal"), QStringLiteral("Toggle employee display"));
    for (QToolButton* button : {btnMeasurementDisplay, btnWorkspaceDisplay, btnContourDisplay, btnDrawingDisplay,
                                btnSourceDisplay, btnPersonnelDisplay})
        OnCommand(button, this, [this] { DisplaySwitchClick(); });
}

void TfrmMain::CreatePanels()
{
    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Shown only while the side panel is collapsed. A click restores the panel at its remembered
    // width.
    btnExpand = new QToolButton(central);
    btnExpand->setArrowType(Qt::RightArrow);
    btnExpand->setToolTip(QStringLiteral("Visa sidopanelen"));
    btnExpand->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    btnExpand->setVisible(false);
    OnCommand(btnExpand, this, [this] { btnExpandClick(); });
    layout->addWidget(btnExpand);

    // Index 0 is the side panel and index 1 the view. The panel may collapse and the view may not.
    Splitter = new QSplitter(Qt::Horizontal, central);
    pnlInfo = new QWidget(Splitter);
    pnlInfo->setMinimumWidth(MinSidePanelWidth);
    auto* infoLayout = new QVBoxLayout(pnlInfo);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    rzgbLeft = new TGroupBar(pnlInfo);
    infoLayout->addWidget(rzgbLeft);
    rzgProject = rzgbLeft->AddGroup(QStringLiteral("Projekt Info"));
    rzgBackground = rzgbLeft->AddGroup(QStringLiteral("Ritning"));
    rzgArea = rzgbLeft->AddGroup(QStringLiteral("Arbetsstationer"));
    rzgMeasurements = rzgbLeft->AddGroup(QStringLiteral("Mätningar"));
    rzgSources = rzgbLeft->AddGroup(QStringLiteral("Buller Prognos"));
    rzgContours = rzgbLeft->AddGroup(QStringLiteral("Konturer"));
    rzgEmployees = rzgbLeft->AddGroup(QStringLiteral("Buller Dos"));
    pnlView = new QWidget(Splitter);
    pnlView->setAutoFillBackground(true);
    QPalette palette = pnlView->palette();
    palette.setColor(QPalette::Window, Qt::white);
    pnlView->setPalette(palette);
    Splitter->addWidget(pnlInfo);
    Splitter->addWidget(pnlView);
    Splitter->setCollapsible(0, true);
    Splitter->setCollapsible(1, false);
    // All extra width on a resize goes to the view, and the panel keeps its size.
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({MinSidePanelWidth, 700});
    // Only the handle's new position is used, which for the first handle is the panel's width.
    connect(Splitter, &QSplitter::splitterMoved, this, [this](int APos, int) { SplitterMoved(APos); });
    layout->addWidget(Splitter, 1);
    setCentralWidget(central);

    rzpnlStatus = new QLabel(statusBar());
    rzpnlStatus->setMinimumWidth(300);
    statusBar()->addWidget(rzpnlStatus, 1);
    rzpnlTimers = new QLabel(statusBar());
    rzpnlTimers->setMinimumWidth(60);
    // Clicks on the timer pane are taken in eventFilter and counted toward showing the timer list.
    rzpnlTimers->installEventFilter(this);
    statusBar()->addPermanentWidget(rzpnlTimers);
}

// An absent Indicators.ini leaves an empty definition list rather than failing.
void TfrmMain::LoadIndicatorDefinitions()
{
    FUnitDefs = std::make_unique<TUnitDefinitionList>();
    const QString file = GetProgramFolder() + QStringLiteral("Indicators.ini");
    if (QFileInfo(file).isFile())
        FUnitDefs->Load(file);
}

void TfrmMain::LoadLayout()
{
    // Runs from the constructor and again from CreateInitialProject. The handlers are assigned,
    // not added, so the second run does not double them.
    for (TGroup* group : rzgbLeft->Groups()) {
        group->OnOpen = [this](TGroup* AGroup) { GroupOpen(AGroup); };
        group->OnClose = [this](TGroup* AGroup) { GroupClose(AGroup); };
    }
    // The stored width is used only if it is at least the panel's smallest width. Otherwise the
    // current width stands.
    const int width = Config().ReadInteger(QStringLiteral("GB_WIDTH"), pnlInfo->width());
    if (width >= MinSidePanelWidth) {
        FRememberedWidth = width;
        // Not applied while the panel is collapsed. The width is still remembered for the expand
        // button.
        if (pnlInfo->isVisibleTo(this) || !btnExpand->isVisibleTo(this)) {
            QList<int> sizes = Splitter->sizes();
            const int total = sizes.value(0) + sizes.value(1);
            // For example, a total of 1000 with a stored width of 300 gives 300 and 700. A stored
            // width of 950 leaves the view its floor of 100.
            Splitter->setSizes({width, std::max(total - width, 100)});
        }
    }
    // The capture button is shown only when TMonitorMeasurementFile::IsVisible() is true.
    actCapture->setVisible(TMonitorMeasurementFile::IsVisible());
    btnCapture->setToolTip(QStringLiteral("Start monitoring measurements"));
}

// Each show marks the layout as not yet stored, so the destructor stores it again if the window
// was shown after a close query stored it.
void TfrmMain::showEvent(QShowEvent* e)
{
    TStorePosForm::showEvent(e);
    FLayoutStored = false;
    // Only the first show starts the project. A zero timer runs FormActivate after the window has
    // appeared and the event loop is running.
    if (!FActivated) {
        FActivated = true;
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    }
}

// Makes the first project, then opens a file from the command line or from the start dialog. On
// later calls only the first part runs, and that part returns at once.
void TfrmMain::FormActivate()
{
    // Read before CreateInitialProject sets it, so the first call can tell it is the first.
    const bool wasInitialized = FInitialized;
    CreateInitialProject();
    if (wasInitialized)
        return;
    // With parameters given, the first one naming an existing file is opened and the rest are
    // ignored. If none exists, the empty project stays, and the start dialog is not shown.
    if (!FParams.isEmpty()) {
        for (const QString& param : FParams) {
            const QString file = param.trimmed();
            if (!file.isEmpty() && QFileInfo(file).isFile()) {
                OpenProject(file, true);
                break;
            }
        }
        return;
    }
    // The start dialog waits until the splash is gone. An outcome not listed below leaves the
    // empty project that CreateInitialProject made.
    TfrmSplash::WaitForSplash();
    TfrmOpenProject dialog(this);
    QString chosen;
    switch (dialog.Execute(*FRecentFiles, chosen)) {
    case oprOpenExisting:
        OpenProject(chosen, true);
        break;
    case oprNewProject:
        NewProject();
        break;
    case oprDefaultProject:
        OpenDemoProject();
        break;
    }
}

void TfrmMain::CreateInitialProject()
{
    // Guarded and marked before the work, so a second call, even one made during the work, does
    // nothing.
    if (FInitialized)
        return;
    FInitialized = true;
    FRoad = std::make_unique<TOpenProject>();
    FRoad->SetFolder(TPreferences::GetInstance().ProjectFolder());
    // The road calls back here when a project is made, so that the side forms dock into the
    // groups.
    FRoad->OnInitialize = [this](TProjectData*) { InitializeProject(); };
    // Used when a save needs a file name. A false result from the dialog is handed back to the
    // road.
    FRoad->OnChooseFileName = [this](const QString& AStartFolder, QString& AFile) {
        return ExecuteProjectFileDialog(true, AStartFolder, QStringLiteral("Spar som"), ProjectFileExtension, AFile,
                                        this);
    };
    FRoad->Initialize();
    // The drawing group is the one open on a fresh start.
    rzgBackground->Open();
    LoadLayout();
    UpdateUIState();
    PadGroupCaptions();
    UpdateIndicatorCombo();
}

// Pads each group caption with spaces so that all captions come out about as wide as the widest
// plus 30 pixels, with the text roughly centred.
void TfrmMain::PadGroupCaptions()
{
    // The widest trimmed caption, measured in the caption button's font.
    int widest = 0;
    for (TGroup* group : rzgbLeft->Groups())
        widest = std::max(widest, QFontMetrics(group->CaptionButton()->font()).horizontalAdvance(group->Caption().trimmed()));
    for (TGroup* group : rzgbLeft->Groups()) {
        const QFontMetrics metrics(group->CaptionButton()->font());
        QString caption = group->Caption().trimmed();
        // Captions already at least 30 pixels wider than the widest are left as they are.
        if (metrics.horizontalAdvance(caption) >= widest + 30)
            continue;
        // Spaces go in turns, front first, until the caption is more than 10 pixels past the
        // widest. For example, with a widest of 100, a caption of 60 and a space of 4, this adds 7
        // in front and 6 behind to reach 112.
        bool front = true;
        while (metrics.horizontalAdvance(caption) <= widest + 10) {
            caption = front ? QLatin1Char(' ') + caption : caption + QLatin1Char(' ');
            front = !front;
        }
        // Then spaces go at the back only, up to at least 30 past the widest. In the same example,
        // five more take it from 112 to 132.
        while (metrics.horizontalAdvance(caption) < widest + 30)
            caption += QLatin1Char(' ');
        group->SetCaption(caption);
    }
}

// Run by the road for each project it makes. It does nothing without a project.
void TfrmMain::InitializeProject()
{
    if (!Project())
        return;
    // Status upkeep stays off while sections initialize, since UpdateStatus reads all six.
    FOMUpdateStatus->SetActive(false);
    // The project info form goes into the first group's panel; that group has no section of its
    // own.
    Project()->Initialize(rzgProject->Panel());
    // Each section's side form docks into its group; the groups open now get
    // their sections switched on.
    for (TGroup* group : rzgbLeft->Groups()) {
        if (TProjectSection* section = SectionOf(group)) {
            section->Initialize(group->Panel());
            if (group->Opened())
                section->SetActive(true);
        }
    }
    // From here on the observer may call UpdateStatus.
    FOMUpdateStatus->SetActive(true);
}

// ---------------------------------------------------------------- the project road

TProjectData* TfrmMain::Project() const { return FRoad ? FRoad->Project() : nullptr; }

// Null before the first activation and after the destructor, as with the project.
TLockFile* TfrmMain::LockFile() const { return FRoad ? FRoad->LockFile() : nullptr; }

// True while there is no road yet, as well as when the road says its project is new.
bool TfrmMain::NewProjectOpen() const { return !FRoad || FRoad->IsNew(); }

// True only when a road exists and it asks for the save question.
bool TfrmMain::ProjectModified() { return FRoad && FRoad->NeedsSaveQuestion(); }

// True while there is no road, or when the road says a save must ask for a name.
bool TfrmMain::SaveAsksForName() const { return !FRoad || FRoad->SaveAsksForName(); }

// Falls back on the preferences' project folder until the road exists.
QString TfrmMain::ProjectFolder() const
{
    return FRoad ? FRoad->Folder() : TPreferences::GetInstance().ProjectFolder();
}

// Each note is shown in its own box, in order, with its own icon and caption.
void TfrmMain::ShowNotes(const TRoadResult& AResult)
{
    for (const TUserMessage& note : AResult.Notes)
        ShowMessageBox(note.Icon, note.Caption, note.Text, QMessageBox::Ok, QMessageBox::Ok, this);
}

// Opens a file from the command line, the start dialog, a recent file or an import, as a normal
// project rather than the demo.
bool TfrmMain::OpenProject(const QString& AFile, bool bAskClose) { return OpenProjectFile(AFile, bAskClose, false); }

// Returns true only when the road opened the file. On any other outcome the window is brought back
// into step with the project that is open.
bool TfrmMain::OpenProjectFile(const QString& AFile, bool bAskClose, bool bDemo)
{
    // Checked before the close question, so the user is not asked to close for a file that cannot
    // be found.
    const TRoadResult findable = TOpenProject::Findable(AFile);
    if (!findable.Done()) {
        ShowNotes(findable);
        return false;
    }
    // With bAskClose, a cancelled close question stops the open and keeps the current project.
    if (bAskClose && !CloseProject(true))
        return false;

    // The road's notes are shown whatever the outcome, before the window reacts to it.
    const TRoadResult result = FRoad->Open(AFile, bDemo);
    ShowNotes(result);
    switch (result.Outcome) {
    case TRoadOutcome::roRefused:
        // The project open before stays open, with its file and its lock.
        FOMUpdateStatus->SetActive(true);
        GetObserver().ExecuteCalculateAll();
        RedrawView();
        return false;
    case TRoadOutcome::roFailed:
        ShowNewProject();
        return false;
    case TRoadOutcome::roDone:
        break;
    }
    // The status bar shows the road's file name for the project just opened.
    rzpnlStatus->setText(FRoad->NamedFile());
    // The demo copy is not put in the recent file list.
    if (!FRoad->DemoOpen()) {
        UpdateRecentFilesMenu();
        FRecentFiles->AddFile(result.File);
    }
    UpdateStatus();
    rzgProject->Open();
    UpdateIndicatorCombo();
    UpdateViewsMenu();
    UpdateUIState();
    GetObserver().ExecuteCalculateAll();
    RedrawView();
    return true;
}

// Brings the window into step with an empty project: no file in the status bar, the drawing group
// open, and menus, combo and view redone.
void TfrmMain::ShowNewProject()
{
    rzpnlStatus->clear();
    UpdateRecentFilesMenu();
    UpdateUIState();
    rzgBackground->Open();
    UpdateIndicatorCombo();
    UpdateViewsMenu();
    GetObserver().ExecuteCalculateAll();
    RedrawView();
}

// Asks about unsaved changes and closes the project through the road. It returns false when the
// user cancels or the save fails, and the project then stays open.
bool TfrmMain::CloseProject(bool bCancel)
{
    bool result = true;
    // Runs on every return path. Only when the close goes ahead does it turn the monitor button
    // off and call its handler, so that monitoring stops with the project.
    struct TStopMonitor {
        TfrmMain* Form;
        bool& Result;
        ~TStopMonitor()
        {
            // Result refers to the local result, which is read as the function returns, so it sees
            // the final answer.
            if (Result && Form->btnCapture->isChecked()) {
                Form->btnCapture->setChecked(false);
                Form->btnCaptureClick();
            }
        }
    } stopMonitor{this, result};

    // An unmodified project closes without a question.
    if (ProjectModified()) {
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
        // Without bCancel the box offers only Yes and No. An Escape still falls to the last
        // branch.
        if (bCancel)
            buttons |= QMessageBox::Cancel;
        const auto answer =
            ShowMessageBox(TBoxIcon::Question, ProgramName,
                           QStringLiteral("Projektet har ändrats. Spara ändringar innan avslutning?"), buttons,
                           QMessageBox::Yes, this);
        if (answer == QMessageBox::Yes)
            result = SaveProject(false);
        else if (answer == QMessageBox::No)
            result = true;
        else
            result = false; // Cancel, Escape or the close box
    }
    // Nothing is closed after a refused question or a failed save.
    if (result && FRoad) {
        FRoad->Close();
        // Status upkeep is turned off except when the demo project is the one open.
        if (!FRoad->DemoOpen())
            FOMUpdateStatus->SetActive(false);
    }
    return result;
}

// Returns false without a road or when the road's save is not done. Its notes are shown either
// way.
bool TfrmMain::SaveProject(bool bSaveAs)
{
    if (!FRoad)
        return false;
    const TRoadResult result = FRoad->Save(bSaveAs);
    ShowNotes(result);
    if (!result.Done())
        return false;
    // When the save gave the project a name, the status bar, the caption and the recent files take
    // it up.
    if (result.Named) {
        rzpnlStatus->setText(FRoad->NamedFile());
        UpdateCaption();
        FRecentFiles->AddFile(result.File);
        UpdateRecentFilesMenu();
    }
    return true;
}

// Only after the current project is closed does the road make a new project.
void TfrmMain::NewProject()
{
    if (!CloseProject(true))
        return;
    FRoad->New();
    ShowNewProject();
}

// The demo is copied from the program folder and opened from the copy, marked as demo, so it stays
// out of the recent file list.
void TfrmMain::OpenDemoProject()
{
    if (!CloseProject(true))
        return;
    // The open road asks the close question again while the project is
    // still modified.
    OpenProjectFile(TOpenProject::CopyDemoProject(GetProgramFolder()), true, true);
    // The capture button is enabled only when its tool bar action is visible.
    btnCapture->setEnabled(actCapture->isVisible());
    UpdateCaption();
}

// Closes the project first, then the window. A cancelled close question keeps both.
void TfrmMain::Exit()
{
    if (!CloseProject(true))
        return;
    // The question is answered: closing the window does not ask again.
    FCloseAnswered = true;
    // If the window still refuses to close, the flag is cleared again, so that a later close asks
    // as usual.
    if (!close())
        FCloseAnswered = false;
}

// Sets CanClose after the close question, unless Exit has already had it answered.
void TfrmMain::FormCloseQuery(bool& CanClose)
{
    // The flag is used once: the next close query asks again.
    CanClose = FCloseAnswered || CloseProject(true);
    // Once the close is allowed, the view stops painting and shuts down before the window and the
    // project go.
    FCloseAnswered = false;
    if (CanClose) {
        FView->SetOnRedraw({});
        FView->ShutDown();
        // Stored while the window is still up, so that settings that cannot
        // be saved are told now rather than lost with the window.
        StoreLayout();
        FLayoutStored = true;
        ShowSettingsNotice();
    }
}

// Writes the side panel width. A failed write becomes a settings notice instead of an error.
void TfrmMain::StoreLayout()
{
    try {
        // While collapsed, the remembered width is stored rather than the hidden panel's width, so
        // the next start restores the width from before the collapse.
        Config().WriteInteger(QStringLiteral("GB_WIDTH"), pnlInfo->isVisible() ? pnlInfo->width() : FRememberedWidth);
    } catch (const Exception& E) {
        TellSettingsNotSaved(E);
    }
}

// ---------------------------------------------------------------- upkeep

void TfrmMain::UpdateCaption()
{
    // For example, the base caption followed by " - a.qir". With no project, the base caption
    // alone.
    QString caption = FCaption;
    if (Project())
        caption += QStringLiteral(" - ") + FileNamePart(Project()->Name());
    setWindowTitle(caption);
}

// Enables all the file and mail commands and shows the source and employee groups each time the
// project changes, then renews the caption.
void TfrmMain::UpdateUIState()
{
    for (QAction* action : {actFileNew, actFileOpen, actFileSave, actFileSaveAs, actDemo, mnuImportTallyfern,
                            mnuBDLImport, mnuExportShape, mnuExportCAD, actPrint, actPrintToClipboard,
                            mnuMailHelpdesk})
        action->setEnabled(true);
    // Enabled only while the monitor action is visible.
    btnCapture->setEnabled(actCapture->isVisible());
    rzgSources->setVisible(true);
    rzgEmployees->setVisible(true);
    UpdateCaption();
}

// Mirrors each section's drawing flag in its display switch. This does nothing without a project.
void TfrmMain::UpdateStatus()
{
    if (!Project())
        return;
    btnMeasurementDisplay->setChecked(Project()->Measurements()->AllowDraw());
    btnWorkspaceDisplay->setChecked(Project()->WorkingArea()->AllowDraw());
    btnContourDisplay->setChecked(Project()->Contours()->AllowDraw());
    btnDrawingDisplay->setChecked(Project()->Backgrounds()->AllowDisplay());
    btnSourceDisplay->setChecked(Project()->Sources()->AllowDraw());
    btnPersonnelDisplay->setChecked(Project()->Employees()->AllowDraw());
    btnSourceDisplay->setVisible(true);
    btnPersonnelDisplay->setVisible(true);
}

// Writes all six switch states back to the project, then repaints. This does nothing without a
// project.
void TfrmMain::DisplaySwitchClick()
{
    if (!Project())
        return;
    Project()->Measurements()->SetAllowDraw(btnMeasurementDisplay->isChecked());
    Project()->WorkingArea()->SetAllowDraw(btnWorkspaceDisplay->isChecked());
    Project()->Contours()->SetAllowDraw(btnContourDisplay->isChecked());
    Project()->Backgrounds()->SetAllowDisplay(btnDrawingDisplay->isChecked());
    Project()->Sources()->SetAllowDraw(btnSourceDisplay->isChecked());
    Project()->Employees()->SetAllowDraw(btnPersonnelDisplay->isChecked());
    RedrawView();
}

// Fills the combo with the active indicator definitions only. It keeps the previous position when
// that still exists, and otherwise takes the first.
void TfrmMain::UpdateIndicatorCombo()
{
    // A combo with nothing chosen reads -1, which is taken as position 0.
    int index = std::max(cbUnits->currentIndex(), 0);
    cbUnits->clear();
    TProjectUnitDefinitionList& defs = ProjectUnitDefs();
    // Inactive definitions are skipped, so a combo position and a definition index can differ.
    // RealIndex converts one to the other.
    for (int i = 0; i < defs.Count(); ++i)
        if (defs.IsActive(i))
            cbUnits->addItem(defs.Data(i)->GetFullDisplayText());
    // For example, if position 4 was chosen and only 3 items remain, it goes back to 0.
    if (index >= cbUnits->count())
        index = 0;
    // An empty combo is set to show nothing.
    cbUnits->setCurrentIndex(cbUnits->count() > 0 ? index : -1);
    // The converted index is used only when it is not negative. Otherwise ActiveUnitDefIndex keeps
    // its earlier value.
    const int real = defs.RealIndex(std::max(cbUnits->currentIndex(), 0));
    if (real >= 0)
        ActiveUnitDefIndex = real;
    if (Project())
        Project()->UpdateSelectedUnit();
}

// The user's choice in the combo, converted and applied as in UpdateIndicatorCombo.
void TfrmMain::cbUnitsSelect(int AIndex)
{
    const int real = ProjectUnitDefs().RealIndex(AIndex);
    if (real >= 0)
        ActiveUnitDefIndex = real;
    if (Project())
        Project()->UpdateSelectedUnit();
}

// The view's redraw hook. The screen drawer is cleared each time, and the project draws itself on
// top when there is one.
void TfrmMain::Redraw(QPainter* ACanvas)
{
    // The painter lives for this paint only: the drawer never keeps it.
    FScreenDrawer->SetCanvas(ACanvas);
    FScreenDrawer->ClearView();
    if (Project())
        Project()->Draw(false);
    FScreenDrawer->SetCanvas(nullptr);
}

// Does nothing once the view is gone.
void TfrmMain::RedrawView()
{
    if (FView)
        FView->ForceRedraw();
}

// ---------------------------------------------------------------- side panel

void TfrmMain::SplitterMoved(int APos)
{
    // The splitter holds the panel at its smallest width down to half of it
    // and collapses it below; the width before the drag is remembered.
    if (APos >= MinSidePanelWidth)
        FRememberedWidth = APos;
    // A drag that keeps at least half the smallest width leaves the panel open.
    if (APos >= MinSidePanelWidth / 2)
        return;
    // The sizes are set back to the remembered width before hiding, so the expand button later
    // finds them right.
    Splitter->setSizes({FRememberedWidth, std::max(Splitter->width() - FRememberedWidth, 100)});
    pnlInfo->setVisible(false);
    Splitter->handle(1)->setVisible(false);
    btnExpand->setVisible(true);
}

// Shows the panel and its handle again at the width remembered before the collapse.
void TfrmMain::btnExpandClick()
{
    pnlInfo->setVisible(true);
    Splitter->handle(1)->setVisible(true);
    const QList<int> sizes = Splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // The view keeps at least 100 pixels, the same floor as in LoadLayout.
    Splitter->setSizes({FRememberedWidth, std::max(total - FRememberedWidth, 100)});
    btnExpand->setVisible(false);
}

// ---------------------------------------------------------------- group bar

TProjectSection* TfrmMain::SectionOf(TGroup* AGroup) const
{
    // Returns nothing without a project. The table is built on each call because each project has
    // its own sections.
    if (!Project())
        return nullptr;
    // The six side groups paired with their project sections.
    const std::pair<TGroup*, TProjectSection*> groups[] = {
        {rzgBackground, Project()->Backgrounds()}, {rzgArea, Project()->WorkingArea()},
        {rzgMeasurements, Project()->Measurements()}, {rzgSources, Project()->Sources()},
        {rzgContours, Project()->Contours()}, {rzgEmployees, Project()->Employees()},
    };
    for (const auto& [group, section] : groups)
        if (group == AGroup)
            return section;
    return nullptr; // "Projekt Info" has no section
}

// A group with no section, such as the project info group, is ignored.
void TfrmMain::SetSectionActive(TGroup* AGroup, bool bActive)
{
    if (TProjectSection* section = SectionOf(AGroup))
        section->SetActive(bActive);
}

// The section is switched on at once, while the group's panel is shown after a 25 millisecond
// delay.
void TfrmMain::GroupOpen(TGroup* AGroup)
{
    // The group may be gone before the timer fires. The guard then turns null and the timer does
    // nothing.
    QPointer<TGroup> group(AGroup);
    // A group closed again within the delay does not get its panel shown.
    QTimer::singleShot(25, this, [group] {
        if (group && group->Opened())
            group->Panel()->setVisible(true);
    });
    SetSectionActive(AGroup, true);
}

// Closing a group switches its section off. Its panel is left to the group bar.
void TfrmMain::GroupClose(TGroup* AGroup) { SetSectionActive(AGroup, false); }

// When exactly one element is selected, the group that edits its kind is opened. A selection of
// none or several changes nothing.
void TfrmMain::ShowSelection()
{
    const auto selected = GetObserver().RequestElementsSelected();
    // Either no selection or a count other than one leaves the groups as they are.
    if (!selected || selected->Count() != 1)
        return;
    switch (selected->GetElementData(0)->ElementType()) {
    case 100:
        rzgMeasurements->Open();
        break;
    case 200:
        rzgEmployees->Open();
        break;
    case 300:
    case 500:
        rzgArea->Open();
        break;
    case 400:
        rzgSources->Open();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- commands

void TfrmMain::actFileOpenExecute()
{
    // Starts in the road's folder. A cancelled dialog leaves the current project open.
    QString file;
    if (ExecuteProjectFileDialog(false, ProjectFolder(), QString(), ProjectFileExtension, file, this))
        OpenProject(file, true);
}

void TfrmMain::mnuBDLImportClick()
{
    QString file;
    // Starts in the preferences' project folder rather than the road's, and the chosen file goes
    // through the same open path as a project file.
    if (ExecuteProjectFileDialog(false, TPreferences::GetInstance().ProjectFolder(),
                                 QStringLiteral("Select Brundleaf project"), QStringLiteral(".bdl"), file, this))
        OpenProject(file, true);
}

// Resets all MaxRecentFiles items, then fills and shows the first ones up to the list's count.
void TfrmMain::UpdateRecentFilesMenu()
{
    // With no list, every item is hidden.
    const int count = FRecentFiles ? FRecentFiles->Count() : 0;
    for (int k = 0; k < MaxRecentFiles; ++k) {
        QAction* item = mnuRecentFiles[size_t(k)];
        // Every item is cleared first, so a hidden item carries no stale file in its data.
        item->setEnabled(true);
        item->setVisible(k < count);
        item->setText(QString());
        item->setToolTip(QString());
        item->setData(QString());
        if (k < count) {
            const QString file = FRecentFiles->GetFile(k);
            // The slot number gives the mnemonic: the first file reads "&1. " followed by its
            // path.
            item->setText(QStringLiteral("&%1. %2").arg(k + 1).arg(file));
            item->setToolTip(file);
            item->setData(file);
        }
    }
}

// Opens the file held in the item's data. An empty slot does nothing.
void TfrmMain::RecentFileClick(int AIndex)
{
    const QString file = mnuRecentFiles[size_t(AIndex)]->data().toString();
    if (!file.isEmpty())
        OpenProject(file, true);
}

// Imports measurements from a Tallyfern file into the open project, and adds a dated note to the
// project memo.
void TfrmMain::mnuImportTallyfernClick()
{
    if (!Project())
        return;
    TTallyfernImporter importer;
    TBackgrounds* backgrounds = Project()->Backgrounds();
    // The scale reference is set only when a drawing is loaded and its scale file can be read.
    // Otherwise the importer gets none.
    if (backgrounds->BGLoaded()) {
        TImageScaleFile scale;
        if (scale.LoadFromFile(backgrounds->ScaleFileName()))
            importer.SetScaleReference(scale.Origin(), scale.Scale());
    }
    // The importer asks for the file and names a file it cannot read.
    if (!importer.LoadFile())
        return;
    // Edited in place: a blank line sets the new entry apart from earlier text.
    QStringList& memo = Project()->Info()->Memo();
    if (!memo.isEmpty())
        memo.append(QString());
    // The header is the menu text and the current time in the Swedish short format, followed by
    // the importer's own memo lines.
    memo.append(mnuImportTallyfern->text() + QStringLiteral(" - ")
                + QLocale(QLocale::Swedish, QLocale::Sweden).toString(CurrentDateTime(), QLocale::ShortFormat));
    memo.append(importer.Memo().split(QLatin1Char('\n')));
    Project()->UpdateProjectInfo();
    Project()->Measurements()->AddTallyfernData(importer);
    GetObserver().ExecuteZoomExtents();
}

// Writes the current contours in the chosen format. The format's content check, when it has one,
// can stop it before the file dialog opens.
void TfrmMain::ExportContours(const TContourExportFormat& AFormat)
{
    if (!Project())
        return;
    TContourSection& section = *Project()->Contours();
    // A format without a check goes straight to the file dialog.
    if (AFormat.HasContent && !AFormat.HasContent(section))
        return;
    QString file = ChooseSaveFile(AFormat.Caption, ProjectFolder(), AFormat.Filter, this);
    if (file.isEmpty())
        return;
    // A name without a suffix gets the format's one: "a" becomes "a.shp" for the shape export.
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + AFormat.Suffix;
    AFormat.Write(section, file);
}

// Repeats the print dialog until the user cancels, prints or writes a file. Only a preview brings
// the dialog back.
void TfrmMain::mnuPrintClick()
{
    if (!Project())
        return;
    // Made inside the first dialog run and kept over the loop, so each return shows the same
    // dialog.
    std::unique_ptr<TfrmPrint> dialog;
    // The option starts as the printer each round, and the dialog may change it.
    for (;;) {
        TPrintOption option = poPrinter;
        if (!RunPrintDialog(dialog, this, *Project()->PrintSettings(), option))
            break;
        if (option == poPrinter) {
            PrintOnPrinter();
            break;
        }
        if (option == poFile) {
            PrintToPdf();
            break;
        }
        // The preview; printing from it prints the report once more on the
        // printer, then the dialog comes back.
        bool print = false;
        {
            TPreviewJob job;
            {
                const TReportProgress progress(View(), QStringLiteral("Förhandsgranskningen förbereds"));
                PrintReport(&job, false, progress, 99);
            }
            // The progress has already ended by this point, so its bar is gone before the preview
            // opens. The job is gone too before the report is printed again.
            print = job.Preview(true);
        }
        if (print)
            PrintOnPrinter();
    }
    RedrawView();
}

// Names the print job after the project file. An unnamed project is called "nytt projekt".
QString TfrmMain::PrintJobTitle() const
{
    const QString name = Project() ? FileNamePart(Project()->Name()) : QString();
    return ProgramName + QStringLiteral(" - ") + (name.isEmpty() ? QStringLiteral("nytt projekt") : name);
}

// The report fills the whole bar up to 99.
void TfrmMain::PrintOnPrinter()
{
    // The job is made for the printer chosen, painted, and handed over to
    // the print system when it ends; whatever stops it on the way is told,
    // and nothing is printed then.
    try {
        const TReportProgress progress(View(), QStringLiteral("Rapporten skrivs ut"));
        // The job is made for the printer currently chosen.
        TPrintJob job(CurrentPrinterName(), PrintJobTitle());
        PrintReport(&job, false, progress, 99);
        // Reached only when every page was painted. An exception skips it, so the job is not
        // handed over.
        job.EndJob();
    } catch (const std::exception& e) {
        ShowMessageBox(TBoxIcon::Critical, ProgramName, ExceptionMessage(e), QMessageBox::Ok, QMessageBox::Ok, this);
    }
}

// Asks for a file, adds ".pdf" when no suffix is given, then writes the report through a recorded
// job.
void TfrmMain::PrintToPdf()
{
    QString file = ChooseSaveFile(QString(), ProjectFolder(), FileFilterBothCases(QStringLiteral("PDF-filer"), {QStringLiteral("pdf")}),
                                  this);
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    // The model pictures are the first share of the work, the pages
    // written the rest.
    try {
        const TReportProgress progress(View(), QStringLiteral("Rapporten skrivs till PDF"));
        // The pages are recorded on the reference page and written at its
        // resolution (600 dots per inch).
        TMetaFileJob job;
        PrintReport(&job, true, progress, PictureShare);
        // Page writing fills the last share: 5 pages of 10 written gives 60 + 5 * 40 / 10 = 80.
        job.SaveToPdf(file, [&](int ADone, int ACount) { progress.Show(PictureShare, 100, ADone, ACount); });
    } catch (const std::exception& e) {
        ShowMessageBox(TBoxIcon::Critical, ProgramName, ExceptionMessage(e), QMessageBox::Ok, QMessageBox::Ok, this);
    }
}

// Needs an open project, which every caller checks first. The model pictures move the bar from 0
// to AShare.
void TfrmMain::PrintReport(TPrintJob* AJob, bool bToFile, const TReportProgress& AProgress, int AShare)
{
    TProjectReport report(Project()->ReportParts());
    // For example, with AShare 60 and 3 of 6 pictures done, the bar reads 30.
    report.OnModelPicture = [&](int ADone, int ACount) { AProgress.Show(0, AShare, ADone, ACount); };
    report.Print(AJob, bToFile);
}

// Needs an open project: actPrintToClipboardExecute checks it.
void TfrmMain::ExportModelPicture()
{
    TProjectReport(Project()->ReportParts()).PrintModelToBMP();
}

// The view is repainted once the model picture is done.
void TfrmMain::actPrintToClipboardExecute()
{
    if (!Project())
        return;
    ExportModelPicture();
    RedrawView();
}

// Nothing changes when the indicator dialog returns false. Otherwise the project's units, the
// combo and the chosen unit are brought up to date.
void TfrmMain::mnuIndicatorConfigClick()
{
    if (!TfrmConfigIndicators::ConfigUnits(FUnitDefs.get()))
        return;
    if (Project())
        Project()->UpdateUnits();
    UpdateIndicatorCombo();
    if (Project())
        Project()->UpdateSelectedUnit();
}

// Opens a file from the program folder in its default application. A missing file and a file that
// cannot be opened each get their own box.
void TfrmMain::OpenProgramDocument(const QString& AName)
{
    const QString file = GetProgramFolder() + AName;
    if (!QFileInfo(file).isFile()) {
        ShowMessageBox(TBoxIcon::Information, ProgramName, QStringLiteral("Filen %1 hittades inte.").arg(file),
                       QMessageBox::Ok, QMessageBox::Ok, this);
        return;
    }
    if (!OpenLocalDocument(file))
        ShowMessageBox(TBoxIcon::Warning, ProgramName, QStringLiteral("Filen %1 kunde inte öppnas.").arg(file),
                       QMessageBox::Ok, QMessageBox::Ok, this);
}

void TfrmMain::actHelpContentsExecute() { OpenProgramDocument(QStringLiteral("help/index.html")); }

// A modal update dialog that lives only for this command.
void TfrmMain::mnuCheckUpdatesClick()
{
    TfrmWebUpdate dialog(this);
    dialog.exec();
}

// The helpdesk mail can attach a project archive only while a project is open.
void TfrmMain::mnuMailHelpdeskClick()
{
    TfrmMailHelpdesk dialog;
    // The archive is made only if the dialog asks for it, from the road's file name and the
    // project saved to a stream.
    if (Project()) {
        dialog.Onzip = [this](QString& AZipArchive) {
            AZipArchive = MakeMailProjectArchive(FRoad ? FRoad->NamedFile() : QString(), [this](QIODevice* AStream) {
                Project()->SaveToStream(AStream);
            });
        };
    }
    dialog.Execute(false);
}

// The same mail dialog, started as a quote request.
void TfrmMain::QuoteRequestClick()
{
    TfrmMailHelpdesk dialog;
    dialog.Execute(true);
}

// A failed open of the price page is told in a warning box.
void TfrmMain::mnuPricesClick()
{
    if (!OpenWebAddress(PriceInfoWebAddress))
        ShowMessageBox(TBoxIcon::Warning, ProgramName,
                       QStringLiteral("Webbsidan %1 kunde inte öppnas.").arg(PriceInfoWebAddress), QMessageBox::Ok,
                       QMessageBox::Ok, this);
}

// A false result from the about box leads to the quote request.
void TfrmMain::actAboutExecute()
{
    bool quote = false;
    {
        TfrmAbout about(this);
        // The about box is destroyed at the end of its block, before the quote dialog opens.
        quote = !about.Execute();
    }
    if (quote)
        QuoteRequestClick();
}

// The tool tip follows the button state. The project's monitor is toggled, so the button and the
// monitor must change together, as CloseProject does.
void TfrmMain::btnCaptureClick()
{
    btnCapture->setToolTip(btnCapture->isChecked() ? QStringLiteral("Stop monitoring")
                                                   : QStringLiteral("Start monitoring measurements"));
    if (Project())
        Project()->Measurements()->ToggleMonitor();
}

// ---------------------------------------------------------------- named views

void TfrmMain::UpdateViewsMenu()
{
    // Removes the old view items above the separator. The separator and the add and delete items
    // stay.
    for (QAction* action : popViews->actions()) {
        if (action == mnuViewSeperator)
            break;
        popViews->removeAction(action);
        // Deleted later rather than at once, because the triggering item may still be in use.
        action->deleteLater();
    }
    // Without a project there are no views, and only the add item is left shown.
    TViewList* views = Project() ? &Project()->PrintSettings()->Views() : nullptr;
    const int count = views ? views->Count() : 0;
    for (int i = 0; i < count; ++i) {
        auto* item = new QAction(views->Items(i)->Name(), popViews);
        // Each item holds its view index, which it also passes to ViewItemClick.
        item->setData(i);
        OnCommand(item, this, [this, i] { ViewItemClick(i); });
        popViews->insertAction(mnuViewSeperator, item);
    }
    mnuDeleteView->setVisible(count > 0);
}

// Zooms the view to a named view's stored world rectangle.
void TfrmMain::ViewItemClick(int AIndex)
{
    if (!Project())
        return;
    TViewList& views = Project()->PrintSettings()->Views();
    // An index out of range, such as one from a menu made before a delete, is ignored.
    if (AIndex < 0 || AIndex >= views.Count())
        return;
    TViewScaler* scaler = FView->Scaler();
    scaler->ZoomRect(scaler->ScaleRectToView(views.Items(AIndex)->Rect()));
    FView->ForceRedraw();
}

// Names the current view area and stores its world rectangle as a new named view. A cancelled name
// input adds nothing.
void TfrmMain::mnuAddViewClick()
{
    if (!Project())
        return;
    QString name;
    if (!InputString(name, QStringLiteral("Visa namn"), this))
        return;
    TViewInfo* view = Project()->PrintSettings()->Views().New(name);
    // The visible area is converted from view to world coordinates, so the view stays right after
    // later zooms.
    view->SetRect(FView->Scaler()->ScaleRectToWorld(FView->Scaler()->View()));
    UpdateViewsMenu();
}

// Lets the user pick one named view to delete, then rebuilds the menu.
void TfrmMain::mnuDeleteViewClick()
{
    if (!Project())
        return;
    TViewList& views = Project()->PrintSettings()->Views();
    QStringList names;
    for (int i = 0; i < views.Count(); ++i)
        names << views.Items(i)->Name();
    int index = -1;
    TfrmSelectListItem dialog(this);
    // The chosen index is checked against the list again before deleting.
    if (dialog.Execute(QStringLiteral("Ta bort vy"), names, index) && index >= 0 && index < views.Count()) {
        views.Delete(index);
        UpdateViewsMenu();
    }
}

// ---------------------------------------------------------------- timer list

void TfrmMain::TimerPaneClick()
{
    // The count is never reset. From the TimerListClicks-th click on, each click shows the timer
    // list.
    ++FTimerClicks;
    if (FTimerClicks >= TimerListClicks)
        ShowTimers(TimerSetInstance());
}

// Takes mouse releases on the timer pane for the click count. Every other event goes to the base
// form.
bool TfrmMain::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == rzpnlTimers && AEvent->type() == QEvent::MouseButtonRelease) {
        TimerPaneClick();
        // The release is consumed, so the pane gets nothing more from it.
        return true;
    }
    return TStorePosForm::eventFilter(AWatched, AEvent);
}

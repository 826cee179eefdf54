/*
 * Keeps the project's parts (info, backgrounds, work areas, sources, measurements, contours,
 * employees and print settings) and a container of named items that is the project file. Saving
 * writes each part into its own item and then writes the container to the stream. Reading loads
 * the container and reads the version item first, because it sets the program-wide
 * ProjectFileVersion and ReadAnsiStrings that every later reader obeys; then it reads each item in
 * turn and collects failures in a result instead of stopping. Drawing runs in passes over the
 * parts in a fixed order. A request made during a screen pass interrupts that pass and is replayed
 * later through a single-shot timer. The constructor registers the calculate, dose, zoom and scale
 * commands with the observer, and the destructor drops them before any part goes.
 */
#include "project/ProjectData.h"

#include "project/ContourSection.h"
#include "project/Employees.h"
#include "foundation/DataList.h"
#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/L_ValueScope.h"
#include "foundation/L_UserMessages.h"
#include "model/L_ElementAttributes.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/ProjectInfo.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "model/UnitDefinitions.h"
#include "print/PrintTypes.h"
#include "project/Backgrounds.h"
#include "project/Measurements.h"
#include "project/Sources.h"
#include "project/WorkArea.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"
#include "view/forms/ViewClicker.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Item names in the container; saving and reading use the same strings, so a renamed one would no
// longer find the item in files already written.
const QString ItemVersion = QStringLiteral("VERSION");
const QString ItemInfo = QStringLiteral("INFO");
const QString ItemBackground = QStringLiteral("BACKGROUND");
const QString ItemWorkAreas = QStringLiteral("WORKAREAS");
const QString ItemSources = QStringLiteral("SOURCES");
const QString ItemMeasurements = QStringLiteral("MEASUREMENTS");
const QString ItemContours = QStringLiteral("CONTOURS");
const QString ItemEmployee = QStringLiteral("EMPLOYEE");
const QString ItemPrintSettings = QStringLiteral("PRINTSETTINGS");
const QString ItemViewSettings = QStringLiteral("VIEWSETTINGS");
const QString ItemUnitConfig = QStringLiteral("UNITCONFIG");
const QString ItemUnits = QStringLiteral("UNITS");

// Files before this version keep one indicator in "UNITS".
constexpr int UnitsItemFileVersion = 160;
// Files before this version get the indicator upgrade.
constexpr int UpgradeUnitsFileVersion = 170;

// A section's record read through its ReadFromStream, the cause from its
// ReadError where the section keeps one.
template <class TSection>
std::function<bool(QIODevice*, QString&)> SectionReader(TSection* ASection)
{
    // The read result passes through unchanged. Only a section that has ReadError (tested at
    // compile time) fills the cause, and only after a failed read; otherwise ReadItem supplies its
    // generic cause.
    return [ASection](QIODevice* D, QString& ACause) {
        const bool bRead = ASection->ReadFromStream(D);
        if constexpr (requires { ASection->ReadError(); })
            if (!bRead)
                ACause = ASection->ReadError();
        return bRead;
    };
}

// Puts the program-wide reading flags back however a read ends.
class TReadingFlagsGuard {
public:
    // While FLoading is set, CalculateAll does nothing. Strings are read as Unicode until
    // ReadItems finds the file has no version item.
    explicit TReadingFlagsGuard(bool& ALoading) : FLoading(ALoading)
    {
        FLoading = true;
        ReadAnsiStrings = false;
    }
    // Runs even when a reader throws, so that flags set by one file's format do not carry over to
    // whatever is read next.
    ~TReadingFlagsGuard()
    {
        ReadAnsiStrings = false;
        ProjectFileVersion = CurrentProjectFileVersion;
        FLoading = false;
    }
    TReadingFlagsGuard(const TReadingFlagsGuard&) = delete;
    TReadingFlagsGuard& operator=(const TReadingFlagsGuard&) = delete;

private:
    bool& FLoading;
};

// The message of whatever a reader raised.
QString CaughtMessage(std::exception_ptr AException)
{
    // Rethrowing is how the type of the caught exception is recovered. Anything not derived from
    // std::exception gets a fixed text.
    try {
        std::rethrow_exception(AException);
    } catch (const std::exception& E) {
        return ExceptionMessage(E);
    } catch (...) {
        return QStringLiteral("okänt fel");
    }
}

}  // namespace

// Empty while the project has no file; otherwise the directory of the file's absolute path. The
// backgrounds and employees ask through callbacks, so they always see the current file.
QString TProjectData::ProjectFolder() const
{
    const QString File = ProjectFile();
    return File.isEmpty() ? QString() : QFileInfo(File).absolutePath();
}

TProjectData::TProjectData()
{
    // Element IDs are reset before any part of the new project is made.
    ResetElementIDs();
    FInfo = std::make_unique<TProjectInfo>();
    FName = FInfo->ProjectName();
    FBackgrounds = std::make_unique<TBackgrounds>();
    FWorkingArea = std::make_unique<TWorkArea>();
    FSources = std::make_unique<TSourceSection>();
    FMeasurements = std::make_unique<TMeasurementSection>();
    FEmployees = std::make_unique<TEmployeeSection>();
    FContours = std::make_unique<TContourSection>();
    // The callbacks look up the path at each call, so a later save under a new name is seen
    // without setting it again.
    FBackgrounds->SetProjectFolder([this] { return ProjectFolder(); });
    FEmployees->SetProjectFile([this] { return ProjectFile(); });
    FPrintSettings = std::make_unique<TPrintSettings>();
    FProjectDL = std::make_unique<TDataList>();

    // One timeout per start. DrawPass starts it when a redraw was requested during a pass, and
    // TryRedraw starts it again while a pass is still running.
    FRedrawTimer = std::make_unique<QTimer>();
    FRedrawTimer->setSingleShot(true);
    FRedrawTimer->setInterval(RedrawDelay);
    // Never earlier than the delay.
    FRedrawTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FRedrawTimer.get(), &QTimer::timeout, FRedrawTimer.get(), [this] { TryRedraw(); });

    // The handles are kept so that the destructor can reset them before the parts they call into
    // are freed.
    TObserver& Observer = GetObserver();
    FOnCalculateAll = Observer.RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod([this] { CalculateAll(); }));
    FOnCalculateDose =
        Observer.RegisterMethod(omtExecuteCalculateNoiseDose, TOnCommandMethod([this] { CalculateDose(); }));
    FOnZoomExtents = Observer.RegisterMethod(omtExecuteZoomExtents, TOnCommandMethod([this] { ZoomExtents(); }));
    FOnScaleModel = Observer.RegisterMethod(omtExecuteScaleModel, TOnScaleMethod([this](double F) { ScaleModel(F); }));
}

TProjectData::~TProjectData()
{
    // Nothing may reach the project while it goes: no pending pass, no
    // command, no snap request of the view (its handler finds nothing once
    // the snap target is gone).
    FRedrawTimer.reset();
    FSnapTarget.reset();
    // The live monitor writes into the model's measurements: it ends first.
    FMeasurements->StopMonitor();
    FOnCalculateAll.reset();
    FOnCalculateDose.reset();
    FOnZoomExtents.reset();
    FOnScaleModel.reset();
    FForm.reset();
    FBackgrounds.reset();
    FWorkingArea.reset();
    FMeasurements.reset();
    FSources.reset();
    FEmployees.reset();
    FContours.reset();
    FPrintSettings.reset();
    FProjectDL.reset();
    FInfo.reset();
}

void TProjectData::Initialize(QWidget* DockSite)
{
    FForm = NewProjectInfoForm(DockSite);
    if (FForm) {
        // A dock site freed before the project takes the form with it.
        QObject::connect(FForm->Widget(), &QObject::destroyed, [this] { (void)FForm.release(); });
        // The project form's actions are ignored.
        FForm->Initialize([](TProjectActionType, int) {});
        FForm->SetProjectInfo(FInfo.get());
    }
    if (ViewForm) {
        // The view gets only a weak pointer to this slot. Once the destructor resets FSnapTarget,
        // lock fails and a snap request answers false instead of reaching freed backgrounds.
        FSnapTarget = std::make_shared<TBackgrounds*>(FBackgrounds.get());
        ViewForm->SetOnGetSnapPoint(
            [Target = std::weak_ptr<TBackgrounds*>(FSnapTarget)](const TRPoint& APoint, TRPoint& SnapPoint) {
                const std::shared_ptr<TBackgrounds*> BG = Target.lock();
                return BG && (*BG)->GetSnapPoint(APoint, SnapPoint);
            });
    }
}

void TProjectData::UpdateUnits()
{
    FMeasurements->UpdateUnits();
}

void TProjectData::UpdateSelectedUnit()
{
    FContours->UpdateSelectedUnit();
}

void TProjectData::UpdateProjectInfo()
{
    if (FForm)
        FForm->SetProjectInfo(FInfo.get());
}

TProjectInfo* TProjectData::GetInfo()
{
    // Copies the form's fields into FInfo first, so callers get what was typed into the form
    // rather than what was last read.
    if (FForm)
        FForm->GetProjectInfo();
    return FInfo.get();
}

// ---- the project file --------------------------------------------------

void TProjectData::SaveItem(const QString& AID, const std::function<void(QIODevice*)>& AWriter)
{
    // Each item gets its own contents stream, which the writer fills before the item is released.
    IDataItem Item = FProjectDL->Add(AID, true);
    AWriter(Item.Contents());
    Item.Release();
}

void TProjectData::SaveToStream(QIODevice* AStream)
{
    SaveItem(ItemVersion, [](QIODevice* D) {
        // Two Integers of 4 bytes each, the version and a reserved value: the 8 bytes that
        // ReadItems checks for.
        TBinaryStreamer S(D);
        S.SetStreamInteger(CurrentProjectFileVersion);
        S.SetStreamInteger(VersionReserved);
    });
    // Pulls the form's edits into FInfo before it is written.
    GetInfo();
    SaveItem(ItemInfo, [this](QIODevice* D) { FInfo->SaveToStream(D); });
    SaveItem(ItemBackground, [this](QIODevice* D) { FBackgrounds->SaveToStream(D); });
    SaveItem(ItemWorkAreas, [this](QIODevice* D) { FWorkingArea->SaveToStream(D); });
    SaveItem(ItemSources, [this](QIODevice* D) { FSources->SaveToStream(D); });
    SaveItem(ItemMeasurements, [this](QIODevice* D) { FMeasurements->SaveToStream(D); });
    SaveItem(ItemContours, [this](QIODevice* D) { FContours->SaveToStream(D); });
    SaveItem(ItemEmployee, [this](QIODevice* D) { FEmployees->SaveToStream(D); });
    SaveItem(ItemPrintSettings, [this](QIODevice* D) { FPrintSettings->WriteToStream(D); });
    // Written only when there is a view with a scaler. A file without this item opens showing the
    // model's extent.
    if (ViewForm && ViewForm->Scaler())
        SaveItem(ItemViewSettings, [](QIODevice* D) { ViewForm->Scaler()->SaveSettingsToStream(D); });
    SaveItem(ItemUnitConfig, [](QIODevice* D) { ProjectUnitDefs().SaveToSteam(D); });
    // The container reaches AStream only after every item has been filled.
    FProjectDL->WriteToStream(AStream);
}

// An absent item returns false and records nothing. A reader that returns false or throws is
// recorded as "ID: cause"; for example, a sources reader failing with the ReadError "x" gives
// "SOURCES: x".
bool TProjectData::ReadItem(const QString& AID, TProjectReadResult& AResult,
                            const std::function<bool(QIODevice*, QString&)>& AReader)
{
    IDataItem Item;
    if (!FProjectDL->FindData(AID, Item))
        return false;
    QString Cause;
    bool bRead = false;
    try {
        bRead = AReader(Item.Contents(), Cause);
    } catch (...) {
        bRead = false;
        Cause = CaughtMessage(std::current_exception());
    }
    if (!bRead) {
        if (Cause.isEmpty())
            Cause = QStringLiteral("posten kunde inte läsas.");
        AResult.FailedItems.append(AID + QStringLiteral(": ") + Cause);
    }
    return bRead;
}

void TProjectData::ReadItems(TProjectReadResult& AResult)
{
    // The format version first: it decides how everything else is read.
    IDataItem VersionItem;
    if (FProjectDL->FindData(ItemVersion, VersionItem)) {
        const qint64 Size = VersionItem.Contents()->size();
        // A 4-byte item, for example, is reported as having 4 bytes and is read as the current
        // format, without reading the integer.
        if (Size < 8) {
            // Only writers of Unicode strings write the item: such a file is
            // read as the current format.
            AResult.FailedItems.append(
                ItemVersion + QStringLiteral(": posten har %1 byte, 8 förväntas.").arg(Size));
            ProjectFileVersion = CurrentProjectFileVersion;
        } else {
            TBinaryStreamer S(VersionItem.Contents());
            ProjectFileVersion = S.GetStreamInteger();
        }
    } else {
        // A file with no version item gets version -1 and 8-bit strings, so every reader takes its
        // oldest path.
        ProjectFileVersion = -1;
        ReadAnsiStrings = true;
    }
    VersionItem.Release();
    AResult.FileVersion = ProjectFileVersion;
    // Compares the file's version with the program's. Reading still goes on; the user is only
    // warned.
    AResult.NewerFile = ProjectFileVersion > CurrentProjectFileVersion;
    FNewerFile = AResult.NewerFile;
    if (AResult.NewerFile) {
        // The file's name, when the project has one, goes below the warning.
        QString Text = QStringLiteral("Projekt skapad med nyare programversion. Vissa data har kanske inte lästs in");
        if (!FName.isEmpty())
            Text += QStringLiteral("\n\n") + FName;
        TellUser(TBoxIcon::Warning, ProgramTitle, Text);
    }

    // Units are read before the sections, which may depend on them. A negative RealIndex(0) falls
    // back to 0.
    ReadItem(ItemUnitConfig, AResult, [](QIODevice* D, QString&) {
        const bool bRead = ProjectUnitDefs().ReadFromStream(D);
        ActiveUnitDefIndex = std::max(0, ProjectUnitDefs().RealIndex(0));
        return bRead;
    });
    // A file without any item has no indicators to upgrade: it keeps them as
    // they stand, like a new project.
    if (ProjectFileVersion < UpgradeUnitsFileVersion && FProjectDL->Count() > 0) {
        // The upgrade loads contour settings files, which are never 8-bit.
        TValueScope<bool> Unicode(ReadAnsiStrings, false);
        try {
            ProjectUnitDefs().UpdateQIR();
        } catch (...) {
            AResult.FailedItems.append(ItemUnitConfig + QStringLiteral(": indikatorerna kunde inte uppgraderas: ") +
                                       CaughtMessage(std::current_exception()));
        }
    }

    // The one indicator of a file before 160 goes into the first indicator
    // after the upgrade, which would otherwise overwrite it.
    if (ProjectFileVersion < UnitsItemFileVersion)
        ReadItem(ItemUnits, AResult, [](QIODevice* D, QString&) {
            return ProjectUnitDefs().Data(0)->TUnitDefinition::ReadFromStream(D);
        });

    // ReadItem is always called first. The form is refreshed when the info was read, and also when
    // the info failed but a form exists, so that the form then shows FInfo as it stands.
    if (ReadItem(ItemInfo, AResult, [this](QIODevice* D, QString&) { return FInfo->ReadFromStream(D); }) || FForm)
        UpdateProjectInfo();
    // A failed section only adds to FailedItems; the sections after it are still read.
    ReadItem(ItemBackground, AResult, SectionReader(FBackgrounds.get()));
    ReadItem(ItemWorkAreas, AResult, SectionReader(FWorkingArea.get()));
    ReadItem(ItemSources, AResult, SectionReader(FSources.get()));
    ReadItem(ItemMeasurements, AResult, SectionReader(FMeasurements.get()));
    ReadItem(ItemContours, AResult, SectionReader(FContours.get()));
    ReadItem(ItemEmployee, AResult, SectionReader(FEmployees.get()));
    ReadItem(ItemPrintSettings, AResult,
             [this](QIODevice* D, QString&) { return FPrintSettings->ReadFromStream(D, ReadAnsiStrings); });
    // ViewSettingsRead stays false without a view, or when the item is absent or fails.
    // ReadFromStream then fits the view to the model.
    if (ViewForm && ViewForm->Scaler())
        AResult.ViewSettingsRead = ReadItem(ItemViewSettings, AResult, [](QIODevice* D, QString& ACause) {
            const bool bRead = ViewForm->Scaler()->ReadSettingsFromStream(D);
            if (!bRead)
                ACause = QStringLiteral("vyns område och skala kunde inte läsas; modellens utsträckning visas.");
            return bRead;
        });
}

// A failure of the container fills Error and leaves the items unread. Failures of single items go
// to FailedItems. The selection is cleared in either case.
TProjectReadResult TProjectData::ReadFromStream(QIODevice* AStream)
{
    TProjectReadResult Result;
    ProjectReadNotes.clear();
    {
        TReadingFlagsGuard Flags(FLoading);
        try {
            Result.Read = FProjectDL->ReadFromStream(AStream);
            if (!Result.Read) {
                Result.Error = FProjectDL->ErrorMessage();
                // Items of a damaged container are not kept for writing.
                FProjectDL->Clear();
            }
        } catch (...) {
            Result.Read = false;
            Result.Error = CaughtMessage(std::current_exception());
            FProjectDL->Clear();
        }
        // Items are read only from a container that loaded.
        if (Result.Read) {
            try {
                ReadItems(Result);
            } catch (...) {
                Result.FailedItems.append(CaughtMessage(std::current_exception()));
            }
        }
        // Runs after a failed read too, so nothing stays selected from before.
        try {
            GetObserver().ExecuteDeselectAll();
        } catch (...) {
            // The selection handlers have nothing of the file to lose.
        }
    }
    // Copied after the guard has reset the flags, so it includes notes written by the readers.
    Result.Notes = ProjectReadNotes;
    if (!Result.ViewSettingsRead)
        ShowWorld();
    return Result;
}

// ---- extents and commands ------------------------------------------------

bool TProjectData::GetModelExtents(TRRect& ARect) const
{
    // Joins the model's bounds with the backgrounds' bounds and fails only when both are empty. A
    // single point at (100, 200) becomes (100, 200)–(110, 210), then grows by 0.5 on each side.
    const TQIRModelElements& Model = GetModelElements();
    ARect = Model.GetBounds();
    ARect.Normalize();
    bool bResult = Model.Count() > 0;
    TRRect BG;
    if (FBackgrounds->GetBounds(BG)) {
        BG.Normalize();
        if (bResult)
            ARect.IncludeRect(BG);
        else
            ARect = BG;
        bResult = true;
    }
    if (!bResult)
        return false;
    // A model of one point, or one too far out to compute with, has no
    // extent to show.
    if (!std::isfinite(ARect.x1) || !std::isfinite(ARect.y1) || !std::isfinite(ARect.x2) || !std::isfinite(ARect.y2))
        return false;
    // At least 10 units wide and tall, so an empty width still gets a frame.
    ARect.x2 = std::max(ARect.x2, ARect.x1 + 10);
    ARect.y2 = std::max(ARect.y2, ARect.y1 + 10);
    // Adds 5% of the larger side on every side; a 1000 by 200 extent grows by 50.
    const double Grow = std::max(ARect.Width() * 0.05, ARect.Height() * 0.05);
    ARect.x1 -= Grow;
    ARect.y1 -= Grow;
    ARect.x2 += Grow;
    ARect.y2 += Grow;
    return true;
}

void TProjectData::ShowWorld()
{
    // Without extents, the view shows a square of DefaultWorldSize starting at the origin.
    if (!ViewForm || !ViewForm->Scaler())
        return;
    TRRect World;
    if (!GetModelExtents(World))
        World.CreateCoords(0, 0, DefaultWorldSize, DefaultWorldSize);
    ViewForm->Scaler()->SetWorldRect(World);
}

void TProjectData::ZoomExtents()
{
    TRRect World;
    // The view changes only when there are extents, but the measurements are refreshed in every
    // case.
    if (GetModelExtents(World) && ViewForm && ViewForm->Scaler()) {
        ViewForm->Scaler()->SetWorldRect(World);
        ViewForm->ForceRedraw();
    }
    FMeasurements->Refresh();
}

void TProjectData::CalculateAll()
{
    // Ignored while a file is read, so reading cannot start a calculation on half-loaded data.
    if (FLoading)
        return;
    FContours->CalculateContours(FSources->CalcHeight());
}

void TProjectData::CalculateDose()
{
    // Position j of each employee gets the contour result at vertex j of its geometry. Employees
    // with no positions or no geometry are skipped. The employees section then calculates from
    // those levels.
    const std::unique_ptr<TEmployeeList> Employees = GetModelElements().GetEmployees(false);
    for (int i = 0; i < Employees->Count(); ++i) {
        TEmployeeED* Employee = Employees->GetEmployee(i);
        TEmployeePositions* Positions = Employee->Positions();
        const TGeometry* Geo = Employee->Geometry();
        if (!Positions || !Geo)
            continue;
        // A position without its vertex keeps its level.
        const int n = std::min(Positions->Count(), Geo->Count());
        for (int j = 0; j < n; ++j)
            Positions->SetNoiseAtPos(j, FContours->GetResultAtPoint(Geo->GetPoint(j).Pos()));
    }
    FEmployees->Calculate();
}

void TProjectData::ScaleModel(double AFactor)
{
    // The hit tester is emptied and every element is entered again after scaling, so clicks find
    // the elements at their new positions.
    TViewClicker* Clicker = ViewForm ? ViewForm->Clicker() : nullptr;
    if (Clicker)
        Clicker->Clear();
    TQIRModelElements& Model = GetModelElements();
    for (int i = 0; i < Model.Count(); ++i) {
        TElementData* Element = Model.GetElementData(i);
        if (Element->Geometry())
            Element->Geometry()->ScaleBy(AFactor, false);
        if (Clicker)
            Clicker->Add(Element);
    }
    // Views in the print settings and the sections' own settings get the same factor as the
    // geometries.
    TViewList& Views = FPrintSettings->Views();
    for (int i = 0; i < Views.Count(); ++i)
        Views.Items(i)->ApplyScaleFactor(AFactor);
    FWorkingArea->ModelScaled(AFactor);
    FMeasurements->ModelScaled(AFactor);
    FSources->ModelScaled(AFactor);
    FEmployees->ModelScaled(AFactor);
}

// ---- drawing ---------------------------------------------------------------

TReportParts TProjectData::ReportParts()
{
    TReportParts Parts;
    Parts.Name = FName;
    // Both callbacks are evaluated when the report uses them. Info includes the form's current
    // edits, and printing uses the PrinterDrawer of that moment.
    Parts.Info = [this]() -> TProjectInfo& { return *GetInfo(); };
    Parts.PrintSettings = FPrintSettings.get();
    Parts.Backgrounds = FBackgrounds.get();
    Parts.WorkingArea = FWorkingArea.get();
    Parts.Measurements = FMeasurements.get();
    Parts.Sources = FSources.get();
    Parts.Employees = FEmployees.get();
    Parts.Contours = FContours.get();
    Parts.ViewScaler = ViewForm ? ViewForm->Scaler() : nullptr;
    Parts.DrawPrinting = [this] { return DrawPrinting(PrinterDrawer); };
    return Parts;
}

bool TProjectData::RedrawPending() const
{
    // True while a request waits for a pass to finish or for the timer.
    return FRedrawRequested || (FRedrawTimer && FRedrawTimer->isActive());
}

void TProjectData::Draw(bool bPrinting)
{
    // A printing pass refuses every request.
    if (FPrinting)
        return;
    // During a screen pass, a screen request stops the pass at its next step, interrupts a
    // background drawing in progress, and is replayed afterwards.
    if (FDrawing) {
        // A printing pass is never a restart: its drawer lives only for it.
        if (bPrinting)
            return;
        FInterrupt = true;
        if (FDrawingBG)
            FBackgrounds->InterruptDrawing();
        FRedrawRequested = true;
        return;
    }
    DrawPass(bPrinting);
}

bool TProjectData::DrawPrinting(TViewDrawer* ADrawer)
{
    // Refused while any pass runs. PrinterDrawer is ADrawer only for this pass.
    if (!ADrawer || FDrawing || FPrinting)
        return false;
    TValueScope<TViewDrawer*> Printer(PrinterDrawer, ADrawer);
    ADrawer->SetPrinting(true);
    DrawPass(true);
    return true;
}

void TProjectData::DrawPass(bool bPrinting)
{
    // Parts are drawn bottom to top, and each step is skipped once FInterrupt is set. The
    // backgrounds' main drawing is the exception: in a printing pass it always runs, because Draw
    // refuses every request while printing.
    TViewDrawer* Drawer = bPrinting ? PrinterDrawer : ScreenDrawer;
    FPrinting = bPrinting;
    FDrawing = true;
    FInterrupt = false;
    QString Error;
    try {
        if (Drawer) {
            if (bPrinting)
                Drawer->SetPrinting(true);
            Drawer->ClearView();
        }
        if (FOnDrawPass)
            FOnDrawPass(bPrinting);
        if (!FInterrupt)
            FBackgrounds->DrawBeforeContours(bPrinting);
        if (!FInterrupt)
            FContours->Draw(bPrinting);
        if (bPrinting || !FInterrupt) {
            // While set, Draw can interrupt the backgrounds' own drawing as well as the pass.
            TValueScope<bool> Background(FDrawingBG, true);
            FBackgrounds->Draw(bPrinting);
        }
        if (!FInterrupt)
            FWorkingArea->Draw(bPrinting);
        if (!FInterrupt)
            FSources->Draw(bPrinting);
        if (!FInterrupt)
            FMeasurements->Draw(bPrinting);
        if (!FInterrupt)
            FEmployees->Draw(bPrinting);
        // The scale bar and the view's completion are handled only on screen.
        if (!bPrinting && ViewForm) {
            ViewForm->DrawScaleBarGlyph();
            ViewForm->DrawingDone();
        }
    } catch (...) {
        Error = CaughtMessage(std::current_exception());
        if (Error.isEmpty())
            Error = QStringLiteral("okänt fel");
    }
    // Error stays null unless something was caught; an empty message was replaced above, so this
    // check sees every failure.
    if (!Error.isNull()) {
        // Shown while the pass still counts as running, so that a paint in
        // the box's own event loop only asks for a restart; a failed pass is
        // not restarted (it would fail again behind the same box).
        TellUser(TBoxIcon::Information, ProgramTitle, QStringLiteral("Drawing model error: ") + Error);
        FRedrawRequested = false;
    }
    // The flags are cleared only after the message box has closed.
    FDrawing = false;
    FInterrupt = false;
    FPrinting = false;
    // The restart goes through the timer, so this pass finishes first and at least RedrawDelay
    // passes before the next.
    if (FRedrawRequested && FRedrawTimer)
        FRedrawTimer->start();
}

void TProjectData::TryRedraw()
{
    // A pass still running, for example behind its error box, pushes the retry back by one more
    // delay instead of dropping it.
    if (FDrawing || FPrinting) {
        FRedrawTimer->start();
        return;
    }
    if (!FRedrawRequested)
        return;
    FRedrawRequested = false;
    // On screen the view's paint runs the pass (through the main form's
    // redraw handler), with a painter on the view's buffer.
    if (ViewForm)
        ViewForm->ForceRedraw();
    else
        Draw(false);
}

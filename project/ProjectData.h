#pragma once
// The open project: its information, its six sections (background, work
// areas and barriers, sources, measurements, employees, contours), its print
// settings and the named items of its project file. It writes all of them as
// one "DATALIST" container and reads them back, answers the calculate-all,
// calculate-dose, zoom-extents and scale-model commands of the observer, and
// draws the model in a fixed order.
//
// The project file, item by item in the order SaveToStream writes them:
//   "VERSION"        Int32 format version (200), Int32 reserved (0); no header
//   "INFO"           the project information ("PROJECT_INFO")
//   "BACKGROUND"     the background section
//   "WORKAREAS"      the work-area and barrier section ("AREAS")
//   "SOURCES"        the source section ("SOURCES")
//   "MEASUREMENTS"   the measurement section ("MEASUREMENTS")
//   "CONTOURS"       the contour section ("Contours")
//   "EMPLOYEE"       the employee section ("EMPLOYEES")
//   "PRINTSETTINGS"  the print settings ("PRINTSETTINGS")
//   "VIEWSETTINGS"   the drawing view's world and scale ("VIEWSCALE")
//   "UNITCONFIG"     the project indicators
// Items the project does not write itself (the "UNITS" of an old file, items
// of a newer program) are kept from the file read and written again, before
// "VERSION". A file without "VERSION" is read with 8-bit strings.
//
// Saving is deterministic: the same project gives the same bytes, which the
// main form's check whether the project was modified relies on.
//
// Drawing passes never process events. A redraw asked for while a pass runs
// interrupts it and arms the project's single-shot timer, so that one fresh
// pass follows RedrawDelay ms after the running one ended, however many
// requests came. A printing pass refuses every request and never restarts.

#include "foundation/L_GeoTypes.h"
#include "project/ProjectInfoForm.h"
#include "project/ProjectReport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class QTimer;
class QWidget;
class TBackgrounds;
class TContourSection;
class TDataList;
class TEmployeeSection;
class TMeasurementSection;
class TObserverMethod;
class TPrintSettings;
class TProjectInfo;
class TSourceSection;
class TViewDrawer;
class TWorkArea;

// What reading a project file gave.
struct TProjectReadResult {
    // The container was read; false for a foreign or damaged container, which
    // Error then names (nothing of the file is read then).
    bool Read = false;
    QString Error;
    // One line per item that could not be read whole, each naming the item
    // and the cause ("MEASUREMENTS: ..."); the items before it and the part
    // of it read before the damage stay.
    QStringList FailedItems;
    // What the readers repaired (an element that got a new ID), one line each.
    QStringList Notes;
    // The file's format version: -1 without "VERSION".
    int FileVersion = 200;
    // The file was written by a newer program (version above 200): a plain
    // save would lose what this program could not read.
    bool NewerFile = false;
    // The view's world came from the file (else from the model's extents).
    bool ViewSettingsRead = false;

    // Read whole: the container and every item.
    bool Complete() const { return Read && FailedItems.isEmpty(); }
};

class TProjectData {
public:
    // Delay of the fresh pass after an interrupted one, in ms.
    static constexpr int RedrawDelay = 150;
    static constexpr qint32 VersionReserved = 0;
    // Default world of a project without view settings and without extents.
    static constexpr double DefaultWorldSize = 400;

    // Empty sections, new project information, element IDs numbered from 1
    // again; registers the four observer handlers.
    TProjectData();
    // Frees the sections (the measurement section ends its live monitor),
    // the side form and the registrations; a pending redraw dies with it.
    ~TProjectData();
    TProjectData(const TProjectData&) = delete;
    TProjectData& operator=(const TProjectData&) = delete;

    // Creates the project information form docked into DockSite (when a
    // factory is installed) and shows the information in it; sets the
    // drawing view's snap-point handler to the background's.
    void Initialize(QWidget* DockSite);
    // After the indicator configuration changed.
    void UpdateUnits();
    // After another indicator was selected.
    void UpdateSelectedUnit();
    // Shows the project information again in the side form.
    void UpdateProjectInfo();

    // The project information with the side form's edits taken over.
    TProjectInfo* GetInfo();
    TProjectInfo* Info() { return GetInfo(); }
    // The project's name (the file's full path once opened or saved).
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    // Where the project's file is learnt (the project road's file name; none:
    // the project has no file). The backgrounds look for their files in its
    // folder; the employees name it in their notes.
    void SetProjectFile(std::function<QString()> AResolver) { FProjectFile = std::move(AResolver); }
    // The project's file, and its folder; empty without one.
    QString ProjectFile() const { return FProjectFile ? FProjectFile() : QString(); }
    QString ProjectFolder() const;

    TBackgrounds* Backgrounds() const { return FBackgrounds.get(); }
    TWorkArea* WorkingArea() const { return FWorkingArea.get(); }
    TSourceSection* Sources() const { return FSources.get(); }
    TMeasurementSection* Measurements() const { return FMeasurements.get(); }
    TEmployeeSection* Employees() const { return FEmployees.get(); }
    TContourSection* Contours() const { return FContours.get(); }
    TPrintSettings* PrintSettings() const { return FPrintSettings.get(); }
    TProjectInfoSideForm* Form() const { return FForm.get(); }

    // Writes the project file (see the top of this file). Raises when an
    // item cannot be written (EStreamError).
    void SaveToStream(QIODevice* AStream);
    // Reads a project file into this (new) project. Never raises: a damaged
    // item is named in the result's FailedItems with its cause. The reading
    // flags (ProjectFileVersion, ReadAnsiStrings, Loading) are reset on
    // every way out. Afterwards the selection is empty and, without view
    // settings, the view shows the model's extents.
    TProjectReadResult ReadFromStream(QIODevice* AStream);
    // A file is being read: calculate-all does nothing meanwhile.
    bool Loading() const { return FLoading; }
    // The file read last was written by a newer program.
    bool NewerFile() const { return FNewerFile; }

    // The bounds of every element and of the background picture or drawing,
    // at least 10 units wide and high, grown by 5 % of the larger side on
    // every side. False when there is neither an element nor a background.
    bool GetModelExtents(TRRect& ARect) const;
    // Shows the model's extents in the drawing view; the zoom-all action and
    // the zoom-extents command.
    void ZoomExtents();

    // One drawing pass of the model with the screen drawer (bPrinting false)
    // or the printer drawer. Called while a pass runs, a screen request
    // interrupts it and asks for one fresh pass later; during a printing
    // pass every call does nothing. Any exception ends the pass with a
    // message box. The fresh pass is asked of the drawing view (ForceRedraw),
    // whose paint runs Draw(false) through the main form's redraw handler;
    // without a view it is drawn at once.
    void Draw(bool bPrinting);
    // A printing pass with ADrawer as the printer drawer (for this pass
    // only). False, with nothing drawn, while another pass runs.
    bool DrawPrinting(TViewDrawer* ADrawer);
    bool Drawing() const { return FDrawing; }
    bool Printing() const { return FPrinting; }
    // A fresh pass is due once the timer fires.
    bool RedrawPending() const;

    // What the report and the picture export read of the project; its
    // printing pass is DrawPrinting with the global PrinterDrawer.
    TReportParts ReportParts();

    // Called in every drawing pass after the view was cleared, before the
    // model is drawn.
    using TOnDrawPass = std::function<void(bool bPrinting)>;
    void SetOnDrawPass(TOnDrawPass Value) { FOnDrawPass = std::move(Value); }

private:
    // Observer handlers.
    void CalculateAll();
    void CalculateDose();
    void ScaleModel(double AFactor);

    void DrawPass(bool bPrinting);
    void TryRedraw();
    void SaveItem(const QString& AID, const std::function<void(QIODevice*)>& AWriter);
    bool ReadItem(const QString& AID, TProjectReadResult& AResult, const std::function<bool(QIODevice*, QString&)>& AReader);
    void ReadItems(TProjectReadResult& AResult);
    // The view shows the model's extents, or the default world without any.
    void ShowWorld();

    QString FName;
    std::function<QString()> FProjectFile;
    std::unique_ptr<TProjectInfo> FInfo;
    std::unique_ptr<TProjectInfoSideForm> FForm;
    bool FDrawing = false;
    bool FInterrupt = false;
    bool FPrinting = false;
    bool FLoading = false;
    bool FNewerFile = false;
    std::unique_ptr<TBackgrounds> FBackgrounds;
    std::unique_ptr<TWorkArea> FWorkingArea;
    std::unique_ptr<TMeasurementSection> FMeasurements;
    std::unique_ptr<TSourceSection> FSources;
    std::unique_ptr<TEmployeeSection> FEmployees;
    std::unique_ptr<TContourSection> FContours;
    std::unique_ptr<TPrintSettings> FPrintSettings;
    std::unique_ptr<TDataList> FProjectDL;
    bool FDrawingBG = false;
    bool FRedrawRequested = false;
    std::unique_ptr<QTimer> FRedrawTimer;
    TOnDrawPass FOnDrawPass;
    // The background that answers the view's snap requests; the view's
    // handler holds it weakly.
    std::shared_ptr<TBackgrounds*> FSnapTarget;
    std::unique_ptr<TObserverMethod> FOnCalculateAll, FOnCalculateDose, FOnZoomExtents, FOnScaleModel;
};

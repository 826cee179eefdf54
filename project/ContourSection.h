#pragma once
// The contours' section: starts and cancels the contour calculation of the
// open model, takes its result over when it completes (one result per
// contour type) and then asks for the dose calculation, shows the
// calculation's progress in the drawing view, answers the level at any point,
// draws contour areas and contour lines and hands the legend to the printing
// code, exports the contours and writes and reads the "CONTOURS" item of
// the project file.
//
// The side form lives in the forms library above this one; the section talks
// to it through TContourSideForm, made by the factory that the forms library
// installs (SetContourFormFactory).
//
// What a calculation reports (the elements it left out or took otherwise
// than they are drawn, or the error that stopped it) and why an export
// failed, the section tells the user through the installed teller
// (foundation/L_UserMessages.h): a calculation's report as a warning
// "Beräkning", an export's as "Export av konturer".
//
// Everything here runs on the main thread; the calculation itself runs on
// the runner's worker threads and reports back through the event loop.

#include "calc/ContourDataLists.h"
#include "calc/ContourSettings.h"
#include "calc/workplace/ContourRunner.h"
#include "model/SectionBase.h"
#include "view/ViewDrawer.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QFontMetrics;
class QIODevice;
class QWidget;
class TGeometry;
class TOutlineSides;
class TThreadTimer;

// What the side form tells its section: the contours must be calculated
// again, or only their display changed.
enum TContourActionType { catDefChanged, catDisplayChanged };

// AIndex is always -1.
using TOnContourActionProc = std::function<void(TContourActionType ActionType, int AIndex)>;

// What the section needs of its side form.
class TContourSideForm {
public:
    virtual ~TContourSideForm() = default;

    // Shows and edits ContourSettings (the section's object, not owned) and
    // reports every change through OnContourProc.
    virtual void Initialize(TOnContourActionProc OnContourProc, TContourSettings* ContourSettings) = 0;
    // The settings object may be about to change: the form stops showing it.
    virtual void DeInitialize() = 0;
    // The legend lines of the printed report.
    virtual void GetPrintLegendTexts(QStringList& TextList) = 0;
    // The form's window, docked into the dock site.
    virtual QWidget* Widget() = 0;
};

// Makes the side form docked into the dock site (filling it, visible).
using TContourFormFactory = std::function<std::unique_ptr<TContourSideForm>(QWidget* DockSite)>;
// Installs the factory; the section has no side form while none is installed.
void SetContourFormFactory(TContourFormFactory AFactory);

// Brush and pen of contour areas: pen and brush of the class's colour, the
// brush in the class's style (a hatch leaves its gaps transparent).
class TContourBrushAndPen : public TBrushAndPenAbstract {
public:
    void SetNewBrushAndPen(QPainter* ACanvas, TColor Colour, TBrushStyle BrushStyle);
};

// Pen of contour lines: solid, of the given colour and width.
class TIsoLineBrushAndPen : public TBrushAndPenAbstract {
public:
    void SetNewBrushAndPen(QPainter* ACanvas, TColor Colour, int PenWidth);
};

class TContourSection : public TProjectSection {
public:
    static constexpr int ContourTypeCount = 4;
    static constexpr int ProgressInterval = 250;
    static constexpr qint32 RecordVersion = 2;

    TContourSection();
    // Cancels a running calculation (waiting for its worker) and stops the
    // progress timer.
    ~TContourSection() override;

    using TProjectSection::Draw;
    void Draw(TViewDrawer* ADrawer) override;
    // Creates the side form in DockSite and hands it the settings.
    void Initialize(QWidget* DockSite) override;
    void GetPrintLegendTexts(QStringList& TextList) override;
    TContourSideForm* Form() const { return FForm.get(); }

    // The "Contours" record (version 2): header and end marker only; the
    // contour settings are stored with the indicators.
    void SaveToStream(QIODevice* AStream);
    // Reads the record. An old record (no header, or a version below 2)
    // carries contour settings of its own: they go into every indicator, each
    // keeping its measurement field; when they cannot be read no indicator
    // changes. Afterwards the section works on a copy of the active
    // indicator's settings in every case. False, with the cause in
    // ReadError, when the record is damaged. Nothing raises out of it.
    bool ReadFromStream(QIODevice* AStream);
    const QString& ReadError() const { return FReadError; }

    // The side form's callback: the edited settings go to the active
    // indicator; a changed definition calculates everything again, a changed
    // display redraws.
    void OnContourAction(TContourActionType ActionType, int AIndex);

    // Another indicator was selected: the section works on a copy of its
    // contour settings, the side form shows them and everything is
    // calculated again.
    void UpdateSelectedUnit();
    // Cancels a running calculation and starts a new one on the global model
    // with the active indicator's contour settings (the section's own when
    // there is no active indicator).
    void CalculateContours(double CalcHeight);
    // A calculation has been started and its result not yet taken over.
    bool Calculating() const { return FRunner->Running(); }
    // The runner of the calculations: the cancelled ones that have not
    // ended, and the freeing of those that have.
    TContourRunner& Runner() const noexcept { return *FRunner; }
    // The level at APoint from the last completed result; while a
    // calculation runs this is still the previous result's answer.
    // TResultInterpolator::NoValue when there is no result yet or the point
    // lies outside every work area.
    double GetResultAtPoint(const TRPoint& APoint);

    // The legend of the classes with the active indicator's unit.
    void DrawLegend(TViewDrawer& ADrawer, QPoint& BottomLeft, bool bPDF);

    // The contour export (calc/workplace/ContourExport.h) into AFilename,
    // which the caller has chosen. The areas of the current type as a
    // polygon shapefile with the fields FROM, TO and AREA; without areas the
    // set is written with no feature and the user told so. False, with the
    // user told why, when it could not be written (the files there before
    // then stay as they were).
    bool SaveContoursToShapeFile(const QString& AFilename);
    // The lines of the current type as a DXF file, one layer per class named
    // after its upper value. False and nothing told when there are no lines;
    // false, with the user told why, when the file could not be written.
    bool SaveContoursToDXFFile(const QString& AFilename);

    TContourSettings& Settings() { return *FContourSettings; }
    bool AllowDraw() const { return FAllowDraw; }
    // Switching drawing on with both contours and lines hidden shows the
    // contours.
    void SetAllowDraw(bool Value);

    TContourAreaList& CurrentContourAreas() const;
    TIsoLineList& CurrentContourLines() const;
    // The list of the current type is replaced (nothing happens for a type
    // outside the four).
    void SetCurrentContourAreas(std::unique_ptr<TContourAreaList> AList);
    void SetCurrentContourLines(std::unique_ptr<TIsoLineList> AList);

    // The line labels placed by the last drawing: a vertex per label at its
    // position, the label's value as its ground level.
    const TGeometry& LineLabels() const { return *FLineLabels; }

    // The progress shown in the drawing view: the running calculation's
    // (clamped to 0..100) or 100 with no text when none runs.
    int ShownProgress() const;
    // What the progress timer does every interval: the running
    // calculation's progress, and 100 (hidden) once after it ended; a
    // progress the view shows for other work is left alone.
    void OnProgressTimer();

    // The last failure of a calculation (empty after a completion).
    const QString& LastError() const { return FLastError; }
    // The messages of the last completed calculation (elements left out or
    // taken otherwise than drawn).
    const QStringList& Messages() const { return FMessages; }
    // What the user was last told of a calculation: the messages of a
    // completed calculation or the failure of one. A calculation tells (after
    // its end has been handled) only what differs from this, so the same
    // report is not told again and again.
    const QString& ToldReport() const { return FToldReport; }

private:
    void CalculationComplete(TContourGenerator& AGenerator);
    void CalculationFailed(const QString& AMessage);
    // Tells AReport unless it was the last told.
    void TellOnce(const QString& AReport);
    static int TypeIndex(const TContourSettings& S);
    static void InvalidateView();
    bool ReadFail(const QString& ACause);
    void InitializeForm();
    // The labels placed so far, by cell of a square grid.
    class TLabelIndex;
    // Labels for ALine (of the class value AValue) at every quarter of its
    // vertices, away from the work-area borders and from labels placed
    // before (found through AIndex); AMetrics: the label font on the
    // drawer's canvas.
    void PlaceLineLabels(const TIsoLine& ALine, double AValue, TViewDrawer& ADrawer, const QFontMetrics& AMetrics,
                         TLabelIndex& AIndex);
    void DrawLineLabels(TViewDrawer& ADrawer);
    // Every measurement as a circle in the colour of the class of its value,
    // sized between the smallest and the largest point size by the value.
    void DrawMeasurementPoints(TViewDrawer& ADrawer);

    bool FAllowDraw = true;
    std::unique_ptr<TContourSettings> FContourSettings;
    std::unique_ptr<TContourRunner> FRunner;
    std::array<std::unique_ptr<TContourAreaList>, ContourTypeCount> FContourAreas;
    std::array<std::unique_ptr<TIsoLineList>, ContourTypeCount> FContourLines;
    std::unique_ptr<TResultInterpolator> FInterpolator;
    std::unique_ptr<TIsoLineBrushAndPen> FLineBnP;
    std::unique_ptr<TContourBrushAndPen> FContourBnP;
    // The sides of the work-area outlines the labels keep away from: those
    // of the calculation whose result is shown, made by it.
    std::unique_ptr<TOutlineSides> FBorders;
    std::unique_ptr<TGeometry> FLineLabels;
    // The view scale and the lines the labels were placed for; labels are
    // placed again when either changes (a negative scale: not placed).
    double FLineLabelScale = -1;
    const TIsoLineList* FLabelledLines = nullptr;
    QPointer<TThreadTimer> FTimerProgress;
    // The view shows this section's progress.
    bool FProgressShown = false;
    QString FLastError;
    QStringList FMessages;
    QString FToldReport;
    QString FReadError;
    std::unique_ptr<TContourSideForm> FForm;
};

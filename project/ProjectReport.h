#pragma once
// What the open project sends to paper or to a picture: the printed report
// (header and footer, project information, the measurement and source
// tables, one picture of the model per chosen view, the employees' noise
// dose), the picture of the model with its legend blocks (contour classes,
// legend texts, information fields) and scale bar, and the picture export to
// a JPEG file or the clipboard, with the image scale file (".isf") that ties
// the exported picture to world coordinates beside the background file.
//
// The pictures are drawn by one synchronous printing pass of the model onto
// a drawer made for each picture (the global PrinterDrawer, set only while
// the picture is drawn).

#include "foundation/L_GeoTypes.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;
class TBackgrounds;
class TContourSection;
class TEmployeeSection;
class TMeasurementSection;
class TPrintJob;
class TPrintSettings;
class TProjectInfo;
class TSourceSection;
class TViewScaler;
class TWorkArea;

// The scale bar of a block AWorldWidth world units wide: 0.8 of the width
// rounded down to a multiple of the power of ten below it (37 gives 20, 10
// gives 8); none below a world unit.
struct TScaleBarSize {
    bool Visible = false;
    // The bar's length in world units: Count x Unit.
    double Length = 0;
    double Unit = 0;
    int Count = 0;

    static TScaleBarSize ForBlockWidth(double AWorldWidth);
    // The label at the bar's right end, "20 [m]".
    QString Label() const;
};

// The legend blocks of a model picture, drawn on ACanvas within AArea (the
// picture's clip rectangle). Each block starts at P (its top-left corner)
// and spans to the area's right edge minus 1; P moves to the block's bottom.
// bToBitmap: texts are placed by their top edge (a picture); otherwise by
// their baseline (a printed page).
namespace ModelLegend {
// A white, black-framed block with one row per name=value line, names and
// values in two columns; nothing when ALines is empty.
void DrawTextBlock(QPainter& ACanvas, const QRect& AArea, QPoint& P, const QStringList& ALines, bool bToBitmap);
// A white, black-framed block with the scale bar (TScaleBarSize of the
// block's width in world units through AScaler): five segments, alternately
// filled black, "0" under the left end and the length under the right end.
void DrawScaleBar(QPainter& ACanvas, const QRect& AArea, const TViewScaler& AScaler, QPoint& P, bool bToBitmap);
}  // namespace ModelLegend

// The project's parts that the report reads (none owned). The open project
// hands them over (TProjectData::ReportParts).
struct TReportParts {
    // The project's name (its file's full path once it has one).
    QString Name;
    // The project information, with the side form's edits taken over.
    std::function<TProjectInfo&()> Info;
    TPrintSettings* PrintSettings = nullptr;
    TBackgrounds* Backgrounds = nullptr;
    TWorkArea* WorkingArea = nullptr;
    TMeasurementSection* Measurements = nullptr;
    TSourceSection* Sources = nullptr;
    TEmployeeSection* Employees = nullptr;
    TContourSection* Contours = nullptr;
    // The drawing view's scaler: its visible world and pixel size.
    TViewScaler* ViewScaler = nullptr;
    // One complete printing pass of the model onto the global PrinterDrawer,
    // synchronous: it returns when the picture is drawn and never leaves a
    // pass behind that could reach the drawer later. False when it cannot
    // run now (another pass is running); nothing is drawn then.
    std::function<bool()> DrawPrinting;
};

// What the picture export does with its picture.
enum class TPictureTarget { Clipboard, JpegFile };

class TProjectReport {
public:
    // Image formats of the picture export's file chooser.
    static QString JpegFilter();
    // Width in pixels of the picture of a model view in a PDF report.
    static constexpr int FileModelWidth = 4096;

    explicit TProjectReport(TReportParts AParts);

    // The whole report into the job, the parts chosen in the print settings.
    // bToFile (the PDF output): the model pictures are drawn as pictures of
    // FileModelWidth pixels, stretched into their areas. Errors of the job
    // and of the sections pass out as exceptions.
    void Print(TPrintJob* APrinter, bool bToFile);
    // Called by Print after each picture of a model view: how many are
    // drawn, of how many.
    std::function<void(int ADone, int ACount)> OnModelPicture;
    void PrintToFile(TPrintJob* APrinter) { Print(APrinter, true); }

    // The picture of the model on ACanvas, over its clip rectangle (or its
    // window when it has no clipping), showing the world the drawing view
    // shows (AVisibleWorld when given). PrintScale: world units per pixel
    // of the picture; PrintRect: the world rectangle of the whole picture.
    // ADpi: the resolution a printed page's fonts are sized for (0: the
    // canvas's device). Raises EPrintError when the model cannot be drawn
    // now (called from within a drawing pass) or there is no drawing view.
    void PrintModel(QPainter* ACanvas, bool bToBitmap, double& PrintScale, TRRect& PrintRect, int ADpi = 0);
    void PrintModel(QPainter* ACanvas, bool bToBitmap, double& PrintScale, TRRect& PrintRect,
                    const TRRect& AVisibleWorld, int ADpi);

    // The picture export command: the export dialog for the drawing view's
    // size, then the picture to the clipboard or a JPEG file (with the image
    // scale file beside the background). Failures are told to the user.
    void PrintModelToBMP();

    // The picture export without the dialog: an AWidth x AHeight picture,
    // with the legend when bLegend. With JpegFile the user chooses the file;
    // a cancelled choice puts the picture on the clipboard. True when the
    // picture was made and delivered; failures are told to the user
    // (naming the file and the cause) and give false.
    bool ExportModelPicture(int AWidth, int AHeight, bool bLegend, TPictureTarget ATarget);

    // The picture that the export makes; a null image when it cannot be
    // allocated. Raises EPrintError as PrintModel does.
    QImage ModelPicture(int AWidth, int AHeight, bool bLegend, double& PrintScale, TRRect& PrintRect);
    // Writes the picture as a JPEG file and, when a background is loaded,
    // the image scale file beside the background file (origin the lower-left
    // corner of PrintRect, scale PrintScale). Both replace their files only
    // when written whole; raises EStreamError naming the file and the cause.
    void SaveModelPicture(const QImage& APicture, const QString& AFileName, double PrintScale,
                          const TRRect& PrintRect);

private:
    void PrintHeaderFooter(TPrintJob* APrinter);
    void PrintProjectInfo(TPrintJob* APrinter);
    void PrintModelView(TPrintJob* APrinter, bool bToFile, const TRRect& AVisibleWorld);
    void DrawLegend(QPainter& ACanvas, const QRect& AArea, TViewScaler& AScaler, bool bToBitmap, int ADpi);
    // The drawing view's scaler; raises EPrintError without one.
    const TViewScaler& DrawingView() const;
    TRRect ScreenVisibleWorld() const;

    TReportParts FParts;
    // A picture export is being drawn, and whether it asked for the legend.
    bool FBMPPrinting = false;
    bool FBMPLegend = false;
};

/*
 * Prints the project report and exports pictures of the model. Print walks the parts switched on
 * in the print settings and starts a new page before each one but the first. It draws every chosen
 * model view through PrintModel, which zooms a scaler of its own over the canvas and has the
 * project draw itself with that drawer through DrawPrinting. PrintModel then adds the legend
 * blocks (contours, measurement texts, project meta information, scale bar), handed P in turn from
 * the area's top-right corner. ModelPicture, SaveModelPicture and ExportModelPicture make the same
 * drawing on an image, for a JPEG file with its scale file or for the clipboard. Failures surface
 * as exceptions or, on the export path, as warning boxes.
 */
#include "project/ProjectReport.h"

#include "project/ContourSection.h"
#include "project/Employees.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/L_Round.h"
#include "foundation/L_Strings.h"
#include "foundation/L_ValueScope.h"
#include "foundation/L_UserMessages.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "model/ConfigData.h"
#include "model/L_ElementAttributes.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementKinds.h"
#include "model/ProjectInfo.h"
#include "model/QIRData.h"
#include "print/L_PrintTableData.h"
#include "print/PrintJob.h"
#include "print/PrintTypes.h"
#include "print/forms/F_PrintToBMP.h"
#include "project/Backgrounds.h"
#include "project/Measurements.h"
#include "project/Sources.h"
#include "project/WorkArea.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

#include <QBuffer>
#include <QClipboard>
#include <QDate>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The width of a text in a font on paper, in centimetres, with a little to
// spare for the printer's own glyph widths.
double PaperTextWidthCm(const QFont& AFont, const QString& AText)
{
    // A 1x1 image at 100000 dots per metre, which is 1000 dots per centimetre, gives paper-like
    // font metrics. Dividing the advance by 1000 yields centimetres, and the factor 1.1 adds 10 %
    // spare, so an advance of 2500 dots becomes 2.75 cm.
    QImage Paper(1, 1, QImage::Format_Mono);
    Paper.setDotsPerMeterX(100000);
    Paper.setDotsPerMeterY(100000);
    return QFontMetricsF(AFont, &Paper).horizontalAdvance(AText) / 1000.0 * 1.1;
}

// The rectangle a picture is drawn in: the canvas's clip rectangle, or its
// window when it draws unclipped.
QRect CanvasArea(const QPainter& ACanvas)
{
    // toAlignedRect rounds the clip's floating bounds outward to whole pixels.
    return ACanvas.hasClipping() ? ACanvas.clipBoundingRect().toAlignedRect() : ACanvas.window();
}

// The last pixel column of an area that blocks reach.
int AreaRight(const QRect& AArea) { return AArea.left() + AArea.width() - 1; }

int Sign(int X) { return X > 0 ? 1 : X < 0 ? -1 : 0; }

// A block's background: filled white, framed black (a polygon through its
// four corners with a clear brush).
void DrawBlockFrame(QPainter& ACanvas, int ALeft, int ATop, int ARight, int ABottom)
{
    // The fill uses the normalised rectangle, so the corners may come in any order. The frame is
    // drawn after it with a pen of width 0, which Qt draws one device pixel wide whatever the
    // transform.
    ACanvas.setPen(Qt::NoPen);
    ACanvas.setBrush(Qt::white);
    ACanvas.drawRect(QRect(QPoint(std::min(ALeft, ARight), std::min(ATop, ABottom)),
                           QPoint(std::max(ALeft, ARight), std::max(ATop, ABottom))));
    ACanvas.setPen(QPen(Qt::black, 0));
    ACanvas.setBrush(Qt::NoBrush);
    ACanvas.drawPolygon(QPolygon({QPoint(ALeft, ATop), QPoint(ARight, ATop), QPoint(ARight, ABottom),
                                  QPoint(ALeft, ABottom)}));
}

// Text placed by its top edge (a picture) or by its baseline (a page).
void TextOut(QPainter& ACanvas, int X, int Y, const QString& AText, bool bTopEdge)
{
    // drawText places text by its baseline, so a top-edge position is moved down by the font's
    // ascent, measured on the canvas's own device.
    const int Baseline = bTopEdge ? Y + QFontMetrics(ACanvas.font(), ACanvas.device()).ascent() : Y;
    ACanvas.drawText(QPoint(X, Baseline), AText);
}

// The name and the value of a name=value line; a line without '=' is all
// name.
void SplitNameValue(const QString& ALine, QString& AName, QString& AValue)
{
    // Only the first '=' splits, so "a=b=c" gives the name "a" and the value "b=c".
    const qsizetype Eq = ALine.indexOf(QLatin1Char('='));
    AName = Eq < 0 ? ALine : ALine.left(Eq);
    AValue = Eq < 0 ? QString() : ALine.mid(Eq + 1);
}

TPrintFont ToPrintFont(TFontSettings& ASettings)
{
    TPrintFont Result;
    ASettings.SetFont(Result.Font, Result.Colour);
    return Result;
}

// A point-size font on a canvas: as it is on a picture, sized in the page's
// pixels on a printed page.
QFont CanvasFont(const QFont& AFont, bool bToBitmap, int ADpi)
{
    return bToBitmap ? AFont : DeviceFont(AFont, ADpi);
}

// Saves a painter's state for a scope and puts it back on every way out.
class TPainterStateScope {
public:
    explicit TPainterStateScope(QPainter& APainter) : FPainter(APainter) { FPainter.save(); }
    ~TPainterStateScope() { FPainter.restore(); }
    TPainterStateScope(const TPainterStateScope&) = delete;
    TPainterStateScope& operator=(const TPainterStateScope&) = delete;

private:
    QPainter& FPainter;
};

// The world that a view of the screen shows after zooming to AView: the
// screen scaler's own zoom (anchored at the top-left corner, aspect kept),
// done on a copy so that the screen view and its history stay as they are.
TRRect ZoomedWorld(const TViewScaler& AScreen, const TRRect& AView)
{
    // The copy starts from the screen's view, world, scale and origin, so its zoom acts exactly as
    // the screen's would. AView is turned into view pixels first because ZoomRect takes a view
    // rectangle, and the shown world is read back from the whole view.
    TViewScaler Copy(AScreen.View(), AScreen.World());
    Copy.SetScale(AScreen.Scale());
    Copy.SetOrigin(AScreen.Origin());
    Copy.ZoomRect(Copy.ScaleRectToView(AView));
    return Copy.ScaleRectToWorld(Copy.View());
}

}  // namespace

// --- TScaleBarSize ---------------------------------------------------------

TScaleBarSize TScaleBarSize::ForBlockWidth(double AWorldWidth)
{
    TScaleBarSize Result;
    // The bar is Count steps of one power of ten, sized from 80 % of the block's world width so
    // that the end labels keep room.
    const double L = 0.8 * AWorldWidth;
    // Written as "not at least" so that NaN draws no bar either.
    if (!(L >= 1) || !std::isfinite(L))
        return Result;
    // L is at least 1, so e is not negative and Unit is a whole power of ten.
    const int e = ClampToInt(std::log10(L));
    Result.Unit = RoundHalfEven(std::pow(10.0, e));
    Result.Count = ClampToInt(L / Result.Unit);
    // log10 may land a hair above the power of ten that L lies under.
    if (Result.Count < 1) {
        Result.Unit /= 10;
        Result.Count = ClampToInt(L / Result.Unit);
    }
    Result.Length = Result.Count * Result.Unit;
    Result.Visible = true;
    return Result;
}

QString TScaleBarSize::Label() const
{
    return FloatToStrDigits(RoundHalfEven(Length), 0) + QStringLiteral(" [m]");
}

// --- legend blocks ---------------------------------------------------------

void ModelLegend::DrawTextBlock(QPainter& ACanvas, const QRect& AArea, QPoint& P, const QStringList& ALines,
                                bool bToBitmap)
{
    // An empty list draws no frame and leaves P where it was.
    if (ALines.isEmpty())
        return;
    TPainterStateScope CanvasState(ACanvas);
    const QFontMetrics Metrics(ACanvas.font(), ACanvas.device());
    // r is the line pitch, 1.2 font heights, and the block is half a pitch taller than its lines:
    // a 10-pixel font gives r = 12, and three lines give a block 42 pixels high.
    const int r = RoundToInt(Metrics.height() * 1.2);
    const int Height = RoundToInt(r * (ALines.size() + 0.5));
    // sy is -1 for an area of positive height, so the block grows downward from P. A zero height
    // is treated the same way, and only a negative height turns it upward.
    int sy = Sign(AArea.top() - (AArea.top() + AArea.height()));
    if (sy == 0)
        sy = -1;
    const int Bottom = P.y() - sy * Height;
    // The frame reaches from P to the area's right edge, so a block is as wide as the space right
    // of P.
    DrawBlockFrame(ACanvas, P.x(), P.y(), AreaRight(AArea), Bottom);

    QStringList Names, Values;
    int Widest = 0;
    // A first pass splits every line and finds the widest name, so that all values start in one
    // column, one pitch to the right of it.
    for (const QString& Line : ALines) {
        QString Name, Value;
        SplitNameValue(Line, Name, Value);
        Widest = std::max(Widest, int(Metrics.horizontalAdvance(Name)));
        Names << Name;
        Values << Value;
    }
    const int NameX = P.x() + r / 3;
    const int ValueX = P.x() + Widest + r;
    ACanvas.setPen(Qt::black);
    for (int i = 0; i < Names.size(); ++i) {
        // On a picture, Y is each line's top edge, a third of a pitch into its slot. On a page, it
        // is the baseline at the slot's bottom.
        const int Y = bToBitmap ? P.y() + r * i + r / 3 : P.y() + r * (i + 1);
        TextOut(ACanvas, NameX, Y, Names[i], bToBitmap);
        TextOut(ACanvas, ValueX, Y, Values[i], bToBitmap);
    }
    // P moves to the block's far edge, so the next block starts right against it.
    P.setY(Bottom);
}

void ModelLegend::DrawScaleBar(QPainter& ACanvas, const QRect& AArea, const TViewScaler& AScaler, QPoint& P,
                               bool bToBitmap)
{
    TPainterStateScope CanvasState(ACanvas);
    const QFontMetrics Metrics(ACanvas.font(), ACanvas.device());
    const int h = Metrics.height();
    const int Left = P.x();
    const int Right = AreaRight(AArea);
    const int Top = P.y();
    // The block is 2.8 font heights tall and is framed even when no bar fits; P moves past it
    // either way.
    DrawBlockFrame(ACanvas, Left, Top, Right, Top + RoundToInt(h * 2.8));
    P.setY(Top + RoundToInt(h * 2.8));

    const int BlockPixels = Right - Left;
    // The bar is sized from the world distance that the block's pixel width covers, then turned
    // back into pixels and centred in the block.
    const TScaleBarSize Bar = TScaleBarSize::ForBlockWidth(AScaler.ScaleViewDistToWorld(BlockPixels));
    if (Bar.Visible) {
        const int BarPixels = RoundToInt(AScaler.ScaleWorldDistToView(Bar.Length));
        const int x0 = Left + (BlockPixels - BarPixels) / 2;
        const int y1 = Top + h / 2;
        const int y2 = y1 + RoundToInt(h * 0.8);
        const int Tick = RoundToInt(h * 0.1);
        ACanvas.setPen(QPen(Qt::black, 0));
        // Five segments, filled black and open in turn, starting with black. Each segment's ends
        // are rounded from the exact fifths, so the last one ends exactly at x0 + BarPixels.
        for (int k = 0; k < 5; ++k) {
            const int xa = x0 + RoundToInt(k * BarPixels / 5.0);
            const int xb = x0 + RoundToInt((k + 1) * BarPixels / 5.0);
            ACanvas.setBrush(k % 2 == 0 ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
            // QRect's corner points are inclusive, hence xb - 1 and y2 - 1.
            ACanvas.drawRect(QRect(QPoint(xa, y1), QPoint(xb - 1, y2 - 1)));
            ACanvas.drawLine(QPoint(xa, y1), QPoint(xa, y2));
        }
        const int xEnd = x0 + BarPixels;
        ACanvas.setBackgroundMode(Qt::OpaqueMode);
        ACanvas.setBackground(Qt::white);
        // A picture places the labels by their top edge right under the bar, and a page places
        // them by a baseline one font height lower.
        const int TextY = bToBitmap ? y2 : y2 + h;
        const std::pair<int, QString> Marks[] = {{x0, QStringLiteral("0")}, {xEnd, Bar.Label()}};
        // A tick and a centred label mark the bar's start with "0" and its end with the bar's
        // length.
        for (const auto& [x, Text] : Marks) {
            ACanvas.drawLine(QPoint(x, y2), QPoint(x, y2 + Tick));
            TextOut(ACanvas, x - Metrics.horizontalAdvance(Text) / 2, TextY, Text, bToBitmap);
        }
    }
}

// --- TProjectReport --------------------------------------------------------

QString TProjectReport::JpegFilter()
{
    return FileFilterBothCases(QStringLiteral("JPEG-filer"), {QStringLiteral("jpg")});
}

TProjectReport::TProjectReport(TReportParts AParts) : FParts(std::move(AParts)) {}

void TProjectReport::PrintHeaderFooter(TPrintJob* APrinter)
{
    // The parts must carry print settings; they are dereferenced without a check.
    TPrintSettings& Settings = *FParts.PrintSettings;
    THeaderFooter& HF = APrinter->HeaderFooter();
    // A project without header lines of its own has the program's, as the
    // print dialog shows them.
    const QStringList Left = Settings.Headers().Left().isEmpty() ? ConfigFile().HeaderLeft() : Settings.Headers().Left();
    const QStringList Right =
        Settings.Headers().Right().isEmpty() ? ConfigFile().HeaderRight() : Settings.Headers().Right();
    // Left and right lines are paired by index and joined by "$$". A missing left line gives an
    // empty left part, and a missing right line gives no "$$": two left lines and one right line
    // give "L1$$R1" and "L2".
    for (qsizetype i = 0; i < std::max(Left.size(), Right.size()); ++i) {
        QString Line = i < Left.size() ? Left[i] : QString();
        if (i < Right.size())
            Line += QStringLiteral("$$") + Right[i];
        HF.Header().append(Line);
    }
    HF.HeaderFont() = ToPrintFont(Settings.Headers().Font());
    HF.SetLogoFilename(ConfigFile().LogoFile());
    HF.SetSameFont(false);
    // The footer font is a fixed 10 pt Tahoma in black, whatever the settings say.
    TPrintFont Footer;
    Footer.Font = QFont(QStringLiteral("Tahoma"));
    Footer.Font.setPointSize(10);
    Footer.Colour = Qt::black;
    HF.FooterFont() = Footer;
    // The footer joins the program's name and version to today's date in Swedish format, again
    // with "$$".
    HF.Footer().append(ProgramName + QLatin1Char(' ') + GetVersionString(true, true, true) + QStringLiteral("$$") +
                       QLocale(QLocale::Swedish, QLocale::Sweden).toString(QDate::currentDate(), QStringLiteral("d MMM yyyy")));
    HF.SetHeaderLine(true);
    HF.SetFooterLine(true);
}

void TProjectReport::PrintProjectInfo(TPrintJob* APrinter)
{
    const TPrintFont Font = ToPrintFont(FParts.PrintSettings->ProjectInfo().Font());
    TProjectInfo& Info = FParts.Info();
    APrinter->SetFont(Font);
    // Every table uses the project-info font for header and body, has no grid and left-aligns all
    // columns. Widths are in centimetres, as the header widening below compares them with
    // PaperTextWidthCm.
    const auto NewTable = [&Font](TPrintTableData& T, const std::vector<double>& AWidths) {
        T.SetShowGrid(false);
        T.SetColumnWidth(AWidths);
        T.SetAlignment(std::vector<TPrintAlignment>(AWidths.size(), paLeft));
        T.SetHeaderFont(Font);
        T.SetBodyFont(Font);
    };

    // A line holding one space serves as the vertical gap between the tables.
    APrinter->WriteLn(QStringLiteral(" "));
    {
        TPrintTableData T;
        NewTable(T, {4, 12});
        T.AddRow({QStringLiteral("Projekt:"), FParts.Name});
        APrinter->PrintTable(T);
        APrinter->WriteLn(QStringLiteral(" "));
    }
    if (!Info.MetaInfo().isEmpty()) {
        TPrintTableData T;
        NewTable(T, {4, 6});
        for (const QString& Line : Info.MetaInfo()) {
            QString Name, Value;
            SplitNameValue(Line, Name, Value);
            T.AddRow({Name, Value});
        }
        APrinter->PrintTable(T);
        APrinter->WriteLn(QStringLiteral(" "));
    }
    // A missing work-area section or an empty list prints no work-area table.
    TWorkAreaList* Areas = FParts.WorkingArea != nullptr ? FParts.WorkingArea->AreaList() : nullptr;
    if (Areas != nullptr && Areas->Count() > 0) {
        TPrintTableData T;
        NewTable(T, {4, 5, 2, 2});
        T.SetAlignment({paLeft, paLeft, paRight, paRight});
        const QStringList Head{QString(), QString(), QStringLiteral("Höjd [m]"), QStringLiteral("Upptagande [-]")};
        T.AddHeaderRow(Head);
        // A column is widened to its header, so that no header is cut.
        for (int c = 0; c < Head.size(); ++c)
            T.SetColWidth(c, std::max(T.GetColWidth(c), PaperTextWidthCm(Font.Font, Head[c]) + 2 * T.CellPadHorz()));
        for (int i = 0; i < Areas->Count(); ++i) {
            TWorkAreaED* Area = Areas->GetWorkArea(i);
            const TWorkAreaAttr Attr = Area->GetAttrRec();
            // Only the first row names the group; the later rows leave that cell as a single
            // space.
            T.AddRow({i == 0 ? QStringLiteral("Arbetsstationer:") : QStringLiteral(" "), Area->ShortName(),
                      FloatToStrDigits(Attr.FHeight, -1), FloatToStrDigits(Attr.FAbsorption, -1)});
        }
        APrinter->PrintTable(T);
        APrinter->WriteLn(QStringLiteral(" "));
    }
    if (!Info.Memo().isEmpty()) {
        // The caption is the same font in bold, and the plain font is set back before the memo
        // lines.
        TPrintFont Bold = Font;
        Bold.Font.setBold(true);
        APrinter->SetFont(Bold);
        APrinter->WriteLn(QStringLiteral("Kommentarer:"));
        APrinter->SetFont(Font);
        for (const QString& Line : Info.Memo())
            APrinter->WriteLn(Line);
    }
}

const TViewScaler& TProjectReport::DrawingView() const
{
    // Every model print starts from the screen view's world and scale; without a view, printing
    // stops with an EPrintError.
    if (FParts.ViewScaler == nullptr)
        throw EPrintError(QStringLiteral("Modellen kan inte skrivas ut: det finns ingen ritvy."));
    return *FParts.ViewScaler;
}

TRRect TProjectReport::ScreenVisibleWorld() const
{
    const TViewScaler& Screen = DrawingView();
    return Screen.ScaleRectToWorld(Screen.View());
}

void TProjectReport::Print(TPrintJob* APrinter, bool bToFile)
{
    TPrintSettings& Settings = *FParts.PrintSettings;
    // The header and footer are set up once, before any part.
    PrintHeaderFooter(APrinter);
    bool Printed = false;
    // Each printed part after the first starts on a new page, while parts that are switched off or
    // missing take no page.
    const auto StartPart = [&] {
        if (Printed)
            APrinter->NewPage();
        Printed = true;
    };
    if (Settings.ProjectInfo().Print()) {
        StartPart();
        PrintProjectInfo(APrinter);
    }
    // A section that is missing is skipped even when switched on. The general print font is set
    // before each section prints itself.
    if (Settings.Measurements().Print() && FParts.Measurements != nullptr) {
        StartPart();
        APrinter->SetFont(ToPrintFont(Settings.Font()));
        FParts.Measurements->Print(APrinter);
    }
    if (Settings.Sources().Print() && FParts.Sources != nullptr) {
        StartPart();
        APrinter->SetFont(ToPrintFont(Settings.Font()));
        FParts.Sources->Print(APrinter);
    }
    if (Settings.Model().Print()) {
        // Each view is drawn from a zoom of its own; the screen view is
        // never changed.
        // No view chosen stands for the current view.
        const QStringList Views = Settings.Model().Views().isEmpty() ? QStringList{TPrintModel::CurrentViewEntry()}
                                                                      : Settings.Model().Views();
        int Done = 0;
        for (const QString& ViewName : Views) {
            StartPart();
            // Each view starts from what the screen shows. A name found among the saved views
            // replaces that with the world that zooming the screen to the view's rectangle would
            // show, and an unfound name prints the screen's world.
            TRRect Visible = ScreenVisibleWorld();
            int Index = -1;
            if (Settings.Views().FindByName(ViewName, Index))
                Visible = ZoomedWorld(DrawingView(), Settings.Views()[Index]->Rect());
            PrintModelView(APrinter, bToFile, Visible);
            // After each view, the callback receives the number of views done so far and the
            // total.
            if (OnModelPicture)
                OnModelPicture(++Done, int(Views.size()));
        }
    }
    if (Settings.NoiseDose().Print() && FParts.Employees != nullptr) {
        StartPart();
        FParts.Employees->Print(APrinter);
    }
}

void TProjectReport::PrintModelView(TPrintJob* APrinter, bool bToFile, const TRRect& AVisibleWorld)
{
    int Width = 0, Height = 0;
    // StartGraphics gives the canvas and fills Width and Height with the size of its area.
    QPainter* Canvas = APrinter->StartGraphics(0, 0, paCenter, Width, Height);
    // The local guard ends the graphics block on every way out, including the early returns and
    // exceptions.
    struct TEndGraphics {
        TPrintJob* Job;
        ~TEndGraphics() { Job->EndGraphics(); }
    } EndGraphics{APrinter};
    double Scale = 0;
    TRRect Rect;
    if (!bToFile) {
        // Printed straight to the printer, the model is drawn on the page's canvas at the
        // printer's vertical DPI.
        PrintModel(Canvas, false, Scale, Rect, AVisibleWorld, APrinter->DpiY());
        return;
    }
    // A print to file draws into a picture instead; an area of no size draws nothing.
    if (Width <= 0 || Height <= 0)
        return;
    // The picture is FileModelWidth wide and keeps the area's aspect: an area of 1600 x 1200 and a
    // width of 2000 give 2000 x 1500 pixels.
    const double PictureHeight = std::round(double(FileModelWidth) * Height / Width);
    QImage Picture;
    // A picture less than one pixel high or too large stays null and stops the print with a
    // lack-of-memory message.
    if (PictureHeight >= 1 && PictureHeight * FileModelWidth < TfrmExportToBMP::MaxPixels)
        Picture = QImage(FileModelWidth, int(PictureHeight), QImage::Format_RGB32);
    if (Picture.isNull())
        throw EPrintError(QStringLiteral("Bilden av modellen (%1 x %2 bildpunkter) kunde inte skapas: inte tillräckligt med minne.")
                              .arg(FileModelWidth)
                              .arg(PictureHeight, 0, 'f', 0));
    Picture.fill(Qt::white);
    {
        // The painter is scoped so that it ends before the picture is copied. DPI 0 makes
        // PrintModel take the picture's own DPI.
        QPainter PicturePainter(&Picture);
        PrintModel(&PicturePainter, true, Scale, Rect, AVisibleWorld, 0);
    }
    // The picture is scaled to fill the whole graphics area.
    Canvas->drawImage(QRect(0, 0, Width, Height), Picture);
}

void TProjectReport::PrintModel(QPainter* ACanvas, bool bToBitmap, double& PrintScale, TRRect& PrintRect, int ADpi)
{
    // The shorter overload prints what the screen currently shows.
    PrintModel(ACanvas, bToBitmap, PrintScale, PrintRect, ScreenVisibleWorld(), ADpi);
}

void TProjectReport::PrintModel(QPainter* ACanvas, bool bToBitmap, double& PrintScale, TRRect& PrintRect,
                                const TRRect& AVisibleWorld, int ADpi)
{
    // Without a given DPI, the device's logical vertical DPI is used, or 96 without one.
    if (ADpi <= 0)
        ADpi = ACanvas->device() != nullptr && ACanvas->device()->logicalDpiY() > 0 ? ACanvas->device()->logicalDpiY()
                                                                                    : 96;
    const TViewScaler& Screen = DrawingView();
    const QRect Area = CanvasArea(*ACanvas);
    // The scaler maps the canvas area onto the screen's world and is zoomed to the visible world
    // below.
    TViewScaler Scaler(QRect(Area.topLeft(), QPoint(Area.left() + Area.width(), Area.top() + Area.height())),
                       Screen.World());
    TViewDrawer Drawer(ACanvas, &Scaler);
    // An area 3000 pixels wide under a 1000-pixel screen view gives a unit of 3, so lines and
    // symbols keep their screen proportions.
    const int ScreenWidth = Screen.View().right() - Screen.View().left();
    // At least one unit: a picture narrower than the screen view still draws
    // its symbols and lines.
    Drawer.SetOneUnit(std::max(1, ScreenWidth > 0 ? RoundToInt(double(Area.width()) / ScreenWidth) : 1));
    // Pictures switch the drawer into printing themselves, while pages get the print job's own
    // preparation.
    if (bToBitmap)
        Drawer.SetPrinting(true);
    else
        TPrintJob::PrepareDrawer(Drawer);

    // The zoom can show more than the visible world in one direction, so PrintScale and PrintRect
    // report the scale and world actually shown; the picture's scale file is written from them.
    Scaler.ZoomRect(Scaler.ScaleRectToView(AVisibleWorld));
    PrintScale = Scaler.Scale();
    PrintRect = Scaler.ScaleRectToWorld(Scaler.View());

    // The canvas state, including the 6 pt font, is restored when PrintModel returns.
    TPainterStateScope CanvasState(*ACanvas);
    QFont Small = ACanvas->font();
    Small.setPointSize(6);
    ACanvas->setFont(CanvasFont(Small, bToBitmap, ADpi));
    {
        // PrinterDrawer points at this drawer only for the DrawPrinting call and is put back
        // afterwards, also when that call throws. A false answer means another pass is running and
        // nothing was drawn.
        TValueScope<TViewDrawer*> DrawerScope(PrinterDrawer, &Drawer);
        if (FParts.DrawPrinting && !FParts.DrawPrinting())
            throw EPrintError(QStringLiteral("Modellen kan inte skrivas ut medan den ritas."));
    }

    ACanvas->setPen(QPen(Qt::black, 1, Qt::SolidLine));
    ACanvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A page gets vertical lines on the area's left and right edges; a picture gets none.
    if (!bToBitmap) {
        const int Bottom = Area.top() + Area.height() - 1;
        ACanvas->drawLine(QPoint(Area.left(), Area.top()), QPoint(Area.left(), Bottom));
        ACanvas->drawLine(QPoint(AreaRight(Area), Area.top()), QPoint(AreaRight(Area), Bottom));
    }
    // While ModelPicture runs, its own legend choice overrides the print settings.
    const bool Legend = FBMPPrinting ? FBMPLegend : FParts.PrintSettings->Model().ContourLegend();
    if (Legend)
        DrawLegend(*ACanvas, Area, Scaler, bToBitmap, ADpi);
}

void TProjectReport::DrawLegend(QPainter& ACanvas, const QRect& AArea, TViewScaler& AScaler, bool bToBitmap,
                                int ADpi)
{
    // d is a tenth of the view's larger side, and on a picture it sizes the fonts in pixels: a
    // 1440 x 900 view gives d = 144, 18-pixel legend text and 12-pixel scale-bar text.
    const int d = std::max(AScaler.View().right() - AScaler.View().left(),
                           std::abs(AScaler.View().bottom() - AScaler.View().top())) /
                  10;
    const auto SetPixelHeight = [&ACanvas](int APixels) {
        QFont F(QStringLiteral("Arial"));
        // The size is at least one pixel, so a tiny picture still gets a valid font.
        F.setPixelSize(std::max(1, APixels));
        ACanvas.setFont(F);
        ACanvas.setPen(Qt::black);
    };
    if (bToBitmap) {
        SetPixelHeight(d * 9 / 72);
    } else {
        const TPrintFont Font = ToPrintFont(FParts.PrintSettings->Model().LegendFont());
        ACanvas.setFont(DeviceFont(Font.Font, ADpi));
        ACanvas.setPen(Font.Colour);
    }

    TViewDrawer Drawer(&ACanvas, &AScaler);
    // P starts at the area's top-right corner and is handed to each legend block in turn.
    QPoint P(AreaRight(AArea), AArea.top());
    if (FParts.Contours != nullptr)
        FParts.Contours->DrawLegend(Drawer, P, bToBitmap);
    // Contour and measurement texts share one block, and the project's meta information gets a
    // second block after it.
    QStringList Texts;
    if (FParts.Contours != nullptr)
        FParts.Contours->GetPrintLegendTexts(Texts);
    if (FParts.Measurements != nullptr)
        Texts += FParts.Measurements->GetLegendTexts();
    ModelLegend::DrawTextBlock(ACanvas, AArea, P, Texts, bToBitmap);
    // Info is a callback in the parts, and an unset one skips the meta-information block.
    if (FParts.Info)
        ModelLegend::DrawTextBlock(ACanvas, AArea, P, FParts.Info().MetaInfo(), bToBitmap);

    // The scale bar gets a smaller font: 6/72 of d on a picture, 6 pt on a page.
    if (bToBitmap) {
        SetPixelHeight(d * 6 / 72);
    } else {
        QFont F = ACanvas.font();
        F.setPointSize(6);
        ACanvas.setFont(DeviceFont(F, ADpi));
    }
    ModelLegend::DrawScaleBar(ACanvas, AArea, AScaler, P, bToBitmap);
}

QImage TProjectReport::ModelPicture(int AWidth, int AHeight, bool bLegend, double& PrintScale, TRRect& PrintRect)
{
    QImage Picture;
    // The pixel count is computed in double so that a huge size cannot overflow int. A size that
    // is not positive or reaches MaxPixels leaves the image null, which ExportModelPicture reports
    // as lack of memory.
    if (AWidth > 0 && AHeight > 0 && double(AWidth) * AHeight < TfrmExportToBMP::MaxPixels)
        Picture = QImage(AWidth, AHeight, QImage::Format_RGB32);
    if (Picture.isNull())
        return Picture;
    Picture.fill(Qt::white);
    // Both scopes hold only while this picture is drawn, so a later page print uses the settings'
    // legend choice again.
    TValueScope<bool> Printing(FBMPPrinting, true);
    TValueScope<bool> Legend(FBMPLegend, bLegend);
    QPainter Painter(&Picture);
    PrintModel(&Painter, true, PrintScale, PrintRect);
    // The painter is ended before the image is returned, so all drawing is in it.
    Painter.end();
    return Picture;
}

void TProjectReport::SaveModelPicture(const QImage& APicture, const QString& AFileName, double PrintScale,
                                      const TRRect& PrintRect)
{
    // The JPEG is encoded into memory first, so an encoding failure throws before the file is even
    // opened.
    QByteArray Bytes;
    {
        QBuffer Buffer(&Bytes);
        Buffer.open(QIODevice::WriteOnly);
        QImageWriter Writer(&Buffer, "jpeg");
        if (!Writer.write(APicture))
            throw EWriteError(QStringLiteral("%1 kunde inte skrivas: %2").arg(AFileName, Writer.errorString()));
    }
    {
        // Commit is reached only after every byte was written without error; a throw before it
        // skips it.
        TAtomicFileStream File(AFileName, false);
        if (File.write(Bytes) != Bytes.size() || File.error() != QFileDevice::NoError)
            throw EWriteError(QStringLiteral("%1 kunde inte skrivas: %2").arg(AFileName, File.errorString()));
        File.Commit();
    }
    // Without a loaded background, no scale file is written.
    if (FParts.Backgrounds == nullptr || !FParts.Backgrounds->BGLoaded())
        return;
    const QString ScaleFile = FParts.Backgrounds->ScaleFileName();
    // The scale file gets the lower-left world corner and the scale that PrintModel reported for
    // this very picture.
    TImageScaleFile Isf;
    Isf.SetOrigin(PrintRect.LowerLeft());
    Isf.SetScale(PrintScale);
    if (!Isf.SaveToFile(ScaleFile))
        throw EWriteError(QStringLiteral("%1 kunde inte skrivas: filen där är ingen bildskalefil och kan inte läsas.")
                              .arg(ScaleFile));
}

bool TProjectReport::ExportModelPicture(int AWidth, int AHeight, bool bLegend, TPictureTarget ATarget)
{
    double Scale = 0;
    TRRect Rect;
    QImage Picture;
    // A drawing error becomes a warning box and a false return, with nothing saved or copied.
    try {
        Picture = ModelPicture(AWidth, AHeight, bLegend, Scale, Rect);
    } catch (const Exception& E) {
        TellUser(TBoxIcon::Warning, QString(), E.Message());
        return false;
    }
    if (Picture.isNull()) {
        TellUser(TBoxIcon::Warning, QString(),
                 QStringLiteral("En bild på %1 x %2 bildpunkter kan inte skapas: inte tillräckligt med minne.")
                     .arg(AWidth)
                     .arg(AHeight));
        return false;
    }
    // For a JPEG target, the user picks the file, and after a successful save the clipboard is not
    // touched.
    if (ATarget == TPictureTarget::JpegFile) {
        QString FileName = ChooseSaveFile(QString(), QString(), JpegFilter());
        if (!FileName.isEmpty()) {
            // A chosen name without an extension gets ".jpg".
            if (QFileInfo(FileName).suffix().isEmpty())
                FileName += QStringLiteral(".jpg");
            try {
                SaveModelPicture(Picture, FileName, Scale, Rect);
            } catch (const Exception& E) {
                TellUser(TBoxIcon::Warning, QString(), E.Message());
                return false;
            }
            return true;
        }
    }
    // The clipboard's own failures are not the user's concern.
    if (QClipboard* Clipboard = QGuiApplication::clipboard())
        Clipboard->setImage(Picture);
    return true;
}

void TProjectReport::PrintModelToBMP()
{
    // Without a drawing view, no dialog opens.
    if (FParts.ViewScaler == nullptr)
        return;
    const TViewScaler& Screen = *FParts.ViewScaler;
    TfrmExportToBMP Dialog;
    // The dialog starts from the screen view's size in pixels.
    const TExportOption Answer = Dialog.Execute(Screen.View().right() - Screen.View().left(),
                                                std::abs(Screen.View().bottom() - Screen.View().top()));
    if (Answer == eoNone)
        return;
    // eoToBMP saves a JPEG file, and any other answer copies the picture to the clipboard.
    ExportModelPicture(Dialog.PixelsX(), Dialog.PixelsY(), Dialog.WithLegend(),
                       Answer == eoToBMP ? TPictureTarget::JpegFile : TPictureTarget::Clipboard);
}

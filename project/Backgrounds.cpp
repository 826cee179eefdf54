/*
 * Implements the background section and its image scale file. The section owns a CAD drawing part,
 * a picture part and the user's lines and texts, and passes each of them the project-folder
 * resolver. Loading a file builds fresh parts and swaps them in only after the file loads, then
 * gives the side form the new parts through SetData. The form reports back through
 * DoBackgroundAction, which may start shape input in the view; the finished shape comes back to
 * InsertElement. The stream holds the CAD settings, the picture settings, the display bytes and
 * the elements, in that order, and reading stops at the first record that fails.
 */
#include "project/Backgrounds.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/L_UserMessages.h"
#include "foundation/L_Strings.h"
#include "geometry/L_GeoInfo.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "project/BG_Image.h"
#include "project/CADWrapper.h"
#include "project/DrawingElements.h"
#include "view/forms/F_Viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString ScaleFileHeader = QStringLiteral("ImageScaleFile001");

// A function-local static, so the factory exists on its first use whatever the order of static
// initialisation; it stays empty until SetBackgroundFormFactory replaces it.
TBackgroundFormFactory& FormFactory()
{
    static TBackgroundFormFactory Factory;
    return Factory;
}

}  // namespace

QString TImageScaleFile::FileNameFor(const QString& AFilename)
{
    QFileInfo Info(AFilename);
    const QString Suffix = Info.suffix();
    QString Base = AFilename;
    // Only the last suffix is replaced: "C:/plans/plan.jpg" gives "C:/plans/plan.isf" and "plan"
    // gives "plan.isf". A name that is only a dot and its suffix, such as ".jpg", is kept whole
    // and gives ".jpg.isf".
    if (!Suffix.isEmpty() && !Info.fileName().startsWith(QLatin1Char('.') + Suffix))
        Base.chop(Suffix.size() + 1);
    return Base + QStringLiteral(".isf");
}

bool TImageScaleFile::LoadFromFile(const QString& AFilename)
{
    QFileInfo Info(AFilename);
    if (!Info.isFile() || Info.size() > MaxFileSize)
        return false;
    QFile File(AFilename);
    if (!File.open(QIODevice::ReadOnly))
        return false;
    // One byte more than the limit is read, so a file that grew after the size check still fails
    // the size test below.
    const QByteArray Bytes = File.read(MaxFileSize + 1);
    if (File.error() != QFileDevice::NoError || Bytes.size() > MaxFileSize)
        return false;

    QStringList Lines = QString::fromUtf8(Bytes).split(QLatin1Char('\n'));
    // Splitting text that ends in "\n" leaves an empty last element, which would otherwise count
    // as a fourth line.
    if (!Lines.isEmpty() && Lines.last().isEmpty())
        Lines.removeLast();  // the end of the last line
    for (QString& Line : Lines)
        if (Line.endsWith(QLatin1Char('\r')))
            Line.chop(1);
    // Fewer than four lines, or another header, still returns true but leaves the fields as they
    // were.
    if (Lines.size() > 3 && Lines[0].trimmed().compare(ScaleFileHeader, Qt::CaseInsensitive) == 0) {
        FOrigin.x = StrToFloatSep(Lines[1], QLatin1Char('.'), 0.0);
        FOrigin.y = StrToFloatSep(Lines[2], QLatin1Char('.'), 0.0);
        FScale = StrToFloatSep(Lines[3], QLatin1Char('.'), 1.0);
    }
    return true;
}

bool TImageScaleFile::SaveToFile(const QString& AFilename) const
{
    // An existing name that is not a file, is larger than MaxFileSize or cannot be opened returns
    // false before anything is written.
    if (QFileInfo::exists(AFilename)) {
        TImageScaleFile Existing;
        if (!Existing.LoadFromFile(AFilename))
            return false;
    }
    // Written with "." as the separator, the same separator LoadFromFile reads with.
    const QString Text = ScaleFileHeader + QLatin1Char('\n') + FloatToStrSep(FOrigin.x, QLatin1Char('.'), 18) +
                         QLatin1Char('\n') + FloatToStrSep(FOrigin.y, QLatin1Char('.'), 18) + QLatin1Char('\n') +
                         FloatToStrSep(FScale, QLatin1Char('.'), 18) + QLatin1Char('\n');
    TAtomicFileStream File(AFilename, false);
    File.write(Text.toUtf8());
    // The exception is raised before Commit, so Commit is reached only after a write without
    // error.
    if (File.error() != QFileDevice::NoError)
        throw EWriteError(QStringLiteral("%1 kunde inte skrivas: %2").arg(AFilename, File.errorString()));
    File.Commit();
    return true;
}

void SetBackgroundFormFactory(TBackgroundFormFactory AFactory)
{
    FormFactory() = std::move(AFactory);
}

TBackgrounds::TBackgrounds()
    : FCADFile(std::make_unique<TCADWrapper>()),
      FIMGFile(std::make_unique<TBackgroundIMAGE>()),
      FDrawingElements(std::make_unique<TDrawingElements>())
{
}

void TBackgrounds::SetProjectFolder(TProjectFolderResolver AResolver)
{
    FProjectFolder = std::move(AResolver);
    FCADFile->SetProjectFolder(FProjectFolder);
    FIMGFile->SetProjectFolder(FProjectFolder);
}

TBackgrounds::~TBackgrounds()
{
    // The form refers to the parts: it goes first.
    FForm.reset();
}

void TBackgrounds::SetActive(bool Value)
{
    TProjectSection::SetActive(Value);
    if (FForm)
        FForm->UpdateControlStates();
}

void TBackgrounds::Initialize(QWidget* DockSite)
{
    TProjectSection::Initialize(DockSite);
    // The old form goes before a new one is made, so calling Initialize again replaces the form
    // rather than adding a second one.
    FForm.reset();
    TViewScaler* Scaler = ViewForm ? ViewForm->Scaler() : nullptr;
    FDrawingElements->Initialize(Scaler);
    // With no factory installed the section runs without a side form, and the display switches
    // live only in its own fields.
    if (!FormFactory())
        return;
    FForm = FormFactory()(DockSite);
    if (!FForm)
        return;
    // The callbacks capture this; the destructor resets the form first, so the callbacks cannot
    // outlive the section.
    FForm->Initialize([this](TBGActionType A) { DoBackgroundAction(A); },
                      [this](const QString& AFile) { return LoadBackgroundFile(AFile); }, Scaler);
    FForm->SetData(FCADFile.get(), FIMGFile.get(), FDrawingElements.get(), FDisplayBG, FDisplayDE);
}

bool TBackgrounds::BGLoaded() const
{
    return FCADFile->IsOpen() || FIMGFile->Loaded();
}

QString TBackgrounds::BGFilename() const
{
    if (FCADFile->IsOpen())
        return FCADFile->Filename();
    if (FIMGFile->Loaded())
        return FIMGFile->Filename();
    return QString();
}

QString TBackgrounds::ScaleFileName() const
{
    QString File;
    if (FCADFile->IsOpen())
        File = FCADFile->Filename();
    else if (FIMGFile->Loaded())
        File = FIMGFile->FilePath();
    if (File.isEmpty())
        return QString();
    // The picture's FilePath is used rather than its Filename, so the scale file sits beside the
    // file that was actually opened.
    return TImageScaleFile::FileNameFor(QFileInfo(File).absoluteFilePath());
}

void TBackgrounds::SetDisplayBG(bool Value)
{
    FDisplayBG = Value;
    if (FForm)
        FForm->SetDisplayBG(Value);
}

void TBackgrounds::SetDisplayDE(bool Value)
{
    FDisplayDE = Value;
    if (FForm)
        FForm->SetDisplayDE(Value);
}

void TBackgrounds::SetAllowDisplay(bool Value)
{
    FAllowDisplay = Value;
    InvalidateView();
}

void TBackgrounds::InvalidateView()
{
    if (ViewForm)
        ViewForm->Invalidate();
}

void TBackgrounds::DrawBeforeContours(bool bPrinting)
{
    // The picture is drawn only here, before the contours. Draw shows the CAD drawing only while
    // no picture is loaded, so the two are never shown together.
    if (!FAllowDisplay || !FDisplayBG || !FIMGFile->Loaded())
        return;
    TViewDrawer* Drawer = bPrinting ? PrinterDrawer : ScreenDrawer;
    if (Drawer)
        FIMGFile->Draw(Drawer, bPrinting);
}

void TBackgrounds::Draw(TViewDrawer* ADrawer)
{
    if (!FAllowDisplay || ADrawer == nullptr)
        return;
    if (FDisplayBG && !FIMGFile->Loaded() && FCADFile->IsOpen())
        FCADFile->Draw(ADrawer, Printing());
    if (FDisplayDE)
        FDrawingElements->Draw(ADrawer, Printing());
}

void TBackgrounds::InterruptDrawing()
{
    FCADFile->InterruptDrawing();
}

bool TBackgrounds::GetBounds(TRRect& Bounds) const
{
    if (FIMGFile->Loaded()) {
        Bounds = FIMGFile->ScaledRect();
        return true;
    }
    if (FCADFile->IsOpen()) {
        Bounds = FCADFile->GetExtents();
        return true;
    }
    return false;
}

bool TBackgrounds::GetSnapPoint(const TRPoint& APoint, TRPoint& SnapPoint)
{
    if (ViewForm == nullptr || ViewForm->Scaler() == nullptr) {
        SnapPoint = APoint;
        return false;
    }
    return FCADFile->GetSnapPoint(APoint, *ViewForm->Scaler(), SnapPoint);
}

bool TBackgrounds::LoadBackgroundFile(const QString& AFile)
{
    // The new picture takes over the current scale and progress handler. The old parts stay in
    // place until a load succeeds.
    auto Picture = std::make_unique<TBackgroundIMAGE>();
    Picture->SetProjectFolder(FProjectFolder);
    Picture->SetScale(FIMGFile->Scale());
    Picture->OnProgress = FIMGFile->OnProgress;
    if (Picture->Load(AFile)) {
        // A picture replaces a drawing: the CAD part drops its file.
        FCADFile->ForgetFile();
        FIMGFile = std::move(Picture);
    } else {
        auto Drawing = std::make_unique<TCADWrapper>();
        Drawing->SetProjectFolder(FProjectFolder);
        Drawing->OnProgress = FCADFile->OnProgress;
        if (!Drawing->OpenFile(AFile)) {
            // The parts give their own message for a file of their kinds that
            // cannot be read; a cancelled PDF page choice gives none.
            const QString Ext = QFileInfo(AFile).suffix().toLower();
            // These are the extensions whose parts report their own read errors. A missing file
            // gets the "not found" message; an existing file of any other extension gets the
            // generic message.
            static const QStringList Told = {QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                             QStringLiteral("png"), QStringLiteral("pdf"), QStringLiteral("wmf"),
                                             QStringLiteral("dxf"), QStringLiteral("dwg")};
            if (!QFileInfo(AFile).isFile())
                TellUser(TBoxIcon::Warning, ProgramTitle,
                         QStringLiteral("Bakgrundsfilen \"%1\" hittas inte.").arg(AFile));
            else if (!Told.contains(Ext))
                TellUser(TBoxIcon::Warning, ProgramTitle,
                         QStringLiteral("Bakgrundsfilen \"%1\" kan inte läsas: den är varken en bild, "
                                        "ett PDF-dokument eller en DXF-ritning.")
                             .arg(AFile));
            return false;
        }
        FCADFile = std::move(Drawing);
        // The picture names the drawing now (its load of the drawing's file
        // took the name and loaded nothing): a project saved then keeps no
        // earlier picture, which would be shown over the drawing when it is
        // opened again.
        FIMGFile = std::move(Picture);
    }
    if (FForm)
        FForm->SetData(FCADFile.get(), FIMGFile.get(), FDrawingElements.get(), FDisplayBG, FDisplayDE);
    return true;
}

void TBackgrounds::DoBackgroundAction(TBGActionType AAction)
{
    if (FForm) {
        FDisplayBG = FForm->DisplayBG();
        FDisplayDE = FForm->DisplayDE();
    }
    if (AAction == batDisplayChanged) {
        // The view may draw only while at least one of the two switches is on.
        FAllowDisplay = FDisplayBG || FDisplayDE;
        GetObserver().ExecuteUpdateStatus();
    }
    InvalidateView();
    // A new file or a new scale changes the extents, so the view zooms to them.
    if (AAction == batSelectFile || AAction == batScaleChanged)
        GetObserver().ExecuteZoomExtents();
    // The action is stored before the ViewForm check, so InsertElement always acts on the latest
    // action.
    FinputAction = AAction;
    if (ViewForm == nullptr)
        return;
    TGeoShape Shape;
    switch (AAction) {
    case batInputLabel: Shape = gsPoint; break;
    case batInputLine: Shape = gsPolyline; break;
    case batCalibrate: Shape = gsLine; break;
    // Any other action starts no shape input in the view.
    default: return;
    }
    ViewForm->StartInputItem(Shape);
    ViewForm->SetOnInsertElement([this](TGeometry* G) { InsertElement(G); });
}

void TBackgrounds::InsertElement(TGeometry* AGeo)
{
    if (AGeo == nullptr)
        return;
    bool Added = false;
    switch (FinputAction) {
    case batInputLabel: Added = FDrawingElements->AddLabel(*AGeo); break;
    // After a line is added, the view goes back to waiting for a selection; label input stays
    // active for the next point.
    case batInputLine:
        Added = FDrawingElements->AddLine(*AGeo);
        if (ViewForm)
            ViewForm->SetInputState(stWaitSelect);
        break;
    // Calibration leaves Added false, so the form update and redraw below are skipped here; only
    // CalibrateTo handles the line.
    case batCalibrate:
        if (FForm)
            FForm->CalibrateTo(*AGeo);
        break;
    default: break;
    }
    if (Added) {
        if (FForm)
            FForm->UpdateForm();
        InvalidateView();
    }
}

// The order must match ReadFromStream: CAD settings, picture settings, the two display bytes, then
// the elements.
void TBackgrounds::SaveToStream(QIODevice* AStream)
{
    FCADFile->SaveSettingsToStream(AStream);
    FIMGFile->WriteSettingsToStream(AStream);
    TBinaryStreamer BS(AStream);
    BS.SetStreamBoolean(FDisplayBG);
    BS.SetStreamBoolean(FDisplayDE);
    FDrawingElements->SaveToStream(AStream);
}

bool TBackgrounds::ReadFromStream(QIODevice* AStream)
{
    FReadError.clear();
    bool Result = true;
    if (!FCADFile->ReadSettingsFromStream(AStream)) {
        FReadError = FCADFile->ErrorMessage();
        Result = false;
    } else if (!FIMGFile->ReadSettingsFromStream(AStream)) {
        FReadError = FIMGFile->ErrorMessage();
        Result = false;
    } else if (ProjectFileVersion >= DisplayBytesVersion) {
        TBinaryStreamer BS(AStream);
        const bool bDisplayBG = BS.GetStreamBoolean();
        const bool bDisplayDE = BS.GetStreamBoolean();
        // On a failed read neither switch is applied, and the elements are not read.
        if (BS.ErrorEncountered()) {
            FReadError = QStringLiteral("BACKGROUND - läsfel: visningsväljarna saknas");
            Result = false;
        } else {
            FDisplayBG = bDisplayBG;
            FDisplayDE = bDisplayDE;
            if (FForm) {
                FForm->SetDisplayBG(FDisplayBG);
                FForm->SetDisplayDE(FDisplayDE);
            }
            if (!FDrawingElements->ReadFromStream(AStream)) {
                FReadError = FDrawingElements->ErrorMessage();
                Result = false;
            }
        }
    }
    // The form is refreshed on failure too, because the records read before the failure are kept.
    if (FForm)
        FForm->UpdateForm();
    return Result;
}

/*
 * Shows a DXF drawing as a background of the view and keeps its settings. OpenFile reads a
 * TCADDrawing on a worker thread while the main thread keeps painting and reports progress, then
 * wraps each of its layers in a TLayerInfo that passes visibility changes to the drawing and calls
 * LayerModified. A drawing whose larger side exceeds LargeDrawingExtent gets FScale 1000, else 1,
 * and world coordinates are drawing units divided by FScale for drawing, extents and snapping. The
 * CAD_SET record stores the file, options, layer visibilities and scale; reading it reopens the
 * file and applies the stored visibilities.
 */
#include "project/CADWrapper.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/L_UserMessages.h"
#include "model/QIRGlobalVar.h"
#include "project/BackgroundFiles.h"
#include "project/CADDrawing.h"
#include "project/DxfText.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

// FVisible starts as the drawing's own visibility, so a layer the file switches off starts false.
TLayerInfo::TLayerInfo(TCADDrawing* ADrawing, int ALayer, TOnLayerModifiedProc AOnModified)
    : FDrawing(ADrawing), FLayer(ALayer), FVisible(ADrawing->LayerVisible(ALayer)), FOnModified(std::move(AOnModified))
{
}

void TLayerInfo::SetVisible(bool Value)
{
    // The callback runs only on a real change and before the drawing's layer changes, so it still
    // sees the old visibility.
    if (Value != FVisible && FOnModified)
        FOnModified();
    FDrawing->SetLayerVisible(FLayer, Value);
    FVisible = Value;
}

QString TLayerInfo::Name() const
{
    return FDrawing->LayerName(FLayer);
}

TCADWrapper::TCADWrapper() = default;

TCADWrapper::~TCADWrapper()
{
    CloseFile();
}

void TCADWrapper::ShowMessage(const QString& AText) const
{
    TellUser(TBoxIcon::Warning, ProgramTitle, AText);
}

// Keeps FStoredFile, FStoredLayers and the display options; only ForgetFile drops the stored
// record too.
void TCADWrapper::CloseFile()
{
    if (!FOpen)
        return;
    FOpen = false;
    FLayers.clear();
    FDrawing.reset();
    FFilename.clear();
}

void TCADWrapper::ForgetFile()
{
    CloseFile();
    // Once this is cleared, SaveSettingsToStream writes an empty file name and no layers while
    // closed.
    FStoredFile.clear();
    FStoredLayers.clear();
    FLoadFailure.clear();
    FNotFound = false;
}

bool TCADWrapper::OpenFile(const QString& AFile)
{
    CloseFile();
    FNotFound = false;
    FLoadFailure.clear();
    // Compared in lower case, so "Plan.DXF" passes the check.
    const QString Suffix = QFileInfo(BackgroundFileNamePart(AFile)).suffix().toLower();
    if (Suffix != QLatin1String("dxf") && Suffix != QLatin1String("dwg")) {
        FLoadFailure = QStringLiteral("kan inte läsas: den är ingen DXF-ritning");
        return false;
    }
    // A DWG is told to the user here; any other suffix only sets FLoadFailure.
    if (Suffix == QLatin1String("dwg")) {
        FLoadFailure = QStringLiteral("DWG-ritningar kan inte visas");
        ShowMessage(QStringLiteral("Ritningen \"%1\" är en DWG-fil.\n"
                                   "DWG-ritningar kan inte visas; konvertera ritningen till DXF")
                        .arg(AFile));
        return false;
    }
    const QString Project = FProjectFolder ? FProjectFolder() : QString();
    const QString Found = FindBackgroundFile(AFile, Project, BackgroundFallbackFolders(Project, true));
    // No message here: ReadSettingsFromStream reports a missing file through FNotFound.
    if (Found.isEmpty()) {
        FNotFound = true;
        FLoadFailure = QStringLiteral("hittades inte");
        return false;
    }

    // Read into a local and moved into FDrawing only on success, so a failed read leaves the
    // wrapper closed.
    auto Drawing = std::make_unique<TCADDrawing>();
    QString Cause;
    bool bRead = false;
    // Atomic because the worker writes it while the timer reads it on this thread.
    std::atomic<int> Progress{0};
    const auto Load = [&] {
        // Nothing may leave the worker: a failure (say, memory for a huge
        // drawing) is told as the drawing's cause.
        try {
            bRead = Drawing->LoadFromFile(Found, Cause, [&Progress](int P) { Progress.store(P); });
            // The snap index is built with the drawing, not at the first
            // snap query, which would stall the pointer.
            if (bRead)
                Drawing->PrepareSnapping();
        } catch (const std::exception& E) {
            bRead = false;
            Cause = ExceptionMessage(E);
        }
        // Set on failure too, so progress reaches its end either way.
        Progress.store(100);
    };
    int Shown = 0;
    if (OnProgress)
        OnProgress(0);
    QCoreApplication* App = QCoreApplication::instance();
    // The worker is used only on the application's thread; without an application, or on another
    // thread, the file is read inline.
    if (App != nullptr && QThread::currentThread() == App->thread()) {
        // A large drawing is read on a worker: meanwhile this thread keeps
        // the windows painted and shows the progress; what the user types or
        // clicks waits until the drawing is in.
        std::unique_ptr<QThread> Worker(QThread::create(Load));
        QEventLoop Wait;
        // Queued, so a worker that finishes before exec starts still leaves a pending quit that
        // ends the loop.
        QObject::connect(Worker.get(), &QThread::finished, &Wait, &QEventLoop::quit, Qt::QueuedConnection);
        QTimer Ticker;
        Ticker.setInterval(100);
        QObject::connect(&Ticker, &QTimer::timeout, &Wait, [&] {
            // Held at 99 so that 100 is reported only after the worker is done; Shown keeps
            // reports rising.
            const int P = std::min(Progress.load(), 99);
            if (P > Shown && OnProgress) {
                Shown = P;
                OnProgress(P);
            }
        });
        Worker->start();
        // Either state means the thread did start; one that finished at once counts too.
        if (Worker->isRunning() || Worker->isFinished()) {
            Ticker.start();
            Wait.exec(QEventLoop::ExcludeUserInputEvents);
            Ticker.stop();
            // Joins the thread before bRead and Cause are read and before the QThread is
            // destroyed.
            Worker->wait();
        } else {
            // The system gives no thread now (a busy machine): the drawing
            // is read here, the window waiting for it.
            Load();
        }
    } else {
        Load();
    }
    if (OnProgress)
        OnProgress(100);
    if (!bRead) {
        FLoadFailure = QStringLiteral("kan inte visas: %1").arg(Cause);
        ShowMessage(QStringLiteral("Ritningen \"%1\" %2.").arg(Found, FLoadFailure));
        return false;
    }
    FDrawing = std::move(Drawing);
    const TRRect& Extents = FDrawing->Extents();
    // With a 250000-unit wide drawing and a scale of 1000, the view sees it 250 units wide.
    FScale = std::max(Extents.Width(), Extents.Height()) > LargeDrawingExtent ? 1000.0 : 1.0;
    FFilename = Found;
    FOpen = true;
    // TLayerInfo i wraps drawing layer i, so indices match.
    for (int i = 0; i < FDrawing->LayerCount(); ++i)
        FLayers.push_back(std::make_unique<TLayerInfo>(FDrawing.get(), i, [this] { LayerModified(); }));
    return true;
}

void TCADWrapper::SetMonochrome(bool Value)
{
    // Ignored while closed; ReadSettingsFromStream sets the option fields directly instead.
    if (FOpen)
        FMonochrome = Value;
}

void TCADWrapper::SetShowText(bool Value)
{
    if (FOpen)
        FShowText = Value;
}

TRRect TCADWrapper::DrawingExtents() const
{
    return FOpen ? FDrawing->Extents() : TRRect{0, 0, 0, 0};
}

TRRect TCADWrapper::GetExtents() const
{
    // Returns zeros when closed or when the scale is zero, so the division below never uses a zero
    // scale.
    if (!FOpen || !(FScale != 0))
        return TRRect{0, 0, 0, 0};
    const TRRect& E = FDrawing->Extents();
    return TRRect{E.x1 / FScale, E.y1 / FScale, E.x2 / FScale, E.y2 / FScale};
}

void TCADWrapper::Draw(TViewDrawer* ADrawer, bool bPrinting)
{
    if (!ADrawer || !ADrawer->Canvas() || !ADrawer->Scaler())
        return;
    // The pen is at least one pixel wide.
    Draw(ADrawer->Canvas(), *ADrawer->Scaler(), bPrinting, std::max(1, ADrawer->OneUnit()));
}

void TCADWrapper::Draw(QPainter* ACanvas, const TViewScaler& AScaler, bool bPrinting, int APenWidth)
{
    if (!FOpen || !ACanvas)
        return;
    TCADDrawing::TDrawOptions Options;
    Options.Printing = bPrinting;
    Options.Monochrome = FMonochrome;
    Options.ShowText = FShowText;
    Options.PenWidth = APenWidth;
    FDrawing->Draw(ACanvas, AScaler, FScale, Options);
}

bool TCADWrapper::GetSnapPoint(const TRPoint& APoint, const TViewScaler& AScaler, TRPoint& ASnapPoint)
{
    // A failed snap leaves the caller with the pointer's own position.
    ASnapPoint = APoint;
    if (!FOpen || !(AScaler.Scale() > 0) || !(FScale > 0))
        return false;
    // SnapDistance is a view distance, brought to world units and then to drawing units; the point
    // is scaled the same way and the result scaled back.
    const double Radius = AScaler.ScaleViewDistToWorld(SnapDistance) * FScale;
    TRPoint Found;
    if (!FDrawing->SnapPoint(TRPoint{APoint.x * FScale, APoint.y * FScale}, Radius, Found))
        return false;
    ASnapPoint = TRPoint{Found.x / FScale, Found.y / FScale};
    return true;
}

void TCADWrapper::SaveSettingsToStream(QIODevice* AStream)
{
    TBinaryStreamer BS(AStream);
    BS.WriteHeader(QStringLiteral("CAD_SET"), 1);
    // While closed, the stored record is written again, so a drawing that was not found keeps its
    // settings.
    BS.SetStreamString(FOpen ? FFilename : FStoredFile);
    BS.SetStreamBoolean(FMonochrome);
    BS.SetStreamBoolean(FShowText);
    if (FOpen) {
        BS.SetStreamInteger(qint32(FLayers.size()));
        for (const auto& L : FLayers) {
            BS.SetStreamString(L->Name());
            BS.SetStreamBoolean(L->Visible());
        }
    } else {
        BS.SetStreamInteger(qint32(FStoredLayers.size()));
        for (const auto& L : FStoredLayers) {
            BS.SetStreamString(L.Name);
            BS.SetStreamBoolean(L.Visible);
        }
    }
    BS.SetStreamDouble(FScale);
    BS.WriteEndMarker();
}

bool TCADWrapper::ReadSettingsFromStream(QIODevice* AStream)
{
    TBinaryStreamer BS(AStream);
    TAnsiStringsScope Ansi(BS);
    BS.StorePos();
    qint32 Version = -1;
    // Without the header the position is restored and Version stays -1, so the record is read from
    // the file name onward and no scale is read.
    if (!BS.ReadHeader(QStringLiteral("CAD_SET"), Version)) {
        BS.RestorePos();
        BS.ErrorMessage();  // the header is optional
        Version = -1;
    }
    const QString File = BS.GetStreamString();
    const bool bMonochrome = BS.GetStreamBoolean();
    const bool bShowText = BS.GetStreamBoolean();
    const qint32 N = BS.GetStreamInteger();
    std::vector<TStoredLayer> Layers;
    // N goes to CountFits at 4 + 1 per layer before reserve uses it, so a broken count stops the
    // layer list.
    bool bLayersOk = !BS.ErrorEncountered() && BS.CountFits(N, 4 + 1);
    if (bLayersOk) {
        Layers.reserve(std::size_t(N));
        for (qint32 i = 0; i < N; ++i) {
            TStoredLayer L;
            L.Name = BS.GetStreamString();
            L.Visible = BS.GetStreamBoolean();
            if (BS.ErrorEncountered()) {
                bLayersOk = false;
                break;
            }
            Layers.push_back(L);
        }
    }
    double Scale = FScale;
    bool bScale = false;
    // A stored scale is taken only from version 1 on and only if finite and positive.
    if (bLayersOk && Version >= 1) {
        Scale = BS.GetStreamDouble();
        bScale = !BS.ErrorEncountered() && std::isfinite(Scale) && Scale > 0;
    }
    const bool bResult = bLayersOk && BS.ReadEndMarker();
    FErrorMessage.clear();
    if (!bLayersOk)
        FErrorMessage = QStringLiteral("CAD_SET - läsfel: lagerlistan är trasig");
    else if (!bResult)
        FErrorMessage = QStringLiteral("CAD_SET - läsfel: posten är ofullständig");

    // The options, file name and layers are kept even when the record is broken, so a later save
    // writes them back.
    CloseFile();
    FMonochrome = bMonochrome;
    FShowText = bShowText;
    FStoredFile = File;
    FStoredLayers = Layers;
    if (!bLayersOk)
        return false;

    // Names are matched by DxfNameKey, so case and code spellings of one layer meet;
    // FLayersChanged is cleared after the stored visibility is applied.
    if (OpenFile(File)) {
        // The visibility the user chose wins over the file's (a layer the
        // file switches off starts hidden only when the record does not name it).
        // A stored name names the layer as the drawing names it, in whatever
        // spelling: with its "\U+XXXX" or MIF codes, in another letter case.
        // Of several spellings of one layer the last one stored holds.
        QHash<QString, bool> Stored;
        for (const auto& L : Layers)
            Stored.insert(DxfNameKey(L.Name), L.Visible);
        for (const auto& L : FLayers) {
            const auto It = Stored.constFind(DxfNameKey(L->Name()));
            if (It != Stored.constEnd())
                L->SetVisible(It.value());
        }
        FLayersChanged = false;
    } else if (!File.isEmpty() && FNotFound) {
        ShowMessage(QStringLiteral("Background file \"%1\" not found").arg(File));
    }
    // Applied after OpenFile so that the stored scale wins over the one derived from the extents.
    if (bScale)
        FScale = Scale;
    // The result reflects only the record's reading, not whether the drawing opened.
    return bResult;
}

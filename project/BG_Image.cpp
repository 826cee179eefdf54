/*
 * Holds one background picture and the global hooks its loading uses. Load resolves the stored
 * name to a file and picks the reader by extension. It hands the decoding of a picture, or the
 * rendering of a PDF page, to MakeOnWorker, which runs it on a TPictureWork. When that takes
 * longer than QuickPictureMs, MakeOnWorker waits through the installed render waiter or
 * WaitForRenderEnd. The PDF options question and the render waiter live in function-local statics
 * that the Set functions swap. ReadSettingsFromStream sets FLoadInternal before loading, so a
 * project read back reuses the stored page and resolution instead of asking.
 */
#include "project/BG_Image.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/L_ValueScope.h"
#include "foundation/L_UserMessages.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "model/QIRGlobalVar.h"
#include "project/BackgroundFiles.h"
#include "project/BackgroundPicture.h"
#include "project/PdfPageRender.h"
#include "project/PictureWork.h"
#include "view/ViewDrawer.h"

#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Function-local statics are built on first use, so the setters may be called at any time; an
// empty function means nothing is installed.
TPdfOptionsQuestion& PdfOptionsQuestion()
{
    static TPdfOptionsQuestion Question;
    return Question;
}

TRenderWaiter& RenderWaiter()
{
    static TRenderWaiter Waiter;
    return Waiter;
}

} // namespace

TPdfOptionsQuestion SetPdfOptionsQuestion(TPdfOptionsQuestion AQuestion)
{
    // The old hook is moved out before the new one goes in, and it is returned so that a caller
    // can put it back when its dialog closes.
    TPdfOptionsQuestion Previous = std::move(PdfOptionsQuestion());
    PdfOptionsQuestion() = std::move(AQuestion);
    return Previous;
}

TRenderWaiter SetRenderWaiter(TRenderWaiter AWaiter)
{
    TRenderWaiter Previous = std::move(RenderWaiter());
    RenderWaiter() = std::move(AWaiter);
    return Previous;
}

bool WaitForRenderEnd(const TRenderPoll& APoll, int AMaxMs)
{
    // Polled once first, so a job that has already ended returns at once, without a loop or timer.
    if (APoll().Ended)
        return true;
    QElapsedTimer Since;
    Since.start();
    const auto TimeLeft = [&] { return AMaxMs < 0 || Since.elapsed() < AMaxMs; };
    QCoreApplication* App = QCoreApplication::instance();
    // Without an application, or off its thread, no event loop is run here, so the wait sleeps 10
    // milliseconds between polls.
    if (App == nullptr || QThread::currentThread() != App->thread()) {
        bool bEnded = false;
        while (!(bEnded = APoll().Ended) && TimeLeft())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return bEnded;
    }
    bool bEnded = false;
    // On the application's thread, a local event loop keeps windows painted while excluding user
    // input. The timer polls every 25 ms and quits at the end or once AMaxMs has passed. With
    // AMaxMs 100 the loop ends at the first tick at or after 100 ms and returns what that poll
    // said.
    QEventLoop Wait;
    QTimer Ticker;
    Ticker.setInterval(25);
    QObject::connect(&Ticker, &QTimer::timeout, &Wait, [&] {
        bEnded = APoll().Ended;
        if (bEnded || !TimeLeft())
            Wait.quit();
    });
    Ticker.start();
    Wait.exec(QEventLoop::ExcludeUserInputEvents);
    return bEnded;
}

int TBackgroundIMAGE::WorkersRunning()
{
    return TPictureWork::Running();
}

void TBackgroundIMAGE::Message(const QString& AText) const
{
    TellUser(TBoxIcon::Warning, ProgramTitle, AText);
}

bool TBackgroundIMAGE::Refuse(const QString& ALead, const QString& AFile, const QString& ACause)
{
    FLoadFailure = ACause;
    Message(QStringLiteral("%1 \"%2\" %3.").arg(ALead, AFile, ACause));
    return false;
}

void TBackgroundIMAGE::Unload()
{
    FLoaded = false;
    FImage = QImage();
}

bool TBackgroundIMAGE::Load(const QString& AFilename)
{
    // Unloading first means a failed load shows no earlier picture, while FFilename stays as it
    // was.
    Unload();
    FLoadFailure.clear();
    const QString Project = FProjectFolder ? FProjectFolder() : QString();
    // The only fallback folder here is the project's own; the preferences' background folder is
    // not searched.
    const QString Found = FindBackgroundFile(AFilename, Project, BackgroundFallbackFolders(Project, false));
    if (Found.isEmpty()) {
        FLoadFailure = QStringLiteral("hittades inte");
        return false;
    }
    const QString Ext = QFileInfo(Found).suffix().toLower();
    if (Ext == QLatin1String("dxf") || Ext == QLatin1String("dwg")) {
        // A drawing, which the CAD part shows: the picture only names it, so
        // that a background changed from a picture to a drawing keeps no
        // earlier picture. Nothing is told, and nothing is amiss.
        TakeName(AFilename, Found, Project);
        return false;
    }
    if (Ext == QLatin1String("wmf")) {
        FLoadFailure = QStringLiteral("Windows metafiler kan inte visas");
        Message(QStringLiteral("Bilden \"%1\" är en Windows metafil.\n"
                               "Windows metafiler kan inte visas; konvertera bilden till PNG")
                    .arg(Found));
        return false;
    }
    if (Ext == QLatin1String("pdf")) {
        if (!LoadPdf(Found))
            return false;
    } else if (Ext == QLatin1String("bmp") || Ext == QLatin1String("jpg") || Ext == QLatin1String("jpeg") ||
               Ext == QLatin1String("png")) {
        TPictureRead Read;
        const auto Job = [Found](TPictureWorkControl& AControl) {
            return ReadBackgroundPicture(Found, MaxPdfPixels, &AControl);
        };
        if (!MakeOnWorker(Job, QStringLiteral("Bilden \"%1\" läses …").arg(Found), Read)) {
            // The read ends on its own; the record stays as it was.
            FLoadFailure = QStringLiteral("visas inte: läsningen av bilden avbröts");
            return false;
        }
        if (Read.Image.isNull())
            return Refuse(QStringLiteral("Bilden"), Found, Read.Cause);
        FImage = std::move(Read.Image);
    } else {
        FLoadFailure = QStringLiteral("kan inte läsas: den är varken en bild eller ett PDF-dokument");
        return false;
    }
    // The file is named and marked loaded only after a picture was made, so each failure above
    // leaves FFilename, FFilePath and FRect as they were.
    TakeName(AFilename, Found, Project);
    FFilePath = Found;
    // The rectangle is in pixels; ScaledRect divides it by the scale.
    FRect = TRRect{0, 0, double(FImage.width()), double(FImage.height())};
    FLoaded = true;
    FLoadFailure.clear();
    return true;
}

void TBackgroundIMAGE::TakeName(const QString& AFilename, const QString& AFound, const QString& AProject)
{
    // A file named without a folder, found beside the project, keeps that
    // name: a project and its picture copied together elsewhere (the demo
    // project) then read and save the same name, and the project does not
    // count as modified just for being opened. (AFilename may be FFilename
    // itself, so the name is decided before FFilename changes.)
    const bool bKeepName = BackgroundFileNamePart(AFilename) == AFilename && !AProject.isEmpty() &&
                           QFileInfo(AFound).absolutePath() == AProject;
    if (bKeepName)
        FFilename = QString(AFilename);
    else
        FFilename = AFound;
}

int TBackgroundIMAGE::CappedResolution(double AWidthPt, double AHeightPt, int ADpi)
{
    // The page's pixels at ADpi: points divided by 72 times dots per inch, in each direction. A
    // page of 612 x 792 points at 200 dpi is 1700 x 2200, or 3740000 pixels.
    const double Pixels = AWidthPt * ADpi / 72.0 * AHeightPt * ADpi / 72.0;
    // Zero, negative or NaN page sizes fail the comparisons and keep ADpi, as does a page that is
    // already under the cap.
    if (!(AWidthPt > 0) || !(AHeightPt > 0) || Pixels < MaxPdfPixels)
        return ADpi;
    // Solving (w·d/72)(h·d/72) = MaxPdfPixels for d gives 72·sqrt(MaxPdfPixels / (w·h)). The
    // result is floored, then lowered while the page, rounded up to whole pixels, still reaches
    // the cap; it never goes below 1.
    int Dpi = int(std::floor(72.0 * std::sqrt(MaxPdfPixels / (AWidthPt * AHeightPt))));
    while (Dpi > 1 && std::ceil(AWidthPt * Dpi / 72.0) * std::ceil(AHeightPt * Dpi / 72.0) >= MaxPdfPixels)
        --Dpi;
    return std::max(Dpi, 1);
}

bool TBackgroundIMAGE::LoadPdf(const QString& AFile)
{
    const QString Lead = QStringLiteral("PDF-dokumentet");
    std::unique_ptr<Poppler::Document> Doc = Poppler::Document::load(AFile);
    // A null document is refused as not a PDF or damaged, a locked one as password protected.
    if (!Doc || Doc->isLocked())
        return Refuse(Lead, AFile,
                      QStringLiteral("kan inte läsas: %1")
                          .arg(Doc ? QStringLiteral("det är lösenordsskyddat")
                                   : QStringLiteral("det är inget PDF-dokument eller så är det skadat")));
    const int Pages = Doc->numPages();
    if (Pages <= 0)
        return Refuse(Lead, AFile, QStringLiteral("kan inte läsas: det har ingen sida"));
    // Only a load chosen by the user asks. Without an installed question, or on cancel, it returns
    // false with no message and no failure text.
    if (!FLoadInternal) {
        int Page = 0, Dpi = 200;
        auto& Question = PdfOptionsQuestion();
        if (!Question || !Question(Pages, Page, Dpi))
            return false;
        FPageNr = Page;
        FResolution = Dpi;
    }
    // Records written before the page and resolution were stored hold 0 and 0.
    const int Page = FPageNr;
    // A record of version 1 or 2 leaves FResolution at 0, so the page is rendered at 200 dpi.
    const int Dpi = FResolution > 0 ? FResolution : 200;
    if (Page < 0 || Page >= Pages)
        return Refuse(Lead, AFile, QStringLiteral("har ingen sida %1").arg(Page + 1));
    QSizeF Pt;
    {
        // The page lives only long enough to read its size in points, and it is released before
        // Doc is moved into the job.
        const std::unique_ptr<Poppler::Page> P = Doc->page(Page);
        if (!P)
            return Refuse(Lead, AFile, QStringLiteral("kan inte läsas: sidan %1 är skadad").arg(Page + 1));
        Pt = P->pageSizeF();
    }
    const int UseDpi = CappedResolution(Pt.width(), Pt.height(), Dpi);
    // Told when the page and resolution are chosen; the project read back
    // shows the page as it was shown then.
    if (UseDpi != Dpi && !FLoadInternal) {
        Message(QStringLiteral("Sidan %1 av \"%2\" visas med %3 dpi i stället för %4 dpi, "
                               "som skulle ge en bild på mer än %5 bildpunkter.")
                    .arg(QString::number(Page + 1), AFile, QString::number(UseDpi), QString::number(Dpi),
                         QString::number(qint64(MaxPdfPixels))));
    }
    // The hints are set on Doc before it moves to the worker.
    Doc->setRenderHint(Poppler::Document::Antialiasing, true);
    Doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
    TPictureRead Rendered;
    const QString Text = QStringLiteral("Sidan %1 av \"%2\" ritas med %3 dpi …")
                             .arg(QString::number(Page + 1), AFile, QString::number(UseDpi));
    if (!MakeOnWorker(PdfPageJob(std::move(Doc), AFile, Page, UseDpi), Text, Rendered)) {
        // The render ends on its own; the record stays as it was.
        FLoadFailure = QStringLiteral("visas inte: ritningen av sidan %1 avbröts").arg(Page + 1);
        return false;
    }
    QImage Picture = std::move(Rendered.Image);
    if (Picture.isNull())
        return Refuse(Lead, AFile, QStringLiteral("kan inte visas: sidan %1 kunde inte ritas").arg(Page + 1));
    FImage = std::move(Picture);
    // FRenderedResolution holds the capped value while FResolution keeps the user's choice, so the
    // record stores the chosen dpi and the cap is applied again when it is read.
    FRenderedResolution = UseDpi;
    return true;
}

bool TBackgroundIMAGE::MakeOnWorker(TPictureJob AJob, const QString& AText, TPictureRead& AMade)
{
    TPictureWork Work(std::move(AJob));
    Work.Start();
    // A small picture, made at once, is waited for without the event loop:
    // nothing of the window runs in between.
    if (!Work.WaitFor(std::chrono::milliseconds(QuickPictureMs))) {
        int Shown = 0;
        // Progress is told only when it rises above the last share told, starting from 0: polls of
        // -1, 5, 5 and 12 tell OnProgress 5 and then 12.
        const TRenderPoll Poll = [&]() {
            const TRenderPollState State{Work.Ended(), Work.Progress()};
            if (State.Progress > Shown) {
                Shown = State.Progress;
                if (OnProgress)
                    OnProgress(Shown);
            }
            return State;
        };
        // A waiter's false is a cancel: no result is taken and the caller keeps its record.
        // Without a waiter, WaitForRenderEnd waits without limit, so this path returns true.
        if (!(RenderWaiter() ? RenderWaiter()(AText, Poll) : WaitForRenderEnd(Poll, -1)))
            return false;
    }
    AMade = Work.TakeResult();
    return true;
}

TRRect TBackgroundIMAGE::ScaledRect() const
{
    // A scale of 0, a negative scale, NaN or infinity counts as 1. An image of 2000 x 1000 pixels
    // at a scale of 10 covers (0, 0) to (200, 100).
    const double S = FScale > 0 && std::isfinite(FScale) ? FScale : 1.0;
    return TRRect{FRect.x1 / S, FRect.y1 / S, FRect.x2 / S, FRect.y2 / S};
}

void TBackgroundIMAGE::Draw(TViewDrawer* ADrawer, bool bPrinting) const
{
    Q_UNUSED(bPrinting);
    if (FLoaded && ADrawer)
        ADrawer->DrawGraphic(ScaledRect(), FImage);
}

QString TBackgroundIMAGE::GetFileFilter()
{
    return FileFilterBothCases(QStringLiteral("Bild filer (JPG, BMP, WMF, PNG)"),
                               {QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("wmf"),
                                QStringLiteral("png")});
}

void TBackgroundIMAGE::WriteSettingsToStream(QIODevice* AStream) const
{
    TBinaryStreamer BS(AStream);
    // The fields follow the header in the order ReadSettingsFromStream reads them: name, scale,
    // page, resolution.
    BS.WriteHeader(QStringLiteral("BGIMAGE"), 3);
    BS.SetStreamString(FFilename);
    BS.SetStreamDouble(FScale);
    BS.SetStreamInteger(FPageNr);
    BS.SetStreamInteger(FResolution);
}

bool TBackgroundIMAGE::ReadSettingsFromStream(QIODevice* AStream)
{
    // Through Internal, the load at the end takes the stored page and resolution and tells of no
    // lowered dpi.
    TValueScope<bool> Internal(FLoadInternal, true);
    Unload();
    // The file stays NoFile until a name is read, so a record broken before its name loads
    // nothing.
    FFilename = QString::fromLatin1(NoFile);
    bool bResult;
    {
        TBinaryStreamer BS(AStream);
        TAnsiStringsScope Ansi(BS);
        BS.StorePos();
        qint32 Version = -1;
        // Version 1 holds the name, version 2 adds the scale, and version 3 adds the page and
        // resolution. Each field is taken only when everything before it read cleanly, so a record
        // cut short keeps the fields it did hold.
        if (BS.ReadHeader(QStringLiteral("BGIMAGE"), Version)) {
            const QString Name = BS.GetStreamString();
            if (!BS.ErrorEncountered())
                FFilename = Name;
            if (Version >= 2 && !BS.ErrorEncountered()) {
                const double S = BS.GetStreamDouble();
                if (!BS.ErrorEncountered())
                    FScale = S;
            }
            if (Version >= 3 && !BS.ErrorEncountered()) {
                const qint32 Page = BS.GetStreamInteger();
                const qint32 Dpi = BS.GetStreamInteger();
                if (!BS.ErrorEncountered()) {
                    FPageNr = Page;
                    FResolution = Dpi;
                }
            }
        } else {
            // The form written before versioned records: two strings, the
            // second naming the file.
            BS.RestorePos();
            BS.ErrorMessage();
            BS.GetStreamString();
            const QString Name = BS.GetStreamString();
            if (!BS.ErrorEncountered())
                FFilename = Name;
        }
        // The result speaks of the record only; whether the picture loaded shows in Loaded and
        // LoadFailure.
        bResult = !BS.ErrorEncountered();
        FErrorMessage = bResult ? QString() : QStringLiteral("BGIMAGE - läsfel: posten är ofullständig");
    }
    // The picture is loaded even when the record broke off after its name.
    if (!FFilename.isEmpty() && FFilename != QLatin1String(NoFile))
        Load(FFilename);
    return bResult;
}

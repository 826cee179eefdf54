/*
 * Lays out text, header and footer blocks, graphics areas and tables on the pages of a paged paint
 * device. It tracks a cursor Cur and a bottom-right limit Finish in device pixels. TPrintJob
 * paints straight onto a device: one that is passed in, a PDF written to a temporary file and
 * submitted to a print queue at EndJob, or a reference device that only measures. The first output
 * calls BeginPrinting, which opens the painter and prints the first header. Page breaks only set
 * FBreakPending; BeginDuePage carries them out before the next output by printing the footer,
 * starting the page and printing the header. TMetaFileJob records each page into a QPicture
 * instead, for saving as a PDF or, in TPreviewJob, handing to the preview hook.
 */
#include "print/PrintJob.h"

#include "foundation/L_FileUtils.h"
#include "foundation/L_INI.h"
#include "foundation/L_Round.h"
#include "print/PrintCanvas.h"
#include "print/PrintSystem.h"
#include "print/TablePrinter.h"
#include "view/ViewDrawer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>
#include <QPdfWriter>
#include <QBuffer>
#include <QPageLayout>
#include <QTemporaryFile>
#include <QtGlobal>

#include <algorithm>

namespace {

// A logo larger than this (4 bytes a pixel) is not read.
constexpr qint64 MaxLogoBytes = 64LL * 1024 * 1024;

// A function-local static, created on first use; SetPreviewHook replaces it, and Preview shows
// nothing while it is empty.
TPreviewHook& PreviewHook()
{
    static TPreviewHook Hook;
    return Hook;
}

} // namespace

// A font already given in pixels passes unchanged. A point font is converted to pixels at ADpi so
// that text measures the same on the printer; for example, 11 points at 600 dpi gives 11 * 600 /
// 72 = 91.67, rounded to 92 pixels, and the result is never below 1.
QFont DeviceFont(const QFont& AFont, int ADpi)
{
    if (AFont.pixelSize() > 0)
        return AFont;
    QFont f(AFont);
    f.setPixelSize(qMax(1, RoundToInt(AFont.pointSizeF() * ADpi / 72.0)));
    return f;
}

void PlayPicture(QPainter& APainter, const QPicture& APicture, double AScaleX, double AScaleY)
{
    // A picture plays itself scaled from its own resolution to the device's;
    // its pixels are meant 1:1.
    const QPaintDevice* device = APainter.device();
    // For example, a picture at 1200 dpi played on a 600 dpi device gives a factor of 2.0. A
    // missing device or a zero DPI gives a factor of 1.
    const double fx = device != nullptr && device->logicalDpiX() > 0
                          ? double(APicture.logicalDpiX()) / device->logicalDpiX() : 1.0;
    const double fy = device != nullptr && device->logicalDpiY() > 0
                          ? double(APicture.logicalDpiY()) / device->logicalDpiY() : 1.0;
    // save and restore keep the scale from affecting later drawing with the same painter.
    APainter.save();
    APainter.scale(AScaleX * fx, AScaleY * fy);
    APainter.drawPicture(0, 0, APicture);
    APainter.restore();
}

void SetPreviewHook(TPreviewHook AHook) { PreviewHook() = std::move(AHook); }

// ---------------------------------------------------------------- TBlock

TBlock::TBlock(int ALineSpace) : FLineSpace(ALineSpace) {}

// For example, 2 text lines at a line height of 50 with a rule and a line space of 4 give 104,
// plus the ascent with hfaAscent.
int TBlock::GetHeight(const QPaintDevice* ADevice, int ADpi, THeadFootAdjust AHeadFootAdjust) const
{
    const QFontMetrics fm(DeviceFont(FFont.Font, ADpi), ADevice);
    int h = int(FText.size()) * fm.height();
    if (AHeadFootAdjust == hfaAscent)
        h += fm.ascent();
    if (FLine && FLineSpace >= 0)
        h += FLineSpace;
    return h;
}

TBlockList::TBlockList(int ALineSpace, int ABlockCount) : FLineSpace(ALineSpace)
{
    for (int i = 0; i < ABlockCount; ++i)
        NewBlock();
}

// The list owns the blocks; a returned pointer stays valid until ClearAllBut removes that block.
TBlock* TBlockList::NewBlock()
{
    FList.push_back(std::make_unique<TBlock>(FLineSpace));
    return FList.back().get();
}

TBlock* TBlockList::GetBlock(int AIndex) const
{
    return AIndex >= 0 && AIndex < Count() ? FList[size_t(AIndex)].get() : nullptr;
}

void TBlockList::ClearAllBut(int AKeepCount)
{
    // Removes blocks from the end, keeping the first AKeepCount blocks; a negative count removes
    // all of them.
    while (Count() > qMax(0, AKeepCount))
        FList.pop_back();
}

void TBlockList::ForallBlock(const TBlockProc& AProc) const
{
    for (const auto& b : FList)
        AProc(b.get());
}

void TBlockList::ForallBlockReverse(const TBlockProc& AProc) const
{
    for (auto it = FList.rbegin(); it != FList.rend(); ++it)
        AProc(it->get());
}

int TBlockList::GetHeight(const QPaintDevice* ADevice, int ADpi, THeadFootAdjust AHeadFootAdjust) const
{
    int h = 0;
    for (const auto& b : FList)
        h += b->GetHeight(ADevice, ADpi, AHeadFootAdjust);
    return h;
}

THeaderFooter::THeaderFooter() = default;

void THeaderFooter::SetSameFont(bool Value)
{
    // When sharing is turned off, the footer starts from the header's font, which is what it
    // showed while shared.
    if (FSameFont && !Value)
        FooterBlock()->Font() = HeaderBlock()->Font();
    FSameFont = Value;
}

TPrintFont& THeaderFooter::FooterFont()
{
    // While the fonts are shared, every access copies the header's font into the footer, so the
    // returned font matches the header even after the header changed.
    if (FSameFont)
        FooterBlock()->Font() = HeaderBlock()->Font();
    return FooterBlock()->Font();
}

int THeaderFooter::GetHeaderHeight(const QPaintDevice* ADevice, int ADpi, THeadFootAdjust AHeadFootAdjust) const
{
    // Block list 0 holds the header and list 1 the footer.
    return FBlockList[0].GetHeight(ADevice, ADpi, AHeadFootAdjust);
}

int THeaderFooter::GetFooterHeight(const QPaintDevice* ADevice, int ADpi, THeadFootAdjust AHeadFootAdjust) const
{
    return FBlockList[1].GetHeight(ADevice, ADpi, AHeadFootAdjust);
}

void THeaderFooter::ClearExtraBlocks()
{
    // Each part keeps only its first block.
    FBlockList[0].ClearAllBut(1);
    FBlockList[1].ClearAllBut(1);
}

// ---------------------------------------------------------------- TPrintJob

namespace {

// A PDF writer on AOutput (not owned) with the page and resolution given.
std::unique_ptr<QPdfWriter> PageDevice(QIODevice* AOutput, const QPageLayout& APage, int AResolution)
{
    auto Writer = std::make_unique<QPdfWriter>(AOutput);
    Writer->setCreator(QStringLiteral("Quirnhollow"));
    Writer->setResolution(AResolution);
    Writer->setPageLayout(APage);
    return Writer;
}

// A device that only measures: the reference page at the reference
// resolution, on a buffer nothing is ever painted into.
class TReferenceDevice : public QPdfWriter {
public:
    // A device that measures only: width, height and DPI are those of the reference page at the
    // reference resolution.
    TReferenceDevice() : QPdfWriter(&FNothing)
    {
        setResolution(ReferenceResolution);
        setPageLayout(ReferencePage());
    }

private:
    QBuffer FNothing;
};

} // namespace

// Where a queue's job goes and the file its pages are painted into.
struct TPrintJob::TQueueJob {
    QString Queue;
    QString Title;
    TPrintOptions Options;
    QTemporaryFile File;
};

// Delegates to the TNoStart constructor and then starts the job; a null device means the reference
// device.
TPrintJob::TPrintJob(QPagedPaintDevice* ADevice) : TPrintJob(ADevice, TNoStart{})
{
    StartJob();
}

TPrintJob::TPrintJob(const QString& APrinter, const QString& ATitle)
    : FHeaderFooter(std::make_unique<THeaderFooter>()), FPrinter(nullptr)
{
    // The queue is looked up and checked before the temporary file is created.
    const TPrintQueue Queue = FindPrintQueue(APrinter);
    CheckAcceptsJobs(Queue);
    FQueueJob = std::make_unique<TQueueJob>();
    FQueueJob->Queue = Queue.Name;
    FQueueJob->Title = ATitle;
    FQueueJob->Options = CurrentPrintOptions();
    FQueueJob->File.setFileTemplate(QDir::tempPath() + QStringLiteral("/Quirnhollow-XXXXXX.pdf"));
    // The file is created in the temp directory from the template; if that fails, the error names
    // the queue, the template and the reason.
    if (!FQueueJob->File.open())
        throw EPrintError(QStringLiteral("Rapporten skrevs inte ut på \"%1\": den tillfälliga filen %2 kunde inte skapas (%3).")
                              .arg(Queue.Name, FQueueJob->File.fileTemplate(), FQueueJob->File.errorString()));
    // The page comes from the print options first, then from the queue's default, and finally from
    // the reference page. The resolution is the queue's own when it is positive, otherwise the
    // reference resolution.
    const QPageLayout Page = FQueueJob->Options.Page.isValid() ? FQueueJob->Options.Page
                             : Queue.Page.isValid()           ? Queue.Page
                                                              : ReferencePage();
    FOwnDevice = PageDevice(&FQueueJob->File, Page, Queue.Resolution > 0 ? Queue.Resolution : ReferenceResolution);
    static_cast<QPdfWriter*>(FOwnDevice.get())->setTitle(ATitle);
    // FPrinter points into FOwnDevice, which the job owns for as long as it lives.
    FPrinter = FOwnDevice.get();
    StartJob();
}

TPrintJob::TPrintJob(QPagedPaintDevice* ADevice, TNoStart) : FHeaderFooter(std::make_unique<THeaderFooter>())
{
    // Without StartJob here, a subclass can set its own state before the job starts, as
    // TMetaFileJob does.
    if (ADevice == nullptr)
        FOwnDevice = std::make_unique<TReferenceDevice>();
    FPrinter = ADevice != nullptr ? ADevice : FOwnDevice.get();
}

TPrintJob::~TPrintJob()
{
    // A break still pending is dropped, so the job closes on its current page.
    FBreakPending = false;
    // A page device's job ends its document here when EndJob was not
    // called; a queue's job only drops its pages.
    if (FPrinting && FCanvas != nullptr && !FEnded && !FQueueJob)
        PrintFooter();
    FPrinting = false;
    // Ends the painter and with it the device's document. A queue's PDF is not submitted here,
    // since only EndJob submits.
    TPrintJob::EndDocument();
    SetCanvas(nullptr);
}

QString TPrintJob::QueueName() const { return FQueueJob ? FQueueJob->Queue : QString(); }

void TPrintJob::EndJob()
{
    // A second call returns at once, so the footer is printed and the file submitted no more than
    // once.
    if (FEnded)
        return;
    FEnded = true;
    FBreakPending = false;
    if (FPrinting && FCanvas != nullptr)
        PrintFooter();
    FPrinting = false;
    if (!FPrinterPainter)
        return;
    // FCanvas is cleared first so nothing paints with the ending painter.
    if (FCanvas == FPrinterPainter.get())
        FCanvas = nullptr;
    // end() reports whether the document was written. For a direct device a failure throws; a
    // queue job's file must also flush without error before it is submitted.
    const bool bWritten = FPrinterPainter->end();
    FPrinterPainter.reset();
    if (!FQueueJob) {
        if (!bWritten)
            throw EPrintError(QStringLiteral("Utskriften kunde inte avslutas."));
        return;
    }
    QTemporaryFile& File = FQueueJob->File;
    if (!bWritten || !File.flush() || File.error() != QFileDevice::NoError)
        throw EPrintError(QStringLiteral("Rapporten skrevs inte ut på \"%1\": den tillfälliga filen %2 kunde inte skrivas (%3).")
                              .arg(FQueueJob->Queue, File.fileName(), File.errorString()));
    // Submission comes after the painter has ended and the file is flushed, so the PDF on disk is
    // complete.
    SubmitPdfJob(FQueueJob->Queue, File.fileName(), FQueueJob->Title, FQueueJob->Options);
}

void TPrintJob::StartJob()
{
    // Page size comes first because Finish and the margins derive from it; SetMargins runs last
    // since it moves Cur and Finish.
    Cur = QPoint(0, 0);
    InitPageSize();
    Finish = QPoint(FPageWidthPx, FPageHeightPx);
    FCreated = QDateTime::currentDateTime();
    FFont = TPrintFont::Default();
    ApplyFont();
    FPageNumber = 0;
    QRect m;
    // The rectangle only carries four margins in millimetres: left 10, top 20, right 5, bottom 20.
    m.setCoords(10, 20, 5, 20);
    SetMargins(m);
}

void TPrintJob::InitPageSize()
{
    // The size is read from the device only once; later calls keep it.
    if (FPageWidthPx == 0 && FPageHeightPx == 0) {
        FPageWidthPx = FPrinter->width();
        FPageHeightPx = FPrinter->height();
    }
}

QPaintDevice* TPrintJob::ReferenceDevice() const { return FPrinter; }
// At least 1, so code dividing by the DPI never divides by zero.
int TPrintJob::DpiX() const { return qMax(1, FPrinter->logicalDpiX()); }
int TPrintJob::DpiY() const { return qMax(1, FPrinter->logicalDpiY()); }

void TPrintJob::BeginDocument()
{
    // A second call does nothing; the page count starts at 1 for the page that begin opens.
    if (FPrinterPainter)
        return;
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(FPrinter)) {
        if (FQueueJob)
            throw EPrintError(QStringLiteral("Utskriften kunde inte startas på \"%1\": den tillfälliga filen %2 kunde inte skrivas.")
                                  .arg(FQueueJob->Queue, FQueueJob->File.fileName()));
        throw EPrintError(QStringLiteral("Utskriften kunde inte startas."));
    }
    FPrinterPainter = std::move(painter);
    FPrinterPages = 1;
    SetCanvas(FPrinterPainter.get());
}

void TPrintJob::EndDocument()
{
    if (!FPrinterPainter)
        return;
    if (FCanvas == FPrinterPainter.get())
        FCanvas = nullptr;
    FPrinterPainter->end();
    FPrinterPainter.reset();
}

void TPrintJob::SetCanvas(QPainter* ACanvas)
{
    FCanvas = ACanvas;
    if (FCanvas != nullptr) {
        // A cosmetic black pen and a transparent background. The font is applied again because a
        // freshly begun painter has a default font.
        FCanvas->setPen(QPen(Qt::black, 0));
        FCanvas->setBackgroundMode(Qt::TransparentMode);
        ApplyFont();
    }
}

void TPrintJob::SetFont(const TPrintFont& AFont)
{
    FFont = AFont;
    ApplyFont();
}

void TPrintJob::ApplyFont()
{
    if (FCanvas != nullptr)
        FCanvas->setFont(DeviceFont(FFont.Font, DpiY()));
}

QStringList TPrintJob::Fonts()
{
    QStringList result;
    // Only fixed-pitch families are offered; BuildPrintLine aligns columns by character counts,
    // which only line up in such fonts.
    for (const QString& f : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(f))
            result.append(f);
    return result;
}

int TPrintJob::PageNumber() const { return PrinterPageCount(); }

void TPrintJob::UpdateCharMetrics()
{
    // The line height is that of the regular face, also for bold text.
    QFont f = DeviceFont(FFont.Font, DpiY());
    // Bold, italic, underline and strike-out are cleared so that FCharHeight and FCharAscent, used
    // by every line advance, do not change with the style.
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    const QFontMetrics fm(f, FPrinter);
    FCharHeight = fm.height();
    FCharAscent = fm.ascent();
}

int TPrintJob::TextExtent(const QString& S) const
{
    return QFontMetrics(DeviceFont(FFont.Font, DpiY()), FPrinter).horizontalAdvance(S);
}

int TPrintJob::AverageCharWidth() const
{
    return QFontMetrics(DeviceFont(FFont.Font, DpiY()), FPrinter).averageCharWidth();
}

QRect TPrintJob::WorldToScreen(const QRect& ARect, TWorldUnits AUnit) const
{
    return WorldToDevice(*FPrinter, ARect, AUnit);
}

int TPrintJob::FooterSpace() const
{
    // The footer's height plus a 15 pixel gap, reserved above the bottom margin.
    return FHeaderFooter->GetFooterHeight(FPrinter, DpiY(), hfaNone) + 15;
}

void TPrintJob::SetMargins(const QRect& AMargins)
{
    FMargins = AMargins;
    FMarginsPxl = WorldToScreen(AMargins, wuMM);
    // Finish.x is the right limit and Finish.y the lowest line position above the footer; the
    // cursor moves to the top-left corner inside the margins.
    Finish.setX(FPageWidthPx - FMarginsPxl.right());
    Finish.setY(FPageHeightPx - FMarginsPxl.bottom() - FooterSpace());
    Cur = QPoint(FMarginsPxl.left(), FMarginsPxl.top());
}

int TPrintJob::LinesPerPage()
{
    if (FCharHeight == 0)
        UpdateCharMetrics();
    if (FCharHeight <= 0)
        return 0;
    // For example, a page 7000 high with margins of 472 each, footer space 200 and header 300
    // gives 5556 / 100 = 55 lines at a line height of 100.
    return (FPageHeightPx - FMarginsPxl.top() - FMarginsPxl.bottom() - FooterSpace()
            - FHeaderFooter->GetHeaderHeight(FPrinter, DpiY(), hfaNone))
           / FCharHeight;
}

int TPrintJob::LinesLeft()
{
    UpdateCharMetrics();
    if (FCharHeight <= 0)
        return 0;
    // After a page break asked for, the lines of the next page.
    if (FBreakPending)
        return LinesPerPage();
    // Integer division drops a partial line.
    return (FPageHeightPx - Cur.y() - FMarginsPxl.bottom() - FooterSpace()) / FCharHeight;
}

int TPrintJob::LineWidth()
{
    const int w = AverageCharWidth();
    // Counts characters of average width per line; a zero width gives 0.
    return w > 0 ? (FPageWidthPx - FMarginsPxl.right() - FMarginsPxl.left()) / w : 0;
}

QString TPrintJob::BuildPrintLine(const std::vector<int>& IntList, const QStringList& StrList)
{
    // Lists of different lengths give an empty line.
    if (IntList.size() != size_t(StrList.size()))
        return QString();
    std::vector<int> widths = IntList;
    // A last width of 0 means the rest of the line; for example, LineWidth 80 and widths {10, 20,
    // 0} make the last width 50.
    if (!widths.empty() && widths.back() == 0) {
        int rest = LineWidth();
        for (size_t i = 0; i + 1 < widths.size(); ++i)
            rest -= widths[i];
        widths.back() = rest;
    }
    QString result;
    for (size_t i = 0; i < widths.size(); ++i) {
        const int w = qMax(0, widths[i]);
        // Each text is cut or padded to exactly its width; a negative width counts as 0.
        result += StrList[int(i)].left(w).leftJustified(w, QLatin1Char(' '));
    }
    return result;
}

void TPrintJob::EnsurePrinting()
{
    if (!FPrinting)
        BeginPrinting();
}

void TPrintJob::BeginPrinting()
{
    // The document is opened only when there is no canvas yet; a metafile job already paints into
    // its page picture.
    if (FCanvas == nullptr)
        BeginDocument();
    FPrinting = true;
    FBreakPending = false;
    // Finish.y is computed again because the footer may have changed since SetMargins.
    Finish.setY(FPageHeightPx - FMarginsPxl.bottom() - FooterSpace());
    UpdateCharMetrics();
    PrintHeader();
}

void TPrintJob::EnsureLineStart()
{
    EnsurePrinting();
    BeginDuePage();
    // A cursor away from the margin moves to the start of the next line.
    if (Cur.x() != FMarginsPxl.left())
        LineFeed();
}

void TPrintJob::GetAreaLeft(int& AWidth, int& AHeight)
{
    // Runs any due page first, so the area is that of the page the next output goes to; both sizes
    // are 3 pixels short of the limits.
    BeginDuePage();
    AWidth = Finish.x() - Cur.x() - 3;
    AHeight = Finish.y() - Cur.y() - 3;
}

void TPrintJob::Write(const QString& Str)
{
    EnsurePrinting();
    UpdateCharMetrics();
    WriteControlled(Str);
}

void TPrintJob::WriteLn(const QString& Str)
{
    Write(Str + QLatin1Char('\n'));
}

void TPrintJob::LineFeed()
{
    Cur.setX(FMarginsPxl.left());
    Cur.ry() += FCharHeight;
    // A break is asked for when another line would no longer fit above Finish.y; for example, with
    // a line height of 100 and Finish.y 6000, reaching 5950 is past 5900.
    if (Cur.y() > Finish.y() - FCharHeight)
        FormFeed();
}

void TPrintJob::FormFeed()
{
    // A page break before any output, or inside a header or footer, does
    // nothing; a second one before the next output adds no page.
    if (FDirectPrinting || !FPrinting)
        return;
    FBreakPending = true;
    // Cur.y stays as it is; BeginDuePage resets it when the next output begins the page.
    Cur.setX(FMarginsPxl.left());
}

void TPrintJob::BeginDuePage()
{
    if (!FBreakPending || FDirectPrinting)
        return;
    FBreakPending = false;
    // A tab written after the break asked for places the text on the new page.
    const int x = Cur.x();
    PrintFooter();
    Cur = QPoint(FMarginsPxl.left(), FMarginsPxl.top());
    StartNextPage();
    PrintHeader();
    Cur.setX(x);
    // The callback runs after the header, so it sees the cursor below the header.
    if (OnNewPage)
        OnNewPage(this);
}

void TPrintJob::StartNextPage()
{
    // TMetaFileJob overrides this step to close the current picture and start another.
    FPrinter->newPage();
    ++FPrinterPages;
}

void TPrintJob::WriteControlled(const QString& S)
{
    QString pending;
    for (QChar c : S) {
        switch (c.unicode()) {
        case 9: {
            WriteText(pending);
            pending.clear();
            // Tab stops lie every 8 average characters from x = 0, not from the margin. For
            // example, with a width of 20, t = 160: x = 100 gives 101 / 160 * 160 + 160 = 160, and
            // from x = 160 the next stop is 320.
            const int t = qMax(1, 8 * AverageCharWidth());
            Cur.setX((Cur.x() + 1) / t * t + t);
            if (Cur.x() > Finish.x())
                LineFeed();
            break;
        }
        case 10:
            WriteText(pending);
            pending.clear();
            LineFeed();
            break;
        case 12:
            WriteText(pending);
            pending.clear();
            FormFeed();
            break;
        // A carriage return only ends the pending text; the cursor stays where it is.
        case 13:
            WriteText(pending);
            pending.clear();
            break;
        default:
            pending += c;
        }
    }
    WriteText(pending);
}

void TPrintJob::WriteText(const QString& S)
{
    if (S.isEmpty() || FCanvas == nullptr)
        return;
    const QFontMetrics fm(DeviceFont(FFont.Font, DpiY()), FPrinter);
    qsizetype pos = 0;
    while (pos < S.size()) {
        // Each piece first carries out a pending break, so text after a wrap lands on the new
        // page.
        BeginDuePage();
        // The most characters that fit before the right limit (the extent
        // grows with the count, so a binary search finds it).
        qsizetype lo = 0, hi = S.size() - pos;
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (Cur.x() + fm.horizontalAdvance(S.mid(pos, mid)) > Finish.x())
                hi = mid - 1;
            else
                lo = mid;
        }
        qsizetype n = lo;
        // Not one character fits on a whole line (a font wider than the
        // page): one character per line, so the text still ends.
        if (n == 0 && Cur.x() <= FMarginsPxl.left())
            n = 1;
        const QString part = S.mid(pos, n);
        if (n > 0) {
            const QPen old = FCanvas->pen();
            FCanvas->setPen(FFont.Colour);
            FCanvas->drawText(Cur.x(), Cur.y() + FCharAscent, part);
            FCanvas->setPen(old);
        }
        pos += n;
        // After the last piece the cursor stays behind it on the line; every other piece wraps to
        // the next line.
        if (pos >= S.size())
            Cur.rx() += fm.horizontalAdvance(part);
        else
            LineFeed();
    }
}

void TPrintJob::WriteRight(const QString& S)
{
    EnsurePrinting();
    if (!S.isEmpty())
        BeginDuePage();
    // With no canvas there is nothing to draw on, so the text is dropped.
    if (FCanvas == nullptr)
        return;
    const QPen old = FCanvas->pen();
    FCanvas->setPen(FFont.Colour);
    // The text ends at the right limit less FLogoWidth, which keeps header text clear of a logo;
    // the cursor does not move.
    FCanvas->drawText(Finish.x() - FLogoWidth - TextExtent(S), Cur.y() + FCharAscent, S);
    FCanvas->setPen(old);
}

const QImage& TPrintJob::Logo()
{
    const QString file = FHeaderFooter->LogoFilename();
    // The result is cached by file name, so the same name returns the same image, even when it is
    // null.
    if (file == FLogoRead)
        return FLogo;
    // Read once per file name: an unreadable logo is reported once a job.
    FLogoRead = file;
    FLogo = QImage();
    // A missing file just means no logo, without an error.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return FLogo;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ReportError(QStringLiteral("Error loading file %1 --> %2").arg(file, f.errorString()));
        return FLogo;
    }
    // Only a bitmap file is a logo; any other picture is left out.
    if (f.peek(2) != QByteArrayLiteral("BM"))
        return FLogo;
    QImageReader reader(&f, "bmp");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        ReportError(QStringLiteral("Error loading file %1 --> %2").arg(file, reader.errorString()));
        return FLogo;
    }
    // Checked before decoding. For example, 5000 x 4000 pixels * 4 = 80,000,000 bytes, which
    // exceeds 67,108,864 and is refused.
    if (qint64(size.width()) * size.height() * 4 > MaxLogoBytes) {
        ReportError(QStringLiteral("Error loading file %1 --> Bilden på %2 x %3 bildpunkter är för stor.")
                        .arg(file)
                        .arg(size.width())
                        .arg(size.height()));
        return FLogo;
    }
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        ReportError(QStringLiteral("Error loading file %1 --> %2").arg(file, reader.errorString()));
        return FLogo;
    }
    FLogo = img;
    return FLogo;
}

namespace {

std::function<void(const QString&)>& ErrorHook()
{
    static std::function<void(const QString&)> Hook;
    return Hook;
}

} // namespace

void SetPrintErrorHook(std::function<void(const QString& AMessage)> AHook) { ErrorHook() = std::move(AHook); }

void TPrintJob::ReportError(const QString& AMessage)
{
    // The job's own OnError comes first, then the global hook, then a qWarning.
    if (OnError)
        OnError(AMessage);
    else if (ErrorHook())
        ErrorHook()(AMessage);
    else
        qWarning("%s", qUtf8Printable(AMessage));
}

void TPrintJob::PrintHeader()
{
    // FPageNumber counts the headers printed; that count replaces "##" in block lines.
    ++FPageNumber;
    UpdateCharMetrics();
    const QImage& logo = Logo();
    if (!logo.isNull() && FCanvas != nullptr) {
        const int top = FMarginsPxl.top();
        // The logo is two lines tall at the top margin and ends at the right limit.
        const int bottom = top + 2 * FCharHeight;
        // The logo keeps its proportions.
        const int width = RoundToInt(double(logo.width()) / logo.height() * (bottom - top));
        const QRect r(Finish.x() - width, top, width, bottom - top);
        if (width > 0)
            FCanvas->drawImage(r, logo);
        // While the header prints, WriteRight keeps its text this far left of the limit; the value
        // is reset to 0 once the header is done.
        FLogoWidth = width + FCharHeight / 3;
        const int lines = int(FHeaderFooter->Header().size());
        // A header shorter than two lines leaves the cursor below the logo, so the body does not
        // overlap it.
        if (lines < 2)
            Cur.ry() += FCharHeight * (2 - lines);
    }
    FHeaderFooter->ForallHeader([this](TBlock* B) {
        const QString name = B->Font().Font.family();
        // Each block prints in the header font's family but keeps its own size and style; its own
        // family is restored afterwards.
        B->Font().Font.setFamily(FHeaderFooter->HeaderFont().Font.family());
        PrintBlock(B);
        B->Font().Font.setFamily(name);
        if (B->Line()) {
            DrawRule(Cur.y(), B->LineStyle());
            Cur.ry() += 4;
        }
    });
    Cur.setX(FMarginsPxl.left());
    FLogoWidth = 0;
}

void TPrintJob::PrintFooter()
{
    // The footer starts at Finish.y, inside the space FooterSpace reserved.
    Cur.setY(Finish.y());
    FHeaderFooter->ForallFooter([this](TBlock* B) {
        const QString name = B->Font().Font.family();
        const QString footer = FHeaderFooter->FooterFont().Font.family();
        B->Font().Font.setFamily(footer);
        if (B->Line())
            DrawRule(Cur.y() - FooterRuleOffset, B->LineStyle());
        Cur.setX(FMarginsPxl.left());
        PrintBlock(B);
        B->Font().Font.setFamily(name);
    });
}

void TPrintJob::DrawRule(int Y, Qt::PenStyle Style)
{
    if (FCanvas == nullptr)
        return;
    const QPen old = FCanvas->pen();
    QPen pen(Qt::black, 2, Style);
    // A 2 pixel pen with flat caps, so the rule ends exactly at the margin and the right limit.
    pen.setCapStyle(Qt::FlatCap);
    FCanvas->setPen(pen);
    FCanvas->drawLine(FMarginsPxl.left(), Y, Finish.x(), Y);
    FCanvas->setPen(old);
}

void TPrintJob::PrintBlock(TBlock* ABlock)
{
    const TPrintFont saved = FFont;
    const bool direct = FDirectPrinting;
    // Direct printing makes FormFeed and BeginDuePage do nothing, so a line feed inside a header
    // or footer block cannot start or request a page. The font and the flag are restored
    // afterwards, and the metrics computed again.
    FDirectPrinting = true;
    FFont = ABlock->Font();
    ApplyFont();
    UpdateCharMetrics();
    if (ABlock->BlockMode() == bmTabbed)
        PrintTabbedBlock(ABlock);
    else
        for (const QString& line : ABlock->Text())
            PrintBlockLine(line);
    FFont = saved;
    ApplyFont();
    FDirectPrinting = direct;
    UpdateCharMetrics();
}

void TPrintJob::PrintBlockLine(const QString& ALine)
{
    QString line = ALine;
    // For example, "Page ##$$Summary" on page 3 prints "Page 3" at the left and "Summary"
    // right-aligned on the same line.
    line.replace(QStringLiteral("##"), QString::number(FPageNumber));
    const qsizetype split = line.indexOf(QStringLiteral("$$"));
    const QString left = split >= 0 ? line.left(split) : line;
    const QString right = split >= 0 ? line.mid(split + 2) : QString();
    // The right part is written first because the left part ends with a line feed that leaves the
    // line.
    if (!right.isEmpty())
        WriteRight(right);
    WriteControlled(left + QLatin1Char('\n'));
}

QString TPrintJob::FitText(const QString& S, int ALimit) const
{
    if (ALimit <= 0)
        return QString();
    QString s = S;
    // Drops characters from the end one at a time until the text fits.
    while (!s.isEmpty() && TextExtent(s) > ALimit)
        s.chop(1);
    return s;
}

void TPrintJob::PrintTabbedBlock(TBlock* ABlock)
{
    struct TLine {
        QString Caption;
        QString Value;
    };
    std::vector<TLine> lines;
    int widest = 0;
    for (const QString& l : ABlock->Text()) {
        const qsizetype colon = l.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            // The caption keeps its colon. A line without a colon has no caption, and its whole
            // text starts in the value column.
            lines.push_back({l.left(colon + 1).trimmed(), l.mid(colon + 1).trimmed()});
            widest = qMax(widest, TextExtent(lines.back().Caption));
        } else {
            lines.push_back({QString(), l});
        }
    }
    // Values start after the widest caption plus the width of "WWW".
    const int column = Cur.x() + widest + TextExtent(QStringLiteral("WWW"));
    for (const TLine& l : lines) {
        if (!l.Caption.isEmpty())
            WriteControlled(l.Caption);
        Cur.setX(column);
        // Values are cut to fit before the right limit, so they never wrap.
        WriteControlled(FitText(l.Value, Finish.x() - column) + QLatin1Char('\n'));
    }
}

QPainter* TPrintJob::StartGraphics(double Width, double Height, TPrintAlignment PrintAlignment, int& pixelwidth,
                                   int& pixelheight)
{
    EnsureLineStart();
    const QPaintDevice* d = FPrinter;
    // Pixels per millimetre come from the device's physical size, else from its DPI. For example,
    // 5 cm at 600 dpi is 50 mm * 23.62, about 1181 pixels.
    const double pxPerMmX = d->widthMM() > 0 ? double(d->width()) / d->widthMM() : DpiX() / 25.4;
    const double pxPerMmY = d->heightMM() > 0 ? double(d->height()) / d->heightMM() : DpiY() / 25.4;
    const int maxWidth = Finish.x() - Cur.x() - 3;
    // A width of about zero means all the width left; any width is capped at that.
    pixelwidth = Width < 0.00001 ? maxWidth : RoundToInt(Width * 10 * pxPerMmX);
    pixelwidth = qMin(pixelwidth, maxWidth);
    pixelheight = Height < 0.00001 ? Finish.y() - Cur.y() - 3 : RoundToInt(Height * 10 * pxPerMmY);
    // An area taller than the space left starts a new page at once, so it begins below the new
    // header.
    if (pixelheight > Finish.y() - Cur.y() - 3) {
        NewPage();
        BeginDuePage();
    }
    // Each save is counted in FSavedDC, which EndGraphics uses to restore it.
    FCanvas->save();
    ++FSavedDC;
    int x = Cur.x();
    if (PrintAlignment == paRight)
        x = Finish.x() - pixelwidth;
    else if (PrintAlignment == paCenter)
        x = Cur.x() + (Finish.x() - Cur.x() - pixelwidth) / 2;
    FCanvas->translate(x, Cur.y());
    // The clip is one pixel larger so lines on the right and bottom edges are kept.
    FCanvas->setClipRect(QRect(0, 0, pixelwidth + 1, pixelheight + 1), Qt::IntersectClip);
    // The cursor moves below the area at once; the caller paints in local coordinates from 0,0.
    Cur.ry() += pixelheight;
    return FCanvas;
}

void TPrintJob::EndGraphics()
{
    if (FSavedDC > 0 && FCanvas != nullptr) {
        FCanvas->restore();
        --FSavedDC;
    }
}

void TPrintJob::GetCanvasAndRect(QPainter*& ACanvas, QRect& ARect)
{
    EnsurePrinting();
    BeginDuePage();
    ACanvas = FCanvas;
    // The rectangle lies between the side margins, below the header (with its ascent) and above
    // the footer plus its 15 pixel gap.
    ARect.setCoords(FMarginsPxl.left(),
                    FMarginsPxl.top() + FHeaderFooter->GetHeaderHeight(FPrinter, DpiY(), hfaAscent),
                    FPageWidthPx - FMarginsPxl.right(),
                    FPageHeightPx - FMarginsPxl.bottom()
                        - (FHeaderFooter->GetFooterHeight(FPrinter, DpiY(), hfaAscent) + 15));
}

void TPrintJob::PrepareDrawer(TViewDrawer& ADrawer)
{
    ADrawer.SetPrinting(true);
    ADrawer.SetTextBaseline(true);
}

namespace {

// A table without a body font of its own prints in the job's current font.
template <class TAction>
auto WithTablePrinter(TPrintJob* AJob, const TPrintFont& AFont, TPrintTableData& AData, TAction AAction)
{
    // The font stays in the table data after the call.
    if (AData.BodyFont() == nullptr)
        AData.SetBodyFont(AFont);
    // The canvas reads the area left when it is created, so each call measures from the current
    // cursor.
    TPrintCanvas canvas(AJob);
    TTablePrinter printer(&AData, &canvas);
    return AAction(printer);
}

} // namespace

void TPrintJob::PrintTable(TPrintTableData& PrintTableData)
{
    WithTablePrinter(this, FFont, PrintTableData, [](TTablePrinter& P) { P.Execute(); });
}

bool TPrintJob::TableFits(TPrintTableData& PrintTableData)
{
    return WithTablePrinter(this, FFont, PrintTableData, [](TTablePrinter& P) { return P.TableFits(); });
}

int TPrintJob::TableRowsLeft(TPrintTableData& PrintTableData)
{
    return WithTablePrinter(this, FFont, PrintTableData, [](TTablePrinter& P) { return P.RowsLeft(); });
}

TPrinterOrientation TPrintJob::Orientation() const
{
    return FPrinter->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TPrintJob::SetOrientation(TPrinterOrientation Value)
{
    FPrinter->setPageOrientation(Value == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// ---------------------------------------------------------------- TMetaFileJob

TMetaFileJob::TMetaFileJob(QPagedPaintDevice* ADevice) : TPrintJob(ADevice, TNoStart{})
{
    // Swapping is off before StartJob and the first page, so the first page is recorded upright.
    FSwapXY = false;
    StartJob();
    NewPageMetafile();
    // FOrientation starts as the device's orientation; SetOrientation flips FSwapXY only when the
    // value changes.
    FOrientation = TPrintJob::Orientation();
}

TMetaFileJob::~TMetaFileJob()
{
    FBreakPending = false;
    // The footer of an unfinished page is printed, but the page is not added to FPages.
    if (FPrinting && FCanvas != nullptr)
        PrintFooter();
    FPrinting = false;
    FCanvas = nullptr;
    if (FPagePainter)
        FPagePainter->end();
}

const QPicture* TMetaFileJob::GetMetaFile(int AIndex) const
{
    return AIndex >= 0 && AIndex < Count() ? FPages[size_t(AIndex)].Picture.get() : nullptr;
}

QSize TMetaFileJob::GetPageSize(int AIndex) const
{
    return AIndex >= 0 && AIndex < Count() ? FPages[size_t(AIndex)].Size : QSize();
}

// The page in progress counts while printing.
int TMetaFileJob::PageNumber() const { return Count() + (FPrinting ? 1 : 0); }

void TMetaFileJob::SetOrientation(TPrinterOrientation Value)
{
    // The swap applies from the next page on, since NewPageMetafile fixes each page's size when it
    // starts.
    if (Value != FOrientation)
        FSwapXY = !FSwapXY;
    FOrientation = Value;
}

void TMetaFileJob::NewPageMetafile()
{
    wm = std::make_unique<QPicture>();
    FPageSize = FSwapXY ? QSize(FPageHeightPx, FPageWidthPx) : QSize(FPageWidthPx, FPageHeightPx);
    FPagePainter = std::make_unique<QPainter>(wm.get());
    // Every new page begins with the default font; StartNextPage carries the previous font over.
    FFont = TPrintFont::Default();
    SetCanvas(FPagePainter.get());
}

void TMetaFileJob::ClosePage()
{
    if (!wm)
        return;
    FCanvas = nullptr;
    FPagePainter->end();
    FPagePainter.reset();
    // The bounding rectangle is the full page, so playback covers the whole page and not just what
    // was drawn.
    wm->setBoundingRect(QRect(QPoint(0, 0), FPageSize));
    FPages.push_back({std::move(wm), FPageSize});
}

void TMetaFileJob::BeginPrinting()
{
    // ClosePage moved the last picture into FPages, so printing again starts a fresh page.
    if (!wm)
        NewPageMetafile();
    TPrintJob::BeginPrinting();
}

void TMetaFileJob::StartNextPage()
{
    // Name, size and style go on to the next page; the colour is black again.
    const QFont font = FFont.Font;
    ClosePage();
    NewPageMetafile();
    FFont.Font = font;
    ApplyFont();
}

void TMetaFileJob::FinishJob()
{
    // A page break asked for at the end begins no page.
    FBreakPending = false;
    // Without any output no page is recorded; a second call returns here.
    if (!FPrinting)
        return;
    PrintFooter();
    FPrinting = false;
    ClosePage();
}

void TMetaFileJob::SaveToPdf(const QString& AFileName, const std::function<void(int ADone, int ACount)>& AOnPage)
{
    FinishJob();
    if (Count() == 0)
        throw EPrintError(QStringLiteral("\"%1\" skrevs inte: utskriften har inga sidor.").arg(AFileName));
    TAtomicFileStream stream(AFileName, false);
    {
        // The printer's page: the recorded pages fill its printable area.
        const QPageLayout base = FPrinter->pageLayout();
        const QSize upright(FPageWidthPx, FPageHeightPx);
        const auto layoutOf = [&](const QSize& ASize) {
            QPageLayout l = base;
            // A page whose size differs from the upright size was recorded turned and gets the
            // orientation opposite to the printer's. For example, on a portrait base a turned page
            // becomes landscape, while on a landscape base an upright page stays landscape.
            const bool turned = ASize != upright;
            l.setOrientation(turned == (base.orientation() == QPageLayout::Portrait) ? QPageLayout::Landscape
                                                                                    : QPageLayout::Portrait);
            return l;
        };
        QPdfWriter writer(&stream);
        writer.setResolution(DpiX());
        writer.setCreator(QStringLiteral("Quirnhollow"));
        writer.setPageLayout(layoutOf(FPages[0].Size));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EPrintError(QStringLiteral("\"%1\" kunde inte skrivas.").arg(AFileName));
        for (int i = 0; i < Count(); ++i) {
            if (i > 0) {
                // The layout is set before newPage so the new page uses it.
                writer.setPageLayout(layoutOf(FPages[size_t(i)].Size));
                writer.newPage();
            }
            PlayPicture(painter, *FPages[size_t(i)].Picture);
            if (AOnPage)
                AOnPage(i + 1, Count());
        }
        painter.end();
    }
    // The writer and painter are closed at the end of the block above, before the file is
    // committed.
    stream.Commit();
}

// ---------------------------------------------------------------- TPreviewJob

bool TPreviewJob::Preview(bool PrintEnabled)
{
    FinishJob();
    // Without pages or a hook the result is false and nothing is shown.
    if (Count() == 0 || !PreviewHook())
        return false;
    TPreviewPages pages;
    // The preview takes one size for all pages, from the swap state at the end.
    pages.Width = FSwapXY ? FPageHeightPx : FPageWidthPx;
    pages.Height = FSwapXY ? FPageWidthPx : FPageHeightPx;
    pages.PrintEnabled = PrintEnabled;
    // The pictures stay owned by the job; the pointers are valid while it lives.
    for (const TPage& p : FPages)
        pages.Pages.push_back(p.Picture.get());
    return PreviewHook()(pages);
}

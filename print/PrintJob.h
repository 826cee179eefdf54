#pragma once
// The print engine. A report is written like a text terminal: lines of text
// at a cursor, with tab, line-feed and form-feed characters, while the job
// adds a header and a footer to every page, wraps lines at the right limit and
// breaks pages at the bottom. Between the lines a caller reserves graphics
// areas and draws into them, and prints tables.
//
// TPrintJob paints on a page device (a PDF file); made for a queue of the
// print system, it paints into a PDF file at the queue's page and resolution
// and EndJob hands the file over as one job (print/PrintSystem.h), raising
// when the print system refuses or loses it. TMetaFileJob records every page
// as a picture at the printer's resolution,
// TPreviewJob records the same way and shows the pages in the print preview.
// Callers never know which kind they have.
//
// All positions and sizes are device pixels of the printer; the origin is the
// top-left corner of its printable area, y grows downwards. Margins are in
// millimetres, graphics areas in centimetres. Text is placed by its baseline
// (QPainter's own placement of a text at a point).
//
// Painting begins at the first output: a job that is ended without any output
// leaves no page. A page break (a full page, a form feed, NewPage) begins the
// next page only when something is printed on it.

#include "containers/L_GENList.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_GraphicsHelper.h"
#include "print/L_PrintTableData.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPageLayout;
class QPagedPaintDevice;
class QPaintDevice;
class TPrintCanvas;
class TPrintJob;
class TViewDrawer;

// A failure of the printer or of a print file.
class EPrintError : public Exception {
    using Exception::Exception;
};

enum TPrinterOrientation { poPortrait, poLandscape };
enum THeadFootAdjust { hfaNone, hfaAscent };
// bmNormal: lines printed one by one; bmTabbed: lines "caption: value" with
// the values aligned in one column.
enum TBlockMode { bmNormal, bmTabbed };

// The page recorded and previewed jobs are laid out on: the page the user
// chose for the current printer, or the one its queue reported last, or A4
// with margins of 10 points. Asks the print system nothing.
QPageLayout ReferencePage();
// The dots per inch of recorded pages and of a queue that tells none.
constexpr int ReferenceResolution = 600;

// A point-size font as a pixel-size font on a device of ADpi dots per inch
// (pixel size = round(points x ADpi / 72)); a pixel-size font stays as it is.
QFont DeviceFont(const QFont& AFont, int ADpi);

// Plays a recorded page or table part on a painter with its pixels scaled by
// (AScaleX, AScaleY) into the painter's coordinates.
void PlayPicture(QPainter& APainter, const QPicture& APicture, double AScaleX = 1, double AScaleY = 1);

// One header or footer block.
class TBlock : public TObject {
public:
    explicit TBlock(int ALineSpace);

    QStringList& Text() { return FText; }
    const QStringList& Text() const { return FText; }
    // A rule under a header block, above a footer block.
    bool Line() const { return FLine; }
    void SetLine(bool Value) { FLine = Value; }
    // Pixels added to the block's height for its rule.
    int LineSpace() const { return FLineSpace; }
    void SetLineSpace(int Value) { FLineSpace = Value; }
    // "Courier New", 11 points, black at creation.
    TPrintFont& Font() { return FFont; }
    const TPrintFont& Font() const { return FFont; }
    Qt::PenStyle LineStyle() const { return FLineStyle; }
    void SetLineStyle(Qt::PenStyle Value) { FLineStyle = Value; }
    TBlockMode BlockMode() const { return FBlockMode; }
    void SetBlockMode(TBlockMode Value) { FBlockMode = Value; }

    // Lines x the font's height on the device (dots per inch ADpi), plus the
    // ascent once more with hfaAscent, plus LineSpace when the rule is drawn.
    int GetHeight(const QPaintDevice* ADevice, int ADpi, THeadFootAdjust AHeadFootAdjust) const;

private:
    QStringList FText;
    bool FLine = false;
    int FLineSpace;
    TPrintFont FFont = TPrintFont::Default();
    Qt::PenStyle FLineStyle = Qt::SolidLine;
    TBlockMode FBlockMode = bmNormal;
};

using TBlockProc = std::function<void(TBlock*)>;

// An owning list of blocks; new blocks get the list's line space.
class TBlockList : public TObject {
public:
    TBlockList(int ALineSpace, int ABlockCount);

    TBlock* NewBlock();
    // Null outside the list.
    TBlock* GetBlock(int AIndex) const;
    int Count() const { return int(FList.size()); }
    // Frees the blocks from the last one down to index AKeepCount.
    void ClearAllBut(int AKeepCount);
    void ForallBlock(const TBlockProc& AProc) const;
    void ForallBlockReverse(const TBlockProc& AProc) const;
    int GetHeight(const QPaintDevice* ADevice, int ADpi, THeadFootAdjust AHeadFootAdjust) const;

private:
    std::vector<std::unique_ptr<TBlock>> FList;
    int FLineSpace;
};

// The header (index 0, line space 4) and footer (index 1, line space 12)
// blocks of a job, one of each at creation, and the logo.
class THeaderFooter : public TObject {
public:
    THeaderFooter();

    // The footer prints in the header's font while SameFont holds (the
    // default). Clearing it copies the header font into the footer font.
    bool SameFont() const { return FSameFont; }
    void SetSameFont(bool Value);
    // A BMP picture printed at the top right of every page.
    const QString& LogoFilename() const { return FLogoFile; }
    void SetLogoFilename(const QString& Value) { FLogoFile = Value; }

    // The first block of each list.
    QStringList& Header() { return HeaderBlock()->Text(); }
    QStringList& Footer() { return FooterBlock()->Text(); }
    TPrintFont& HeaderFont() { return HeaderBlock()->Font(); }
    // While SameFont holds, a copy of the header font first.
    TPrintFont& FooterFont();
    bool HeaderLine() const { return HeaderBlock()->Line(); }
    void SetHeaderLine(bool Value) { HeaderBlock()->SetLine(Value); }
    bool FooterLine() const { return FooterBlock()->Line(); }
    void SetFooterLine(bool Value) { FooterBlock()->SetLine(Value); }

    int GetHeaderHeight(const QPaintDevice* ADevice, int ADpi, THeadFootAdjust AHeadFootAdjust) const;
    int GetFooterHeight(const QPaintDevice* ADevice, int ADpi, THeadFootAdjust AHeadFootAdjust) const;
    // Header blocks first to last; footer blocks last to first.
    void ForallHeader(const TBlockProc& AProc) const { FBlockList[0].ForallBlock(AProc); }
    void ForallFooter(const TBlockProc& AProc) const { FBlockList[1].ForallBlockReverse(AProc); }
    TBlock* NewHeaderBlock() { return FBlockList[0].NewBlock(); }
    TBlock* NewFooterBlock() { return FBlockList[1].NewBlock(); }
    // Keeps only the first block of each list.
    void ClearExtraBlocks();

    TBlock* HeaderBlock() const { return FBlockList[0].GetBlock(0); }
    TBlock* FooterBlock() const { return FBlockList[1].GetBlock(0); }

private:
    bool FSameFont = true;
    TBlockList FBlockList[2] = {TBlockList(4, 1), TBlockList(12, 1)};
    QString FLogoFile;
};

// The job on a printer. Construction starts the document (nothing is painted
// yet); the first output opens page 1 with its header; destruction closes the
// open page with its footer and ends the document.
class TPrintJob : public TObject {
public:
    // The footer's rule lies this many pixels above the bottom of the page
    // body (Finish), so the last pixels of the body are the rule's.
    static constexpr int FooterRuleOffset = 12;

    // Paints on ADevice (not owned; a PDF file).
    explicit TPrintJob(QPagedPaintDevice* ADevice);
    // A job for the print system's queue APrinter (empty: its default) with
    // the current print options, named ATitle in the queue: the pages are
    // painted into a PDF file at the queue's page and resolution. Raises
    // EPrintSystemError (print/PrintSystem.h) when there is no print system,
    // the queue is gone or refuses jobs, or the server does not answer.
    TPrintJob(const QString& APrinter, const QString& ATitle);
    // Without EndJob the pages are dropped: nothing is handed over.
    ~TPrintJob() override;
    // Closes the open page with its footer and ends the document; a queue's
    // job is handed over to the print system. Raises EPrintError (and
    // EPrintSystemError) when the pages could not be written or the print
    // system refused or lost the job: nothing was printed then.
    void EndJob();
    // The queue a queue's job prints on (empty for a page device's job).
    QString QueueName() const;
    TPrintJob(const TPrintJob&) = delete;
    TPrintJob& operator=(const TPrintJob&) = delete;

    // The current font of the text; callers set the report's fonts here.
    const TPrintFont& Font() const { return FFont; }
    void SetFont(const TPrintFont& AFont);
    // The fixed-pitch font families.
    static QStringList Fonts();
    THeaderFooter& HeaderFooter() { return *FHeaderFooter; }
    // The printer's count of pages begun.
    virtual int PageNumber() const;
    int LinesPerPage();
    // The whole lines left above the footer; after a page break asked for,
    // those of the next page.
    int LinesLeft();
    int LineWidth();
    // Left, top, right and bottom margins in millimetres (in the rectangle's
    // left(), top(), right() and bottom()).
    QRect Margins() const { return FMargins; }
    void SetMargins(const QRect& AMargins);
    virtual TPrinterOrientation Orientation() const;
    virtual void SetOrientation(TPrinterOrientation Value);
    // Called after the header of every page that a page break opens.
    std::function<void(TPrintJob* Sender)> OnNewPage;
    // An error that printing goes on after (a logo that cannot be read);
    // without a handler it is shown in a message box.
    std::function<void(const QString& AMessage)> OnError;
    // When the job was started.
    const QDateTime& Created() const { return FCreated; }

    void Write(const QString& Str);
    void WriteLn(const QString& Str = QString());
    // The format is a literal: QString::arg's %1, %2 ... take the arguments
    // in one pass, so a text from outside is printed as it is.
    template <size_t N, typename... TArgs>
    void WriteFmt(const char (&AFormat)[N], const TArgs&... AArgs)
    {
        Write(QString::fromUtf8(AFormat).arg(AArgs...));
    }
    template <size_t N, typename... TArgs>
    void WriteLnFmt(const char (&AFormat)[N], const TArgs&... AArgs)
    {
        WriteLn(QString::fromUtf8(AFormat).arg(AArgs...));
    }
    void NewLine() { LineFeed(); }
    void NewPage() { FormFeed(); }
    // Text drawn right-aligned against the right limit on the current line;
    // the cursor stays.
    void WriteRight(const QString& S);

    // Reserves a graphics area of Width x Height centimetres at the cursor
    // (0 for either: up to 3 pixels short of the right limit or the footer)
    // and gives the painter in which (0, 0) is the area's top-left corner,
    // clipped to the area. An area higher than the space left starts a new
    // page. EndGraphics puts the painter back.
    QPainter* StartGraphics(double Width, double Height, TPrintAlignment PrintAlignment, int& pixelwidth,
                            int& pixelheight);
    void EndGraphics();
    // The painter and the body rectangle of a page.
    void GetCanvasAndRect(QPainter*& ACanvas, QRect& ARect);
    // Prepares a drawer for the job's painter: it paints a printed page whose
    // plain text is placed by its baseline.
    static void PrepareDrawer(TViewDrawer& ADrawer);

    void PrintTable(TPrintTableData& PrintTableData);
    bool TableFits(TPrintTableData& PrintTableData);
    int TableRowsLeft(TPrintTableData& PrintTableData);

    // A rectangle in cm, mm or tenths of mm as printer pixels.
    QRect WorldToScreen(const QRect& ARect, TWorldUnits AUnit) const;
    // One fixed-width line: each text padded with blanks or cut to its width
    // in characters; a last width of 0 takes the rest of LineWidth. Arrays of
    // different lengths give an empty text.
    QString BuildPrintLine(const std::vector<int>& IntList, const QStringList& StrList);

    // The painter, the cursor and the limits, for tests and tables.
    QPainter* Canvas() const { return FCanvas; }
    QPoint Cursor() const { return Cur; }
    QPoint FinishPoint() const { return Finish; }
    QRect MarginsPxl() const { return FMarginsPxl; }
    int CharHeight() const { return FCharHeight; }
    int CharAscent() const { return FCharAscent; }
    QSize PageSizePx() const { return QSize(FPageWidthPx, FPageHeightPx); }
    // The device whose resolution and size the pages have.
    QPaintDevice* ReferenceDevice() const;
    int DpiX() const;
    int DpiY() const;

protected:
    friend class TPrintCanvas;
    struct TNoStart {};
    // For the recording jobs: the device is only the reference (null: one
    // of the reference page's own).
    TPrintJob(QPagedPaintDevice* ADevice, TNoStart);

    virtual void BeginDocument();
    virtual void EndDocument();
    // Asks for a page break: the open page is full or done. The break is
    // made when the next thing is printed (BeginDuePage), so a report whose
    // last line fills its page, or that asks for a page break at its end,
    // has no page left with only its header and footer.
    void FormFeed();
    // Makes the page break asked for, if any, before something is printed:
    // the footer closes the page, the next page is begun with its header.
    void BeginDuePage();
    // Begins the next page on the device, between the footer of one page
    // and the header of the next.
    virtual void StartNextPage();
    // Opens page 1: begins painting and prints the header.
    virtual void BeginPrinting();
    virtual int PrinterPageCount() const { return FPrinterPages; }

    void StartJob();
    void SetCanvas(QPainter* ACanvas);
    void InitPageSize();
    void UpdateCharMetrics();
    void ApplyFont();
    void LineFeed();
    void WriteControlled(const QString& S);
    void WriteText(const QString& S);
    void PrintHeader();
    void PrintFooter();
    void PrintBlock(TBlock* ABlock);
    void PrintBlockLine(const QString& ALine);
    void PrintTabbedBlock(TBlock* ABlock);
    void DrawRule(int Y, Qt::PenStyle Style);
    int FooterSpace() const;
    int TextExtent(const QString& S) const;
    int AverageCharWidth() const;
    QString FitText(const QString& S, int ALimit) const;
    // Opens page 1 when no page is open yet.
    void EnsurePrinting();
    void EnsureLineStart();
    // The room left on the page for a table; a page break asked for is made
    // first, since the table is printed next.
    void GetAreaLeft(int& AWidth, int& AHeight);
    void ReportError(const QString& AMessage);
    // The logo of this job, read once per file name.
    const QImage& Logo();

    QDateTime FCreated;
    QRect FMargins;
    int FCharHeight = 0;
    int FCharAscent = 0;
    bool FDirectPrinting = false;
    bool FPrinting = false;
    bool FBreakPending = false; // a page break asked for and not yet made
    int FSavedDC = 0;
    int FPageNumber = 0;
    std::unique_ptr<THeaderFooter> FHeaderFooter;
    QPoint Cur;
    QPoint Finish;
    int FLogoWidth = 0;
    QPainter* FCanvas = nullptr;
    QRect FMarginsPxl;
    int FPageWidthPx = 0;
    int FPageHeightPx = 0;

    // A device of the job's own (a queue's job, a recording job's
    // reference), and where the pages go.
    struct TQueueJob;
    std::unique_ptr<TQueueJob> FQueueJob;
    std::unique_ptr<QPagedPaintDevice> FOwnDevice;
    QPagedPaintDevice* FPrinter;
    bool FEnded = false;
    TPrintFont FFont = TPrintFont::Default();
    std::unique_ptr<QPainter> FPrinterPainter;
    int FPrinterPages = 0;
    QString FLogoRead;
    QImage FLogo;
};

// A job that records every page as a picture at the printer's resolution.
class TMetaFileJob : public TPrintJob {
public:
    // Measures with ADevice (not owned), or with the reference page at the
    // reference resolution when null.
    explicit TMetaFileJob(QPagedPaintDevice* ADevice = nullptr);
    ~TMetaFileJob() override;

    // The recorded pages.
    int Count() const { return int(FPages.size()); }
    const QPicture* GetMetaFile(int AIndex) const;
    // The page size of recorded page AIndex in pixels.
    QSize GetPageSize(int AIndex) const;
    int PageNumber() const override;
    TPrinterOrientation Orientation() const override { return FOrientation; }
    // A change takes effect from the next recorded page on (width and height
    // exchanged).
    void SetOrientation(TPrinterOrientation Value) override;

    // Closes the open page: its footer, and the page joins the recorded ones.
    void FinishJob();
    // Closes the open page and writes the recorded pages as a PDF file (the
    // file is replaced only when it was written whole). Raises EPrintError.
    // AOnPage, when given, is called after each page written: how many, of
    // how many.
    void SaveToPdf(const QString& AFileName, const std::function<void(int ADone, int ACount)>& AOnPage = {});

protected:
    void BeginDocument() override {}
    void EndDocument() override {}
    void StartNextPage() override;
    void BeginPrinting() override;
    void NewPageMetafile();
    void ClosePage();

    TPrinterOrientation FOrientation = poPortrait;
    std::unique_ptr<QPicture> wm;
    std::unique_ptr<QPainter> FPagePainter;
    QSize FPageSize;
    bool FSwapXY = false;
    struct TPage {
        std::unique_ptr<QPicture> Picture;
        QSize Size;
    };
    std::vector<TPage> FPages;
};

// What the print preview shows: the page size in pixels, whether printing
// may be asked for, and the pages (owned by the job).
struct TPreviewPages {
    int Width = 0;
    int Height = 0;
    bool PrintEnabled = false;
    std::vector<const QPicture*> Pages;
};
// The preview window: true when the user asked to print. Installed by the
// print forms.
using TPreviewHook = std::function<bool(const TPreviewPages& APages)>;
void SetPreviewHook(TPreviewHook AHook);
// Where a job reports an error that printing goes on after, when the job has
// no OnError handler; installed by the print forms (a message box).
void SetPrintErrorHook(std::function<void(const QString& AMessage)> AHook);

// A job that records its pages and shows them in the print preview.
class TPreviewJob : public TMetaFileJob {
public:
    using TMetaFileJob::TMetaFileJob;

    // Closes the last page and shows every page; true when the user asked to
    // print. False without pages or without a preview window.
    bool Preview(bool PrintEnabled);
};

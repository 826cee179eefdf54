/*
 * Lays a table out in printer pixels and prints it in page-sized parts. Prepare opens the job's
 * page and starts a fresh QPicture with its painter. CalcColumns then fixes the column lines and
 * CalcRows the header and body row lines. These positions feed both the fitting and the drawing
 * steps, so they must be computed first. Execute has FitRows pick the body rows from FStartRow
 * that fit under the header, draws header and body into the picture, and hands it with its size in
 * centimetres to the print canvas. Each further part gets a new page and picture.
 */
#include "print/TablePrinter.h"

#include "foundation/L_Round.h"
#include "print/PrintCanvas.h"
#include "print/PrintJob.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QPaintDevice>

#include <algorithm>
#include <limits>

TTablePrinter::TTablePrinter(TPrintTableData* PrintTableData, TPrintCanvas* PrintCanvas)
    : FPrintTableData(PrintTableData), FPrintCanvas(PrintCanvas)
{
}

// Ends any recording still in progress on the picture.
TTablePrinter::~TTablePrinter()
{
    if (FCanvas)
        FCanvas->end();
}

namespace {

// Pixels per millimetre from the device size. A device reporting 0 mm falls back to its dpi, e.g.
// 600 dpi gives 600 / 25.4 ≈ 23.6 px/mm.
double PxPerMm(int APixels, int AMillimetres, int ADpi)
{
    return AMillimetres > 0 ? double(APixels) / AMillimetres : ADpi / 25.4;
}

} // namespace

// 1 cm is 10 mm: at 23.6 px/mm, 2.5 cm gives round(590.6) = 591 px.
int TTablePrinter::CmToPxX(double ACm) const
{
    const QPaintDevice* d = FPrintCanvas->Handle();
    return RoundToInt(ACm * 10 * PxPerMm(d->width(), d->widthMM(), d->logicalDpiX()));
}

int TTablePrinter::CmToPxY(double ACm) const
{
    const QPaintDevice* d = FPrintCanvas->Handle();
    return RoundToInt(ACm * 10 * PxPerMm(d->height(), d->heightMM(), d->logicalDpiY()));
}

// Inverse of CmToPxX without rounding, used for each part's size in centimetres.
double TTablePrinter::PxToCmX(int APx) const
{
    const QPaintDevice* d = FPrintCanvas->Handle();
    return APx * 0.1 / PxPerMm(d->width(), d->widthMM(), d->logicalDpiX());
}

double TTablePrinter::PxToCmY(int APx) const
{
    const QPaintDevice* d = FPrintCanvas->Handle();
    return APx * 0.1 / PxPerMm(d->height(), d->heightMM(), d->logicalDpiY());
}

// The old painter is ended and dropped before its picture is replaced, so it never outlives the
// device it paints on.
void TTablePrinter::NewTableMetafile()
{
    if (FCanvas)
        FCanvas->end();
    FCanvas.reset();
    FMetaFile = std::make_unique<QPicture>();
    // The bounding rect is the printable area, with negative sizes clamped to 0.
    FMetaFile->setBoundingRect(QRect(0, 0, qMax(0, FPrintCanvas->PrintWidth()), qMax(0, FPrintCanvas->PrintHeight())));
    FCanvas = std::make_unique<QPainter>(FMetaFile.get());
    // A pen width of 0 draws cosmetic one-pixel lines at any scale.
    FCanvas->setBackgroundMode(Qt::TransparentMode);
    FCanvas->setPen(QPen(Qt::black, 0));
    // Selecting a font here makes font metrics available as soon as Prepare has run.
    SelectFont(true);
}

// Uses the header font when one is set, else the body font, else FDefaultFont. Its colour is kept
// in FTextColour for the text pens.
void TTablePrinter::SelectFont(bool AHeader)
{
    const TPrintFont* f = FPrintTableData->BodyFont();
    if (AHeader && FPrintTableData->HeaderFont() != nullptr)
        f = FPrintTableData->HeaderFont();
    if (f == nullptr)
        f = &FDefaultFont;
    // Point sizes come out at the printer's resolution.
    FCanvas->setFont(DeviceFont(f->Font, FPrintCanvas->DpiY()));
    FTextColour = f->Colour;
}

// FColLinePos holds n+1 cumulative x positions of the column lines, starting at 0.
void TTablePrinter::CalcColumns()
{
    const int n = FPrintTableData->NrCols();
    FColLinePos.assign(size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        FColLinePos[size_t(i) + 1] = FColLinePos[size_t(i)] + CmToPxX(FPrintTableData->GetColWidth(i));
    FTotalWidth = FColLinePos[size_t(n)];
    const int printWidth = FPrintCanvas->PrintWidth();
    // A table wider than the space left shrinks in proportion; a narrower
    // one keeps its widths.
    if (FTotalWidth >= printWidth && FTotalWidth > 0) {
        const double total = FTotalWidth;
        for (int& p : FColLinePos)
            p = RoundToInt(p * double(printWidth - 1) / total);
        FTotalWidth = FColLinePos[size_t(n)];
    }
}

// A fixed row height in cm wins. Otherwise the height is one text line plus vertical padding on
// both sides plus 1 px for the line, e.g. pad 2 px and font height 50 give 55. Selects the font as
// a side effect.
int TTablePrinter::StandardRowHeight(bool AHeader)
{
    const double fixed = AHeader ? FPrintTableData->HeaderRowHeight() : FPrintTableData->BodyRowHeight();
    if (fixed > 0)
        return CmToPxY(fixed);
    SelectFont(AHeader);
    return 2 * CmToPxY(FPrintTableData->CellPadVert()) + FCanvas->fontMetrics().height() + 1;
}

// APos gets rows+1 cumulative y positions from 0. When any column is multiline, each row grows to
// its tallest word-wrapped cell text within the column width plus padding, never below the
// standard height.
void TTablePrinter::CalcRowsOf(bool AHeader, std::vector<int>& APos)
{
    const int rows = AHeader ? FPrintTableData->NrHeaderRows() : FPrintTableData->NrRows();
    const int standard = StandardRowHeight(AHeader);
    const int cols = FPrintTableData->NrCols();
    bool multiline = false;
    for (int c = 0; c < cols; ++c)
        multiline = multiline || FPrintTableData->GetMultiline(c);
    APos.assign(size_t(rows) + 1, 0);
    // Without multiline columns the metrics below are never used, so the font is left as it is.
    if (multiline)
        SelectFont(AHeader);
    const int pad = 2 * CmToPxY(FPrintTableData->CellPadVert());
    const QFontMetrics fm = FCanvas->fontMetrics();
    for (int r = 0; r < rows; ++r) {
        int h = standard;
        if (multiline)
            for (int c = 0; c < cols; ++c) {
                const QString text = AHeader ? FPrintTableData->GetHead(r, c) : FPrintTableData->GetCell(r, c);
                const int w = qMax(1, FColLinePos[size_t(c) + 1] - FColLinePos[size_t(c)]);
                // A box 2^20 px tall, so only the column width limits the wrapping.
                const QRect need = fm.boundingRect(QRect(0, 0, w, 1 << 20), Qt::TextWordWrap, text);
                h = qMax(h, need.height() + pad);
            }
        APos[size_t(r) + 1] = APos[size_t(r)] + h;
    }
}

// Header positions come first, and FHeaderHeight is their total. Body positions also start at 0
// and are shifted by the header when drawn.
void TTablePrinter::CalcRows()
{
    CalcRowsOf(true, FHeaderRowLinePos);
    FHeaderHeight = FHeaderRowLinePos.back();
    CalcRowsOf(false, FBodyRowLinePos);
}

// Extends FEndRow while the header, the rows from FStartRow and 1 px fit the print height. E.g.
// header 100, rows of 200, height 750: 301, 501 and 701 fit, 901 does not, so three rows are
// taken. Returns false only when no row fits on the first part. On later parts FEndRow ==
// FStartRow marks a row taller than a page.
bool TTablePrinter::FitRows()
{
    const int rows = FPrintTableData->NrRows();
    // Nothing is left to place: FEndRow and FTotalHeight keep their values.
    if (FStartRow >= rows)
        return true;
    const int start = FBodyRowLinePos[size_t(FStartRow)];
    for (int e = FStartRow + 1; e <= rows; ++e) {
        FEndRow = e;
        FTotalHeight = FHeaderHeight + (FBodyRowLinePos[size_t(e)] - start) + 1;
        if (FTotalHeight > FPrintCanvas->PrintHeight()) {
            FEndRow = e - 1;
            FTotalHeight = FHeaderHeight + (FBodyRowLinePos[size_t(FEndRow)] - start) + 1;
            return FEndRow > 0;
        }
    }
    return true;
}

// The painter must exist before row heights read font metrics, and columns must come before rows
// because wrapping uses the column widths.
void TTablePrinter::Prepare()
{
    FPrintCanvas->StartPrint();
    NewTableMetafile();
    CalcColumns();
    CalcRows();
}

// Header, all body rows and 1 px for the bottom line.
int TTablePrinter::TableHeight() const { return FHeaderHeight + FBodyRowLinePos.back() + 1; }

// Strictly less than the print height, measuring the whole table with no page splitting.
bool TTablePrinter::TableFits()
{
    Prepare();
    return TableHeight() < FPrintCanvas->PrintHeight();
}

int TTablePrinter::RowsLeft()
{
    Prepare();
    const int row = StandardRowHeight(false);
    // E.g. print height 3000, table 2200, standard row 55: 800 / 55 = 14 rows. A table taller than
    // the space gives 0 or less.
    return row > 0 ? (FPrintCanvas->PrintHeight() - TableHeight()) / row : 0;
}

void TTablePrinter::Execute()
{
    const int rows = FPrintTableData->NrRows();
    if (rows == 0)
        return;
    Prepare();
    FStartRow = 0;
    FEndRow = 0;
    bool first = true;
    // Each pass prints one part, and the loop ends once a part has reached the last row.
    while (FEndRow != rows) {
        FStartRow = FEndRow;
        // Every part after the first starts on a new page with a fresh picture; the previous one
        // was already handed over.
        if (!first) {
            FPrintCanvas->NextPage();
            NewTableMetafile();
        }
        const bool fits = FitRows();
        if (first && !fits) {
            // Not even the first row fits below the cursor: the table starts
            // on the next page.
            first = false;
            continue;
        }
        first = false;
        // No cut unless this part turns out to be a single row taller than a page.
        FBodyLimit = std::numeric_limits<int>::max();
        // E.g. header 100, print height 750 and a 900 px row on a later page: FitRows leaves
        // FEndRow == FStartRow. The row is taken alone, the part fills the page, and body text
        // stops above the note space reserved at the bottom.
        if (FEndRow == FStartRow && FStartRow < rows) {
            // A row taller than a whole page stands alone on a page, cut at
            // the page's body; the last line of the part says so.
            ++FEndRow;
            // At least the header and its bottom line, even on a shorter page.
            FTotalHeight = qMax(FPrintCanvas->PrintHeight(), FHeaderHeight + 1);
            // The body font must be current, because CutNoteHeight measures with the selected
            // font.
            SelectFont(false);
            FBodyLimit = FTotalHeight - 1 - CutNoteHeight();
        }
        DrawHeader();
        DrawBody();
        if (FBodyLimit != std::numeric_limits<int>::max())
            DrawCutNote();
        // Sizes are taken before the painter ends. end() finishes the picture before the canvas
        // receives it.
        const double width = PxToCmX(FTotalWidth);
        const double height = PxToCmY(FTotalHeight);
        FCanvas->end();
        FCanvas.reset();
        FPrintCanvas->PrintTablePart(*FMetaFile, width, height);
    }
}

// Draws the header row lines and the column lines over the header height where ShowLine allows.
// Each header cell is then drawn inside its lines, leaving out the right and bottom line pixels.
void TTablePrinter::DrawHeader()
{
    const int headRows = FPrintTableData->NrHeaderRows();
    const int cols = FPrintTableData->NrCols();
    FCanvas->setClipping(false);
    for (int i = 0; i <= headRows; ++i)
        if (FPrintTableData->ShowLine(slHead, slRow, i))
            FCanvas->drawLine(0, FHeaderRowLinePos[size_t(i)], FTotalWidth, FHeaderRowLinePos[size_t(i)]);
    for (int j = 0; j <= cols; ++j)
        if (FPrintTableData->ShowLine(slHead, slCol, j))
            FCanvas->drawLine(FColLinePos[size_t(j)], 0, FColLinePos[size_t(j)], FHeaderHeight);
    SelectFont(true);
    for (int r = 0; r < headRows; ++r)
        for (int c = 0; c < cols; ++c)
            DrawCell(QRect(QPoint(FColLinePos[size_t(c)], FHeaderRowLinePos[size_t(r)]),
                           QPoint(FColLinePos[size_t(c) + 1] - 1, FHeaderRowLinePos[size_t(r) + 1] - 1)),
                     c, FPrintTableData->GetHead(r, c), true);
    FCanvas->setClipping(false);
}

// One body text line with its vertical padding plus 1 px, reserved under a cut row. It measures
// the currently selected font, so callers select the body font first.
int TTablePrinter::CutNoteHeight() const
{
    return FCanvas->fontMetrics().height() + 2 * CmToPxY(FPrintTableData->CellPadVert()) + 1;
}

void TTablePrinter::DrawCutNote()
{
    SelectFont(false);
    const int padH = CmToPxX(FPrintTableData->CellPadHorz());
    // The note fills from just below the cut to the part's last pixel, indented by the horizontal
    // padding on both sides, and is elided at the right when too long.
    const QRect r(padH, FBodyLimit + 1, qMax(0, FTotalWidth - 2 * padH), FTotalHeight - 1 - FBodyLimit);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    FCanvas->setClipRect(r);
    const QPen old = FCanvas->pen();
    FCanvas->setPen(FTextColour);
    FCanvas->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      FCanvas->fontMetrics().elidedText(QString::fromUtf8(CutRowNote), Qt::ElideRight, r.width()));
    FCanvas->setPen(old);
    FCanvas->setClipping(false);
}

void TTablePrinter::DrawBody()
{
    const int cols = FPrintTableData->NrCols();
    // Body y positions are shifted so that FStartRow's top line sits on the header's bottom line.
    const int start = FBodyRowLinePos[size_t(FStartRow)];
    // Lines of a row cut at the page end there.
    const auto y = [&](int k) { return qMin(FHeaderHeight + FBodyRowLinePos[size_t(k)] - start, FTotalHeight - 1); };
    FCanvas->setClipping(false);
    // Rows FStartRow to FEndRow inclusive, so both the top and bottom lines of the part are
    // included.
    for (int k = FStartRow; k <= FEndRow; ++k)
        if (FPrintTableData->ShowLine(slBody, slRow, k))
            FCanvas->drawLine(0, y(k), FTotalWidth, y(k));
    // Over the note under a cut row only the outer lines go on, and the cut
    // is ruled.
    const bool cut = FBodyLimit != std::numeric_limits<int>::max();
    for (int j = 0; j <= cols; ++j)
        if (FPrintTableData->ShowLine(slBody, slCol, j))
            FCanvas->drawLine(FColLinePos[size_t(j)], FHeaderHeight, FColLinePos[size_t(j)],
                              cut && j > 0 && j < cols ? FBodyLimit : y(FEndRow));
    if (cut && FPrintTableData->ShowLine(slBody, slRow, FEndRow))
        FCanvas->drawLine(0, FBodyLimit, FTotalWidth, FBodyLimit);
    SelectFont(false);
    // Cells of rows FStartRow to FEndRow-1. y(r+1)-1 keeps each cell off the next row's line.
    for (int r = FStartRow; r < FEndRow; ++r)
        for (int c = 0; c < cols; ++c)
            DrawCell(QRect(QPoint(FColLinePos[size_t(c)], y(r)), QPoint(FColLinePos[size_t(c) + 1] - 1, y(r + 1) - 1)),
                     c, FPrintTableData->GetCell(r, c), false);
    FCanvas->setClipping(false);
}

void TTablePrinter::DrawCell(const QRect& ACell, int ACol, const QString& AText, bool AHeader)
{
    // Empty text draws nothing, not even a clip.
    if (AText.isEmpty())
        return;
    const int padH = CmToPxX(FPrintTableData->CellPadHorz());
    int padV = CmToPxY(FPrintTableData->CellPadVert());
    const double fixed = AHeader ? FPrintTableData->HeaderRowHeight() : FPrintTableData->BodyRowHeight();
    const QFontMetrics fm = FCanvas->fontMetrics();
    // A fixed row height centres one line: e.g. a 60 px row and font height 45 give padV =
    // (60-45-1)/2 = 7.
    if (fixed > 0)
        padV = (CmToPxY(fixed) - fm.height() - 1) / 2;
    QRect r = ACell.adjusted(padH, padV, -padH, -padV);
    // A cell of a row cut at the page shows what fits above the cut.
    const bool cut = !AHeader && r.bottom() > FBodyLimit;
    if (cut)
        r.setBottom(FBodyLimit);
    // Padding larger than the cell leaves nothing to draw.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    int flags = 0;
    switch (FPrintTableData->GetAlignment(ACol)) {
    case paRight:
        flags = Qt::AlignRight;
        break;
    case paCenter:
        flags = Qt::AlignHCenter;
        break;
    case paLeft:
        flags = Qt::AlignLeft;
        break;
    }
    FCanvas->setClipRect(r);
    const QPen old = FCanvas->pen();
    FCanvas->setPen(FTextColour);
    // A cut multiline cell shows only whole lines, and an uncut one wraps from the top.
    // Single-line text is elided and centred vertically, and is skipped in a cut cell lower than
    // one text line.
    if (FPrintTableData->GetMultiline(ACol) && cut)
        DrawWholeLines(r, flags, AText);
    else if (FPrintTableData->GetMultiline(ACol))
        FCanvas->drawText(r, flags | Qt::AlignTop | Qt::TextWordWrap, AText);
    else if (!cut || r.height() >= fm.height())
        FCanvas->drawText(r, flags | Qt::AlignVCenter | Qt::TextSingleLine,
                          fm.elidedText(AText, Qt::ElideRight, r.width()));
    // The clip rect stays set; DrawHeader and DrawBody switch clipping off after their cell loops.
    FCanvas->setPen(old);
}

void TTablePrinter::DrawWholeLines(const QRect& ARect, int AFlags, const QString& AText)
{
    // Only the lines that fit whole are drawn: a line drawn in part would
    // still be in the page's text, below the cut.
    QString text = AText;
    // Newlines become line separators, which the layout takes as forced breaks.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Laid out for the painter's device, so line heights match the printed ones.
    QTextLayout layout(text, FCanvas->font(), FCanvas->device());
    QTextOption option(Qt::Alignment(AFlags & Qt::AlignHorizontal_Mask));
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    int fitting = 0;
    qreal top = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(ARect.width());
        line.setPosition(QPointF(0, top));
        top += line.height();
        // Stops at the first line whose bottom passes the rect: e.g. 45 px lines in 100 px reach
        // 45 and 90, then 135 stops, so 2 lines are drawn.
        if (top > ARect.height())
            break;
        ++fitting;
    }
    layout.endLayout();
    for (int i = 0; i < fitting; ++i)
        layout.lineAt(i).draw(FCanvas.get(), ARect.topLeft());
}

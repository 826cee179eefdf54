// A table report of 100 pages written as PDF: a table of three columns under
// two header rows, repeated on every page, and a page header, through the
// print job and its table printer, beside the same rows laid out and written
// by Qt's own text document (a QTextTable whose header rows repeat, printed
// with QTextDocument::print), both on a PDF printer of 600 dots per inch, A4.
// The rows are as many as fill 99.5 pages of the print job. Counters:
// "pages" each wrote, "ms_per_page" and, on the print job's run, "ratio"
// (its time over that of the text document, timed once more back to back).

#include "print/L_PrintTableData.h"
#include "print/PrintJob.h"
#include "tests/print/print_test_support.h"

#include "bench_support.h"
#include "bench_widgets_app.h"
#include <benchmark/benchmark.h>

#include <QPrinter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <memory>

namespace {

const QStringList Header1{QStringLiteral("Punkt"), QStringLiteral("Nivå"), QStringLiteral("Anm")};
const QStringList Header2{QStringLiteral("nr"), QStringLiteral("dB"), QStringLiteral("text")};

QString Row(int AIndex, int AColumn)
{
    switch (AColumn) {
    case 0:
        return QStringLiteral("R%1").arg(AIndex, 3, 10, QLatin1Char('0'));
    case 1:
        return QString::number(80 + AIndex % 20);
    default:
        return QStringLiteral("ok");
    }
}

void FillTable(TPrintTableData& ATable, int ARows)
{
    ATable.AddHeaderRow(Header1);
    ATable.AddHeaderRow(Header2);
    ATable.SetColumnWidth({3, 3, 6});
    ATable.SetAlignment({paLeft, paRight, paLeft});
    ATable.SetCellPadHorz(0.1);
    for (int i = 1; i <= ARows; ++i)
        ATable.AddRow({Row(i, 0), Row(i, 1), Row(i, 2)});
}

struct TScene {
    QTemporaryDir Dir;
    int Rows = 0;

    TScene()
    {
        EnsureWidgetsApp();
        // The rows of one page, from a recorded run of 2000.
        auto Printer = PdfPrinter(Dir.filePath(QStringLiteral("dry.pdf")));
        TMetaFileJob Dry(Printer.get());
        TPrintTableData Table;
        FillTable(Table, 2000);
        Dry.PrintTable(Table);
        Dry.FinishJob();
        const int PerPage = 2000 / Dry.Count();
        Rows = PerPage * 100 - PerPage / 2;
    }
    QString File(const char* AName) const { return Dir.filePath(QLatin1String(AName)); }
};

TScene& Scene()
{
    static TScene* S = new TScene();
    return *S;
}

// The print job: the table under the page header; its pages.
int WriteWithPrintJob()
{
    auto Printer = PdfPrinter(Scene().File("job.pdf"));
    int Pages = 0;
    {
        TPrintJob Job(Printer.get());
        Job.HeaderFooter().Header() = QStringList{QStringLiteral("Mätningar$$Sida ##")};
        TPrintTableData Table;
        FillTable(Table, Scene().Rows);
        Job.PrintTable(Table);
        Pages = Job.PageNumber();
    }
    return Pages;
}

// Qt's text document: the same rows, the two header rows repeated; its
// pages.
int WriteWithTextDocument()
{
    auto Printer = PdfPrinter(Scene().File("document.pdf"));
    QTextDocument Document;
    // Laid out on the printer's page, so that its page count is the one
    // printed.
    Document.setPageSize(Printer->pageLayout().paintRect(QPageLayout::Point).size());
    QTextCursor Cursor(&Document);
    Cursor.insertText(QStringLiteral("Mätningar"));
    QTextTableFormat Format;
    Format.setHeaderRowCount(2);
    Format.setCellPadding(2);
    Format.setBorderCollapse(true);
    const int Rows = Scene().Rows;
    QTextTable* Table = Cursor.insertTable(Rows + 2, 3, Format);
    for (int c = 0; c < 3; ++c) {
        Table->cellAt(0, c).firstCursorPosition().insertText(Header1[c]);
        Table->cellAt(1, c).firstCursorPosition().insertText(Header2[c]);
        for (int r = 1; r <= Rows; ++r)
            Table->cellAt(r + 1, c).firstCursorPosition().insertText(Row(r, c));
    }
    Document.print(Printer.get());
    return Document.pageCount();
}

void BM_TableReportPrintJob(benchmark::State& state)
{
    int Pages = 0;
    for (auto _ : state)
        Pages = WriteWithPrintJob();
    const double Ours = SecondsOf(WriteWithPrintJob);
    const double Reference = SecondsOf(WriteWithTextDocument);
    state.counters["pages"] = Pages;
    state.counters["ms_per_page"] = Ours * 1000 / Pages;
    state.counters["ratio"] = Ours / Reference;
}
BENCHMARK(BM_TableReportPrintJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TableReportTextDocument(benchmark::State& state)
{
    int Pages = 0;
    for (auto _ : state)
        Pages = WriteWithTextDocument();
    state.counters["pages"] = Pages;
    state.counters["ms_per_page"] = SecondsOf(WriteWithTextDocument) * 1000 / Pages;
}
BENCHMARK(BM_TableReportTextDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

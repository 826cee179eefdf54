#include "print/L_PrintTableData.h"
#include "print/PrintJob.h"
#include "print/TablePrinter.h"

#include "tests/print/print_test_support.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PrintTableData, RowsColumnsAndDefaults)
{
    TPrintTableData t;
    EXPECT_EQ(t.AddRow({"a", "b"}), 0);
    EXPECT_EQ(t.NrCols(), 2);
    // More texts than columns widen every row already present.
    EXPECT_EQ(t.AddRow({"c", "d", "e"}), 1);
    EXPECT_EQ(t.NrCols(), 3);
    EXPECT_EQ(t.GetCell(0, 2), QString());
    EXPECT_EQ(t.GetCell(1, 2), "e");
    EXPECT_EQ(t.AddRow(), 2);
    EXPECT_EQ(t.GetCell(2, 0), QString());
    // Outside the table: read empty, write nothing.
    t.SetCell(5, 0, "x");
    t.SetCell(0, 7, "x");
    EXPECT_EQ(t.GetCell(5, 0), QString());
    EXPECT_EQ(t.GetCell(-1, 0), QString());
    EXPECT_EQ(t.NrRows(), 3);

    // A column whose alignment was never set is right-aligned; beyond the
    // columns the getters answer paLeft, 0.0 and false.
    EXPECT_EQ(t.GetAlignment(0), paRight);
    EXPECT_EQ(t.GetAlignment(3), paLeft);
    EXPECT_EQ(t.GetColWidth(3), 0.0);
    EXPECT_FALSE(t.GetMultiline(-1));
    t.SetColumnWidth({1.5, 2, 3, 4});
    EXPECT_EQ(t.NrCols(), 4);
    EXPECT_EQ(t.GetCell(0, 3), QString());
    EXPECT_EQ(t.GetColWidth(3), 4.0);
    t.SetAlignmentVal(9, paCenter);
    t.SetNrCols(2);  // only grows
    EXPECT_EQ(t.NrCols(), 4);

    t.SetNrHeaderRows(2);
    t.SetHead(1, 1, "h");
    t.SetNrHeaderRows(3);
    EXPECT_EQ(t.GetHead(1, 1), "h");
    EXPECT_EQ(t.NrHeaderRows(), 3);
    t.SetNrHeaderRows(1);
    EXPECT_EQ(t.NrHeaderRows(), 1);

    TPrintFont f = TPrintFont::Default();
    f.Font.setPointSize(20);
    t.SetBodyFont(nullptr);
    EXPECT_EQ(t.BodyFont(), nullptr);
    t.SetBodyFont(f);
    ASSERT_NE(t.BodyFont(), nullptr);
    EXPECT_EQ(t.BodyFont()->Font.pointSize(), 20);

    t.SetBodyRowLines({0});
    t.Clear();
    EXPECT_EQ(t.NrRows(), 0);
    EXPECT_EQ(t.NrHeaderRows(), 0);
    EXPECT_EQ(t.NrCols(), 4);
    EXPECT_EQ(t.GetColWidth(0), 1.5);
    EXPECT_TRUE(t.ShowLine(slBody, slRow, 0));  // the chosen lines went too
}

TEST(PrintTableData, GridLines)
{
    TPrintTableData t;
    t.AddHeaderRow({"h1", "h2", "h3"});
    for (int i = 0; i < 4; ++i)
        t.AddRow({"a", "b", "c"});
    struct Case {
        bool Grid;
        std::vector<int> Lines;
        TShowLine Part, Dir;
        std::vector<int> Drawn;  // of lines 0..n
    };
    const Case cases[] = {
        {true, {}, slBody, slRow, {0, 1, 2, 3, 4}},
        {false, {}, slBody, slRow, {}},
        {false, {0, -1}, slBody, slRow, {0, 4}},
        {true, {0, -1}, slBody, slRow, {0, 4}},
        {true, {-2}, slHead, slRow, {0}},
        {true, {1, -1}, slHead, slCol, {1, 3}},
        {true, {}, slBody, slCol, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        t.SetShowGrid(c.Grid);
        t.SetHeadRowLines({});
        t.SetHeadColLines({});
        t.SetBodyRowLines({});
        t.SetBodyColLines({});
        if (c.Part == slHead)
            (c.Dir == slRow ? t.SetHeadRowLines(c.Lines) : t.SetHeadColLines(c.Lines));
        else
            (c.Dir == slRow ? t.SetBodyRowLines(c.Lines) : t.SetBodyColLines(c.Lines));
        const int n = c.Dir == slCol ? t.NrCols() : (c.Part == slHead ? t.NrHeaderRows() : t.NrRows());
        std::vector<int> drawn;
        for (int i = 0; i <= n; ++i)
            if (t.ShowLine(c.Part, c.Dir, i))
                drawn.push_back(i);
        EXPECT_EQ(drawn, c.Drawn);
    }
}

class TablePrinting : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        ASSERT_TRUE(Dir.isValid());
        Printer = PdfPrinter(Dir.filePath("x.pdf"));
    }
    QString Path(const QString& AName) const { return Dir.filePath(AName); }

    QTemporaryDir Dir;
    std::unique_ptr<QPrinter> Printer;
};

// A table of 3 columns with two header rows and the given body rows.
void FillTable(TPrintTableData& t, int ARows)
{
    t.AddHeaderRow({"Punkt", "Nivå", "Anm"});
    t.AddHeaderRow({"nr", "dB", "text"});
    t.SetColumnWidth({3, 3, 6});
    t.SetAlignment({paLeft, paRight, paLeft});
    t.SetCellPadHorz(0.1);
    for (int i = 1; i <= ARows; ++i)
        t.AddRow({QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')), QString::number(80 + i % 20), "ok"});
}

TEST_F(TablePrinting, HeaderRowsRepeatOnEveryPage)
{
    TMetaFileJob job(Printer.get());
    job.WriteLn(QStringLiteral("Mätningar"));
    TPrintTableData t;
    FillTable(t, 120);
    job.PrintTable(t);
    const QString file = Path("table.pdf");
    job.SaveToPdf(file);
    job.SaveToPdf(QStringLiteral(QIR_TEST_BINARY_DIR "/print_table.pdf"));
    const int pages = PdfPages(file);
    ASSERT_GE(pages, 2);
    int rows = 0;
    for (int p = 1; p <= pages; ++p) {
        const QString text = PdfPageText(file, p);
        SCOPED_TRACE(p);
        EXPECT_EQ(text.count(QStringLiteral("Punkt")), 1);
        EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("\\bnr\\s+dB\\s+text\\b"))), 1);
        // The header stands above the page's first row.
        EXPECT_LT(text.indexOf(QStringLiteral("Punkt")), text.indexOf(QRegularExpression(QStringLiteral("R\\d\\d\\d"))));
        rows += int(text.count(QRegularExpression(QStringLiteral("\\bR\\d\\d\\d\\b"))));
    }
    EXPECT_EQ(rows, 120);
    EXPECT_TRUE(PdfPageText(file, 1).contains("R001"));
    EXPECT_TRUE(PdfPageText(file, pages).contains("R120"));
}

TEST_F(TablePrinting, AWideTableIsScaledToTheSpaceLeft)
{
    TMetaFileJob job(Printer.get());
    TPrintTableData t;
    QStringList row;
    for (int c = 0; c < 8; ++c)
        row << QStringLiteral("K%1").arg(c);
    t.AddHeaderRow(row);
    t.AddRow(row);
    std::vector<double> widths(8, 5.0);  // 40 cm
    t.SetColumnWidth(widths);
    t.SetAlignment(std::vector<TPrintAlignment>(8, paLeft));
    job.PrintTable(t);
    const QString file = Path("wide.pdf");
    job.SaveToPdf(file);
    ASSERT_EQ(PdfPages(file), 1);
    const auto words = PdfWords(file, 1);
    const TPdfWord* first = FindWord(words, "K0");
    const TPdfWord* last = FindWord(words, "K7");
    ASSERT_TRUE(first != nullptr && last != nullptr);
    // Eight equal columns over the width between the margins (A4: 595 pt).
    EXPECT_LT(last->XMax, 595 - 14);
    const double column = (last->XMin - first->XMin) / 7;
    EXPECT_NEAR(column, (595 - 10 / 25.4 * 72 - 5 / 25.4 * 72) / 8, 3);
}

TEST_F(TablePrinting, ARowTallerThanAPageIsPrintedClipped)
{
    TMetaFileJob job(Printer.get());
    TPrintTableData t;
    t.AddHeaderRow({"Namn", "Text"});
    t.SetColumnWidth({3, 10});
    t.SetMultiline({false, true});
    t.AddRow({"Före", "kort"});
    QString tall;
    for (int i = 0; i < 400; ++i)
        tall += QStringLiteral("ord%1 ").arg(i);
    t.AddRow({"Lång", tall});
    t.AddRow({"Efter", "kort"});
    job.PrintTable(t);
    const QString file = Path("tall.pdf");
    job.SaveToPdf(file);
    ASSERT_EQ(PdfPages(file), 3);
    EXPECT_TRUE(PdfPageText(file, 1).contains("Före"));
    const QString second = PdfPageText(file, 2);
    EXPECT_TRUE(second.contains("Lång"));
    EXPECT_TRUE(second.contains("ord0 "));
    EXPECT_FALSE(second.contains("ord399"));  // clipped at the page body
    EXPECT_TRUE(PdfPageText(file, 3).contains("Efter"));
}

// The top of the footer's rule on a page, in points from the top: the
// lowest dark row that runs across most of the page (table lines are
// narrower), as pdftoppm renders it. -1 when there is none.
double FooterRuleTop(const QString& AFile, int APage, const QString& APrefix)
{
    const int Dpi = 150;
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), QString::number(APage), QStringLiteral("-l"),
                                         QString::number(APage), QStringLiteral("-r"), QString::number(Dpi),
                                         QStringLiteral("-gray"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                         AFile, APrefix});
    const QImage Page(APrefix + QStringLiteral(".png"));
    if (Page.isNull())
        return -1;
    int Top = -1;
    for (int y = Page.height() - 1; y >= 0; --y) {
        int Dark = 0;
        for (int x = 0; x < Page.width(); ++x)
            Dark += qGray(Page.pixel(x, y)) < 128 ? 1 : 0;
        if (Dark > Page.width() * 3 / 4)
            Top = y;
        else if (Top >= 0)
            break;
    }
    return Top < 0 ? -1 : Top * 72.0 / Dpi;
}

// A row of 150 lines stands alone on its page, cut above the footer's rule
// with a note saying so; neither it nor the full page of rows before it
// prints anything at or below the rule.
TEST_F(TablePrinting, ARowTallerThanAPageEndsAboveTheFooter)
{
    TMetaFileJob job(Printer.get());
    job.HeaderFooter().Footer() = QStringList{QStringLiteral("Sidfot")};
    job.HeaderFooter().SetFooterLine(true);
    TPrintTableData t;
    t.AddHeaderRow({"Namn", "Text"});
    t.SetColumnWidth({3, 10});
    t.SetMultiline({false, true});
    for (int i = 1; i <= 70; ++i)
        t.AddRow({QStringLiteral("Före%1").arg(i), "kort"});
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("rad%1").arg(i);
    t.AddRow({"Lång", lines.join(QLatin1Char('\n'))});
    t.AddRow({"Efter", "kort"});
    job.PrintTable(t);
    const QString file = Path("tall150.pdf");
    job.SaveToPdf(file);
    job.SaveToPdf(QStringLiteral(QIR_TEST_BINARY_DIR "/print_table_tall_row.pdf"));
    const int pages = PdfPages(file);
    ASSERT_GE(pages, 3);
    int tallPage = 0;
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const double rule = FooterRuleTop(file, p, Path(QStringLiteral("page%1").arg(p)));
        ASSERT_GT(rule, 700);
        const auto words = PdfWords(file, p);
        const TPdfWord* foot = FindWord(words, QStringLiteral("Sidfot"));
        ASSERT_NE(foot, nullptr);
        EXPECT_GT(foot->YMin, rule);
        for (const TPdfWord& w : words) {
            if (w.Text != QLatin1String("Sidfot")) {
                EXPECT_LT(w.YMax, rule) << w.Text.toStdString();
            }
        }
        if (FindWord(words, QStringLiteral("Lång")) != nullptr)
            tallPage = p;
    }
    ASSERT_GT(tallPage, 1);
    const QString text = PdfPageText(file, tallPage);
    EXPECT_TRUE(text.contains(QStringLiteral("Namn"))) << "the header is repeated";
    EXPECT_TRUE(text.contains(QStringLiteral("rad1\n")) || text.contains(QStringLiteral("rad1 ")));
    EXPECT_FALSE(text.contains(QStringLiteral("rad150")));
    EXPECT_FALSE(text.contains(QStringLiteral("Före"))) << "the tall row stands alone";
    EXPECT_TRUE(text.contains(QStringLiteral("kapats"))) << "the report says the row was cut";
    EXPECT_TRUE(PdfPageText(file, tallPage + 1).contains(QStringLiteral("Efter")));
    EXPECT_FALSE(PdfPageText(file, tallPage - 1).contains(QStringLiteral("kapats")));
}

TEST_F(TablePrinting, EdgeCasesOfPlacement)
{
    // Header rows without body rows print nothing, not even a page.
    {
        TMetaFileJob job(Printer.get());
        TPrintTableData t;
        t.AddHeaderRow({"a", "b"});
        t.SetColumnWidth({2, 2});
        job.PrintTable(t);
        job.FinishJob();
        EXPECT_EQ(job.Count(), 0);
    }
    // When not even the first row fits below the cursor, the table starts at
    // the top of the next page's body.
    {
        TMetaFileJob job(Printer.get());
        while (job.LinesLeft() > 2)
            job.WriteLn(QStringLiteral("fyll"));
        TPrintTableData t;
        FillTable(t, 3);
        EXPECT_FALSE(job.TableFits(t));
        EXPECT_LE(job.TableRowsLeft(t), 0);
        job.PrintTable(t);
        const QString file = Path("next.pdf");
        job.SaveToPdf(file);
        ASSERT_EQ(PdfPages(file), 2);
        EXPECT_FALSE(PdfPageText(file, 1).contains("Punkt"));
        EXPECT_TRUE(PdfPageText(file, 2).contains("R003"));
    }
    // TableFits and RowsLeft open the first page and tell the room left.
    {
        TMetaFileJob job(Printer.get());
        TPrintTableData t;
        FillTable(t, 3);
        EXPECT_TRUE(job.TableFits(t));
        EXPECT_EQ(job.PageNumber(), 1);
        EXPECT_GT(job.TableRowsLeft(t), 20);
    }
}

// A table as long as a report of 100 pages, under a page header, written as
// PDF: the rows that fill 99.5 pages of a recorded run take 100 pages. (The
// time it takes is a figure of bench/bench_TablePrinter.cpp.)
TEST_F(TablePrinting, AHundredPageTableTakesItsPagesWhole)
{
    int perPage = 0;
    {
        TMetaFileJob dry(Printer.get());
        TPrintTableData t;
        FillTable(t, 2000);
        dry.PrintTable(t);
        dry.FinishJob();
        perPage = 2000 / dry.Count();
    }
    const QString file = Path("hundred.pdf");
    auto printer = PdfPrinter(file);
    {
        TPrintJob job(printer.get());
        job.HeaderFooter().Header() = QStringList{QStringLiteral("Mätningar$$Sida ##")};
        TPrintTableData t;
        FillTable(t, perPage * 100 - perPage / 2);
        job.PrintTable(t);
    }
    EXPECT_EQ(PdfPages(file), 100);
}

} // namespace

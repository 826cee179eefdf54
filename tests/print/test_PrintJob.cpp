#include "print/PrintJob.h"

#include "tests/print/print_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

class PrintJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        ASSERT_TRUE(Dir.isValid());
    }
    QString Path(const QString& AName) const { return Dir.filePath(AName); }

    QTemporaryDir Dir;
};

// A report of three pages: a header line with the page number at the right,
// a footer, and numbered body lines until page 3 is reached.
template <class TJob>
void WriteThreePages(TJob& job, int& APageBreaks)
{
    job.HeaderFooter().Header() = QStringList{QStringLiteral("Rapport Alfa$$Sida ##")};
    job.HeaderFooter().Footer() = QStringList{QStringLiteral("Fot")};
    job.OnNewPage = [&APageBreaks](TPrintJob*) { ++APageBreaks; };
    int line = 0;
    while (job.PageNumber() < 3)
        job.WriteLn(QStringLiteral("Rad %1").arg(++line));
    job.WriteLn(QStringLiteral("Sista"));
}

// The page-3 line that holds the left header also holds the page number at
// its right end.
void ExpectHeaderOfPage3(const QString& AFile)
{
    ASSERT_EQ(PdfPages(AFile), 3);
    const QString text = PdfPageText(AFile, 3);
    const QString header = text.split(QLatin1Char('\n')).filter(QStringLiteral("Rapport Alfa")).value(0);
    EXPECT_TRUE(header.contains(QRegularExpression(QStringLiteral("^\\s*Rapport Alfa\\s+Sida 3\\s*$"))))
        << header.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Sista")));
    EXPECT_TRUE(text.contains(QStringLiteral("Fot")));
    const auto words = PdfWords(AFile, 3);
    const TPdfWord* three = FindWord(words, QStringLiteral("3"));
    const TPdfWord* left = FindWord(words, QStringLiteral("Rapport"));
    ASSERT_TRUE(three != nullptr && left != nullptr);
    // A4 is 595 points wide; the right limit is 5 mm in from the printable
    // area's right edge, the left margin 10 mm from its left edge.
    EXPECT_GT(three->XMax, 540);
    EXPECT_LT(left->XMin, 60);
    EXPECT_NEAR(three->YMin, left->YMin, 1.0);
}

TEST_F(PrintJob, ThreePageReportOnThePrinterAndAsRecordedPages)
{
    const QString direct = Path("direct.pdf");
    auto printer = PdfPrinter(direct);
    int breaks = 0;
    {
        TPrintJob job(printer.get());
        WriteThreePages(job, breaks);
    }
    EXPECT_EQ(breaks, 2);
    ExpectHeaderOfPage3(direct);

    // The same report recorded and written as PDF lands on the same spots.
    const QString recorded = Path("recorded.pdf");
    int breaks2 = 0;
    TMetaFileJob job(printer.get());
    WriteThreePages(job, breaks2);
    job.SaveToPdf(recorded);
    EXPECT_EQ(job.Count(), 3);
    // Kept in the build folder to be looked at.
    job.SaveToPdf(QStringLiteral(QIR_TEST_BINARY_DIR "/print_report.pdf"));
    ExpectHeaderOfPage3(recorded);
    const auto a = PdfWords(direct, 2), b = PdfWords(recorded, 2);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Text, b[i].Text);
        EXPECT_NEAR(a[i].XMin, b[i].XMin, 0.5) << a[i].Text.toStdString();
        EXPECT_NEAR(a[i].YMin, b[i].YMin, 0.5) << a[i].Text.toStdString();
    }
}

// The body lines ("Rad n") of a page's text, in order.
QStringList BodyLines(const QString& APageText)
{
    QStringList result;
    for (const QString& line : APageText.split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QStringLiteral("Rad ")))
            result << line.trimmed();
    return result;
}

// A report whose last line fills its page ends there, as recorded pages
// written as PDF and on the printer: no page follows with only its header
// and footer, also when a page break is asked for at its end. What is
// printed after a full page begins the next page, at the place a tab gives
// it.
TEST_F(PrintJob, AReportThatFillsItsLastPageEndsThere)
{
    // In a large font, so that a page holds few lines.
    const auto write = [](TPrintJob& AJob, int ALines) {
        AJob.HeaderFooter().Header() = QStringList{QStringLiteral("Rapport$$Sida ##")};
        AJob.HeaderFooter().Footer() = QStringList{QStringLiteral("Fot")};
        TPrintFont large = AJob.Font();
        large.Font.setPointSize(36);
        AJob.SetFont(large);
        for (int i = 1; i <= ALines; ++i)
            AJob.WriteLn(QStringLiteral("Rad %1").arg(i));
    };
    // How many lines a page holds, counted in a PDF of several pages.
    const QString probe = Path("probe.pdf");
    {
        auto printer = PdfPrinter(Path("x.pdf"));
        TMetaFileJob job(printer.get());
        write(job, 60);
        job.SaveToPdf(probe);
    }
    const QStringList probePages = PdfPageTexts(probe);
    ASSERT_GE(probePages.size(), 3);
    const int perPage = int(BodyLines(probePages[0]).size());
    ASSERT_GT(perPage, 5);
    ASSERT_EQ(BodyLines(probePages[0]).last(), QStringLiteral("Rad %1").arg(perPage));
    ASSERT_EQ(BodyLines(probePages[1]).size(), perPage);

    const int full = 2 * perPage;
    const struct {
        const char* what;
        bool onPrinter; // also on the printer
        int lines;
        std::function<void(TPrintJob&)> then;
        int pages;
        QString onLastPage; // besides its header and footer
    } cases[] = {
        {"last line fills the page", true, full, [](TPrintJob&) {}, 2, QStringLiteral("Rad %1").arg(full)},
        {"then page breaks asked for", false, full,
         [](TPrintJob& J) {
             J.NewPage();
             J.Write(QStringLiteral("\n\f"));
             J.NewPage();
         },
         2, QStringLiteral("Rad %1").arg(full)},
        {"then the next part", true, full, [](TPrintJob& J) { J.NewPage(); J.WriteLn(QStringLiteral("Nästa del")); },
         3, QStringLiteral("Nästa del")},
        {"then a tab", false, full, [](TPrintJob& J) { J.WriteLn(QStringLiteral("\tIndragen")); }, 3,
         QStringLiteral("Indragen")},
    };
    for (const bool recorded : {true, false}) {
        for (const auto& c : cases) {
            if (!recorded && !c.onPrinter)
                continue;
            SCOPED_TRACE(std::string(c.what) + (recorded ? ", recorded" : ", on the printer"));
            const QString file = Path(QStringLiteral("full.pdf"));
            QFile::remove(file);
            auto printer = PdfPrinter(file);
            int breaks = 0;
            const auto run = [&](TPrintJob& AJob) {
                AJob.OnNewPage = [&breaks](TPrintJob*) { ++breaks; };
                write(AJob, c.lines);
                c.then(AJob);
            };
            if (recorded) {
                TMetaFileJob job(printer.get());
                run(job);
                job.SaveToPdf(file);
            } else {
                TPrintJob job(printer.get());
                run(job);
            }
            ASSERT_EQ(PdfPages(file), c.pages);
            EXPECT_EQ(breaks, c.pages - 1);
            const QStringList pages = PdfPageTexts(file);
            ASSERT_EQ(pages.size(), c.pages);
            EXPECT_EQ(BodyLines(pages[1]).size(), perPage);
            EXPECT_EQ(BodyLines(pages[1]).value(perPage - 1), QStringLiteral("Rad %1").arg(full));
            const QString& last = pages.last();
            EXPECT_TRUE(last.contains(QStringLiteral("Sida %1").arg(c.pages))) << last.toStdString();
            EXPECT_TRUE(last.contains(QStringLiteral("Fot"))) << last.toStdString();
            EXPECT_TRUE(last.contains(c.onLastPage)) << last.toStdString();
            if (c.onLastPage == QStringLiteral("Indragen")) {
                // Further in than the body lines, where the tab put it.
                const QString line = last.split(QLatin1Char('\n')).filter(QStringLiteral("Indragen")).value(0);
                const QString body = pages[1].split(QLatin1Char('\n')).filter(QStringLiteral("Rad ")).value(0);
                EXPECT_GT(line.indexOf(QStringLiteral("Indragen")), body.indexOf(QStringLiteral("Rad")) + 2)
                    << line.toStdString() << "\n" << body.toStdString();
            }
        }
    }
}

TEST_F(PrintJob, AJobWithoutOutputLeavesNoPage)
{
    const QString file = Path("empty.pdf");
    auto printer = PdfPrinter(file);
    {
        TPrintJob job(printer.get());
        job.HeaderFooter().Header() = QStringList{QStringLiteral("Rubrik")};
        job.NewPage();  // no page open yet: nothing happens
    }
    EXPECT_FALSE(QFile::exists(file));

    bool shown = false;
    SetPreviewHook([&shown](const TPreviewPages&) { return shown = true; });
    TPreviewJob preview(printer.get());
    EXPECT_FALSE(preview.Preview(true));
    EXPECT_FALSE(shown);
    EXPECT_EQ(preview.Count(), 0);
    EXPECT_THROW(preview.SaveToPdf(Path("none.pdf")), EPrintError);
    EXPECT_FALSE(QFile::exists(Path("none.pdf")));
    SetPreviewHook(nullptr);
}

TEST_F(PrintJob, PreviewHandsThePagesToTheHook)
{
    auto printer = PdfPrinter(Path("x.pdf"));
    TPreviewJob job(printer.get());
    int breaks = 0;
    WriteThreePages(job, breaks);
    TPreviewPages seen;
    SetPreviewHook([&seen](const TPreviewPages& P) {
        seen = P;
        return P.PrintEnabled;
    });
    EXPECT_TRUE(job.Preview(true));
    EXPECT_EQ(seen.Pages.size(), 3u);
    EXPECT_EQ(seen.Width, printer->width());
    EXPECT_EQ(seen.Height, printer->height());
    EXPECT_FALSE(job.Preview(false));
    SetPreviewHook(nullptr);
    EXPECT_FALSE(job.Preview(true));  // no preview window installed
}

TEST_F(PrintJob, MarginsCursorAndWrapping)
{
    auto printer = PdfPrinter(Path("x.pdf"));
    TMetaFileJob job(printer.get());
    // 10 mm as whole printer pixels: 10 x trunc(pixels) div millimetres.
    EXPECT_EQ(job.MarginsPxl().left(), 10 * printer->width() / printer->widthMM());
    EXPECT_EQ(job.MarginsPxl().right(), 5 * printer->width() / printer->widthMM());
    EXPECT_EQ(job.FinishPoint().x(), printer->width() - job.MarginsPxl().right());

    job.Write(QString());  // opens page 1
    const int left = job.MarginsPxl().left();
    const int top = job.Cursor().y();
    const QFontMetrics fm(DeviceFont(job.Font().Font, job.DpiY()), printer.get());
    int perLine = 0;
    while (left + fm.horizontalAdvance(QString(perLine + 1, QLatin1Char('x'))) <= job.FinishPoint().x())
        ++perLine;
    ASSERT_GT(perLine, 10);
    // A word longer than the line wraps inside the word.
    job.Write(QString(perLine * 2 + 5, QLatin1Char('x')));
    EXPECT_EQ(job.Cursor().y(), top + 2 * job.CharHeight());
    const int five = left + fm.horizontalAdvance(QStringLiteral("xxxxx"));
    EXPECT_EQ(job.Cursor().x(), five);

    // A tab moves to the next multiple of 8 characters from the printable
    // area's edge; one beyond the right limit starts a new line.
    job.Write(QStringLiteral("\t"));
    EXPECT_EQ(job.Cursor().x(), ((five + 1) / (8 * fm.averageCharWidth()) + 1) * 8 * fm.averageCharWidth());
    job.WriteLn();
    const int T = 8 * fm.averageCharWidth();
    const int full = left + fm.horizontalAdvance(QString(perLine, QLatin1Char('x')));
    const int stop = ((full + 1) / T + 1) * T;
    ASSERT_GT(stop, job.FinishPoint().x());
    job.Write(QString(perLine, QLatin1Char('x')) + QLatin1Char('\t'));
    EXPECT_EQ(job.Cursor().x(), left);
    EXPECT_EQ(job.Cursor().y(), top + 4 * job.CharHeight());
}

// A font wider than the page: not one character fits on a line, and every
// line is higher than the page; the text still ends (the test's time limit
// guards it), one character per line.
TEST_F(PrintJob, WideFontEnds)
{
    auto printer = PdfPrinter(Path("x.pdf"));
    TMetaFileJob job(printer.get());
    TPrintFont huge = TPrintFont::Default();
    huge.Font.setPointSize(1500);
    job.HeaderFooter().HeaderFont() = huge;
    job.HeaderFooter().Header() = QStringList{QStringLiteral("RUBRIK$$##")};
    job.SetFont(huge);
    job.WriteLn(QStringLiteral("ABCDEF"));
    job.FinishJob();
    EXPECT_GE(job.Count(), 6);
    EXPECT_LE(job.Count(), 8);
}

// A solid red BMP of the given size.
QString WriteBmp(const QString& AFile, int AWidth, int AHeight)
{
    QImage img(AWidth, AHeight, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.save(AFile, "BMP");
    return AFile;
}

// The red pixels' bounding box on a recorded page played at 1:1.
QRect RedBox(const TMetaFileJob& AJob, int APage)
{
    const QSize size = AJob.GetPageSize(APage);
    QImage img(size.width(), size.height() / 4, QImage::Format_RGB32);  // the top of the page
    img.fill(Qt::white);
    {
        QPainter p(&img);
        PlayPicture(p, *AJob.GetMetaFile(APage));
    }
    QRect box;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qRed(line[x]) > 200 && qGreen(line[x]) < 50)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

TEST_F(PrintJob, LogoKeepsItsProportions)
{
    auto printer = PdfPrinter(Path("x.pdf"));
    struct Case {
        int W, H;
    };
    for (const Case c : {Case{200, 100}, Case{140, 100}, Case{100, 300}}) {
        TMetaFileJob job(printer.get());
        job.HeaderFooter().SetLogoFilename(WriteBmp(Path(QStringLiteral("logo%1.bmp").arg(c.W)), c.W, c.H));
        job.HeaderFooter().Header() = QStringList{QStringLiteral("Vänster$$Höger")};
        job.WriteLn(QStringLiteral("Text"));
        job.FinishJob();
        const QRect box = RedBox(job, 0);
        const int logoHeight = 2 * job.CharHeight();
        SCOPED_TRACE(c.W);
        EXPECT_NEAR(box.height(), logoHeight, 1);
        EXPECT_NEAR(box.width(), std::nearbyint(double(c.W) / c.H * logoHeight), 1);
        EXPECT_NEAR(box.right() + 1, job.FinishPoint().x(), 1);
        EXPECT_NEAR(box.top(), job.MarginsPxl().top(), 1);
    }
}

TEST_F(PrintJob, AnUnreadableLogoIsReportedOncePerJobAndOtherPicturesAreLeftOut)
{
    auto printer = PdfPrinter(Path("x.pdf"));
    const QString broken = Path("broken.bmp");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("BM") + QByteArray(30, '\x01'));
    }
    const QString png = Path("logo.png");
    QImage(50, 50, QImage::Format_RGB32).save(png, "PNG");
    const QString huge = Path("huge.bmp");
    {
        // A header that claims 40000 x 40000 pixels.
        QImage small(2, 2, QImage::Format_RGB32);
        small.fill(Qt::red);
        small.save(huge, "BMP");
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(18);
        const qint32 side = 40000;
        f.write(reinterpret_cast<const char*>(&side), 4);
        f.write(reinterpret_cast<const char*>(&side), 4);
    }
    struct Case {
        QString File;
        int Errors;
    };
    for (const Case& c : {Case{broken, 1}, Case{png, 0}, Case{huge, 1}, Case{Path("missing.bmp"), 0}}) {
        SCOPED_TRACE(c.File.toStdString());
        TMetaFileJob job(printer.get());
        QStringList errors;
        job.OnError = [&errors](const QString& M) { errors << M; };
        job.HeaderFooter().SetLogoFilename(c.File);
        int breaks = 0;
        WriteThreePages(job, breaks);
        job.FinishJob();
        EXPECT_EQ(job.Count(), 3);
        ASSERT_EQ(errors.size(), c.Errors);
        if (c.Errors > 0) {
            EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error loading file %1 --> ").arg(c.File)));
        }
        EXPECT_TRUE(RedBox(job, 0).isEmpty());
    }
}

TEST_F(PrintJob, GraphicsAreas)
{
    auto printer = PdfPrinter(Path("x.pdf"));
    TMetaFileJob job(printer.get());
    job.WriteLn(QStringLiteral("Före"));
    const int y = job.Cursor().y();
    int w = 0, h = 0;
    // Height 0 fills the page down to 3 pixels above the footer.
    QPainter* p = job.StartGraphics(0, 0, paLeft, w, h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(h, job.FinishPoint().y() - y - 3);
    EXPECT_EQ(w, job.FinishPoint().x() - job.MarginsPxl().left() - 3);
    p->drawRect(0, 0, w, h);
    job.EndGraphics();
    EXPECT_EQ(job.PageNumber(), 1);

    // An area higher than the space left starts a new page and keeps its
    // height.
    const int before = job.Cursor().y();
    (void)before;
    job.StartGraphics(5, 10, paCenter, w, h);
    EXPECT_EQ(job.PageNumber(), 2);
    EXPECT_NEAR(w, 5 * 10.0 * printer->width() / printer->widthMM(), 1);
    EXPECT_NEAR(h, 10 * 10.0 * printer->height() / printer->heightMM(), 1);
    job.EndGraphics();
}

TEST_F(PrintJob, BuildPrintLineAndFormats)
{
    auto printer = PdfPrinter(Path("x.pdf"));
    TMetaFileJob job(printer.get());
    EXPECT_EQ(job.BuildPrintLine({3, 4}, {QStringLiteral("abcdef"), QStringLiteral("x")}), QStringLiteral("abcx   "));
    EXPECT_EQ(job.BuildPrintLine({3}, {QStringLiteral("a"), QStringLiteral("b")}), QString());
    EXPECT_EQ(job.BuildPrintLine({3, 0}, {QStringLiteral("a"), QStringLiteral("b")}).size(), job.LineWidth());

    // Outside text in a format argument is printed as it is.
    const QString file = Path("fmt.pdf");
    job.WriteLnFmt("Namn: %1, antal %2", QStringLiteral("%2 och %1"), QString::number(7));
    job.SaveToPdf(file);
    EXPECT_TRUE(PdfPageText(file, 1).contains(QStringLiteral("Namn: %2 och %1, antal 7")));
}

TEST_F(PrintJob, TabbedHeaderBlockAlignsItsValues)
{
    auto printer = PdfPrinter(Path("x.pdf"));
    TMetaFileJob job(printer.get());
    TBlock* block = job.HeaderFooter().NewHeaderBlock();
    block->SetBlockMode(bmTabbed);
    block->Text() = QStringList{QStringLiteral("Projekt:  Alfa"), QStringLiteral("Ansvarig handläggare: Bo"),
                                QStringLiteral("utan kolon")};
    block->SetLine(true);
    job.WriteLn(QStringLiteral("Brödtext"));
    const QString file = Path("tabbed.pdf");
    job.SaveToPdf(file);
    const auto words = PdfWords(file, 1);
    const TPdfWord* alfa = FindWord(words, "Alfa");
    const TPdfWord* bo = FindWord(words, "Bo");
    const TPdfWord* utan = FindWord(words, "utan");
    const TPdfWord* caption = FindWord(words, "Projekt:");
    ASSERT_TRUE(alfa && bo && utan && caption);
    EXPECT_NEAR(alfa->XMin, bo->XMin, 0.5);
    EXPECT_NEAR(utan->XMin, bo->XMin, 0.5);  // a line without caption is a value
    EXPECT_GT(alfa->XMin, caption->XMax + 10);
}

TEST_F(PrintJob, RecordedPagesToAFileThatCannotBeWritten)
{
    auto printer = PdfPrinter(Path("x.pdf"));
    TMetaFileJob job(printer.get());
    job.WriteLn(QStringLiteral("Text"));
    const QString blocked = Path("folder.pdf");
    ASSERT_TRUE(QDir().mkdir(blocked));
    EXPECT_THROW(job.SaveToPdf(blocked), Exception);
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    // The pages stay and can be written elsewhere.
    job.SaveToPdf(Path("ok.pdf"));
    EXPECT_EQ(PdfPages(Path("ok.pdf")), 1);
}

TEST_F(PrintJob, FeedsInsideHeadersAndFootersNeverBreakThePage)
{
    auto printer = PdfPrinter(Path("x.pdf"));
    TMetaFileJob job(printer.get());
    job.HeaderFooter().Header() = QStringList{QStringLiteral("Först\fSedan\nTredje")};
    job.HeaderFooter().Footer() = QStringList{"f1", "f2", "f3\f", "f4"};
    int breaks = 0;
    job.OnNewPage = [&breaks](TPrintJob*) { ++breaks; };
    job.WriteLn(QStringLiteral("Text"));
    const QString file = Path("feeds.pdf");
    job.SaveToPdf(file);
    EXPECT_EQ(breaks, 0);
    ASSERT_EQ(PdfPages(file), 1);
    const QString text = PdfPageText(file, 1);
    for (const char* w : {"Först", "Sedan", "Tredje", "Text", "f1", "f4"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(w))) << w;
}

} // namespace

/*
 * Tests the print preview form. The fixture records report jobs onto a PDF printer in a temporary
 * folder, and Fill passes a job's page size and page metafiles to the form. Each test registers an
 * OnModal callback before the call that shows the form; the callback then drives the form with
 * keys, checking page navigation, zoom geometry and the status text. Execute or Preview afterwards
 * reports whether the user chose to print.
 */
#include "print/forms/F_PPREV.h"

#include "print/PrintJob.h"
#include "tests/model/forms/modal_support.h"
#include "tests/print/print_test_support.h"

#include <QAction>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PrintPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeepSettingsInTemp();
        EnsureApp();
        Printer = PdfPrinter(Dir.filePath("x.pdf"));
    }

    // A recorded report of APages pages, each page saying its number.
    std::unique_ptr<TPreviewJob> Report(int APages)
    {
        auto job = std::make_unique<TPreviewJob>(Printer.get());
        job->HeaderFooter().Header() = QStringList{QStringLiteral("Förhandsgranskning$$Sida ##")};
        for (int p = 1; p <= APages; ++p) {
            // NewPage only comes between pages, so for APages = 3 there are two NewPage calls and
            // three pages.
            if (p > 1)
                job->NewPage();
            job->WriteLn(QStringLiteral("Innehåll på sida %1").arg(p));
            int w = 0, h = 0;
            // StartGraphics returns the drawing area's size in w and h, and the ellipse fills that
            // whole area.
            QPainter* c = job->StartGraphics(8, 4, paCenter, w, h);
            c->setBrush(QColor(90, 140, 220));
            c->drawEllipse(0, 0, w, h);
            job->EndGraphics();
        }
        // The job is finished before it is returned, because Count and GetMetaFile are read only
        // after this point.
        job->FinishJob();
        return job;
    }

    void Fill(TFrmPrintPreview& AForm, const TPreviewJob& AJob)
    {
        // The page size is set before any page is added.
        AForm.SetWidth(AJob.PageSizePx().width());
        AForm.SetHeight(AJob.PageSizePx().height());
        for (int i = 0; i < AJob.Count(); ++i)
            AForm.AddPage(AJob.GetMetaFile(i));
    }

    QTemporaryDir Dir;
    std::unique_ptr<QPrinter> Printer;
};

struct Navigation {
    bool First, Previous, Next, Last;
};

// The four flags are checked in the order First, Previous, Next, Last.
void ExpectNavigation(TFrmPrintPreview* F, Navigation N)
{
    EXPECT_EQ(F->aliFirstPage->isEnabled(), N.First);
    EXPECT_EQ(F->aliPreviousPage->isEnabled(), N.Previous);
    EXPECT_EQ(F->aliNextPage->isEnabled(), N.Next);
    EXPECT_EQ(F->aliLastPage->isEnabled(), N.Last);
}

TEST_F(PrintPreview, NoPagesAnswersFalseWithoutShowing)
{
    TFrmPrintPreview form;
    form.SetWidth(100);
    form.SetHeight(140);
    // With no pages added, Execute answers false and the form is never shown.
    EXPECT_FALSE(form.Execute());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(PrintPreview, PagesZoomAndKeys)
{
    auto job = Report(3);
    ASSERT_EQ(job->Count(), 3);
    TFrmPrintPreview form;
    Fill(form, *job);
    form.SetBtPrint(true);
    bool checked = false;
    OnModal<TFrmPrintPreview>([&](TFrmPrintPreview* F) {
        EXPECT_EQ(F->windowTitle(), QStringLiteral("Skrivar Förhandsgranskning"));
        EXPECT_EQ(F->StatusText(), QStringLiteral("Sida 1 av 3"));
        ExpectNavigation(F, {false, false, true, true});
        QTest::keyClick(F, Qt::Key_PageDown);
        EXPECT_EQ(F->StatusText(), QStringLiteral("Sida 2 av 3"));
        ExpectNavigation(F, {true, true, true, true});
        QTest::keyClick(F, Qt::Key_End);
        EXPECT_EQ(F->StatusText(), QStringLiteral("Sida 3 av 3"));
        ExpectNavigation(F, {true, true, false, false});
        QTest::keyClick(F, Qt::Key_PageDown);  // stays on the last page
        // ActivePage counts from zero, so the third page is 2.
        EXPECT_EQ(F->ActivePage(), 2);
        QTest::keyClick(F, Qt::Key_Home);
        QTest::keyClick(F, Qt::Key_PageDown);
        EXPECT_EQ(F->StatusText(), QStringLiteral("Sida 2 av 3"));

        // a is the page's height over its width. For example, with H = 600 and a = 1.414, the box
        // is 560 high and int(560 / 1.414) = 396 wide.
        const double a = double(job->PageSizePx().height()) / job->PageSizePx().width();
        const QSize client = F->LayoutSize();
        const int W = client.width(), H = client.height();
        // The whole page: as high as the window less 40, centred with the
        // scroll bar's extent left free.
        QRect box = F->PageBox()->geometry();
        EXPECT_EQ(F->ZoomMode(), ZoomPage);
        EXPECT_TRUE(F->aliZoomNormal->isChecked());
        EXPECT_EQ(box.height(), H - 40);
        EXPECT_EQ(box.width(), int((H - 40) / a));
        EXPECT_EQ(box.left(), (W - box.width() - F->ScrollbarWidth()) / 2);
        // The page image is saved here and read again after the form has closed.
        F->PageBox()->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/print_preview_page.png"));
        F->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/print_preview.png"));

        QTest::keyClick(F, Qt::Key_Plus, Qt::KeypadModifier);
        box = F->PageBox()->geometry();
        EXPECT_EQ(F->ZoomMode(), ZoomWidth);
        EXPECT_TRUE(F->aliZoomAndHalf->isChecked());
        EXPECT_FALSE(F->aliZoomNormal->isChecked());
        EXPECT_EQ(box.width(), W - 40);
        EXPECT_EQ(box.height(), int((W - 40) * a));

        QTest::keyClick(F, Qt::Key_Plus, Qt::KeypadModifier);
        // The zoom steps run from page to width, then one more step, then twice the width; this
        // third press is a no-op, as the check below shows.
        QTest::keyClick(F, Qt::Key_Plus, Qt::KeypadModifier);  // nothing beyond
        box = F->PageBox()->geometry();
        EXPECT_EQ(F->ZoomMode(), ZoomTwiceWidth);
        // At twice the width the box keeps 20 pixels on each side, so it starts at 20.
        EXPECT_EQ(box.width(), 2 * W - 40);
        EXPECT_EQ(box.left(), 20);
        // Pending events are processed first, so that the scroll bar's visibility reflects the new
        // zoom.
        ProcessEvents();
        EXPECT_TRUE(F->ScrollBox()->horizontalScrollBar()->isVisible());
        QTest::keyClick(F, Qt::Key_Right);
        // Key_Right scrolls by half the form's width, but never past the scroll bar's maximum.
        EXPECT_EQ(F->ScrollBox()->horizontalScrollBar()->value(),
                  qMin(F->width() / 2, F->ScrollBox()->horizontalScrollBar()->maximum()));
        F->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/print_preview_twice.png"));

        // Three steps down go back from twice the width to the whole page.
        QTest::keyClick(F, Qt::Key_Minus, Qt::KeypadModifier);
        QTest::keyClick(F, Qt::Key_Minus, Qt::KeypadModifier);
        QTest::keyClick(F, Qt::Key_Minus, Qt::KeypadModifier);
        EXPECT_EQ(F->ZoomMode(), ZoomPage);
        checked = true;
        QTest::keyClick(F, Qt::Key_Return);  // OK: print
    });
    // Return chooses to print, so Execute answers true; checked proves that the callback ran to
    // its end.
    EXPECT_TRUE(form.Execute());
    EXPECT_TRUE(checked);

    // The page box shows the page: its text in the middle of white.
    const QImage page(QStringLiteral(QIR_TEST_BINARY_DIR "/print_preview_page.png"));
    ASSERT_FALSE(page.isNull());
    int dark = 0;
    // Dark pixels are counted only in the top quarter of the page, and the outermost columns are
    // left out.
    for (int y = 0; y < page.height() / 4; ++y)
        for (int x = 2; x < page.width() - 3; ++x)
            dark += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
}

TEST_F(PrintPreview, PrintingDisabledNeverAsksToPrint)
{
    auto job = Report(1);
    TFrmPrintPreview form;
    Fill(form, *job);
    form.SetBtPrint(false);
    OnModal<TFrmPrintPreview>([&](TFrmPrintPreview* F) {
        // With a single page, every navigation action is disabled.
        ExpectNavigation(F, {false, false, false, false});
        EXPECT_FALSE(F->aliPrint->isEnabled());
        ASSERT_TRUE(ShowActive(F));
        // With printing disabled, Ctrl+P leaves the form open. The Return that follows then closes
        // it without printing, so Execute answers false.
        QTest::keyClick(F, Qt::Key_P, Qt::ControlModifier);
        ProcessEvents();
        EXPECT_TRUE(F->isVisible());
        QTest::keyClick(F, Qt::Key_Return);
    });
    EXPECT_FALSE(form.Execute());
}

TEST_F(PrintPreview, PreviewJobShowsItsPagesAndCtrlAClosesWithoutPrinting)
{
    // Installing the print forms lets the job's Preview show this form. Ctrl+A closes the form
    // without printing, and Ctrl+P closes it with printing.
    InstallPrintForms();
    auto job = Report(2);
    OnModal<TFrmPrintPreview>([](TFrmPrintPreview* F) {
        EXPECT_EQ(F->StatusText(), QStringLiteral("Sida 1 av 2"));
        ASSERT_TRUE(ShowActive(F));
        QTest::keyClick(F, Qt::Key_A, Qt::ControlModifier);
    });
    EXPECT_FALSE(job->Preview(true));
    OnModal<TFrmPrintPreview>([](TFrmPrintPreview* F) {
        ASSERT_TRUE(ShowActive(F));
        QTest::keyClick(F, Qt::Key_P, Qt::ControlModifier);
    });
    EXPECT_TRUE(job->Preview(true));
    // The hook is cleared so that it does not reach later tests.
    SetPreviewHook(nullptr);
}

} // namespace

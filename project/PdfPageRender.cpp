#include "project/PdfPageRender.h"

#include <poppler-qt6.h>

#include <QVariant>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// What the render and the count of its steps share.
struct TPdfRenderSteps {
    TPictureWorkControl* Control = nullptr;
    // The render has returned (the count stops then).
    std::atomic<bool> Rendered{false};
    // Steps of the render, and of the whole page (0 while not counted).
    std::atomic<int> Steps{0};
    std::atomic<int> PageSteps{0};
    std::atomic<int> CountedSteps{0};
};

// The state a callback's closure carries.
TPdfRenderSteps* Carried(const QVariant& AClosure)
{
    return reinterpret_cast<TPdfRenderSteps*>(AClosure.value<quintptr>());
}

bool RenderStep(const QVariant& AClosure)
{
    TPdfRenderSteps* S = Carried(AClosure);
    const int Steps = S->Steps.fetch_add(1, std::memory_order_relaxed) + 1;
    const int Page = S->PageSteps.load(std::memory_order_relaxed);
    if (Page > 0)
        S->Control->Report(std::clamp(int(qint64(Steps) * 100 / Page), 0, 99));
    return S->Control->Cancelled();
}

bool CountStep(const QVariant& AClosure)
{
    TPdfRenderSteps* S = Carried(AClosure);
    S->CountedSteps.fetch_add(1, std::memory_order_relaxed);
    return S->Control->Cancelled() || S->Rendered.load(std::memory_order_relaxed);
}

// Counts the steps of the page at 1 dpi, in a document of its own (a
// document is used by one thread at a time).
void CountSteps(TPdfRenderSteps& S, const QString& AFile, int APage) noexcept
{
    try {
        const std::unique_ptr<Poppler::Document> Doc = Poppler::Document::load(AFile);
        if (!Doc || Doc->isLocked())
            return;
        const std::unique_ptr<Poppler::Page> Page = Doc->page(APage);
        if (!Page)
            return;
        const QVariant Closure = QVariant::fromValue(quintptr(&S));
        Page->renderToImage(1, 1, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, CountStep, Closure);
        if (!S.Control->Cancelled() && !S.Rendered)
            S.PageSteps.store(std::max(1, S.CountedSteps.load()));
    } catch (...) {
        // Without the count the share done stays unknown.
    }
}

// Poppler sets up its colour profiles (shared by every document) when it
// first renders a page, without a lock: two first renders at once, on two
// threads, race there. A tiny page is rendered once here, on the thread that
// makes the first job, before any worker renders.
void SetUpPopplerOnce()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        QByteArray Pdf("%PDF-1.4\n");
        QList<qsizetype> Offsets;
        for (const char* Object : {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                   "<</Type/Page/Parent 2 0 R/MediaBox[0 0 72 72]/Resources<<>>>>"}) {
            Offsets.append(Pdf.size());
            Pdf += QByteArray::number(Offsets.size()) + " 0 obj" + Object + "endobj\n";
        }
        const qsizetype Xref = Pdf.size();
        Pdf += "xref\n0 4\n0000000000 65535 f \n";
        for (const qsizetype Offset : Offsets)
            Pdf += QByteArray::number(Offset).rightJustified(10, '0') + " 00000 n \n";
        Pdf += "trailer<</Size 4/Root 1 0 R>>\nstartxref\n" + QByteArray::number(Xref) + "\n%%EOF\n";
        const std::unique_ptr<Poppler::Document> Doc = Poppler::Document::loadFromData(Pdf);
        const std::unique_ptr<Poppler::Page> Page = Doc ? Doc->page(0) : nullptr;
        if (Page)
            Page->renderToImage(1, 1);
    });
}

} // namespace

TPictureJob PdfPageJob(std::unique_ptr<Poppler::Document> ADocument, const QString& AFile, int APage, int ADpi)
{
    SetUpPopplerOnce();
    // Shared: a job is copied into its work.
    std::shared_ptr<Poppler::Document> Document(std::move(ADocument));
    return [Document, AFile, APage, ADpi](TPictureWorkControl& AControl) {
        TPdfRenderSteps S;
        S.Control = &AControl;
        std::thread Counter;
        try {
            Counter = std::thread([&S, &AFile, APage] { CountSteps(S, AFile, APage); });
        } catch (const std::system_error&) {
            // No thread for the count: the share done stays unknown.
        }
        TPictureRead Made;
        try {
            const std::unique_ptr<Poppler::Page> Page = Document->page(APage);
            if (Page) {
                const QVariant Closure = QVariant::fromValue(quintptr(&S));
                Made.Image = Page->renderToImage(ADpi, ADpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr,
                                                 RenderStep, Closure);
            }
        } catch (...) {
            // Told as a page that could not be rendered.
            Made.Image = QImage();
        }
        S.Rendered.store(true);
        if (Counter.joinable())
            Counter.join();
        return Made;
    };
}

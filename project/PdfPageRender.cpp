#include "project/PdfPageRender.h"

#include "foundation/L_AbandonedWork.h"

#include <poppler-qt6.h>

#include <QVariant>

#include <algorithm>
#include <atomic>
#include <system_error>

struct TPdfRenderState {
    std::unique_ptr<Poppler::Document> Document;
    QString File;
    int Page = 0;
    int Dpi = 0;
    std::atomic<bool> Cancel{false};
    // The render has returned (the count stops then).
    std::atomic<bool> Rendered{false};
    // Everything has ended and Image is written.
    std::atomic<bool> Ended{false};
    // Steps of the render, and of the whole page (0 while not counted).
    std::atomic<int> Steps{0};
    std::atomic<int> PageSteps{0};
    std::atomic<int> CountedSteps{0};
    QImage Image;
};

namespace {

std::atomic<int> RunningRenders{0};

TAbandonedWork& LeftRenders()
{
    static TAbandonedWork Left;
    return Left;
}

// The state a callback's closure carries.
template <class T>
T* Carried(const QVariant& AClosure)
{
    return reinterpret_cast<T*>(AClosure.value<quintptr>());
}

bool RenderStep(const QVariant& AClosure)
{
    auto* S = Carried<TPdfRenderState>(AClosure);
    S->Steps.fetch_add(1, std::memory_order_relaxed);
    return S->Cancel.load(std::memory_order_relaxed);
}

bool CountStep(const QVariant& AClosure)
{
    auto* S = Carried<TPdfRenderState>(AClosure);
    S->CountedSteps.fetch_add(1, std::memory_order_relaxed);
    return S->Cancel.load(std::memory_order_relaxed) || S->Rendered.load(std::memory_order_relaxed);
}

// Counts the steps of the page at 1 dpi, in a document of its own (a
// document is used by one thread at a time).
void CountSteps(TPdfRenderState& S) noexcept
{
    try {
        const std::unique_ptr<Poppler::Document> Doc = Poppler::Document::load(S.File);
        if (!Doc || Doc->isLocked())
            return;
        const std::unique_ptr<Poppler::Page> Page = Doc->page(S.Page);
        if (!Page)
            return;
        const QVariant Closure = QVariant::fromValue(quintptr(&S));
        Page->renderToImage(1, 1, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, CountStep, Closure);
        if (!S.Cancel && !S.Rendered)
            S.PageSteps.store(std::max(1, S.CountedSteps.load()));
    } catch (...) {
        // Without the count the share done stays unknown.
    }
}

void Render(TPdfRenderState& S) noexcept
{
    std::thread Counter;
    try {
        Counter = std::thread([&S] { CountSteps(S); });
    } catch (const std::system_error&) {
        // No thread for the count: the share done stays unknown.
    }
    QImage Image;
    try {
        const std::unique_ptr<Poppler::Page> Page = S.Document->page(S.Page);
        if (Page) {
            const QVariant Closure = QVariant::fromValue(quintptr(&S));
            Image = Page->renderToImage(S.Dpi, S.Dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr,
                                        RenderStep, Closure);
        }
    } catch (...) {
        // Told as a page that could not be rendered.
        Image = QImage();
    }
    S.Rendered.store(true);
    if (Counter.joinable())
        Counter.join();
    // What a cancelled render made is dropped here, on its own thread.
    if (!S.Cancel.load())
        S.Image = std::move(Image);
    else
        Image = QImage();
    S.Document.reset();
    S.Ended.store(true, std::memory_order_release);
    RunningRenders.fetch_sub(1);
}

} // namespace

TPdfPageRender::TPdfPageRender(std::unique_ptr<Poppler::Document> ADocument, const QString& AFile, int APage,
                               int ADpi)
    : FState(std::make_shared<TPdfRenderState>())
{
    FState->Document = std::move(ADocument);
    FState->File = AFile;
    FState->Page = APage;
    FState->Dpi = ADpi;
}

TPdfPageRender::~TPdfPageRender()
{
    if (!FThread.joinable())
        return;
    if (FState->Ended.load(std::memory_order_acquire)) {
        FThread.join();
        return;
    }
    FState->Cancel.store(true);
    LeftRenders().AddThread(std::move(FThread));
}

void TPdfPageRender::Start()
{
    if (FThread.joinable() || FState->Ended)
        return;
    RunningRenders.fetch_add(1);
    try {
        // The worker owns the state with this object, so that a render left
        // by a cancel keeps what it works on.
        FThread = std::thread([State = FState] { Render(*State); });
    } catch (const std::system_error&) {
        Render(*FState);
    } catch (...) {
        RunningRenders.fetch_sub(1);
        throw;
    }
}

bool TPdfPageRender::Ended() const noexcept
{
    return FState->Ended.load(std::memory_order_acquire);
}

int TPdfPageRender::Progress() const noexcept
{
    if (Ended())
        return 100;
    const int Page = FState->PageSteps.load(std::memory_order_relaxed);
    if (Page <= 0)
        return -1;
    return std::clamp(int(qint64(FState->Steps.load(std::memory_order_relaxed)) * 100 / Page), 0, 99);
}

QImage TPdfPageRender::TakeImage()
{
    if (!Ended())
        return QImage();
    if (FThread.joinable())
        FThread.join();
    return std::move(FState->Image);
}

int TPdfPageRender::Running() noexcept
{
    return RunningRenders.load();
}

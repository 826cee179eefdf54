#include "calc/workplace/ContourRunner.h"

#include "foundation/L_Exceptions.h"
#include "model/QIRData.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#ifdef __SANITIZE_THREAD__
#include <sanitizer/tsan_interface.h>
#endif

#include <exception>
#include <system_error>

namespace {

// The report of a worker's end, posted to its wrapper.
class TWorkerEndedEvent : public QEvent {
public:
    TWorkerEndedEvent(bool AFailed, const QString& AMessage) : QEvent(Kind()), bFailed(AFailed), Message(AMessage) {}
    static QEvent::Type Kind()
    {
        static const auto K = QEvent::Type(QEvent::registerEventType());
        return K;
    }
    bool bFailed;
    QString Message;
};

// Qt's event queue is locked by Qt's own mutex, which ThreadSanitizer does
// not see: the hand-over of an event from the worker to the owner's thread is
// made known to it here (nothing in other builds).
void AnnotateHandOver([[maybe_unused]] const void* AEvent)
{
#ifdef __SANITIZE_THREAD__
    __tsan_release(const_cast<void*>(AEvent));
#endif
}

void AnnotateTakeOver([[maybe_unused]] const void* AEvent)
{
#ifdef __SANITIZE_THREAD__
    __tsan_acquire(const_cast<void*>(AEvent));
#endif
}

} // namespace

// ---- TContourGeneratorWrapper ------------------------------------------------------

TContourGeneratorWrapper::TContourGeneratorWrapper(std::unique_ptr<TContourGenerator> AGenerator,
                                                   quint64 AGeneration, TDisposer* ADisposer)
    : FCalculator(std::move(AGenerator)), FGeneration(AGeneration), FDisposer(ADisposer)
{
}

TContourGeneratorWrapper::~TContourGeneratorWrapper()
{
    FTerminated = true;
    FCalculator->Terminate();
    Join();
    if (FDisposer)
        FDisposer->Dispose(std::move(FCalculator));
}

void TContourGeneratorWrapper::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    try {
        FThread = std::thread([this] { Run(); });
    } catch (const std::system_error& E) {
        // The system gives no thread now (a busy machine): the calculation
        // ends as failed, told through the loop as a worker's end, and the
        // next change starts it again.
        QCoreApplication::postEvent(
            this, new TWorkerEndedEvent(true, QStringLiteral("ingen tråd kunde startas för beräkningen (%1)")
                                                  .arg(ExceptionMessage(E))));
    }
}

void TContourGeneratorWrapper::Terminate()
{
    FTerminated = true;
    FCalculator->Terminate();
}

void TContourGeneratorWrapper::Wait() { Join(); }

void TContourGeneratorWrapper::Join()
{
    if (FThread.joinable())
        FThread.join();
}

void TContourGeneratorWrapper::Run()
{
    bool bFailed = false;
    QString Message;
    try {
        FCalculator->Execute();
    } catch (const std::exception& E) {
        bFailed = true;
        Message = ExceptionMessage(E);
    } catch (...) {
        bFailed = true;
        Message = QStringLiteral("Okänt fel i konturberäkningen");
    }
    // Queued: the worker never waits for the owner's thread. A report that
    // arrives after the wrapper is gone is dropped with it.
    auto* E = new TWorkerEndedEvent(bFailed, Message);
    AnnotateHandOver(E);
    QCoreApplication::postEvent(this, E);
}

bool TContourGeneratorWrapper::event(QEvent* AEvent)
{
    AnnotateTakeOver(AEvent);
    if (AEvent->type() != TWorkerEndedEvent::Kind())
        return QObject::event(AEvent);
    const auto* E = static_cast<TWorkerEndedEvent*>(AEvent);
    WorkerEnded(E->bFailed, E->Message);
    return true;
}

void TContourGeneratorWrapper::WorkerEnded(bool bFailed, const QString& AMessage)
{
    Join();
    if (!FTerminated) {
        if (bFailed) {
            if (OnFailed)
                OnFailed(*this, AMessage);
        } else if (OnComplete) {
            OnComplete(*this);
        }
    }
    FFinished = true;
    if (OnFinished)
        OnFinished(*this);
}

// ---- TContourRunner ------------------------------------------------------------

TContourRunner::TContourRunner() = default;

TContourRunner::~TContourRunner()
{
    if (FCurrent)
        FCurrent->Terminate();
    for (const auto& W : FRetired)
        W->Terminate();
    // The wrappers join their workers as they go; the disposer, destroyed
    // after them, waits until their generators have been freed.
    FCurrent.reset();
    FRetired.clear();
    // The owner's results went before the runner: their memory too goes
    // back to the system once everything has been freed.
    FDisposer.ReturnMemory();
}

quint64 TContourRunner::Start(const TQIRModelElements& AModel, double CalcHeight, TContourSettings& ASettings)
{
    Cancel();
    std::unique_ptr<TQIRModelElements> Warming = WarmingCopy(AModel);
    auto Generator = std::make_unique<TContourGenerator>(AModel);
    // Freed once the calculation's own copy is made: the room it leaves is
    // the next start's.
    Warming.reset();
    Generator->Initialize(CalcHeight, ASettings);
    return Start(std::move(Generator));
}

std::unique_ptr<TQIRModelElements> TContourRunner::WarmingCopy(const TQIRModelElements& AModel)
{
    if (bCopiedBefore)
        return nullptr;
    std::unique_ptr<TQIRModelElements> Copy = AModel.Clone();
    bCopiedBefore = true;
    return Copy;
}

quint64 TContourRunner::Start(std::unique_ptr<TContourGenerator> AGenerator)
{
    Cancel();
    auto W = std::make_unique<TContourGeneratorWrapper>(std::move(AGenerator), ++FGeneration, &FDisposer);
    W->OnComplete = [this](TContourGeneratorWrapper& AW) {
        if (OnComplete)
            OnComplete(AW.Generation(), AW.Generator());
    };
    W->OnFailed = [this](TContourGeneratorWrapper& AW, const QString& AMessage) {
        if (OnFailed)
            OnFailed(AW.Generation(), AMessage);
    };
    W->OnFinished = [this](TContourGeneratorWrapper& AW) { Finished(AW); };
    FCurrent = std::move(W);
    FCurrent->Start();
    return FGeneration;
}

void TContourRunner::Cancel()
{
    if (!FCurrent)
        return;
    FCurrent->Terminate();
    FRetired.push_back(std::move(FCurrent));
}

int TContourRunner::Progress() const noexcept { return FCurrent ? FCurrent->Progress() : 0; }

QString TContourRunner::ProgressMsg() const { return FCurrent ? FCurrent->ProgressMsg() : QString(); }

int TContourRunner::Workers() const noexcept
{
    int n = FCurrent && !FCurrent->Finished() ? 1 : 0;
    for (const auto& W : FRetired)
        n += W->Finished() ? 0 : 1;
    return n;
}

void TContourRunner::WaitForWorkers()
{
    if (FCurrent)
        FCurrent->Wait();
    for (const auto& W : FRetired)
        W->Wait();
}

void TContourRunner::Finished(TContourGeneratorWrapper& AWrapper)
{
    if (FCurrent.get() == &AWrapper)
        FRetired.push_back(std::move(FCurrent));
    // Not inside the wrapper's own call: freed on the next pass of the loop.
    QMetaObject::invokeMethod(
        this, [this, W = &AWrapper] { Release(W); }, Qt::QueuedConnection);
}

void TContourRunner::Release(TContourGeneratorWrapper* AWrapper)
{
    std::erase_if(FRetired, [AWrapper](const std::unique_ptr<TContourGeneratorWrapper>& W) {
        return W.get() == AWrapper;
    });
    // The last calculation has ended and goes to the disposer: once it is
    // freed, the memory goes back to the system. Not while one runs: a
    // restart during a drag copies the model into the room the cancelled
    // one leaves.
    if (!FCurrent && FRetired.empty())
        FDisposer.ReturnMemory();
}

#pragma once
// The contour calculation off the owner's thread.
//
// TContourGeneratorWrapper runs one generator on a thread of its own and
// reports its end on the thread that owns the wrapper (the main thread),
// queued, never making the worker wait for it. TContourRunner keeps the
// calculations of one owner (the contour section): a new start cancels the
// running one, each start has a generation number, and a cancelled
// calculation never reports completion.

#include "calc/workplace/ContourGenerator.h"
#include "foundation/L_Disposer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class TContourSettings;
class TQIRModelElements;

// One generator on a worker thread of its own. Made, started, asked and
// destroyed on one thread (the owner's, with a running Qt event loop), which
// also receives the end of the calculation.
class TContourGeneratorWrapper : public QObject {
public:
    // AGenerator initialised; AGeneration names the calculation to its owner.
    // ADisposer (null: none) frees the generator when the wrapper goes; it
    // must outlive the wrapper.
    TContourGeneratorWrapper(std::unique_ptr<TContourGenerator> AGenerator, quint64 AGeneration,
                             TDisposer* ADisposer = nullptr);
    // Terminates the calculation and waits for the worker to end; the
    // generator goes to the disposer, or is freed here without one.
    ~TContourGeneratorWrapper() override;

    // Starts the worker (once). When the system gives no thread for it, the
    // calculation ends as failed (OnFailed, OnFinished) as a worker's would.
    void Start();
    // Cancels: the worker stops soon, and neither OnComplete nor OnFailed is
    // called any more.
    void Terminate();
    bool Terminated() const noexcept { return FTerminated; }
    // The worker has ended and its end has been reported.
    bool Finished() const noexcept { return FFinished; }
    quint64 Generation() const noexcept { return FGeneration; }
    TContourGenerator& Generator() const noexcept { return *FCalculator; }
    int Progress() const noexcept { return FCalculator->Progress(); }
    QString ProgressMsg() const { return FCalculator->ProgressMsg(); }
    // Blocks until the worker has ended (its end is still reported through
    // the event loop).
    void Wait();

    // On the owner's thread, after the worker has ended, unless terminated:
    // the calculation completed (take its results from Generator()) or
    // raised (the message of the error).
    std::function<void(TContourGeneratorWrapper&)> OnComplete;
    std::function<void(TContourGeneratorWrapper&, const QString&)> OnFailed;
    // On the owner's thread, once, after the worker has ended (after
    // OnComplete or OnFailed, also when terminated). The wrapper must not be
    // destroyed inside this call.
    std::function<void(TContourGeneratorWrapper&)> OnFinished;

protected:
    bool event(QEvent* AEvent) override;

private:
    void Run();
    void WorkerEnded(bool bFailed, const QString& AMessage);
    void Join();

    std::unique_ptr<TContourGenerator> FCalculator;
    quint64 FGeneration;
    TDisposer* FDisposer;
    std::thread FThread;
    bool FTerminated = false;
    bool FStarted = false;
    bool FFinished = false;
};

// The contour calculations of one owner: at most one current, the cancelled
// ones ending in the background. A calculation that has ended, cancelled or
// not, is freed on a disposer thread of the runner's (a cancelled one leaves
// its incomplete results to it), so neither the worker nor the owner's thread
// spends the time. Lives on the owner's thread, which needs a
// running Qt event loop for the reports.
class TContourRunner : public QObject {
public:
    TContourRunner();
    // Cancels every calculation and waits for every worker to end and for
    // every calculation to be freed.
    ~TContourRunner() override;
    TContourRunner(const TContourRunner&) = delete;
    TContourRunner& operator=(const TContourRunner&) = delete;

    // Cancels the current calculation and starts a new one on a clone of
    // AModel and a copy of ASettings; its generation number. The current
    // one is cancelled before the clone is made, so that it stops while the
    // model is cloned (a model of many elements takes a while). The first
    // start makes a warming copy before it (see WarmingCopy).
    quint64 Start(const TQIRModelElements& AModel, double CalcHeight, TContourSettings& ASettings);
    // The same for an initialised generator.
    quint64 Start(std::unique_ptr<TContourGenerator> AGenerator);
    // Cancels the current calculation (nothing when none runs).
    void Cancel();

    // A current calculation has been started and has not ended.
    bool Running() const noexcept { return FCurrent != nullptr; }
    // The generation of the last start (0 before any).
    quint64 Generation() const noexcept { return FGeneration; }
    // Of the current calculation; 0 and empty when none runs.
    int Progress() const noexcept;
    QString ProgressMsg() const;
    // Workers that have not ended yet, the current one included.
    int Workers() const noexcept;
    // Blocks until every worker has ended; their reports follow through the
    // event loop.
    void WaitForWorkers();
    // Blocks until the calculations handed to the disposer so far have been
    // freed (those whose end has been told through the event loop).
    void WaitForDisposal() noexcept { FDisposer.Wait(); }

    // The current calculation completed: take its results from AGenerator.
    std::function<void(quint64 AGeneration, TContourGenerator& AGenerator)> OnComplete;
    // The current calculation raised; the previous result stays valid.
    std::function<void(quint64 AGeneration, const QString& AMessage)> OnFailed;

private:
    // The first start's warming copy of the model (null at later starts),
    // made before the calculation's own and freed once that is made.
    // Memory the system gives the process for the first time costs a page
    // fault per 4 KB page, tens of microseconds each on some machines: the
    // copy of a large model in new memory takes ten times as long as in
    // memory freed before. The next start copies the model while this
    // calculation still holds its own: it finds the room the warming copy
    // left, ready.
    std::unique_ptr<TQIRModelElements> WarmingCopy(const TQIRModelElements& AModel);
    void Finished(TContourGeneratorWrapper& AWrapper);
    void Release(TContourGeneratorWrapper* AWrapper);

    quint64 FGeneration = 0;
    // A start has copied a model (see WarmingCopy).
    bool bCopiedBefore = false;
    // Before the wrappers: they hand their generators to it as they go.
    TDisposer FDisposer;
    std::unique_ptr<TContourGeneratorWrapper> FCurrent;
    std::vector<std::unique_ptr<TContourGeneratorWrapper>> FRetired;
};

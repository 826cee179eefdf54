#include "foundation/L_AbandonedWork.h"

#include "foundation/L_Exceptions.h"

#include <QtGlobal>

TAbandonedWork::~TAbandonedWork()
{
    Join();
    // No thread runs any more: what the calls may have read goes now.
    std::lock_guard<std::mutex> Lock(FLock);
    FObjects.clear();
}

void TAbandonedWork::Keep(std::shared_ptr<void> AObject) noexcept
{
    if (!AObject)
        return;
    std::unique_lock<std::mutex> Lock(FLock);
    try {
        FObjects.push_back(std::move(AObject));
    } catch (...) {
        // No memory to note it: freed here (which gives memory back), out
        // of the lock.
        Lock.unlock();
        AObject.reset();
    }
}

void TAbandonedWork::AddThread(std::thread&& AThread) noexcept
{
    std::lock_guard<std::mutex> Lock(FLock);
    try {
        FThreads.push_back(std::move(AThread));
    } catch (...) {
        AThread.join();
    }
}

void TAbandonedWork::Join() noexcept
{
    std::lock_guard<std::mutex> Lock(FLock);
    for (std::thread& T : FThreads)
        T.join();
    FThreads.clear();
}

void LogAbandonedFailure(const QString& AWhat, std::exception_ptr AError) noexcept
{
    try {
        try {
            std::rethrow_exception(AError);
        } catch (const std::exception& E) {
            qWarning("%s, abandoned after a cancel, failed: %s", qUtf8Printable(AWhat),
                     qUtf8Printable(ExceptionMessage(E)));
        } catch (...) {
            qWarning("%s, abandoned after a cancel, failed with an unknown error", qUtf8Printable(AWhat));
        }
    } catch (...) {
        // The log itself failed (no memory): nothing more can be told.
    }
}

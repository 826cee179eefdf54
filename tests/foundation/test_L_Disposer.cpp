// The disposer frees what it is handed on a thread of its own, in order, and
// its destruction waits until everything has been freed.
#include "foundation/L_Disposer.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Notes the order and the thread of each destruction.
struct TFreeLog {
    std::mutex Lock;
    std::vector<int> Order;
    std::vector<std::thread::id> Threads;
};

struct TNoted {
    TNoted(TFreeLog& ALog, int AID) : Log(ALog), ID(AID) {}
    ~TNoted()
    {
        std::lock_guard<std::mutex> L(Log.Lock);
        Log.Order.push_back(ID);
        Log.Threads.push_back(std::this_thread::get_id());
    }
    TFreeLog& Log;
    int ID;
};

// The process's resident memory in MB, as the system counts it.
double ResidentMB()
{
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& Line : F.readAll().split('\n'))
        if (Line.startsWith("VmRSS:"))
            return Line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

} // namespace

TEST(Disposer, FreesInOrderOffTheCallersThreadAndWaitsWhenDestroyed)
{
    TFreeLog Log;
    {
        TDisposer D;
        D.Dispose(std::unique_ptr<TNoted>());
        D.Dispose(std::make_unique<TNoted>(Log, 1));
        D.Dispose(std::make_unique<TNoted>(Log, 2));
        D.Wait();
        EXPECT_EQ(D.Pending(), 0);
        {
            std::lock_guard<std::mutex> L(Log.Lock);
            EXPECT_EQ(Log.Order, (std::vector<int>{1, 2}));
        }
        for (int i = 3; i <= 40; ++i)
            D.Dispose(std::make_unique<TNoted>(Log, i));
    }
    ASSERT_EQ(Log.Order.size(), 40u);
    for (std::size_t i = 0; i < Log.Order.size(); ++i) {
        EXPECT_EQ(Log.Order[i], int(i) + 1);
        EXPECT_NE(Log.Threads[i], std::this_thread::get_id());
    }
}

// Memory freed by the disposer goes back to the system once asked for: 125 MB
// in small blocks, the heap's top held by a block made after them (so that
// freeing alone gives nothing back), are no longer resident after
// ReturnMemory and the disposal have ended.
TEST(Disposer, GivesFreedMemoryBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine; glibc's alone gives it back";
#endif
    TDisposer D;
    auto Blocks = std::make_unique<std::vector<std::unique_ptr<char[]>>>();
    constexpr int Count = 250000, Size = 500;
    const double Before = ResidentMB();
    Blocks->reserve(Count);
    for (int i = 0; i < Count; ++i) {
        Blocks->push_back(std::make_unique<char[]>(Size));
        Blocks->back()[0] = char(i);
    }
    const auto Top = std::make_unique<char[]>(64);
    const double Made = ResidentMB();
    ASSERT_GT(Made - Before, 100) << "the blocks are resident";
    D.Dispose(std::move(Blocks));
    D.Wait();
    EXPECT_GT(ResidentMB() - Before, 100) << "freed, but kept by the allocator";
    D.ReturnMemory();
    D.Wait();
    EXPECT_LT(ResidentMB() - Before, 30);
    EXPECT_EQ(Top[0], 0);
}

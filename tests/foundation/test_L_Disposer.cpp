// The disposer frees what it is handed on a thread of its own, in order, and
// its destruction waits until everything has been freed.
#include "foundation/L_Disposer.h"

#include <gtest/gtest.h>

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

// The timer set shared by a worker thread that times its steps and the main
// thread that lists and resets the timers meanwhile. Run under
// ThreadSanitizer (label "tsan") to show the set's guard is complete.

#include "foundation/L_Timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(TTimerSetThreads, WorkerTimesWhileMainThreadListsAndResets)
{
    TTimerSet set;
    const QString names[] = {"TDivConqTriangulator.Triangulate", "TTriangleMesh.CalculateIsoLines",
                             "TTriangleMeshList.Cumulate", "TPolylineJoiner.DoMerge"};
    std::atomic<bool> done{false};
    std::atomic<int> finished{0};

    std::thread worker([&] {
        std::shared_ptr<ITimer> clip = set.New("TPolyClipper.Clip"); // fetched once, used directly
        std::shared_ptr<ITimerCollection> own = set.NewCollection();
        for (int i = 0; i < 100000; ++i) {
            const QString& name = names[i % 4];
            set.Start(name);
            clip->Start();
            clip->Stop();
            if (i % 7 == 0) {
                own->Start(name);
                own->Stop(name);
            }
            set.Stop(name);
            finished.fetch_add(1, std::memory_order_relaxed);
        }
        done = true;
    });

    int rounds = 0;
    while (!done) {
        QStringList report;
        set.ToStrings(report);
        for (int i = 0; i < set.Count(); ++i) {
            (void)set.TimeSpent(i);
            (void)set.Intervals(i);
            (void)set.Busy(i);
            (void)set.Description(i);
        }
        if (++rounds % 3 == 0)
            set.ResetAll();
        set.New(QStringLiteral("main.%1").arg(rounds % 10)); // the main thread makes timers too
    }
    worker.join();

    EXPECT_EQ(finished.load(), 100000);
    // Every interval the worker opened is closed again.
    for (int i = 0; i < set.Count(); ++i)
        EXPECT_FALSE(set.Busy(i)) << set.Description(i).toStdString();
    // After a last reset only new intervals count.
    set.ResetAll();
    set.Start(names[0]);
    set.Stop(names[0]);
    QStringList report;
    set.ToStrings(report);
    EXPECT_TRUE(report.filter("\"TDivConqTriangulator.Triangulate\"").first().contains(";          1; "));
}

} // namespace

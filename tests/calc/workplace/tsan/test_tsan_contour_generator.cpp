// Starting and cancelling the contour calculation many times over, with
// workers of cancelled calculations still ending while new ones start: in an
// executable of its own so that `make test-tsan` (ctest -L tsan) runs it under
// ThreadSanitizer; the plain and ASan suites run it too.
#include "calc/workplace/ContourRunner.h"

#include "../contour_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

using namespace wptest;

TEST(ContourRunnerThreads, StartCancelCyclesNeverCompleteACancelledCalculation)
{
    EnsureCoreApp();
    TestModel M;
    M.AddArea(Rect({0, 0}, 0, 0, 30, 20));
    M.AddArea(Rect({0, 0}, 30, 0, 50, 20));
    M.AddSource({5, 5}, 92);
    M.AddSource({20, 12}, 88);
    M.AddSource({40, 10}, 85);
    M.AddBarrier({10, 2}, {10, 15}, 3);
    TContourSettings S;
    SourceSettings(S, {60, 70, 75, 80, 85, 100});

    TContourRunner R;
    std::vector<quint64> Completed;
    std::set<quint64> Cancelled;
    int Failed = 0;
    R.OnComplete = [&](quint64 Gen, TContourGenerator& G) {
        EXPECT_EQ(Cancelled.count(Gen), 0u) << "calculation " << Gen << " completed after its cancel";
        EXPECT_EQ(Gen, R.Generation()) << "an older calculation completed";
        Completed.push_back(Gen);
        G.GetContourAreas();
    };
    R.OnFailed = [&](quint64, const QString&) { ++Failed; };

    std::mt19937 Rng(7);
    std::uniform_int_distribution<int> Pause(0, 3000);
    int MaxProgressSeen = 0;
    for (int i = 0; i < 200; ++i) {
        R.Start(M.Model, 1.2, S);
        // The main thread polls the progress as the section's timer does.
        MaxProgressSeen = std::max(MaxProgressSeen, R.Progress());
        R.ProgressMsg();
        // A random pause spreads the cancels over the worker's phases; no
        // check depends on where they fall.
        std::this_thread::sleep_for(std::chrono::microseconds(Pause(Rng)));
        if (i % 4 == 0)
            QCoreApplication::processEvents();
        R.Progress();
        if (R.Running())
            Cancelled.insert(R.Generation());
        R.Cancel();
        EXPECT_FALSE(R.Running());
    }
    R.WaitForWorkers();
    ASSERT_TRUE(ProcessUntil([&] { return R.Workers() == 0; }));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Failed, 0);
    // Only a pass of the event loop ends a calculation for its runner, so the
    // three cycles in four that run none cancel a current calculation however
    // fast the worker is.
    EXPECT_GE(Cancelled.size(), 150u) << "most calculations are cancelled while they run";

    // And an uncancelled one completes once, with its own generation.
    const std::size_t Before = Completed.size();
    const quint64 Last = R.Start(M.Model, 1.2, S);
    ASSERT_TRUE(ProcessUntil([&] { return !R.Running(); }));
    ASSERT_EQ(Completed.size(), Before + 1);
    EXPECT_EQ(Completed.back(), Last);
}

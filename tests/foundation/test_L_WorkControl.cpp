// A call made through RunAbandonable: waited for, its exception passed on;
// once the cancel flag is set, left running while the caller goes on, and
// joined by the control's LeftOver.
#include "foundation/L_WorkControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>

TEST(WorkControl, RunAbandonableLeavesACancelledCallToTheLeftOver)
{
    std::atomic<bool> Cancel{false};
    TLeftOverWork LeftOver;
    TWorkControl C;
    C.Cancel = &Cancel;
    C.LeftOver = &LeftOver;

    int Value = 0;
    EXPECT_TRUE(RunAbandonable(C, [&Value] { Value = 7; }));
    EXPECT_EQ(Value, 7);
    EXPECT_THROW(RunAbandonable(C, [] { throw std::runtime_error("failed"); }), std::runtime_error);

    // The call waits until the test lets it go: the caller returns while it
    // still waits.
    auto Release = std::make_shared<std::promise<void>>();
    const std::shared_future<void> Released = Release->get_future().share();
    const auto Ended = std::make_shared<std::atomic<bool>>(false);
    Cancel = true;
    EXPECT_FALSE(RunAbandonable(C, [Released, Ended] {
        Released.wait();
        *Ended = true;
    }));
    EXPECT_FALSE(*Ended);
    Release->set_value();
    LeftOver.Join();
    EXPECT_TRUE(*Ended);

    // Without a LeftOver the call is made on the caller's thread.
    TWorkControl Plain;
    Plain.Cancel = &Cancel;
    Value = 0;
    EXPECT_TRUE(RunAbandonable(Plain, [&Value] { Value = 3; }));
    EXPECT_EQ(Value, 3);
}

/*
 * Checks the cumulators that collect values for a point and reduce them: decibel sum, difference
 * and maximum. AddValue adds a value and AddNoValue adds nothing that counts. Calculate writes its
 * result only when it returns true and leaves the variable alone otherwise. Clear empties a
 * cumulator so it can be reused.
 */
#include "foundation/L_ValueCumulator.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(TCumulator, DecibelSumsInOrderAndFailsWhenEmpty)
{
    TCumulatorDecibel c;
    double v = 42;
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_FALSE(c.Calculate(v));
    EXPECT_EQ(v, 42);

    c.AddNoValue();
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_FALSE(c.Calculate(v));
    EXPECT_EQ(v, 42);

    c.AddValue(60);
    c.AddNoValue();
    c.AddValue(60);
    EXPECT_FALSE(c.IsEmpty());
    ASSERT_TRUE(c.Calculate(v));
    // Two 60 dB levels sum to 10 * log10(2 * 10^6), that is 60 + 3.0103 = 63.0103.
    EXPECT_NEAR(v, 63.0103, 0.00005);

    // Although the two 60 dB levels are still held, the result is -300 and not a sum.
    c.AddValue(-300); // the first result code decides
    c.AddValue(-250);
    ASSERT_TRUE(c.Calculate(v));
    EXPECT_EQ(v, -300);

    c.Clear();
    EXPECT_TRUE(c.IsEmpty());
    c.AddValue(-200); // a no-value level is a value for the cumulator: -200 results
    ASSERT_TRUE(c.Calculate(v));
    EXPECT_EQ(v, -200);
}

TEST(TCumulator, DifferenceNeedsExactlyTwoValues)
{
    // The difference is the first value minus the second: 5 and 3 give 2, and no-values in between
    // are skipped.
    TCumulatorDifference c;
    double v = 7;
    c.AddValue(5);
    EXPECT_FALSE(c.Calculate(v));
    EXPECT_EQ(v, 7);
    c.AddNoValue();
    c.AddValue(3);
    c.AddNoValue();
    ASSERT_TRUE(c.Calculate(v));
    EXPECT_EQ(v, 2);
    c.AddValue(1);
    // Resetting v shows that the failing Calculate leaves it unchanged.
    v = 7;
    EXPECT_FALSE(c.Calculate(v));
    EXPECT_EQ(v, 7);

    c.Clear(); // reused for the next point: the order of adding counts
    c.AddValue(3);
    c.AddValue(5);
    ASSERT_TRUE(c.Calculate(v));
    EXPECT_EQ(v, -2);
}

TEST(TCumulator, MaximumThroughTheBaseClass)
{
    std::unique_ptr<TCumulatorAbstract> c = std::make_unique<TCumulatorMaximum>();
    double v = 0;
    EXPECT_FALSE(c->Calculate(v));
    EXPECT_EQ(v, 0);
    c->AddValue(-1);
    c->AddNoValue();
    c->AddValue(-5);
    ASSERT_TRUE(c->Calculate(v));
    EXPECT_EQ(v, -1);
    // Only the real values are kept, in the order they were added; the no-value leaves no entry.
    EXPECT_EQ(c->GetValues(), (TCumulatorAbstract::TValueArray{-1, -5}));
    c->AddValue(12.5);
    ASSERT_TRUE(c->Calculate(v));
    EXPECT_EQ(v, 12.5);
}

} // namespace

/*
 * Checks RoundToInt against a table: exact halves go to the even neighbour, results outside int
 * saturate at INT_MAX or INT_MIN, infinities saturate the same way and NaN gives 0.
 */
#include "foundation/L_Round.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(L_Round, HalvesGoToEvenAndIntsStayInRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double X;
        int Rounded;
    };
    // 2147483647.4 rounds to INT_MAX itself, while -2147483648.6 would round to -2147483649 and is
    // clamped to INT_MIN.
    for (const Case& c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{-0.5, 0}, Case{-1.5, -2}, Case{-2.5, -2},
                          Case{2.4999, 2}, Case{-2.5001, -3}, Case{127.5, 128}, Case{63.75, 64},
                          Case{2147483647.4, INT_MAX}, Case{2147483648.0, INT_MAX}, Case{-2147483648.6, INT_MIN},
                          Case{1e300, INT_MAX}, Case{-1e300, INT_MIN}, Case{inf, INT_MAX}, Case{-inf, INT_MIN},
                          Case{std::numeric_limits<double>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.X);
        EXPECT_EQ(RoundToInt(c.X), c.Rounded);
    }
    // Near 1e20 neighbouring doubles lie far more than 0.5 apart, so the sum is already 1e20.
    EXPECT_EQ(RoundHalfEven(1e20 + 0.5), 1e20);  // no range limit on the double
    EXPECT_EQ(ClampToInt(-7.9), -7);              // truncation towards zero
}

}  // namespace

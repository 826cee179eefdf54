/*
 * Checks the numeric helpers against hand-picked values: five tolerance comparisons driven by a
 * table whose rows hold two operands, a tolerance and the five expected answers; stepping to the
 * next representable double; the spacing of doubles at a given magnitude; and the remainder,
 * degree-based trigonometry and swap helpers. Each test only calls the helpers and compares
 * results, so the cases read as the contract the helpers must keep.
 */
#include "foundation/L_Calc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// One row of the comparison table: operands A and B, tolerance Eps, then the expected result of
// each of the five comparisons in the order the loop checks them.
struct CompareCase {
    double A, B, Eps;
    bool Equal, Greater, Less, GreaterOrEqual, LessOrEqual;
};

TEST(CalcCompare, TableOfComparisons)
{
    // A difference under Eps counts as equal in both directions, so Greater and Less are false and
    // both inclusive forms are true. 1.0 against 1.00001 with Eps 1e-6 differs by 1e-5 and so is
    // Less.
    const CompareCase Cases[] = {
        {1.0, 1.0000005, 1e-6, true, false, false, true, true},
        {1.0000005, 1.0, 1e-6, true, false, false, true, true},
        {1.0, 1.0 + 1e-6, 1e-6, true, false, false, true, true},   // inclusive bound
        {1.0, 1.00001, 1e-6, false, false, true, false, true},
        {2.0, 1.0, 0.5, false, true, false, true, false},
        // Eps = 0: exact equality and plain comparisons.
        {1.0, 1.0, 0.0, true, false, false, true, true},
        {1.0, std::nextafter(1.0, 2.0), 0.0, false, false, true, false, true},
        {std::nextafter(1.0, 2.0), 1.0, 0.0, false, true, false, true, false},
        // NaN on either side: every comparison is false.
        {NaN, 1.0, 1e-6, false, false, false, false, false},
        {1.0, NaN, 1e-6, false, false, false, false, false},
        {NaN, NaN, 1.0, false, false, false, false, false},
    };
    for (const auto& C : Cases) {
        // Prints the operands of a failing row, because the loop itself gives no row number.
        SCOPED_TRACE(testing::Message() << C.A << " vs " << C.B << " eps " << C.Eps);
        EXPECT_EQ(IsEqual(C.A, C.B, C.Eps), C.Equal);
        EXPECT_EQ(IsGreater(C.A, C.B, C.Eps), C.Greater);
        EXPECT_EQ(IsLess(C.A, C.B, C.Eps), C.Less);
        EXPECT_EQ(IsGreaterOrEqual(C.A, C.B, C.Eps), C.GreaterOrEqual);
        EXPECT_EQ(IsLessOrEqual(C.A, C.B, C.Eps), C.LessOrEqual);
    }
}

TEST(CalcNextDouble, StepsOneRepresentableValue)
{
    const double MinSub = std::numeric_limits<double>::denorm_min();
    // Both zeros step to the smallest subnormal, so the sign of zero does not matter.
    EXPECT_EQ(NextDouble(0.0), MinSub);
    EXPECT_EQ(NextDouble(-0.0), MinSub);
    EXPECT_EQ(NextDouble(1.0), 1.0 + std::ldexp(1.0, -52));
    // Below 1 in magnitude the spacing halves, so stepping up from -1.0 moves by 2^-53, not 2^-52.
    EXPECT_EQ(NextDouble(-1.0), -1.0 + std::ldexp(1.0, -53));
    // Low 32 pattern bits all ones: the carry reaches the high word.
    const double LowAllOnes = 1.0 + (std::ldexp(1.0, 32) - 1.0) * std::ldexp(1.0, -52);
    // LowAllOnes has the 32 low mantissa bits set. One step clears them and carries into bit 32,
    // giving 1 + 2^32 * 2^-52 = 1 + 2^-20.
    EXPECT_EQ(NextDouble(LowAllOnes), 1.0 + std::ldexp(1.0, -20));
    // The largest finite value steps to infinity, and negative infinity steps to the most negative
    // finite value.
    EXPECT_EQ(NextDouble(std::numeric_limits<double>::max()), std::numeric_limits<double>::infinity());
    EXPECT_EQ(NextDouble(-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::max());
    // Stepping up from the negative smallest subnormal reaches zero. EXPECT_EQ treats -0.0 and 0.0
    // as equal, so the sign of the result is not checked here.
    EXPECT_EQ(NextDouble(-MinSub), -0.0);
    for (double X : {-1e300, -3.7, -1e-310, 1e-310, 0.1, 12345.678, 1e300})
        EXPECT_EQ(NextDouble(X), std::nextafter(X, std::numeric_limits<double>::infinity())) << X;
}

TEST(CalcULP, SpacingAtMagnitude)
{
    EXPECT_EQ(ULP(1.0), std::ldexp(1.0, -52));
    EXPECT_EQ(ULP(-1000.0), ULP(1000.0));
    EXPECT_EQ(ULP(0.0), std::numeric_limits<double>::denorm_min());
    // 1e6 lies in [2^19, 2^20), so its spacing is 2^(19-52) = 2^-33.
    EXPECT_EQ(ULP(1e6), std::ldexp(1.0, -33));
}

TEST(CalcNumeric, FloatModTrigAndSwap)
{
    // The remainder takes the sign of the dividend, as with truncating division: -7 mod 3 is -1,
    // and 7 mod -3 is 1.
    EXPECT_DOUBLE_EQ(FloatMod(-7, 3), -1);
    EXPECT_DOUBLE_EQ(FloatMod(7.5, 2), 1.5);
    EXPECT_DOUBLE_EQ(FloatMod(7, -3), 1);
    EXPECT_EQ(FloatMod(2e10, 3), 0);
    // The expected value is built the same truncating way: the dividend minus the truncated
    // quotient times the divisor.
    EXPECT_DOUBLE_EQ(FloatMod(1e10, 7), 1e10 - std::trunc(1e10 / 7) * 7);

    EXPECT_NEAR(CosDeg(60), 0.5, 1e-15);
    EXPECT_NEAR(SinDeg(30), 0.5, 1e-15);
    EXPECT_NEAR(SinDeg(-90), -1.0, 1e-15);
    EXPECT_NEAR(ArcTanDeg(1), 45.0, 1e-13);
    EXPECT_DOUBLE_EQ(Hypotenuse(3, 4), 5);

    // Each swap helper is checked on its own type. The byte value 200 shows that byte values are
    // handled as unsigned.
    std::uint8_t B1 = 1, B2 = 200;
    SwapByte(B1, B2);
    EXPECT_EQ(B1, 200);
    EXPECT_EQ(B2, 1);
    std::int32_t I1 = -5, I2 = 7;
    SwapInteger(I1, I2);
    EXPECT_EQ(I1, 7);
    EXPECT_EQ(I2, -5);
    double D1 = 1.5, D2 = -2.5;
    SwapDouble(D1, D2);
    EXPECT_EQ(D1, -2.5);
    EXPECT_EQ(D2, 1.5);
}

} // namespace

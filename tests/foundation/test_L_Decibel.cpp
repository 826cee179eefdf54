/*
 * Checks TDecibel, which converts between levels and energies, classifies levels, and sums levels
 * energetically. A level can be a real level, the -200 no-value mark, one of the two result codes
 * -250 and -300, or out of range. Conversions clamp levels to -200..200, and Add passes codes
 * through instead of summing them. The tables fix which input decides the result when several are
 * present.
 */
#include "foundation/L_Decibel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

TEST(TDecibel, ConstantIsTheDoubleProductOfLn10AndOneTenth)
{
    // volatile keeps log(10) from being folded ahead of time, so K is compared bit for bit with a
    // product computed at run time.
    volatile double ten = 10.0; // keep the product a run-time one
    EXPECT_EQ(TDecibel::K, std::log(ten) * 0.1);
}

TEST(TDecibel, EnergyConversionClampsAtTheLevelRange)
{
    // Energy is 10^(L/10) with the level clamped: -200 and below give exactly zero, and 200 and
    // above give the value at 200, about 1e20.
    EXPECT_EQ(TDecibel::ToEnergy(-200), 0.0);
    EXPECT_EQ(TDecibel::ToEnergy(-1000), 0.0);
    EXPECT_EQ(TDecibel::ToEnergy(-Inf), 0.0);
    EXPECT_DOUBLE_EQ(TDecibel::ToEnergy(0), 1.0);
    EXPECT_NEAR(TDecibel::ToEnergy(30), 1000.0, 1e-9);
    EXPECT_EQ(TDecibel::ToEnergy(250), TDecibel::ToEnergy(200));
    EXPECT_EQ(TDecibel::ToEnergy(Inf), TDecibel::ToEnergy(200));
    EXPECT_NEAR(TDecibel::ToEnergy(200), 1e20, 1e20 * 1e-12);

    // Energies that are zero, negative, NaN or below 1e-20 all come back as -200. Without the
    // clamp, 1e-25 would give -250 and 1e-30 would give -300, levels that ValueStatus classifies
    // as codes.
    EXPECT_EQ(TDecibel::FromEnergy(0), -200.0);
    EXPECT_EQ(TDecibel::FromEnergy(-5), -200.0);
    EXPECT_EQ(TDecibel::FromEnergy(NaN), -200.0);
    EXPECT_EQ(TDecibel::FromEnergy(1), 0.0);
    EXPECT_EQ(TDecibel::FromEnergy(1e30), 200.0);
    EXPECT_EQ(TDecibel::FromEnergy(Inf), 200.0);
    EXPECT_EQ(TDecibel::FromEnergy(1e-30), -200.0);
    EXPECT_EQ(TDecibel::FromEnergy(1e-25), -200.0);
    // Round trips inside the range return the original level within 1e-9.
    for (double L : {-150.0, -3.5, 0.01, 63.0103, 140.0})
        EXPECT_NEAR(TDecibel::FromEnergy(TDecibel::ToEnergy(L)), L, 1e-9) << L;
}

TEST(TDecibel, ValueStatusClassifiesOnHundredthsWithTiesToEven)
{
    struct Case { double L; TDecibelValueStatus S; };
    // The level is rounded to hundredths, ties to even, before it is classified. -299.996 rounds
    // to -300.00 and is the code, while -299.99 is not. -200.005 becomes -20000.5 hundredths,
    // which rounds to the even -20000 and so is no value, while -200.006 falls outside.
    const Case cases[] = {
        {-300, dvsMinus300},     {-300.004, dvsMinus300}, {-299.996, dvsMinus300},
        {-299.99, dvsOutOfRange}, {-300.01, dvsOutOfRange}, {-1e9, dvsOutOfRange},
        {-250, dvsMinus250},     {-250.004, dvsMinus250}, {-249.99, dvsOutOfRange},
        {-200, dvsNoValue},      {-199.996, dvsNoValue},  {-200.004, dvsNoValue},
        {-200.005, dvsNoValue},  // -20000.5 rounds to the even -20000
        {-199.994, dvsLevel},    {-200.006, dvsOutOfRange},
        {0, dvsLevel},           {60, dvsLevel},          {200, dvsLevel},
        {200.004, dvsLevel},     {200.005, dvsLevel},     // 20000.5 rounds to 20000
        {200.006, dvsOutOfRange}, {1e300, dvsOutOfRange},
        {NaN, dvsOutOfRange},    {Inf, dvsOutOfRange},    {-Inf, dvsOutOfRange},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDecibel::ValueStatus(c.L), c.S) << "level " << c.L;
}

TEST(TDecibel, AddGivesEnergeticSumOrTheFirstResultCode)
{
    struct Case { std::vector<double> Levels; double Result; double Tol; };
    // An empty list or only no-value entries give -200. No-value entries among real levels are
    // skipped, and the rest are summed energetically: two equal levels add 10*log10(2) ≈ 3.0103
    // dB. The first code or invalid level in order decides the result, and invalid ones such as
    // -225, 200.006 or NaN report -250.
    const Case cases[] = {
        {{}, -200, 0},
        {{-200, -200}, -200, 0},
        {{-199.996}, -200, 0},
        {{60}, 60, 1e-9},
        {{60, -200}, 60, 1e-9},
        {{-200, 60, -200.004}, 60, 1e-9},
        {{60, 60}, 63.0103, 0.00005},
        {{60, 60, 60, 60}, 66.0206, 0.00005},
        {{90, 80, 70}, 90.4532, 0.00005},
        {{60, -300, 70}, -300, 0},
        {{60, 250}, -250, 0},
        {{-250, -300}, -250, 0},
        {{-300, -250}, -300, 0},
        {{-225}, -250, 0},
        {{200.006}, -250, 0},
        {{60, NaN}, -250, 0},
        {{200.004, 0}, 200, 0},
        {{200, 200}, 200, 0},         // clamped on the way back
        {{-150, -150}, -146.9897, 0.00005},
    };
    for (const Case& c : cases) {
        const double r = TDecibel::Add(c.Levels);
        // A zero tolerance marks results that must match exactly, such as codes and clamped
        // values.
        if (c.Tol == 0)
            EXPECT_EQ(r, c.Result) << "case with " << c.Levels.size() << " levels, expected " << c.Result;
        else
            EXPECT_NEAR(r, c.Result, c.Tol) << "case with " << c.Levels.size() << " levels, expected " << c.Result;
    }
}

TEST(TDecibel, AddPairIsAddOfTheTwoInOrder)
{
    EXPECT_NEAR(TDecibel::AddPair(60, 60), 63.0103, 0.00005);
    EXPECT_NEAR(TDecibel::AddPair(60, -200), 60, 1e-9);
    EXPECT_EQ(TDecibel::AddPair(-300, -250), -300);
    EXPECT_EQ(TDecibel::AddPair(-250, -300), -250);
    // AddPair(60, 250) gives the -250 code, and a later sum keeps -250 instead of treating it as a
    // level.
    EXPECT_EQ(TDecibel::AddPair(TDecibel::AddPair(60, 250), 70), -250); // a code survives later sums
}

} // namespace

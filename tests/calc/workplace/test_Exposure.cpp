#include "calc/workplace/Exposure.h"

#include "foundation/L_Decibel.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

struct TPos {
    double hours, level, reduction;
};

// An employee's positions as the project leaves them before the dose
// calculation: hours, reduction and the level from the contour result.
TEmployeePositions MakePositions(const std::vector<TPos>& APositions)
{
    TEmployeePositions P;
    P.SetCount(int(APositions.size()));
    for (int i = 0; i < int(APositions.size()); ++i) {
        P.SetTimeAtPos(i, APositions[i].hours);
        P.SetReductionAtPos(i, APositions[i].reduction);
        P.SetNoiseAtPos(i, APositions[i].level);
    }
    return P;
}

} // namespace

// Worked by hand from the dose formulas: dose = t/T x 100 x 2^((L - Lc)/q);
// LEX,8h = 10 lg sum(t/8 x 10^(L/10)); TWA = d lg sum(t/T x 10^(L/d)) with
// d = q / lg 2; the average over the hours worked with t/e in place of t/T.
TEST(Exposure, DoseTableOfLexAndTwaCases)
{
    struct Case {
        const char* name;
        TNoiseDoseType type;
        int lc, q, workday, threshold;
        std::vector<TPos> positions;
        double level, average, dose;
        std::vector<double> doses;
    };
    const Case cases[] = {
        // 8 h at 85 dB is the criterion itself.
        {"lex one day at Lc", ndLEX, 85, 3, 8, -80, {{8, 85, 0}}, 85.0, 85.0, 100.0, {100.0}},
        // Half the day 3 dB louder: the same dose, LEX 10 lg(0.5 x 10^8.8).
        {"lex half day 3 dB up", ndLEX, 85, 3, 8, -80, {{4, 88, 0}}, 84.99, 88.0, 100.0, {100.0}},
        // 4 h at 90, 2 h at 88 - 10 dB protection, 0.005 h that does not count:
        // 50 x 2^(5/3) = 158.74, 25 x 2^(-7/3) = 4.96; LEX 10 lg(5e8 + 0.25 x 10^7.8);
        // average 10 lg((4 x 10^9 + 2 x 10^7.8) / 6). The workday (10 h) is not used.
        {"lex with protection and a short stay", ndLEX, 85, 3, 10, -80,
         {{4, 90, 0}, {2, 88, 10}, {0.005, 100, 0}}, 87.12, 88.37, 163.70, {158.74, 4.96, 0.0}},
        // TWA, Lc 90, q 5, threshold 80: the position at exactly 80 dB counts
        // for nothing. 4/8 x 100 x 2^(2/5) = 65.98, 1/8 x 100 x 2^(-1) = 6.25.
        {"twa with a threshold", ndTWA, 90, 5, 8, 80, {{4, 92, 0}, {3, 80, 0}, {1, 85, 0}}, 87.65, 87.65, 72.23,
         {65.98, 0.0, 6.25}},
        // TWA over a 10 h workday, Lc 85, q 4, no threshold: 6/10 x 100 x 2^(3/4),
        // 2/10 x 100 x 2^(-10/4), 2/10 x 100 x 2^(5/4) (95 - 5 dB protection);
        // the 0.004 h at 120 dB has no dose but its hours make e = 10.004.
        {"twa over ten hours", ndTWA, 85, 4, 10, -85, {{6, 88, 0}, {2, 75, 0}, {2, 95, 5}, {0.004, 120, 0}},
         87.42, 87.41, 152.01, {100.91, 3.54, 47.57, 0.0}},
    };
    for (const Case& c : cases) {
        TEmployeePositions P = MakePositions(c.positions);
        const TExposure Exposure({c.type, c.lc, c.q, c.threshold, c.workday});
        Exposure.Calculate(P);
        EXPECT_NEAR(P.TotalDoseNoiseLevel(), c.level, 0.01) << c.name;
        EXPECT_NEAR(P.AverageNoiseLevel(), c.average, 0.01) << c.name;
        EXPECT_NEAR(P.TotalDose(), c.dose, 0.01) << c.name;
        for (int i = 0; i < int(c.doses.size()); ++i)
            EXPECT_NEAR(P.GetDoseAtPos(i), c.doses[i], 0.01) << c.name << " position " << i;
        if (c.type == ndTWA && c.threshold < 0) {
            // Without a threshold the TWA over the workday is the dose as a level.
            const double d = c.q / std::log10(2.0);
            EXPECT_NEAR(P.TotalDoseNoiseLevel(), c.lc + d * std::log10(P.TotalDose() / 100.0), 0.01) << c.name;
        }
    }
}

// A position without a level (no value -200, the sum code -250, -1000000
// outside every work area, or a level that a hearing-protection reduction
// read from a file, such as -1e300, makes no level) counts in no sum, as in
// the dose: 7 h at 90 dB and 1 h without a level give
// LEX,8h = 10 lg(7/8 x 10^9) = 89.42, the average over the 7 h counted 90
// and the dose 7/8 x 100 x 2^(5/3) = 277.78; the position is named as the
// one without a level.
TEST(Exposure, PositionsWithoutALevelCountInNoSum)
{
    const double Lex = 10 * std::log10(7.0 / 8.0 * std::pow(10.0, 9.0));
    const double Dose = 7.0 / 8.0 * 100.0 * std::pow(2.0, 5.0 / 3.0);
    const double Inf = std::numeric_limits<double>::infinity();
    const struct {
        double Level, Reduction;
    } Cases[] = {{TDecibel::NoValue, 0}, {TDecibel::Minus250, 0}, {-1000000.0, 0},
                 {90, -1e300},           {90, -Inf},              {90, std::numeric_limits<double>::quiet_NaN()}};
    const TExposure Exposure{TExposureSettings()};
    for (const auto& C : Cases) {
        const double NoLevel = C.Level - C.Reduction;
        TEmployeePositions P = MakePositions({{7, 90, 0}, {1, C.Level, C.Reduction}, {0.005, C.Level, C.Reduction}});
        Exposure.Calculate(P);
        EXPECT_NEAR(P.TotalDoseNoiseLevel(), Lex, 1e-9) << NoLevel;
        EXPECT_NEAR(Lex, 89.42, 0.005);
        EXPECT_NEAR(P.AverageNoiseLevel(), 90.0, 1e-9) << NoLevel;
        EXPECT_NEAR(P.TotalDose(), Dose, 1e-9) << NoLevel;
        EXPECT_DOUBLE_EQ(P.GetDoseAtPos(1), 0.0) << NoLevel;
        // The stay under 0.01 h does not count at all, so it is not missing.
        EXPECT_EQ(TExposure::PositionsWithoutLevel(P), std::vector<int>{1}) << NoLevel;
        EXPECT_EQ(TExposure::LevelText(P.GetNoiseAtPos(1), 0), QStringLiteral("--")) << NoLevel;
    }
}

// Nothing counted: LEX gives the no-value level and no dose, TWA levels and
// dose 0, whatever earlier hours left; another dose type computes nothing.
TEST(Exposure, NothingCountedResetsTheResults)
{
    for (const int Type : {int(ndLEX), int(ndTWA), 7}) {
        TEmployeePositions P = MakePositions({{6, 90, 0}});
        P.SetTotalDose(123);
        P.SetAverageNoiseLevel(88);
        P.SetTotalDoseNoiseLevel(87);
        P.SetTimeAtPos(0, 0.009);
        TExposureSettings S;
        S.DoseType = Type;
        TExposure(S).Calculate(P);
        const double NoLevel = Type == ndLEX ? TDecibel::NoValue : 0.0;
        EXPECT_DOUBLE_EQ(P.TotalDose(), Type == 7 ? 123.0 : 0.0) << Type;
        EXPECT_DOUBLE_EQ(P.AverageNoiseLevel(), Type == 7 ? 88.0 : NoLevel) << Type;
        EXPECT_DOUBLE_EQ(P.TotalDoseNoiseLevel(), Type == 7 ? 87.0 : NoLevel) << Type;
    }
}

// Hearing protection is typed within 0 .. 50 dB; a reduction that is no
// number is none.
TEST(Exposure, ReductionsAreBounded)
{
    const struct {
        double Typed, Kept;
    } Cases[] = {{12.5, 12.5}, {-5, 0}, {60, 50}, {std::numeric_limits<double>::infinity(), 50},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& C : Cases)
        EXPECT_DOUBLE_EQ(TExposure::BoundedReduction(C.Typed), C.Kept) << C.Typed;
}

// The form and the report show a result rounded half to even at its
// decimals (binary halves such as 0.125 and 2.5 show the rule), a whole
// number held to the int range, and a level without a value as "--".
TEST(Exposure, OneRoundingForFormAndReport)
{
    const QChar Point = QLocale().decimalPoint().at(0);
    const auto Text = [Point](const char* AText) { return QString::fromLatin1(AText).replace('.', Point); };
    const struct {
        double Value;
        int Decimals;
        double Rounded;
        const char* Text;
    } Cases[] = {{0.125, 2, 0.12, "0.12"}, {0.375, 2, 0.38, "0.38"},   {84.25, 1, 84.2, "84.2"},
                 {84.75, 1, 84.8, "84.8"}, {2.5, 0, 2, "2"},           {3.5, 0, 4, "4"},
                 {-2.5, 0, -2, "-2"},      {89.96, 1, 90.0, "90.0"},   {1e12, 0, 1e12, "2147483647"}};
    for (const auto& C : Cases) {
        EXPECT_DOUBLE_EQ(TExposure::Rounded(C.Value, C.Decimals), C.Rounded) << C.Value;
        EXPECT_EQ(TExposure::RoundedText(C.Value, C.Decimals), Text(C.Text)) << C.Value;
    }
    EXPECT_EQ(TExposure::LevelText(84.25, 1), Text("84.2"));
    for (const double NoLevel : {TDecibel::NoValue, TDecibel::Minus250, 200.5, -1e300})
        EXPECT_EQ(TExposure::LevelText(NoLevel, 1), QStringLiteral("--")) << NoLevel;
    EXPECT_EQ(TExposure::LevelText(200, 0), QStringLiteral("200"));
}

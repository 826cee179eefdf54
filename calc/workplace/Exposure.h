#pragma once
// An employee's daily noise exposure from the hours and levels at its work
// positions and the values of the dose settings: the dose of each position,
// the exposure level (LEX,8h, or TWA over the workday), the average level
// over the hours worked and the total dose; the rules of hearing protection
// and of which positions count; and the one rounding with which the side
// form and the printed report show the results.
//
// It reads no settings store, no model list and shows nothing: the
// employees' section hands it its settings and each employee's positions.
//
// With t the hours at a position, L its level after hearing protection, Lc
// the criterion level, q the exchange rate and T the reference duration:
//   dose %  = t / T x 100 x 2^((L - Lc) / q)              (T = 8 h for LEX)
//   LEX,8h  = energetic sum of L + 10 lg(t / 8)
//   TWA     = d lg sum 10^((L + d lg(t / T)) / d),  d = q / lg 2
//   TWA,x   = the same with the hours worked e in place of T
// where lg 2 is taken in single precision, as the dose tables are defined.
// A position counts when it has 0.01 h or more and a level (and, for TWA
// with a threshold, a level above it).

#include "model/L_ElementAttributes.h"

#include <QString>

#include <vector>

// The values of the dose settings.
struct TExposureSettings {
    static constexpr int DefaultWorkDayLength = 8;
    static constexpr int DefaultCriterionLevel = 85;
    static constexpr int DefaultExchangeRate = 3;
    static constexpr int DefaultThreshold = -80;

    // ndLEX or ndTWA; any other value computes nothing.
    int DoseType = ndLEX;
    // Lc in dB.
    int CriterionLevel = DefaultCriterionLevel;
    // q in dB; the dose of a rate that is not positive is 0.
    int ExchangeRate = DefaultExchangeRate;
    // In dB; below 0 no threshold applies (its magnitude is what the form
    // shows). Only TWA has a threshold.
    int Threshold = DefaultThreshold;
    // T in hours, for TWA; LEX always takes 8 h.
    int WorkDayLength = DefaultWorkDayLength;
};

class TExposure {
public:
    // Hours below this are no time spent at a position.
    static constexpr double MinHours = 0.01;
    // The most a hearing-protection reduction takes off a level, in dB: no
    // protector, even a double one, attenuates more than the sound that
    // reaches the ear through the skull (about 40 to 50 dB).
    static constexpr double MaxReduction = 50;
    // The hours of a day.
    static constexpr double HoursInADay = 24;

    explicit TExposure(const TExposureSettings& ASettings) : FSettings(ASettings) {}

    // The dose of one position: t hours at level L (after hearing
    // protection) over a reference duration of T hours, in percent; 0 for a
    // position that does not count.
    double DoseAtPosition(double t, double L, double T) const;

    // Sets the dose of every position and the employee's TotalDose,
    // TotalDoseNoiseLevel (LEX,8h or TWA) and AverageNoiseLevel (over the
    // hours counted, or TWA,x) from the hours and levels of APositions.
    // LEX: with no position counted the exposure level and the average are
    // -200 and the dose 0. TWA: with no position counted the levels and the
    // dose are 0. Nothing for a dose type other than LEX and TWA.
    void Calculate(TEmployeePositions& APositions) const;

    const TExposureSettings& Settings() const { return FSettings; }

    // A reduction as it is typed, kept within 0 .. MaxReduction (a reduction
    // never raises a level); 0 for one that is not a number.
    static double BoundedReduction(double AReduction);
    // A level at a position: above the no-value level -200 and at most
    // 200 dB (so neither -200, the sum code -250, -1000000, outside every
    // work area, nor what a reduction read from a file, such as -1e300,
    // makes of a level).
    static bool HasLevel(double L);
    // The positions (from 0) of MinHours or more that have no level: they
    // count in no dose and no sum, so the employee's results are incomplete.
    static std::vector<int> PositionsWithoutLevel(const TEmployeePositions& APositions);

    // A result as the form and the report show it: rounded to ADecimals,
    // halves to even.
    static double Rounded(double AValue, int ADecimals);
    // Its text with exactly ADecimals decimals; with none, the whole number
    // held to the int range.
    static QString RoundedText(double AValue, int ADecimals);
    // A level's text (RoundedText), "--" without a level (HasLevel).
    static QString LevelText(double L, int ADecimals);

private:
    void CalculateLEX(TEmployeePositions& APositions) const;
    void CalculateTWA(TEmployeePositions& APositions) const;

    TExposureSettings FSettings;
};

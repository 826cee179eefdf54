#include "calc/workplace/Exposure.h"

#include "foundation/L_Decibel.h"
#include "foundation/L_Round.h"
#include "foundation/L_Strings.h"

#include <algorithm>
#include <cmath>

namespace {

// Clears the dose of every position and calls Each(i, t, L) for those where
// at least the least time is spent: t the hours there, L the level.
template <class F>
void ForEachTimedPosition(TEmployeePositions& Pos, F&& Each)
{
    for (int i = 0; i < Pos.Count(); ++i) {
        Pos.SetDoseAtPos(i, 0);
        const double t = Pos.GetTimeAtPos(i);
        if (t < TExposure::MinHours)
            continue;
        Each(i, t, Pos.GetNoiseAtPos(i));
    }
}

} // namespace

double TExposure::DoseAtPosition(double t, double L, double T) const
{
    const TExposureSettings& S = FSettings;
    const bool Counts = HasLevel(L) && (S.DoseType == ndLEX || S.Threshold < 0 || L > double(S.Threshold));
    if (!Counts || T <= 0 || S.ExchangeRate <= 0)
        return 0.0;
    return t / T * 100.0 * std::pow(2.0, (L - S.CriterionLevel) / S.ExchangeRate);
}

void TExposure::Calculate(TEmployeePositions& APositions) const
{
    if (FSettings.DoseType == ndLEX)
        CalculateLEX(APositions);
    else if (FSettings.DoseType == ndTWA)
        CalculateTWA(APositions);
}

void TExposure::CalculateLEX(TEmployeePositions& Pos) const
{
    double E = TDecibel::NoValue, H = 0, W = 0, D = 0;
    ForEachTimedPosition(Pos, [&](int i, double t, double L) {
        // A position without a level counts in no sum, as in the dose.
        if (!HasLevel(L))
            return;
        const double Dose = DoseAtPosition(t, L, 8.0);
        Pos.SetDoseAtPos(i, Dose);
        D += Dose;
        E = TDecibel::AddPair(E, L + 10.0 * std::log10(t / 8.0));
        H += t;
        W += TDecibel::ToEnergy(L) * t;
    });
    if (H > 0) {
        Pos.SetAverageNoiseLevel(TDecibel::FromEnergy(W / H));
        Pos.SetTotalDose(D);
    } else {
        // Nothing counted: no stale results of earlier hours stay.
        Pos.SetAverageNoiseLevel(TDecibel::NoValue);
        Pos.SetTotalDose(0);
    }
    Pos.SetTotalDoseNoiseLevel(E);
}

void TExposure::CalculateTWA(TEmployeePositions& Pos) const
{
    const TExposureSettings& S = FSettings;
    // lg 2 as a single-precision value, as the dose tables are defined.
    const double d = S.ExchangeRate / double(float(std::log10(2.0)));
    const double T = S.WorkDayLength;
    const double e = Pos.TotalTime();
    double A = 0, B = 0, D = 0;
    ForEachTimedPosition(Pos, [&](int i, double t, double L) {
        // A level beyond 200 dB (what a reduction read from a file, such as
        // -1e300, may make of one) is no level and counts in no sum.
        if (L <= TDecibel::MaxLevel && (S.Threshold < 0 || L > double(S.Threshold))) {
            A += std::pow(10.0, (L + d * std::log10(t / e)) / d);
            B += std::pow(10.0, (L + d * std::log10(t / T)) / d);
        }
        const double Dose = DoseAtPosition(t, L, T);
        Pos.SetDoseAtPos(i, Dose);
        D += Dose;
    });
    if (A > 0)
        A = d * std::log10(A);
    if (B > 0)
        B = d * std::log10(B);
    // With no position of 0.01 h or more, A and D are 0: the results of
    // earlier hours are reset rather than kept.
    Pos.SetAverageNoiseLevel(A);
    Pos.SetTotalDose(D);
    Pos.SetTotalDoseNoiseLevel(B);
}

double TExposure::BoundedReduction(double AReduction)
{
    if (std::isnan(AReduction))
        return 0;
    return std::clamp(AReduction, 0.0, MaxReduction);
}

bool TExposure::HasLevel(double L)
{
    return L > TDecibel::NoValue && L <= TDecibel::MaxLevel;
}

std::vector<int> TExposure::PositionsWithoutLevel(const TEmployeePositions& APositions)
{
    std::vector<int> Result;
    for (int i = 0; i < APositions.Count(); ++i)
        if (APositions.GetTimeAtPos(i) >= MinHours && !HasLevel(APositions.GetNoiseAtPos(i)))
            Result.push_back(i);
    return Result;
}

double TExposure::Rounded(double AValue, int ADecimals)
{
    const double F = std::pow(10.0, ADecimals);
    return RoundHalfEven(AValue * F) / F;
}

QString TExposure::RoundedText(double AValue, int ADecimals)
{
    if (ADecimals <= 0)
        return QString::number(RoundToInt(AValue));
    return FloatToStrDigits(Rounded(AValue, ADecimals), ADecimals);
}

QString TExposure::LevelText(double L, int ADecimals)
{
    return HasLevel(L) ? RoundedText(L, ADecimals) : QStringLiteral("--");
}

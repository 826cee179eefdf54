/*
 * Converts between dB levels and relative energies, and sums levels energetically. Add classifies
 * each level with ValueStatus, adds the energies of ordinary levels, and turns the total back into
 * a level with FromEnergy; AddPair passes Add a two-element array.
 */
#include "foundation/L_Decibel.h"

#include <cmath>

double TDecibel::ToEnergy(double L)
{
    if (L <= MinLevel)
        return 0.0;
    if (L >= MaxLevel) {
        // The energy of the highest level (10^20 up to rounding).
        static const double MaxEnergy = std::exp(MaxLevel * K);
        return MaxEnergy;
    }
    return std::exp(L * K);
}

double TDecibel::FromEnergy(double E)
{
    // Zero, negative and NaN energies all give -200.
    if (!(E > 0.0))
        return MinLevel;
    const double L = std::log(E) / K;
    if (L < MinLevel)
        return MinLevel;
    if (L > MaxLevel)
        return MaxLevel;
    return L;
}

TDecibelValueStatus TDecibel::ValueStatus(double L)
{
    double C = L;
    if (!(C > -301.0)) // a NaN lands here too
        C = -301.0;
    else if (C > 201.0)
        C = 201.0;
    // Clamping to -301..201 first keeps the product well inside a long. Example: -199.996 becomes
    // -19999.6, which rounds to -20000 and so counts as no value; -199.994 gives -19999 and is an
    // ordinary level.
    const long N = std::lrint(C * 100.0); // current rounding mode: ties to even
    if (N == -30000)
        return dvsMinus300;
    if (N == -25000)
        return dvsMinus250;
    if (N == -20000)
        return dvsNoValue;
    if (N > -20000 && N <= 20000)
        return dvsLevel;
    return dvsOutOfRange;
}

double TDecibel::Add(std::span<const double> Levels)
{
    double Sum = 0.0;
    for (const double L : Levels) {
        switch (ValueStatus(L)) {
        case dvsLevel:
            Sum += ToEnergy(L);
            break;
        case dvsNoValue:
            break;
        case dvsMinus300:
            // A special level ends the sum at once, so the levels after it are never looked at.
            return Minus300;
        case dvsMinus250:
        case dvsOutOfRange:
            return Minus250;
        }
    }
    return FromEnergy(Sum);
}

double TDecibel::AddPair(double A, double B)
{
    const double Levels[2] = {A, B};
    return Add(Levels);
}

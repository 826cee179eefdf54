#pragma once
// Level arithmetic in dB on doubles: conversion between a level and its
// relative energy, and the energetic sum of levels.
//
// Special levels: -200 is "no value" (silence) and adds nothing to a sum;
// -300 and -250 are result codes that a sum passes on unchanged. Any other
// level outside -200..200 (after rounding to hundredths) counts like -250.

#include <initializer_list>
#include <span>

// Class of a level for the energetic sum.
enum TDecibelValueStatus {
    dvsMinus300,   // the result code -300
    dvsMinus250,   // the result code -250
    dvsNoValue,    // -200: no value, skipped in a sum
    dvsLevel,      // an ordinary level above -200 and up to 200
    dvsOutOfRange  // anything else; ends a sum with -250
};

class TDecibel {
public:
    // ln(10) * 0.1, the product taken in double precision (ln(10) is the
    // double nearest to it, as std::log(10.0) gives it).
    static constexpr double K = 2.302585092994045684 * 0.1;

    static constexpr double NoValue = -200.0;
    static constexpr double MinLevel = -200.0;
    static constexpr double MaxLevel = 200.0;
    static constexpr double Minus300 = -300.0;
    static constexpr double Minus250 = -250.0;

    // 0 at or below -200, the energy of 200 dB at or above 200, else 10^(L/10).
    static double ToEnergy(double L);
    // -200 when E is not positive, else 10 lg E clamped to -200..200.
    static double FromEnergy(double E);
    // Energetic sum in array order; the first special level decides a
    // special result (-300 or -250). Empty or only "no value": -200.
    static double Add(std::span<const double> Levels);
    static double Add(std::initializer_list<double> Levels)
    {
        return Add(std::span<const double>(Levels.begin(), Levels.size()));
    }
    static double AddPair(double A, double B);
    // Class of a level, decided on the level rounded to hundredths.
    static TDecibelValueStatus ValueStatus(double L);
};

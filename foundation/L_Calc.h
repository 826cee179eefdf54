#pragma once
// Tolerant comparison of doubles, the spacing of doubles, a bounded float
// modulo, trigonometry in degrees and swap helpers.
//
// The comparisons, NextDouble and ULP sit in the innermost loops of the
// geometry code: they are inline, allocate nothing and never throw.

#include <bit>
#include <cmath>
#include <cstdint>

// abs(A - B) <= Eps. A NaN operand gives false.
inline bool IsEqual(double A, double B, double Eps) noexcept
{
    return std::fabs(A - B) <= Eps;
}

inline bool IsGreater(double A, double B, double Eps) noexcept
{
    return !IsEqual(A, B, Eps) && A > B;
}

inline bool IsLess(double A, double B, double Eps) noexcept
{
    return !IsEqual(B, A, Eps) && A < B;
}

inline bool IsGreaterOrEqual(double A, double B, double Eps) noexcept
{
    return A > B || IsEqual(A, B, Eps);
}

inline bool IsLessOrEqual(double A, double B, double Eps) noexcept
{
    return A < B || IsEqual(A, B, Eps);
}

// The next representable double above X: steps the bit pattern by one, so a
// positive value moves up, a negative one towards zero, and both zeros give
// the smallest positive subnormal. The largest finite double steps to +inf,
// -inf to the most negative finite double. A NaN comes back unchanged.
inline double NextDouble(double X) noexcept
{
    if (X == 0.0)
        return std::bit_cast<double>(std::uint64_t{1});
    if (X != X)
        return X;
    const std::uint64_t Bits = std::bit_cast<std::uint64_t>(X);
    return std::bit_cast<double>(X > 0.0 ? Bits + 1 : Bits - 1);
}

// Spacing of doubles just above abs(X); the smallest subnormal for X = 0.
inline double ULP(double X) noexcept
{
    const double A = std::fabs(X);
    return NextDouble(A) - A;
}

// X - Int(X / Y) * Y with Int truncating towards zero (the result has the
// sign of X) when abs(X) <= 1e10, otherwise 0. Y must not be 0.
inline double FloatMod(double X, double Y) noexcept
{
    if (!(std::fabs(X) <= 1e10))
        return 0.0;
    return X - std::trunc(X / Y) * Y;
}

inline double CosDeg(double A) noexcept { return std::cos(A * 0.017453292519943295); }
inline double SinDeg(double A) noexcept { return std::sin(A * 0.017453292519943295); }
inline double ArcTanDeg(double X) noexcept { return std::atan(X) * 57.29577951308232; }

// sqrt(A * A + B * B) with plain products (no scaling against overflow).
inline double Hypotenuse(double A, double B) noexcept { return std::sqrt(A * A + B * B); }

inline void SwapByte(std::uint8_t& A, std::uint8_t& B) noexcept
{
    const std::uint8_t T = A;
    A = B;
    B = T;
}

inline void SwapInteger(std::int32_t& A, std::int32_t& B) noexcept
{
    const std::int32_t T = A;
    A = B;
    B = T;
}

inline void SwapDouble(double& A, double& B) noexcept
{
    const double T = A;
    A = B;
    B = T;
}

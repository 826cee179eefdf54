#pragma once
// Rounding of doubles to whole numbers as the program does it everywhere:
// halves go to the even neighbour (the processor's default rounding mode),
// and a conversion to int is held to the int range, so no double (huge,
// infinite or NaN) ever reaches an undefined conversion.

#include <climits>
#include <cmath>

// X rounded to a whole number, halves to even (2.5 gives 2, 3.5 gives 4,
// -2.5 gives -2); infinities and NaN come back unchanged.
inline double RoundHalfEven(double X) noexcept
{
    return std::nearbyint(X);
}

// X truncated towards zero and held to the int range; NaN gives 0.
inline int ClampToInt(double X) noexcept
{
    if (X >= double(INT_MAX))
        return INT_MAX;
    if (X <= double(INT_MIN))
        return INT_MIN;
    if (X != X)
        return 0;
    return static_cast<int>(X);
}

// X rounded half to even and held to the int range; NaN gives 0.
inline int RoundToInt(double X) noexcept
{
    return ClampToInt(RoundHalfEven(X));
}

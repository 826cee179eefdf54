/*
 * Keeps the membership of each enumerator as the bit at its ordinal in one TBits integer. Include,
 * Exclude and Contains mask that bit, FromBits and Bits move the raw mask in and out, and equality
 * compares the masks. Every ordinal used must be below the bit width of TBits, which is 32 by
 * default.
 */
#pragma once
// A set of the values of a small enumeration, one bit per ordinal.

#include <cstdint>
#include <initializer_list>

template <typename TEnum, typename TBits = std::uint32_t>
class TEnumSet {
public:
    constexpr TEnumSet() noexcept = default;
    constexpr TEnumSet(std::initializer_list<TEnum> Items) noexcept
    {
        for (TEnum E : Items)
            Include(E);
    }
    static constexpr TEnumSet FromBits(TBits ABits) noexcept
    {
        TEnumSet S;
        S.FBits = ABits;
        return S;
    }

    constexpr bool Contains(TEnum E) const noexcept { return (FBits & Bit(E)) != 0; }
    constexpr void Include(TEnum E) noexcept { FBits = static_cast<TBits>(FBits | Bit(E)); }
    constexpr void Exclude(TEnum E) noexcept { FBits = static_cast<TBits>(FBits & ~Bit(E)); }
    constexpr bool IsEmpty() const noexcept { return FBits == 0; }
    constexpr TBits Bits() const noexcept { return FBits; }
    constexpr bool operator==(const TEnumSet&) const noexcept = default;

private:
    static constexpr TBits Bit(TEnum E) noexcept { return static_cast<TBits>(TBits(1) << unsigned(E)); }
    TBits FBits = 0;
};

#pragma once
// Long work that a flag of the caller's cancels (the contour calculation's
// passes, the indexes they build): the flag is polled between blocks of the
// work, so that the work stops soon after it is set.
//
// Memory touched for the first time costs a page fault per 4 KB page, tens
// of microseconds each on some virtual machines: filling a block of
// megabytes in one go holds a cancel up for tens of milliseconds. Large
// arrays are therefore grown in blocks of 64 KB with the flag polled
// between them.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

// Set (null: never).
inline bool IsCancelled(const std::atomic<bool>* ACancel) noexcept
{
    return ACancel != nullptr && ACancel->load(std::memory_order_relaxed);
}

// Entries of T in one block of the cancellable work (64 KB).
template <class T>
constexpr std::size_t CancelBlock = std::max<std::size_t>(1, 65536 / sizeof(T));

// V grown to N entries, the new ones AValue; false, and V shorter, once the
// flag is set.
template <class T>
bool GrowCancellable(std::vector<T>& V, std::size_t N, const T& AValue, const std::atomic<bool>* ACancel)
{
    V.reserve(N);
    while (V.size() < N) {
        if (IsCancelled(ACancel))
            return false;
        V.insert(V.end(), std::min(CancelBlock<T>, N - V.size()), AValue);
    }
    return true;
}

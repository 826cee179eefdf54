#pragma once
// An allocator for large working arrays that are filled once and dropped
// (the triangulator's records and points): blocks of 4 MB and more are mapped
// on their own, aligned to 2 MB and marked for huge pages, so that filling
// them takes one page fault per 2 MB instead of one per 4 kB. Smaller blocks,
// and every block in sanitizer builds, come from the general heap.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include <sys/mman.h>

template <class T>
class TBigBufferAllocator {
public:
    using value_type = T;

    TBigBufferAllocator() noexcept = default;
    template <class U>
    TBigBufferAllocator(const TBigBufferAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        const std::size_t Bytes = n * sizeof(T);
        if (!Mapped(Bytes))
            return std::allocator<T>().allocate(n);
        const std::size_t Length = Rounded(Bytes);
        void* Raw = mmap(nullptr, Length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (Raw == MAP_FAILED)
            throw std::bad_alloc();
        // Only the aligned middle stays mapped.
        const auto Start = reinterpret_cast<std::uintptr_t>(Raw);
        const std::uintptr_t Aligned = (Start + HugePage - 1) & ~std::uintptr_t(HugePage - 1);
        if (Aligned > Start)
            munmap(Raw, Aligned - Start);
        const std::uintptr_t End = Start + Length + HugePage;
        if (End > Aligned + Length)
            munmap(reinterpret_cast<void*>(Aligned + Length), End - (Aligned + Length));
        madvise(reinterpret_cast<void*>(Aligned), Length, MADV_HUGEPAGE);
        return reinterpret_cast<T*>(Aligned);
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t Bytes = n * sizeof(T);
        if (!Mapped(Bytes))
            std::allocator<T>().deallocate(p, n);
        else
            munmap(p, Rounded(Bytes));
    }

    template <class U>
    bool operator==(const TBigBufferAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static constexpr std::size_t HugePage = std::size_t(2) << 20;
    static constexpr bool Mapped(std::size_t Bytes) noexcept
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        (void)Bytes;
        return false;
#else
        return Bytes >= 2 * HugePage;
#endif
    }
    static constexpr std::size_t Rounded(std::size_t Bytes) noexcept { return (Bytes + HugePage - 1) & ~(HugePage - 1); }
};

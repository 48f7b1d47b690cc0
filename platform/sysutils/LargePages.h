#pragma once

#include <cstddef>
#include <memory>

namespace sysutils {

// Buffers of a large page and more come in large pages where the system gives them: a
// million-row table otherwise takes a page fault per 4 KiB as it fills, and a TLB miss per
// look into its index.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* buffer) noexcept;
// Faults in the pages of a fresh buffer about to be filled in one call, rather than one fault
// per page as it fills: on a virtual machine each fault is costly. Only a hint.
void prefault(void* buffer, std::size_t bytes) noexcept;
constexpr std::size_t kLargePage = std::size_t{2} << 20;

template <typename T>
struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template <typename U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n < kLargePage / sizeof(T))
            return std::allocator<T>{}.allocate(n);
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateLarge(n * sizeof(T)));
    }
    void deallocate(T* buffer, std::size_t n) noexcept
    {
        if (n < kLargePage / sizeof(T))
            std::allocator<T>{}.deallocate(buffer, n);
        else
            freeLarge(buffer);
    }

    template <typename U>
    bool operator==(const LargePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace sysutils

#include "platform/sysutils/LargePages.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace sysutils {

void* allocateLarge(std::size_t bytes)
{
    const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* buffer = std::aligned_alloc(kLargePage, rounded);
    if (buffer == nullptr)
        throw std::bad_alloc();
    // Only a hint: where the system has no large pages to give, the buffer works as well.
    madvise(buffer, rounded, MADV_HUGEPAGE);
    return buffer;
}

void prefault(void* buffer, std::size_t bytes) noexcept
{
    if (bytes == 0)
        return;
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(buffer) & ~(pageSize - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(buffer) + bytes;
    // Kernels before 5.14 refuse the advice, and the pages come as before.
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

void freeLarge(void* buffer) noexcept
{
    std::free(buffer);
}

} // namespace sysutils

#include "platform/sysutils/LargePages.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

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

void freeLarge(void* buffer) noexcept
{
    std::free(buffer);
}

} // namespace sysutils

#include "platform/sheets/xlsx/PageCache.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace sheets::xlsx {

namespace {

// pugixml's memory comes in pages of about 32 KiB, taken for each chunk a worker parses and
// handed back after it. Pages given back to the C library are returned to the kernel and faulted
// in again for the next chunk, which cost more than the parse: each thread keeps some instead.
class PageCache {
public:
    static void* allocate(std::size_t size)
    {
        Header* block = nullptr;
        if (size <= kBlockBytes - sizeof(Header) && !cache().m_free.empty()) {
            block = cache().m_free.back();
            cache().m_free.pop_back();
        } else {
            block = static_cast<Header*>(std::malloc(std::max(size, kBlockBytes - sizeof(Header)) + sizeof(Header)));
            if (!block)
                return nullptr;
            block->cached = size <= kBlockBytes - sizeof(Header);
        }
        return block + 1;
    }

    static void deallocate(void* memory)
    {
        if (!memory)
            return;
        Header* block = static_cast<Header*>(memory) - 1;
        PageCache& mine = cache();
        if (block->cached && mine.m_free.size() < kMaxCachedBlocks) {
            try {
                mine.m_free.push_back(block);
                return;
            } catch (const std::bad_alloc&) {
            }
        }
        std::free(block);
    }

    ~PageCache()
    {
        for (Header* block : m_free)
            std::free(block);
    }

private:
    struct alignas(std::max_align_t) Header {
        bool cached;
    };
    static constexpr std::size_t kBlockBytes = std::size_t{40} << 10;
    // Enough for the tree of a chunk of the sheet part.
    static constexpr std::size_t kMaxCachedBlocks = 32;

    static PageCache& cache()
    {
        thread_local PageCache perThread;
        return perThread;
    }

    std::vector<Header*> m_free;
};

} // namespace

void installPugixmlPageCache()
{
    static std::once_flag installed;
    std::call_once(installed, [] { pugi::set_memory_management_functions(&PageCache::allocate, &PageCache::deallocate); });
}

} // namespace sheets::xlsx

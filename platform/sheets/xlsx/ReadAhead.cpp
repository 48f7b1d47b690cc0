/*
 * Inflates a large part on a second thread while the caller parses what is ready. inflate() fills
 * a ring of chunks and read() empties them in the same order; m_full, guarded by m_mutex, decides
 * which side may touch a chunk. An empty chunk marks the end, and a failure travels as a stored
 * exception that read() rethrows.
 */
#include "platform/sheets/xlsx/ReadAhead.h"

#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/XmlPart.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace sheets::xlsx {

namespace {

// Below this a thread of its own costs more than it saves.
constexpr std::uint64_t kReadAheadPartBytes = std::uint64_t{1} << 20;

} // namespace

ReadAheadPart::ReadAheadPart(ZipPart part) : m_part(std::move(part))
{
    // Allocated before the thread starts, since it writes into them at once.
    for (Chunk& chunk : m_chunks)
        chunk.data = std::make_unique<char[]>(limits::kReadChunkBytes);
    try {
        m_thread = std::thread([this] { inflate(); });
    } catch (const std::system_error&) {
        // No thread: read() inflates on the caller's.
    }
}

ReadAheadPart::~ReadAheadPart()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex, or inflate() could test the flag, miss the notification and sleep
        // forever, blocking the join.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ReadAheadPart::inflate()
{
    std::size_t slot = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || m_full < kChunks; });
            if (m_stopping)
                return;
        }
        // The reader keeps off the chunks that are not full.
        Chunk& chunk = m_chunks[slot];
        try {
            // Done without the lock, so that the reader can drain full chunks meanwhile.
            chunk.size = m_part.read(chunk.data.get(), limits::kReadChunkBytes);
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
            m_failed = true;
            m_changed.notify_all();
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            ++m_full;
        }
        m_changed.notify_all();
        // The empty chunk has been counted as full, so the reader wakes and sees the end.
        if (chunk.size == 0)
            return;
        slot = (slot + 1) % kChunks;
    }
}

std::size_t ReadAheadPart::read(char* buffer, std::size_t size)
{
    if (!m_thread.joinable())
        return m_part.read(buffer, size);
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_full > 0 || m_failed; });
        // Chunks filled before the failure are handed out first; the error surfaces once they are
        // used up.
        if (m_full == 0)
            std::rethrow_exception(m_error);
    }
    const Chunk& chunk = m_chunks[m_next];
    // May return less than asked before the end: with 100 bytes in the chunk, reads of 60 give 60,
    // then 40.
    const std::size_t count = std::min(size, chunk.size - m_offset);
    std::memcpy(buffer, chunk.data.get() + m_offset, count);
    m_offset += count;
    // The end stays in place for any further read.
    if (m_offset == chunk.size && chunk.size != 0) {
        // The indexes belong to the reader alone; only m_full needs the lock, and lowering it
        // gives the chunk back to inflate().
        m_next = (m_next + 1) % kChunks;
        m_offset = 0;
        {
            const std::lock_guard lock(m_mutex);
            --m_full;
        }
        m_changed.notify_all();
    }
    return count;
}

void parseXmlPartAhead(ZipPart part, XmlHandler& handler)
{
    if (part.declaredSize() < kReadAheadPartBytes) {
        parseXmlPart(part, handler);
        return;
    }
    // Its destructor joins the thread, also when the parse throws.
    ReadAheadPart ahead(std::move(part));
    parseXmlPart(ahead, handler);
}

} // namespace sheets::xlsx

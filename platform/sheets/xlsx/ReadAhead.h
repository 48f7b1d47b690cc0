#pragma once

#include "platform/sheets/xlsx/PartStream.h"
#include "platform/sheets/xlsx/ZipPackage.h"

#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace sheets::xlsx {

class XmlHandler;

// A part inflated on a thread of its own, a few chunks ahead of its reader, so that inflating
// and parsing share the machine's cores. Without a thread to be had it reads on the caller's.
class ReadAheadPart final : public PartStream {
public:
    explicit ReadAheadPart(ZipPart part);
    ~ReadAheadPart() override;
    ReadAheadPart(const ReadAheadPart&) = delete;
    ReadAheadPart& operator=(const ReadAheadPart&) = delete;

    const std::string& name() const override { return m_part.name(); }
    std::size_t read(char* buffer, std::size_t size) override;

private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t size = 0; // 0: the end of the part
    };
    static constexpr std::size_t kChunks = 4;

    void inflate();

    ZipPart m_part;
    std::array<Chunk, kChunks> m_chunks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_full = 0;      // chunks inflated and not yet read, from m_next on
    std::size_t m_next = 0;      // the chunk the reader takes next
    std::size_t m_offset = 0;    // how much of it the reader has taken
    bool m_failed = false;
    bool m_stopping = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

// Parses a part into the handler, inflating it ahead when it is large enough to gain by it.
void parseXmlPartAhead(ZipPart part, XmlHandler& handler);

} // namespace sheets::xlsx

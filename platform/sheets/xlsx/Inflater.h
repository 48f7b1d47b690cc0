#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct inflate_state;

namespace sheets::xlsx {

// Inflates a raw deflate stream with ISA-L, which inflates about three times as fast as zlib,
// and keeps the CRC-32 of what it gave out.
class Inflater {
public:
    enum class Status { Ok, Invalid, Truncated };

    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Fills at most size bytes of out, taking compressed bytes from input, which fills its buffer
    // and returns how many, 0 at their end. count is what was filled, 0 once the stream ended.
    Status inflate(char* out, std::size_t size, const std::function<std::size_t(unsigned char*, std::size_t)>& input,
                   std::size_t& count);
    bool finished() const;
    std::uint32_t crc() const;

private:
    std::unique_ptr<inflate_state> m_state;
    std::unique_ptr<unsigned char[]> m_input;
};

} // namespace sheets::xlsx

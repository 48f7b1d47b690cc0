/*
 * Assembles little-endian record data and joins records into a stream. Wider integers are broken
 * down into single bytes by shifting, so the result does not depend on the machine's byte order.
 * Adding a record returns its offset, which lets a caller patch a value in later, once it is
 * known.
 */
#include "tests/support/xls/BiffStream.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace testing_support::xls {

bool fitsEightBits(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

Bytes& Bytes::u8(std::uint8_t value)
{
    m_data.push_back(value);
    return *this;
}

Bytes& Bytes::u16(std::uint16_t value)
{
    // Low byte first: 0x1234 is stored as 34 12.
    return u8(static_cast<std::uint8_t>(value)).u8(static_cast<std::uint8_t>(value >> 8));
}

Bytes& Bytes::u32(std::uint32_t value)
{
    return u16(static_cast<std::uint16_t>(value)).u16(static_cast<std::uint16_t>(value >> 16));
}

Bytes& Bytes::f64(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
}

Bytes& Bytes::raw(std::span<const std::uint8_t> bytes)
{
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes& Bytes::chars(std::string_view bytes)
{
    return raw({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

Bytes& Bytes::unicode(std::u16string_view text, int lengthBytes)
{
    // The length counts UTF-16 units, not bytes.
    if (lengthBytes == 1)
        u8(static_cast<std::uint8_t>(text.size()));
    else
        u16(static_cast<std::uint16_t>(text.size()));
    // One wide character widens the whole string: "PC" takes 2 bytes of characters, "PC機" takes 6.
    const bool eightBits = fitsEightBits(text);
    u8(eightBits ? 0x00 : 0x01);
    for (char16_t c : text) {
        if (eightBits)
            u8(static_cast<std::uint8_t>(c));
        else
            u16(c);
    }
    return *this;
}

std::size_t BiffStream::add(std::uint16_t id, const Bytes& data)
{
    return add(id, data.data());
}

std::size_t BiffStream::add(std::uint16_t id, std::span<const std::uint8_t> data)
{
    // The header stores the size in two bytes.
    if (data.size() > 0xFFFF)
        throw std::length_error("a BIFF record holds at most 65535 bytes");
    // Taken before appending, so it points at the 4-byte header; the data starts at offset + 4.
    const std::size_t offset = m_bytes.size();
    Bytes header;
    header.u16(id).u16(static_cast<std::uint16_t>(data.size()));
    m_bytes.insert(m_bytes.end(), header.data().begin(), header.data().end());
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    return offset;
}

void BiffStream::patchU32(std::size_t offset, std::uint32_t value)
{
    // Overwrites bytes in place and never lengthens the stream; at() throws when the offset runs
    // past the end.
    for (int i = 0; i < 4; ++i)
        m_bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace testing_support::xls

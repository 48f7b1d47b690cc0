#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Building blocks for hand-made BIFF streams: the writer of XlsBook uses them, and tests
// use them for what XlsBook does not write (BIFF5, BIFF2, damaged streams).
namespace testing_support::xls {

// The data of one record, little-endian.
class Bytes {
public:
    Bytes& u8(std::uint8_t value);
    Bytes& u16(std::uint16_t value);
    Bytes& u32(std::uint32_t value);
    Bytes& f64(double value);
    Bytes& raw(std::span<const std::uint8_t> bytes);
    // 8-bit characters as they stand, e.g. an already encoded BIFF5 string.
    Bytes& chars(std::string_view bytes);
    // A BIFF8 string: its length (lengthBytes wide), a flags byte, then the characters,
    // 8-bit when every one fits.
    Bytes& unicode(std::u16string_view text, int lengthBytes);

    const std::vector<std::uint8_t>& data() const { return m_data; }

private:
    std::vector<std::uint8_t> m_data;
};

// A stream of records.
class BiffStream {
public:
    // Appends a record and returns the offset of its header.
    std::size_t add(std::uint16_t id, const Bytes& data = {});
    std::size_t add(std::uint16_t id, std::span<const std::uint8_t> data);
    void patchU32(std::size_t offset, std::uint32_t value);
    std::size_t size() const { return m_bytes.size(); }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Whether every character fits the 8-bit form of a BIFF8 string.
bool fitsEightBits(std::u16string_view text);

} // namespace testing_support::xls

#pragma once

#include "tests/support/xls/BiffStream.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace testing_support::xls {

// A record whose data goes on in CONTINUE records, split as Excel splits them: a string's
// header never, its characters between characters with a new flags byte in front (8-bit
// when the piece fits, so the width may change at a split), other data anywhere.
class ContinuedRecord {
public:
    ContinuedRecord(std::uint16_t id, std::size_t recordLimit);

    // Bytes that stay together in one record.
    void whole(const Bytes& bytes);
    // A BIFF8 string with 2-byte length, and optionally formatting runs and phonetic data
    // (filled with zeros) that a reader has to step over.
    void string(std::u16string_view text, std::uint16_t runs = 0, std::uint32_t phoneticBytes = 0);
    void writeTo(BiffStream& stream) const;

private:
    std::size_t room() const { return m_limit - m_records.back().size(); }
    void startContinue() { m_records.emplace_back(); }
    void splittable(std::size_t zeroBytes);
    // How many of the next characters fit in room bytes, and in which width.
    static std::size_t piece(std::u16string_view rest, std::size_t room, bool& utf16);
    void appendCharacters(std::u16string_view characters, bool utf16);

    std::uint16_t m_id;
    std::size_t m_limit;
    std::vector<std::vector<std::uint8_t>> m_records{1};
};

} // namespace testing_support::xls

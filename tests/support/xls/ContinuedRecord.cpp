/*
 * Spreads one long BIFF record over a first record and CONTINUE records, none of which should
 * outgrow the limit. Fixed fields stay whole, zero filler may break anywhere, and strings break
 * only between characters. The pieces are gathered first and get their ids when written out.
 */
#include "tests/support/xls/ContinuedRecord.h"

#include <algorithm>

namespace testing_support::xls {

namespace {
constexpr std::uint16_t kContinue = 0x003C;
}

// The minimum of 16 leaves room for a string's longest header, 3 + 2 + 4 = 9 bytes, and a 16-bit
// character.
ContinuedRecord::ContinuedRecord(std::uint16_t id, std::size_t recordLimit)
    : m_id(id), m_limit(std::max<std::size_t>(recordLimit, 16))
{
}

void ContinuedRecord::whole(const Bytes& bytes)
{
    if (room() < bytes.data().size())
        startContinue();
    m_records.back().insert(m_records.back().end(), bytes.data().begin(), bytes.data().end());
}

void ContinuedRecord::splittable(std::size_t zeroBytes)
{
    while (zeroBytes > 0) {
        if (room() == 0)
            startContinue();
        const std::size_t n = std::min(zeroBytes, room());
        m_records.back().resize(m_records.back().size() + n);
        zeroBytes -= n;
    }
}

std::size_t ContinuedRecord::piece(std::u16string_view rest, std::size_t room, bool& utf16)
{
    // Tries one byte per character first. With room for 10, a wide character among the next 10
    // makes the piece 16-bit with at most 5 characters; one further on does not matter yet.
    const std::size_t narrow = std::min(rest.size(), room);
    utf16 = !fitsEightBits(rest.substr(0, narrow));
    return utf16 ? std::min(rest.size(), room / 2) : narrow;
}

void ContinuedRecord::appendCharacters(std::u16string_view characters, bool utf16)
{
    Bytes bytes;
    for (char16_t c : characters) {
        if (utf16)
            bytes.u16(c);
        else
            bytes.u8(static_cast<std::uint8_t>(c));
    }
    m_records.back().insert(m_records.back().end(), bytes.data().begin(), bytes.data().end());
}

void ContinuedRecord::string(std::u16string_view text, std::uint16_t runs, std::uint32_t phoneticBytes)
{
    const std::size_t headerSize = 3 + (runs ? 2 : 0) + (phoneticBytes ? 4 : 0);
    if (room() < headerSize + 2) // the header and one character of either width
        startContinue();
    bool utf16 = false;
    // Measured before the header is built, because its flags must give the first piece's width.
    std::size_t done = piece(text, room() - headerSize, utf16);
    Bytes header;
    header.u16(static_cast<std::uint16_t>(text.size()));
    header.u8(static_cast<std::uint8_t>((utf16 ? 0x01 : 0) | (phoneticBytes ? 0x04 : 0) | (runs ? 0x08 : 0)));
    if (runs)
        header.u16(runs);
    if (phoneticBytes)
        header.u32(phoneticBytes);
    whole(header);
    appendCharacters(text.substr(0, done), utf16);
    while (done < text.size()) {
        startContinue();
        // One byte is kept for the width flag that starts each continued piece, so the width can
        // change between pieces.
        const std::size_t n = piece(text.substr(done), m_limit - 1, utf16);
        m_records.back().push_back(utf16 ? 0x01 : 0x00);
        appendCharacters(text.substr(done, n), utf16);
        done += n;
    }
    // Each run takes 4 bytes: 2 runs and 10 phonetic bytes add 18 zero bytes.
    splittable(4u * runs + phoneticBytes);
}

void ContinuedRecord::writeTo(BiffStream& stream) const
{
    for (std::size_t i = 0; i < m_records.size(); ++i)
        stream.add(i == 0 ? m_id : kContinue, m_records[i]);
}

} // namespace testing_support::xls

/*
 * Splits a BIFF stream into records and reads values that may run over several of them.
 * RecordCursor checks each header and length and hands out views into the stream, not copies, so
 * the stream's bytes must outlive the records. ContinuedReader starts on one record and shares the
 * caller's cursor, which it moves on only when its data runs out and a CONTINUE record follows.
 * Data that ends too early is reported as damage, with the offset of the record where the reading
 * began.
 */
#include "platform/sheets/xls/BiffRecords.h"

#include "platform/sheets/xls/XlsErrors.h"

#include <algorithm>

namespace sheets::xls {

namespace {

[[noreturn]] void throwShortRecord(std::size_t offset)
{
    throwDamaged("the record at offset " + std::to_string(offset) + " ends before its data");
}

} // namespace

// An offset past the end is cut to the size, because atEnd() subtracts it from the size and an
// unsigned difference would wrap.
RecordCursor::RecordCursor(std::span<const std::uint8_t> stream, std::size_t offset)
    : m_stream(stream), m_offset(std::min(offset, stream.size()))
{
}

std::optional<std::uint16_t> RecordCursor::peekId() const
{
    if (atEnd())
        return std::nullopt;
    return readU16(m_stream.data() + m_offset);
}

Record RecordCursor::next()
{
    if (atEnd())
        throwDamaged("the stream ends inside a record header");
    const std::uint8_t* header = m_stream.data() + m_offset;
    const std::size_t length = readU16(header + 2);
    // The subtraction cannot wrap, as atEnd() has just shown that 4 bytes are left. With 10 bytes
    // left a length of 6 fits and 7 is refused.
    if (length > m_stream.size() - m_offset - 4)
        throwDamaged("the record at offset " + std::to_string(m_offset) + " runs past the end of the stream");
    Record record{readU16(header), m_stream.subspan(m_offset + 4, length), m_offset};
    m_offset += 4 + length;
    return record;
}

ContinuedReader::ContinuedReader(const Record& record, RecordCursor& cursor)
    : m_cursor(cursor), m_data(record.data), m_recordOffset(record.offset)
{
}

bool ContinuedReader::advance()
{
    // At the end of the stream peekId() is empty, which compares unequal to Continue, so that case
    // returns false as well.
    if (m_cursor.peekId() != record::Continue)
        return false;
    const Record next = m_cursor.next();
    m_data = next.data;
    m_pos = 0;
    return true;
}

void ContinuedReader::ensureByte()
{
    // An empty CONTINUE record is odd but harmless: each pass moves the cursor on.
    while (m_pos == m_data.size()) {
        if (!advance())
            throwShortRecord(m_recordOffset);
    }
}

bool ContinuedReader::exhausted() const
{
    return m_pos == m_data.size() && m_cursor.peekId() != record::Continue;
}

std::uint8_t ContinuedReader::u8()
{
    ensureByte();
    return m_data[m_pos++];
}

std::uint16_t ContinuedReader::u16()
{
    // Read in a statement of its own: the operands of | have no fixed order of evaluation, and the
    // low byte comes first in the data. The two bytes may lie in different records.
    const std::uint16_t low = u8();
    return static_cast<std::uint16_t>(low | u8() << 8);
}

std::uint32_t ContinuedReader::u32()
{
    const std::uint32_t low = u16();
    return low | static_cast<std::uint32_t>(u16()) << 16;
}

void ContinuedReader::skip(std::uint64_t count)
{
    while (count > 0) {
        ensureByte();
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_data.size() - m_pos));
        m_pos += step;
        count -= step;
    }
}

void ContinuedReader::appendCharacters(std::size_t count, bool utf16, std::u16string& out)
{
    while (count > 0) {
        if (m_pos == m_data.size()) {
            if (!advance())
                throwShortRecord(m_recordOffset);
            // The new flags byte replaces the caller's utf16 for the characters that follow. The
            // loop then starts over, since this record may hold nothing but that byte.
            utf16 = (u8() & 0x01) != 0;
            continue;
        }
        const std::size_t bytesLeft = m_data.size() - m_pos;
        // With 5 UTF-16 characters wanted and 6 bytes left, n is 3; the other 2 come from the next
        // record.
        const std::size_t n = std::min(count, utf16 ? bytesLeft / 2 : bytesLeft);
        // Both count and bytesLeft are above zero here, so n is 0 only when a single byte is left
        // of a UTF-16 character.
        if (n == 0)
            throwDamaged("a character at offset " + std::to_string(m_recordOffset) + " is split between records");
        const std::uint8_t* p = m_data.data() + m_pos;
        const std::size_t start = out.size();
        out.resize(start + n);
        char16_t* dest = out.data() + start;
        if (utf16) {
            for (std::size_t i = 0; i < n; ++i)
                dest[i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
        } else {
            std::copy(p, p + n, dest);
        }
        m_pos += utf16 ? 2 * n : n;
        count -= n;
    }
}

void ContinuedReader::appendBytes(std::size_t count, std::string& out)
{
    // Unlike in appendCharacters, a continuation has no flags byte here: its first byte already
    // belongs to the string.
    while (count > 0) {
        ensureByte();
        const std::size_t n = std::min(count, m_data.size() - m_pos);
        out.append(reinterpret_cast<const char*>(m_data.data() + m_pos), n);
        m_pos += n;
        count -= n;
    }
}

} // namespace sheets::xls

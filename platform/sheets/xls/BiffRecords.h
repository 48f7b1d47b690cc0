#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The record layer of the binary workbook format: a stream is a run of records, each a
// 2-byte id, a 2-byte length and that many bytes; long data goes on in CONTINUE records.
namespace sheets::xls {

namespace record {
inline constexpr std::uint16_t Bof2 = 0x0009, Bof3 = 0x0209, Bof4 = 0x0409, Bof = 0x0809, Eof = 0x000A;
inline constexpr std::uint16_t Continue = 0x003C, FilePass = 0x002F, CodePage = 0x0042, DateMode = 0x0022;
inline constexpr std::uint16_t Window1 = 0x003D, BoundSheet = 0x0085, Sst = 0x00FC;
inline constexpr std::uint16_t Format = 0x041E, Format2 = 0x001E;
inline constexpr std::uint16_t Xf = 0x00E0, Xf3 = 0x0243, Xf4 = 0x0443;
inline constexpr std::uint16_t Number = 0x0203, Rk = 0x027E, MulRk = 0x00BD, LabelSst = 0x00FD, Label = 0x0204,
                               RString = 0x00D6, BoolErr = 0x0205, Formula = 0x0006, Formula3 = 0x0206,
                               Formula4 = 0x0406, String = 0x0207, Blank = 0x0201, MulBlank = 0x00BE, Row = 0x0208;
// The cell records of BIFF2, which carry 3 bytes of cell attributes instead of an XF index.
inline constexpr std::uint16_t Blank2 = 0x0001, Integer2 = 0x0002, Number2 = 0x0003, Label2 = 0x0004,
                               BoolErr2 = 0x0005, String2 = 0x0007;

constexpr bool isBof(std::uint16_t id)
{
    return id == Bof || id == Bof2 || id == Bof3 || id == Bof4;
}
} // namespace record

inline std::uint16_t readU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t readU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline double readF64(const std::uint8_t* p)
{
    return std::bit_cast<double>(static_cast<std::uint64_t>(readU32(p)) |
                                 static_cast<std::uint64_t>(readU32(p + 4)) << 32);
}

struct Record {
    std::uint16_t id = 0;
    std::span<const std::uint8_t> data;
    std::size_t offset = 0; // of the record header in the stream
};

// Walks the records of a stream; a length that runs past the end of the stream is damage.
class RecordCursor {
public:
    explicit RecordCursor(std::span<const std::uint8_t> stream, std::size_t offset = 0);

    // Fewer bytes left than a record header holds: a stream may end with a little padding.
    bool atEnd() const { return m_stream.size() - m_offset < 4; }
    std::optional<std::uint16_t> peekId() const;
    Record next();
    std::size_t offset() const { return m_offset; }

private:
    std::span<const std::uint8_t> m_stream;
    std::size_t m_offset;
};

// Reads a record's data and the CONTINUE records after it as one sequence. Taking a
// continuation moves the cursor past it, so the caller's loop goes on after the last one used.
class ContinuedReader {
public:
    ContinuedReader(const Record& record, RecordCursor& cursor);

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    void skip(std::uint64_t count);
    // Appends count characters of a BIFF8 string. Where they go on in a CONTINUE record,
    // that record starts with a new flags byte: its characters may be 8-bit or UTF-16 anew.
    void appendCharacters(std::size_t count, bool utf16, std::u16string& out);
    // Appends count bytes of an 8-bit string.
    void appendBytes(std::size_t count, std::string& out);
    // Nothing left, neither here nor in a following CONTINUE record.
    bool exhausted() const;

private:
    void ensureByte();
    bool advance();

    RecordCursor& m_cursor;
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    std::size_t m_recordOffset;
};

} // namespace sheets::xls

/*
 * Assembles two old-format workbooks record by record, each record being a type number and a
 * payload of little-endian fields. The BIFF5 one has a globals part followed by two sheets, whose
 * positions are patched in once known, and is wrapped in a compound file; the BIFF2 one is a
 * single bare stream.
 */
#include "tests/sheets/xls/LegacyStreams.h"

#include "platform/text/Cp932.h"
#include "tests/support/xls/BiffStream.h"
#include "tests/support/xls/CompoundFileWriter.h"

namespace xls_fixtures {

using testing_support::xls::BiffStream;
using testing_support::xls::Bytes;

namespace {

// A BIFF5 8-bit string in CP932 with a 1- or 2-byte length.
Bytes& cp932(Bytes& bytes, std::u16string_view text, int lengthBytes)
{
    const std::string encoded = text::toAnsi(text);
    if (lengthBytes == 1)
        bytes.u8(static_cast<std::uint8_t>(encoded.size()));
    else
        bytes.u16(static_cast<std::uint16_t>(encoded.size()));
    return bytes.chars(encoded);
}

// The start shared by the cell records: row and column counted from 0, then the index of the
// cell's XF.
Bytes cell(std::uint16_t row, std::uint16_t column, std::uint16_t xf)
{
    return Bytes().u16(row).u16(column).u16(xf);
}

Bytes xf5(std::uint16_t format)
{
    return Bytes().u16(0).u16(format).u32(0).u32(0).u32(0);
}

} // namespace

std::vector<std::uint8_t> biff5Workbook()
{
    const auto bof = [](std::uint16_t kind) { return Bytes().u16(0x0500).u16(kind).u16(0x0DBB).u16(0x07CC); };
    BiffStream s;
    s.add(0x0809, bof(0x0005));
    s.add(0x0042, Bytes().u16(932));
    s.add(0x003D, Bytes().u16(0).u16(0).u16(0x3000).u16(0x2000).u16(0x38).u16(1).u16(0).u16(1).u16(600));
    Bytes dateFormat = Bytes().u16(164);
    s.add(0x041E, cp932(dateFormat, u"yyyy\"年\"m\"月\"d\"日\"", 1));
    Bytes currencyFormat = Bytes().u16(165);
    s.add(0x041E, cp932(currencyFormat, u"#,##0ドル", 1));
    // Cells refer to these by position: XF 0 is General, 1 the date format 164, 2 the currency
    // format 165 and 3 the built-in 14.
    for (std::uint16_t format : {0, 164, 165, 14})
        s.add(0x00E0, xf5(format));
    std::vector<std::size_t> offsets;
    for (std::u16string_view name : {u"表紙", u"名簿"}) {
        Bytes sheet = Bytes().u32(0).u8(0).u8(0);
        // Adding 4 skips the record header, type and length, to reach the sheet's offset field,
        // still zero at this point.
        offsets.push_back(s.add(0x0085, cp932(sheet, name, 1)) + 4);
    }
    s.add(0x000A);

    // Must run before the sheet's BOF is added, while the stream's size is still the position
    // where that BOF will start.
    s.patchU32(offsets[0], static_cast<std::uint32_t>(s.size()));
    s.add(0x0809, bof(0x0010));
    Bytes cover = cell(0, 0, 0);
    s.add(0x0204, cp932(cover, u"表紙", 2));
    s.add(0x000A);

    s.patchU32(offsets[1], static_cast<std::uint32_t>(s.size()));
    s.add(0x0809, bof(0x0010));
    Bytes heading = cell(0, 0, 0);
    s.add(0x0204, cp932(heading, u"機材番号", 2));
    s.add(0x0203, cell(1, 0, 1).f64(30000));
    // An RK number with bit 1 set holds an integer in its upper 30 bits: 40000 * 4 + 2 = 160002.
    s.add(0x027E, cell(2, 0, 3).u32(40000u << 2 | 0x02));
    s.add(0x0203, cell(3, 0, 2).f64(1234.5));
    // 0xFFFF at the end of the result field marks a result that is not a number, and type 0 a
    // text, which the STRING record right after it supplies.
    s.add(0x0006, cell(4, 0, 0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0).u32(0).u16(0));
    Bytes string;
    s.add(0x0207, cp932(string, u"貸出中", 2));
    Bytes rich = cell(5, 0, 0);
    s.add(0x00D6, cp932(rich, u"ｶﾅ", 2).u8(1).u8(0).u8(0));
    s.add(0x0201, cell(7, 3, 0));
    s.add(0x000A);
    return testing_support::xls::compoundFile({{"Book", s.bytes()}});
}

std::vector<std::uint8_t> biff2Worksheet()
{
    // BIFF2 cells carry 3 attribute bytes; the second holds the number format's index.
    const auto cell2 = [](std::uint16_t row, std::uint8_t format) {
        return Bytes().u16(row).u16(0).u8(0).u8(format).u8(0);
    };
    BiffStream s;
    s.add(0x0009, Bytes().u16(0x0002).u16(0x0010));
    // Formats are numbered in the order they are added, so d/m/yy is 1, the index the 30000 cell
    // uses.
    s.add(0x001E, Bytes().u8(7).chars("General"));
    s.add(0x001E, Bytes().u8(6).chars("d/m/yy"));
    s.add(0x0004, cell2(0, 0).u8(4).chars("Caf\xE9"));
    s.add(0x0002, cell2(1, 0).u16(42));
    s.add(0x0003, cell2(2, 1).f64(30000));
    // The final 1 marks the value 0x07 as an error code and not a Boolean.
    s.add(0x0005, cell2(3, 0).u8(0x07).u8(1));
    s.add(0x0006, cell2(4, 0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF).u8(0).u8(0));
    s.add(0x0007, Bytes().u8(3).chars("abc"));
    s.add(0x0001, Bytes().u16(6).u16(2).u8(0).u8(0).u8(0));
    s.add(0x000A);
    return s.bytes();
}

} // namespace xls_fixtures

/*
 * Encodes cell values held in memory as a BIFF8 workbook stream and wraps that in a compound file.
 * Sheets gather their cells in maps ordered by row and column, and nothing is encoded until
 * workbookStream runs. It writes the globals first, with zeros where the sheet positions belong,
 * and collects the texts into the shared table before any cell refers to them. The sheets follow:
 * the position of each is patched into the globals, and its cells go row by row through
 * CellWriter, which picks the record that suits a value. Encryption comes last, over the finished
 * bytes.
 */
#include "tests/support/xls/XlsBook.h"

#include "tests/support/xls/BiffStream.h"
#include "tests/support/xls/CompoundFileWriter.h"
#include "tests/support/xls/ContinuedRecord.h"

#include <bit>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace testing_support::xls {

namespace {

namespace id {
constexpr std::uint16_t Bof = 0x0809, FilePass = 0x002F, Eof = 0x000A, CodePage = 0x0042, Window1 = 0x003D,
                        DateMode = 0x0022, Format = 0x041E, Xf = 0x00E0, BoundSheet = 0x0085, Sst = 0x00FC, Dimensions = 0x0200,
                        Number = 0x0203, Rk = 0x027E, MulRk = 0x00BD, LabelSst = 0x00FD, Label = 0x0204,
                        BoolErr = 0x0205, Formula = 0x0006, String = 0x0207, Blank = 0x0201, MulBlank = 0x00BE,
                        Row = 0x0208;
}

constexpr std::uint16_t kDateFormat = 164; // the first id of a custom format
// Indexes into the XF records, counted in the order workbookStream adds them: first the general
// one, then the one with kDateFormat. Changing that order would show dates as plain numbers.
constexpr std::uint16_t kGeneralXf = 0, kDateXf = 1;

Bytes bof(std::uint16_t kind)
{
    return Bytes().u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06);
}

// The 20 bytes of a BIFF8 cell format: font 0, the number format, and 16 zero bytes for the rest.
Bytes xf(std::uint16_t format)
{
    Bytes bytes;
    bytes.u16(0).u16(format);
    for (int i = 0; i < 16; ++i)
        bytes.u8(0);
    return bytes;
}

// The three RK forms: a 30-bit integer, a double with 34 zero low bits, either of them divided by 100.
std::optional<std::uint32_t> toRk(double value)
{
    // A signed 30-bit integer above two flag bits, of which 0x02 marks the integer form: 5 becomes
    // 5 << 2 | 2 = 22. The range is tested before the cast, because casting a double that int32
    // cannot hold is undefined. NaN fails the first test, as it equals nothing.
    const auto integer = [](double v) -> std::optional<std::uint32_t> {
        if (v != std::floor(v) || v < -(1 << 29) || v >= (1 << 29))
            return std::nullopt;
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 2 | 0x02;
    };
    if (const auto rk = integer(value))
        return rk;
    // The upper 30 bits of the double are kept and both flag bits stay clear: 0.5 is
    // 0x3FE0000000000000 and gives 0x3FE00000.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if ((bits & 0x3FFFFFFFFull) == 0)
        return static_cast<std::uint32_t>(bits >> 32);
    // 1.23 * 100 is 123, giving 123 << 2 | 2 | 1 = 495. Dividing back must return the very same
    // double, or the reader would see another value. 1.1 * 100 rounds to slightly more than 110,
    // so 1.1 has no RK form and goes out as NUMBER. The signed shift drops the flags and keeps the
    // sign.
    if (const auto rk = integer(value * 100); rk && static_cast<double>(static_cast<std::int32_t>(*rk) >> 2) / 100 == value)
        return *rk | 0x01;
    return std::nullopt;
}

// Dates count as numbers here; only the XF from xfOf tells them apart in the file.
std::optional<double> numberOf(const XlsValue& value)
{
    if (const double* number = std::get_if<double>(&value))
        return *number;
    if (const XlsDate* date = std::get_if<XlsDate>(&value))
        return date->serial;
    return std::nullopt;
}

// Points into the given value, so the result lasts only as long as that value; null when it holds
// no text.
const std::u16string* textOf(const XlsValue& value)
{
    if (const auto* text = std::get_if<std::u16string>(&value))
        return text;
    if (const auto* rich = std::get_if<XlsRichText>(&value))
        return &rich->text;
    return nullptr;
}

std::uint16_t xfOf(const XlsValue& value)
{
    return std::holds_alternative<XlsDate>(value) ? kDateXf : kGeneralXf;
}

// The shared string table: plain texts once each, in order of first use; rich texts each apart.
class SharedStrings {
public:
    // Cells are remembered by address, so they must stay where they are until the last indexOf.
    // Formula cells are left out because their text goes into a STRING record instead.
    void collect(const XlsSheet::Cell& cell)
    {
        if (cell.formula)
            return;
        if (const auto* rich = std::get_if<XlsRichText>(&cell.value)) {
            m_indexOfCell[&cell] = add(*rich);
        } else if (const auto* text = std::get_if<std::u16string>(&cell.value)) {
            // The index offered to the map is the one add gives the entry next, as both are the
            // size of m_entries before the push. Plain texts "a", "b", "a" get the indexes 0, 1,
            // 0. A rich text is never looked up here, so an equal plain text still gets its own
            // entry.
            const auto [found, isNew] = m_plain.try_emplace(*text, static_cast<std::uint32_t>(m_entries.size()));
            m_indexOfCell[&cell] = isNew ? add(XlsRichText{*text}) : found->second;
        }
    }
    // Throws std::out_of_range for a cell that collect passed over or never saw.
    std::uint32_t indexOf(const XlsSheet::Cell& cell) const { return m_indexOfCell.at(&cell); }
    void write(BiffStream& stream, std::size_t recordLimit) const
    {
        ContinuedRecord sst(id::Sst, recordLimit);
        // First the number of cells that use the table, then the number of entries: "a", "b", "a"
        // gives 3 and 2. The entries must follow in the order of m_entries, since cells refer to
        // them by position.
        sst.whole(Bytes().u32(static_cast<std::uint32_t>(m_indexOfCell.size())).u32(static_cast<std::uint32_t>(m_entries.size())));
        for (const XlsRichText& entry : m_entries)
            sst.string(entry.text, entry.runs, entry.phoneticBytes);
        sst.writeTo(stream);
    }

private:
    std::uint32_t add(XlsRichText entry)
    {
        m_entries.push_back(std::move(entry));
        return static_cast<std::uint32_t>(m_entries.size() - 1);
    }

    std::vector<XlsRichText> m_entries;
    std::unordered_map<std::u16string, std::uint32_t> m_plain;
    std::unordered_map<const XlsSheet::Cell*, std::uint32_t> m_indexOfCell;
};

// Turns the cells of one sheet into records, joining neighbours where BIFF8 has a record for
// several cells.
class CellWriter {
public:
    CellWriter(BiffStream& stream, const SharedStrings* strings, std::size_t recordLimit)
        : m_stream(stream), m_strings(strings), m_recordLimit(recordLimit)
    {
    }

    // The cells of one row, in column order.
    void writeRow(std::uint32_t row, const std::vector<std::pair<std::uint32_t, const XlsSheet::Cell*>>& cells);

private:
    // The six bytes these cell records begin with; rows and columns are 1-based in XlsSheet and
    // 0-based in the file.
    static Bytes header(std::uint32_t row, std::uint32_t column, std::uint16_t xf)
    {
        return Bytes().u16(static_cast<std::uint16_t>(row - 1)).u16(static_cast<std::uint16_t>(column - 1)).u16(xf);
    }
    void writeValue(std::uint32_t row, std::uint32_t column, const XlsSheet::Cell& cell);
    void writeFormula(std::uint32_t row, std::uint32_t column, const XlsValue& result);

    BiffStream& m_stream;
    // Null when texts are written into the cells as LABEL records.
    const SharedStrings* m_strings;
    std::size_t m_recordLimit;
};

// Counts the cells from first on whose columns follow each other without a gap and that satisfy
// fits. The cell at first is not tested, so the caller must have done that; the result is at least
// 1. Columns 3, 4, 5, 7 give 3 from the start.
template <typename Fits>
std::size_t runLength(const std::vector<std::pair<std::uint32_t, const XlsSheet::Cell*>>& cells, std::size_t first,
                      Fits fits)
{
    std::size_t last = first;
    while (last + 1 < cells.size() && cells[last + 1].first == cells[last].first + 1 && fits(*cells[last + 1].second))
        ++last;
    return last - first + 1;
}

// Expects the cells in ascending column order. A run of two or more RK numbers or blanks becomes
// one record; a lone cell, and a formula whatever its result, gets a record of its own and ends a
// run.
void CellWriter::writeRow(std::uint32_t row, const std::vector<std::pair<std::uint32_t, const XlsSheet::Cell*>>& cells)
{
    const auto isRk = [](const XlsSheet::Cell& cell) {
        const auto number = numberOf(cell.value);
        return !cell.formula && number && toRk(*number);
    };
    const auto isBlank = [](const XlsSheet::Cell& cell) {
        return !cell.formula && std::holds_alternative<XlsBlank>(cell.value);
    };
    for (std::size_t i = 0; i < cells.size();) {
        const auto [column, cell] = cells[i];
        const Bytes start = Bytes().u16(static_cast<std::uint16_t>(row - 1)).u16(static_cast<std::uint16_t>(column - 1));
        if (isRk(*cell) && runLength(cells, i, isRk) >= 2) {
            const std::size_t n = runLength(cells, i, isRk);
            Bytes data = start;
            // Both optionals hold a value here, because isRk has accepted each cell of the run.
            // Dates may stand among plain numbers, as the XF is stored per cell.
            for (std::size_t k = i; k < i + n; ++k)
                data.u16(xfOf(cells[k].second->value)).u32(*toRk(*numberOf(cells[k].second->value)));
            // The record ends with its last column, 0-based: a run of 4 from column 3 ends at
            // column 6, stored as 3 + 4 - 2 = 5.
            m_stream.add(id::MulRk, data.u16(static_cast<std::uint16_t>(column + n - 2)));
            i += n;
        } else if (isBlank(*cell) && runLength(cells, i, isBlank) >= 2) {
            const std::size_t n = runLength(cells, i, isBlank);
            Bytes data = start;
            for (std::size_t k = 0; k < n; ++k)
                data.u16(kGeneralXf);
            m_stream.add(id::MulBlank, data.u16(static_cast<std::uint16_t>(column + n - 2)));
            i += n;
        } else {
            if (cell->formula)
                writeFormula(row, column, cell->value);
            else
                writeValue(row, column, *cell);
            ++i;
        }
    }
}

// Handles the cells without a formula that writeRow did not join. With inline strings a rich text
// is written as its bare text, without runs or phonetic data.
void CellWriter::writeValue(std::uint32_t row, std::uint32_t column, const XlsSheet::Cell& cell)
{
    const XlsValue& value = cell.value;
    Bytes data = header(row, column, xfOf(value));
    if (const auto number = numberOf(value)) {
        if (const auto rk = toRk(*number))
            m_stream.add(id::Rk, data.u32(*rk));
        else
            m_stream.add(id::Number, data.f64(*number));
    } else if (const std::u16string* text = textOf(value)) {
        if (m_strings)
            m_stream.add(id::LabelSst, data.u32(m_strings->indexOf(cell)));
        else
            m_stream.add(id::Label, data.unicode(*text, 2));
    } else if (const bool* flag = std::get_if<bool>(&value)) {
        // The last byte tells the two uses of BOOLERR apart: 0 for a truth value, 1 for an error
        // code.
        m_stream.add(id::BoolErr, data.u8(*flag ? 1 : 0).u8(0));
    } else if (const XlsError* error = std::get_if<XlsError>(&value)) {
        m_stream.add(id::BoolErr, data.u8(error->code).u8(1));
    } else {
        m_stream.add(id::Blank, data);
    }
}

void CellWriter::writeFormula(std::uint32_t row, std::uint32_t column, const XlsValue& result)
{
    // Results that are not numbers: a type byte, a value byte at 2, 0xFFFF in the last two.
    const auto special = [](std::uint8_t type, std::uint8_t value) {
        // Eight bytes, as many as the double they replace, so the fields behind them keep their
        // place.
        return Bytes().u8(type).u8(0).u8(value).u8(0).u8(0).u8(0).u16(0xFFFF);
    };
    Bytes data = header(row, column, xfOf(result));
    const std::u16string* text = textOf(result);
    if (const auto number = numberOf(result))
        data.f64(*number);
    else if (const bool* flag = std::get_if<bool>(&result))
        data.raw(special(1, *flag ? 1 : 0).data());
    else if (const XlsError* error = std::get_if<XlsError>(&result))
        data.raw(special(2, error->code).data());
    else if (text && !text->empty())
        data.raw(special(0, 0).data());
    else
        data.raw(special(3, 0).data());
    m_stream.add(id::Formula, data.u16(0).u32(0).u16(0)); // flags, cache id, an empty expression
    // The STRING record has to come right after its FORMULA. An empty text has none, since type 3
    // already says that the result is empty.
    if (text && !text->empty()) {
        ContinuedRecord string(id::String, m_recordLimit);
        string.string(*text);
        string.writeTo(m_stream);
    }
}

// Relies on the map's order by row, then column: the cells of a row are adjacent and reach
// writeRow sorted by column. The pointers lead into the map, which must not change meanwhile.
void writeCells(BiffStream& stream, const auto& cells, const SharedStrings* strings, std::size_t recordLimit)
{
    CellWriter writer(stream, strings, recordLimit);
    std::vector<std::pair<std::uint32_t, const XlsSheet::Cell*>> row;
    for (auto it = cells.begin(); it != cells.end();) {
        const std::uint32_t rowNumber = it->first.first;
        row.clear();
        for (; it != cells.end() && it->first.first == rowNumber; ++it)
            row.emplace_back(it->first.second, &it->second);
        writer.writeRow(rowNumber, row);
    }
}

} // namespace

// Replaces whatever the cell held before, a formula included.
XlsSheet& XlsSheet::set(std::uint32_t row, std::uint32_t column, XlsValue value)
{
    m_cells.insert_or_assign({row, column}, Cell{std::move(value), false});
    return *this;
}

XlsSheet& XlsSheet::setFormula(std::uint32_t row, std::uint32_t column, XlsValue cachedResult)
{
    m_cells.insert_or_assign({row, column}, Cell{std::move(cachedResult), true});
    return *this;
}

XlsSheet& XlsSheet::setRow(std::uint32_t row, bool formatted, bool hidden)
{
    m_rows.insert_or_assign(row, RowInfo{formatted, hidden});
    return *this;
}

// A deque keeps earlier elements in place when it grows at the end, so references returned before
// stay valid. The sheet is constructed here and then moved in, because its constructor is private
// and open to XlsBook but not to the container.
XlsSheet& XlsBook::addSheet(std::u16string name, bool hidden)
{
    return m_sheets.emplace_back(XlsSheet(std::move(name), false, hidden));
}

void XlsBook::addChart(std::u16string name)
{
    m_sheets.emplace_back(XlsSheet(std::move(name), true, false));
}

std::vector<std::uint8_t> XlsBook::workbookStream() const
{
    BiffStream stream;
    stream.add(id::Bof, bof(0x0005));
    std::optional<std::size_t> filePass;
    // FILEPASS stands directly after the BOF, because encryption covers the records behind it.
    if (m_encryption)
        filePass = stream.add(id::FilePass, filePassData(*m_encryption));
    stream.add(id::CodePage, Bytes().u16(1200));
    stream.add(id::Window1, Bytes().u16(0).u16(0).u16(0x3000).u16(0x2000).u16(0x38).u16(m_activeTab).u16(0).u16(1).u16(600));
    stream.add(id::DateMode, Bytes().u16(m_date1904 ? 1 : 0));
    stream.add(id::Format, Bytes().u16(kDateFormat).unicode(u"yyyy/mm/dd", 2));
    stream.add(id::Xf, xf(0));
    stream.add(id::Xf, xf(kDateFormat));
    std::vector<std::size_t> offsetFields;
    for (const XlsSheet& sheet : m_sheets) {
        Bytes data;
        data.u32(0).u8(sheet.m_hidden ? 1 : 0).u8(sheet.m_chart ? 2 : 0).unicode(sheet.m_name, 1);
        // The sheet's position is the first field of the data, 4 bytes past the record's start,
        // behind its id and size.
        offsetFields.push_back(stream.add(id::BoundSheet, data) + 4);
    }
    SharedStrings strings;
    if (!m_inlineStrings) {
        // The table belongs to the globals, so the texts of all sheets are gathered before the
        // first cell is written.
        for (const XlsSheet& sheet : m_sheets) {
            for (const auto& [position, cell] : sheet.m_cells)
                strings.collect(cell);
        }
        strings.write(stream, m_recordLimit);
    }
    stream.add(id::Eof);

    for (std::size_t i = 0; i < m_sheets.size(); ++i) {
        const XlsSheet& sheet = m_sheets[i];
        // Taken before the BOF is added, so that the position is that of the BOF itself.
        stream.patchU32(offsetFields[i], static_cast<std::uint32_t>(stream.size()));
        stream.add(id::Bof, bof(sheet.m_chart ? 0x0020 : 0x0010));
        if (!sheet.m_chart) {
            Bytes dimensions;
            if (sheet.m_cells.empty()) {
                dimensions.u32(0).u32(0).u16(0).u16(0).u16(0);
            } else {
                // The first and last rows stand at the ends of the map, but the columns need a
                // look at every cell. First values are 0-based and last ones point one past the
                // end: cells at (2, 3) and (5, 4) give rows 1 to 5 and columns 2 to 4.
                std::uint32_t firstColumn = UINT32_MAX, lastColumn = 0;
                for (const auto& [position, cell] : sheet.m_cells) {
                    firstColumn = std::min(firstColumn, position.second);
                    lastColumn = std::max(lastColumn, position.second);
                }
                dimensions.u32(sheet.m_cells.begin()->first.first - 1).u32(sheet.m_cells.rbegin()->first.first);
                dimensions.u16(static_cast<std::uint16_t>(firstColumn - 1)).u16(static_cast<std::uint16_t>(lastColumn));
                dimensions.u16(0);
            }
            stream.add(id::Dimensions, dimensions);
            for (const auto& [row, info] : sheet.m_rows) {
                // Flags: the reserved bit that is always set, fDyZero and fUnsynced for a hidden
                // row, fGhostDirty for a formatted one; then the row's XF.
                const std::uint16_t flags = 0x0100 | (info.hidden ? 0x0060 : 0) | (info.formatted ? 0x0080 : 0);
                // A row both hidden and formatted gets the flags 0x0100 | 0x0060 | 0x0080 =
                // 0x01E0, and height 0 instead of 300.
                stream.add(id::Row, Bytes().u16(static_cast<std::uint16_t>(row - 1)).u16(0).u16(0).u16(info.hidden ? 0 : 300)
                                        .u16(0).u16(0).u16(flags).u16(info.formatted ? kDateXf : kGeneralXf));
            }
            writeCells(stream, sheet.m_cells, m_inlineStrings ? nullptr : &strings, m_recordLimit);
        }
        stream.add(id::Eof);
    }
    // Encrypting in place changes no sizes, so the sheet positions patched above still hold.
    std::vector<std::uint8_t> bytes = stream.bytes();
    if (filePass)
        encryptRecords(bytes, *filePass, *m_encryption);
    return bytes;
}

std::vector<std::uint8_t> XlsBook::fileBytes() const
{
    return compoundFile({{"Workbook", workbookStream()}});
}

void XlsBook::save(const std::filesystem::path& path) const
{
    writeFile(path, fileBytes());
}

} // namespace testing_support::xls

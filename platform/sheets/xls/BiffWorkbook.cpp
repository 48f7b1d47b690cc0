#include "platform/sheets/xls/BiffWorkbook.h"

#include "platform/sheets/ReadError.h"
#include "platform/sheets/xls/BiffRecords.h"
#include "platform/sheets/xls/BiffText.h"
#include "platform/sheets/xls/FilePass.h"
#include "platform/sheets/NumberFormats.h"
#include "platform/sheets/xls/XlsErrors.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sheets::xls {

namespace {

// The grid of every BIFF version: 65,536 rows (the row field holds no more) of 256 columns.
// A cell beyond the last column is ignored, as Excel never writes one. More value cells than
// the grid holds can only come from a file that repeats cells, and is refused.
constexpr std::uint32_t kGridColumns = 256;
constexpr std::size_t kMaxCells = std::size_t{65536} * kGridColumns;

// The kinds of substream a BOF record opens.
namespace substream {
constexpr std::uint16_t Globals = 0x0005, Worksheet = 0x0010, MacroSheet = 0x0040, Workspace = 0x0100;
}

// BOUNDSHEET types: 0 worksheet (or dialog), 1 Excel 4 macro sheet, 2 chart, 6 VB module.
// The first two have cells and belong to the workbook's worksheets.
constexpr bool hasCells(std::uint8_t sheetType)
{
    return sheetType <= 1;
}

struct Tab {
    std::uint32_t offset; // of the sheet's BOF record in the stream
    std::uint8_t type;
    std::u16string name;
};

struct CellAt {
    std::uint32_t row, column; // 1-based
    bool isDate;               // its number format shows a date or time
    std::size_t valueOffset;   // where the cell's value starts in the record
    const std::uint8_t* value;
};

struct CellPosition {
    std::uint32_t row, column;
};

double decodeRk(std::uint32_t rk)
{
    double value = (rk & 0x02) ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                               : std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
    if (rk & 0x01)
        value /= 100;
    return value;
}

[[noreturn]] void throwTooShort(const Record& r)
{
    throwDamaged("the record at offset " + std::to_string(r.offset) + " is too short");
}

class BookReader {
public:
    explicit BookReader(std::span<const std::uint8_t> stream) : m_stream(stream) {}
    Workbook read(std::u16string_view bareSheetName);

private:
    void readWorkbook(RecordCursor& cursor);
    void readGlobals(RecordCursor& cursor);
    void decrypt(const Record& filePass, RecordCursor& cursor);
    void readBoundSheet(const Record& r, RecordCursor& cursor);
    void readSst(const Record& r, RecordCursor& cursor);
    void readSheet(RecordCursor& cursor);
    void readSheetRecord(const Record& r, RecordCursor& cursor);
    void readSharedRecord(const Record& r, RecordCursor& cursor);
    void readFormat(const Record& r, RecordCursor& cursor);
    void readFormulaResult(const CellAt& cell);
    void readFormulaString(const Record& r, RecordCursor& cursor);
    void readMulRk(const Record& r);
    void readMulBlank(const Record& r);
    void readRow(const Record& r);
    void readText(ContinuedReader& in, int lengthBytes);

    std::optional<CellAt> cellAt(const Record& r, std::size_t valueSize) const;
    bool formatIsDate(std::uint16_t format) const;
    bool xfIsDate(std::uint16_t xf) const { return xf < m_xfIsDate.size() && m_xfIsDate[xf]; }

    void checkCellLimit() const;
    void putNumber(std::uint32_t row, std::uint32_t column, double value, bool isDate);
    void putText(std::uint32_t row, std::uint32_t column, std::uint32_t stringIndex);
    void putSharedString(const CellAt& cell, std::uint32_t sstIndex);
    std::uint32_t emptyText();

    std::span<const std::uint8_t> m_stream;
    std::vector<std::uint8_t> m_decrypted; // the stream, when its globals say it is encrypted
    int m_biff = 8;
    Workbook m_book;
    std::vector<Tab> m_tabs;
    std::uint16_t m_activeTab = 0;
    bool m_windowSeen = false;
    bool m_sstSeen = false;
    std::uint32_t m_sstBase = 0, m_sstCount = 0;
    std::optional<std::uint32_t> m_emptyText;
    std::unordered_map<std::uint16_t, bool> m_dateFormats; // by id; in BIFF2-4 by order
    std::uint16_t m_formatCount = 0;
    std::vector<bool> m_xfIsDate;
    std::optional<CellPosition> m_pendingString; // a formula whose text result comes next
    CodePageDecoder m_decoder;
    std::u16string m_text; // working space for one string, kept to spare allocations
    std::string m_bytes;
};

Workbook BookReader::read(std::u16string_view bareSheetName)
{
    RecordCursor cursor(m_stream);
    const std::optional<std::uint16_t> firstId = cursor.peekId();
    if (!firstId || !record::isBof(*firstId))
        throwNotWorkbook("it is neither a compound file nor a BIFF stream");
    const Record bof = cursor.next();
    if (bof.data.size() < 4)
        throwTooShort(bof);
    const std::uint16_t version = readU16(bof.data.data());
    const std::uint16_t kind = readU16(bof.data.data() + 2);
    switch (bof.id) {
    case record::Bof2: m_biff = 2; break;
    case record::Bof3: m_biff = 3; break;
    case record::Bof4: m_biff = 4; break;
    default: m_biff = version == 0x0500 ? 5 : 8; break;
    }

    if (kind == substream::Globals && m_biff >= 5) {
        readWorkbook(cursor);
    } else if (kind == substream::Worksheet || kind == substream::MacroSheet) {
        m_book.sheetNames.emplace_back(bareSheetName);
        readSheet(cursor);
    } else if (kind == substream::Workspace) {
        throw ReadError(u"The file is an Excel 4.0 workbook of several sheets, which cannot be read; "
                        u"save it in a newer Excel format.");
    } else {
        throw ReadError(u"The file holds no worksheet (it is a chart or another kind of sheet).");
    }
    m_book.active.finish();
    return std::move(m_book);
}

void BookReader::readWorkbook(RecordCursor& cursor)
{
    readGlobals(cursor);
    const std::size_t sheetsStart = cursor.offset();
    if (m_tabs.empty())
        throwDamaged("it lists no sheets");
    for (const Tab& tab : m_tabs) {
        if (tab.offset < sheetsStart || std::size_t{tab.offset} + 4 > m_stream.size() ||
            readU16(m_stream.data() + tab.offset) != record::Bof)
            throwDamaged("sheet \"" + text::toUtf8(tab.name) + "\" does not start where the workbook says");
    }
    // The active tab counts every sheet, charts and modules included; a position past the
    // last sheet is what a damaged WINDOW1 gives, and Excel opens the first sheet then.
    const std::size_t active = m_activeTab < m_tabs.size() ? m_activeTab : 0;
    if (!hasCells(m_tabs[active].type))
        throw ReadError(u"The active sheet \"" + m_tabs[active].name + u"\" is not a worksheet.");
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        if (!hasCells(m_tabs[i].type))
            continue;
        if (i == active)
            m_book.activeSheet = m_book.sheetNames.size();
        m_book.sheetNames.push_back(std::move(m_tabs[i].name));
    }
    RecordCursor sheetCursor(m_stream, m_tabs[active].offset);
    sheetCursor.next(); // its BOF, checked above
    readSheet(sheetCursor);
}

void BookReader::readGlobals(RecordCursor& cursor)
{
    for (;;) {
        if (cursor.atEnd())
            throwDamaged("the workbook globals have no end");
        const Record r = cursor.next();
        switch (r.id) {
        case record::Eof: return;
        case record::BoundSheet: readBoundSheet(r, cursor); break;
        case record::FilePass: decrypt(r, cursor); break;
        case record::Window1:
            // Of several windows the first is the one Excel shows.
            if (!m_windowSeen && r.data.size() >= 12)
                m_activeTab = readU16(r.data.data() + 10);
            m_windowSeen = true;
            break;
        case record::Sst:
            if (!m_sstSeen)
                readSst(r, cursor);
            m_sstSeen = true;
            break;
        default: readSharedRecord(r, cursor); break;
        }
    }
}

void BookReader::decrypt(const Record& filePass, RecordCursor& cursor)
{
    // Only BIFF8 is read encrypted, and only once: the records after the FILEPASS go on being
    // read from the decrypted copy, whose offsets are the stream's.
    if (m_biff != 8 || !m_decrypted.empty())
        throwPasswordProtected();
    m_decrypted = decryptWorkbookStream(m_stream, filePass);
    m_stream = m_decrypted;
    cursor = RecordCursor(m_stream, cursor.offset());
}

void BookReader::readBoundSheet(const Record& r, RecordCursor& cursor)
{
    if (r.data.size() < 6)
        throwTooShort(r);
    ContinuedReader in(r, cursor);
    in.skip(6);
    readText(in, 1);
    m_tabs.push_back(Tab{readU32(r.data.data()), r.data[5], m_text});
}

void BookReader::readSst(const Record& r, RecordCursor& cursor)
{
    // Every string takes at least 3 bytes: the data, not the count it claims, bounds the reservation.
    std::size_t bytes = r.data.size();
    for (RecordCursor ahead = cursor; ahead.peekId() == record::Continue;)
        bytes += ahead.next().data.size();
    ContinuedReader in(r, cursor);
    in.skip(4); // the count of references to the table
    const std::uint32_t count = in.u32();
    m_book.strings.reserve(std::min<std::size_t>(count, bytes / 3), bytes);
    m_sstBase = m_book.strings.size();
    for (std::uint32_t i = 0; i < count && !in.exhausted(); ++i) {
        readUnicodeString(in, 2, m_text);
        m_book.strings.add(m_text);
    }
    m_sstCount = m_book.strings.size() - m_sstBase;
}

void BookReader::readSheet(RecordCursor& cursor)
{
    int depth = 0; // inside a nested substream, such as an embedded chart
    while (!cursor.atEnd()) {
        const Record r = cursor.next();
        if (record::isBof(r.id)) {
            ++depth;
        } else if (r.id == record::Eof) {
            if (depth == 0)
                return;
            --depth;
        } else if (depth == 0) {
            readSheetRecord(r, cursor);
        }
    }
}

std::optional<CellAt> BookReader::cellAt(const Record& r, std::size_t valueSize) const
{
    // BIFF2 cells carry 3 attribute bytes, the second of which holds the number format;
    // later versions carry an XF index.
    const std::size_t header = m_biff == 2 ? 7 : 6;
    if (r.data.size() < header + valueSize)
        throwTooShort(r);
    const std::uint8_t* p = r.data.data();
    const std::uint16_t column = readU16(p + 2);
    if (column >= kGridColumns)
        return std::nullopt;
    const bool isDate = m_biff == 2 ? formatIsDate(p[5] & 0x3F) : xfIsDate(readU16(p + 4));
    return CellAt{readU16(p) + 1u, column + 1u, isDate, header, p + header};
}

void BookReader::readSheetRecord(const Record& r, RecordCursor& cursor)
{
    switch (r.id) {
    case record::Number:
    case record::Number2:
        if (const auto cell = cellAt(r, 8))
            putNumber(cell->row, cell->column, readF64(cell->value), cell->isDate);
        break;
    case record::Integer2:
        if (const auto cell = cellAt(r, 2))
            putNumber(cell->row, cell->column, readU16(cell->value), cell->isDate);
        break;
    case record::Rk:
        if (const auto cell = cellAt(r, 4))
            putNumber(cell->row, cell->column, decodeRk(readU32(cell->value)), cell->isDate);
        break;
    case record::MulRk: readMulRk(r); break;
    case record::LabelSst:
        if (const auto cell = cellAt(r, 4))
            putSharedString(*cell, readU32(cell->value));
        break;
    case record::Label:
    case record::Label2:
    case record::RString:
        if (const auto cell = cellAt(r, 0)) {
            ContinuedReader in(r, cursor);
            in.skip(cell->valueOffset);
            readText(in, r.id == record::Label2 ? 1 : 2);
            putText(cell->row, cell->column, m_book.strings.add(m_text));
        }
        break;
    case record::BoolErr:
    case record::BoolErr2:
        if (const auto cell = cellAt(r, 2)) {
            checkCellLimit();
            if (cell->value[1] != 0)
                m_book.active.setError(cell->row, cell->column, cell->value[0]);
            else
                m_book.active.setBool(cell->row, cell->column, cell->value[0] != 0);
        }
        break;
    case record::Formula:
    case record::Formula3:
    case record::Formula4:
        if (const auto cell = cellAt(r, 8))
            readFormulaResult(*cell);
        break;
    case record::String:
    case record::String2: readFormulaString(r, cursor); break;
    case record::Blank:
    case record::Blank2:
        if (const auto cell = cellAt(r, 0))
            m_book.active.markUsed(cell->row, cell->column);
        break;
    case record::MulBlank: readMulBlank(r); break;
    case record::Row: readRow(r); break;
    default:
        // A bare BIFF2-4 worksheet carries its formats and code page itself.
        readSharedRecord(r, cursor);
        break;
    }
}

void BookReader::readSharedRecord(const Record& r, RecordCursor& cursor)
{
    const std::uint8_t* p = r.data.data();
    switch (r.id) {
    case record::FilePass: throwPasswordProtected();
    case record::CodePage:
        if (r.data.size() >= 2)
            m_decoder.setCodePage(readU16(p));
        break;
    case record::DateMode:
        if (r.data.size() >= 2)
            m_book.date1904 = readU16(p) != 0;
        break;
    case record::Format:
    case record::Format2: readFormat(r, cursor); break;
    case record::Xf:
        if (r.data.size() >= 4)
            m_xfIsDate.push_back(formatIsDate(readU16(p + 2)));
        break;
    case record::Xf3:
    case record::Xf4:
        if (r.data.size() >= 2)
            m_xfIsDate.push_back(formatIsDate(p[1]));
        break;
    default: break;
    }
}

void BookReader::readFormat(const Record& r, RecordCursor& cursor)
{
    ContinuedReader in(r, cursor);
    std::uint16_t id;
    if (m_biff >= 5) {
        id = in.u16();
    } else {
        // Before BIFF5 the formats are numbered in the order they come; BIFF4 puts two
        // unused bytes first.
        if (r.id == record::Format)
            in.skip(2);
        id = m_formatCount++;
    }
    readText(in, m_biff == 8 ? 2 : 1);
    m_dateFormats[id] = isDateFormatCode(m_text);
}

bool BookReader::formatIsDate(std::uint16_t format) const
{
    const auto found = m_dateFormats.find(format);
    if (found != m_dateFormats.end())
        return found->second;
    return m_biff >= 5 && isBuiltInDateFormat(format);
}

void BookReader::readFormulaResult(const CellAt& cell)
{
    // A result that is not a number has 0xFFFF in its last two bytes, which no stored
    // number has; its first byte says what it is.
    const std::uint8_t* result = cell.value;
    m_pendingString.reset();
    if (result[6] != 0xFF || result[7] != 0xFF) {
        putNumber(cell.row, cell.column, readF64(result), cell.isDate);
        return;
    }
    switch (result[0]) {
    case 0: // text, in the STRING record that follows
        m_book.active.markUsed(cell.row, cell.column);
        m_pendingString = CellPosition{cell.row, cell.column};
        break;
    case 1:
        checkCellLimit();
        m_book.active.setBool(cell.row, cell.column, result[2] != 0);
        break;
    case 2:
        checkCellLimit();
        m_book.active.setError(cell.row, cell.column, result[2]);
        break;
    case 3: putText(cell.row, cell.column, emptyText()); break;
    default: m_book.active.markUsed(cell.row, cell.column); break;
    }
}

void BookReader::readFormulaString(const Record& r, RecordCursor& cursor)
{
    if (!m_pendingString)
        return;
    ContinuedReader in(r, cursor);
    readText(in, r.id == record::String2 ? 1 : 2);
    putText(m_pendingString->row, m_pendingString->column, m_book.strings.add(m_text));
    m_pendingString.reset();
}

void BookReader::readMulRk(const Record& r)
{
    // Row, first column, then an XF index and an RK value per cell, then the last column.
    if (r.data.size() < 6)
        throwTooShort(r);
    const std::uint8_t* p = r.data.data();
    const std::uint32_t row = readU16(p) + 1u;
    const std::uint32_t first = readU16(p + 2);
    const std::size_t count = (r.data.size() - 6) / 6;
    for (std::size_t i = 0; i < count && first + i < kGridColumns; ++i) {
        const std::uint8_t* item = p + 4 + 6 * i;
        putNumber(row, static_cast<std::uint32_t>(first + i + 1), decodeRk(readU32(item + 2)), xfIsDate(readU16(item)));
    }
}

void BookReader::readMulBlank(const Record& r)
{
    // Row, first column, then an XF index per cell, then the last column.
    if (r.data.size() < 6)
        throwTooShort(r);
    const std::uint8_t* p = r.data.data();
    const std::uint32_t row = readU16(p) + 1u;
    const std::uint32_t first = readU16(p + 2);
    const std::size_t count = (r.data.size() - 6) / 2;
    for (std::size_t i = 0; i < count && first + i < kGridColumns; ++i)
        m_book.active.markUsed(row, static_cast<std::uint32_t>(first + i + 1));
}

void BookReader::readRow(const Record& r)
{
    // A row that carries a format of its own (fGhostDirty, with its XF beside it) is used, hidden
    // or not; BIFF3 to BIFF8 agree on the layout. A short record says nothing of formatting.
    constexpr std::uint16_t kRowFormatted = 0x0080;
    if (r.data.size() >= 16 && (readU16(r.data.data() + 12) & kRowFormatted))
        m_book.active.markRowFormatted(readU16(r.data.data()) + 1u);
}

void BookReader::readText(ContinuedReader& in, int lengthBytes)
{
    if (m_biff == 8)
        readUnicodeString(in, lengthBytes, m_text);
    else
        readByteString(in, lengthBytes, m_decoder, m_bytes, m_text);
}

void BookReader::checkCellLimit() const
{
    if (m_book.active.cellCount() >= kMaxCells)
        throw ReadError(u"The workbook is over a limit: its active sheet holds more than " +
                        text::fromUtf8(std::to_string(kMaxCells)) + u" cells.");
}

void BookReader::putNumber(std::uint32_t row, std::uint32_t column, double value, bool isDate)
{
    checkCellLimit();
    m_book.active.setNumber(row, column, value, isDate);
}

void BookReader::putText(std::uint32_t row, std::uint32_t column, std::uint32_t stringIndex)
{
    checkCellLimit();
    m_book.active.setText(row, column, stringIndex);
}

void BookReader::putSharedString(const CellAt& cell, std::uint32_t sstIndex)
{
    if (sstIndex >= m_sstCount)
        throwDamaged("a cell refers to shared string " + std::to_string(sstIndex) + " of " +
                     std::to_string(m_sstCount));
    putText(cell.row, cell.column, m_sstBase + sstIndex);
}

std::uint32_t BookReader::emptyText()
{
    if (!m_emptyText)
        m_emptyText = m_book.strings.add({});
    return *m_emptyText;
}

} // namespace

Workbook readBiffStream(std::span<const std::uint8_t> stream, std::u16string_view bareSheetName)
{
    return BookReader(stream).read(bareSheetName);
}

} // namespace sheets::xls

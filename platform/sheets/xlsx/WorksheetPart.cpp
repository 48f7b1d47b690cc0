/*
 * Turns the XML of a worksheet into the cells of a Sheet. WorksheetHandler follows the elements
 * and passes each finished cell to a CellSink: a CellBatch when a chunk is parsed on a worker
 * thread, or the SheetSink itself when the part is parsed whole. Batches are replayed into the
 * SheetSink in the part's order, so the sheet and the string pool are filled the same way on
 * either path. Shared strings are resolved after all cells are in, and their indices are checked
 * last.
 */
#include "platform/sheets/xlsx/WorksheetPart.h"

#include "platform/sheets/xlsx/CellBatch.h"
#include "platform/sheets/xlsx/CellReference.h"
#include "platform/sheets/xlsx/CellText.h"
#include "platform/sheets/xlsx/ChunkWorkers.h"
#include "platform/sheets/xlsx/Failure.h"
#include "platform/sheets/xlsx/IsoDate.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/NumberParsing.h"
#include "platform/sheets/xlsx/XmlPart.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace sheets::xlsx {

namespace {

enum class CellType : std::uint8_t { Number, SharedString, FormulaString, InlineString, Bool, Error, Date };

// An unknown code gives nullopt, which startCell turns into a failure naming the cell.
std::optional<CellType> cellType(std::string_view code)
{
    if (code == "n")
        return CellType::Number;
    if (code == "s")
        return CellType::SharedString;
    if (code == "str")
        return CellType::FormulaString;
    if (code == "inlineStr")
        return CellType::InlineString;
    if (code == "b")
        return CellType::Bool;
    if (code == "e")
        return CellType::Error;
    if (code == "d")
        return CellType::Date;
    return std::nullopt;
}

// The code of an error value. Errors newer than the binary format have the codes Excel gives
// them in automation; any other text is taken as #VALUE!.
std::uint8_t errorCode(std::string_view text)
{
    struct Error {
        std::string_view text;
        std::uint8_t code;
    };
    static constexpr Error kErrors[] = {
        {"#NULL!", errors::Null},  {"#DIV/0!", errors::Div0}, {"#VALUE!", errors::Value},
        {"#REF!", errors::Ref},    {"#NAME?", errors::Name},  {"#NUM!", errors::Num},
        {"#N/A", errors::NA},      {"#GETTING_DATA", errors::GettingData},
        {"#SPILL!", 0x2D},         {"#CONNECT!", 0x2E},       {"#BLOCKED!", 0x2F},
        {"#UNKNOWN!", 0x30},       {"#FIELD!", 0x31},         {"#CALC!", 0x32},
    };
    for (const Error& error : kErrors) {
        if (error.text == text)
            return error.code;
    }
    return errors::Value;
}

// Puts the cells into the sheet.
class SheetSink final : public CellSink {
public:
    SheetSink(const WorksheetContext& context, Sheet& sheet) : m_context(context), m_sheet(sheet) {}

    // The shared strings may still be being read while the cells are, or be read after them:
    // their indices are checked at the end, on the largest.
    void checkSharedStringIndices() const
    {
        // When the largest index is inside the table, so are all the others. A table of 10 strings
        // has the indices 0 to 9, so an index of 10 fails.
        if (m_anySharedString && m_largestSharedString.index >= m_context.sharedStrings.count())
            fail("The cell " + cellName(m_largestSharedString.cell) + " refers to shared string " +
                 std::to_string(m_largestSharedString.index) + ", beyond the table of " +
                 std::to_string(m_context.sharedStrings.count()) + ".");
    }

    // Forgets every cell put so far, and the texts they added to the pool.
    void discard()
    {
        m_sheet = Sheet();
        // Without m_pool no cell text was added, and m_poolSizeBefore holds no size to go back to.
        if (m_pool)
            m_pool->truncate(m_poolSizeBefore);
        m_anySharedString = false;
        m_largestSharedString = {};
    }

    void reserve(std::size_t cells) override { m_sheet.reserve(cells); }
    void checkRoom() override
    {
        // Runs before a cell is set, so a sheet of exactly kMaxCells cells is accepted and the
        // next one fails.
        if (m_sheet.cellCount() == limits::kMaxCells)
            fail("The sheet has more than " + std::to_string(limits::kMaxCells) + " cells.");
    }
    void markRowFormatted(std::uint32_t row) override { m_sheet.markRowFormatted(row); }
    void markUsed(CellPosition cell) override { m_sheet.markUsed(cell.row, cell.column); }
    void setNumber(CellPosition cell, double value, bool isDate) override
    {
        m_sheet.setNumber(cell.row, cell.column, value, isDate);
    }
    void setSharedString(CellPosition cell, std::uint32_t index) override
    {
        // The first use is recorded whatever its index. After that only a greater index replaces
        // it, so the failure names the first cell that used the largest one.
        if (!m_anySharedString || index > m_largestSharedString.index)
            m_largestSharedString = {index, cell};
        m_anySharedString = true;
        // use() may return a marked index instead of a place in the pool; resolve() later
        // renumbers it. The unmarked index is what is recorded above for the check.
        m_sheet.setText(cell.row, cell.column, m_context.sharedStrings.use(index));
    }
    void setCellText(CellPosition cell, std::string_view utf8) override
    {
        // Asked for only at the first text, because the call waits for a table still being read on
        // its own thread. A sheet without texts of its own is read beside that thread to the end.
        // The size is taken after the wait, so a discard removes the sheet's texts and leaves the
        // table's strings.
        if (!m_pool) {
            m_pool = &m_context.sharedStrings.poolForCellTexts();
            m_poolSizeBefore = m_pool->size();
        }
        m_sheet.setText(cell.row, cell.column, addCellText(*m_pool, utf8, m_scratch));
    }
    void setBool(CellPosition cell, bool value) override { m_sheet.setBool(cell.row, cell.column, value); }
    void setError(CellPosition cell, std::uint8_t code) override { m_sheet.setError(cell.row, cell.column, code); }

private:
    const WorksheetContext& m_context;
    Sheet& m_sheet;
    StringPool* m_pool = nullptr;
    std::uint32_t m_poolSizeBefore = 0;
    std::u16string m_scratch;
    struct SharedStringUse {
        std::uint32_t index;
        CellPosition cell;
    };
    bool m_anySharedString = false;
    SharedStringUse m_largestSharedString{};
};

// Holds its place in the XML in nested flags: sheet data, row, cell, inline string. Each chunk
// gets a handler of its own, so no row number carries over from one chunk to the next; that is why
// a chunk is cut only before a row that has a number.
class WorksheetHandler : public XmlHandler {
public:
    WorksheetHandler(const std::string& partName, std::uint64_t partSize, const WorksheetContext& context,
                     CellSink& sink)
        : m_partName(partName), m_partSize(partSize), m_context(context), m_sink(sink)
    {
    }

    void startElement(std::string_view name, const XmlAttributes& attributes) override
    {
        // Tested first, so that elements inside a cell are never taken for rows or cells.
        if (m_inCell) {
            startInCell(name);
        } else if (name == "c") {
            if (m_inRow)
                startCell(attributes);
        } else if (name == "row") {
            if (m_inSheetData)
                startRow(attributes);
        } else if (name == "sheetData") {
            m_inSheetData = true;
        } else if (name == "dimension") {
            reserve(attributes.find("ref"));
        }
    }

    void endElement(std::string_view name) override
    {
        if (m_inCell) {
            endInCell(name);
        } else if (name == "row") {
            m_inRow = false;
        } else if (name == "sheetData") {
            m_inSheetData = false;
        }
    }

private:
    // Spares the cell table growing step by step. The declared range is trusted no further than
    // the part's size allows: every <c><v></v></c> takes 16 bytes besides its value.
    void reserve(const char* range)
    {
        if (!range)
            return;
        const std::string_view text(range);
        const auto colon = text.find(':');
        CellPosition first, last;
        // Without a colon substr takes the whole text, so "A1" is a range of one cell. An
        // unreadable range is no failure, as it serves only to reserve room.
        if (parseCellReference(text.substr(0, colon), first) != ReferenceCheck::Valid)
            return;
        last = first;
        if (colon != std::string_view::npos &&
            parseCellReference(text.substr(colon + 1), last) != ReferenceCheck::Valid)
            return;
        // The differences below are unsigned and would wrap for a reversed range.
        if (last.row < first.row || last.column < first.column)
            return;
        constexpr std::uint64_t kCellMarkupBytes = 16;
        // Both ends count: B2:D11 has 10 rows and 3 columns, 30 cells. The product is taken in 64
        // bits because a range over the full sheet exceeds 32.
        const std::uint64_t declared =
            std::uint64_t{last.row - first.row + 1} * std::uint64_t{last.column - first.column + 1};
        // A part of 1600 bytes reserves room for at most 100 cells, whatever range it declares.
        m_sink.reserve(static_cast<std::size_t>(
            std::min({declared, m_partSize / kCellMarkupBytes, std::uint64_t{limits::kMaxReservedCells}})));
    }

    void startRow(const XmlAttributes& attributes)
    {
        const char* number = nullptr;
        bool formatted = false;
        attributes.forEach([&](std::string_view name, const char* value) {
            if (name == "r")
                number = value;
            else if (name == "customFormat")
                formatted = isXmlTrue(value);
        });
        // A row without a number follows the one before.
        if (number) {
            const auto row = parseUnsigned(number);
            if (!row)
                fail("The part " + m_partName + " has a row with the invalid number \"" + std::string(number) + "\".");
            m_row = *row;
        } else {
            // m_row starts at 0, so a first row without a number becomes row 1, and one after row
            // 7 becomes row 8.
            ++m_row;
        }
        // Catches a written number of 0 as well as a number, written or counted on, past the last
        // row.
        if (m_row == 0 || m_row > kMaxRows)
            fail("The part " + m_partName + " has a row " + std::to_string(m_row) + ", outside the sheet's " +
                 std::to_string(kMaxRows) + " rows.");
        if (formatted)
            m_sink.markRowFormatted(m_row);
        // Columns count from 1, so 0 means that no cell has been seen in this row yet.
        m_column = 0;
        m_inRow = true;
    }

    void startCell(const XmlAttributes& attributes)
    {
        const char* reference = nullptr;
        const char* type = nullptr;
        const char* style = nullptr;
        attributes.forEach([&](std::string_view name, const char* value) {
            if (name == "r")
                reference = value;
            else if (name == "t")
                type = value;
            else if (name == "s")
                style = value;
        });
        // A cell without a reference follows the one before in its row.
        if (reference) {
            CellPosition position;
            // fail does not return, so the position is used only when the reference is valid.
            switch (parseCellReference(reference, position)) {
            case ReferenceCheck::Valid: break;
            case ReferenceCheck::Malformed:
                fail("The part " + m_partName + " has a cell with the invalid reference \"" + std::string(reference) +
                     "\".");
            case ReferenceCheck::OutsideSheet:
                fail("The part " + m_partName + " has a cell " + std::string(reference) + " outside the sheet's " +
                     std::to_string(kMaxRows) + " rows and " + std::to_string(kMaxColumns) + " columns.");
            }
            m_cell = position;
        } else {
            // Only a counted column needs this check; a written reference has had its range
            // checked by parseCellReference.
            if (m_column == kMaxColumns)
                fail("The part " + m_partName + " has a cell in row " + std::to_string(m_row) +
                     " beyond the sheet's " + std::to_string(kMaxColumns) + " columns.");
            m_cell = {m_row, m_column + 1};
        }
        // Kept for both kinds of cell: after a cell at C5, one without a reference lands in column
        // D.
        m_column = m_cell.column;

        // A cell without a type holds a number.
        m_type = CellType::Number;
        if (type) {
            const auto known = cellType(type);
            if (!known)
                fail("The cell " + cellName(m_cell) + " has the unknown type \"" + std::string(type) + "\".");
            m_type = *known;
        }
        // Format 0 stands for a missing style; finishCell relies on this to tell plain empty cells
        // from formatted ones.
        m_style = 0;
        if (style) {
            const auto index = parseUnsigned(style);
            if (!index)
                fail("The cell " + cellName(m_cell) + " has the invalid format index \"" + std::string(style) + "\".");
            m_style = *index;
        }
        // The handler is used for one cell after another, so what the last one left must be
        // cleared, or an empty cell would take over its value.
        m_inCell = true;
        m_hasValue = false;
        m_hasFormula = false;
        m_value.clear();
    }

    void startInCell(std::string_view name)
    {
        // Inside <is> the tracker decides which elements hold text of the cell. The names below
        // must not be matched there.
        if (m_inInlineString) {
            m_tracker.start(name);
            if (m_tracker.inText())
                collectText(m_value);
        } else if (name == "v") {
            // Should a cell have more than one value, the last one counts.
            m_value.clear();
            collectText(m_value);
        } else if (name == "is") {
            m_value.clear();
            m_tracker.reset();
            m_inInlineString = true;
        } else if (name == "f") {
            // Only the presence of a formula is noted, not its text: it marks the cell as used
            // when no value is stored with it.
            m_hasFormula = true;
        }
    }

    void endInCell(std::string_view name)
    {
        if (m_inInlineString) {
            if (name == "is") {
                m_inInlineString = false;
                // Set even when no text was collected, so an empty inline string becomes a cell
                // with empty text, not an empty cell.
                m_hasValue = true;
                stopText();
            } else {
                m_tracker.end(name);
                // The end of an element inside the text need not end the text itself, so the
                // tracker is asked after it has taken the end tag.
                if (!m_tracker.inText())
                    stopText();
            }
        } else if (name == "v") {
            m_hasValue = true;
            stopText();
        } else if (name == "c") {
            m_inCell = false;
            finishCell();
        }
    }

    void finishCell()
    {
        // Spaces belong to a text and are kept; around other values they are trimmed, so " 42 "
        // reads as 42.
        const bool isText = m_type == CellType::FormulaString || m_type == CellType::InlineString;
        const std::string_view value = isText ? std::string_view(m_value) : trimXmlSpace(m_value);
        // An empty text is a value, while an empty number, boolean, error or date is none. Such a
        // cell is not stored, but with a format other than 0 or a formula it still counts as used:
        // <c r="B2" s="3"/> marks B2.
        if (!m_hasValue || (!isText && value.empty())) {
            if (m_style != 0 || m_hasFormula)
                m_sink.markUsed(m_cell);
            return;
        }
        // Only cells with a value count towards the limit, so this comes after the return for
        // empty ones.
        m_sink.checkRoom();
        switch (m_type) {
        case CellType::Number: {
            const auto number = parseDouble(value);
            if (!number)
                invalidValue("number");
            // A number carries no sign of being a date; its cell format tells. A style beyond the
            // table gives a plain number.
            m_sink.setNumber(m_cell, *number, m_context.dateStyles.isDate(m_style));
            break;
        }
        case CellType::SharedString: {
            const auto index = parseUnsigned(value);
            if (!index)
                invalidValue("shared string index");
            // The index is not compared with the table here, as the number of its strings may not
            // be known yet.
            m_sink.setSharedString(m_cell, *index);
            break;
        }
        case CellType::FormulaString:
        case CellType::InlineString:
            m_sink.setCellText(m_cell, value);
            break;
        case CellType::Bool:
            // Both spellings that XML Schema allows are taken, in lower case only: "TRUE" is a
            // failure.
            if (value != "0" && value != "1" && value != "false" && value != "true")
                invalidValue("boolean");
            m_sink.setBool(m_cell, value == "1" || value == "true");
            break;
        case CellType::Error: m_sink.setError(m_cell, errorCode(value)); break;
        case CellType::Date: {
            const auto serial = isoDateSerial(value, m_context.date1904);
            if (!serial)
                invalidValue("date");
            // The type itself says date, so the cell's format is not asked.
            m_sink.setNumber(m_cell, *serial, true);
            break;
        }
        }
    }

    [[noreturn]] void invalidValue(std::string_view kind) const
    {
        // Quotes the value as it was written, untrimmed, and no more than 64 bytes of it, to keep
        // the message short.
        const std::string_view value(m_value);
        fail("The cell " + cellName(m_cell) + " has an invalid " + std::string(kind) + " \"" +
             std::string(value.substr(0, 64)) + "\".");
    }

    const std::string& m_partName;
    std::uint64_t m_partSize;
    const WorksheetContext& m_context;
    CellSink& m_sink;

    bool m_inSheetData = false;
    bool m_inRow = false;
    bool m_inCell = false;
    bool m_inInlineString = false;
    std::uint32_t m_row = 0;    // of the current row
    std::uint32_t m_column = 0; // of the cell before in the row
    CellPosition m_cell;
    CellType m_type = CellType::Number;
    std::uint32_t m_style = 0;
    bool m_hasValue = false;
    bool m_hasFormula = false;
    std::string m_value;
    RichTextTracker m_tracker;
};

// The sheet's part, its chunks parsed on the workers' threads into batches of cells that are put
// into the sheet in the part's order.
class WorksheetReader final : public ChunkedPartReader {
public:
    WorksheetReader(const WorksheetContext& context, SheetSink& sink)
        : ChunkedPartReader(findRowCut, kWorksheetChunk), m_context(context), m_sink(sink)
    {
    }

private:
    // Thrown by putFirst on the reading thread in place of a failure met on a worker; it carries
    // no details.
    struct ChunkFailed {};

    void takeChunk(const Chunk& chunk) override
    {
        // Chunks being cut, parsed or put: memory stays bounded by a few chunks, whatever the part's size.
        constexpr std::size_t kChunksInFlight = 4;
        // The workers start with the first chunk, so a part parsed whole starts none. The function
        // given to them writes only to its own batch and reads just the date styles and the date
        // system from the context; the sheet, the pool and the shared strings are left to the
        // thread that replays the batches.
        if (!m_workers)
            m_workers.emplace([this](const Chunk& chunk, CellBatch& cells, std::string& scratch) {
                std::optional<WorksheetHandler> handler;
                handler.emplace(partName(), partSize(), m_context, cells);
                // The callback undoes a partial parse. Clearing the cells is not enough, since the
                // handler may have stopped inside a row or cell. emplace builds the new one in the
                // same place, so the reference given to parseChunk still leads to it.
                parseChunk(chunk, *handler, [&] {
                    cells.clear();
                    handler.emplace(partName(), partSize(), m_context, cells);
                }, scratch);
            });
        // Makes room before submitting: with four jobs under way the oldest is waited for and put,
        // so there are never more than four.
        while (m_workers->jobCount() >= kChunksInFlight)
            putFirst();
        m_workers->submit(chunk);
    }

    void finishChunks() override
    {
        // The last chunks are still with the workers when the cutting ends; their cells must be
        // put before the workers go.
        while (m_workers->jobCount() > 0)
            putFirst();
        m_workers.reset();
    }

    void discardChunks() override
    {
        // Batches not yet put go with the workers. What earlier batches put into the sheet is
        // undone by the sink, so that a reading of the whole part starts from an empty sheet.
        m_workers.reset();
        m_sink.discard();
    }

    // Writes straight into the sink, with no batch between, since the part is then parsed in one
    // piece on one thread.
    XmlHandler& wholeHandler() override { return m_wholeHandler.emplace(partName(), partSize(), m_context, m_sink); }

    void putFirst()
    {
        // Takes the job of the earliest chunk, even if a later one is done sooner; pool order and
        // the cell named in a failure depend on this.
        std::unique_ptr<ChunkWorkers::Job> job = m_workers->takeFirst();
        if (job->failed)
            throw ChunkFailed{};
        // Here the batch reaches SheetSink, which checks the cell limit over the whole sheet,
        // marks shared strings as used and adds texts to the pool.
        job->cells.replay(m_sink);
        m_workers->recycle(std::move(job));
    }

    const WorksheetContext& m_context;
    SheetSink& m_sink;
    std::optional<ChunkWorkers> m_workers;
    std::optional<WorksheetHandler> m_wholeHandler;
};

} // namespace

ChunkedReading readWorksheet(const ZipPackage& package, const std::string& partName, const WorksheetContext& context,
                             Sheet& sheet, std::size_t chunkBytes)
{
    SheetSink sink(context, sheet);
    WorksheetReader reader(context, sink);
    const ChunkedReading reading = reader.read(package, partName, chunkBytes);
    // Must follow the reading of all cells, since a large table is read here and keeps only the
    // strings they marked. The count that the next check compares with is valid only from here on.
    context.sharedStrings.resolve(sheet);
    sink.checkSharedStringIndices();
    return reading;
}

} // namespace sheets::xlsx

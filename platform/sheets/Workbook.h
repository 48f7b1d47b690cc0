#pragma once

#include "platform/sysutils/LargePages.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the readers make of a workbook file and the spreadsheet server answers from: the sheet
// names, which one is active, and the cells of the active sheet (the only sheet read).
namespace sheets {

inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint32_t kMaxColumns = 16384;

enum class CellKind : std::uint8_t { Empty, Number, Date, Text, Bool, Error };

// The codes of the error values as the file formats store them (#N/A is 0x2A).
namespace errors {
inline constexpr std::uint8_t Null = 0x00, Div0 = 0x07, Value = 0x0F, Ref = 0x17, Name = 0x1D, Num = 0x24,
                              NA = 0x2A, GettingData = 0x2B;
}

struct CellValue {
    CellKind kind = CellKind::Empty;
    double number = 0;          // Number, and Date as the serial number of its date system
    bool boolean = false;       // Bool
    std::uint8_t error = 0;     // Error: one of errors::
    std::u16string_view text;   // Text: valid while the workbook lives
};

// Every text of a workbook in one buffer, addressed by index.
class StringPool {
public:
    std::uint32_t add(std::u16string_view text);
    std::u16string_view at(std::uint32_t index) const;
    std::uint32_t size() const { return static_cast<std::uint32_t>(m_offsets.size() - 1); }
    std::size_t characterCount() const { return m_chars.size(); }
    void reserve(std::size_t strings, std::size_t characters);
    // Drops the strings from index count on.
    void truncate(std::uint32_t count);

private:
    std::vector<char16_t, sysutils::LargePageAllocator<char16_t>> m_chars;
    // 32 bits: a million strings take 4 MB less. Readers stop far short of 4G characters.
    std::vector<std::uint32_t, sysutils::LargePageAllocator<std::uint32_t>> m_offsets{0};
};

// 1-based, inclusive.
struct CellRange {
    std::uint32_t firstRow = 1, firstColumn = 1, lastRow = 1, lastColumn = 1;
    std::uint32_t rowCount() const { return lastRow - firstRow + 1; }
    std::uint32_t columnCount() const { return lastColumn - firstColumn + 1; }
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

// The cells of one sheet, rows and columns 1-based. The setters may come in any order; a
// cell set twice keeps the later value, which replaces the earlier as it comes, so that the
// cells held are the distinct ones. Call finish() after the last one.
class Sheet {
public:
    void setNumber(std::uint32_t row, std::uint32_t column, double value, bool isDate);
    void setText(std::uint32_t row, std::uint32_t column, std::uint32_t stringIndex);
    void setBool(std::uint32_t row, std::uint32_t column, bool value);
    void setError(std::uint32_t row, std::uint32_t column, std::uint8_t code);
    // A cell that holds only formatting still belongs to the used range.
    void markUsed(std::uint32_t row, std::uint32_t column);
    // A row formatted as a whole widens the used range's rows, not its columns, and makes no
    // used range of a sheet without a used cell.
    void markRowFormatted(std::uint32_t row);
    void reserve(std::size_t cells) { m_cells.reserve(cells); }
    void finish();

    std::size_t cellCount() const { return m_cells.size(); }
    // Gives each text cell the string index map(index) in place of its own.
    template<class Map>
    void renumberTexts(Map&& map)
    {
        for (StoredCell& cell : m_cells) {
            if (cell.kind == CellKind::Text)
                cell.string = map(cell.string);
        }
    }
    // The bounding box of every cell with a value or formatting, its rows stretched over the
    // formatted rows; A1 for a sheet without a used cell.
    CellRange usedRange() const;
    CellValue cell(std::uint32_t row, std::uint32_t column, const StringPool& strings) const;

private:
    struct StoredCell {
        std::uint32_t row;
        std::uint16_t column;
        CellKind kind;
        std::uint8_t small; // bool or error code
        union {
            double number;
            std::uint32_t string;
        };
    };
    void store(const StoredCell& cell);
    void mergeUnsorted();

    // Sorted by position up to m_sortedEnd; after it, cells that came out of order and are not
    // in the sorted part, merged into it whenever they grow as many.
    std::vector<StoredCell, sysutils::LargePageAllocator<StoredCell>> m_cells;
    std::size_t m_sortedEnd = 0;
    bool m_any = false;
    CellRange m_used;
    bool m_anyFormattedRow = false;
    std::uint32_t m_firstFormattedRow = 0, m_lastFormattedRow = 0;
    mutable std::size_t m_hint = 0; // reads go down a column: try the next stored cell first
};

struct Workbook {
    std::vector<std::u16string> sheetNames;
    std::size_t activeSheet = 0; // index into sheetNames
    bool date1904 = false;
    StringPool strings;
    Sheet active; // the cells of sheetNames[activeSheet]

    CellValue cell(std::uint32_t row, std::uint32_t column) const { return active.cell(row, column, strings); }
};

} // namespace sheets

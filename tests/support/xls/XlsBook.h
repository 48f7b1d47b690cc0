#pragma once

#include "tests/support/xls/XlsEncryption.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A small BIFF8 workbook writer for fixtures: globals (code page, window, date system, one
// date format, sheets, shared strings), then per sheet its dimensions and cells.
namespace testing_support::xls {

struct XlsBlank {}; // a cell with formatting only
struct XlsDate {
    double serial;
};
struct XlsError {
    std::uint8_t code;
};
// Text with formatting runs and phonetic data, which a reader has to step over.
struct XlsRichText {
    std::u16string text;
    std::uint16_t runs = 0;
    std::uint32_t phoneticBytes = 0;
};
using XlsValue = std::variant<XlsBlank, double, XlsDate, std::u16string, XlsRichText, bool, XlsError>;

class XlsSheet {
public:
    // Rows and columns are 1-based. Numbers are written as RK (MULRK for neighbours) when
    // they fit, else as NUMBER; texts go to the shared string table.
    XlsSheet& set(std::uint32_t row, std::uint32_t column, XlsValue value);
    // A formula with its cached result; a text result follows in a STRING record, the
    // empty text and XlsBlank are the empty-text result.
    XlsSheet& setFormula(std::uint32_t row, std::uint32_t column, XlsValue cachedResult);
    // A ROW record for the row, written before the cells: with its own default format or
    // without, shown or hidden.
    XlsSheet& setRow(std::uint32_t row, bool formatted, bool hidden = false);

    struct Cell {
        XlsValue value;
        bool formula;
    };

private:
    friend class XlsBook;
    XlsSheet(std::u16string name, bool chart, bool hidden)
        : m_name(std::move(name)), m_chart(chart), m_hidden(hidden)
    {
    }

    std::u16string m_name;
    bool m_chart;
    bool m_hidden;
    std::map<std::pair<std::uint32_t, std::uint32_t>, Cell> m_cells;
    struct RowInfo {
        bool formatted;
        bool hidden;
    };
    std::map<std::uint32_t, RowInfo> m_rows;
};

class XlsBook {
public:
    XlsSheet& addSheet(std::u16string name, bool hidden = false);
    // A chart sheet: a tab without cells.
    void addChart(std::u16string name);
    // The tab WINDOW1 makes active; it counts chart tabs too.
    void setActiveTab(std::uint16_t tab) { m_activeTab = tab; }
    void setDate1904(bool value) { m_date1904 = value; }
    // LABEL records in the cells instead of a shared string table.
    void setInlineStrings(bool value) { m_inlineStrings = value; }
    // Where long records go on in CONTINUE records; Excel's limit is 8224 bytes.
    void setRecordLimit(std::size_t bytes) { m_recordLimit = bytes; }
    // Saves the workbook encrypted, as with a password to open.
    void setEncryption(XlsEncryption encryption) { m_encryption = std::move(encryption); }

    std::vector<std::uint8_t> workbookStream() const;
    // The workbook stream in a compound file, as Excel saves a .xls file.
    std::vector<std::uint8_t> fileBytes() const;
    void save(const std::filesystem::path& path) const;

private:
    std::deque<XlsSheet> m_sheets;
    std::uint16_t m_activeTab = 0;
    bool m_date1904 = false;
    bool m_inlineStrings = false;
    std::size_t m_recordLimit = 8224;
    std::optional<XlsEncryption> m_encryption;
};

} // namespace testing_support::xls

#pragma once

#include "platform/sheets/Workbook.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The reference workbooks and what their NAME.expected.json files say reading column A of the
// active sheet must give.
namespace testing_support {

// Column A of one row: the text Excel gives, or the name of the error value ("#N/A") the read
// fails on.
struct ExpectedCell {
    std::u16string text;
    bool isError = false;
};

struct ReferenceWorkbook {
    std::string file; // "xlrd_Formate.xls"
    std::string path;
    std::string savedAs; // the name the application saved it under: "Formate.xls"
    std::u16string activeSheet;
    std::string usedRange; // as Excel writes it: "A1:C10", or "B2" for one cell
    int rows = 0;
    int columns = 0;
    std::vector<ExpectedCell> columnA; // from row 1 down
    // Why the expectation could not be read; empty when it was.
    std::string expectationError;
};

// The file names, sorted, of the workbooks in the folder and of those its expectations name;
// only those with the given extension (".xls") when there is one.
std::vector<std::string> referenceWorkbookFiles(std::string_view extension = {});

ReferenceWorkbook loadReferenceWorkbook(const std::string& file);
std::vector<ReferenceWorkbook> referenceWorkbooks(std::string_view extension = {});

// "A1:C10", or "B2" for a single cell.
std::string rangeText(const sheets::CellRange& range);

// "#N/A" for sheets::errors::NA.
std::u16string errorName(std::uint8_t code);

} // namespace testing_support

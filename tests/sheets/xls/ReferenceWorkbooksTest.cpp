// The workbooks saved by real spreadsheet applications, each read as the register loader
// reads it (active sheet, used range, column A) and compared with what Excel gives for it.

#include "platform/sheets/ReadError.h"
#include "platform/sheets/xls/XlsReader.h"
#include "platform/text/Utf.h"
#include "tests/support/ReferenceWorkbooks.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// yyyy/mm/dd, and H:mm:ss when there is a time of day.
std::u16string dateText(double serial, bool date1904)
{
    long long seconds = std::llround(serial * 86400);
    long long days = seconds / 86400;
    seconds %= 86400;
    // Days since 1970-01-01; the 1900 system counts a 29 February 1900 that never was.
    if (date1904)
        days += -24107;
    else
        days += days < 60 ? -25568 : -25569;
    // Civil date from a day count (proleptic Gregorian).
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2);
    char text[96];
    if (seconds == 0)
        std::snprintf(text, sizeof text, "%04lld/%02lld/%02lld", year, month, day);
    else
        std::snprintf(text, sizeof text, "%04lld/%02lld/%02lld %lld:%02lld:%02lld", year, month, day, seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
    return text::fromUtf8(text);
}

// The cell as the expectation files write it; an error value as its name in braces.
std::u16string cellText(const sheets::Workbook& book, std::uint32_t row)
{
    const sheets::CellValue value = book.cell(row, 1);
    char number[40];
    switch (value.kind) {
    case sheets::CellKind::Empty: return {};
    case sheets::CellKind::Text: return std::u16string(value.text);
    case sheets::CellKind::Number:
        std::snprintf(number, sizeof number, "%.15G", value.number);
        return text::fromUtf8(number);
    case sheets::CellKind::Date: return dateText(value.number, book.date1904);
    case sheets::CellKind::Bool: return value.boolean ? u"True" : u"False";
    case sheets::CellKind::Error: return u"{" + testing_support::errorName(value.error) + u"}";
    }
    return {};
}

std::u16string expectedText(const testing_support::ExpectedCell& cell)
{
    return cell.isError ? u"{" + cell.text + u"}" : cell.text;
}

class ReferenceWorkbook : public testing::TestWithParam<std::string> {};

TEST_P(ReferenceWorkbook, givesWhatExcelGives)
{
    const testing_support::ReferenceWorkbook expected = testing_support::loadReferenceWorkbook(GetParam());
    ASSERT_EQ(expected.expectationError, "");

    // Read under the name the workbook was saved with: a bare Excel 4 sheet is named after its file.
    const testing_support::TempDir dir;
    const fs::path copy = dir.file(expected.savedAs);
    fs::copy_file(expected.path, copy);

    const sheets::Workbook book = sheets::readXls(copy.string());
    EXPECT_EQ(book.sheetNames.at(book.activeSheet), expected.activeSheet);
    EXPECT_EQ(testing_support::rangeText(book.active.usedRange()), expected.usedRange);
    ASSERT_EQ(book.active.usedRange().rowCount(), static_cast<std::uint32_t>(expected.rows));
    ASSERT_EQ(expected.columnA.size(), static_cast<std::size_t>(expected.rows));
    for (std::size_t i = 0; i < expected.columnA.size(); ++i)
        EXPECT_EQ(cellText(book, static_cast<std::uint32_t>(i + 1)), expectedText(expected.columnA[i])) << "row " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(SharedWorkbooks, ReferenceWorkbook,
                         testing::ValuesIn(testing_support::referenceWorkbookFiles(".xls")),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

} // namespace

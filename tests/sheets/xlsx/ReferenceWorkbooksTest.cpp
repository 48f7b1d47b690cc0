// The workbooks saved by real spreadsheet applications, against what their .expected.json files
// say Excel reads from them.

#include "platform/sheets/xlsx/XlsxReader.h"
#include "platform/text/Utf.h"
#include "tests/support/ReferenceWorkbooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

using testing_support::ExpectedCell;

// "yyyy/mm/dd" with " H:mm:ss" when there is a time of day, as the expected files write dates.
double dateSerial(const std::string& text, bool date1904)
{
    using namespace std::chrono;
    int y = 0, m = 0, d = 0, hours = 0, minutes = 0, seconds = 0;
    // A date alone fills three fields and leaves the time at zero. Text that is no date returns
    // NAN, and since no comparison with NaN holds, the caller's EXPECT_NEAR fails on it.
    if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &y, &m, &d, &hours, &minutes, &seconds) < 3)
        return NAN;
    const sys_days day{year(y) / month(static_cast<unsigned>(m)) / static_cast<unsigned>(d)};
    // In the 1904 system 1 January 1904 is serial 0. Counting from 30 December 1899 makes 1 March
    // 1900 serial 61, the number Excel gives it.
    double serial = (day - sys_days(date1904 ? 1904y / 1 / 1 : 1899y / 12 / 30)).count();
    // 1 January 1900 is two days after the base, so it comes to 2 - 1 = 1, and 28 February 1900 to
    // 59. Serial 60 is left to the day that did not exist.
    if (!date1904 && day < sys_days(1900y / 3 / 1))
        serial -= 1; // the 1900 system counts a 29 February 1900
    return serial + (hours * 3600 + minutes * 60 + seconds) / 86400.0;
}

// Apart from errors, the expected file gives only text, so the kind that was read decides how that
// text is parsed and compared.
void expectColumnAValue(const sheets::CellValue& value, const ExpectedCell& expected, bool date1904)
{
    if (expected.isError) {
        ASSERT_EQ(value.kind, sheets::CellKind::Error);
        EXPECT_EQ(testing_support::errorName(value.error), expected.text);
        return;
    }
    const std::string text = text::toUtf8(expected.text);
    switch (value.kind) {
    case sheets::CellKind::Empty: EXPECT_EQ(text, ""); break;
    case sheets::CellKind::Text: EXPECT_EQ(text::toUtf8(value.text), text); break;
    case sheets::CellKind::Number: {
        const double number = std::strtod(text.c_str(), nullptr);
        // The tolerance is relative, so an expected zero must be met exactly.
        EXPECT_NEAR(value.number, number, std::abs(number) * 1e-14) << text;
        break;
    }
    // The expected text stops at whole seconds, so half a second of difference is allowed.
    case sheets::CellKind::Date: EXPECT_NEAR(value.number, dateSerial(text, date1904), 0.5 / 86400) << text; break;
    case sheets::CellKind::Bool: EXPECT_EQ(value.boolean ? "True" : "False", text); break;
    case sheets::CellKind::Error: ADD_FAILURE() << "an error value where " << text << " is expected"; break;
    }
}

} // namespace

TEST(XlsxReferenceWorkbooks, MatchTheirExpectedFiles)
{
    const std::vector<testing_support::ReferenceWorkbook> all = testing_support::referenceWorkbooks(".xlsx");
    for (const testing_support::ReferenceWorkbook& expected : all) {
        SCOPED_TRACE(expected.path);
        ASSERT_EQ(expected.expectationError, "");

        const sheets::Workbook workbook = sheets::readXlsx(expected.path);
        EXPECT_EQ(workbook.sheetNames.at(workbook.activeSheet), expected.activeSheet);
        const sheets::CellRange used = workbook.active.usedRange();
        EXPECT_EQ(testing_support::rangeText(used), expected.usedRange);
        ASSERT_EQ(used.rowCount(), static_cast<std::uint32_t>(expected.rows));
        // Both counts are asserted before the loop, because columnA.at(row - 1) throws when the
        // list is shorter than the rows read.
        ASSERT_EQ(expected.columnA.size(), static_cast<std::size_t>(expected.rows));
        for (std::uint32_t row = 1; row <= used.rowCount(); ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            expectColumnAValue(workbook.cell(row, 1), expected.columnA.at(row - 1), workbook.date1904);
        }
    }
    // With no workbook found the loop would check nothing and the test would pass.
    EXPECT_FALSE(all.empty()) << "no reference workbooks found";
}

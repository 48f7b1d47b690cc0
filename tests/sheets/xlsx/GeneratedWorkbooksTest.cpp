// Workbooks written by libxlsxwriter, a writer that lays its files out as Excel does.

#include "platform/sheets/xlsx/XlsxReader.h"
#include "tests/sheets/xlsx/TestWorkbooks.h"
#include "tests/support/TempDir.h"

#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <functional>

using namespace xlsx_test;

namespace {

// Writes workbooks with libxlsxwriter and reads them back, comparing sheet names, active sheet,
// used range and cells with what was written. Each case pairs a function that fills an open
// workbook with the expected result; the test creates the file, lets the function fill it, closes
// it and only then reads it. The formats made here belong to the workbook, which frees them when
// it is closed.
lxw_format* numberFormat(lxw_workbook* workbook, const char* code)
{
    lxw_format* format = workbook_add_format(workbook);
    format_set_num_format(format, code);
    return format;
}

void writeValues(lxw_workbook* workbook)
{
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "値");
    lxw_format* builtInDate = workbook_add_format(workbook);
    // Chosen by index, without a format code, and A5 must still come back as a date.
    format_set_num_format_index(builtInDate, 14);
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_datetime day{2024, 4, 1, 0, 0, 0};
    lxw_datetime dayAndTime{2024, 4, 1, 9, 30, 0};

    // Rows and columns count from 0 here, so (4, 0) is the cell A5 of the expectations.
    worksheet_write_string(sheet, 0, 0, "機器番号", nullptr);
    worksheet_write_string(sheet, 1, 0, " PC-01 ", nullptr);
    worksheet_write_number(sheet, 2, 0, 12, nullptr);
    worksheet_write_number(sheet, 3, 0, 1.5, nullptr);
    worksheet_write_datetime(sheet, 4, 0, &day, builtInDate);
    worksheet_write_datetime(sheet, 5, 0, &dayAndTime, numberFormat(workbook, "yyyy/mm/dd hh:mm"));
    worksheet_write_number(sheet, 6, 0, 2.25, numberFormat(workbook, "0.00"));
    // The d inside the quoted literal must not turn the 3 into a date; the same holds for the d of
    // [Red] in A10.
    worksheet_write_number(sheet, 7, 0, 3, numberFormat(workbook, "0 \"days\""));
    // Elapsed hours count as a date format, so A9 is expected as the date 1.25.
    worksheet_write_number(sheet, 8, 0, 1.25, numberFormat(workbook, "[h]:mm"));
    worksheet_write_number(sheet, 9, 0, 4, numberFormat(workbook, "[Red]0.0;[Blue]-0.0"));
    worksheet_write_number(sheet, 10, 0, 45383, numberFormat(workbook, "[$-411]ggge\"年\"m\"月\"d\"日\""));
    worksheet_write_boolean(sheet, 11, 0, 1, nullptr);
    // The last argument is the stored result; the reader is expected to return that 2 as a plain
    // number.
    worksheet_write_formula_num(sheet, 12, 0, "=1+1", nullptr, 2);
    worksheet_write_formula_str(sheet, 13, 0, "=\"a\"&\"b\"", nullptr, "ab");
    lxw_rich_string_tuple plain{nullptr, const_cast<char*>("PC-")};
    lxw_rich_string_tuple strong{bold, const_cast<char*>("02")};
    // The library finds the end of the runs by the null pointer, so it has to stay last.
    lxw_rich_string_tuple* runs[] = {&plain, &strong, nullptr};
    worksheet_write_rich_string(sheet, 14, 0, runs, nullptr);
    // B20 has a format and no value, yet it stretches the used range to A1:B20.
    worksheet_write_blank(sheet, 19, 1, bold);
}

void writeThreeSheets(lxw_workbook* workbook)
{
    lxw_worksheet* first = workbook_add_worksheet(workbook, "一");
    lxw_worksheet* second = workbook_add_worksheet(workbook, "二");
    lxw_worksheet* third = workbook_add_worksheet(workbook, "三");
    worksheet_write_string(first, 0, 0, "first", nullptr);
    worksheet_write_string(second, 0, 0, "second", nullptr);
    worksheet_write_string(third, 4, 2, "PC-0001", nullptr);
    worksheet_write_number(third, 8, 4, 9, nullptr);
    // The active index counts the hidden second sheet too, so the third sheet is expected as 2.
    // Its cells C5 and E9 alone make the range C5:E9, and A1 stays empty although the other sheets
    // fill theirs.
    worksheet_activate(third);
    worksheet_hide(second);
}

struct Case {
    const char* name;
    // Gets the open workbook and must leave it open, since the test closes it.
    std::function<void(lxw_workbook*)> write;
    std::vector<std::u16string> sheetNames;
    std::size_t activeSheet;
    std::string usedRange;
    std::vector<ExpectedCell> cells;
};

const Case kCases[] = {
    {"values of every kind",
     writeValues,
     {u"値"},
     0,
     "A1:B20",
     {textCell("A1", u"機器番号"), textCell("A2", u" PC-01 "), numberCell("A3", 12), numberCell("A4", 1.5),
      dateCell("A5", 45383), dateCell("A6", 45383 + 9.5 / 24), numberCell("A7", 2.25), numberCell("A8", 3),
      dateCell("A9", 1.25), numberCell("A10", 4), dateCell("A11", 45383), boolCell("A12", true), numberCell("A13", 2),
      textCell("A14", u"ab"), textCell("A15", u"PC-02"), emptyCell("A16"), emptyCell("B20")}},
    {"active third sheet after a hidden one, used range below row 1",
     writeThreeSheets,
     {u"一", u"二", u"三"},
     2,
     "C5:E9",
     {emptyCell("A1"), textCell("C5", u"PC-0001"), numberCell("E9", 9)}},
};

} // namespace

TEST(XlsxGenerated, ReadsWhatTheWriterWrote)
{
    testing_support::TempDir folder;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("generated.xlsx").string();
        lxw_workbook* workbook = workbook_new(path.c_str());
        ASSERT_NE(workbook, nullptr);
        c.write(workbook);
        // Closing is what writes the file and frees the workbook, so it has to come before the
        // read, and the pointer is dead afterwards.
        ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

        const sheets::Workbook read = sheets::readXlsx(path);
        EXPECT_EQ(read.sheetNames, c.sheetNames);
        EXPECT_EQ(read.activeSheet, c.activeSheet);
        EXPECT_FALSE(read.date1904);
        EXPECT_EQ(read.active.usedRange(), range(c.usedRange));
        expectCells(read, c.cells);
    }
}

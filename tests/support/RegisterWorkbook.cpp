/*
 * Builds small .xlsx files for tests with libxlsxwriter: one function makes the cell values, the
 * other writes them down a single column. An element's index is its zero-based row, so the first
 * lands in A1.
 */
#include "tests/support/RegisterWorkbook.h"

#include <xlsxwriter.h>

#include <stdexcept>

namespace testing_support {

void writeRegister(const std::string& path, const std::vector<RegisterValue>& columnA)
{
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (!workbook)
        throw std::runtime_error("cannot create " + path);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    for (std::size_t row = 0; row < columnA.size(); ++row) {
        if (const auto* text = std::get_if<std::string>(&columnA[row]))
            worksheet_write_string(sheet, static_cast<lxw_row_t>(row), 0, text->c_str(), nullptr);
        else
            worksheet_write_number(sheet, static_cast<lxw_row_t>(row), 0, std::get<double>(columnA[row]), nullptr);
    }
    // The library writes the file only on close, so a missing folder or a full disk shows up here.
    if (workbook_close(workbook) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write " + path);
}

std::vector<RegisterValue> numberedRegister(int count, const std::string& prefix)
{
    std::vector<RegisterValue> values{std::string("機器番号")};
    // A count of 2 gives the heading, PC-1 and PC-2; zero or less leaves the heading alone.
    for (int i = 1; i <= count; ++i)
        values.emplace_back(prefix + "-" + std::to_string(i));
    return values;
}

} // namespace testing_support

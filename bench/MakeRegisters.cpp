// orvane_bench_make <dir>: writes the benchmark registers with libxlsxwriter, as a spreadsheet
// application saves them: the header 機器番号 in A1, IDs PC-0000001… below it, every text in
// the shared string table.
#include "bench/OutputFolder.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Register {
    const char* name;
    unsigned dataRows;
    bool wide; // ten more columns of numbers, texts and dates that the load skips
};

constexpr Register kRegisters[] = {
    {"register-1200.xlsx", 1200, false},
    {"register-100000.xlsx", 100000, false},
    {"register-1048575.xlsx", 1048575, false},
    {"register-wide-100000.xlsx", 100000, true},
};

const char* const kRooms[] = {"Library", "Lab 1", "Lab 2", "Gym", "Office", "Music room", "Art room"};

void writeWideColumns(lxw_worksheet* sheet, lxw_row_t row, unsigned id, lxw_format* dateFormat)
{
    char text[32];
    for (lxw_col_t column = 1; column <= 10; ++column) {
        switch (column % 3) {
        case 0:
            worksheet_write_number(sheet, row, column, 45000 + (id * 7 + column) % 3650, dateFormat);
            break;
        case 1:
            worksheet_write_number(sheet, row, column, id * 0.25 + column, nullptr);
            break;
        case 2:
            if (column == 5) {
                std::snprintf(text, sizeof text, "S%07u", id); // a text of its own on every row
                worksheet_write_string(sheet, row, column, text, nullptr);
            } else {
                worksheet_write_string(sheet, row, column, kRooms[(id + column) % std::size(kRooms)], nullptr);
            }
            break;
        }
    }
}

bool write(const std::filesystem::path& path, const Register& layout)
{
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy/mm/dd");
    worksheet_write_string(sheet, 0, 0, "機器番号", nullptr);
    char id[16];
    for (unsigned i = 1; i <= layout.dataRows; ++i) {
        std::snprintf(id, sizeof id, "PC-%07u", i);
        worksheet_write_string(sheet, i, 0, id, nullptr);
        if (layout.wide)
            writeWideColumns(sheet, i, i, dateFormat);
    }
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), lxw_strerror(error));
    return error == LXW_NO_ERROR;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path dir = outputFolder(argc, argv);
    for (const Register& layout : kRegisters) {
        if (!write(dir / layout.name, layout))
            return 1;
        std::printf("wrote %s\n", (dir / layout.name).c_str());
    }
    return 0;
}

// Times the .xlsx reader on two large registers and reports its peak memory.
//
//   xlsx_reader_bench [folder]   writes the workbooks into folder (default: the working folder)
//                                unless they are there, then reads each in a process of its own
//   xlsx_reader_bench read FILE  reads one workbook and prints time and peak RSS

#include "platform/sheets/ReadError.h"
#include "platform/sheets/xlsx/XlsxReader.h"

#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program; posix_spawn below passes it on so that the reading
// process gets the same environment.
extern char** environ;

namespace {

// With the header this fills 1048576 rows, the most an .xlsx sheet can hold.
constexpr lxw_row_t kRegisterRows = 1048575;
constexpr lxw_row_t kWideRows = 100000;

// Ends the whole process on the first library error, so no reading is timed on a workbook whose
// writing failed.
void check(lxw_error error)
{
    if (error != LXW_NO_ERROR) {
        std::fprintf(stderr, "libxlsxwriter: %s\n", lxw_strerror(error));
        std::exit(1);
    }
}

// A header 機器番号 in A1 and an ID in column A of every further row, as shared strings.
void writeRegister(const std::string& path)
{
    // The library gathers the cells in memory and writes the file in workbook_close, which also
    // frees the workbook. Rows and columns count from 0 here, so row 1 of the loop is row 2 of the
    // sheet.
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "機器");
    check(worksheet_write_string(sheet, 0, 0, "機器番号", nullptr));
    char id[32];
    for (lxw_row_t row = 1; row <= kRegisterRows; ++row) {
        // Seven digits hold the largest row, 1048575, so each ID is different and has the same
        // length, from PC-0000001 to PC-1048575.
        std::snprintf(id, sizeof id, "PC-%07u", row);
        check(worksheet_write_string(sheet, row, 0, id, nullptr));
    }
    check(workbook_close(workbook));
}

// The register with ten more columns: numbers, repeated and unique texts, dates.
void writeWide(const std::string& path)
{
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "機器");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy/mm/dd");
    lxw_format* dateTime = workbook_add_format(workbook);
    format_set_num_format(dateTime, "yyyy/mm/dd hh:mm");
    const char* headers[] = {"機器番号", "価格", "台数", "種別", "購入日", "製造番号", "重さ", "更新", "場所", "保証期限", "備考"};
    for (lxw_col_t column = 0; column < 11; ++column)
        check(worksheet_write_string(sheet, 0, column, headers[column], nullptr));
    // Columns drawn from these short lists repeat a few texts over all rows, while the ID and
    // serial columns give a new text in each row.
    const char* kinds[] = {"ノートPC", "タブレット", "プロジェクター", "カメラ"};
    const char* rooms[] = {"図書室", "視聴覚室", "職員室"};
    char text[64];
    for (lxw_row_t row = 1; row <= kWideRows; ++row) {
        std::snprintf(text, sizeof text, "PC-%07u", row);
        check(worksheet_write_string(sheet, row, 0, text, nullptr));
        // The remainder is taken first: row 1 gives 50010.5, and the largest value is 50000 + 996
        // * 10.5 = 60458.
        check(worksheet_write_number(sheet, row, 1, 50000 + row % 997 * 10.5, nullptr));
        check(worksheet_write_number(sheet, row, 2, row % 7, nullptr));
        check(worksheet_write_string(sheet, row, 3, kinds[row % 4], nullptr));
        // Dates are plain serial day numbers; only the cell format makes them dates to a reader.
        check(worksheet_write_number(sheet, row, 4, 43000 + row % 2000, date));
        // The product stays below 2^32 (100000 * 7919 = 791900000), so no two rows share a number.
        // Row 1 gives SN000007919-1.
        std::snprintf(text, sizeof text, "SN%09u-%u", row * 7919u, row % 13);
        check(worksheet_write_string(sheet, row, 5, text, nullptr));
        check(worksheet_write_number(sheet, row, 6, 1.25 + row % 100 / 8.0, nullptr));
        // The fraction is the time of day in whole hours: row 6 gives 45006.25, which is 6:00.
        check(worksheet_write_number(sheet, row, 7, 45000 + row % 500 + (row % 24) / 24.0, dateTime));
        check(worksheet_write_string(sheet, row, 8, rooms[row % 3], nullptr));
        check(worksheet_write_number(sheet, row, 9, 46000 + row % 1000, date));
        std::snprintf(text, sizeof text, "点検済み %u 回", row % 5);
        check(worksheet_write_string(sheet, row, 10, text, nullptr));
    }
    check(workbook_close(workbook));
}

// The clock stops as soon as the workbook is built, before the usage is fetched and the summary
// computed. The CPU figure covers the process from its start, so it also holds the little work
// done before the read. A ReadError becomes exit code 1, which the parent process counts.
int readOnce(const char* path)
{
    const auto start = std::chrono::steady_clock::now();
    try {
        const sheets::Workbook workbook = sheets::readXlsx(path);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const sheets::CellRange used = workbook.active.usedRange();
        const auto cpuSeconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
        // On Linux ru_maxrss is in kilobytes, hence the division by 1024 for MB.
        std::printf("%s: %u rows x %u columns, %zu cells, %u strings: %.3f s (CPU %.3f s), peak RSS %.1f MB\n",
                    path, used.rowCount(), used.columnCount(), workbook.active.cellCount(), workbook.strings.size(),
                    seconds, cpuSeconds(usage.ru_utime) + cpuSeconds(usage.ru_stime), usage.ru_maxrss / 1024.0);
        return 0;
    } catch (const sheets::ReadError& error) {
        std::fprintf(stderr, "%s: %s\n", path, error.what());
        return 1;
    }
}

// Peak RSS is a high-water mark that never falls within a process, so a second read in the same
// one would report at least the peak of the first. The path in self is used as it stands, since
// posix_spawn does not search PATH.
int readInOwnProcess(const char* self, const std::string& path)
{
    const char* arguments[] = {self, "read", path.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, const_cast<char**>(arguments), environ) != 0)
        return 1;
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and counts as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "read") == 0)
        return readOnce(argv[2]);
    const std::filesystem::path folder = argc > 1 ? argv[1] : ".";
    const std::string registerPath = (folder / "bench_register.xlsx").string();
    const std::string widePath = (folder / "bench_wide.xlsx").string();
    // An existing workbook is used as it is. After a change to the writers the old files must be
    // deleted, or the runs keep measuring the former contents.
    if (!std::filesystem::exists(registerPath))
        writeRegister(registerPath);
    if (!std::filesystem::exists(widePath))
        writeWide(widePath);
    int failures = 0;
    // The two workbooks take turns, three readings each, so the spread between runs shows. A
    // failed reading does not stop the rest; it only makes the final exit code 1.
    for (int run = 0; run < 3; ++run) {
        failures += readInOwnProcess(argv[0], registerPath);
        failures += readInOwnProcess(argv[0], widePath);
    }
    return failures == 0 ? 0 : 1;
}

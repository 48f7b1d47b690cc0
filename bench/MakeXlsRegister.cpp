// orvane_bench_make_xls <file>: writes the binary benchmark register, as a spreadsheet
// application saves a .xls: the header 機器番号 in A1 and 65,535 IDs PC-0000001… below it,
// every text in the shared string table, filling the format's 65,536 rows.
#include "tests/support/xls/XlsBook.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    constexpr unsigned kDataRows = 65535;
    testing_support::xls::XlsBook book;
    testing_support::xls::XlsSheet& sheet = book.addSheet(u"Sheet1");
    sheet.set(1, 1, std::u16string(u"機器番号"));
    char id[16];
    for (unsigned i = 1; i <= kDataRows; ++i) {
        std::snprintf(id, sizeof id, "PC-%07u", i);
        sheet.set(i + 1, 1, std::u16string(id, id + 10));
    }
    try {
        book.save(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    std::printf("wrote %s\n", argv[1]);
    return 0;
}

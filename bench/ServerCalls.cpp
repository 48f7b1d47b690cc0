// orvane_bench_calls [rows]: the cost of the automation calls alone. The server answers from a
// register held in memory (1,048,575 IDs under a header by default), so no file is read.
#include "bench/RegisterLoad.h"

#include "platform/ole/ComRegistry.h"
#include "platform/sheets/server/SpreadsheetServer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

sheets::Workbook inMemoryRegister(std::uint32_t dataRows)
{
    sheets::Workbook book;
    book.sheetNames = {u"Sheet1"};
    book.strings.reserve(dataRows + 1, (dataRows + 1) * 10);
    book.active.reserve(dataRows + 1);
    book.active.setText(1, 1, book.strings.add(u"機器番号"));
    for (std::uint32_t i = 1; i <= dataRows; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "PC-%07u", i);
        const std::u16string text(id, id + 10);
        book.active.setText(i + 1, 1, book.strings.add(text));
    }
    book.active.finish();
    return book;
}

} // namespace

int main(int argc, char** argv)
{
    const auto dataRows = static_cast<std::uint32_t>(argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1048575);
    sheets::Workbook model = inMemoryRegister(dataRows);
    const ole::ScopedClassRegistration server(sheets::kSpreadsheetServerProgId, sheets::kSpreadsheetServerClsid, [&] {
        return sheets::createSpreadsheetApplication([&](const std::string&) { return std::move(model); });
    });
    const bench::LoadResult result = bench::loadRegister(u"in-memory register");
    if (!result.opened || result.rows != static_cast<std::int32_t>(dataRows + 1)) {
        std::fprintf(stderr, "the in-memory register did not load\n");
        return 1;
    }
    bench::printResult(result);
    return 0;
}

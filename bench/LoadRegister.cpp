// orvane_bench_load <file>: loads a register through the built-in server as the program does.
#include "bench/RegisterLoad.h"

#include "platform/sheets/ReadError.h"
#include "platform/sheets/server/SpreadsheetServer.h"
#include "platform/sheets/server/WorkbookFile.h"
#include "platform/text/Utf.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <workbook>\n", argv[0]);
        return 2;
    }
    sheets::registerSpreadsheetServer();
    const bench::LoadResult result = bench::loadRegister(text::fromUtf8(argv[1]));
    if (!result.opened) {
        // The reader keeps its reason to itself; reading the file once more tells it.
        try {
            sheets::loadWorkbookFile(argv[1]);
            std::fprintf(stderr, "%s: the workbook did not open\n", argv[1]);
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        return 1;
    }
    bench::printResult(result);
    return 0;
}

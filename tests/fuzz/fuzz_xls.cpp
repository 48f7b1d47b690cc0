// Feeds arbitrary bytes to the .xls reader: it must read them or throw ReadError, nothing else.

#include "platform/sheets/ReadError.h"
#include "platform/sheets/xls/XlsReader.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // libgsf warns about every damaged compound file on stderr; that is noise here.
    g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const sheets::Workbook book = sheets::readXlsBuffer(data, size);
        // Touch what the server reads: the active sheet's name, its used range and column A.
        const sheets::CellRange used = book.active.usedRange();
        volatile std::size_t characters = book.sheetNames.at(book.activeSheet).size();
        for (std::uint32_t row = 1; row <= used.lastRow && row <= 70000; ++row)
            characters = characters + book.cell(row, 1).text.size();
    } catch (const sheets::ReadError&) {
    }
    return 0;
}

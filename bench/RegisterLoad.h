#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct LoadResult {
    bool opened = false;
    std::int32_t rows = 0;
    std::int64_t nonEmpty = 0; // rows that gave a text: keeps the reads from being optimised away
    double seconds = 0;
    double openSeconds = 0; // of those, OpenBook: the file read; the rest is mostly the cell calls
};

// The register load as the program runs it: construct the reader, OpenBook, GetRowCount, the
// text of column A of every row, CloseBook; timed from construction to CloseBook.
LoadResult loadRegister(const std::u16string& path);

// One line for bench/run: rows=… seconds=… open_seconds=… cpu_seconds=… peak_rss_mb=…, the CPU time (all
// threads) and the peak being the whole process's so far.
void printResult(const LoadResult& result);

} // namespace bench

/*
 * Measures a register load through CPfExcel, then prints it beside the process's resource use.
 * loadRegister fills the LoadResult that printResult takes. An open that fails still yields times,
 * with rows and nonEmpty left at 0.
 */
#include "bench/RegisterLoad.h"

#include "excel/PfExcel.h"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace bench {

LoadResult loadRegister(const std::u16string& path)
{
    LoadResult result;
    using Clock = std::chrono::steady_clock;
    const auto secondsSince = [](Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const auto start = Clock::now();
    {
        // The inner block ends the reader's life before the total is taken, so its destruction is
        // timed too.
        CPfExcel reader;
        result.opened = reader.OpenBook(path);
        result.openSeconds = secondsSince(start);
        if (result.opened) {
            result.rows = reader.GetRowCount();
            // Rows count from 1, so the last one is included.
            for (std::int32_t row = 1; row <= result.rows; ++row)
                result.nonEmpty += !reader.GetCellText(row, 1).empty();
        }
        reader.CloseBook();
    }
    result.seconds = secondsSince(start);
    return result;
}

void printResult(const LoadResult& result)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024.
    std::printf("rows=%d nonempty=%lld seconds=%.4f open_seconds=%.4f cpu_seconds=%.4f peak_rss_mb=%.1f\n",
                result.rows, static_cast<long long>(result.nonEmpty), result.seconds, result.openSeconds,
                seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss / 1024.0);
}

} // namespace bench

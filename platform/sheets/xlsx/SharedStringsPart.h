#pragma once

#include "platform/sheets/Workbook.h"
#include "platform/sheets/xlsx/PartChunks.h"
#include "platform/sheets/xlsx/ZipPackage.h"

#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace sheets::xlsx {

// The shared strings of a workbook as the cells of its sheet use them. A table no larger than the
// sheet's part is read whole, on a thread of its own when large, while the sheet is read, so that
// the two big parts share the machine's cores; a cell's index into the table is then its index
// into the pool. A table larger than the sheet's part, which the sheet cannot use much of, is read
// after the sheet, keeping only the strings its cells use: the others cost no more than counting.
class SharedStrings {
public:
    // No part name: the workbook has no shared strings.
    // A large table is parsed in chunks of chunkBytes where it can be.
    SharedStrings(const ZipPackage& package, const std::string& partName, std::uint64_t sheetPartSize,
                  StringPool& pool, std::size_t chunkBytes);
    ~SharedStrings();
    SharedStrings(const SharedStrings&) = delete;
    SharedStrings& operator=(const SharedStrings&) = delete;

    // The string index a cell that refers to the shared string keeps until resolve().
    std::uint32_t use(std::uint32_t index);
    // The pool the sheet's own texts are added to.
    StringPool& poolForCellTexts();
    // Once the sheet is read: every shared string its cells use is in the pool and the cells
    // refer to it there. Rethrows the failure to read the table.
    void resolve(Sheet& sheet);
    // The number of strings in the table; only after resolve().
    std::uint32_t count() const { return m_count; }
    // How the table was read, for tests; only after resolve().
    const ChunkedReading& reading() const { return m_reading; }

private:
    void wait();

    const ZipPackage& m_package;
    std::string m_partName;
    StringPool& m_pool;
    bool m_afterSheet = false;
    std::vector<std::uint64_t> m_used; // afterSheet: one bit per table index a cell uses
    std::uint32_t m_count = 0;
    ChunkedReading m_reading;
    std::size_t m_chunkBytes;
    std::thread m_thread;
    std::exception_ptr m_error;
};

} // namespace sheets::xlsx

#pragma once

#include "platform/sheets/Workbook.h"
#include "platform/sheets/xlsx/ZipPackage.h"

#include <cstdint>
#include <exception>
#include <string>
#include <thread>

namespace sheets::xlsx {

// The shared strings of a workbook, added to the pool in their order so that a cell's index into
// the table is its index into the pool (the pool starts empty). A large table is read on a thread
// of its own while the sheet is read, so that the two big parts share the machine's cores.
class SharedStrings {
public:
    // No part name: the workbook has no shared strings.
    SharedStrings(const ZipPackage& package, const std::string& partName, StringPool& pool);
    ~SharedStrings();
    SharedStrings(const SharedStrings&) = delete;
    SharedStrings& operator=(const SharedStrings&) = delete;

    // These wait until every shared string is in the pool, and rethrow the failure to read them.
    StringPool& completePool();
    std::uint32_t count();

private:
    void wait();

    StringPool& m_pool;
    std::uint32_t m_count = 0;
    std::thread m_thread;
    std::exception_ptr m_error;
};

} // namespace sheets::xlsx

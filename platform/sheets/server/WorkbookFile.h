#pragma once

#include "platform/sheets/Workbook.h"

#include <cstddef>
#include <span>
#include <string>

// Which reader a workbook file needs, told by its first bytes, never by its name: a file
// saved as .xls may well be a zip package, and the other way round.
namespace sheets {

enum class WorkbookFormat {
    Zip,          // an Office Open XML package
    CompoundFile, // BIFF5/BIFF8, or an encrypted package inside a compound file
    BiffStream,   // an older binary workbook, a bare BIFF2 to BIFF4 stream
    Unknown,
};

WorkbookFormat detectWorkbookFormat(std::span<const unsigned char> head);

// Reads the workbook at the path with the reader its content needs. Throws ReadError with a
// description for a file that cannot be read or is no workbook.
Workbook loadWorkbookFile(const std::string& utf8Path);

} // namespace sheets

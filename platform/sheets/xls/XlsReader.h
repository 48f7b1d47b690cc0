#pragma once

#include "platform/sheets/Workbook.h"

#include <cstddef>
#include <string>

namespace sheets {

// Reads a binary workbook: BIFF8 or BIFF5 in a compound file, or a bare BIFF stream. A workbook
// encrypted with Excel's default password is decrypted first, be it a BIFF8 stream or an Office
// Open XML package in a compound file (that package is read as an .xlsx file).
// Throws ReadError with a description when the file cannot be read.
Workbook readXls(const std::string& utf8Path);
Workbook readXlsBuffer(const void* data, std::size_t size);

} // namespace sheets

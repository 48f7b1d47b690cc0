#pragma once

#include "platform/sheets/Workbook.h"

#include <cstddef>
#include <string>

namespace sheets {

// Reads an Office Open XML workbook (a zip container, whatever the file's name).
// Throws ReadError with a description when the file cannot be read.
Workbook readXlsx(const std::string& utf8Path);
Workbook readXlsxBuffer(const void* data, std::size_t size);

} // namespace sheets

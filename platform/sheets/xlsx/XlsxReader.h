#pragma once

#include "platform/sheets/Workbook.h"

#include <cstddef>
#include <string>

namespace sheets {

// Reads an Office Open XML workbook (a zip container, whatever the file's name): every sheet's
// name, the active sheet and the date system, and the cells of the active sheet alone.
//
// - The used range is the bounding box of the cells that hold a value, carry a cell format other
//   than the default one, or hold a formula; the file's own <dimension> is not trusted.
// - A number is a Date when its cell format shows a date or time (the first section of a custom
//   format decides); a d cell is always one, in the workbook's date system.
// - Shared strings come first in the string pool, in table order; inline texts follow them. A
//   cell that refers to a shared string beyond the table makes the file unreadable.
// - An error value that the binary format lacks takes Excel's code for it; unknown error text
//   reads as #VALUE!.
//
// Throws ReadError with a description when the file cannot be read: missing or unreadable, not
// a zip archive or not a workbook, a damaged part, or over a limit that keeps a hostile file
// from taking unbounded time or memory.
Workbook readXlsx(const std::string& utf8Path);
// The buffer is only read, and not kept.
Workbook readXlsxBuffer(const void* data, std::size_t size);
// As above, with the sheet and shared strings parts parsed in chunks of this many bytes where
// they can be: lets the tests and the fuzzer cut small parts.
Workbook readXlsxBuffer(const void* data, std::size_t size, std::size_t chunkBytes);

} // namespace sheets

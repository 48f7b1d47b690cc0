#pragma once

#include "platform/sheets/Workbook.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace sheets::xls {

// Reads a BIFF stream into the workbook model: a workbook stream of BIFF5 or BIFF8 (the
// globals, then a substream per sheet, of which only the active sheet's is read), or a bare
// worksheet stream as Excel 2-4 saved it, whose one sheet takes the name given.
// Throws ReadError when the stream is not a workbook, is encrypted, damaged or over a limit.
Workbook readBiffStream(std::span<const std::uint8_t> stream, std::u16string_view bareSheetName);

} // namespace sheets::xls

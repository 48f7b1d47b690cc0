#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The OLE compound file that holds the workbook stream of BIFF5 and BIFF8 workbooks.
namespace sheets::xls {

bool isCompoundFile(std::span<const std::uint8_t> file);

// The workbook stream: "Workbook" (BIFF8), or else "Book" (BIFF5). Throws ReadError when
// the compound file is damaged, holds an encrypted workbook, or holds no workbook at all.
std::vector<std::uint8_t> readWorkbookStream(std::span<const std::uint8_t> file);

} // namespace sheets::xls

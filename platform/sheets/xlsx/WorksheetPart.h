#pragma once

#include "platform/sheets/Workbook.h"
#include "platform/sheets/xlsx/StylesPart.h"
#include "platform/sheets/xlsx/ZipPackage.h"

#include <cstdint>
#include <string>

namespace sheets::xlsx {

struct WorksheetContext {
    const DateStyles& dateStyles;
    bool date1904 = false;
    // The shared strings come first in the pool; inline texts are appended after them.
    std::uint32_t sharedStringCount = 0;
};

// Reads the cells of a worksheet into sheet. The used range is made of the cells themselves:
// those with a value, and those without one that carry a format or a formula. The part's own
// <dimension> is not trusted.
void readWorksheet(const ZipPackage& package, const std::string& partName, const WorksheetContext& context,
                   StringPool& pool, Sheet& sheet);

} // namespace sheets::xlsx

#pragma once

#include "platform/sheets/Workbook.h"
#include "platform/sheets/xlsx/SharedStringsPart.h"
#include "platform/sheets/xlsx/PartChunks.h"
#include "platform/sheets/xlsx/StylesPart.h"
#include "platform/sheets/xlsx/ZipPackage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sheets::xlsx {

struct WorksheetContext {
    const DateStyles& dateStyles;
    bool date1904 = false;
    // The texts of the sheet's own cells go to the pool beside the shared strings.
    SharedStrings& sharedStrings;
};

// Reads the cells of a worksheet into sheet. The used range is made of the cells themselves:
// those with a value, and those without one that carry a format or a formula. The part's own
// <dimension> is not trusted. A cell that refers to a shared string beyond the table fails. Once
// it returns, the shared strings the cells use are resolved. A part of at least two chunks of
// chunkBytes is parsed in chunks on two threads where it can be cut safely, else as a whole.
// Returns how the part was read.
ChunkedReading readWorksheet(const ZipPackage& package, const std::string& partName, const WorksheetContext& context,
                   Sheet& sheet, std::size_t chunkBytes = kChunkBytes);

} // namespace sheets::xlsx

#pragma once

#include "platform/sheets/Workbook.h"
#include "platform/sheets/xlsx/ZipPackage.h"

#include <string>

namespace sheets::xlsx {

// Adds the shared strings to the pool in their order, so that a cell's index into the table is
// its index into the pool as long as the pool starts empty.
void readSharedStrings(const ZipPackage& package, const std::string& partName, StringPool& pool);

} // namespace sheets::xlsx

#pragma once

#include "platform/sheets/xlsx/ZipPackage.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sheets::xlsx {

struct SheetEntry {
    std::u16string name;
    std::string relationshipId;
};

struct WorkbookInfo {
    std::vector<SheetEntry> sheets; // in workbook order, hidden ones included
    std::size_t activeSheet = 0;    // checked against sheets
    bool date1904 = false;
};

// Reads the workbook part: its sheets, the active one and the date system.
WorkbookInfo readWorkbookPart(const ZipPackage& package, const std::string& partName);

} // namespace sheets::xlsx

#pragma once

#include "platform/sheets/xlsx/ZipPackage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sheets::xlsx {

// Which cell formats (the s attribute of a cell, an index into cellXfs) show numbers as dates.
class DateStyles {
public:
    DateStyles() = default;
    explicit DateStyles(std::vector<bool> isDate) : m_isDate(std::move(isDate)) {}
    // An index beyond the table is not a date.
    bool isDate(std::uint32_t style) const { return style < m_isDate.size() && m_isDate[style]; }

private:
    std::vector<bool> m_isDate;
};

DateStyles readStyles(const ZipPackage& package, const std::string& partName);

} // namespace sheets::xlsx

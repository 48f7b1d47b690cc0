#pragma once

#include "platform/sheets/xlsx/CellReference.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sheets::xlsx {

// Where the worksheet's handler puts what it reads of the cells: the sheet, or a batch of one
// chunk's cells to be put into the sheet later.
class CellSink {
public:
    virtual ~CellSink() = default;
    virtual void reserve(std::size_t cells) = 0;
    // Before each cell with a value: fails once the sheet holds as many cells as it may.
    virtual void checkRoom() = 0;
    virtual void markRowFormatted(std::uint32_t row) = 0;
    virtual void markUsed(CellPosition cell) = 0;
    virtual void setNumber(CellPosition cell, double value, bool isDate) = 0;
    virtual void setSharedString(CellPosition cell, std::uint32_t index) = 0;
    virtual void setCellText(CellPosition cell, std::string_view utf8) = 0;
    virtual void setBool(CellPosition cell, bool value) = 0;
    virtual void setError(CellPosition cell, std::uint8_t code) = 0;
};

} // namespace sheets::xlsx

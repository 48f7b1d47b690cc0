#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sheets::xlsx {

struct CellPosition {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
};

enum class ReferenceCheck { Valid, Malformed, OutsideSheet };

// "B12" -> row 12, column 2. Letters are taken in either case.
ReferenceCheck parseCellReference(std::string_view text, CellPosition& position);

// Row 12, column 2 -> "B12", for messages.
std::string cellName(CellPosition position);

} // namespace sheets::xlsx

/*
 * Converts between cell names and numeric positions, both counted from 1. Parsing takes a run of
 * letters and then a run of digits, and checks the form before the range.
 */
#include "platform/sheets/xlsx/CellReference.h"

#include "platform/sheets/Workbook.h"

namespace sheets::xlsx {

ReferenceCheck parseCellReference(std::string_view text, CellPosition& position)
{
    // Saturating at a value past the limit keeps overlong references from overflowing.
    constexpr std::uint32_t kPastLimit = kMaxRows + 1;
    std::size_t i = 0;
    std::uint32_t column = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        std::uint32_t letter;
        if (c >= 'A' && c <= 'Z')
            letter = static_cast<std::uint32_t>(c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            letter = static_cast<std::uint32_t>(c - 'a' + 1);
        else
            break;
        // Letters are digits from 1 to 26: "AB" gives 1, then 1 * 26 + 2 = 28.
        column = column >= kPastLimit ? kPastLimit : column * 26 + letter;
    }
    const std::size_t letters = i;
    std::uint32_t row = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return ReferenceCheck::Malformed;
        row = row >= kPastLimit ? kPastLimit : row * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // Catches missing letters and missing digits; an empty text has neither.
    if (letters == 0 || letters == text.size())
        return ReferenceCheck::Malformed;
    if (row == 0 || row > kMaxRows || column > kMaxColumns)
        return ReferenceCheck::OutsideSheet;
    // Written only for a valid reference, so otherwise the caller's value stays as it was.
    position = {row, column};
    return ReferenceCheck::Valid;
}

std::string cellName(CellPosition position)
{
    std::string letters;
    // No letter stands for zero, hence the 1 taken off each time: 28 gives 'B', then 27 / 26 = 1
    // gives 'A', so "AB".
    for (std::uint32_t column = position.column; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    return letters + std::to_string(position.row);
}

} // namespace sheets::xlsx

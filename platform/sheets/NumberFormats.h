#pragma once

#include <cstdint>
#include <string_view>

// Whether a number format shows its number as a date or a time of day, which makes the cell's
// value a date: the server answers such cells as dates, as a spreadsheet application does.
namespace sheets {

// The built-in ids a file uses without storing their codes: 14-22 and 45-47, and the East
// Asian ones 27-36 and 50-58 as the Japanese locale defines them.
bool isBuiltInDateFormat(std::uint32_t id);

// A code with a date or time token (y m d h s e g, AM/PM, A/P, or elapsed [h] [m] [s]) outside
// quoted text, other bracketed parts (colours, conditions, locales such as [$-411]), escaped
// characters and the characters after _ and *. Only the first section, the one for positive
// numbers, decides.
bool isDateFormatCode(std::u16string_view code);

} // namespace sheets

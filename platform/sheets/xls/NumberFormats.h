#pragma once

#include <cstdint>
#include <string_view>

// Whether a number format shows its number as a date or a time, which makes the cell's
// value a date: the server answers such cells as dates, as Excel does.
namespace sheets::xls {

// The date and time formats among the built-in ids of BIFF5 and BIFF8, the East Asian
// ones included; their codes are not stored in the file.
bool isBuiltInDateFormat(std::uint16_t id);

// A code with a date or time token (y m d h s e g, or [h] [m] [s]) outside quoted text,
// other bracketed parts and escaped characters.
bool isDateFormatCode(std::u16string_view code);

} // namespace sheets::xls

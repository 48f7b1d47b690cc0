#pragma once

#include <cstdint>
#include <string_view>

namespace sheets::xlsx {

// Whether a built-in number format (one a file uses by id alone) shows a date or a time of day:
// 14-22 and 45-47, and the East Asian ones 27-36 and 50-58 as the Japanese locale defines them.
bool isBuiltInDateFormat(std::uint32_t id);

// Whether a format code shows a date or time: it has a date or time token (y m d h s e g, AM/PM,
// A/P, or elapsed [h] [m] [s]) outside quoted text, brackets, escaped characters and the
// characters after _ and *. Only the first section, the one for positive numbers, is looked at.
bool isDateFormatCode(std::string_view code);

} // namespace sheets::xlsx

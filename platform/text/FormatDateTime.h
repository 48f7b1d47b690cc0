#pragma once

#include "platform/sysutils/DateTime.h"

#include <string>
#include <string_view>

namespace text {

// Formats with the platform's pattern letters: yyyy year, mm month (minutes right after an
// hour field), dd day, hh hour of the 24-hour clock, nn minutes, ss seconds, "/" the date
// separator and ":" the time separator ("/" and ":" here: this platform has no regional
// ones); every other character is copied.
std::string FormatDateTime(std::string_view pattern, const sysutils::DateTime& time);

} // namespace text

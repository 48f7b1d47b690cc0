#include "platform/text/FormatDateTime.h"

#include <cstdio>

namespace text {
namespace {

void appendNumber(std::string& out, int value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
    out += buffer;
}

} // namespace

std::string FormatDateTime(std::string_view pattern, const sysutils::DateTime& time)
{
    std::string out;
    bool afterHour = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const std::string_view rest = pattern.substr(i);
        if (rest.starts_with("yyyy")) {
            appendNumber(out, time.year, 4);
            i += 4;
            afterHour = false;
        } else if (rest.starts_with("mm")) {
            appendNumber(out, afterHour ? time.minute : time.month, 2);
            i += 2;
            afterHour = false;
        } else if (rest.starts_with("dd")) {
            appendNumber(out, time.day, 2);
            i += 2;
            afterHour = false;
        } else if (rest.starts_with("hh")) {
            appendNumber(out, time.hour, 2);
            i += 2;
            afterHour = true;
        } else if (rest.starts_with("nn")) {
            appendNumber(out, time.minute, 2);
            i += 2;
            afterHour = false;
        } else if (rest.starts_with("ss")) {
            appendNumber(out, time.second, 2);
            i += 2;
            afterHour = false;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

} // namespace text

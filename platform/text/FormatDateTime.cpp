/*
 * Walks the pattern once, replacing each run of field letters found in kFields with a zero-padded
 * number and copying everything else. The field table ties letters to DateTime members; the one
 * case it cannot settle, "mm", depends on the field before it.
 */
#include "platform/text/FormatDateTime.h"

#include <cstdio>

namespace text {
namespace {

struct Field {
    std::string_view letters; // as many digits as letters
    int sysutils::DateTime::*value;
};

constexpr Field kFields[] = {
    {"yyyy", &sysutils::DateTime::year}, {"mm", &sysutils::DateTime::month},  {"dd", &sysutils::DateTime::day},
    {"hh", &sysutils::DateTime::hour},   {"nn", &sysutils::DateTime::minute}, {"ss", &sysutils::DateTime::second},
};

} // namespace

std::string FormatDateTime(std::string_view pattern, const sysutils::DateTime& time)
{
    std::string out;
    bool afterHour = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const Field* field = nullptr;
        for (const Field& candidate : kFields)
            if (pattern.substr(i).starts_with(candidate.letters))
                field = &candidate;
        if (!field) {
            out += pattern[i++];
            continue;
        }
        // Copied characters leave afterHour alone, so in "hh:mm" the colon does not break the
        // link; another field does, so "hh:nn mm" ends with the month.
        const bool minutes = field->letters == "mm" && afterHour;
        char digits[16];
        // The width is a minimum: month 3 gives "03", and a longer number is not cut.
        std::snprintf(digits, sizeof digits, "%0*d", static_cast<int>(field->letters.size()),
                      minutes ? time.minute : time.*field->value);
        out += digits;
        afterHour = field->letters == "hh";
        i += field->letters.size();
    }
    return out;
}

} // namespace text

/*
 * Tells date and time formats from the rest, by id range for built-in formats and by a
 * left-to-right scan of the code for others. The scan steps over literal text and brackets, so
 * that only letters acting as format tokens count. It stops at the first date token, at a
 * semicolon or at an unclosed quote or bracket, and keeps no state between calls.
 */
#include "platform/sheets/xlsx/NumberFormats.h"

namespace sheets::xlsx {

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text is folded to lower case, so prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

// [h], [mm], [ss] and the like: elapsed time. Other brackets hold colours, conditions and locales.
bool isElapsedTime(std::string_view bracketed)
{
    if (bracketed.empty())
        return false;
    const char unit = lower(bracketed[0]);
    if (unit != 'h' && unit != 'm' && unit != 's')
        return false;
    // Every letter must repeat the first: "hh" passes, while "Magenta" starts with m but fails at
    // its a.
    for (char c : bracketed) {
        if (lower(c) != unit)
            return false;
    }
    return true;
}

} // namespace

bool isBuiltInDateFormat(std::uint32_t id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool isDateFormatCode(std::string_view code)
{
    for (std::size_t i = 0; i < code.size(); ++i) {
        const std::string_view rest = code.substr(i);
        switch (lower(code[i])) {
        case ';': return false;
        case '"': {
            const auto close = code.find('"', i + 1);
            if (close == std::string_view::npos)
                return false;
            i = close;
            break;
        }
        case '[': {
            const auto close = code.find(']', i + 1);
            if (close == std::string_view::npos)
                return false;
            if (isElapsedTime(code.substr(i + 1, close - i - 1)))
                return true;
            i = close;
            break;
        }
        case '\\':
        case '_':
        // Skips the character after the mark too, so the d in "0\d" is not taken for a day.
        case '*': ++i; break;
        case 'e':
            // 0.00E+00 is scientific notation; a lone e is the era year.
            if (i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-'))
                break;
            return true;
        case 'g':
            if (startsWithNoCase(rest, "general")) {
                // Six letters here and the seventh by the loop's own step; otherwise the e of
                // "General" would count as a year.
                i += 6;
                break;
            }
            return true;
        case 'a':
            if (startsWithNoCase(rest, "am/pm") || startsWithNoCase(rest, "a/p"))
                return true;
            break;
        case 'y':
        case 'm':
        case 'd':
        case 'h':
        case 's': return true;
        default: break;
        }
    }
    return false;
}

} // namespace sheets::xlsx

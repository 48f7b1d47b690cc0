/*
 * Decides whether a number format means a date, from its built-in id or by scanning its code. The
 * scan goes left to right, steps over literal and bracketed parts, and stops at the first date or
 * time token or at the end of the first section.
 */
#include "platform/sheets/NumberFormats.h"

namespace sheets {
namespace {

char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// The prefix must be given in lower case, since only the text is folded.
bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != prefix[i])
            return false;
    return true;
}

// [h], [mm], [ss]: elapsed time.
bool isElapsedTime(std::u16string_view inside)
{
    if (inside.empty())
        return false;
    const char16_t unit = lower(inside[0]);
    if (unit != u'h' && unit != u'm' && unit != u's')
        return false;
    // One unit letter must fill the brackets: "hh" passes, "hm" and "red" do not.
    for (char16_t c : inside)
        if (lower(c) != unit)
            return false;
    return true;
}

} // namespace

bool isBuiltInDateFormat(std::uint32_t id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool isDateFormatCode(std::u16string_view code)
{
    for (std::size_t i = 0; i < code.size(); ++i) {
        const std::u16string_view rest = code.substr(i);
        switch (lower(code[i])) {
        case u';': return false;
        case u'"': {
            const std::size_t close = code.find(u'"', i + 1);
            if (close == std::u16string_view::npos)
                return false;
            // Lands on the closing quote; the loop's own increment then steps past it. The bracket
            // case works the same way.
            i = close;
            break;
        }
        case u'[': {
            const std::size_t close = code.find(u']', i + 1);
            if (close == std::u16string_view::npos)
                return false;
            if (isElapsedTime(code.substr(i + 1, close - i - 1)))
                return true;
            i = close;
            break;
        }
        case u'\\': // an escaped character
        case u'_':  // a space as wide as the next character
        case u'*':  // the next character repeated to fill the cell
            // Skips the character that follows, so the d in "\d0" is not taken for a day.
            ++i;
            break;
        // In "0.00E+00" the E is followed by a plus sign, so the scan goes on and finds no date.
        case u'e':
            // E+ and E- are the exponent of scientific notation; a lone e is the era year.
            if (i + 1 < code.size() && (code[i + 1] == u'+' || code[i + 1] == u'-'))
                break;
            return true;
        case u'g':
            if (startsWithNoCase(rest, u"general")) {
                // Six here plus the loop's increment pass the seven letters of "general";
                // otherwise its first e would count as an era year.
                i += 6;
                break;
            }
            return true;
        case u'a':
            // A lone a is no token, so only the full markers count.
            if (startsWithNoCase(rest, u"am/pm") || startsWithNoCase(rest, u"a/p"))
                return true;
            break;
        case u'y':
        case u'm':
        case u'd':
        case u'h':
        case u's': return true;
        default: break;
        }
    }
    return false;
}

} // namespace sheets

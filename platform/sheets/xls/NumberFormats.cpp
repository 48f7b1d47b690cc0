#include "platform/sheets/xls/NumberFormats.h"

namespace sheets::xls {

namespace {

char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

// [h], [mm], [ss]: elapsed time. Every other bracketed part (colours, conditions,
// locales such as [$-411], [DBNum1]) says nothing about dates.
bool isElapsedTime(std::u16string_view inside)
{
    if (inside.empty())
        return false;
    const char16_t unit = lower(inside[0]);
    if (unit != u'h' && unit != u'm' && unit != u's')
        return false;
    for (char16_t c : inside) {
        if (lower(c) != unit)
            return false;
    }
    return true;
}

} // namespace

bool isBuiltInDateFormat(std::uint16_t id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool isDateFormatCode(std::u16string_view code)
{
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char16_t c = lower(code[i]);
        switch (c) {
        case u'"': {
            const std::size_t close = code.find(u'"', i + 1);
            i = close == std::u16string_view::npos ? code.size() : close;
            break;
        }
        case u'\\': // an escaped character
        case u'_':  // a space as wide as the next character
        case u'*':  // the next character repeated to fill the cell
            ++i;
            break;
        case u'[': {
            const std::size_t close = code.find(u']', i + 1);
            if (close == std::u16string_view::npos)
                return false;
            if (isElapsedTime(code.substr(i + 1, close - i - 1)))
                return true;
            i = close;
            break;
        }
        case u'g':
            if (startsWithNoCase(code.substr(i), u"general")) {
                i += 6;
                break;
            }
            return true;
        case u'e':
            // E+ and E- are the exponent of scientific notation; a lone e is the era year.
            if (i + 1 < code.size() && (code[i + 1] == u'+' || code[i + 1] == u'-'))
                break;
            return true;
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

} // namespace sheets::xls

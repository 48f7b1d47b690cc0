#pragma once

#include <string>
#include <string_view>

// UTF-8 for the C library and file names; UTF-16 for everything the platform shows.
namespace text {

std::string toUtf8(std::u16string_view utf16);
// Invalid UTF-8 becomes U+FFFD.
std::u16string fromUtf8(std::string_view utf8);

// Appends a code point as one UTF-16 unit, or as a surrogate pair above U+FFFF.
inline void appendCodePoint(std::u16string& out, char32_t c)
{
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

} // namespace text

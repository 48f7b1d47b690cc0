#pragma once

#include <string>
#include <string_view>

// UTF-8 for the C library and file names; UTF-16 for everything the platform shows.
namespace text {

std::string toUtf8(std::u16string_view utf16);
// Invalid UTF-8 becomes U+FFFD.
std::u16string fromUtf8(std::string_view utf8);

} // namespace text

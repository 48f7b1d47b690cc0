#pragma once

#include <string>
#include <string_view>

// The program's own texts are narrow strings in code page 932 (Shift_JIS as Windows
// extends it); controls, cells and workbooks hold UTF-16. These convert between them.
namespace text {

// A character that CP932 lacks becomes "?", as the code page's default character.
std::string toAnsi(std::u16string_view utf16);

// An invalid byte becomes U+30FB, the code page's default for decoding.
std::u16string fromAnsi(std::string_view ansi);

} // namespace text

#pragma once

#include <string_view>

// The ReadErrors of the binary workbook reader, worded in one place.
namespace sheets::xls {

[[noreturn]] void throwDamaged(std::string_view what);
[[noreturn]] void throwPasswordProtected();
[[noreturn]] void throwNotWorkbook(std::string_view why);

} // namespace sheets::xls

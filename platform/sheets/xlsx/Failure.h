#pragma once

#include "platform/sheets/ReadError.h"

#include <string_view>

namespace sheets::xlsx {

// Throws ReadError with a message written in UTF-8.
[[noreturn]] void fail(std::string_view utf8Message);
[[noreturn]] void fail(ReadFailure kind, std::string_view utf8Message);

} // namespace sheets::xlsx

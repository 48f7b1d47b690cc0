#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sheets::crypto {

// The password Excel encrypts a workbook with when the user gave none: such a workbook opens
// without a question, and it is the only password ever tried here.
inline constexpr std::u16string_view kDefaultPassword = u"VelvetSweatshop";

// The password as the key derivations hash it: UTF-16LE, no terminator.
std::vector<std::uint8_t> utf16le(std::u16string_view text);

} // namespace sheets::crypto

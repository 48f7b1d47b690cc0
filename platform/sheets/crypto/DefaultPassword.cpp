/*
 * Splits each UTF-16 unit into two bytes, low byte first on any machine: 0x0056 becomes 56 00.
 */
#include "platform/sheets/crypto/DefaultPassword.h"

namespace sheets::crypto {

std::vector<std::uint8_t> utf16le(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * text.size());
    for (const char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

} // namespace sheets::crypto

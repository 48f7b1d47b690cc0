#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// XOR obfuscation (method 1) of the binary workbook format: a 16-bit verifier of the password
// and a 16-byte array, derived from it, that the data is XORed with.
namespace sheets::crypto {

std::uint16_t xorPasswordVerifier(std::u16string_view password);
std::uint16_t xorKey(std::u16string_view password);
// Passwords have 1 to 15 characters.
std::array<std::uint8_t, 16> xorArray(std::u16string_view password);

} // namespace sheets::crypto

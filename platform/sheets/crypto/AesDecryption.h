#pragma once

#include "platform/sheets/crypto/Digest.h"

#include <optional>

namespace sheets::crypto {

inline constexpr std::size_t kAesBlockBytes = 16;

// AES decryption in place with a 16-, 24- or 32-byte key: ECB without an IV, else CBC from the IV
// (at least kAesBlockBytes long). A length that is not a whole number of blocks leaves the tail as it is.
// Returns false for a key of another size or a short IV.
bool aesDecrypt(ByteView key, std::span<std::uint8_t> data, std::optional<ByteView> iv = std::nullopt);

} // namespace sheets::crypto

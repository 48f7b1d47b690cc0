#pragma once

#include "platform/sheets/crypto/Digest.h"

#include <optional>
#include <string_view>

namespace sheets::crypto {

// The most hash rounds the format allows an agile password key derivation; a file that asks for
// more is refused before any is done.
inline constexpr std::uint32_t kMaxSpinCount = 10'000'000;

// Agile encryption (an XML description: AES in CBC mode over 4096-byte segments, the key from
// the password through a named hash spun spinCount times).
struct AgilePackageKey {
    Bytes key;
    Bytes salt; // of the package's key data: with a segment's number, it makes that segment's IV
    const nettle_hash* hash;
    std::size_t blockSize;
};

// The package key, when the password is the one the description's verifier was made with.
// description is the stream after its version and reserved field.
std::optional<AgilePackageKey> agileEncryptionKey(ByteView description, std::u16string_view password);

// Decrypts the package bytes (after the size field) in place, segment by segment.
void agileDecrypt(const AgilePackageKey& key, std::span<std::uint8_t> data);

} // namespace sheets::crypto

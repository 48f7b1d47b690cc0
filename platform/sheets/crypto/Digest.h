#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

struct nettle_hash;

namespace sheets::crypto {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The digest of the pieces, one after another.
Bytes digest(const nettle_hash& hash, std::initializer_list<ByteView> pieces);

// The password hash of the encrypted packages: the hash of the salt and the password, then
// spinCount times the hash of the round's number (32-bit little-endian) and the hash before.
Bytes spunHash(const nettle_hash& hash, ByteView salt, ByteView password, std::uint32_t spinCount);

// A 32-bit little-endian number, as the key derivations append block numbers and counters.
std::array<std::uint8_t, 4> littleEndian32(std::uint32_t value);

// The hash an encryption descriptor names ("SHA1", "SHA512"...), or null for one not supported.
const nettle_hash* hashByName(std::string_view name);

} // namespace sheets::crypto

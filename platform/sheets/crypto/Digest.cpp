/*
 * Wraps nettle's hash descriptions so that the key derivations can work with a hash chosen at run
 * time. hashByName maps a name to a description, and digest and spunHash size their contexts and
 * results from it.
 */
#include "platform/sheets/crypto/Digest.h"

#include <nettle/nettle-meta.h>

#include <algorithm>
#include <array>
#include <memory>

namespace sheets::crypto {

Bytes digest(const nettle_hash& hash, std::initializer_list<ByteView> pieces)
{
    const auto context = std::make_unique<std::uint8_t[]>(hash.context_size);
    hash.init(context.get());
    for (const ByteView piece : pieces)
        hash.update(context.get(), piece.size(), piece.data());
    Bytes out(hash.digest_size);
    hash.digest(context.get(), out.size(), out.data());
    return out;
}

Bytes spunHash(const nettle_hash& hash, ByteView salt, ByteView password, std::uint32_t spinCount)
{
    // Up to ten million rounds: one context and one buffer serve them all.
    const auto context = std::make_unique<std::uint8_t[]>(hash.context_size);
    // The first 4 bytes hold the round's number and the rest the previous digest, so for SHA-1 the
    // buffer is 24 bytes.
    Bytes round(4 + hash.digest_size);
    hash.init(context.get());
    hash.update(context.get(), salt.size(), salt.data());
    hash.update(context.get(), password.size(), password.data());
    hash.digest(context.get(), hash.digest_size, round.data() + 4);
    for (std::uint32_t i = 0; i < spinCount; ++i) {
        const std::array<std::uint8_t, 4> counter = littleEndian32(i);
        std::copy(counter.begin(), counter.end(), round.begin());
        hash.init(context.get());
        hash.update(context.get(), round.size(), round.data());
        // The new digest overwrites the old one in place, which works because update has already
        // consumed the buffer. The next round then changes only the counter.
        hash.digest(context.get(), hash.digest_size, round.data() + 4);
    }
    return Bytes(round.begin() + 4, round.end());
}

std::array<std::uint8_t, 4> littleEndian32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

const nettle_hash* hashByName(std::string_view name)
{
    // The match is exact and case-sensitive. The returned pointer refers to nettle's static data,
    // so nobody frees it.
    if (name == "SHA1" || name == "SHA-1")
        return &nettle_sha1;
    if (name == "SHA256")
        return &nettle_sha256;
    if (name == "SHA384")
        return &nettle_sha384;
    if (name == "SHA512")
        return &nettle_sha512;
    if (name == "MD5")
        return &nettle_md5;
    return nullptr;
}

} // namespace sheets::crypto

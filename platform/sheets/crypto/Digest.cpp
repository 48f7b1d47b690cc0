#include "platform/sheets/crypto/Digest.h"

#include <nettle/nettle-meta.h>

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

std::array<std::uint8_t, 4> littleEndian32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

const nettle_hash* hashByName(std::string_view name)
{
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

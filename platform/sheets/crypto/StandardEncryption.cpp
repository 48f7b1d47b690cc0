/*
 * Checks a password against the header and verifier of an encryption description and, when it
 * fits, hands back the AES key. Salt and password are spun into a hash, the hash is stretched into
 * a key, and the key is tried on the verifier. Truncated input throws, while an unsupported scheme
 * and a wrong password both give an empty result, so a caller cannot tell those two apart.
 */
#include "platform/sheets/crypto/StandardEncryption.h"

#include "platform/sheets/crypto/AesDecryption.h"
#include "platform/sheets/crypto/DefaultPassword.h"
#include "platform/sheets/xls/XlsErrors.h"

#include <nettle/nettle-meta.h>

#include <algorithm>

namespace sheets::crypto {

namespace {

constexpr std::uint32_t kSpinCount = 50'000;
constexpr std::uint32_t kAesFlag = 0x20;
constexpr std::uint32_t kAlgorithmAes128 = 0x660E, kAlgorithmAes192 = 0x660F, kAlgorithmAes256 = 0x6610;
constexpr std::uint32_t kHashSha1 = 0x8004;

std::uint32_t readU32(ByteView bytes, std::size_t at)
{
    // The size test comes first because size() - 4 would wrap around for a shorter view.
    if (bytes.size() < 4 || at > bytes.size() - 4)
        xls::throwDamaged("its encryption info is cut short");
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

ByteView slice(ByteView bytes, std::size_t at, std::size_t count)
{
    // Comparing count with what is left after at avoids the sum at + count, which could overflow
    // with a size read from the stream.
    if (at > bytes.size() || count > bytes.size() - at)
        xls::throwDamaged("its encryption info is cut short");
    return bytes.subspan(at, count);
}

// CryptoAPI's key derivation from the spun hash: SHA-1 of it XORed into 64 bytes of 0x36, then
// of it XORed into 64 bytes of 0x5C, as many bytes of the two as the key needs.
Bytes deriveKey(const Bytes& hash, std::size_t keyBytes)
{
    Bytes key;
    for (const std::uint8_t fill : {std::uint8_t{0x36}, std::uint8_t{0x5C}}) {
        Bytes buffer(64, fill);
        for (std::size_t i = 0; i < hash.size(); ++i)
            buffer[i] ^= hash[i];
        const Bytes part = digest(nettle_sha1, {buffer});
        key.insert(key.end(), part.begin(), part.end());
    }
    // Two SHA-1 digests give 40 bytes, enough for the longest key: 16 bytes come from the first
    // alone, 32 are its 20 plus 12 of the second.
    key.resize(keyBytes);
    return key;
}

} // namespace

std::optional<Bytes> standardEncryptionKey(ByteView description, std::u16string_view password)
{
    // Flags, the header's size, the header, then the verifier.
    const std::uint32_t headerSize = readU32(description, 4);
    const ByteView header = slice(description, 8, headerSize);
    const std::uint32_t headerFlags = readU32(header, 0);
    std::uint32_t algorithm = readU32(header, 8);
    const std::uint32_t hashAlgorithm = readU32(header, 12);
    const std::uint32_t keyBits = readU32(header, 16);
    // An unnamed algorithm with the AES flag set passes as AES-128, but the key's length still
    // comes from keyBits.
    if (algorithm == 0 && (headerFlags & kAesFlag))
        algorithm = kAlgorithmAes128;
    const bool aes = algorithm == kAlgorithmAes128 || algorithm == kAlgorithmAes192 || algorithm == kAlgorithmAes256;
    if (!aes || (hashAlgorithm != 0 && hashAlgorithm != kHashSha1) || (keyBits != 128 && keyBits != 192 && keyBits != 256))
        return std::nullopt;

    // slice has already shown that the header ends inside description, so this subspan stays in
    // range.
    const ByteView verifier = description.subspan(8 + headerSize);
    const std::uint32_t saltSize = readU32(verifier, 0);
    const ByteView salt = slice(verifier, 4, saltSize);
    const ByteView verifierBytes = slice(verifier, 4 + saltSize, 16);
    // Copied because the decryption below works in place.
    Bytes encryptedVerifier(verifierBytes.begin(), verifierBytes.end());
    const std::uint32_t verifierHashSize = readU32(verifier, 20 + saltSize);
    // The 20-byte SHA-1 is stored as 32 bytes, since AES works in whole 16-byte blocks; the
    // comparison below reads only the first 20.
    const ByteView hashBytes = slice(verifier, 24 + saltSize, 32);
    Bytes encryptedVerifierHash(hashBytes.begin(), hashBytes.end());

    const Bytes hash = digest(nettle_sha1, {spunHash(nettle_sha1, salt, utf16le(password), kSpinCount), littleEndian32(0)});
    Bytes key = deriveKey(hash, keyBits / 8);

    aesDecrypt(key, encryptedVerifier);
    aesDecrypt(key, encryptedVerifierHash);
    const Bytes expected = digest(nettle_sha1, {encryptedVerifier});
    if (verifierHashSize != expected.size() ||
        !std::equal(expected.begin(), expected.end(), encryptedVerifierHash.begin()))
        return std::nullopt;
    return key;
}

} // namespace sheets::crypto

/*
 * Derives RC4 keys by block number in two ways and decrypts streams whose key changes at each
 * block boundary. Both derivations return a function that Rc4StreamCipher calls when it enters a
 * block. verifierMatches runs such a cipher over the stored verifier to test a password.
 */
#include "platform/sheets/crypto/Rc4Encryption.h"

#include "platform/sheets/crypto/DefaultPassword.h"

#include <nettle/nettle-meta.h>

#include <algorithm>
#include <array>

namespace sheets::crypto {

BlockKeys rc4BlockKeys(std::u16string_view password, ByteView salt)
{
    const Bytes passwordHash = digest(nettle_md5, {utf16le(password)});
    Bytes intermediate;
    // Sixteen rounds of 5 hash bytes and the salt: with a 16-byte salt, 16 times 21 makes 336
    // bytes to hash.
    for (int i = 0; i < 16; ++i) {
        intermediate.insert(intermediate.end(), passwordHash.begin(), passwordHash.begin() + 5);
        intermediate.insert(intermediate.end(), salt.begin(), salt.end());
    }
    Bytes truncated = digest(nettle_md5, {intermediate});
    truncated.resize(5);
    // The lambda owns a copy of the 5 bytes, so it can outlive this call.
    return [truncated](std::uint32_t block) { return digest(nettle_md5, {truncated, littleEndian32(block)}); };
}

BlockKeys rc4CryptoApiBlockKeys(std::u16string_view password, ByteView salt, std::uint32_t keyBits)
{
    const Bytes baseHash = digest(nettle_sha1, {salt, utf16le(password)});
    return [baseHash, keyBits](std::uint32_t block) {
        Bytes key = digest(nettle_sha1, {baseHash, littleEndian32(block)});
        key.resize(keyBits / 8);
        // A 40-bit key is 5 digest bytes followed by 11 zeros. The zeros matter, because RC4 sets
        // up a different state for a 16-byte key than for a 5-byte one.
        if (keyBits == 40)
            key.resize(16, 0);
        return key;
    };
}

bool verifierMatches(const BlockKeys& keys, const nettle_hash& hash, ByteView encryptedVerifier,
                     ByteView encryptedVerifierHash)
{
    Bytes verifier(encryptedVerifier.begin(), encryptedVerifier.end());
    Bytes verifierHash(encryptedVerifierHash.begin(), encryptedVerifierHash.end());
    // The block spans both values, so the hash is decrypted with the keystream that follows the
    // verifier's, with no new key between them.
    Rc4StreamCipher cipher(keys, verifier.size() + verifierHash.size());
    cipher.apply(verifier, 0);
    cipher.apply(verifierHash, verifier.size());
    const Bytes expected = digest(hash, {verifier});
    return verifierHash.size() >= expected.size() && std::equal(expected.begin(), expected.end(), verifierHash.begin());
}

Rc4StreamCipher::Rc4StreamCipher(BlockKeys keys, std::size_t blockSize) : m_keys(std::move(keys)), m_blockSize(blockSize)
{
}

void Rc4StreamCipher::skipTo(std::size_t streamOffset)
{
    const auto block = static_cast<std::uint32_t>(streamOffset / m_blockSize);
    if (!m_started || block != m_block) {
        const Bytes key = m_keys(block);
        arcfour_set_key(&m_context, key.size(), key.data());
        m_block = block;
        m_position = std::size_t{block} * m_blockSize;
        m_started = true;
    }
    std::array<std::uint8_t, 256> discarded{};
    // RC4 can only run forward, so bytes before the offset are used up by encrypting scratch data.
    // With 1024-byte blocks, offset 2500 sets key 2 at 2048 and discards 256, then 196 bytes.
    // Within a block, offsets must therefore not go down.
    while (m_position < streamOffset) {
        const std::size_t n = std::min(discarded.size(), streamOffset - m_position);
        arcfour_crypt(&m_context, n, discarded.data(), discarded.data());
        m_position += n;
    }
}

void Rc4StreamCipher::apply(std::span<std::uint8_t> bytes, std::size_t streamOffset)
{
    while (!bytes.empty()) {
        skipTo(streamOffset);
        const std::size_t blockEnd = (std::size_t{m_block} + 1) * m_blockSize;
        // Stops at the block's end so the next pass picks up the next key: 100 bytes at offset
        // 1000 split into 24 and 76 with 1024-byte blocks.
        const std::size_t n = std::min(bytes.size(), blockEnd - streamOffset);
        arcfour_crypt(&m_context, n, bytes.data(), bytes.data());
        m_position += n;
        streamOffset += n;
        bytes = bytes.subspan(n);
    }
}

} // namespace sheets::crypto

#pragma once

#include "platform/sheets/crypto/Digest.h"

#include <nettle/arcfour.h>

#include <cstddef>
#include <functional>
#include <string_view>

// The RC4 encryption of the binary formats: the stream is cut into blocks, each with a key of its
// own derived from the password, and the key stream starts afresh at each block.
namespace sheets::crypto {

using BlockKeys = std::function<Bytes(std::uint32_t block)>;

// Office binary document RC4 encryption: MD5 of the password, then of it with the salt.
BlockKeys rc4BlockKeys(std::u16string_view password, ByteView salt);
// RC4 CryptoAPI encryption: SHA-1 of the salt and the password; a key of keyBits bits (40 to
// 128), a 40-bit key padded with zeros to 128 bits.
BlockKeys rc4CryptoApiBlockKeys(std::u16string_view password, ByteView salt, std::uint32_t keyBits);

// Whether the keys are the ones the file was encrypted with: block 0's key stream decrypts the
// verifier and then its hash, and the verifier must hash to that.
bool verifierMatches(const BlockKeys& keys, const nettle_hash& hash, ByteView encryptedVerifier,
                     ByteView encryptedVerifierHash);

class Rc4StreamCipher {
public:
    Rc4StreamCipher(BlockKeys keys, std::size_t blockSize);

    // XORs the key stream at the bytes' place in the stream into them (which decrypts as it
    // encrypts). Each call's place lies at or after the end of the one before.
    void apply(std::span<std::uint8_t> bytes, std::size_t streamOffset);

private:
    void skipTo(std::size_t streamOffset);

    BlockKeys m_keys;
    std::size_t m_blockSize;
    arcfour_ctx m_context{};
    std::uint32_t m_block = 0;
    std::size_t m_position = 0; // of the next key stream byte in the stream
    bool m_started = false;
};

} // namespace sheets::crypto

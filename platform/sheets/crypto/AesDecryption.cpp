/*
 * Picks the nettle cipher from the key's length and decrypts whole blocks in place, chained when
 * an IV is given and each block by itself otherwise.
 */
#include "platform/sheets/crypto/AesDecryption.h"

#include <nettle/cbc.h>
#include <nettle/nettle-meta.h>

#include <algorithm>
#include <memory>

namespace sheets::crypto {

bool aesDecrypt(ByteView key, std::span<std::uint8_t> data, std::optional<ByteView> iv)
{
    const nettle_cipher* cipher = key.size() == 16 ? &nettle_aes128
                                  : key.size() == 24 ? &nettle_aes192
                                  : key.size() == 32 ? &nettle_aes256
                                                     : nullptr;
    if (!cipher || (iv && iv->size() < kAesBlockBytes))
        return false;
    const auto context = std::make_unique<std::uint8_t[]>(cipher->context_size);
    cipher->set_decrypt_key(context.get(), key.data());
    // Nettle takes whole blocks only: of 50 bytes, 48 are decrypted.
    const std::size_t length = data.size() - data.size() % kAesBlockBytes;
    if (iv) {
        std::uint8_t chain[kAesBlockBytes];
        // cbc_decrypt overwrites its IV with the last ciphertext block, so it gets a copy and the
        // caller's bytes stay unchanged.
        std::copy_n(iv->begin(), kAesBlockBytes, chain);
        cbc_decrypt(context.get(), cipher->decrypt, kAesBlockBytes, chain, length, data.data(), data.data());
    } else {
        cipher->decrypt(context.get(), length, data.data(), data.data());
    }
    return true;
}

} // namespace sheets::crypto

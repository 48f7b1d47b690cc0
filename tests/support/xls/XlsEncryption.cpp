/*
 * Produces the FILEPASS data for three encryption methods and encrypts the records of a finished
 * stream in place. The RC4 methods take their keys from the password and one fixed salt, which
 * FILEPASS also stores so that a reader can derive the same keys. FILEPASS must therefore be built
 * from the same XlsEncryption that is later given to encryptRecords. Record headers stay readable,
 * so a reader can walk the stream without the password.
 */
#include "tests/support/xls/XlsEncryption.h"

#include "platform/sheets/crypto/Rc4Encryption.h"
#include "platform/sheets/crypto/XorObfuscation.h"

#include <nettle/nettle-meta.h>

#include <algorithm>
#include <array>
#include <optional>

namespace testing_support::xls {

namespace {

namespace crypto = sheets::crypto;

// The RC4 key changes after this many bytes of the stream, headers and readable bytes counted too.
constexpr std::size_t kRc4BlockBytes = 1024;
constexpr std::uint8_t kSalt[16] = {0x5A, 0x11, 0xC3, 0x7E, 0x02, 0x9D, 0x44, 0xB8,
                                    0x6F, 0x21, 0xE0, 0x13, 0x88, 0x3C, 0xA7, 0x59};
constexpr std::uint8_t kVerifier[16] = {'o', 'r', 'v', 'a', 'n', 'e', '-', 'f', 'i', 'x', 't', 'u', 'r', 'e', '-', '1'};

// Little-endian: the bytes 09 08 give 0x0809. Both bytes must lie within the stream.
std::uint16_t readU16(const std::vector<std::uint8_t>& stream, std::size_t at)
{
    return static_cast<std::uint16_t>(stream[at] | stream[at + 1] << 8);
}

// The bytes of a record that stay readable: whole records that a reader needs before it can
// decrypt, and the stream position of each sheet.
std::size_t plainBytes(std::uint16_t id, std::size_t size)
{
    switch (id) {
    case 0x0809: // BOF
    case 0x002F: // FILEPASS
    case 0x00E1: // INTERFACEHDR
    case 0x0138: // RRDHEAD
    case 0x0194: // USREXCL
    case 0x0195: // FILELOCK
    case 0x0196: return size; // RRDINFO
    case 0x0085: return 4;    // BOUNDSHEET
    default: return 0;
    }
}

// Only for the two RC4 methods: any method other than Rc4 gets the CryptoAPI keys. The 128 bits
// must agree with the key size in the FILEPASS header.
crypto::BlockKeys blockKeys(const XlsEncryption& encryption)
{
    return encryption.method == XlsEncryptionMethod::Rc4
               ? crypto::rc4BlockKeys(encryption.password, kSalt)
               : crypto::rc4CryptoApiBlockKeys(encryption.password, kSalt, 128);
}

// The verifier and its hash, encrypted with block 0's key.
Bytes encryptedVerifier(const XlsEncryption& encryption, const nettle_hash& hash)
{
    std::vector<std::uint8_t> bytes(std::begin(kVerifier), std::end(kVerifier));
    const crypto::Bytes digest = crypto::digest(hash, {bytes});
    bytes.insert(bytes.end(), digest.begin(), digest.end());
    // With the whole length as block size, verifier and hash are encrypted in one run from
    // position 0. A reader decrypts both and hashes the verifier to test the password.
    crypto::Rc4StreamCipher(blockKeys(encryption), bytes.size()).apply(bytes, 0);
    return Bytes().raw(bytes);
}

} // namespace

Bytes filePassData(const XlsEncryption& encryption)
{
    Bytes data;
    switch (encryption.method) {
    case XlsEncryptionMethod::Xor:
        return data.u16(0).u16(crypto::xorKey(encryption.password)).u16(crypto::xorPasswordVerifier(encryption.password));
    case XlsEncryptionMethod::Rc4:
        return data.u16(1).u16(1).u16(1).raw(kSalt).raw(encryptedVerifier(encryption, nettle_md5).data());
    case XlsEncryptionMethod::Rc4CryptoApi: {
        Bytes header;
        header.u32(0x04).u32(0).u32(0x6801).u32(0x8004).u32(128).u32(0x01).u32(0).u32(0);
        for (const char16_t c : std::u16string_view(u"Microsoft Enhanced Cryptographic Provider v1.0"))
            header.u16(c);
        header.u16(0);
        const Bytes verifier = encryptedVerifier(encryption, nettle_sha1);
        // Only a view, so the verifier has to stay a named variable until its bytes are copied
        // below.
        const std::span<const std::uint8_t> bytes = verifier.data();
        data.u16(1).u16(4).u16(2).u32(0x04).u32(static_cast<std::uint32_t>(header.data().size())).raw(header.data());
        // The 16 verifier bytes and the 20 of their SHA-1 hash were encrypted together but are
        // stored with the hash's length between them.
        return data.u32(16).raw(kSalt).raw(bytes.first(16)).u32(20).raw(bytes.subspan(16));
    }
    }
    return data;
}

void encryptRecords(std::vector<std::uint8_t>& stream, std::size_t filePassOffset, const XlsEncryption& encryption)
{
    std::optional<crypto::Rc4StreamCipher> rc4;
    if (encryption.method != XlsEncryptionMethod::Xor)
        rc4.emplace(blockKeys(encryption), kRc4BlockBytes);
    const std::array<std::uint8_t, 16> xorArray = crypto::xorArray(encryption.password);
    // Starts at FILEPASS itself, which plainBytes leaves whole. Since sizes are never encrypted,
    // the next header can be found after this record has been changed.
    for (std::size_t at = filePassOffset; at + 4 <= stream.size();) {
        const std::uint16_t id = readU16(stream, at);
        const std::size_t size = readU16(stream, at + 2);
        const std::size_t data = at + 4;
        at = data + size;
        // Keeps the readable part within a record shorter than the 4 bytes BOUNDSHEET asks for.
        const std::size_t plain = std::min(size, plainBytes(id, size));
        const std::span<std::uint8_t> bytes = std::span(stream).subspan(data + plain, size - plain);
        if (rc4) {
            // The cipher is given the position in the stream, not in the record, so skipped bytes
            // use up key stream too.
            rc4->apply(bytes, data + plain);
            continue;
        }
        // Each byte rotated left by 5 bits, then XORed with the array from where the record ends.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::uint8_t byte = bytes[i];
            // The cast drops the bits shifted above the byte, so 0x21 rotates to 0x24. The index
            // adds the full record size, readable bytes included: with data at 200, 4 readable
            // bytes and size 10, the first byte uses (200 + 4 + 0 + 10) % 16 = 6.
            bytes[i] = static_cast<std::uint8_t>((byte << 5 | byte >> 3) ^ xorArray[(data + plain + i + size) % 16]);
        }
    }
}

} // namespace testing_support::xls

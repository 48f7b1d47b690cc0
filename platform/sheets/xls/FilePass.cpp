#include "platform/sheets/xls/FilePass.h"

#include "platform/sheets/crypto/DefaultPassword.h"
#include "platform/sheets/crypto/Rc4Encryption.h"
#include "platform/sheets/crypto/XorObfuscation.h"
#include "platform/sheets/xls/XlsErrors.h"

#include <nettle/nettle-meta.h>

#include <algorithm>

namespace sheets::xls {

namespace {

using crypto::kDefaultPassword;

// Excel's RC4 starts a new key every 1024 bytes of the workbook stream.
constexpr std::size_t kRc4BlockBytes = 1024;

namespace id {
constexpr std::uint16_t InterfaceHdr = 0x00E1, RrdHead = 0x0138, UsrExcl = 0x0194, FileLock = 0x0195,
                        RrdInfo = 0x0196;
}

// How many of a record's first bytes stay unencrypted.
std::size_t plainBytes(std::uint16_t recordId, std::size_t size)
{
    switch (recordId) {
    case record::FilePass:
    case id::InterfaceHdr:
    case id::RrdHead:
    case id::UsrExcl:
    case id::FileLock:
    case id::RrdInfo: return size;
    case record::BoundSheet: return 4; // the sheet's position in the stream
    default: return record::isBof(recordId) ? size : 0;
    }
}

// Calls decrypt(bytes, streamOffset, recordSize) for the encrypted part of each record after
// the FILEPASS record, in stream order. A record cut short ends the walk: the reader reports it
// if it ever gets there, as it does in a stream that is not encrypted.
template<class Decrypt>
void forEachEncryptedRun(std::vector<std::uint8_t>& stream, const Record& filePass, Decrypt&& decrypt)
{
    for (std::size_t at = filePass.offset + 4 + filePass.data.size(); stream.size() - at >= 4;) {
        const std::uint16_t recordId = readU16(stream.data() + at);
        const std::size_t size = readU16(stream.data() + at + 2);
        if (size > stream.size() - at - 4)
            return;
        const std::size_t start = at + 4 + std::min(size, plainBytes(recordId, size));
        at += 4 + size;
        decrypt(std::span(stream).subspan(start, at - start), start, size);
    }
}

class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> data) : m_data(data) {}
    std::uint16_t u16() { return readU16(take(2).data()); }
    std::uint32_t u32() { return readU32(take(4).data()); }
    std::span<const std::uint8_t> take(std::size_t count)
    {
        if (count > m_data.size() - m_pos)
            throwDamaged("its FILEPASS record is too short");
        const auto out = m_data.subspan(m_pos, count);
        m_pos += count;
        return out;
    }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

void removeXorObfuscation(std::vector<std::uint8_t>& stream, const Record& filePass, FieldReader& in)
{
    in.u16(); // the key, which the password gives again
    if (in.u16() != crypto::xorPasswordVerifier(kDefaultPassword))
        throwPasswordProtected();
    const std::array<std::uint8_t, 16> xorArray = crypto::xorArray(kDefaultPassword);
    // The array is laid on from where the record ends, and each byte then rotated back.
    forEachEncryptedRun(stream, filePass, [&](std::span<std::uint8_t> bytes, std::size_t offset, std::size_t size) {
        std::size_t index = offset + size;
        for (std::uint8_t& byte : bytes) {
            const auto value = static_cast<std::uint8_t>(byte ^ xorArray[index++ % 16]);
            byte = static_cast<std::uint8_t>(value >> 5 | value << 3);
        }
    });
}

crypto::BlockKeys rc4Keys(FieldReader& in)
{
    const std::uint16_t major = in.u16(), minor = in.u16();
    if (major == 1 && minor == 1) {
        const auto salt = in.take(16);
        const auto verifier = in.take(16);
        const auto verifierHash = in.take(16);
        crypto::BlockKeys keys = crypto::rc4BlockKeys(kDefaultPassword, salt);
        if (!crypto::verifierMatches(keys, nettle_md5, verifier, verifierHash))
            throwPasswordProtected();
        return keys;
    }
    if (major >= 2 && major <= 4 && minor == 2) {
        in.u32(); // flags
        FieldReader header(in.take(in.u32()));
        header.take(16); // flags, size of extra data, cipher and hash algorithm
        std::uint32_t keyBits = header.u32();
        if (keyBits == 0)
            keyBits = 40;
        const std::uint32_t saltSize = in.u32();
        const auto salt = in.take(saltSize);
        const auto verifier = in.take(16);
        const auto verifierHash = in.take(in.u32());
        if (keyBits < 40 || keyBits > 128 || keyBits % 8 != 0)
            throwPasswordProtected();
        crypto::BlockKeys keys = crypto::rc4CryptoApiBlockKeys(kDefaultPassword, salt, keyBits);
        if (!crypto::verifierMatches(keys, nettle_sha1, verifier, verifierHash))
            throwPasswordProtected();
        return keys;
    }
    throwPasswordProtected();
}

} // namespace

std::vector<std::uint8_t> decryptWorkbookStream(std::span<const std::uint8_t> stream, const Record& filePass)
{
    std::vector<std::uint8_t> out(stream.begin(), stream.end());
    FieldReader in(filePass.data);
    const std::uint16_t type = in.u16();
    if (type == 0) {
        removeXorObfuscation(out, filePass, in);
    } else if (type == 1) {
        crypto::Rc4StreamCipher cipher(rc4Keys(in), kRc4BlockBytes);
        forEachEncryptedRun(out, filePass, [&](std::span<std::uint8_t> bytes, std::size_t offset, std::size_t) {
            cipher.apply(bytes, offset);
        });
    } else {
        throwPasswordProtected();
    }
    return out;
}

} // namespace sheets::xls

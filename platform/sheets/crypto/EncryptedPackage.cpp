/*
 * Reads the version at the head of the encryption info, gets a package key by the standard or the
 * agile route, and decrypts a copy of the package. Each route tries only the default password, and
 * without a key from either the result is empty.
 */
#include "platform/sheets/crypto/EncryptedPackage.h"

#include "platform/sheets/crypto/AesDecryption.h"
#include "platform/sheets/crypto/AgileEncryption.h"
#include "platform/sheets/crypto/DefaultPassword.h"
#include "platform/sheets/crypto/StandardEncryption.h"
#include "platform/sheets/xls/XlsErrors.h"

namespace sheets::crypto {

namespace {

std::uint64_t readU64(ByteView bytes)
{
    std::uint64_t value = 0;
    // Starting from the last byte leaves byte 0 lowest: 00 02 followed by six zeros gives 512.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[static_cast<std::size_t>(i)];
    return value;
}

} // namespace

std::optional<Bytes> decryptPackage(ByteView encryptionInfo, ByteView encryptedPackage)
{
    if (encryptionInfo.size() < 8 || encryptedPackage.size() < 8)
        xls::throwDamaged("its encryption streams are cut short");
    const std::uint16_t major = static_cast<std::uint16_t>(encryptionInfo[0] | encryptionInfo[1] << 8);
    const std::uint16_t minor = static_cast<std::uint16_t>(encryptionInfo[2] | encryptionInfo[3] << 8);
    std::optional<Bytes> standardKey;
    std::optional<AgilePackageKey> agileKey;
    // The two routes start at different places: the standard one still gets the 4 bytes after the
    // version, the agile one starts beyond them.
    if ((major >= 2 && major <= 4) && minor == 2)
        standardKey = standardEncryptionKey(encryptionInfo.subspan(4), kDefaultPassword);
    else if (major == 4 && minor == 4)
        agileKey = agileEncryptionKey(encryptionInfo.subspan(8), kDefaultPassword);
    if (!standardKey && !agileKey)
        return std::nullopt;

    // The package's size comes first; the data runs on to whole cipher blocks, and a stream may
    // carry some slack after them.
    const std::uint64_t size = readU64(encryptedPackage);
    Bytes data(encryptedPackage.begin() + 8, encryptedPackage.end());
    if (size > data.size())
        xls::throwDamaged("its encrypted package claims more bytes than it holds");
    if (standardKey)
        aesDecrypt(*standardKey, data);
    else
        agileDecrypt(*agileKey, data);
    // The size was checked against the data above, so this only shrinks, cutting off block padding
    // and slack.
    data.resize(static_cast<std::size_t>(size));
    return data;
}

} // namespace sheets::crypto

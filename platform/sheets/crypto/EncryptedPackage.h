#pragma once

#include "platform/sheets/crypto/Digest.h"

#include <optional>

// An Office Open XML workbook saved with a password: a compound file whose EncryptionInfo stream
// says how the EncryptedPackage stream, the zip package, was encrypted (standard or agile
// encryption).
namespace sheets::crypto {

// The zip package, decrypted with the default password; nothing when that password does not
// open it or it is encrypted in a way not read here. Throws ReadError when the streams are
// damaged or ask for more work than the format allows.
std::optional<Bytes> decryptPackage(ByteView encryptionInfo, ByteView encryptedPackage);

} // namespace sheets::crypto

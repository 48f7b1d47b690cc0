#pragma once

#include "platform/sheets/crypto/Digest.h"

#include <optional>
#include <string_view>

namespace sheets::crypto {

// Standard encryption (AES in ECB mode, the key from 50,000 rounds of SHA-1): the key that
// decrypts the package, when the password is the one the EncryptionInfo stream's verifier was
// made with. description is the stream after its version.
std::optional<Bytes> standardEncryptionKey(ByteView description, std::u16string_view password);

} // namespace sheets::crypto

#pragma once

#include "platform/sheets/xls/BiffRecords.h"

#include <vector>

namespace sheets::xls {

// A BIFF8 workbook stream whose globals carry the FILEPASS record, decrypted with the default
// password: XOR obfuscation, RC4 or RC4 CryptoAPI encryption of every record's data after it,
// but for the records and fields that stay readable (BOF, INTERFACEHDR, BOUNDSHEET's stream
// position...). Record headers are never encrypted, so every offset stays where it was.
// Throws the password-protected ReadError when the default password does not open it.
std::vector<std::uint8_t> decryptWorkbookStream(std::span<const std::uint8_t> stream, const Record& filePass);

} // namespace sheets::xls

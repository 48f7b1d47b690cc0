#pragma once

#include "tests/support/xls/BiffStream.h"

#include <string>

// Encrypts a BIFF8 workbook stream as Excel does when a workbook is saved with a password: a
// FILEPASS record after the globals' BOF, and the records after it encrypted. Salts and
// verifiers are fixed, so the same workbook always gives the same bytes.
namespace testing_support::xls {

enum class XlsEncryptionMethod { Xor, Rc4, Rc4CryptoApi };

struct XlsEncryption {
    XlsEncryptionMethod method;
    std::u16string password = u"VelvetSweatshop"; // Excel's default: it opens without a question
};

// The FILEPASS record's data.
Bytes filePassData(const XlsEncryption& encryption);

// Encrypts, in place, the records after the FILEPASS record whose header is at filePassOffset.
void encryptRecords(std::vector<std::uint8_t>& stream, std::size_t filePassOffset, const XlsEncryption& encryption);

} // namespace testing_support::xls

#pragma once

#include "tests/support/xls/XlsEncryption.h"

#include <cstdint>
#include <string>
#include <vector>

// Workbooks saved with a password to open. The ones under tests/data were checked when they
// were made by decrypting them with msoffcrypto-tool (see tests/data/xls/README.md).
namespace xls_fixtures {

// The register every encrypted .xls fixture holds: sheet "台帳" (active) with 機材番号 in A1,
// PC-001 to PC-060 below it and the number 12 in B2, long enough that RC4 changes key several
// times; and a hidden sheet "Notes".
std::vector<std::uint8_t> encryptedRegister(const testing_support::xls::XlsEncryption& encryption);

// A checked-in fixture, by its name under tests/data.
std::vector<std::uint8_t> dataFile(const std::string& name);

} // namespace xls_fixtures

#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

// The OLE compound file that holds the workbook stream of BIFF5 and BIFF8 workbooks.
namespace sheets::xls {

bool isCompoundFile(std::span<const std::uint8_t> file);

// The two streams of an Office Open XML workbook saved with a password, which comes in a
// compound file too.
struct EncryptedPackageStreams {
    std::vector<std::uint8_t> encryptionInfo, encryptedPackage;
};

// The workbook stream: "Workbook" (BIFF8), or else "Book" (BIFF5); without either, the streams of
// an encrypted package. Throws ReadError when the compound file is damaged or holds no workbook.
std::variant<std::vector<std::uint8_t>, EncryptedPackageStreams> readWorkbookStreams(std::span<const std::uint8_t> file);

} // namespace sheets::xls

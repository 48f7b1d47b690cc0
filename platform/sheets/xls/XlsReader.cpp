/*
 * Turns a file path or a buffer into a Workbook, choosing the reader by the bytes and not by the
 * file's extension. Both entry points end in readXlsBytes and differ in where the bytes come from
 * and in the name they give a bare sheet.
 */
#include "platform/sheets/xls/XlsReader.h"

#include "platform/sheets/ReadError.h"
#include "platform/sheets/crypto/EncryptedPackage.h"
#include "platform/sheets/xls/BiffWorkbook.h"
#include "platform/sheets/xls/CompoundFile.h"
#include "platform/sheets/xls/XlsErrors.h"
#include "platform/sheets/xlsx/XlsxReader.h"
#include "platform/sysutils/LargePages.h"
#include "platform/text/Utf.h"

#include <filesystem>
#include <fstream>

namespace sheets {

namespace {

Workbook readXlsBytes(std::span<const std::uint8_t> file, std::u16string_view bareSheetName)
{
    if (!xls::isCompoundFile(file))
        return xls::readBiffStream(file, bareSheetName);
    auto streams = xls::readWorkbookStreams(file);
    if (const auto* encrypted = std::get_if<xls::EncryptedPackageStreams>(&streams)) {
        // Decrypted, the package is read as any other, within the same limits.
        const std::optional<std::vector<std::uint8_t>> package =
            crypto::decryptPackage(encrypted->encryptionInfo, encrypted->encryptedPackage);
        // No result is reported as password-protected. The name for a bare sheet has no use on
        // this path.
        if (!package)
            xls::throwPasswordProtected();
        return readXlsxBuffer(package->data(), package->size());
    }
    return xls::readBiffStream(std::get<std::vector<std::uint8_t>>(streams), bareSheetName);
}

std::vector<std::uint8_t> readFile(const std::string& utf8Path)
{
    const std::filesystem::path path(utf8Path);
    std::error_code error;
    // With an error_code the call does not throw, so a missing file and a failed read end in the
    // same ReadError below.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::vector<std::uint8_t> bytes;
    if (!error) {
        std::ifstream in(path, std::ios::binary);
        bytes.reserve(static_cast<std::size_t>(size));
        sysutils::prefault(bytes.data(), static_cast<std::size_t>(size));
        bytes.resize(static_cast<std::size_t>(size));
        // A file that cannot be opened, or that yields fewer than size bytes, fails here; an empty
        // file passes and gives an empty vector.
        if (in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
            return bytes;
        error = std::make_error_code(std::errc::io_error);
    }
    throw ReadError(u"Cannot read the file " + text::fromUtf8(utf8Path) + u": " + text::fromUtf8(error.message()) +
                    u".");
}

} // namespace

Workbook readXls(const std::string& utf8Path)
{
    // A bare worksheet stream has no sheet name of its own: Excel names the sheet after the file.
    const std::vector<std::uint8_t> file = readFile(utf8Path);
    // The stem drops the directory and the last extension: "reports/class.7b.xls" gives
    // "class.7b".
    return readXlsBytes(file, text::fromUtf8(std::filesystem::path(utf8Path).stem().string()));
}

Workbook readXlsBuffer(const void* data, std::size_t size)
{
    return readXlsBytes({static_cast<const std::uint8_t*>(data), size}, u"Sheet1");
}

} // namespace sheets

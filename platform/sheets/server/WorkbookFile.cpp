/*
 * Opens a workbook by its content. The first bytes of the file are read and matched against known
 * signatures, and the path then goes to the xlsx or the xls reader. The file handle used for the
 * look ahead is closed before either reader starts. Whatever stops this step, from a system error
 * to an unknown signature, ends in a ReadError that quotes the path and carries a ReadFailure
 * kind.
 */
#include "platform/sheets/server/WorkbookFile.h"

#include "platform/sheets/ReadError.h"
#include "platform/sheets/xls/XlsReader.h"
#include "platform/sheets/xlsx/XlsxReader.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace sheets {
namespace {

// The longest signature compared below, that of a compound file, takes all eight bytes.
constexpr std::size_t kHeadSize = 8;

[[noreturn]] void failOn(const std::string& utf8Path, const std::u16string& reason, ReadFailure kind)
{
    throw ReadError(u"\"" + text::fromUtf8(utf8Path) + u"\" cannot be opened: " + reason, kind);
}

[[noreturn]] void failOnSystemError(const std::string& utf8Path, int error)
{
    // Error numbers not listed keep Other; the message still carries the system's own text.
    ReadFailure kind = ReadFailure::Other;
    switch (error) {
    case ENOENT:
    case ENOTDIR: kind = ReadFailure::Missing; break;
    case EACCES:
    case EPERM: kind = ReadFailure::AccessDenied; break;
    case EISDIR: kind = ReadFailure::NotWorkbook; break;
    }
    failOn(utf8Path, text::fromUtf8(std::strerror(error)), kind);
}

// As many of the first kHeadSize bytes as the file has.
std::size_t readHead(const std::string& utf8Path, std::array<unsigned char, kHeadSize>& head)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(utf8Path.c_str(), "rb"), &std::fclose);
    if (!file)
        failOnSystemError(utf8Path, errno);
    const std::size_t got = std::fread(head.data(), 1, head.size(), file.get());
    // A short read alone is no error: a file of 3 bytes gives 3, and only ferror tells that apart
    // from a failed read.
    if (got < head.size() && std::ferror(file.get()))
        failOnSystemError(utf8Path, errno); // a folder, or a read error
    return got;
}

bool startsWith(std::span<const unsigned char> head, std::initializer_list<unsigned char> signature)
{
    // The size test must come first, as std::equal reads as many bytes from head as the signature
    // has.
    return head.size() >= signature.size() && std::equal(signature.begin(), signature.end(), head.begin());
}

} // namespace

WorkbookFormat detectWorkbookFormat(std::span<const unsigned char> head)
{
    if (startsWith(head, {'P', 'K', 0x03, 0x04}))
        return WorkbookFormat::Zip;
    if (startsWith(head, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}))
        return WorkbookFormat::CompoundFile;
    // The BOF record that opens every BIFF stream: id 0x0009, 0x0209, 0x0409 or 0x0809.
    if (head.size() >= 2 && head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04 || head[1] == 0x08))
        return WorkbookFormat::BiffStream;
    return WorkbookFormat::Unknown;
}

Workbook loadWorkbookFile(const std::string& utf8Path)
{
    std::array<unsigned char, kHeadSize> head{};
    const std::size_t size = readHead(utf8Path, head);
    // Only the bytes really read are passed on, so the zero fill of head is not taken for content.
    // An empty file gives an empty span and ends as Unknown.
    switch (detectWorkbookFormat(std::span(head.data(), size))) {
    case WorkbookFormat::Zip: return readXlsx(utf8Path);
    case WorkbookFormat::CompoundFile:
    case WorkbookFormat::BiffStream: return readXls(utf8Path);
    case WorkbookFormat::Unknown: break;
    }
    failOn(utf8Path, u"it is not a workbook", ReadFailure::NotWorkbook);
}

} // namespace sheets

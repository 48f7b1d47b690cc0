/*
 * Finds the workbook inside an OLE compound file and copies its stream out of libgsf into a
 * vector. readWorkbookStreams has the structure checked before libgsf opens the bytes, then looks
 * among the root's direct children by name and reads the chosen ones whole. Failures leave as
 * ReadErrors, and the smart pointers release the libgsf objects on the way out.
 */
#include "platform/sheets/xls/CompoundFile.h"

#include "platform/sheets/xls/CompoundFileGuard.h"
#include "platform/sheets/xls/XlsErrors.h"
#include "platform/sysutils/LargePages.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace sheets::xls {

namespace {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

constexpr std::uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

void initGsf()
{
    // A function-local static is initialised once, even when several threads arrive together, so
    // gsf_init runs on the first call only.
    static const bool initialised = [] {
        gsf_init();
        return true;
    }();
    (void)initialised;
}

// Entry names compare without case in a compound file.
std::optional<int> findChild(GsfInfile* root, const char* name)
{
    const int count = gsf_infile_num_children(root);
    for (int i = 0; i < count; ++i) {
        const char* childName = gsf_infile_name_by_index(root, i);
        if (childName && g_ascii_strcasecmp(childName, name) == 0)
            return i;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> readChild(GsfInfile* root, int index, std::size_t fileSize, const std::string& what)
{
    GObjectPtr<GsfInput> stream(gsf_infile_child_by_index(root, index));
    if (!stream)
        throwDamaged("its " + what + " stream cannot be opened");
    // A stream cannot be larger than the file that holds it.
    const gsf_off_t size = gsf_input_size(stream.get());
    // This bound also caps the allocation below at the file's size, whatever size the stream
    // claims.
    if (size < 0 || static_cast<std::uint64_t>(size) > fileSize)
        throwDamaged("its " + what + " stream claims more bytes than the file holds");
    std::vector<std::uint8_t> bytes;
    // Reserving first fixes the buffer's address, so resize fills the same memory that prefault
    // was given.
    bytes.reserve(static_cast<std::size_t>(size));
    sysutils::prefault(bytes.data(), static_cast<std::size_t>(size));
    bytes.resize(static_cast<std::size_t>(size));
    // An empty stream skips the read and comes back as an empty vector, not as an error.
    if (!bytes.empty() && !gsf_input_read(stream.get(), bytes.size(), bytes.data()))
        throwDamaged("its " + what + " stream cannot be read");
    return bytes;
}

} // namespace

bool isCompoundFile(std::span<const std::uint8_t> file)
{
    return file.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), file.begin());
}

std::variant<std::vector<std::uint8_t>, EncryptedPackageStreams> readWorkbookStreams(std::span<const std::uint8_t> file)
{
    checkCompoundFileStructure(file);
    initGsf();
    // FALSE leaves the bytes with the caller: libgsf reads them in place and does not free them,
    // so they must outlive source and root.
    GObjectPtr<GsfInput> source(gsf_input_memory_new(file.data(), static_cast<gsf_off_t>(file.size()), FALSE));
    GError* error = nullptr;
    GObjectPtr<GsfInfile> root(gsf_infile_msole_new(source.get(), &error));
    if (error)
        g_error_free(error);
    if (!root)
        throwDamaged("its compound file structure cannot be read");

    // A file can hold both streams, saved for older and newer Excel alike; the BIFF8 one then
    // wins.
    std::optional<int> index = findChild(root.get(), "Workbook");
    if (!index)
        index = findChild(root.get(), "Book");
    if (index)
        return readChild(root.get(), *index, file.size(), "workbook");
    // An Office Open XML workbook saved with a password comes in a compound file too.
    const std::optional<int> info = findChild(root.get(), "EncryptionInfo");
    const std::optional<int> package = findChild(root.get(), "EncryptedPackage");
    if (info && package)
        return EncryptedPackageStreams{readChild(root.get(), *info, file.size(), "encryption info"),
                                       readChild(root.get(), *package, file.size(), "encrypted package")};
    // A package without EncryptionInfo still counts as password-protected; EncryptionInfo alone
    // falls through to the error below.
    if (package)
        throwPasswordProtected();
    throwNotWorkbook("its compound file holds no Workbook or Book stream");
}

} // namespace sheets::xls

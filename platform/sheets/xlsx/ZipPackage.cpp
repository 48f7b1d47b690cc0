/*
 * Opens a zip archive through libzip, from a file or from the caller's memory, and hands out its
 * parts as size-limited streams. ZipPackage::open() checks a part's directory entry with
 * statPart() and decides whether libzip or an Inflater decompresses it. ZipPart::read() hides that
 * choice and counts the bytes against the declared size and the limit. Parts read through the
 * archive's handle, so the package has to stay open while they are in use. Each package remembers
 * its origin so that reopen() can make a second one from the same data.
 */
#include "platform/sheets/xlsx/ZipPackage.h"

#include "platform/sheets/xlsx/Failure.h"
#include "platform/sheets/xlsx/Inflater.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace sheets::xlsx {

namespace {

std::string zipMessage(int zipErrorCode)
{
    zip_error_t error;
    zip_error_init_with_code(&error, zipErrorCode);
    // Copied before zip_error_fini(), as the text may belong to the error object.
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

// Why a file is not a zip archive, judged by its first bytes.
[[noreturn]] void failNotZip(std::string_view head)
{
    static constexpr std::string_view kZipEntry{"PK\x03\x04", 4};
    static constexpr std::string_view kCompoundFile{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
    // A head shorter than a signature does not match it, so a file of three bytes falls through to
    // the last failure.
    if (head.starts_with(kZipEntry))
        fail(ReadFailure::Damaged, "The file is a damaged or truncated zip archive: its central directory is missing.");
    if (head.starts_with(kCompoundFile))
        fail("The file is a compound document, not a zip archive: an encrypted workbook or one in the "
             "older binary format.");
    fail(ReadFailure::NotWorkbook, "The file is not an Office Open XML workbook: it is not a zip archive.");
}

[[noreturn]] void failOpen(int zipErrorCode, std::string_view head)
{
    // The cases need no break, as each ends in a call that throws.
    switch (zipErrorCode) {
    case ZIP_ER_NOZIP: failNotZip(head);
    case ZIP_ER_INCONS: fail(ReadFailure::Damaged, "The file is a damaged zip archive: its directory is inconsistent.");
    case ZIP_ER_MEMORY: fail("There is not enough memory to open the zip archive.");
    default: fail("The zip archive cannot be opened: " + zipMessage(zipErrorCode) + ".");
    }
}

struct FileDescriptor {
    int fd;
    // A negative fd means there is nothing to close. openFile() sets it to -1 to give up
    // ownership, and on its failure paths the descriptor is closed here.
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The directory entry of a part, checked against maxBytes; opens nothing.
zip_stat_t statPart(zip* archive, const std::string& partName, std::uint64_t maxBytes)
{
    // Part names are case-insensitive in the package.
    const zip_int64_t index = zip_name_locate(archive, partName.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        fail(ReadFailure::Damaged, "The workbook lacks its part " + partName + ".");
    zip_stat_t stat;
    zip_stat_init(&stat);
    // stat.size means something only when its valid bit is set, so the bit is tested before the
    // size is used.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        fail(ReadFailure::Damaged, "The zip directory entry of the part " + partName + " is damaged.");
    // A part of exactly maxBytes passes.
    if (stat.size > maxBytes)
        fail("The part " + partName + " is too large: " + std::to_string(stat.size) + " bytes once inflated, over the " +
             std::to_string(maxBytes) + " that a workbook part may have.");
    // Set from the lookup, since the valid bit for the index is not tested; open() uses it to open
    // the entry.
    stat.index = static_cast<zip_uint64_t>(index);
    return stat;
}

} // namespace

void ZipPart::Closer::operator()(zip_file* file) const
{
    zip_fclose(file);
}

void ZipPackage::Discarder::operator()(zip* archive) const
{
    // Unlike zip_close(), this writes nothing back and reports no error, which suits a deleter.
    zip_discard(archive);
}

// A null inflater means that libzip decompresses. With an inflater, file must have been opened to
// yield the raw compressed bytes; crc is compared only in that case.
ZipPart::ZipPart(zip_file* file, std::string name, std::uint64_t declaredSize, std::uint64_t maxBytes,
                 std::unique_ptr<Inflater> inflater, std::uint32_t crc)
    : m_file(file), m_inflater(std::move(inflater)), m_crc(crc), m_name(std::move(name)), m_declaredSize(declaredSize),
      m_maxBytes(maxBytes)
{
}

// Defaulted here, where Inflater is a complete type, as destroying its unique_ptr requires.
ZipPart::ZipPart(ZipPart&&) noexcept = default;
ZipPart& ZipPart::operator=(ZipPart&&) noexcept = default;
ZipPart::~ZipPart() = default;

std::size_t ZipPart::inflate(char* buffer, std::size_t size)
{
    const auto damaged = [&](int zipErrorCode) {
        fail(ReadFailure::Damaged, "The part " + m_name + " is damaged: " + zipMessage(zipErrorCode) + ".");
    };
    std::size_t count = 0;
    // The inflater calls back for compressed input whenever it needs more, and count receives the
    // bytes it produced. A read of 0 tells it that the input has ended.
    const Inflater::Status status = m_inflater->inflate(buffer, size, [&](unsigned char* input, std::size_t room) {
        const zip_int64_t read = zip_fread(m_file.get(), input, room);
        if (read < 0)
            fail(ReadFailure::Damaged, "The part " + m_name + " is damaged: " + zip_file_strerror(m_file.get()) + ".");
        return static_cast<std::size_t>(read);
    }, count);
    if (status == Inflater::Status::Invalid)
        damaged(ZIP_ER_COMPRESSED_DATA);
    if (status == Inflater::Status::Truncated)
        damaged(ZIP_ER_EOF);
    // Checked once, at the end, as libzip checks what it inflates.
    if (count == 0 && m_inflater->finished()) {
        if (m_inflater->crc() != m_crc)
            damaged(ZIP_ER_CRC);
        if (m_inflated != m_declaredSize)
            damaged(ZIP_ER_INCONS);
    }
    return count;
}

std::size_t ZipPart::read(char* buffer, std::size_t size)
{
    zip_int64_t count = 0;
    if (m_inflater) {
        count = static_cast<zip_int64_t>(inflate(buffer, size));
    } else {
        count = zip_fread(m_file.get(), buffer, size);
        if (count < 0)
            fail(ReadFailure::Damaged, "The part " + m_name + " is damaged: " + zip_file_strerror(m_file.get()) + ".");
    }
    // A part declared as 1000 bytes that yields 600 and then 600 again fails on the second read,
    // at 1200, before the caller gets those bytes.
    m_inflated += static_cast<std::uint64_t>(count);
    // Counted here as well as checked against the directory, which a zip bomb may falsify.
    if (m_inflated > m_declaredSize)
        fail(ReadFailure::Damaged, "The part " + m_name + " inflates to more than the " + std::to_string(m_declaredSize) +
             " bytes its zip directory declares.");
    if (m_inflated > m_maxBytes)
        fail("The part " + m_name + " is larger than " + std::to_string(m_maxBytes) + " bytes once inflated.");
    return static_cast<std::size_t>(count);
}

ZipPackage ZipPackage::openFile(const std::string& utf8Path)
{
    // O_CLOEXEC keeps the descriptor from leaking into programs the process starts.
    FileDescriptor file{::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        fail("Cannot open " + utf8Path + ": " + std::strerror(errno) + ".");
    struct stat status {};
    // Asks about the open descriptor and not the path, so the answers describe the very file that
    // is read even if the path is replaced meanwhile.
    if (::fstat(file.fd, &status) != 0)
        fail("Cannot read " + utf8Path + ": " + std::strerror(errno) + ".");
    // Opening a directory for reading succeeds on POSIX systems, so the kind of file needs its own
    // test.
    if (!S_ISREG(status.st_mode))
        fail("Cannot open " + utf8Path + ": it is not a regular file.");
    if (status.st_size == 0)
        fail("The file " + utf8Path + " is empty.");

    // Size, device, inode and modification time identify the file for reopen(). The time is in
    // nanoseconds: 12 s and 5 ns become 12000000005.
    const Origin origin{utf8Path, nullptr, static_cast<std::size_t>(status.st_size),
                        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
                            static_cast<std::uint64_t>(status.st_mtim.tv_nsec)};
    int error = 0;
    if (zip* archive = zip_fdopen(file.fd, 0, &error)) {
        file.fd = -1; // the archive owns it now
        return ZipPackage(archive, origin);
    }
    char head[8] = {};
    // On failure libzip leaves the descriptor with the caller. pread() names its offset, so it
    // does not matter where libzip left the file position.
    const ssize_t headSize = ::pread(file.fd, head, sizeof head, 0);
    // A failed pread() returns -1, which becomes an empty head that matches no signature.
    failOpen(error, std::string_view(head, static_cast<std::size_t>(std::max<ssize_t>(headSize, 0))));
}

ZipPackage ZipPackage::openBuffer(const void* data, std::size_t size)
{
    if (size == 0)
        fail("The file is empty.");
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the data. It does not copy it either, so the buffer must
    // outlive the package and its parts.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    zip* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive)
        return ZipPackage(archive, Origin{{}, data, size});
    // libzip takes over the source only when opening succeeds; otherwise it must be freed here.
    if (source)
        zip_source_free(source);
    // Read before zip_error_fini() clears the error.
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    failOpen(code, std::string_view(static_cast<const char*>(data), std::min<std::size_t>(size, 8)));
}

ZipPackage ZipPackage::reopen() const
{
    // An empty path marks a package made from a buffer, which is opened again from the same
    // memory.
    if (m_origin.path.empty())
        return openBuffer(m_origin.data, m_origin.size);
    ZipPackage again = openFile(m_origin.path);
    // Compares the identity taken at each opening, so two packages never mix parts of different
    // states of one file.
    if (!(again.m_origin == m_origin))
        fail("The file " + m_origin.path + " changed while it was being read.");
    return again;
}

bool ZipPackage::contains(const std::string& partName) const
{
    // The same case-insensitive lookup as in statPart(), so a part found here is found there too.
    return zip_name_locate(m_archive.get(), partName.c_str(), ZIP_FL_NOCASE) >= 0;
}

std::uint64_t ZipPackage::inflatedSize(const std::string& partName, std::uint64_t maxBytes) const
{
    // Answers from the directory alone, without inflating anything, and fails where open() would
    // for an absent or oversized part.
    return statPart(m_archive.get(), partName, maxBytes).size;
}

ZipPart ZipPackage::open(const std::string& partName, std::uint64_t maxBytes) const
{
    const zip_stat_t stat = statPart(m_archive.get(), partName, maxBytes);
    // Large deflated parts are inflated here, faster; small ones, where setting up the faster
    // inflater costs more than it saves, and the rest, encrypted ones among them, by libzip.
    constexpr zip_uint64_t kMethods = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC;
    constexpr zip_uint64_t kLargePartBytes = zip_uint64_t{1} << 20;
    // The fields count only if their valid bits are all set. The CRC is among them because ZipPart
    // has to check it itself on this path. A part of 1048576 bytes qualifies; one byte less goes
    // to libzip.
    const bool inflateHere = (stat.valid & kMethods) == kMethods && stat.comp_method == ZIP_CM_DEFLATE &&
                          stat.encryption_method == ZIP_EM_NONE && stat.size >= kLargePartBytes;
    // ZIP_FL_COMPRESSED makes zip_fread() return the raw deflated bytes, so it must go together
    // with the Inflater passed below.
    zip_file* file = zip_fopen_index(m_archive.get(), stat.index, inflateHere ? ZIP_FL_COMPRESSED : 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(m_archive.get()));
        // No password is set on the archive, so an encrypted part ends up here and gets a failure
        // kind of its own.
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD)
            fail(ReadFailure::PasswordProtected, "The part " + partName + " is encrypted.");
        fail("The part " + partName + " cannot be read: " + zip_strerror(m_archive.get()) + ".");
    }
    return ZipPart(file, partName, stat.size, maxBytes, inflateHere ? std::make_unique<Inflater>() : nullptr, stat.crc);
}

} // namespace sheets::xlsx

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct zip;
struct zip_file;

namespace sheets::xlsx {

class Inflater;

// One part of the package, inflated as it is read.
class ZipPart {
public:
    // Fills at most size bytes and returns how many; 0 at the end of the part.
    std::size_t read(char* buffer, std::size_t size);
    ZipPart(ZipPart&&) noexcept;
    ZipPart& operator=(ZipPart&&) noexcept;
    ~ZipPart();
    const std::string& name() const { return m_name; }
    // The inflated size the zip directory gives: a hint, checked while reading.
    std::uint64_t declaredSize() const { return m_declaredSize; }

private:
    friend class ZipPackage;
    struct Closer {
        void operator()(zip_file* file) const;
    };
    // inflater: null where libzip inflates the part; else the part's compressed bytes are read
    // and inflated here, and checked against crc at their end.
    ZipPart(zip_file* file, std::string name, std::uint64_t declaredSize, std::uint64_t maxBytes,
            std::unique_ptr<Inflater> inflater, std::uint32_t crc);
    std::size_t inflate(char* buffer, std::size_t size);

    std::unique_ptr<zip_file, Closer> m_file;
    std::unique_ptr<Inflater> m_inflater;
    std::uint32_t m_crc = 0;
    std::string m_name;
    std::uint64_t m_declaredSize;
    std::uint64_t m_maxBytes;
    std::uint64_t m_inflated = 0;
};

// The zip container of an Office Open XML package, opened read-only.
class ZipPackage {
public:
    static ZipPackage openFile(const std::string& utf8Path);
    // The buffer must outlive the package.
    static ZipPackage openBuffer(const void* data, std::size_t size);

    // A second, independent handle on the same file or buffer, for another thread. Fails when
    // the file has been replaced or changed in the meantime.
    ZipPackage reopen() const;

    bool contains(const std::string& partName) const;
    // A part larger than maxBytes once inflated fails, before or while it is read.
    ZipPart open(const std::string& partName, std::uint64_t maxBytes) const;
    // The size the zip directory gives the part once inflated, with the checks open() makes
    // before it opens; sets up no inflater.
    std::uint64_t inflatedSize(const std::string& partName, std::uint64_t maxBytes) const;

private:
    struct Discarder {
        void operator()(zip* archive) const;
    };
    struct Origin {
        std::string path; // empty for a buffer
        const void* data = nullptr;
        std::size_t size = 0;
        // A file's identity: device, inode, size and modification time.
        std::uint64_t device = 0, inode = 0, modified = 0;
        friend bool operator==(const Origin&, const Origin&) = default;
    };
    ZipPackage(zip* archive, Origin origin) : m_archive(archive), m_origin(std::move(origin)) {}

    std::unique_ptr<zip, Discarder> m_archive;
    Origin m_origin;
};

} // namespace sheets::xlsx

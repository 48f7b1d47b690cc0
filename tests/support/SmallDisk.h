#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>

namespace testing_support {

// A small file system of its own (tmpfs) at a new folder, to be filled up: a full disk without
// filling the machine's. Mounting needs root; where it is refused, why() says so.
class SmallDisk {
public:
    explicit SmallDisk(std::filesystem::path at) : m_path(std::move(at))
    {
        std::filesystem::create_directory(m_path);
        if (::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
            m_why = std::string("cannot mount a small tmpfs for a full disk: ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (m_why.empty())
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_why.empty(); }
    const std::string& why() const { return m_why; }
    const std::filesystem::path& path() const { return m_path; }

    // Takes every block that is still free.
    void fill() const
    {
        std::ofstream filler(m_path / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }

private:
    std::filesystem::path m_path;
    std::string m_why;
};

} // namespace testing_support

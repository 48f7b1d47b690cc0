#include "platform/sysutils/FileWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sysutils {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int appendWhole(const char* path, std::string_view bytes)
{
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    struct stat before {};
    const bool regular = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    int error = 0;
    if (!writeAll(fd, bytes)) {
        error = errno;
        // Should the cut fail too, the write's error is the one to report.
        [[maybe_unused]] const int cut = regular ? ::ftruncate(fd, before.st_size) : 0;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace sysutils

#include "platform/sysutils/FileWrite.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sysutils {
namespace {

// Another Orvane holds the lock for one line's write; anyone holding it longer (another account
// may lock a file it can only read) is not waited for.
constexpr auto kLockWait = std::chrono::seconds(2);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

bool lockWithin(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kLockRetry);
    }
    return true;
}

} // namespace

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

int openRegular(const char* path, int flags, mode_t mode)
{
    const int fd = ::open(path, flags | O_NONBLOCK, mode);
    if (fd < 0)
        return -1;
    struct stat opened {};
    const int error = ::fstat(fd, &opened) != 0 ? errno : S_ISREG(opened.st_mode) ? 0 : EPERM;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int appendWhole(const char* path, std::string_view bytes)
{
    // Who borrowed what is personal: a new file is the user's alone, whatever the umask.
    const int fd = openRegular(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    // Without the lock, the length seen before the write may be passed by another process's
    // append, which the cut would then take: a failed write is left as it is instead.
    struct stat before {};
    const bool mayCut = lockWithin(fd) && ::fstat(fd, &before) == 0;
    int error = 0;
    if (!writeAll(fd, bytes)) {
        error = errno;
        // Should the cut fail too, the write's error is the one to report.
        [[maybe_unused]] const int cut = mayCut ? ::ftruncate(fd, before.st_size) : 0;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace sysutils

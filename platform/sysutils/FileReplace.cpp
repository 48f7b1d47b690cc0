#include "platform/sysutils/FileReplace.h"

#include "platform/text/Utf.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sysutils {
namespace {

// The system's description of the cause, without trailing blanks and full stops.
std::u16string reasonOf(int error)
{
    std::string reason = std::strerror(error);
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    return text::fromUtf8(reason);
}

[[noreturn]] void throwCreateError(const std::string& path, int error)
{
    std::error_code ignored;
    const std::string full = std::filesystem::absolute(path, ignored).string();
    throw EFCreateError(u"ファイル \"" + text::fromUtf8(full) + u"\" を作成できません。" + reasonOf(error));
}

[[noreturn]] void throwWriteError()
{
    throw EWriteError(u"ストリームへの書き込みエラー");
}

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

mode_t defaultCreateMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The fallback where no temporary file can be made beside the target: an existing file is
// rewritten, a new one created; a new one that could not be written whole is removed again.
void writeDirectly(const std::string& path, std::string_view bytes, bool exists)
{
    const int flags = O_WRONLY | O_CLOEXEC | (exists ? O_TRUNC : O_CREAT | O_EXCL);
    const int fd = ::open(path.c_str(), flags, defaultCreateMode());
    if (fd < 0)
        throwCreateError(path, errno);
    const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        if (!exists)
            ::unlink(path.c_str());
        throwWriteError();
    }
}

} // namespace

void replaceFileContents(const std::string& path, std::string_view bytes)
{
    const std::filesystem::path target(path);
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        throwCreateError(path, EISDIR);

    std::string tempName = ".";
    tempName += target.filename().string();
    tempName += ".XXXXXX";
    std::string temp = (target.parent_path() / tempName).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return writeDirectly(path, bytes, exists);
    const bool ok = ::fchmod(fd, exists ? (existing.st_mode & 07777) : defaultCreateMode()) == 0 &&
                    writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        ::unlink(temp.c_str());
        throwWriteError();
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throwCreateError(path, error);
    }
}

} // namespace sysutils

#include "platform/sysutils/FileReplace.h"

#include "platform/sysutils/FileWrite.h"
#include "platform/sysutils/SysError.h"
#include "platform/text/Utf.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sysutils {
namespace {

constexpr std::size_t kBufferSize = 1 << 18;

[[noreturn]] void throwCreateError(const std::string& path, int error)
{
    std::error_code ignored;
    const std::string full = std::filesystem::absolute(path, ignored).string();
    throw EFCreateError(u"ファイル \"" + text::fromUtf8(full) + u"\" を作成できません。" + SysErrorMessage(error));
}

[[noreturn]] void throwWriteError()
{
    throw EWriteError(u"ストリームへの書き込みエラー");
}

mode_t defaultCreateMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void ignoreResult(int) {}

// Copies what the user may set; a copy refused is no reason to refuse the save. The owner goes
// first, as changing it can clear mode bits.
void copyOwnerAndMode(int fd, const struct stat& from)
{
    if (::fchown(fd, from.st_uid, from.st_gid) != 0)
        ignoreResult(::fchown(fd, static_cast<uid_t>(-1), from.st_gid));
    ignoreResult(::fchmod(fd, from.st_mode & 07777));
}

// The kernel's rule for links in a shared folder (fs.protected_symlinks), kept even where the
// system has it switched off: in a sticky folder that everyone may write, a link is followed
// only when it is the follower's own or the folder owner's, so that no other account can
// plant one that leads the save to a file of the user's.
bool mayFollow(const std::filesystem::path& link)
{
    struct stat linkStat {};
    struct stat folder {};
    const std::filesystem::path parent = link.has_parent_path() ? link.parent_path() : ".";
    if (::lstat(link.c_str(), &linkStat) != 0 || ::stat(parent.c_str(), &folder) != 0)
        return true; // gone meanwhile: the open decides
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == folder.st_uid;
}

// The file a name leads to, symbolic links followed as an open follows them; a link that leads
// nowhere names the file an open would create. EFCreateError for a link the kernel would refuse.
std::filesystem::path followLinks(const std::string& name)
{
    std::filesystem::path path(name);
    for (int hops = 0; hops < 40; ++hops) { // the system's own limit on a chain of links
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
            break;
        if (!mayFollow(path))
            throwCreateError(name, EACCES);
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error)
            break;
        path = path.parent_path() / next; // an absolute link target replaces the whole path
    }
    return path;
}

} // namespace

FileReplacement::FileReplacement(const std::string& path)
    : m_name(path), m_target(followLinks(path).string())
{
    struct stat existing {};
    const bool exists = ::stat(m_target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        throwCreateError(m_name, errno);
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            throwCreateError(m_name, EISDIR);
        // A file read-only for every user binds root too.
        if ((existing.st_mode & 0222) == 0)
            throwCreateError(m_name, EACCES);
        // Renaming over it needs only the folder's permission; writing it needs the file's.
        if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
            throwCreateError(m_name, errno);
        // Anything but a plain file is refused there.
        if (!S_ISREG(existing.st_mode) || existing.st_nlink > 1) {
            openInPlace(true);
            return;
        }
    }

    const std::filesystem::path target(m_target);
    m_temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    m_fd = ::mkstemp(m_temp.data());
    if (m_fd < 0) {
        m_temp.clear();
        openInPlace(exists);
        return;
    }
    if (exists)
        copyOwnerAndMode(m_fd, existing);
    else
        ignoreResult(::fchmod(m_fd, defaultCreateMode()));
    m_buffer.reserve(kBufferSize);
}

void FileReplacement::openInPlace(bool exists)
{
    // The target's links are resolved already: one planted since is not followed.
    const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (exists ? 0 : O_CREAT | O_EXCL);
    m_fd = openRegular(m_target.c_str(), flags, defaultCreateMode());
    if (m_fd < 0)
        throwCreateError(m_name, errno);
    m_created = !exists;
    m_inPlace = true;
}

FileReplacement::~FileReplacement()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_committed)
        return;
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    else if (m_created)
        ::unlink(m_target.c_str());
}

void FileReplacement::write(std::string_view bytes)
{
    if (m_inPlace) {
        m_buffer.append(bytes); // whole, so that its room is known before the old content goes
        return;
    }
    if (m_buffer.size() + bytes.size() > kBufferSize)
        flush();
    if (bytes.size() >= kBufferSize) {
        if (!writeAll(m_fd, bytes))
            throwWriteError();
        return;
    }
    m_buffer.append(bytes);
}

void FileReplacement::flush()
{
    if (!writeAll(m_fd, m_buffer))
        throwWriteError();
    m_buffer.clear();
}

void FileReplacement::commit()
{
    // In place, a disk too full for the new content must fail before the old one is touched. A
    // file system that cannot reserve room is refused too (posix_fallocate's stand-in for it
    // would need to read the file, and could not promise the room either).
    if (m_inPlace && !m_buffer.empty() && ::fallocate(m_fd, 0, 0, static_cast<off_t>(m_buffer.size())) != 0)
        throwWriteError();
    flush();
    // An old tail longer than the new content goes.
    const off_t length = ::lseek(m_fd, 0, SEEK_CUR);
    if (length < 0 || ::ftruncate(m_fd, length) != 0 || ::fsync(m_fd) != 0)
        throwWriteError();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        throwWriteError();
    if (!m_temp.empty() && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
        throwCreateError(m_name, errno);
    m_committed = true;
}

} // namespace sysutils
